// The upgrade service's records and the bytes of its raw pieces (command 9911), little-endian.
//
// Request (74 bytes): kind text "Update" (16, zero-filled), file name (32, cut to 31), u32 start
// offset, u16 piece length, u32 total size and 16-byte digest as the last answer reported them.
// Answer: u32 total size, 16-byte MD5 of the whole file, u16 piece length n, then n bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor::mobile {

// Size and digest of a file as the server reported them.
struct UpgradeHash {
    uint32_t size = 0;
    uint8_t digest[16] = {};
    bool HasDigest() const;
};

// One file of an upgrade run, as the version answer (or the service itself) lists it.
struct UpgradeFileRec {
    std::string name;           // "PKGName": the member of "Upgrade" in "datacache.json"
    std::string fileName;       // "PKGFileName": a file name, or an HTTP URL for URL type 2
    std::string unzipPath;      // "UnZipPath", under the home folder
    std::string digest;         // the digest text kept with the state (resume matching)
    std::string announced;      // the digest the version answer (or the raw road) gave: checked
    int size = 0;               // "PKGSize", then the size the server reports
    uint32_t resumeOffset = 0;  // bytes already on disk when resuming
    int upType = 1;             // "UpType"
    UpgradeHash hash;           // kept for resuming
    int version = 0;            // "LastestVersion"
    int unzip = 0;              // "UNZip": 1 unzip, 2 copy as a package
    int urlType = 0;            // "URLType": 2 HTTP
    int pkgType = 0;            // "PKGType": 0 the framework
};

namespace upgrade_piece {

constexpr size_t kRequestSize = 74;
constexpr size_t kAnswerHead = 22;
constexpr uint16_t kPieceLength = 61440;
constexpr uint32_t kCommand = 9911;

std::string BuildRequest(std::string_view kind, std::string_view fileName, uint32_t start, uint16_t length,
                         const UpgradeHash& hash);

struct Answer {
    UpgradeHash hash;
    std::string_view piece;
};
// false when the bytes are shorter than their head or than the piece length they announce.
bool ParseAnswer(const void* data, size_t length, Answer& out);

}  // namespace upgrade_piece

// The file name an upgrade file is stored under in the temporary folder: the file-name part of
// the record's file name (an URL's last segment), title and extension joined by a dot.
std::string UpgradeStoredName(std::string_view fileName);
// The digest as 32 upper-case hexadecimal characters.
std::string UpgradeDigestHex(const uint8_t digest[16]);
// 32 hexadecimal characters into 16 bytes; false (and zeros) for anything else.
bool UpgradeDigestFromHex(std::string_view text, uint8_t digest[16]);

}  // namespace qor::mobile
