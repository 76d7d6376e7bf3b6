// The full-width trade screen: the dispatch of every function number (view, tag, settings, appear
// call, rectangle), its gates (bank, fund and product lists, menu tabs), closing by number, the
// pre-filled openers (sell from a position by session and code, the futures close, the IPO form, the
// order modify, the plan edit, the first Hong Kong password change, the query shortcuts), lock,
// unlock and logout.
#include "Classes/Trade/Main/RIvoduDetailView.h"

#include <gtest/gtest.h>

#include <set>

#include "Classes/Trade/HongKong/HkTables.h"
#include "Classes/Trade/HongKong/RIvoduStockDYLViewHK.h"

#include "Classes/Model/BankInfo.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Font.h"
#include "tests/support/ScreenFixture.h"

namespace {

using screentest::TradeLinkDouble;

struct Main : DataVADDelegate, buttonNameModifyDelegate {
    int32_t type = 1;
    std::vector<std::string> names;
    int32_t GetMainScreenType() const override { return type; }
    void setName(const std::string& n) override { names.push_back("name:" + n); }
    void setPage(const std::string&) override {}
    void setStockName(const std::string& n) override { names.push_back(n); }
};

std::shared_ptr<TradeNode> detailNode(int32_t id, const char* name = "") {
    auto n = std::make_shared<TradeNode>();
    n->funcID = id;
    n->theName = name;
    return n;
}

constexpr double kW = 1024, kH = 700, kContent = kW - 205;

class RIvoduDetailViewTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The shipped trade function file: a stock, a fund and a product tab.
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
        auto& ci = *hub->clientinfos;
        ci.m_bgpflag = true;
        ci.m_bggflag = ci.m_bxyjyflag = false;
        ci.m_nQsbs = 5;
        // Every reference list loaded or not offered; the gates test opens them.
        ci.m_bKfsjjflag = ci.m_blcflag = false;
        ci.yhxxs->bqueryyhflag = true;
        ci.multiyhxxs->bquerymultiyhflag = true;
        screen = RIvoduDetailView::make(cg::Rect(0, 0, kW, kH), hub);
        screen->myDelegate = main;
        screen->nameDelegate = main;
        screen->dealTheFuncMenu();
        window->addSubview(screen);
        loop.runUntilIdle();
    }
    // Any hosted view a function opened (on the screen and flagged), else nullptr.
    HostedTradeView* shownView() {
        for (auto v : screen->subviews())
            if (auto* h = dynamic_cast<HostedTradeView*>(v.get()); h && h->baddflag && h != screen->userInfoView.get() &&
                                                                h != screen->wtCancelView.get())
                return h;
        return nullptr;
    }
    // GetZjzhType: 1 a margin account, 0 a cash account.
    void accountType(int type) {
        auto& ci = *hub->clientinfos;
        ci.m_nRealZjzhNum = 1;
        ci.m_nrealIndex = 0;
        ci.m_realzjzhType = std::make_shared<std::vector<std::string>>(1, std::to_string(type));
    }
    bool onScreen(const std::shared_ptr<HostedTradeView>& v) { return v->baddflag && v->superview() == screen.get(); }
    // Every waiting request answered with an empty list.
    void answerAll() {
        const auto waiting = std::count_if(trades->requests().begin(), trades->requests().end(),
                                           [](const auto& r) { return !r.answered && r.kind != 0; });
        for (long i = 0; i < waiting; ++i) trades->answerNext(TradeLinkDouble::table({110}, {}));
        loop.runUntilIdle();
    }
    std::shared_ptr<Main> main = std::make_shared<Main>();
    std::shared_ptr<RIvoduDetailView> screen;
};

// Every form row: the view, its tag (-1: left as it is), the settings and appear calls in order,
// and the rectangle's width (374 form, 580 opening and password in portrait, content 819).
TEST_F(RIvoduDetailViewTest, EveryFormRowOpensItsViewWithTagSettingsAppearCallAndRectangle) {
    // The deposit notice: emptied, shown, in the form rectangle below the funds line, alone (the
    // previous function's lists hidden).
    screen->hkYzckView->ckjetext->setText("100");
    screen->dealTradeFuncID(detailNode(6425));
    ASSERT_TRUE(onScreen(screen->hkYzckView));
    const auto& deposit = *screen->hkYzckView;
    EXPECT_EQ(deposit.ckjetext->text(), "");
    EXPECT_EQ(deposit.frame().width(), 374);
    EXPECT_EQ(deposit.frame().origin.x, (kContent - 374) / 2);
    EXPECT_EQ(deposit.frame().origin.y, RIvoduDetailView::kFundsHeight);
    EXPECT_EQ(deposit.frame().maxY(), kH);
    EXPECT_EQ(screen->userInfoView->alpha(), 0);
    EXPECT_EQ(screen->wtCancelView->alpha(), 0);
    EXPECT_TRUE(trades->requests().empty()) << "the deposit notice asks nothing";
    // The Hong Kong bank transfer is real: out of the account, the bank picker on, the links asked.
    screen->dealTradeFuncID(detailNode(6416));
    ASSERT_TRUE(onScreen(screen->hkBankView));
    EXPECT_EQ(screen->hkBankView->tag(), 11);
    EXPECT_TRUE(screen->hkBankView->m_bselzzfx);
    EXPECT_EQ(screen->hkBankView->frame().width(), 374);
    EXPECT_EQ(trades->requestsOf(99).size(), 1u);
    // The Hong Kong order form is real: each function sets its mode flags and side.
    for (const auto& m : hktable::kModes) {
        SCOPED_TRACE(m.funcId);
        screen->dealTradeFuncID(detailNode(m.funcId));
        auto& hk = *screen->hkWtView;
        ASSERT_TRUE(onScreen(screen->hkWtView));
        EXPECT_EQ(hk.tag(), m.tag);
        EXPECT_EQ(hk.m_bbgflag, m.bg);
        EXPECT_EQ(hk.m_bhgtflag, m.hgt);
        EXPECT_EQ(hk.m_bggtflag, m.ggt);
        EXPECT_EQ(hk.m_bggtsgflag, m.ggtsg);
        EXPECT_EQ(hk.frame().width(), 374);
    }
    // The order form is the real one: its mode, no quick sell, shown and emptied, in the form rectangle.
    const std::pair<int32_t, int32_t> orders[] = {{6001, 0}, {6017, 5}, {6019, 4}, {6002, 1}, {6018, 6}};
    for (auto [id, tag] : orders) {
        SCOPED_TRACE(id);
        screen->wtView->m_bfastsellflag = true;
        screen->wtView->gpnumText->setText("100");
        screen->dealTradeFuncID(detailNode(id));
        const auto& form = *screen->wtView;
        EXPECT_TRUE(onScreen(screen->wtView));
        EXPECT_TRUE(form.baddflag);
        EXPECT_EQ(form.tag(), tag);
        EXPECT_FALSE(form.m_bfastsellflag);
        EXPECT_EQ(form.gpnumText->text(), "") << "cleaned";
        EXPECT_EQ(form.GetTitle(), "") << "the full-width screen shows the title itself";
        EXPECT_EQ(form.frame().width(), 374);
        EXPECT_EQ(form.frame().origin.x, (kContent - 374) / 2);
        EXPECT_EQ(form.frame().origin.y, RIvoduDetailView::kFundsHeight);   // below the funds line, like every hosted view
    }
    // The margin form is the real one: each function its operation, emptied, in the form rectangle.
    for (int32_t id = 6701; id <= 6706; ++id) {
        SCOPED_TRACE(id);
        screen->rzrqWtView->gpnumText->setText("100");
        screen->dealTradeFuncID(detailNode(id));
        const auto& form = *screen->rzrqWtView;
        EXPECT_TRUE(onScreen(screen->rzrqWtView));
        EXPECT_EQ(form.tag(), 8144 + (id - 6701));
        EXPECT_EQ(form.gpnumText->text(), "") << "cleaned";
        EXPECT_EQ(form.frame().width(), 374);
        EXPECT_EQ(form.frame().origin.y, RIvoduDetailView::kFundsHeight);
    }
    // The collateral transfer is the real one.
    screen->xydbpView->gpnumText->setText("100");
    screen->dealTradeFuncID(detailNode(6707));
    EXPECT_TRUE(onScreen(screen->xydbpView));
    EXPECT_EQ(screen->xydbpView->tag(), 8150);
    EXPECT_EQ(screen->xydbpView->gpnumText->text(), "") << "cleaned";
    EXPECT_EQ(screen->xydbpView->frame().width(), 374);
    // The futures form is the real one: buy opens to open, sell keeps the open/close choice.
    auto& qh = *screen->qhWtView;
    qh.setNtradeTypeSelected(2);
    qh.gpnumText->setText("3");
    screen->dealTradeFuncID(detailNode(6501));
    EXPECT_TRUE(onScreen(screen->qhWtView));
    EXPECT_EQ(qh.tag(), 0);
    EXPECT_EQ(qh.nmmfsSelected, 0u);
    EXPECT_EQ(qh.ntradeTypeSelected, 0u);
    EXPECT_EQ(qh.gpnumText->text(), "") << "cleaned";
    EXPECT_EQ(qh.frame().width(), 374);
    qh.setNtradeTypeSelected(1);
    screen->dealTradeFuncID(detailNode(6502));
    EXPECT_EQ(qh.tag(), 1);
    EXPECT_EQ(qh.nmmfsSelected, 1u);
    EXPECT_EQ(qh.ntradeTypeSelected, 1u);
}

