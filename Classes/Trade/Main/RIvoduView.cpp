/*
 * Builds and runs the narrow trade panel: a funds line on top, two lists below it, a tab bar at
 * the bottom and the trade forms that open over the lists. A tapped tab or menu entry reaches
 * dealTradeFuncID, which hands it to the host, waits for the bank list, shows a web page or lets
 * runRow open what the function table says. Forms stand in the slot rectangles setFrame computes;
 * removespecialView takes the open one away and viewbackalpha dims what lies behind. A closing
 * form reports its number to showCell. The tab bar exists from dealTheFuncMenu until cleandata.
 */
#include "Classes/Trade/Main/RIvoduView.h"

#include <cmath>
#include <utility>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Main/TradeFuncInfo.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/Clock.h"
#include "platform/uikit/Font.h"

using tradefunc::Open;
using tradefunc::Title;
using FuncView = tradefunc::View;

// The order of construction counts: setFrame at the end reaches the forms, lists, menu and lock
// screen through their pointers without testing them, so a view laid out there has to be made
// before that call.
void RIvoduView::build() {
    auto self = std::static_pointer_cast<RIvoduView>(shared_from_this());
    auto hub = eGetData.lock();
    // The panel starts on function 6405, the node ResetZjgfNode puts back when a bank or order
    // form closes.
    currNode = node(6405, "股份查询");
    const ui::Color back = colour(&tagEMBCLRCFG::GridBackColor);
    setBackgroundColor(back);

    progressInd = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    progressInd->setFrame(cg::Rect(0, 0, 20, 20));
    progressInd->setAutoresizingMask(45);
    progressInd->setTag(kBusyTag);

    windindex = registry(self);

    background = ui::make<ui::View>(cg::Rect());
    background->setBackgroundColor(back);
    addSubview(background);

    // The hosted views: each registered under a window index of its own.
    const double L = hub && hub->fiosversion >= 7 ? 100 : 90;
    wtView = RIvoduWTView::make(frame(), L, 210, 0, 1, false, eGetData, true);
    wtView->m_bButtonshowflag = true;
    wtView->m_bmoveflag = true;
    wtView->m_bleftarrowflag = false;
    wtView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    wtView->windindex = registry(wtView);
    buildPageView(false);
    qhWtView = RIvoduWTViewQH::make(frame(), L, 210, false, eGetData, true);
    qhWtView->m_bButtonshowflag = true;
    qhWtView->m_bmoveflag = true;
    qhWtView->m_bleftarrowflag = false;
    qhWtView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    qhWtView->windindex = registry(qhWtView);
    hkWtView = ETTradeWTViewHK::make(frame(), L, 220, 0, false, true, true, eGetData);
    hkWtView->m_bButtonshowflag = true;
    hkWtView->m_bmoveflag = true;
    hkWtView->m_bleftarrowflag = false;
    hkWtView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    hkWtView->windindex = registry(hkWtView);
    hkStockDzl = RIvoduStockDYLViewHK::make(frame(), L + 15, 210, false, eGetData);
    hkStockDzl->m_bButtonshowflag = true;
    hkStockDzl->m_bmoveflag = true;
    hkStockDzl->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    hkStockDzl->windindex = registry(hkStockDzl);
    hkWtModify = RIvoduWTModifyViewHK::make(frame(), L, 210, false, eGetData);
    hkWtModify->m_bButtonshowflag = true;
    hkWtModify->m_bmoveflag = true;
    hkWtModify->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    hkWtModify->etModifyDelegate = std::weak_ptr<RIvoduModifyDelegate>(self);
    hkWtModify->windindex = registry(hkWtModify);
    hkBankView = EBankTransferViewHK::make(frame(), L, 210, false, eGetData);
    hkBankView->m_bButtonshowflag = true;
    hkBankView->m_bleftarrowflag = false;
    hkBankView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    hkBankView->windindex = registry(hkBankView);
    xydbpView = XyDbphz::make(frame(), L, 210, false, eGetData);
    xydbpView->m_bButtonshowflag = true;
    xydbpView->m_bmoveflag = true;
    xydbpView->m_bleftarrowflag = false;
    xydbpView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    xydbpView->windindex = registry(xydbpView);
    xytpView = RIvoduXyTp::make(frame(), L, 210, 1, false, 7, eGetData);
    xytpView->m_bButtonshowflag = true;
    xytpView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    xytpView->windindex = registry(xytpView);
    xytpView->m_bleftarrowflag = false;
    xytpView->m_bmoveflag = true;
    rzrqWtView = RIvoduRZRQWTView::make(frame(), L, 210, 0, false, eGetData);
    rzrqWtView->m_bButtonshowflag = true;
    rzrqWtView->m_bmoveflag = true;
    rzrqWtView->m_bleftarrowflag = false;
    rzrqWtView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    rzrqWtView->windindex = registry(rzrqWtView);
    bankView = ETBankTrasferView::make(frame(), L, 210, 1, false, eGetData, false);
    bankView->m_bButtonshowflag = true;
    bankView->m_bleftarrowflag = false;
    bankView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    bankView->windindex = registry(bankView);

    const double W = frame().width(), H = frame().height();
    // setFrame takes this view as the sign that the panel is built. From here to the end of build
    // nothing may set the panel's frame, because the lists, menu and lock screen are still null.
    titleBackground = ui::make<ui::View>(cg::Rect(0, 0, W, 40));
    titleBackground->setBackgroundColor(colour(&tagEMBCLRCFG::WT_FULLTITLECOLOR));
    addSubview(titleBackground);
    buildFundsLine(kLineTextColour, W, ns::Action::method(self, "switchbz", &RIvoduView::switchbz));
    rmbzclabel->pagingEnabled = true;  // the narrow panel pages its funds line by whole figures

    userInfoView = RIvoduUserInfoView::initWithFram(cg::Rect(1, 40, W - 2, H - 110), 2, eGetData);
    userInfoView->setTag(2);
    userInfoView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    userInfoView->windindex = registry(userInfoView);
    wtCancelView = RIvoduWTCancelView::initWithFram(cg::Rect(1, 40, W - 2, H - 110), 0, eGetData);
    wtCancelView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    wtCancelView->etModifyDelegate = std::weak_ptr<RIvoduModifyDelegate>(self);
    wtCancelView->windindex = registry(wtCancelView);
    // Both lists start as subviews in the same place; showUserInfo and showWtCancel later take
    // both off and put one back. Their clear background lets the panel's own colour show.
    for (HostedTradeView* list : lists()) {
        list->setFrame(cg::Rect(1, 40, W - 2, H - 110));
        list->setBackgroundColor(ui::Color::clear());
        addSubview(std::static_pointer_cast<ui::View>(list->shared_from_this()));
    }

    // The menu is not added to the panel here. The TradeMenu case of runRow adds it and
    // hidrIvoduMenu takes it off again, so its alpha and tradeMenuFlag have to change together
    // with that.
    tradeMenu = DataTradeMenuComponent::make(cg::Rect(0, 0, 230, H - 40), eGetData);
    tradeMenu->setFrame(cg::Rect(0, 40, W, H - 40));
    tradeMenu->tradeMenuDelegate = std::weak_ptr<tradeMenuDelegate>(self);
    tradeMenu->setAlpha(0);

    yhInfo = NSYhInfoObject::make(eGetData);
    yhInfo->delegate = std::weak_ptr<TradeListLoaderDelegate>(self);
    buildWaiting(cg::Rect(0, 0, 320, 30), true);

    // The lock screen waits at the back with alpha 0, the same state unlockscreen returns it to.
    // restoreAfterPopup reads an alpha above 0 as locked.
    m_lockscreen = LockScreen::initWithFram(cg::Rect(1, 0, W, H - 1));
    m_lockscreen->eGetData = eGetData;
    m_lockscreen->setAlpha(0);
    addSubview(m_lockscreen);
    sendSubviewToBack(m_lockscreen.get());
    // This call fills the slot rectangles for the first time; opening a form before it would place
    // the form in a rectangle not yet computed.
    setFrame(frame());
}

