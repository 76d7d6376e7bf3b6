// Switching the main screen: the function menu, the list pop-over shell, previous and next, the
// stock detail page's sort hand-over, the ticker's two states and the stock search.

#include <gtest/gtest.h>

#include "Classes/Quote/Info/ShowPaomaDetailController.h"
#include "MainScreenTestSupport.h"
#include "platform/uikit/Popover.h"

namespace {

using mainscreentest::MainScreenFixture;
using ui::InterfaceOrientation;

// A watch list of these securities, with their rows shown (code and market only).
void watch(DataVADComponent& list, const std::vector<std::pair<std::string, int32_t>>& codes) {
    list.stockArray.removeallStocks();
    list.m_vadData.clear();
    list.bfirstzxg = false;   // the list's first row has been opened before
    for (const auto& [code, market] : codes) {
        list.stockArray.addStockCode(code, static_cast<int16_t>(market));
        auto q = std::make_shared<SinHqInfo>();
        q->gpcode = code;
        q->setcode = market;
        list.m_vadData.push_back(q);
    }
}

class NavigationTest : public MainScreenFixture {};

TEST_F(NavigationTest, FunctionMenuShowsEachScreenWithItsTitles) {
    build();
    struct Case {
        int32_t n;
        int32_t index;  // funcIndex after
        int16_t state;
        const char* label;
        const char* hsTitle;
        bool labelShown;
        ui::ViewRef shown;
    };
    const Case cases[] = {
        // A ranking names the domain it asked for over the screen's own title.
        {1, 1, 0, "沪深A股", "沪深A股", false, main->sortView},
        {4, 4, 0, "主力合约", "主力合约", false, main->sortView},
        {5, 5, 0, "香港主板", "香港主板", false, main->sortView},
        {8, 8, 0, "沪深基金", "沪深基金", false, main->sortView},
        {12, 12, 0, "主力合约", "主力合约", false, main->sortView},
        {3, 3, 0, "资讯中心", "主力合约", true, main->infoView},
        // The sectors' ranking beside them names its domain too.
        {2, 2, 0, "沪深A股", "沪深A股", true, main->bkView},
        {7, 7, 1, "沪深A股", "沪深A股", true, main->webViews},
        {9, 9, 1, "沪深A股", "财管计划", true, main->wealthTextView},
        {10, 10, 1, "沪深A股", "财管计划", true, main->serviceTextView},
        {11, 11, 1, "沪深A股", "财管计划", true, main->webViews},
        {0, 0, 0, "自选", "编辑自选", false, main->vadView},
        {13, 0, 0, "自选", "编辑自选", false, main->vadView},
        {-1, 0, 0, "自选", "编辑自选", false, main->vadView},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        main->funcItemClick(c.n);
        EXPECT_EQ(main->funcIndex(), c.index);
        EXPECT_EQ(main->nState(), c.state);
        EXPECT_EQ(main->stockLabel->text(), c.label);
        EXPECT_EQ(main->hsBtn->titleForState(ui::StateNormal), c.hsTitle);
        // The landscape header keeps the title label hidden on these screens; the list button
        // shows where the label would not.
        EXPECT_EQ(main->hsBtn->alpha(), c.labelShown ? 0 : 1);
        EXPECT_TRUE(onScreen(c.shown));
        // Landscape: the F10 button keeps its name; previous and next only on the list screens.
        EXPECT_EQ(main->F10Btn->titleForState(ui::StateNormal), "F10");
        EXPECT_EQ(main->hqView->preButton->alpha(), MainViewController::IsPreNextFunc(c.n) ? 1 : 0);
    }
    EXPECT_FALSE(MainViewController::IsPreNextFunc(-1));
    // A screen off the table leaves the Hong Kong page off and the ticker state applied.
    main->view()->addSubview(main->aastockview);
    main->funcItemClick(13);
    EXPECT_FALSE(onScreen(main->aastockview));
    EXPECT_EQ(main->currPaomaHeight(), 31);
}

TEST_F(NavigationTest, TradeTabWhileLoggedOutAsksForTheLoginOverTheTradeScreen) {
    build();
    tapTab(1);
    ASSERT_EQ(main->funcIndex(), 1);
    const size_t asked = trades->requests().size();
    tapTab(3);  // trade
    EXPECT_EQ(main->funcIndex(), 6);
    EXPECT_TRUE(onScreen(main->tradeView));
    EXPECT_FALSE(onScreen(main->sortView)) << "not the ranking behind the login";
    EXPECT_EQ(main->bakIndex(), 1);
    // Without a verified mobile number the verification comes first, the login type waiting.
    EXPECT_EQ(main->npoptradetype(), 6);
    ASSERT_TRUE(main->presentedViewController());
    EXPECT_EQ(main->presentedViewController()->className(), "popSmsViewController");
    loop.runUntilIdle();
    EXPECT_EQ(trades->requests().size(), asked) << "logged out, the trade screen asks nothing";
    // Given up, the verification leaves for the screen the tab left.
    main->cancelkhxyBtnClick(35);
    loop.runUntilIdle();
    EXPECT_EQ(main->funcIndex(), 1);
    EXPECT_TRUE(onScreen(main->sortView));
    EXPECT_FALSE(onScreen(main->tradeView));
    EXPECT_EQ(main->bakIndex(), -1);

    // A system-menu choice asks nothing of the trade screens while logged out.
    main->showAfterSelected();
    EXPECT_FALSE(main->tradeView->funds.m_brefzjgf) << "no funds refresh";

    // The trade tab shows the side panel with its positions list and refreshes the funds line.
    hub->tradeLoginFlag = true;
    tapTab(3);
    EXPECT_EQ(main->funcIndex(), 6);
    EXPECT_TRUE(onScreen(main->tradeView));
    const auto& positions = main->tradeView->userInfoView;
    EXPECT_TRUE(positions->baddflag);
    EXPECT_EQ(positions->superview(), main->tradeView.get());
    EXPECT_EQ(positions->tag(), 6);
    loop.runUntilIdle();
    ASSERT_FALSE(trades->requests().empty());
    EXPECT_EQ(trades->requestsOf(6 + 1004).size(), 1u) << "the positions page";
    EXPECT_TRUE(main->tradeView->funds.m_brefzjgf);

    // A system-menu choice runs the positions query through the panel's dispatch.
    main->tradeView->titles.clear();
    main->tradeView->currNode.reset();
    main->showAfterSelected();
    ASSERT_TRUE(main->tradeView->currNode);
    EXPECT_EQ(main->tradeView->currNode->funcID, 6405);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(6 + 1004).size(), 2u);
    EXPECT_EQ(main->tradeView->titles, std::vector<std::string>{"股份查询"});
}

