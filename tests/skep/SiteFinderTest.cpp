// The choice between probed sites, the search against loopback probe servers, and the one-site
// HTTP access.
#include <gtest/gtest.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "skep/HttpHeaders.h"
#include "skep/SiteAccess.h"
#include "skep/SiteFinder.h"
#include "skep/SockApi.h"
#include "skep/WebSiteFinder.h"
#include "tests/peers/skep/ProbeServer.h"
#include "tests/support/RefusingPort.h"

namespace {

// Builds records that ChooseNearSite accepts: found, with nMax and nCur not negative. A test can
// then spoil one field and know that nothing else ruled the site out.
std::vector<FINDINFO> Found(int n) {
    std::vector<FINDINFO> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        v[static_cast<size_t>(i)].nIndex = i;
        v[static_cast<size_t>(i)].bFound = 1;
        v[static_cast<size_t>(i)].nMax = 0;
        v[static_cast<size_t>(i)].nCur = 0;
    }
    return v;
}

}  // namespace

TEST(SiteFinderChoice, LowestMetricWinsAndTiesKeepTheLowerIndex) {
    auto infos = Found(4);
    const uint32_t metrics[] = {50, 20, 20, 30};
    int asked = 0;
    // The callback measures one site by index and counts its calls, so the test sees both which
    // sites are measured and how often.
    int chosen = ChooseNearSite(infos.data(), 4, [&](int i) {
        asked++;
        return metrics[i];
    });
    // Traced through: 50 at index 0 is beaten by 20 at index 1; the 20 at index 2 is equal, not
    // lower, so it changes nothing, and 30 at index 3 loses. The choice is 1.
    EXPECT_EQ(chosen, 1);
    // One call for each site: the tie does not make a site be measured again.
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(infos[2].nMetric, 20);
    EXPECT_EQ(infos[3].nMetric, 30);
}

TEST(SiteFinderChoice, UnusableMetricAndFailedSitesAreNeverChosen) {
    auto infos = Found(1);
    // 0xFFFFFFFF marks a site that cannot be used, so with no other candidate the result is -1.
    // The same bits read as a signed int are -1, which is what nMetric holds afterwards.
    EXPECT_EQ(ChooseNearSite(infos.data(), 1, [](int) { return 0xFFFFFFFFu; }), -1);
    EXPECT_EQ(infos[0].nMetric, -1);

    // Each record fault on its own rules a site out, even when its metric would be best.
    struct Fault {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*apply)(FINDINFO&);
    } faults[] = {
        {"not found", [](FINDINFO& f) { f.bFound = 0; }},
        {"error", [](FINDINFO& f) { f.nErrno = 17007; }},
        {"front exception", [](FINDINFO& f) { f.bFrontException = 1; }},
        {"back exception", [](FINDINFO& f) { f.bBackException = 1; }},
        {"back delay", [](FINDINFO& f) { f.nBackDelay = -1; }},
        {"max", [](FINDINFO& f) { f.nMax = -1; }},
        {"cur", [](FINDINFO& f) { f.nCur = -1; }},
    };
    for (const Fault& fault : faults) {
        // A fresh pair for each fault keeps one fault from hiding another. The spoiled site 0
        // would measure 1 against 500, so a choice of 1 can come only from the fault.
        auto two = Found(2);
        fault.apply(two[0]);
        EXPECT_EQ(ChooseNearSite(two.data(), 2, [](int i) { return i == 0 ? 1u : 500u; }), 1) << fault.name;
    }
}