// Pairs a form with the member that holds its resting rectangle, by address, so setFrame can write
// through the pair and the open, park and restore code can read it. A new form has to be listed
// here: otherwise runRow refuses to open it, and removespecialView does not take it away. The two
// lists and the page view are laid out on their own and are not in the table.
std::vector<std::pair<HostedTradeView*, cg::Rect*>> RIvoduView::slots() {
    return {{wtView.get(), &wtViewrect},       {hkWtView.get(), &hkWtViewrect},   {hkWtModify.get(), &hkWtModifyrect},
            {hkStockDzl.get(), &hkStockDzlrect}, {hkBankView.get(), &hkBankViewrect}, {qhWtView.get(), &qhWtViewrect},
            {bankView.get(), &bankViewrect},   {xydbpView.get(), &xydbpViewRect}, {xytpView.get(), &xytprect},
            {rzrqWtView.get(), &rzrqWtViewRect}};
}

void RIvoduView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // A frame set before build has made the views is just remembered, because the next line
    // returns early.
    m_viewRect = frame;
    if (!titleBackground) return;
    const double w = frame.width(), h = frame.height();
    auto h0 = host.lock();
    // A form or page shares the area between the funds line and the tab bar with the lists, so
    // the funds line stays in sight (dimmed) under it; in the list pop-over it starts at 49.
    const double T = h0 && superview() == h0->mainView() ? 40 : 49;
    titleBackground->setFrame(cg::Rect(0, 0, w, 40));
    rmbzclabel->setFrame(cg::Rect(61, 0, w - 62, 37));
    funds.layout();
    zcButton->setFrame(cg::Rect(1, 3, 60, 32));
    userInfoView->setFrame(cg::Rect(1, 40, w, h - 81));
    wtCancelView->setFrame(cg::Rect(1, 40, w, h - 81));
    if (myTabView) myTabView->setFrame(cg::Rect(1, h - 41, w, 40));
    // Forms fill the space from T down to the tab bar: with h = 600 and T = 40 the height is 519,
    // so they end at 559, where the bar starts. hkStockDzl is measured from the bottom instead:
    // 374 points plus m_ntitleheight, ending at h - 42.
    for (auto [view, slot] : slots()) {
        *slot = view == hkStockDzl.get() ? cg::Rect(1, h - 42 - 374 - m_ntitleheight, w, m_ntitleheight + 374)
                                         : cg::Rect(1, T, w, h - 41 - T);
        // A parked form gets its slot's frame here too. It stays out of sight because
        // removespecialView has also taken it out of the view tree.
        view->setFrame(*slot);
    }
    safarirect = cg::Rect(1, T, w, h - 41 - T);
    safariView->setFrame(safarirect);
    background->setFrame(cg::Rect(1, 1, w, 37));
    refreshView->setFrame(cg::Rect(0, h / 2, 320, 30));
    m_lockscreen->setFrame(cg::Rect(1, 0, w, h - 1));
    // An open menu covers the panel down to the tab bar; a closed one waits just past the right
    // edge at x = w. tradeMenuFlag decides, so a resize while the menu is open keeps it open.
    tradeMenu->setFrame(tradeMenuFlag ? cg::Rect(0, 0, w, h - 42) : cg::Rect(w, 0, 230, h - 42));
}

