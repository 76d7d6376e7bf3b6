/*
 * Exercises the network interface queries at two levels. One test reads the running machine and
 * relies only on the loopback interface being there. The others pass in hand-built interface
 * lists, route table texts or a temporary directory tree, so their results do not depend on the
 * host's network. The iface helper builds the list entries, and table-driven cases name the input
 * that failed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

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
    // The kernel numbers interfaces from 1; 0 means no interface.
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
    // With no configured name the list is tried in order: lo is loopback, tun0 has no hardware
    // address, eth1 is down, so eth0 wins.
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
    // Bytes below 0x10 keep their leading zero, so six bytes give twelve upper-case digits.
    EXPECT_EQ(sys::macText(kMacB), "0A0B0C0D0EFF");
    EXPECT_EQ(sys::macText(std::nullopt), "");
    // Each refused list breaks one condition: loopback, down, or no IPv4 address. The last list
    // meets all three.
    EXPECT_FALSE(sys::hasRoutableInterface({iface("lo", true, true, std::nullopt, {"127.0.0.1"})}));
    EXPECT_FALSE(sys::hasRoutableInterface({iface("eth0", false, false, kMacA, {"192.0.2.7"})}));
    EXPECT_FALSE(sys::hasRoutableInterface({iface("eth0", true, false, kMacA)}));
    EXPECT_TRUE(sys::hasRoutableInterface({iface("eth0", true, false, kMacA, {"192.0.2.7"})}));
}

TEST(Interfaces, DefaultRouteInterfacesComeFromTheRouteTables) {
    const std::string v4Head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // An IPv6 row has no header line above it and ends with the interface name, while an IPv4 row
    // begins with it. The row opens with destination and prefix length, then source and its prefix
    // length; all zero means a default route.
    const std::string v6Default = std::string(32, '0') + " 00 " + std::string(32, '0') + " 00 ";
    struct Case {
        const char* what;
        std::string v4, v6;
        std::vector<std::string> expected;
    } cases[] = {
        {"wired default", v4Head + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                                   "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         "", {"eth0"}},
        {"only a subnet route", v4Head + "wlan0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "", {}},
        {"default route down", v4Head + "wlan0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", "", {}},
        {"IPv6 default over wlan0, lo's refusal skipped", v4Head,
         v6Default + "fe800000000000000000000000000001 00000400 00000002 00000000 00000003     wlan0\n" + v6Default +
             std::string(32, '0') + " ffffffff 00000001 00000000 00200200       lo\n",
         {"wlan0"}},
        {"both families, named once", v4Head + "wlan0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         v6Default + "fe800000000000000000000000000001 00000400 00000002 00000000 00000003     wlan0\n", {"wlan0"}},
        {"nothing readable", "", "garbage\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(sys::defaultRouteInterfaces(c.v4, c.v6), c.expected) << c.what;
}

TEST(Interfaces, WirelessIsWhatTheKernelMarksSo) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qor-sysnet-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so root may be copied from tmpl only after this
    // call.
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    const std::string root = tmpl;
    // mkdir creates one level at a time, so each parent comes before its child.
    for (const char* dir : {"/eth0", "/wlan0", "/wlan0/wireless", "/wlp2s0", "/wlp2s0/phy80211"})
        ASSERT_EQ(::mkdir((root + dir).c_str(), 0755), 0);
    EXPECT_FALSE(sys::isWireless("eth0", root));
    EXPECT_TRUE(sys::isWireless("wlan0", root));
    EXPECT_TRUE(sys::isWireless("wlp2s0", root));
    EXPECT_FALSE(sys::isWireless("missing", root));
    // This name leads out of root and back to the real wlan0 folder, which has a wireless entry.
    // The answer must still be false, so a name that is a path is refused and not followed.
    EXPECT_FALSE(sys::isWireless("../" + root.substr(root.rfind('/') + 1) + "/wlan0", root));
    std::filesystem::remove_all(root);
}

}  // namespace