TEST_F(NavigationTest, WealthAndServiceLoadOnceWhileShown) {
    build();
    tapTab(5);
    ASSERT_EQ(main->funcIndex(), 9);
    tapTab(5);
    tapTab(0);
    tapTab(5);
    EXPECT_EQ(main->wealthTextView->webView->loads().size(), 1u);
    ASSERT_EQ(main->wealthView->webView->loads().size(), 2u);
    EXPECT_EQ(main->wealthView->webView->loads()[1].address, "http://127.0.0.1:27180/qnblogin?k=&md=&agent=zezo");
    tapTab(6);
    tapTab(6);
    EXPECT_EQ(main->serviceTextView->webView->loads().size(), 1u);
}

TEST_F(NavigationTest, TheInformationScreenLoadsItsTreeAndAnArticleOpensOnTheSingleStockScreen) {
    build();
    quotes->takeNew();
    main->funcItemClick(3);
    loop.runUntilIdle();
    bool askedForTree = false;
    for (const auto& r : quotes->takeNew())
        askedForTree |= r.reqNo == 4631 && r.body == EGetData::getInfoTextDataReq(0, 0, 30000, "infoshop/zxinfo.xml");
    EXPECT_TRUE(askedForTree);
    EXPECT_EQ(main->infoView->myDelegate.lock().get(), static_cast<DataVADDelegate*>(main.get()));
    main->showInfoDetail("infoshop/files/202601/cjyw_1.txt");
    EXPECT_TRUE(main->hqView->textShowFlag);
    EXPECT_EQ(main->hqView->textView->textView->text(), "正在加载......");
}

