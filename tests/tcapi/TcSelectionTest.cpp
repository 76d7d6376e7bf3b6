// Server selection: the answer counts and both score formulas with their published values, the
// load answers, the wait for enough usable servers, the reconnection's server, the report, and a
// threaded search among load servers with scripted delays and loads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "clib/TClibStr.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcConnectAttempts.h"
#include "tcapi/TcSiteFinder.h"
#include "tests/peers/skep/TcServer.h"

namespace {

using peers::SkepPacket;
using peers::TcServer;
using peers::TcU32;

// The expected counts follow half the sites rounded up, 7 giving 4, but 17 stops at 8 instead of
// 9. From 18 on they follow a third, so 18 needs just 6, and 57 stays at 18 where a third would be
// 19. The table covers both sides of the drop at 18 and of the upper cap.
TEST(TcSelection, AnswersWaitedForBySiteCount) {
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {5, 3}, {7, 4}, {8, 4},
                                         {17, 8}, {18, 6}, {56, 18}, {57, 18}, {60, 18}};
    for (const auto& [sites, wanted] : cases) EXPECT_EQ(CTcSiteFinder::AckNumFor(sites), wanted) << sites;
}

// In the expected values p is the load in percent and x a tenth of the delay d. The first case has
// d = 100 + 20 = 120 and p = 50, giving 2p + 8x = 100 + 96 = 196, a middle formula beside the two
// named below.
TEST(TcSelection, BothScoreFormulas) {
    // The site finder chooses its base formula by the delay.
    EXPECT_EQ(CTcSiteFinder::ScoreByDelay(0, 100, 20, 50, 100), 196u);
    // The weights are packed into one number. The low byte takes 50 percent off 196, leaving 98,
    // and the 20 from bit 16 up is then subtracted, which gives 78.
    EXPECT_EQ(CTcSiteFinder::ScoreByDelay(50 | (20 << 16), 100, 20, 50, 100), 78u);
    EXPECT_EQ(CTcSiteFinder::ScoreByDelay(0, 50, 0, 50, 100), 95u);         // d 50: p + 9x
    EXPECT_EQ(CTcSiteFinder::ScoreByDelay(0, 50, 0, 95, 100), 320u);        // p above 90: 3p + 7x
    // The initial delay sits in bits 8 to 15 and comes off the sum: 100 + 20 - 30 = 90, so 2p + 8x
    // = 100 + 72 = 172.
    EXPECT_EQ(CTcSiteFinder::ScoreByDelay(30 << 8, 100, 20, 50, 100), 172u);  // initial delay 30: d 90
    EXPECT_EQ(CTcSiteFinder::ScoreByDelay(0, 0, 0, 7, 0), 2100u);           // MAX 0 counts as 1: p 700

    // The connection step chooses it by the load.
    EXPECT_EQ(CTcConnectAttempts::ScoreByLoad(0, 120, 100, 85, 100), 346u);
    // Unweighted, the line above has d = 120 + 100 = 220 and p = 85, so 170 + 176 = 346. A full
    // weight takes the whole score away, and 150 must not push the unsigned result below zero.
    EXPECT_EQ(CTcConnectAttempts::ScoreByLoad(150, 120, 100, 85, 100), 0u);  // weight A above 99 counts as 100
    EXPECT_EQ(CTcConnectAttempts::ScoreByLoad(0, 500, 100, 50, 100), 590u);  // p 50 with a long delay: p + 9x
    EXPECT_EQ(CTcConnectAttempts::ScoreByLoad(0, 0, 100, 95, 100), 355u);    // 3p + 7x
}

// Builds a 16-byte header, with the request number at byte 10 and the body length at byte 14, both
// low byte first, then three 32-bit values. The resize pads the body with zeros, so the stated
// length and the real one agree until a caller cuts the string.
std::string LoadAnswer(uint16_t request, uint32_t cur, uint32_t max, uint32_t third, size_t body = 12) {
    std::string a(16, '\0');
    a[10] = static_cast<char>(request), a[11] = static_cast<char>(request >> 8);
    a[14] = static_cast<char>(body), a[15] = static_cast<char>(body >> 8);
    std::string b = TcU32(cur) + TcU32(max) + TcU32(third);
    b.resize(body, '\0');
    return a + b;
}

