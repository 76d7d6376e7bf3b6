// The full-width trade screen's pre-filled openers (sell from a position by session and code, the
// futures close, the IPO form, the order modify, the plan edit, the first Hong Kong password
// change, the query shortcuts) and its lock, unlock and logout.
#include <gtest/gtest.h>

#include "Classes/Net/EGetData.h"
#include "Classes/Trade/Main/RIvoduDetailView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/ScreenFixture.h"

namespace {

struct Main : DataVADDelegate, buttonNameModifyDelegate {
    int32_t type = 1;
    std::vector<std::string> names;
    int32_t GetMainScreenType() const override { return type; }
    void setName(const std::string& n) override { names.push_back(n); }
    void setPage(const std::string&) override {}
};

constexpr double kW = 1024, kH = 700;

class OpenersTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The shipped trade function file: a stock, a fund and a product tab.
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
        auto& ci = *hub->clientinfos;
        ci.m_bgpflag = true;
        ci.m_bggflag = ci.m_bxyjyflag = false;
        screen = RIvoduDetailView::make(cg::Rect(0, 0, kW, kH), hub);
        screen->myDelegate = main;
        screen->nameDelegate = main;
        screen->dealTheFuncMenu();
        window->addSubview(screen);
        loop.runUntilIdle();
    }
    bool onScreen(const std::shared_ptr<TradeStandIn>& v) { return v->baddflag && v->superview() == screen.get(); }
    std::shared_ptr<Main> main = std::make_shared<Main>();
    std::shared_ptr<RIvoduDetailView> screen;
};

TEST_F(OpenersTest, SellFromAPositionFollowsTheSessionAndTheCode) {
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
        screen->hkWtView->values.clear();
        main->names.clear();
        screen->showSell(c.code);
        auto form = std::string(c.form) == "hk" ? screen->hkWtView : screen->wtView;
        if (!*c.form) {
            EXPECT_FALSE(onScreen(screen->hkWtView) || onScreen(screen->wtView));
            continue;
        }
        ASSERT_TRUE(onScreen(form));
        EXPECT_EQ(form->tag(), 1);
        EXPECT_EQ(form->gpcode, c.code);
        EXPECT_EQ(form->frame().width(), 374);
        EXPECT_EQ(main->names, c.title[0] ? std::vector<std::string>{c.title} : std::vector<std::string>{});
        auto flag = [&](const char* name) { return form->values.count(name) ? form->value(name) : -1; };
        EXPECT_EQ(flag("setM_bggtflag"), c.bggt);
        EXPECT_EQ(flag("setM_bbgflag"), c.bbg);
        EXPECT_EQ(flag("setM_bhgtflag"), c.bhgt);
        if (c.gg) {
            EXPECT_EQ(flag("setBsdmmflag"), 1);
        }
    }
}