TEST_F(NavigationTest, PortraitListsOpenInThePopOverShell) {
    build(InterfaceOrientation::Portrait);
    hub->clientinfos->colorcfg.portrait_nliststyle = 2;
    struct Case {
        int button;
        const char* f10;
        const char* title;
        ui::ViewRef page;
        const char* left;  // "" when the page has no left button
    };
    const Case cases[] = {
        {1, "排名", "沪深A股", main->sortView, "市场"},  // the ranking titles the page with its domain
        {4, "资讯", "资讯中心", main->infoView, ""},
        {0, "自选", "", main->vadView, "编辑"},
    };
    auto& shell = *main->showlist;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        tapTab(c.button);
        EXPECT_EQ(main->F10Btn->titleForState(ui::StateNormal), c.f10);
        ASSERT_TRUE(main->listPopover->isPopoverVisible());
        EXPECT_EQ(shell.aViewController()->title(), c.title);
        EXPECT_EQ(c.page->superview(), shell.aViewController()->view().get());
        EXPECT_EQ(c.page->frame(), cg::Rect(0, 0, 324, 616));
        const auto& left = shell.aViewController()->navigationItem().leftBarButtonItem;
        if (*c.left) {
            ASSERT_TRUE(left);
            EXPECT_EQ(shell.editControl()->titleForState(ui::StateNormal), c.left);
        } else {
            EXPECT_FALSE(left);
        }
        EXPECT_EQ(main->listPopover->popoverContentSize(), (cg::Size{324, 616}));
        main->listPopover->dismiss(false);
    }
    // The watch list's left button enters and leaves editing; the close button closes.
    tapTab(0);
    ui::test::tap(*shell.editControl());
    EXPECT_EQ(shell.editControl()->titleForState(ui::StateNormal), "完成");
    EXPECT_TRUE(main->vadView->beditmode);
    ui::test::tap(*shell.editControl());
    EXPECT_EQ(shell.editControl()->titleForState(ui::StateNormal), "编辑");
    EXPECT_FALSE(main->vadView->beditmode);
    ui::test::tap(*shell.closeControl());
    EXPECT_FALSE(main->listPopover->isPopoverVisible());

    // The sector ranking page: no left button, the sector panel stays where it is.
    shell.dealTheView(ShowListViewController::kSectorRanking);
    EXPECT_FALSE(shell.aViewController()->navigationItem().leftBarButtonItem);
    EXPECT_EQ(shell.showType(), 7);
    // Types 4 to 6 change nothing but the type.
    shell.dealTheView(5);
    EXPECT_EQ(shell.showType(), 5);
    EXPECT_EQ(main->sortView->superview(), shell.aViewController()->view().get());
}

TEST_F(NavigationTest, PreviousAndNextWrapAroundTheList) {
    build();
    watch(*main->vadView, {{"600000", 1}, {"000001", 0}, {"00700", 31}});
    struct Case {
        bool next;
        const char* from;
        int32_t market;
        const char* shown;
        int32_t index;
    };
    const Case cases[] = {
        {false, "600000", 1, "00700", 2}, {true, "00700", 31, "600000", 0}, {true, "600000", 1, "000001", 1},
        {false, "999999", 1, "00700", 2}, {true, "999999", 1, "600000", 0}, {true, "000001", 1, "600000", 0},
    };
    for (const auto& c : cases) {
        c.next ? main->showNext(c.from, c.market) : main->showPre(c.from, c.market);
        EXPECT_EQ(main->hqView->gpcode, c.shown) << c.from;
        EXPECT_EQ(main->vadView->selectIndex, c.index) << c.from;
    }
    watch(*main->vadView, {{"600000", 1}});
    main->showNext("600000", 1);
    EXPECT_EQ(main->hqView->gpcode, "600000");
    main->showPre("600000", 1);
    EXPECT_EQ(main->hqView->gpcode, "600000");
    // Screens without a list move nothing.
    main->funcItemClick(3);
    main->hqView->gpcode.reset();
    main->showNext("600000", 1);
    EXPECT_FALSE(main->hqView->gpcode);
}

