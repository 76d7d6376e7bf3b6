/*
 * Checks address parsing, name lookup and the reading of resolver configuration text. Lookups use
 * numeric hosts only, so no name server is asked.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>

#include "platform/sys/Resolver.h"

namespace {

TEST(Resolver, NumericAddressesRoundTrip) {
    struct Case { const char* text; int family; };
    // An octet above 255, a host name and an empty text all come back as AF_UNSPEC; "localhost" is
    // not looked up. Such a result has length 0 and no host text.
    const Case cases[] = {{"127.0.0.1", AF_INET}, {"::1", AF_INET6},
                          {"64:ff9b::c000:207", AF_INET6}, {"256.1.1.1", AF_UNSPEC},
                          {"localhost", AF_UNSPEC}, {"", AF_UNSPEC}};
    for (const auto& c : cases) {
        auto ss = sys::numericAddress(c.text, 8080);
        EXPECT_EQ(ss.ss_family, c.family) << c.text;
        if (c.family == AF_UNSPEC) {
            EXPECT_EQ(sys::addressLength(ss), 0u);
            EXPECT_EQ(sys::numericHost(ss), "");
            continue;
        }
        EXPECT_EQ(sys::numericHost(ss), c.text);
        EXPECT_EQ(sys::port(ss), 8080);
        EXPECT_EQ(sys::addressLength(ss),
                  c.family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    }
}

TEST(Resolver, ResolvesLiteralsAndReportsFailures) {
    // Naming the socket type keeps the list to one entry; without it the same address could come
    // back once per type.
    auto v4 = sys::resolve("127.0.0.1", uint16_t{443}, AF_UNSPEC, SOCK_STREAM, AI_NUMERICHOST);
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(sys::numericHost(v4[0]), "127.0.0.1");
    EXPECT_EQ(sys::port(v4[0]), 443);

    auto service = sys::resolve("::1", "http", AF_INET6, SOCK_STREAM, AI_NUMERICHOST);
    ASSERT_FALSE(service.empty());
    EXPECT_EQ(sys::port(service[0]), 80);

    int error = 0;
    EXPECT_TRUE(sys::resolve("not an address", uint16_t{1}, AF_UNSPEC, SOCK_STREAM, AI_NUMERICHOST,
                             &error)
                    .empty());
    EXPECT_NE(error, 0);
}

TEST(Resolver, NameServerLines) {
    const char* conf = "# generated\n"
                       "search example.test\n"
                       "nameserver 192.0.2.53\n"
                       "  nameserver\t2001:db8::53 # second\n"
                       "nameservers 192.0.2.1\n"
                       "nameserver\n"
                       ";nameserver 192.0.2.2\n"
                       "nameserver 192.0.2.54";
    // Leading blanks, a tab separator, a trailing comment and a missing final newline are
    // accepted. The longer word "nameservers", a line without an address and a line starting with
    // a semicolon add nothing. File order is kept.
    EXPECT_EQ(sys::parseNameServers(conf),
              (std::vector<std::string>{"192.0.2.53", "2001:db8::53", "192.0.2.54"}));
    EXPECT_TRUE(sys::parseNameServers("").empty());
}

}  // namespace
