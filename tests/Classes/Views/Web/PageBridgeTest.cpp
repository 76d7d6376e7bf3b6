// The bridge's texts: the page table, "js-frame:" calls, page request texts and answer texts.
#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Views/Web/PageBridge.h"
#include "Classes/Views/Web/TradePages.h"
#include "platform/foundation/JSON.h"
#include "tests/support/TradeLinkDouble.h"

namespace {

using screentest::TradeLinkDouble;

// pageText gives a function's page path with its query already filled in, or no value for a
// function without a page. Functions may share one page, as 7303 and 7310 do.
TEST(TradePagesTest, FunctionsOpenTheirPages) {
    const struct {
        int32_t function;
        const char* page;  // nullptr: no page
    } cases[] = {
        {7201, "xjb/xjzzjhqy.html"},
        {7206, "dyhcg/nbhz.html?funcid=922&key1=F121|F132|F300|F301|F302"},
        {7210, "query/date_view.html?funcid=944&key1=F150|F143|F5587|F5588|F5589"},
        {7211, "query/date_bank.html?funcid=952&key1=F1111|F1102|F132|F1107|F306"},
        {7230, "query/all_view.html"},
        {7247, "query/all_view.html?funcid=1224&key1=F1101|F1102|F132|F121|F246"},
        {7250, "query/all_view.html?funcid=1192&key1=F140|F141|F193|F145|F130"},
        {7252, "query/all_view.html?funcid=1200&key1=F146|F142|F143|F5578|F140"},
        {7253, "query/date_view.html?funcid=1202&key1=F142|F143|F5578|F140|F141"},
        {7254, "query/date_view.html?funcid=2970&key1=F142|F143|F140|F141|F5606"},
        {7263, "jtzh/jtcccx.html?funcid=3056&key1=F142|F606|F638|F639|F527|F391|F392|F413|F5851|F204|F205&key2="
               "F409|F638|F639|F606|F5594|F5595|F203|F413|F5851|F527|F205|F5855"},
        {7303, "query/xgsgcx.html"},
        {7310, "query/xgsgcx.html"},
        {7307, "rzrq/ypchycx.html"},
        {7312, "rzrq/ypchycx.html"},
        {7327, "query/wdzzc.html"},
        {7200, nullptr},
        {7212, nullptr},
        {7292, nullptr},
        {7323, nullptr},
        {7326, nullptr},
        {7328, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        const auto page = tradepages::pageText(c.function);
        if (!c.page) {
            EXPECT_FALSE(page.has_value());
        } else {
            ASSERT_TRUE(page.has_value());
            EXPECT_EQ(*page, c.page);
        }
    }
    // Sweeps the whole number range beyond the sampled rows: a %i left in a text would mean that
    // its function number was never put in. Functions without a page are passed over.
    for (int32_t f = 7201; f <= 7327; ++f) {
        if (auto page = tradepages::pageText(f)) {
            EXPECT_EQ(page->find("%i"), std::string::npos) << f;
        }
    }
    // Each lookup knows the functions of its own kind of page and gives 0 for one of the other
    // kind: 7210 opens date_view with 944, so the all_view lookup has nothing for it.
    EXPECT_EQ(tradepages::GetAllViewFuncID(7251), 1214);
    EXPECT_EQ(tradepages::GetAllViewFuncID(7210), 0);
    EXPECT_EQ(tradepages::GetDateViewFuncID(7210), 944);
    EXPECT_EQ(tradepages::GetDateViewFuncID(7247), 0);
}

// The address is cut at ;; into name, callback id, frame id, function and arguments, and only then
// are the arguments percent-decoded. So %3B%3B ends up as ;; inside the arguments instead of
// starting a sixth field.
TEST(PageBridgeTest, CallsAreReadFromJsFrameAddresses) {
    auto call = pagebridge::parseCall("js-frame:Get_Ret;;12;;3;;1192;;%5B%7B%22F140%22%3A%22600000%22%7D%5D");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, "Get_Ret");
    EXPECT_EQ(call->callbackId, 12);
    EXPECT_EQ(call->frameId, 3);
    EXPECT_EQ(call->function, "1192");
    EXPECT_EQ(call->arguments, "[{\"F140\":\"600000\"}]");

    // Arguments may be absent; an encoded ";;" stays inside them; text is UTF-8.
    call = pagebridge::parseCall("js-frame:Get_Dev;;1;;1;;0");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->arguments, "");
    call = pagebridge::parseCall("js-frame:Get_Ret;;1;;1;;YZZZ;;a%3B%3Bb%E4%B8%AD");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->arguments, "a;;b中");
    // Numbers read as the page's integers do: junk reads 0.
    call = pagebridge::parseCall("js-frame:Get_Src;;x;;-2;;0;;");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->callbackId, 0);
    EXPECT_EQ(call->frameId, -2);

    // Refused in turn: a prefix that is not at the very start, a missing function field, nothing
    // after the prefix, a broken percent escape, and bytes that are not UTF-8 once decoded.
    for (const char* bad : {"http://127.0.0.1/js-frame:Get_Dev;;1;;1;;0", "js-frame:Get_Dev;;1;;1",
                            "js-frame:", "js-frame:Get_Ret;;1;;1;;0;;%ZZ", "js-frame:Get_Ret;;1;;1;;0;;%FF%FE"})
        EXPECT_FALSE(pagebridge::parseCall(bad)) << bad;
}

