/*
 * Each builder checks that the message fits before it writes a byte, then fills the buffer from
 * front to back and returns the length. They keep no state, and a NULL text counts as an empty
 * one. Apart from Socks5UserPass, which may fill the buffer exactly, they require at least one
 * byte to spare.
 */
#include "skep/ProxyRequests.h"

#include <cstring>

namespace {

size_t Length(const char* text) { return text ? std::strlen(text) : 0; }

BYTE* PutPort(BYTE* p, uint16_t port) {
    *p++ = static_cast<BYTE>(port >> 8);
    *p++ = static_cast<BYTE>(port);
    return p;
}

// The test matters for NULL texts, which have length 0 and must not reach memcpy.
BYTE* PutText(BYTE* p, const char* text, size_t n) {
    if (n) std::memcpy(p, text, n);
    return p + n;
}

}  // namespace

int Socks4Request(BYTE* buffer, int size, int command, uint16_t port, const IPADDR16& address,
                  const char* userId) {
    size_t user = Length(userId);
    // Nine bytes surround the user id: "bob" makes a 12 byte request and needs a size of at least
    // 13.
    if (size <= 8 || user + 9 >= static_cast<size_t>(size)) return 0;
    BYTE* p = buffer;
    *p++ = 0x04;
    *p++ = static_cast<BYTE>(command);
    p = PutPort(p, port);
    if (clibIsIPv4Addr(address)) {
        // The 16-byte form holds an IPv4 address in its last four bytes.
        std::memcpy(p, address.bytes + 12, 4);
    } else {
        std::memset(p, 0, 4);
    }
    p += 4;
    p = PutText(p, userId, user);
    *p++ = 0;
    return static_cast<int>(p - buffer);
}

int Socks4aRequest(BYTE* buffer, int size, int command, uint16_t port, const char* host,
                   const char* userId) {
    size_t user = Length(userId), name = Length(host);
    // Ten bytes surround the two texts: user "bob" and host "example.com" give 3 + 11 + 10 = 24,
    // so size must be at least 25.
    if (size <= 8 || user + 9 >= static_cast<size_t>(size) ||
        user + name + 10 >= static_cast<size_t>(size)) {
        return 0;
    }
    BYTE* p = buffer;
    *p++ = 0x04;
    *p++ = static_cast<BYTE>(command);
    p = PutPort(p, port);
    *p++ = 0;
    *p++ = 0;
    *p++ = 0;
    *p++ = 1;
    p = PutText(p, userId, user);
    *p++ = 0;
    p = PutText(p, host, name);
    *p++ = 0;
    return static_cast<int>(p - buffer);
}

int Socks5Greeting(BYTE* buffer, int size, int count, const BYTE* methods) {
    if (count < 0 || size <= 2 || count + 2 >= size) return 0;
    buffer[0] = 0x05;
    buffer[1] = static_cast<BYTE>(count);
    // methods may be NULL only when count is 0.
    if (count) std::memcpy(buffer + 2, methods, static_cast<size_t>(count));
    return count + 2;
}

int Socks5UserPass(BYTE* buffer, int size, const char* user, const char* password) {
    // The reduced length is used for both the length byte and the copy, so the two agree: a text
    // of 300 characters is sent as its first 44.
    size_t u = Length(user) % 256, w = Length(password) % 256;
    // Three header bytes beside the texts; the check keeps the whole message inside the buffer.
    if (u + w + 3 > static_cast<size_t>(size) || u + w + 1 >= static_cast<size_t>(size)) return 0;
    BYTE* p = buffer;
    *p++ = 0x01;
    *p++ = static_cast<BYTE>(u);
    p = PutText(p, user, u);
    *p++ = static_cast<BYTE>(w);
    p = PutText(p, password, w);
    return static_cast<int>(p - buffer);
}

int Socks5Request(BYTE* buffer, int size, int command, BYTE addressType, const void* address,
                  uint16_t port) {
    size_t addrLen;
    switch (addressType) {
    case SOCKS5_ADDR_IPV4:
        if (size < 9) return 0;
        addrLen = 4;
        break;
    case SOCKS5_ADDR_IPV6:
        if (size <= 20) return 0;
        addrLen = 16;
        break;
    default:
        if (size <= 4) return 0;
        // Other address types are sent as a name with a length byte: "example.com" takes 12 bytes,
        // and the whole request 4 + 12 + 2 = 18.
        addrLen = 1 + Length(static_cast<const char*>(address)) % 256;
        break;
    }
    size_t total = 4 + addrLen + 2;
    if (total >= static_cast<size_t>(size)) return 0;
    BYTE* p = buffer;
    *p++ = 0x05;
    *p++ = static_cast<BYTE>(command);
    *p++ = 0x00;
    *p++ = addressType;
    if (addressType == SOCKS5_ADDR_IPV4 || addressType == SOCKS5_ADDR_IPV6) {
        std::memcpy(p, address, addrLen);
        p += addrLen;
    } else {
        *p++ = static_cast<BYTE>(addrLen - 1);
        p = PutText(p, static_cast<const char*>(address), addrLen - 1);
    }
    p = PutPort(p, port);
    return static_cast<int>(p - buffer);
}
