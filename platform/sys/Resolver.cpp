/*
 * Turns host names and address texts into sockaddr_storage values and back, and lists the
 * configured name servers. resolve goes through getaddrinfo and may wait on the network, while
 * numericAddress and numericHost just convert between text and binary. Each address travels as a
 * sockaddr_storage without its length; addressLength recovers that from the family when a socket
 * call needs it. Ports are in host byte order at this interface and in network order inside the
 * structures.
 */
#include "platform/sys/Resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/sys/Process.h"

namespace sys {

std::vector<sockaddr_storage> resolve(std::string_view host, std::string_view service, int family,
                                      int socktype, int flags, int* error) {
    std::vector<sockaddr_storage> result;
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = socktype;
    hints.ai_flags = flags;
    // The views need not end in a NUL, which getaddrinfo requires, so both are copied.
    std::string h(host), s(service);
    addrinfo* list = nullptr;
    // An empty host or service is passed as null, meaning "not given". With AI_PASSIVE in the
    // flags, a null host asks for the wildcard address to bind to. Leaving both empty makes the
    // lookup fail with EAI_NONAME.
    int rc = ::getaddrinfo(h.empty() ? nullptr : h.c_str(), s.empty() ? nullptr : s.c_str(),
                           &hints, &list);
    // Written on success too, as 0, so a caller need not preset it.
    if (error) *error = rc;
    if (rc != 0) return result;
    for (addrinfo* it = list; it; it = it->ai_next) {
        // The copy below goes into a fixed-size structure, so an entry that is absent or would not
        // fit is skipped.
        if (!it->ai_addr || it->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage ss{};
        std::memcpy(&ss, it->ai_addr, it->ai_addrlen);
        result.push_back(ss);
    }
    ::freeaddrinfo(list);
    return result;
}

std::vector<sockaddr_storage> resolve(std::string_view host, uint16_t port, int family,
                                      int socktype, int flags, int* error) {
    // The port becomes decimal text, 443 to "443", which selects the string overload and leaves
    // the byte order to getaddrinfo.
    return resolve(host, std::to_string(port), family, socktype, flags, error);
}

socklen_t addressLength(const sockaddr_storage& ss) {
    switch (ss.ss_family) {
        case AF_INET: return sizeof(sockaddr_in);
        case AF_INET6: return sizeof(sockaddr_in6);
        default: return 0;
    }
}

std::string numericHost(const sockaddr_storage& ss) {
    // INET6_ADDRSTRLEN is the longer of the two text limits and includes the terminator, so one
    // buffer serves both families.
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return text;
    } else if (ss.ss_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
        if (::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) return text;
    }
    return {};
}

uint16_t port(const sockaddr_storage& ss) {
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
    if (ss.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
    return 0;
}

sockaddr_storage numericAddress(std::string_view host, uint16_t portNumber) {
    sockaddr_storage ss{};
    std::string h(host);
    auto* in = reinterpret_cast<sockaddr_in*>(&ss);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (::inet_pton(AF_INET, h.c_str(), &in->sin_addr) == 1) {
        in->sin_family = AF_INET;
        in->sin_port = htons(portNumber);
    } else if (::inet_pton(AF_INET6, h.c_str(), &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(portNumber);
    } else {
        // Starts again from zeros so that a failed parse hands back no leftover address bytes.
        ss = sockaddr_storage{};
        ss.ss_family = AF_UNSPEC;
    }
    return ss;
}

std::vector<std::string> parseNameServers(std::string_view text) {
    std::vector<std::string> result;
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The rest of the text is advanced before the line is examined, so the continue below
        // cannot loop on the same line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        constexpr std::string_view key = "nameserver";
        // The keyword must be followed by a blank, so "nameservers x" and a bare "nameserver" are
        // both passed over.
        if (line.substr(0, key.size()) != key || line.size() == key.size() ||
            !isBlank(line[key.size()]))
            continue;
        line.remove_prefix(key.size());
        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        size_t n = 0;
        while (n < line.size() && !isBlank(line[n]) && line[n] != '#' && line[n] != ';') ++n;
        if (n > 0) result.emplace_back(line.substr(0, n));
    }
    return result;
}

std::vector<std::string> dnsServers() { return parseNameServers(proc::readFile("/etc/resolv.conf")); }

}  // namespace sys
