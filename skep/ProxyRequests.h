#pragma once
// Request builders of the proxy protocols, shared by the blocking connections and the SKEP peer's
// asynchronous tunnel. Each writes into buffer and returns the request length, or 0 when it does
// not fit. Ports are big-endian; lengths with a length byte are taken modulo 256.

#include <cstdint>

#include "clib/IPAddr.h"
#include "clib/clibTypes.h"

enum : int {
    PROXY_NONE = 0,
    PROXY_HTTP = 1,      // HTTP CONNECT, with Basic authorisation
    PROXY_SOCKS4 = 2,
    PROXY_SOCKS4A = 3,
    PROXY_SOCKS5 = 4,
    PROXY_CONNECT = 5,   // relay line "CONNECT "
    PROXY_PROXYTO = 6,   // relay line "PROXYTO "
};

enum : BYTE {
    SOCKS5_ADDR_IPV4 = 1,
    SOCKS5_ADDR_DOMAIN = 3,
    SOCKS5_ADDR_IPV6 = 4,
};

// 0x04, command, port, IPv4 address (0.0.0.0 for an IPv6 one), user id, 0x00.
int Socks4Request(BYTE* buffer, int size, int command, uint16_t port, const IPADDR16& address,
                  const char* userId);
// 0x04, command, port, 0.0.0.1, user id, 0x00, host, 0x00. The address is the published marker
// of a SOCKS4A request: servers that check it refuse 0.0.0.0.
int Socks4aRequest(BYTE* buffer, int size, int command, uint16_t port, const char* host,
                   const char* userId);
// 0x05, count, methods.
int Socks5Greeting(BYTE* buffer, int size, int count, const BYTE* methods);
// 0x01, user length, user, password length, password.
int Socks5UserPass(BYTE* buffer, int size, const char* user, const char* password);
// 0x05, command, 0x00, address type, address (4 or 16 bytes, or length byte and name), port.
int Socks5Request(BYTE* buffer, int size, int command, BYTE addressType, const void* address,
                  uint16_t port);
