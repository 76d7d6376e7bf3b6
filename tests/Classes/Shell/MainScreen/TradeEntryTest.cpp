// Trade entry from the main screen and the pop-up windows it presents: the trade pop-up's type,
// the mobile-number gate, the lock alert, the form sheets and their fade-in, the routing of the
// windows' answers by kind, the disclosure queue, the trade lock, the account switch and the
// system actions.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/localCache.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Model/Params.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Quote/Info/popTextViewController.h"
#include "Classes/Views/Popups/popFxtsViewController.h"
#include "Classes/Views/Popups/popMmViewController.h"
#include "Classes/Views/Popups/popSmsViewController.h"
#include "MainScreenTestSupport.h"
#include "platform/uikit/Application.h"

namespace {

// A window's answers as a form hears them (stands in for the fund forms, whose slots the test
// checks first).
struct AnswerRecorder : jjkhxyDelegate {
    std::vector<std::string> calls;
    void popkhxywindow(int, const ns::Value&) override {}
    void donekhxyBtnClick(int kind) override { calls.push_back("donekhxyBtnClick:" + std::to_string(kind)); }
    void cancelkhxyBtnClick(int kind) override { calls.push_back("cancelkhxyBtnClick:" + std::to_string(kind)); }
    bool called(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
    void clearCalls() { calls.clear(); }
};

// A trade form by name: the side panel's forms and the trade screen's forms note their calls alike.
struct NotedForm {
    const char* name;
    std::function<bool(const std::string&)> called;
    std::function<void()> clear;
    template <class T>
    NotedForm(const char* n, const std::shared_ptr<T>& f)
        : name(n), called([f](const std::string& c) { return f->called(c); }), clear([f] { f->clearCalls(); }) {}
    // A cancel list shows a confirmed password by starting its cancel (busy) and a dismissed one
    // by dropping the cancel it was holding.
    NotedForm(const char* n, const std::shared_ptr<RIvoduWTCancelView>& f)
        : name(n),
          called([f](const std::string& c) {
              return c.rfind("done", 0) == 0 ? f->m_bbusy : f->m_ncdflag == RIvoduWTCancelView::None;
          }),
          clear([f] {
              f->stopanimate();
              f->m_ncdflag = RIvoduWTCancelView::Selected;
          }) {}
    NotedForm(const char* n, std::function<bool(const std::string&)> c, std::function<void()> clr)
        : name(n), called(std::move(c)), clear(std::move(clr)) {}
    // The Hong Kong transfer shows a confirmed pop-up by putting the focus into its amount; a
    // dismissed one only counts as activity, so nothing shows it.
    NotedForm(const char* n, const std::shared_ptr<EBankTransferViewHK>& f)
        : name(n),
          called([f](const std::string& c) { return c.rfind("done", 0) == 0 && f->moneyNumText->isFirstResponder(); }),
          clear([f] { f->moneyNumText->resignFirstResponder(); }) {}
};

using mainscreentest::MainScreenFixture;

class TradeEntryTest : public MainScreenFixture {
protected:
    void SetUp() override {
        MainScreenFixture::SetUp();
        // A verified number kept in the cache, so a logout's new session state finds it again.
        model::setHomeDirectory(tempDir());
        QorNSExtendedData::ReleaseDict();
        screentest::installShippedImages();
        auto cache = localCache::initmainInfo();
        cache->initloginInfo("QOR");
        cache->SavePhonesms("13912345678");
        hub->clientinfos->caches = cache;
        hub->m_strphone = "13912345678";
        hub->clientinfos->tradeccf = std::make_shared<Tradeccf>();
    }
    void TearDown() override {
        MainScreenFixture::TearDown();
        model::setHomeDirectory("");
    }
    template <class T>
    std::shared_ptr<T> presented() {
        return std::dynamic_pointer_cast<T>(main->presentedViewController());
    }
    // Closes whatever the main screen presents.
    void closePresented() {
        main->dismissViewController(false);
        loop.runUntilIdle();
    }
    ui::View* container() {
        auto vc = main->presentedViewController();
        return vc ? vc->view()->superview() : nullptr;
    }
    // The trade tab, then the detail button: the full-width trade screen.
    void openTradeScreen() {
        tapTab(3);
        ui::test::tap(*main->extendBtn);
        loop.runUntilIdle();
    }
    // The trade form that noted `call`, or "" when none did (and forgets every form's calls).
    // The fund forms' answer slots (opening, plans, subscription, conversion, purchase), recorded.
    // And the Hong Kong order and modify forms' slots (trade screen order, side panel order, side
    // panel modify, trade screen modify).
    std::array<std::shared_ptr<AnswerRecorder>, 9> fundSlots;
    void recordFundSlots() {
        const auto& d = main->tradeDetailView;
        const auto& t = main->tradeView;
        const std::pair<size_t, std::shared_ptr<jjkhxyDelegate>> slots[] = {
            {0, d->jjkhView},  {1, d->zndtView},  {9, d->jjrgView},    {10, d->jjzhView}, {11, d->jjsgView},
            {3, d->hkWtView},  {4, t->hkWtView},  {5, t->hkWtModify},  {6, d->hkWtModify}};
        for (size_t i = 0; i < fundSlots.size(); ++i) {
            EXPECT_EQ(main->khxyDelegates[slots[i].first].lock(), slots[i].second) << "slot " << slots[i].first;
            fundSlots[i] = std::make_shared<AnswerRecorder>();
            main->khxyDelegates[slots[i].first] = fundSlots[i];
        }
    }
    // The IPO form shows an accepted disclosure by asking the offer, a given password by sending
    // (busy), and a declined disclosure by closing (the host empties it).
    size_t ipoQueries = 0;
    bool ipoGot(const std::string& call) {
        auto& f = *main->tradeDetailView->hkIpoView;
        if (call.rfind("done", 0) == 0) return f.m_bbusy || trades->requestsOf(129).size() > ipoQueries;
        return f.zqdmLable->text().empty();
    }
    void ipoClear() {
        auto& f = *main->tradeDetailView->hkIpoView;
        f.stopanimate();
        ipoQueries = trades->requestsOf(129).size();
        f.SetZqdm("08888");
    }
    std::string formThatGot(const std::string& call) {
        std::string who;
        const NotedForm forms[] = {
            {"jjkh", fundSlots[0]},                          {"zndt", fundSlots[1]},
            {"hkIpo", [this](const std::string& c) { return ipoGot(c); }, [this] { ipoClear(); }},
            {"hkWt.detail", fundSlots[5]},
            {"hkWt", fundSlots[6]},                          {"hkWtModify", fundSlots[7]},
            {"hkWtModify.detail", fundSlots[8]},             {"wtCancel", main->tradeView->wtCancelView},
            {"wtCancel.detail", main->tradeDetailView->wtCancelView}, {"jjrg", fundSlots[2]},
            {"jjzh", fundSlots[3]},                          {"jjsg", fundSlots[4]},
            {"hkBank", main->tradeView->hkBankView},        {"hkBank.detail", main->tradeDetailView->hkBankView},
        };
        for (const auto& form : forms) {
            if (form.called(call)) who += (who.empty() ? "" : ",") + std::string(form.name);
            form.clear();
        }
        return who;
    }
};

TEST_F(TradeEntryTest, TypeFollowsTheSideAndTheLogin) {
    build();
    struct Case {
        bool logged;
        int side;   // -1: the quick-trade button
        int32_t type;
    };
    const Case cases[] = {{true, -1, 1}, {false, -1, 3}, {true, 0, 1}, {true, 1, 2}, {false, 0, 3}, {false, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.logged) + " side " + std::to_string(c.side));
        hub->tradeLoginFlag = c.logged;
        hub->m_bjyloginflag = false;
        main->hqView->gpcode = "600000";
        main->hqView->setcode = 1;
        if (c.side < 0)
            ui::test::tap(*main->TradeBtn);
        else
            main->fastWT(c.side, "000001", 12.5f);
        loop.runUntilIdle();
        auto pop = presented<TradePopController>();
        ASSERT_TRUE(pop);
        EXPECT_EQ(pop->processType, c.type);
        EXPECT_EQ(pop->wtView->gpcodeText->text(), c.side < 0 ? "600000" : "000001");
        EXPECT_FLOAT_EQ(static_cast<float>(pop->wtView->wtPrice), c.side < 0 ? 0 : 12.5f);
        EXPECT_EQ(hub->m_bjyloginflag, !c.logged) << "set only when the pop-up has to log in";
        EXPECT_EQ(pop->tradeCellDelegate.lock(), main->tradeView);
        closePresented();
    }
    // On an index the quick-trade button opens the pop-up without a code.
    main->hqView->gpcode = "999999";
    main->hqView->setcode = 1;
    ui::test::tap(*main->TradeBtn);
    loop.runUntilIdle();
    ASSERT_TRUE(presented<TradePopController>());
    EXPECT_EQ(presented<TradePopController>()->wtView->gpcodeText->text(), "");
}

TEST_F(TradeEntryTest, MobileNumberGateOpensTheVerificationAndThenTheRememberedLogin) {
    build();
    // A fresh run knows no number: the quick-trade button and the quote panel's quick order both
    // ask for the verification first and open the remembered login after it.
    struct Case {
        const char* entry;
        std::function<void()> open;
        int32_t type;
    };
    const Case cases[] = {
        {"quick-trade button", [&] { ui::test::tap(*main->TradeBtn); }, 3},
        {"quick order", [&] { main->fastWT(1, "000001", 9.9f); }, 4},
    };
    main->hqView->gpcode = "600000";
    main->hqView->setcode = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        hub->m_strphone.reset();
        const auto before = main->tradePop();
        c.open();
        loop.runUntilIdle();
        auto sms = presented<popSmsViewController>();
        ASSERT_TRUE(sms);
        EXPECT_EQ(sms->m_nflag(), 35);
        EXPECT_EQ(main->npoptradetype(), c.type);
        EXPECT_EQ(main->tradePop(), before) << "no pop-up before the check";

        hub->m_strphone = "13912345678";
        main->donekhxyBtnClick(35);
        loop.advance(0.02);
        EXPECT_FALSE(presented<TradePopController>());
        loop.advance(0.002);
        loop.runUntilIdle();
        auto pop = presented<TradePopController>();
        ASSERT_TRUE(pop);
        EXPECT_EQ(pop->processType, c.type);
        EXPECT_EQ(pop->wtView->gpcodeText->text(), "") << "the login after the check carries no code";
        EXPECT_EQ(pop->aView->title(), "交易登录");
        closePresented();
    }
}