TEST(SiteFinderTable, RowsShowTimingAndFlagsAndCutToTheBuffer) {
    SITEINFO sites[2];
    // The table shows this as 5 in the IDELAY column: 0x0500 shifted right by eight bits.
    sites[0].nParam1 = 0x0500;
    auto infos = Found(2);
    // The four times become the columns CR, WT, CO and DT, each the whole seconds since the step
    // before. Against the start of 1000 they give 0, 0, (3000 - 1000) ms = 02, and (3500 - 3000)
    // ms cut down to 00.
    infos[0].nThreadStart = 1000;
    infos[0].nConnectStart = 1000;
    infos[0].nConnectEnd = 3000;
    infos[0].nProbeEnd = 3500;
    infos[0].nDelay = 42;
    std::strcpy(infos[0].szStatus, "ok");
    infos[1].bFound = 0;
    infos[1].nThreadStart = 1000;  // still connecting
    infos[1].nErrno = 21000;

    char buffer[4096] = "before\r\n";
    // The table is appended, so the buffer must already hold a terminated string; the text placed
    // there first has to survive.
    AppendSiteTable(buffer, sizeof(buffer), 1000, sites, infos.data(), 2);
    const std::string text = buffer;
    // rfind with position 0 can match only at the very start, so this is a starts-with check.
    EXPECT_EQ(text.rfind("before\r\n ID CR|WT|CO|DT  DELAY  IDELAY METRIC FIN", 0), 0u) << text;
    EXPECT_NE(text.find("  0 00|00|02|00     42       5   9999   Y      0      -      -        0      0      0 ok"),
              std::string::npos) << text;
    // The arrow marks the step still going on and the dashes the steps not reached. The delay,
    // which was not set, shows as 9999.
    EXPECT_NE(text.find("  1 00|->|--|--   9999       0   9999   -  21000"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");

    // 40 bytes are too few for even the heading line, so the output is cut at 39 characters and
    // the last byte stays the terminator.
    char small[40] = "";
    AppendSiteTable(small, sizeof(small), 1000, sites, infos.data(), 2);
    EXPECT_EQ(std::strlen(small), sizeof(small) - 1);
}

namespace {

using peers::ProbeServer;

// Judges "ok" bodies good and measures sites by their probe delay unless told otherwise.
class TestFinder : public CWebSiteFinder {
public:
    int want = 1;
    std::function<uint32_t(const FINDINFO&)> metric;
    // Points to a flag owned by the test, which must outlive the finder, since it is set once the
    // finder is gone.
    std::atomic<bool>* destroyed = nullptr;

    TestFinder() {
        m_strMethod = "GET";
        m_strPath = "/probe";
        m_nConnectTimeout = 2;
        m_nRecvTimeout = 2;
    }
    // The pointer is copied out first because the member is gone after the delete. Setting the
    // flag last means that a test which sees it true knows the destructor has finished.
    void Destroy() override {
        std::atomic<bool>* flag = destroyed;
        delete this;
        if (flag) flag->store(true);
    }
    int WantAckNum() override { return want; }
    uint32_t Metric(const SITEINFO&, const FINDINFO& f) override {
        return metric ? metric(f) : static_cast<uint32_t>(f.nDelay);
    }
    // Gets the whole answer, head included. nMax and nCur are set to values that are not negative,
    // as ChooseNearSite rejects a site where either is below zero.
    int ParseAnswer(const char* answer, int length, FINDINFO* f) override {
        f->nMax = 100;
        f->nCur = 1;
        const std::string text(answer, static_cast<size_t>(length));
        // The blank line and "ok" are six characters, so the body must be exactly "ok". The size
        // check comes first because size() - 6 would wrap round on a shorter answer.
        return text.size() >= 6 && text.compare(text.size() - 6, 6, "\r\n\r\nok") == 0;
    }
};

// A finder must not simply be deleted, as a probe left running by a search may still use it.
// SafeDestroy puts off the call to Destroy until the last probe has ended.
struct FinderDeleter {
    void operator()(TestFinder* f) const { f->SafeDestroy(); }
};
using FinderPtr = std::unique_ptr<TestFinder, FinderDeleter>;

FinderPtr NewFinder() { return FinderPtr(new TestFinder); }

// One port for the whole run that refuses every connection.
uint16_t ClosedPort() {
    static const qor::test::RefusingPort port;
    return port.number();
}

// Starts the server before handing it over, so its port can be used at once. EXPECT is used
// because ASSERT cannot return from a function that has a result.
std::unique_ptr<ProbeServer> Server(ProbeServer::Script script = {}) {
    auto server = std::make_unique<ProbeServer>(std::move(script));
    EXPECT_TRUE(server->Start());
    return server;
}

// The time stamp of the first trace line that contains text, or -1.
int TraceTime(const std::string& trace, const std::string& text) {
    const size_t at = trace.find(text);
    if (at == std::string::npos) return -1;
    // Searches backwards from the text for the nearest "T+" stamp; atoi then reads the digits
    // after it and stops at the first other character. "T+35 ..." gives 35.
    const size_t line = trace.rfind("T+", at);
    return line == std::string::npos ? -1 : std::atoi(trace.c_str() + line + 2);
}

// The count includes "." and "..", and for /proc/self/fd also the descriptor opendir itself holds.
// These extras are the same on every call, so results are good for comparing with each other, not
// as exact totals. A directory that cannot be opened counts as 0.
int CountEntries(const char* dir) {
    int n = 0;
    if (DIR* d = ::opendir(dir)) {
        while (::readdir(d)) n++;
        ::closedir(d);
    }
    return n;
}

// Waits (bounded) until the process is back to the descriptors and threads it had.
bool BackTo(int fds, int threads) {
    // 300 rounds of 10 ms give about three seconds. Both counts must match in the same round, so
    // the caller has to take them before it starts its servers and stop those servers before it
    // waits.
    for (int i = 0; i < 300; i++) {
        if (CountEntries("/proc/self/fd") == fds && CountEntries("/proc/self/task") == threads) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(SiteFinderSearch, PicksTheBestAnsweringSiteAndReportsTheOthers) {
    auto good1 = Server();
    auto good2 = Server();
    ProbeServer::Script badScript;
    badScript.answer = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nbad";
    auto bad = Server(badScript);
    FinderPtr finder = NewFinder();
    // Only two of the four sites can give a good answer, so the search cannot stop early and must
    // hear from every site. That is why the trace reports no delayed close.
    finder->want = 4;
    finder->metric = [](const FINDINFO&) { return 5u; };  // equal: the lower index wins
    // Site 0 fails at the connection, while site 1 answers with a body that ParseAnswer rejects.
    // The two failures must stay distinguishable in the records.
    finder->AddSite("127.0.0.1", ClosedPort(), 0x0300, 0);
    finder->AddSite("127.0.0.1", bad->Port(), 0, 0);
    finder->AddSite("127.0.0.1", good1->Port(), 0, 0);
    finder->AddSite("localhost", good2->Port(), 0, 0);

    TClibStr trace;
    EXPECT_EQ(finder->FindNearSite(trace), 2);
    const std::string text = trace.GetString();
    EXPECT_EQ(text.rfind("FindNearSite by core(", 0), 0u) << text;
    for (const char* line : {"Ready,SiteNum=4,SleepMore=0,WantAckNum=4,Pole=", "AllSocketsCreated",
                             "AllThreadsCreated", "Found=2,Want=4,DelayCloseNum=0,Total=4!", "Socket[3] Closed!",
                             "CloseAllSockets Done!"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    const FINDINFO* f = finder->m_aFindInfos;
    EXPECT_EQ(f[0].bFound, 0);
    EXPECT_EQ(f[0].nErrno, ECONNREFUSED);
    EXPECT_STREQ(f[0].szStatus, "cannot connect to the server");
    EXPECT_EQ(f[1].bFound, 0);
    // The exchange itself worked and only the judgement of the answer failed, so there is no error
    // code; bFound alone tells that the site is out.
    EXPECT_EQ(f[1].nErrno, 0);
    EXPECT_TRUE(f[2].bFound && f[3].bFound);
    EXPECT_EQ(f[2].nMetric, 5);
    EXPECT_LT(f[2].nDelay, 9999);
    // With no probe left running, each socket has been closed and its handle reset, which is also
    // what lets CanSafeClose say yes.
    for (int i = 0; i < 4; i++) EXPECT_EQ(f[i].conn.hSocket, -1) << i;
    EXPECT_TRUE(finder->CanSafeClose());

    const std::string request = good1->Requests().at(0);
    // Compared as a whole, so the order and the wording of the default headers are fixed here; a
    // change to them in the finder has to be made in this string too.
    EXPECT_EQ(request, "GET /probe HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(good1->Port()) +
                           "\r\nAccept-Language: zh-CN,zh;q=0.9\r\nCache-Control: no-cache\r\n"
                           "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                           "Gecko) Chrome/68.0.3440.106 Safari/537.36\r\nAccept: */*\r\n\r\n");

    char table[4096] = "";
    finder->PrintSiteTable(table, sizeof(table));
    EXPECT_NE(std::string(table).find("  2 00|00|00|00"), std::string::npos) << table;
    // The row of the refused site: 3 is 0x0300 shifted right by eight bits, 9999 stands for a
    // metric that was not measured, and 111 is ECONNREFUSED on Linux.
    EXPECT_NE(std::string(table).find("       3   9999   -    111"), std::string::npos) << table;
}

// Three sites, two answers wanted: once two have answered, the search waits for the third only
// until 300 ms after its wait began.
TEST(SiteFinderSearch, GracePeriodAfterEnoughAnswers) {
    struct Case {
        const char* name;
        // With 30 ms both answers are in well before the 300 ms mark, so the search sits out the
        // rest for the third site. With 500 ms that mark has passed when the second answer comes,
        // and nothing is left to wait for.
        int secondDelayMs;
        bool waitsForGrace;
    } cases[] = {{"both early: waits out the grace", 30, true}, {"second late: stops at once", 500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before any server or finder exists, as the end of the loop expects to come back to
        // exactly these numbers.
        const int fds = CountEntries("/proc/self/fd");
        const int threads = CountEntries("/proc/self/task");
        auto first = Server();
        ProbeServer::Script second;
        second.delayMs = c.secondDelayMs;
        auto late = Server(second);
        ProbeServer::Script silent;
        silent.then = ProbeServer::Then::Silence;
        auto third = Server(silent);

        std::atomic<bool> destroyed{false};
        // A raw pointer instead of FinderPtr, because the test calls SafeDestroy itself at a
        // chosen moment and then watches when the object really goes.
        auto* finder = new TestFinder;
        finder->destroyed = &destroyed;
        finder->want = 2;
        finder->AddSite("127.0.0.1", first->Port(), 0, 0);
        finder->AddSite("127.0.0.1", late->Port(), 0, 0);
        finder->AddSite("127.0.0.1", third->Port(), 0, 0);
        TClibStr trace;
        // No metric is set, so the probe delay decides: site 0 answers at once and beats site 1,
        // which holds its answer back.
        EXPECT_EQ(finder->FindNearSite(trace), 0);
        const std::string text = trace.GetString();
        EXPECT_NE(text.find("Found=2,Want=2,DelayCloseNum=1,Total=3!"), std::string::npos) << text;
        const int secondDone = TraceTime(text, "Thread[1] Finished(1)");
        const int end = TraceTime(text, "Found=2");
        ASSERT_GE(secondDone, 0) << text;
        if (c.waitsForGrace) {
            EXPECT_GE(end, 290) << text;  // trace times are whole wall-clock ms
        } else {
            // Measured from the second answer and not from the start. A grace period wrongly begun
            // at that answer would add about 300 ms and break the 250 ms bound.
            EXPECT_LT(end - secondDone, 250) << text;
        }
        // The probe still running keeps its socket and shows as not found.
        EXPECT_FALSE(finder->CanSafeClose());
        EXPECT_NE(finder->m_aFindInfos[2].conn.hSocket, -1);
        char table[4096] = "";
        finder->PrintSiteTable(table, sizeof(table));
        EXPECT_NE(std::string(table).find("still probing"), std::string::npos) << table;

        // The third probe is still waiting on its silent server, so this call can only ask for the
        // destruction. The finder pointer must not be used after it.
        finder->SafeDestroy();
        EXPECT_FALSE(destroyed.load());
        third->Stop();  // the silent server goes away: the last probe ends
        for (int i = 0; i < 300 && !destroyed.load(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(destroyed.load());
        first->Stop();
        late->Stop();
        // The flag is set inside Destroy, possibly a moment before the last thread has ended, so
        // the counts are waited for and not read once.
        EXPECT_TRUE(BackTo(fds, threads)) << "descriptors or threads left behind";
    }
}

TEST(SiteFinderSearch, SetupFailureAbortsWithItsText) {
    FinderPtr finder = NewFinder();
    finder->AddSite("127.0.0.1", 1, 0, 0);
    finder->AddSite("127.0.0.1", 2, 0, 0);
    // A status text present before the search counts as a failed setup: FindNearSite gives -1 and
    // copies the text into the site records and the trace.
    finder->m_strStatus = "no proxy configured";
    TClibStr trace;
    EXPECT_EQ(finder->FindNearSite(trace), -1);
    EXPECT_NE(std::string(trace.GetString()).find("Abort:no proxy configured"), std::string::npos);
    EXPECT_STREQ(finder->m_aFindInfos[1].szStatus, "no proxy configured");
    EXPECT_TRUE(finder->CanSafeClose());
}

TEST(SiteFinderSearch, HoldsFiveHundredTwelveSitesAndHearsFromEveryOneAboveSixtyThree) {
    FinderPtr finder = NewFinder();
    const std::string longHost(80, 'h');
    EXPECT_TRUE(finder->AddSite(longHost.c_str(), 1, 0, 0));
    // The host name of 80 characters is cut to 63 instead of being refused, and the site still
    // takes a place.
    EXPECT_EQ(std::strlen(finder->m_aSites[0].szHost), 63u);
    // Starts at 1 because the long host already holds place 0. The table is then exactly full, so
    // the next AddSite must fail and leave the count as it was.
    for (int i = 1; i < CSiteFinder::kMaxSites; i++) ASSERT_TRUE(finder->AddSite("127.0.0.1", 1, 0, 0));
    EXPECT_FALSE(finder->AddSite("127.0.0.1", 1, 0, 0));
    EXPECT_EQ(finder->m_nSiteNum, CSiteFinder::kMaxSites);

    auto server = Server();
    FinderPtr many = NewFinder();
    for (int i = 0; i < 70; i++) many->AddSite("127.0.0.1", server->Port(), 0, 0);
    many->want = 70;
    // Only the last site has the best metric. The result can be 69 only if the answer of that high
    // index was received and measured.
    many->metric = [](const FINDINFO& f) { return f.nIndex == 69 ? 1u : 50u; };
    TClibStr trace;
    EXPECT_EQ(many->FindNearSite(trace), 69) << trace.GetString();
    EXPECT_NE(std::string(trace.GetString()).find("Found=70,Want=70,DelayCloseNum=0"), std::string::npos);
}

// Throttled probes of the process hold at most eight connect slots at once; the connect step
// includes the proxy's answer, which the fake proxy delays.
TEST(SiteFinderSearch, ThrottleLimitsConcurrentConnects) {
    for (bool throttle : {true, false}) {
        SCOPED_TRACE(throttle);
        ProbeServer::Script proxy;
        // Long enough that the unthrottled probes overlap even where threads start slowly (a
        // loaded machine, a sanitizer): 100 ms let them pass one after another.
        proxy.delayMs = 500;
        // The tunnel's answer comes with the proxy's: the probe reads it from the bytes the proxy
        // sent ahead of the target.
        proxy.answer = "HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        auto server = Server(proxy);
        FinderPtr finder = NewFinder();
        finder->m_bThrottle = throttle;
        // The probe server plays the proxy, so the sixteen probes all connect to it, and the
        // target port 9 added below is just a name passed to the proxy.
        finder->SetProxy(PROXY_HTTP, "127.0.0.1", server->Port(), FALSE, nullptr, nullptr);
        // Twice the number of connect slots, so the throttled run has probes that must queue for a
        // slot.
        for (int i = 0; i < 16; i++) finder->AddSite("127.0.0.1", 9, 0, 0);
        finder->want = 16;
        finder->metric = [](const FINDINFO&) { return 1u; };
        TClibStr trace;
        EXPECT_EQ(finder->FindNearSite(trace), 0);
        EXPECT_NE(std::string(trace.GetString()).find("Found=16,Want=16"), std::string::npos) << trace.GetString();
        if (throttle) {
            EXPECT_LE(server->MostWaitingAtOnce(), CSiteFinder::kConnectSlots);
        } else {
            // The counter-check: without the throttle more than eight do wait together, which
            // shows that the limit seen in the other run comes from the slots and not from slow
            // thread starts.
            EXPECT_GT(server->MostWaitingAtOnce(), CSiteFinder::kConnectSlots);
        }
    }
}

// ---- HTTP answers and the one-site access ---------------------------------------------------

TEST(WebAnswer, EndsByLengthOrFailsWithItsCode) {
    struct Case {
        const char* name;
        std::string bytes;
        bool close;
        int size;
        // Head and body together. In the first case the head is 17 + 19 + 2 = 38 bytes and the
        // body 5, which gives 43. In the second it is 37 + 2 = 39, and the bytes after the stated
        // length are not counted.
        int result;
        DWORD error;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 256, 43, 0},
        {"lower-case key", "HTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nokEXTRA", false, 256, 39, 0},
        {"no length, closed", "HTTP/1.1 200 OK\r\n\r\nhello", true, 256, -1, SOCKERR_CLOSED_AWAITING},
        {"too large", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", false, 256, -1, HTTPERR_BUFFER_FULL},
        {"head fills the buffer", std::string(300, 'x'), false, 256, -1, HTTPERR_BUFFER_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A connected pair stands in for a server. The whole answer is sent before anything reads
        // it, so it waits in the socket buffer and no second thread is needed.
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_EQ(::send(pair[1], c.bytes.data(), c.bytes.size(), 0), static_cast<ssize_t>(c.bytes.size()));
        // Closing just the sending side lets the reader take the buffered bytes first and then see
        // the end. Without a length that end counts as a failure, not as the end of the body.
        if (c.close) ::shutdown(pair[1], SHUT_WR);
        CDirectIo io;
        io.m_nRecvTimeout = 1;
        DIRECTIO_CONN conn;
        conn.hSocket = pair[0];
        std::vector<char> buffer(static_cast<size_t>(c.size));
        // Starts at a value no case expects, so the successful cases prove that the error is
        // really set to 0.
        DWORD err = 77;
        EXPECT_EQ(skep_http::RecvAnswer(io, &conn, buffer.data(), c.size, &err), c.result);
        EXPECT_EQ(err, c.error);
        ::close(pair[0]);
        ::close(pair[1]);
    }
    CDirectIo io;
    DIRECTIO_CONN ssl;
    // The connection is only marked as SSL and is given no socket; the call must fail with its own
    // code.
    ssl.bSsl = 1;
    char buffer[16];
    DWORD err = 0;
    EXPECT_EQ(skep_http::RecvAnswer(io, &ssl, buffer, sizeof(buffer), &err), -1);
    EXPECT_EQ(err, SOCKERR_SSL_UNSUPPORTED);
}

TEST(WebSiteAccess, SendsTheRequestAndKeepsTheConnectionWhenAsked) {
    ProbeServer::Script script;
    script.answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
    auto server = Server(script);
    CWebSiteAccess access;
    access.m_nRecvTimeout = 2;
    access.SetRequest(nullptr, "127.0.0.1", server->Port(), 2, "/api", "POST", "example.test");
    access.m_bKeepAlive = 1;
    TClibStr header, error;
    std::string body;
    const std::string payload = "a=1";
    ASSERT_TRUE(access.HttpRequest("X-Test: 1\r\n", &payload, 100, &header, &body, &error)) << error.GetString();
    EXPECT_STREQ(header.GetString(), "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
    EXPECT_EQ(body, "body");
    EXPECT_TRUE(access.IsConnected());
    ASSERT_TRUE(access.HttpRequest(nullptr, nullptr, 100, &header, &body, &error));
    // Both requests went over one connection. This works because the answer states its length, so
    // the client knows where it ends without waiting for a close.
    EXPECT_EQ(server->Connections(), 1);
    auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0],
              "POST /api HTTP/1.1\r\nHost: example.test\r\nConnection: keep-alive\r\nX-Test: 1\r\n"
              "Content-Length: 3\r\n\r\na=1");
    // Without headers from the caller the default ones are sent. The first request, which brought
    // its own X-Test line, carries no User-Agent.
    EXPECT_NE(requests[1].find("keep-alive\r\nUser-Agent: Mozilla/5.0"), std::string::npos);

    access.m_bKeepAlive = 0;
    ASSERT_TRUE(access.HttpRequest(nullptr, nullptr, 100, &header, &body, &error));
    EXPECT_FALSE(access.IsConnected());
}

TEST(WebSiteAccess, FailuresCloseAndExplain) {
    CWebSiteAccess access;
    access.m_nRecvTimeout = 1;
    TClibStr header, error;
    access.SetRequest(nullptr, "127.0.0.1", ClosedPort(), 2, nullptr, nullptr, nullptr);
    EXPECT_FALSE(access.HttpRequest(nullptr, nullptr, 10, &header, nullptr, &error));
    EXPECT_STREQ(error.GetString(), "cannot connect to the server");
    EXPECT_FALSE(access.IsConnected());

    ProbeServer::Script closing;
    // The length of 0 makes this a complete answer with an empty body, so the request succeeds;
    // the close header then overrides the keep-alive the client asked for.
    closing.answer = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    auto server = Server(closing);
    access.SetRequest(nullptr, "127.0.0.1", server->Port(), 2, nullptr, nullptr, nullptr);
    access.m_bKeepAlive = 1;
    EXPECT_TRUE(access.HttpRequest(nullptr, nullptr, 10, &header, nullptr, &error));
    EXPECT_FALSE(access.IsConnected());  // the server said it closes
    // Null path and method become "/" and GET, and a null host name leaves the Host line out.
    EXPECT_EQ(server->Requests().at(0).rfind("GET / HTTP/1.1\r\nConnection: keep-alive\r\n", 0), 0u);

    ProbeServer::Script hangUp;
    hangUp.then = ProbeServer::Then::Close;
    auto rude = Server(hangUp);
    access.SetRequest(nullptr, "127.0.0.1", rude->Port(), 2, nullptr, nullptr, nullptr);
    // Keep-alive is still on from the step before, yet a failed receive must drop the connection,
    // as its state is no longer known.
    EXPECT_FALSE(access.HttpRequest(nullptr, nullptr, 10, &header, nullptr, &error));
    EXPECT_STREQ(error.GetString(), "Socket Recv Error: 17007");
    EXPECT_FALSE(access.IsConnected());

    auto plain = Server();
    // The argument that was 2 in the other requests is 3 here, and the request fails with the SSL
    // message even though the server is up.
    access.SetRequest(nullptr, "127.0.0.1", plain->Port(), 3, nullptr, nullptr, nullptr);
    EXPECT_FALSE(access.HttpRequest(nullptr, nullptr, 10, &header, nullptr, &error));
    EXPECT_STREQ(error.GetString(), "ssl not support");
}

}  // namespace
