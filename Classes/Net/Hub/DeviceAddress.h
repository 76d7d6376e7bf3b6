#pragma once
// The device's own addresses, carried by the software-version request and the "MAC=" field of
// trade requests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace device_address {

// getMacAddress: — the hardware address of the Ethernet interface of that name (the last one
// listed); false, leaving `out` unchanged, when there is none.
bool getMacAddress(uint8_t out[6], const std::string& interfaceName);
// getMacAddress — the same address as twelve upper-case hex digits; "" when there is none.
std::string getMacAddressText(const std::string& interfaceName);

// The interface that stands for the tablet's "en0" on Linux: the setting "Device.net_interface",
// else the device profile's; empty means the first up, non-loopback interface with a hardware
// address.
std::string configuredInterface();
// The two forms above for the configured interface.
bool getMacAddress(uint8_t out[6]);
std::string getMacAddressText();

// Resolves a host name to its first IPv4 address (network order, as held in memory); nothing
// when it does not resolve.
using Resolver = std::function<std::optional<uint32_t>(const std::string& name)>;
std::optional<uint32_t> systemResolve(const std::string& name);
// deviceIPAdress2ul — the first IPv4 address of "<host name>.local"; 0 when it does not resolve.
// The resolver runs on a thread of its own and gets `boundSeconds` on the installed clock; past
// that the answer is 0 and a late answer is dropped. The resolver is copied to that thread, so
// what it refers to must outlive a lookup that never returns.
constexpr double kLocalNameBoundSeconds = 2.0;
uint32_t deviceIPAdress2ul(const Resolver& resolve = systemResolve, double boundSeconds = kLocalNameBoundSeconds);
// deviceIPAdress2str — always "".
inline std::string deviceIPAdress2str() { return {}; }

}  // namespace device_address
