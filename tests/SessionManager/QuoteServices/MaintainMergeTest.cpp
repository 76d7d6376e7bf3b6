// The maintenance service's hooks and merging: local answers byte for byte, noted requests,
// refresh answers and pushes consumed and merged, the hand-over of pushes to views, the
// multi-stock subscription's changes, and bad answers and pushes dropped without harm.
#include <gtest/gtest.h>

#include "tests/SessionManager/QuoteServices/MaintainFixture.h"

namespace {

using namespace quote_test;

constexpr const char* kRefresh = R"({"Public":{"UseHQDataMaintain":1},"HQ":{"HQMaintainMode":0}})";

class MaintainMerge : public MaintainFixture {
protected:
    std::vector<uint8_t> HeldQuote(const std::string& key = "600000,1") {
        std::vector<uint8_t> out;
        Stock(key)->BuildHQInfoAns(out);
        return out;
    }
    float HeldNow(const std::string& key = "600000,1") { return F32At(HeldQuote(key), 96 + 28); }
    int HeldTicks() {
        std::vector<uint8_t> out;
        Stock()->BuildTickAns(nullptr, 0, out);
        return U16At(out, 29);
    }
    // The last local answer handed to the session as received.
    std::vector<uint8_t> LastReceived() {
        for (auto it = session.events.rbegin(); it != session.events.rend(); ++it)
            if (it->first == 16 && it->second->cls() == "CTAJob_Redirect") return it->second->body();
        return {};
    }
};

TEST_F(MaintainMerge, RepeatedRequestsAreAnsweredFromTheKeptAnswers) {
    Make(kRefresh);
    Prime();
    const size_t inFlight = service->InFlight();
    ClearSession();
    struct Case {
        int reqNo;
        Bytes request;
        std::vector<uint8_t> answer;
    };
    const Case cases[] = {
        {4650, HQInfoRequest("600000", 1), HQInfoAnswer("600000", 1, {}).vec()},
        {4653, ZSTRequest("600000", 1), ZSTAnswer("600000", 1, 60).vec()},
        {4655, TickRequest("600000", 1, 30), TickAnswer("600000", 1, 20).vec()},
    };
    for (const Case& c : cases) {
        QuoteJob* job = QuoteJob::Redirect(c.reqNo, c.request.vec());
        EXPECT_EQ(Send(job), 1) << c.reqNo;
        EXPECT_EQ(LastReceived(), c.answer) << c.reqNo;
    }
    EXPECT_EQ(service->InFlight(), inFlight);
    // Five of twenty ticks: the head with the count, the last five ticks and the summary.
    Send(QuoteJob::Redirect(4655, TickRequest("600000", 1, 5).vec()));
    const std::vector<uint8_t> all = TickAnswer("600000", 1, 20).vec();
    std::vector<uint8_t> five(all.begin(), all.begin() + 39);
    five[29] = 5;
    five.insert(five.end(), all.begin() + 39 + 15 * 18, all.end());
    EXPECT_EQ(LastReceived(), five);
    // A minute request for another day, a hundred ticks or a self-sent request go to the server;
    // the last two are not kept either.
    EXPECT_EQ(Send(QuoteJob::Redirect(4653, ZSTRequest("600000", 1, 20261213).vec())), 0);
    EXPECT_EQ(Send(QuoteJob::Redirect(4655, TickRequest("600000", 1, 100).vec())), 0);
    EXPECT_EQ(service->InFlight(), inFlight + 1);
    EXPECT_EQ(Send(QuoteJob::Redirect(4650, HQInfoRequest("600000", 1).vec(), R"({"SelfSend":"1"})")), 0);
    EXPECT_EQ(service->InFlight(), inFlight + 2);
    EXPECT_EQ(Send(QuoteJob::Redirect(4650, HQInfoRequest("600000", 1).vec(), R"({"CacheReq":1})")), 0);
    EXPECT_EQ(service->InFlight(), inFlight + 2);
    // A get operation is answered from the kept data whatever the automatic rule says.
    EXPECT_EQ(Send(QuoteJob::Redirect(4654, FXTRequest("600000", 1).vec(), R"({"OperType":"GetFXT"})")), 1);
    EXPECT_EQ(LastReceived(), FXTAnswer("600000", 1, 3).vec());
    // Another stock, or any stock while the current one is not a mainland stock, is not touched.
    EXPECT_EQ(Send(QuoteJob::Redirect(4650, HQInfoRequest("000001", 0).vec())), 0);
    service->SetValue("SubscribeStock", "00700", 31, 0);
    EXPECT_EQ(Send(QuoteJob::Redirect(4650, HQInfoRequest("600000", 1).vec())), 0);
}

TEST_F(MaintainMerge, QuoteRequestsLeaveAskingForTheQuoteBlock) {
    Make(kRefresh);
    QuoteJob* job = QuoteJob::Redirect(4650, HQInfoRequest("000001", 0, 0).vec());
    EXPECT_EQ(Send(job), 0);
    EXPECT_EQ(job->body()[26], 1);
    EXPECT_EQ(service->InFlight(), 0u);  // not maintained: not kept
}

TEST_F(MaintainMerge, RefreshAnswersAndPushesNeverReachTheClient) {
    Make(kRefresh);
    Prime();
    Quote moved;
    moved.now = 10.4f;
    moved.volume = 1200;
    QuoteJob* refresh = QuoteJob::Redirect(4680, Bytes(37).u16(0, 4680).u16(2, 1).text(4, "600000").vec());
    EXPECT_EQ(Send(refresh), 0);
    EXPECT_EQ(Answer(refresh, PushRecord("600000", 1, moved).vec()), 1);
    EXPECT_FLOAT_EQ(HeldNow(), 10.4f);
    EXPECT_EQ(HeldTicks(), 21);
    // A refresh answer whose length does not fit its levels is consumed and merges nothing.
    QuoteJob* bad = QuoteJob::Redirect(4680, Bytes(37).u16(0, 4680).u16(2, 1).text(4, "600000").vec());
    Send(bad);
    moved.now = 11;
    std::vector<uint8_t> cut = PushRecord("600000", 1, moved).vec();
    cut.pop_back();
    EXPECT_EQ(Answer(bad, cut), 1);
    EXPECT_FLOAT_EQ(HeldNow(), 10.4f);
    // In refresh mode a push only tells the stock it is alive.
    EXPECT_EQ(Push(111, PushRecord("600000", 1, moved)), 1);
    EXPECT_FLOAT_EQ(HeldNow(), 10.4f);
    EXPECT_EQ(Push(112, Bytes(242).u16(0, 1).text(2, "600000").u16(36, 3).u16(38, 4)), 1);
    std::vector<uint8_t> queue;
    EXPECT_EQ(Stock()->BuildQueueAns(queue), 242);
    EXPECT_EQ(Push(113, PushRecord("600000", 1, moved)), 0);  // not a quote push: passes
    // An answer to a request the service did not note passes untouched.
    QuoteJob* other = QuoteJob::Redirect(4671, HQInfoRequest("600000", 1).vec());
    EXPECT_EQ(Answer(other, {1, 2, 3}), 0);
    jobs.push_back(other);
}

TEST_F(MaintainMerge, PushesMergeInPushModeIntoTicksMinutesAndTheLastBar) {
    Make();
    Prime();
    ClearSession();
    Quote q;
    q.now = 10.3f;
    q.volume = 1300;
    q.amount = 2e6f;
    EXPECT_EQ(Push(111, PushRecord("600000", 1, q)), 1);
    EXPECT_FLOAT_EQ(HeldNow(), 10.3f);
    EXPECT_EQ(HeldTicks(), 21);
    std::vector<uint8_t> ticks;
    Stock()->BuildTickAns(nullptr, 0, ticks);
    const size_t tick = 39 + 20 * 18;
    EXPECT_FLOAT_EQ(F32At(ticks, tick + 4), 10.3f);
    EXPECT_EQ(U32At(ticks, tick + 8), 300u);  // the volume since the last tick
    EXPECT_EQ(U32At(ticks, tick), uint32_t(10 * 3600 + 30 * 60));  // seconds of the quote server's day
    EXPECT_EQ(ticks[tick + 18], 0x60);  // the summary behind the new tick
    std::vector<uint8_t> bars;
    Stock()->BuildFXTAns(bars);
    EXPECT_FLOAT_EQ(F32At(bars, 33 + 72 + 20), 10.3f);
    EXPECT_EQ(Notices(), (std::vector<std::string>{"Local:HQDataNotify:HQINFOUpdate", "Local:HQDataNotify:TickUpdate",
                                                   "Local:HQDataNotify:ZSTUpdate"}));
    // The same quote again: nothing moved, no notice.
    ClearSession();
    Push(111, PushRecord("600000", 1, q));
    EXPECT_TRUE(Notices().empty());
    // A push whose price is 0 keeps the held price.
    q.now = 0;
    q.volume = 1400;
    Push(111, PushRecord("600000", 1, q));
    EXPECT_FLOAT_EQ(HeldNow(), 10.3f);
    // A push lagging the held volume by two hands or more switches to refresh.
    q.now = 10.3f;
    q.volume = 1398;
    Push(111, PushRecord("600000", 1, q));
    EXPECT_EQ(Stock()->Mode(), 0);
}

TEST_F(MaintainMerge, LevelCountsOfPushesMustMatchForServerTypeOne) {
    Make();
    serverType = 1;
    Prime();
    Quote q;
    q.now = 10.6f;
    q.volume = 2000;
    Push(111, PushRecord("600000", 1, q, 10));  // ten levels onto five: dropped
    EXPECT_FLOAT_EQ(HeldNow(), 10.2f);
    service->SetValue("SubscribeStock", "600000", 1, 0);  // server type 0: the first five are taken
    Push(111, PushRecord("600000", 1, q, 10));
    EXPECT_FLOAT_EQ(HeldNow(), 10.6f);
    const std::vector<uint8_t> held = HeldQuote();
    EXPECT_EQ(held.size(), 396u);
    EXPECT_FLOAT_EQ(F32At(held, 296), 10.58f);
    EXPECT_EQ(U32At(held, 296 + 4 * 20 + 4), 300u);
}

TEST_F(MaintainMerge, QuoteRefreshInRefreshModeBringsOnlyTheSlowerFields) {
    Make(kRefresh);
    Prime();
    Bytes comb(94 + 12);
    comb.u32(0, 0x11).u32(4, 1u << 26).u16(26, 1).text(28, "600000");  // Close, Now, HeadFlag
    Bytes combReq(60);
    combReq.u16(0, 4651).u32(2, 0xFFFFFFFF).u16(22, 1).u16(24, 1).text(26, "600000");
    Request(4651, combReq, comb);
    ASSERT_TRUE(Stock()->HasCombHQ());
    ClearSession();
    Quote q;
    q.now = 12;
    q.hsl = 3;
    Bytes fresh = HQInfoAnswer("600000", 1, q);
    fresh.u8(94, 9);
    Request(4650, HQInfoRequest("600000", 1), fresh, R"({"SelfSend":"1"})");
    const std::vector<uint8_t> held = HeldQuote();
    EXPECT_FLOAT_EQ(F32At(held, 96 + 28), 10.2f);  // prices stay
    EXPECT_FLOAT_EQ(F32At(held, 96 + 90), 3.0f);   // bytes 44 on are refreshed
    EXPECT_EQ(held[94], 9);
    EXPECT_EQ(Notices(), (std::vector<std::string>{"Local:HQDataNotify:CombHQUpdate", "Local:HQDataNotify:HQINFOUpdate",
                                                   "Local:HQDataNotify:ZSTUpdate"}));
    std::vector<uint8_t> masked;
    Stock()->BuildCombHQAns(masked);
    EXPECT_FLOAT_EQ(F32At(masked, 94), 10.0f);   // Close
    EXPECT_FLOAT_EQ(F32At(masked, 98), 10.2f);   // Now
    EXPECT_EQ(U32At(masked, 102), 9u);           // HeadFlag
    // A shorter masked answer never replaces a longer one.
    Request(4651, combReq, Bytes(94).u16(26, 1).text(28, "600000"));
    Stock()->BuildCombHQAns(masked);
    EXPECT_EQ(masked.size(), 106u);

    // In fast refresh the quote answer is merged whole.
    Make(R"({"Public":{"UseHQDataMaintain":1},"HQ":{"HQMaintainMode":1}})");
    Prime();
    Request(4650, HQInfoRequest("600000", 1), HQInfoAnswer("600000", 1, q), R"({"SelfSend":"1"})");
    EXPECT_FLOAT_EQ(HeldNow(), 12.0f);
}

TEST_F(MaintainMerge, StocksWithoutTicksStillFollowTheirQuotes) {
    Make(kRefresh);
    service->SetValue("SubscribeStock", "600000", 1, 0);
    Request(4650, HQInfoRequest("600000", 1), HQInfoAnswer("600000", 1, {}));
    ClearSession();
    Quote q;
    q.volume = 1500;
    QuoteJob* refresh = QuoteJob::Redirect(4680, Bytes(37).u16(0, 4680).u16(2, 1).text(4, "600000").vec());
    Send(refresh);
    Answer(refresh, PushRecord("600000", 1, q).vec());
    EXPECT_EQ(Notices(), (std::vector<std::string>{"Local:HQDataNotify:HQINFOUpdate", "Local:HQDataNotify:ZSTUpdate"}));
}

TEST_F(MaintainMerge, NoTicksForMarket44AfterTheClose) {
    Make(kRefresh);
    service->SetValue("SubscribeStock", "430001", 44, 0);
    auto stock = Stock("430001,44");
    const Bytes answer = HQInfoAnswer("430001", 44, {});
    stock->GetNewHq(HQInfoRequest("430001", 44).vec(), answer.vec().data() + 8, answer.vec().data() + 96,
                    answer.vec().data(), answer.size(), 4650);
    const Bytes ticks = TickAnswer("430001", 44, 2);
    stock->SetTick(TickRequest("430001", 44).vec(), ticks.vec().data(), ticks.size());
    auto push = [&](uint32_t volume) {
        Quote q;
        q.volume = volume;
        const Bytes record = PushRecord("430001", 44, q);
        stock->OnPushHQ(record.vec().data(), record.size(), 4680);
        std::vector<uint8_t> held;
        stock->BuildTickAns(nullptr, 0, held);
        return U16At(held, 29);
    };
    clock->SetLocal(20261214, 15, 19);
    EXPECT_EQ(push(1500), 3);
    clock->SetLocal(20261214, 15, 21);
    EXPECT_EQ(push(1600), 3);
}

TEST_F(MaintainMerge, MultiStockPushesGoToEveryViewThatSubscribed) {
    Make(kRefresh);
    Prime();
    service->SetValue("MoreSubscribeStock", "7", R"([{"CODE":"000001","SC":0,"LX":0},{"CODE":"600000","SC":1,"LX":0}])");
    service->SetValue("MoreSubscribeStock", "8", R"([{"CODE":"000001","SC":0,"LX":0},{"CODE":"000002","SC":0,"PushFlag":0}])");
    ClearSession();
    clock->now += 1;
    core.Fire(service->TimerId());
    EXPECT_TRUE(session.Sent("CTAJob_InetTQL").empty());  // within two seconds of the change
    clock->now += 1;
    core.Fire(service->TimerId());
    ASSERT_EQ(session.Sent("CTAJob_InetTQL").size(), 1u);
    // One row for the stock two views share; none for the current stock or a PushFlag of 0.
    EXPECT_EQ(SubscribeRows(session.Sent("CTAJob_InetTQL")[0]->body()), (std::vector<std::string>{"000001,0,0,1,1"}));
    EXPECT_EQ(service->ViewsOf("000001,0"), (std::vector<std::string>{"7", "8"}));
    // The subscription's answer is taken without further action.
    QuoteJob* subscription = session.Sent("CTAJob_InetTQL")[0];
    subscription->Set("AddRef");
    jobs.push_back(subscription);
    EXPECT_EQ(Answer(subscription, {}), 1);

    ClearSession();
    const Bytes record = PushRecord("000001", 0, {});
    EXPECT_EQ(Push(111, record), 1);
    ASSERT_EQ(session.events.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        QuoteJob* copy = session.events[i].second;
        EXPECT_EQ(session.events[i].first, 23);
        EXPECT_EQ(copy->text("JobDataString"), std::string("{\"ViewID\":\"") + (i ? "8" : "7") + "\"}");
        EXPECT_EQ(copy->integer("PushType"), 111);
        std::vector<uint8_t> whole = {uint8_t(record.size()), uint8_t(record.size() >> 8)};
        whole.insert(whole.end(), record.vec().begin(), record.vec().end());
        EXPECT_EQ(copy->body(), whole);
        // The copy passes the hook on its way to the screens.
        qm::EventRecord again{23, &session, copy};
        EXPECT_EQ(service->OnJobAnswer(&session, &again), 0);
    }

    // One view leaves: no row. The last leaves: one cancellation.
    ClearSession();
    service->SetValue("MoreSubscribeStock", "8", "[]");
    clock->now += 2;
    core.Fire(service->TimerId());
    EXPECT_TRUE(session.Sent("CTAJob_InetTQL").empty());
    service->SetValue("MoreSubscribeStock", "7", "[]");
    clock->now += 2;
    core.Fire(service->TimerId());
    ASSERT_EQ(session.Sent("CTAJob_InetTQL").size(), 1u);
    EXPECT_EQ(SubscribeRows(session.Sent("CTAJob_InetTQL")[0]->body()), (std::vector<std::string>{"000001,0,0,0,1"}));
    EXPECT_TRUE(service->ViewsOf("000001,0").empty());
}

TEST_F(MaintainMerge, ViewsKeepTheirOwnEntriesAndANewLoginSubscribesAgain) {
    Make(kRefresh);
    service->SetValue("MoreSubscribeStock", "1", R"([{"CODE":"000001","SC":0}])");
    service->SetValue("MoreSubscribeStock", "12", R"([{"CODE":"000002","SC":0}])");
    service->SetValue("MoreSubscribeStock", "1", R"([{"CODE":"000003","SC":0}])");
    clock->now += 2;
    core.Fire(service->TimerId());
    EXPECT_EQ(service->SentEntries(), (std::vector<std::string>{"1,000003,0", "12,000002,0"}));
    // "MaintainData" views also name page stocks.
    service->SetValue("SubscribeStock", "600000", 1, 0);
    service->SetValue("MoreSubscribeStock", "MaintainData1", R"([{"CODE":"000004","SC":0}])");
    EXPECT_EQ(service->GetValue("IfCurPageStock", "000004,0"), 0);

    Prime();
    ClearSession();
    service->OnSessionLoginSuccess(&session);
    EXPECT_FALSE(Stock()->HasHQInfo());
    EXPECT_FALSE(Stock()->HasTick());
    ASSERT_EQ(session.Sent("CTAJob_InetTQL").size(), 1u);
    EXPECT_EQ(SubscribeRows(session.Sent("CTAJob_InetTQL")[0]->body()),
              (std::vector<std::string>{"000003,0,0,1,1", "000002,0,0,1,1"}));
}

TEST_F(MaintainMerge, AnswerLengthsAreChecked) {
    EXPECT_EQ(CHQDataMaintainSvr::CheckMaintainAnswer(nullptr, 4650, nullptr, 0, Bytes(96).vec().data(), 96), 1);
    EXPECT_EQ(CHQDataMaintainSvr::CheckMaintainAnswer(nullptr, 4650, nullptr, 0, Bytes(97).vec().data(), 97), 0);
    // An empty answer fits only a number whose length is not checked.
    for (int reqNo : {4652, 4671, 4668})
        EXPECT_EQ(CHQDataMaintainSvr::CheckMaintainAnswer(nullptr, reqNo, nullptr, 0, nullptr, 0), 1) << reqNo;
    for (int reqNo : {4650, 4651, 4653, 4654, 4655, 4680})
        EXPECT_EQ(CHQDataMaintainSvr::CheckMaintainAnswer(nullptr, reqNo, nullptr, 0, nullptr, 0), 0) << reqNo;
    Make(kRefresh);
    Prime();
    const std::vector<uint8_t> before = HeldQuote();
    QuoteJob* job = QuoteJob::Redirect(4650, HQInfoRequest("600000", 1).vec(), R"({"SelfSend":"1"})");
    Send(job);
    EXPECT_EQ(Answer(job, Bytes(97).vec()), 1);  // a noted request's answer of the wrong length is consumed
    EXPECT_EQ(HeldQuote(), before);
    job = QuoteJob::Redirect(4650, HQInfoRequest("600000", 1).vec(), R"({"SelfSend":"1"})");
    Send(job);
    EXPECT_EQ(Answer(job, Bytes(96).vec()), 0);  // six zero counts: fits, and names no maintained stock
    // Minute data whose count runs past its bytes is refused; the kept minutes stay.
    ClearSession();
    std::vector<uint8_t> zst;
    Stock()->BuildZSTAns(zst);
    Stock()->SwitchToRefresh();
    job = QuoteJob::Redirect(4653, ZSTRequest("600000", 1).vec(), R"({"SelfSend":"1"})");
    Send(job);
    Bytes lying = ZSTAnswer("600000", 1, 2);
    lying.u16(33, 500);
    EXPECT_EQ(Answer(job, lying.vec()), 1);
    EXPECT_FALSE(Stock()->HasZST());
}

// A negative count whose sum still gives the answer's length: the readers take the counts as
// unsigned, so such an answer must never be kept.
TEST_F(MaintainMerge, NegativeCountsAreRefusedAndTheKeptDataStays) {
    Make();
    service->SetValue("SubscribeStock", "600000", 1, serverType);
    Request(4650, HQInfoRequest("600000", 1), HQInfoAnswer("600000", 1, {}));
    auto head = [](size_t length) { return Bytes(length).u16(0, 1).text(2, "600000"); };
    struct Case {
        int reqNo;
        Bytes answer;
    };
    const Case cases[] = {
        {4653, head(95).u8(28, 0xFF).u16(33, 10)},    // 35 - 120 + 10 x 18
        {4653, head(257).u8(28, 2).u16(33, 0xFFFF)},  // 35 + 2 x 120 - 18
        {4655, head(99).u8(28, 0xFF).u16(29, 10)},    // 39 - 120 + 10 x 18
        {4655, head(261).u8(28, 2).u16(29, 0xFFFF)},
    };
    for (const Case& c : cases) {
        const Bytes request = c.reqNo == 4653 ? ZSTRequest("600000", 1) : TickRequest("600000", 1);
        EXPECT_EQ(Request(c.reqNo, request, c.answer, R"({"SelfSend":"1"})"), 1) << c.reqNo << " consumed";
        EXPECT_FALSE(Stock()->HasZST());
        EXPECT_FALSE(Stock()->HasTick());
    }
    // A push brings the minutes and ticks up to date over what is kept, and a local tick request
    // finds nothing to answer from.
    Quote q;
    q.now = 10.5f;
    q.volume = 9000;
    EXPECT_EQ(Push(111, PushRecord("600000", 1, q)), 1);
    QuoteJob* tick = QuoteJob::Redirect(4655, TickRequest("600000", 1, 5).vec());
    EXPECT_EQ(Send(tick), 0);
    // A sound answer is still taken afterwards.
    Request(4653, ZSTRequest("600000", 1), ZSTAnswer("600000", 1, 3));
    EXPECT_TRUE(Stock()->HasZST());
}

// The minute's volume field is a signed 32-bit number: a day volume past it fills it, never wraps
// into a negative figure that the merge then shows as 0.
TEST_F(MaintainMerge, AVolumeBeyondTheMinuteFieldFillsIt) {
    Make();
    Prime();
    Quote q;
    q.now = 10.3f;
    q.volume = 3000000000u;
    EXPECT_EQ(Push(111, PushRecord("600000", 1, q)), 1);
    std::vector<uint8_t> zst;
    ASSERT_GT(Stock()->BuildZSTAns(zst), 0);
    const size_t num = U16At(zst, 33);
    ASSERT_GE(num, 61u);
    EXPECT_EQ(int32_t(U32At(zst, 35 + 18 * (num - 1) + 10)), INT32_MAX);
}

TEST_F(MaintainMerge, BadPushesAreDroppedAndTheQuoteKept) {
    Make();
    Prime();
    Quote q;
    q.now = 11;
    q.volume = 5000;
    const Bytes good = PushRecord("600000", 1, q);
    // Cut short: the length prefix promises more than the body holds.
    QuoteJob* cut = QuoteJob::Push(111, good.vec());
    cut->push_.resize(cut->push_.size() - 10);
    jobs.push_back(cut);
    qm::EventRecord event{23, &session, cut};
    EXPECT_EQ(service->OnJobAnswer(&session, &event), 1);
    // A level count beyond the record's bytes.
    Bytes many = good;
    many.u8(24, 50);
    EXPECT_EQ(Push(111, many), 1);
    // Too short for a code, an unknown stock, an error push.
    EXPECT_EQ(Push(111, Bytes(5)), 1);
    EXPECT_EQ(Push(111, PushRecord("999999", 1, q)), 1);
    QuoteJob* failed = QuoteJob::Push(111, good.vec());
    failed->ints_["ErrType"] = 7;
    jobs.push_back(failed);
    qm::EventRecord failedEvent{23, &session, failed};
    EXPECT_EQ(service->OnJobAnswer(&session, &failedEvent), 1);
    EXPECT_FLOAT_EQ(HeldNow(), 10.2f);
    // After the stock was closed its pushes go nowhere.
    service->SetValue("UnSubscribeStock", "600000", 1);
    EXPECT_EQ(Push(111, good), 1);
    EXPECT_FALSE(Stock());
    // Through the level-2 key: a record too short for its levels is dropped.
    Prime();
    Bytes shortRecord = good;
    std::vector<uint8_t> bytes = shortRecord.vec();
    bytes.resize(120);
    service->SetValue("SetPushHQ", bytes.data(), int(bytes.size()), 111);
    EXPECT_FLOAT_EQ(HeldNow(), 10.2f);
    service->SetValue("SetPushHQ", good.vec().data(), int(good.size()), 111);
    EXPECT_FLOAT_EQ(HeldNow(), 11.0f);
}

}  // namespace

namespace {

using namespace quote_test;

class MaintainInFlight : public MaintainFixture {};

TEST_F(MaintainInFlight, RequestsInFlightExpire) {
    Make(R"({"Public":{"UseHQDataMaintain":1,"HQJobTimeOut":8000},"HQ":{"HQMaintainMode":0}})");
    service->SetValue("SubscribeStock", "600000", 1, 0);
    QuoteJob* job = QuoteJob::Redirect(4653, ZSTRequest("600000", 1).vec());
    Send(job);
    EXPECT_EQ(service->InFlight(), 1u);
    clock->now += 9;
    core.Fire(service->TimerId());
    EXPECT_EQ(service->InFlight(), 1u);
    clock->now += 1;
    core.Fire(service->TimerId());
    EXPECT_EQ(service->InFlight(), 0u);
    // Its late answer is no longer the stock's: it passes on untouched.
    EXPECT_EQ(Answer(job, ZSTAnswer("600000", 1, 5).vec()), 0);
    EXPECT_FALSE(Stock()->HasZST());
}

}  // namespace