TEST_F(TradeEntryTest, LockedTradeShowsTheAlertAndTheLockScreenInstead) {
    build();
    hub->tradeLoginFlag = true;
    hub->clientinfos->m_blocking = true;
    main->fastWT(0, "000001", 1);
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "交易已锁定,请先解锁交易!");
    EXPECT_EQ(ui::test::topAlert()->buttonTitle(0), "确认");
    EXPECT_EQ(main->funcIndex(), 6);
    EXPECT_FALSE(main->presentedViewController());
    ui::test::answer(0);
    loop.advance(2);
    EXPECT_FALSE(main->presentedViewController()) << "the lock alert leads nowhere";
}

TEST_F(TradeEntryTest, FormSheetsHaveTheirSizesAndFadeInCentred) {
    build();
    struct Case {
        const char* name;
        std::function<void()> open;
        cg::Size size;
    };
    const Case cases[] = {
        {"agreement", [&] { main->popkhxywindow(20, ns::Value(0)); }, {550, 400}},
        {"verification", [&] { main->popYzmwindow(45); }, {370, 380}},
        {"disclosure", [&] { main->popFxtswindow(21, ns::Dictionary::make({{"retinfo", "t{T}"}})); }, {400, 380}},
        {"password", [&] { main->popMmWindow(12, ns::Value(0)); }, {350, 250}},
        {"trade", [&] { main->popThrIvoduView(6, std::nullopt, 0, 0); }, {384, 418}},
    };
    const cg::Rect screen = ui::Screen::main().bounds();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(container());
        EXPECT_EQ(container()->alpha(), 0) << "invisible while it is placed";
        EXPECT_EQ(main->presentedViewController()->modalTransitionStyle, ui::ModalTransitionStyle::CrossDissolve);
        loop.runUntilIdle();
        EXPECT_EQ(container()->alpha(), 1);
        EXPECT_EQ(container()->frame().size, c.size);
        EXPECT_EQ(container()->center(), (cg::Point{screen.size.width / 2, screen.size.height / 2}));
        closePresented();
    }
}

