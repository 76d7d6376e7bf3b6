// Answer texts: the envelope's gathering and status, the value encodings, the answers that stand
// as written, the settlement statement's joined content, and the element count of every answer.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <map>

#include "ctp/CTPRecords.h"
#include "tests/ctp/CtpClientFixture.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace {

using ctp_test::AnswerParts;
using ctp_test::CtpClientTest;
using ctp_test::Parse;

// These tests play both ends of a query. Ask starts a job and notes the number its request went
// out with, Answer delivers interface callbacks under that number, and Done waits for the job and
// splits its body into status, header and rows. The number ties the steps together, so an answer
// sent under a stale one reaches no job. The encoding test below needs no client and works on a
// record directly.
class CtpAnswerTest : public CtpClientTest {
protected:
    CtpAnswerTest() { Open(); }
    // Starts the query and returns its job and request number.
    qor::taapi::IJob* Ask(const char* operation, int32_t& number, const char* body = "[{}]") {
        // Start has to come first: LastRequest reads back the request that Start caused, and its
        // number is what later answers must carry.
        qor::taapi::IJob* job = Start(operation, body);
        number = LastRequest().requestId;
        return job;
    }
    // R is deduced from both the callback and the optional, so a record of the wrong type does not
    // compile. A missing record must therefore be spelled std::optional<R>(), since a bare
    // std::nullopt gives nothing to deduce from.
    template <class R>
    void Answer(void (CThostFtdcTraderSpi::*callback)(const R*, const ctp::ErrorRecord*, int32_t, bool),
                std::optional<R> record, int32_t number, bool last,
                std::optional<ctp::ErrorRecord> error = std::nullopt) {
        // The fake takes the error before the number and the last flag, in the order of the
        // callback's own parameters; this wrapper puts it at the end so that it can be left out.
        fake.answer(callback, record, error, number, last);
    }
    AnswerParts Done(qor::taapi::IJob* job) {
        // A job type other than 0 is reported together with the job's info text, but parsing still
        // goes on, so the checks that follow show what the body held.
        ctp_test::JobResult r = Finish(job);
        EXPECT_EQ(r.type, 0u) << r.info;
        return Parse(r.body);
    }
};

ctp::PositionRecord Position(const char* instrument, int32_t volume) {
    // The record starts zeroed, so fields not set here come out as empty texts and zeros. The
    // instrument must fit its field with the terminator, as strcpy does not check.
    ctp::PositionRecord p{};
    std::strcpy(p.InstrumentID, instrument);
    p.Position = volume;
    return p;
}

TEST_F(CtpAnswerTest, GatheredAnswersKeepTheOrderOfArrival) {
    int32_t n;
    // No results: the status, the header and the empty array.
    qor::taapi::IJob* job = Ask("QryInvestorPosition", n);
    // No record together with the last flag is a normal empty result: the status stays 0 and the
    // count is 0, unlike the early end tested further down.
    Answer(&CThostFtdcTraderSpi::OnRspQryInvestorPosition, std::optional<ctp::PositionRecord>(), n, true);
    ctp_test::JobResult r = Finish(job);
    // rfind with start 0 can match only at the beginning, so this is a prefix test of the status
    // array and the first header name.
    EXPECT_EQ(r.body.rfind("[[0,\"\",0,\"\",\"\"],[\"InstrumentID\",", 0), 0u) << r.body;
    // The six characters are the closing quote of the last header name, the end of the header, the
    // empty row array and the end of the envelope.
    EXPECT_EQ(r.body.substr(r.body.size() - 6), "\"],[]]");

    // Three pieces, then the last record.
    job = Ask("QryInvestorPosition", n);
    // The blanks around b2 are there to show trimming; the other names would look the same with or
    // without it.
    for (const char* instrument : {"a1", " b2 ", "c3"}) {
        Answer(&CThostFtdcTraderSpi::OnRspQryInvestorPosition, std::optional(Position(instrument, 1)), n, false);
    }
    // The last call carries a record of its own, which counts like the pieces: 3 + 1 = 4.
    Answer(&CThostFtdcTraderSpi::OnRspQryInvestorPosition, std::optional(Position("d4", 2)), n, true);
    AnswerParts a = Done(job);
    ASSERT_EQ(a.count, 4);
    ASSERT_EQ(a.rows.size(), 4u);
    EXPECT_EQ(a.header.size(), 47u);
    std::vector<std::string> instruments;
    // A row begins like ["a1", with its first comma at index 5, so substr(1, 4) takes the quoted
    // name and leaves out the bracket.
    for (const std::string& row : a.rows) instruments.push_back(row.substr(1, row.find(',') - 1));
    EXPECT_EQ(instruments, (std::vector<std::string>{"\"a1\"", "\"b2\"", "\"c3\"", "\"d4\""}));
    // Gathered rows are read back: texts lose their blanks.
    EXPECT_NE(a.raw.find("[\"b2\","), std::string::npos);

    // Two pieces, then an error: the error and the pieces gathered before it.
    job = Ask("QryInvestorPosition", n);
    Answer(&CThostFtdcTraderSpi::OnRspQryInvestorPosition, std::optional(Position("a1", 1)), n, false);
    Answer(&CThostFtdcTraderSpi::OnRspQryInvestorPosition, std::optional(Position("b2", 1)), n, false);
    // The record that comes with the error is dropped: c3 is not written, and the count stays at
    // the 2 pieces received before it.
    Answer(&CThostFtdcTraderSpi::OnRspQryInvestorPosition, std::optional(Position("c3", 1)), n, true,
           ctp::ErrorRecord{31, "资金不足"});
    a = Done(job);
    EXPECT_EQ(a.error, 31);
    EXPECT_EQ(a.text, "资金不足");
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.rows.size(), 2u);

    // A last record with an error record of number 0 is written.
    job = Ask("QryInvestorPosition", n);
    Answer(&CThostFtdcTraderSpi::OnRspQryInvestorPosition, std::optional(Position("a1", 1)), n, true,
           ctp::ErrorRecord{0, "ok"});
    a = Done(job);
    EXPECT_EQ(a.error, 0);
    EXPECT_EQ(a.count, 1);
}

