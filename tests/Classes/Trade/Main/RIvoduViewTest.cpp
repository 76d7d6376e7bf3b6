// The trade side panel: the dispatch's gates and hosting rules, closing by number, selling from a
// position, and the funds line's requests, guard, currency and texts.
#include "Classes/Trade/Main/RIvoduView.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "Classes/Model/QsConfig.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Views/Web/PageBridge.h"
#include "Classes/Views/Web/TradePages.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/ScreenFixture.h"

namespace {

struct MainScreen : TradePanelHost {
    std::vector<std::string> calls;
    void showTradeDetail() override { calls.push_back("showTradeDetail"); }
    void setStockName(const std::string& n) override { calls.push_back("setStockName:" + n); }
    void setName(const std::string& n) override { calls.push_back("setName:" + n); }
    void showStockDetail(const std::string& c, int32_t s) override { calls.push_back("show:" + c + std::to_string(s)); }
    const ui::View* mainView() const override { return view; }
    const ui::View* view = nullptr;
};

// The main screen's side of an unlock: hide the lock screens.
struct UnlockHost : lockscreenDelegate {
    explicit UnlockHost(std::shared_ptr<RIvoduView> p) : panel(std::move(p)) {}
    void unlockscreen() override { panel->unlockscreen(); }
    void listdismiss() override {}
    std::shared_ptr<RIvoduView> panel;
};

std::shared_ptr<TradeNode> node(int32_t id, const char* name = "", bool full = false) {
    auto n = std::make_shared<TradeNode>();
    n->funcID = id;
    n->theName = name;
    n->isFull = full;
    return n;
}

class RIvoduViewTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        auto& ci = *hub->clientinfos;
        ci.m_bgpflag = true;
        ci.m_bggflag = false;
        ci.m_bqhflag = false;
        ci.m_bxyjyflag = false;
        ci.m_nQsbs = 5;
        ci.yhxxs = std::make_shared<YhxxInfo>();
        panel = RIvoduView::make(cg::Rect(0, 0, 320, 700), hub);
        panel->host = host;
        window->addSubview(panel);
        loop.runUntilIdle();
    }
    void banksLoaded() {
        auto bank = std::make_shared<Yhxxmx>();
        bank->yhdm = "0102";
        bank->yhmc = "工商银行";
        hub->clientinfos->yhxxs->yhmxs = std::make_shared<std::vector<std::shared_ptr<Yhxxmx>>>(1, bank);
        hub->clientinfos->yhxxs->bqueryyhflag = true;
    }
    // A trade login with a broker: the page view loads pages only then.
    void tradeLoggedIn() {
        hub->tradeLoginFlag = true;
        auto broker = std::make_shared<JyConfig>();
        broker->qsjc = "vesk";
        hub->clientinfos->qsconfigs = std::make_shared<QsConfig>(QsConfig::Empty{});
        hub->clientinfos->qsconfigs->jyconfigs.push_back(broker);
    }
    // The page view was given the page of a web trade function.
    bool pageOpened(int32_t funcID) const {
        const auto text = tradepages::pageText(funcID);
        const auto& scripts = panel->safariView->WebView->scripts();
        return text && std::find(scripts.begin(), scripts.end(), "Get_Src(" + pagebridge::jsString(*text) + ")") != scripts.end();
    }
    std::shared_ptr<ParseRecv> funds(const char* currency, const char* ye) {
        return screentest::TradeLinkDouble::table({132, 300, 301, 302, 310}, {{currency, ye, "1000", "900.4", "2234.5"}});
    }
    std::shared_ptr<MainScreen> host = std::make_shared<MainScreen>();
    std::shared_ptr<RIvoduView> panel;
};

