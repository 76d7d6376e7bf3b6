// The notice and confirmation panel: its buttons by count and title width, the answer of each
// button, the title and link fitting with their smallest size, the link's confirmation, and texts
// that show only after a reload. Widths here are FixedMetrics' (a Chinese character is as wide as
// the font size, a Latin one half of it).
#include "Classes/Views/Popups/ETWltpview.h"

#include <gtest/gtest.h>

#include "PopupTestSupport.h"
#include "platform/uikit/Application.h"

namespace {

// Answers are appended in the order they arrive, so one recorder can serve several panels in a
// test and show both what was reported and in which sequence.
struct Outcomes : wltpDelegate {
    std::vector<std::pair<bool, int32_t>> got;
    void OnWltpAction(bool confirm, int32_t riskflag) override { got.emplace_back(confirm, riskflag); }
};

class ETWltpviewTest : public popuptest::PopupFixture {
protected:
    // The third argument, width less 5, is also the width the content label ends up with: 400
    // gives the 395 checked in the reload test. The panel is not in the window yet, so a test can
    // set buttons, texts and flags before place() is called.
    std::shared_ptr<ETWltpview> panel(cg::Size size = {400, 380}, const std::string& title = "风险提示") {
        auto p = ETWltpview::initWithFram(cg::Rect(0, 0, size.width, size.height), 5, int32_t(size.width - 5), title);
        p->setMywltpDelegate(outcomes);
        return p;
    }
    // Running the loop until idle finishes the pending layout and first table load, so frames and
    // labels can be checked straight afterwards. Whatever a test wants in that first load must be
    // set before this call.
    void place(const std::shared_ptr<ETWltpview>& p) {
        window->addSubview(p);
        loop.runUntilIdle();
    }
    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
};

TEST_F(ETWltpviewTest, ButtonsTakeTheirTitlesWidthAndSitAroundTheCentre) {
    struct Case {
        int32_t count;
        const char* first;
        const char* second;
        // left edge and width of 300, then of 301 (width 0: no button)
        double x300, w300, x301, w301;
    };
    // Width 400: the centre is 200. Six characters are 90 wide (→ 100), eight are 120 (→ 130).
    const Case cases[] = {
        {1, "确定", "", 150, 100, 0, 0},
        {1, "我已阅读并同意本", "", 135, 130, 0, 0},
        {2, "确定", "取消", 80, 100, 220, 100},
        {2, "我已阅读并同意本", "不同意", 50, 130, 220, 100},
        {2, "六个字的按钮", "", 80, 100, 220, 100},
    };
    // The expected widths follow the title plus 10, with a floor of 100: two characters are 30
    // wide and still get 100, eight are 120 and get 130. A single button is centred, 200 - 130 / 2
    // = 135. A pair leaves 20 on each side of the centre, so the first ends at 180 (50 + 130) and
    // the second starts at 220. The last row shows that the count, not the title, decides whether
    // the second button exists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto p = panel();
        p->SetButtonInfo(c.count, c.first, c.second);
        place(p);
        ui::Button* b300 = p->button(ETWltpview::kConfirmTag);
        ASSERT_NE(b300, nullptr);
        EXPECT_EQ(b300->frame(), cg::Rect(c.x300, 380 - 44, c.w300, 39));
        EXPECT_EQ(b300->titleForState(ui::StateNormal), c.first);
        ui::Button* b301 = p->button(ETWltpview::kCancelTag);
        if (c.w301 == 0) {
            EXPECT_EQ(b301, nullptr);
        } else {
            ASSERT_NE(b301, nullptr);
            EXPECT_EQ(b301->frame(), cg::Rect(c.x301, 380 - 44, c.w301, 39));
        }
        p->removeFromSuperview();
    }
}

