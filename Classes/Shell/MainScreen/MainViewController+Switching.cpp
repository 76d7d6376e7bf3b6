// Screen switching, the top-bar buttons and detail pages, and the ticker's two states.

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Info/ShowPaomaDetailController.h"
#include "Classes/Shell/MainScreen/MainViewController.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLRequest.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Font.h"

namespace {


// The pages of screens 7 and 11 are the broker's; the settings name them.
std::string pageAddress(const char* setting) { return sys::Settings::shared().text(setting, ""); }

}  // namespace

// ---- switching ----

void MainViewController::funcItemClick(int32_t n) {
    // A tab tap runs in this order: the prev/next buttons are set for the requested screen, then
    // the index changes, the old panes go and the new ones come. ShowPreNextBut2() gets n because
    // m_funcIndex still names the old screen here, and ShowPreNextBut() would read that one.
    markTradeActivity();
    RemoveAAStock();
    ShowPreNextBut2(n);
    bool presented = false;
    // stockLabel and hsBtn take turns: one gets alpha 1 and the other 0, so a screen shows either
    // a plain title or a button with its name.
    auto titles = [this](bool labelShown) {
        stockLabel->setAlpha(labelShown ? 1 : 0);
        hsBtn->setAlpha(labelShown ? 0 : 1);
    };
    // The index has to change first, because showTheView() picks what to build from m_funcIndex.
    // clearAllView() has to run before showTheView(), or it would take the new panes out again.
    auto switchTo = [this](int32_t i) {
        m_funcIndex = i;
        clearAllView();
        showTheView();
    };
    switch (n) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 8:
    case 12:
    case 3:
        // Of the screens sharing this branch, only 3 has a plain title. The others show hsBtn,
        // which clickBtn(6) uses to open the sort settings or to switch the watch list's edit
        // mode.
        titles(n == 3);
        switchTo(n);
        // In portrait the list lives in a popover and showTheView() loads no list data, so
        // showListPopover() asks for it. It also ends with BringViews(), and presented then skips
        // the ticker pass at the end.
        if (m_screenType == 1) {
            showListPopover(n);
            presented = true;
        }
        break;
    case 2:
        titles(true);
        // m_bbkflag is true while the sector page stands in front of the quote. It must be set
        // before the DoPaomaview() at the end, which reads it to keep the ticker button hidden
        // over the sectors.
        m_funcIndex = 2;
        clearAllView();
        m_bbkflag = true;
        showTheView();
        gpExtendBtn->setAlpha(0);
        MineBtn->setAlpha(0);
        gpExtendBtn->setFrame(cg::Rect());
        break;
    case 6: {
        if (!m_eGetData || !m_eGetData->tradeLoginFlag) {
            // The login opens over the (empty) trade screen the person asked for, not over the
            // screen the tab left, which a cancelled login shows again. In portrait the trade
            // screen is a pop-over of its own, so the screen behind stays.
            if (m_funcIndex != 6) m_bakIndex = m_funcIndex;
            // A second tap while screen 6 already shows changes neither the remembered index nor
            // the panes. In portrait m_funcIndex is left on the old screen too, because only the
            // login is put up.
            if (m_screenType == 2 && m_funcIndex != 6) {
                titles(true);
                switchTo(6);
            }
            popThrIvoduView(6, std::nullopt, 0, 0);
            break;
        }
        titles(true);
        // With both flags set loginXgmm() replaces the switch, so m_funcIndex keeps its old value
        // here. dealThrIvoduDetailFunc() tests the same pair and answers with an alert asking for
        // a new trade password, so the two conditions belong together.
        const ClientInfo& ci = screen::client(m_eGetData.get());
        if (ci.bfirstloginflag && ci.m_bggflag)
            loginXgmm();
        else
            switchTo(6);
        if (m_screenType == 1) {
            showListPopover(6);
            presented = true;
        }
        break;
    }
    case 7:
    case 11:
        titles(true);
        switchTo(n);
        break;
    case 9:
        // Screens 9 and 10 ignore a tap on their own tab. Without the test clearAllView() would
        // close 财富's plan page and showTheView() would load it again. Screens 7 and 11 have no
        // such test, so tapping them again does reload.
        if (m_funcIndex != 9) {
            titles(true);
            switchTo(9);
        }
        break;
    case 10:
        if (m_funcIndex != 10) {
            titles(true);
            switchTo(10);
        }
        BringViews();
        // Leaving here skips the ticker pass below; screen 10 only has its views raised by
        // BringViews().
        return;
    default:
        break;
    }
    // This passes the ticker's present state back in, so nothing is switched on or off: a height
    // of 31 gives true and 0 gives false. The call is made for its layout, which fits the frames
    // and the ticker button to the screen just built.
    if (!presented) DoPaomaview(m_currPaomaHeight > 0);
}

cg::Size MainViewController::listSize(const ui::View& v, double extra) const {
    // The width is the list's own. Only the height grows, by the common offset and by extra, which
    // is 0 except for the information list.
    return cg::Size{v.frame().size.width, v.frame().size.height + m_flistpopoffset + extra};
}

