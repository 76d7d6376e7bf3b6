/*
 * Answers whether the network counts as IPv6-only, turns a host name into address text, and
 * converts bytes to and from Base64. The network answer has two halves: the name servers in
 * resolv.conf must include an IPv6 one, and only then are the live interfaces walked for an
 * address that counts as global. Host lookup stands apart from that and takes the resolver's first
 * answer. The Base64 pair shares one alphabet, from which the decode table is built at compile
 * time.
 */
#include "SessionManager/Core/NetUtil.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

#include "clib/XLog.h"
#include "platform/sys/Settings.h"

namespace qor::mobile {

bool IsGlobalIPv6OnWatchedInterface(const char* interfaceName, const char* address) {
    if (!interfaceName || !address || !*address) return false;
    // The setting is read on each call, so a changed interface name takes effect at the next
    // check. Its empty default adds no interface to the three fixed names.
    const std::string configured = sys::Settings::shared().text("Device.net_interface", "");
    const bool watched = std::strcmp(interfaceName, "pdp_ip0") == 0 || std::strcmp(interfaceName, "en0") == 0 ||
                         std::strcmp(interfaceName, "utun0") == 0 ||
                         (!configured.empty() && configured == interfaceName);
    // Link-local addresses such as "fe80::1" exist without any outside connection, so they do not
    // count.
    return watched && std::strncmp(address, "fe80", 4) != 0;
}

bool HasGlobalIPv6Address() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // An entry may carry no address at all, so the pointer must be tested before its family is
        // read.
        if (!(it->ifa_flags & IFF_UP) || !it->ifa_addr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (it->ifa_addr->sa_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof(text));
            XLOG(XLOG_INFO, 0, "interface:%s ipv4:%s", it->ifa_name, text);
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr, text, sizeof(text));
            XLOG(XLOG_INFO, 0, "interface:%s ipv6:%s", it->ifa_name, text);
            // The walk goes on after a match so that the log lists the addresses of all interfaces
            // that are up.
            if (IsGlobalIPv6OnWatchedInterface(it->ifa_name, text)) found = true;
        }
    }
    ::freeifaddrs(list);
    return found;
}

bool IsIPv6OnlyNameServers(const std::string& servers, bool (*hasGlobalIPv6)()) {
    return servers.find(':') != std::string::npos && hasGlobalIPv6 && hasGlobalIPv6();
}

bool IsIPv6OnlyNetwork() {
    // glibc keeps the name servers of resolv.conf; reading the file gives the same list without
    // touching the resolver's process-wide state.
    std::ifstream conf("/etc/resolv.conf");
    std::string line, servers;
    // If the file cannot be opened, no line is read, the list stays empty and the answer is false.
    while (std::getline(conf, line)) {
        std::istringstream words(line);
        std::string key, address;
        // Lines with fewer than two words are passed over. The list is held to 1023 characters,
        // newlines included; an address that would exceed this is left out whole.
        if (words >> key >> address && key == "nameserver" && servers.size() + address.size() + 1 <= 1023)
            servers += address + "\n";
    }
    XLOG(XLOG_INFO, 0, "Local DNS Setting is %s", servers.c_str());
    return IsIPv6OnlyNameServers(servers, HasGlobalIPv6Address);
}

std::string ResolveHostAddress(const char* host) {
    if (!host) return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_V4MAPPED | AI_ADDRCONFIG;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host, "http", &hints, &result) != 0 || !result) return {};
    char text[32] = {};
    const char* made = nullptr;
    if (result->ai_family == AF_INET6)
        made = ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(result->ai_addr)->sin6_addr, text, sizeof(text));
    else if (result->ai_family == AF_INET)
        made = ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof(text));
    ::freeaddrinfo(result);
    // The text was copied into the local buffer before the result list was freed. A null pointer
    // here means no text was made, for instance for another address family.
    return made ? std::string(text) : std::string();
}

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<unsigned char, 256> MakeDecodeTable() {
    std::array<unsigned char, 256> table{};
    // Entries not set here stay 0, the same value as 'A', so the decoder cannot tell a foreign
    // character from 'A'.
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    return table;
}

constexpr std::array<unsigned char, 256> kDecode = MakeDecodeTable();

}  // namespace

std::unique_ptr<char[]> Base64EncodeToNew(const unsigned char* bytes, size_t length) {
    if (!bytes) return nullptr;
    // Each started group of 3 bytes takes 4 characters, plus the terminator: 4 bytes need (4 + 2)
    // / 3 * 4 + 1 = 9. A length of 0 gives an empty string, not null.
    auto out = std::make_unique<char[]>((length + 2) / 3 * 4 + 1);
    size_t o = 0;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    // One byte left fills two characters: 0x4D becomes 0x4D0000, whose top sextets 19 and 16 give
    // "TQ==".
    if (length - i == 1) {
        const uint32_t v = bytes[i] << 16;
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = '=';
        out[o++] = '=';
    } else if (length - i == 2) {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = '=';
    }
    out[o] = '\0';
    return out;
}

std::unique_ptr<unsigned char[]> Base64DecodeToNew(const char* text, size_t* length) {
    const size_t n = text ? std::strlen(text) : 0;
    const size_t groups = n / 4;
    // The extra byte stays zero and is not counted in the length; null text therefore still gives
    // an array, with length 0.
    auto out = std::make_unique<unsigned char[]>(groups * 3 + 1);
    for (size_t g = 0; g < groups; ++g) {
        uint32_t v = 0;
        // "TQ==" gives sextets 19, 16, 0, 0, so v is 0x4D0000 and the output is 4D 00 00 with
        // length 3.
        for (int k = 0; k < 4; ++k) v = (v << 6) | kDecode[static_cast<unsigned char>(text[g * 4 + k])];
        out[g * 3] = static_cast<unsigned char>(v >> 16);
        out[g * 3 + 1] = static_cast<unsigned char>(v >> 8);
        out[g * 3 + 2] = static_cast<unsigned char>(v);
    }
    if (length) *length = groups * 3;
    return out;
}

}  // namespace qor::mobile