// Each array element gives one key=value& pair, taken from its first member: F141 in the second
// case is dropped, the empty object adds nothing and the number 100 is written plainly. A null
// value counts as no arguments.
TEST(PageBridgeTest, RequestTextTakesTheFirstMemberOfEachElement) {
    auto args = [](const char* json) { return *ns::JSON::parse(json); };
    EXPECT_EQ(pagebridge::requestText(1192, args("[]")), "FuncID=1192&");
    EXPECT_EQ(pagebridge::requestText(1114, args("[{\"F140\":\"600000\",\"F141\":\"x\"},{},{\"F144\":100}]")),
              "FuncID=1114&F140=600000&F144=100&");
    EXPECT_EQ(pagebridge::requestText(944, ns::Value()), "FuncID=944&");
}

// A table becomes an array whose first object marks each column 0 or 1, whose second holds the
// captions and the server's message as ErrorInfo, and whose rest are the rows. With no columns
// only the ErrorInfo object is left, and a failure becomes a single object with Error instead of
// an array.
TEST(PageBridgeTest, AnswerTextsOfPlainValuesAreExact) {
    // 140 shows, 130 is a hidden column, 168 is always flagged.
    auto answer = TradeLinkDouble::table({140, 130, 168}, {{"600000", "A1", "x"}, {"000001", "A2", "y"}}, "查询成功");
    EXPECT_EQ(pagebridge::answerText(*answer),
              "[{\"F140\":\"0\",\"F130\":\"1\",\"F168\":\"1\"},"
              "{\"F140\":\"列140\",\"F130\":\"列130\",\"F168\":\"列168\",\"ErrorInfo\":\"查询成功\"}"
              ",{\"F140\":\"600000\",\"F130\":\"A1\",\"F168\":\"x\"}"
              ",{\"F140\":\"000001\",\"F130\":\"A2\",\"F168\":\"y\"}]");
    EXPECT_EQ(pagebridge::answerText(*TradeLinkDouble::table({}, {}, "ok")), "[{\"ErrorInfo\":\"ok\"}]");
    EXPECT_EQ(pagebridge::answerText(*TradeLinkDouble::failed("-1", "资金账号不存在")), "{\"Error\":\"资金账号不存在\"}");
}

TEST(PageBridgeTest, OutsideTextCannotLeaveItsLiteral) {
    const std::string nasty = "a\"b\\c</script><script>alert(1)</script>\r\nd\ne\u2028f\x01";
    auto answer = TradeLinkDouble::table({140}, {{"x"}});
    answer->sData[0][0] = nasty;
    const std::string text = pagebridge::answerText(*answer);
    EXPECT_NE(text.find(",{\"F140\":\"a\\\"b\\\\c<\\/script><script>alert(1)<\\/script><br>d<br>e\\u2028f\\u0001\"}]"),
              std::string::npos)
        << text;
    // What the page's script receives parses back to the value, line breaks as "<br>".
    const auto parsed = ns::JSON::parse(text);
    ASSERT_TRUE(parsed && parsed->array());
    // Index 2 is the first data row, after the flags and the captions.
    EXPECT_EQ(parsed->array()->objectAtIndex(2).dictionary()->objectForKey("F140").stringValue(),
              "a\"b\\c</script><script>alert(1)</script><br>d<br>e\u2028f\x01");

    // The escaped forms of line breaks become "<br>" too, in the order given.
    EXPECT_EQ(pagebridge::breakLines("1\\r\\n2\r\n3\\r4\r5\\n6\n7"), "1<br>2<br>3<br>4<br>5<br>6<br>7");
    EXPECT_EQ(pagebridge::answerText(*TradeLinkDouble::failed("-1", "第一行\r\n第二行\"")),
              "{\"Error\":\"第一行<br>第二行\\\"\"}");
}

}  // namespace
