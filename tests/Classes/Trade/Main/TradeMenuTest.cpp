// The grouped trade function menu: the tabs of the account's section, which groups start open,
// header icons and titles; the full-width screen's menu column (taps, the first Hong Kong login's
// refusal, tabs, the column's slide); the trade menu panel of the side panel; the built-in
// segmented trade menu.
#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Trade/Main/DataTradeMenuComponent.h"
#include "Classes/Trade/Main/TradeFuncInfo.h"
#include "Classes/Trade/Main/RIvoduDetailView.h"
#include "Classes/Trade/Main/TradeMenuModel.h"
#include "Classes/Trade/Main/TradeMenuViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/ScreenFixture.h"

namespace {

// Tab 0: a function, the group "查询" and another group; tab 1: a group and a function whose
// "Children" is empty; tabs 2-4: one group each (tab 4 has no flags).
constexpr const char* kMenuFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>detailTradeFunc</key><array>
  <dict><key>FuncArray</key><array>
    <dict><key>Name</key><string>买入</string><key>FuncID</key><integer>6001</integer><key>FullFlag</key><true/></dict>
    <dict><key>Name</key><string>查询</string><key>Children</key><array>
      <dict><key>Name</key><string>资金查询</string><key>FuncID</key><integer>6004</integer></dict>
      <dict><key>Name</key><string>股份查询</string><key>FuncID</key><integer>6005</integer></dict></array></dict>
    <dict><key>Name</key><string>银证业务</string><key>Children</key><array>
      <dict><key>Name</key><string>银证转账</string><key>FuncID</key><integer>6100</integer></dict></array></dict>
  </array></dict>
  <dict><key>FuncArray</key><array>
    <dict><key>Name</key><string>基金查询</string><key>Children</key><array>
      <dict><key>Name</key><string>份额</string><key>FuncID</key><integer>6210</integer></dict></array></dict>
    <dict><key>Name</key><string>基金申购</string><key>FuncID</key><integer>6203</integer><key>Children</key><array/></dict>
  </array></dict>
  <dict><key>FuncArray</key><array><dict><key>Name</key><string>理财</string><key>Children</key><array>
      <dict><key>Name</key><string>份额</string><key>FuncID</key><integer>6308</integer></dict></array></dict></array></dict>
  <dict><key>FuncArray</key><array><dict><key>Name</key><string>四</string><key>Children</key><array>
      <dict><key>Name</key><string>页</string><key>FuncID</key><integer>7285</integer></dict></array></dict></array></dict>
  <dict><key>FuncArray</key><array><dict><key>Name</key><string>五</string><key>Children</key><array>
      <dict><key>Name</key><string>页</string><key>FuncID</key><integer>7286</integer></dict></array></dict></array></dict>
 </array>
 <key>xinyongTradeFunc</key><array><dict><key>FuncArray</key><array>
    <dict><key>Name</key><string>融资买入</string><key>FuncID</key><integer>6701</integer></dict></array></dict></array>
</dict></plist>)";

TEST(TradeMenuModel, TabsOpenGroupsRowsAndNodes) {
    auto file = ns::PropertyList::parse(kMenuFile);
    ASSERT_TRUE(file);
    trademenu::Menu menu;
    menu.build(&*file, false, false);
    ASSERT_EQ(menu.tabCount(), 5);
    // Tab 0: only "查询" starts open; a function item has no rows.
    EXPECT_EQ(menu.rows(0, 0), 0);
    EXPECT_EQ(menu.rows(0, 1), 2);
    EXPECT_EQ(menu.rows(0, 2), 0);
    EXPECT_EQ(menu.node(0, 1, 1)->funcID, 6005);
    EXPECT_EQ(menu.node(0, 0, -1)->funcID, 6001) << "a function item is its own node";
    // Tabs 1-3: every group open; an empty "Children" is a function item.
    EXPECT_EQ(menu.rows(1, 0), 1);
    EXPECT_FALSE(menu.tab(1)[1]->isGroup);
    EXPECT_EQ(menu.rows(2, 0), 1);
    EXPECT_EQ(menu.rows(3, 0), 1);
    // A fifth tab has no flags: its groups always show their children and do not toggle.
    EXPECT_EQ(menu.rows(4, 0), 1);
    EXPECT_FALSE(menu.toggle(4, 0));
    EXPECT_EQ(menu.rows(4, 0), 1);
    // Toggling opens and closes.
    EXPECT_TRUE(menu.toggle(0, 2));
    EXPECT_EQ(menu.rows(0, 2), 1);
    EXPECT_TRUE(menu.toggle(0, 1));
    EXPECT_EQ(menu.rows(0, 1), 0);
    // Out of range asks give nothing.
    EXPECT_TRUE(menu.tab(9).empty());
    EXPECT_FALSE(menu.node(0, 7, 0));
    EXPECT_FALSE(menu.node(0, 1, 5));

    // A margin account that is also a Hong Kong account gets the margin menu; no file, no section: empty.
    menu.build(&*file, true, true);
    ASSERT_EQ(menu.tabCount(), 1);
    EXPECT_EQ(menu.tab(0)[0]->funcID, 6701);
    menu.build(&*file, false, true);
    EXPECT_EQ(menu.tabCount(), 0);
    menu.build(nullptr, false, false);
    EXPECT_EQ(menu.tabCount(), 0);
    EXPECT_EQ(menu.rows(0, 0), 0);
}

