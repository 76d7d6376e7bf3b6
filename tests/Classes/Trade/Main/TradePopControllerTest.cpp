// The trade pop-up: how it opens its forms, the first page per process type, what the main screen
// hears after a login per account type and broker, buying and selling switched by the bar's
// controls and by swipes, and closing.
#include "Classes/Trade/Main/TradePopController.h"

#include <gtest/gtest.h>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "platform/uikit/Snapshot.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/support/ScreenFixture.h"

namespace {

struct MainDouble : TradePopDelegate, SystemMenuDelegate, jjkhxyDelegate {
    void showSystemFunc(int32_t) override {}
    std::vector<std::string> calls;
    void cancelBtnClick() override { calls.push_back("cancelBtnClick"); }
    void doneBtnClick() override { calls.push_back("doneBtnClick"); }
    void loginSuccess() override { calls.push_back("loginSuccess"); }
    void loginGotoTrade() override { calls.push_back("loginGotoTrade"); }
    void loginGotoTrade2() override { calls.push_back("loginGotoTrade2"); }
    void loginXgmm() override { calls.push_back("loginXgmm"); }
    void logintsxx() override { calls.push_back("logintsxx"); }
    int32_t GetScreenType() override { return 2; }
    // The shell's pop-ups (the Hong Kong order form's password host).
    void popkhxywindow(int, const ns::Value&) override {}
    void donekhxyBtnClick(int) override {}
    void cancelkhxyBtnClick(int) override {}
};

enum class PopAccount { AShare, HongKong, Futures, None };

using Calls = std::vector<std::string>;

class TradePopControllerTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        screentest::installShippedImages();
        config = std::make_shared<JyConfig>();
        hub->clientinfos->qsconfigs = std::make_shared<QsConfig>();
        hub->clientinfos->qsconfigs->jyconfigs.push_back(config);
        hub->fiosversion = 14;
        use(PopAccount::AShare);
    }
    void TearDown() override {
        if (pop && pop->isViewLoaded()) pop->view()->removeFromSuperview();
        pop.reset();
        ScreenFixture::TearDown();
    }
    void use(PopAccount a) {
        auto& ci = *hub->clientinfos;
        ci.m_bgpflag = a == PopAccount::AShare;
        ci.m_bggflag = a == PopAccount::HongKong;
        config->tradeType = a == PopAccount::Futures ? 3 : 0;
    }
    // Opens the pop-up as the main screen does and shows it in a 384 x 418 sheet.
    void open(int32_t type, std::optional<std::string> code = std::nullopt, double price = 0) {
        pop = TradePopController::initDIY(hub, type, code, price);
        pop->SetMainDelegate(main);
        pop->view()->setFrame(cg::Rect(20, 20, TradePopController::kWidth, TradePopController::kHeight));
        window->addSubview(pop->view());
        loop.runUntilIdle();
    }
    // What the page shows: "login", "<form class>:<tag>" or "" for an empty page.
    std::string page() {
        std::string shown;
        for (const auto& v : pop->aView->view()->subviews()) {
            if (!shown.empty()) shown += ",";
            shown += v == pop->loginView ? "login" : v->className() + ":" + std::to_string(v->tag());
        }
        return shown;
    }
    // Which bar control shows: "buy", "sell" or "" for neither.
    std::string control() {
        const bool buy = pop->segmentedControl->alpha() > 0, sell = pop->segmentedControl2->alpha() > 0;
        return buy && sell ? "both" : buy ? "buy" : sell ? "sell" : "";
    }
    // Taps segment `i` of the control on show, through the touch path.
    void tapSegment(int i) {
        auto& c = pop->segmentedControl->alpha() > 0 ? *pop->segmentedControl : *pop->segmentedControl2;
        const double w = c.bounds().width() / 2;
        ui::test::tapAt(c.convertPointToView(cg::Point{w * i + w / 2, 20}, nullptr));
        loop.runUntilIdle();
    }
    // A horizontal swipe across the shown form.
    void swipe(ui::View& form, bool right) {
        const cg::Point a{40, 250}, b{300, 250};
        ui::test::drag(form, right ? a : b, right ? b : a);
        loop.runUntilIdle();
    }
    const ui::Layer::AddedAnimation* lastTransition(ui::View& form) {
        return form.layer().animations().empty() ? nullptr : &form.layer().animations().back();
    }

    std::shared_ptr<JyConfig> config;
    std::shared_ptr<MainDouble> main = std::make_shared<MainDouble>();
    std::shared_ptr<TradePopController> pop;
};

