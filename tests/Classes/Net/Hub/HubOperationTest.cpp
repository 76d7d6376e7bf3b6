// The request hub and its quote operations end to end: site choice, failure bookkeeping, and
// requests queued on the hub, exchanged with the fake quote server and delivered on the main loop.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/ClockVirtual.h"
#include "tests/Classes/Net/QuoteLink/NetTestSupport.h"
#include "tests/peers/quote/QuoteFixtures.h"
#include "tests/peers/quote/QuoteListFixtures.h"

namespace nettest {
namespace {

// A screen: collects what its action receives, and on which thread.
class Screen : public ns::Object, public RefreshDelegate {
public:
    std::vector<ns::Value> got;
    bool allOnMain = true;
    int refreshes = 0;
    void doAllRefresh() override { ++refreshes; }
    ns::Action action() {
        // shared_from_this works only while a shared_ptr owns the screen, so a Screen on the stack
        // could not make an action. The handler below captures the bare pointer and adds no
        // ownership of its own.
        auto self = std::static_pointer_cast<Screen>(shared_from_this());
        Screen* raw = this;
        return ns::Action(self, "dealTheHQData:", [raw](const ns::Value& v) {
            // The flag is sticky: a single delivery off the main thread leaves it false for the
            // rest of the test. The list is filled without a lock, which fits deliveries that all
            // come on the main loop.
            raw->allOnMain = raw->allOnMain && ns::RunLoop::isMainThread();
            raw->got.push_back(v);
        });
    }
};

// Fixture for requests that go through the hub's operation queue. A test builds an operation with
// op(), queues it with run(), turns the loop with awaitDeliveries() and then reads what the screen
// collected. Since the queue works beside the test, results may be read only after that wait.
class HubOperationTest : public HubTest {
protected:
    // The base set-up has to come first; the fixtures are then in place before a test body sends
    // its first request.
    void SetUp() override {
        HubTest::SetUp();
        server.serveFixtures();
    }
    // The arguments 1 and 3005 are the same for all requests built here, so tests vary just the
    // id, the request number and the body. Every operation reports to the same screen, which is
    // why tests with several requests tell the answers apart by position or by the echoed
    // security.
    std::shared_ptr<GetDataOperation> op(int16_t id, int16_t reqNo, std::vector<uint8_t> body) {
        return GetDataOperation::initWithTransferData(hub, id, reqNo, 1, 3005, std::move(body), screen->action());
    }
    void run(const std::shared_ptr<GetDataOperation>& o) { hub->operationQueue().addOperation(o); }
    // Waits until `n` deliveries arrived (or all operations ended and the loop is idle).
    void awaitDeliveries(size_t n) {
        // The loop is turned first because deliveries arrive through it; waiting on the queue
        // alone would leave them undelivered. The last idle run picks up deliveries posted while
        // the queue was finishing, so surplus ones are seen too. A shortfall is not reported here,
        // so callers check the size themselves.
        loop.runUntil([&] { return screen->got.size() >= n; }, 60, 20);
        hub->operationQueue().waitUntilAllOperationsAreFinished();
        loop.runUntilIdle();
    }
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
};

TEST_F(HubOperationTest, SiteChoice) {
    auto list = [](int count, int index, bool findbest) {
        auto info = std::make_shared<TradeSiteInfo>();
        info->tradesites = makeList<TradeSite>();
        for (int i = 0; i < count; ++i) info->tradesites->push_back(site("127.0.0." + std::to_string(i + 1), 1));
        info->nlastindex = index;
        info->bfindbest = findbest;
        return info;
    };
    // With 3 sites and stored index 7, the quote choice falls back to site 0 and stores 0, while
    // the trade choice gives none. With findbest set and several sites, no site is given unless
    // forced: index 1 yields none, then site 1 with force. A single site is used even with
    // findbest set, and an empty list gives none even when forced.
    struct Case {
        int count, index;
        bool findbest, force;
        int quote, trade, quoteIndexAfter;  // site number or -1 for none
    } cases[] = {
        {3, 7, false, false, 0, -1, 0}, {3, 1, false, false, 1, 1, 1}, {3, -1, false, true, 0, -1, 0},
        {3, 1, true, false, -1, -1, 1}, {3, 1, true, true, 1, 1, 1},   {1, 5, true, false, 0, 0, 0},
        {0, 0, false, true, -1, -1, 0},
    };
    auto number = [](const std::shared_ptr<TradeSite>& s) { return s ? (*s->ip).back() - '1' : -1; };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.index));
        // The quote and trade lists are separate objects because a lookup may rewrite the stored
        // index; with a shared list the quote lookup would change the input of the trade lookup.
        hub->clientinfos->localhqsites = list(c.count, c.index, c.findbest);
        hub->clientinfos->localjysites = list(c.count, c.index, c.findbest);
        EXPECT_EQ(number(hub->GetHqLoginSite(c.force)), c.quote);
        EXPECT_EQ(number(hub->GetJyLoginSite(c.force)), c.trade);
        EXPECT_EQ(hub->clientinfos->localhqsites->nlastindex, c.quoteIndexAfter);
    }
    // A list object that is absent altogether is a case of its own, beside the empty list in the
    // table.
    hub->clientinfos->localhqsites = nullptr;
    EXPECT_EQ(hub->GetHqLoginSite(true), nullptr);
}

