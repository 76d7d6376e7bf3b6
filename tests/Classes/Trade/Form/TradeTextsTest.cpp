// The answer texts the trade forms share, by broker, and the stepper's amounts.
#include "Classes/Trade/Form/TradeTexts.h"

#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "tests/support/TradeLinkDouble.h"

namespace {

using screentest::TradeLinkDouble;

// Server text, when the answer carries it, wins over any wording chosen by the first argument.
// Otherwise that code picks the sentence: 16 has its own for orders and funds alike, 18 gives a
// fixed fund notice, and 1 stands for the default.
TEST(TradeTextsTest, OrderAndFundOutcomesByBroker) {
    // Cells pair with the field ids by position: 146 holds the contract number A88 and 149 the
    // server's text, empty here so that the built-in wording shows.
    const auto numbered = TradeLinkDouble::table({146, 149}, {{"A88", ""}});
    const auto said = TradeLinkDouble::table({146, 149}, {{"A88", "委托成功"}});
    const auto refused = TradeLinkDouble::failed("-7", "资金不足");
    // A success garbled near its end: no contract number.
    const auto unnumbered = TradeLinkDouble::table({146, 149}, {{"", ""}});
    // Expected instead of a sentence ending in a blank number, so the user learns the order was
    // submitted and where to look it up.
    const std::string unread = "委托已提交,但未能读出合同号,请在当日委托中查看.";
    struct Case {
        const char* name;
        // Owned strings, because one expected text is joined at run time from the double's
        // psErrorSign.
        std::string got, want;
    };
    // The flag matters only for some codes: a refused order with 40 names the securities system
    // even when it is true, while with 1 it switches to the futures wording. In the last case an
    // escaped \r\n spelled out as characters, a real CRLF and a lone CR each become one \r.
    const Case cases[] = {
        {"order, server text", tradetext::orderAccepted(16, *said), "委托成功"},
        {"order 16", tradetext::orderAccepted(16, *numbered), "您的申请已提交,合同号是A88"},
        {"order other", tradetext::orderAccepted(1, *numbered), "委托已提交,合同号是A88"},
        {"order without its number", tradetext::orderAccepted(1, *unnumbered), unread},
        {"order 16 without its number", tradetext::orderAccepted(16, *unnumbered), unread},
        {"refused 16", tradetext::orderRefused(16, false, "资金不足"), "您的申请处理失败,原因是:\r资金不足"},
        {"refused 40", tradetext::orderRefused(40, true, "资金不足"), "委托失败,证券系统返回的原因:\r资金不足"},
        {"refused other", tradetext::orderRefused(1, false, "资金不足"), "委托已提交,证券系统返回的原因:\r资金不足"},
        {"refused futures", tradetext::orderRefused(1, true, "资金不足"), "委托已提交,期货系统返回的原因:\r资金不足"},
        {"fund, server text", tradetext::fundAccepted(18, *said, "认购已提交,合同号是%@"), "委托成功"},
        {"fund 16", tradetext::fundAccepted(16, *numbered, "认购已提交,合同号是%@"), "您的申请已提交,合同号是A88"},
        {"fund 18", tradetext::fundAccepted(18, *numbered, "认购已提交,合同号是%@"),
         "本次委托已受理,请两个工作日后（QD基金三个工作日）查询基金公司确认情况!"},
        {"fund other", tradetext::fundAccepted(1, *numbered, "认购已提交,合同号是%@"), "认购已提交,合同号是A88"},
        {"fund without its number", tradetext::fundAccepted(1, *unnumbered, "认购已提交,合同号是%@"), unread},
        {"fund 18 without its number (the notice names none)", tradetext::fundAccepted(18, *unnumbered, "认购已提交,合同号是%@"),
         "本次委托已受理,请两个工作日后（QD基金三个工作日）查询基金公司确认情况!"},
        {"fund refused 16", tradetext::fundRefused(16, true, *refused, "认购失败:%@"), "您的申请处理失败,原因是:\r资金不足"},
        {"fund refused 40", tradetext::fundRefused(40, false, *refused, "认购失败:%@"), "认购失败:资金不足"},
        {"fund refused other", tradetext::fundRefused(1, false, *refused, "认购失败:%@"),
         "错误种类:" + refused->psErrorSign + " 错误代码:-7 错误信息:资金不足"},
        {"fund refused weak tip", tradetext::fundRefused(1, true, *refused, "认购失败:%@"), "资金不足"},
        {"risk question", tradetext::riskQuestion("一\\r\\n二\r\n三\r四"), "一\r二\r三\r四"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Empty or non-numeric text counts as zero, so "abc" plus 100 gives 100.00. Landing exactly on
// zero is allowed: 100 - 100 gives 0.00.
TEST(TradeTextsTest, StepperNeverGoesBelowZero) {
    struct Case {
        const char* text;
        bool plus;
        const char* want;
        bool changed;
    };
    const Case cases[] = {
        {"50", false, "50", false},   // 50 - 100 would be negative: the field keeps its text
        {"100", false, "0.00", true},
        {"", true, "100.00", true},
        {"0.5", true, "100.50", true},
        {"abc", true, "100.00", true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // in both directions.
        bool changed = !c.changed;
        EXPECT_EQ(tradetext::stepped(c.text, 100, c.plus, 2, &changed), c.want) << c.text;
        EXPECT_EQ(changed, c.changed) << c.text;
    }
}

}  // namespace