TEST_F(NavigationTest, ClosingTheDetailPageHandsItsSortBack) {
    build();
    struct Case {
        int32_t screen;
        int32_t domain, coltype, sorttype;
        bool rankingTakesIt;
        bool watchListResorts;
    };
    const Case cases[] = {
        {1, 5, 14, 1, true, false},
        {1, 100, 14, 1, false, false},
        {0, 100, 12, 0, false, true},
        {0, 100, 3, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + "/" + std::to_string(c.domain) + "/" + std::to_string(c.coltype));
        main->funcItemClick(c.screen);
        main->sortView->gridInfo = GridInfo();
        main->vadView->coltType = -1;
        ui::test::tap(*main->extendBtn);
        ASSERT_TRUE(main->detailShowFlag());
        main->hqDetailView->gridInfo.grid_domain = c.domain;
        main->hqDetailView->gridInfo.coltype = c.coltype;
        main->hqDetailView->gridInfo.sorttype = c.sorttype;
        rankingPages();
        ui::test::tap(*main->extendBtn);
        EXPECT_FALSE(main->detailShowFlag());
        EXPECT_EQ(main->sortView->gridInfo.grid_domain, c.rankingTakesIt ? c.domain : 0);
        // The ranking asks for the first page in the detail page's sort.
        const auto pages = rankingPages();
        const std::vector<int16_t> handed{4604, static_cast<int16_t>(c.domain), static_cast<int16_t>(c.coltype), 0,
                                          13, static_cast<int16_t>(c.sorttype)};
        EXPECT_EQ(std::find(pages.begin(), pages.end(), handed) != pages.end(), c.rankingTakesIt);
        // The watch list takes the detail page's sort when it re-sorts.
        EXPECT_EQ(main->vadView->coltType == c.coltype, c.watchListResorts);
    }
    // Opening a security from the keyboard while the broker's page is up goes to the watch list.
    tapTab(7);
    ASSERT_EQ(main->funcIndex(), 7);
    main->showKeyBoard(1);  // the search pop-over, as the touch over the search field opens it
    ASSERT_TRUE(main->keyBoardPopover->isPopoverVisible());
    ASSERT_EQ(main->keyBoardController->keyBoard->menulist.at(0), "上证");
    ui::test::selectRow(*main->keyBoardController->keyBoard->myKeytable, {0, 0});
    EXPECT_EQ(main->funcIndex(), 0);
    EXPECT_EQ(main->barView->midView()->highlightedButton(), 0);
    EXPECT_EQ(main->hqView->gpcode, "999999");
    EXPECT_EQ(main->hqView->setcode, 1);
}

TEST_F(NavigationTest, SectorsHandTheirFirstSectorToTheRanking) {
    build();
    quotes->takeNew();
    tapTab(2);
    loop.runUntilIdle();
    // The sector list of "全部板块" and, beside it, the ranking's own first page.
    size_t sectorsAt = quotes->requests().size();
    for (size_t i = 0; i < quotes->requests().size(); ++i)
        if (quotes->requests()[i].action == "ProcessZhbk:") sectorsAt = i;
    ASSERT_LT(sectorsAt, quotes->requests().size());
    std::vector<SinHqInfo> rows;
    for (auto [code, name] : {std::pair{"880301", "煤炭开采"}, std::pair{"880305", "电力"}}) {
        SinHqInfo q;
        q.setcode = 1;
        q.gpcode = std::string(code);
        q.gpname = std::string(name);
        rows.push_back(q);
    }
    rankingPages();
    auto d = ns::Dictionary::make({{"RESULTSTAT", "1"}, {"TOTALNUM", "2"}});
    d->setObject(boxedList(std::move(rows)), "Grid_ALL");
    quotes->answer(sectorsAt, ns::Value(d));
    loop.runUntilIdle();
    EXPECT_EQ(main->stockLabel->text(), "煤炭开采");
    auto pages = rankingPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (std::vector<int16_t>{4604, 20301, 14, 0, 13, 1}));
    // A tapped sector follows.
    main->bkView->oneClick("880305", 1, "电力");
    loop.runUntilIdle();
    EXPECT_EQ(main->stockLabel->text(), "电力");
    pages = rankingPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0][1], 20305);
}