TEST_F(HubOperationTest, SmallOperations) {
    EXPECT_FALSE(hub->IsNetWorkOk());
    hub->setNetStat(2);
    EXPECT_TRUE(hub->IsNetWorkOk());
    // The length 10 is given explicitly because building the string from the literal alone would
    // stop at the NUL. It covers six digits, the NUL and three more bytes, and trim must drop
    // everything from the NUL on.
    EXPECT_EQ(EGetData::trim(Text(std::string("600000\0xyz", 10))), "600000");
    EXPECT_EQ(EGetData::trim(Text()), "");
    // trim also converts: the GB18030 bytes come back as UTF-8, without the closing NUL.
    EXPECT_EQ(EGetData::trim(Text(*ns::encode("浦发银行", ns::Encoding::GB18030) + std::string(1, '\0'))), "浦发银行");
    EXPECT_TRUE(hub->IsSupportIOS());
    EXPECT_EQ(hub->timeArray().size(), 8u);
    // Changing the host raises a flag on the hub and the error flag on the connection.
    hub->changeHQHost();
    EXPECT_TRUE(hub->changeHqHostFlag);
    EXPECT_TRUE(comm->errorFlag());
}

// Three different failure handlers share one notice time. The first sets it, the second comes 3
// seconds later and leaves it alone, and the third comes at exactly 6 seconds and moves it, so the
// end of the window already counts as outside.
TEST_F(HubOperationTest, QuoteFailureNoticeWindowIsSixSeconds) {
    hub->dealHqTimeout();
    const int64_t first = hub->nlastalerttime();
    EXPECT_GT(first, 0);
    EXPECT_TRUE(hub->clickAlertFlag());
    clock->advance(3);
    hub->dealNetError();
    EXPECT_EQ(hub->nlastalerttime(), first);
    clock->advance(3);
    hub->dealConnError();
    EXPECT_EQ(hub->nlastalerttime(), first + 6);
    EXPECT_FALSE(hub->showAlertFlag());
}