TEST_F(RIvoduViewTest, FormsDimListsDoNotAndOneViewIsShownAtATime) {
    hub->clientinfos->colorcfg.GridBackColor = {255, 255, 255, 1};
    panel->gpcode = std::string("600000\0\0", 8);   // a code as it comes off the wire, NUL-padded
    panel->dealTradeFuncID(node(6002, "卖出"));
    EXPECT_EQ(panel->shownView(), panel->wtView.get());
    EXPECT_EQ(panel->wtView->tag(), 1);
    EXPECT_FALSE(panel->wtView->m_bfastsellflag);
    EXPECT_TRUE(panel->wtView->baddflag) << "shown";
    EXPECT_EQ(panel->wtView->gpcodeText->text(), "") << "the A-share rows do not pre-fill";
    // A light grid background: forms dim the rest to 0.1.
    EXPECT_DOUBLE_EQ(panel->userInfoView->alpha(), 0.1);
    EXPECT_EQ(host->calls.back(), "setStockName:");

    panel->dealTradeFuncID(node(6402, "港股卖出"));
    EXPECT_EQ(panel->shownView(), panel->hkWtView.get());
    EXPECT_EQ(panel->hkWtView->gpcodeText->text(), "") << "a six-digit code is no Hong Kong code";
    EXPECT_FALSE(panel->wtView->superview());
    EXPECT_EQ(panel->wtView->frame().origin.y, panel->bounds().maxY() + 100) << "parked below the panel";

    // The funds query: positions first, then the funds page.
    trades->script(6, screentest::TradeLinkDouble::table({140, 200}, {{"600000", "100"}}));
    trades->script(10 + 1004, screentest::TradeLinkDouble::table({132, 300, 301}, {{"0", "1000.00", "900.00"}}));
    panel->dealTradeFuncID(node(6004, "资金查询"));
    EXPECT_EQ(panel->shownView(), panel->userInfoView.get());
    EXPECT_EQ(panel->userInfoView->tag(), 10);
    EXPECT_TRUE(panel->progressInd->isAnimating()) << "the list loads";
    loop.runUntilIdle();
    EXPECT_FALSE(panel->progressInd->isAnimating()) << "and its answer stops the indicator";
    EXPECT_DOUBLE_EQ(panel->userInfoView->alpha(), 1);
    EXPECT_EQ(host->calls.back(), "setStockName:资金查询");

    panel->dealTradeFuncID(node(6403));
    EXPECT_EQ(panel->shownView(), panel->wtCancelView.get());
    EXPECT_EQ(panel->wtCancelView->WTtag, 5);

    tradeLoggedIn();
    panel->dealTradeFuncID(node(7300));
    EXPECT_TRUE(pageOpened(7300));
    EXPECT_TRUE(panel->safariView->baddflag);
    EXPECT_EQ(panel->safariView->frame(), cg::Rect(1, 49, 320, 700 - 41 - 49));
    EXPECT_DOUBLE_EQ(panel->userInfoView->alpha(), 1) << "a trade page never dims";

    // A number the table does not list hides the shown view and shows nothing; the list that
    // was under it stays. The page view is parked below the panel.
    panel->dealTradeFuncID(node(6999));
    EXPECT_FALSE(panel->safariView->baddflag);
    EXPECT_EQ(panel->safariView->frame().origin.y, panel->bounds().maxY() + 100);
    EXPECT_EQ(panel->shownView(), panel->wtCancelView.get());

    // Dark grid background: 0.3.
    hub->clientinfos->colorcfg.GridBackColor = {10, 20, 30, 1};
    panel->dealTradeFuncID(node(6701));
    EXPECT_EQ(panel->rzrqWtView->tag(), 8144);
    EXPECT_DOUBLE_EQ(panel->userInfoView->alpha(), 0.3);
}

// Forms and pages open between the funds line and the tab bar, on the main screen's own view (the
// landscape column) and in the list pop-over alike: the funds line stays in sight under them.
TEST_F(RIvoduViewTest, HostedViewsOpenBetweenTheFundsLineAndTheTabBar) {
    tradeLoggedIn();
    banksLoaded();
    RIvoduView& p = *panel;
    struct Case {
        int32_t funcID;
        ui::View* view;
    };
    const Case cases[] = {{6001, p.wtView.get()},     {6401, p.hkWtView.get()},   {6501, p.qhWtView.get()},
                          {6100, p.bankView.get()},   {6101, p.bankView.get()},   {6416, p.hkBankView.get()},
                          {6701, p.rzrqWtView.get()}, {6707, p.xydbpView.get()},  {6726, p.xytpView.get()},
                          {7300, p.safariView.get()}, {0, p.hkWtModify.get()},    {-1, p.hkStockDzl.get()}};
    for (const ui::View* mainView : {static_cast<const ui::View*>(window.get()), static_cast<const ui::View*>(nullptr)}) {
        host->view = mainView;
        p.setFrame(cg::Rect(0, 0, 320, 620));
        const double fundsBottom = std::max(p.titleBackground->frame().maxY(), p.rmbzclabel->frame().maxY());
        const double tabsTop = 620 - 41;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "function " << c.funcID << (mainView ? " on the main view" : " in the pop-over"));
            if (c.funcID > 0) p.dealTradeFuncID(node(c.funcID));
            if (c.funcID == 0) p.presentModifyView({"600000"});
            if (c.funcID >= 0) {
                ASSERT_EQ(c.view->superview(), &p);
                EXPECT_EQ(p.zcButton->alpha() < 1, c.view != p.safariView.get()) << "a form dims the funds line, pages do not";
            }
            const cg::Rect r = c.view->frame();
            EXPECT_GE(r.minY(), fundsBottom);
            EXPECT_LE(r.maxY(), tabsTop);
            EXPECT_GE(r.height(), 374);
            EXPECT_EQ(r.width(), 320);
        }
        p.showCell(0);
    }
    EXPECT_EQ(p.bankView->frame().origin.y, 620 + 100) << "closed and parked";
}

