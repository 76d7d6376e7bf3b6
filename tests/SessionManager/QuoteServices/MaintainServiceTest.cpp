// The maintenance service's configuration, trading-time table, keys and per-stock maintenance:
// modes and timers with the jobs they send, the fall-back to refresh, the subscriptions and the
// derivations that run on the clock.
#include <gtest/gtest.h>

#include "SessionManager/QuoteServices/TradeTimeTable.h"
#include "tests/SessionManager/QuoteServices/MaintainFixture.h"

namespace {

using namespace quote_test;
namespace qm = qor::mobile;

// The table works in minutes since midnight, so 930 becomes 9 * 60 + 30 = 570 and 1500 becomes
// 900. A failed load answers -1 and a good one 1. Row 0 is the default and is filled only by a
// good load. The first file row lands at index 2 and the next at 3, so the heading and the
// malformed "x" line between them take up no index.
TEST(TradeTimeTable, RowsFromTheFile) {
    TempDir home;
    const std::string path = (home.path() / "timecfg.ini").string();
    qm::TradeTimeTable table;
    EXPECT_EQ(table.Load(path), -1);
    EXPECT_EQ(table.Row(0).count, 0);  // a missing file leaves even the default row empty
    std::ofstream(path) << "; head\r\nSQ,60??,930,1130,2,240,1300,1500\r\nx\r\nKH#31,?,930,1200,2,330,1300,1600,1700,1800,1900,2000,2100,2200,2300,2359\n";
    EXPECT_EQ(table.Load(path), 1);
    const auto& row = table.Row(2);
    EXPECT_STREQ(row.markets, "SQ");
    EXPECT_STREQ(row.prefix, "60");
    EXPECT_EQ(row.periods[0][0], 570);
    EXPECT_EQ(row.periods[0][1], 690);
    EXPECT_EQ(row.periods[1][0], 780);
    EXPECT_EQ(row.periods[1][1], 900);
    EXPECT_EQ(row.count, 2);
    EXPECT_EQ(row.total, 240);
    EXPECT_EQ(row.firstOpen, 570);
    EXPECT_EQ(row.lastClose, 900);
    const auto& five = table.Row(3);
    EXPECT_EQ(five.count, 5);
    EXPECT_EQ(five.lastClose, 1320);  // periods past the fifth are not read
    EXPECT_EQ(table.Row(0).count, 2);
    EXPECT_EQ(table.Row(0).total, 240);
    // Addresses are compared, so Find must return the very row held in the table and not an equal
    // copy. Set code 31 meets the "#31" in the market field, and a prefix of "?" accepts 00700.
    // Set code 1 matches neither file row and falls back to row 0, even though the code starts
    // with 60.
    EXPECT_EQ(&table.Find(9, "600000"), &row);
    EXPECT_EQ(&table.Find(31, "00700"), &five);
    EXPECT_EQ(&table.Find(1, "600000"), &table.Row(0));

    std::ofstream big(path, std::ios::trunc);
    for (int i = 0; i < 300; ++i) big << "QQ,?,930,1130,2,240\n";
    // The stream must be closed before Load, or rows still in its buffer would not be in the file
    // yet.
    big.close();
    EXPECT_EQ(table.Load(path), 1);  // stops at the table's last row
    EXPECT_STREQ(table.Row(249).markets, "QQ");
}

// The index counts from 1 and stays within the day: 570 is minute 1, so 571 is minute 2, and times
// before the open also give 1. In the break it stays at the morning's 690 - 570 = 120, the
// afternoon goes on from 121, and after the close it stays at 240. The zero periods add nothing.
TEST(TradeMinutes, CountsOfTradingMinutes) {
    const int day[4][2] = {{570, 690}, {780, 900}, {0, 0}, {0, 0}};
    EXPECT_EQ(qm::TradeMinuteIndex(500, day), 1);
    EXPECT_EQ(qm::TradeMinuteIndex(571, day), 2);
    EXPECT_EQ(qm::TradeMinuteIndex(691, day), 120);  // 11:31
    EXPECT_EQ(qm::TradeMinuteIndex(780, day), 121);  // 13:00
    EXPECT_EQ(qm::TradeMinuteIndex(1000, day), 240);
    // A first argument of 1 gives target 4, the same Target that the 4680 job of a stock started
    // with server type 1 carries in the timer test below.
    EXPECT_EQ(qm::GetHQJobTarget(1, 0), 4);
    EXPECT_EQ(qm::GetHQJobTarget(3, 0), 3);
    EXPECT_EQ(qm::GetHQJobTarget(0, 2), 1);
    EXPECT_EQ(qm::GetHQJobTarget(2, 1), 0);
}

class MaintainService : public MaintainFixture {};

TEST_F(MaintainService, ModesPickTheirTimers) {
    struct Case {
        const char* mode;
        int expected;
        std::vector<unsigned> intervals;
    };
    // A missing mode and the unknown 5 both end up as mode 0, while -1 is kept as a mode of its
    // own with a single timer. The intervals are compared in order, so a change in the order the
    // timers are reported fails here too.
    const Case cases[] = {
        {"", 0, {10, 1, 2}},        {"\"HQMaintainMode\":0", 0, {10, 1, 2}}, {"\"HQMaintainMode\":1", 1, {2, 2}},
        {"\"HQMaintainMode\":2", 2, {10, 2, 60}}, {"\"HQMaintainMode\":5", 0, {10, 1, 2}},
        {"\"HQMaintainMode\":-1", -1, {2}},
    };
    for (const Case& c : cases) {
        Make(std::string(R"({"Public":{"UseHQDataMaintain":1},"HQ":{)") + c.mode + "}}");
        service->SetValue("SubscribeStock", "600000", 1, 0);
        auto stock = Stock();
        ASSERT_TRUE(stock) << c.mode;
        EXPECT_EQ(stock->Mode(), c.expected) << c.mode;
        EXPECT_EQ(core.IntervalsOf(stock.get()), c.intervals) << c.mode;
        // The local handle is dropped before the stock is ended, so that it is not what keeps the
        // stock alive. The raw address is used afterwards just to ask the fake core whether timers
        // are left; it must not be dereferenced, as the stock may be gone.
        auto* raw = stock.get();
        stock.reset();
        service->SetValue("UnSubscribeStock", "600000", 1);
        EXPECT_TRUE(core.IntervalsOf(raw).empty());
        service.reset();
    }
}

// Timers are fired by hand, so each step shows what one timer sends in a given state. The quote
// timer needs a held quote before it asks again, while the 4680 refresh goes out without one.
TEST_F(MaintainService, TimersSendTheirRequestsOnceTheQuoteIsHeld) {
    Make(R"({"Public":{"UseHQDataMaintain":1},"HQ":{"HQMaintainMode":0}})");
    service->SetValue("SubscribeStock", "600000", 1, 1);
    auto stock = Stock();
    auto t = stock->TimerIds();
    core.Fire(t.hq10s);  // nothing held yet: no quote request
    core.Fire(t.refresh4680);
    ASSERT_EQ(session.SentReqNos(), (std::vector<int>{4680}));
    const auto refresh = session.Sent("CTAJob_Redirect")[0];
    EXPECT_EQ(refresh->body().size(), 37u);
    EXPECT_EQ(refresh->body()[26], 10);  // server type 1: ten levels
    EXPECT_EQ(refresh->integer("Target"), 4);
    EXPECT_EQ(refresh->text("JobDataString"), "");

    // The answered request gives the stock its quote. The session is cleared afterwards so that
    // the checks below see just what the timer sends.
    Request(4650, HQInfoRequest("600000", 1, 0), HQInfoAnswer("600000", 1, {}));
    ClearSession();
    core.Fire(t.hq10s);
    ASSERT_EQ(session.SentReqNos(), (std::vector<int>{4650}));
    const auto quote = session.Sent("CTAJob_Redirect")[0];
    // The service marks the quote request it sends on its own with SelfSend; the 4680 request
    // above carries no such text.
    EXPECT_EQ(quote->text("JobDataString"), "{\"SelfSend\":\"1\"}");
    EXPECT_EQ(quote->body()[26], 1);
    EXPECT_EQ(quote->body()[27], 1);
    // This byte follows the server type: 10 here with type 1, and 5 at the end of the test with
    // type 0.
    EXPECT_EQ(quote->body()[31], 10);
    // A subscription in refresh mode sends nothing; a cancellation always goes.
    ClearSession();
    stock->Subscribe(1, "600000", 1, false);
    EXPECT_TRUE(session.Sent("CTAJob_InetTQL").empty());
    stock->Subscribe(1, "600000", 1, true);
    ASSERT_EQ(session.Sent("CTAJob_InetTQL").size(), 1u);
    // The fourth field of a row is 0 for a cancellation and 1 for a subscription, as in
    // "600000,1,0,1,3" of the push mode test below.
    EXPECT_EQ(SubscribeRows(session.Sent("CTAJob_InetTQL")[0]->body()), (std::vector<std::string>{"600000,1,1,0,3"}));

    serverType = 0;
    Make(R"({"Public":{"UseHQDataMaintain":1},"HQ":{"HQMaintainMode":1}})");
    service->SetValue("SubscribeStock", "600000", 1, 0);
    Request(4650, HQInfoRequest("600000", 1), HQInfoAnswer("600000", 1, {}));
    ClearSession();
    core.Fire(Stock()->TimerIds().hq2s);
    EXPECT_EQ(session.SentReqNos(), (std::vector<int>{4650}));
    EXPECT_EQ(session.Sent("CTAJob_Redirect")[0]->body()[31], 5);
}

// The silence is counted from the last push and checked when the minute timer fires. Ten seconds
// leave push mode untouched and send nothing; the eleventh switches the stock to mode 0. The clock
// is moved by hand, so the limit is hit exactly.
TEST_F(MaintainService, PushModeFallsBackToRefreshAfterElevenSecondsOfSilence) {
    Make();
    Prime();
    auto stock = Stock();
    ASSERT_EQ(stock->Mode(), 2);
    // The subscription went out once the ticks were held.
    ASSERT_EQ(session.Sent("CTAJob_InetTQL").size(), 1u);
    EXPECT_EQ(SubscribeRows(session.Sent("CTAJob_InetTQL")[0]->body()), (std::vector<std::string>{"600000,1,0,1,3"}));
    Push(111, PushRecord("600000", 1, {}));
    ClearSession();
    clock->now += 10;
    core.Fire(stock->TimerIds().zst);
    EXPECT_EQ(stock->Mode(), 2);
    EXPECT_TRUE(session.SentReqNos().empty());
    clock->now += 1;
    core.Fire(stock->TimerIds().zst);
    EXPECT_EQ(stock->Mode(), 0);
    EXPECT_NE(stock->TimerIds().refresh4680, 0u);
    EXPECT_EQ(core.timers[stock->TimerIds().refresh4680].first, 2u);
    // The minute and tick requests go again (ticks from the start) and the pushes are cancelled.
    EXPECT_EQ(session.SentReqNos(), (std::vector<int>{4653, 4655}));
    // The second redirect job is the tick request, and the value at offset 30 is its start
    // position; 0 asks from the beginning instead of continuing behind the held ticks.
    EXPECT_EQ(U32At(session.Sent("CTAJob_Redirect")[1]->body(), 30), 0u);
    ASSERT_EQ(session.Sent("CTAJob_InetTQL").size(), 1u);
    EXPECT_EQ(SubscribeRows(session.Sent("CTAJob_InetTQL")[0]->body()), (std::vector<std::string>{"600000,1,0,0,3"}));
    // The held minutes and ticks are dropped along with the switch, as pushes may have been
    // missed, and stay absent until the new requests are answered.
    EXPECT_FALSE(stock->HasZST());
    EXPECT_FALSE(stock->HasTick());
}

// The resubscription timer may fire earlier than the wait allows, so the time since the last
// subscription decides. After 30 seconds the count stays at 1; at 30 + 25 = 55 seconds the second
// subscription goes out, so the limit itself counts as waited.
TEST_F(MaintainService, ResubscriptionWaitsFiftyFiveSeconds) {
    Make();
    Prime();
    auto stock = Stock();
    ASSERT_EQ(session.Sent("CTAJob_InetTQL").size(), 1u);
    clock->now += 30;
    core.Fire(stock->TimerIds().resub);
    EXPECT_EQ(session.Sent("CTAJob_InetTQL").size(), 1u);
    clock->now += 25;
    core.Fire(stock->TimerIds().resub);
    EXPECT_EQ(session.Sent("CTAJob_InetTQL").size(), 2u);
    // A failed answer to the subscription turns to refresh without sending anything.
    QuoteJob* subscription = session.Sent("CTAJob_InetTQL")[1];
    // The job is answered after the session's list is cleared, so it gets a reference of its own
    // and a place in jobs first. Without them it might not outlive ClearSession.
    subscription->Set("AddRef");
    jobs.push_back(subscription);
    ClearSession();
    EXPECT_EQ(Answer(subscription, {}, 7), 1);
    EXPECT_EQ(stock->Mode(), 0);
    EXPECT_TRUE(session.sent.empty());
    // Unlike the fall-back after silence, a failed subscription keeps the held minutes, which is
    // why no request has to follow.
    EXPECT_TRUE(stock->HasZST());
}

// For these stocks both the subscription and the cancellation leave as a local notice, and no
// CTAJob_InetTQL job is sent. Server type 1 matters here because it maps to target 4, which the
// level-2 check requires.
TEST_F(MaintainService, ShanghaiLevelTwoStocksSubscribeThroughTheNotice) {
    Make(R"({"Public":{"UseHQDataMaintain":1,"UserSZYL2":1},"HQ":{"HQMaintainMode":2}})");
    serverType = 1;
    Prime({}, 10);
    EXPECT_TRUE(session.Sent("CTAJob_InetTQL").empty());
    std::vector<std::string> notices = Notices();
    EXPECT_NE(std::find(notices.begin(), notices.end(), "Local:SZYL2Subscribe:SZYL2Subscribe"), notices.end());
    ClearSession();
    Stock()->Subscribe(1, "600000", 1, true);
    EXPECT_TRUE(session.Sent("CTAJob_InetTQL").empty());
    EXPECT_EQ(Notices(), (std::vector<std::string>{"Local:SZYL2Subscribe:SZYL2Subscribe"}));
    // Level-2 only for Shanghai codes 6 and 9 in 1000..989999, target 4 and the switch on.
    EXPECT_TRUE(service->IsSHLevel2Stock(4, 1, "600000"));
    EXPECT_TRUE(service->IsSHLevel2Stock(4, 1, "989999"));
    // Each refusal breaks one condition while the others hold: the code is past the range, the
    // target is 0, the set code is 0, or the code starts with 5.
    EXPECT_FALSE(service->IsSHLevel2Stock(4, 1, "990000"));
    EXPECT_FALSE(service->IsSHLevel2Stock(0, 1, "600000"));
    EXPECT_FALSE(service->IsSHLevel2Stock(4, 0, "600000"));
    EXPECT_FALSE(service->IsSHLevel2Stock(4, 1, "510300"));
}

// The "If" keys answer 0 for yes and 1 for no. A stock recorded under a page counts as on the
// current page only while there is a current stock, so 000001 answers 1 before 600000 is started
// and 0 after it.
TEST_F(MaintainService, KeysStartAndEndStocksAndAnswerQueries) {
    Make();
    EXPECT_EQ(service->GetValue("IfCurPageStock", "600000,1"), 1);  // no current stock
    service->SetValue("MoreSubscribeStock", "GGVIEW1", R"([{"CODE":"000001","SC":0}])");
    EXPECT_EQ(service->GetValue("IfCurPageStock", "000001,0"), 1);
    service->SetValue("SubscribeStock", "600000", 1, 0);
    EXPECT_EQ(service->GetValue("IfSubscribeStock", "600000,1"), 0);
    EXPECT_EQ(service->GetValue("IfSubscribeStock", "600001,1"), 1);
    EXPECT_EQ(service->GetValue("IfCurPageStock", "600000,1"), 0);
    EXPECT_EQ(service->GetValue("IfCurPageStock", "000001,0"), 0);
    EXPECT_EQ(service->GetValue("IfCurPageStock", "000002,0"), 1);
    // A newly started stock becomes the current one, so the current set code turns from 1 to 0.
    service->SetValue("SubscribeStock", "000001", 0, 0);
    EXPECT_EQ(service->GetValue("SubsrcibeNum"), 2);
    EXPECT_EQ(service->GetValue("GetCurSetCode"), 0);
    // A second start of a maintained stock renews it and keeps the current stock.
    service->SetValue("SubscribeStock", "600000", 1, 0);
    EXPECT_EQ(service->GetValue("GetCurSetCode"), 0);
    service->SetValue("UnSubscribeStock", "000001", 0);
    // Ending the current stock leaves no current one, given as -1; 600000 is still maintained but
    // does not take its place.
    EXPECT_EQ(service->GetValue("GetCurSetCode"), -1);
    EXPECT_EQ(service->GetValue("SubsrcibeNum"), 1);
    service->SetValue("UnSubscribeStock", "999999", 1);  // not maintained: still tells the pages
    EXPECT_EQ(service->SetValue("NoSuchKey"), 1);
    EXPECT_EQ(service->GetValue("NoSuchKey"), 1);

    // Switched off: the stock keys do nothing, the multi-stock key still records.
    Make(R"({"Public":{"UseHQDataMaintain":0}})");
    EXPECT_FALSE(service->Maintaining());
    EXPECT_EQ(service->TimerId(), 0u);
    // The key answers 0 here, not the 1 of an unknown key, so the count below is what shows that
    // nothing was started.
    EXPECT_EQ(service->SetValue("SubscribeStock", "600000", 1, 0), 0);
    EXPECT_EQ(service->GetValue("SubsrcibeNum"), 0);
}

// The length goes in as the buffer's capacity and comes back as the size of the held answer, so it
// is set again before each read.
TEST_F(MaintainService, HeldAnswersReadThroughTheGetKeys) {
    Make();
    Prime();
    const Bytes request = TickRequest("600000", 1);
    std::vector<uint8_t> buffer(4096);
    int length = 10;  // too small: nothing copied, the held length answered
    EXPECT_EQ(service->GetValue("GetTick", request.vec().data(), buffer.data(), &length), 0);
    // A 39-byte head, 20 ticks of 18 bytes and a 120-byte summary make 519 bytes.
    EXPECT_EQ(length, 39 + 20 * 18 + 120);
    EXPECT_EQ(buffer[0], 0);
    length = int(buffer.size());
    service->GetValue("GetTick", request.vec().data(), buffer.data(), &length);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + length), TickAnswer("600000", 1, 20).vec());
    length = int(buffer.size());
    service->GetValue("GetHQInfo", HQInfoRequest("600000", 1).vec().data(), buffer.data(), &length);
    EXPECT_EQ(length, int(HQInfoAnswer("600000", 1, {}).size()));
    length = 77;
    service->GetValue("GetZST", HQInfoRequest("000001", 0).vec().data(), buffer.data(), &length);
    EXPECT_EQ(length, 77);  // not maintained: untouched
    // This stock is maintained, but without a buffer the length is left alone as well.
    service->GetValue("GetZST", HQInfoRequest("600000", 1).vec().data(), nullptr, &length);
    EXPECT_EQ(length, 77);
}

