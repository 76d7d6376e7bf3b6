// Addresses of the core: IPADDR16 holds every address in 16 bytes, an IPv4 address as twelve
// zero bytes followed by its four bytes (::a.b.c.d). 32-bit IPv4 values (DWORD) are kept in
// network byte order, so their bytes in memory read a, b, c, d.
#pragma once

#include <sys/socket.h>

#include "clib/WinTypes.h"

struct IPADDR16 {
    BYTE bytes[16];
};

// IPv6 when the text holds ":" (an embedded dotted tail is allowed), else IPv4 when it holds ".".
// All zero when it cannot be parsed.
IPADDR16 clibParseIPAddr(const char* text);
// Dotted IPv4 when the first 12 bytes are zero, else the IPv6 text form.
int clibFormatIPAddr(const IPADDR16& addr, char* out, int size);
// Byte-wise, memcmp-like: 0 when equal.
int clibCompareIPAddr(const IPADDR16& a, const IPADDR16& b);
BOOL clibIsIPv4Addr(const IPADDR16& addr);
BOOL clibIsIPv6Text(const char* text);
BOOL clibIsIPv4Text(const char* text);
IPADDR16 clibIPv4ToIPAddr(DWORD ipv4);
DWORD clibIPAddrToIPv4(const IPADDR16& addr);

// AF_INET gives ::a.b.c.d; AF_INET6 its 16 bytes; anything else all zero.
IPADDR16 clibSockAddrToIPAddr(const struct sockaddr* sa);
// Port in host byte order, 0 for an unknown family.
int clibSockAddrGetPort(const struct sockaddr* sa);
DWORD clibSockAddrGetIPv4(const struct sockaddr* sa);
// Fills sa (which must hold a sockaddr_in6) for the family (AF_INET, AF_INET6, or AF_UNSPEC to
// choose from the address); *length becomes 16 or 28. An IPv4 address asked for as AF_INET6
// becomes ::ffff:a.b.c.d so a dual-stack socket reaches it. FALSE for AF_INET with an IPv6 address.
BOOL clibMakeSockAddr(const IPADDR16& addr, int port, int family, struct sockaddr* sa, int* length);
DWORD clibCopyIPv4(const void* src, DWORD* out = nullptr);
IPADDR16 clibCopyIPAddr(const IPADDR16& src, IPADDR16* out = nullptr);

// A routable address. IPv6: not ::1, fe80::/10, fc00::/7, and an IPv4-mapped address
// (::ffff:a.b.c.d) is judged as its IPv4 address. IPv4: not 0.x, 10.x, 127.x, 169.x,
// 172.16-31.x, 192.168.x, and the last byte not 255.
BOOL clibIsPublicIPAddr(const IPADDR16& addr);

// Exactly four decimal parts of 0-255, else 0.
DWORD clibParseIPv4(const char* text);
int clibFormatIPv4(DWORD ipv4, char* out, int size);
// Groups in lower-case hex without leading zeros; the longest run of two or more zero groups
// (the first of equal runs) as "::".
int clibFormatIPv6(const BYTE bytes[16], char* out, int size);

// A MAC address is held in the low 48 bits of a UINT64, first byte highest:
// AA:BB:CC:DD:EE:FF is 0xAABBCCDDEEFF.
// Twelve hex digits, optionally separated by ":" or "-"; 0 for anything else.
UINT64 clibParseMac(const char* text);
// Twelve upper-case hex digits.
int clibFormatMac(UINT64 mac, char* out, int size);
// FF, second, a, b, c, d.
UINT64 clibMakeMacFromIPv4(DWORD ipv4, BYTE second);
// FF, E0 and four random bytes.
UINT64 clibMakeRandomMac();
