/*
 * Checks the text, binary and socket forms of IP addresses, and the MAC address helpers. One type,
 * IPADDR16, carries both families, so most tests parse a text into it and then format, compare or
 * convert the result. Plain 32-bit IPv4 values are compared with inet_addr and so are in network
 * byte order. Text that cannot be parsed gives a zero value instead of an error.
 */
#include "clib/IPAddr.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

namespace {

std::string format(const IPADDR16& a) {
    char out[64];
    clibFormatIPAddr(a, out, sizeof out);
    return out;
}

TEST(IPAddr, ParseAndFormatBothFamilies) {
    struct Case {
        const char* text;
        const char* formatted;
    } cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"2001:db8::1", "2001:db8::1"},
        {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},  // first of equal runs
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
        {"fe80::", "fe80::"},
        {"::ffff:10.0.0.1", "::ffff:a00:1"},
        {"::1.2.3.4", "1.2.3.4"},
        {"1.2.3", "0.0.0.0"},
        {"1.2.3.256", "0.0.0.0"},
        {"1::2::3", "0.0.0.0"},
        {"nonsense", "0.0.0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.formatted, format(clibParseIPAddr(c.text))) << c.text;
    IPADDR16 v4 = clibParseIPAddr("10.1.2.3");
    EXPECT_TRUE(clibIsIPv4Addr(v4));
    EXPECT_EQ(inet_addr("10.1.2.3"), clibIPAddrToIPv4(v4));
    // The low 32 bits are 0:1, but the group 1 above them makes this an IPv6 address, so there is
    // no IPv4 value to return.
    EXPECT_EQ(0u, clibIPAddrToIPv4(clibParseIPAddr("::1:0:0:1")));
    EXPECT_EQ(0, clibCompareIPAddr(v4, clibIPv4ToIPAddr(inet_addr("10.1.2.3"))));
    EXPECT_LT(clibCompareIPAddr(v4, clibParseIPAddr("10.1.2.4")), 0);
    EXPECT_TRUE(clibIsIPv6Text("::1"));
    EXPECT_FALSE(clibIsIPv6Text(nullptr));
    // A null text counts as IPv4, not as IPv6.
    EXPECT_TRUE(clibIsIPv4Text(nullptr));
    EXPECT_FALSE(clibIsIPv4Text("localhost"));
}

TEST(IPAddr, IPv4TextNeedsFourParts) {
    EXPECT_EQ(inet_addr("127.0.0.1"), clibParseIPv4("127.0.0.1"));
    for (const char* bad : {"127.0.1", "127.0.0.1.5", "1..2.3", "a.b.c.d", "1.2.3.4 ", "", "0001.2.3.4"})
        EXPECT_EQ(0u, clibParseIPv4(bad)) << bad;
    // Sixteen bytes hold the longest dotted text, 15 characters, and its terminator.
    char out[16];
    clibFormatIPv4(inet_addr("1.22.133.244"), out, sizeof out);
    EXPECT_STREQ("1.22.133.244", out);
}

// The rows sit on the edges of the ranges: 172.16 to 172.31 is private and its neighbours are not,
// fe80 to febf is link-local while fec0 counts as public. A last part of 255 is refused, and a
// mapped address is judged by the IPv4 address inside it.
TEST(IPAddr, PublicAddresses) {
    struct Case {
        const char* text;
        bool isPublic;
    } cases[] = {
        {"8.8.8.8", true},        {"0.0.0.0", false},       {"10.9.9.9", false},
        {"127.0.0.1", false},     {"169.1.1.1", false},     {"172.15.0.1", true},
        {"172.16.0.1", false},    {"172.31.255.1", false},  {"172.32.0.1", true},
        {"192.168.0.1", false},   {"192.169.0.1", true},    {"8.8.8.255", false},
        {"2001:db8::1", true},    {"::1", false},           {"::", false},
        {"fe80::1", false},       {"febf::1", false},       {"fec0::1", true},
        {"fc00::1", false},       {"fdff::1", false},       {"::ffff:127.0.0.1", false},
        {"::ffff:8.8.8.8", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.isPublic, clibIsPublicIPAddr(clibParseIPAddr(c.text)) != FALSE) << c.text;
}

TEST(IPAddr, SocketAddressesBothWays) {
    // sockaddr_in6 is the larger of the two structures, so the same storage serves both families.
    sockaddr_in6 storage{};
    auto* sa = reinterpret_cast<sockaddr*>(&storage);
    int len = 0;
    IPADDR16 v4 = clibParseIPAddr("127.0.0.1");
    // AF_UNSPEC lets the address choose the family; an IPv4 one gives the 16-byte sockaddr_in.
    ASSERT_TRUE(clibMakeSockAddr(v4, 8080, AF_UNSPEC, sa, &len));
    EXPECT_EQ(16, len);
    EXPECT_EQ(8080, clibSockAddrGetPort(sa));
    EXPECT_EQ(inet_addr("127.0.0.1"), clibSockAddrGetIPv4(sa));
    EXPECT_EQ(0, clibCompareIPAddr(v4, clibSockAddrToIPAddr(sa)));

    ASSERT_TRUE(clibMakeSockAddr(v4, 80, AF_INET6, sa, &len));
    EXPECT_EQ(28, len);
    EXPECT_EQ("::ffff:7f00:1", format(clibSockAddrToIPAddr(sa)));

    IPADDR16 v6 = clibParseIPAddr("2001::1:2");
    // An IPv6 address has no IPv4 form, so the request for AF_INET fails.
    EXPECT_FALSE(clibMakeSockAddr(v6, 80, AF_INET, sa, &len));
    ASSERT_TRUE(clibMakeSockAddr(v6, 443, AF_UNSPEC, sa, &len));
    EXPECT_EQ(443, clibSockAddrGetPort(sa));
    EXPECT_EQ(0, clibCompareIPAddr(v6, clibSockAddrToIPAddr(sa)));
    EXPECT_EQ(0u, clibSockAddrGetIPv4(sa));

    IPADDR16 copy{};
    clibCopyIPAddr(v6, &copy);
    EXPECT_EQ(0, clibCompareIPAddr(v6, copy));
    DWORD d = 0;
    const BYTE four[4] = {1, 2, 3, 4};
    EXPECT_EQ(inet_addr("1.2.3.4"), clibCopyIPv4(four, &d));
    EXPECT_EQ(d, inet_addr("1.2.3.4"));
}

TEST(IPAddr, MacAddresses) {
    // The first byte of the text is the highest of the 48 bits; colons, dashes or no separators at
    // all are accepted.
    EXPECT_EQ(0xAABBCCDDEEFFULL, clibParseMac("aa:bb:cc:dd:ee:ff"));
    EXPECT_EQ(0x001122334455ULL, clibParseMac("00-11-22-33-44-55"));
    EXPECT_EQ(0x001122334455ULL, clibParseMac("001122334455"));
    for (const char* bad : {"00112233445", "0011223344556", "00:11:22:33:44:gg", ""})
        EXPECT_EQ(0u, clibParseMac(bad)) << bad;
    char out[16];
    EXPECT_EQ(12, clibFormatMac(0x0A0B0C0D0E0FULL, out, sizeof out));
    EXPECT_STREQ("0A0B0C0D0E0F", out);
    // 0xFF, then the given byte 0x3C, then the address in reading order: 0A 00 00 01.
    EXPECT_EQ(0xFF3C0A000001ULL, clibMakeMacFromIPv4(inet_addr("10.0.0.1"), 0x3C));
    UINT64 a = clibMakeRandomMac(), b = clibMakeRandomMac();
    // The shift leaves the top 16 of the 48 bits, which are fixed; two results can differ only in
    // the lower 32.
    EXPECT_EQ(0xFFE0ULL, a >> 32);
    EXPECT_NE(a, b);
}

}  // namespace
