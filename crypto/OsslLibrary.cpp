#include "crypto/OsslLibrary.h"

#include <cstdio>

#include <openssl/provider.h>
#include <openssl/rand.h>

namespace crypto_detail {

const OsslLibrary& Ossl() {
    // Built once, thread-safely; never torn down, so objects destroyed late in process exit can
    // still release their contexts.
    static const OsslLibrary* lib = [] {
        auto* l = new OsslLibrary;
        l->ctx = OSSL_LIB_CTX_new();
        if (l->ctx == nullptr)
            std::fprintf(stderr, "crypto: cannot create the OpenSSL library context\n");
        else if (OSSL_PROVIDER_load(l->ctx, "default") == nullptr)
            std::fprintf(stderr, "crypto: the OpenSSL \"default\" provider did not load\n");
        return l;
    }();
    return *lib;
}

namespace {

// One algorithm of the library's context, fetched by name, with a line on standard error when the
// context or the algorithm is missing (the context's own failure was said when it was made).
template <class Algorithm>
Algorithm* Fetch(Algorithm* (*fetch)(OSSL_LIB_CTX*, const char*, const char*), const char* kind, const char* name) {
    if (Ossl().ctx == nullptr) return nullptr;
    Algorithm* found = fetch(Ossl().ctx, name, nullptr);
    if (found == nullptr) std::fprintf(stderr, "crypto: %s %s is not available\n", kind, name);
    return found;
}

}  // namespace

EVP_MD* FetchDigest(const char* name) { return Fetch(&EVP_MD_fetch, "digest", name); }

EVP_CIPHER* FetchCipher(const char* name) { return Fetch(&EVP_CIPHER_fetch, "cipher", name); }

EVP_CIPHER* FetchLegacyCipher(const char* name) {
    static const bool legacyLoaded = [] {
        const bool loaded = Ossl().ctx != nullptr && OSSL_PROVIDER_load(Ossl().ctx, "legacy") != nullptr;
        if (!loaded)
            std::fprintf(stderr,
                         "crypto: the OpenSSL \"legacy\" provider did not load; DES, Blowfish and RC2 "
                         "are unavailable\n");
        return loaded;
    }();
    return legacyLoaded ? FetchCipher(name) : nullptr;
}

EVP_KDF* FetchKdf(const char* name) { return Fetch(&EVP_KDF_fetch, "key derivation", name); }

EVP_MAC* FetchMac(const char* name) { return Fetch(&EVP_MAC_fetch, "MAC", name); }

bool RandomBytes(unsigned char* out, size_t n) {
    if (n == 0) return true;
    return RAND_bytes_ex(Ossl().ctx, out, n, 0) == 1;
}

}  // namespace crypto_detail
