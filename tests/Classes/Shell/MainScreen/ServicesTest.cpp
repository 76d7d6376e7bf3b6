// The main screen's small services: the picker pop-over and the settings pickers that use it, the
// web page screen opened on a link and on the feedback row, the sector click in both layouts, the
// Hong Kong quote provider's pages, the deferred alerts and the day's futures statement.
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/localCache.h"
#include "Classes/Quote/Info/popTextViewController.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/testkit/FakeURLLoader.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "tests/Classes/Shell/MainScreen/MainScreenTestSupport.h"

namespace mainscreentest {
namespace {

class ServicesTest : public MainScreenFixture {
protected:
    void SetUp() override {
        MainScreenFixture::SetUp();
        model::setHomeDirectory(tempDir());
        // The shipped pictures: the tab buttons take their touches on their pictures' rectangles,
        // and the header's pictures cover the navigation container's bar.
        QorNSExtendedData::ReleaseDict();
        screentest::installShippedImages();
        auto& client = *hub->clientinfos;
        client.caches = std::make_shared<localCache>();
        client.caches->initloginInfo("VESK");
        client.caches->initWithtoken("1310001");
    }
    void TearDown() override {
        MainScreenFixture::TearDown();
        model::setHomeDirectory("");
    }
    void logIn(std::vector<std::string> accounts = {"310001"}) {
        hub->tradeLoginFlag = true;
        auto& client = *hub->clientinfos;
        client.m_zjzh = accounts[0];
        client.m_realzjzh = std::make_shared<std::vector<std::string>>(accounts);
        client.m_realzjzhType = std::make_shared<std::vector<std::string>>(accounts.size(), "0");
        client.m_nRealZjzhNum = static_cast<int16_t>(accounts.size());
        client.m_nrealIndex = 0;
    }
    // Opens the system menu from the main screen and taps its row `text`.
    void tapMenuRow(const std::string& text) {
        if (!main->systemPopover->isPopoverVisible()) main->showSystemFunc(3);
        loop.runUntilIdle();
        auto& table = *main->systemlist->myTableView;
        table.reloadData();
        for (int s = 0; s < table.numberOfSections(); ++s)
            for (int r = 0; r < table.numberOfRows(s); ++r)
                if (auto cell = table.cellForRow({s, r}); cell && cell->textLabel()->text() == text) {
                    ui::test::selectRow(table, {s, r});
                    loop.runUntilIdle();
                    return;
                }
        ADD_FAILURE() << "no menu row " << text;
    }
    std::vector<std::string> pickerRows() {
        auto& picker = *main->actionController->pickview;
        auto source = std::dynamic_pointer_cast<actionDelegate1>(picker.dataSource.lock());
        std::vector<std::string> rows;
        for (int i = 0; source && i < picker.numberOfRows(0); ++i) rows.push_back(source->titleForRow(picker, i, 0));
        return rows;
    }
};

// ---- the picker pop-over ----

TEST_F(ServicesTest, PickerPointsItsArrowAsTheCodeSays) {
    build();
    struct Case {
        int32_t code;
        int arrows;
    };
    for (const Case c : {Case{1, ui::ArrowLeft}, Case{2, ui::ArrowUp}, Case{3, ui::ArrowDown}, Case{4, ui::ArrowAny},
                         Case{0, ui::ArrowRight}, Case{5, ui::ArrowRight}}) {
        SCOPED_TRACE(c.code);
        main->popupActionSheet(300, 200, nullptr, main->refreshBtn, "周期", 0, 7, 0, ns::Date(), c.code);
        ASSERT_TRUE(main->actionPopover->isPopoverVisible());
        EXPECT_EQ(main->actionPopover->arrows(), c.arrows);
        EXPECT_EQ(main->actionPopover->popoverContentSize(), (cg::Size{300, 200}));
        main->dismissActionSheet(false);
    }
    // A view that is on no screen leaves the anchor to the main screen's view; the extended form
    // with tag 1 anchors on the visible one of the two title buttons.
    main->popupActionSheet(300, 200, nullptr, ui::make<ui::View>(cg::Rect(5, 5, 10, 10)), "周期", 0, 7, 0, ns::Date(), 2);
    EXPECT_EQ(main->actionPopover->presentingView(), main->view()->superview());
    main->popupActionSheetEx(300, 200, nullptr, nullptr, "排序", {0, 1}, 2, 1, 0, ns::Date(), 2);
    const ui::Button& titleButton = main->hsBtn->frame().size.width > 0 ? *main->hsBtn : *main->F10Btn;
    EXPECT_EQ(main->actionPopover->presentingView(), titleButton.superview());
}

TEST_F(ServicesTest, SettingsPickersOpenOnTheMainScreenAndTheChoiceTakesEffect) {
    auto& client = *hub->clientinfos;
    auto site = [](const char* name, const char* ip, int port) {
        auto s = std::make_shared<TradeSite>();
        s->sname = name;
        s->ip = ip;
        s->nport = port;
        return s;
    };
    client.localhqsites = std::make_shared<TradeSiteInfo>();
    client.localhqsites->tradesites = makeList<TradeSite>();
    client.localhqsites->tradesites->push_back(site("行情一", "127.0.0.1", 7709));
    client.localhqsites->tradesites->push_back(site("行情二", "127.0.0.2", 7711));
    client.localjysites = std::make_shared<TradeSiteInfo>();
    client.localjysites->tradesites = makeList<TradeSite>();
    client.hqParams->bautocheckfast = false;
    logIn({"310001", "310002"});
    build();
    usePangoMetrics();

    // The parameter page's quote-site row: the picker opens on the main screen at the site in use.
    tapMenuRow("参数设置");
    auto page = main->systemlist->CoParma;
    ui::test::selectRow(*page->tableView(), {0, 1});
    loop.runUntilIdle();
    ASSERT_TRUE(main->actionPopover->isPopoverVisible());
    EXPECT_EQ(main->actionController->titleLabel->text(), "行情服务器");
    EXPECT_EQ(pickerRows(), (std::vector<std::string>{"行情一(127.0.0.1:7709)", "行情二(127.0.0.2:7711)"}));
    ui::test::snapshot(*main->view()->window(), "main_settings_site_picker");
    ui::test::pick(*main->actionController->pickview, 1);
    ui::test::tap(*main->actionController->confirmButton);
    loop.runUntilIdle();
    EXPECT_FALSE(main->actionPopover->isPopoverVisible());
    EXPECT_EQ(page->hqHostNameLabel->text(), "行情二");
    EXPECT_EQ(client.localhqsites->nlastindex, 1);

    // The fund-account row of broker 64's menu: the second account chosen is the account of the
    // trade screens.
    ui::test::tap(*page->backButton);
    loop.runUntilIdle();
    client.m_nQsbs = 64;
    tapMenuRow("切换账户");
    ASSERT_TRUE(main->actionPopover->isPopoverVisible());
    EXPECT_EQ(main->actionController->titleLabel->text(), "资金账户选择");
    EXPECT_EQ(pickerRows(), (std::vector<std::string>{"310001 现金账户", "310002 现金账户"}));
    ui::test::pick(*main->actionController->pickview, 1);
    ui::test::tap(*main->actionController->confirmButton);
    loop.runUntilIdle();
    EXPECT_EQ(client.m_nrealIndex, 1);
    EXPECT_FALSE(main->actionPopover->isPopoverVisible());
}

// ---- links ----

TEST_F(ServicesTest, LinkAndFeedbackPagesOpenTheWebPageScreen) {
    struct Case {
        const char* what;
        ui::InterfaceOrientation orientation;
        cg::Rect quoteFrame;
    };
    for (const Case c : {Case{"landscape", ui::InterfaceOrientation::LandscapeRight, cg::Rect(324, 64, 700, 613)},
                         Case{"portrait", ui::InterfaceOrientation::Portrait, cg::Rect(0, 64, 768, 869)}}) {
        SCOPED_TRACE(c.what);
        useSystemVersion("8.0");
        build(c.orientation);
        tapTab(1);
        ASSERT_EQ(main->funcIndex(), 1);
        main->showSystemFunc(3);
        main->popupActionSheet(300, 200, nullptr, nullptr, "周期", 0, 7, 0, ns::Date(), 0);
        main->openurl("http://127.0.0.1:27180/pwd/forget.html", "忘记密码");
        loop.runUntilIdle();
        EXPECT_EQ(main->funcIndex(), 7);
        EXPECT_EQ(main->barView->midView()->highlightedButton(), -1);
        EXPECT_FALSE(main->systemPopover->isPopoverVisible());
        EXPECT_FALSE(main->actionPopover->isPopoverVisible());
        EXPECT_TRUE(onScreen(main->webViews));
        EXPECT_FALSE(onScreen(main->sortView));
        EXPECT_EQ(main->webLabel->text(), "忘记密码");
        EXPECT_EQ(main->stockLabel->alpha(), 1);
        EXPECT_EQ(main->hsBtn->alpha(), 0);
        EXPECT_EQ(main->hqView->frame(), c.quoteFrame);
        ASSERT_FALSE(main->webViews->loads().empty());
        EXPECT_EQ(main->webViews->loads().back().address, "http://127.0.0.1:27180/pwd/forget.html");
        usePangoMetrics();
        ui::test::snapshot(*window, std::string("main_link_page_") + c.what);

        // An address that forms no URL loads nothing.
        const size_t loads = main->webViews->loads().size();
        main->openurl("not an address", "坏链接");
        EXPECT_EQ(main->webViews->loads().size(), loads);

        // A tab tap right after leaves the page for the tab's screen. In the portrait layout the
        // ranking's list pop-over is still up (the page opens under it): that tap closes it first.
        if (c.orientation == ui::InterfaceOrientation::Portrait) {
            ASSERT_TRUE(main->listPopover->isPopoverVisible());
            tapTab(0);
            EXPECT_FALSE(main->listPopover->isPopoverVisible());
            EXPECT_EQ(main->funcIndex(), 7);
        }
        tapTab(0);
        EXPECT_EQ(main->funcIndex(), 0);
        EXPECT_EQ(main->barView->midView()->highlightedButton(), 0);
        EXPECT_FALSE(onScreen(main->webViews));
        main->listPopover->dismiss(false);   // the portrait layout shows the watch list in it
        window->setRootViewController(nullptr);
        main.reset();
    }

    // The menu's feedback row opens the same screen, with the page buttons off, over a pop-up.
    build();
    hub->clientinfos->m_zjzh = "310 001&x";
    main->popkhxywindow(5, ns::Value(0));
    loop.runUntilIdle();
    ASSERT_TRUE(main->presentedViewController());
    tapMenuRow("我要吐槽");
    loop.advance(1);
    EXPECT_FALSE(main->presentedViewController());
    EXPECT_EQ(main->funcIndex(), 7);
    EXPECT_EQ(main->webLabel->text(), "我要吐槽");
    EXPECT_EQ(main->webViews->loads().back().address,
              "http://127.0.0.1:27180/helpcontroller/feedback?khh=310%20001%26x&softcode=vsqy_pad");
    EXPECT_FALSE(main->backBtn->isEnabled());
    EXPECT_FALSE(main->forwardBtn->isEnabled());
    EXPECT_FALSE(main->IsVadFunc());
    tapTab(0);
    EXPECT_TRUE(main->IsVadFunc());
}

TEST_F(ServicesTest, SectorClickOpensTheRankingPopoverOnlyInPortrait) {
    for (const auto orientation : {ui::InterfaceOrientation::LandscapeRight, ui::InterfaceOrientation::Portrait}) {
        const bool portrait = orientation == ui::InterfaceOrientation::Portrait;
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        build(orientation);
        tapTab(2);
        rankingPages();
        main->OnBkClick(20305, "电力");
        loop.runUntilIdle();
        EXPECT_EQ(main->stockLabel->text(), "电力");
        const auto pages = rankingPages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0][1], 20305);
        EXPECT_EQ(pages[0][2], 14);
        EXPECT_EQ(pages[0][3], 0);
        EXPECT_EQ(pages[0][5], 1);
        EXPECT_EQ(main->listPopover->isPopoverVisible(), portrait);
        if (portrait) {
            EXPECT_EQ(main->listPopover->arrows(), ui::ArrowAny);
            EXPECT_EQ(main->listPopover->presentingView(), main->view().get());
            EXPECT_EQ(main->listPopover->popoverContentSize().width, main->sortView->frame().size.width);
            ui::test::snapshot(*window, "main_sector_popover_portrait");
            main->listdismiss2();
            EXPECT_FALSE(main->listPopover->isPopoverVisible());
        }
        window->setRootViewController(nullptr);
        main.reset();
    }
}

