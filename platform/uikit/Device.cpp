/*
 * Reports the emulated screen and device, and keeps the vendor identifier on disk. Screen and
 * Device are shared instances without fields: their answers are read afresh from the environment,
 * the application's orientation or the sys layer, so a change there shows at the next call. Only
 * the identifier outlasts the process, in a file written when no usable one is found.
 */
#include "platform/uikit/Device.h"

#include <algorithm>
#include <optional>
#include <random>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/sys/Device.h"
#include "platform/sys/PersonalFiles.h"
#include "platform/uikit/Application.h"

namespace ui {

namespace {
// Sixteen bytes give 32 upper-case hex digits and four dashes, the 36 characters
// identifierForVendor() checks for.
std::string makeUuid() {
    std::random_device rd;
    unsigned char b[16];
    for (unsigned char& c : b) c = static_cast<unsigned char>(rd());
    // The top bits are overwritten and the rest stay random: 0xAB becomes 0x4B here, and 0xFF
    // becomes 0xBF in the next step.
    b[6] = (b[6] & 0x0F) | 0x40;   // version 4
    b[8] = (b[8] & 0x3F) | 0x80;   // variant
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    return out;
}
}  // namespace

Screen& Screen::main() {
    static Screen s;
    return s;
}

cg::Rect Screen::bounds() const {
    const ns::Environment& e = ns::Environment::current();
    // Sorting the sides lets the environment give them in either order. With 1024 and 768 in
    // landscape, version 9.3 gets 1024 × 768 and version 7 gets 768 × 1024.
    const double longer = std::max(e.screenWidth, e.screenHeight), shorter = std::min(e.screenWidth, e.screenHeight);
    const bool followsOrientation = e.systemVersionNumber() >= 8;
    const bool landscape = isLandscape(Application::shared().statusBarOrientation());
    if (followsOrientation && landscape) return cg::Rect(0, 0, longer, shorter);
    return cg::Rect(0, 0, shorter, longer);
}

double Screen::scale() const { return ns::Environment::current().screenScale; }

Device& Device::current() {
    static Device d;
    return d;
}

std::string Device::systemVersion() const { return sys::productVersion(); }
double Device::systemVersionNumber() const { return ns::Environment::current().systemVersionNumber(); }
std::string Device::model() const { return sys::deviceModel(); }
int Device::userInterfaceIdiom() const { return ns::Environment::current().idiom; }

std::string Device::identifierForVendorFile() {
    return ns::searchPath(ns::Directory::Library) + "/Preferences/identifierForVendor";
}

std::string Device::identifierForVendor() const {
    const std::string file = identifierForVendorFile();
    if (const std::optional<std::string> kept = ns::readFile(file)) {
        // Without a newline, find gives npos and the whole text is taken.
        const std::string line = kept->substr(0, kept->find('\n'));
        // Any other length, such as an empty or cut-off file, falls through to a new identifier
        // that replaces it.
        if (line.size() == 36) return line;
    }
    const std::string id = makeUuid();
    ns::FileManager::defaultManager().createDirectory(ns::searchPath(ns::Directory::Library) + "/Preferences", true);
    // The trade login sends it to identify this device: no one else on the machine may read it.
    ns::atomicWrite(file, id + "\n", sys::personal::modeFor(file));
    return id;
}

}  // namespace ui
