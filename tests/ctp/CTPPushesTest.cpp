// Reports become push jobs; an order report first completes the order request it answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <functional>
#include <map>

#include "formats/Json.h"
#include "tests/ctp/CtpClientFixture.h"

namespace {

using ctp_test::AnswerParts;
using ctp_test::CtpClientTest;
using ctp_test::JobResult;
using ctp_test::Parse;

// A push job copied into plain values, so that tests can compare it after the job is released.
// When no job came it keeps its defaults, and the empty command then fails any comparison with a
// report's name. Most tests below send a report through the fake, collect the job it completes if
// there is one, and then read the push that follows.
struct Push {
    int type = 0;
    std::string command;
    std::string tql;
    JobResult result;
};

// The client is opened but not logged in; tests that depend on the front and session of an order
// report call LogIn themselves.
class CtpPushTest : public CtpClientTest {
protected:
    CtpPushTest() { Open(); }
    // The next push job, or an empty push when none comes.
    Push NextPush(int ms = 3000) {
        Push p;
        qor::taapi::IJob* job = Next(ms);
        if (!job) return p;
        // The job hands out pointers through these variables. They start as null so that a value
        // the job does not set can be told apart, and what they point to is copied into strings
        // before the job is released.
        const char* command = nullptr;
        const BYTE* tql = nullptr;
        int length = 0;
        job->Get("PushType", &p.type);
        job->Get("PushCmdDesc", &command);
        job->Get("PushTQL", &tql, &length);
        p.command = command ? command : "";
        // The content is taken by its stated length, without relying on a terminating zero.
        if (tql) p.tql.assign(reinterpret_cast<const char*>(tql), static_cast<size_t>(length));
        p.result = ctp_test::ResultOf(job);
        job->Release();
        return p;
    }
    // Front and session decide whether a report belongs to this client's login. The price of 12.5
    // is there to be found again as 12.500000 in the pushed text.
    ctp::OrderRecord Order(const std::string& ref, int32_t front, int32_t session) {
        ctp::OrderRecord o{};
        std::strcpy(o.OrderRef, ref.c_str());
        std::strcpy(o.InstrumentID, "rb2701");
        o.FrontID = front;
        o.SessionID = session;
        o.OrderStatus = '3';
        o.LimitPrice = 12.5;
        return o;
    }
    void Report(const ctp::OrderRecord& o) { fake.report(&CThostFtdcTraderSpi::OnRtnOrder, std::optional(o)); }
};

TEST_F(CtpPushTest, AnOrderReportAnswersItsOrderThenIsPushed) {
    // The login sets front 7 and session 9, and a report must carry both to count as this
    // session's own.
    LogIn(7, 9);
    qor::taapi::IJob* job = Start("OrderInsert", R"([{"InstrumentID":"rb2701"}])");
    // The body names no OrderRef, so this is the default one, right-aligned to 12 characters. The
    // report has to repeat it exactly, blanks included, to find the request.
    const std::string ref = LastRequest().as<ctp::OrderInsertRecord>().OrderRef;
    ASSERT_EQ(ref.size(), 12u);
    Report(Order(ref, 7, 9));
    qor::taapi::IJob* answered = Next();
    // The answered order must come out of the queue before the push; a push in first place would
    // be a different job and stop the test here.
    ASSERT_EQ(answered, job);
    JobResult order = ctp_test::ResultOf(answered);
    answered->Release();
    // Start and Next each returned a reference to this same job, so it is released twice.
    job->Release();
    Push push = NextPush();
    EXPECT_EQ(push.type, 41205);
    EXPECT_EQ(push.command, "JSON://CTP.RtnOrder");
    EXPECT_EQ(push.tql, push.result.body);
    // The order's answer and the push carry the same text, so a caller can read both in the same
    // way.
    EXPECT_EQ(order.body, push.result.body);
    AnswerParts a = Parse(push.result.body);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.header.size(), 63u);
    EXPECT_EQ(a.header[36], "VolumrIvodud");
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(ctp_test::CountOf(a.rows[0]), 63);
    EXPECT_NE(push.result.body.find(",12.500000,"), std::string::npos);
    EXPECT_NE(push.result.body.find(",\"" + ref + "\","), std::string::npos);  // pushes are not read back

