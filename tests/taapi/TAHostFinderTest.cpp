// The host finder's figures and searches, the "connect.cfg" fallback and the redirect query on
// loopback.
#include "taapi/TAHostFinder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "taapi/TACluster.h"
#include "tests/peers/skep/RedirectServer.h"
#include "tests/taapi/JobTestFamily.h"

namespace {

TEST(TAHostFinderFigures, WantAckNum) {
    // Sites and wanted answers are paired by index. With one or two sites every answer is wanted;
    // after that the share falls, from 3 of 5 to 18 of 100.
    const int sites[] = {1, 2, 5, 10, 30, 100};
    const int wanted[] = {1, 2, 3, 5, 10, 18};
    for (size_t i = 0; i < std::size(sites); ++i) EXPECT_EQ(CTAHostFinder::AckNumFor(sites[i]), wanted[i]) << sites[i];
}

TEST(TAHostFinderFigures, Metric) {
    struct Case {
        // The weight packs several figures into its bytes, b0 being the lowest. In 0x320000 the
        // byte b2 is 0x32 = 50 and turns 320 into 160; in 0x1400 the byte b1 is 0x14 = 20. D in
        // the notes below is delay plus backDelay, so 30 and 20 give 50.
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
        // The expected metrics all differ, so the one printed on a failure identifies its row.
        EXPECT_EQ(CTAHostFinder::MetricOf(c.weight, c.current, c.maximum, c.delay, c.backDelay), c.metric) << c.metric;
    }
}

TEST(TAHostFinderFigures, ConnectCfgChoice) {
    taapi_test::TempDir dir;
    // Replaces the file each time. The temporary stream is closed at the end of its statement, so
    // the text is on disk before the path is handed to the reader.
    auto write = [&](const std::string& text) {
        std::ofstream(dir / "connect.cfg") << text;
        return dir / "connect.cfg";
    };
    std::string host;
    uint16_t port = 0;
    // The second host has no port line on purpose, to bring out the default.
    const std::string hosts =
        "IPAddress01=10.0.0.1\nPort01=7001\nIPAddress02=10.0.0.2\nIPAddress03=10.0.0.3\nPort03=7003\n";
    // PrimaryHost counts from 0 while the keys count from 01, so 1 selects IPAddress02.
    ASSERT_TRUE(TAReadConnectCfg(write("[HQHOST]\nHostNum=3\nPrimaryHost=1\n" + hosts), &host, &port));
    EXPECT_EQ(host, "10.0.0.2");
    EXPECT_EQ(port, 7709);  // the default port
    std::set<std::string> seen;
    // With an even choice among three hosts, the chance that 60 draws miss one of them is below
    // one in a billion.
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(TAReadConnectCfg(write("[HQHOST]\nHostNum=3\nPrimaryHost=5\n" + hosts), &host, &port));
        seen.insert(host);
    }
    EXPECT_EQ(seen.size(), 3u);  // a primary past the list: any of the three
    // HostNum decides: with 0 the addresses that follow are not used.
    EXPECT_FALSE(TAReadConnectCfg(write("[HQHOST]\nHostNum=0\n" + hosts), &host, &port));
    EXPECT_FALSE(TAReadConnectCfg(dir / "missing.cfg", &host, &port));
}

// A finder's search over loopback servers that answer the test family's probe.
class TAHostFinderSearch : public taapi_test::EngineJobTest {
protected:
    // Starts a server per entry; each host gets the weight given beside it.
    void AddServer(std::unique_ptr<peers::SkepFamilyServer> s, int32_t weight = 0) {
        ASSERT_TRUE(s->Start());
        // Numbers start at 1, while Search returns an index from 0. Servers and hosts are added
        // together, so the order of the calls in a test gives the index it expects.
        CTAHost* host = hosts.AddHost(static_cast<int>(hosts.m_hosts.size()) + 1);
        host->m_strAddr = "127.0.0.1";
        // Read after Start, when the server has its port.
        host->m_wPort = s->Port();
        host->m_nWeightFactor = weight;
        servers.push_back(std::move(s));
    }
    // The reference stays valid when more servers are added, because the vector moves the pointers
    // and not the servers.
    peers::SkepFamilyServer& Balance(const std::string& load, int delayMs = 0, int32_t weight = 0) {
        auto s = std::make_unique<peers::SkepFamilyServer>(peers::SkepFamily::F11);
        taapi_test::AnswerBalance(*s, load, delayMs);
        AddServer(std::move(s), weight);
        return *servers.back();
    }
    // Runs one search; the finder is kept for its records until the test ends.
    int Search() {
        // Meant for one call per test: TearDown destroys the finder held here and knows of no
        // earlier one.
        finder = new CTAHostFinder();
        finder->Init(engine, client, &hosts);
        TClibStr trace;
        return finder->FindNearSite(trace);
    }
    void TearDown() override {
        // The finder goes first, while the servers and the host list it was given still exist.
        if (finder) finder->SafeDestroy();
        for (auto& s : servers) s->Stop();
    }