TEST_F(HubOperationTest, CombinedRequestIsDecodedAndDeliveredOnTheMainLoop) {
    hub->setNetStat(1);
    // The mask 0x2F is 32 + 8 + 4 + 2 + 1 = 47, which is the decimal text expected under FLAG. The
    // 120 and the 20 come back as the sizes of FXT and TICK.
    auto body = hub->getCombDataReq("600000", 1, 0x2F, 4, 1, 0, 120, -1, 20);
    auto o = op(0, 4617, body);
    // The security is set before the operation is queued, since the operation may start as soon as
    // it is added. It is what the result repeats under sendzqdm and sendsetcode.
    o->SetGpInfo("600000", 1);
    run(o);
    awaitDeliveries(1);
    ASSERT_EQ(screen->got.size(), 1u);
    EXPECT_TRUE(screen->allOnMain);
    auto d = screen->got[0].dictionary();
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["RESULTSTAT"].stringValue(), "1");
    EXPECT_EQ((*d)["FLAG"].stringValue(), "47");
    EXPECT_EQ((*d)["sendzqdm"].stringValue(), "600000");
    EXPECT_EQ((*d)["sendsetcode"].stringValue(), "1");
    // The values in the dictionary are boxed; the pointer is checked before use because a missing
    // part would otherwise be dereferenced.
    const SinHqInfo* hq = unboxed<SinHqInfo>((*d)["GGHQ"]);
    ASSERT_NE(hq, nullptr);
    EXPECT_EQ(*hq->gpname, "浦发银行");
    EXPECT_FLOAT_EQ(hq->closeP, 10.0f);
    // 240 is the whole trading day of the default bounds: 690 - 570 = 120 minutes in the morning
    // and 900 - 780 = 120 in the afternoon.
    EXPECT_EQ(unboxedList<Minute_Unit>((*d)["ZST"]).size(), 240u);
    EXPECT_EQ(unboxedList<Analyse_Unit>((*d)["FXT"]).size(), 120u);
    EXPECT_EQ(unboxedList<TickInfo>((*d)["TICK"]).size(), 20u);
    EXPECT_NE(unboxed<FinanceData>((*d)["CWSJ"]), nullptr);

    // Traffic: the body went out, the inflated answer came back; only the Wi-Fi counters move.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, 1);
    // op() received a copy of the body, so its size here is still the size that was sent.
    EXPECT_FLOAT_EQ(hub->dataSend(), static_cast<float>(body.size()));
    EXPECT_GT(hub->dataRec(), 3000.0f);
    EXPECT_EQ(hub->dataSend_3G(), 0.0f);
    EXPECT_TRUE(hub->theRefreshFLag());
}

TEST_F(HubOperationTest, HistoryMinutesAndTickPages) {
    // The first delivery is awaited before the second request is queued, so got[0] is surely the
    // minute history and got[1] the ticks.
    run(op(11, 4613, EGetData::getHisMinuteDataReq("00700", 31, 20260102)));
    awaitDeliveries(1);
    // Asks for 20 ticks from position 230, but the day has 240, so just positions 230 to 239 can
    // come back.
    run(op(14, 4608, EGetData::getTickDataReqEx("000001", 0, 230, 20)));
    awaitDeliveries(2);
    ASSERT_EQ(screen->got.size(), 2u);
    auto his = screen->got[0].dictionary();
    // The price 320.4 has no exact 32-bit float form; the nearest value prints with six decimals
    // as 320.399994.
    EXPECT_EQ((*his)["pclose"].stringValue(), "320.399994");
    auto minutes = unboxedList<Minute_Unit>((*his)["ZST"]);
    // 330 minutes are a day of 150 + 180, unlike the 240 of the default bounds.
    ASSERT_EQ(minutes.size(), 330u);
    EXPECT_EQ(minutes.back().activeCapital, 100329u);

    auto ticks = (*screen->got[1].dictionary())["TICK"].array();
    ASSERT_TRUE(ticks);
    ASSERT_EQ(ticks->count(), 10u + 2u);  // the last 10 of 240 minutes, then the value and the total
    EXPECT_EQ((*ticks)[10].stringValue(), "0");
    EXPECT_EQ((*ticks)[11].stringValue(), "240");
}

TEST_F(HubOperationTest, FailuresAreDeliveredAsStatusOnlyAndFlipTheRefreshFlag) {
    // The scripted fault is used up by one request, so the second request of this test is answered
    // normally.
    server.script({FakeQuoteServer::Fault::NoAnswer});
    auto o = op(1, 4617, hub->getCombDataReq("600000", 1, 1, 4, 1, 0, 0, -1, 0));
    o->SetGpInfo("600000", 1);
    run(o);
    awaitDeliveries(1);
    auto d = screen->got.at(0).dictionary();
    EXPECT_EQ((*d)["RESULTSTAT"].stringValue(), "0");
    // The security is echoed on failure as well, so the receiver can tell which request failed.
    EXPECT_EQ((*d)["sendzqdm"].stringValue(), "600000");
    EXPECT_FALSE(d->contains("GGHQ"));
    EXPECT_FALSE(hub->theRefreshFLag());

    // Both notice flags and the delegate are set between the failure and the next request, so the
    // changes checked below come from the success alone.
    hub->setShowAlertFlag(true);
    hub->setClickAlertFlag(true);
    hub->refreshdelegate = screen;
    run(op(2, 4608, EGetData::getTickDataReqEx("000001", 0, 0, 5)));
    awaitDeliveries(2);
    EXPECT_EQ((*screen->got.at(1).dictionary())["RESULTSTAT"].stringValue(), "1");
    // Request id 2 delivers the bare ticks, without the two extra entries that id 14 appends in
    // the paging test.
    EXPECT_EQ((*screen->got.at(1).dictionary())["TICK"].array()->count(), 5u);
    EXPECT_TRUE(hub->theRefreshFLag());
    EXPECT_FALSE(hub->showAlertFlag());
    // The one success after the failure asks the delegate for exactly one refresh.
    EXPECT_EQ(screen->refreshes, 1);
}