TEST_F(RIvoduViewTest, GatesFullFlagBankWaitAndLoginRunning) {
    tradeLoggedIn();
    // A full-width item opens the trade screen whatever its number, before the bank-list wait.
    panel->dealTradeFuncID(node(7206, "转账", true));
    EXPECT_EQ(host->calls, std::vector<std::string>{"showTradeDetail"});
    EXPECT_TRUE(trades->requests().empty());

    panel->dealTradeFuncID(node(7206));
    EXPECT_DOUBLE_EQ(panel->refreshView->alpha(), 1);
    EXPECT_EQ(panel->statusLabel->text(), "正在查询银行信息......");
    ASSERT_EQ(trades->requestsOf(3).size(), 1u);
    EXPECT_EQ(trades->requestsOf(3)[0].window, panel->yhInfo->windindex);
    EXPECT_FALSE(pageOpened(7206));
    // A refused list continues like a loaded one (and is asked for again next time).
    trades->answerNext(screentest::TradeLinkDouble::failed("-1", "无银行信息"));
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(panel->refreshView->alpha(), 0);
    EXPECT_TRUE(pageOpened(7206));

    // The balance form after the list arrives.
    panel->dealTradeFuncID(node(6101, "余额"));
    EXPECT_NE(panel->shownView(), panel->bankView.get());
    trades->answerNext(screentest::TradeLinkDouble::failed("-1", "无银行信息"));
    loop.runUntilIdle();
    EXPECT_EQ(panel->shownView(), panel->bankView.get());
    EXPECT_EQ(panel->bankView->tag(), 13);
    EXPECT_EQ(host->calls.back(), "setStockName:余额查询");

    // With the list present the page opens at once.
    banksLoaded();
    panel->dealTradeFuncID(node(7207));
    EXPECT_TRUE(pageOpened(7207));
    EXPECT_EQ(trades->requestsOf(3).size(), 2u);

    // While the pop-up's login runs, taps do nothing and the current node stays.
    hub->m_bjyloginflag = true;
    const auto before = panel->currNode;
    panel->dealTradeFuncID(node(6001));
    EXPECT_EQ(panel->currNode, before);
    EXPECT_NE(panel->shownView(), panel->wtView.get());
}

TEST_F(RIvoduViewTest, ATransferAskedByAPageCarriesItsAmount) {
    banksLoaded();
    hub->clientinfos->strttlzzje = "500";
    panel->dealTradeFuncID(node(6100));
    EXPECT_EQ(panel->bankView->tag(), 11);
    EXPECT_EQ(panel->bankView->moneyNumText->text(), "500");
    EXPECT_FALSE(hub->clientinfos->strttlzzje);
    panel->dealTradeFuncID(node(6100));
    EXPECT_EQ(panel->bankView->tag(), 10);
}

// The external Hong Kong quote page stands beside the side panel's Hong Kong order form only: the
// panel closes it whenever it takes that form off, and only then.
TEST_F(RIvoduViewTest, TakingTheHongKongFormOffClosesItsQuotePage) {
    struct Shell : jjkhxyDelegate {
        void popkhxywindow(int, const ns::Value&) override {}
        void donekhxyBtnClick(int) override {}
        void cancelkhxyBtnClick(int) override {}
        void RemoveAAStock2() override { ++removed; }
        int removed = 0;
    };
    auto shell = std::make_shared<Shell>();
    panel->hkWtView->zjmmDelegate = shell;
    panel->dealTradeFuncID(node(6001, "买入"));
    panel->dealTradeFuncID(node(6403));
    EXPECT_EQ(shell->removed, 0) << "no Hong Kong form was shown";
    panel->dealTradeFuncID(node(6401, "港股买入"));
    ASSERT_EQ(panel->shownView(), panel->hkWtView.get());
    panel->dealTradeFuncID(node(6403));
    EXPECT_EQ(shell->removed, 1);
    EXPECT_FALSE(panel->hkWtView->bsdmmflag);
}