TEST_F(MaintainService, DerivedMinutesFillTheGapToTheCurrentMinute) {
    Make(R"({"Public":{"UseHQDataMaintain":1},"HQ":{"HQMaintainMode":0}})");
    Quote q;
    q.volume = 1000;
    Prime(q);
    auto stock = Stock();
    // 60 points held (09:30 to 10:29); at 10:34:30 the 65th minute is current.
    clock->SetLocal(20261214, 10, 34, 30);
    ClearSession();
    core.Fire(stock->TimerIds().zst);
    std::vector<uint8_t> zst;
    stock->BuildZSTAns(zst);
    // The count is at offset 33 and the points start at 35, 18 bytes each: minute at 0, price at
    // 2, average at 6 and volume at 10. 10:34 is minute 634, so 634 - 570 + 1 = 65 points are due.
    // The filled minutes 61 to 64 get a price but no volume, which leaves the whole missing volume
    // to the last point.
    ASSERT_EQ(U16At(zst, 33), 65);
    for (int i = 60; i < 65; ++i) EXPECT_EQ(U16At(zst, 35 + 18 * size_t(i)), 570 + i) << i;
    for (int i = 60; i < 64; ++i) {
        EXPECT_EQ(U32At(zst, 35 + 18 * size_t(i) + 10), 0u) << i;
        EXPECT_EQ(F32At(zst, 35 + 18 * size_t(i) + 2), 10.0f) << i;
    }
    // The last point takes the quote and the volume not yet counted: 1000 - 60 * 10.
    EXPECT_EQ(F32At(zst, 35 + 18 * 64 + 2), q.now);
    EXPECT_EQ(F32At(zst, 35 + 18 * 64 + 6), q.average);
    EXPECT_EQ(U32At(zst, 35 + 18 * 64 + 10), 400u);
    EXPECT_EQ(zst.size(), 35 + 65 * 18 + 120u);
    EXPECT_EQ(zst[35 + 65 * 18], 0x60);  // the held summary (the tick answer's) behind the new points
    EXPECT_EQ(Notices(), (std::vector<std::string>{"Local:HQDataNotify:ZSTUpdate"}));
    // Within two seconds the timer changes nothing.
    ClearSession();
    clock->now += 2;
    core.Fire(stock->TimerIds().zst);
    EXPECT_TRUE(Notices().empty());
}