TEST_F(TradeEntryTest, OlderSystemsPresentWithoutTheCrossDissolve) {
    useSystemVersion("6.1");
    build();
    main->popMmWindow(12, ns::Value(0));
    ASSERT_TRUE(container());
    EXPECT_EQ(container()->frame(), cg::Rect(0, 0, 350, 200)) << "the password window is 200 high below 7";
    EXPECT_EQ(container()->alpha(), 0);
    loop.runUntilIdle();
    EXPECT_EQ(container()->alpha(), 1);
    EXPECT_EQ(container()->center(), main->view()->center());
    closePresented();

    useSystemVersion("4.3");
    window->setRootViewController(nullptr);
    build();
    main->popYzmwindow(45);
    ASSERT_TRUE(container());
    EXPECT_EQ(container()->alpha(), 1) << "no fade below 5";
    EXPECT_EQ(container()->bounds().size, (cg::Size{370, 380}));
    EXPECT_EQ(container()->center(), main->view()->center());
}

TEST_F(TradeEntryTest, CancelledLoginReturnsToTheScreenTheTradeTabLeft) {
    build();
    tapTab(1);
    tapTab(3);
    ASSERT_TRUE(presented<TradePopController>());
    ASSERT_TRUE(hub->m_bjyloginflag);
    main->cancelBtnClick();
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());
    EXPECT_EQ(main->funcIndex(), 1);
    EXPECT_EQ(main->bakIndex(), -1);
    EXPECT_FALSE(hub->m_bjyloginflag) << "the trade screen's close button works again";
}

