/*
 * Converts network addresses between text, socket structures and a 16-byte form, and builds, reads
 * and prints 48-bit MAC values. An IPv4 address takes the last four of the sixteen bytes, after
 * twelve zeros, and that zero prefix is what selects the IPv4 path. A DWORD address keeps its four
 * bytes in network order in memory, so it is moved with memcpy and not swapped. The parsers answer
 * bad input with zero, which callers cannot tell from a genuine all-zero address.
 */
#include "clib/IPAddr.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/rand.h>

#include <cstring>

#include "clib/clibText.h"

namespace {

// The start of an IPv4-mapped IPv6 address, ::ffff:a.b.c.d.
constexpr BYTE kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

bool firstTwelveZero(const BYTE* b) {
    for (int i = 0; i < 12; ++i)
        if (b[i]) return false;
    return true;
}

bool isPublicIPv4(const BYTE* b) {
    if (b[0] == 0 || b[0] == 10 || b[0] == 127 || b[0] == 169) return false;
    if (b[0] == 172 && b[1] >= 16 && b[1] <= 31) return false;
    if (b[0] == 192 && b[1] == 168) return false;
    return b[3] != 255;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

IPADDR16 clibParseIPAddr(const char* text) {
    IPADDR16 addr{};
    if (!text) return addr;
    if (strchr(text, ':')) {
        if (inet_pton(AF_INET6, text, addr.bytes) != 1) memset(&addr, 0, sizeof addr);
        return addr;
    }
    if (strchr(text, '.')) return clibIPv4ToIPAddr(clibParseIPv4(text));
    return addr;
}

int clibFormatIPAddr(const IPADDR16& addr, char* out, int size) {
    if (clibIsIPv4Addr(addr)) return clibFormatIPv4(clibIPAddrToIPv4(addr), out, size);
    return clibFormatIPv6(addr.bytes, out, size);
}

// The bytes are in network order, so the byte-wise result is also the numeric order.
int clibCompareIPAddr(const IPADDR16& a, const IPADDR16& b) { return memcmp(a.bytes, b.bytes, 16); }

// The zero prefix is the only mark, so :: and ::1 count as IPv4 here too.
BOOL clibIsIPv4Addr(const IPADDR16& addr) { return firstTwelveZero(addr.bytes); }

BOOL clibIsIPv6Text(const char* text) { return text && strchr(text, ':'); }

// Null counts as IPv4 text, unlike in clibIsIPv6Text. Mapped text with both a colon and dots
// satisfies both tests.
BOOL clibIsIPv4Text(const char* text) { return !text || strchr(text, '.'); }

IPADDR16 clibIPv4ToIPAddr(DWORD ipv4) {
    IPADDR16 addr{};
    memcpy(addr.bytes + 12, &ipv4, 4);
    return addr;
}

DWORD clibIPAddrToIPv4(const IPADDR16& addr) {
    if (!clibIsIPv4Addr(addr)) return 0;
    DWORD v;
    memcpy(&v, addr.bytes + 12, 4);
    return v;
}

IPADDR16 clibSockAddrToIPAddr(const struct sockaddr* sa) {
    IPADDR16 addr{};
    if (!sa) return addr;
    if (sa->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
        return clibIPv4ToIPAddr(in->sin_addr.s_addr);
    }
    if (sa->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        memcpy(addr.bytes, &in6->sin6_addr, 16);
    }
    return addr;
}

int clibSockAddrGetPort(const struct sockaddr* sa) {
    if (!sa) return 0;
    if (sa->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(sa)->sin_port);
    if (sa->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port);
    return 0;
}

DWORD clibSockAddrGetIPv4(const struct sockaddr* sa) {
    if (!sa || sa->sa_family != AF_INET) return 0;
    return reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr;
}

// sa needs room for a sockaddr_in6 unless the result is known to be IPv4. AF_UNSPEC picks the
// family from the address. On FALSE neither sa nor *length is touched.
BOOL clibMakeSockAddr(const IPADDR16& addr, int port, int family, struct sockaddr* sa, int* length) {
    if (!sa) return FALSE;
    bool v4 = clibIsIPv4Addr(addr);
    if (family == AF_UNSPEC) family = v4 ? AF_INET : AF_INET6;
    if (family == AF_INET) {
        if (!v4) return FALSE;
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(static_cast<uint16_t>(port));
        in.sin_addr.s_addr = clibIPAddrToIPv4(addr);
        memcpy(sa, &in, sizeof in);
        if (length) *length = sizeof in;
        return TRUE;
    }
    if (family != AF_INET6) return FALSE;
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<uint16_t>(port));
    memcpy(&in6.sin6_addr, addr.bytes, 16);
    // Writes the mapped form, so an IPv6 socket can be given an IPv4 address; the last four bytes
    // are already in place.
    if (v4) memcpy(&in6.sin6_addr, kMappedPrefix, 12);
    memcpy(sa, &in6, sizeof in6);
    if (length) *length = sizeof in6;
    return TRUE;
}

// memcpy lets src sit at any alignment; four bytes must be readable there.
DWORD clibCopyIPv4(const void* src, DWORD* out) {
    DWORD v = 0;
    if (src) memcpy(&v, src, 4);
    if (out) *out = v;
    return v;
}

IPADDR16 clibCopyIPAddr(const IPADDR16& src, IPADDR16* out) {
    if (out) *out = src;
    return src;
}

BOOL clibIsPublicIPAddr(const IPADDR16& addr) {
    const BYTE* b = addr.bytes;
    if (firstTwelveZero(b)) return isPublicIPv4(b + 12);  // also :: and ::1, which start with 0
    if (memcmp(b, kMappedPrefix, 12) == 0) return isPublicIPv4(b + 12);
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return FALSE;  // fe80::/10
    if ((b[0] & 0xFE) == 0xFC) return FALSE;                  // fc00::/7
    return TRUE;
}

DWORD clibParseIPv4(const char* text) {
    if (!text) return 0;
    BYTE parts[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        int digits = 0, v = 0;
        // Stops after a fourth digit, enough to refuse the part below while v stays at most 9999.
        // Digits are decimal even after a leading zero: "010" is 10.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            v = v * 10 + (*p++ - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || v > 255) return 0;
        parts[i] = static_cast<BYTE>(v);
        if (i < 3 && *p++ != '.') return 0;
    }
    if (*p) return 0;
    DWORD v;
    memcpy(&v, parts, 4);
    return v;
}

int clibFormatIPv4(DWORD ipv4, char* out, int size) {
    BYTE b[4];
    memcpy(b, &ipv4, 4);
    return clibSnprintf(out, size, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// Finds the longest run of zero groups, then prints the groups in lower-case hex with "::" in
// place of that run.
int clibFormatIPv6(const BYTE bytes[16], char* out, int size) {
    unsigned groups[8];
    for (int i = 0; i < 8; ++i) groups[i] = (bytes[2 * i] << 8) | bytes[2 * i + 1];
    int bestStart = -1, bestLen = 0;
    for (int i = 0; i < 8;) {
        if (groups[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && !groups[j]) ++j;
        // The strict comparison keeps the first of two equally long runs.
        if (j - i > bestLen) {
            bestStart = i;
            bestLen = j - i;
        }
        i = j;
    }
    // A single zero group is printed as 0, not shortened.
    if (bestLen < 2) bestStart = -1;
    char text[48];
    int w = 0;
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            // The group before has already written one colon, so one more completes "::"; a run at
            // the start writes both. For 2001:db8:0:0:0:0:0:1 the run starts at 2 with length 5, i
            // moves to 6, and the loop goes on with group 7.
            text[w++] = ':';
            if (i == 0) text[w++] = ':';
            i += bestLen - 1;
            continue;
        }
        w += snprintf(text + w, sizeof text - static_cast<size_t>(w), "%x", groups[i]);
        if (i < 7) text[w++] = ':';
    }
    text[w] = '\0';
    return clibSnprintf(out, size, "%s", text);
}

UINT64 clibParseMac(const char* text) {
    if (!text) return 0;
    UINT64 v = 0;
    int digits = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == ':' || *p == '-') continue;
        int d = hexDigit(*p);
        // Separators may stand anywhere, but exactly twelve hex digits are required; a thirteenth
        // ends the parse before it can shift the value past 48 bits.
        if (d < 0 || ++digits > 12) return 0;
        v = (v << 4) | static_cast<UINT64>(d);
    }
    return digits == 12 ? v : 0;
}

int clibFormatMac(UINT64 mac, char* out, int size) {
    // The mask drops bits above 48, so the text is always twelve digits.
    return clibSnprintf(out, size, "%012llX", static_cast<unsigned long long>(mac & 0xFFFFFFFFFFFFULL));
}

UINT64 clibMakeMacFromIPv4(DWORD ipv4, BYTE second) {
    BYTE b[4];
    memcpy(b, &ipv4, 4);
    return (0xFFULL << 40) | (static_cast<UINT64>(second) << 32) | (static_cast<UINT64>(b[0]) << 24) |
           (static_cast<UINT64>(b[1]) << 16) | (static_cast<UINT64>(b[2]) << 8) | b[3];
}

// Same layout as clibMakeMacFromIPv4 with second 0xE0, with bytes from OpenSSL's random generator
// in place of the address.
UINT64 clibMakeRandomMac() {
    BYTE r[4] = {0, 0, 0, 0};
    RAND_bytes(r, sizeof r);
    return (0xFFULL << 40) | (0xE0ULL << 32) | (static_cast<UINT64>(r[0]) << 24) |
           (static_cast<UINT64>(r[1]) << 16) | (static_cast<UINT64>(r[2]) << 8) | r[3];
}
