#pragma once
// NSUUID: random (version 4) identifiers, written upper-case 8-4-4-4-12; and NSFullUserName.
#include <array>
#include <cstdint>
#include <string>

namespace ns {

class UUID {
 public:
  static UUID make();
  std::string string() const;
  const std::array<uint8_t, 16>& bytes() const { return bytes_; }

 private:
  std::array<uint8_t, 16> bytes_{};
};

// The account's full name from the password database, else the login name.
std::string fullUserName();

}  // namespace ns