// ---- session reads ----

bool RIvoduView::isIndex() const { return gpcode && EGetData::testZS(Text(*gpcode), static_cast<int16_t>(nsetcode)); }

// The text is added to titles even when the host is gone; the host is held weakly and just misses
// the call then.
void RIvoduView::title(const std::string& text) {
    titles.push_back(text);
    if (auto h = host.lock()) h->setStockName(text);
}

// ---- menu ----

void RIvoduView::dealTheFuncMenu() {
    // A record made by setAsideForPopup holds a tab index of the old bar, which may mean another
    // function on the new one. Without the record restoreAfterPopup just lifts the dimming.
    m_setAside.reset();
    const ClientInfo& ci = screen::client(eGetData);
    tradeMenu->dealTheFuncMenu(ci.m_bxyjyflag, ci.m_bggflag);
    // Cleared before the load, so a bundle file that cannot be read leaves no functions of the
    // previous account; the bar is then built with zero tabs.
    funcInfoArray.clear();
    if (auto file = tradefunc::loadBundleFile())
        funcInfoArray = tradefunc::flatItems(*file, tradefunc::flatSection(ci.m_bxyjyflag, ci.m_bggflag));
    // Both name lists run parallel to funcInfoArray. An entry without an image adds an empty name
    // instead of being skipped, so that tab i still stands for funcInfoArray[i] in funcItemClick.
    std::vector<std::string> images, pressed;
    for (const auto& n : funcInfoArray) {
        images.push_back(n->theImage.value_or(""));
        pressed.push_back(n->imagePress.value_or(""));
    }
    // The bar takes its tab count and images when it is made, so a change of functions replaces
    // the whole bar.
    if (myTabView) myTabView->removeFromSuperview();
    const double w = frame().width(), h = frame().height();
    myTabView = ui::make<CustomTabView>(cg::Rect(1, h - 41, w, 40), static_cast<int32_t>(funcInfoArray.size()), pressed,
                                        images, std::string("hqtoolbar.png"), "hqtoolbar.png");
    myTabView->myDelegate = std::static_pointer_cast<BarItemDelegate>(std::static_pointer_cast<RIvoduView>(shared_from_this()));
    addSubview(myTabView);
}

void RIvoduView::funcItemClick(int32_t index) {
    mark();
    // The menu goes first, because hidrIvoduMenu also clears tradeMenuFlag; if the tapped function
    // is the menu itself, runRow then opens it afresh. An index outside funcInfoArray closes the
    // menu and does nothing more.
    if (tradeMenuFlag) hidrIvoduMenu();
    if (index >= 0 && static_cast<size_t>(index) < funcInfoArray.size()) dealTradeFuncID(funcInfoArray[static_cast<size_t>(index)]);
}

// Closes the menu before dispatching, so a form the function opens is not hidden beneath it. The
// two numbers are not used.
void RIvoduView::showTradeFunc(const std::shared_ptr<TradeNode>& n, int32_t, int32_t) {
    hidrIvoduMenu();
    dealTradeFuncID(n);
}

void RIvoduView::cancelButtonClick() {
    mark();
    hidrIvoduMenu();
    viewbackalpha(false);
}

void RIvoduView::ResetZjgfNode() { currNode = node(6405, "股份查询"); }

// Asks again for the GFCX query without calling showUserInfo, so the list on screen is not swapped
// and an open form is not taken away.
void RIvoduView::refreshGFCXFunc() { queryList(tradefunc::query::GFCX); }

void RIvoduView::ShowGpFxcp() {
    // Uses the menu's own node rather than a made one, so its name and isFull setting take part in
    // the dispatch. If the first tab has no function 6016, nothing happens.
    for (const auto& n : tradeMenu->menu.tab(0))
        if (n && n->funcID == 6016) return dealTradeFuncID(n);
}

// ---- dispatch ----

