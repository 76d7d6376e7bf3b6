// The risk-disclosure pop-up: the notice text's fields, the answer by button and risk flag, the
// further notice, and the answers of the confirming requests (a refusal or silence is never
// reported as done).

#include <gtest/gtest.h>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Views/Popups/popFxtsViewController.h"
#include "PopupTestSupport.h"

namespace {

using screentest::TradeLinkDouble;

// parse cuts the text at each {T} and fills the fields in order: message title, link caption, link
// address, content, button count, captions, title. A field with no {T} behind it stays empty, and
// the button count stays 1 when none is read. In the last row only four markers follow, so the
// count is 1 and both captions and the title are empty.
TEST(FxtsNoticeTest, FieldsAreReadOnlyWhereTheirMarkerFollows) {
    struct Case {
        const char* text;
        FxtsNotice want;
    };
    // With a count of 2 the caption field is split at its comma, so 同意,不同意 gives two captions and
    // 我已阅读 alone leaves the second one empty; with a count of 1 the field is kept whole, comma
    // included. In the content, the written-out pair \r\n turns into a br tag in either letter
    // case, (null) is dropped, and a lone written-out \r stays as it is.
    const Case cases[] = {
        // No marker: nothing, one button without caption.
        {"just text", {"", "", "", "", 1, "", "", ""}},
        {"", {"", "", "", "", 1, "", "", ""}},
        // The last field counts only with its marker; fields past the seventh are ignored.
        {"M{T}风险揭示{T}http://r.example/a{T}第一行\\r\\n第二行\\R\\N(null)完{T}2{T}同意,不同意{T}标题{T}多余{T}",
         {"M", "风险揭示", "http://r.example/a", "第一行<br>第二行<br>完", 2, "同意", "不同意", "标题"}},
        {"M{T}{T}{T}text{T}2{T}我已阅读{T}T", {"M", "", "", "text", 2, "我已阅读", "", ""}},
        {"M{T}{T}{T}(null){T}1{T}确定,取消{T}T{T}", {"M", "", "", "", 1, "确定,取消", "", "T"}},
        {"M{T}{T}{T}a\\r\\Nb\\rc{T}", {"M", "", "", "a<br>b\\rc", 1, "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const FxtsNotice n = FxtsNotice::parse(c.text);
        EXPECT_EQ(n.messageTitle, c.want.messageTitle);
        EXPECT_EQ(n.linkCaption, c.want.linkCaption);
        EXPECT_EQ(n.linkAddress, c.want.linkAddress);
        EXPECT_EQ(n.content, c.want.content);
        EXPECT_EQ(n.buttonCount, c.want.buttonCount);
        EXPECT_EQ(n.firstCaption, c.want.firstCaption);
        EXPECT_EQ(n.secondCaption, c.want.secondCaption);
        EXPECT_EQ(n.title, c.want.title);
    }
}

// Presents the pop-up over a host that records its outcome as text such as done:21 or cancel:21,
// where 21 is the kind handed to initWithflag. Requests stay pending in the trades double until a
// test answers, fails or times them out, so each test decides when the pop-up learns the result.
class RiskDisclosureTest : public popuptest::PopupFixture {
protected:
    std::shared_ptr<popFxtsViewController> open(int flag, const std::string& url = "",
                                                const std::string& text = kNotice, int kind = 21) {
        auto notice = ns::Dictionary::make({{"retinfo", text}, {"lx", flag}});
        if (!url.empty()) notice->setObject(url, "url");
        auto popup = popFxtsViewController::initWithflag(kind, hub, notice);
        popup->setMydelegate(host);
        present(popup, cg::Size{400, 380});
        return popup;
    }
    void press(popFxtsViewController& p, bool confirm) {
        auto& panel = *p.m_pwltpview();
        ui::test::tap(*panel.button(confirm ? ETWltpview::kConfirmTag : ETWltpview::kCancelTag));
        loop.runUntilIdle();
    }
    static constexpr const char* kNotice =
        "适当性匹配{T}风险揭示书{T}http://r.example/book{T}您的风险等级为保守型\\r\\n请确认(null){T}2{T}确认,取消{T}风险提示{T}";
};

TEST_F(RiskDisclosureTest, ThePanelShowsTheNotice) {
    auto popup = open(2);
    auto& panel = *popup->m_pwltpview();
    EXPECT_EQ(panel.titlelabel->text(), "风险提示");
    EXPECT_EQ(panel.m_strlinkname, "风险揭示书");
    EXPECT_EQ(panel.m_strlinkaddr, "http://r.example/book");
    EXPECT_EQ(panel.pcontentlabel->text(), "您的风险等级为保守型<br>请确认");
    EXPECT_EQ(panel.button(ETWltpview::kConfirmTag)->titleForState(ui::StateNormal), "确认");
    EXPECT_EQ(panel.button(ETWltpview::kCancelTag)->titleForState(ui::StateNormal), "取消");
    EXPECT_EQ(panel.nriskflag, 2);
    EXPECT_EQ(panel.frame(), cg::Rect(0, 0, 400, 380));
    EXPECT_EQ(popup->m_strmsgtitle(), "适当性匹配");
}

// The button and the flag together choose the request. Confirming with 2, 4, 5 or 9 sends kind
// 192, 191, 208 or 190; cancelling with 6 sends 189, which asks for a further notice. The other
// pairs in the table send nothing and report cancel:21 at once, and that includes confirming with
// flag 3.
TEST_F(RiskDisclosureTest, AnswerByButtonAndRiskFlag) {
    struct Case {
        bool confirm;
        int flag;
        int16_t kind;      // request sent, 0 none
        const char* f113;  // of the request
        const char* end;   // the answer reported without any server answer ("" none yet)
    };
    const Case cases[] = {
        {true, 2, 192, "21", ""},        {true, 4, 191, "12", ""},         {true, 5, 208, "13", ""},
        {true, 9, 190, "22", ""},        {true, 3, 0, "", "cancel:21"},    {false, 9, 0, "", "cancel:21"},
        {false, 6, 189, "12", ""},       {false, 2, 0, "", "cancel:21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.confirm) + "/" + std::to_string(c.flag));
        host->answers.clear();
        const size_t before = trades->requests().size();
        auto popup = open(c.flag);
        press(*popup, c.confirm);
        ASSERT_EQ(trades->requests().size(), before + (c.kind ? 1 : 0));
        if (c.kind) {
            const auto& r = trades->requests().back();
            EXPECT_EQ(r.kind, c.kind);
            EXPECT_EQ(r.window, popup->windindex());
            EXPECT_EQ(r.field("F113"), c.f113);
            // Kind 189 is a fetch and not a confirmation: it uses function 140 with F234 instead
            // of function 170. Its F113 is 12, the same as that of kind 191, so F113 alone does
            // not tell the two apart.
            if (c.kind == 189) {
                EXPECT_EQ(r.field("FuncID"), "140");
                EXPECT_EQ(r.field("F234"), "9");
            } else {
                EXPECT_EQ(r.field("FuncID"), "170");
                EXPECT_EQ(r.field("F1284"), "适当性匹配");
            }
            // No outcome may reach the host while the request still waits. It is then failed, so
            // that nothing of this row is left pending when the next one starts.
            EXPECT_TRUE(host->answers.empty());
            trades->answerNext(TradeLinkDouble::failed("1", "x"));
            loop.runUntilIdle();
        } else {
            EXPECT_EQ(host->answers, std::vector<std::string>{c.end});
        }
        // A failed request raises an alert. takeAlert gives an empty text once none is left, so
        // this loop drains them before the host drops the pop-up for the next row.
        while (!takeAlert().empty()) {}
        host->dismissViewController(false);
        loop.runUntilIdle();
    }
}

TEST_F(RiskDisclosureTest, ConfirmedRequestsAreDoneOnlyWhenTheServerAccepts) {
    auto popup = open(4);
    press(*popup, true);
    trades->answerNext(TradeLinkDouble::table({149}, {{"ok"}}));
    loop.runUntilIdle();
    EXPECT_EQ(host->answers, std::vector<std::string>{"done:21"});

    host->dismissViewController(false);
    loop.runUntilIdle();
    host->answers.clear();
    popup = open(5);
    press(*popup, true);
    trades->answerNext(TradeLinkDouble::failed("-3", "适当性不匹配"));
    loop.runUntilIdle();
    EXPECT_EQ(takeAlert(), "您的申请处理失败,原因是:\r适当性不匹配");
    EXPECT_EQ(host->answers, std::vector<std::string>{"cancel:21"});
}

// There are two ways of getting no answer: the link itself reports a time-out, or nothing comes at
// all and the pop-up's own timer ends the wait. Both start the alert with kFailureText.
TEST_F(RiskDisclosureTest, SilenceAndTimeOutCloseAsCancelledWithTheReason) {
    auto popup = open(2);
    press(*popup, true);
    trades->timeOutNext();
    loop.runUntilIdle();
    EXPECT_EQ(takeAlert().rfind(popFxtsViewController::kFailureText, 0), 0u);
    EXPECT_EQ(host->answers, std::vector<std::string>{"cancel:21"});

    host->dismissViewController(false);
    loop.runUntilIdle();
    host->answers.clear();
    popup = open(2);
    press(*popup, true);
    // The pop-up waits for the link's njobtimeout plus kBackstopMargin. The clock first stops 1
    // short of that sum, where nothing may be reported yet, and the next step of 1.5 ends 0.5 past
    // it.
    loop.advance(hub->g_TradeComm()->njobtimeout + popFxtsViewController::kBackstopMargin - 1);
    EXPECT_TRUE(host->answers.empty());
    loop.advance(1.5);
    EXPECT_EQ(takeAlert(), std::string(popFxtsViewController::kFailureText) + RIvoduComm::kTimeOutText);
    EXPECT_EQ(host->answers, std::vector<std::string>{"cancel:21"});
    // The late answer changes nothing.
    trades->answerNext(TradeLinkDouble::table({149}, {{"ok"}}));
    loop.runUntilIdle();
    EXPECT_EQ(host->answers, std::vector<std::string>{"cancel:21"});
}

// Cancelling with flag 6 fetches a second notice, which replaces the first in the same pop-up and
// panel and sets the flag to 9. The host hears nothing until that second notice is answered.
TEST_F(RiskDisclosureTest, FurtherNoticeIsShownAndAnsweredWithRiskFlagNine) {
    auto popup = open(6, "http://r.example/more");
    press(*popup, false);
    ASSERT_EQ(trades->requests().back().kind, 189);
    trades->answerNext(TradeLinkDouble::table(
        {1284, 149}, {{"补充说明", "补充说明{T}{T}{T}请再次阅读{T}2{T}同意,拒绝{T}补充风险提示{T}"}}));
    loop.runUntilIdle();
    auto& panel = *popup->m_pwltpview();
    EXPECT_EQ(panel.nriskflag, 9);
    EXPECT_EQ(panel.titlelabel->text(), "补充风险提示");
    EXPECT_EQ(panel.superview(), popup->view().get());
    EXPECT_EQ(panel.pcontentlabel->text(), "请再次阅读") << "the reused panel shows the new text";
    // The stored message title has to change along with the text, since a confirmation sends it as
    // F1284; the next test sees NOTE-9 arrive there.
    EXPECT_EQ(popup->m_pdict()->objectForKey("messagetitle").stringValue(), "补充说明");
    EXPECT_TRUE(host->answers.empty());

    // Cancelling it asks before leaving for the address, then closes as cancelled.
    press(*popup, false);
    EXPECT_EQ(host->answers, std::vector<std::string>{"cancel:21"});
    auto alert = ui::test::topAlert();
    ASSERT_TRUE(alert && alert->visible());
    EXPECT_EQ(alert->message(), "即将离开本程序打开以下链接:\rhttp://r.example/more");
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
    ui::test::answer(*alert, 0);
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{"http://r.example/more"});
}

// Confirming the further notice sends kind 190 with that notice's title. Even when the server
// accepts it the outcome is cancel:21, in contrast to kind 191 above, whose acceptance reports
// done:21.
TEST_F(RiskDisclosureTest, FurtherNoticeConfirmedSendsTheFinalAnswerAndARefusedFetchCancels) {
    auto popup = open(6);
    press(*popup, false);
    trades->answerNext(TradeLinkDouble::table({1284, 149}, {{"NOTE-9", "NOTE-9{T}{T}{T}x{T}2{T}同意,拒绝{T}t{T}"}}));
    loop.runUntilIdle();
    press(*popup, true);
    ASSERT_EQ(trades->requests().back().kind, 190);
    EXPECT_EQ(trades->requests().back().field("F1284"), "NOTE-9");
    trades->answerNext(TradeLinkDouble::table({149}, {{"ok"}}));
    loop.runUntilIdle();
    EXPECT_EQ(host->answers, std::vector<std::string>{"cancel:21"});

    host->dismissViewController(false);
    loop.runUntilIdle();
    host->answers.clear();
    popup = open(6);
    press(*popup, false);
    trades->answerNext(TradeLinkDouble::failed("-1", "无更多提示"));
    loop.runUntilIdle();
    EXPECT_EQ(host->answers, std::vector<std::string>{"cancel:21"});
}

// Both extra calls name pairs that would send a request from an idle pop-up, 192 for confirming
// with 2 and 189 for cancelling with 6, so a count that stays at 1 shows that the waiting request
// blocks them.
TEST_F(RiskDisclosureTest, ASecondAnswerWhileARequestWaitsSendsNothing) {
    auto popup = open(2);
    press(*popup, true);
    popup->OnWltpAction(true, 2);
    popup->OnWltpAction(false, 6);
    EXPECT_EQ(trades->requests().size(), 1u);
}

TEST_F(RiskDisclosureTest, Picture) {
    usePangoMetrics();
    open(2);
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::snapshot(*window, "popup-risk-disclosure").empty());
}

}  // namespace