TEST_F(RIvoduDetailViewTest, ListAndCancelRowsHandTheirGroupKindAndMode) {
    struct Case {
        int32_t id;
        int32_t group, kind;    // List q/t
        const char* title;      // the title after the list's appear calls ("" for the detailNode's name)
    };
    const Case lists[] = {
        {6004, 2, 10, ""},    {6005, 2, 6, ""},     {6405, 2, 6, ""},     {7000, 2, 6, "股份查询"}, {6007, 2, 11, ""},
        {6008, 2, 57, ""},    {6009, 2, 58, ""},    {6010, 2, 59, ""},    {6410, 2, 59, ""},  {6011, 2, 60, ""},
        {6411, 2, 60, ""},    {6012, 2, 61, ""},    {6013, 2, 128, ""},   {6014, 2, 140, ""}, {6026, 2, 187, ""},
        {6027, 2, 194, ""},   {6015, 3, 86, ""},    {6226, 3, 86, ""},    {7001, 2, 2, ""},   {6210, 3, 17, ""},
        {6211, 3, 21, ""},    {6212, 3, 19, ""},    {6213, 3, 20, ""},    {6214, 3, 90, ""},  {6215, 3, 156, ""},
        {6216, 3, 18, ""},    {6217, 3, 91, ""},    {6218, 3, 92, ""},    {6221, 3, 141, ""}, {6222, 3, 143, ""},
        {6223, 3, 144, ""},   {6224, 3, 145, ""},   {6306, 7, 85, ""},    {6308, 7, 73, ""},  {6309, 7, 76, ""},
        {6310, 7, 74, ""},    {6311, 7, 75, ""},    {6312, 7, 70, ""},    {6313, 7, 71, ""},  {6314, 7, 72, ""},
        {6324, 7, 118, "当日委托查询"}, {6325, 7, 119, "历史委托查询"}, {6326, 7, 120, "当日到期查询"},
        {6327, 7, 121, "未到期查询"}, {6328, 7, 122, "历史到期查询"}, {6407, 4, 32, ""}, {6408, 4, 57, ""},
        {6409, 4, 58, ""},    {6420, 4, 127, ""},   {6421, 4, 37, ""},    {6422, 4, 38, ""},  {6423, 4, 59, ""},
        {6504, 2, 103, ""},   {6613, 2, 105, ""},   {6614, 2, 106, ""},
        {6708, 8162, 8158, "非交易划转"}, {6709, 8162, 8159, "融资余额"}, {6710, 8162, 8160, "融券余额"},
        {6711, 8162, 8122, "标的证券"}, {6712, 8162, 8161, "综合信息"}, {6713, 8162, 8124, "利息费用"},
        {6714, 8162, 8128, "融资合约"}, {6715, 8162, 8129, "融券合约"}, {6716, 8162, 8181, "交割单"},
        {6717, 8162, 8182, "信用资产查询"}, {6718, 8162, 8183, "信用负债查询"}, {6719, 8162, 8184, "融资负债查询"},
        {6720, 8162, 8185, "融券负债查询"}, {6721, 8162, 8186, "融资负债明细查询"},
        {6722, 8162, 8187, "融券负债明细查询"}, {6723, 8162, 8188, "负债流水查询"},
        {6724, 8162, 8189, "担保品划转查询"}, {6725, 8162, 8190, "担保品查询"},
        {6728, 8162, 8192, "未平仓合约查询"}, {6729, 8162, 8193, "已平仓合约查询"},
    };
    auto& list = *screen->userInfoView;
    for (const auto& c : lists) {
        SCOPED_TRACE(c.id);
        main->names.clear();
        screen->dealTradeFuncID(detailNode(c.id, "名"));
        EXPECT_EQ(list.WTtag, c.group);
        EXPECT_EQ(list.tag(), c.kind);
        EXPECT_TRUE(list.m_bbusy || list.m_bfirstviewflag) << "the list starts its query";
        EXPECT_EQ(main->names.back(), *c.title ? c.title : "名");
        loop.runUntilIdle();
        list.stopanimate();
    }

    // The cancel list: its kind and mode flags set around its cleanscreen, then its query (the
    // request kind of the mode, plus the refresh mode).
    struct CancelCase {
        int32_t id;
        int32_t wttag;
        int16_t query;
    };
    const CancelCase cancels[] = {
        {6003, 0, 7},  {6727, 10, 8191}, {6304, 6, 76}, {6319, 11, 153}, {6403, 5, 7},  {6006, 0, 12},
        {6204, 1, 84}, {6207, 1, 87},     {6406, 8, 7},  {6413, 8, 7},    {6424, 8, 7},  {6503, 9, 7},
        {6506, 9, 12},
    };
    auto& cancel = *screen->wtCancelView;
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.id);
        const size_t before = trades->requests().size();
        screen->dealTradeFuncID(detailNode(c.id));
        loop.runUntilIdle();
        EXPECT_EQ(cancel.WTtag, c.wttag);
        ASSERT_GT(trades->requests().size(), before) << "the list starts its query";
        EXPECT_EQ(trades->requests().back().kind, c.query + 1004);
        EXPECT_EQ(trades->requests().back().window, cancel.windindex);
        EXPECT_EQ(cancel.bjjwtcdflag, c.id == 6207);
    }
    // Broker 111: the fund cancel list opens with today's-orders mode cleared again.
    hub->clientinfos->m_nQsbs = 111;
    screen->dealTradeFuncID(detailNode(6207));
    EXPECT_FALSE(cancel.m_bdrwtcx);
}