TEST_F(ETWltpviewTest, OtherCountsShowNoButtonAndKeepEarlierOnes) {
    // Each count gets a fresh panel, so a null button means none was created, not that an older
    // one was removed.
    for (int32_t count : {0, 3, -1}) {
        auto p = panel();
        p->SetButtonInfo(count, "确定", "取消");
        EXPECT_EQ(p->button(ETWltpview::kConfirmTag), nullptr) << count;
        EXPECT_EQ(p->button(ETWltpview::kCancelTag), nullptr) << count;
    }
    auto p = panel();
    p->SetButtonInfo(2, "同意", "不同意");
    p->SetButtonInfo(5, "x", "y");
    // The count is stored even when it builds no buttons, so m_nbutnum alone does not tell how
    // many are on the panel.
    EXPECT_EQ(p->m_nbutnum, 5);
    ASSERT_NE(p->button(ETWltpview::kCancelTag), nullptr);
    EXPECT_EQ(p->button(ETWltpview::kCancelTag)->titleForState(ui::StateNormal), "不同意");
    // A new count of 1 or 2 replaces them: never two buttons under one tag.
    p->SetButtonInfo(1, "知道了", "");
    // Looking a button up by tag yields a single view and would hide a leftover with the same tag,
    // so the subviews are counted directly.
    size_t with300 = 0;
    for (const auto& v : p->subviews()) with300 += v->tag() == ETWltpview::kConfirmTag;
    EXPECT_EQ(with300, 1u);
    EXPECT_EQ(p->button(ETWltpview::kCancelTag), nullptr);
}

TEST_F(ETWltpviewTest, EachButtonLeavesAndReportsWhichWithTheSameRiskFlag) {
    for (int which : {ETWltpview::kConfirmTag, ETWltpview::kCancelTag}) {
        auto p = panel();
        p->SetButtonInfo(2, "同意", "拒绝");
        p->setNriskflag(7);
        place(p);
        ui::test::tap(*p->button(which));
        loop.runUntilIdle();
        EXPECT_EQ(p->superview(), nullptr);
    }
    // The order follows the loop above: the confirm tag reports true, the cancel tag false, and
    // both carry the 7 set on the panel.
    const std::vector<std::pair<bool, int32_t>> want{{true, 7}, {false, 7}};
    EXPECT_EQ(outcomes->got, want);
}

TEST_F(ETWltpviewTest, TitleAndLinkShrinkOnePointAtATimeDownToEight) {
    struct Case {
        std::string text;
        double width;
        int size;
    };
    const Case cases[] = {
        {"风险提示", 380, 23},
        {"一二三四五六七八九十一二三四五六", 380, 23},            // 16 characters: 368 fits at 23
        {"一二三四五六七八九十一二三四五六七八九十", 380, 19},   // 20 characters: 19 × 20 = 380 fits
        {std::string(200, 'w'), 380, 8},                        // fits at no size: the smallest, and it ends
    };
    // For twenty characters the sizes 23 down to 20 need 460 to 400 points, and 19 needs exactly
    // 380, so an exact fit counts as fitting. Two hundred Latin letters still need 800 at size 8,
    // where the search has to stop.
    for (const auto& c : cases) EXPECT_EQ(ETWltpview::fittingFontSize(c.text, c.width), c.size) << c.text;

    auto p = panel({400, 380}, "一二三四五六七八九十一二三四五六七八九十");
    EXPECT_EQ(p->titlelabel->font().pointSize(), 19);
    EXPECT_EQ(p->titlelabel->tag(), ETWltpview::kTitleTag);
    // Only the text changes here: one character would fit at 23, yet the label keeps 19.
    p->SetTitle("短");
    EXPECT_EQ(p->titlelabel->text(), "短");
    EXPECT_EQ(p->titlelabel->font().pointSize(), 19) << "the size chosen at creation stays";

    EXPECT_EQ(ETWltpview::linkMarkup("风险揭示书", 380), "<font face='Arial' size=23><u color=blue>风险揭示书</u></font>");
    // An empty caption gives an empty string, not markup wrapped around nothing.
    EXPECT_EQ(ETWltpview::linkMarkup("", 380), "");
}