TEST_F(HubOperationTest, RequestIdsWithoutDeliveryAndWithoutResult_B19) {
    // Ids 5 and -1 are exchanged with the server but deliver nothing, so the single delivery below
    // can come from id 3 alone. It does not matter whether the sticky fault set afterwards already
    // meets these two, since neither outcome is reported.
    run(op(5, 4617, {1, 2}));
    run(op(-1, 4617, {1, 2}));
    server.setSticky({FakeQuoteServer::Fault::NoAnswer});
    run(op(3, 4611, {1, 2}));
    awaitDeliveries(1);
    // The wait also covers the end of all operations, so the count is final: three requests went
    // out, and the unanswered one was not repeated.
    EXPECT_EQ(server.requestCount(), 3u);
    ASSERT_EQ(screen->got.size(), 1u);
    ASSERT_TRUE(screen->got[0].dictionary());  // B19: an empty dictionary, success or not
    EXPECT_TRUE(screen->got[0].dictionary()->empty());
}

TEST_F(HubOperationTest, HostRotationWhileANoticeShows) {
    // Site 0 refuses connections (bound, not listening), site 1 is a server on ::1, site 2 this one.
    const int refusing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one at bind and getsockname reads it back.
    // As the socket is bound without listening, connects to it are refused, and keeping it open
    // until the end holds the port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    FakeQuoteServer v6(FakeQuoteServer::Family::IPv6);
    v6.serveFixtures();
    auto& sites = *hub->clientinfos->localhqsites;
    sites.tradesites->clear();
    sites.tradesites->push_back(site("127.0.0.1", ntohs(addr.sin_port)));
    sites.tradesites->push_back(site("::1", v6.port()));
    sites.tradesites->push_back(site("127.0.0.1", server.port()));
    sites.nlastindex = 0;
    // Status 1 comes first because under status 2 the rotation would pass over site 1, which the
    // first part needs to reach.
    hub->setNetStat(1);
    hub->setShowAlertFlag(true);

    const auto body = EGetData::getF10CFGReq("600000", 1);
    // The exchange runs directly on the connection and hands back just the status. Reporting a
    // failure to the hub is left to the test, so the hub counts one failure per dealConnError
    // call.
    auto exchange = [&] { return comm->sendIt(body, 4611, 3005, static_cast<uint16_t>(body.size()), 1).resultStat; };
    // Failures 1 and 2 raise the count to 1 and 2 and leave site 0 in place. The third brings the
    // count back to 0 and moves the index to 1.
    for (int failure = 1; failure <= 3; ++failure) {
        ASSERT_EQ(exchange(), -2);
        hub->dealConnError();
        EXPECT_EQ(hub->hostTransferCount(), failure % 3);
        EXPECT_EQ(sites.nlastindex, failure < 3 ? 0 : 1);
    }
    // The answer comes from the server on ::1, so the new site was really used and a site given as
    // an IPv6 address can be reached.
    ASSERT_EQ(exchange(), 1);
    EXPECT_EQ(v6.requestCount(), 1u);

    // Onwards to the last site, then back to the first; on the mobile network site 1 is skipped.
    struct Step {
        int netStat, from, to;
    } steps[] = {{1, 1, 2}, {1, 2, 0}, {2, 0, 2}, {2, 2, 0}};
    for (const auto& s : steps) {
        hub->setNetStat(s.netStat);
        // The steps form a chain: each starts at the site where the one before ended. Three
        // failures per step also bring the failure count back to 0, so no step inherits a partial
        // count.
        ASSERT_EQ(sites.nlastindex, s.from);
        for (int i = 0; i < 3; ++i) hub->dealConnError();
        EXPECT_EQ(sites.nlastindex, s.to);
    }
    // The status is still 2 from the last step. From site 0 the next would be site 1, which is
    // skipped, and behind it the list ends, so the index wraps to 0.
    sites.tradesites->pop_back();
    for (int i = 0; i < 3; ++i) hub->dealConnError();
    EXPECT_EQ(sites.nlastindex, 0);  // two sites on the mobile network: 0 stays 0

    // The moved index names the next connection's site.
    sites.nlastindex = 1;
    // The flag gives up the standing connection, so the next exchange has to connect again and
    // look up its site by the index.
    comm->setErrorFlag(true);
    ASSERT_EQ(exchange(), 1);
    EXPECT_EQ(v6.requestCount(), 2u);
    ::close(refusing);
}