// 刷 asks for the open lists again with the funds line, under the line's 5-second guard.
TEST_F(RIvoduDetailViewTest, RefreshButtonAsksAgainForTheOpenListAndTheFundsLine) {
    auto windowsAsked = [&](size_t from) {
        std::vector<int32_t> windows;
        for (size_t i = from; i < trades->requests().size(); ++i) windows.push_back(trades->requests()[i].window);
        return windows;
    };
    for (int32_t id : {6003, 6005}) {
        SCOPED_TRACE(id);
        const std::shared_ptr<HostedTradeView> list =
            id == 6003 ? std::static_pointer_cast<HostedTradeView>(screen->wtCancelView) : screen->userInfoView;
        answerAll();
        screen->dealTradeFuncID(detailNode(id));
        loop.runUntilIdle();
        answerAll();  // the list shows once its first page is answered
        answerAll();
        ASSERT_TRUE(list->baddflag);
        loop.advance(6);
        size_t before = trades->requests().size();
        ui::test::tap(*screen->refButton);
        loop.runUntilIdle();
        const std::vector<int32_t> asked = windowsAsked(before);
        EXPECT_NE(std::find(asked.begin(), asked.end(), list->windindex), asked.end()) << "the open list asks again";
        EXPECT_NE(std::find(asked.begin(), asked.end(), screen->windindex), asked.end()) << "and the funds line";
        // Within 5 seconds a second tap asks for nothing.
        before = trades->requests().size();
        ui::test::tap(*screen->refButton);
        loop.runUntilIdle();
        EXPECT_EQ(trades->requests().size(), before);
    }
}

// A list asked for and then left for a form: its late answer fills it under the form, which stays
// in front until it closes.
TEST_F(RIvoduDetailViewTest, ALateListAnswerStaysUnderTheFormOpenedMeanwhile) {
    for (int32_t id : {6003, 6005}) {
        SCOPED_TRACE(id);
        const std::shared_ptr<HostedTradeView> list =
            id == 6003 ? std::static_pointer_cast<HostedTradeView>(screen->wtCancelView) : screen->userInfoView;
        answerAll();
        screen->dealTradeFuncID(detailNode(id));
        loop.runUntilIdle();
        screen->dealTradeFuncID(detailNode(6001));
        loop.runUntilIdle();
        answerAll();
        answerAll();
        const auto& views = screen->subviews();
        const auto at = [&](const ui::View* v) {
            return std::find_if(views.begin(), views.end(), [&](const auto& s) { return s.get() == v; }) - views.begin();
        };
        EXPECT_GT(at(screen->wtView.get()), at(list.get())) << "the order form stays in front";
        EXPECT_EQ(list->alpha(), 0);
        screen->showCell(64);
        loop.runUntilIdle();
        EXPECT_TRUE(list->baddflag);
        EXPECT_EQ(list->alpha(), 1) << "the filled list shows once the form closes";
    }
}

TEST_F(RIvoduDetailViewTest, UnlistedNumbersOpenNothingButLeaveTheTitleAndAnEmptyContentArea) {
    screen->dealTradeFuncID(detailNode(6001));
    for (int32_t id : {6020, 6025, 6219, 6220, 6320, 6323, 6404, 6412, 6419, 6505, 6602, 6610, 7003, 7200}) {
        SCOPED_TRACE(id);
        screen->dealTradeFuncID(detailNode(id, "无"));
        EXPECT_FALSE(shownView());
        EXPECT_EQ(main->names.back(), "无");
    }
}

TEST_F(RIvoduDetailViewTest, PrefillTakesOnlyASixCharacterNonIndexCodeTrimmed) {
    struct Case {
        std::string code;
        int32_t setcode;
        int32_t id;
        const char* filled;   // "" for no pre-fill
    };
    const Case cases[] = {
        {std::string("600000\0\0", 8), 1, 6001, "600000"}, {"00700", 2, 6001, ""}, {"000001", 1, 6001, ""} /* Shanghai index */,
        {"600000", 1, 6402, ""}, {"600000", 1, 6701, "600000"}, {"600000", 1, 6707, "600000"},
        {"600000", 1, 6502, "600000"},     {"600000", 1, 6416, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " " + std::to_string(c.id));
        screen->gpcode = c.code;
        screen->nsetcode = c.setcode;
        screen->wtView->gpcodeText->setText("");
        screen->dealTradeFuncID(detailNode(c.id));
        if (c.id == 6001) {
            // The A-share order form (real) takes the code into its code field.
            EXPECT_EQ(screen->wtView->gpcodeText->text(), c.filled);
            continue;
        }
        if (c.id == 6402) {
            // The Hong Kong order form (real) keeps only a code that can be a Hong Kong code.
            EXPECT_EQ(screen->hkWtView->gpcodeText->text(), c.filled);
            continue;
        }
        if (c.id == 6502) {
            EXPECT_EQ(screen->qhWtView->gpcodeText->text(), c.filled) << "the futures order form (real) too";
            continue;
        }
        if (c.id == 6416) {
            EXPECT_TRUE(onScreen(screen->hkBankView)) << "the Hong Kong transfer (real) has no code to take";
            continue;
        }
        if (c.id == 6701 || c.id == 6707) {
            const auto& field = c.id == 6701 ? screen->rzrqWtView->gpcodeText : screen->xydbpView->gpcodeText;
            EXPECT_EQ(field->text(), c.filled) << "the margin forms (real) too";
            continue;
        }
        ADD_FAILURE() << "no form checked for " << c.id;
    }
}