// The same clock time gives different counts depending on the close. At 15:20, minute 920, a 15:00
// close stops the count at 240, while a 15:30 close gives 120 + (920 - 780) + 1 = 261.
TEST_F(MaintainService, MinuteCountsFollowTheSessionsAndTheBondClose) {
    Make(R"({"Public":{"UseHQDataMaintain":1},"HQ":{"HQMaintainMode":0}})");
    Prime();
    auto stock = Stock();
    qm::TradeTimeRow day{};
    day.periods[0][0] = 570, day.periods[0][1] = 690, day.periods[1][0] = 780, day.periods[1][1] = 900, day.count = 2;
    clock->SetLocal(20261214, 11, 31);
    EXPECT_EQ(stock->CurrentMinuteIndex(day), 120);
    clock->SetLocal(20261214, 13, 0);
    EXPECT_EQ(stock->CurrentMinuteIndex(day), 121);
    clock->SetLocal(20261214, 15, 20);
    EXPECT_EQ(stock->CurrentMinuteIndex(day), 240);
    day.periods[1][1] = 930;  // a repo code closes at 15:30
    EXPECT_EQ(stock->CurrentMinuteIndex(day), 261);

    service->SetValue("SubscribeStock", "204001", 1, 0);
    Request(4650, HQInfoRequest("204001", 1), HQInfoAnswer("204001", 1, {}));
    Request(4653, ZSTRequest("204001", 1), ZSTAnswer("204001", 1, 1));
    auto repo = Stock("204001,1");
    clock->SetLocal(20261214, 15, 25);
    core.Fire(repo->TimerIds().zst);
    std::vector<uint8_t> zst;
    repo->BuildZSTAns(zst);
    // 15:25 is minute 925, so 120 + 145 + 1 = 266. The timer therefore has to use the later close
    // for this code by itself; with a 15:00 close the answer would stop at 240 points.
    EXPECT_EQ(U16At(zst, 33), 266);
}

