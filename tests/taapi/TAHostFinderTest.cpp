// The host finder's figures, the "connect.cfg" fallback and the redirect query on loopback.
#include "taapi/TAHostFinder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "tests/peers/skep/RedirectServer.h"
#include "tests/taapi/JobTestFamily.h"

namespace {

TEST(TAHostFinderFigures, WantAckNum) {
    const int sites[] = {1, 2, 5, 10, 30, 100};
    const int wanted[] = {1, 2, 3, 5, 10, 18};
    for (size_t i = 0; i < std::size(sites); ++i) EXPECT_EQ(CTAHostFinder::WantAckNum(sites[i]), wanted[i]) << sites[i];
}

TEST(TAHostFinderFigures, Metric) {
    struct Case {
        uint32_t weight, current, maximum, delay, backDelay, metric;
    } cases[] = {
        {0, 95, 100, 30, 20, 320},        // load 95, D 50: 3 x 95 + 35
        {0, 50, 0, 20, 0, 18},            // no maximum: load 0
        {0, 50, 100, 100, 0, 180},        // D over 80: 2 x 50 + 80
        {0x320000, 95, 100, 30, 20, 160}, // b2 50 halves
        {0xC8, 95, 100, 30, 20, 0},       // b0 200 counts as 100
        {0x1400, 50, 100, 20, 0, 50},     // 20 ms allowed: no delay left
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CTAHostFinder::Metric(c.weight, c.current, c.maximum, c.delay, c.backDelay), c.metric) << c.metric;
    }
}

TEST(TAHostFinderFigures, ConnectCfgChoice) {
    taapi_test::TempDir dir;
    auto write = [&](const std::string& text) {
        std::ofstream(dir / "connect.cfg") << text;
        return dir / "connect.cfg";
    };
    std::string host;
    uint16_t port = 0;
    const std::string hosts =
        "IPAddress01=10.0.0.1\nPort01=7001\nIPAddress02=10.0.0.2\nIPAddress03=10.0.0.3\nPort03=7003\n";
    ASSERT_TRUE(TAReadConnectCfg(write("[HQHOST]\nHostNum=3\nPrimaryHost=1\n" + hosts), &host, &port));
    EXPECT_EQ(host, "10.0.0.2");
    EXPECT_EQ(port, 7709);  // the default port
    std::set<std::string> seen;
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(TAReadConnectCfg(write("[HQHOST]\nHostNum=3\nPrimaryHost=5\n" + hosts), &host, &port));
        seen.insert(host);
    }
    EXPECT_EQ(seen.size(), 3u);  // a primary past the list: any of the three
    EXPECT_FALSE(TAReadConnectCfg(write("[HQHOST]\nHostNum=0\n" + hosts), &host, &port));
    EXPECT_FALSE(TAReadConnectCfg(dir / "missing.cfg", &host, &port));
}

class TAHostRedirectTest : public taapi_test::EngineJobTest {};

TEST_F(TAHostRedirectTest, AnswerKinds) {
    StartEngine();
    peers::RedirectServer redirect;
    ASSERT_TRUE(redirect.Start());
    IPADDR16 address{};
    uint16_t port = 1;
    ASSERT_TRUE(QueryHostRedirect(engine, client, "127.0.0.1", redirect.Port(), &address, &port));
    char text[64];
    clibFormatIPAddr(address, text, sizeof(text));
    EXPECT_STREQ(text, "10.20.30.40");
    EXPECT_EQ(port, 7711);

    redirect.kind = 34;
    redirect.body = "10.9.8.7";
    ASSERT_TRUE(QueryHostRedirect(engine, client, "127.0.0.1", redirect.Port(), &address, &port));
    clibFormatIPAddr(address, text, sizeof(text));
    EXPECT_STREQ(text, "10.9.8.7");
    EXPECT_EQ(port, 0);

    redirect.kind = 12;
    EXPECT_FALSE(QueryHostRedirect(engine, client, "127.0.0.1", redirect.Port(), &address, &port));
    EXPECT_EQ(redirect.requests.load(), 3);
    EXPECT_EQ(redirect.malformed.load(), 0);
    redirect.Stop();
    EXPECT_FALSE(QueryHostRedirect(engine, client, "127.0.0.1", redirect.Port(), &address, &port));
}

}  // namespace
