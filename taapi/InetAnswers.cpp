/*
 * Decodes connection answers through one bounds-checked cursor. ReadTouch finds the negotiation
 * block, which ReadNegotiation then takes apart; ReadShakeKey unwraps a key from two nested
 * blocks, and ReadSite splits a textual address. Keys, signatures and blocks are handed out as
 * pointers into the caller's bytes, so those bytes must outlive the results.
 */
#include "taapi/InetAnswers.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace inet_answer {
namespace {

// Reads the little-endian fields of an answer; every read checks the bytes left.
class Reader {
public:
    // Null data or a length of zero or less becomes an empty range on which every read fails, so
    // callers may pass a negative remainder.
    Reader(const BYTE* data, int length) : p_(data), n_(data && length > 0 ? length : 0) {}
    bool Byte(BYTE* v) {
        if (n_ - at_ < 1) return false;
        *v = p_[at_++];
        return true;
    }
    bool U16(uint16_t* v) {
        if (n_ - at_ < 2) return false;
        *v = static_cast<uint16_t>(p_[at_] | (p_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    // A 2-byte length, then that many bytes.
    bool Block(const BYTE** data, int* length) {
        uint16_t size = 0;
        int start = at_;
        if (!U16(&size) || n_ - at_ < size) {
            // A block cut short puts the cursor back before its length field: for 03 00 AA BB the
            // length says 3, only 2 bytes remain, and the position returns to 0.
            at_ = start;
            return false;
        }
        *data = p_ + at_;
        *length = size;
        at_ += size;
        return true;
    }
    // A zero-terminated text inside the bytes.
    bool Text(std::string* text) {
        // The search stops at the end of the data, so an unterminated text fails and leaves the
        // cursor where it was.
        const void* end = n_ > at_ ? std::memchr(p_ + at_, 0, static_cast<size_t>(n_ - at_)) : nullptr;
        if (!end) return false;
        auto stop = static_cast<const BYTE*>(end);
        text->assign(reinterpret_cast<const char*>(p_ + at_), static_cast<size_t>(stop - (p_ + at_)));
        at_ = static_cast<int>(stop - p_) + 1;
        return true;
    }

private:
    const BYTE* p_;
    int n_;
    int at_ = 0;
};

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

}  // namespace

Touch ReadTouch(const BYTE* body, int length) {
    Touch touch;
    if (!body) return touch;
    // The top byte is widened to unsigned first, since a value of 128 or more shifted by 24 would
    // not fit a signed int.
    if (length >= 40) touch.serverNow = body[36] | (body[37] << 8) | (body[38] << 16) | (uint32_t(body[39]) << 24);
    Reader r(length > 40 ? body + 40 : nullptr, length - 40);
    touch.negotiated = r.Block(&touch.block, &touch.blockLength);
    return touch;
}

// On false, fields read before the cut are already stored in out.
bool ReadNegotiation(const BYTE* block, int length, Negotiation* out) {
    Reader r(block, length);
    for (BYTE& b : out->crypto) {
        if (!r.Byte(&b)) return false;
    }
    if (!r.Block(&out->key, &out->keyLength) || !r.Block(&out->signature, &out->signatureLength)) return false;
    // The site is optional, so its absence is no failure. A kind byte without a terminated text
    // still sets siteKind but leaves hasSite false.
    out->hasSite = r.Byte(&out->siteKind) && r.Text(&out->site);
    if (out->hasSite) r.U16(&out->sitePort);
    return true;
}

Site ReadSite(const std::string& text) {
    const std::string site = text.substr(0, 259);
    // A colon anywhere wins over commas: "a,b:80" gives host "a,b" and port 80.
    const char separator = site.find(':') != std::string::npos ? ':' : ',';
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = site.find(separator, start);
        fields.push_back(Trim(site.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    Site out;
    // An address with several colons makes more than two fields and yields an empty host; "host:"
    // makes two, with port 0.
    if (fields.size() == 2) {
        out.host = fields[0].substr(0, 255);
        out.port = static_cast<uint16_t>(std::atoi(fields[1].c_str()));
    }
    return out;
}

// With body[1..2] = 6 and body[3..4] = 4, the key is the 4 bytes from body[5]. On failure key and
// keyLength stay untouched.
bool ReadShakeKey(const BYTE* body, int length, const BYTE** key, int* keyLength) {
    if (!body || length < 1) return false;
    Reader outer(body + 1, length - 1);
    const BYTE* block = nullptr;
    int blockLength = 0;
    if (!outer.Block(&block, &blockLength)) return false;
    Reader inner(block, blockLength);
    return inner.Block(key, keyLength);
}

}  // namespace inet_answer
