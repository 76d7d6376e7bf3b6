// Small network and Base64 helpers of the session layer: whether the device is on an IPv6-only
// network, which address the resolver gives for a host (the synthesised IPv6 address of an IPv4
// literal on such networks), and the standard Base64 of the session bridge.
//
// The tablet's interface names "pdp_ip0", "en0" and "utun0" are matched as they are, plus the
// interface named by the setting "Device.net_interface"; an ordinary Linux host is therefore not
// IPv6-only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace qor::mobile {

bool HasGlobalIPv6Address();
bool IsIPv6OnlyNetwork();
// The first address the system resolver gives for the host (service "http"), as text of at most
// 31 characters; empty on failure.
std::string ResolveHostAddress(const char* host);

// The decision of IsIPv6OnlyNetwork from a name-server list ("\n"-separated addresses) and the
// interface check, separated for tests.
bool IsIPv6OnlyNameServers(const std::string& servers, bool (*hasGlobalIPv6)());
// Whether an interface's IPv6 address counts as global for HasGlobalIPv6Address.
bool IsGlobalIPv6OnWatchedInterface(const char* interfaceName, const char* address);

// Standard alphabet with "=" padding; null for a null input. The caller deletes the array.
std::unique_ptr<char[]> Base64EncodeToNew(const unsigned char* bytes, size_t length);
// Complete groups of 4 only, each giving 3 bytes: padding and characters outside the alphabet
// decode as zero bytes and count in the length. The trade-password path relies on this.
std::unique_ptr<unsigned char[]> Base64DecodeToNew(const char* text, size_t* length);

}  // namespace qor::mobile