// ---- the Hong Kong quote provider ----

TEST_F(ServicesTest, QuotePageShowsBesideTheOrderFormAndComesOffAgain) {
    build();
    main->OpenAAStock("00700");
    EXPECT_TRUE(main->baastockmode());
    EXPECT_TRUE(onScreen(main->aastockview));
    EXPECT_EQ(main->aastockview->frame(), main->hqView->frame());
    ASSERT_EQ(main->aastockview->loads().size(), 1u);
    EXPECT_EQ(main->aastockview->loads()[0].address,
              "http://127.0.0.1:27180/snapshot/VESK/Mobile/Quote.aspx?aaLanguage=CHI&aaSymbol=00700");
    usePangoMetrics();
    ui::test::snapshot(*window, "main_hk_quote_page");
    const int at = indexOf(main->aastockview);
    main->OpenAAStock("00005");
    EXPECT_EQ(indexOf(main->aastockview), at);  // the same view, not added again
    EXPECT_EQ(main->aastockview->loads().back().address,
              "http://127.0.0.1:27180/snapshot/VESK/Mobile/Quote.aspx?aaLanguage=CHI&aaSymbol=00005");
    main->OpenAAStock2("00001");
    EXPECT_EQ(main->aastockview->loads().size(), 2u);
    main->RemoveAAStock2();
    EXPECT_FALSE(main->baastockmode());
    EXPECT_FALSE(onScreen(main->aastockview));
}

