/*
 * Answers questions about the emulated device from one mutex-guarded profile. Queries work on a
 * copy taken under the lock; where a figure can be overridden, the override wins and the system is
 * asked only without one, after the lock is released. The sysctl functions map numbers and names
 * onto those same queries. Successive queries can see different profiles if setDevice runs between
 * them.
 */
#include "platform/sys/Device.h"

#include <mutex>

namespace sys {

namespace {
std::mutex profileMutex;
// Hands out a reference to the shared object, so the caller must hold profileMutex for as long as
// it uses it.
DeviceProfile& profile() {
    static DeviceProfile p;
    return p;
}
}  // namespace

DeviceProfile device() {
    std::lock_guard lock(profileMutex);
    return profile();
}

void setDevice(DeviceProfile p) {
    std::lock_guard lock(profileMutex);
    profile() = std::move(p);
}

Uname deviceUname() {
    auto p = device();
    return p.uname ? *p.uname : sys::uname();
}

std::string deviceHostName() {
    auto p = device();
    return p.hostName ? *p.hostName : hostName();
}

int deviceCpuCount() {
    auto p = device();
    return p.cpuCount ? *p.cpuCount : cpuCount();
}

std::string deviceCpuBrand() {
    auto p = device();
    return p.cpuBrand ? *p.cpuBrand : cpuBrand();
}

std::string machine() { return deviceUname().machine; }
std::string productVersion() { return device().systemVersion; }
std::string deviceModel() { return device().model; }
std::optional<Carrier> carrier() { return device().carrier; }
std::optional<std::string> wifiName() { return device().wifiName; }

std::string sysctlText(int top, int name) {
    constexpr int kern = 1, hw = 6, hwNcpu = 3;
    // With a processor override of 4, {6, 3} gives "4" here and the number 4 from sysctlInt.
    if (top == hw && name == hwNcpu) return std::to_string(deviceCpuCount());
    if (top != kern) return {};
    switch (name) {
        case 1: return deviceUname().sysname;
        case 2: return deviceUname().release;
        case 4: return deviceUname().version;
        case 10: return deviceHostName();
        default: return {};
    }
}

std::optional<int> sysctlInt(int top, int name) {
    if (top == 6 && name == 3) return deviceCpuCount();
    return std::nullopt;
}

std::string sysctlByName(std::string_view name) {
    if (name == "machdep.cpu.brand_string") return deviceCpuBrand();
    return {};
}

}  // namespace sys
