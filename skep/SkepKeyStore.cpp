// The client model's cache of generated key pairs and its certificate keys.
#include <strings.h>

#include <cstring>
#include <ctime>
#include <span>

#include "clib/Files.h"
#include "clib/Registry.h"
#include "crypto/CBlowfish.h"
#include "crypto/TPKI.h"
#include "platform/sys/Settings.h"
#include "skep/SkepCliModel.h"

namespace {

constexpr int kEntrySize = 4120;
// An entry starts with a header: byte 0 marks it valid, bytes 4 to 7 hold the key type, byte 8 the
// size index and bytes 16 to 23 the creation time; the public key follows at 24 and the private
// key after it.
constexpr int kPublicAt = 24;
constexpr int kPrivateAt = kPublicAt + SKEP_PUBLIC_KEY_ROOM;
constexpr int kCertificateHash = 7;  // SHA-512

}  // namespace

namespace {
bool EntryValid(const BYTE* e) { return e[0] != 0; }
int EntryType(const BYTE* e) { return static_cast<int>(e[4] | (e[5] << 8) | (e[6] << 16) | (e[7] << 24)); }
int EntryIndex(const BYTE* e) { return e[8]; }
}  // namespace

// Looks in memory first, then in the registry, and generates a new pair when neither gives a
// usable one. The lock is held throughout, so two callers asking for the same pair cannot generate
// it twice.
BOOL CSkepCliModel::GetCachedKeyPair(int keyType, int sizeIndex, BYTE* publicKey, BYTE* privateKey) {
    if (!publicKey || !privateKey || keyType < 0 || keyType > 4 || sizeIndex < 0 || sizeIndex > 255) return FALSE;
    std::lock_guard lock(m_keyCacheLock);
    // With keyType from 0 to 4, each type and size index gets its own slot: type 3 with index 2 is
    // slot 13.
    auto& slot = m_keyCache[sizeIndex * 5 + keyType];
    if (!slot) slot = std::make_unique<KeyCacheEntry>();
    KeyCacheEntry& e = *slot;
    char value[32];
    std::snprintf(value, sizeof(value), "SKEY-%d-%d", keyType, sizeIndex);
    const sys::SecretString key =
        m_keyCacheKey.empty() ? sys::Settings::shared().secret(kKeyCacheKeySetting) : m_keyCacheKey;
    CRegistry registry;
    // Without the key the pairs are not kept on disk.
    const bool haveRegistry =
        !key.empty() && !m_registryName.empty() && registry.SetRegistryKey(m_registryName.c_str(), "SOFTWARE");
    CBlowfish cipher(key.reveal().data(), key.reveal().size());
    // Catches an entry decrypted with the wrong key or stored for another request: header and key
    // pair must both fit.
    auto usable = [&] {
        return EntryValid(e.bytes) && EntryType(e.bytes) == keyType && EntryIndex(e.bytes) == sizeIndex &&
               TPKI::CheckKeyPair(keyType, std::span<const uint8_t>(e.bytes + kPublicAt, SKEP_PUBLIC_KEY_ROOM),
                                  std::span<const uint8_t>(e.bytes + kPrivateAt, SKEP_PRIVATE_KEY_ROOM));
    };
    // A valid entry in memory was checked or generated by an earlier call, so it is not tested
    // again.
    if (!EntryValid(e.bytes)) {
        if (haveRegistry && registry.GetProfileBinary("PKI", value, e.bytes, kEntrySize)) cipher.Decrypt(e.bytes, kEntrySize);
        if (!usable()) {
            // Damaged, foreign or missing: a new pair replaces it.
            std::memset(e.bytes, 0, sizeof(e.bytes));
            e.bytes[0] = 1;
            e.bytes[4] = static_cast<BYTE>(keyType);
            e.bytes[8] = static_cast<BYTE>(sizeIndex);
            const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
            for (int i = 0; i < 8; i++) e.bytes[16 + i] = static_cast<BYTE>(now >> (8 * i));
            if (!TPKI::GenerateKeyPair(std::span<uint8_t>(e.bytes + kPublicAt, SKEP_PUBLIC_KEY_ROOM),
                                       std::span<uint8_t>(e.bytes + kPrivateAt, SKEP_PRIVATE_KEY_ROOM), keyType,
                                       sizeIndex)) {
                // Leaves the slot marked empty, so the next call tries again instead of returning
                // half a pair.
                e.bytes[0] = 0;
                return FALSE;
            }
            if (haveRegistry) {
                // A copy is encrypted, because the cached entry has to stay plain for the memcpy
                // below and for later calls.
                KeyCacheEntry stored = e;
                cipher.Encrypt(stored.bytes, kEntrySize);
                registry.WriteProfileBinary("PKI", value, stored.bytes, kEntrySize);
                std::memset(stored.bytes, 0, sizeof(stored.bytes));
            }
        }
    }
    std::memcpy(publicKey, e.bytes + kPublicAt, SKEP_PUBLIC_KEY_ROOM);
    std::memcpy(privateKey, e.bytes + kPrivateAt, SKEP_PRIVATE_KEY_ROOM);
    return TRUE;
}

