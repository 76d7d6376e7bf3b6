/*
 * Builds and drives the parts that both trade screens share: the funds line, the waiting line, the
 * web page view and the lock screen. The build helpers create views and add them to the host or
 * register them with the hub, and the other methods then use those members, mostly without a null
 * check, so a host must finish its build before it calls them. The hub is held weakly and locked
 * for each use, with a fallback when it is gone. Window indexes tie a registered receiver to its
 * answers.
 */
#include "Classes/Trade/Main/TradeHost.h"

#include <initializer_list>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Font.h"

// Only the number and the name are set; the other fields keep their defaults.
std::shared_ptr<TradeNode> TradeHost::node(int32_t funcID, const std::string& name) {
    auto n = std::make_shared<TradeNode>();
    n->funcID = funcID;
    n->theName = name;
    return n;
}

int32_t TradeHost::registry(const std::shared_ptr<TradeReceiver>& receiver) const {
    auto hub = eGetData.lock();
    return hub && hub->g_TradeComm() ? hub->g_TradeComm()->areceiver().SetWinobjs(receiver) : 0;
}

ui::Color TradeHost::colour(_COLORREF tagEMBCLRCFG::*entry) const { return screen::color(eGetData, entry); }

// Uses the first configuration only and returns nullptr when there is none. The pointer is
// borrowed from the session's model, so it should not be kept.
const JyConfig* TradeHost::config() const {
    const ClientInfo& ci = screen::client(eGetData);
    return ci.qsconfigs && !ci.qsconfigs->jyconfigs.empty() ? ci.qsconfigs->jyconfigs.front().get() : nullptr;
}

// Must run from build(), not from a constructor, because weak_from_this() is empty until a
// shared_ptr owns the host.
void TradeHost::buildFundsLine(const ui::Color& text, double contentWidth, ns::Action switchCurrency) {
    rmbzclabel = ui::make<ui::ScrollView>(cg::Rect());
    rmbzclabel->setBackgroundColor(colour(&tagEMBCLRCFG::WT_FULLTITLECOLOR));
    rmbzclabel->showsHorizontalScrollIndicator = false;
    rmbzclabel->showsVerticalScrollIndicator = false;
    rmbzclabel->setContentSize(cg::Size{contentWidth * 2, 36});
    subzclabel = ui::make<ui::Label>(cg::Rect(0, 1, 2000, 36));
    subzclabel->setBackgroundColor(ui::Color::clear());
    subzclabel->setTextColor(text);
    subzclabel->setTextAlignment(ui::TextAlignment::Left);
    subzclabel->setFont(ui::Font::systemFont(16));
    subzclabel->setTag(kFundsTextTag);
    rmbzclabel->addSubview(subzclabel);
    addSubview(rmbzclabel);
    zcButton = lineButton("人民币", text, std::move(switchCurrency));
    funds.eGetData = eGetData;
    // The index is copied, so the host needs its own window index before this call; a later change
    // does not reach the feed.
    funds.windindex = windindex;
    funds.views = {subzclabel, rmbzclabel, zcButton, 36};
    // The margin order form shows the available funds of the latest funds answer.
    funds.onStockFunds = [weak = weak_from_this(), this] {
        if (weak.lock() && rzrqWtView) rzrqWtView->ResetKyzj();
    };
}

std::shared_ptr<ui::Button> TradeHost::lineButton(const char* text, const ui::Color& colour, ns::Action action) {
    auto b = ui::make<ui::Button>();
    b->setTitle(text, ui::StateNormal);
    b->setTitleColor(colour, ui::StateNormal);
    b->setBackgroundImage(QorNSExtendedData::QorimageNamed("cell5.png"), ui::StateHighlighted);
    b->titleLabel()->setFont(ui::Font::systemFont(16));
    b->addTarget(std::move(action), ui::TouchUpInside);
    addSubview(b);
    return b;
}

void TradeHost::buildPageView(bool full) {
    safariView = RIvoduWebView::make(frame(), full);
    safariView->eGetData = eGetData;
    // shared_from_this() yields a base pointer; the cast to TradeHost is needed to reach the
    // separate tradeCellDelegate base.
    safariView->myDelegate = std::weak_ptr<tradeCellDelegate>(std::static_pointer_cast<TradeHost>(shared_from_this()));
    safariView->setOpaque(false);
    safariView->windindex = registry(safariView);
    if (auto hub = eGetData.lock(); hub && hub->clientinfos)
        (full ? hub->clientinfos->nsafariwindindex : hub->clientinfos->nsafariwindindex2) = safariView->windindex;
}

