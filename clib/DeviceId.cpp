/*
 * Keeps a generated identifier in an encrypted file, so that later calls with the same arguments
 * return the same one. clibGetDeviceId derives a DES key, decrypts the stored record and accepts
 * it if the expected prefix and suffix surround an identifier. Otherwise it makes a new GUID,
 * encrypts it the same way and replaces the file. Reading and writing must agree on the key
 * material, the affixes and the record layout.
 */
#include "clib/DeviceId.h"

// The single-DES block functions: the file format is DES, and these need no provider set-up.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "clib/Files.h"
#include "clib/clibText.h"
#include "platform/sys/TempFile.h"

namespace {

constexpr size_t kFileSize = 260;
// The sealed part must stay a multiple of the 8-byte DES block: 240 bytes are 30 blocks. The last
// 20 bytes of the file are not encrypted and are zero in a new record.
constexpr size_t kSealedSize = 240;

// Takes the first word of the first file that has one. If neither does, the key rests on the key
// text alone.
std::string machineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        if (in >> id && !id.empty()) return id;
    }
    return {};
}

bool makeKey(const char* keyText, bool useBuiltInId, DES_key_schedule& schedule) {
    std::string material = keyText ? keyText : "";
    if (useBuiltInId) material += machineId();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(material.data(), material.size(), digest, &n, EVP_sha256(), nullptr) != 1) return false;
    DES_cblock key;
    // The key is the first 8 bytes of the SHA-256 digest. The parity step then adjusts the lowest
    // bit of each byte where needed, for example 0x11 to 0x10.
    memcpy(key, digest, sizeof key);
    DES_set_odd_parity(&key);
    DES_set_key_unchecked(&key, &schedule);
    OPENSSL_cleanse(digest, sizeof digest);
    OPENSSL_cleanse(key, sizeof key);
    return true;
}

void transform(unsigned char* data, DES_key_schedule& schedule, int direction) {
    for (size_t i = 0; i < kSealedSize; i += 8) {
        DES_cblock block;
        // The input block is copied out first because the result overwrites the same 8 bytes.
        memcpy(block, data + i, 8);
        DES_ecb_encrypt(&block, reinterpret_cast<DES_cblock*>(data + i), &schedule, direction);
    }
}

// The identifier inside a decrypted record, or "" when it is not prefix + id + suffix.
std::string idFrom(const unsigned char* plain, const std::string& prefix, const std::string& suffix) {
    size_t len = strnlen(reinterpret_cast<const char*>(plain), kSealedSize);
    if (len == kSealedSize) return {};
    std::string text(reinterpret_cast<const char*>(plain), len);
    // Requires at least one character between the affixes and keeps them from overlapping: "ABC"
    // does not pass for prefix "AB" and suffix "BC".
    if (text.size() <= prefix.size() + suffix.size()) return {};
    if (text.compare(0, prefix.size(), prefix) != 0) return {};
    if (text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) return {};
    return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

bool newGuid(std::string& id) {
    unsigned char r[16];
    if (RAND_bytes(r, sizeof r) != 1) return false;
    // Sets the version 4 and variant bits of a random GUID: 0xA7 becomes 0x47 here, and 0x3C
    // becomes 0xBC in r[8].
    r[6] = static_cast<unsigned char>((r[6] & 0x0F) | 0x40);
    r[8] = static_cast<unsigned char>((r[8] & 0x3F) | 0x80);
    char text[40];
    snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", r[0], r[1],
             r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15]);
    id = text;
    return true;
}

bool writeRecord(const char* file, const unsigned char* record) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(file).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // The home's one atomic write, whose temporaries the start-up cleaner knows.
    return sys::replaceFile(file, std::string_view(reinterpret_cast<const char*>(record), kFileSize), 0600);
}

}  // namespace

BOOL clibGetDeviceId(const char* file, BOOL useBuiltInId, const char* prefix, const char* suffix,
                     const char* keyText, char* out, int size, BOOL* created) {
    if (created) *created = FALSE;
    if (out && size > 0) out[0] = '\0';
    if (!file || !*file || !out || size < 1) return FALSE;
    std::string pre = prefix ? prefix : "", post = suffix ? suffix : "";
    // The 36 is the length of the GUID text. The affixes may take 203 bytes at most, which leaves
    // one zero byte in the sealed part for idFrom to find.
    if (pre.size() + post.size() + 36 >= kSealedSize) return FALSE;
    DES_key_schedule schedule;
    if (!makeKey(keyText, useBuiltInId, schedule)) return FALSE;

    unsigned char record[kFileSize] = {};
    DWORD length = 0;
    if (BYTE* data = ReadWholeFile(file, &length)) {
        if (length == kFileSize) {
            memcpy(record, data, kFileSize);
            transform(record, schedule, DES_DECRYPT);
            std::string id = idFrom(record, pre, post);
            if (!id.empty()) {
                clibSnprintf(out, size, "%s", id.c_str());
                ReleaseMem(data);
                OPENSSL_cleanse(&schedule, sizeof schedule);
                return TRUE;
            }
        }
        ReleaseMem(data);
    }

    std::string id;
    if (!newGuid(id)) return FALSE;
    // The record may still hold the decrypted bytes of a rejected file; the zeros also terminate
    // the new text.
    memset(record, 0, sizeof record);
    std::string text = pre + id + post;
    memcpy(record, text.data(), text.size());
    transform(record, schedule, DES_ENCRYPT);
    OPENSSL_cleanse(&schedule, sizeof schedule);
    // The identifier is handed out only once it is stored. If the write fails, out stays empty and
    // *created stays FALSE.
    if (!writeRecord(file, record)) return FALSE;
    if (created) *created = TRUE;
    clibSnprintf(out, size, "%s", id.c_str());
    return TRUE;
}