TEST_F(ServicesTest, ProviderSignInPostsItselfThroughTheTrustCheckOncePerSignIn) {
    ns::test::FakeURLLoader::Scope fake;
    fake->on("127.0.0.1:27443").trustChallenge = true;
    sys::Settings::shared().set("Hosts.hk_quote_provider_secure", "https://127.0.0.1:27443");
    build();
    hub->clientinfos->m_zjzh = "310\"001<";
    main->LoginAAStock();
    ASSERT_EQ(main->aastockview->loads().size(), 1u);
    const auto& load = main->aastockview->loads()[0];
    EXPECT_EQ(load.address, "https://127.0.0.1:27443/");
    ASSERT_TRUE(load.html);
    const std::string& page = *load.html;
    EXPECT_EQ(page.rfind("<!-- saved from url=(0024)https://127.0.0.1:27443/ -->", 0), 0u) << page;
    for (const char* part :
         {"charset=utf-8", "onload=\"document.forms[0].submit()\"", "Connecting ...",
          "<form id=\"login\" name=\"login\" method=\"post\" "
          "action=\"https://127.0.0.1:27443/pkages/broker/login_broker/login.aspx\">",
          "name=\"Uname\" value=\"310&quot;001&lt;\"", "name=\"Broker\" value=\"VESK\"", "name=\"Lang\" value=\"chi\"",
          "name=\"Mobile\" value=\"XHTML\""})
        EXPECT_NE(page.find(part), std::string::npos) << part;

    // The page's post is the first load: held back until the verified server answers.
    EXPECT_FALSE(main->aastockview->simulateNavigation("https://127.0.0.1:27443/pkages/broker/login_broker/login.aspx",
                                                       ui::NavigationType::FormSubmitted));
    loop.runUntilIdle();
    EXPECT_EQ(fake->requests().size(), 1u);
    EXPECT_TRUE(main->quotePageAuthenticated());
    EXPECT_TRUE(hub->clientinfos->baastockloginflag);
    EXPECT_EQ(main->aastockview->loads().back().address,
              "https://127.0.0.1:27443/pkages/broker/login_broker/login.aspx");

    // Signed in: a later trade login leaves the provider alone.
    const size_t loads = main->aastockview->loads().size();
    main->loginSuccess();
    EXPECT_EQ(main->aastockview->loads().size(), loads);
}

