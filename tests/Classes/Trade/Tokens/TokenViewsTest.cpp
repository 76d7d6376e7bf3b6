// The dynamic-token views through their fields and buttons: the status query on showing and what
// its answer lets a person press, the on/off and synchronisation requests with the typed
// passwords, the local refusals of the synchronisation form, and which refusals are shown.
#include <gtest/gtest.h>

#include "Classes/Trade/Tokens/ETdtlpView.h"
#include "Classes/Trade/Tokens/ETlptbView.h"
#include "tests/Classes/Trade/SandboxServe.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradeTokenDesk.h"

namespace {

using screentest::TradeLinkDouble;

class TokenViewsTest : public tradekit::TradeFormFixture {
protected:
    std::shared_ptr<ETdtlpView> openSwitch() {
        auto v = wire(ETdtlpView::make(cg::Rect(0, 0, 374, 600), 140, 200, 0, 1, false, 2, hub));
        show(v);
        v->onviewDidAppear(false);
        loop.runUntilIdle();
        return v;
    }
    std::shared_ptr<ETlptbView> openSync() {
        auto v = wire(ETlptbView::make(cg::Rect(0, 0, 374, 700), 140, 200, 0, 1, false, 2, hub));
        v->m_bButtonshowflag = true;
        show(v);
        return v;
    }
    static std::shared_ptr<ParseRecv> status(const char* state, const char* date = "20240315") {
        return TradeLinkDouble::table({5506, 147, 5509}, {{"TK10086", state, date}});
    }
};

TEST(TokenViewRules, IssueDates) {
    struct Case {
        long value;
        const char* text;
    } cases[] = {{20240315, "2024年03月15日"}, {19991231, "1999年12月31日"}, {3040506, "0304年05月06日"},
                 {0, ""},                    {-20240315, ""}};
    for (const Case& c : cases) EXPECT_EQ(ETdtlpView::issueDate(c.value), c.text) << c.value;
}

TEST_F(TokenViewsTest, TheStatusDecidesWhichButtonMayBePressed) {
    auto v = openSwitch();
    auto asked = trades->requestsOf(ETdtlpView::kStatusPage);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].window, v->windindex);
    EXPECT_FALSE(v->startBtn->isEnabled());
    EXPECT_FALSE(v->stopBtn->isEnabled());

    trades->answerNext(status("令牌停用"));
    loop.runUntilIdle();
    EXPECT_EQ(v->lpNumberLabel->text(), "TK10086");
    EXPECT_EQ(v->lpTimeLabel->text(), "2024年03月15日");
    EXPECT_EQ(v->lpStateLabel->text(), "令牌停用");
    EXPECT_TRUE(v->tipLabel->isHidden());
    EXPECT_TRUE(v->startBtn->isEnabled()) << "rebuilding the rows keeps the answer's choice";
    EXPECT_FALSE(v->stopBtn->isEnabled());
    std::printf("PNG %s\n", ui::test::snapshot(*v, "token_switch_off").c_str());

    // Shown again: the values go and both buttons wait for the new answer.
    v->onviewWillAppear(false);
    v->onviewDidAppear(false);
    loop.runUntilIdle();
    EXPECT_EQ(v->lpNumberLabel->text(), "");
    EXPECT_FALSE(v->startBtn->isEnabled());
    trades->answerNext(status("令牌启用", "0"));
    loop.runUntilIdle();
    EXPECT_FALSE(v->startBtn->isEnabled());
    EXPECT_TRUE(v->stopBtn->isEnabled());
    EXPECT_EQ(v->lpTimeLabel->text(), "");
}

TEST_F(TokenViewsTest, AnAccountWithoutATokenHasNothingToPress) {
    auto v = openSwitch();
    trades->answerNext(TradeLinkDouble::table({5506, 147, 5509}, {}));
    loop.runUntilIdle();
    EXPECT_FALSE(v->tipLabel->isHidden());
    EXPECT_EQ(v->tipLabel->text(), "没有找到令牌信息");
    EXPECT_TRUE(v->tipLabel1->isHidden());
    EXPECT_FALSE(v->startBtn->isEnabled());
    EXPECT_FALSE(v->stopBtn->isEnabled());
    std::printf("PNG %s\n", ui::test::snapshot(*v, "token_switch_none").c_str());
}

