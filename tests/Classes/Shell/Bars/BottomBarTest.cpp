// The bottom bar: its layout per orientation, the tab buttons' rectangles, hit test and screen
// mapping, the system button, and the index mini-quotes' requests, values, colours and taps.

#include <gtest/gtest.h>

#include "BarsTestSupport.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Shell/Bars/qorButtomBarView.h"
#include "Classes/Tools/ScreenSession.h"
#include "tests/support/ScreenFixture.h"

namespace {

using barstest::quote;
using barstest::quotesAnswer;
using barstest::RecordingHost;
using barstest::setGroups;

// Puts a real bar in the base fixture's window and watches it from two sides: the requests it
// sends through quotes, and the delegate calls that reach host.
class BottomBarTest : public screentest::ScreenFixture {
protected:
    // A bar of the main screen's width in landscape (1024) or portrait (768), its parts wired to
    // `host`, added to the window at the bottom.
    std::shared_ptr<qorButtomBarView> makeBar(double width, bool landscape) {
        // The bar spans y 724 to 768. Its parts are 59 high and start at -15, so they end level
        // with the bar's bottom edge and stand 15 points above its top.
        auto bar = ui::make<qorButtomBarView>(cg::Rect(0, 724, width, 44), hub);
        bar->leftView()->myDelegate = std::weak_ptr<DataVADDelegate>(host);
        bar->midView()->myDelegate = std::weak_ptr<BarItemDelegate>(host);
        bar->rightView()->myDelegate = std::weak_ptr<TradeLoginDelegate>(host);
        window->addSubview(bar);
        // Portrait is the layout a new bar already has, so only landscape needs a call. The loop
        // then runs so that queued work is done before a test looks at the bar.
        if (landscape) bar->setViewFrameH();
        loop.runUntilIdle();
        return bar;
    }
    // Takes a rectangle in v's own coordinates and returns its centre in window coordinates, which
    // tapAt expects; the nullptr view stands for the window.
    cg::Point centreInWindow(ui::View& v, const cg::Rect& r) {
        return v.convertPointToView(cg::Point{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}, nullptr);
    }
    // The bar's parts hold only weak pointers to the host, so this member is what keeps it alive
    // through a test.
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
};

TEST_F(BottomBarTest, LaysItsPartsOutPerOrientation) {
    setGroups(*hub->clientinfos, 1, 0, 0);
    struct Case {
        bool landscape;
        double width;
        cg::Rect left, mid, right;
        double buttonStep;
    };
    // The button step is the middle part's width over eight: 490 / 8 = 61.25 and 488 / 8 = 61. The
    // parts do not tile exactly: in landscape the left one ends at 473 while the middle starts at
    // 463, and in portrait the right one ends at 773 on a 768 wide bar.
    const Case cases[] = {
        {false, 768, {0, -15, 208, 59}, {208, -15, 490, 59}, {703, -15, 70, 59}, 61.25},
        {true, 1024, {0, -15, 473, 59}, {463, -15, 488, 59}, {953, -15, 71, 59}, 61},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.landscape ? "landscape" : "portrait");
        auto bar = makeBar(c.width, c.landscape);
        EXPECT_EQ(bar->leftView()->frame(), c.left);
        EXPECT_EQ(bar->midView()->frame(), c.mid);
        EXPECT_EQ(bar->rightView()->frame(), c.right);
        // Both backgrounds exist in either orientation, and alpha alone decides which one shows.
        EXPECT_EQ(bar->backgroundV()->alpha(), c.landscape ? 0 : 1);
        EXPECT_EQ(bar->backgroundH()->alpha(), c.landscape ? 1 : 0);
        const auto& rects = bar->midView()->rectImageviewArray();
        // Stops the test here on a wrong count, because entry 7 is read next.
        ASSERT_EQ(rects.size(), 8u);
        EXPECT_DOUBLE_EQ(rects[7].origin.x, 7 * c.buttonStep);
        EXPECT_EQ(rects[0].size, (cg::Size{58, 48}));  // half of "zixuan2.png"
        // A fresh bar lights the first button (lightIndex 0).
        EXPECT_EQ(bar->midView()->highlightedButton(), 0);
        // The system button's picture sits at its own origin, half the picture's size.
        EXPECT_EQ(bar->rightView()->loginView()->frame(), cg::Rect(0, 0, 58, 48));
        // Leaves the window empty for the next case, so two bars are never stacked in it.
        bar->removeFromSuperview();
    }
}