// The after-hours volume and the rest are in hundredths of the volume's unit. For 688981 the
// volume is 100 + 300 / 100 = 103, and 50 / 100 makes it 103.5. For 600000 the after-hours volume
// is left out, and the flag decides whether the rest counts: 100.5 with false, 100.0 with true.
TEST_F(MaintainService, StarVolumesCountTheAfterHoursVolume) {
    Make();
    Quote q;
    q.volume = 100;
    q.restVol = 50;
    q.phVolume = 300;
    service->SetValue("SubscribeStock", "688981", 1, 0);
    Request(4650, HQInfoRequest("688981", 1), HQInfoAnswer("688981", 1, q));
    auto star = Stock("688981,1");
    EXPECT_EQ(star->GetVolume(), 103u);
    EXPECT_DOUBLE_EQ(star->GetVolumeF(true), 103.5);
    service->SetValue("SubscribeStock", "600000", 1, 0);
    Request(4650, HQInfoRequest("600000", 1), HQInfoAnswer("600000", 1, q));
    auto plain = Stock();
    EXPECT_EQ(plain->GetVolume(), 100u);
    EXPECT_DOUBLE_EQ(plain->GetVolumeF(false), 100.5);
    EXPECT_DOUBLE_EQ(plain->GetVolumeF(true), 100.0);
}