TEST_F(NavigationTest, TickerClosesAndOpensWithEveryScreen) {
    build();
    tapTab(1);
    rankingPages();
    ui::test::tap(*main->paoma->showBtn());
    EXPECT_EQ(main->currPaomaHeight(), 0);
    EXPECT_EQ(main->paoma->alpha(), 0);
    EXPECT_EQ(main->sortView->frame().size.height, 644);
    EXPECT_EQ(rankingPages().size(), 1u);  // the ranking asks again for its new height
    EXPECT_TRUE(main->IsPaomaButtonVisible());
    // A switch keeps it closed.
    tapTab(0);
    EXPECT_EQ(main->currPaomaHeight(), 0);
    EXPECT_EQ(main->vadView->frame().size.height, 644);
    // The restore button brings it back and shrinks the screens again.
    quotes->takeNew();
    ui::test::tap(*main->paomaButton);
    EXPECT_EQ(main->currPaomaHeight(), 31);
    EXPECT_EQ(main->paoma->alpha(), 1);
    EXPECT_EQ(main->paomaButton->alpha(), 0);
    EXPECT_FALSE(main->IsPaomaButtonVisible());
    EXPECT_EQ(main->vadView->frame().size.height, 613);
    EXPECT_EQ(sentIds(), std::vector<int16_t>{20});  // the ticker starts again
    // Closed on the sector panel, the restore button stays hidden.
    tapTab(2);
    ASSERT_TRUE(main->bbkflag());
    EXPECT_TRUE(main->HidePaoma());
    EXPECT_EQ(main->paomaButton->alpha(), 0);
    // A tap on the running text that hits no title still asks for the headline page.
    main->clickPaoma({}, {}, -1);
    auto detail = std::dynamic_pointer_cast<ShowPaomaDetailController>(main->presentedViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->showIndex, -1);
    detail->cancelClick();
    loop.advance(1);
    EXPECT_FALSE(main->presentedViewController());
}

TEST_F(NavigationTest, TheComputersKeysTypeIntoTheSearchFieldAndReturnOpensTheFoundSecurity) {
    build();
    quotes->takeNew();
    ui::test::tap(*main->clickView);  // over the search field
    ASSERT_TRUE(main->keyBoardPopover->isPopoverVisible());
    auto& field = *main->searchBar->searchTextField();
    ASSERT_TRUE(field.isFirstResponder());  // where the window sends the keys typed
    ui::test::type(field, "60000");
    EXPECT_EQ(main->searchBar->text(), "60000");
    EXPECT_TRUE(quotes->takeNew().empty());
    ui::test::type(field, "0");
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, hub->getPYXGReq("600000"));
    ui::test::type(field, "1");  // the seventh is not taken, as on the keypad
    EXPECT_EQ(main->searchBar->text(), "600000");
    for (int i = 0; i < 6; ++i) ui::test::deleteBackward(field);
    EXPECT_EQ(main->searchBar->text(), "");
    // Letters type as the keypad's letter keys; other keys are refused.
    ui::test::type(field, "p#f ");
    EXPECT_EQ(main->searchBar->text(), "PF");
    quotes->takeNew();
    loop.advance(1.05);
    sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, hub->getPYXGReq("PF"));

    StockInfo found;
    found.gpcode = "600000";
    found.gpname = "浦发银行";
    found.setcode = 1;
    auto d = ns::Dictionary::make({{"RESULTSTAT", "1"}, {"NUM", "1"}});
    d->setObject(boxedList(std::vector<StockInfo>{found}), "STOCK");
    quotes->answer(quotes->requests().size() - 1, ns::Value(d));
    loop.runUntilIdle();
    ui::test::pressReturn(field);
    loop.runUntilIdle();
    ASSERT_TRUE(main->hqView->gpcode);
    EXPECT_EQ(*main->hqView->gpcode, "600000");
    EXPECT_EQ(main->hqView->setcode, 1);
    loop.advance(1);
    EXPECT_FALSE(main->keyBoardPopover->isPopoverVisible());
    EXPECT_FALSE(field.isFirstResponder());
}