void MainViewController::showListPopover(int32_t n) {
    auto& page = *showlist->aViewController();
    showlist->closeEditing();
    double extra = 0;
    // sortView is the answer for the ranking screens in the default branch, and the other cases
    // replace it. Whichever list is chosen also sets the size of the popover at the end.
    ui::View* list = sortView.get();
    switch (n) {
    case 0:
        page.setTitle("");
        showlist->dealTheView(ShowListViewController::kWatchList);
        vadView->refreshVADData(true);
        list = vadView.get();
        break;
    case 3:
        page.setTitle("资讯中心");
        showlist->dealTheView(ShowListViewController::kInfo);
        infoView->getInfoData();
        list = infoView.get();
        extra = m_finfooffset;
        break;
    case 6:
        page.setTitle("交易");
        showlist->dealTheView(ShowListViewController::kTrade);
        refreshTradePanel();
        list = tradeView.get();
        break;
    default:
        page.setTitle("");
        showlist->dealTheView(ShowListViewController::kRanking);
        // For 4, 5 and 8 these are the same calls and flags that showTheView() makes in landscape.
        // Change both places together, or a ranking will differ between the two orientations.
        if (n == 1) sortView->getDefaultSortData2(true, false, false);
        else if (n == 4) sortView->getDefaultSortData2(true, false, true);
        else if (n == 5) sortView->getDefaultSortData2(true, true, false);
        else if (n == 8) sortView->getDefaultSortData3();
        else sortView->getSortData(true);
        break;
    }
    listPopover->setPopoverContentSize(listSize(*list, extra));
    listPopover->presentFromRect(F10Btn->frame(), view().get(), ui::ArrowAny, true);
    BringViews();
}

void MainViewController::refreshTradePanel() {
    // While the session is locked the lock screen takes the place of the refresh, so no funds are
    // asked for. unlockscreen() makes up for that once the password has been accepted.
    if (screen::client(m_eGetData.get()).m_blocking) {
        tradeView->showlockscreen();
        return;
    }
    tradeView->cancelButtonClick();
    tradeView->showUserInfo();
    tradeView->refreshGFCXFunc();
    tradeView->showrmbzc();
}

void MainViewController::clearAllView() {
    // Takes the panes out so that showTheView() or dealGpDetail() can build from nothing.
    // hqDetailView and tradeDetailView are not removed but parked at x = W, just past the right
    // edge in landscape, and their flags are cleared with them. A caller that needs to know which
    // page was open must read the flags before calling this.
    const double W = m_nscreenwidth, T = m_ntoptoolbarheight, HL = landscapeHeight();
    if (hqView->textShowFlag) hqView->hideTextView();
    hqView->removeFromSuperview();
    vadView->baddflag = false;
    vadView->removeFromSuperview();
    vadView->cancelQHRefresh();
    sortView->removeFromSuperview();
    sortView->cancelQHRefresh();
    // The broker's site, the foreign quotes page and 财富's plan page load anew whenever their tab
    // shows, so the page a person leaves is never shown again: it goes now, not at the engine's
    // release of hidden pages, and with it the picture the engine keeps of a hidden page for ten
    // more seconds (megabytes in this process) and the page in the web process. A load still under
    // way ends with it, and so do its loading sign and the indicator. (财富's right pane loads once
    // and keeps its page.)
    for (ui::WebView* web : {webViews.get(), wealthView->webView.get()}) {
        if (!web->isDescendantOf(view().get())) continue;
        // Read before closePage(), since closing ends the load and the answer would be lost.
        const bool loading = web->isLoading();
        web->closePage();
        m_webPanes.finished(*web);
        // The indicator is switched off only when the closed page was itself loading, so closing a
        // page that had finished leaves it alone.
        if (loading) ui::Application::shared().networkActivityIndicatorVisible = false;
    }
    for (const ui::ViewRef& v : std::initializer_list<ui::ViewRef>{infoView, tradeView, webViews, aastockview, bkView,
                                                                    wealthView, wealthTextView, serviceView,
                                                                    serviceTextView})
        v->removeFromSuperview();
    if (m_detailShowFlag) {
        hqDetailView->setFrame(cg::Rect(W, T, W, HL));
        m_detailShowFlag = false;
        hqDetailView->clearSortLabel();
    }
    // Leaving the full-width quote gives hqView back its narrower frame beside the list column and
    // drops the full-screen flag, so the next screen does not inherit the wide layout.
    if (m_gpDetailShowFlag) {
        hqView->SetFullScreenFlag(false);
        hqView->setFrame(cg::Rect(0, T, W - kListWidth, HL), 1);
        paomaButton->setFrame(paomaButtonFrame());
        m_gpDetailShowFlag = false;
    }
    if (hqView->fullTextFlag) hqView->hideFullTextView();
    if (m_tradeDetailShowFlag) {
        tradeDetailView->setFrame(cg::Rect(W, T, W, HL));
        m_tradeDetailShowFlag = false;
    }
}

