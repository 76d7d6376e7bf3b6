/*
 * Builds request frames and turns answer frames back into text. A request is made by appending the
 * head with setExtendHead and then the bytes from sealBody. An answer goes through openBody, which
 * picks a path from the two head flags: decipher, then inflate, then decode from GB18030, leaving
 * out the steps that do not apply. If a first decoding fails, broken characters are zeroed and the
 * text up to the first zero is decoded instead. Nothing is stored here, but both directions use
 * the process-wide trade key as it stands at the moment of the call.
 */
#include "Classes/Net/TradeLink/TradeFrame.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include <openssl/crypto.h>

#include "Classes/Net/TradeLink/TradeCipher.h"
#include "platform/foundation/Encoding.h"

namespace trade_frame {

// Kind -1 with window 2 gives 0x0002FFFF, from which kindOf reads -1 and windowOf 2 again.
uint32_t makedword(int32_t low, int32_t high) {
    return (static_cast<uint32_t>(low) & 0xFFFFu) | (static_cast<uint32_t>(high) << 16);
}

int16_t kindOf(uint32_t transkey) { return static_cast<int16_t>(transkey & 0xFFFFu); }

int16_t windowOf(uint32_t transkey) { return static_cast<int16_t>(static_cast<int32_t>(transkey) >> 16); }

// The parts add up to kHeadSize: 5 lead bytes, 4 of the transfer key, 8 of the session id and 3 at
// the end. The bytes are appended, so the vector must be empty for the head to start the frame.
void setExtendHead(std::vector<uint8_t>& data, uint64_t session, uint32_t transkey) {
    const uint8_t lead[5] = {0x00, 0x01, 0x01, 0x01, 0x00};
    data.insert(data.end(), lead, lead + 5);
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(transkey >> (8 * i)));
    for (int i = 0; i < 8; ++i) data.push_back(static_cast<uint8_t>(session >> (8 * i)));
    const uint8_t tail[3] = {0x01, 0x0D, 0x0A};
    data.insert(data.end(), tail, tail + 3);
}

std::vector<uint8_t> sealBody(std::string_view text) {
    // A text of 25 bytes gives a body of 48, the last 23 zero before enciphering; an empty text
    // gives an empty body.
    std::vector<uint8_t> body(Des3RoundUp(text.size()), 0);
    std::copy(text.begin(), text.end(), body.begin());
    Des3EncryptBuffer(body.data(), static_cast<uint32_t>(body.size()));
    return body;
}

bool isSafeRequestValue(std::string_view value) {
    // The length 5 is given because the set holds a NUL, at which a plain C string would end. An
    // empty value passes.
    return value.find_first_of(std::string_view("&=\r\n\0", 5)) == std::string_view::npos;
}

uint8_t readU8(const uint8_t* data, size_t length, size_t offset) {
    return offset < length ? data[offset] : 0;
}

namespace {

// A field that does not lie wholly inside the frame reads as zero, not as the bytes that are there.
template <typename T>
T readLittleEndian(const uint8_t* data, size_t length, size_t offset) {
    // The offset is tested first, so the subtraction cannot wrap below zero.
    if (offset > length || length - offset < sizeof(T)) return 0;
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(data[offset + i]) << (8 * i);
    return v;
}

}  // namespace

uint32_t readU32(const uint8_t* data, size_t length, size_t offset) {
    return readLittleEndian<uint32_t>(data, length, offset);
}

uint64_t readU64(const uint8_t* data, size_t length, size_t offset) {
    return readLittleEndian<uint64_t>(data, length, offset);
}

namespace {

// Inflates into `out` up to `limit` bytes. Stops cleanly at the end of the stream or when the
// input is used up; at the limit it stops (cut) or fails, as asked. -1 on a damaged stream.
int inflateInto(const uint8_t* in, size_t inLength, std::vector<uint8_t>& out, size_t limit, bool failAtLimit) {
    z_stream z{};
    // 47 is the largest window (15) plus 32, which makes zlib tell a zlib from a gzip header by
    // itself.
    if (inflateInit2(&z, 47) != Z_OK) return -1;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(inLength);
    out.clear();
    size_t produced = 0;
    int rc = Z_OK;
    while (true) {
        if (produced == limit) {
            if (failAtLimit && rc != Z_STREAM_END) {
                // At the limit: one probe byte tells whether the stream had more to give.
                uint8_t probe;
                z.next_out = &probe;
                z.avail_out = 1;
                const int more = inflate(&z, Z_NO_FLUSH);
                // A byte written to the probe means the body is larger than the limit. No byte
                // together with one of these three codes means it fitted exactly.
                if (z.avail_out == 0 || (more != Z_STREAM_END && more != Z_BUF_ERROR && more != Z_OK)) {
                    inflateEnd(&z);
                    return -1;
                }
            }
            break;
        }
        const size_t step = std::min<size_t>(limit - produced, 64 * 1024);
        out.resize(produced + step);
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(step);
        rc = inflate(&z, Z_NO_FLUSH);
        produced += step - z.avail_out;
        if (rc == Z_STREAM_END) break;
        // Reached when the last round filled its step exactly and inflate then had nothing left to
        // give. With input still waiting, the same code counts as damage in the next test.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // input used up
        if (rc != Z_OK) {
            inflateEnd(&z);
            return -1;
        }
        // Room left over shows that inflate holds no more output. With the step full it may still
        // hold some, so the loop goes round again.
        if (z.avail_in == 0 && z.avail_out != 0) break;  // input used up
    }
    inflateEnd(&z);
    out.resize(produced);
    return 0;
}

std::optional<std::string> decodeZeroTerminated(std::vector<uint8_t>& bytes, size_t cleanLength) {
    auto view = [&] { return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()); };
    if (auto text = ns::decodeCString(view(), ns::Encoding::GB18030)) return text;
    // The bytes are changed only after a first decoding has failed, so text that decodes as it
    // stands is not touched by the cleaning.
    cleanHalfCharacter(bytes.data(), static_cast<int>(std::min(cleanLength, bytes.size())));
    return ns::decodeCString(view(), ns::Encoding::GB18030);
}

