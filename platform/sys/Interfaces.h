#pragma once
// Network adapters as getifaddrs lists them, with the hardware address from the AF_PACKET entry.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

using MacAddress = std::array<uint8_t, 6>;

struct Interface {
    std::string name;
    unsigned index = 0;
    bool up = false, loopback = false, running = false;
    std::vector<std::string> ipv4, ipv6;  // numeric texts
    std::optional<MacAddress> mac;        // only for 6-byte hardware addresses
};

// In the order getifaddrs first names each interface; empty when the call fails.
std::vector<Interface> interfaces();

// The interface that stands for the tablet's "en0": the one named (when it exists and has a
// 6-byte address), else with an empty name the first up, non-loopback one with such an address.
std::optional<Interface> macInterface(const std::vector<Interface>& all, const std::string& name);
// The same over the live list and the device profile's choice.
std::optional<Interface> macInterface();

// "%02X" six times, no separators; "" without an address.
std::string macText(const std::optional<MacAddress>&);

// Whether any up, non-loopback interface has an address (reachability's whole answer on Linux).
bool hasRoutableInterface(const std::vector<Interface>& all);

// The interfaces that carry a usable default route, from the texts of /proc/net/route and
// /proc/net/ipv6_route, each named once in the order met.
std::vector<std::string> defaultRouteInterfaces(std::string_view ipv4Routes, std::string_view ipv6Routes);
// Whether the kernel shows the interface as wireless: a "wireless" or "phy80211" entry under
// "<sysNet>/<name>".
bool isWireless(const std::string& name, const std::string& sysNet = "/sys/class/net");
// Whether a wireless interface carries a default route now (the tablet's "on Wi-Fi").
bool wirelessCarriesRoute();

}  // namespace sys
