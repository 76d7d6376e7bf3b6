#pragma once
// MD5 over OpenSSL (CC_MD5 and the hub's Md5Init/Update/Final). Not for security: the callers
// use it for checksums and for the digests their peers expect. Hex case is the caller's.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ns {

using MD5Digest = std::array<uint8_t, 16>;

class MD5 {
 public:
  MD5();
  ~MD5();
  MD5(const MD5&) = delete;
  MD5& operator=(const MD5&) = delete;
  void update(const void* p, size_t n);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // Finishes the digest; the object starts over afterwards.
  MD5Digest final();

 private:
  void* ctx_;
};

MD5Digest md5(std::string_view bytes);
// Two hex digits a byte, lower-case unless `upper`.
std::string hexString(const MD5Digest& d, bool upper = false);

}  // namespace ns
