#include "crypto/OsslLibrary.h"

#include <cstdio>

#include <openssl/provider.h>
#include <openssl/rand.h>

namespace crypto_detail {
namespace {

EVP_MD* FetchMd(OSSL_LIB_CTX* ctx, const char* name) {
    EVP_MD* md = EVP_MD_fetch(ctx, name, nullptr);
    if (md == nullptr) std::fprintf(stderr, "crypto: digest %s is not available\n", name);
    return md;
}

EVP_CIPHER* FetchCipher(OSSL_LIB_CTX* ctx, const char* name) {
    EVP_CIPHER* c = EVP_CIPHER_fetch(ctx, name, nullptr);
    if (c == nullptr) std::fprintf(stderr, "crypto: cipher %s is not available\n", name);
    return c;
}

OsslLibrary Load() {
    OsslLibrary lib;
    lib.ctx = OSSL_LIB_CTX_new();
    if (lib.ctx == nullptr) {
        std::fprintf(stderr, "crypto: cannot create the OpenSSL library context\n");
        return lib;
    }
    if (OSSL_PROVIDER_load(lib.ctx, "default") == nullptr)
        std::fprintf(stderr, "crypto: the OpenSSL \"default\" provider did not load\n");
    lib.legacyLoaded = OSSL_PROVIDER_load(lib.ctx, "legacy") != nullptr;
    if (!lib.legacyLoaded)
        std::fprintf(stderr,
                     "crypto: the OpenSSL \"legacy\" provider did not load; DES, Blowfish and RC2 "
                     "are unavailable\n");

    lib.md5 = FetchMd(lib.ctx, "MD5");
    lib.sha1 = FetchMd(lib.ctx, "SHA1");
    lib.sha224 = FetchMd(lib.ctx, "SHA224");
    lib.sha256 = FetchMd(lib.ctx, "SHA256");
    lib.sha384 = FetchMd(lib.ctx, "SHA384");
    lib.sha512 = FetchMd(lib.ctx, "SHA512");
    lib.sm3 = FetchMd(lib.ctx, "SM3");

    lib.desEde3Ecb = FetchCipher(lib.ctx, "DES-EDE3-ECB");
    lib.desEde3Cbc = FetchCipher(lib.ctx, "DES-EDE3-CBC");
    lib.sm4Ecb = FetchCipher(lib.ctx, "SM4-ECB");
    lib.sm4Cbc = FetchCipher(lib.ctx, "SM4-CBC");
    lib.aes128Ctr = FetchCipher(lib.ctx, "AES-128-CTR");
    lib.aes256Gcm = FetchCipher(lib.ctx, "AES-256-GCM");
    lib.x963Kdf = EVP_KDF_fetch(lib.ctx, "X963KDF", nullptr);
    lib.hmac = EVP_MAC_fetch(lib.ctx, "HMAC", nullptr);
    if (lib.x963Kdf == nullptr || lib.hmac == nullptr)
        std::fprintf(stderr, "crypto: X9.63 KDF or HMAC is not available\n");
    if (lib.legacyLoaded) {
        lib.desEcb = FetchCipher(lib.ctx, "DES-ECB");
        lib.desCbc = FetchCipher(lib.ctx, "DES-CBC");
        lib.bfEcb = FetchCipher(lib.ctx, "BF-ECB");
        lib.bfCbc = FetchCipher(lib.ctx, "BF-CBC");
        lib.rc2Ecb = FetchCipher(lib.ctx, "RC2-ECB");
        lib.rc2Cbc = FetchCipher(lib.ctx, "RC2-CBC");
    }
    return lib;
}

}  // namespace

const OsslLibrary& Ossl() {
    // Built once, thread-safely; never torn down, so objects destroyed late in process exit can
    // still release their contexts.
    static const OsslLibrary* lib = new OsslLibrary(Load());
    return *lib;
}

bool RandomBytes(unsigned char* out, size_t n) {
    if (n == 0) return true;
    return RAND_bytes_ex(Ossl().ctx, out, n, 0) == 1;
}

}  // namespace crypto_detail
