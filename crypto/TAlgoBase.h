// Roots of the algorithm objects: every digest is a THashModule, every block cipher a
// TBlockTransformation. Objects are single-threaded; use one per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class TAlgoBase {
public:
    virtual ~TAlgoBase() = default;
    // Printable algorithm name ("SHA-256", "RC6-32/20"); never a key or other secret.
    virtual const char* Name() const = 0;

protected:
    TAlgoBase() = default;
    TAlgoBase(const TAlgoBase&) = delete;
    TAlgoBase& operator=(const TAlgoBase&) = delete;
};

// A message digest fed in pieces. After Final the module starts a new message.
class THashModule : public TAlgoBase {
public:
    virtual size_t DigestSize() const = 0;
    virtual void Update(const uint8_t* data, size_t len) = 0;
    // Writes DigestSize() bytes and resets for the next message.
    virtual void Final(uint8_t* digest) = 0;
    // Drops what was fed since the last Final.
    virtual void Reset() = 0;

    // Digest of one whole buffer (resets first).
    void Digest(const uint8_t* data, size_t len, uint8_t* digest) {
        Reset();
        Update(data, len);
        Final(digest);
    }
};

// A keyed block cipher. The bulk calls work in place; their length must be a whole number of
// blocks (callers check: these calls trust it). A transformation without a key refuses to work.
class TBlockTransformation : public TAlgoBase {
public:
    virtual size_t BlockSize() const = 0;
    // Key length this object was made for, in bytes.
    virtual size_t KeyLength() const = 0;
    // False when the key length is wrong for the cipher or the back end refused the key.
    virtual bool SetKey(std::span<const uint8_t> key) = 0;
    virtual bool HasKey() const = 0;

    // Electronic codebook over whole blocks.
    virtual bool EncryptBlocks(uint8_t* data, size_t len) = 0;
    virtual bool DecryptBlocks(uint8_t* data, size_t len) = 0;

    // Cipher-block chaining over whole blocks; iv holds BlockSize() bytes and is left as the
    // chaining value for a following call. The default chains block by block; back ends that
    // chain natively override it.
    virtual bool CbcEncrypt(uint8_t* iv, uint8_t* data, size_t len);
    virtual bool CbcDecrypt(uint8_t* iv, uint8_t* data, size_t len);

    bool EncryptBlock(uint8_t* block) { return EncryptBlocks(block, BlockSize()); }
    bool DecryptBlock(uint8_t* block) { return DecryptBlocks(block, BlockSize()); }
};

// Factories for the block ciphers. The key sets the key length where a cipher allows several.
// Each returns null when the key length is not one the cipher accepts or the back end cannot
// provide the cipher.
namespace block_cipher {
std::unique_ptr<TBlockTransformation> Des(std::span<const uint8_t> key);          // 8 bytes
std::unique_ptr<TBlockTransformation> TripleDes(std::span<const uint8_t> key);    // 24 bytes, EDE3
std::unique_ptr<TBlockTransformation> Blowfish(std::span<const uint8_t> key);     // 1..72 bytes
// RC2 with the effective key bits of RFC 2268 (1..1024); key 1..128 bytes.
std::unique_ptr<TBlockTransformation> Rc2(std::span<const uint8_t> key, int effectiveBits);
// RC5 with 32-bit words (RC5-32/rounds/b); key 0..255 bytes; rounds 0..255.
std::unique_ptr<TBlockTransformation> Rc5(std::span<const uint8_t> key, int rounds = 12);
// RC6 with 32-bit words (RC6-32/rounds/b); key 0..255 bytes; rounds 1..255.
std::unique_ptr<TBlockTransformation> Rc6(std::span<const uint8_t> key, int rounds = 20);
std::unique_ptr<TBlockTransformation> Sm4(std::span<const uint8_t> key);          // 16 bytes
}  // namespace block_cipher