// The third value is read by request number. For 3000 and 3100 it holds flags, bit 0 meaning busy,
// and the loader is reported as 100; for 3010 and 3131 it is the loader itself, with 0xFFFFFFFF as
// a refusal. A busy server stays ok but carries an exception.
TEST(TcSelection, LoadAnswers) {
    struct Case {
        const char* name;
        std::string answer;
        int ok, except, code;
        uint32_t loader;
    } cases[] = {
        {"main station", LoadAnswer(3000, 5, 50, 0), 1, 0, 0, 100},
        {"main station busy", LoadAnswer(3100, 5, 50, 1), 1, 1, 10013, 100},
        {"branch", LoadAnswer(3010, 5, 50, 30), 1, 0, 0, 30},
        {"branch refused", LoadAnswer(3131, 5, 50, 0xFFFFFFFF), 0, 1, 10013, 0xFFFFFFFF},
        {"other request", LoadAnswer(3999, 5, 50, 0), 0, 0, 10001, 0},
        {"short", LoadAnswer(3000, 5, 50, 0).substr(0, 20), 0, 0, 10010, 0},
    };
    for (const Case& c : cases) {
        TCCONNATTEMPT a;
        CTcConnectAttempts::ReadLoadAnswer(a, reinterpret_cast<const BYTE*>(c.answer.data()),
                                           static_cast<int>(c.answer.size()), 77);
        // The end time is set for rejected answers too, so an attempt with a bad answer still
        // counts as ended.
        EXPECT_EQ(a.end, 77) << c.name;
        EXPECT_EQ(a.ok, c.ok) << c.name;
        EXPECT_EQ(a.except, c.except) << c.name;
        EXPECT_EQ(a.errCode, c.code) << c.name;
        EXPECT_EQ(a.loader, c.loader) << c.name;
    }
    // Channel details come with a body of 89 bytes or more.
    std::string longer = LoadAnswer(3000, 1, 2, 0, 89);
    // Offsets include the 16-byte header. The last option byte, 104, is body byte 88, which is why
    // the details need 89 bytes.
    std::memcpy(longer.data() + 66, "ssl.example", 11);
    longer[98] = 3;
    longer[102] = 0, longer[103] = 1, longer[104] = 1;
    TCCONNATTEMPT a;
    CTcConnectAttempts::ReadLoadAnswer(a, reinterpret_cast<const BYTE*>(longer.data()), static_cast<int>(longer.size()), 1);
    EXPECT_STREQ(a.sslHost, "ssl.example");
    EXPECT_EQ(a.channelMode, 3);
    EXPECT_EQ(a.channelOptions[1], 1);
    // One byte less, with the length field corrected to match. The same attempt is reused on
    // purpose: the host and mode from the longer answer must give way to the defaults.
    std::string shorter = longer.substr(0, 16 + 88);
    shorter[14] = 88;
    CTcConnectAttempts::ReadLoadAnswer(a, reinterpret_cast<const BYTE*>(shorter.data()), static_cast<int>(shorter.size()), 1);
    EXPECT_STREQ(a.sslHost, "");
    EXPECT_EQ(a.channelMode, 1);
    EXPECT_EQ(a.channelOptions[0], 1);
}

// A finished attempt with its load.
void Finish(TCCONNATTEMPT& a, INT64 elapsed, DWORD cur, DWORD max) {
    a.end = a.start + elapsed;
    a.ok = 1;
    a.cur = cur;
    a.max = max;
    a.loader = 100;
}