void MainViewController::showTheView() {
    // Both sizes are named for landscape, so in portrait the screen is Hs wide. On a 1024 by 768
    // screen, W is 1024 and Hs is 768, and a portrait pane spans 768. The last argument of
    // setFrame() goes with the orientation: 0 for portrait, 1 for landscape.
    const double W = m_nscreenwidth, Hs = m_nscreenheight, T = m_ntoptoolbarheight;
    if (m_macheineType == 1) {
        hqView->setFrame(cg::Rect(0, T, Hs, portraitHeight()), 0);
        bkView->setFrame(cg::Rect(0, T, Hs, portraitHeight()), 0);
    } else {
        hqView->setFrame(cg::Rect(0, T, W - kListWidth, landscapeHeight()), 1);
        bkView->setFrame(cg::Rect(0, T, W - kListWidth, landscapeHeight()), 1);
    }
    paomaButton->setFrame(paomaButtonFrame());
    const bool landscape = m_screenType == 2;
    // addSubview() alone does not promise the top place to a view that is already there, so the
    // view is raised as well. The list has to end up above the quote that was added before it.
    auto front = [this](const ui::ViewRef& v) {
        view()->addSubview(v);
        view()->bringSubviewToFront(v.get());
    };
    // Shared by the ranking screens: the quote goes in first and the ranking list above it. The
    // short name given to F10Btn lasts only in portrait, since the end of showTheView() writes
    // "F10" over it in landscape.
    auto ranking = [&](const char* label, const char* shortName) {
        stockLabel->setText(label);
        hsBtn->setTitle(shortName);
        F10Btn->setTitle(shortName);
        view()->addSubview(hqView);
        front(sortView);
    };
    switch (m_funcIndex) {
    case 0:
        stockLabel->setText("自选");
        // Edit mode can outlast a change of screen, so the text is taken from beditmode and not
        // fixed. dealTheName() and detailBtnClick() use the same rule.
        hsBtn->setTitle(vadView->beditmode ? "完成编辑" : "编辑自选");
        F10Btn->setTitle("自选");
        view()->addSubview(hqView);
        // baddflag is true while the watch list is the page on show. clearAllView() clears it, and
        // so does opening the detail page over the list.
        vadView->baddflag = true;
        front(vadView);
        // Entering the watch list drops the sort chosen earlier. Both values must be reset before
        // the refresh, and detailBtnClick() later hands them to the detail grid.
        vadView->sortType = -1;
        vadView->coltType = -1;
        if (landscape) vadView->refreshVADData(true);
        break;
    case 1:
        ranking("综合排名", "排名");
        if (landscape) sortView->getDefaultSortData(true);
        break;
    case 2:
        stockLabel->setText("板块");
        F10Btn->setTitle("板块");
        hqView->removeFromSuperview();
        view()->addSubview(bkView);
        // The sector page borrows the ranking list for its right side, in landscape only. In
        // portrait the sectors stand alone, and clickBtn(1) offers no list popover for this
        // screen.
        if (m_screenType != 1) view()->addSubview(sortView);
        bkView->GetZhbk();
        if (landscape) sortView->getDefaultSortData(true);
        break;
    case 3:
        stockLabel->setText("资讯中心");
        F10Btn->setTitle("资讯");
        view()->addSubview(hqView);
        infoView->removeFromSuperview();
        view()->addSubview(infoView);
        view()->bringSubviewToFront(hqView.get());
        view()->bringSubviewToFront(infoView.get());
        if (landscape) infoView->getInfoData();
        break;
    case 4:
        ranking("期货排名", "期货");
        if (landscape) sortView->getDefaultSortData2(true, false, true);
        break;
    case 5:
        ranking("港股排名", "港股");
        if (landscape) sortView->getDefaultSortData2(true, true, false);
        break;
    case 6:
        stockLabel->setText("");
        F10Btn->setTitle("交易");
        view()->addSubview(hqView);
        tradeView->viewbackalpha(false);
        front(tradeView);
        // Logged out, the trade screen stands behind the login and asks the broker nothing.
        if (landscape && m_eGetData && m_eGetData->tradeLoginFlag) {
            // refreshTradePanel() decides by itself between the lock screen and the real refresh,
            // so the lock needs no test here.
            refreshTradePanel();
            if (tradeView->myTabView) tradeView->myTabView->setSelectedIndex(-1);
        }
        break;
    case 7:
        webLabel->setText("Trevam");
        view()->addSubview(webViews);
        // Screens 7 and 11 share one web view and differ only in the setting that names the page.
        // The address is an empty string when the setting is absent.
        m_webPanes.load(*webViews, pageAddress("Hosts.broker_home_page"));
        break;
    case 8:
        ranking("基金排名", "基金");
        if (landscape) sortView->getDefaultSortData3();
        break;
    case 9: {
        webLabel->setText("财管计划");
        hsBtn->setTitle("财管计划");
        F10Btn->setTitle("财管");
        view()->addSubview(wealthView);
        view()->addSubview(wealthTextView);
        const ClientInfo& ci = screen::client(m_eGetData.get());
        // An account number that is not there is passed on as empty text.
        wealthView->loadTheWealthData(ci.m_zjzh.value_or(""));
        // The right pane is loaded on the first visit, and m_wreathShowFlag then keeps later
        // visits from loading it again. m_webPanes is told of a start only when
        // loadTheWealthTextData() returns true.
        if (!m_wreathShowFlag) {
            if (wealthTextView->loadTheWealthTextData()) m_webPanes.started(*wealthTextView->webView);
            m_wreathShowFlag = true;
        }
        break;
    }
    case 10:
        webLabel->setText("服  务");
        F10Btn->setTitle("服务");
        view()->addSubview(serviceView);
        view()->addSubview(serviceTextView);
        serviceView->getServiceData();
        break;
    case 11:
        webLabel->setText("外盘行情");
        view()->addSubview(webViews);
        m_webPanes.load(*webViews, pageAddress("Hosts.futures_news_page"));
        break;
    case 12:
        stockLabel->setText("主力合约");
        hsBtn->setTitle("主力合约");
        F10Btn->setTitle("主力");
        view()->addSubview(hqView);
        front(sortView);
        if (landscape) {
            // The grid must be filled in before getSortData(). Setting startxh and pageIndex back
            // to 0 opens this list at its beginning and not where the previous ranking had been
            // left.
            sortView->gridInfo.grid_domain = 60;
            sortView->gridInfo.coltype = 0;
            sortView->gridInfo.startxh = 0;
            sortView->pageIndex = 0;
            sortView->getSortData(true);
        }
        break;
    default:
        break;
    }
    // In landscape the list is already on screen and the button opens the F10 page, so its short
    // screen name from the switch above is replaced. In portrait the name stays, because the
    // button opens that list.
    if (m_screenType == 2) F10Btn->setTitle("F10");
    // The bar is laid out after the titles are set. The ticker button is raised last because the
    // panes added above would otherwise cover it.
    dealTheNavi();
    view()->bringSubviewToFront(paomaButton.get());
}