TEST_F(CtpAnswerTest, AnEarlyEndWithoutRecordAnswersAtOnce) {
    int32_t n;
    qor::taapi::IJob* job = Ask("QryTrade", n);
    // Without a record, a last flag or an error record there is nothing to take a status from, so
    // the job ends at once with 9999 and the interface's own text.
    Answer(&CThostFtdcTraderSpi::OnRspQryTrade, std::optional<ctp::TradeRecord>(), n, false);
    AnswerParts a = Done(job);
    EXPECT_EQ(a.error, 9999);
    EXPECT_EQ(taapi_test::FromGbk(a.text.c_str()), "异常错误");  // GBK, as the interface's own texts
    EXPECT_EQ(a.count, 0);
    // The last call that follows finds no request; an unknown number finds none either.
    Answer(&CThostFtdcTraderSpi::OnRspQryTrade, std::optional(ctp::TradeRecord{}), n, true);
    Answer(&CThostFtdcTraderSpi::OnRspQryTrade, std::optional(ctp::TradeRecord{}), 777, true);
    // Both stray calls must have been handled before the count is read; 0 then shows that neither
    // of them left a request behind.
    Settle();
    EXPECT_EQ(client->Pending().Count(), 0u);

    job = Ask("QryTrade", n);
    Answer(&CThostFtdcTraderSpi::OnRspQryTrade, std::optional(ctp::TradeRecord{}), n, false,
           ctp::ErrorRecord{0, "partial"});
    EXPECT_EQ(client->Pending().Count(), 1u);  // a piece, whatever error record comes with it
    // A call without a record ends the query even though the last flag is not set. Here it brings
    // an error record, so the status is that record's 0 and "stop" instead of 9999.
    Answer(&CThostFtdcTraderSpi::OnRspQryTrade, std::optional<ctp::TradeRecord>(), n, false,
           ctp::ErrorRecord{0, "stop"});
    a = Done(job);
    EXPECT_EQ(a.error, 0);
    EXPECT_EQ(a.text, "stop");
    EXPECT_EQ(a.count, 1);  // the piece before it
}