TEST(TcSelection, SelectionWaitsForEnoughUsableServers) {
    TCMODELSETTINGS s;
    s.bFirstUsableSite = 0;
    s.nUsableNeeded = 0;
    s.nSelectWindow = 0;
    CTcConnectAttempts attempts;
    // Six servers with nUsableNeeded 0 need three usable ones, as the table at the end of this
    // test shows. All start at 1000.
    for (int i = 0; i < 6; ++i) attempts.Add(static_cast<DWORD>(i + 1), "s", "127.0.0.1", 7000 + i, 0, 1000);
    int kept = -1;
    EXPECT_EQ(attempts.Select(s, 2000, 1000, &kept), CTcConnectAttempts::WAIT);
    EXPECT_EQ(kept, -1);
    Finish(attempts.Items()[1], 50, 10, 100);
    Finish(attempts.Items()[4], 50, 10, 100);
    // Two of three are not enough, yet kept already names the best so far, so a caller must look
    // at the return value before using it.
    EXPECT_EQ(attempts.Select(s, 2000, 1000, &kept), CTcConnectAttempts::WAIT);
    EXPECT_EQ(kept, 1);  // equal metrics: the earlier attempt stays
    Finish(attempts.Items()[5], 10, 5, 100);
    EXPECT_EQ(attempts.Select(s, 2000, 1000, &kept), CTcConnectAttempts::DECIDED);
    EXPECT_EQ(kept, 5);

    // With a window the selection decides once it has passed.
    s.nSelectWindow = 500;
    CTcConnectAttempts windowed;
    for (int i = 0; i < 6; ++i) windowed.Add(static_cast<DWORD>(i + 1), "s", "127.0.0.1", 7000 + i, 0, 1000);
    Finish(windowed.Items()[2], 50, 10, 100);
    // One usable server is present. At 1200 only 200 of the 500 have passed; at 1600 it is 600, so
    // the one server is accepted.
    EXPECT_EQ(windowed.Select(s, 1200, 1000, &kept), CTcConnectAttempts::WAIT);
    EXPECT_EQ(windowed.Select(s, 1600, 1000, &kept), CTcConnectAttempts::DECIDED);
    // The first usable server is enough with that setting.
    s.bFirstUsableSite = 1;
    s.nSelectWindow = 0;
    EXPECT_EQ(windowed.Select(s, 1000, 1000, &kept), CTcConnectAttempts::DECIDED);

    const std::pair<int, int> needed[] = {{1, 1}, {3, 3}, {5, 3}, {6, 3}, {12, 6}};
    for (const auto& [n, want] : needed) EXPECT_EQ(CTcConnectAttempts::UsableNeeded(n, 0), want) << n;
    // The results fit half the servers, at least three, but no more than exist. A configured 1 is
    // therefore raised to 3, and a configured 5 among two servers falls to 2.
    EXPECT_EQ(CTcConnectAttempts::UsableNeeded(12, 1), 3);
    EXPECT_EQ(CTcConnectAttempts::UsableNeeded(2, 5), 2);
}

TEST(TcSelection, ReconnectionServer) {
    // The last server was index 2 of 3, so the next one wraps round to 0.
    EXPECT_EQ(CTcConnectAttempts::ReconnectIndex(3, 2, -1, 1, 3, 0), 0);  // mode 3: the next one
    EXPECT_EQ(CTcConnectAttempts::ReconnectIndex(3, 2, -1, 0, 3, 0), 2);  // no reconnection yet
    EXPECT_EQ(CTcConnectAttempts::ReconnectIndex(3, 9, 1, 1, 0, 0), 1);   // the preferred server
    EXPECT_EQ(CTcConnectAttempts::ReconnectIndex(3, -1, -1, 0, 0, 0), 0);
    // Mode 2 picks by the number passed last. Whatever it is, the server just lost, index 1, must
    // not come back.
    for (unsigned r = 0; r < 6; ++r) EXPECT_NE(CTcConnectAttempts::ReconnectIndex(3, 1, -1, 2, 2, r), 1) << r;
}