void MainViewController::dealTheName() {
    // Restores the landscape title after a page that covered the screen is closed, without
    // rebuilding any pane. A null button text leaves hsBtn as it was, which does not show because
    // those screens hide the button.
    if (m_screenType != 2) return;
    auto set = [this](const char* label, const char* button, bool labelShown) {
        stockLabel->setText(label);
        if (button) hsBtn->setTitle(button);
        stockLabel->setAlpha(labelShown ? 1 : 0);
        hsBtn->setAlpha(labelShown ? 0 : 1);
    };
    switch (m_funcIndex) {
    case 9: set("财管计划", "财管计划", true); break;
    case 2: set("Qor板块", nullptr, true); break;
    case 1: set("综合排名", "排名", false); break;
    case 4: set("期货排名", "排名", false); break;
    case 5: set("港股排名", "排名", false); break;
    case 8: set("基金排名", "排名", false); break;
    case 12: set("主力合约", "主力合约", false); break;
    case 0: set("自选", vadView->beditmode ? "完成编辑" : "编辑自选", false); break;
    case 6: set("", nullptr, true); break;
    case 10: set("服  务", nullptr, true); break;
    case 3: set("资讯中心", nullptr, true); break;
    default: break;
    }
}

void MainViewController::dealTheVLabel() {
    // "F10" stands whenever the button does not open a list: in landscape, and while the detail
    // page is up. Otherwise the table gives the screen's short name, and a screen missing from the
    // table keeps the title it has.
    if (m_detailShowFlag || m_screenType != 1) {
        F10Btn->setTitle("F10");
        return;
    }
    static constexpr std::pair<int32_t, const char*> kShort[] = {{9, "财管"}, {1, "排名"}, {4, "期货"}, {5, "港股"},
                                                                 {8, "基金"}, {12, "主力"}, {0, "自选"}, {6, "交易"},
                                                                 {10, "服务"}, {3, "资讯"}};
    for (const auto& [index, title] : kShort)
        if (index == m_funcIndex) F10Btn->setTitle(title);
}

void MainViewController::dealTheNavi() {
    // m_nState selects the bar layout: 1 for screens 7, 9, 10 and 11, and 0 for those with a quote
    // and a list. The covering pages set their own values, 2 for the ranking detail, 4 for the
    // full-width quote and 5 for the trade detail, so calling this hands the bar back to the
    // screen underneath. An unknown index keeps the old state but still lays the bar out.
    switch (m_funcIndex) {
    case 7:
    case 9:
    case 10:
    case 11: m_nState = 1; break;
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 12: m_nState = 0; break;
    default: break;
    }
    if (m_screenType == 1) updateViewV();
    else updateViewH();
}

void MainViewController::dealTheRightPart() {
    markTradeActivity();
    // Taking the pane out and adding it again puts it on top, which is needed after the trade
    // detail page has covered it. Screens 7 and 11 have no right-hand pane and return early.
    ui::ViewRef right;
    switch (m_funcIndex) {
    case 0: right = vadView; break;
    case 1:
    case 2:
    case 4:
    case 5:
    case 8:
    case 12: right = sortView; break;
    case 3: right = infoView; break;
    case 9: right = wealthView; break;
    case 10: right = serviceView; break;
    case 6: right = tradeView; break;
    default: return;
    }
    right->removeFromSuperview();
    view()->addSubview(right);
    if (m_funcIndex == 6) {
        tradeView->viewbackalpha(false);
        tradeView->removespecialView2();
        // The trade screen may have refreshed the session's funds record while it covered the panel.
        tradeView->funds.redraw();
    }
}

bool MainViewController::IsPreNextFunc(int32_t index) {
    switch (static_cast<uint32_t>(index)) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
    case 8:
    case 12: return true;
    default: return false;
    }
}

void MainViewController::ShowPreNextBut() { ShowPreNextBut2(m_funcIndex); }

void MainViewController::ShowPreNextBut2(int32_t index) {
    hqView->showprenextbut(IsPreNextFunc(index));
}

void MainViewController::showGpDetail() {
    // Only landscape has a full-width quote: dealGpDetail() works with the landscape width and
    // height throughout.
    if (m_screenType == 2) dealGpDetail();
}

void MainViewController::unlockscreen() {
    // Both trade views are unlocked, whichever is showing, because either may have put up the lock
    // screen. Only the visible one is refreshed below.
    tradeView->unlockscreen();
    tradeDetailView->unlockscreen();
    // Opened by the password (not by a logout or an account switch, which still hold the lock):
    // the lock took the place of the refresh the trade area asks on entry, and money moved before
    // or during it (orders placed on the full-width screen, fills) would otherwise stay unshown.
    const ClientInfo& ci = screen::client(m_eGetData.get());
    if (!m_eGetData || !m_eGetData->tradeLoginFlag || ci.m_blocking) return;
    // The full-width trade page is tested first, as it can be open over the trade panel while
    // m_funcIndex is 6.
    if (m_tradeDetailShowFlag) {
        tradeDetailView->showrmbzc();
    } else if (m_funcIndex == 6) {
        // The session's record first, as the full-width screen last left it; then the account's.
        tradeView->funds.redraw();
        tradeView->showrmbzc();
    }
}

void MainViewController::listdismiss() {
    if (m_screenType == 1) listPopover->dismiss(true);
    else showSystemFunc(5);
}

void MainViewController::changeSortRefreshTimer() {
    // The old timer is stopped first, or each change of the interval would leave one more timer
    // calling refreshTheData(). As an example, a sortRefreshTime of 5 gives 5 seconds, while 0 or
    // no session gives 1.
    if (m_refreshTimer) m_refreshTimer->invalidate();
    // An interval not yet set (or set to nothing) ticks once a second rather than without pause.
    const double interval = std::max(1.0, m_eGetData ? static_cast<double>(m_eGetData->sortRefreshTime) : 0.0);
    m_refreshTimer = ns::RunLoop::main().scheduledTimer(
        interval, ns::Action::method(self(), "refreshTheData", &MainViewController::refreshTheData), true);
}