TEST_F(TradeEntryTest, AutomaticLoginOfAnAccountNeverShowsThePopup) {
    build();
    hub->tradeLoginFlag = true;
    main->tradeView->xydbpView->m_xyglkhhmx = std::make_shared<xyglkhmx>();
    main->SwitchUser(2);
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());
    ASSERT_TRUE(main->tradePop());
    EXPECT_EQ(main->tradePop()->processType, 6);
    EXPECT_EQ(main->tradePop()->loginView->m_nautologinindex, 2);
    EXPECT_TRUE(main->tradePop()->loginView->m_bautoswitchflag) << "the automatic login ran";
    EXPECT_FALSE(main->tradePop()->isViewLoaded());
    EXPECT_TRUE(main->tradeView->userInfoView->m_bbusy) << "the list waits for the login";
    EXPECT_FALSE(main->tradeView->xydbpView->m_xyglkhhmx) << "the side panel forgets the last linked account";

    main->showSystemFunc(1);
    loop.runUntilIdle();
    ASSERT_TRUE(presented<TradePopController>());
    EXPECT_TRUE(presented<TradePopController>()->loginView->m_bautologin) << "system action 1 shows the pop-up";
    EXPECT_EQ(presented<TradePopController>()->loginView->m_nautologinindex, -1);
}

TEST_F(TradeEntryTest, LoginGotoTradeSwitchesToTradeAndTheBrokerFollowUpComes) {
    build();
    hub->tradeLoginFlag = true;
    hub->clientinfos->m_nQsbs = 104;
    hub->clientinfos->versionParams = std::make_shared<VersionParam>();
    hub->clientinfos->versionParams->riskUpdate = 1;
    main->loginGotoTrade();
    loop.runUntilIdle();
    EXPECT_EQ(main->funcIndex(), 6);
    EXPECT_TRUE(onScreen(main->tradeView));
    loop.advance(0.79);
    EXPECT_FALSE(main->presentedViewController());
    loop.advance(0.02);
    loop.runUntilIdle();
    auto tip = presented<popTextViewController>();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->flag, 5);
    closePresented();

    // On the wealth screen the screen stays and the futures statement follows.
    hub->clientinfos->versionParams->riskUpdate = 0;
    tapTab(5);
    ASSERT_EQ(main->funcIndex(), 9);
    main->loginGotoTrade();
    loop.advance(1);
    EXPECT_EQ(main->funcIndex(), 9);
    EXPECT_FALSE(main->wealthView->webView->loads().empty());
    EXPECT_EQ(trades->requestsOf(204).size(), 1u);  // the day's futures statement
}