TEST_F(RIvoduDetailViewTest, ShowCellClosesTheViewItsNumberNames) {
    struct Case {
        int32_t open;     // the function that opens the view
        int32_t number;   // showCell:
    };
    const Case cases[] = {
        {6112, 14}, {6113, 15},  {6208, 52},  {6201, 53},  {6202, 63},
        {6203, 65}, {6206, 66},  {6209, 68},  {6205, 82},  {6415, 98},
        {6611, 104}, {6612, 107}, {6601, 108}, {6425, 133}, {6016, 139},
        {6416, 6416}, {7002, 7002}, {6701, 8144}, {6707, 8150}, {6726, 8174},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        if (c.open == 6415) accountType(1);
        screen->dealTradeFuncID(detailNode(c.open));
        HostedTradeView* v = shownView();
        ASSERT_TRUE(v);
        screen->showCell(c.number);
        EXPECT_FALSE(v->baddflag);
        EXPECT_NE(v->superview(), screen.get());
        EXPECT_GT(v->frame().origin.y, kH + 1000) << "parked below the screen";
        EXPECT_EQ(screen->userInfoView->alpha(), 1) << "undimmed";
    }
    // 64 closes the A-share order form, emptied.
    screen->dealTradeFuncID(detailNode(6001));
    screen->wtView->gpnumText->setText("100");
    screen->showCell(64);
    EXPECT_FALSE(screen->wtView->baddflag);
    EXPECT_NE(screen->wtView->superview(), screen.get());
    EXPECT_EQ(screen->wtView->gpnumText->text(), "");
    EXPECT_EQ(screen->userInfoView->alpha(), 1) << "undimmed";
    // A page asks for the quick transfer (198) or the risk assessment (209): the page slides away
    // and the function opens on the next turn of the main loop; 138 opens the questionnaire.
    screen->dealTradeFuncID(detailNode(7250));
    ASSERT_TRUE(screen->safariView->baddflag);
    screen->showCell(198);
    EXPECT_FALSE(screen->safariView->baddflag);
    EXPECT_NE(screen->bankView->superview(), screen.get());
    loop.runUntilIdle();
    EXPECT_EQ(screen->currNode->funcID, 6100);
    EXPECT_EQ(screen->bankView->superview(), screen.get());
    screen->dealTradeFuncID(detailNode(7250));
    screen->showCell(209);
    loop.runUntilIdle();
    EXPECT_EQ(screen->currNode->funcID, 7325);
    EXPECT_EQ(main->names.back(), "开始测评");
    EXPECT_TRUE(screen->safariView->baddflag);
    screen->showCell(138);
    EXPECT_TRUE(onScreen(screen->jjfxcp));
    EXPECT_EQ(screen->jjfxcp->frame(), cg::Rect(0, RIvoduDetailView::kFundsHeight, kContent, kH - RIvoduDetailView::kFundsHeight));

    // A form dims the buttons, funds line and page: 0.1 on a light grid background, else 0.3; the
    // lists go while it is shown.
    for (auto [colour, alpha] : {std::pair{_COLORREF{255, 255, 255, 1}, 0.1}, std::pair{_COLORREF{20, 20, 99, 1}, 0.3}}) {
        hub->clientinfos->colorcfg.GridBackColor = colour;
        screen->dealTradeFuncID(detailNode(6001));
        for (ui::View* v : {static_cast<ui::View*>(screen->menuButton.get()), static_cast<ui::View*>(screen->rmbzclabel.get()),
                            static_cast<ui::View*>(screen->safariView.get())})
            EXPECT_DOUBLE_EQ(v->alpha(), alpha);
        EXPECT_EQ(screen->userInfoView->alpha(), 0);
    }

    // An unknown number still takes every form off and undims.
    screen->dealTradeFuncID(detailNode(6002));
    screen->showCell(4711);
    EXPECT_FALSE(shownView());
    EXPECT_EQ(screen->zcButton->alpha(), 1);
}

// The numbers of the views the menu rows above do not open as stand-ins: the bank form (10, 11,
// 13), the IPO form (37), the order modify (40, slid), the Hong Kong password form (134) and the
// trade page (158, slid).
TEST_F(RIvoduDetailViewTest, ShowCellClosesTheBankIpoModifyPasswordAndPageViews) {
    auto gone = [&](const ui::View& v) { return v.superview() != screen.get() && v.frame().origin.y > kH + 1000; };
    for (int32_t number : {10, 11, 13}) {
        SCOPED_TRACE(number);
        screen->dealTradeFuncID(detailNode(6100));
        ASSERT_TRUE(screen->bankView->baddflag);
        screen->showCell(number);
        EXPECT_FALSE(screen->bankView->baddflag);
        EXPECT_TRUE(gone(*screen->bankView));
        EXPECT_EQ(screen->userInfoView->alpha(), 1) << "undimmed";
    }

    screen->ShowIpo("00700", false, 500, "W1");
    screen->showCell(37);
    EXPECT_TRUE(gone(*screen->hkIpoView));
    EXPECT_EQ(screen->hkIpoView->zqdmLable->text(), "") << "cleaned";

    screen->presentModifyView({"a", "b", "c"});
    screen->showCell(40);
    EXPECT_TRUE(gone(*screen->hkWtModify));
    EXPECT_EQ(screen->hkWtModify->gpcodeLabel->text(), "b") << "slides, not cleared";

    screen->dealTradeFuncID(detailNode(6426));
    ASSERT_EQ(screen->hkXgmmView->superview(), screen.get());
    screen->showCell(134);
    EXPECT_TRUE(gone(*screen->hkXgmmView));

    screen->dealTradeFuncID(detailNode(7250));
    ASSERT_TRUE(screen->safariView->baddflag);
    screen->showCell(158);
    EXPECT_FALSE(screen->safariView->baddflag);
    EXPECT_EQ(screen->safariView->superview(), screen.get()) << "a page keeps its state, parked out of sight";
    EXPECT_EQ(screen->userInfoView->alpha(), 1);
}