TEST_F(OpenersTest, FuturesCloseIpoModifyPlanEditAndFirstPasswordChange) {
    screen->gpcode = std::string("IF2412\0\0", 8);
    screen->showSellforQH("ignored", 1, 3, "A001");
    auto& qh = *screen->qhWtView;
    EXPECT_TRUE(onScreen(screen->qhWtView));
    EXPECT_EQ(qh.tag(), 1);
    EXPECT_EQ(qh.value("setNtradeTypeSelected"), 1);
    EXPECT_EQ(qh.gpcode, "IF2412") << "the query list's code, trimmed";
    EXPECT_TRUE(qh.called("gpnumText:3"));
    EXPECT_TRUE(qh.called("gddmLabel:A001"));

    // The IPO form is 580 wide in portrait, 712 in landscape, and other forms stay.
    for (auto [type, width] : {std::pair{1, 580.0}, std::pair{2, 712.0}}) {
        main->type = type;
        screen->ShowIpo("00700", type == 2, 500, "W1");
        EXPECT_EQ(screen->hkIpoView->frame().width(), width);
        EXPECT_EQ(screen->hkIpoView->frame().origin.x, (kW - width - 205) / 2);
    }
    EXPECT_TRUE(onScreen(screen->qhWtView)) << "the IPO form does not take the others off";
    EXPECT_TRUE(screen->hkIpoView->called("SetZqdm:00700"));
    EXPECT_TRUE(screen->hkIpoView->called("SetModiInfo:00700:W1"));
    EXPECT_EQ(screen->hkIpoView->value("setM_nsgsl"), 500);
    screen->showCell(38);
    EXPECT_TRUE(screen->userInfoView->called("onviewDidAppear")) << "closing after a change refreshes the list";

    // Modify: dismissing refreshes the cancel list before the form slides away.
    screen->presentModifyView({"a", "b", "c"});
    EXPECT_TRUE(onScreen(screen->hkWtModify));
    EXPECT_TRUE(screen->hkWtModify->called("selectedgpInfo:3"));
    screen->wtCancelView->clearCalls();
    screen->hkWtModify->clearCalls();
    screen->dismissModifyView();
    EXPECT_TRUE(screen->wtCancelView->called("refreshpage"));
    EXPECT_FALSE(screen->hkWtModify->called("cleanscreen")) << "slides, not cleared";
    EXPECT_FALSE(screen->hkWtModify->baddflag);

    // Plan edit: a fund plan is (YES, NO); closing it refreshes the cancel list.
    screen->dozndtxg(true, {"000001", "基金", "20260101", "20261231", "20270101", "100", "8", "20251213", "W9", "L1"});
    EXPECT_TRUE(screen->zndtView->called("ResetJjgs:withlcflag:1:0"));
    EXPECT_TRUE(screen->zndtView->called("SetXgInfo:000001:基金:20260101:20261231:20270101:100:8:20251213:W9:L1"));
    screen->wtCancelView->clearCalls();
    screen->showCell(82);
    EXPECT_TRUE(screen->wtCancelView->called("refreshpage"));
    // A plan opened from the menu is no edit: closing it does not refresh.
    auto n = std::make_shared<TradeNode>();
    n->funcID = 6205;
    screen->jjInfo->need = false;
    screen->dealTradeFuncID(n);
    screen->wtCancelView->clearCalls();
    screen->showCell(82);
    EXPECT_FALSE(screen->wtCancelView->called("refreshpage"));

    // The first Hong Kong login's password change: not dimmed, 580 wide.
    screen->FirstXgmm();
    EXPECT_EQ(screen->hkXgmmView->superview(), screen.get());
    EXPECT_EQ(screen->hkXgmmView->frame().width(), 580);
    EXPECT_EQ(screen->userInfoView->alpha(), 1);
}

TEST_F(OpenersTest, QueryShortcutsByIndex) {
    const std::pair<int, int> kinds[] = {{0, 6}, {1, 10}, {3, 11}, {4, 57}, {5, 58}, {6, 59}, {7, 60}, {8, 61}, {9, 2}};
    for (auto [index, kind] : kinds) {
        screen->OnGpCxClick(index);
        EXPECT_EQ(screen->userInfoView->tag(), kind) << index;
        EXPECT_EQ(screen->userInfoView->value("setWTtag"), 2);
    }
    screen->OnGpCxClick(2);
    EXPECT_EQ(screen->wtCancelView->value("setWTtag"), 0);
    EXPECT_EQ(screen->wtCancelView->value("setM_bdrwtcx"), 1);
    screen->userInfoView->clearCalls();
    screen->OnGpCxClick(10);
    EXPECT_FALSE(screen->userInfoView->called("onviewWillAppear"));
}

TEST_F(OpenersTest, LockUnlockAndLogout) {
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

    // Unlocking before any tab change opens the positions list; later it opens nothing.
    auto fresh = RIvoduDetailView::make(cg::Rect(0, 0, kW, kH), hub);
    fresh->unlockscreen();
    EXPECT_EQ(fresh->m_lockscreen->alpha(), 0);
    EXPECT_EQ(fresh->userInfoView->tag(), 6);
    EXPECT_EQ(fresh->userInfoView->value("setWTtag"), 2);
    EXPECT_FALSE(fresh->m_bfirstenterflag);
    fresh->userInfoView->clearCalls();
    fresh->unlockscreen();
    EXPECT_FALSE(fresh->userInfoView->called("onviewWillAppear"));

    // Logout: the stock tab again, forms off, the funds line empty, the views keep their indexes.
    const int32_t index = screen->wtView->windindex;
    screen->jjInfo->need = false;
    n->funcID = 6203;
    screen->dealTradeFuncID(n);
    EXPECT_TRUE(screen->jjFlag);
    screen->subzclabel->setText("余额 1.00");
    screen->cleandata();
    EXPECT_TRUE(screen->gpFlag);
    EXPECT_FALSE(screen->jjFlag);
    EXPECT_FALSE(screen->currNode);
    EXPECT_EQ(screen->subzclabel->text(), "");
    EXPECT_FALSE(onScreen(screen->jjsgView));
    EXPECT_TRUE(screen->jjkhView->called("cleandata"));
    EXPECT_TRUE(screen->xytpView->called("cleanscreen"));
    EXPECT_EQ(screen->wtView->windindex, index);
}

}  // namespace
