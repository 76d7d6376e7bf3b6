/*
 * Fills sixteen bytes with random data, stamps the version and variant bits into them and prints
 * them as grouped hex; a separate function looks up the current account's display name.
 */
#include "platform/foundation/UUID.h"

#include <openssl/rand.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace ns {

UUID UUID::make() {
  UUID u;
  if (RAND_bytes(u.bytes_.data(), static_cast<int>(u.bytes_.size())) != 1) {
    std::random_device rd;
    for (auto& b : u.bytes_) b = static_cast<uint8_t>(rd());
  }
  // The high nibble becomes 4 and the top two bits of byte 8 become 10, so 0xFF bytes turn into
  // 0x4F and 0xBF.
  u.bytes_[6] = static_cast<uint8_t>((u.bytes_[6] & 0x0F) | 0x40);
  u.bytes_[8] = static_cast<uint8_t>((u.bytes_[8] & 0x3F) | 0x80);
  return u;
}

std::string UUID::string() const {
  // Room for 32 hex digits, 4 hyphens and the terminator.
  char buf[37];
  const auto& b = bytes_;
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return buf;
}

std::string fullUserName() {
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) != 0 || !found) return {};
  std::string gecos = found->pw_gecos ? found->pw_gecos : "";
  gecos = gecos.substr(0, gecos.find(','));
  if (!gecos.empty()) return gecos;
  return found->pw_name ? found->pw_name : "";
}

}  // namespace ns