TEST(TcSelection, ReportTexts) {
    CTcConnectAttempts none;
    EXPECT_EQ(none.Report(-1), "连接主站\r\n连接交易中心失败,没有配置交易中心地址。\r\n\r\n");
    CTcConnectAttempts one;
    TCCONNATTEMPT& a = one.Add(1, "main", "10.0.0.1", 7708, 0, 0);
    EXPECT_EQ(one.Report(0), "连接主站\r\n已经成功连接到主站[main(10.0.0.1:7708)]。\r\n\r\n");
    a.errType = 2, a.errCode = 6;
    std::snprintf(a.errText, sizeof(a.errText), "%s", "refused");
    EXPECT_EQ(one.Report(-1), "连接主站\r\n连接主站[main(10.0.0.1:7708)]失败,错误状态=2,6,refused!\r\n\r\n");

    CTcConnectAttempts several;
    Finish(several.Add(1, "a", "h", 1, 30 | (5 << 8) | (20 << 16), 0), 40, 1, 10);
    several.Add(2, "b", "h", 2, 0, 0);
    int kept = -1;
    TCMODELSETTINGS s;
    several.Select(s, 0, 0, &kept);
    const std::string report = several.Report(kept);
    char header[256];
    std::snprintf(header, sizeof(header), "%3s %6s %5s %4s %6s %5s %5s %5s %6s %-40s %s\r\n", "ID", "METRIC", "DELAY",
                  "STAT", "WEIGHTS", "IDELAY", "CUR", "MAX", "LOADER", "EXCEPT", "SITE");
    EXPECT_EQ(report.rfind("连接主站\r\n已经成功连接到a(h:1)\r\n", 0), 0u) << report;
    EXPECT_NE(report.find(header), std::string::npos);
    EXPECT_NE(report.find("  1    "), std::string::npos);
    EXPECT_NE(report.find(" 30/20 "), std::string::npos);
    // By the header's widths these are METRIC, DELAY and a STAT of four characters. A LOADER
    // column, six wide, would put five spaces before the dashes instead of three.
    EXPECT_NE(report.find("99999 99999   --"), std::string::npos) << report;  // the unfinished one
    EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
}

// Load servers with scripted delays and loads; the search keeps the best one.
TEST(TcSelection, ThreadedSearchAmongLoadServers) {
    struct Script {
        int delayMs;
        uint32_t cur, max, flags;
    } scripts[] = {{150, 10, 100, 0}, {0, 90, 100, 0}, {0, 5, 100, 0}, {0, 1, 100, 1}};
    std::vector<std::unique_ptr<TcServer>> servers;
    auto* finder = new CTcSiteFinder();
    for (const Script& s : scripts) {
        servers.push_back(std::make_unique<TcServer>());
        // The script entry is captured by value, because the handler runs later, when the loop
        // variable is gone.
        servers.back()->On(3000, [s](TcServer::Conn& conn, const SkepPacket& request) {
            if (s.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(s.delayMs));
            conn.Answer(request, TcU32(s.cur) + TcU32(s.max) + TcU32(s.flags));
        });
        ASSERT_TRUE(servers.back()->Start());
        ASSERT_TRUE(finder->AddSite("127.0.0.1", servers.back()->Port(), 0, 2));
    }
    finder->m_nSearchLimit = 10;
    finder->m_nGracePeriod = 1000;
    TClibStr trace;
    const int index = finder->FindNearSite(trace);
    // With hardly any delay the second server scores about 90 and the third about 5. The fourth
    // has the lowest load of all, so it shows that the busy flag outweighs the score.
    EXPECT_EQ(index, 2);  // the busy one (flag bit 0) and the loaded ones lose
    const auto probe = servers[2]->Requests();
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(probe[0].body.size(), 48u);
    uint32_t mode = 0;
    // The mode given as the last argument of AddSite travels at byte 40 of the probe.
    std::memcpy(&mode, probe[0].body.data() + 40, 4);
    EXPECT_EQ(mode, 2u);
    finder->SafeDestroy();
}

}  // namespace