TEST_F(BottomBarTest, TabsOpenTheirScreensAndOnlyTheIconTakesTheTouch) {
    auto bar = makeBar(1024, true);
    auto& mid = *bar->midView();
    // Screen numbers by button position. They are not in step with the positions: button 3 opens
    // screen 6 and button 4 opens screen 3. All eight differ, so a tap that does nothing leaves
    // the previous call at the back of the list and fails the comparison.
    const int screens[] = {0, 1, 2, 6, 3, 9, 10, 7};
    for (int i = 0; i < 8; ++i) {
        ui::test::tapAt(centreInWindow(mid, mid.rectImageviewArray()[i]));
        ASSERT_FALSE(host->calls.empty());
        EXPECT_EQ(host->calls.back(), "funcItemClick:" + std::to_string(screens[i]));
        EXPECT_EQ(mid.lightIndex(), i);
        EXPECT_EQ(mid.highlightedButton(), i);
    }
    // The gap between two icons and an icon's exact edge do nothing.
    host->calls.clear();
    // Icons are 58 wide on a step of 61, which leaves a gap of 3. Button 2 covers x 122 to 180, so
    // the first tap lands at 181, in the gap before 183, and the second exactly on 122.
    const cg::Rect r = mid.rectImageviewArray()[2];
    ui::test::tapAt(mid.convertPointToView(cg::Point{r.origin.x + r.size.width + 1, 30}, nullptr));
    ui::test::tapAt(mid.convertPointToView(cg::Point{r.origin.x, 30}, nullptr));
    EXPECT_TRUE(host->calls.empty());

    // The main screen lights a screen's button without a touch; a rotation lights the last
    // touched one again.
    struct Lit {
        int screen, button;
    };
    // The way back from screen to button is not one to one: screens 3 and 4 both light button 4,
    // screens 5 and 9 both light button 5, and 8, 11 and 12 have no button, so nothing is lit.
    for (const Lit l : {Lit{6, 3}, Lit{3, 4}, Lit{4, 4}, Lit{5, 5}, Lit{9, 5}, Lit{8, -1}, Lit{11, -1}, Lit{12, -1}}) {
        mid.setSelectedIndex2(static_cast<int16_t>(l.screen));
        EXPECT_EQ(mid.highlightedButton(), l.button) << "screen " << l.screen;
    }
    // Lights button 3 from code, which must not count as a touch; the rotation below therefore
    // goes back to button 7.
    mid.setSelectedIndex2(6);
    bar->setViewFrameV();
    EXPECT_EQ(mid.highlightedButton(), 7);  // the web button was touched last
    // Unlike setSelectedIndex2, which takes a screen number, this takes a button position, and -1
    // turns the light off.
    mid.setSelectedIndex(-1);
    EXPECT_EQ(mid.highlightedButton(), -1);
}

TEST_F(BottomBarTest, SystemButtonOpensTheMenuAndShowsTheLoginState) {
    auto bar = makeBar(1024, true);
    // In landscape this part is 71 by 59 and its picture 58 by 48, so the point (65, 55) lies
    // outside the picture both ways but inside the frame. The tab buttons, by contrast, ignore
    // touches outside their icons.
    auto& right = *bar->rightView();
    // Beside the icon, inside the button's frame, still counts.
    ui::test::tapAt(right.convertPointToView(cg::Point{65, 55}, nullptr));
    EXPECT_EQ(host->calls, std::vector<std::string>{"loginBtnClick"});
    // The two pictures swap by alpha, so each change of state must set both; checking one alone
    // would miss the case where both show.
    right.tradeUnlogin();
    EXPECT_EQ(right.loginView()->alpha(), 0);
    EXPECT_EQ(right.unloginView()->alpha(), 1);
    right.tradeDidLogin();
    EXPECT_EQ(right.loginView()->alpha(), 1);
    EXPECT_EQ(right.unloginView()->alpha(), 0);
}