    // The order's next report is only pushed; the answer that comes late finds nothing.
    Report(Order(ref, 7, 9));
    // The request was completed and removed by the first report, so an equal reference now matches
    // nothing and the push is the first job to come out.
    EXPECT_EQ(NextPush().command, "JSON://CTP.RtnOrder");
    fake.answer(&CThostFtdcTraderSpi::OnRspOrderInsert, std::optional(ctp::OrderInsertRecord{}), std::nullopt,
                LastRequest().requestId, true);
    Settle();
    EXPECT_EQ(Next(200), nullptr);
}

// D140: the order reference stays apart from gathered pieces, so pieces never hide the request.
TEST_F(CtpPushTest, AnOrderRequestWithPiecesIsStillFoundByItsReference) {
    LogIn(7, 9);
    qor::taapi::IJob* job = Start("ParkedOrderAction", R"([{"OrderRef":"p1"}])");
    const int32_t n = LastRequest().requestId;
    // This piece arrives without the last flag, so the request stays open and now holds gathered
    // text as well as its order reference.
    fake.answer(&CThostFtdcTraderSpi::OnRspParkedOrderAction, std::optional(ctp::ParkedOrderActionRecord{}),
                std::nullopt, n, false);
    Report(Order("p1", 7, 9));
    // The count is 1, which rules out an answer that adds the piece and the report together.
    EXPECT_EQ(AnswerParts(Parse(Finish(job).body)).count, 1);
    EXPECT_EQ(NextPush().command, "JSON://CTP.RtnOrder");
}

TEST_F(CtpPushTest, OrderReportsOfOtherSessionsAreDropped) {
    LogIn(7, 9);
    qor::taapi::IJob* job = Start("OrderAction", R"([{"OrderRef":"r1"}])");
    // This report differs only in its front and the next one only in its session: one mismatch is
    // enough to drop a report, even though the reference r1 fits.
    Report(Order("r1", 8, 9));
    Report(Order("r1", 7, 10));
    Settle();
    EXPECT_EQ(Next(300), nullptr);
    // The dropped reports were not pushed, and they also left the order action waiting.
    EXPECT_EQ(client->Pending().Count(), 1u);
    // Other reports that carry a front and session are pushed whatever they hold.
    ctp::ErrorConditionalOrderRecord conditional{};
    // Front 99 does not match the login's 7. Only order reports are filtered by session, so this
    // one still has to come through.
    conditional.FrontID = 99;
    fake.report(&CThostFtdcTraderSpi::OnRtnErrorConditionalOrder, std::optional(conditional));
    EXPECT_EQ(NextPush().command, "JSON://CTP.RtnErrorConditionalOrder");
    // The order action is answered by its own session's report, whatever the order's state.
    Report(Order("r1", 7, 9));
    EXPECT_EQ(Finish(job).type, 0u);
    EXPECT_EQ(NextPush().command, "JSON://CTP.RtnOrder");
}

TEST_F(CtpPushTest, EqualReferencesAreAnsweredOneByOneAndEmptyOnesNever) {
    LogIn(7, 9);
    // The query has no order reference and stays open through the whole test, to show that reports
    // pass it by.
    qor::taapi::IJob* query = Start("QryOrder", "[{}]");
    qor::taapi::IJob* first = Start("OrderInsert", R"([{"OrderRef":"same"}])");
    // The second request shares the reference but is a different operation, so the match goes by
    // reference and not by the kind of order.
    qor::taapi::IJob* second = Start("ParkedOrderInsert", R"([{"OrderRef":"same"}])");
    Report(Order("", 7, 9));  // D141: completes no query whose pieces are still empty
    EXPECT_EQ(NextPush().command, "JSON://CTP.RtnOrder");
    EXPECT_EQ(client->Pending().Count(), 3u);
    // Of two equal references the request sent first is answered first; one report completes one
    // request and leaves the other waiting.
    Report(Order("same", 7, 9));
    EXPECT_EQ(Finish(first).type, 0u);
    EXPECT_EQ(NextPush().command, "JSON://CTP.RtnOrder");
    Report(Order("same", 7, 9));
    EXPECT_EQ(Finish(second).type, 0u);
    EXPECT_EQ(NextPush().command, "JSON://CTP.RtnOrder");
    // Only the query is left: 3 requests minus the two completed orders.
    EXPECT_EQ(client->Pending().Count(), 1u);
    Disconnect();
    // The query never goes through Finish, so the reference that Start returned is given back
    // here.
    query->Release();
}

