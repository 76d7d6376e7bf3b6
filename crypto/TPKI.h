// The key front: key pairs of five kinds and what peers do with them.
//
//   type 0 RSA   raw RSA blocks (no padding), each block as long as the modulus
//   type 1 RSA2  the same framing with PKCS#1 v1.5 padding inside each block
//   type 2 ECC1  NIST prime curves P-192 .. P-521, ECIES and ECDSA
//   type 3 SM2   the SM2 curve, SM2 encryption (C1 || C3 || C2) and SM2 signatures
//   type 4 ECC2  Brainpool curves 192 .. 512, ECIES and ECDSA
//
// RSA output is the enciphered blocks followed by the plain length as a little-endian u32.
// Key records come from outside (the wire, stored key pairs), so every call takes them with
// their length and refuses a short or inconsistent one. Buffers of kPublicKeyRoom and
// kPrivateKeyRoom bytes hold any record.
//
// All calls are thread-safe; random bytes come from the operating system's generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum TKeyType : int {
    kKeyRSA = 0,
    kKeyRSA2 = 1,
    kKeyECC1 = 2,
    kKeySM2 = 3,
    kKeyECC2 = 4,
};

class TPKI {
public:
    static constexpr size_t kPublicKeyRoom = 1024;
    static constexpr size_t kPrivateKeyRoom = 3072;
    static constexpr int kDefaultIndex = 2;

    // Size index -> bits: RSA types 512, 768, 1024, 1536, 2048, 3072; ECC1 192, 224, 256, 384,
    // 521; ECC2 192, 224, 256, 384, 512; SM2 256 at index 2 only. -1 for anything else.
    static int GetKeyBits(int type, int index);
    // The index of a bit count, or -1.
    static int GetKeyBitsIndex(int type, int bits);
    // Record size in bytes, or -1 for an unknown type or index.
    static int GetKeySize(int type, int index, bool isPublic);
    // "(RSA-2)", "(SM2-2)", ...; "" for an unknown type.
    static std::string GetKeyLabel(int type, int index);

    // Writes a fresh pair; false for a bad type or index or when a buffer is too small.
    static bool GenerateKeyPair(std::span<uint8_t> pub, std::span<uint8_t> priv, int type, int index);
    // RSA of 128, 256, 512, 768 or 1024 bits, and 512 bits for any other value (type 0 or 1).
    static bool GenerateDefaultKeyPair(std::span<uint8_t> pub, std::span<uint8_t> priv, int type,
                                       int bits);
    // True when the records belong together: a random text survives encryption and decryption
    // and a signature made with the private record verifies with the public one.
    static bool CheckKeyPair(int type, std::span<const uint8_t> pub, std::span<const uint8_t> priv);
    // True when the public record reads as a key of the type (the checks of every public use).
    static bool CheckPublicKey(int type, std::span<const uint8_t> pub);

    // In place: buf holds len bytes (len > 0) and has room bytes. Return the new length or -1.
    static int PublicEncrypt(int type, uint8_t* buf, size_t len, size_t room,
                             std::span<const uint8_t> pub);
    static int PrivateDecrypt(int type, uint8_t* buf, size_t len, size_t room,
                              std::span<const uint8_t> priv);
    // The signing direction of the RSA types (private-key operation, type-1 padding for RSA2)
    // and its inverse. -1 for the elliptic-curve types, which sign instead.
    static int PrivateEncrypt(int type, uint8_t* buf, size_t len, size_t room,
                              std::span<const uint8_t> priv);
    static int PublicDecrypt(int type, uint8_t* buf, size_t len, size_t room,
                             std::span<const uint8_t> pub);

    // Digest text: the data hashed with hashAlgorithm (THashAlgorithm numbering) as upper-case
    // hexadecimal; with -1 no hash: the data itself, as upper-case hex when hexFlag is set.

    // Enciphers the digest text with the public key into out. Sealed length or -1.
    static int SealDigest(const void* data, size_t len, uint8_t* out, size_t outSize, int type,
                          std::span<const uint8_t> pub, int hashAlgorithm, bool hexFlag);
    // Signs the digest text: RSA types with PrivateEncrypt, EC types with their signature.
    static int SignDigest(const void* data, size_t len, uint8_t* out, size_t outSize, int type,
                          std::span<const uint8_t> priv, int hashAlgorithm, bool hexFlag);
    // True when sig is the signature of the digest text under pub (RSA: its public-key
    // decryption equals the text).
    static bool VerifyDigest(const void* data, size_t len, const uint8_t* sig, size_t sigLen, int type,
                             std::span<const uint8_t> pub, int hashAlgorithm, bool hexFlag);
};