TEST_F(RIvoduDetailViewTest, FundProductAndBankGatesWaitForTheirListsThenOpen) {
    auto& ci = *hub->clientinfos;
    auto sentBy = [&](const std::shared_ptr<TradeListLoader>& loader) {
        std::vector<int16_t> kinds;
        for (const auto& r : trades->requests())
            if (r.window == loader->windindex) kinds.push_back(r.kind);
        return kinds;
    };
    // The fund lists, offered and not loaded: 6225/6226 and the fund pages switch to the fund tab
    // without waiting; a fund form waits for the three lists, then opens.
    ci.m_bKfsjjflag = true;
    screen->dealTradeFuncID(detailNode(6226));
    screen->dealTradeFuncID(detailNode(7301));
    EXPECT_EQ(screen->menu.tabSelectIndex, 1);
    EXPECT_TRUE(sentBy(screen->jjInfo).empty());
    screen->showCell(158);
    trades->script(21, TradeLinkDouble::table({426, 402, 403}, {{"01", "000001", "华夏成长"}}));
    trades->script(20, TradeLinkDouble::table({}, {}));
    trades->script(19, TradeLinkDouble::table({}, {}));
    screen->dealTradeFuncID(detailNode(6203, "基金申购"));
    EXPECT_EQ(screen->statusLabel->text(), "正在查询基金信息......");
    EXPECT_FALSE(shownView()) << "nothing opens while the list loads";
    loop.runUntilIdle();
    EXPECT_EQ(sentBy(screen->jjInfo), (std::vector<int16_t>{21, 20, 19}));
    EXPECT_EQ(screen->refreshView->alpha(), 0);
    ASSERT_TRUE(shownView());
    EXPECT_EQ(shownView(), screen->jjsgView.get());
    EXPECT_EQ(ci.jjinfos->njjnum, 1);
    // Loaded: the next fund form opens at once.
    screen->dealTradeFuncID(detailNode(6202));
    EXPECT_EQ(shownView(), screen->jjrgView.get());
    EXPECT_EQ(sentBy(screen->jjInfo).size(), 3u);

    // Product lists refused at every step: the screen stays as it was and asks again next time.
    ci.m_blcflag = true;
    for (int16_t kind : {72, 71, 70, 207}) trades->script(kind, TradeLinkDouble::failed("-1", "系统忙"));
    screen->dealTradeFuncID(detailNode(7201));
    loop.runUntilIdle();
    EXPECT_EQ(sentBy(screen->lcInfo), (std::vector<int16_t>{72, 71, 70, 207}));
    EXPECT_EQ(screen->refreshView->alpha(), 0);
    EXPECT_FALSE(screen->safariView->baddflag);
    EXPECT_TRUE(screen->lcInfo->IsNeedQuery());

    // The bank pages wait for the bank list, once per login; a failed list still opens its target.
    ci.yhxxs->bqueryyhflag = false;
    trades->script(3, TradeLinkDouble::table({}, {}));
    screen->dealTradeFuncID(detailNode(7206));
    EXPECT_EQ(screen->clickIndex, 5);
    EXPECT_EQ(screen->statusLabel->text(), "正在查询银行信息......");
    EXPECT_FALSE(screen->safariView->baddflag);
    loop.runUntilIdle();
    EXPECT_TRUE(screen->safariView->baddflag);
    EXPECT_EQ(screen->safariView->superview(), screen.get());
    screen->showCell(158);
    screen->dealTradeFuncID(detailNode(7206));
    EXPECT_TRUE(screen->safariView->baddflag);
    EXPECT_EQ(sentBy(screen->yhInfo).size(), 1u) << "loaded in this login";
    // The next login rebuilds the session state: the bank form waits for the list again.
    ci.yhxxs = std::make_shared<YhxxInfo>();
    trades->script(3, TradeLinkDouble::failed("-1", "系统忙"));
    screen->dealTradeFuncID(detailNode(6100));
    EXPECT_NE(screen->bankView->superview(), screen.get());
    loop.runUntilIdle();
    EXPECT_EQ(sentBy(screen->yhInfo).size(), 2u);
    EXPECT_EQ(screen->bankView->superview(), screen.get());
    EXPECT_EQ(screen->bankView->tag(), 10);

    // Multi-bank: a refused list says so; a delivered one opens the form.
    ci.multiyhxxs->bquerymultiyhflag = false;
    trades->script(116, TradeLinkDouble::failed("-1", "无多银行"));
    screen->dealTradeFuncID(detailNode(6112));
    loop.runUntilIdle();
    ASSERT_FALSE(screen->alerts.empty());
    EXPECT_EQ(screen->alerts.back(), "您没有多银行存管业务");
    EXPECT_FALSE(shownView());
    trades->script(116, TradeLinkDouble::table({}, {}));
    screen->dealTradeFuncID(detailNode(6112));
    loop.runUntilIdle();
    EXPECT_EQ(shownView(), screen->dzhzjzzView.get());
}

TEST_F(RIvoduDetailViewTest, BankEntriesOpenTransferBalanceAndQuery) {
    screen->dealTradeFuncID(detailNode(6100));
    EXPECT_EQ(screen->bankView->tag(), 10);
    EXPECT_TRUE(screen->bankView->m_bselzzfx);
    EXPECT_EQ(screen->bankView->superview(), screen.get());
    EXPECT_EQ(screen->bankView->frame().width(), 374);
    screen->dealTradeFuncID(detailNode(6101));
    EXPECT_EQ(screen->bankView->tag(), 13);
    EXPECT_FALSE(screen->bankView->m_bselzzfx);
    screen->dealTradeFuncID(detailNode(6102));
    EXPECT_EQ(screen->userInfoView->tag(), 15);
    EXPECT_NE(screen->bankView->superview(), screen.get());
    // A page asked for a transfer with an amount: the form gets it and the session forgets it.
    hub->clientinfos->strttlzzje = std::string("1000.00");
    screen->dealTradeFuncID(detailNode(6100));
    EXPECT_EQ(screen->bankView->tag(), 11);
    EXPECT_EQ(hub->clientinfos->strttlzzje.value_or("x"), "");
}

TEST_F(RIvoduDetailViewTest, HongKongCashAccountsGetAlertsForMarginFunctions) {
    accountType(0);
    screen->dealTradeFuncID(detailNode(6414));
    screen->dealTradeFuncID(detailNode(6415));
    ASSERT_EQ(screen->alerts.size(), 2u);
    EXPECT_EQ(screen->alerts[0], "本功能为孖展提供孖展相关信息查询\r现金账户请使用《资金明细查询》");
    EXPECT_EQ(screen->alerts[1], "本功能为孖展账户提供股票抵债率相关信息查询,请切换至孖展账户!");
    EXPECT_FALSE(shownView());
    accountType(1);
    screen->dealTradeFuncID(detailNode(6414));
    EXPECT_EQ(screen->userInfoView->tag(), 97);
    screen->dealTradeFuncID(detailNode(6415));
    EXPECT_EQ(shownView(), screen->hkStockDzl.get());
}

