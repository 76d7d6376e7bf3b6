#include "platform/uikit/Device.h"

#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/uikit/Application.h"

namespace ui {

namespace {
DeviceSettings& deviceSettings() {
    static DeviceSettings s;
    return s;
}
std::string& vendorId() {
    static std::string id;
    return id;
}

std::string makeUuid() {
    std::random_device rd;
    unsigned char b[16];
    for (unsigned char& c : b) c = static_cast<unsigned char>(rd());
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
    const DeviceSettings& d = deviceSettings();
    const double longer = std::max(d.landscapeScreen.width, d.landscapeScreen.height);
    const double shorter = std::min(d.landscapeScreen.width, d.landscapeScreen.height);
    const bool followsOrientation = Device::current().systemVersionNumber() >= 8;
    const bool landscape = isLandscape(Application::shared().statusBarOrientation());
    if (followsOrientation && landscape) return cg::Rect(0, 0, longer, shorter);
    return cg::Rect(0, 0, shorter, longer);
}

Device& Device::current() {
    static Device d;
    return d;
}

void Device::configure(DeviceSettings settings) {
    deviceSettings() = std::move(settings);
    vendorId().clear();
}

const DeviceSettings& Device::settings() { return deviceSettings(); }

double Device::systemVersionNumber() const { return std::strtod(settings().systemVersion.c_str(), nullptr); }

std::string Device::identifierForVendor() const {
    if (!vendorId().empty()) return vendorId();
    const std::string& file = settings().vendorIdFile;
    if (!file.empty()) {
        std::ifstream in(file);
        std::string line;
        if (std::getline(in, line) && line.size() == 36) return vendorId() = line;
    }
    vendorId() = makeUuid();
    if (!file.empty()) {
        const std::string tmp = file + ".tmp";
        std::ofstream(tmp) << vendorId() << "\n";
        std::rename(tmp.c_str(), file.c_str());
    }
    return vendorId();
}

}  // namespace ui
