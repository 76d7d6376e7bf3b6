#pragma once
// The cryptographic state of a SKEP connection and the body packing on top of it: its own key
// pair, the other side's public key, a session cipher with optional digests, a Blowfish key and a
// DES key; bodies are compressed by size and then enciphered by one of four kinds. Part of every
// CSkepPeer, changed and used under the peer lock.

#include <cstdint>
#include <memory>

#include "clib/clibTypes.h"
#include "crypto/CBlowfish.h"
#include "crypto/CDes3.h"
#include "crypto/THashRender.h"
#include "crypto/TSessionRender.h"

enum : int {
    SKEP_COMPRESS_NONE = 0,
    SKEP_COMPRESS_ZLIB = 3,
};

enum : int {
    SKEP_CRYPT_NONE = 0,
    SKEP_CRYPT_SESSION = 1,
    SKEP_CRYPT_BLOWFISH = 2,
    SKEP_CRYPT_DES = 3,
};

constexpr int SKEP_PUBLIC_KEY_ROOM = 1024;
constexpr int SKEP_PRIVATE_KEY_ROOM = 3072;

class CSkepPeerCrypto {
public:
    CSkepPeerCrypto();
    virtual ~CSkepPeerCrypto();

    // Stores the seven values; with a file, loads the key pair from it or generates one and
    // saves it there. Selects the session cipher and the digest.
    BOOL SetCrypto(int keyType, int sizeIndex, int sessionCipher, int cryptoOption, BOOL digestPlain,
                   BOOL digestCipher, int digestAlgorithm, const char* keyPairFile);
    BOOL SetBlowfishKey(const char* keyText);
    BOOL SetDesKey(const char* keyText, int mode);
    // 1 to 1024 bytes set the key and its MD5 digest; anything else clears them.
    BOOL SetPeerPublicKey(const void* key, int length);
    const BYTE* GetPeerKeyDigest() const { return m_peerKeyDigest; }
    // The own public key followed by the private key.
    const BYTE* GetKeyPairBuffer() const { return m_ownKeys; }
    // The own public key with its leading multiple of 8 bytes Blowfish-enciphered; with a seal
    // output also the seal of its digest under the other side's key.
    BOOL ExportPublicKey(BYTE* out, uint16_t* outSize, BYTE* seal, uint16_t* sealSize);
    // Deciphers the session key with the own private key (in place, room 256).
    BOOL ExchangeSessionKey(BYTE* encrypted, int length);
    // Installs a session key text as it is: 1 to 255 bytes; none (NULL or 0) clears it. FALSE
    // for a longer text or one the session cipher refuses, leaving no key.
    BOOL SetSessionKey(const void* key, int length);
    // A session key is in force, so kind-1 bodies can be packed.
    BOOL HasKeyExchange() const { return m_bSessionKey; }
    // Blowfish-deciphers in place; FALSE without a key or for a length not a multiple of 8.
    BOOL Decrypt(BYTE* data, int length) { return BlowfishDecrypt(data, length); }
    // The key block of a key negotiation: the own public key as ExportPublicKey gives it, and
    // with an export buffer the seal of its SHA-512 digest under the other side's key.
    BOOL EncryptSessionKey(BYTE* out, uint16_t* outSize, BYTE* exportOut, uint16_t* exportSize) {
        return ExportPublicKey(out, outSize, exportOut, exportSize);
    }
    BOOL GenerateKeyPair();
    BOOL SetKeyPair(const BYTE* publicKey, const BYTE* privateKey);
    BOOL LoadKeyPair(const char* file);
    // Written with mode 0600, never through a symbolic link.
    BOOL SaveKeyPair(const char* file);

    int PeerPublicEncrypt(BYTE* data, int length, int room);
    int PublicEncrypt(BYTE* data, int length, int room);
    int PrivateDecrypt(BYTE* data, int length, int room);
    int SessionEncrypt(BYTE* data, int length, int room);
    int SessionDecrypt(BYTE* data, int length, int room);
    BOOL BlowfishEncrypt(BYTE* data, int length);
    BOOL BlowfishDecrypt(BYTE* data, int length);
    BOOL DesEncrypt(BYTE* data, int length);
    BOOL DesDecrypt(BYTE* data, int length);
    // The DES key's unit by its mode (8, 8, 16 or 24); 0 without a key.
    int GetDesKeyLength() const { return m_bDesKey ? m_des.GetKeyLength() : 0; }
    // In place, in whole units of the key's mode (bodies enciphered outside the packing);
    // FALSE without a key or for a length that is not a whole number of units.
    BOOL DesCryptUnits(BYTE* data, int length, bool encrypt);

    // Compress by the peer's mode and minimum (flag 0x4 forces it), then encipher by *cryptKind
    // (flag 0x8 makes it none). Padding bytes are zero.
    BOOL PackBody(BYTE* data, int length, int room, WORD flags, int* compressKind, int* cryptKind, int* packedLength);
    BOOL UnpackBody(BYTE* data, int length, int room, int compressKind, int cryptKind, int* unpackedLength);

    int GetKeyType() const { return m_nKeyType; }
    int GetKeySizeIndex() const { return m_nKeySizeIndex; }
    int GetSessionCipher() const { return m_nSessionCipher; }
    int GetCryptoOption() const { return m_nCryptoOption; }
    BOOL GetDigestPlain() const { return m_bDigestPlain; }
    BOOL GetDigestCipher() const { return m_bDigestCipher; }
    int GetDigestAlgorithm() const { return m_nDigestAlgorithm; }
    BOOL HasKeyPair() const { return m_bKeyPair; }
    BOOL HasSessionKey() const { return m_bSessionKey; }
    const char* GetSessionKeyText() const { return m_szSessionKey; }

protected:
    // The peer's compression settings.
    virtual void GetCompression(int* mode, int* minimum) const = 0;

private:
    const BYTE* OwnPublic() const { return m_ownKeys; }
    const BYTE* OwnPrivate() const { return m_ownKeys + SKEP_PUBLIC_KEY_ROOM; }
    bool AppendDigest(BYTE* data, int length, int room);
    bool CheckDigest(const BYTE* data, int length);

    int m_nKeyType = 0;
    int m_nKeySizeIndex = 2;
    int m_nSessionCipher = 0;
    int m_nCryptoOption = 3;
    BOOL m_bDigestPlain = TRUE;
    BOOL m_bDigestCipher = FALSE;
    int m_nDigestAlgorithm = 0;
    BOOL m_bKeyPair = FALSE;
    BYTE m_ownKeys[SKEP_PUBLIC_KEY_ROOM + SKEP_PRIVATE_KEY_ROOM] = {};
    CBlowfish m_blowfish;
    BOOL m_bBlowfishKey = FALSE;
    CDes3 m_des;
    BOOL m_bDesKey = FALSE;
    std::unique_ptr<THashRender> m_pDigest;
    BOOL m_bPeerKey = FALSE;
    BYTE m_peerKey[SKEP_PUBLIC_KEY_ROOM] = {};
    BYTE m_peerKeyDigest[16] = {};
    BOOL m_bSessionKey = FALSE;
    char m_szSessionKey[256] = {};
    TSessionRender m_session;
};