// The shipped settings name no secure site (the sandbox serves none): a trade login then asks
// nothing of the provider, so no refused server is reported.
TEST_F(ServicesTest, WithoutASecureSiteATradeLoginSignsNobodyIn) {
    ns::test::FakeURLLoader::Scope fake;
    sys::Settings::shared().set("Hosts.hk_quote_provider_secure", "");
    build();
    hub->clientinfos->m_zjzh = "88090001";
    hub->tradeLoginFlag = true;
    main->loginSuccess();
    loop.runUntilIdle();
    EXPECT_TRUE(main->aastockview->loads().empty());
    EXPECT_TRUE(fake->requests().empty());
    EXPECT_FALSE(hub->clientinfos->baastockloginflag);
}

// ---- older systems ----

TEST_F(ServicesTest, OrderFormsShowTheirHeldAlertsAfterARotationOnlyBelowSystem7) {
    for (const char* version : {"6.1", "7.0"}) {
        SCOPED_TRACE(version);
        useSystemVersion(version);
        build();
        // A form's kept box, shrunk since it was laid out: laying it out again restores its size.
        const RIvoduView& t = *main->tradeView;
        auto box = t.hkStockDzl->alert("沙盒");
        loop.runUntilIdle();
        const cg::Size laidOut = box->frame().size;
        box->setFrame(cg::Rect(box->frame().origin, cg::Size{10, 10}));
        ui::test::rotate(ui::InterfaceOrientation::Portrait);
        loop.runUntilIdle();
        EXPECT_EQ(box->frame().size, std::string(version) == "6.1" ? laidOut : (cg::Size{10, 10}));
        ui::test::answer(*box, 0);
        loop.runUntilIdle();
        window->setRootViewController(nullptr);
        main.reset();
    }
}