void RIvoduView::dealTradeFuncID(const std::shared_ptr<TradeNode>& n) {
    auto hub = eGetData.lock();
    // While m_bjyloginflag is set the tap is dropped before currNode changes, so the panel keeps
    // the function it had.
    if (!n || (hub && hub->m_bjyloginflag)) return;
    currNode = n;
    const int32_t id = n->funcID;
    auto h = host.lock();
    // Full-screen functions belong to the host's detail screen. currNode is already set at this
    // point, while this panel's own form is left where it stands.
    if (n->isFull) {
        if (h) h->showTradeDetail();
        return;
    }
    // The bank functions need the bank list first. The wait starts before removespecialView, so
    // the present form stays until the answer comes; OnQueryYhInfoOver then carries on from
    // clickIndex.
    if (tradefunc::GetMobileYzIndex(id) >= 0 && yhInfo->IsNeedQuery()) return waitForBanks(tradefunc::GetMobileYzIndex(id));
    if (id == 7002) {
        if (h) h->showTradeDetail();
        return;
    }
    removespecialView();
    // Page numbers are tested before the function table, so a number known to both opens as a
    // page.
    if (tradefunc::isHtmlPage(id)) return showHtml(id);
    if (auto row = tradefunc::find(id)) runRow(*row, *n);
}

void RIvoduView::showHtml(int32_t page) {
    // The page view is among the views viewbackalpha dims, so dimming left by an earlier form has
    // to be lifted or the page itself would appear faded.
    viewbackalpha(false);
    showPage(page, safarirect);
}

void RIvoduView::OnQueryYhInfoOver(bool) {
    // A failed list continues like a loaded one: the form says what is missing.
    stopWaiting();
    // clickIndex tells which function was waiting. 5 to 10 are web pages, turned back into their
    // function number; 0, 1 and 2 are the transfer, the balance and the transfer query, the same
    // indexes runRow passes to waitForBanks. Keep the two places in step when adding a bank
    // function.
    if (clickIndex >= 5 && clickIndex <= 10) {
        removespecialView();
        showHtml(tradefunc::GetMobileFuncID(clickIndex));
    } else if (clickIndex == 0) {
        showBankForm(0, "", true);
    } else if (clickIndex == 1) {
        showBankForm(13, "余额查询", true);
    } else if (clickIndex == 2) {
        showUserInfo();
        queryList(tradefunc::query::ZZCX);
        title("转账查询");
    }
}

// Tag 0 is not a form state but a request to choose one: 11 when a trade page left an amount, 10
// when not. Tag 13 is the balance query and reads no amount. With strttlzzje "500", tag 0 becomes
// 11, the form opens and receives "500". showCell closes the bank form under these same three
// numbers.
void RIvoduView::showBankForm(int32_t tag, const std::string& text, bool setTitle) {
    auto hub = eGetData.lock();
    std::string amount;
    if (tag == 0) {
        // A transfer asked for by a trade page carries its amount over.
        if (hub && hub->clientinfos && hub->clientinfos->strttlzzje) amount = *hub->clientinfos->strttlzzje;
        tag = amount.empty() ? 10 : 11;
    }
    removespecialView();
    viewbackalpha(true);
    bankView->setTag(tag);
    bankView->cleanscreen();
    // True for the two transfer tags, false for the balance query.
    bankView->m_bselzzfx = tag != 13;
    addSubview(bankView);
    bankView->onviewWillAppear(false);
    showTransition(*bankView);
    bankView->setFrame(bankViewrect);
    if (setTitle) title(text);
    bringSubviewToFront(bankView.get());
    // The amount goes in last, after cleanscreen and the appearance call, so nothing they reset
    // can undo it. It is then cleared, so the next transfer starts with tag 10. hub needs no test
    // here: a non-empty amount was read through it.
    if (!amount.empty()) {
        bankView->setKsqk(amount);
        hub->clientinfos->strttlzzje.reset();
    }
}

// Both tags have to be in place before the two appearance calls, which are what makes the list act
// on them. With kNoTag the list keeps the WTtag of the query before. The method does not put the
// list on screen; callers that need that call showUserInfo first.
void RIvoduView::queryList(int32_t tag, int32_t wtTag) {
    if (wtTag != tradefunc::kNoTag) userInfoView->WTtag = wtTag;
    userInfoView->setTag(tag);
    userInfoView->onviewWillAppear(false);
    userInfoView->onviewDidAppear(false);
}

// The kind goes into WTtag, unlike queryList, which also sets the view's tag. load is not read:
// kind and todayOrders alone decide what the list is told.
void RIvoduView::cancelList(int32_t kind, bool todayOrders, const char* load) {
    (void)load;
    wtCancelView->WTtag = kind;
    if (todayOrders) wtCancelView->m_bdrwtcx = true;
    wtCancelView->onviewWillAppear(false);
    wtCancelView->onviewDidAppear(false);
}

// Leaves the form alone when no stock is chosen or the code is an index, which cannot be traded.
// With untrimmedSixOnly the code is taken as it stands and just at length six: "600000" is set,
// "00700" is not, nor is "600000" with a space after it. Otherwise blanks are trimmed and the
// length does not matter.
void RIvoduView::prefill(HostedTradeView& form, bool untrimmedSixOnly) {
    if (!gpcode || isIndex()) return;
    if (untrimmedSixOnly) {
        if (gpcode->size() == 6) form.setCode(*gpcode);
        return;
    }
    form.setCode(EGetData::trim(std::string_view(*gpcode)));
}