TEST(CTPRecordValues, EncodingsByKind) {
    ctp::QuoteInsertRecord q{};
    // DBL_MAX marks a price that is not set and has to come out as zero; the bid price beside it
    // is an ordinary value for comparison.
    q.AskPrice = DBL_MAX;
    q.BidPrice = 0.5;
    q.AskVolume = -3;
    q.AskOffsetFlag = '1';
    // Single characters are written as signed numbers: 0xB0 is 176, which as a signed byte is 176
    // - 256 = -80, just as '1' is written as 49.
    q.BidOffsetFlag = static_cast<char>(0xB0);
    // The quote, backslash, slash and tab each need an escape in the written text, and must come
    // back unchanged when it is parsed.
    std::strcpy(q.QuoteRef, "a\"b\\c/\t");
    std::string row;
    const auto& info = ctp::RecordTraits<ctp::QuoteInsertRecord>::info;
    ctp::AppendRecordArray(row, info, &q);
    // The lambda holds row by reference and parses it anew on each call, so it sees whatever was
    // written last. It finds a value by the position of its name in info.fields, which works only
    // while values are written in field order. Strings get the prefix "s:" so that a text cannot
    // pass for a number.
    auto at = [&](std::string_view name) {
        JsonVariantPtr root = JsonVariantParse(row.c_str(), 936, 936);
        for (size_t i = 0; i < info.fields.size(); ++i) {
            if (info.fields[i].name == name) {
                JsonVariantPtr v = JsonVariantGetElement(root, static_cast<int>(i), 0);
                return JsonVariantGetType(v) == JT_STRING ? "s:" + std::string(JsonVariantAsStr(v, 0))
                                                         : std::string(JsonVariantAsStr(v, 0));
            }
        }
        return std::string("?");
    };
    EXPECT_EQ(at("AskPrice"), "0.000000");
    EXPECT_EQ(at("BidPrice"), "0.500000");
    EXPECT_EQ(at("AskVolume"), "-3");
    EXPECT_EQ(at("AskOffsetFlag"), "49");
    EXPECT_EQ(at("BidOffsetFlag"), "-80");
    EXPECT_EQ(at("AskHedgeFlag"), "0");
    EXPECT_EQ(at("QuoteRef"), "s:a\"b\\c/\t");
    EXPECT_EQ(at("InvestUnitID"), "s:");
    // The checks above see decoded values; this one looks at the written form, where the slash is
    // escaped as well.
    EXPECT_NE(row.find(R"("a\"b\\c\/\t")"), std::string::npos) << row;

    struct Case {
        double value;
        // DBL_MIN is about 2.2e-308, so six decimals already turn it into 0.000000.
        std::string text;
    } doubles[] = {{2.5, "2.500000"}, {DBL_MIN, "0.000000"}, {-1.25, "-1.250000"}, {3512.2, "3512.200000"}};
    for (const Case& c : doubles) {
        q.AskPrice = c.value;
        // AppendRecordArray adds to the end of the string, so without the clear the new array
        // would follow the old one and the parse would not see the new price alone.
        row.clear();
        ctp::AppendRecordArray(row, info, &q);
        EXPECT_EQ(at("AskPrice"), c.text);
    }
    q.AskPrice = -DBL_MAX;  // only the exact "unset" values become zero
    row.clear();
    ctp::AppendRecordArray(row, info, &q);
    // DBL_MAX has 309 digits before the point; with the sign, the point, six decimals and the
    // terminator that makes 318 bytes, which fit in 400.
    char full[400];
    std::snprintf(full, sizeof full, "%.6f", -DBL_MAX);
    EXPECT_EQ(at("AskPrice"), full);

    // D138: a text that fills its field without a zero ends at the field.
    std::memset(q.QuoteRef, 'r', sizeof q.QuoteRef);
    row.clear();
    ctp::AppendRecordArray(row, info, &q);
    // The field is 13 bytes wide and holds no terminator, so exactly 13 letters are expected and
    // nothing from the field after it.
    EXPECT_EQ(at("QuoteRef"), "s:" + std::string(13, 'r'));
}

TEST_F(CtpAnswerTest, OrderInsertStandsAsWrittenWhileOrderActionIsReadBack) {
    int32_t n;
    ctp::OrderInsertRecord order{};
    std::strcpy(order.OrderRef, "           1");
    qor::taapi::IJob* job = Ask("OrderInsert", n);
    Answer(&CThostFtdcTraderSpi::OnRspOrderInsert, std::optional(order), n, true);
    AnswerParts a = Done(job);
    ASSERT_EQ(a.rows.size(), 1u);
    // The blanks that right-align the reference survive here, because this answer is not parsed
    // and written again on its way out.
    EXPECT_NE(a.raw.find(",\"           1\","), std::string::npos) << a.raw;

    ctp::OrderActionRecord action{};
    std::strcpy(action.OrderRef, "           1");
    action.LimitPrice = DBL_MAX;
    action.OrderActionRef = 12;
    job = Ask("OrderAction", n);
    Answer(&CThostFtdcTraderSpi::OnRspOrderAction, std::optional(action), n, true);
    a = Done(job);
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.count, 1);
    // These 16 characters cover the first five values. The action reference 12 comes third, and
    // the order reference, set with eleven leading blanks, has been cut to "1".
    EXPECT_EQ(a.rows[0].substr(0, 16), R"(["","",12,"1",0,)");

    // OrderInsert has no pieces: a call without the last flag ends it with 9999.
    job = Ask("OrderInsert", n);
    Answer(&CThostFtdcTraderSpi::OnRspOrderInsert, std::optional(order), n, false);
    a = Done(job);
    EXPECT_EQ(a.error, 9999);
    // The record passed with that call is not written either; the job gets only the error status.
    EXPECT_EQ(a.count, 0);
    // The request ended with the previous call, so this properly flagged answer finds nothing to
    // complete.
    Answer(&CThostFtdcTraderSpi::OnRspOrderInsert, std::optional(order), n, true);
    Settle();
    EXPECT_EQ(client->Pending().Count(), 0u);

    // An error on the last call writes no record.
    job = Ask("OrderInsert", n);
    Answer(&CThostFtdcTraderSpi::OnRspOrderInsert, std::optional(order), n, true, ctp::ErrorRecord{22, "拒绝"});
    a = Done(job);
    EXPECT_EQ(a.error, 22);
    EXPECT_EQ(a.count, 0);
    // The header is written in full even when an error leaves no row, so a reader can count on its
    // 30 names.
    EXPECT_EQ(a.header.size(), 30u);
    EXPECT_TRUE(a.rows.empty());
}