TEST_F(NavigationTest, SearchSendsAtTheSixthKeyAndNeverRepeatsUnchangedText) {
    build();
    quotes->takeNew();
    ui::test::tap(*main->clickView);  // over the search field
    ASSERT_TRUE(main->keyBoardPopover->isPopoverVisible());
    ASSERT_TRUE(main->searchStockTimer());
    auto press = [this](const char* key) {
        ui::test::tap(*main->keyBoardController->keyBoard->numberKeyBaordDic.at(key));
    };
    for (const char* key : {"6", "0", "0", "0", "0"}) press(key);
    EXPECT_TRUE(quotes->takeNew().empty());
    press("0");
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqID, 9);
    EXPECT_EQ(sent[0].reqNo, 4616);
    EXPECT_EQ(sent[0].target, 1);
    EXPECT_EQ(sent[0].port, 10003);
    EXPECT_EQ(sent[0].body, hub->getPYXGReq("600000"));
    // A seventh key is not taken but sends the same six again; the timer repeats nothing.
    press("1");
    EXPECT_EQ(main->searchBar->text(), "600000");
    EXPECT_EQ(quotes->takeNew().size(), 1u);
    loop.advance(3);
    EXPECT_TRUE(quotes->takeNew().empty());
    press("删");
    loop.advance(1);
    ASSERT_EQ(quotes->takeNew().size(), 1u);  // "60000" differs from what was sent

    auto lastSearch = [this] {
        size_t at = 0;
        for (size_t i = 0; i < quotes->requests().size(); ++i)
            if (quotes->requests()[i].reqID == 9) at = i;
        return at;
    };
    quotes->answer(lastSearch(), ns::Value(ns::Dictionary::make({{"RESULTSTAT", "1"}, {"NUM", "0"}})));
    loop.runUntilIdle();
    EXPECT_EQ(main->keyBoardController->showType, 1);
    StockInfo found;
    found.gpcode = "600036";
    found.setcode = -1;
    auto d = ns::Dictionary::make({{"RESULTSTAT", "1"}, {"NUM", "1"}});
    d->setObject(boxedList(std::vector<StockInfo>{found}), "STOCK");
    main->searchBar->setText("600036");
    main->checkTheSearch();
    quotes->answer(lastSearch(), ns::Value(d));
    loop.runUntilIdle();
    EXPECT_EQ(main->keyBoardController->showType, 2);
    press("确定");  // a negative market is not opened
    EXPECT_FALSE(main->hqView->gpcode);

    struct Quick {
        int16_t key;
        const char* code;
        int32_t market;
    };
    for (const Quick q : {Quick{1, "999999", 1}, Quick{2, "399001", 0}, Quick{4, "IF300", 47}, Quick{12, "HSI", 27},
                          Quick{13, "GEM", 27}}) {
        main->DidSelectKey(q.key, *main->keyBoardController->keyBoard);
        EXPECT_EQ(main->hqView->gpcode, q.code);
        EXPECT_EQ(main->hqView->setcode, q.market);
    }
    main->DismissKeyboard();
    EXPECT_FALSE(main->searchStockTimer());
    EXPECT_EQ(main->searchBar->text(), "");
    EXPECT_EQ(main->searchString(), "");
}

TEST_F(NavigationTest, MiniQuoteTapOpensTheIndex) {
    build();
    auto& left = *main->barView->leftView();
    ui::test::tapAt(left.convertPointToView(cg::Point{100, 40}, nullptr));
    EXPECT_EQ(main->hqView->gpcode, "399001");
    EXPECT_EQ(main->hqView->setcode, 0);
}

}  // namespace