void RIvoduView::runRow(const tradefunc::Row& row, const TradeNode& n) {
    const std::string name = n.theName.value_or("");
    // Run after the view is up. A row whose title is neither Empty nor NodeName leaves the host's
    // present title alone.
    auto finish = [&] {
        if (row.title == Title::Empty) title("");
        if (row.title == Title::NodeName) title(name);
    };
    const ClientInfo& ci = screen::client(eGetData);
    switch (row.open) {
    case Open::Form: {
        HostedTradeView* form = hosted(row.view);
        cg::Rect* slot = nullptr;
        for (auto [v, s] : slots())
            if (v == form) slot = s;
        // A view without a slot cannot be opened as a form. The two lists are such views: hosted
        // knows them, slots does not. Returning here leaves title and dimming unchanged.
        if (!form || !slot) return;
        if (row.flags & tradefunc::kClearTitleFirst) title("");
        removespecialView();
        viewbackalpha(true);
        if (!(row.flags & tradefunc::kNoTagChange)) form->setTag(row.tag);
        // showCell reads this flag when the stock form closes and refreshes the holdings list if
        // it is still set, so an ordinary order has to switch it off.
        if ((row.flags & tradefunc::kFastSellOff) && form == wtView.get()) wtView->m_bfastsellflag = false;
        if (form == hkWtView.get()) {
            if (row.flags & tradefunc::kFastSellOff) hkWtView->m_bfastsellflag = false;
            if (row.flags & tradefunc::kHkFlags) {
                // The result is used without a test, so a table row may carry kHkFlags just for
                // function numbers that hkFlags knows.
                const auto f = *tradefunc::hkFlags(n.funcID);
                hkWtView->m_bbgflag = f.bshare;
                hkWtView->m_bhgtflag = f.shanghaiConnect;
                hkWtView->m_bggtflag = f.southbound;
                hkWtView->m_bggtsgflag = f.oddShares;
            }
        }
        if (form == hkBankView.get()) hkBankView->m_bselzzfx = true;
        // A buy resets both selections to 0. The sell below sets the direction alone and leaves
        // the trade type as last chosen.
        if (form == qhWtView.get() && (row.flags & tradefunc::kFuturesBuy)) {
            qhWtView->setNmmfsSelected(0);
            qhWtView->setNtradeTypeSelected(0);
        }
        if (form == qhWtView.get() && (row.flags & tradefunc::kFuturesSell)) qhWtView->setNmmfsSelected(1);
        // Cleaning comes before the prefill; the other way round the stock code just filled in
        // could be wiped. Tag and flags are set before showForm, so the form finds them when it
        // appears.
        if (row.flags & tradefunc::kCleanScreen) form->cleanscreen();
        if (row.flags & tradefunc::kPrefill) prefill(*form);
        if (row.flags & tradefunc::kSixCharCode) prefill(*form, true);
        showForm(*form, *slot, false);
        finish();
        bringSubviewToFront(form);
        return;
    }
    case Open::QueryList:
        showUserInfo();
        queryList(row.tag, row.wtTag);
        return finish();
    case Open::CancelList:
        showWtCancel();
        cancelList(row.tag);
        return finish();
    // showWtCancel takes the first list off again, so the order list is what stays; the first call
    // leaves userInfoView emptied. Kind 0 stands for the stock orders and 9 for the futures ones.
    // A title of the row's own, set by finish, replaces the fixed one.
    case Open::TodayOrders:
    case Open::FuturesTodayOrders:
        showUserInfo();
        showWtCancel();
        cancelList(row.open == Open::TodayOrders ? 0 : 9, true,
                   row.open == Open::TodayOrders ? "getCDCJData" : "getqhCDCJData");
        title("当日委托");
        return finish();
    case Open::FuturesCancel:
        showWtCancel();
        cancelList(9, false, "getqhCDCJData");
        return finish();
    case Open::MdCancel:
        showWtCancel();
        cancelList(8, false, "getMDCXData");
        return finish();
    // The three bank cases hand over the index 0, 1 or 2 under which OnQueryYhInfoOver repeats the
    // same steps once the list is there. Nothing is opened before that.
    case Open::BankTransfer:
        if (yhInfo->IsNeedQuery()) return waitForBanks(0);
        return showBankForm(0, "", true);
    case Open::BankBalance:
        if (yhInfo->IsNeedQuery()) return waitForBanks(1);
        return showBankForm(13, name, true);
    case Open::TransferQuery:
        if (yhInfo->IsNeedQuery()) return waitForBanks(2);
        showUserInfo();
        queryList(row.tag);
        return finish();
    case Open::HkMarginQuery:
        // Account type 0 gets the message in place of the list, and no query is sent.
        if (ci.GetZjzhType() == 0) return alert(tradehost::kCashMarginAlert);
        showUserInfo();
        queryList(row.tag);
        return finish();
    case Open::HkPledgeRatio:
        if (ci.GetZjzhType() == 0) return alert(tradehost::kCashPledgeAlert);
        prefill(*hkStockDzl);
        showForm(*hkStockDzl, hkStockDzlrect, false);
        finish();
        bringSubviewToFront(hkStockDzl.get());
        return;
    // Undoes what hidrIvoduMenu sets: full width, alpha 1 and the flag that setFrame and
    // funcItemClick consult. It returns without finish, so the title of the function before stays.
    case Open::TradeMenu: {
        const double w = frame().width(), h = frame().height();
        tradeMenu->setFrame(cg::Rect(0, 0, w, h - 40));
        tradeMenu->layer().addAnimation({"animation", "moveIn", "fromRight", 0.3f});
        addSubview(tradeMenu);
        bringSubviewToFront(tradeMenu.get());
        tradeMenu->showGP();
        tradeMenu->setAlpha(1);
        tradeMenuFlag = true;
        return;
    }
    }
}