// Needs buildPageView() first. The frame is set last, after the view has been added and told that
// it will appear.
void TradeHost::showPage(int32_t funcID, const cg::Rect& rect) {
    safariView->loadHtml(funcID);
    addSubview(safariView);
    safariView->onviewWillAppear(std::static_pointer_cast<ui::View>(shared_from_this()));
    showTransition(*safariView);
    safariView->setFrame(rect);
}

void TradeHost::buildWaiting(const cg::Rect& statusFrame, bool leftAligned) {
    refreshView = ui::make<ui::View>(cg::Rect());
    activeView = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    activeView->setFrame(cg::Rect(55, 6, 20, 20));
    statusLabel = ui::make<ui::Label>(statusFrame);
    statusLabel->setTextColor(ui::Color::black());
    statusLabel->setBackgroundColor(ui::Color::clear());
    if (leftAligned) statusLabel->setTextAlignment(ui::TextAlignment::Left);
    refreshView->addSubview(activeView);
    refreshView->addSubview(statusLabel);
    // Hidden through alpha, so waiting() and stopWaiting() only switch it and the view stays in
    // the hierarchy.
    refreshView->setAlpha(0);
    addSubview(refreshView);
}

void TradeHost::waiting(const std::string& text) {
    activeView->startAnimating();
    statusLabel->setText(text);
    refreshView->setAlpha(1);
    // Forms added after the build would otherwise cover the line.
    bringSubviewToFront(refreshView.get());
}

void TradeHost::stopWaiting() {
    activeView->stopAnimating();
    statusLabel->setText("");
    refreshView->setAlpha(0);
}

// The target is stored before the query starts, so it is in place when the loader reports back.
// The query is sent without asking IsNeedQuery().
void TradeHost::waitForBanks(int32_t action) {
    waiting(tradehost::kBankWaiting);
    clickIndex = action;
    yhInfo->startQuery();
}

// One channel of 100 or more is enough to count as light: red 20, green 120, blue 30 gives 0.1.
// Without dimming the result is 1, and without a hub the dark value 0.3 applies.
double TradeHost::backAlpha(bool dim) const {
    if (!dim) return 1;
    if (auto hub = eGetData.lock(); hub && hub->clientinfos) {
        const _COLORREF& c = hub->clientinfos->colorcfg.GridBackColor;
        if (c.red >= 100 || c.green >= 100 || c.blue >= 100) return 0.1;
    }
    return 0.3;
}

void TradeHost::mark() const {
    if (auto hub = eGetData.lock(); hub && hub->clientinfos) hub->clientinfos->jyhasoper();
}

void TradeHost::alert(const std::string& text) {
    alerts.push_back(text);
    popup::showAlert(text);
}

void TradeHost::showTransition(ui::View& v) { v.layer().addAnimation({"animation", "moveIn", "fromTop", 0.3f}); }

void TradeHost::hideTransition(ui::View& v) { v.layer().addAnimation({"animation", "push", "fromBottom", 0.3f}); }

// Runs the current function through the host's dispatch again; does nothing until one has been
// chosen.
void TradeHost::refreshTradeFunc() {
    if (currNode) dealTradeFuncID(currNode);
}

void TradeHost::refreshShownLists() {
    // The superview test leaves out a list that is parked or shown elsewhere, which would
    // otherwise send a request for nothing on screen.
    for (PagedListView* list : pagedLists())
        if (list && list->baddflag && list->superview() == this) list->refreshpage();
}

// The forms, the lists and bankView must exist by now; only safariView may still be null.
void TradeHost::forgetAccount() {
    bankView->cleandata();
    userInfoView->cleandata();
    wtCancelView->cleanscreen();
    for (PagedListView* list : pagedLists()) list->dropGrid();
    xydbpView->cleandata();
    xytpView->cleanscreen();
    // The element type is spelled out because the five pointers have different classes and no
    // common type could be deduced.
    for (HostedTradeView* form : std::initializer_list<HostedTradeView*>{wtView.get(), qhWtView.get(), hkWtView.get(),
                                                                         hkWtModify.get(), rzrqWtView.get()})
        form->cleanscreen();
    funds.cleandata();
    if (safariView) safariView->closePages();
}

void TradeHost::showlockscreen() {
    if (screen::client(eGetData).m_blocking) {
        // Forms come off before the lock screen goes up, so none is left lying over the account's
        // data.
        removespecialView();
        m_lockscreen->setAlpha(1);
        bringSubviewToFront(m_lockscreen.get());
    } else {
        // Unlocking changes only the stacking order; the alpha is left as it is.
        sendSubviewToBack(m_lockscreen.get());
    }
}