TEST_F(TokenViewsTest, AStatusBeforeTheViewIsShownChangesNothing) {
    auto v = wire(ETdtlpView::make(cg::Rect(0, 0, 374, 600), 140, 200, 0, 1, false, 2, hub));
    window->addSubview(v);
    v->onviewDidAppear(false);
    trades->answerNext(status("令牌停用"));
    loop.runUntilIdle();
    EXPECT_EQ(v->lpNumberLabel->text(), "");
    EXPECT_FALSE(v->startBtn->isEnabled());
    EXPECT_TRUE(v->IsCanQueryOther()) << "the indicator stops all the same";
}

TEST_F(TokenViewsTest, AChangeSendsTheTypedPasswordOnceAndAsksForTheStateAgain) {
    auto v = openSwitch();
    trades->answerNext(status("令牌停用"));
    loop.runUntilIdle();
    ui::test::type(*v->dtlpText, "135246");
    pressTagged(*v, ETdtlpView::kStartTag);
    pressTagged(*v, ETdtlpView::kStartTag);   // a double tap while the first is out
    auto sent = trades->requestsOf(ETdtlpView::kChangeKind);
    ASSERT_EQ(sent.size(), 1u);
    for (const char* piece : {"F110=WSWT&", "F113=1&", "F1210=3&", "F1211=135246&", "F1208=&"})
        EXPECT_NE(sent[0].text.find(piece), std::string::npos) << piece << " in " << sent[0].text;

    trades->answerNext(TradeLinkDouble::table({149}, {{"令牌启用成功"}}));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "令牌启用成功");
    ui::test::answer(0);
    EXPECT_EQ(v->dtlpText->text(), "");
    EXPECT_EQ(trades->requestsOf(ETdtlpView::kStatusPage).size(), 2u);
    trades->answerNext(status("令牌启用"));
    loop.runUntilIdle();
    EXPECT_TRUE(v->stopBtn->isEnabled());

    // Off, with the entry as typed (empty goes out empty).
    pressTagged(*v, ETdtlpView::kStopTag);
    sent = trades->requestsOf(ETdtlpView::kChangeKind);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].text.find("F113=0&"), std::string::npos);
    EXPECT_NE(sent[1].text.find("F1211=&"), std::string::npos);
}

TEST_F(TokenViewsTest, OnlyNegativelyNumberedRefusalsAreShown) {
    struct Case {
        std::shared_ptr<ParseRecv> answer;
        const char* alert;
    } cases[] = {
        {tradekit::refused("-91", "动态令牌密码错误", false, session.sessionId), "动态令牌密码错误"},
        {tradekit::refused("91", "令牌状态未变", true, session.sessionId), ""},
        {tradekit::timedOut(session.sessionId), nullptr},   // its own text, whatever it is
    };
    auto v = openSwitch();
    trades->answerNext(status("令牌停用"));
    loop.runUntilIdle();
    for (const Case& c : cases) {
        pressTagged(*v, ETdtlpView::kStartTag);
        trades->answerNext(c.answer);
        loop.runUntilIdle();
        if (!c.alert)
            EXPECT_NE(ui::test::topAlert(), nullptr);
        else
            EXPECT_EQ(alertText(), c.alert);
        if (ui::test::topAlert()) ui::test::answer(0);
        EXPECT_TRUE(v->IsCanQueryOther());
    }
    EXPECT_EQ(trades->requestsOf(ETdtlpView::kStatusPage).size(), 1u) << "a refusal asks for nothing more";
}

