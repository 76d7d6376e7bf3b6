// The block ciphers that OpenSSL carries, behind TBlockTransformation.
#include <cstring>

#include <openssl/core_names.h>
#include <openssl/params.h>

#include "crypto/OsslLibrary.h"
#include "crypto/TAlgoBase.h"

namespace {

using crypto_detail::Ossl;

using crypto_detail::CipherCtxPtr;

// One cipher as EvpBlockCipher needs it, with sizes in bytes. The two EVP_CIPHER pointers are
// borrowed and are null when the algorithm could not be fetched. Equal minKey and maxKey mark a
// fixed key length, which Init then leaves alone.
struct EvpSpec {
    const char* name;
    EVP_CIPHER* ecb;
    EVP_CIPHER* cbc;
    size_t blockSize;
    size_t minKey;
    size_t maxKey;
    int rc2EffectiveBits;  // 0 for every cipher but RC2
};

// Keeps one context for each pairing of mode and direction, so the key schedules are built once in
// SetKey and later calls at most load a new IV.
class EvpBlockCipher final : public TBlockTransformation {
public:
    explicit EvpBlockCipher(const EvpSpec& spec) : spec_(spec) {}

    const char* Name() const override { return spec_.name; }
    size_t BlockSize() const override { return spec_.blockSize; }
    size_t KeyLength() const override { return keyLength_; }
    bool HasKey() const override { return keyed_; }

    bool SetKey(std::span<const uint8_t> key) override {
        // Cleared before anything can fail: a refused key leaves the object unkeyed, not working
        // with some contexts on the new key and others on the old one.
        keyed_ = false;
        if (spec_.ecb == nullptr || spec_.cbc == nullptr) return false;
        if (key.size() < spec_.minKey || key.size() > spec_.maxKey) return false;
        if (!Init(ecbEnc_, spec_.ecb, key, 1) || !Init(ecbDec_, spec_.ecb, key, 0) ||
            !Init(cbcEnc_, spec_.cbc, key, 1) || !Init(cbcDec_, spec_.cbc, key, 0))
            return false;
        keyLength_ = key.size();
        keyed_ = true;
        return true;
    }

    bool EncryptBlocks(uint8_t* data, size_t len) override { return Run(ecbEnc_.get(), data, len); }
    bool DecryptBlocks(uint8_t* data, size_t len) override { return Run(ecbDec_.get(), data, len); }

    bool CbcEncrypt(uint8_t* iv, uint8_t* data, size_t len) override {
        // With cipher and key both null, this init keeps the key schedule and only loads the IV,
        // which also drops the chaining state of the previous call.
        if (!keyed_ || !EVP_CipherInit_ex2(cbcEnc_.get(), nullptr, nullptr, iv, 1, nullptr))
            return false;
        if (!Run(cbcEnc_.get(), data, len)) return false;
        // Hands back the last ciphertext block as the next IV, so a message can be split over
        // several calls. With 8-byte blocks and len 24, bytes 16 to 23 are copied; with len 0 the
        // IV stays as it was.
        if (len >= spec_.blockSize) std::memcpy(iv, data + len - spec_.blockSize, spec_.blockSize);
        return true;
    }