TEST_F(RIvoduViewTest, ClosingByNumber) {
    banksLoaded();
    panel->dealTradeFuncID(node(6101, "余额"));
    panel->currNode = node(6101);
    panel->showCell(13);
    EXPECT_EQ(panel->shownView(), nullptr);
    EXPECT_EQ(panel->currNode->funcID, 6405) << "closing a bank form resets the node";
    EXPECT_EQ(panel->bankView->layer().animations().back().subtype, "fromBottom");
    EXPECT_DOUBLE_EQ(panel->userInfoView->alpha(), 1);

    // 198: the page asked for a transfer; the form follows on a zero timer.
    panel->dealTradeFuncID(node(7300));
    panel->showCell(198);
    EXPECT_EQ(panel->shownView(), nullptr);
    loop.runUntilIdle();
    EXPECT_EQ(panel->shownView(), panel->bankView.get());
    EXPECT_EQ(panel->currNode->funcID, 6100);
    panel->showCell(209);
    loop.runUntilIdle();
    EXPECT_EQ(panel->currNode->funcID, 7325);
    EXPECT_TRUE(panel->safariView->baddflag);

    // An unlisted number still hides and undims; 64 on an account without a form resets the node.
    panel->dealTradeFuncID(node(6001));
    panel->showCell(12345);
    EXPECT_EQ(panel->shownView(), nullptr);
    EXPECT_DOUBLE_EQ(panel->userInfoView->alpha(), 1);
    hub->clientinfos->m_bgpflag = false;
    panel->currNode = node(6501);
    panel->showCell(64);
    EXPECT_EQ(panel->currNode->funcID, 6405);
}

TEST_F(RIvoduViewTest, SellFromAPosition) {
    panel->showSell("00700");
    EXPECT_EQ(panel->shownView(), panel->hkWtView.get());
    EXPECT_EQ(panel->hkWtView->tag(), 1);
    EXPECT_TRUE(panel->hkWtView->m_bggtflag);
    EXPECT_EQ(panel->hkWtView->gpcodeText->text(), "00700");
    EXPECT_EQ(host->calls.back(), "setName:整手卖出");
    panel->showSell("600000");
    EXPECT_EQ(panel->shownView(), panel->wtView.get());
    EXPECT_EQ(panel->wtView->gpcodeText->text(), "600000");
    // An account of no known kind opens nothing and leaves the background light.
    hub->clientinfos->m_bgpflag = false;
    panel->showSell("600000");
    EXPECT_EQ(panel->shownView(), nullptr);
    EXPECT_DOUBLE_EQ(panel->userInfoView->alpha(), 1);
}

TEST_F(RIvoduViewTest, MarginOnlyFunctionsAlertOnOtherAccounts) {
    panel->dealTradeFuncID(node(6414));
    ASSERT_TRUE(ui::test::topAlert());
    EXPECT_EQ(ui::test::topAlert()->message(), "本功能为孖展提供孖展相关信息查询\r现金账户请使用《资金明细查询》");
    ui::test::answer(0);
    panel->dealTradeFuncID(node(6415));
    EXPECT_EQ(ui::test::topAlert()->message(), "本功能为孖展账户提供股票抵债率相关信息查询,请切换至孖展账户!");
    EXPECT_EQ(panel->shownView(), nullptr);
}