    CTACluster hosts;
    std::vector<std::unique_ptr<peers::SkepFamilyServer>> servers;
    CTAHostFinder* finder = nullptr;
};

TEST_F(TAHostFinderSearch, TheLowestMetricWins) {
    StartEngine();
    Balance("95/100");      // load 95: 285 and more
    Balance("50/100");      // about 50
    Balance("10/100", 200); // a delay over 80: 2 x 10 + 8 x 20 and more
    // The least loaded host loses through its delay, so load alone does not decide.
    EXPECT_EQ(Search(), 1);
    const FINDINFO* f = finder->m_aFindInfos;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f[i].bFound, 1) << i;
        EXPECT_EQ(f[i].nMax, 100) << i;
    }
    EXPECT_EQ(f[0].nCur, 95);
    // A load of 95 counts three times, 285, before any delay is added.
    EXPECT_GE(f[0].nMetric, 285);
    EXPECT_LT(f[1].nMetric, 180);
    EXPECT_GE(f[2].nDelay, 200);
    // With the delay over 80 the load counts twice: 2 x 10 plus 8 for every 10 ms of 200 gives
    // 180. Real delays come out a little higher, hence the lower bound.
    EXPECT_GE(f[2].nMetric, 180);
    // One search sends one probe to each host, without repeats.
    for (auto& s : servers) {
        auto requests = s->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].cmd, taapi_test::kBalanceRequest);
        EXPECT_EQ(requests[0].body, "probe");
    }
    EXPECT_NE(log().find("DoDetectSiteFactor::1,127.0.0.1"), std::string::npos);
}

// Without its bonus the second host would have at least 3 x 95 = 285 and lose to about 50.
TEST_F(TAHostFinderSearch, WeightBonusOutweighsLoad) {
    StartEngine();
    Balance("50/100");
    Balance("95/100", 0, 0xC8);  // a bonus of 200 counts as 100: metric 0
    EXPECT_EQ(Search(), 1);
    EXPECT_EQ(finder->m_aFindInfos[1].nMetric, 0);
}

