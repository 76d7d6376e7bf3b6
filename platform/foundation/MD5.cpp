/*
 * Computes MD5 digests through OpenSSL's EVP interface, piece by piece or in one call, and renders
 * them as hex.
 */
#include "platform/foundation/MD5.h"

#include <openssl/evp.h>

namespace ns {

namespace {
EVP_MD_CTX* C(void* p) { return static_cast<EVP_MD_CTX*>(p); }
}  // namespace

MD5::MD5() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(C(ctx_), EVP_md5(), nullptr); }

MD5::~MD5() { EVP_MD_CTX_free(C(ctx_)); }

void MD5::update(const void* p, size_t n) {
  if (n) EVP_DigestUpdate(C(ctx_), p, n);
}

MD5Digest MD5::final() {
  MD5Digest d{};
  unsigned len = 0;
  EVP_DigestFinal_ex(C(ctx_), d.data(), &len);
  // A finished context takes no more data, so it is initialised again for the next message.
  EVP_DigestInit_ex(C(ctx_), EVP_md5(), nullptr);
  return d;
}

MD5Digest md5(std::string_view bytes) {
  MD5 m;
  m.update(bytes);
  return m.final();
}

std::string hexString(const MD5Digest& d, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (uint8_t b : d) {
    // High half first: byte 0x3f gives "3f".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace ns