// "取 消" closes each view by its kind; its title is black on the on/off view and red on the
// synchronisation view.
TEST_F(TokenViewsTest, CancelClosesEachViewByItsKind) {
    auto cancelOf = [](ui::View& v, int tag) {
        ui::Application::shared().updateViews();
        auto found = ui::test::find(v, ui::test::Query::byTag(tag));
        return found.empty() ? nullptr : dynamic_cast<ui::Button*>(found.front());
    };
    auto v = openSwitch();
    ui::Button* black = cancelOf(*v, ETdtlpView::kCancelTag);
    ASSERT_TRUE(black);
    EXPECT_EQ(black->titleColorForState(ui::StateNormal), ui::Color::black());
    pressTagged(*v, ETdtlpView::kCancelTag);
    EXPECT_TRUE(host->called("showCell:104"));
    auto s = openSync();
    ui::Button* red = cancelOf(*s, RowForm::kCancelTag);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->titleColorForState(ui::StateNormal), ui::Color(1, 0, 0, 1));
    pressTagged(*s, RowForm::kCancelTag);
    EXPECT_TRUE(host->called("showCell:107"));
}

TEST_F(TokenViewsTest, SynchronisingNeedsBothPasswords) {
    auto v = openSync();
    EXPECT_EQ(v->tipTextView->text(), ETlptbView::kExplanation);
    EXPECT_EQ(v->captionOf(0), "第一个令牌密码 ");
    pressTagged(*v, RowForm::kDoneTag);
    EXPECT_EQ(alertText(), "第一令牌密码不能为空！");
    EXPECT_EQ(ui::test::topAlert()->tag(), ETlptbView::kFirstEmptyTag);
    ui::test::answer(0);
    ui::test::type(*v->lptbText1, "111222");
    pressTagged(*v, RowForm::kDoneTag);
    EXPECT_EQ(alertText(), "第二令牌密码不能为空！");
    ui::test::answer(0);
    EXPECT_TRUE(trades->requestsOf(ETlptbView::kKind).empty());

    ui::test::type(*v->lptbText2, "333444");
    std::printf("PNG %s\n", ui::test::snapshot(*v, "token_sync").c_str());
    ui::test::pressReturn(*v->lptbText2);
    loop.runUntilIdle();
    auto sent = trades->requestsOf(ETlptbView::kKind);
    ASSERT_EQ(sent.size(), 1u);
    for (const char* piece : {"F113=2&", "F1210=3&", "F1211=111222&", "F1208=333444&"})
        EXPECT_NE(sent[0].text.find(piece), std::string::npos) << piece << " in " << sent[0].text;
    trades->answerNext(TradeLinkDouble::table({149}, {{"令牌同步成功"}}));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "令牌同步成功");
    EXPECT_EQ(v->lptbText1->text(), "");
    EXPECT_EQ(v->lptbText2->text(), "");
}

// Against the sandbox broker: the card starts on, goes off and on again, and the desk refuses what
// a broker refuses (a password that is not the card's six digits, a switch to the state it is in,
// two equal passwords to synchronise).
TEST_F(TokenViewsTest, TheSandboxTokenGoesOffAndOnAndSynchronises) {
    peers::TradeAccountDesk desk;
    auto serve = [&] { tradekit::serveFrom(desk, *trades, loop); };
    auto v = openSwitch();
    serve();
    EXPECT_EQ(v->lpStateLabel->text(), peers::TradeTokenDesk::kOn);
    EXPECT_EQ(v->lpTimeLabel->text(), "2024年03月15日");
    ASSERT_TRUE(v->stopBtn->isEnabled());

    struct Step {
        int button;
        const char* typed;
        const char* alert;
        const char* state;
    } steps[] = {
        {ETdtlpView::kStopTag, "12ab", peers::TradeTokenDesk::kBadPassword, peers::TradeTokenDesk::kOn},
        {ETdtlpView::kStopTag, "246810", "令牌停用成功", peers::TradeTokenDesk::kOff},
        {ETdtlpView::kStartTag, "135791", "令牌启用成功", peers::TradeTokenDesk::kOn},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.alert);
        v->dtlpText->setText("");
        ui::test::type(*v->dtlpText, s.typed);
        pressTagged(*v, s.button);
        serve();
        EXPECT_EQ(alertText(), s.alert);
        ui::test::answer(0);
        serve();
        EXPECT_EQ(v->lpStateLabel->text(), s.state);
    }
    std::printf("PNG %s\n", ui::test::snapshot(*v, "token_switch_sandbox").c_str());
    // The keyboard's Done key turns on a card that is on: the desk refuses.
    ui::test::type(*v->dtlpText, "111111");
    ui::test::pressReturn(*v->dtlpText);
    serve();
    EXPECT_EQ(alertText(), peers::TradeTokenDesk::kAlreadyOn);
    ui::test::answer(0);

    auto sync = openSync();
    ui::test::type(*sync->lptbText1, "222333");
    ui::test::type(*sync->lptbText2, "222333");
    pressTagged(*sync, RowForm::kDoneTag);
    serve();
    EXPECT_EQ(alertText(), peers::TradeTokenDesk::kSamePasswords);
    ui::test::answer(0);
    EXPECT_EQ(sync->lptbText1->text(), "222333") << "a refusal keeps the entries";
    sync->lptbText2->setText("");
    ui::test::type(*sync->lptbText2, "444555");
    pressTagged(*sync, RowForm::kDoneTag);
    serve();
    EXPECT_EQ(alertText(), "令牌时间同步成功");
}