TEST_F(ETWltpviewTest, TextsSetAfterTheFirstLoadShowAfterAReload) {
    auto p = panel();
    p->SetLinkInfo("风险揭示书", "http://r.example/book");
    p->Setcontent("第一行<br>第二行");
    place(p);
    // 380 high: a 40-point bar, a 291-point table of a 37-point link row and a 241-point text row,
    // and 49 points for the buttons.
    EXPECT_EQ(p->myTableView->frame(), cg::Rect(0, 40, 400, 291));
    EXPECT_EQ(p->myTableView->rectForRow({0, 0}).height(), 37);
    EXPECT_EQ(p->myTableView->rectForRow({0, 1}).height(), 241);
    // The label is 5 points lower than its 241-point row.
    EXPECT_EQ(p->pcontentlabel->frame().size, (cg::Size{395, 236}));
    EXPECT_EQ(p->pcontentlabel->plainText(), "第一行\n第二行");
    EXPECT_EQ(p->plinklable->plainText(), "风险揭示书");
    EXPECT_TRUE(p->plinklable->runs().front().underline);

    p->Setcontent("新的内容");
    p->SetLinkInfo("", "http://r.example/other");
    // Draining the loop before checking shows that the setters themselves schedule no reload.
    loop.runUntilIdle();
    EXPECT_EQ(p->pcontentlabel->plainText(), "第一行\n第二行");
    p->reloadData();
    loop.runUntilIdle();
    EXPECT_EQ(p->pcontentlabel->plainText(), "新的内容");
    EXPECT_EQ(p->plinklable->text(), "") << "an empty caption leaves the link line blank";
}

TEST_F(ETWltpviewTest, TheLinkOpensOutsideOnlyAfterThePersonAgrees) {
    auto& app = ui::Application::shared();
    struct Case {
        const char* address;
        bool asks;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"http://r.example/book", true, {"http://r.example/book"}},
        {"", false, {}},
    };
    // The application object is shared beyond this test and keeps its list of opened addresses, so
    // the test insists on starting from an empty one.
    ASSERT_TRUE(app.openedURLs().empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto p = panel();
        // A blank caption still leaves the line tappable.
        p->SetLinkInfo("", c.address);
        place(p);
        ui::test::tap(*p->plinklable);
        loop.runUntilIdle();
        auto alert = ui::test::topAlert();
        // There may be no alert at all, hence the null check first. Stopping on a mismatch also
        // protects the dereference when the alert is answered below.
        ASSERT_EQ(alert && alert->visible(), c.asks);
        // The list grows from case to case, so only entries added after this point are compared.
        const size_t before = app.openedURLs().size();
        if (c.asks) ui::test::answer(*alert, 0);
        const std::vector<std::string> opened(app.openedURLs().begin() + long(before), app.openedURLs().end());
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(p->superview(), window.get()) << "the panel stays";
        p->removeFromSuperview();
    }
}

TEST_F(ETWltpviewTest, Pictures) {
    // Real font metrics replace the fixed ones here, so the widths worked out in the other tests
    // do not apply to these pictures.
    usePangoMetrics();
    screentest::SnapshotSheet sheet(1500);
    auto risk = panel({400, 380}, "风险提示");
    risk->SetButtonInfo(2, "我已阅读并同意", "不同意");
    risk->Setcontent("您的风险承受能力等级为<font color=red>保守型</font>,本产品风险等级为中风险。<br>"
                     "请确认您已阅读并理解产品说明书及风险揭示书的全部内容。");
    risk->SetLinkInfo("《产品风险揭示书》", "http://r.example/book");
    sheet.add("风险揭示 400×380, 两个按钮", risk);
    auto single = panel({400, 380}, "适当性匹配提示");
    single->SetButtonInfo(1, "确定", "");
    single->Setcontent("您的投资品种与风险承受能力相匹配。");
    sheet.add("400×380, 一个按钮, 无链接", single);
    // Built directly because panel() would pass 575 as the third argument for this width, while
    // this form uses 550. No delegate is set, as nothing is tapped.
    auto order = ETWltpview::initWithFram(cg::Rect(0, 0, 580, 460), 5, 550,
                                          "证券买卖风险提示:本证券为风险警示板股票,请谨慎投资");
    order->SetButtonInfo(2, "委托确认", "委托放弃");
    order->Setcontent("该证券为风险警示股票,价格波动较大。<br>继续委托表示您已了解相关风险。");
    order->SetLinkInfo("风险警示板股票交易风险揭示书", "http://r.example/st");
    sheet.add("委托表单 580×460, 长标题缩小", order);
    // Only the writing of the sheet is checked, through a non-empty path; the look of the panels
    // is left to whoever opens the picture.
    const std::string path = sheet.write(*window, "notice_panels");
    EXPECT_FALSE(path.empty());
}

}  // namespace