int CSkepCliModel::LoadCertificates(const char* directory) {
    if (!directory) return 0;
    // The directory is joined to the pattern as it stands, so it has to end with its separator.
    std::string pattern = std::string(directory) + "*.pfx";
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(pattern.c_str(), &data);
    if (!find) return 0;
    int loaded = 0;
    do {
        if (LoadCertificate((std::string(directory) + data.cFileName).c_str())) loaded++;
    } while (FindNextFile(find, &data));
    FindClose(find);
    return loaded;
}

BOOL CSkepCliModel::LoadCertificate(const char* file) {
    char title[MAX_PATH] = {};
    clibExtractFileTitle(file, title, sizeof(title));
    // The name ends at the first dot: root.v2.pfx is stored as root. A name that starts with a dot
    // is left empty and refused.
    if (char* dot = std::strchr(title, '.')) *dot = '\0';
    if (!title[0]) return FALSE;
    DWORD size = 0;
    BYTE* data = ReadWholeFile(file, &size);
    if (!data) return FALSE;
    BOOL ok = FALSE;
    if (size >= 1 && size <= SKEP_PUBLIC_KEY_ROOM) {
        // AddCertificate copies the full key room, so a shorter file is padded with zeros.
        BYTE key[SKEP_PUBLIC_KEY_ROOM] = {};
        std::memcpy(key, data, size);
        ok = AddCertificate(title, 0, kCertificateHash, key);
    }
    ReleaseMem(data);
    return ok;
}

BOOL CSkepCliModel::AddCertificate(const char* name, int keyType, int hashAlgorithm, const BYTE* key) {
    if (!name || !key) return FALSE;
    Certificate c{std::string(name).substr(0, 63), keyType, hashAlgorithm,
                  std::vector<BYTE>(key, key + SKEP_PUBLIC_KEY_ROOM)};
    std::lock_guard lock(m_keyCacheLock);
    // Duplicates are not checked; the lookups stop at the first match, so the certificate added
    // earlier wins.
    m_certificates.push_back(std::move(c));
    return TRUE;
}

BOOL CSkepCliModel::FindCertificate(const char* name) {
    std::lock_guard lock(m_keyCacheLock);
    for (const auto& c : m_certificates) {
        if (name && strcasecmp(c.name.c_str(), name) == 0) return TRUE;
    }
    return FALSE;
}

BOOL CSkepCliModel::GetCertificate(const char* name, std::string* storedName, std::vector<BYTE>* key) {
    std::lock_guard lock(m_keyCacheLock);
    for (const auto& c : m_certificates) {
        if (!name || strcasecmp(c.name.c_str(), name) != 0) continue;
        if (storedName) *storedName = c.name;
        if (key) *key = c.key;
        return TRUE;
    }
    return FALSE;
}

BOOL CSkepCliModel::VerifyWithCertificate(const char* name, const void* data, int length, const BYTE* signature,
                                          int sigLength) {
    std::lock_guard lock(m_keyCacheLock);
    for (const auto& c : m_certificates) {
        if (!name || strcasecmp(c.name.c_str(), name) != 0) continue;
        // The first certificate with this name settles the result. Negative lengths count as 0.
        return TPKI::VerifyDigest(data, static_cast<size_t>(std::max(length, 0)), signature,
                                  static_cast<size_t>(std::max(sigLength, 0)), c.keyType,
                                  std::span<const uint8_t>(c.key.data(), c.key.size()), c.hashAlgorithm, true)
                   ? TRUE
                   : FALSE;
    }
    // Reached when no certificate has the name: passes just when unsigned data is allowed and the
    // signature length is exactly 0.
    return m_bAllowUnsigned && sigLength == 0 ? TRUE : FALSE;
}