TEST_F(HubOperationTest, WatchListIsSentInBatchesOfEighty) {
    // Entries cycling through the sandbox securities, so every batch's answer holds them all.
    auto entries = [](int n) {
        std::vector<uint8_t> out;
        const auto& all = qor::peers::QuoteFixtures::securities();
        // The entries repeat once all securities have been used, so a list can be longer than the
        // fixtures. Entry i is always security i modulo their number, which lets the last row be
        // predicted below.
        for (int i = 0; i < n; ++i) {
            const auto& s = all[static_cast<size_t>(i) % all.size()];
            const auto e = qor::peers::QuoteFixtures::entry(s.setcode, s.code);
            out.insert(out.end(), e.begin(), e.end());
        }
        return out;
    };
    // Takes the raw entries with their count and, separately, the screen's own body. Up to the
    // batch size that body is sent as it is; beyond it, the batches are built from the entries.
    auto watch = [&](int n, std::vector<uint8_t> screenBody) {
        return GetDataOperation::initWithTransferDataEx(hub, 7, 4618, 1, 3005, 0x60011, entries(n), n,
                                                        std::move(screenBody), screen->action());
    };
    struct Case {
        int count;
        std::vector<int> batches;  // securities per exchange; 0 for the screen's own body
        size_t rows;
    } cases[] = {{81, {80, 1}, 81}, {160, {80, 80}, 160}, {40, {0}, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // The server keeps the requests of earlier cases, so this case's own start behind this
        // count.
        const size_t before = server.requestCount();
        screen->got.clear();
        const auto all = entries(c.count);
        run(watch(c.count, EGetData::getCombHQMaskReqEx(all, 0x60011, static_cast<int16_t>(c.count))));
        awaitDeliveries(1);
        auto requests = server.requests();
        ASSERT_EQ(requests.size() - before, c.batches.size());
        for (size_t i = 0; i < c.batches.size(); ++i) {
            // An entry takes 7 bytes, so a batch of 80 spans 560. For 81 entries the second batch
            // starts at byte 560 and holds the last 7 bytes.
            const auto& body = requests[before + i].body;
            if (c.batches[i] == 0)
                EXPECT_EQ(body.size(), 8u + 7u * static_cast<size_t>(c.count));
            else
                EXPECT_EQ(body, EGetData::getCombHQMaskReqEx(std::span(all).subspan(i * 560, c.batches[i] * 7u), 0x60011,
                                                             static_cast<int16_t>(c.batches[i])));
        }
        auto d = screen->got.at(0).dictionary();
        EXPECT_EQ((*d)["RESULTSTAT"].stringValue(), "1");
        const auto rows = unboxedList<SinHqInfo>((*d)["VAD"]);
        ASSERT_EQ(rows.size(), c.rows);
        const auto& securities = qor::peers::QuoteFixtures::securities();
        // The last row must be the last entry asked for, which shows that rows are joined in the
        // order of the batches: with 81 entries that is the security at 80 modulo their number.
        EXPECT_EQ(EGetData::trim(rows.back().gpcode), securities[static_cast<size_t>(c.count - 1) % securities.size()].code);
    }

    // The second of three batches fails: only its status arrives and the third is never sent.
    screen->got.clear();
    const size_t before = server.requestCount();
    // Scripted entries are used one per request, in order. This empty one lets the first batch
    // through, so the fault after it hits the second.
    server.script({});
    server.script({FakeQuoteServer::Fault::LowCode, 0, 12});
    run(watch(200, {}));
    awaitDeliveries(1);
    // 200 entries make batches of 80, 80 and 40; the failure in the second keeps the 40 from going
    // out.
    EXPECT_EQ(server.requestCount() - before, 2u);
    auto d = screen->got.at(0).dictionary();
    ASSERT_TRUE(d);
    // A failed answer gives status -1, while a request without an answer gives 0 in the failure
    // test.
    EXPECT_EQ((*d)["RESULTSTAT"].stringValue(), "-1");
    EXPECT_FALSE(d->contains("VAD"));

    // A count above the entries held never reads past them.
    screen->got.clear();
    const size_t beforeLying = server.requestCount();
    // 90 entries are held but 500 are claimed. The entries decide, giving batches of 80 and 10;
    // the claimed count would have made seven requests.
    auto lying = GetDataOperation::initWithTransferDataEx(hub, 7, 4618, 1, 3005, 1, entries(90), 500, {},
                                                          screen->action());
    run(lying);
    awaitDeliveries(1);
    EXPECT_EQ(server.requestCount() - beforeLying, 2u);
    ASSERT_TRUE(screen->got.at(0).dictionary());
    ASSERT_TRUE((*screen->got.at(0).dictionary())["VAD"].array());
    EXPECT_EQ((*screen->got.at(0).dictionary())["VAD"].array()->count(), 90u);
}

TEST_F(HubOperationTest, ConcurrentRequestsEachDeliverTheirOwnSecurityOnTheMainLoop) {
    const auto& all = qor::peers::QuoteFixtures::securities();
    for (const auto& s : all) {
        auto o = op(10, 4617, hub->getCombDataReq(s.code, s.setcode, 0x01, 4, 1, 0, 0, -1, 0));
        o->SetGpInfo(s.code, s.setcode);
        run(o);
    }
    awaitDeliveries(all.size());
    ASSERT_EQ(screen->got.size(), all.size());
    EXPECT_TRUE(screen->allOnMain);
    // Answers may arrive in a different order from the requests, so the codes are collected and
    // compared as a set.
    std::vector<std::string> codes;
    for (const auto& v : screen->got) {
        auto d = v.dictionary();
        const SinHqInfo* hq = unboxed<SinHqInfo>((*d)["GGHQ"]);
        ASSERT_NE(hq, nullptr);
        const std::string echoed = (*d)["sendzqdm"].stringValue();
        // The code field may be padded with NULs and is cut at the first one; without a NUL, find
        // gives npos and substr keeps the whole text.
        EXPECT_EQ(hq->gpcode->substr(0, hq->gpcode->find('\0')), echoed);
        EXPECT_EQ((*d)["sendsetcode"].stringValue(), std::to_string(hq->setcode));
        codes.push_back(echoed);
    }
    std::sort(codes.begin(), codes.end());
    // unique returns the end only if no neighbours in the sorted list are equal. Together with the
    // matching size this shows that no answer was delivered twice in place of another.
    EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end());
}

