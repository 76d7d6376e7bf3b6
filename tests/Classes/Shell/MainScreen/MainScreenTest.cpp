// The main screen: its state after construction, the frames of every screen in both orientations
// with and without the ticker, the header rows, rotation, the refresh tick and the trade lock.

#include <gtest/gtest.h>

#include <map>

#include "MainScreenTestSupport.h"
#include "platform/foundation/TimeZone.h"
#include "platform/uikit/Image.h"

namespace {

using mainscreentest::MainScreenFixture;
using ui::InterfaceOrientation;

// Adds nothing to the fixture. The screen, the hub, the recorded quote requests, the loop and the
// window come from MainScreenFixture, and each test calls build() itself, so what it sets on the
// hub beforehand is in place during construction.
class MainScreenTest : public MainScreenFixture {};

TEST_F(MainScreenTest, ConstructionLeavesTheStartStateAndTheSubviewOrder) {
    // Set before build(), since finfooffset() is read below with nothing in between. The version
    // test pairs style 2 with the offset 10 as well, and styles 1 and 3 with 0.
    hub->clientinfos->colorcfg.portrait_nliststyle = 2;
    build();
    EXPECT_EQ(main->funcIndex(), 0);
    EXPECT_EQ(main->bakIndex(), -1);
    EXPECT_EQ(main->currPaomaHeight(), 31);
    EXPECT_EQ(main->npoptradetype(), 0);
    EXPECT_FALSE(main->detailShowFlag() || main->gpDetailShowFlag() || main->tradeDetailShowFlag() || main->bbkflag());
    EXPECT_FALSE(main->checkVerFlag());
    EXPECT_EQ(main->nscreenwidth(), 1024);
    EXPECT_EQ(main->nscreenheight(), 768);
    EXPECT_EQ(main->topBarHeight(), 64);
    EXPECT_EQ(main->topOffset(), 20);
    EXPECT_EQ(main->flistpopoffset(), 0);
    EXPECT_EQ(main->finfooffset(), 10);
    EXPECT_EQ(main->searchBar->placeholder(), std::string(30, ' '));
    EXPECT_GT(main->windindex(), 0);
    EXPECT_EQ(main->screentype(), 2);
    EXPECT_EQ(main->macheineType(), 2);
    ASSERT_TRUE(main->jyautolockTimer());
    // The lock check runs each second and the refresh every 12. The tick and lock tests advance
    // the loop by amounts chosen for these intervals, so a change here changes them too.
    EXPECT_EQ(main->jyautolockTimer()->timeInterval(), 1);
    ASSERT_TRUE(main->refreshTimer());
    EXPECT_EQ(main->refreshTimer()->timeInterval(), 12);

    // The whole list is compared, so an added, missing or moved subview fails. Order matters
    // because a later subview is drawn in front of an earlier one and is hit first by a touch.
    const std::vector<ui::ViewRef> order{
        main->nav->view(), main->barView, main->background1, main->background, main->logo, main->refreshBtn,
        main->MineBtn, main->F10Btn, main->TradeBtn, main->InfoBtn, main->searchBar, main->extendBtn,
        main->gpExtendBtn, main->stockLabel, main->PageLabel, main->webLabel, main->clickView, main->clickView1,
        main->backBtn, main->forwardBtn, main->hsBtn, main->hqView, main->paoma, main->vadView, main->paomaButton};
    EXPECT_EQ(main->view()->subviews(), order);
    EXPECT_EQ(main->logo->frame().size, (cg::Size{130, 40}));  // half of "logo.png"
    // The index quotes (from the bar's construction, its landscape layout and the start), the
    // watch list's quotes and the ticker's catalogue.
    EXPECT_EQ(sentIds(), (std::vector<int16_t>{12, 12, 12, 7, 20}));
}

TEST_F(MainScreenTest, SystemVersionSetsTheTopBarAndPopOverOffsets) {
    struct Case {
        const char* version;
        int T, O;
        double listOffset;
        const char* placeholder;
        int nliststyle;
        double infoOffset;
    };
    // The top bar is 44 plus the top offset: 44 + 0 = 44 on 6.1, and 44 + 20 = 64 on the two later
    // versions. Only the 6.1 row has a list offset and an empty placeholder.
    const Case cases[] = {{"6.1", 44, 0, 35, "", 1, 0}, {"7.0", 64, 20, 0, "                              ", 2, 10},
                          {"9.3", 64, 20, 0, "                              ", 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        useSystemVersion(c.version);
        hub->clientinfos->colorcfg.portrait_nliststyle = c.nliststyle;
        build();
        EXPECT_EQ(main->topBarHeight(), c.T);
        EXPECT_EQ(main->topOffset(), c.O);
        EXPECT_EQ(main->flistpopoffset(), c.listOffset);
        EXPECT_EQ(main->finfooffset(), c.infoOffset);
        EXPECT_EQ(main->searchBar->placeholder(), c.placeholder);
        // W is the long side whatever the screen reports.
        EXPECT_EQ(main->nscreenwidth(), 1024);
        EXPECT_EQ(main->nscreenheight(), 768);
        // The next pass builds another screen in the same window, so this one is taken off first.
        window->setRootViewController(nullptr);
    }
}

TEST_F(MainScreenTest, EveryScreenHasItsFrameInBothOrientationsWithAndWithoutTheTicker) {
    struct Case {
        InterfaceOrientation o;
        bool ticker;
        cg::Rect hq, list, trade, web, text, bar, paoma, anchor;
    };
    // In landscape the list starts where the quotes end, 700 + 324 = 1024. With the ticker the
    // screens end at its top, 64 + 613 = 677; without it they gain its 31, 613 + 31 = 644. The
    // bottom bar ends at the screen's edge, 724 + 44 = 768. In portrait the quotes take the full
    // width of 768, and the list at x 768 and the trade view at 785 wait beyond the right edge.
    const Case cases[] = {
        {InterfaceOrientation::LandscapeRight, true, {0, 64, 700, 613}, {700, 64, 324, 613}, {700, 64, 324, 613},
         {0, 64, 1024, 613}, {0, 64, 700, 613}, {0, 724, 1024, 44}, {0, 677, 1024, 31}, {954, 704, 70, 64}},
        {InterfaceOrientation::LandscapeRight, false, {0, 64, 700, 644}, {700, 64, 324, 644}, {700, 64, 324, 644},
         {0, 64, 1024, 644}, {0, 64, 700, 644}, {0, 724, 1024, 44}, {0, 677, 1024, 31}, {954, 704, 70, 64}},
        {InterfaceOrientation::Portrait, true, {0, 64, 768, 869}, {768, 64, 300, 633}, {785, 64, 300, 633},
         {0, 64, 768, 869}, {0, 64, 768, 869}, {0, 980, 768, 44}, {0, 933, 768, 31}, {698, 960, 70, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.o == InterfaceOrientation::Portrait ? "portrait" : "landscape") +
                     (c.ticker ? " with ticker" : " without ticker"));
        build(c.o);
        // Closing the ticker sets the height reserved for it to 0, which enlarges the screens. Its
        // own frame is expected unchanged, as the second row shows.
        if (!c.ticker) {
            ui::test::tap(*main->paoma->showBtn());  // the ticker's close button
            EXPECT_EQ(main->currPaomaHeight(), 0);
        }
        EXPECT_EQ(main->hqView->frame(), c.hq);
        for (const ui::ViewRef& v : std::initializer_list<ui::ViewRef>{main->vadView, main->sortView, main->infoView})
            EXPECT_EQ(v->frame(), c.list) << v->className();
        EXPECT_EQ(main->tradeView->frame(), c.trade);
        EXPECT_EQ(main->webViews->frame(), c.web);
        EXPECT_EQ(main->wealthTextView->frame(), c.text);
        EXPECT_EQ(main->bkView->frame(), c.text);
        EXPECT_EQ(main->barView->frame(), c.bar);
        EXPECT_EQ(main->paoma->frame(), c.paoma);
        EXPECT_EQ(main->buttonClickView->frame(), c.anchor);
        // Under the single-stock screen's minute chart: its height (C) + 5 below the screen's top.
        const double buttonY = c.o == InterfaceOrientation::Portrait ? 64 + 616 + 5 : 64 + c.hq.size.height - 41 + 5;
        EXPECT_EQ(main->paomaButton->frame(), cg::Rect(20, buttonY, 40, 29));
        // The button has its frame in either state; only its alpha tells whether it shows, and it
        // does so just when the ticker is closed.
        EXPECT_EQ(main->paomaButton->alpha(), c.ticker ? 0 : 1);
        EXPECT_EQ(main->screentype(), c.o == InterfaceOrientation::Portrait ? 1 : 2);
        window->setRootViewController(nullptr);
    }
}

TEST_F(MainScreenTest, HeaderRowsFollowTheStateAndTheBroker) {
    // A row lists only the views it checks; a view left out of frames is not compared in that
    // case.
    struct Case {
        InterfaceOrientation o;
        int16_t broker;
        int32_t screen;
        std::vector<std::pair<const char*, cg::Rect>> frames;
    };
    // The frame expected of a view that the header row leaves out in that state.
    const cg::Rect zero;
    // Buttons follow each other with a gap of 4: 391 + 82 + 4 = 477, then 477 + 54 + 4 = 535.
    // Broker 16 adds InfoBtn, which needs 82 + 4 = 86, so the landscape row starts 66 further left
    // (325) and its last button moves 20 right (671). In portrait that broker also puts MineBtn
    // and InfoBtn before F10Btn. Screen 7 aligns its buttons to the right edge with gaps of 8: 962
    // + 54 + 8 = 1024.
    const Case cases[] = {
        {InterfaceOrientation::LandscapeRight, 0, 0,
         {{"TradeBtn", {391, 21, 82, 42}}, {"F10Btn", {477, 21, 54, 42}}, {"MineBtn", {535, 21, 54, 42}},
          {"refreshBtn", {593, 21, 54, 42}}, {"gpExtendBtn", {651, 21, 40, 42}}, {"InfoBtn", zero},
          {"searchBar", {813, 20, 175, 44}}, {"extendBtn", {983, 21, 40, 42}}, {"hsBtn", {708, 21, 82, 42}},
          {"stockLabel", {695, 20, 90, 44}}}},
        {InterfaceOrientation::LandscapeRight, 16, 0,
         {{"TradeBtn", {325, 21, 82, 42}}, {"F10Btn", {411, 21, 54, 42}}, {"MineBtn", {469, 21, 54, 42}},
          {"InfoBtn", {527, 21, 82, 42}}, {"refreshBtn", {613, 21, 54, 42}}, {"gpExtendBtn", {671, 21, 40, 42}}}},
        {InterfaceOrientation::LandscapeRight, 0, 2,
         {{"TradeBtn", {391, 21, 82, 42}}, {"F10Btn", {477, 21, 54, 42}}, {"refreshBtn", {535, 21, 54, 42}},
          {"gpExtendBtn", zero}, {"MineBtn", zero}, {"InfoBtn", zero}}},
        {InterfaceOrientation::LandscapeRight, 0, 7,
         {{"webLabel", {487, 20, 100, 44}}, {"forwardBtn", {838, 21, 54, 42}}, {"backBtn", {900, 21, 54, 42}},
          {"refreshBtn", {962, 21, 54, 42}}, {"searchBar", zero}, {"TradeBtn", zero}}},
        {InterfaceOrientation::Portrait, 0, 0,
         {{"TradeBtn", {336, 21, 82, 42}}, {"F10Btn", {422, 21, 54, 42}}, {"MineBtn", {480, 21, 54, 42}},
          {"refreshBtn", {538, 21, 54, 42}}, {"InfoBtn", zero}, {"searchBar", {593, 20, 175, 44}},
          {"stockLabel", zero}, {"extendBtn", zero}}},
        {InterfaceOrientation::Portrait, 16, 0,
         {{"TradeBtn", {255, 21, 82, 42}}, {"MineBtn", {341, 21, 54, 42}}, {"InfoBtn", {399, 21, 82, 42}},
          {"F10Btn", {485, 21, 54, 42}}, {"refreshBtn", {543, 21, 54, 42}}}},
        {InterfaceOrientation::Portrait, 0, 2,
         {{"TradeBtn", {336, 21, 82, 42}}, {"refreshBtn", {422, 21, 54, 42}}, {"stockLabel", {480, 20, 90, 44}},
          {"F10Btn", zero}}},
        {InterfaceOrientation::Portrait, 0, 7,
         {{"webLabel", {334, 21, 100, 44}}, {"forwardBtn", {582, 21, 54, 42}}, {"backBtn", {644, 21, 54, 42}},
          {"refreshBtn", {706, 21, 54, 42}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.o == InterfaceOrientation::Portrait ? "portrait" : "landscape") + " broker " +
                     std::to_string(c.broker) + " screen " + std::to_string(c.screen));
        // The broker must be set before build(), and the click after it then lays out the header
        // for the screen under test.
        hub->clientinfos->m_nQsbs = c.broker;
        build(c.o);
        main->funcItemClick(c.screen);
        main->listPopover->dismiss(false);
        // The cases name views by string because the views do not exist until build(). The raw
        // pointers hold for this pass only, and at() throws on a misspelt name, so a typo cannot
        // pass unnoticed.
        const std::map<std::string, ui::View*> byName{
            {"TradeBtn", main->TradeBtn.get()},     {"F10Btn", main->F10Btn.get()},
            {"MineBtn", main->MineBtn.get()},       {"InfoBtn", main->InfoBtn.get()},
            {"refreshBtn", main->refreshBtn.get()}, {"gpExtendBtn", main->gpExtendBtn.get()},
            {"searchBar", main->searchBar.get()},   {"extendBtn", main->extendBtn.get()},
            {"hsBtn", main->hsBtn.get()},           {"stockLabel", main->stockLabel.get()},
            {"webLabel", main->webLabel.get()},     {"forwardBtn", main->forwardBtn.get()},
            {"backBtn", main->backBtn.get()}};
        for (const auto& [name, frame] : c.frames) EXPECT_EQ(byName.at(name)->frame(), frame) << name;
        // The two click views must lie exactly over the search bar and the stock label, also in
        // the states where those have a zero frame.
        EXPECT_EQ(main->clickView->frame(), main->searchBar->frame());
        EXPECT_EQ(main->clickView1->frame(), main->stockLabel->frame());
        window->setRootViewController(nullptr);
    }
}

TEST_F(MainScreenTest, DetailPagesBlockRotationAndSetTheirHeader) {
    build();
    ui::test::tap(*main->extendBtn);  // the stock detail page over the whole width
    ASSERT_TRUE(main->detailShowFlag());
    EXPECT_EQ(main->nState(), 2);
    EXPECT_EQ(main->hqDetailView->frame(), cg::Rect(0, 64, 1024, 613));
    // The detail header is a row of its own: the label ends at 437 + 90 = 527, and the page label
    // starts 5 further on, at 532.
    EXPECT_EQ(main->stockLabel->frame(), cg::Rect(437, 20, 90, 44));
    EXPECT_EQ(main->stockLabel->alpha(), 1);
    EXPECT_EQ(main->PageLabel->frame(), cg::Rect(532, 20, 140, 44));
    EXPECT_EQ(main->TradeBtn->frame(), cg::Rect(732, 21, 82, 42));
    EXPECT_EQ(main->extendBtn->frame(), cg::Rect(983, 21, 40, 42));
    // With the detail page open the rotation is refused, so the screen type and the quotes'
    // landscape width of 700 must stay as they were.
    EXPECT_FALSE(ui::test::rotate(InterfaceOrientation::Portrait));
    EXPECT_EQ(main->screentype(), 2);
    EXPECT_EQ(main->hqView->frame().size.width, 700);

    ui::test::tap(*main->extendBtn);
    EXPECT_FALSE(main->detailShowFlag());
    // The closed page keeps its size and is parked at x 1024, just past the right edge. Once it is
    // closed the same rotation is accepted.
    EXPECT_EQ(main->hqDetailView->frame(), cg::Rect(1024, 64, 1024, 613));
    ASSERT_TRUE(ui::test::rotate(InterfaceOrientation::Portrait));
    EXPECT_EQ(main->screentype(), 1);
    EXPECT_EQ(main->hqView->frame(), cg::Rect(0, 64, 768, 869));
    // The bar keeps the button last touched lit after the rotation.
    EXPECT_EQ(main->barView->midView()->highlightedButton(), 0);
}

TEST_F(MainScreenTest, RefreshTickFollowsTheDayTheNetworkAndTheAlert) {
    const ns::DateComponents now = ns::TimeZone::local().components(ns::Date::now());
    // Year, month and day as one decimal number, the form sysYMD is set in below. The new day case
    // uses today - 1, which on the first of a month ends in 00; it only has to differ from today.
    const int32_t today = now.year * 10000 + now.month * 100 + now.day;
    struct Case {
        const char* name;
        int32_t sysYMD;
        int16_t yesterday;
        bool autoRefresh, checked, netUp, alertUnanswered, hostChanged;
        int32_t screen;
        std::vector<int16_t> ids;  // 12 the index quotes, 6 the ranking's page
        bool reloadMarked;
    };
    // The first row is the normal tick, and the others change one or more of its conditions. A new
    // day asks only for the version (18) and marks the quotes for reload. A changed host sends
    // nothing while the version is unanswered or the network is down, but fetches the ticker's
    // catalogue (20) even with auto refresh off.
    const Case cases[] = {
        {"ranking tick", today, 0, true, true, true, false, false, 1, {12, 6}, false},
        {"new day", today - 1, 0, true, true, true, false, false, 1, {18}, true},
        {"yesterday", today, 1, true, true, true, false, false, 1, {}, false},
        {"unanswered alert", today, 0, true, true, true, true, false, 1, {}, false},
        {"sectors", today, 0, true, true, true, false, false, 2, {12}, false},
        {"no version answer", today, 0, true, false, true, false, true, 1, {}, false},
        {"network down", today, 0, true, true, false, false, true, 1, {}, false},
        {"auto refresh off, new site", today, 0, false, true, true, false, true, 1, {20}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        main->funcItemClick(c.screen);
        loop.runUntilIdle();
        // Drops the requests of construction and of the click, so that the ids compared below are
        // those of the tick alone.
        quotes->takeNew();
        // Cleared here so that a set flag after the tick can only come from the tick.
        main->hqView->setReloadFlag(false);
        hub->sysYMD = c.sysYMD;
        hub->b_yesterday = c.yesterday;
        hub->clientinfos->hqParams->bautorefreshhq = c.autoRefresh;
        main->setCheckVerFlag(c.checked);
        hub->setNetStat(c.netUp ? 1 : 0);
        // An unanswered alert is the pair of flags: shown is set and clicked is not.
        hub->setShowAlertFlag(c.alertUnanswered);
        hub->setClickAlertFlag(false);
        hub->changeHqHostFlag = c.hostChanged;
        loop.advance(12);  // one tick of the ranking refresh interval
        EXPECT_EQ(sentIds(), c.ids);
        EXPECT_EQ(main->hqView->reloadFlag, c.reloadMarked);
        // The hub outlives the screen, and the next build() runs before its own row is applied, so
        // the alert and the network state are put back first.
        hub->setShowAlertFlag(false);
        hub->setNetStat(1);
        window->setRootViewController(nullptr);
        // The old screen is released and the loop drained before the next build(), so its leftover
        // work does not mix with the next row's requests.
        main.reset();
        loop.runUntilIdle();
    }
}

TEST_F(MainScreenTest, VersionAnswerAlwaysMarksTheCheckAndReportsFailures) {
    build();
    quotes->takeNew();
    main->doAllRefresh();
    auto sent = quotes->takeNew();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].reqID, 18);
    EXPECT_EQ(sent[0].reqNo, 4622);
    EXPECT_EQ(sent[0].target, 255);
    EXPECT_EQ(sent[0].port, 10000);
    EXPECT_EQ(sent[0].action, "dealTheSoftVer:");
    // All requests minus the new ones is the index of the first new one, the version request: with
    // 5 earlier and 3 new, 8 - 3 = 5. The check must count as done even for this RESULTSTAT of -2.
    quotes->answer(quotes->requests().size() - sent.size(), ns::Value(ns::Dictionary::make({{"RESULTSTAT", "-2"}})));
    loop.runUntilIdle();
    EXPECT_TRUE(main->checkVerFlag());
    // With the check done the next full refresh does not ask for the version.
    main->doAllRefresh();
    for (const auto& r : quotes->takeNew()) EXPECT_NE(r.reqID, 18);
}

TEST_F(MainScreenTest, TradeLockFallsInOneSecondPastTheLimitOnlyWhenLoggedIn) {
    // The automatic lock leaves the trade screen for the ranking (system action 5).
    build();
    // A span of 1 means 60 seconds here: the screen is still open after 60.5 and locked by 61.5,
    // the margin a check made once a second needs.
    hub->clientinfos->jyParams->nlockscreenspan = 1;
    hub->tradeLoginFlag = true;
    main->funcItemClick(6);
    ASSERT_EQ(main->funcIndex(), 6);
    hub->clientinfos->jyhasoper();
    loop.advance(60.5);
    EXPECT_EQ(main->funcIndex(), 6);
    loop.advance(1.0);
    EXPECT_EQ(main->funcIndex(), 1);
    // The lock changes the screen shown but does not log the account out.
    EXPECT_TRUE(hub->tradeLoginFlag);

    // Logged out: the check never locks.
    window->setRootViewController(nullptr);
    // clientinfos is shared with the first screen, so m_blocking is reset before the second one is
    // built.
    hub->clientinfos->m_blocking = false;
    build();
    main->funcItemClick(6);
    // Cleared after the trade screen is opened, since the flag is still true from the first half.
    // The 200 seconds below are well past the 60-second limit, so only the missing login keeps the
    // screen open.
    hub->tradeLoginFlag = false;
    hub->clientinfos->jyhasoper();
    loop.advance(200);
    EXPECT_EQ(main->funcIndex(), 6);
}

}  // namespace
