// The one OpenSSL library context of the crypto library and the algorithms fetched from it.
// Internal to crypto/: nothing outside this folder includes OpenSSL headers through us.
#pragma once

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cstddef>
#include <memory>
#include <mutex>

namespace crypto_detail {

// An algorithm of the context, fetched when first asked for and kept for the life of the process:
// a start uses one digest of the twenty, and each fetch costs the provider a search of its tables.
// Null when the algorithm is not available (said once on stderr).
template <typename T>
class LazyAlgorithm {
public:
    using Fetch = T* (*)(const char* name);
    constexpr LazyAlgorithm(const char* name, Fetch fetch) : name_(name), fetch_(fetch) {}
    LazyAlgorithm(const LazyAlgorithm&) = delete;
    LazyAlgorithm& operator=(const LazyAlgorithm&) = delete;

    operator T*() const {
        std::call_once(once_, [this] { value_ = fetch_(name_); });
        return value_;
    }
    bool operator==(std::nullptr_t) const { return static_cast<T*>(*this) == nullptr; }

private:
    const char* name_;
    Fetch fetch_;
    mutable std::once_flag once_;
    mutable T* value_ = nullptr;
};

EVP_MD* FetchDigest(const char* name);
EVP_CIPHER* FetchCipher(const char* name);
EVP_CIPHER* FetchLegacyCipher(const char* name);   // null when the "legacy" provider cannot load
EVP_KDF* FetchKdf(const char* name);
EVP_MAC* FetchMac(const char* name);

// The context is made once, on first use, with the "default" provider; the "legacy" provider
// (single DES, Blowfish and RC2 live there) loads with the first of its ciphers asked for. When a
// provider cannot load, the message goes to stderr once and every algorithm that needs it is
// null, so its users fail with an error result instead of enciphering with something else.
struct OsslLibrary {
    OSSL_LIB_CTX* ctx = nullptr;

    LazyAlgorithm<EVP_MD> md5{"MD5", FetchDigest};
    LazyAlgorithm<EVP_MD> sha1{"SHA1", FetchDigest};
    LazyAlgorithm<EVP_MD> sha224{"SHA224", FetchDigest};
    LazyAlgorithm<EVP_MD> sha256{"SHA256", FetchDigest};
    LazyAlgorithm<EVP_MD> sha384{"SHA384", FetchDigest};
    LazyAlgorithm<EVP_MD> sha512{"SHA512", FetchDigest};
    LazyAlgorithm<EVP_MD> sm3{"SM3", FetchDigest};

    LazyAlgorithm<EVP_CIPHER> desEcb{"DES-ECB", FetchLegacyCipher};
    LazyAlgorithm<EVP_CIPHER> desCbc{"DES-CBC", FetchLegacyCipher};
    LazyAlgorithm<EVP_CIPHER> desEde3Ecb{"DES-EDE3-ECB", FetchCipher};
    LazyAlgorithm<EVP_CIPHER> desEde3Cbc{"DES-EDE3-CBC", FetchCipher};
    LazyAlgorithm<EVP_CIPHER> bfEcb{"BF-ECB", FetchLegacyCipher};
    LazyAlgorithm<EVP_CIPHER> bfCbc{"BF-CBC", FetchLegacyCipher};
    LazyAlgorithm<EVP_CIPHER> rc2Ecb{"RC2-ECB", FetchLegacyCipher};
    LazyAlgorithm<EVP_CIPHER> rc2Cbc{"RC2-CBC", FetchLegacyCipher};
    LazyAlgorithm<EVP_CIPHER> sm4Ecb{"SM4-ECB", FetchCipher};
    LazyAlgorithm<EVP_CIPHER> sm4Cbc{"SM4-CBC", FetchCipher};
    LazyAlgorithm<EVP_CIPHER> aes128Ctr{"AES-128-CTR", FetchCipher};
    LazyAlgorithm<EVP_CIPHER> aes256Gcm{"AES-256-GCM", FetchCipher};

    LazyAlgorithm<EVP_KDF> x963Kdf{"X963KDF", FetchKdf};
    LazyAlgorithm<EVP_MAC> hmac{"HMAC", FetchMac};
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