TEST_F(RIvoduDetailViewTest, SellFromAPositionFollowsTheSessionAndTheCode) {
    struct Case {
        bool gp, gg;
        const char* code;
        const char* form;     // "hk", "wt" or "" (nothing opens)
        const char* title;    // setName:, "" for none
        int bggt, bbg, bhgt;  // the Hong Kong form's flags (-1: not set)
    };
    const Case cases[] = {
        {true, false, "00700", "hk", "整手卖出", 1, -1, -1},
        {true, false, "600000", "wt", "卖出", -1, -1, -1},
        {false, true, "00700", "hk", "港股卖出", 0, 0, 0},
        {false, true, "600000", "hk", "沪股卖出", 0, 0, 1},
        {false, true, "900901", "hk", "B股卖出", 0, 1, 0},
        {false, true, "1234", "hk", "", -1, -1, -1},
        {false, false, "600000", "", "", -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + std::string(c.gp ? " A-share" : c.gg ? " HK" : " other"));
        hub->clientinfos->m_bgpflag = c.gp;
        hub->clientinfos->m_bggflag = c.gg;
        for (bool* f : {&screen->hkWtView->m_bggtflag, &screen->hkWtView->m_bbgflag, &screen->hkWtView->m_bhgtflag})
            *f = false;
        screen->hkWtView->bsdmmflag = false;
        main->names.clear();
        screen->showSell(c.code);
        if (!*c.form) {
            EXPECT_FALSE(onScreen(screen->hkWtView) || onScreen(screen->wtView));
            EXPECT_EQ(screen->userInfoView->alpha(), 1) << "nothing opens, nothing stays dimmed";
            continue;
        }
        if (std::string(c.form) == "wt") {
            // The A-share order form, on screen in the sell mode with the position's code.
            ASSERT_TRUE(onScreen(screen->wtView));
            EXPECT_EQ(screen->wtView->tag(), 1);
            EXPECT_EQ(screen->wtView->gpcodeText->text(), c.code);
            EXPECT_EQ(screen->wtView->frame().width(), 374);
            EXPECT_EQ(main->names, std::vector<std::string>{std::string("name:") + c.title});
            continue;
        }
        auto form = screen->hkWtView;
        ASSERT_TRUE(onScreen(form));
        EXPECT_EQ(form->tag(), 1);
        EXPECT_EQ(form->gpcodeText->text(), c.code);
        EXPECT_EQ(form->frame().width(), 374);
        EXPECT_EQ(main->names, c.title[0] ? std::vector<std::string>{std::string("name:") + c.title} : std::vector<std::string>{});
        EXPECT_EQ(form->m_bggtflag, c.bggt == 1);
        EXPECT_EQ(form->m_bbgflag, c.bbg == 1);
        EXPECT_EQ(form->m_bhgtflag, c.bhgt == 1);
        if (c.gg) {
            EXPECT_TRUE(form->bsdmmflag);
        }
    }
}

TEST_F(RIvoduDetailViewTest, FuturesCloseIpoModifyPlanEditAndFirstPasswordChange) {
    screen->gpcode = std::string("IF2412\0\0", 8);
    screen->showSellforQH("ignored", 1, 3, "A001");
    auto& qh = *screen->qhWtView;
    EXPECT_TRUE(onScreen(screen->qhWtView));
    EXPECT_EQ(qh.tag(), 1);
    EXPECT_EQ(qh.ntradeTypeSelected, 1u);
    EXPECT_EQ(qh.nmmfsSelected, 1u);
    EXPECT_EQ(qh.gpcodeText->text(), "IF2412") << "the query list's code, trimmed";
    EXPECT_EQ(qh.gpnumText->text(), "3");
    EXPECT_EQ(qh.gddmLabel->text(), "A001");

    // The IPO form is 580 wide in portrait, 712 in landscape, and other forms stay.
    for (auto [type, width] : {std::pair{1, 580.0}, std::pair{2, 712.0}}) {
        main->type = type;
        screen->ShowIpo("00700", type == 2, 500, "W1");
        EXPECT_EQ(screen->hkIpoView->frame().width(), width);
        EXPECT_EQ(screen->hkIpoView->frame().origin.x, (kW - width - 205) / 2);
    }
    EXPECT_TRUE(onScreen(screen->qhWtView)) << "the IPO form does not take the others off";
    // The change: its code, quantity and order number, and the offer asked at once.
    EXPECT_EQ(screen->hkIpoView->zqdmLable->text(), "00700");
    EXPECT_TRUE(screen->hkIpoView->m_bmodiflag);
    EXPECT_EQ(screen->hkIpoView->m_nsgsl, 500);
    EXPECT_EQ(screen->hkIpoView->m_wtbh, "W1");
    ASSERT_FALSE(trades->requestsOf(129).empty());
    EXPECT_EQ(trades->requestsOf(129).back().field("F140"), "00700");
    screen->userInfoView->setTag(38);
    screen->userInfoView->m_bfirstviewflag = false;
    screen->showCell(38);
    EXPECT_TRUE(screen->userInfoView->m_bfirstviewflag) << "closing after a change refreshes the list";

    // Modify: dismissing refreshes the cancel list before the form slides away.
    screen->presentModifyView({"a", "b", "c"});
    EXPECT_TRUE(onScreen(screen->hkWtModify));
    EXPECT_EQ(screen->hkWtModify->selectedgpInfo()[0], "a");
    size_t sent = trades->requests().size();
    screen->dismissModifyView();
    loop.runUntilIdle();
    EXPECT_GT(trades->requests().size(), sent) << "the cancel list asks again";
    EXPECT_EQ(screen->hkWtModify->gpcodeLabel->text(), "b") << "slides, not cleared";
    EXPECT_FALSE(screen->hkWtModify->baddflag);

    // Plan edit: a fund plan is (YES, NO); closing it refreshes the cancel list.
    screen->dozndtxg(true, {"000001", "基金", "20260101", "20261231", "20270101", "100", "8", "20251213", "W9", "L1"});
    EXPECT_TRUE(screen->zndtView->bjjzndt);
    EXPECT_FALSE(screen->zndtView->blczndt);
    EXPECT_TRUE(screen->zndtView->m_bxgzndt);
    EXPECT_EQ(screen->zndtView->jjdmText->text(), "000001");
    EXPECT_EQ(screen->zndtView->jjsgwtbh, "W9");
    EXPECT_EQ(screen->zndtView->jjsglsh, "L1");
    sent = trades->requests().size();
    screen->showCell(82);
    loop.runUntilIdle();
    EXPECT_GT(trades->requests().size(), sent);
    // A plan opened from the menu is no edit: closing it does not refresh.
    auto n = std::make_shared<TradeNode>();
    n->funcID = 6205;
    screen->dealTradeFuncID(n);
    loop.runUntilIdle();
    sent = trades->requests().size();
    screen->showCell(82);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requests().size(), sent);

    // The first Hong Kong login's password change: 580 wide, below the funds line, alone.
    screen->FirstXgmm();
    EXPECT_EQ(screen->hkXgmmView->superview(), screen.get());
    EXPECT_EQ(screen->hkXgmmView->frame().width(), 580);
    EXPECT_EQ(screen->hkXgmmView->frame().origin.y, RIvoduDetailView::kFundsHeight);
    EXPECT_EQ(screen->userInfoView->alpha(), 0);
}