// Takes the open form away and dims the background itself, so a caller such as the HkPledgeRatio
// case need not. After the Form case has done both, the repeat finds no form left to remove. The
// last argument is not used.
void RIvoduView::showForm(HostedTradeView& form, cg::Rect& slot, bool) {
    removespecialView();
    viewbackalpha(true);
    // In its slot before it appears: a form that opens a pop-over as it appears (the futures form's
    // contract picker) anchors it where the form stands, not where it was parked.
    form.setFrame(slot);
    addSubview(std::static_pointer_cast<ui::View>(form.shared_from_this()));
    form.onviewWillAppear(false);
    showTransition(form);
}

HostedTradeView* RIvoduView::hosted(FuncView v) const {
    switch (v) {
    case FuncView::wtView: return wtView.get();
    case FuncView::userInfoView: return userInfoView.get();
    case FuncView::wtCancelView: return wtCancelView.get();
    case FuncView::hkWtView: return hkWtView.get();
    case FuncView::hkWtModify: return hkWtModify.get();
    case FuncView::hkStockDzl: return hkStockDzl.get();
    case FuncView::hkBankView: return hkBankView.get();
    case FuncView::qhWtView: return qhWtView.get();
    case FuncView::bankView: return bankView.get();
    case FuncView::xydbpView: return xydbpView.get();
    case FuncView::xytpView: return xytpView.get();
    case FuncView::rzrqWtView: return rzrqWtView.get();
    default: return nullptr;
    }
}

// Forms are looked at before lists, because a form stands over a list that is still on the panel.
// The flag alone is not enough: the view must also be a child of this panel. The cast is needed as
// slots hands out writable rectangles; nothing is written here.
HostedTradeView* RIvoduView::shownView() const {
    for (auto [v, slot] : const_cast<RIvoduView*>(this)->slots())
        if (v->baddflag && v->superview() == this) return v;
    for (HostedTradeView* v : lists())
        if (v->baddflag && v->superview() == this) return v;
    return nullptr;
}

// ---- hosting ----

void RIvoduView::removespecialView() {
    // Parked views lie 100 points below the bottom edge: at y = 700 in a panel 600 high. The slot
    // itself is not changed, so the next opening finds the resting place again. Dimming is left to
    // the caller, since some open another form at once and others return to the list.
    const double parkedY = bounds().maxY() + 100;
    for (auto [v, slot] : slots()) {
        if (!v->baddflag) continue;
        v->baddflag = false;
        v->removeFromSuperview();
        v->setFrame(cg::Rect(slot->origin.x, parkedY, slot->width(), slot->height()));
        // The external quote page stands beside the Hong Kong form; it goes with the form.
        if (v == hkWtView.get()) {
            hkWtView->bsdmmflag = false;
            hkWtView->RemoveAAStock();
        }
    }
    // The page view stays a subview (its pages keep their state); parking takes it out of sight.
    if (safariView->baddflag) {
        safariView->baddflag = false;
        safariView->removeFromSuperview();
        safariView->setFrame(cg::Rect(safarirect.origin.x, parkedY, safarirect.width(), safarirect.height()));
    }
    // The lists stay on the panel, but their toolbars are hidden along with the form.
    userInfoView->hideToolbar();
    wtCancelView->hideToolbar();
}

// Also clears the tab selection, for when the panel should show no function as chosen.
void RIvoduView::removespecialView2() {
    removespecialView();
    if (myTabView) myTabView->setSelectedIndex(-1);
}

void RIvoduView::setAsideForPopup() {
    // The state has to be read before removespecialView2, which clears both the baddflag marks and
    // the tab selection. The page view is tested last and wins over a form.
    SetAside aside;
    for (auto [v, slot] : slots())
        if (v->baddflag && v->superview() == this) aside.view = v;
    if (safariView->baddflag && safariView->superview() == this) aside.view = safariView.get();
    if (myTabView)
        for (size_t i = 0; i < myTabView->imageViewArray.size(); ++i)
            if (myTabView->imageViewArray[i]->isHighlighted()) aside.tab = static_cast<int16_t>(i);
    // Whether the panel is dimmed is not stored anywhere else here; it is read back from the alpha
    // viewbackalpha gave the list.
    aside.dimmed = userInfoView->alpha() < 1;
    m_setAside = aside;
    removespecialView2();
}

void RIvoduView::restoreAfterPopup() {
    // Taking the record out as it is read makes it good for one restore; a second call finds none
    // and just lifts the dimming.
    const std::optional<SetAside> aside = std::exchange(m_setAside, std::nullopt);
    // Without a record (a login rebuilt the menu) nothing stands on the panel any more.
    if (!aside) return viewbackalpha(false);
    // The lock, or a function shown since, keeps the panel.
    if (m_lockscreen->alpha() > 0 || safariView->baddflag) return;
    // A form opened since the pop-up came has its baddflag set, and the old one must not be laid
    // over it.
    for (auto [v, slot] : slots())
        if (v->baddflag) return;
    if (aside->view) {
        ui::View* shown = nullptr;
        if (aside->view == safariView.get()) {
            safariView->setFrame(safarirect);
            safariView->baddflag = true;
            shown = safariView.get();
        } else {
            for (auto [v, slot] : slots()) {
                if (v != aside->view) continue;
                // Back with what was entered: the form is not opened afresh.
                v->setFrame(*slot);
                v->baddflag = true;
                shown = v;
            }
        }
        if (shown) addSubview(std::static_pointer_cast<ui::View>(shown->shared_from_this()));
    }
    // Dimming and tab come back last, as they were recorded; the tab selection was cleared when
    // the view was set aside.
    viewbackalpha(aside->dimmed);
    if (myTabView) myTabView->setSelectedIndex(aside->tab);
}