TEST_F(TradeEntryTest, LoginNoticesComeInTurn) {
    build();
    hub->tradeLoginFlag = true;
    hub->clientinfos->strlogintsxx1 = "登录提示";
    main->logintsxx();
    loop.advance(1.01);
    auto notice = presented<popTextViewController>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->flag, 20);

    // Confirmed with a risk note set: the note alert, then the disclosure queue 1 s after its button.
    hub->clientinfos->strttltsxx = "请注意投资风险";
    hub->tzzsdxglarr->add(ns::Dictionary::make({{"retinfo", "a{T}"}, {"lx", 2}}));
    notice->OnOk();
    loop.advance(1.01);
    EXPECT_EQ(alertText(), "请注意投资风险");
    EXPECT_EQ(ui::test::topAlert()->tag(), MainViewController::kNoticeAlertTag);
    ui::test::answer(0);
    loop.advance(0.99);
    EXPECT_FALSE(presented<popFxtsViewController>());
    loop.advance(0.02);
    loop.runUntilIdle();
    ASSERT_TRUE(presented<popFxtsViewController>());
    EXPECT_EQ(presented<popFxtsViewController>()->m_nflag(), 21);
}

TEST_F(TradeEntryTest, LoginOfALockedAccountLocksTheTradeScreens) {
    build();
    hub->tradeLoginFlag = true;
    LoginInfo info;
    info.m_rawzjzh = "880001";
    hub->multizhlogin->AddLoginZh(info, {}, {}, 0);
    hub->multizhlogin->zhinfo[0]->blockflag = true;
    hub->m_nlastzhindex = 0;
    main->logintsxx();
    EXPECT_TRUE(hub->clientinfos->m_blocking);
    EXPECT_EQ(main->tradeView->m_lockscreen->alpha(), 1) << "the side panel shows its lock screen";
    // The trade screen takes its forms off and shows the lock over everything.
    EXPECT_EQ(main->tradeDetailView->m_lockscreen->alpha(), 1);
    EXPECT_EQ(main->tradeDetailView->subviews().back(), main->tradeDetailView->m_lockscreen);
}

TEST_F(TradeEntryTest, AnswersAreRoutedByKind) {
    build();
    recordFundSlots();
    // Both Hong Kong transfers show a link, so a confirmed pop-up can put the focus into the amount.
    auto& ci = *hub->clientinfos;
    ci.yhxxs = std::make_shared<YhxxInfo>();
    ci.yhxxs->yhmxs = std::make_shared<std::vector<std::shared_ptr<Yhxxmx>>>();
    ci.yhxxs->yhmxs->push_back(std::make_shared<Yhxxmx>());
    ci.yhxxs->yhmxs->back()->yhmc = "汇丰银行";
    for (TradeHost* host : {static_cast<TradeHost*>(main->tradeView.get()), static_cast<TradeHost*>(main->tradeDetailView.get())}) {
        host->addSubview(host->hkBankView);
        host->hkBankView->onviewWillAppear(false);
    }
    struct Case {
        int kind;
        const char* confirmed;
        const char* refused;
    };
    const Case cases[] = {
        {0, "jjkh", "jjkh"},       {1, "jjkh", "jjkh"},         {17, "jjkh", "jjkh"},
        {2, "zndt", "zndt"},       {3, "zndt", "zndt"},         {26, "zndt", "zndt"},
        {7, "hkIpo", "hkIpo"},     {12, "hkIpo", ""},           {8, "hkWt", ""},
        {9, "hkWt.detail", ""},    {10, "hkWtModify", ""},      {11, "hkWtModify.detail", ""},
        {13, "wtCancel.detail", "wtCancel.detail"}, {22, "jjrg", "jjrg"},      {23, "jjsg", "jjsg"},
        {24, "jjzh", "jjzh"},      {4, "hkBank", ""},           {6, "", ""},
        {14, "", ""},              {31, "", ""},                {45, "", ""},
    };
    formThatGot("");   // every form starts with nothing noted (a cancel list holding a cancel)
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        main->donekhxyBtnClick(c.kind);
        EXPECT_EQ(formThatGot("donekhxyBtnClick:" + std::to_string(c.kind)), c.confirmed);
        main->cancelkhxyBtnClick(c.kind);
        EXPECT_EQ(formThatGot("cancelkhxyBtnClick:" + std::to_string(c.kind)), c.refused);
    }
    // Kind 4 goes to the Hong Kong transfer of the trade page in front.
    main->loginXgmm();
    ASSERT_TRUE(main->tradeDetailShowFlag());
    main->tradeDetailView->addSubview(main->tradeDetailView->hkBankView);
    main->tradeDetailView->hkBankView->onviewWillAppear(false);
    main->donekhxyBtnClick(4);
    EXPECT_EQ(formThatGot("donekhxyBtnClick:4"), "hkBank.detail");
    // The risk notice's agreement asks for the futures statement; the statement's confirms it.
    main->donekhxyBtnClick(5);
    main->donekhxyBtnClick(30);
    EXPECT_EQ(trades->requestsOf(204).size(), 1u);
    EXPECT_EQ(trades->requestsOf(205).size(), 1u);
}