// On the trade screen the entries start 100 points in: a caption keeps the size of the form's
// other captions and wraps onto a second line before them rather than shrinking.
TEST_F(TokenViewsTest, CaptionsFitBeforeTheEntriesOfTheTradeScreen) {
    auto v = wire(ETlptbView::make(cg::Rect(0, 0, 374, 700), 100, 250, 0, 1, false, 2, hub));
    v->m_bButtonshowflag = true;
    show(v);
    auto captions = ui::test::find(*v, ui::test::Query::byTag(TokenForm::kCaptionTag));
    ASSERT_EQ(captions.size(), 2u);
    for (ui::View* c : captions) {
        auto* label = static_cast<ui::Label*>(c);
        EXPECT_LE(label->frame().maxX(), 100);
        EXPECT_EQ(label->effectiveFont().pointSize(), v->myTableView->cellForRow({0, 0})->textLabel()->font().pointSize())
            << label->text();
        EXPECT_GE(label->font().pointSize(), 15) << label->text();
        const cg::Size needed = label->sizeThatFits(cg::Size{label->frame().width(), 1000});
        EXPECT_LE(needed.width, label->frame().width()) << label->text();
        EXPECT_LE(needed.height, label->frame().height()) << label->text();
    }
    std::printf("PNG %s\n", ui::test::snapshot(*v, "token_sync_trade_screen").c_str());
}

// In the trade screen's slot below its funds line the sync form ends where the slot ends, not over
// the news line and the tab bar below; its explanation reads at the size of the form's captions
// and fits its box.
TEST_F(TokenViewsTest, TheSyncFormStaysInItsSlotWithItsExplanationLegible) {
    auto v = wire(ETlptbView::make(cg::Rect(0, 0, 374, 700), 100, 250, 0, 1, false, 2, hub));
    v->m_bButtonshowflag = true;
    v->setFrame(cg::Rect(0, 40, 374, 575));   // the slot the trade screen gives its forms
    show(v);
    ui::View* backdrop = v->viewWithTag(TradeForm::kBackdropTag);
    ASSERT_TRUE(backdrop);
    EXPECT_LE(backdrop->frame().maxY(), v->bounds().height());
    EXPECT_LE(v->myTableView->frame().maxY(), v->bounds().height());
    EXPECT_EQ(v->myTableView->numberOfRows(0), 3);
    EXPECT_GE(v->tipTextView->font().pointSize(), 15);
    const cg::Rect tip = v->tipTextView->frame();
    EXPECT_LE(v->tipTextView->contentSize().height, tip.height());
    std::printf("PNG %s\n", ui::test::snapshot(*v, "token_sync_in_its_slot").c_str());
}

TEST_F(TokenViewsTest, OutsideTheFullModeThereAreNoRows) {
    auto v = wire(ETlptbView::make(cg::Rect(0, 0, 374, 700), 140, 200, 0, 1, false, 0, hub));
    v->m_bButtonshowflag = true;
    show(v);
    EXPECT_EQ(v->myTableView->numberOfRows(0), 0);
}

}  // namespace