// Dims the lists, the funds line with its button and the page view. The forms in slots are not
// among them, so an open form stays at full strength over the faded background.
void RIvoduView::viewbackalpha(bool dim) {
    const double a = backAlpha(dim);
    for (ui::View* v : {static_cast<ui::View*>(userInfoView.get()), static_cast<ui::View*>(wtCancelView.get()),
                        static_cast<ui::View*>(zcButton.get()), static_cast<ui::View*>(rmbzclabel.get()),
                        static_cast<ui::View*>(safariView.get())})
        v->setAlpha(a);
}

void RIvoduView::startanimate() {
    progressInd->setFrame(cg::Rect(bounds().width() / 2 - 20, bounds().height() / 2 - 20, 20, 20));
    if (progressInd->superview() != this)
        addSubview(progressInd);
    else
        bringSubviewToFront(progressInd.get());
    progressInd->startAnimating();
}

void RIvoduView::stopanimate() { progressInd->stopAnimating(); }

// Puts the query list alone on the panel, emptied so that rows of the function before are not
// taken for the new answer, with the busy indicator running until showUserInfo1 or cleandata stops
// it. It sends nothing; the caller follows with queryList.
void RIvoduView::showUserInfo() {
    removespecialView();
    for (HostedTradeView* list : lists()) {
        list->baddflag = false;
        list->removeFromSuperview();
    }
    startanimate();
    userInfoView->cleanscreen();
    addSubview(userInfoView);
    userInfoView->baddflag = true;
    viewbackalpha(false);
}

// The counterpart of showUserInfo for the order list; the caller follows with cancelList.
void RIvoduView::showWtCancel() {
    removespecialView();
    for (HostedTradeView* list : lists()) {
        list->baddflag = false;
        list->removeFromSuperview();
    }
    startanimate();
    wtCancelView->cleanscreen();
    addSubview(wtCancelView);
    wtCancelView->baddflag = true;
    viewbackalpha(false);
}

void RIvoduView::showUserInfo1() {
    stopanimate();
    bringSubviewToFront(tradeMenu.get());
    viewbackalpha(false);
}

// Can be called with the menu closed or before a tab bar exists. It also clears the tab selection,
// so a caller that wants a tab marked has to select it afterwards.
void RIvoduView::hidrIvoduMenu() {
    tradeMenu->removeFromSuperview();
    if (myTabView) myTabView->setSelectedIndex(-1);
    tradeMenu->setFrame(cg::Rect(frame().width(), 0, 230, frame().height() - 40));
    tradeMenu->setAlpha(0);
    tradeMenuFlag = false;
}

void RIvoduView::presentModifyView(std::vector<std::string> order) {
    // The order is handed over before the form appears, so its appearance call already works with
    // it.
    hkWtModify->setSelectedgpInfo(std::move(order));
    removespecialView();
    viewbackalpha(true);
    addSubview(hkWtModify);
    hkWtModify->onviewWillAppear(false);
    showTransition(*hkWtModify);
    hkWtModify->setFrame(hkWtModifyrect);
    bringSubviewToFront(hkWtModify.get());
}

void RIvoduView::dismissModifyView() {
    // The order list under the form is refreshed first, then 40 closes the modify form through the
    // same path as any other.
    wtCancelView->refreshpage();
    showCell(40);
}

void RIvoduView::unlockscreen() {
    sendSubviewToBack(m_lockscreen.get());
    m_lockscreen->setAlpha(0);
    viewbackalpha(false);
}

void RIvoduView::cleandata() {
    // After a log-out there is no current function at all, not even 6405.
    currNode.reset();
    // What was asked for before the log-out is never answered now: the waits end here.
    stopanimate();
    userInfoView->stopanimate();
    wtCancelView->stopanimate();
    removespecialView();
    viewbackalpha(false);
    // Comes before the bar is dropped, as it still clears the selection on it. Once myTabView is
    // null, the tests on it elsewhere skip the bar until dealTheFuncMenu makes a new one.
    hidrIvoduMenu();
    // The function tabs are the account's own (a margin or Hong Kong account has others): until
    // the next login fills them, the panel has none, as before the first login.
    if (myTabView) myTabView->removeFromSuperview();
    myTabView.reset();
    funcInfoArray.clear();
    forgetAccount();
}

// ---- closing ----