// A form left for another function takes the keyboard with it and asks nothing later: the pledge
// ratio form, left with a code half typed for the deposit notice and then the password change, sent
// its query when the password field took the keyboard, and the refusal came up over that field.
TEST_F(RIvoduDetailViewTest, AFormLeftForAnotherFunctionHoldsNoKeyAndAsksNothingLater) {
    auto& ci = *hub->clientinfos;
    ci.m_bgpflag = false;
    ci.m_bggflag = true;
    accountType(1);
    usePangoMetrics();
    screen->dealTheFuncMenu();
    loop.runUntilIdle();
    const auto tapMenu = [&](const std::string& name) {
        app().updateViews();
        auto* row = ui::test::findOne(*screen->myTableView, ui::test::Query::byText(name));
        ASSERT_TRUE(row) << name;
        ui::test::tap(*row);
        loop.runUntilIdle();
        app().updateViews();
    };
    tapMenu("股票抵债率查询");
    auto& pledge = *screen->hkStockDzl;
    ASSERT_TRUE(onScreen(screen->hkStockDzl));
    ui::test::tap(*pledge.gpcodeText);
    ASSERT_TRUE(ui::test::type(*pledge.gpcodeText, "70"));

    tapMenu("存款通知");
    ASSERT_TRUE(onScreen(screen->hkYzckView));
    EXPECT_FALSE(pledge.gpcodeText->isFirstResponder()) << "a field off the screen takes no keys";
    tapMenu("修改密码");
    auto& password = *screen->hkXgmmView;
    ASSERT_EQ(password.superview(), screen.get());
    ui::test::tap(*password.fields[xgmm::OldLogin]);
    ASSERT_TRUE(password.fields[xgmm::OldLogin]->isFirstResponder());
    ui::test::type(*password.fields[xgmm::OldLogin], "602815");   // a password field takes the keys into its secret
    loop.advance(1);
    std::printf("PNG %s\n", ui::test::snapshot(*window, "form_left_behind_asks_nothing").c_str());

    EXPECT_TRUE(trades->requestsOf(RIvoduStockDYLViewHK::kQueryKind).empty()) << "the pledge form asked when left";
    EXPECT_EQ(ui::test::topAlert(), nullptr);
    EXPECT_EQ(password.typedCount(xgmm::OldLogin), 6u) << "every digit reached the password field";
}

TEST_F(RIvoduDetailViewTest, QueryShortcutsByIndex) {
    const std::pair<int, int> kinds[] = {{0, 6}, {1, 10}, {3, 11}, {4, 57}, {5, 58}, {6, 59}, {7, 60}, {8, 61}, {9, 2}};
    for (auto [index, kind] : kinds) {
        screen->OnGpCxClick(index);
        EXPECT_EQ(screen->userInfoView->tag(), kind) << index;
        EXPECT_EQ(screen->userInfoView->WTtag, 2);
    }
    screen->OnGpCxClick(2);
    EXPECT_EQ(screen->wtCancelView->WTtag, 0);
    EXPECT_TRUE(screen->wtCancelView->m_bdrwtcx);
    loop.runUntilIdle();
    const size_t sent = trades->requests().size();
    screen->OnGpCxClick(10);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requests().size(), sent) << "no query for an index without one";
}

// Long figures on the funds line: with the menu in sight and with it slid away, the strip pages
// through the line and every figure it names stands whole on one of its pages.
TEST_F(RIvoduDetailViewTest, EveryFigureOfTheFundsLineCanBeReached) {
    usePangoMetrics();
    auto& record = hub->clientinfos->stzjgf;
    record.bvalueflag = {true, false, false};
    screen->funds.m_bbzflag = true;
    const std::vector<std::string> names{"余额", "可用", "可取", "参考市值", "资产", "盈亏"};
    int step = 0;
    for (double scale : {1.0, 100.0, 1000.0, 100000.0})
    for (bool menuShown : {true, false}) {
        SCOPED_TRACE(std::string(menuShown ? "menu in sight, x" : "menu slid away, x") + std::to_string(int(scale)));
        record.ye[0] = 1234567.01 * scale;
        record.keyong[0] = 1234567.02 * scale;
        record.kqzj[0] = 1234567.03 * scale;
        record.zsz[0] = 987654.10 * scale;
        record.zzc[0] = 2222221.11 * scale;
        record.fdyk[0] = -12345.89 * scale;
        if (menuShown != screen->m_showMenuFlag) {
            loop.advance(1);
            screen->dealThemenu();
            loop.advance(1);
        }
        screen->setFrame(screen->frame());   // laid out with the measuring metrics
        screen->funds.redraw();
        app().updateViews();
        auto& strip = *screen->rmbzclabel;
        const ui::Label& label = *screen->subzclabel;
        const std::string text = label.text();
        const auto width = [&](const std::string& t) { return ui::sizeWithFont(t, label.font()).width; };
        ASSERT_LE(width(text), label.frame().width()) << "the label holds the whole line";
        std::set<std::string> seen;
        for (int page = 0; page < 8; ++page) {
            const double from = strip.contentOffset().x, to = from + strip.bounds().width();
            for (const std::string& name : names) {
                const size_t at = text.find(name + " ");
                ASSERT_NE(at, std::string::npos) << name;
                const size_t end = std::min(text.find(' ', at + name.size() + 1), text.size());
                const double left = label.frame().minX() + width(text.substr(0, at)),
                             right = label.frame().minX() + width(text.substr(0, end));
                if (left >= from - 0.5 && right <= to + 0.5) seen.insert(name);
            }
            ui::test::snapshot(*screen, "funds_line_" + std::to_string(step) + "_" + std::to_string(page));
            ui::test::drag(strip, {to - 20, 18}, {from + 20, 18});
            loop.advance(1);
            if (strip.contentOffset().x <= from) break;
        }
        for (const std::string& name : names) EXPECT_TRUE(seen.count(name)) << name << " never stands whole: " << text;
        strip.setContentOffset({0, 0});
        ++step;
    }
}

