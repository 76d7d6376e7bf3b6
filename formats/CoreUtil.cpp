/*
 * Stateless helpers over raw C strings and buffers. ZipBase64String deflates and then encodes, and
 * UnzipBase64String runs the same two steps backwards with a limit on the output; the others
 * classify characters, read a stock key from fixed request offsets, size a mask and split text.
 * Null input is accepted throughout and treated as empty or as a miss.
 */
#include "formats/CoreUtil.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "formats/FormatsRuntime.h"

std::string ZipBase64String(const char* text) {
    if (!text) return {};
    size_t len = std::strlen(text);
    if (len == 0) return {};  // nothing compresses into no bytes
    uLongf packedLen = compressBound(uLong(len));
    std::string packed(packedLen, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedLen, reinterpret_cast<const Bytef*>(text), uLong(len)) != Z_OK)
        return {};
    // Base64 writes four characters for each started group of three bytes, plus the terminator: 10
    // packed bytes need 4 * 4 + 1 = 17.
    size_t room = 4 * ((packedLen + 2) / 3) + 1;
    std::string out(room, '\0');
    int n = fmtrt::Base64Encode(packed.data(), int(packedLen), out.data(), int(room));
    if (n < 0) return {};
    out.resize(size_t(n));
    return out;
}

std::optional<std::string> UnzipBase64String(const char* text, size_t ceiling) {
    if (!text || !*text) return std::string();
    size_t len = std::strlen(text);
    std::string packed(len + 1, '\0');
    int n = fmtrt::Base64Decode(text, reinterpret_cast<unsigned char*>(packed.data()), int(packed.size()));
    if (n <= 0) return std::nullopt;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_in = unsigned(n);
    std::string out;
    // One byte of room past the ceiling: output that fills it is too large.
    const size_t room = ceiling < SIZE_MAX ? ceiling + 1 : ceiling;
    // The first guess is four times the packed size, at least 64 bytes and at most room: 10 packed
    // bytes start with 64, 100 with 400.
    out.resize(std::min(std::max<size_t>(64, size_t(n) * 4), room));
    int rc;
    for (;;) {
        // Both pointers are worked out again on each pass, because resize may have moved the
        // buffer; total_out is where the next byte belongs.
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
        zs.avail_out = unsigned(out.size() - zs.total_out);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        if (zs.avail_out == 0) {
            // A full buffer of ceiling + 1 bytes ends the loop with rc short of Z_STREAM_END,
            // which the test below turns into no result.
            if (out.size() > ceiling) break;
            out.resize(std::min(out.size() * 2, room));  // a high compression ratio is no error
        } else if (rc == Z_BUF_ERROR || zs.avail_in == 0) {
            break;  // truncated stream
        }
    }
    size_t total = zs.total_out;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || total > ceiling) return std::nullopt;
    out.resize(total);
    return out;
}

int IsFileExist(const char* path) {
    if (!path) return 0;
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

// Accepts bytes 0x20 to 0x7E, so a tab, a line break or a GBK byte fails; null or empty text
// passes.
int IsPrintableText(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p)
        if (*p < 32 || *p > 126) return 0;
    return 1;
}

int HasNoUpperCase(const char* text) {
    for (const char* p = text ? text : ""; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') return 0;
    return 1;
}

int GetReqStockKey(unsigned reqNo, const void* request, size_t len, char* code, int codeSize, uint16_t* market) {
    if (reqNo < 4650 || reqNo > 4679 || !request) return 0;
    const auto* r = static_cast<const unsigned char*>(request);
    auto le16 = [&](size_t at) { return uint16_t(r[at] | r[at + 1] << 8); };
    static const unsigned kPlain[] = {4650, 4653, 4654, 4655, 4668, 4669, 4670, 4671, 4674, 4679};
    for (unsigned n : kPlain) {
        if (n != reqNo) continue;
        // These requests hold the market at bytes 2 and 3, low byte first, and the code from byte
        // 4, so five bytes are the least that include some code.
        if (len < 5) return 0;
        if (market) *market = le16(2);
        if (code && codeSize > 0) {
            const char* text = reinterpret_cast<const char*>(r + 4);
            size_t textLen = strnlen(text, len - 4);
            std::snprintf(code, size_t(codeSize), "%.*s", int(textLen), text);
        }
        return 1;
    }
    if (reqNo == 4651) {
        // The code field is the 22 bytes from offset 26, hence the minimum of 48.
        if (len < 48 || le16(22) != 1) return 0;
        if (market) *market = le16(24);
        if (code && codeSize >= 22) std::memcpy(code, r + 26, 22);
        return 1;
    }
    return 0;
}

int CalcMaskFieldSize(uint32_t maskA, uint32_t maskB) {
    // Four bytes per set bit: masks 0x5 and 0x1 give 4 * (2 + 1) = 12.
    return 4 * (std::popcount(maskA) + (maskB ? std::popcount(maskB) : 0));
}

void SplitString(const char* text, const char* separator, std::vector<std::string>& out) {
    out.clear();
    if (!text || !*text || !separator || !*separator) return;
    size_t sepLen = std::strlen(separator);
    const char* p = text;
    for (;;) {
        const char* hit = std::strstr(p, separator);
        size_t len = hit ? size_t(hit - p) : std::strlen(p);
        // The cut comes before the trimming, and p later jumps to the separator, so the rest of an
        // overlong piece is dropped. Empty pieces are kept: "a,,b," gives "a", "", "b" and "".
        len = std::min<size_t>(len, 4095);
        const char* s = p;
        const char* e = p + len;
        while (s < e && (*s == ' ' || *s == '\t')) ++s;
        while (e > s && (e[-1] == ' ' || e[-1] == '\t')) --e;
        out.emplace_back(s, e);
        if (!hit) break;
        p = hit + sepLen;
    }
}