void RIvoduView::showCell(int32_t number) {
    const ClientInfo& ci = screen::client(eGetData);
    auto deselect = [&] {
        if (myTabView) myTabView->setSelectedIndex(-1);
        ResetZjgfNode();
    };
    // The number picks the view to hide with a transition and whatever has to be cleaned. An
    // unknown number still goes on to removespecialView, so the open form is taken away and the
    // dimming lifted in any case.
    switch (number) {
    case 10:
    case 11:
    case 13:
        bankView->cleanscreen();
        hideTransition(*bankView);
        deselect();
        break;
    case 40: hideTransition(*hkWtModify); break;
    // The stock, Hong Kong and futures order forms share number 64, so the account kind tells
    // which one is closing. Stock is tested first, then Hong Kong, then trade type 3.
    case 64: {
        const JyConfig* cfg = config();
        if (ci.m_bgpflag) {
            wtView->cleanscreen();
            hideTransition(*wtView);
            // A fast sale was started from the holdings, so they are asked for again.
            if (wtView->m_bfastsellflag) userInfoView->refreshpage();
        } else if (ci.m_bggflag) {
            hkWtView->cleanscreen();
            hideTransition(*hkWtView);
        } else if (cfg && cfg->tradeType == 3) {
            qhWtView->cleanscreen();
            hideTransition(*qhWtView);
        }
        deselect();
        break;
    }
    case 98: hideTransition(*hkStockDzl); break;
    case 158:
    case 198:
    case 209: hideTransition(*safariView); break;
    case 6416:
        hkBankView->cleanscreen();
        hideTransition(*hkBankView);
        break;
    case 8144: hideTransition(*rzrqWtView); break;
    case 8150: hideTransition(*xydbpView); break;
    case 8174: hideTransition(*xytpView); break;
    default: break;
    }
    removespecialView();
    viewbackalpha(false);
    // The pages 198 and 209 each lead on to a next step, which is queued here after the page has
    // been taken away and the dimming lifted.
    if (number == 198) after("OnKsYzzz", &RIvoduView::OnKsYzzz);
    if (number == 209) after("OnKsFxcp", &RIvoduView::OnKsFxcp);
}

void RIvoduView::showStockHq(const std::string& code, int32_t setcode) {
    if (auto h = host.lock()) h->showStockDetail(code, setcode);
}

void RIvoduView::showSell(const std::string& code) {
    const ClientInfo& ci = screen::client(eGetData);
    removespecialView();
    viewbackalpha(true);
    HostedTradeView* form = nullptr;
    cg::Rect* slot = nullptr;
    // A stock account sells "600000" in wtView with tag 1, while five-character "00700" goes to
    // the Hong Kong form in mode 6429. A Hong Kong account uses that form with tag 1 for a code of
    // any length.
    if (ci.m_bgpflag) {
        if (code.size() == 5) {
            // A five-character code is a Hong Kong stock held through the southbound connect.
            form = hkWtView.get(), slot = &hkWtViewrect;
            hkWtView->setMode(6429);
            form->setCode(code);
            titles.push_back("整手卖出");
            if (auto h = host.lock()) h->setName("整手卖出");
        } else {
            form = wtView.get(), slot = &wtViewrect;
            form->setTag(1);
            form->setCode(code);
        }
    } else if (ci.m_bggflag) {
        form = hkWtView.get(), slot = &hkWtViewrect;
        form->setTag(1);
        form->setCode(code);
        // The flag lasts until removespecialView takes the form away and resets it.
        if (!code.empty()) hkWtView->bsdmmflag = true;
    } else if (ci.m_bqhflag) {
        form = qhWtView.get(), slot = &qhWtViewrect;
        form->setTag(1);
        qhWtView->setNmmfsSelected(1);
        qhWtView->setNtradeTypeSelected(1);
        // The futures form takes the panel's own current contract, trimmed, or an empty code when
        // there is none; the code passed in is not used.
        form->setCode(gpcode ? EGetData::trim(std::string_view(*gpcode)) : std::string());
    } else {
        // No account kind to sell from: nothing opens, so the background is not left dimmed.
        viewbackalpha(false);
        return;
    }
    addSubview(std::static_pointer_cast<ui::View>(form->shared_from_this()));
    form->onviewWillAppear(false);
    showTransition(*form);
    form->setFrame(*slot);
}

// bsFlag serves as both the form's tag and the chosen direction: 1 gives tag 1 and selection 1.
// The contract comes from gpcode, not from the first argument, and the position's amount and
// account are preset after it, before the form appears.
void RIvoduView::showSellforQH(const std::string&, int32_t bsFlag, int32_t num, const std::string& gddm) {
    removespecialView();
    viewbackalpha(true);
    showTransition(*qhWtView);
    qhWtView->setTag(bsFlag);
    qhWtView->setNmmfsSelected(uint32_t(bsFlag));
    qhWtView->setNtradeTypeSelected(1);
    qhWtView->setCode(gpcode ? EGetData::trim(std::string_view(*gpcode)) : std::string());
    qhWtView->presetPosition(num, gddm);
    addSubview(qhWtView);
    qhWtView->onviewWillAppear(false);
    qhWtView->setFrame(qhWtViewrect);
    title("卖出委托");
    bringSubviewToFront(qhWtView.get());
}

// ---- funds line ----

void RIvoduView::switchbz() {
    auto hub = eGetData.lock();
    // Blocked under the same flag that makes dealTradeFuncID ignore a tap.
    if (hub && hub->m_bjyloginflag) return;
    funds.switchbz();
}