void MainViewController::showAfterSelected() {
    // The popovers close even when nobody is logged in; only the query below needs a session.
    systemPopover->dismiss(true);
    actionPopover->dismiss(true);
    if (!m_eGetData || !m_eGetData->tradeLoginFlag) return;
    m_eGetData->cleanGGHKXXInfo();
    auto node = std::make_shared<TradeNode>();
    node->funcID = 6405;
    node->theName = "股份查询";
    // The query runs in the trade view that is in front. activationFlag belongs to the session and
    // both views share it, so an activation still open is cancelled in the other view before this
    // one takes over.
    if (m_tradeDetailShowFlag) {
        if (m_eGetData->activationFlag) tradeView->hkBankView->cancelActivation();
        tradeDetailView->dealTradeFuncID(node);
        tradeDetailView->showrmbzc();
    } else {
        if (m_eGetData->activationFlag) tradeDetailView->hkBankView->cancelActivation();
        tradeView->cancelButtonClick();
        tradeView->dealTradeFuncID(node);
        tradeView->showrmbzc();
    }
}

void MainViewController::gotoTheWeb(const std::string& address) {
    // An address that cannot be parsed is ignored and the page on show stays.
    if (auto url = ns::URL::parse(address)) wealthTextView->webView->loadRequest(ns::URLRequest(*url));
}

void MainViewController::gotoLogin() {
    if (!m_eGetData || !m_eGetData->tradeLoginFlag) popThrIvoduView(6, std::nullopt, 0, 0);
}

void MainViewController::showInfoDetail(const std::string& key) { hqView->showInfoDetail(key); }

void MainViewController::showService(const std::string& address) {
    serviceTextView->loadTheServiceData(address);
}

void MainViewController::RemoveAAStock() {
    aastockview->removeFromSuperview();
    m_baastockmode = false;
}

// ---- top-bar buttons and detail pages ----

void MainViewController::showQuoteOverSectors() {
    // This and showSectorsOverQuote() only swap the panes. m_bbkflag is left alone, and the caller
    // turns it over afterwards. The ticker button comes back only when the ticker is hidden, since
    // the ticker at height 31 takes the button's place.
    bkView->removeFromSuperview();
    view()->addSubview(hqView);
    if (m_currPaomaHeight == 0) {
        paomaButton->setAlpha(1);
        view()->bringSubviewToFront(paomaButton.get());
    }
    gpExtendBtn->setAlpha(1);
    MineBtn->setAlpha(1);
}

void MainViewController::showSectorsOverQuote() {
    hqView->removeFromSuperview();
    view()->addSubview(bkView);
    // With the ticker running the button already has alpha 0, so there is nothing to hide.
    if (m_currPaomaHeight == 0) paomaButton->setAlpha(0);
    gpExtendBtn->setAlpha(0);
    MineBtn->setAlpha(0);
}

void MainViewController::clickBtn(int tag) {
    markTradeActivity();
    auto reloadQuote = [this] {
        // gpcode is empty until a stock has been chosen; then there is no quote to reload and the
        // call does nothing.
        if (hqView->gpcode) hqView->showDetail(*hqView->gpcode, hqView->setcode, true);
    };
    switch (tag) {
    // Reload. In portrait the ranking and the watch list are skipped, because their popover asks
    // for fresh data each time it opens; the quote behind is reloaded in both orientations.
    case 0:
        if (m_funcIndex == 9) {
            wealthTextView->webView->reload();
        } else if (rankingScreen(m_funcIndex) || m_funcIndex == 12) {
            if (m_screenType != 1) sortView->getSortData(true);
            reloadQuote();
        } else if (m_funcIndex == 0) {
            if (m_screenType != 1) vadView->refreshVADData(true);
            reloadQuote();
        } else if (m_funcIndex == 6 || m_funcIndex == 3) {
            reloadQuote();
        } else if (m_funcIndex == 10) {
            serviceTextView->webView->reload();
        } else if (m_funcIndex == 7 || m_funcIndex == 11) {
            webViews->reload();
        }
        break;
    case 1:
        // In landscape the list is always beside the quote, so the button is free to open the F10
        // page. In portrait it opens the list of the current screen, and screens without one only
        // have their views raised.
        if (m_screenType == 2) {
            presentF10Screen();
            break;
        }
        switch (m_funcIndex) {
        case 0:
        case 1:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
        case 12: showListPopover(m_funcIndex); break;
        default: BringViews(); break;
        }
        break;
    case 2:
        presentRelatedNews();
        break;
    case 5:
    case 7: {
        // Tags 5 and 7 differ only in direction. On screen 9 they move the right pane, while tag 6
        // moves the plan page on the left. On screens without a web page the pointer stays null
        // and nothing happens.
        const bool back = tag == 5;
        ui::WebView* web = m_funcIndex == 7    ? webViews.get()
                           : m_funcIndex == 10 ? serviceTextView->webView.get()
                           : m_funcIndex == 9  ? wealthTextView->webView.get()
                                               : nullptr;
        if (web) back ? web->goBack() : web->goForward();
        break;
    }
    case 6:
        // The detail page covers the lists, so neither the sort settings nor edit mode may change
        // beneath it.
        if (m_detailShowFlag) break;
        if (m_funcIndex == 9) {
            wealthView->webView->goBack();
        } else if (rankingScreen(m_funcIndex) || m_funcIndex == 12) {
            if (sortView->setViewShowFlag) sortView->cancelSetView();
            else sortView->showSetView();
        } else if (m_funcIndex == 0) {
            // The title names what the next tap will do, so it is set to the opposite of the mode
            // being left. It must agree with the text showTheView() derives from beditmode.
            if (vadView->beditmode) {
                hsBtn->setTitle("编辑自选");
                vadView->closeEditing(true);
            } else {
                hsBtn->setTitle("完成编辑");
                vadView->setEditing();
            }
        }
        break;
    case 10:
        if (hqView->mineInfoFlag) hqView->hideMineView();
        else hqView->OnShowMineview();
        break;
    default:
        break;
    }
}

