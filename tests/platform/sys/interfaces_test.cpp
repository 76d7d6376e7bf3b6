#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sys/Interfaces.h"

namespace {

sys::Interface iface(const char* name, bool up, bool loopback, std::optional<sys::MacAddress> mac,
                     std::vector<std::string> v4 = {}) {
    sys::Interface i;
    i.name = name;
    i.up = up;
    i.loopback = loopback;
    i.mac = mac;
    i.ipv4 = std::move(v4);
    return i;
}

constexpr sys::MacAddress kMacA{0x02, 0x42, 0xAC, 0x11, 0x00, 0x02};
constexpr sys::MacAddress kMacB{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0xFF};

TEST(Interfaces, LoopbackIsListedWithItsAddress) {
    auto all = sys::interfaces();
    auto lo = std::find_if(all.begin(), all.end(), [](auto& i) { return i.name == "lo"; });
    ASSERT_NE(lo, all.end());
    EXPECT_TRUE(lo->up);
    EXPECT_TRUE(lo->loopback);
    EXPECT_GT(lo->index, 0u);
    EXPECT_NE(std::find(lo->ipv4.begin(), lo->ipv4.end(), "127.0.0.1"), lo->ipv4.end());
}

TEST(Interfaces, MacInterfaceIsTheConfiguredOneOrTheFirstUsable) {
    const std::vector<sys::Interface> all = {
        iface("lo", true, true, sys::MacAddress{}),
        iface("tun0", true, false, std::nullopt, {"10.8.0.1"}),
        iface("eth1", false, false, kMacB),
        iface("eth0", true, false, kMacA, {"192.0.2.7"}),
    };
    struct Case { const char* configured; const char* expected; };
    const Case cases[] = {{"", "eth0"},       // first up, non-loopback with a hardware address
                          {"eth1", "eth1"},   // named: taken even when down
                          {"tun0", nullptr},  // no hardware address
                          {"wlan9", nullptr}};
    for (const auto& c : cases) {
        auto found = sys::macInterface(all, c.configured);
        if (!c.expected) {
            EXPECT_FALSE(found) << c.configured;
        } else {
            ASSERT_TRUE(found) << c.configured;
            EXPECT_EQ(found->name, c.expected);
        }
    }
    EXPECT_FALSE(sys::macInterface({iface("lo", true, true, sys::MacAddress{})}, ""));
}

TEST(Interfaces, MacTextAndRoutability) {
    EXPECT_EQ(sys::macText(kMacB), "0A0B0C0D0EFF");
    EXPECT_EQ(sys::macText(std::nullopt), "");
    EXPECT_FALSE(sys::hasRoutableInterface({iface("lo", true, true, std::nullopt, {"127.0.0.1"})}));
    EXPECT_FALSE(sys::hasRoutableInterface({iface("eth0", false, false, kMacA, {"192.0.2.7"})}));
    EXPECT_FALSE(sys::hasRoutableInterface({iface("eth0", true, false, kMacA)}));
    EXPECT_TRUE(sys::hasRoutableInterface({iface("eth0", true, false, kMacA, {"192.0.2.7"})}));
}

}  // namespace