TEST_F(RIvoduViewTest, FundsLineRefreshGuardAndTexts) {
    panel->showrmbzc();
    loop.advance(2);
    panel->showrmbzc();
    ASSERT_EQ(trades->requestsOf(6).size(), 1u) << "a refresh in flight blocks another for 5 seconds";
    EXPECT_EQ(trades->requestsOf(6)[0].window, panel->windindex);
    loop.advance(4);
    panel->showrmbzc();
    EXPECT_EQ(trades->requestsOf(6).size(), 2u);

    trades->answerNext(screentest::TradeLinkDouble::table({}, {}));
    trades->answerNext(screentest::TradeLinkDouble::table({}, {}));
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(10).size(), 2u);
    trades->answerNext(funds("0", "1234.5"));
    loop.runUntilIdle();
    // The narrow strip pages the line: spaces move a figure that would straddle a page edge.
    std::string line = panel->subzclabel->text();
    line.erase(std::unique(line.begin(), line.end(), [](char a, char b) { return a == ' ' && b == ' '; }), line.end());
    EXPECT_EQ(line, "余额 1234.50 可用 1000.00 可取 900.40 参考市值 0.00 资产 2234.50 盈亏 0.00") << panel->subzclabel->text();
    EXPECT_TRUE(panel->rmbzclabel->pagingEnabled);
    EXPECT_EQ(panel->zcButton->currentTitle(), "人民币");
    EXPECT_FALSE(panel->funds.m_brefzjgf);
    // A failed funds answer keeps the line.
    trades->answerNext(screentest::TradeLinkDouble::failed("-1", "系统忙"));
    loop.runUntilIdle();
    EXPECT_EQ(panel->subzclabel->text().rfind("余额 1234.50", 0), 0u);
    // Only one currency has values: the button changes nothing.
    panel->switchbz();
    EXPECT_EQ(panel->zcButton->currentTitle(), "人民币");

    // After logout a fresh answer in US dollars only shows dollars with three decimals.
    panel->cleandata();
    EXPECT_EQ(panel->subzclabel->text(), "");
    hub->clientinfos->strawzjgf = {};
    loop.advance(6);
    panel->showrmbzc();
    trades->answerNext(screentest::TradeLinkDouble::table({}, {}));
    loop.runUntilIdle();
    trades->answerNext(funds("1", "1234.5"));
    loop.runUntilIdle();
    EXPECT_EQ(panel->zcButton->currentTitle(), "美元");
    EXPECT_EQ(panel->subzclabel->text().rfind("余额 1234.500 可用 1000.000", 0), 0u) << panel->subzclabel->text();

    // A timed-out positions answer ends the refresh at once.
    loop.advance(6);
    panel->showrmbzc();
    trades->timeOutNext();
    loop.runUntilIdle();
    EXPECT_FALSE(panel->funds.m_brefzjgf);
}

TEST_F(RIvoduViewTest, Picture) {
    usePangoMetrics();
    auto shown = RIvoduView::make(cg::Rect(0, 0, 320, 620), hub);
    shown->host = host;
    window->addSubview(shown);
    banksLoaded();
    shown->showrmbzc();
    trades->answerNext(screentest::TradeLinkDouble::table({}, {}));
    loop.runUntilIdle();
    trades->answerNext(funds("0", "1234.5"));
    loop.runUntilIdle();
    // The currency button's title reads on the strip behind it (the shipped colour set's level
    // colour is as light as the strip) and turns blue while pressed.
    auto lightness = [](const ui::Color& c) { return 0.299 * c.r() + 0.587 * c.g() + 0.114 * c.b(); };
    EXPECT_EQ(shown->zcButton->currentTitle(), "人民币");
    EXPECT_GT(std::abs(lightness(shown->zcButton->currentTitleColor()) - lightness(shown->titleBackground->backgroundColor())), 0.5);
    EXPECT_TRUE(shown->zcButton->backgroundImageForState(ui::StateHighlighted));
    shown->dealTradeFuncID(node(6100));
    loop.runUntilIdle();
    ui::test::snapshot(*shown, "trade_side_panel");
}

// The idle limit on virtual time locks the session; the panel then shows its lock screen in front
// of everything, and the unlock hides it again.
TEST_F(RIvoduViewTest, LockScreenAfterTheIdleLimit) {
    usePangoMetrics();
    screentest::installShippedImages();
    auto& ci = *hub->clientinfos;
    ci.jyParams = std::make_shared<JyParamInfo>();
    ci.jyParams->nlockscreenspan = 1;
    hub->EncryptJymm("246810");
    ci.jyhasoper();
    loop.advance(59);
    EXPECT_FALSE(ci.IsJyAutoLock());
    panel->dealTradeFuncID(node(6100));
    loop.advance(2);
    ci.jyhasoper();  // a touch just before the limit moves it on
    loop.advance(59);
    EXPECT_FALSE(ci.IsJyAutoLock());
    loop.advance(2);
    ASSERT_TRUE(ci.IsJyAutoLock());
    panel->showlockscreen();
    loop.runUntilIdle();
    EXPECT_TRUE(ui::test::isVisible(*panel->m_lockscreen));
    EXPECT_EQ(panel->subviews().back().get(), panel->m_lockscreen.get()) << "in front of the hosted form";
    std::printf("PNG %s\n", ui::test::snapshot(*panel, "trade_side_panel_locked").c_str());

    ui::test::type(*panel->m_lockscreen->passwordText, "246810");
    auto unlocker = std::make_shared<UnlockHost>(panel);
    panel->m_lockscreen->lockDelegate = unlocker;
    ui::test::tap(*panel->m_lockscreen->unlockButton);
    EXPECT_FALSE(ci.m_blocking);
    EXPECT_FALSE(ui::test::isVisible(*panel->m_lockscreen));
}

}  // namespace

