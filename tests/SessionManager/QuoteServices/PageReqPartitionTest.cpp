// The page request partition: one PageAll per page, the page's first requests held and answered
// from its split, the 3-second window, the weak-network resend, and every way a held request still
// gets its answer.
#include <gtest/gtest.h>

#include "SessionManager/QuoteServices/CPageReqPartitionSvc.h"
#include "SessionManager/QuoteServices/PageAllSplit.h"
#include "formats/Json.h"
#include "tests/SessionManager/QuoteServices/PartitionRig.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace quote_test {
namespace {

using qm::CPageReqPartitionSvc;

// Runs the service's own locate and split functions on the full data, so a test compares a held
// request's answer with the splitter's output and not with hand-written bytes. A mistake inside
// the splitter would show on both sides and pass here. EXPECT is used because gtest's ASSERT
// macros need a function that returns void.
std::vector<uint8_t> SplitOf(int reqNo, const Bytes& full) {
    qm::PageAllView view;
    EXPECT_TRUE(qm::LocatePageAll(full.vec().data(), full.size(), &view));
    std::vector<uint8_t> answer;
    qm::SplitPageAll(reqNo, view, answer);
    return answer;
}

// Inherits the rig so that tests use its members directly. gtest builds a new fixture for each
// test, so no held request or clock time carries over, but each test must call Make before it
// touches service.
class PageReqPartition : public ::testing::Test, public PartitionRig {};

TEST_F(PageReqPartition, HeldRequestsAreAnsweredFromTheSplitOfOnePageAll) {
    Make();
    EXPECT_EQ(service->SetValue("OneStockStart", "600000", 1, 0, ""), 0);
    ASSERT_EQ(PageAlls().size(), 1u);
    EXPECT_EQ(PageAlls()[0]->integer("Target"), 0);
    // Send returns the hook's result: 1 means the service keeps the request, 0 lets it go on to
    // the server.
    EXPECT_EQ(Send(4650, HQInfoRequest("600000", 1)), 1);
    EXPECT_EQ(Send(4653, ZSTRequest("600000", 1)), 1);
    EXPECT_EQ(Send(4655, TickRequest("600000", 1)), 1);
    EXPECT_EQ(Send(4654, FXTRequest("600000", 1)), 0) << "not a quote page's request";
    EXPECT_EQ(Send(4650, HQInfoRequest("000001", 0)), 0) << "another stock";
    EXPECT_EQ(Send(4650, HQInfoRequest("600000", 1), 1), 0) << "target 1";
    // Counts the three sends that returned 1; the refused ones leave no trace.
    EXPECT_EQ(service->Held(), 3u);
    EXPECT_TRUE(session.events.empty());

    const Bytes full = PageAllFullData();
    EXPECT_EQ(AnswerPageAll(0, full.vec()), 1);
    // The answers come in the order in which the requests were held, with both error fields 0.
    ASSERT_EQ(Answered(), (std::vector<std::string>{"4650:0:0:", "4653:0:0:", "4655:0:0:"}));
    EXPECT_EQ(session.events[0].second->body(), SplitOf(4650, full));
    EXPECT_EQ(session.events[1].second->body(), SplitOf(4653, full));
    EXPECT_EQ(session.events[2].second->body(), SplitOf(4655, full));
    EXPECT_EQ(Refreshes(), 1u);

    // Within three seconds of the start a page request is answered at once; from then on it goes
    // to the server. Still one PageAll.
    clock->AdvanceMs(2999);
    // A 4651 request for exactly one stock: count 1 at offset 22, market at 24, code at 26. With
    // another count GetReqStockKey finds no stock to match with the page.
    EXPECT_EQ(Send(4651, Bytes(49).u16(0, 4651).u16(22, 1).u16(24, 1).text(26, "600000")), 1);
    // Grows from 3 to 4 without a further AnswerPageAll, so the full data is kept after the held
    // requests have been served.
    EXPECT_EQ(Answered().size(), 4u);
    // 2999 + 1 = 3000 ms since the start, which is already outside the window: the limit itself is
    // excluded.
    clock->AdvanceMs(1);
    EXPECT_EQ(Send(4650, HQInfoRequest("600000", 1)), 0);
    EXPECT_EQ(PageAlls().size(), 1u);
}

TEST_F(PageReqPartition, RequestsWaitBeyondThreeSecondsOnlyForAnAnswerStillComing) {
    Make();
    service->SetValue("OneStockStart", "600000", 1, 0, "");
    clock->AdvanceMs(5000);
    EXPECT_EQ(Send(4650, HQInfoRequest("600000", 1)), 1) << "the PageAll is still out";
    AnswerPageAll(0, PageAllFullData().vec());
    // The clock still stands at 5000 ms. Only the arrival of the answer has changed, so the time
    // limit applies as soon as nothing is pending.
    EXPECT_EQ(Send(4650, HQInfoRequest("600000", 1)), 0);
}

// Each case holds two requests and then lets the page fail or end in its own way. Both must be
// answered, since a request the hook has kept is not sent by anyone else and its caller would wait
// forever.
TEST_F(PageReqPartition, EveryHeldRequestGetsAnAnswer) {
    struct Case {
        const char* what;
        std::function<void(PartitionRig&)> act;
        std::vector<std::string> answered;
        size_t refreshes;
    };
    Bytes past = PageAllFullData();
    // The counts start at 88 with four bytes each, so index 11 lies at 132. Its unit is 14 bytes:
    // 500 units claim 7000 bytes where the builder wrote 2 * 14 = 28.
    past.u32(88 + 4 * 11, 500);  // a count beyond the data
    // A refresh is expected when an answer came in, even a bad one, and none when the page was
    // ended or replaced from the client side. The server's own error is passed on unchanged, while
    // bad data and cancelled pages get codes and texts set by the service.
    const Case cases[] = {
        {"the server's error", [](PartitionRig& t) { t.AnswerPageAll(0, {}, 7, "busy"); }, {"4650:7:7:busy", "4653:7:7:busy"}, 1},
        {"a full data of 252 bytes", [](PartitionRig& t) { t.AnswerPageAll(0, std::vector<uint8_t>(252, 0)); },
         {"4650:-1:-1:行情主站应答异常", "4653:-1:-1:行情主站应答异常"}, 1},
        {"counts past the data", [&](PartitionRig& t) { t.AnswerPageAll(0, past.vec()); },
         {"4650:101:20003:错误请求!", "4653:101:20003:错误请求!"}, 1},
        {"the page ends", [](PartitionRig& t) { t.service->SetValue("OneStockEnd", "600000", 1); },
         {"4650:101:20001:请求撤销!(PageAll)", "4653:101:20001:请求撤销!(PageAll)"}, 0},
        {"another page starts first", [](PartitionRig& t) {
             // Starting a second page while the first is open returns 1, where a first start
             // returned 0, and it cancels what the first page held.
             EXPECT_EQ(t.service->SetValue("OneStockStart", "000001", 0, 0, ""), 1);
         }, {"4650:101:20001:请求撤销!(PageAll)", "4653:101:20001:请求撤销!(PageAll)"}, 0},
    };
    for (const Case& c : cases) {
        // A new rig for each case, because a page left open or a kept full data would change the
        // next case.
        PartitionRig t;
        t.Make();
        t.service->SetValue("OneStockStart", "600000", 1, 0, "");
        t.Send(4650, HQInfoRequest("600000", 1));
        t.Send(4653, ZSTRequest("600000", 1));
        c.act(t);
        EXPECT_EQ(t.Answered(), c.answered) << c.what;
        EXPECT_EQ(t.Refreshes(), c.refreshes) << c.what;
        EXPECT_EQ(t.service->Held(), 0u) << c.what;
    }
}

TEST_F(PageReqPartition, FailuresLetLaterRequestsThroughAndLateAnswersAreSwallowed) {
    Make();
    service->SetValue("OneStockStart", "600000", 1, 0, "");
    AnswerPageAll(0, {}, 7, "busy");
    EXPECT_EQ(Send(4650, HQInfoRequest("600000", 1)), 0) << "after a failed full data";
    service->SetValue("OneStockEnd", "600000", 1);

    service->SetValue("OneStockStart", "600000", 1, 0, "");
    service->SetValue("OneStockEnd", "600000", 1);
    // Taken after the first page's events, so the comparison below rules out both an answer and a
    // refresh.
    const size_t before = session.events.size();
    // Index 1 is the PageAll of the second start; index 0 belongs to the failed page. The result 1
    // says the service claims the answer although its page is gone.
    EXPECT_EQ(AnswerPageAll(1, PageAllFullData().vec()), 1);
    EXPECT_EQ(session.events.size(), before) << "an ended page's full data is swallowed";

    // A PageAll that cannot be sent holds nothing.
    session.refuse = 19;
    service->SetValue("OneStockStart", "600000", 1, 0, "");
    // Execute returned 19, so no answer will ever come, and a request held now would have nothing
    // to release it.
    EXPECT_EQ(Send(4650, HQInfoRequest("600000", 1)), 0);
}

TEST_F(PageReqPartition, WeakNetworkResendsAtMostTwice) {
    Make();
    const unsigned timer = service->TimerId();
    // One timer with an interval of 3 seconds is registered by construction, before any page
    // starts.
    ASSERT_EQ(core.IntervalsOf(service.get()), std::vector<unsigned>{3});
    service->SetValue("OneStockStart", "600000", 1, 0, "");
    Send(4650, HQInfoRequest("600000", 1));
    core.Fire(timer);
    EXPECT_EQ(PageAlls().size(), 1u) << "not weak";
    core.memory->SetInt("Network", "WeakNetwork", 1, -1, 0);
    // Four ticks give only two resends: 1 + 2 = 3 PageAlls. Fire leaves the clock alone, so the
    // resend follows the ticks and not the elapsed time.
    for (int i = 0; i < 4; ++i) core.Fire(timer);
    EXPECT_EQ(PageAlls().size(), 3u);
    EXPECT_EQ(service->SendCount(), 3u);
    // The resent request's error is dropped; a good answer of any of them answers the page.
    EXPECT_EQ(AnswerPageAll(2, {}, 7, "busy"), 1);
    EXPECT_TRUE(Answered().empty());
    AnswerPageAll(0, PageAllFullData().vec());
    EXPECT_EQ(Answered(), std::vector<std::string>{"4650:0:0:"});
}

TEST_F(PageReqPartition, KLinePagesHoldTheirOwnLineTypeOnly) {
    Make();
    service->SetValue("OneStockStart", "600000", 1, 1, R"({"PageType":2,"fxt_linetype":4,"fxt_wantnum":0})");
    const auto body = PageAlls().at(0)->body();
    EXPECT_EQ(PageAlls()[0]->integer("Target"), 4) << "server type 1";
    EXPECT_EQ(body[31], 10);
    EXPECT_EQ(body[36], 1);
    // The parameter asks for 0 bars and 240 is sent instead; a positive number such as the 100 in
    // RequestBodiesByPageType is kept.
    EXPECT_EQ(U16At(body, 97), 240);
    EXPECT_EQ(Send(4654, FXTRequest("600000", 1, 5)), 0);
    // Send leaves the job's Target at 0, and the request is still held although the PageAll itself
    // went out with Target 4.
    EXPECT_EQ(Send(4654, FXTRequest("600000", 1, 4)), 1);
    EXPECT_EQ(Send(4653, ZSTRequest("600000", 1)), 0);
    AnswerPageAll(0, PageAllFullData().vec());
    ASSERT_EQ(Answered().size(), 1u);
    EXPECT_EQ(U16At(session.events[0].second->body(), 24), 4);
}

TEST_F(PageReqPartition, RequestBodiesByPageType) {
    struct Case {
        const char* param;
        int pageType;
        std::vector<std::pair<size_t, int>> bytes;  // offset, value (16-bit at 91..104 pairs)
    };
    // Shows defaults beside given values: offset 91 holds 30 when tick_want is missing, 50 when it
    // is given, and 0 for page type 1.
    const Case cases[] = {
        {R"({"has_auction":1,"zst_gzhgtime":1,"auction_close":2})", 0,
         {{26, 1}, {27, 1}, {28, 0}, {29, 1}, {30, 1}, {31, 5}, {32, 1}, {33, 1}, {34, 1}, {35, 1}, {36, 0}, {89, 1}, {90, 0}, {91, 30}}},
        {R"({"tick_want":50})", 0, {{91, 50}, {34, 0}}},
        {R"({"zst5_recentnum":3,"zst_gzhgtime":1})", 1, {{33, 0}, {37, 1}, {89, 1}, {104, 3}, {91, 0}}},
        {R"({"fxt_linetype":4,"fxt_mulnum":2,"fxt_wantnum":100,"fxt_TQFlag":1,"fxt_floatvolume":1,"fxt_bVolTQ":1,"fxt_has_ltgb":1})",
         2, {{36, 1}, {33, 0}, {93, 4}, {95, 2}, {97, 100}, {99, 1}, {101, 1}, {102, 1}, {103, 1}, {89, 0}}},
    };
    for (const Case& c : cases) {
        JsonVariantPtr param = JsonVariantParse(c.param, 936, 936);
        const auto body = CPageReqPartitionSvc::BuildRequest("6000001234567890123456789", 1, 0, param, c.pageType);
        EXPECT_EQ(U16At({body.begin(), body.end()}, 0), 4679);
        // The 25 characters passed in are cut to 21, so that byte 25 stays zero and ends the text
        // before the flags that start at 26.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data() + 4)), "600000123456789012345") << "21 characters";
        for (auto [at, value] : c.bytes) {
            // Offsets from 91 on are read as two bytes, except the single-byte flags at 101, 102
            // and 103, where a 16-bit read would mix in the neighbouring byte.
            const int got = at >= 91 && at != 101 && at != 102 && at != 103 ? U16At({body.begin(), body.end()}, at) : body[at];
            EXPECT_EQ(got, value) << c.param << " @" << at;
        }
    }
}

// Without UsePageAllHQ in the configuration, both page calls return 1, requests pass with 0, and
// neither a timer nor a PageAll is created.
TEST_F(PageReqPartition, SwitchedOffItDoesNothing) {
    Make("{}");
    EXPECT_FALSE(service->On());
    EXPECT_EQ(service->SetValue("OneStockStart", "600000", 1, 0, ""), 1);
    EXPECT_EQ(service->SetValue("OneStockEnd", "600000", 1), 1);
    EXPECT_EQ(Send(4650, HQInfoRequest("600000", 1)), 0);
    EXPECT_TRUE(core.timers.empty());
    EXPECT_TRUE(session.sent.empty());
}

}  // namespace
}  // namespace quote_test
