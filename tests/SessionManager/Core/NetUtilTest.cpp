/*
 * Pins down the Base64 helpers at their edges, including padding and malformed input, and the
 * rules that decide whether a network counts as IPv6-only.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "SessionManager/Core/NetUtil.h"

using namespace qor::mobile;

TEST(NetUtil, Base64KeepsPaddingAsZeroBytes) {
    // 0xFB is 11111011: the first six bits, 62, give "+", and the remaining 11 filled up with
    // zeros, 48, gives "w".
    const unsigned char one[] = {0xFB};
    auto text = Base64EncodeToNew(one, 1);
    EXPECT_STREQ(text.get(), "+w==");
    size_t length = 0;
    auto back = Base64DecodeToNew(text.get(), &length);
    // Padding counts towards the length, so one encoded byte comes back as three.
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(back[0], 0xFB);
    EXPECT_EQ(back[1], 0);
    EXPECT_EQ(back[2], 0);

    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}};
    for (const auto& c : cases) {
        auto e = Base64EncodeToNew(reinterpret_cast<const unsigned char*>(c.plain), std::strlen(c.plain));
        EXPECT_STREQ(e.get(), c.encoded);
    }
    EXPECT_EQ(Base64EncodeToNew(nullptr, 3), nullptr);
    // A trailing partial group is ignored; characters outside the alphabet decode as 0.
    auto partial = Base64DecodeToNew("YWJjZA", &length);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(partial.get(), "abc", 3), 0);
    auto odd = Base64DecodeToNew("!!!!", &length);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(odd[0] | odd[1] | odd[2], 0);
    Base64DecodeToNew("abc", &length);
    // Less than one group of four decodes to nothing.
    EXPECT_EQ(length, 0u);
}

TEST(NetUtil, Ipv6OnlyNeedsAnIpv6NameServerAndAGlobalAddress) {
    // A link-local address doesn't count, even on a watched interface.
    EXPECT_FALSE(IsGlobalIPv6OnWatchedInterface("en0", "fe80::1"));
    EXPECT_TRUE(IsGlobalIPv6OnWatchedInterface("en0", "2001:db8::1"));
    EXPECT_TRUE(IsGlobalIPv6OnWatchedInterface("pdp_ip0", "2001:db8::1"));
    // The same address passes on en0, so here the interface name decides.
    EXPECT_FALSE(IsGlobalIPv6OnWatchedInterface("eth7", "2001:db8::1"));
    EXPECT_FALSE(IsGlobalIPv6OnWatchedInterface("en0", ""));

    // Static, because a lambda turned into a function pointer can't capture a local.
    static int asked = 0;
    auto yes = +[]() {
        ++asked;
        return true;
    };
    EXPECT_FALSE(IsIPv6OnlyNameServers("10.0.0.1\n8.8.8.8\n", yes));
    EXPECT_EQ(asked, 0);  // IPv4-only servers: the interfaces are not looked at
    EXPECT_TRUE(IsIPv6OnlyNameServers("2001:db8::53\n", yes));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ResolveHostAddress("127.0.0.1"), "127.0.0.1");
}