void MainViewController::dealThrIvoduDetailFunc(bool withFunction) {
    // One method both opens and closes the full-width trade page, going by m_tradeDetailShowFlag.
    // An account that still has to change its trade password gets the alert in either case and the
    // page stays as it is.
    const ClientInfo& ci = screen::client(m_eGetData.get());
    if (ci.bfirstloginflag && ci.m_bggflag) {
        auto alert = ui::make<ui::AlertView>("Vesk证券", "请修改该账户交易密码!", std::weak_ptr<ui::AlertViewDelegate>(), "", std::vector<std::string>{"确定"});
        alert->show();
        return;
    }
    const double W = m_nscreenwidth, H = m_nscreenheight, T = m_ntoptoolbarheight;
    if (m_tradeDetailShowFlag) {
        dealTheNavi();
        tradeDetailView->setFrame(cg::Rect(W, T, W, landscapeHeight()));
        tradeDetailView->layer().addAnimation({"animation", "push", "fromLeft", 0.3f});
        // The flag has to fall before setStockName() below, which otherwise would still measure
        // and centre the title for the trade page.
        m_tradeDetailShowFlag = false;
        tradeDetailView->clearFocus();
        dealTheRightPart();
        // Orders placed or cancelled on the trade screen change the positions and orders the panel's
        // list showed before it was covered: the list it shows is asked again. So are the funds: the
        // fund and product forms move the account's money while the trade screen's line shows
        // another record, so the securities record the panel redrew may be older than the account.
        if (m_funcIndex == 6) {
            tradeView->refreshShownLists();
            tradeView->showrmbzc();
        }
        // Clears the title and, with the flag now false, sets the label back to its fixed width of
        // 100.
        setStockName("");
        return;
    }
    RemoveAAStock();
    // The state is set before the layout call so that the bar is drawn for the trade page.
    m_nState = 5;
    tradeView->removespecialView();
    if (m_screenType == 1) updateViewV();
    else updateViewH();
    tradeDetailView->removeFromSuperview();
    if (m_screenType == 2) {
        tradeDetailView->setFrame(cg::Rect(0, T, W, landscapeHeight()));
    } else {
        // The portrait page is as wide as the screen's short side. The popover is dismissed
        // because it may still hold the trade panel this page was opened from.
        tradeDetailView->setFrame(cg::Rect(0, T, H, portraitHeight()));
        listPopover->dismiss(true);
    }
    tradeDetailView->layer().addAnimation({"animation", "push", "fromRight", 0.3f});
    view()->addSubview(tradeDetailView);
    m_tradeDetailShowFlag = true;
    // With withFunction the page takes over the function the panel was showing, through currNode.
    // While locked it shows the lock screen instead and loads nothing. Without it the page opens
    // and the caller chooses the content.
    if (withFunction) {
        if (ci.m_blocking) {
            tradeDetailView->showlockscreen();
        } else {
            tradeDetailView->removespecialView();
            tradeDetailView->dealTradeFuncID(tradeView->currNode);
            tradeDetailView->showrmbzc();
        }
    }
}

void MainViewController::dealGpDetail() {
    markTradeActivity();
    const double W = m_nscreenwidth, T = m_ntoptoolbarheight;
    if (hqView->textShowFlag) hqView->hideTextView();
    auto relayout = [this] {
        if (m_screenType == 1) updateViewV();
        else updateViewH();
    };
    // Closing rebuilds the screen by hand and does not go through showTheView(), which would ask
    // for the lists again and reset the watch list's sort.
    if (m_gpDetailShowFlag) {
        clearAllView();
        view()->addSubview(hqView);
        switch (m_funcIndex) {
        case 1:
        case 4:
        case 5:
        case 2:
        case 8:
        case 12:
            view()->addSubview(sortView);
            break;
        case 0:
            // clearAllView() has just cleared this flag, and the watch list is on show again.
            vadView->baddflag = true;
            view()->addSubview(vadView);
            break;
        case 3:
            view()->addSubview(infoView);
            view()->bringSubviewToFront(hqView.get());
            view()->bringSubviewToFront(infoView.get());
            break;
        case 10: view()->addSubview(serviceView); break;
        case 6: view()->addSubview(tradeView); break;
        default: break;
        }
        hqView->SetFullScreenFlag(false);
        hqView->setFrame(cg::Rect(0, T, W - kListWidth, landscapeHeight()), 1);
        paomaButton->setFrame(paomaButtonFrame());
        hqView->layer().addAnimation({"animation", "push", "fromRight", 0.3f});
        m_nState = 0;
        relayout();
        if (m_funcIndex == 2 && m_bbkflag) {
            gpExtendBtn->setAlpha(0);
            MineBtn->setAlpha(0);
        }
        m_gpDetailShowFlag = false;
    } else {
        clearAllView();
        view()->addSubview(hqView);
        // State and layout come before the quote's frame, so that the full width set here is the
        // one that stays.
        m_nState = 4;
        relayout();
        hqView->SetFullScreenFlag(true);
        hqView->setFrame(cg::Rect(0, T, W, landscapeHeight()), 1);
        hqView->layer().addAnimation({"animation", "push", "fromLeft", 0.3f});
        paomaButton->setFrame(paomaButtonFrame());
        m_gpDetailShowFlag = true;
    }
    // Both branches added views above the ticker button, so it is raised again at the end.
    view()->bringSubviewToFront(paomaButton.get());
}

bool MainViewController::takeDetailSortIntoRanking() {
    // Copies the sort chosen on the detail page into the ranking list and reloads it from its
    // first row. The result tells detailBtnClick() whether this happened; on false it restores the
    // titles itself. Domain 100 is the one detailBtnClick() gives to the watch list's grid.
    const GridInfo& g = hqDetailView->gridInfo;
    // The watch list's domain belongs to the watch list, not to a ranking.
    if (!rankingScreen(m_funcIndex) || g.grid_domain == 100) return false;
    sortView->gridInfo.grid_domain = g.grid_domain;
    sortView->gridInfo.coltype = g.coltype;
    sortView->gridInfo.sorttype = g.sorttype;
    sortView->gridInfo.startxh = 0;
    sortView->getSortData(true);
    return true;
}