// ---- the futures statement ----

TEST_F(ServicesTest, PreviousWorkingDaySkipsWeekendsButKnowsNoHolidays) {
    const ns::Calendar calendar;
    const ns::DateFormatter day("yyyyMMdd");
    struct Case {
        int month, date;
        const char* previous;
    };
    for (const Case c : {Case{1, 5, "20260102"},    // Monday
                         Case{1, 4, "20260102"},    // Sunday
                         Case{1, 3, "20260102"},    // Saturday
                         Case{1, 6, "20260105"},    // Tuesday
                         Case{1, 2, "20260101"}}) { // Friday after New Year's Day
        ns::DateComponents at;
        at.year = 2026;
        at.month = c.month;
        at.day = c.date;
        at.hour = 0;
        at.minute = 30;
        EXPECT_EQ(day.string(MainViewController::GetLastDate(calendar.dateFrom(at))), c.previous) << c.date;
    }
}

TEST_F(ServicesTest, FuturesStatementIsShownUntilConfirmedAndNotAskedForAgain) {
    build();
    logIn();
    hub->inputSave->sessionID = 77;
    // The virtual clock's today is a Monday: the statement of the Friday before.
    main->GetQhDzd();
    auto asked = trades->requestsOf(204);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].field("FuncID"), "122");
    EXPECT_EQ(asked[0].field("F126"), "20260102");
    EXPECT_EQ(asked[0].field("F234"), "2");
    EXPECT_EQ(asked[0].window, main->windindex());
    EXPECT_EQ(asked[0].session, 77u);

    trades->answerNext(screentest::TradeLinkDouble::table({149}, {{"客户号 310001"}, {"权益 1000.00"}}));
    loop.runUntilIdle();
    EXPECT_EQ(*hub->qhdzdarr, (std::vector<std::string>{"客户号 310001\r", "权益 1000.00\r"}));
    loop.advance(0.79);
    EXPECT_FALSE(main->presentedViewController());
    loop.advance(0.02);
    loop.runUntilIdle();
    auto shown = std::dynamic_pointer_cast<popTextViewController>(main->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->flag, 30);
    loop.advance(0.5);
    EXPECT_EQ(shown->contentview->text(), "客户号 310001\r权益 1000.00\r");
    usePangoMetrics();
    ui::test::snapshot(*window, "main_futures_statement");
    EXPECT_GT(shown->contentview->frame().size.height, 300);

    // Confirmed, but the server refuses: its text, and the statement comes again.
    shown->OnOk();
    loop.runUntilIdle();
    auto confirms = trades->requestsOf(205);
    ASSERT_EQ(confirms.size(), 1u);
    EXPECT_EQ(confirms[0].field("FuncID"), "170");
    EXPECT_EQ(confirms[0].field("F113"), "1");
    trades->answerNext(screentest::TradeLinkDouble::failed("-1", "结算单确认失败"));
    loop.runUntilIdle();
    ASSERT_TRUE(ui::test::topAlert());
    EXPECT_EQ(ui::test::topAlert()->title(), "Vesk证券");
    EXPECT_EQ(ui::test::topAlert()->message(), "结算单确认失败");
    ui::test::answer(0);
    main->GetQhDzd();
    EXPECT_EQ(trades->requestsOf(204).size(), 2u);
    trades->answerNext(screentest::TradeLinkDouble::table({149}, {{"权益 1000.00"}}));
    loop.advance(1);

    // Confirmed and accepted: kept, so neither this session nor the next start asks again.
    main->QrQhDzd();
    trades->answerNext(screentest::TradeLinkDouble::table({149}, {}));
    loop.runUntilIdle();
    EXPECT_EQ(hub->clientinfos->qhdzdInfo->mainqstag, "20260102");
    const size_t before = trades->requests().size();
    main->GetQhDzd();
    EXPECT_EQ(trades->requests().size(), before);
    localCache again;
    again.initloginInfo("VESK");
    again.initWithtoken("1310001");
    ASSERT_TRUE(again.loadDzdInfo());
    EXPECT_EQ(again.loadDzdInfo()->mainqstag, "20260102");
}

