#pragma once
// The device answers the client gives where a tablet would answer from sysctl, its system version
// file, the phone carrier and the Wi-Fi name. The emulated device is one process-wide profile:
// the product sets it from its settings at start, tests per fixture. Fields left empty answer the
// real Linux figures.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sys/Process.h"

namespace sys {

struct Carrier {
    std::string mobileCountryCode, mobileNetworkCode;
};

struct DeviceProfile {
    std::string model = "iPad";
    std::string systemVersion = "9.3";
    // The interface standing for the tablet's "en0": empty means the first up, non-loopback
    // interface with a 6-byte hardware address.
    std::string macInterface;
    // Overrides of the Linux figures, for fixtures.
    std::optional<Uname> uname;
    std::optional<std::string> hostName;
    std::optional<int> cpuCount;
    std::optional<std::string> cpuBrand;
    std::optional<Carrier> carrier;        // Linux has none
    std::optional<std::string> wifiName;   // Linux has none
};

DeviceProfile device();
void setDevice(DeviceProfile);

// sysctl {top, name}. Kernel (top 1): 1 system name, 2 release, 4 version, 10 host name, any
// other name "". Hardware (top 6) name 3: the processor count as text. Anything else "".
std::string sysctlText(int top, int name);
std::optional<int> sysctlInt(int top, int name);  // {6, 3}: processor count; else nullopt
std::string sysctlByName(std::string_view name);  // "machdep.cpu.brand_string": cpuBrand()

std::string machine();         // uname machine ("x86_64")
std::string productVersion();  // the emulated system version
std::string deviceModel();
std::string deviceHostName();
int deviceCpuCount();
std::string deviceCpuBrand();
Uname deviceUname();
std::optional<Carrier> carrier();
std::optional<std::string> wifiName();
// Identifiers a tablet hides from applications: empty on Linux too.
inline std::string imei() { return {}; }
inline std::string hardwareUUID() { return {}; }
inline std::string serialNumber() { return {}; }
inline std::string diskSerial() { return {}; }

}  // namespace sys
