#pragma once
// The emulated device: one configuration object, set before the application starts (from
// settings in the product, by fixtures in tests). The view layer and the device answers read it.
#include <string>

namespace ns {

struct Environment {
  std::string systemVersion = "9.3";
  double screenWidth = 1024;  // points
  double screenHeight = 768;
  double screenScale = 1;
  int initialOrientation = 3;  // landscape right
  int idiom = 1;               // pad
  std::string deviceModel = "iPad";
  // The interface whose MAC stands for "en0"; empty: the first up, non-loopback interface with a
  // 6-byte hardware address.
  std::string macInterface;

  // NSFoundationVersionNumber: 993.0 below system version 7, 1047.20 from 7.
  double foundationVersionNumber() const;
  // The leading number of the system version ("10.3.1" gives 10.3).
  double systemVersionNumber() const;

  static Environment& current();
  // Back to the defaults above.
  static void reset();
};

}  // namespace ns
