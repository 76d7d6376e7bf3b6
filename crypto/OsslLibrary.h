// The one OpenSSL library context of the crypto library and the algorithms fetched from it.
// Internal to crypto/: nothing outside this folder includes OpenSSL headers through us.
#pragma once

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

namespace crypto_detail {

// Fetched once, on first use, and kept for the life of the process. The context loads the
// "default" provider and the "legacy" one (single DES, Blowfish and RC2 live there). When a
// provider cannot load, the message goes to stderr once and every algorithm that needs it is
// left null, so its users fail with an error result instead of enciphering with something else.
struct OsslLibrary {
    OSSL_LIB_CTX* ctx = nullptr;
    bool legacyLoaded = false;

    EVP_MD* md5 = nullptr;
    EVP_MD* sha1 = nullptr;
    EVP_MD* sha224 = nullptr;
    EVP_MD* sha256 = nullptr;
    EVP_MD* sha384 = nullptr;
    EVP_MD* sha512 = nullptr;
    EVP_MD* sm3 = nullptr;

    EVP_CIPHER* desEcb = nullptr;
    EVP_CIPHER* desCbc = nullptr;
    EVP_CIPHER* desEde3Ecb = nullptr;
    EVP_CIPHER* desEde3Cbc = nullptr;
    EVP_CIPHER* bfEcb = nullptr;
    EVP_CIPHER* bfCbc = nullptr;
    EVP_CIPHER* rc2Ecb = nullptr;
    EVP_CIPHER* rc2Cbc = nullptr;
    EVP_CIPHER* sm4Ecb = nullptr;
    EVP_CIPHER* sm4Cbc = nullptr;
    EVP_CIPHER* aes128Ctr = nullptr;
    EVP_CIPHER* aes256Gcm = nullptr;

    EVP_KDF* x963Kdf = nullptr;
    EVP_MAC* hmac = nullptr;
};

const OsslLibrary& Ossl();

// Random bytes from the operating system's generator (through OpenSSL's DRBG). False only when
// the generator is unavailable; callers must then fail, never fall back to something weaker.
bool RandomBytes(unsigned char* out, size_t n);

// OpenSSL objects owned by a unique_ptr that frees them with their own free function.
template <typename T, void (*F)(T*)>
struct OsslFree {
    void operator()(T* p) const { F(p); }
};
template <typename T, void (*F)(T*)>
using OsslPtr = std::unique_ptr<T, OsslFree<T, F>>;
using CipherCtxPtr = OsslPtr<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using MdCtxPtr = OsslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;

}  // namespace crypto_detail
