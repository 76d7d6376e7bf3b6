// MD5 (RFC 1321) in the forms the core calls: a context fed in pieces, one-shot digests and the
// lower-case hexadecimal text of a digest.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// Owns its digest state; MD5Init may be called again to start over. Not copyable.
class MD5Context {
public:
    MD5Context();
    ~MD5Context();
    MD5Context(const MD5Context&) = delete;
    MD5Context& operator=(const MD5Context&) = delete;

private:
    friend void MD5Init(MD5Context*);
    friend void MD5Update(MD5Context*, const void*, size_t);
    friend void MD5Final(uint8_t*, MD5Context*);
    EVP_MD_CTX* ctx_;
};

void MD5Init(MD5Context* ctx);
void MD5Update(MD5Context* ctx, const void* data, size_t count);
// Writes the 16-byte digest and leaves the context ready for a new message.
void MD5Final(uint8_t* digest, MD5Context* ctx);

// 16-byte digest of a buffer. A null or empty input gives 16 zero bytes, not the RFC value:
// callers use the zero digest as "no content".
void MD5Digest(const void* data, size_t len, uint8_t* digest);

// 32 lower-case hexadecimal characters and a NUL into out (33 bytes). Empty input gives the RFC
// value d41d8cd98f00b204e9800998ecf8427e.
void MD5HexDigest(const void* data, size_t len, char* out);
// The same for a NUL-terminated text; null counts as "".
void MD5HexDigestOfString(const char* text, char* out);
