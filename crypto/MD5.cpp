/*
 * Computes MD5 through OpenSSL, either piecewise in a context or in one call. The constructor and
 * MD5Final both initialise the context, so MD5Update may follow either directly. The one-shot
 * forms share RawDigest and differ in how they treat empty input.
 */
#include "crypto/MD5.h"

#include <cstring>

#include "crypto/HexText.h"
#include "crypto/OsslLibrary.h"

using crypto_detail::Ossl;

MD5Context::MD5Context() : ctx_(EVP_MD_CTX_new()) { MD5Init(this); }

MD5Context::~MD5Context() { EVP_MD_CTX_free(ctx_); }

void MD5Init(MD5Context* ctx) { EVP_DigestInit_ex2(ctx->ctx_, Ossl().md5, nullptr); }

void MD5Update(MD5Context* ctx, const void* data, size_t count) {
    if (count > 0) EVP_DigestUpdate(ctx->ctx_, data, count);
}

void MD5Final(uint8_t* digest, MD5Context* ctx) {
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx->ctx_, digest, &n);
    MD5Init(ctx);
}

namespace {
void RawDigest(const void* data, size_t len, uint8_t* digest) {
    // Gives EVP_Digest a valid address when there is nothing to hash.
    static const unsigned char kEmpty = 0;
    EVP_Digest(len > 0 ? data : &kEmpty, len, digest, nullptr, Ossl().md5, nullptr);
}
}  // namespace

void MD5Digest(const void* data, size_t len, uint8_t* digest) {
    if (data == nullptr || len == 0) {
        std::memset(digest, 0, 16);
        return;
    }
    RawDigest(data, len, digest);
}

void MD5HexDigest(const void* data, size_t len, char* out) {
    uint8_t digest[16];
    // A null buffer counts as empty whatever length comes with it.
    RawDigest(data, data == nullptr ? 0 : len, digest);
    crypto_detail::ToHex(digest, 16, out, /*upper=*/false);
}

void MD5HexDigestOfString(const char* text, char* out) {
    MD5HexDigest(text, text == nullptr ? 0 : std::strlen(text), out);
}