TEST_F(CtpPushTest, NothingIsPushedWhileNotConnected) {
    Disconnect();
    // No reports get through after the disconnect, whether they are orders, trades or transfers,
    // or come without a record.
    Report(Order("", 0, 0));
    fake.report(&CThostFtdcTraderSpi::OnRtnTrade, std::optional(ctp::TradeRecord{}));
    fake.report(&CThostFtdcTraderSpi::OnRtnFromBankToFutureByBank, std::optional(ctp::TransferRecord{}));
    fake.report(&CThostFtdcTraderSpi::OnRtnTrade, std::optional<ctp::TradeRecord>());
    Settle();
    EXPECT_EQ(Next(300), nullptr);
}

TEST_F(CtpPushTest, EveryReportIsPushedUnderItsName) {
    // Expected number of values for each report. RtnOrder has the same 63 as the answer to
    // QryOrder, and RtnTrade the same 31 as QryTrade.
    const std::map<std::string, int> values = {
        {"RtnOrder", 63},
        {"RtnTrade", 31},
        {"RtnInstrumentStatus", 8},
        {"RtnTradingNotice", 7},
        {"RtnErrorConditionalOrder", 65},
        {"RtnExecOrder", 44},
        {"RtnQuote", 50},
        {"RtnForQuoteRsp", 6},
        {"RtnCFMMCTradingAccountToken", 5},
        {"RtnCombAction", 30},
        {"RtnFromBankToFutureByBank", 46},
        {"RtnFromFutureToBankByBank", 46},
        {"RtnRepealFromBankToFutureByBank", 53},
        {"RtnRepealFromFutureToBankByBank", 53},
        {"RtnFromBankToFutureByFuture", 46},
        {"RtnFromFutureToBankByFuture", 46},
        {"RtnRepealFromBankToFutureByFutureManual", 53},
        {"RtnRepealFromFutureToBankByFutureManual", 53},
        {"RtnQueryBankBalanceByFuture", 41},
        {"RtnRepealFromBankToFutureByFuture", 53},
        {"RtnRepealFromFutureToBankByFuture", 53},
        {"RtnOpenAccountByBank", 47},
        {"RtnCancelAccountByBank", 47},
        {"RtnChangeAccountByBank", 43},
    };
    std::vector<std::pair<std::string, std::function<void()>>> reports;
// Turns each entry of the CTP_REPORTS list into a name and a function that fires the report. For
// RtnTrade, #Report gives the text "RtnTrade" and On##Report the callback OnRtnTrade, so the
// tested names cannot drift from the callbacks.
#define CTP_TEST_REPORT(Report, Record)                                                     \
    reports.push_back({#Report, [this] {                                                    \
                           fake.report(&CThostFtdcTraderSpi::On##Report, std::optional(ctp::Record{})); \
                       }});
    // The functions are only stored here and run one by one in the loop, so that each push can be
    // collected before the next report is fired.
    CTP_REPORTS(CTP_TEST_REPORT)
#undef CTP_TEST_REPORT
    ASSERT_EQ(reports.size(), values.size());
    for (auto& [name, fire] : reports) {
        SCOPED_TRACE(name);
        // There is no login in this test, and the zeroed order report with front 0 and session 0
        // is still expected to be pushed.
        fire();
        Push push = NextPush();
        EXPECT_EQ(push.type, 41205);
        EXPECT_EQ(push.command, "JSON://CTP." + name);
        EXPECT_EQ(push.tql, push.result.body);
        AnswerParts a = Parse(push.result.body);
        EXPECT_EQ(a.count, 1);
        EXPECT_EQ(static_cast<int>(a.header.size()), values.at(name));
        ASSERT_EQ(a.rows.size(), 1u);
        EXPECT_EQ(ctp_test::CountOf(a.rows[0]), values.at(name));
    }
}

