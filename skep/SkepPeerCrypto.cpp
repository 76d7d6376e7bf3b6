/*
 * Keeps the keys of one connection and turns message bodies into their packed form and back.
 * SetCrypto comes first, because loading, making, saving and exporting a key pair depend on the
 * key type and size it stores. A received session key is decrypted with the own private key and
 * then installed through SetSessionKey. PackBody compresses before it encrypts, and UnpackBody
 * undoes both in reverse order. The data is changed in place in the caller's buffer, where length
 * is what it holds and room what it can hold. A flag per key makes the methods that need that key
 * refuse until it is set.
 */
#include "skep/SkepPeerCrypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "clib/Files.h"
#include "crypto/MD5.h"
#include "crypto/TPKI.h"
#include "skep/SkepTrans.h"

namespace {

constexpr BYTE kKeyFileMagic[4] = {'P', 'K', 'I', 0};
// Four magic bytes and four 32-bit numbers: key type, key bits, public size and private size. The
// public key follows at once, then the private key.
constexpr int kKeyFileHead = 20;
constexpr int kSealHash = 7;  // SHA-512

// Lowest byte first whatever the host's order. The top byte is widened to unsigned before the
// shift, so a value of 0x80 or more does not reach the sign bit of an int.
uint32_t Get32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
void Put32(BYTE* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<BYTE>(v >> (8 * i));
}
// For n of zero or more: 50 with unit 48 gives 97 / 48 * 48 = 96, 48 stays 48, and 0 stays 0.
int RoundUp(int n, int unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

CSkepPeerCrypto::CSkepPeerCrypto() : m_des(static_cast<const char*>(nullptr), 3) {}

CSkepPeerCrypto::~CSkepPeerCrypto() {
    // Key material does not outlive the connection in memory.
    std::memset(m_ownKeys, 0, sizeof(m_ownKeys));
    std::memset(m_szSessionKey, 0, sizeof(m_szSessionKey));
}

BOOL CSkepPeerCrypto::SetCrypto(int keyType, int sizeIndex, int sessionCipher, int cryptoOption, BOOL digestPlain,
                                BOOL digestCipher, int digestAlgorithm, const char* keyPairFile) {
    // Stored before the key file is touched, since LoadKeyPair compares the file with the type and
    // size index and GenerateKeyPair builds from them.
    m_nKeyType = keyType;
    m_nKeySizeIndex = sizeIndex;
    m_nSessionCipher = sessionCipher;
    m_nCryptoOption = cryptoOption;
    m_bDigestPlain = digestPlain ? TRUE : FALSE;
    m_bDigestCipher = digestCipher ? TRUE : FALSE;
    m_nDigestAlgorithm = digestAlgorithm;
    // Any failure to load, including a file made for another key type or size, leads to a new pair
    // that replaces the file. Without a file name the present pair is left as it is.
    if (keyPairFile && *keyPairFile && !LoadKeyPair(keyPairFile)) {
        if (!GenerateKeyPair() || !SaveKeyPair(keyPairFile)) return FALSE;
    }
    m_session.SetAlgorithm(sessionCipher);
    m_pDigest.reset();
    // Exists only while one of the digest flags is on; AppendDigest and CheckDigest treat its
    // absence as failure.
    if (m_bDigestPlain || m_bDigestCipher) m_pDigest = std::make_unique<THashRender>(digestAlgorithm);
    return TRUE;
}

BOOL CSkepPeerCrypto::SetBlowfishKey(const char* keyText) {
    // A null text becomes an empty one because strlen needs a string; whether such a key is
    // accepted is left to the cipher.
    const char* text = keyText ? keyText : "";
    m_bBlowfishKey = m_blowfish.SetKey(text, std::strlen(text)) ? TRUE : FALSE;
    return m_bBlowfishKey;
}

BOOL CSkepPeerCrypto::SetDesKey(const char* keyText, int mode) {
    m_bDesKey = m_des.SetKey(keyText, mode) ? TRUE : FALSE;
    return m_bDesKey;
}

// Returns TRUE even when the key is null or its length out of range; the old key is then gone and
// no peer key is set. The rest of the buffer is zeroed because later calls pass its full room,
// while the MD5 covers only the given bytes.
BOOL CSkepPeerCrypto::SetPeerPublicKey(const void* key, int length) {
    std::memset(m_peerKey, 0, sizeof(m_peerKey));
    std::memset(m_peerKeyDigest, 0, sizeof(m_peerKeyDigest));
    m_bPeerKey = FALSE;
    if (key && length >= 1 && length <= SKEP_PUBLIC_KEY_ROOM) {
        std::memcpy(m_peerKey, key, static_cast<size_t>(length));
        MD5Digest(key, static_cast<size_t>(length), m_peerKeyDigest);
        m_bPeerKey = TRUE;
    }
    return TRUE;
}

// Both size arguments carry the capacity in and the used size out. The seal is optional and is
// skipped when either of its pointers is null.
BOOL CSkepPeerCrypto::ExportPublicKey(BYTE* out, uint16_t* outSize, BYTE* seal, uint16_t* sealSize) {
    if (!m_bBlowfishKey || !m_bKeyPair || !m_bPeerKey || !out || !outSize) return FALSE;
    int n = TPKI::GetKeySize(m_nKeyType, m_nKeySizeIndex, true);
    if (n <= 0 || n > SKEP_PUBLIC_KEY_ROOM || *outSize < n) return FALSE;
    std::memcpy(out, OwnPublic(), static_cast<size_t>(n));
    // Blowfish takes whole 8-byte blocks, so a key of 70 bytes has its first 64 encrypted and its
    // last 6 copied as they are.
    int ciphered = n / 8 * 8;
    if (ciphered > 0 && !m_blowfish.Encrypt(out, static_cast<size_t>(ciphered))) return FALSE;
    *outSize = static_cast<uint16_t>(n);
    if (seal && sealSize) {
        // Sealed over the own key as stored, not over out, which is already encrypted here. If
        // sealing fails, out and outSize have been written all the same.
        int s = TPKI::SealDigest(OwnPublic(), static_cast<size_t>(n), seal, *sealSize, m_nKeyType,
                                 std::span<const uint8_t>(m_peerKey, SKEP_PUBLIC_KEY_ROOM), kSealHash, true);
        if (s < 0) return FALSE;
        *sealSize = static_cast<uint16_t>(s);
    }
    return TRUE;
}

// Null or an empty length drops the session key and counts as success. Otherwise the key is
// decrypted in place with a room of 256, so the buffer must hold that many bytes even when length
// is smaller.
BOOL CSkepPeerCrypto::ExchangeSessionKey(BYTE* encrypted, int length) {
    if (!encrypted || length <= 0) {
        m_bSessionKey = FALSE;
        std::memset(m_szSessionKey, 0, sizeof(m_szSessionKey));
        return TRUE;
    }
    int n = PrivateDecrypt(encrypted, length, 256);
    // Refused here, before SetSessionKey clears anything, so a failed exchange leaves the previous
    // session key in use.
    if (n < 1 || n > 255) return FALSE;
    return SetSessionKey(encrypted, n);
}

// The old key is dropped before the new one is looked at: null or an empty length means "no key"
// and succeeds, while a key over 255 bytes fails and also leaves none.
BOOL CSkepPeerCrypto::SetSessionKey(const void* key, int length) {
    m_bSessionKey = FALSE;
    std::memset(m_szSessionKey, 0, sizeof(m_szSessionKey));
    if (!key || length <= 0) return TRUE;
    if (length > 255) return FALSE;
    std::memcpy(m_szSessionKey, key, static_cast<size_t>(length));
    if (!m_session.SetKey(m_szSessionKey, static_cast<size_t>(length))) return FALSE;
    // Set only after the cipher took the key, so SessionEncrypt and SessionDecrypt never run on a
    // refused one.
    m_bSessionKey = TRUE;
    return TRUE;
}

BOOL CSkepPeerCrypto::GenerateKeyPair() {
    m_bKeyPair = FALSE;
    std::memset(m_ownKeys, 0, sizeof(m_ownKeys));
    // One buffer holds both keys: the private key starts at the fixed offset SKEP_PUBLIC_KEY_ROOM,
    // however short the public key is.
    std::span<uint8_t> pub(m_ownKeys, SKEP_PUBLIC_KEY_ROOM), priv(m_ownKeys + SKEP_PUBLIC_KEY_ROOM, SKEP_PRIVATE_KEY_ROOM);
    if (!TPKI::GenerateKeyPair(pub, priv, m_nKeyType, m_nKeySizeIndex)) return FALSE;
    m_bKeyPair = TPKI::CheckKeyPair(m_nKeyType, pub, priv) ? TRUE : FALSE;
    return m_bKeyPair;
}

// Copies the full room of each key, so both buffers must be that large even for shorter keys.
// Unlike loading and generating, it does not check that the two belong together. A null argument
// clears the present pair.
BOOL CSkepPeerCrypto::SetKeyPair(const BYTE* publicKey, const BYTE* privateKey) {
    std::memset(m_ownKeys, 0, sizeof(m_ownKeys));
    m_bKeyPair = FALSE;
    if (!publicKey || !privateKey) return FALSE;
    std::memcpy(m_ownKeys, publicKey, SKEP_PUBLIC_KEY_ROOM);
    std::memcpy(m_ownKeys + SKEP_PUBLIC_KEY_ROOM, privateKey, SKEP_PRIVATE_KEY_ROOM);
    m_bKeyPair = TRUE;
    return TRUE;
}

BOOL CSkepPeerCrypto::LoadKeyPair(const char* file) {
    DWORD size = 0;
    BYTE* data = ReadWholeFile(file, &size);
    if (!data) return FALSE;
    std::vector<BYTE> bytes(data, data + size);
    ReleaseMem(data);
    // The length is tested first, so the magic and the four header numbers can be read without
    // running past the end.
    if (bytes.size() < kKeyFileHead || std::memcmp(bytes.data(), kKeyFileMagic, 4) != 0) return FALSE;
    const uint32_t type = Get32(&bytes[4]), bits = Get32(&bytes[8]), p = Get32(&bytes[12]), q = Get32(&bytes[16]);
    // Each size is bounded before the sum is formed, so the sum cannot wrap and both copies below
    // fit their rooms. Sizes of 100 and 300, for example, need a file of exactly 420 bytes.
    if (p < 1 || p > SKEP_PUBLIC_KEY_ROOM || q < 1 || q > SKEP_PRIVATE_KEY_ROOM || bytes.size() != kKeyFileHead + p + q) {
        return FALSE;
    }
    // The pair must be of the kind SetCrypto asked for. Up to this point a refusal leaves the
    // present pair untouched; past it the old pair is overwritten.
    if (static_cast<int>(type) != m_nKeyType || static_cast<int>(bits) != TPKI::GetKeyBits(m_nKeyType, m_nKeySizeIndex) ||
        static_cast<int>(p) != TPKI::GetKeySize(m_nKeyType, m_nKeySizeIndex, true) ||
        static_cast<int>(q) != TPKI::GetKeySize(m_nKeyType, m_nKeySizeIndex, false)) {
        return FALSE;
    }
    std::memset(m_ownKeys, 0, sizeof(m_ownKeys));
    std::memcpy(m_ownKeys, &bytes[kKeyFileHead], p);
    std::memcpy(m_ownKeys + SKEP_PUBLIC_KEY_ROOM, &bytes[kKeyFileHead + p], q);
    // The vector still holds the private key and would hand it back to the heap when freed.
    std::fill(bytes.begin(), bytes.end(), 0);
    m_bKeyPair = TPKI::CheckKeyPair(m_nKeyType, std::span<const uint8_t>(OwnPublic(), SKEP_PUBLIC_KEY_ROOM),
                                    std::span<const uint8_t>(OwnPrivate(), SKEP_PRIVATE_KEY_ROOM))
                     ? TRUE
                     : FALSE;
    return m_bKeyPair;
}

// Writes the layout LoadKeyPair reads, taking type and sizes from the current settings, which must
// therefore still be those the pair was made with.
BOOL CSkepPeerCrypto::SaveKeyPair(const char* file) {
    if (!m_bKeyPair || !file || !*file) return FALSE;
    const int p = TPKI::GetKeySize(m_nKeyType, m_nKeySizeIndex, true);
    const int q = TPKI::GetKeySize(m_nKeyType, m_nKeySizeIndex, false);
    if (p < 1 || p > SKEP_PUBLIC_KEY_ROOM || q < 1 || q > SKEP_PRIVATE_KEY_ROOM) return FALSE;
    std::vector<BYTE> bytes(static_cast<size_t>(kKeyFileHead + p + q));
    std::memcpy(bytes.data(), kKeyFileMagic, 4);
    Put32(&bytes[4], static_cast<uint32_t>(m_nKeyType));
    Put32(&bytes[8], static_cast<uint32_t>(TPKI::GetKeyBits(m_nKeyType, m_nKeySizeIndex)));
    Put32(&bytes[12], static_cast<uint32_t>(p));
    Put32(&bytes[16], static_cast<uint32_t>(q));
    std::memcpy(&bytes[kKeyFileHead], OwnPublic(), static_cast<size_t>(p));
    std::memcpy(&bytes[kKeyFileHead + p], OwnPrivate(), static_cast<size_t>(q));
    // A private key: owner-only, and never written through a link someone else planted.
    int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = false;
    // The mode given to open applies only to a new file; fchmod narrows an existing one before any
    // key byte is written.
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        // A short write counts as failure. The truncated file stays behind, but LoadKeyPair
        // refuses it because its size does not match its header.
        ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        // close stands first so that the descriptor is released even when the write failed.
        ok = (::close(fd) == 0) && ok;
    }
    std::fill(bytes.begin(), bytes.end(), 0);
    return ok ? TRUE : FALSE;
}

// Encrypts for the other side, which alone holds the matching private key. Returns -1 without a
// peer key or data, otherwise the result of TPKI.
int CSkepPeerCrypto::PeerPublicEncrypt(BYTE* data, int length, int room) {
    if (!m_bPeerKey || !data || length <= 0) return -1;
    return TPKI::PublicEncrypt(m_nKeyType, data, static_cast<size_t>(length), static_cast<size_t>(room),
                               std::span<const uint8_t>(m_peerKey, SKEP_PUBLIC_KEY_ROOM));
}

// Uses the own public key, so PrivateDecrypt of the same pair can undo it.
int CSkepPeerCrypto::PublicEncrypt(BYTE* data, int length, int room) {
    if (!m_bKeyPair || !data || length <= 0) return -1;
    return TPKI::PublicEncrypt(m_nKeyType, data, static_cast<size_t>(length), static_cast<size_t>(room),
                               std::span<const uint8_t>(OwnPublic(), SKEP_PUBLIC_KEY_ROOM));
}

int CSkepPeerCrypto::PrivateDecrypt(BYTE* data, int length, int room) {
    if (!m_bKeyPair || !data || length <= 0) return -1;
    return TPKI::PrivateDecrypt(m_nKeyType, data, static_cast<size_t>(length), static_cast<size_t>(room),
                                std::span<const uint8_t>(OwnPrivate(), SKEP_PRIVATE_KEY_ROOM));
}

bool CSkepPeerCrypto::AppendDigest(BYTE* data, int length, int room) {
    if (!m_pDigest) return false;
    const int size = static_cast<int>(m_pDigest->DigestSize());
    // Checked before anything is written: 100 bytes with a 20-byte digest need a room of 120.
    if (size <= 0 || length + size > room) return false;
    THashRender::Digest(m_nDigestAlgorithm, data, static_cast<size_t>(length), data + length);
    return true;
}

bool CSkepPeerCrypto::CheckDigest(const BYTE* data, int length) {
    if (!m_pDigest) return false;
    const int size = static_cast<int>(m_pDigest->DigestSize());
    // The 64 is the size of the local buffer below. A length equal to the digest size is valid and
    // means empty content.
    if (size <= 0 || size > length || size > 64) return false;
    BYTE digest[64];
    THashRender::Digest(m_nDigestAlgorithm, data, static_cast<size_t>(length - size), digest);
    return std::memcmp(digest, data + length - size, static_cast<size_t>(size)) == 0;
}

// The plain digest is encrypted along with the data, while the cipher digest covers the encrypted
// bytes and stays readable. With 20-byte digests and a cipher that keeps the length, 100 bytes
// become 120, then 140. After -1 the buffer may already be changed.
int CSkepPeerCrypto::SessionEncrypt(BYTE* data, int length, int room) {
    if (!m_bSessionKey || !data || length < 0) return -1;
    if (m_bDigestPlain) {
        if (!AppendDigest(data, length, room)) return -1;
        length += static_cast<int>(m_pDigest->DigestSize());
    }
    int n = m_session.Encrypt(data, static_cast<size_t>(length), data, static_cast<size_t>(room));
    if (n < 0) return -1;
    if (m_bDigestCipher) {
        if (!AppendDigest(data, n, room)) return -1;
        n += static_cast<int>(m_pDigest->DigestSize());
    }
    return n;
}

int CSkepPeerCrypto::SessionDecrypt(BYTE* data, int length, int room) {
    if (!m_bSessionKey || !data || length < 0) return -1;
    // Undone in the reverse order of SessionEncrypt, so altered ciphertext is refused before it is
    // decrypted.
    if (m_bDigestCipher) {
        if (!CheckDigest(data, length)) return -1;
        length -= static_cast<int>(m_pDigest->DigestSize());
    }
    int n = m_session.Decrypt(data, static_cast<size_t>(length), data, static_cast<size_t>(room));
    if (n < 0) return -1;
    if (m_bDigestPlain) {
        // The digest is expected in the last bytes of n, so this relies on Decrypt returning the
        // length that went into Encrypt.
        if (!CheckDigest(data, n)) return -1;
        n -= static_cast<int>(m_pDigest->DigestSize());
    }
    return n;
}

BOOL CSkepPeerCrypto::BlowfishEncrypt(BYTE* data, int length) {
    // No padding is done here; a length that is not a multiple of 8 fails. PackBody pads before it
    // calls.
    return m_bBlowfishKey && length >= 0 && length % 8 == 0 && m_blowfish.Encrypt(data, static_cast<size_t>(length));
}

BOOL CSkepPeerCrypto::BlowfishDecrypt(BYTE* data, int length) {
    return m_bBlowfishKey && length >= 0 && length % 8 == 0 && m_blowfish.Decrypt(data, static_cast<size_t>(length));
}

BOOL CSkepPeerCrypto::DesEncrypt(BYTE* data, int length) {
    // Same rule as for Blowfish, but with units of 48 bytes.
    return m_bDesKey && length >= 0 && length % 48 == 0 && m_des.Encrypt(data, static_cast<size_t>(length));
}

BOOL CSkepPeerCrypto::DesDecrypt(BYTE* data, int length) {
    return m_bDesKey && length >= 0 && length % 48 == 0 && m_des.Decrypt(data, static_cast<size_t>(length));
}

// Leaves out the 48-byte rule and lets the cipher decide which lengths it accepts.
BOOL CSkepPeerCrypto::DesCryptUnits(BYTE* data, int length, bool encrypt) {
    if (!m_bDesKey || !data || length < 0) return FALSE;
    const auto size = static_cast<size_t>(length);
    return (encrypt ? m_des.Encrypt(data, size) : m_des.Decrypt(data, size)) ? TRUE : FALSE;
}

// cryptKind is read and written: it brings the wanted cipher and returns the one used. The
// receiver needs it and compressKind for UnpackBody. On FALSE both may have been set and the data
// partly transformed.
BOOL CSkepPeerCrypto::PackBody(BYTE* data, int length, int room, WORD flags, int* compressKind, int* cryptKind,
                               int* packedLength) {
    if (!data || length < 0 || room < length || !compressKind || !cryptKind || !packedLength) return FALSE;
    int mode = 0, minimum = 1024;
    // In CSkepPeer these come from the peer's option block.
    GetCompression(&mode, &minimum);
    int compress = SKEP_COMPRESS_NONE;
    // Mode 0 never compresses, 1 compresses from the minimum upwards, and other values compress
    // regardless of length. With a minimum of 1024, 1023 bytes stay as they are and 1024 are
    // compressed.
    if (mode == 1) {
        compress = length >= minimum ? SKEP_COMPRESS_ZLIB : SKEP_COMPRESS_NONE;
    } else if (mode != 0) {
        compress = SKEP_COMPRESS_ZLIB;
    }
    // Request flags override both the mode and the caller's cipher.
    if (flags & SKEP_REQ_COMPRESS) compress = SKEP_COMPRESS_ZLIB;
    if (flags & SKEP_REQ_PLAIN) *cryptKind = SKEP_CRYPT_NONE;
    *compressKind = compress;
    int packed = length;
    if (compress == SKEP_COMPRESS_ZLIB) {
        // Compression can make small or dense data longer, so the scratch buffer is sized for the
        // worst case and the result is compared with room. A longer result is still used as
        // compressed.
        uLongf out = compressBound(static_cast<uLong>(length));
        std::vector<BYTE> scratch(out);
        if (compress2(scratch.data(), &out, data, static_cast<uLong>(length), Z_DEFAULT_COMPRESSION) != Z_OK ||
            out > static_cast<uLongf>(room)) {
            return FALSE;
        }
        std::memcpy(data, scratch.data(), out);
        packed = static_cast<int>(out);
    }
    switch (*cryptKind) {
    case SKEP_CRYPT_NONE:
        break;
    case SKEP_CRYPT_SESSION: {
        // room must also cover the digests and whatever the cipher adds.
        int n = SessionEncrypt(data, packed, room);
        if (n < 0) return FALSE;
        packed = n;
        break;
    }
    case SKEP_CRYPT_BLOWFISH:
    case SKEP_CRYPT_DES: {
        const int unit = *cryptKind == SKEP_CRYPT_BLOWFISH ? 8 : 48;
        // 50 packed bytes become 56 for Blowfish and 96 for DES.
        const int padded = RoundUp(packed, unit);
        if (padded > room) return FALSE;
        std::memset(data + packed, 0, static_cast<size_t>(padded - packed));  // never stale memory
        BOOL ok = *cryptKind == SKEP_CRYPT_BLOWFISH ? BlowfishEncrypt(data, padded) : DesEncrypt(data, padded);
        if (!ok) return FALSE;
        // The padding counts in the packed length and its size is not recorded here.
        packed = padded;
        break;
    }
    default:
        return FALSE;
    }
    *packedLength = packed;
    return TRUE;
}

BOOL CSkepPeerCrypto::UnpackBody(BYTE* data, int length, int room, int compressKind, int cryptKind,
                                 int* unpackedLength) {
    if (!data || length < 0 || room < length || !unpackedLength) return FALSE;
    int n = length;
    switch (cryptKind) {
    case SKEP_CRYPT_NONE:
        break;
    case SKEP_CRYPT_SESSION:
        n = SessionDecrypt(data, length, room);
        if (n < 0) return FALSE;
        break;
    // Block ciphers keep the length, so n stays at length, padding included.
    case SKEP_CRYPT_BLOWFISH:
        if (!BlowfishDecrypt(data, length)) return FALSE;
        break;
    case SKEP_CRYPT_DES:
        if (!DesDecrypt(data, length)) return FALSE;
        break;
    default:
        return FALSE;
    }
    // Without compression the result still ends with any zero padding, so the caller must know the
    // true length from elsewhere. With zlib the stream marks its own end and the padding is
    // ignored.
    if (compressKind == SKEP_COMPRESS_NONE) {
        *unpackedLength = n;
        return TRUE;
    }
    if (compressKind != SKEP_COMPRESS_ZLIB) return FALSE;
    // Inflates into room bytes at most: an answer that claims more is refused, not allocated.
    std::vector<BYTE> scratch(static_cast<size_t>(room));
    uLongf out = static_cast<uLongf>(room);
    // out goes in as the capacity and comes back as the inflated size; a stream that needs more
    // than room gives an error instead of Z_OK.
    if (uncompress(scratch.data(), &out, data, static_cast<uLong>(n)) != Z_OK) return FALSE;
    std::memcpy(data, scratch.data(), out);
    *unpackedLength = static_cast<int>(out);
    return TRUE;
}