// A volume near the field's top plus the after-hours volume, or times the volume unit, fills the
// field instead of wrapping to a small volume.
TEST_F(MaintainService, VolumeSumsAndProductsFillTheField) {
    Make();
    Quote q;
    // The after-hours part adds 1000 / 100 = 10, which in 32 bits would wrap round to 8.
    q.volume = UINT32_MAX - 1;
    q.phVolume = 1000;
    service->SetValue("SubscribeStock", "688981", 1, 0);
    Request(4650, HQInfoRequest("688981", 1), HQInfoAnswer("688981", 1, q));
    EXPECT_EQ(Stock("688981,1")->GetVolume(), UINT32_MAX);

    Quote big;
    // This volume still fits in 32 bits; it is the product 3000000000 * 100 that does not.
    big.volume = 3000000000u;
    service->SetValue("SubscribeStock", "600000", 1, serverType);
    Bytes hq = HQInfoAnswer("600000", 1, big);
    hq.u8(85, 1);  // the volume is counted in units of 100 (the answer's unit)
    Request(4650, HQInfoRequest("600000", 1), hq);
    Request(4654, FXTRequest("600000", 1), FXTAnswer("600000", 1, 3));
    auto stock = Stock();
    ASSERT_TRUE(stock->UpdateLastBar());
    std::vector<uint8_t> fxt;
    stock->BuildFXTAns(fxt);
    EXPECT_EQ(U32At(fxt, 33 + 2 * 36 + 28), UINT32_MAX);
}

