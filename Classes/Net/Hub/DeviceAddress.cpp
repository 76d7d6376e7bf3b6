/*
 * Finds the hardware address of a network interface and the IPv4 address of the device's own local
 * name. The hardware address comes either straight from the system's interface list, for a name
 * the caller gives, or through the platform layer for the configured interface. The IPv4 lookup
 * asks a resolver for "<host>.local" on a separate thread and waits only for a limited time.
 * Failures come back as false, an empty string, an empty optional or 0, depending on the return
 * type.
 */
#include "Classes/Net/Hub/DeviceAddress.h"

#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/foundation/Thread.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Device.h"
#include "platform/sys/Interfaces.h"
#include "platform/sys/Settings.h"

namespace device_address {

// `out` is written only when a matching entry is found, so on false it keeps its former content.
bool getMacAddress(uint8_t out[6], const std::string& interfaceName) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // The system lists an interface once per address, and an entry may have no address at all,
        // so the pointer is tested before its family is read.
        if (a->ifa_addr == nullptr || a->ifa_name == nullptr || interfaceName != a->ifa_name) continue;
        if (a->ifa_addr->sa_family != AF_PACKET) continue;  // the link-level entry
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        // Loopback and tunnel interfaces also have link-level entries; the type and length tests
        // leave only six-byte Ethernet addresses.
        if (ll->sll_hatype != ARPHRD_ETHER || ll->sll_halen != 6) continue;
        std::memcpy(out, ll->sll_addr, 6);
        found = true;
    }
    freeifaddrs(list);
    return found;
}

std::string getMacAddressText(const std::string& interfaceName) {
    uint8_t mac[6];
    if (!getMacAddress(mac, interfaceName)) return {};
    // Twelve hex digits and the terminating zero: bytes 0A 1B 2C 3D 4E 5F give "0A1B2C3D4E5F".
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// An empty setting counts as unset and falls back to the device's default interface.
std::string configuredInterface() {
    const std::string named = sys::Settings::shared().text("Device.net_interface", "");
    return named.empty() ? sys::device().macInterface : named;
}

bool getMacAddress(uint8_t out[6]) {
    auto chosen = sys::macInterface(sys::interfaces(), configuredInterface());
    // An interface can be chosen and still have no hardware address, so both are tested before the
    // copy.
    if (!chosen || !chosen->mac) return false;
    std::memcpy(out, chosen->mac->data(), 6);
    return true;
}

std::string getMacAddressText() {
    auto chosen = sys::macInterface(sys::interfaces(), configuredInterface());
    return chosen ? sys::macText(chosen->mac) : std::string();
}

std::optional<uint32_t> systemResolve(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return std::nullopt;
    std::optional<uint32_t> address;
    // Only the first result is used, and its value is copied out before the list is freed.
    if (result->ai_addr != nullptr && result->ai_family == AF_INET)
        address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return address;
}

uint32_t deviceIPAdress2ul(const Resolver& resolve, double boundSeconds) {
    char host[256] = {};
    // The buffer is zeroed and one byte larger than the limit passed, so a truncated name still
    // ends in a zero.
    if (gethostname(host, 255) != 0) return 0;
    // "%s.local" within 256 bytes, as the system's own lookup of the local name is bounded.
    std::string name = std::string(host) + ".local";
    if (name.size() > 255) name.resize(255);
    if (!resolve) return 0;
    // The lookup runs on its own thread: a multicast-DNS lookup that never answers would otherwise
    // hold the caller (the launch's version step) for as long as the system resolver likes. The
    // state is shared, so a lookup that answers after the bound writes into nothing anyone reads.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable_any answered;
        bool done = false;
        std::optional<uint32_t> address;
    };
    auto lookup = std::make_shared<Lookup>();
    // The resolver and the name are captured by copy because the thread may outlive this call. The
    // lookup runs before the mutex is taken, so a slow one cannot keep the waiting caller from
    // timing out.
    ns::Thread::detach("local-name", [lookup, resolve, name] {
        auto address = resolve(name);
        std::lock_guard lock(lookup->mutex);
        lookup->address = address;
        lookup->done = true;
        lookup->answered.notify_all();
    });
    std::unique_lock lock(lookup->mutex);
    // Testing `done` covers an answer that arrives before the wait begins, as well as spurious
    // wake-ups.
    if (!sys::clock().waitFor(lookup->answered, lock, boundSeconds, [&] { return lookup->done; })) return 0;
    // A lookup that finished without an address gives 0, the same as a timeout.
    return lookup->address.value_or(0);
}

}  // namespace device_address