TEST_F(RIvoduDetailViewTest, LockUnlockAndLogout) {
    auto n = std::make_shared<TradeNode>();
    n->funcID = 6002;
    screen->dealTradeFuncID(n);
    ASSERT_TRUE(onScreen(screen->wtView));
    // Locking takes the form off and shows the lock in front; without the lock it goes to the back.
    hub->clientinfos->m_blocking = true;
    screen->showlockscreen();
    EXPECT_FALSE(onScreen(screen->wtView));
    EXPECT_EQ(screen->m_lockscreen->alpha(), 1);
    EXPECT_EQ(screen->subviews().back(), screen->m_lockscreen);
    hub->clientinfos->m_blocking = false;
    screen->showlockscreen();
    EXPECT_EQ(screen->subviews().front(), screen->m_lockscreen);

    // Unlocking before any list opens the stock menu's positions list; later it opens nothing.
    auto fresh = RIvoduDetailView::make(cg::Rect(0, 0, kW, kH), hub);
    fresh->unlockscreen();
    EXPECT_EQ(fresh->m_lockscreen->alpha(), 0);
    EXPECT_EQ(fresh->userInfoView->tag(), 6);
    EXPECT_EQ(fresh->userInfoView->WTtag, 2);
    EXPECT_EQ(fresh->menu.tabSelectIndex, 0);
    loop.runUntilIdle();
    const size_t sent = trades->requests().size();
    fresh->unlockscreen();
    loop.runUntilIdle();
    EXPECT_EQ(trades->requests().size(), sent) << "the second unlock opens nothing";

    // Logout: the stock tab again, forms off, the funds line empty, the views keep their indexes.
    const int32_t index = screen->wtView->windindex;
    n->funcID = 6203;
    screen->dealTradeFuncID(n);
    EXPECT_TRUE(screen->jjFlag);
    screen->subzclabel->setText("余额 1.00");
    screen->safariView->WebView->loadHTMLString("<p>88000001</p>");
    screen->cleandata();
    EXPECT_EQ(screen->safariView->WebView->displayedText(), "") << "the account's web page is closed";
    EXPECT_TRUE(screen->gpFlag);
    EXPECT_FALSE(screen->jjFlag);
    EXPECT_FALSE(screen->currNode);
    EXPECT_EQ(screen->subzclabel->text(), "");
    EXPECT_FALSE(onScreen(screen->jjsgView));
    EXPECT_TRUE(screen->jjkhView->m_pjjgsdm.expired()) << "the opening form forgets its company";
    screen->xytpView->tpdmtext->setText("600000");
    screen->cleandata();
    EXPECT_EQ(screen->xytpView->tpdmtext->text(), "") << "the vote is emptied";
    EXPECT_EQ(screen->wtView->windindex, index);
}

// The fund rows open the real fund forms in the mode of their function, on their rectangle.
// The secondary forms: the questionnaire on the content area, the others in the form rectangle.
TEST_F(RIvoduDetailViewTest, SecondaryRowsOpenTheirForms) {
    struct Case {
        int32_t id;
        HostedTradeView* view;
        double width;
    };
    const Case cases[] = {
        {6016, screen->jjfxcp.get(), kContent}, {6225, screen->jjfxcp.get(), kContent},
        {7002, screen->passwordView.get(), 374}, {6601, screen->etfWTView.get(), 374},
        {6726, screen->xytpView.get(), 374}, {6611, screen->dtlpView.get(), 374},
        {6612, screen->lptbView.get(), 374},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        screen->dealTradeFuncID(detailNode(c.id));
        ASSERT_EQ(shownView(), c.view);
        EXPECT_EQ(c.view->frame().width(), c.width);
        EXPECT_EQ(c.view->frame().origin.x, (kContent - c.width) / 2);
        EXPECT_EQ(c.view->frame().origin.y, RIvoduDetailView::kFundsHeight);
    }
    EXPECT_EQ(screen->xytpView->tag(), 8174);
    // The token switch asks for the token's state as it appears (the synchronisation asks nothing).
    EXPECT_EQ(trades->requestsOf(ETdtlpView::kStatusPage).size(), 1u);
    EXPECT_TRUE(trades->requestsOf(ETlptbView::kKind).empty());
}

TEST_F(RIvoduDetailViewTest, FundRowsOpenTheirFormInItsMode) {
    struct Case {
        int32_t id;
        HostedTradeView* view;
        std::string title;
        double width;
    };
    const Case cases[] = {
        {6202, screen->jjrgView.get(), "基金认购", 374},          {6302, screen->jjrgView.get(), "参与理财", 374},
        {6315, screen->jjrgView.get(), "现金增值计划签约", 374},  {6317, screen->jjrgView.get(), "现金增值计划修改", 374},
        {6318, screen->jjrgView.get(), "预约取款", 374},          {6203, screen->jjsgView.get(), "基金申购", 374},
        {6205, screen->zndtView.get(), "定期定额开通", 374},      {6305, screen->zndtView.get(), "理财定额开通", 374},
        {6206, screen->jjshView.get(), "基金赎回", 374},          {6303, screen->jjshView.get(), "退出理财", 374},
        {6316, screen->jjshView.get(), "现金增值计划解约", 374},  {6208, screen->jjzhView.get(), "基金转换", 374},
        {6209, screen->jjdivView.get(), "基金分红设置", 374},     {6307, screen->jjdivView.get(), "理财分红设置", 374},
        {6201, screen->jjkhView.get(), "", 580},                  {6301, screen->jjkhView.get(), "", 580},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        screen->dealTradeFuncID(detailNode(c.id));
        ASSERT_EQ(shownView(), c.view);
        if (auto* form = dynamic_cast<FundForm*>(c.view)) {
            EXPECT_EQ(form->title(), c.title);
        }
        EXPECT_EQ(c.view->frame().width(), c.width);
        EXPECT_EQ(c.view->frame().origin.x, (kContent - c.width) / 2);
        EXPECT_EQ(c.view->frame().origin.y, RIvoduDetailView::kFundsHeight);
        EXPECT_EQ(screen->userInfoView->alpha(), 0);
    }
    EXPECT_TRUE(screen->jjkhView->blckh) << "6301 opens the product account opening";
    // The cash modes come with the product flag; a later fund row clears the cash flags.
    screen->dealTradeFuncID(detailNode(6316));
    EXPECT_TRUE(screen->jjshView->bcpjyflag);
    EXPECT_TRUE(screen->jjshView->btclc);
    screen->dealTradeFuncID(detailNode(6206));
    EXPECT_FALSE(screen->jjshView->bcpjyflag);
    EXPECT_FALSE(screen->jjshView->btclc);
    screen->dealTradeFuncID(detailNode(6318));
    screen->dealTradeFuncID(detailNode(6202));
    EXPECT_EQ(screen->jjrgView->mode(), fundtable::RgMode::Fund);
}

}  // namespace