TEST_F(TradeEntryTest, RefusedFuturesStatementLogsOutAndLeavesTheTradeScreen) {
    build();
    for (int kind : {5, 30}) {
        SCOPED_TRACE(kind);
        hub->tradeLoginFlag = true;
        tapTab(3);
        ASSERT_EQ(main->funcIndex(), 6);
        main->tradeView->xydbpView->m_xyglkhhmx = std::make_shared<xyglkhmx>();
        main->cancelkhxyBtnClick(kind);
        loop.runUntilIdle();
        EXPECT_FALSE(hub->tradeLoginFlag);
        EXPECT_EQ(main->funcIndex(), 1);
        EXPECT_TRUE(onScreen(main->sortView));
        EXPECT_FALSE(main->tradeView->xydbpView->m_xyglkhhmx) << "the linked account is forgotten";
    }
}

TEST_F(TradeEntryTest, DisclosuresFollowOneAnotherWhateverTheAnswer) {
    build();
    for (const char* t : {"一{T}", "二{T}", "三{T}"})
        hub->tzzsdxglarr->add(ns::Dictionary::make({{"retinfo", t}, {"lx", 3}}));
    main->ShowFxts();
    for (int shown = 1; shown <= 3; ++shown) {
        SCOPED_TRACE(shown);
        loop.runUntilIdle();
        auto window = presented<popFxtsViewController>();
        ASSERT_TRUE(window);
        EXPECT_EQ(hub->tzzsdxglarr->count(), 3u - shown);
        if (shown % 2) main->donekhxyBtnClick(21);
        else main->cancelkhxyBtnClick(21);
        loop.advance(1.01);
    }
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());

    // Without the broker's switch none is shown and the queue stays.
    hub->clientinfos->tradeccf->m_btzcsdxglflag = false;
    hub->tzzsdxglarr->add(ns::Dictionary::make({{"retinfo", "四{T}"}}));
    main->ShowFxts();
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());
    EXPECT_EQ(hub->tzzsdxglarr->count(), 1u);
}

// The trade screen left idle past the limit is locked when it comes back; its lock screen (as the
// side panel's) answers the main screen: the right password unlocks both hosts, cancel leaves the
// trade area still locked, leaving logs the trade out.
TEST_F(TradeEntryTest, IdleTradeScreenComesBackLockedAndItsLockScreenAnswersTheMainScreen) {
    build();
    hub->EncryptJymm("246810");
    hub->clientinfos->jyParams->nlockscreenspan = 1;
    hub->tradeLoginFlag = true;
    openTradeScreen();
    ASSERT_TRUE(main->tradeDetailShowFlag());
    hub->clientinfos->jyhasoper();
    loop.advance(61.5);
    ASSERT_TRUE(hub->clientinfos->m_blocking);
    EXPECT_EQ(main->funcIndex(), 1) << "the lock leaves the trade area";

    auto& detail = *main->tradeDetailView;
    auto lock = detail.m_lockscreen;
    openTradeScreen();
    EXPECT_EQ(lock->alpha(), 1);
    EXPECT_EQ(detail.subviews().back(), lock);
    EXPECT_EQ(main->tradeView->m_lockscreen->alpha(), 1);
    usePangoMetrics();
    loop.runUntilIdle();
    ui::test::snapshot(*main->view(), "trade-screen-locked");
    ui::test::type(*lock->passwordText, "246810");
    ui::test::tap(*lock->unlockButton);
    loop.runUntilIdle();
    EXPECT_FALSE(hub->clientinfos->m_blocking);
    EXPECT_EQ(lock->alpha(), 0);
    EXPECT_EQ(main->tradeView->m_lockscreen->alpha(), 0) << "one unlock opens both hosts";

    // Cancel on the trade screen's lock: back to the quote screens, still locked.
    main->lockScreen();
    openTradeScreen();
    ui::test::tap(*lock->cancelButton);
    loop.runUntilIdle();
    EXPECT_EQ(main->funcIndex(), 1);
    EXPECT_TRUE(hub->clientinfos->m_blocking);

    // Leaving from the side panel's lock logs the trade out and unlocks.
    tapTab(3);
    auto panelLock = main->tradeView->m_lockscreen;
    ui::test::tap(*panelLock->quitButton);
    ASSERT_TRUE(ui::test::topAlert());
    EXPECT_EQ(ui::test::topAlert()->message(), "你确定要退出交易系统吗?");
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_FALSE(hub->clientinfos->m_blocking);
    EXPECT_FALSE(hub->tradeLoginFlag);
    EXPECT_EQ(main->funcIndex(), 1);
    EXPECT_EQ(panelLock->alpha(), 0);
}