// The shipped menu of an ordinary account's full-width screen reaches the forms that have no other
// way in: the dynamic-token views and the plan list from which plans are cancelled.
TEST(TradeMenuModel, TheShippedMenuReachesTheTokenViewsAndThePlanList) {
    ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
    const auto file = tradefunc::loadBundleFile();
    ASSERT_TRUE(file);
    std::vector<int32_t> ids;
    for (const auto& group : tradefunc::groups(*file, tradefunc::groupedSection(false, false)))
        for (const auto& item : group.items) {
            ids.push_back(item->funcID);
            for (const auto& child : *item->theChildren) ids.push_back(child->funcID);
        }
    for (int32_t id : {6611, 6612, 6204, 6205, 7002})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
}

TEST(TradeMenuModel, IconsAndTitles) {
    struct Case {
        int32_t id;
        const char* screen;   // the full-width screen's icon
        const char* panel;    // the menu panel's icon
    };
    const Case cases[] = {
        {6001, "buy.png", "buy.png"},    {6017, "buy.png", "normal.png"},  {6701, "buy.png", "buy.png"},
        {6002, "sell.png", "sell.png"},  {6018, "sell.png", "normal.png"}, {6432, "sell.png", "sell.png"},
        {6207, "cd.png", "cd.png"},      {6403, "cd.png", "cd.png"},       {6426, "mmgl.png", "mmgl.png"},
        {7002, "mmgl.png", "mmgl.png"},  {7001, "users.png", "users.png"}, {6004, "normal.png", "normal.png"},
    };
    for (const auto& c : cases) {
        TradeNode n;
        n.funcID = c.id;
        EXPECT_EQ(trademenu::icon(n, false, true), c.screen) << c.id;
        EXPECT_EQ(trademenu::icon(n, false, false), c.panel) << c.id;
    }
    TradeNode group;
    group.isGroup = true;
    EXPECT_EQ(trademenu::icon(group, true, true), "menuOpen.png");
    EXPECT_EQ(trademenu::icon(group, false, true), "menuClose.png");

    TradeNode n;
    n.theName = "港股买入";
    ClientInfo ci;
    struct Title {
        int32_t id, broker;
        const char* type;   // GetZjzhType
        const char* want;
    };
    const Title titles[] = {
        {6428, 5, "0", "港股买入(港股通)"}, {6430, 5, "0", "港股买入(港股通)"}, {7313, 5, "0", "港股买入(港股通)"},
        {7318, 5, "0", "港股买入(港股通)"}, {6431, 5, "0", "港股买入"},         {7000, 5, "0", "股份查询"},
        {6401, 64, "1", "港股买入(孖展账户 880001)"}, {6401, 64, "0", "港股买入(现金账户 880001)"},
    };
    for (const auto& t : titles) {
        n.funcID = t.id;
        ci.m_nQsbs = t.broker;
        ci.m_zjzh = "880001";
        ci.m_nRealZjzhNum = 1;
        ci.m_realzjzh = std::make_shared<std::vector<std::string>>(1, "880001");
        ci.m_realzjzhType = std::make_shared<std::vector<std::string>>(1, t.type);
        EXPECT_EQ(trademenu::title(n, &ci), t.want) << t.id;
    }
}

class TradeMenuScreenTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        auto& ci = *hub->clientinfos;
        ci.m_bgpflag = true;
        ci.m_bggflag = ci.m_bxyjyflag = false;
        ci.yhxxs = std::make_shared<YhxxInfo>();
        ci.yhxxs->bqueryyhflag = true;
        ci.m_bKfsjjflag = ci.m_blcflag = false;
        screen = RIvoduDetailView::make(cg::Rect(0, 0, 1024, 700), hub);
        window->addSubview(screen);
        auto file = ns::PropertyList::parse(kMenuFile);
        screen->menu.build(&*file, false, false);
        screen->myTableView->reloadData();
        loop.runUntilIdle();
    }
    std::shared_ptr<RIvoduDetailView> screen;
};