namespace {

// The buy and sell tabs show one order form: a quantity typed under one side is not there under
// the other, where the next digits would be appended to it.
TEST_F(RIvoduViewTest, SwitchingSidesEmptiesTheQuantity) {
    const std::string before = ns::Bundle::main().resourcePath();
    ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
    panel->dealTheFuncMenu();
    ns::Bundle::main().setResourcePath(before);
    ASSERT_EQ(panel->myTabView->tabNum, 6);
    auto tapTab = [&](int i) {
        const cg::Rect bar = panel->myTabView->frame();
        ui::test::tapAt({bar.minX() + bar.width() / 6 * (i + 0.5), bar.midY()});
        loop.runUntilIdle();
    };
    auto typeQuantity = [&](const char* text) {
        ui::test::tap(*panel->wtView->gpnumText);
        ui::test::type(*panel->wtView->gpnumText, text);
        loop.runUntilIdle();
    };
    tapTab(1);
    ASSERT_EQ(panel->shownView(), panel->wtView.get());
    ASSERT_EQ(panel->wtView->tag(), 1);
    typeQuantity("5000");
    EXPECT_EQ(panel->wtView->gpnumText->text(), "5000");
    panel->wtView->maxslider->UpdateFromOutSide(100);   // 5000 above the most sellable

    tapTab(0);
    ASSERT_EQ(panel->wtView->tag(), 0);
    EXPECT_EQ(panel->wtView->gpnumText->text(), "");
    EXPECT_EQ(panel->wtView->maxslider->value(), 0) << "the next maximum must not fill the quantity";
    typeQuantity("150");
    EXPECT_EQ(panel->wtView->gpnumText->text(), "150");
}

TEST_F(RIvoduViewTest, MenuFromTheShippedFileByAccount) {
    // The program's bundle holds the files of resources/bundle side by side.
    const std::string before = ns::Bundle::main().resourcePath();
    ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
    panel->dealTheFuncMenu();
    ns::Bundle::main().setResourcePath(before);
    ASSERT_EQ(panel->funcInfoArray.size(), 6u);
    EXPECT_EQ(panel->myTabView->tabNum, 6);
    EXPECT_EQ(panel->myTabView->unSelectImageArray[0], "jytab_buy.png");
    EXPECT_EQ(panel->myTabView->selectImageArray[0], "jytab_buy2.png");
    panel->funcItemClick(1);
    EXPECT_EQ(panel->shownView(), panel->wtView.get());
    EXPECT_EQ(panel->wtView->tag(), 1);

    // Margin wins over Hong Kong; the menu is rebuilt at every login.
    hub->clientinfos->m_bxyjyflag = true;
    hub->clientinfos->m_bggflag = true;
    ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
    panel->dealTheFuncMenu();
    EXPECT_EQ(panel->funcInfoArray[0]->funcID, 6701);
    hub->clientinfos->m_bxyjyflag = false;
    panel->dealTheFuncMenu();
    ns::Bundle::main().setResourcePath(before);
    EXPECT_EQ(panel->funcInfoArray[0]->funcID, 6401);
    EXPECT_EQ(panel->myTabView->superview(), panel.get());
    EXPECT_EQ(std::count_if(panel->subviews().begin(), panel->subviews().end(),
                            [](const ui::ViewRef& v) { return v->className() == "CustomTabView"; }),
              1);

    // The trade menu panel (7000) slides in; a tab tap hides it again.
    panel->dealTradeFuncID(node(7000));
    EXPECT_TRUE(panel->tradeMenuFlag);
    EXPECT_DOUBLE_EQ(panel->tradeMenu->alpha(), 1);
    panel->funcItemClick(99);
    EXPECT_FALSE(panel->tradeMenuFlag);
    EXPECT_FALSE(panel->tradeMenu->superview());

    // Without the file: no items and an empty tab bar.
    panel->dealTheFuncMenu();
    EXPECT_TRUE(panel->funcInfoArray.empty());
    EXPECT_EQ(panel->myTabView->tabNum, 0);
}

}  // namespace
