// UIScreen and UIDevice over the emulated screen (ns::Environment) and device (sys::DeviceProfile):
// a 1024 × 768 landscape iPad on
// system "9.3" unless they say otherwise.
#pragma once

#include <string>

#include "platform/graphics/Geometry.h"

namespace ui {

// UIInterfaceOrientation; masks are 1 << orientation (portrait 2, upside down 4, landscape right 8,
// landscape left 16, all 30).
enum class InterfaceOrientation : int { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
constexpr int orientationMask(InterfaceOrientation o) { return 1 << static_cast<int>(o); }
constexpr bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

class Screen {
public:
    static Screen& main();
    // From system version 8 the bounds follow the orientation; below 8 they stay portrait.
    cg::Rect bounds() const;
    double scale() const;
};

class Device {
public:
    static Device& current();
    std::string systemName() const { return "iPhone OS"; }
    std::string systemVersion() const;
    // The version read as a number ("10.3.1" is 10.3).
    double systemVersionNumber() const;
    std::string model() const;
    int userInterfaceIdiom() const;   // 0 phone, 1 pad
    // A UUID made once and kept, owner-only, in $QOR_HOME/Library/Preferences/identifierForVendor.
    std::string identifierForVendor() const;
    static std::string identifierForVendorFile();
};

}  // namespace ui