TEST_F(TradePopControllerTest, FormsAreOpenedForTheQuickOrderWithCodeAndPrice) {
    struct Case {
        const char* version;
        float fversion;   // the system version the hub reads
        int32_t type;
        std::optional<std::string> code;
        const char* field;   // the code field of every form
        double price;
        double L, W, H, y;   // form geometry; y = E + top offset
        int32_t tag;
    };
    const Case cases[] = {
        {"14", 14, 1, std::string("600000\0\0", 8), "600000", 12.5, 100, 260, 450, 47 - 33, 0},
        {"7", 7, 4, std::string("000001"), "000001", 0, 100, 260, 450, 42 - 33, 1},
        {"6.1", 6.1f, 2, std::nullopt, "", 3.2, 90, 270, 374, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        hub->fiosversion = c.fversion;
        open(c.type, c.code, c.price);
        // The order forms: their frame, flags and delegates as the pop-up sets them.
        auto real = [&](const auto& f) {
            SCOPED_TRACE(f->className());
            EXPECT_EQ(f->frame(), cg::Rect(0, c.y, 384, c.H));
            EXPECT_EQ(f->tag(), c.tag);
            EXPECT_TRUE(f->m_bButtonshowflag && f->bpopupflag);
            EXPECT_FALSE(f->m_bmoveflag);
            EXPECT_EQ(f->wtType, 1);
            EXPECT_EQ(f->myslideDelegate.lock(), std::static_pointer_cast<tradeSlideDelegate>(pop));
            EXPECT_EQ(f->mypopDelegate.lock(), main);
            EXPECT_GT(f->windindex, 0);
            EXPECT_EQ(f->gpcodeText->text(), c.field) << "cut at the padding";
        };
        real(pop->wtView);
        real(pop->qhWtView);
        real(pop->hkWtView);
        EXPECT_TRUE(pop->qhWtView->bsdmmflag) << "the pop-up's bar chooses the direction";
        EXPECT_TRUE(pop->hkWtView->bsdmmflag) << "the code comes from the quote screen";
        EXPECT_EQ(pop->hkWtView->gpcodeText->nlimitlen, 6);
        EXPECT_TRUE(pop->wtView->bpopsdmmflag && pop->hkWtView->bpopsdmmflag);
        EXPECT_FALSE(pop->hkWtView->baastockflag);
        EXPECT_EQ(pop->hkWtView->zjmmDelegate.lock(), std::static_pointer_cast<jjkhxyDelegate>(main));
        // Only the A-share form takes the price, and only a price above 0.
        EXPECT_EQ(pop->wtView->wtPrice, c.price);
        EXPECT_EQ(pop->wtView->bsdmmflag, c.price > 0);
        EXPECT_EQ(pop->hkWtView->gppriceText->text(), "");
        EXPECT_NE(pop->wtView->windindex, pop->hkWtView->windindex);
        EXPECT_NE(pop->loginView->windindex, pop->wtView->windindex);
        EXPECT_EQ(pop->loginView->frame(), cg::Rect(0, pop->m_ntopoffset, 384, c.H + 10));
        EXPECT_EQ(pop->m_ntopoffset, c.fversion >= 7 ? -33 : 0);
        const auto& barImage = pop->navigationBar().subviews().front();
        EXPECT_EQ(barImage->tag(), TradePopController::kBarImageTag);
        EXPECT_EQ(barImage->alpha(), 0.5);
        for (const auto& control : {pop->segmentedControl, pop->segmentedControl2})
            EXPECT_EQ(control->frame(), c.fversion >= 7 ? cg::Rect(92, 0, 200, 41) : cg::Rect(23, 0, 338, 41))
                << "both as wide as sdmrp.png, centred";
        EXPECT_EQ(pop->segmentedControl->imageForSegment(0)->renderingMode(),
                  c.fversion >= 7 ? ui::Image::RenderingMode::AlwaysOriginal : ui::Image::RenderingMode::Automatic);
        pop->view()->removeFromSuperview();
    }
}

// The bar's picture is wider than the sheet; nothing of it shows beside the sheet.
TEST_F(TradePopControllerTest, TheBarEndsWithTheSheet) {
    window->setBackgroundColor(ui::Color(0, 0, 0, 1));
    open(2, "600000", 10.03);
    const cg::Image shot = ui::renderImage(*window);
    ASSERT_TRUE(shot.savePNG(ui::test::outputFolder() + "/trade-pop-bar.png"));
    const cg::Rect bar = pop->navigationBar().convertRectToView(pop->navigationBar().bounds(), nullptr);
    ASSERT_GT(bar.height(), 0);
    const int y = static_cast<int>(bar.midY());
    EXPECT_NE(shot.pixel(static_cast<int>(bar.maxX()) - 4, y) & 0xFFFFFF, 0u) << "the bar itself";
    for (int x = static_cast<int>(bar.maxX()) + 1; x < static_cast<int>(bar.maxX()) + 16; ++x)
        EXPECT_EQ(shot.pixel(x, y) & 0xFFFFFF, 0u) << "x " << x;
}

TEST_F(TradePopControllerTest, FirstPageFollowsTheProcessTypeAndTheAccount) {
    struct Case {
        int32_t type;
        PopAccount account;
        const char* page;
        const char* title;
        const char* control;
        int nlastselected;
    };
    const Case cases[] = {
        {0, PopAccount::AShare, "login", "交易登录", "", 0},
        {3, PopAccount::AShare, "login", "交易登录", "", 0},
        {4, PopAccount::HongKong, "login", "交易登录", "", 0},
        {6, PopAccount::AShare, "login", "交易登录", "", 0},
        {1, PopAccount::AShare, "RIvoduWTView:0", "", "buy", 0},
        {2, PopAccount::AShare, "RIvoduWTView:1", "", "sell", 1},
        {2, PopAccount::HongKong, "ETTradeWTViewHK:1", "", "sell", 1},
        {1, PopAccount::Futures, "RIvoduWTViewQH:0", "", "buy", 0},
        {1, PopAccount::None, "", "", "", 0},
        {5, PopAccount::AShare, "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(static_cast<int>(c.account)));
        use(c.account);
        open(c.type, "600000", 10);
        EXPECT_EQ(page(), c.page);
        EXPECT_EQ(pop->aView->title(), c.title);
        EXPECT_EQ(control(), c.control);
        EXPECT_EQ(pop->nlastselected, c.nlastselected);
        EXPECT_EQ(pop->viewControllers().size(), 1u);
        if (auto form = pop->accountForm(); form && form->superview()) {
            EXPECT_TRUE(form->baddflag) << "shown";
            if (form == pop->wtView || form == pop->hkWtView)
                EXPECT_FALSE(trades->requestsOf(62).empty()) << "showing the form with a code looks it up";
            else
                EXPECT_EQ(tradekit::answerShownAlert(), "600000,该合约不可交易!") << "no futures contract";
        }
        pop->view()->removeFromSuperview();
    }
    // The futures form opens on the side's price mode and the first trade type.
    use(PopAccount::Futures);
    open(2);
    EXPECT_EQ(pop->qhWtView->tag(), 1);
    EXPECT_EQ(pop->qhWtView->nmmfsSelected, 1u);
    EXPECT_EQ(pop->qhWtView->ntradeTypeSelected, 0u);
}

TEST_F(TradePopControllerTest, AfterALoginTheMainScreenHearsItsStepsAndTheOrderFormFollows) {
    struct Case {
        const char* name;
        int32_t type;
        PopAccount account;
        int16_t broker;
        bool firstLogin;
        Calls calls;
        const char* page;
        int32_t typeAfter;
        const char* control;
    };
    const Calls plain = {"loginSuccess", "loginGotoTrade2", "logintsxx"};
    const Case cases[] = {
        {"log in only", 0, PopAccount::AShare, 5, false, {"loginSuccess", "loginGotoTrade2", "doneBtnClick", "logintsxx"},
         "login", 0, ""},
        {"automatic", 6, PopAccount::AShare, 5, false,
         {"loginSuccess", "loginGotoTrade2", "loginGotoTrade", "logintsxx"}, "login", 6, ""},
        {"then buy", 3, PopAccount::AShare, 5, false, plain, "RIvoduWTView:0", 1, "buy"},
        {"then sell, Hong Kong", 4, PopAccount::HongKong, 5, false, plain, "ETTradeWTViewHK:1", 2, "sell"},
        {"then sell, futures", 4, PopAccount::Futures, 5, false, plain, "RIvoduWTViewQH:1", 2, "sell"},
        {"then buy, no form", 3, PopAccount::None, 5, false, plain, "", 1, ""},
        {"broker 104", 3, PopAccount::AShare, 104, false, {"loginSuccess", "loginGotoTrade", "logintsxx"}, "login", 3, ""},
        {"first Hong Kong login", 4, PopAccount::HongKong, 5, true, {"loginSuccess", "loginXgmm", "logintsxx"}, "login", 4,
         ""},
        {"nothing", 5, PopAccount::AShare, 5, false, plain, "", 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config->qsid = c.broker;   // the login form takes the broker number from it
        hub->clientinfos->bfirstloginflag = c.firstLogin;
        use(c.account);
        open(c.type, "600000", 10);
        hub->m_bjyloginflag = true;
        main->calls.clear();
        pop->doAfterLogin(true);
        loop.runUntilIdle();
        EXPECT_FALSE(hub->m_bjyloginflag);
        EXPECT_EQ(main->calls, c.calls);
        EXPECT_EQ(page(), c.page);
        EXPECT_EQ(pop->processType, c.typeAfter);
        EXPECT_EQ(control(), c.control);
        if (auto form = pop->accountForm(); form && form->superview()) {
            ASSERT_TRUE(lastTransition(*form));
            EXPECT_EQ(lastTransition(*form)->subtype, "fromRight");
            EXPECT_DOUBLE_EQ(lastTransition(*form)->duration, 0.5);
            EXPECT_EQ(pop->aView->title(), "");
        }
        pop->view()->removeFromSuperview();
    }
    config->qsid = 5;
    hub->clientinfos->bfirstloginflag = false;

    // A failed attempt only ends the login run; the form stays for another try.
    use(PopAccount::AShare);
    open(3);
    hub->m_bjyloginflag = true;
    main->calls.clear();
    pop->doAfterLogin(false);
    EXPECT_FALSE(hub->m_bjyloginflag);
    EXPECT_TRUE(main->calls.empty());
    EXPECT_EQ(page(), "login");
    EXPECT_EQ(pop->processType, 3);
}

TEST_F(TradePopControllerTest, ControlsAndSwipesSwitchBetweenBuyingAndSelling) {
    open(1, "600000", 10);
    auto& form = *pop->wtView;

    swipe(form, true);
    EXPECT_EQ(page(), "RIvoduWTView:1");
    EXPECT_EQ(control(), "sell");
    EXPECT_EQ(pop->processType, 2);
    EXPECT_EQ(pop->nlastselected, 1);
    EXPECT_EQ(lastTransition(form)->subtype, "fromLeft");
    EXPECT_DOUBLE_EQ(lastTransition(form)->duration, 0.5);
    EXPECT_TRUE(form.baddflag) << "shown again";
    EXPECT_EQ(form.captionOf(ordertable::Row::Price), "卖出价格 ");

    // Toward selling again, by swipe or by the sell control's own segment: nothing.
    const size_t transitions = form.layer().animations().size();
    swipe(form, true);
    tapSegment(1);
    EXPECT_EQ(form.layer().animations().size(), transitions);
    EXPECT_EQ(pop->processType, 2);

    // The sell control's left segment goes back to buying, in 0.3 s from the right.
    tapSegment(0);
    EXPECT_EQ(page(), "RIvoduWTView:0");
    EXPECT_EQ(control(), "buy");
    EXPECT_EQ(pop->processType, 1);
    EXPECT_EQ(lastTransition(form)->subtype, "fromRight");
    EXPECT_DOUBLE_EQ(lastTransition(form)->duration, 0.3);
    swipe(form, false);
    EXPECT_EQ(pop->processType, 1) << "a left swipe on a buying form does nothing";
    tapSegment(1);
    EXPECT_EQ(page(), "RIvoduWTView:1");
    swipe(form, false);
    EXPECT_EQ(page(), "RIvoduWTView:0");

    // A short drag is no swipe.
    ui::test::drag(form, cg::Point{100, 250}, cg::Point{130, 250});
    EXPECT_EQ(pop->processType, 1);
}

TEST_F(TradePopControllerTest, FuturesSwipesResetTheTradeTypeButSegmentsDoNot) {
    use(PopAccount::Futures);
    open(1);
    auto& form = *pop->qhWtView;
    form.setNtradeTypeSelected(2);
    tapSegment(1);
    EXPECT_EQ(form.tag(), 1);
    EXPECT_EQ(form.nmmfsSelected, 1u);
    EXPECT_EQ(form.ntradeTypeSelected, 2u) << "a segment keeps the trade type";
    EXPECT_TRUE(form.baddflag);
    swipe(form, false);
    EXPECT_EQ(form.tag(), 0);
    EXPECT_EQ(form.nmmfsSelected, 0u);
    EXPECT_EQ(form.ntradeTypeSelected, 0u) << "a swipe goes back to opening";
}

// Every order form of the pop-up empties a quantity typed under one side when the bar turns it to
// the other: kept, the next digits would be appended to it and the order sent the other way.
TEST_F(TradePopControllerTest, SwitchingSidesEmptiesTheQuantityOfEveryForm) {
    struct Case {
        PopAccount account;
        const char* code;   // none for futures: the fixture lists no tradable contract
    };
    const Case cases[] = {{PopAccount::AShare, "600000"}, {PopAccount::HongKong, "00700"}, {PopAccount::Futures, ""}};
    for (const auto& c : cases) {
        use(c.account);
        open(1, *c.code ? std::optional<std::string>(c.code) : std::nullopt);
        OrderForm& form = c.account == PopAccount::HongKong  ? static_cast<OrderForm&>(*pop->hkWtView)
                          : c.account == PopAccount::Futures ? static_cast<OrderForm&>(*pop->qhWtView)
                                                             : static_cast<OrderForm&>(*pop->wtView);
        SCOPED_TRACE(form.className());
        auto typeQuantity = [&](const char* text) {
            ui::test::tap(*form.gpnumText);
            ui::test::type(*form.gpnumText, text);
            loop.runUntilIdle();
            ASSERT_EQ(form.gpnumText->text(), text);
        };
        typeQuantity("500");
        tapSegment(1);
        ASSERT_EQ(form.tag(), 1);
        ui::test::snapshot(*window, std::string("pop_sell_side_") + form.className());
        EXPECT_EQ(form.gpnumText->text(), "") << "buy quantity under the sell side";
        EXPECT_EQ(form.gpcodeText->text(), c.code) << "the security stays";
        typeQuantity("300");
        tapSegment(0);
        ASSERT_EQ(form.tag(), 0);
        EXPECT_EQ(form.gpnumText->text(), "") << "sell quantity under the buy side";
        typeQuantity("200");
        swipe(form, true);
        EXPECT_EQ(form.gpnumText->text(), "") << "a swipe turns the side too";
        pop->view()->removeFromSuperview();
    }
}

TEST_F(TradePopControllerTest, AFormShownAfterASellLoginSwitchesBackToBuying) {
    // After a login that goes on to selling, the pop-up knows it shows the sell form, so the way
    // back to buying works on the first swipe.
    open(4, "600000", 10);
    pop->doAfterLogin(true);
    ASSERT_EQ(page(), "RIvoduWTView:1");
    EXPECT_EQ(pop->nlastselected, 1);
    swipe(*pop->wtView, false);
    EXPECT_EQ(page(), "RIvoduWTView:0");
    EXPECT_EQ(control(), "buy");
}

TEST_F(TradePopControllerTest, ClosingConfirmingAndRotating) {
    open(3);
    // The login form's cancel closes the pop-up through the main screen.
    ui::test::tap(*ui::test::findOne(*pop->loginView, ui::test::Query::byTag(ETLoginView::kCancelTag)));
    EXPECT_EQ(main->calls, (Calls{"cancelBtnClick"}));

    // The order form's own confirm button checks the order: here its code is missing.
    pop->doAfterLogin(true);
    auto& form = *pop->wtView;
    ui::test::tap(*form.doneButton);
    loop.runUntilIdle();
    ASSERT_TRUE(ui::test::topAlert());
    EXPECT_EQ(ui::test::topAlert()->message(), "请输入股票代码");
    ui::test::answer(0);

    // A rotation re-shows an alert any form has open, the login form's notice too.
    pop->loginView->bpopupflag = false;   // declining the notice leaves the pop-up open
    config->yybs = std::make_shared<std::vector<std::shared_ptr<Yybs>>>();
    auto hk = std::make_shared<Yybs>();
    hk->yybid = "9";
    hk->yybname = "香港营业部";
    hk->hosttype = login_rules::kHongKongHost;
    config->yybs->push_back(hk);
    pop->loginView->m_pyyb = hk;
    ui::test::type(*pop->loginView->userText, "88090001");
    ui::test::type(*pop->loginView->passwordText, "602815");
    ui::test::type(*pop->loginView->yzmText, pop->loginView->m_yzmview->GetYzmstr());
    pop->loginView->doneButtonClick();
    loop.runUntilIdle();
    auto notice = ui::test::topAlert();
    ASSERT_TRUE(notice && notice->tag() == ETLoginView::kTagHkNotice);
    const cg::Rect laidOut = notice->frame();
    notice->setFrame(cg::Rect(0, 0, 100, 100));
    auto hkBox = pop->hkWtView->alert("沙盒");
    loop.runUntilIdle();
    const cg::Size hkLaidOut = hkBox->frame().size;
    hkBox->setFrame(cg::Rect(0, 0, 10, 10));
    pop->willAnimateRotation(ui::InterfaceOrientation::Portrait, 0.3);
    EXPECT_EQ(notice->frame().size, laidOut.size) << "laid out again to the same box";
    EXPECT_EQ(hkBox->frame().size, hkLaidOut) << "the Hong Kong form's box too";
    ui::test::answer(*hkBox, 0);
    ui::test::answer(*notice, 1);
}

TEST_F(TradePopControllerTest, TheLoginFormKnowsTheMainScreensSystemMenu) {
    open(0);
    EXPECT_EQ(pop->loginView->systemDelegate.lock(), std::dynamic_pointer_cast<SystemMenuDelegate>(main));
}

TEST_F(TradePopControllerTest, AutomaticLoginBuildsThePageWithoutShowingIt) {
    pop = TradePopController::initDIY(hub, 6, std::nullopt, 0);
    pop->SetMainDelegate(main);
    pop->SetAutoLoginIndex(2);
    pop->autologin();
    EXPECT_FALSE(pop->isViewLoaded());
    EXPECT_EQ(page(), "login");
    EXPECT_EQ(pop->loginView->m_nautologinindex, 2);
    EXPECT_TRUE(pop->loginView->m_bautoswitchflag);
}

// The main screen makes a pop-up per use: once closed, the pop-up and its forms are gone, and an
// answer that comes late for one of their window indexes reaches nobody.
TEST_F(TradePopControllerTest, AClosedPopUpIsFreedAndLateAnswersReachNobody) {
    open(1, std::string("600000"), 10.5);
    std::weak_ptr<TradePopController> gone = pop;
    std::weak_ptr<ETLoginView> login = pop->loginView;
    const int32_t window = pop->loginView->windindex;
    ASSERT_NE(window, 0);
    pop->view()->removeFromSuperview();
    pop.reset();
    loop.runUntilIdle();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(login.expired());
    EXPECT_TRUE(hub->g_TradeComm()->areceiver().OnReceive(window, 1, screentest::TradeLinkDouble::table({120}, {{"88000001"}})));
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::topAlert());
}

// A person opens the quick order many times in a session, each time a new pop-up with four forms
// that register for answers: once a closed pop-up's forms have gone, the registry keeps nothing of
// them (a kept entry held the whole memory of its form).
TEST_F(TradePopControllerTest, PopUpsOpenedAndClosedLeaveNoRegistryEntriesBehind) {
    hub->tradeLoginFlag = true;
    AsyncRecver& registry = hub->g_TradeComm()->areceiver();
    auto round = [&] {
        open(1, std::string("600000"), 10.03);
        ASSERT_TRUE(pop->wtView->superview()) << page();
        ui::test::tap(*pop->wtView->cancelButton);
        ASSERT_EQ(main->calls.back(), "cancelBtnClick");
        // What the main screen does when it hears the cancel.
        pop->view()->removeFromSuperview();
        pop.reset();
        loop.runUntilIdle();
    };
    round();
    const size_t afterOne = registry.entries();
    for (int i = 0; i < 20; ++i) round();
    EXPECT_LE(registry.entries(), afterOne);
}

}  // namespace