// The last bar is rewritten in place from the quote. Bars start at offset 33 and take 36 bytes
// each: open at 8, high at 12, low at 16, close at 20 and volume at 28. With three bars the last
// one starts at 33 + 2 * 36 = 105.
TEST_F(MaintainService, LastBarFollowsTheQuote) {
    Make();
    Quote q;
    Prime(q);
    auto stock = Stock();
    std::vector<uint8_t> fxt;
    ASSERT_TRUE(stock->UpdateLastBar());
    stock->BuildFXTAns(fxt);
    const size_t last = 33 + 2 * 36;
    EXPECT_EQ(F32At(fxt, last + 8), q.open);
    EXPECT_EQ(F32At(fxt, last + 20), q.now);
    EXPECT_EQ(F32At(fxt, last + 12), q.max);
    EXPECT_EQ(F32At(fxt, last + 16), q.min);
    EXPECT_EQ(U32At(fxt, last + 28), q.volume);

    // Two bars and no open: the fall-back is 0, not the first bar's close.
    Quote none;
    none.open = 0, none.max = 0, none.min = 0, none.now = 0;
    service->SetValue("SubscribeStock", "000001", 0, 0);
    Request(4650, HQInfoRequest("000001", 0), HQInfoAnswer("000001", 0, none));
    Request(4654, FXTRequest("000001", 0), FXTAnswer("000001", 0, 2));
    auto two = Stock("000001,0");
    ASSERT_TRUE(two->UpdateLastBar());
    two->BuildFXTAns(fxt);
    // The buffer held the first stock's answer before this build, so the zeros also show that
    // BuildFXTAns replaces its contents instead of appending to them.
    for (size_t at : {size_t(8), size_t(12), size_t(16), size_t(20)}) EXPECT_EQ(F32At(fxt, 33 + 36 + at), 0.0f) << at;
}

}  // namespace