// The pop-up's cancel refuses the statement: nothing is confirmed or kept, and the person is
// logged out of trade and taken from the trade screen to the ranking.
TEST_F(ServicesTest, RefusedFuturesStatementLogsOutOfTradeAndKeepsNoDate) {
    build();
    logIn();
    hub->m_strphone = "13912345678";
    tapTab(3);
    ASSERT_EQ(main->funcIndex(), 6);
    // The trade screen asked for its own data: the statement's answer is scripted for its kind.
    trades->script(204, screentest::TradeLinkDouble::table({149}, {{"权益 1000.00"}}));
    main->GetQhDzd();
    loop.advance(1);
    auto shown = std::dynamic_pointer_cast<popTextViewController>(main->presentedViewController());
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->flag, 30);
    auto cancel = shown->aView->navigationItem().rightBarButtonItem;
    ASSERT_TRUE(cancel);
    auto button = std::dynamic_pointer_cast<ui::Button>(cancel->customView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitle(), "取消");
    ui::test::tap(*button);
    loop.runUntilIdle();

    EXPECT_FALSE(main->presentedViewController());
    EXPECT_TRUE(trades->requestsOf(205).empty());
    EXPECT_FALSE(hub->tradeLoginFlag);
    EXPECT_EQ(main->funcIndex(), 1);
    const auto& kept = hub->clientinfos->qhdzdInfo;
    EXPECT_TRUE(!kept || kept->mainqstag.value_or("").empty());
}

TEST_F(ServicesTest, FailedStatementQueryShowsOnlyErrorSeven) {
    build();
    logIn();
    struct Case {
        const char* number;
        bool shown;
    };
    for (const Case c : {Case{"7", true}, Case{"-1", false}}) {
        SCOPED_TRACE(c.number);
        main->GetQhDzd();
        trades->answerNext(screentest::TradeLinkDouble::failed(c.number, "今日结算单尚未生成"));
        loop.advance(1);
        EXPECT_EQ(hub->qhdzdarr->empty(), !c.shown);
        EXPECT_EQ(main->presentedViewController() != nullptr, c.shown);
        if (c.shown) {
            EXPECT_EQ(hub->qhdzdarr->front(), "今日结算单尚未生成");
        }
        if (main->presentedViewController()) main->dismissViewController(false);
        loop.runUntilIdle();
    }
}

}  // namespace
}  // namespace mainscreentest
