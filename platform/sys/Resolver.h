#pragma once
// Name lookups through getaddrinfo, numeric address texts and the configured name servers.

#include <netdb.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

inline constexpr int kDefaultResolveFlags = AI_V4MAPPED | AI_ADDRCONFIG;

// Addresses in the resolver's order; empty when the lookup fails (its getaddrinfo code in
// *error when given). The service is a port number or a service name ("http").
std::vector<sockaddr_storage> resolve(std::string_view host, std::string_view service,
                                      int family = AF_UNSPEC, int socktype = SOCK_STREAM,
                                      int flags = kDefaultResolveFlags, int* error = nullptr);
std::vector<sockaddr_storage> resolve(std::string_view host, uint16_t port, int family = AF_UNSPEC,
                                      int socktype = SOCK_STREAM, int flags = kDefaultResolveFlags,
                                      int* error = nullptr);

socklen_t addressLength(const sockaddr_storage&);  // 0 for families other than IPv4 and IPv6
std::string numericHost(const sockaddr_storage&);  // "" for other families
uint16_t port(const sockaddr_storage&);
// A literal IPv4 or IPv6 address (no lookup); family AF_UNSPEC on a malformed text.
sockaddr_storage numericAddress(std::string_view host, uint16_t port);

// The "nameserver" lines of a resolv.conf text, in order.
std::vector<std::string> parseNameServers(std::string_view resolvConf);
std::vector<std::string> dnsServers();  // of /etc/resolv.conf

}  // namespace sys