    bool CbcDecrypt(uint8_t* iv, uint8_t* data, size_t len) override {
        if (!keyed_ || !EVP_CipherInit_ex2(cbcDec_.get(), nullptr, nullptr, iv, 0, nullptr))
            return false;
        // The next IV is the last ciphertext block, and decryption in place overwrites it, so it
        // is saved first. Sixteen bytes hold the largest block size used below, that of SM4.
        uint8_t last[16];
        if (len >= spec_.blockSize) std::memcpy(last, data + len - spec_.blockSize, spec_.blockSize);
        if (!Run(cbcDec_.get(), data, len)) return false;
        if (len >= spec_.blockSize) std::memcpy(iv, last, spec_.blockSize);
        return true;
    }

private:
    bool Init(CipherCtxPtr& ctx, EVP_CIPHER* cipher, std::span<const uint8_t> key, int enc) {
        // A context left from an earlier key is used again.
        if (!ctx) ctx.reset(EVP_CIPHER_CTX_new());
        if (!ctx || !EVP_CipherInit_ex2(ctx.get(), cipher, nullptr, nullptr, enc, nullptr))
            return false;
        // Variable-length ciphers take their key length and RC2 its effective bits before the
        // key, since the key schedule is built from them.
        if (spec_.minKey != spec_.maxKey &&
            EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1)
            return false;
        if (spec_.rc2EffectiveBits != 0) {
            // The parameter array stores the address of this variable, so it must live until the
            // set call returns.
            size_t bits = static_cast<size_t>(spec_.rc2EffectiveBits);
            OSSL_PARAM params[] = {
                OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits),
                OSSL_PARAM_construct_end()};
            if (EVP_CIPHER_CTX_set_params(ctx.get(), params) != 1) return false;
        }
        if (!EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), nullptr, enc, nullptr)) return false;
        // Padding is turned off in the cipher's own context, once per key. EVP_CIPHER_CTX_set_padding
        // would also mark the EVP context, and every later init (the per-message IV) would then
        // send the setting to the cipher again; the cipher keeps it across IV inits anyway.
        unsigned int padding = 0;
        // With padding on, decryption would hold back the final block and Run would see fewer
        // bytes out than in.
        OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_PADDING, &padding),
                               OSSL_PARAM_construct_end()};
        return EVP_CIPHER_CTX_set_params(ctx.get(), params) == 1;
    }

    bool Run(EVP_CIPHER_CTX* ctx, uint8_t* data, size_t len) {
        // The keyed_ test also guards the context pointer, which is still null before the first
        // SetKey.
        if (!keyed_ || len % spec_.blockSize != 0) return false;
        // EVP counts in int; feed huge buffers in slices.
        constexpr size_t kSlice = size_t{1} << 30;
        // A slice of 2^30 bytes is a multiple of both 8 and 16, so it ends on a block boundary,
        // and CBC chaining carries over inside the context. If a later slice fails, the earlier
        // ones have already been changed in place.
        while (len > 0) {
            const size_t n = len < kSlice ? len : kSlice;
            int out = 0;
            if (EVP_CipherUpdate(ctx, data, &out, data, static_cast<int>(n)) != 1 ||
                static_cast<size_t>(out) != n)
                return false;
            data += n;
            len -= n;
        }
        return true;
    }

    EvpSpec spec_;
    CipherCtxPtr ecbEnc_, ecbDec_, cbcEnc_, cbcDec_;
    size_t keyLength_ = 0;
    bool keyed_ = false;
};

std::unique_ptr<TBlockTransformation> Make(const EvpSpec& spec, std::span<const uint8_t> key) {
    auto cipher = std::make_unique<EvpBlockCipher>(spec);
    if (!cipher->SetKey(key)) return nullptr;
    return cipher;
}

}  // namespace

namespace block_cipher {

std::unique_ptr<TBlockTransformation> Des(std::span<const uint8_t> key) {
    const auto& o = Ossl();
    return Make({"DES", o.desEcb, o.desCbc, 8, 8, 8, 0}, key);
}

std::unique_ptr<TBlockTransformation> TripleDes(std::span<const uint8_t> key) {
    const auto& o = Ossl();
    // Takes exactly 24 bytes; a 16-byte two-key form is refused by SetKey.
    return Make({"DES-EDE3", o.desEde3Ecb, o.desEde3Cbc, 8, 24, 24, 0}, key);
}

std::unique_ptr<TBlockTransformation> Blowfish(std::span<const uint8_t> key) {
    const auto& o = Ossl();
    return Make({"Blowfish", o.bfEcb, o.bfCbc, 8, 1, 72, 0}, key);
}

std::unique_ptr<TBlockTransformation> Rc2(std::span<const uint8_t> key, int effectiveBits) {
    // Zero has to be refused here, because in EvpSpec it means that no effective length is set.
    if (effectiveBits < 1 || effectiveBits > 1024) return nullptr;
    const auto& o = Ossl();
    return Make({"RC2", o.rc2Ecb, o.rc2Cbc, 8, 1, 128, effectiveBits}, key);
}

std::unique_ptr<TBlockTransformation> Sm4(std::span<const uint8_t> key) {
    const auto& o = Ossl();
    return Make({"SM4", o.sm4Ecb, o.sm4Cbc, 16, 16, 16, 0}, key);
}

}  // namespace block_cipher