// C70: transfer and account pushes carry no passwords.
TEST_F(CtpPushTest, TransferValuesLineUpAndCarryNoPasswords) {
    ctp::TransferRecord transfer{};
    std::strcpy(transfer.BankPassWord, "bank-secret");
    std::strcpy(transfer.Password, "futures-secret");
    // An amount of DBL_MAX means not set and is expected below as 0.000000, while the repeal's
    // 12.5 must stay as it is.
    transfer.TradeAmount = DBL_MAX;
    transfer.InstallID = 1;
    transfer.FutureSerial = 2;
    transfer.LastFragment = '1';
    fake.report(&CThostFtdcTraderSpi::OnRtnFromBankToFutureByBank, std::optional(transfer));
    // Each push is taken before the next report goes out, so t, r, b and changed cannot be mixed
    // up.
    AnswerParts t = Parse(NextPush().result.body);

    ctp::RepealRecord repeal{};
    std::strcpy(repeal.BankPassWord, "bank-secret");
    repeal.TradeAmount = 12.5;
    repeal.InstallID = 1;
    repeal.FutureSerial = 2;
    fake.report(&CThostFtdcTraderSpi::OnRtnRepealFromBankToFutureByBank, std::optional(repeal));
    AnswerParts r = Parse(NextPush().result.body);

    ctp::BankBalanceRecord balance{};
    balance.InstallID = 1;
    balance.FutureSerial = 2;
    fake.report(&CThostFtdcTraderSpi::OnRtnQueryBankBalanceByFuture, std::optional(balance));
    AnswerParts b = Parse(NextPush().result.body);

    ctp::AccountChangeRecord change{};
    std::strcpy(change.NewBankPassWord, "new-secret");
    fake.report(&CThostFtdcTraderSpi::OnRtnChangeAccountByBank, std::optional(change));
    Push changed = NextPush();

    ASSERT_EQ(t.header.size(), 46u);
    ASSERT_EQ(r.header.size(), 53u);
    // A repeal record is a transfer record with seven more fields in front: 53 - 7 = 46, and from
    // there on the names must agree in order too.
    EXPECT_EQ(std::vector<std::string>(r.header.begin() + 7, r.header.end()), t.header);
    // Every password set above contains the word "secret", so this one search covers all of them
    // in the three bodies.
    for (const std::string& body : {t.raw, r.raw, changed.result.body}) {
        EXPECT_EQ(body.find("secret"), std::string::npos) << body;
    }
    // Looks up a value by the place of its name in the header, so it also depends on names and
    // values lining up. An unknown name gives "?", which equals none of the expected texts.
    auto value = [](const AnswerParts& p, const std::string& field) {
        JsonVariantPtr row = JsonVariantParse(p.rows.at(0).c_str(), 936, 936);
        for (size_t i = 0; i < p.header.size(); ++i) {
            if (p.header[i] == field)
                return std::string(JsonVariantAsStr(JsonVariantPtr(JsonVariantGetElement(row, static_cast<int>(i), 0)), 0));
        }
        return std::string("?");
    };
    EXPECT_EQ(value(t, "TradeAmount"), "0.000000");
    EXPECT_EQ(value(r, "TradeAmount"), "12.500000");
    // Characters are pushed as numbers: '1' is 49, and the zeroed IdCardType on the next line is
    // 0.
    EXPECT_EQ(value(t, "LastFragment"), "49");
    EXPECT_EQ(value(t, "IdCardType"), "0");
    // The bank-balance record has its serial before its install number; the others after it.
    auto position = [](const AnswerParts& p, const std::string& field) {
        // find returns the end for a missing name, so the position would then be the header's
        // size.
        return std::find(p.header.begin(), p.header.end(), field) - p.header.begin();
    };
    EXPECT_LT(position(b, "FutureSerial"), position(b, "InstallID"));
    EXPECT_GT(position(t, "FutureSerial"), position(t, "InstallID"));
    EXPECT_GT(position(r, "FutureSerial"), position(r, "InstallID"));

    ctp::TradingNoticeRecord notice{};
    // A negative series number has to keep its sign in the text.
    notice.SequenceSeries = -1;
    fake.report(&CThostFtdcTraderSpi::OnRtnTradingNotice, std::optional(notice));
    EXPECT_EQ(value(Parse(NextPush().result.body), "SequenceSeries"), "-1");
}

}  // namespace