TEST_F(TradeMenuScreenTest, HeadersRowsAndTheFirstHongKongLogin) {
    // A group header opens and closes its group.
    EXPECT_EQ(screen->myTableView->numberOfRows(2), 0);
    screen->headerClicked(2);
    EXPECT_EQ(screen->myTableView->numberOfRows(2), 1);
    // A row opens its function and is highlighted; a function header opens at once and clears the highlight.
    screen->myTableView->userSelectRow({1, 1});
    EXPECT_EQ(screen->currNode->funcID, 6005);
    EXPECT_EQ(screen->selectSec, 1);
    EXPECT_EQ(screen->selectIndex, 1);
    EXPECT_EQ(screen->userInfoView->tag(), 6);
    screen->headerClicked(0);
    EXPECT_EQ(screen->currNode->funcID, 6001);
    EXPECT_EQ(screen->selectIndex, -1);
    EXPECT_EQ(screen->wtView->superview(), screen.get());

    // The first login of a Hong Kong account refuses every tap.
    hub->clientinfos->m_bggflag = true;
    hub->clientinfos->bfirstloginflag = true;
    screen->headerClicked(2);
    screen->myTableView->userSelectRow({1, 0});
    ASSERT_EQ(screen->alerts.size(), 2u);
    EXPECT_EQ(screen->alerts[0], "请修改该账户交易密码!");
    EXPECT_EQ(screen->currNode->funcID, 6001);
    EXPECT_EQ(screen->myTableView->numberOfRows(2), 1) << "the group did not toggle";
}

TEST_F(TradeMenuScreenTest, FunctionNumbersSwitchTheTabAndTheTabsTheFundsLineFlags) {
    struct Case {
        int32_t id;
        int tab;
    };
    const Case cases[] = {{6203, 1}, {7301, 1}, {6308, 2}, {7202, 2}, {7285, 3}, {7311, 3}, {6001, 0}, {6100, 0}};
    for (const auto& c : cases) {
        auto n = std::make_shared<TradeNode>();
        n->funcID = c.id;
        screen->dealTradeFuncID(n);
        EXPECT_EQ(screen->menu.tabSelectIndex, c.tab) << c.id;
        const bool flags[] = {screen->gpFlag, screen->jjFlag, screen->lcFlag, screen->ttlFlag};
        for (int t = 0; t < 4; ++t) EXPECT_EQ(flags[t], t == c.tab) << c.id;
    }
    // A menu of one tab: the fund functions stay on it.
    auto file = ns::PropertyList::parse(kMenuFile);
    screen->menu.build(&*file, true, false);
    auto n = std::make_shared<TradeNode>();
    n->funcID = 6203;
    screen->dealTradeFuncID(n);
    EXPECT_EQ(screen->menu.tabSelectIndex, 0);
}

TEST_F(TradeMenuScreenTest, TheMenuColumnSlidesAwayAndBack) {
    const double W = 1024;
    EXPECT_EQ(screen->userInfoView->frame().width(), W - 205);
    screen->dealThemenu();
    EXPECT_FALSE(screen->m_showMenuFlag);
    EXPECT_EQ(screen->userInfoView->frame().width(), W);
    EXPECT_EQ(screen->myTableView->frame().origin.x, W + 3);
    EXPECT_EQ(screen->menuButton->frame().origin.x, W - 40);
    EXPECT_EQ(screen->refButton->frame().origin.x, W - 80);
    // The button rests for half a second.
    screen->dealThemenu();
    EXPECT_FALSE(screen->m_showMenuFlag);
    loop.advance(0.5);
    screen->dealThemenu();
    EXPECT_TRUE(screen->m_showMenuFlag);
    EXPECT_EQ(screen->userInfoView->frame().width(), W - 205);
    EXPECT_EQ(screen->menuButton->frame().origin.x, W - 245);
    EXPECT_EQ(screen->refButton->frame().origin.x, W - 285);
}

