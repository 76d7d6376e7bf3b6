/*
 * Describes the network adapters and works out whether a wireless one carries the default route.
 * One half folds the getifaddrs list into one record per interface, from which a hardware address
 * is picked and the presence of addresses is judged. The other half parses the kernel's route
 * tables as text, keeps the interfaces with a usable default route, and looks them up under
 * /sys/class/net. Nothing is cached, so the live queries read the system's state again at each
 * call.
 */
#include "platform/sys/Interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/sys/Device.h"

namespace sys {

std::vector<Interface> interfaces() {
    std::vector<Interface> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return result;
    // An interface has a separate entry for each of its addresses, so entries are merged by name,
    // each adding its flags and whatever address it carries.
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_name) continue;
        auto found = std::find_if(result.begin(), result.end(),
                                  [&](const Interface& i) { return i.name == it->ifa_name; });
        if (found == result.end()) {
            Interface i;
            i.name = it->ifa_name;
            i.index = ::if_nametoindex(it->ifa_name);
            result.push_back(std::move(i));
            // Taken again after push_back, which may have moved the vector's storage.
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
        // A named interface need not be up, and a named one without a 6-byte address gives nothing
        // rather than falling back to another.
        if (name.empty() ? (i.up && !i.loopback) : i.name == name) return i;
    }
    return std::nullopt;
}

std::optional<Interface> macInterface() { return macInterface(interfaces(), device().macInterface); }

std::string macText(const std::optional<MacAddress>& mac) {
    if (!mac) return {};
    // Room for twelve digits and the terminating zero; the bytes 0, 26, 43, 60, 77, 94 give
    // "001A2B3C4D5E".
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

namespace {

std::vector<std::string> fieldsOf(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}

template <typename Fn>
void forEachLine(std::string_view text, Fn fn) {
    while (!text.empty()) {
        // Without a newline find returns npos, which min turns into the text's length, so an
        // unterminated last line is still delivered.
        const size_t end = std::min(text.find('\n'), text.size());
        fn(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

unsigned long hexValue(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 16); }

std::string fileText(const char* path) {
    // A file that cannot be opened gives an empty text, hence no routes from it.
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

constexpr unsigned long kRouteUp = 0x1, kRouteReject = 0x200;

}  // namespace

std::vector<std::string> defaultRouteInterfaces(std::string_view ipv4Routes, std::string_view ipv6Routes) {
    std::vector<std::string> out;
    auto add = [&out](const std::string& name) {
        if (name != "lo" && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    };
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line names the columns.
    bool header = true;
    forEachLine(ipv4Routes, [&](std::string_view line) {
        if (std::exchange(header, false)) return;
        const auto f = fieldsOf(line);
        // A default route has both destination and mask zero; the field count is tested first
        // because f[7] must exist. Flags "0003" then pass, while "0201" has the reject bit and is
        // skipped.
        if (f.size() < 8 || f[1] != "00000000" || f[7] != "00000000") return;
        const unsigned long flags = hexValue(f[3]);
        if ((flags & kRouteUp) && !(flags & kRouteReject)) add(f[0]);
    });
    // Destination, prefix length, source, its length, next hop, metric, uses, references, flags, device.
    forEachLine(ipv6Routes, [&](std::string_view line) {
        const auto f = fieldsOf(line);
        if (f.size() < 10 || f[0] != std::string(32, '0') || f[1] != "00") return;
        const unsigned long flags = hexValue(f[8]);
        if ((flags & kRouteUp) && !(flags & kRouteReject)) add(f[9]);
    });
    return out;
}

bool isWireless(const std::string& name, const std::string& sysNet) {
    // The name becomes one component of a path, so names that would lead anywhere but to an entry
    // directly under sysNet are refused.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
    struct stat st {};
    const std::string base = sysNet + "/" + name;
    return ::stat((base + "/wireless").c_str(), &st) == 0 || ::stat((base + "/phy80211").c_str(), &st) == 0;
}

bool wirelessCarriesRoute() {
    // The file texts are temporaries, but the returned names are copies, so the loop does not
    // depend on the texts.
    for (const std::string& name : defaultRouteInterfaces(fileText("/proc/net/route"), fileText("/proc/net/ipv6_route")))
        if (isWireless(name)) return true;
    return false;
}

}  // namespace sys
