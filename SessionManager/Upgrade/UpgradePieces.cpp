/*
 * Packs and unpacks the fixed binary layout of the raw piece exchange, and converts file names and
 * MD5 digests between their forms. Numbers travel low byte first whatever the machine's byte
 * order, and texts sit in zero-padded fields of fixed size. BuildRequest and ParseAnswer share the
 * byte helpers, while the digest functions turn 16 bytes into 32 hex digits and back.
 */
#include "SessionManager/Upgrade/UpgradePieces.h"

#include <algorithm>
#include <cstring>

namespace qor::mobile {

namespace {

constexpr size_t kKindSize = 16, kNameSize = 32;

void PutLe(std::string& out, uint64_t value, int bytes) {
    // Low byte first: 61440 (0xF000) in two bytes goes out as 00 F0.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t GetLe(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

void PutField(std::string& out, std::string_view text, size_t size) {
    // One byte is held back so the field always ends in a zero: a 40-character name in the 32-byte
    // field keeps 31 characters. size must be at least 1.
    const size_t n = std::min(text.size(), size - 1);
    out.append(text.data(), n);
    out.append(size - n, '\0');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool UpgradeHash::HasDigest() const {
    return std::any_of(std::begin(digest), std::end(digest), [](uint8_t b) { return b != 0; });
}

namespace upgrade_piece {

std::string BuildRequest(std::string_view kind, std::string_view fileName, uint32_t start, uint16_t length,
                         const UpgradeHash& hash) {
    std::string out;
    out.reserve(kRequestSize);
    // The order and widths are the wire layout: 16 + 32 + 4 + 2 + 4 + 16 = 74 bytes.
    PutField(out, kind, kKindSize);
    PutField(out, fileName, kNameSize);
    PutLe(out, start, 4);
    PutLe(out, length, 2);
    PutLe(out, hash.size, 4);
    out.append(reinterpret_cast<const char*>(hash.digest), 16);
    return out;
}

bool ParseAnswer(const void* data, size_t length, Answer& out) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || length < kAnswerHead) return false;
    out.hash.size = static_cast<uint32_t>(GetLe(p, 4));
    std::memcpy(out.hash.digest, p + 4, 16);
    const size_t n = static_cast<size_t>(GetLe(p + 20, 2));
    // Subtracting is sound because length was checked against the head above. Bytes beyond the
    // announced piece are ignored.
    if (length - kAnswerHead < n) return false;
    // The piece is a view into data, not a copy, so the caller's buffer must outlive its use.
    out.piece = std::string_view(reinterpret_cast<const char*>(p + kAnswerHead), n);
    return true;
}

}  // namespace upgrade_piece

std::string UpgradeStoredName(std::string_view fileName) {
    const size_t slash = fileName.find_last_of("/\\");
    std::string_view file = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = file.rfind('.');
    // A name without a dot gets one at its end: "pkg/readme" becomes "readme.", while "pkg/a.zip"
    // becomes "a.zip".
    if (dot == std::string_view::npos) return std::string(file) + ".";
    return std::string(file);
}

std::string UpgradeDigestHex(const uint8_t digest[16]) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 15]);
    }
    return text;
}

bool UpgradeDigestFromHex(std::string_view text, uint8_t digest[16]) {
    // Cleared first, so text that fails to parse leaves all zeros, which HasDigest takes as no
    // digest. Decoding into a local array keeps a half-read digest from reaching the caller.
    std::memset(digest, 0, 16);
    if (text.size() != 32) return false;
    uint8_t out[16];
    for (int i = 0; i < 16; ++i) {
        const int hi = HexValue(text[size_t(2 * i)]), lo = HexValue(text[size_t(2 * i + 1)]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    std::memcpy(digest, out, 16);
    return true;
}

}  // namespace qor::mobile