TEST_F(CtpAnswerTest, SettlementContentIsJoinedIntoOneRow) {
    // Each piece is a full record with the same settlement number; only the content differs from
    // piece to piece.
    auto piece = [](const char* text) {
        ctp::SettlementStatementRecord s{};
        std::strcpy(s.Content, text);
        s.SettlementID = 3;
        return s;
    };
    int32_t n;
    qor::taapi::IJob* job = Ask("QrySettlementInfo", n);
    // The blanks in " A" and "B " are part of the text. Joining must keep them, giving " AB C",
    // where trimming each piece would give "ABC".
    Answer(&CThostFtdcTraderSpi::OnRspQrySettlementInfo, std::optional(piece(" A")), n, false);
    Answer(&CThostFtdcTraderSpi::OnRspQrySettlementInfo, std::optional(piece("B ")), n, false);
    Answer(&CThostFtdcTraderSpi::OnRspQrySettlementInfo, std::optional(piece("C")), n, true);
    AnswerParts a = Done(job);
    // Three callbacks count as one result, because their contents end up in a single row.
    EXPECT_EQ(a.count, 1);
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.header[5], "Content");
    EXPECT_EQ(ctp_test::CountOf(a.rows[0]), 8);
    EXPECT_NE(a.raw.find(R"([[0,"",1,"",""],)"), std::string::npos);
    // The joined row does not sit inside an array of rows: it follows an empty array as an element
    // of the envelope itself, so one bracket closes the row and the next the envelope.
    EXPECT_NE(a.raw.find(R"(,[],["",3,"","",0," AB C","",""]])"), std::string::npos) << a.raw;

    job = Ask("QrySettlementInfo", n);
    Answer(&CThostFtdcTraderSpi::OnRspQrySettlementInfo, std::optional<ctp::SettlementStatementRecord>(), n, true);
    a = Done(job);
    EXPECT_EQ(a.count, 0);
    ASSERT_EQ(a.rows.size(), 1u);
    // With no record at all a row is still written. It has only six values, five nulls and the
    // empty content, although the header names eight.
    EXPECT_EQ(a.rows[0], R"([null,null,null,null,null,""])");

    job = Ask("QrySettlementInfo", n);
    Answer(&CThostFtdcTraderSpi::OnRspQrySettlementInfo, std::optional(piece("A")), n, false);
    // The piece that arrives with the error is not joined, so the content stays "A"; the other
    // values are null and the count is 0.
    Answer(&CThostFtdcTraderSpi::OnRspQrySettlementInfo, std::optional(piece("B")), n, true,
           ctp::ErrorRecord{8, "x"});
    a = Done(job);
    EXPECT_EQ(a.error, 8);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.rows, (std::vector<std::string>{R"([null,null,null,null,null,"A"])"}));
}