TEST_F(TAHostFinderSearch, BadAnswersFailTheirSiteOnly) {
    using peers::SkepFamilyServer;
    using peers::SkepPacket;
    StartEngine();
    // One server per handler, added in the order written, so the numbers in the notes below are
    // also the indexes into the finder's records.
    auto scripted = [&](std::function<void(SkepFamilyServer::Conn&, const SkepPacket&)> handler) {
        auto s = std::make_unique<SkepFamilyServer>(peers::SkepFamily::F11);
        s->On(taapi_test::kBalanceRequest, std::move(handler));
        AddServer(std::move(s));
    };
    scripted([](SkepFamilyServer::Conn& c, const SkepPacket& r) {  // 0: enciphered
        // Starts from a copy of the request, so the fields not changed here match what the finder
        // sent.
        SkepPacket a = r;
        a.crypt = 2;
        a.body = "5/100";
        c.Raw(peers::EncodeSkepAnswer(peers::SkepFamily::F11, a, c.Keys()));
    });
    scripted([](SkepFamilyServer::Conn& c, const SkepPacket&) {  // 1: claims more than the buffer
        std::string head(14, '\0');
        head[0] = 11;
        head[5] = static_cast<char>(255);
        head[6] = head[7] = static_cast<char>(0xFF);
        head[13] = 100;
        // Only the head is sent and no body follows, so the site has to fail on the size claimed.
        c.Raw(head);
    });
    scripted([](SkepFamilyServer::Conn& c, const SkepPacket&) { c.Close(); });  // 2: hangs up
    scripted([](SkepFamilyServer::Conn& c, const SkepPacket& r) { c.Answer(r, "busy"); });  // 3: unreadable
    scripted([](SkepFamilyServer::Conn& c, const SkepPacket& r) {  // 4: deflated, the only good one
        SkepPacket a = r;
        a.compress = 3;
        // The spaces give the packer something to shrink, and the reader must still find 20 and
        // 100 in front of them.
        a.body = "20/100" + std::string(200, ' ');
        c.Raw(peers::EncodeSkepAnswer(peers::SkepFamily::F11, a, c.Keys()));
    });
    EXPECT_EQ(Search(), 4);
    const FINDINFO* f = finder->m_aFindInfos;
    // Sites 0 and 1 share the number 21019; the status text separates a failed unpacking from a
    // failed receive.
    EXPECT_EQ(f[0].nErrno, 21019);
    EXPECT_STREQ(f[0].szStatus, "解包失败");
    EXPECT_EQ(f[1].nErrno, 21019);
    EXPECT_STREQ(f[1].szStatus, "查找最快主站接收失败,21019");
    // The error number for a dropped link is not fixed here, so only a nonzero value and the start
    // of the text are checked.
    EXPECT_NE(f[2].nErrno, 0);
    EXPECT_EQ(std::string(f[2].szStatus).rfind("查找最快主站接收失败,", 0), 0u);
    // "busy" arrives intact but is not a pair of load figures, which is reported as an unsupported
    // protocol.
    EXPECT_EQ(f[3].nErrno, 21000);
    EXPECT_STREQ(f[3].szStatus, "协议不支持");
    EXPECT_EQ(f[4].nErrno, 0);
    EXPECT_EQ(f[4].nCur, 20);
    EXPECT_EQ(f[4].nMax, 100);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i].bFound, 0) << i;
}

TEST_F(TAHostFinderSearch, Family14Probe) {
    StartEngine();
    auto s = std::make_unique<peers::SkepFamilyServer>(peers::SkepFamily::F14);
    taapi_test::AnswerBalance(*s, "30/60");
    AddServer(std::move(s));
    // Search() is not used because the family has to be set between Init and the search. The
    // finder is still kept in the member, so TearDown destroys it.
    finder = new CTAHostFinder();
    finder->Init(engine, client, &hosts);
    finder->m_nFamily = TAFAMILY_14;
    finder->m_nHeadVersion = 14;
    TClibStr trace;
    EXPECT_EQ(finder->FindNearSite(trace), 0) << trace.GetString();
    EXPECT_EQ(finder->m_aFindInfos[0].nCur, 30);
    EXPECT_EQ(finder->m_aFindInfos[0].nMax, 60);
    EXPECT_EQ(servers[0]->Requests().at(0).cmd, taapi_test::kBalanceRequest);
}

class TAHostRedirectTest : public taapi_test::EngineJobTest {};

TEST_F(TAHostRedirectTest, AnswerKinds) {
    StartEngine();
    peers::RedirectServer redirect;
    ASSERT_TRUE(redirect.Start());
    IPADDR16 address{};
    // Starts at 1, a value that neither answer gives, so the checks show that the port was really
    // written.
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
    // An answer with an address alone sets the port to 0 and does not leave the 7711 of the call
    // before.
    EXPECT_EQ(port, 0);

    redirect.kind = 12;
    EXPECT_FALSE(QueryHostRedirect(engine, client, "127.0.0.1", redirect.Port(), &address, &port));
    // The answer of kind 12 was refused by the client, yet its request still counts, which makes
    // three.
    EXPECT_EQ(redirect.requests.load(), 3);
    EXPECT_EQ(redirect.malformed.load(), 0);
    // With the server gone the query has to return false as well.
    redirect.Stop();
    EXPECT_FALSE(QueryHostRedirect(engine, client, "127.0.0.1", redirect.Port(), &address, &port));
}

}  // namespace
