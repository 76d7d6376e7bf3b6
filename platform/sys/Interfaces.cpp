#include "platform/sys/Interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>

#include "platform/sys/Device.h"

namespace sys {

std::vector<Interface> interfaces() {
    std::vector<Interface> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return result;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_name) continue;
        auto found = std::find_if(result.begin(), result.end(),
                                  [&](const Interface& i) { return i.name == it->ifa_name; });
        if (found == result.end()) {
            Interface i;
            i.name = it->ifa_name;
            i.index = ::if_nametoindex(it->ifa_name);
            result.push_back(std::move(i));
            found = result.end() - 1;
        }
        Interface& i = *found;
        i.up = i.up || (it->ifa_flags & IFF_UP);
        i.loopback = i.loopback || (it->ifa_flags & IFF_LOOPBACK);
        i.running = i.running || (it->ifa_flags & IFF_RUNNING);
        const sockaddr* sa = it->ifa_addr;
        if (!sa) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (sa->sa_family == AF_INET) {
            auto* in = reinterpret_cast<const sockaddr_in*>(sa);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) i.ipv4.emplace_back(text);
        } else if (sa->sa_family == AF_INET6) {
            auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
            if (::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) i.ipv6.emplace_back(text);
        } else if (sa->sa_family == AF_PACKET) {
            auto* ll = reinterpret_cast<const sockaddr_ll*>(sa);
            if (ll->sll_halen == 6) {
                MacAddress mac;
                std::copy_n(ll->sll_addr, 6, mac.begin());
                i.mac = mac;
            }
        }
    }
    ::freeifaddrs(list);
    return result;
}

std::optional<Interface> macInterface(const std::vector<Interface>& all, const std::string& name) {
    for (const Interface& i : all) {
        if (!i.mac) continue;
        if (name.empty() ? (i.up && !i.loopback) : i.name == name) return i;
    }
    return std::nullopt;
}

std::optional<Interface> macInterface() { return macInterface(interfaces(), device().macInterface); }

std::string macText(const std::optional<MacAddress>& mac) {
    if (!mac) return {};
    char text[13] = {};
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", (*mac)[0], (*mac)[1], (*mac)[2],
                  (*mac)[3], (*mac)[4], (*mac)[5]);
    return text;
}

bool hasRoutableInterface(const std::vector<Interface>& all) {
    return std::any_of(all.begin(), all.end(), [](const Interface& i) {
        return i.up && !i.loopback && (!i.ipv4.empty() || !i.ipv6.empty());
    });
}

}  // namespace sys