// A menu dragged down to its last groups, then replaced (the next account's menu after a login, the
// fund menu a fund function switches to) opens at its first row, not part-way down or past its end.
TEST_F(TradeMenuScreenTest, AMenuWhoseContentChangesOpensAtItsTop) {
    ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
    auto& table = *screen->myTableView;
    const auto dragToTheEnd = [&] {
        for (int i = 0; i < 4; ++i) {
            const double top = table.bounds().minY();
            ui::test::drag(table, {100, top + 600}, {100, top + 50});
        }
        loop.advance(1);
        ASSERT_GT(table.contentOffset().y, 200);
    };
    const auto firstRowInSight = [&](const char* name) {
        EXPECT_EQ(table.contentOffset().y, table.minimumOffset().y);
        auto* header = ui::test::findOne(table, ui::test::Query::byText(name));
        ASSERT_TRUE(header);
        EXPECT_TRUE(table.bounds().contains(header->convertPointToView({1, 1}, &table))) << name;
    };
    struct Account {
        bool margin, hk;
        const char* first;
    };
    // The ordinary menu is long; the margin and Hong Kong menus are shorter than the drag went.
    for (const Account& a : {Account{false, false, "买入"}, Account{true, false, "融资买入"}, Account{false, false, "买入"},
                             Account{false, true, "港股买入"}}) {
        hub->clientinfos->m_bxyjyflag = a.margin;
        hub->clientinfos->m_bggflag = a.hk;
        screen->dealTheFuncMenu();
        loop.runUntilIdle();
        firstRowInSight(a.first);
        if (a.margin || a.hk) continue;
        // Every group open, then down to the last ones.
        for (int section = 0; section < table.numberOfSections(); ++section)
            if (screen->menu.rows(0, section) == 0 && screen->menu.tab(0)[static_cast<size_t>(section)]->isGroup)
                screen->headerClicked(section);
        dragToTheEnd();
    }

    // A fund function pressed far down the main menu switches to the fund menu.
    hub->clientinfos->m_bggflag = false;
    screen->dealTheFuncMenu();
    int fundGroup = -1;
    for (int section = 0; section < table.numberOfSections(); ++section)
        if (screen->menu.tab(0)[static_cast<size_t>(section)]->theName == "基金") fundGroup = section;
    ASSERT_GE(fundGroup, 0);
    if (screen->menu.rows(0, fundGroup) == 0) screen->headerClicked(fundGroup);
    dragToTheEnd();
    ui::test::selectRow(table, {fundGroup, 2});   // 基金赎回
    loop.runUntilIdle();
    ASSERT_EQ(screen->menu.tabSelectIndex, 1);
    firstRowInSight("基金认购");
    ui::test::snapshot(*screen, "trade_menu_fund_tab_after_drag");
}

struct MenuHost : tradeMenuDelegate {
    std::vector<std::string> calls;
    void showTradeFunc(const std::shared_ptr<TradeNode>& n, int32_t full, int32_t tab) override {
        calls.push_back(std::to_string(n->funcID) + ":" + std::to_string(full) + ":" + std::to_string(tab));
    }
    void cancelButtonClick() override { calls.push_back("cancel"); }
};

TEST_F(TradeMenuScreenTest, MenuPanelHandsFunctionsToItsHost) {
    auto panel = DataTradeMenuComponent::make(cg::Rect(0, 0, 230, 600), hub);
    auto host = std::make_shared<MenuHost>();
    panel->tradeMenuDelegate = host;
    window->addSubview(panel);
    auto file = ns::PropertyList::parse(kMenuFile);
    panel->menu.build(&*file, false, false);
    panel->myTableView->reloadData();
    // A function header: the node, its full flag and the tab; a group header only toggles.
    panel->headerClicked(0);
    panel->headerClicked(2);
    EXPECT_EQ(panel->myTableView->numberOfRows(2), 1);
    panel->myTableView->userSelectRow({1, 1});
    panel->funcItemClick(1);
    panel->headerClicked(1);
    ui::test::tap(*panel->cancelButton);
    EXPECT_EQ(host->calls, (std::vector<std::string>{"6001:1:0", "6005:0:0", "6203:0:1", "cancel"}));
    EXPECT_EQ(panel->cancelButton->frame(), cg::Rect(200, 0, 30, 30));
    EXPECT_EQ(panel->myTableView->frame(), cg::Rect(0, 41, 230, 559));
}

// The built-in menu with its empty row handlers recorded.
struct BuiltInMenu : TradeMenuViewController {
    using TradeMenuViewController::TradeMenuViewController;
    std::vector<std::string> taps;
    void OnGpCxClick(int32_t row) override { taps.push_back("gpcx:" + std::to_string(row)); }
    void OnYzywClick(int32_t row) override { taps.push_back("yzyw:" + std::to_string(row)); }
    void OnJjCxClick(int32_t row) override { taps.push_back("jjcx:" + std::to_string(row)); }
    void OnLcCxClick(int32_t row) override { taps.push_back("lccx:" + std::to_string(row)); }
};

class TradeMenuControllerTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        menu = std::make_shared<BuiltInMenu>(cg::Rect(0, 0, 230, 600));
        menu->build();
        window->addSubview(menu->view());
        loop.runUntilIdle();
    }
    // The shown segment's sections as "title:rows".
    std::vector<std::string> sections() {
        app().updateViews();
        std::vector<std::string> out;
        auto& table = *menu->myTableView;
        for (int s = 0; s < table.numberOfSections(); ++s) {
            auto header = std::dynamic_pointer_cast<ui::Button>(menu->viewForHeader(table, s));
            out.push_back((header ? header->titleForState(ui::StateNormal) : "?") + ":" + std::to_string(table.numberOfRows(s)));
        }
        return out;
    }
    void tapHeader(const std::string& title) {
        app().updateViews();
        if (auto* b = ui::test::findOne(*menu->view(), ui::test::Query::byText("  " + title))) ui::test::tap(*b);
    }
    std::shared_ptr<BuiltInMenu> menu;
};

TEST_F(TradeMenuControllerTest, SegmentsSectionsAndRowTaps) {
    // Nothing shows before a segment is chosen, though the first is selected.
    EXPECT_EQ(menu->segmentedControl->selectedSegmentIndex(), 0);
    EXPECT_EQ(menu->myTableView->numberOfSections(), 0);
    EXPECT_EQ(menu->segmentedControl->frame(), cg::Rect(0, 560, 230, 40));

    ui::test::selectSegment(*menu->segmentedControl, 1);
    EXPECT_TRUE(menu->jjFlag);
    EXPECT_EQ(sections(), (std::vector<std::string>{"  基金开户:0", "  基金认购:0", "  基金申购:0", "  定期定额查询:0",
                                                    "  定期定额开通:0", "  基金赎回:0", "  基金撤单:0", "  基金转换:0",
                                                    "  分红设置:0", "  查询:10"}));
    ui::test::selectSegment(*menu->segmentedControl, 2);
    EXPECT_EQ(sections(), (std::vector<std::string>{"  理财开户:0", "  参与理财:0", "  退出理财:0", "  理财撤单:0",
                                                    "  理财定额开通:0", "  定额开通查询:0", "  理财分红设置:0", "  查询:7"}));
    ui::test::selectSegment(*menu->segmentedControl, 0);
    EXPECT_TRUE(menu->gpFlag);
    EXPECT_FALSE(menu->jjFlag || menu->lcFlag);
    EXPECT_EQ(sections(), (std::vector<std::string>{"  买入:0", "  卖出:0", "  撤单:0", "  查询:9", "  银证业务:0"}));

    // A section with rows opens and closes; a section without rows changes nothing.
    tapHeader("银证业务");
    tapHeader("买入");
    EXPECT_EQ(sections(), (std::vector<std::string>{"  买入:0", "  卖出:0", "  撤单:0", "  查询:9", "  银证业务:4"}));
    tapHeader("查询");
    EXPECT_EQ(sections()[3], "  查询:0");
    std::printf("PNG %s\n", ui::test::snapshot(*menu->view(), "trade_menu_controller").c_str());
    tapHeader("查询");

    // Each tab keeps its open sections across a switch.
    menu->showLc();
    tapHeader("查询");
    menu->showGP();
    EXPECT_EQ(sections()[4], "  银证业务:4");
    menu->showLc();
    EXPECT_EQ(sections()[7], "  查询:0");
    tapHeader("查询");

    // Row taps reach the section's handler with the row.
    ui::test::selectRow(*menu->myTableView, {7, 6});
    menu->showJJ();
    ui::test::selectRow(*menu->myTableView, {9, 9});
    menu->showGP();
    ui::test::selectRow(*menu->myTableView, {3, 0});
    ui::test::selectRow(*menu->myTableView, {4, 3});
    EXPECT_EQ(menu->taps, (std::vector<std::string>{"lccx:6", "jjcx:9", "gpcx:0", "yzyw:3"}));
    auto* cell = menu->myTableView->cellForRow({4, 3}).get();
    ASSERT_TRUE(cell);
    EXPECT_TRUE(ui::test::findOne(*cell, ui::test::Query::byText("转账查询")));
}

}  // namespace