// The person sets the lock time on 系统 › 参数设置 and leaves the screen alone: the lock closes the
// menu, and 系统 opens on its first page again, with the trade rows, not on the page it left.
TEST_F(TradeEntryTest, TheSystemMenuOpensOnItsFirstPageAfterTheTradeLock) {
    build();
    hub->tradeLoginFlag = true;
    hub->clientinfos->jyParams->nlockscreenspan = 1;
    usePangoMetrics();
    auto& menu = *main->systemlist;
    auto openTheMenu = [&] {
        ui::test::tap(*main->barView->rightView());
        loop.runUntilIdle();
        ASSERT_TRUE(main->systemPopover->isPopoverVisible());
    };
    openTheMenu();
    auto rows = ui::test::find(*menu.myTableView, ui::test::Query::byText("参数设置"));
    ASSERT_FALSE(rows.empty());
    ui::test::tap(*rows.front());
    loop.runUntilIdle();
    ASSERT_EQ(menu.topViewController(), menu.CoParma);

    hub->clientinfos->jyhasoper();
    loop.advance(61.5);
    ASSERT_TRUE(hub->clientinfos->m_blocking);
    EXPECT_FALSE(main->systemPopover->isPopoverVisible());
    openTheMenu();
    EXPECT_EQ(menu.topViewController(), menu.aViewController);
    EXPECT_FALSE(ui::test::find(*menu.myTableView, ui::test::Query::byText("锁定交易")).empty());
    ui::test::snapshot(*window, "system-menu-after-the-trade-lock");
}

TEST_F(TradeEntryTest, LockScreenOnlyWhenLoggedIn) {
    build();
    main->lockScreen();
    EXPECT_FALSE(hub->clientinfos->m_blocking);
    hub->tradeLoginFlag = true;
    hub->clientinfos->bfirstloginflag = true;
    hub->clientinfos->m_bggflag = true;
    main->lockScreen();
    EXPECT_FALSE(hub->clientinfos->m_blocking) << "a first Hong Kong login that must change its password";
    hub->clientinfos->bfirstloginflag = false;
    hub->m_nlastzhindex = 5;   // past the account list
    main->systemPopover->presentFromRect(cg::Rect(0, 0, 10, 10), main->view().get(), ui::ArrowAny, false);
    main->lockScreen();
    EXPECT_TRUE(hub->clientinfos->m_blocking);
    EXPECT_EQ(main->tradeView->m_lockscreen->alpha(), 1) << "the side panel shows its lock screen";
    EXPECT_FALSE(main->systemPopover->isPopoverVisible());
}