TEST_F(HubOperationTest, TwoHundredConcurrentOperationsLoseNoCountAndNoAnswer) {
    // Status 2 sends the traffic to the 3G counters, so the plain ones must stay at 0.
    hub->setNetStat(2);
    constexpr int kOps = 200;
    size_t sent = 0;
    for (int i = 0; i < kOps; ++i) {
        const auto& s = qor::peers::QuoteFixtures::securities()[static_cast<size_t>(i) % 30];
        // Odd rounds send combined requests and even rounds tick requests, so answers of different
        // kinds and sizes share the connection.
        auto body = i % 2 ? hub->getCombDataReq(s.code, s.setcode, 0x0B, 4, 1, 0, 30, -1, 10)
                          : EGetData::getTickDataReqEx(s.code, s.setcode, 0, 8);
        // The size is added before the body is moved into the operation, because a moved-from
        // vector no longer tells it.
        sent += body.size();
        run(op(i % 2 ? 0 : 13, i % 2 ? 4617 : 4608, std::move(body)));
    }
    awaitDeliveries(kOps);
    ASSERT_EQ(screen->got.size(), static_cast<size_t>(kOps));
    for (const auto& v : screen->got) EXPECT_EQ((*v.dictionary())["RESULTSTAT"].stringValue(), "1");
    // Operations running side by side add to the same counter, so a lost update would show as a
    // smaller sum. A float holds whole numbers exactly up to 2^24, so small byte counts add up
    // without rounding.
    EXPECT_FLOAT_EQ(hub->dataSend_3G(), static_cast<float>(sent));
    EXPECT_EQ(hub->dataSend(), 0.0f);
    // All 200 operations share one connection instead of opening their own.
    EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace nettest