TEST_F(BottomBarTest, MiniQuotesAskEachEnabledGroupWithItsRecords) {
    setGroups(*hub->clientinfos, 1, 1, 1);
    // Set before the bar is made, because the Hong Kong and futures requests must carry this
    // target, while the mainland one keeps 0.
    hub->btTatget = 5;
    auto bar = makeBar(768, false);
    const auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].reqID, 12);
    EXPECT_EQ(sent[0].reqNo, 4603);
    EXPECT_EQ(sent[0].target, 0);
    EXPECT_EQ(sent[0].port, 3005);
    EXPECT_EQ(sent[0].action, "dealTheData:");
    // Eight records of seven characters, each a market digit and a six-digit code: 1999999 is
    // 999999 in market 1, and 0399001 is 399001 in market 0. The 8 passed below must match the
    // number of records.
    const std::string codes = "19999991999998199999703990010399002039900303990050399006";
    EXPECT_EQ(sent[0].body, EGetData::getCombHQReq(codes, 8));
    // These records are binary: one market byte, then the code filled up with zeros to six bytes.
    // Two records make 14 bytes for Hong Kong and one makes 7 for the future, matching the counts
    // 2 and 1 passed below.
    const std::vector<uint8_t> hk{27, 'H', 'S', 'I', 0, 0, 0, 27, 'G', 'E', 'M', 0, 0, 0};
    const std::vector<uint8_t> future{47, 'I', 'F', '3', '0', '0', 0};
    for (size_t i : {size_t(1), size_t(2)}) {
        EXPECT_EQ(sent[i].reqID, 7);
        EXPECT_EQ(sent[i].reqNo, 4618);
        EXPECT_EQ(sent[i].target, 5);
        EXPECT_EQ(sent[i].port, 3005);
    }
    EXPECT_EQ(sent[1].entries, hk);
    EXPECT_EQ(sent[1].body, EGetData::getCombHQMaskReqEx(hk, 17, 2));
    EXPECT_EQ(sent[2].entries, future);
    EXPECT_EQ(sent[2].body, EGetData::getCombHQMaskReqEx(future, 17, 1));
    EXPECT_EQ(bar->leftView()->btTatget(), 5);

    // With every group off nothing is asked, no row shows and a tap opens nothing.
    setGroups(*hub->clientinfos, 0, 0, 0);
    // Laying the bar out again makes it read the groups afresh. The three earlier requests were
    // already taken, so the empty result covers only what this call sends.
    bar->setViewFrameH();
    EXPECT_TRUE(quotes->takeNew().empty());
    for (int r = 0; r < qorleftView::kRowCount; ++r)
        EXPECT_EQ(bar->leftView()->nameLabel(static_cast<qorleftView::RowId>(r))->alpha(), 0);
    ui::test::tapAt(bar->leftView()->convertPointToView(cg::Point{10, 20}, nullptr));
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(BottomBarTest, MiniQuoteValuesFollowTheirFormatsAndDirections) {
    struct Case {
        qorleftView::RowId row;
        double price, second;
        bool portrait;
        const char* text;
    };
    // The padding is part of the expected text. On the sh and cy rows the second number fills 8
    // characters in portrait and 12 in landscape, minus sign included. On the cy row the lead
    // drops from five spaces to three between 999.99 and 1000.
    const Case cases[] = {
        {qorleftView::sh, 3050.12, 12.5, true, "   3050.12   12.50"},
        {qorleftView::sh, 3050.12, -12.5, false, "   3050.12      -12.50"},
        {qorleftView::cy, 999.99, 1.0, true, "     999.99    1.00"},
        {qorleftView::cy, 1000, 1.0, true, "   1000.00    1.00"},
        {qorleftView::hsi, 9999.99, 1.5, true, "   9999.99        1.50"},
        {qorleftView::hsi, 10000, 1.5, false, " 10000.00       1.50"},
        {qorleftView::gem, 600, 0.25, false, "    600.00        0.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qorleftView::valueText(c.row, c.price, c.second, c.portrait), c.text) << c.row << " " << c.price;

    setGroups(*hub->clientinfos, 1, 0, 0);
    auto bar = makeBar(1024, true);
    auto& left = *bar->leftView();
    // The entries follow the order of the codes in the request, so the sh, sz and zx rows find
    // theirs at 0, 3 and 6. Their changes of 10, -76.5 and 0 cover the rising, falling and level
    // colours.
    quotes->answerNext(quotesAnswer({quote("999999", 3060, 3050, 10), quote("999998", 1, 1, 0), quote("999997", 1, 1, 0),
                                     quote("399001", 9800, 9876.5, -76.5), quote("399002", 1, 1, 0),
                                     quote("399003", 1, 1, 0), quote("399005", 6000, 6000, 0)}));
    loop.runUntilIdle();
    EXPECT_EQ(left.valueLabel(qorleftView::sh)->text(), "   3060.00       10.00");
    EXPECT_EQ(left.valueLabel(qorleftView::sh)->textColor(), screen::color(hub.get(), &tagEMBCLRCFG::HQ_KPCOLOR));
    EXPECT_EQ(left.valueLabel(qorleftView::sz)->textColor(), screen::color(hub.get(), &tagEMBCLRCFG::HQ_KNCOLOR));
    EXPECT_EQ(left.valueLabel(qorleftView::zx)->textColor(), screen::color(hub.get(), &tagEMBCLRCFG::HQ_LEVELCOLOR));
    // Seven entries: the growth board's row (entry 7) keeps what it had.
    EXPECT_EQ(left.valueLabel(qorleftView::cy)->text(), "");
    // The whole list is shared with the hub.
    ASSERT_TRUE(hub->codeinfo_data);
    EXPECT_EQ(hub->codeinfo_data->count(), 7u);
}

TEST_F(BottomBarTest, MiniQuotesKeepTheirLastGoodValues) {
    setGroups(*hub->clientinfos, 1, 1, 0);
    auto bar = makeBar(1024, true);
    auto& left = *bar->leftView();
    // With two groups on, request 0 is the mainland one and request 1 the Hong Kong one. Their
    // entries are joined in the shared list: 1 + 2 = 3.
    quotes->answer(0, quotesAnswer({quote("999999", 3060, 3050, 10)}));
    quotes->answer(1, quotesAnswer({quote("HSI", 17800, 17700, 100, 0.56f), quote("GEM", 600, 601, -1, -0.17f)}));
    loop.runUntilIdle();
    const std::string good = left.valueLabel(qorleftView::sh)->text();
    // Without this check the later comparisons could pass on two empty strings.
    ASSERT_FALSE(good.empty());
    ASSERT_EQ(hub->codeinfo_data->count(), 3u);

    bar->setViewFrameH();  // asks again
    // A time-out, an empty answer, and a list whose first entry names another security.
    quotes->failNext(0);
    quotes->answerNext(quotesAnswer({}));
    loop.runUntilIdle();
    EXPECT_EQ(left.valueLabel(qorleftView::sh)->text(), good);
    bar->setViewFrameH();
    // The mainland list has to begin with 999999. This one begins with 600000, so its price of
    // 10.5 must not reach the sh row.
    quotes->answerNext(quotesAnswer({quote("600000", 10.5, 10, 0.5)}));
    loop.runUntilIdle();
    EXPECT_EQ(left.valueLabel(qorleftView::sh)->text(), good);
    // A mainland answer arriving after the Hong Kong one keeps the Hong Kong entries shared.
    quotes->answerNext(quotesAnswer({quote("HSI", 17801, 17700, 101), quote("GEM", 600, 601, -1)}));
    loop.runUntilIdle();
    quotes->answerNext(quotesAnswer({quote("999999", 3061, 3050, 11)}));
    loop.runUntilIdle();
    ASSERT_TRUE(hub->codeinfo_data);
    // One mainland entry plus HSI and GEM. A list that held the mainland answer alone would count
    // 1.
    EXPECT_EQ(hub->codeinfo_data->count(), 3u);
}

TEST_F(BottomBarTest, MiniQuoteTapsOpenTheIndexUnderTheFinger) {
    struct Case {
        int ab, gg, qh;
        bool landscape;
        cg::Point at;
        const char* opened;  // "" for nothing
    };
    // In landscape the mainland rows form a two by two grid, and the first four points sit on
    // either side of its borders at x 240 and y 24. In portrait the rows form one column, so y 20
    // and y 40 hit the first and second row. With only the future enabled there is no second row,
    // and the tap at y 40 opens nothing.
    const Case cases[] = {
        {1, 0, 0, true, {239, 23}, "999999:1"},   {1, 0, 0, true, {239, 24}, "399001:0"},
        {1, 0, 0, true, {240, 23}, "399005:0"},   {1, 0, 0, true, {240, 24}, "399006:0"},
        {0, 1, 1, true, {300, 20}, ""},           {0, 1, 0, false, {100, 20}, "HSI:27"},
        {0, 1, 0, false, {100, 40}, "GEM:27"},    {0, 0, 1, false, {100, 20}, "IF300:47"},
        {0, 0, 1, false, {100, 40}, ""},          {1, 0, 0, false, {100, 40}, "399001:0"},
    };
    for (const auto& c : cases) {
        // Must come before makeBar, since the bar takes its rows from the groups when it is laid
        // out.
        setGroups(*hub->clientinfos, c.ab, c.gg, c.qh);
        auto bar = makeBar(c.landscape ? 1024 : 768, c.landscape);
        host->calls.clear();
        // Reset for each case, so the check below proves that this tap set the time, even where no
        // index opens.
        hub->clientinfos->m_nlastjyopertime = 0;
        // The points are in the left part's coordinates, which start 15 above the bar: y 23
        // becomes 724 - 15 + 23 = 732 in the window.
        ui::test::tapAt(bar->leftView()->convertPointToView(c.at, nullptr));
        const std::vector<std::string> want =
            *c.opened ? std::vector<std::string>{std::string("showStockDetailWithKey:") + c.opened}
                      : std::vector<std::string>{};
        EXPECT_EQ(host->calls, want) << c.at.x << "," << c.at.y;
        EXPECT_NE(hub->clientinfos->m_nlastjyopertime, 0);  // the touch marks trade activity
        bar->removeFromSuperview();
    }
}

}  // namespace
