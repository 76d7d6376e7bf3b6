#pragma once
// The emulated screen: one configuration object, set before the application starts (from
// settings in the product, by fixtures in tests). The view layer reads it. The device itself
// (model, system version, network interface) is sys::DeviceProfile.
#include <string>

namespace ns {

struct Environment {
  double screenWidth = 1024;  // points
  double screenHeight = 768;
  double screenScale = 1;
  int initialOrientation = 3;  // landscape right
  int idiom = 1;               // pad

  // NSFoundationVersionNumber: 993.0 below system version 7, 1047.20 from 7.
  double foundationVersionNumber() const;
  // The leading number of the device's system version ("10.3.1" gives 10.3).
  double systemVersionNumber() const;

  static Environment& current();
  // Back to the defaults above, and the device to its default profile.
  static void reset();
};

}  // namespace ns