void MainViewController::closeDetailPage() {
    const double W = m_nscreenwidth, T = m_ntoptoolbarheight;
    // Gives the bar back and parks the page past the right edge. m_detailShowFlag is still true
    // afterwards, and the caller must clear it.
    dealTheNavi();
    hqDetailView->setFrame(cg::Rect(W, T, W, landscapeHeight()));
    hqDetailView->layer().addAnimation({"animation", "push", "fromLeft", 0.3f});
}

void MainViewController::detailBtnClick() {
    markTradeActivity();
    const double W = m_nscreenwidth, T = m_ntoptoolbarheight;
    // One button with a meaning for each screen: 6 opens or closes the trade page, 3 the full
    // text, 2 swaps sectors and quote, and the rest open or close the ranking detail.
    if (m_funcIndex == 6) {
        if (!m_eGetData || !m_eGetData->m_bjyloginflag) dealThrIvoduDetailFunc(true);
        return;
    }
    if (m_funcIndex == 3) {
        if (hqView->fullTextFlag) hqView->hideFullTextView();
        else hqView->fullTextView(m_eGetData ? m_eGetData->currentString : std::nullopt);
        return;
    }
    if (m_funcIndex == 2) {
        // With the flag true the sectors are in front, so the quote is brought out, and the list
        // is raised because the quote was just added above it. The flag is turned over only after
        // the swap.
        if (m_bbkflag) {
            showQuoteOverSectors();
            view()->bringSubviewToFront(sortView.get());
        } else {
            showSectorsOverQuote();
        }
        m_bbkflag = !m_bbkflag;
        return;
    }
    if (m_detailShowFlag) {
        hqDetailView->baddflag = false;
        closeDetailPage();
        const GridInfo& g = hqDetailView->gridInfo;
        const bool taken = takeDetailSortIntoRanking();
        if (!taken && m_funcIndex == 0) {
            vadView->baddflag = true;
            // Only these three columns are carried back into the watch list. If the detail page
            // was sorted by column 12, coltType becomes 12 and the list is sorted again; with
            // column 3 the list keeps its own order.
            if (g.coltype == 6 || g.coltype == 12 || g.coltype == 14) {
                vadView->coltType = g.coltype;
                vadView->sortType = g.sorttype;
                vadView->reSortVADData();
            }
            stockLabel->setText("自选");
            hsBtn->setTitle(vadView->beditmode ? "完成编辑" : "编辑自选");
        } else if (!taken) {
            dealTheName();
        }
        // Must be false before DoPaomaview(), which counts an open detail page as covering the
        // ticker button and would leave the button hidden.
        m_detailShowFlag = false;
        hqDetailView->clearSortLabel();
        DoPaomaview(m_currPaomaHeight > 0);
        return;
    }
    hqDetailView->baddflag = true;
    // The detail page opens with the sort of the list it came from. The watch list has no grid of
    // its own, so one is built with domain 100 and its two sort fields, which are -1 when no
    // column has been chosen.
    if (rankingScreen(m_funcIndex) || m_funcIndex == 12) {
        hqDetailView->dealTheGridInfo(sortView->gridInfo);
    } else if (m_funcIndex == 0) {
        vadView->baddflag = false;
        GridInfo g;
        g.grid_domain = 100;
        g.sorttype = vadView->sortType;
        g.coltype = vadView->coltType;
        hqDetailView->dealTheGridInfo(g);
    }
    F10Btn->setTitle("F10");
    m_nState = 2;
    if (m_screenType == 1) updateViewV();
    else updateViewH();
    hqDetailView->clearSortLabel();
    hqDetailView->dealTHeSelected();
    hqDetailView->myTableView->reloadData();
    hqDetailView->showSelected();
    hqDetailView->removeFromSuperview();
    hqDetailView->setFrame(cg::Rect(0, T, W, landscapeHeight()));
    hqDetailView->layer().addAnimation({"animation", "push", "fromRight", 0.3f});
    view()->addSubview(hqDetailView);
    m_detailShowFlag = true;
    hqDetailView->getTheData();
    // With m_detailShowFlag set this also corrects the frame: the landscape size given above is
    // replaced by the portrait one when the screen is upright, and the ticker button is hidden.
    DoPaomaview(m_currPaomaHeight > 0);
}

void MainViewController::setName(const std::string& name) {
    // Both texts are set because only one of the two is visible at a time, and which one depends
    // on the screen.
    stockLabel->setText(name);
    hsBtn->setTitle(name);
}

void MainViewController::setStockName(const std::string& name) {
    cg::Rect f = stockLabel->frame();
    // On the trade page the label is as wide as its text and centred in what remains after 205
    // points. For a page 1024 wide and a text 100 wide, x is (1024 - 205 - 100) / 2 = 359.5.
    if (m_tradeDetailShowFlag) {
        const double w = ui::sizeWithFont(name, ui::Font::systemFont(21)).width;
        f.size.width = w;
        f.origin.x = (tradeDetailView->frame().size.width - 205 - w) / 2;
    } else {
        f.size.width = 100;
    }
    stockLabel->setFrame(f);
    stockLabel->setText(name);
}

void MainViewController::setPage(const std::string& text) { PageLabel->setText(text); }

void MainViewController::BringViews() {
    // The order counts, because each call goes above the one before: the trade detail page ends on
    // top, then the trade panel, then the ticker.
    view()->bringSubviewToFront(paoma.get());
    view()->bringSubviewToFront(tradeView.get());
    view()->bringSubviewToFront(tradeDetailView.get());
}

// ---- the ticker ----

void MainViewController::showPaoma() {
    // A height of 31 means the ticker is shown and 0 means hidden; other methods test it with > 0.
    // It must be set before dealThePaomaView(), whose frames depend on it.
    m_currPaomaHeight = 31;
    hqView->paomaShowFLag = true;
    m_paomaShowFlag = false;
    paoma->setAlpha(1);
    paomaButton->setAlpha(0);
    dealThePaomaView();
    if (rankingScreen(m_funcIndex)) sortView->getSortData(false);
    paoma->showPaoma();
    BringViews();
}

