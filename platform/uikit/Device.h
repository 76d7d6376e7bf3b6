// UIScreen and UIDevice over the emulated device: a 1024 × 768 landscape iPad on system "9.3"
// unless configured otherwise (the product from its settings, tests per fixture).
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

struct DeviceSettings {
    std::string systemVersion = "9.3";
    cg::Size landscapeScreen{1024, 768};   // the longer side first
    InterfaceOrientation initialOrientation = InterfaceOrientation::LandscapeRight;
    int idiom = 1;                         // 0 phone, 1 pad
    std::string model = "iPad";
    // Where identifierForVendor is kept; empty: not kept (a new one per process).
    std::string vendorIdFile;
};

class Screen {
public:
    static Screen& main();
    // From system version 8 the bounds follow the orientation; below 8 they stay portrait.
    cg::Rect bounds() const;
    double scale() const { return 1; }
};

class Device {
public:
    static Device& current();
    // Installs the emulated device (before the application starts, or per test).
    static void configure(DeviceSettings settings);
    static const DeviceSettings& settings();

    std::string systemName() const { return "iPhone OS"; }
    const std::string& systemVersion() const { return settings().systemVersion; }
    // The version read as a number (floatValue semantics: "10.3.1" is 10.3).
    double systemVersionNumber() const;
    const std::string& model() const { return settings().model; }
    int userInterfaceIdiom() const { return settings().idiom; }
    // A UUID made once and kept in the configured file.
    std::string identifierForVendor() const;
};

}  // namespace ui