TEST_F(TradeEntryTest, SystemActions) {
    build();
    // 0: the trade login while logged out, nothing while logged in.
    main->showSystemFunc(0);
    loop.runUntilIdle();
    ASSERT_TRUE(presented<TradePopController>());
    EXPECT_EQ(presented<TradePopController>()->processType, 6);
    closePresented();
    hub->tradeLoginFlag = true;
    main->showSystemFunc(0);
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());

    // 3 and 4: the system pop-over from the system button, 320 × 464.
    main->showSystemFunc(3);
    EXPECT_TRUE(main->systemPopover->isPopoverVisible());
    EXPECT_EQ(main->systemPopover->popoverContentSize(), (cg::Size{320, 464}));
    main->systemPopover->setPopoverContentSize(cg::Size{1, 1});
    main->showSystemFunc(4);
    EXPECT_EQ(main->systemPopover->popoverContentSize(), (cg::Size{320, 464}));
    main->dismisspopover(false);

    // 5 on the wealth screen reloads it and stays; on the trade screen it moves to the ranking.
    tapTab(5);
    const size_t wealthLoads = main->wealthView->webView->loads().size();
    main->showSystemFunc(5);
    EXPECT_EQ(main->funcIndex(), 9);
    EXPECT_EQ(main->wealthView->webView->loads().size(), wealthLoads + 1);
    tapTab(3);
    ASSERT_EQ(main->funcIndex(), 6);
    main->showSystemFunc(5);
    EXPECT_EQ(main->funcIndex(), 1);
    EXPECT_TRUE(hub->tradeLoginFlag) << "5 leaves without logging out";

    // 6: log out, then the trade tab asks for the login again, over itself; a cancel would go to
    // the ranking.
    tapTab(3);
    main->showSystemFunc(6);
    loop.runUntilIdle();
    EXPECT_FALSE(hub->tradeLoginFlag);
    EXPECT_EQ(main->funcIndex(), 6);
    ASSERT_TRUE(presented<TradePopController>());
    EXPECT_EQ(main->bakIndex(), 1);
    closePresented();

    // 2: log out and leave; any other code does nothing.
    hub->tradeLoginFlag = true;
    tapTab(3);
    main->showSystemFunc(2);
    EXPECT_FALSE(hub->tradeLoginFlag);
    EXPECT_EQ(main->funcIndex(), 1);
    main->showSystemFunc(7);
    EXPECT_EQ(main->funcIndex(), 1);
}

TEST_F(TradeEntryTest, NewNumberVerificationReplacesThePresentedScreen) {
    build();
    main->popkhxywindow(20, ns::Value(0));
    loop.runUntilIdle();
    ASSERT_TRUE(presented<popTextViewController>());
    main->PopSmsYzmWindow();
    loop.runUntilIdle();
    auto sms = presented<popSmsViewController>();
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->m_nflag(), 45);
}

TEST_F(TradeEntryTest, LockedTradeInPortraitShowsTheLockScreenInTheListPopover) {
    build(ui::InterfaceOrientation::Portrait);
    hub->tradeLoginFlag = true;
    main->funcItemClick(6);
    main->listPopover->dismiss(false);
    ASSERT_EQ(main->funcIndex(), 6);
    hub->clientinfos->m_blocking = true;
    main->fastWT(1, "000001", 1);
    EXPECT_EQ(alertText(), "交易已锁定,请先解锁交易!");
    EXPECT_TRUE(main->listPopover->isPopoverVisible());
    EXPECT_EQ(main->showlist->aViewController()->title(), "交易");
    EXPECT_EQ(main->tradeView->m_lockscreen->alpha(), 1) << "the side panel shows its lock screen";
    EXPECT_FALSE(main->presentedViewController());
}

TEST_F(TradeEntryTest, PasswordChangeOpensTheDetailPage) {
    build();
    hub->tradeLoginFlag = true;
    main->loginXgmm();
    EXPECT_EQ(main->funcIndex(), 6);
    EXPECT_EQ(main->nState(), 5);
    EXPECT_TRUE(main->tradeDetailShowFlag());
    EXPECT_TRUE(onScreen(main->tradeDetailView));
    // FirstXgmm: the Hong Kong password form is on the trade screen, 580 points wide.
    EXPECT_EQ(main->tradeDetailView->hkXgmmView->superview(), main->tradeDetailView.get());
    EXPECT_EQ(main->tradeDetailView->hkXgmmView->frame().width(), 580);
    const double W = main->nscreenwidth(), H = main->nscreenheight(), T = main->topBarHeight();
    EXPECT_EQ(main->tradeDetailView->frame(),
              cg::Rect(0, T, W, H - 20 - main->currPaomaHeight() - T - 60 + main->topOffset()));
}

}  // namespace