bool MainViewController::HidePaoma() {
    m_currPaomaHeight = 0;
    hqView->paomaShowFLag = false;
    m_paomaShowFlag = false;
    paoma->setAlpha(0);
    // The button belongs to the quote, so it stays hidden while the sector page or the detail page
    // covers that.
    const bool covered = (m_funcIndex == 2 && m_bbkflag) || m_detailShowFlag;
    paomaButton->setAlpha(covered ? 0 : 1);
    view()->bringSubviewToFront(paomaButton.get());
    dealThePaomaView();
    if (rankingScreen(m_funcIndex)) sortView->getSortData(false);
    return true;
}

void MainViewController::DoPaomaview(bool show) {
    // Either sets a new state or applies the current one again, as the screen switches do when
    // they pass m_currPaomaHeight > 0. Views that were just added get their frames this way.
    if (show) {
        m_currPaomaHeight = 31;
        hqView->paomaShowFLag = true;
        dealThePaomaView();
        m_paomaShowFlag = false;
        paoma->setAlpha(1);
        paomaButton->setAlpha(0);
        if (rankingScreen(m_funcIndex)) sortView->getSortData(false);
        paoma->showPaoma();
        BringViews();
        return;
    }
    m_currPaomaHeight = 0;
    hqView->paomaShowFLag = false;
    dealThePaomaView();
    m_paomaShowFlag = false;
    paoma->setAlpha(0);
    const bool covered = (m_funcIndex == 2 && m_bbkflag) || m_detailShowFlag;
    paomaButton->setAlpha(covered ? 0 : 1);
    view()->bringSubviewToFront(paomaButton.get());
    if (rankingScreen(m_funcIndex)) sortView->getSortData(false);
}

void MainViewController::refreshPaoma() {
    paoma->showPaoma();
    BringViews();
}

void MainViewController::dealThePaomaView() {
    const double W = m_nscreenwidth, Hs = m_nscreenheight, T = m_ntoptoolbarheight, O = m_ntopoffset;
    const double P = m_currPaomaHeight;
    if (m_screenType != 1) {
        const double HL = landscapeHeight();
        // Landscape splits the screen into a column of kListWidth on the right for the lists and
        // the rest on the left for the quote and text pages.
        const cg::Rect column(W - kListWidth, T, kListWidth, HL), side(0, T, W - kListWidth, HL);
        for (const ui::ViewRef& v : std::initializer_list<ui::ViewRef>{vadView, tradeView, infoView, sortView, wealthView})
            v->setFrame(column);
        wealthTextView->setFrame(side, 2);
        serviceView->setFrame(column);
        serviceTextView->setFrame(side);
        hqView->setFrame(side, 1);
        bkView->setFrame(side, 1);
        webViews->setFrame(cg::Rect(0, T, W, HL));
        // The open full-width pages come after the normal frames so that they win. Without these
        // lines a change of the ticker would shrink the full-width quote.
        if (m_gpDetailShowFlag) hqView->setFrame(cg::Rect(0, T, W, HL), 1);
        if (m_detailShowFlag) hqDetailView->setFrame(cg::Rect(0, T, W, HL));
        if (m_tradeDetailShowFlag) tradeDetailView->setFrame(cg::Rect(0, T, W, HL));
    } else {
        const double HP = portraitHeight();
        // In portrait the lists wait past the right edge at x = Hs, but their size still matters,
        // as listSize() starts from the frame. With Hs 768, T 44, O 20 and the ticker at 31, the
        // height is 768 - 31 - 44 - 60 + 20 = 653; with the ticker hidden it is 684.
        const cg::Rect away(Hs, T, 300, Hs - P - T - 60 + O), full(0, T, Hs, HP);
        for (const ui::ViewRef& v :
             std::initializer_list<ui::ViewRef>{vadView, sortView, tradeView, infoView, wealthView, serviceView})
            v->setFrame(away);
        wealthTextView->setFrame(full, 1);
        serviceTextView->setFrame(full);
        hqView->setFrame(full, 0);
        bkView->setFrame(full, 0);
        webViews->setFrame(full);
        if (m_detailShowFlag) hqDetailView->setFrame(full);
        if (m_tradeDetailShowFlag) tradeDetailView->setFrame(full);
    }
    paomaButton->setFrame(paomaButtonFrame());
}

void MainViewController::clickPaoma(const std::vector<std::string>& titles, const std::vector<ns::Value>& items,
                                    int32_t index) {
    markTradeActivity();
    std::vector<MineInfo> texts;
    // Items that do not hold a MineInfo are passed over, and the rest are copied into a list of
    // their own for the detail page.
    for (const ns::Value& item : items)
        if (const MineInfo* m = unboxed<MineInfo>(item)) texts.push_back(*m);
    auto detail = ShowPaomaDetailController::make(titles, std::move(texts), m_screenType, m_eGetData);
    // The delegate is held weakly, so the detail page does not keep this controller alive.
    // Delegate and index are set before the page is presented.
    detail->myDelegate = std::weak_ptr<F10ViewDelegate>(self());
    detail->showIndex = index;
    presentViewController(detail, false, {});
}

void MainViewController::showThePaoma() { paoma->showPaoma(); }

void MainViewController::dealpaomabutton() { paomaButton->setFrame(paomaButtonFrame()); }

bool MainViewController::IsPaomaButtonVisible() {
    // The exact comparison works because this code sets the button's alpha only to 0 or 1. Asking
    // has a side effect: a visible button is also raised to the front.
    const bool visible = paomaButton->alpha() == 1;
    if (visible) view()->bringSubviewToFront(paomaButton.get());
    return visible;
}