std::optional<std::string> inflateAndDecode(const uint8_t* in, size_t inLength) {
    std::vector<uint8_t> out;
    // A failed inflation gives the empty text, while a failed decoding gives no value.
    if (inflateInto(in, inLength, out, kMaxUnsizedInflate, true) != 0) return std::string();  // the empty text
    const size_t produced = out.size();
    out.push_back(0);
    return decodeZeroTerminated(out, produced);
}

// The body deciphered over whole units, with a zero byte behind them.
std::vector<uint8_t> decipherBody(const uint8_t* body, size_t n) {
    // The extra byte lies behind the deciphered units and stays zero: 25 body bytes make a buffer
    // of 49, of which 48 are deciphered.
    std::vector<uint8_t> buffer(Des3RoundUp(n) + 1, 0);
    std::copy(body, body + n, buffer.begin());
    Des3DecryptBuffer(buffer.data(), static_cast<uint32_t>(Des3RoundUp(n)));
    return buffer;
}

}  // namespace

// Reaching the capacity is no failure here: the output is cut there and 0 returned. The stream is
// inflated into a separate buffer first, so on -1 neither `out` nor `*capacity` has changed.
int InflateHttpBody(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* capacity) {
    if (capacity == nullptr || (out == nullptr && *capacity > 0)) return -1;
    std::vector<uint8_t> produced;
    if (inflateInto(in, inLength, produced, *capacity, false) != 0) return -1;
    std::copy(produced.begin(), produced.end(), out);
    *capacity = static_cast<uint32_t>(produced.size());
    return 0;
}

bool cleanHalfCharacter(uint8_t* bytes, int length) {
    const auto isLead = [](uint8_t b) { return b >= 0x81 && b <= 0xFE; };
    const auto isDigit = [](uint8_t b) { return b >= 0x30 && b <= 0x39; };
    int i = 0;
    while (i < length) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // A lead byte at the very end has no partner and falls through to be zeroed.
        if (isLead(b) && i + 1 < length) {
            const uint8_t t = bytes[i + 1];
            if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
                i += 2;
                continue;
            }
            if (isDigit(t) && i + 3 < length && isLead(bytes[i + 2]) && isDigit(bytes[i + 3])) {
                i += 4;
                continue;
            }
        }
        // Only this one byte is given up, and the next is judged afresh: 41 81 20 becomes 41 00
        // 20, which reads as "A" up to the zero.
        bytes[i++] = 0;
    }
    return true;
}

std::optional<std::string> getDecrypt(const uint8_t* frame, size_t length, size_t offset, int rawLength) {
    const size_t n = length > offset ? length - offset : 0;
    std::vector<uint8_t> plain = decipherBody(frame + offset, n);
    const size_t rounded = Des3RoundUp(n);
    // Ends the text before the zero fill of its last unit: with one unit and a raw length of 20,
    // byte 20 becomes the end. A raw length equal to the rounded size needs nothing, as the byte
    // behind the units is zero already.
    if (rawLength > 0 && static_cast<size_t>(rawLength) < rounded) plain[rawLength] = 0;
    auto text = decodeZeroTerminated(plain, rawLength > 0 ? static_cast<size_t>(rawLength) : 0);
    // The clear answer is wiped before the buffer is released; the decoded text is the caller's to
    // protect.
    OPENSSL_cleanse(plain.data(), plain.size());
    return text;
}

// The raw length is not needed, since the inflated stream sets its own end.
std::optional<std::string> getDepress(const uint8_t* frame, size_t length, size_t offset, int /*rawLength*/) {
    const size_t n = length > offset ? length - offset : 0;
    return inflateAndDecode(frame + offset, n);
}

std::optional<std::string> openBody(const uint8_t* frame, size_t length, int8_t enciphered, int8_t compressed,
                                    int rawLength) {
    const size_t n = length > kHeadSize ? length - kHeadSize : 0;
    // The clamp keeps the pointer inside a frame shorter than the head, whose body then counts as
    // empty.
    const uint8_t* body = frame + std::min(length, kHeadSize);
    if (enciphered == 0 && compressed == 1) return getDepress(frame, length, kHeadSize, rawLength);
    if (enciphered == 1 && compressed != 1) return getDecrypt(frame, length, kHeadSize, rawLength);
    if (enciphered == 1 && compressed == 1) {
        std::vector<uint8_t> plain = decipherBody(body, n);
        // The deciphered bytes may end in zero fill; inflate stops at the end of the stream and
        // does not read the fill as data.
        auto text = inflateAndDecode(plain.data(), Des3RoundUp(n));
        OPENSSL_cleanse(plain.data(), plain.size());
        return text;
    }
    std::string_view bytes(reinterpret_cast<const char*>(body), n);
    if (auto text = ns::decode(bytes, ns::Encoding::GB18030)) return text;
    // Cleaning writes into the bytes and the frame is const, so it works on a copy. The zeros
    // behind the body end the text.
    std::vector<uint8_t> copy(n + 1024, 0);
    std::copy(body, body + n, copy.begin());
    return decodeZeroTerminated(copy, n);
}

}  // namespace trade_frame
