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

EVP_MD* FetchDigest(const char* name) {
    if (Ossl().ctx == nullptr) return nullptr;   // said when the context failed
    EVP_MD* md = EVP_MD_fetch(Ossl().ctx, name, nullptr);
    if (md == nullptr) std::fprintf(stderr, "crypto: digest %s is not available\n", name);
    return md;
}

EVP_CIPHER* FetchCipher(const char* name) {
    if (Ossl().ctx == nullptr) return nullptr;   // said when the context failed
    EVP_CIPHER* c = EVP_CIPHER_fetch(Ossl().ctx, name, nullptr);
    if (c == nullptr) std::fprintf(stderr, "crypto: cipher %s is not available\n", name);
    return c;
}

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

EVP_KDF* FetchKdf(const char* name) {
    if (Ossl().ctx == nullptr) return nullptr;   // said when the context failed
    EVP_KDF* kdf = EVP_KDF_fetch(Ossl().ctx, name, nullptr);
    if (kdf == nullptr) std::fprintf(stderr, "crypto: key derivation %s is not available\n", name);
    return kdf;
}

EVP_MAC* FetchMac(const char* name) {
    if (Ossl().ctx == nullptr) return nullptr;   // said when the context failed
    EVP_MAC* mac = EVP_MAC_fetch(Ossl().ctx, name, nullptr);
    if (mac == nullptr) std::fprintf(stderr, "crypto: MAC %s is not available\n", name);
    return mac;
}

bool RandomBytes(unsigned char* out, size_t n) {
    if (n == 0) return true;
    return RAND_bytes_ex(Ossl().ctx, out, n, 0) == 1;
}

}  // namespace crypto_detail