TEST_F(CtpAnswerTest, SessionAnswersAndTheirCompanions) {
    int32_t n;
    // The error callback answers with its own record.
    qor::taapi::IJob* job = Ask("QryExchange", n);
    // An error record numbered 0 is not a failure. It completes the query and becomes the result
    // itself, under its own two header names and not those of the exchange query.
    fake.error(ctp::ErrorRecord{0, "note"}, n, true);
    AnswerParts a = Done(job);
    EXPECT_EQ(a.header, (std::vector<std::string>{"ErrorID", "ErrorMsg"}));
    EXPECT_EQ(a.rows, (std::vector<std::string>{R"([0,"note"])"}));
    job = Ask("QryExchange", n);
    // With a number other than 0 the record goes into the status and no row is written.
    fake.error(ctp::ErrorRecord{90, "CTP:查询未就绪"}, n, true);
    a = Done(job);
    EXPECT_EQ(a.error, 90);
    EXPECT_EQ(a.text, "CTP:查询未就绪");
    EXPECT_TRUE(a.rows.empty());

    // D142: notice answers belong to no request of ours: they complete nothing.
    job = Ask("QryExchange", n);
    // The notice is sent under the number of the waiting query on purpose: a match by number alone
    // would complete the wrong job.
    fake.answer(&CThostFtdcTraderSpi::OnRspQryNotice, std::optional(ctp::NoticeRecord{}), std::nullopt, n, true);
    Settle();
    EXPECT_EQ(client->Pending().Count(), 1u);
    Answer(&CThostFtdcTraderSpi::OnRspQryExchange, std::optional(ctp::ExchangeRecord{}), n, true);
    EXPECT_EQ(Done(job).rows.size(), 1u);

    // C70: password changes never hand the passwords back.
    ctp::UserPasswordUpdateRecord change{};
    std::strcpy(change.UserID, "u1");
    std::strcpy(change.OldPassword, "old-secret");
    std::strcpy(change.NewPassword, "new-secret");
    job = Ask("UserPasswordUpdate", n);
    Answer(&CThostFtdcTraderSpi::OnRspUserPasswordUpdate, std::optional(change), n, true);
    a = Done(job);
    // The two password values are blanked but keep their places, so the row still has four values
    // for four header names.
    EXPECT_EQ(a.rows, (std::vector<std::string>{R"(["","u1","",""])"}));
}

TEST_F(CtpAnswerTest, EveryAnswerHasOneValuePerHeaderName) {
    // The table is looked up with at(), which throws for a name it lacks, so an operation added to
    // AllOperations needs its count entered here.
    const std::map<std::string, int> expected = {
        {"UserLogin", 13},
        {"UserLogout", 2},
        {"Authenticate", 5},
        {"UserPasswordUpdate", 4},
        {"TradingAccountPasswordUpdate", 5},
        {"OrderInsert", 30},
        {"ParkedOrderInsert", 35},
        {"ParkedOrderAction", 22},
        {"OrderAction", 17},
        {"QueryMaxOrderVolume", 9},
        {"SettlementInfoConfirm", 7},
        {"RemoveParkedOrder", 4},
        {"RemoveParkedOrderAction", 4},
        {"ExecOrderInsert", 21},
        {"ExecOrderAction", 15},
        {"ForQuoteInsert", 9},
        {"QuoteInsert", 23},
        {"QuoteAction", 16},
        {"CombActionInsert", 13},
        {"QryOrder", 63},
        {"QryTrade", 31},
        {"QryInvestorPosition", 47},
        {"QryTradingAccount", 49},
        {"QryInvestor", 13},
        {"QryTradingCode", 9},
        {"QryInstrumentMarginRate", 12},
        {"QryInstrumentCommissionRate", 13},
        {"QryExchange", 3},
        {"QryProduct", 17},
        {"QryInstrument", 31},
        {"QryDepthMarketData", 44},
        {"QrySettlementInfo", 8},
        {"QryInvestorPositionDetail", 28},
    };
    for (const ctp_test::OperationCase& op : ctp_test::AllOperations()) {
        SCOPED_TRACE(op.name);
        int32_t n;
        qor::taapi::IJob* job = Ask(op.name, n);
        op.answer(fake, n, true);
        AnswerParts a = Done(job);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.count, 1);
        ASSERT_EQ(a.rows.size(), 1u);
        EXPECT_EQ(static_cast<int>(a.header.size()), expected.at(op.name));
        // Header and row are counted separately against the same number, so a name without a
        // value, or a value without a name, shows up on its own side.
        EXPECT_EQ(ctp_test::CountOf(a.rows[0]), expected.at(op.name));
    }
}

}  // namespace
