/*
 * Hosts the forms and lists of the full-width trade screen: they are made up front, then shown,
 * laid out and taken away as functions open and close. The two lists are added during build and
 * stay in place, while a form is taken out and parked below the screen when it closes. A view's
 * baddflag says whether it is up, and one table of forms drives layout, removal and the test for
 * an open form. Opening a list clears it and stamps it with the chosen menu tab; its answer
 * reveals it only if that tab still holds. Closing a form leads back to the covered list or to the
 * tab's first page, so build has to run before any of this.
 */
#include "Classes/Trade/Main/RIvoduDetailView.h"

#include <algorithm>
#include <iterator>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/GridViews.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Main/TradeFuncInfo.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"

using FView = detailfunc::View;

// Needs the screen to be owned by a shared_ptr already, because shared_from_this supplies the
// delegates and action targets. From the moment myTableView exists, setFrame touches every hosted
// view, so nothing in here may call it before the last line.
void RIvoduDetailView::build() {
    auto self = std::static_pointer_cast<RIvoduDetailView>(shared_from_this());
    auto hub = eGetData.lock();
    // The screen takes its own window index first, ahead of the views it owns.
    windindex = registry(self);
    const ui::Color back = colour(&tagEMBCLRCFG::GridBackColor);
    const ui::Color titleColour = colour(&tagEMBCLRCFG::WT_FULLTITLECOLOR);
    const ui::Color level = colour(&tagEMBCLRCFG::Grid_Level_Color);
    const ui::Color lineText = kLineTextColour;
    setBackgroundColor(back);

    background = ui::make<ui::View>(cg::Rect());
    background->setBackgroundColor(titleColour);
    addSubview(background);
    titleBackground = ui::make<ui::View>(cg::Rect());
    titleBackground->setBackgroundColor(titleColour);
    addSubview(titleBackground);
    myTableView = ui::make<ui::TableView>(cg::Rect(), ui::TableView::Style::Plain);
    myTableView->dataSource = std::weak_ptr<ui::TableViewDataSource>(self);
    myTableView->setDelegate(self);
    myTableView->rowHeight = trademenu::kRowHeight;
    myTableView->sectionHeaderHeight = trademenu::kRowHeight;
    myTableView->setBackgroundColor(titleColour);
    myTableView->setTableFooterView(ui::make<ui::View>(cg::Rect()));
    addSubview(myTableView);

    // The owned views, each registered under a window index of its own, in this order.
    const double L = hub && hub->fiosversion > 0 && hub->fiosversion < 7 ? 90 : 100;
    // L is 90 only for a known system version from 1 to 6; a missing hub or a version of 0 counts
    // as newer and gives 100. Some forms shift it, so hkWtModify gets 140 or 130. The heights used
    // here are provisional, as a form gets its real rectangle when it is shown or laid out.
    wtView = RIvoduWTView::make(cg::Rect(0, 0, kFormWidth, frame().height()), L, 250, 0, 1, false, eGetData, true);
    wtView->m_bButtonshowflag = true;
    wtView->m_bmoveflag = true;
    wtView->bfullflag = true;
    wtView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    wtView->windindex = registry(wtView);
    buildPageView(true);
    qhWtView = RIvoduWTViewQH::make(cg::Rect(0, 0, kFormWidth, frame().height()), L, 250, false, eGetData, true);
    qhWtView->m_bButtonshowflag = true;
    qhWtView->m_bmoveflag = true;
    qhWtView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    qhWtView->windindex = registry(qhWtView);
    hkWtView = ETTradeWTViewHK::make(cg::Rect(0, 0, kFormWidth, frame().height()), L, 250, 0, false, false, true, eGetData);
    hkWtView->m_bButtonshowflag = true;
    hkWtView->m_bmoveflag = true;
    hkWtView->baastockflag = false;
    hkWtView->bfullflag = true;
    hkWtView->m_bleftarrowflag = true;
    hkWtView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    hkWtView->windindex = registry(hkWtView);
    hkWtModify = RIvoduWTModifyViewHK::make(cg::Rect(0, 0, kFormWidth, frame().height()), L + 40, 210, false, eGetData);
    hkWtModify->m_bButtonshowflag = true;
    hkWtModify->m_bmoveflag = true;
    hkWtModify->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    hkWtModify->windindex = registry(hkWtModify);
    hkStockDzl = RIvoduStockDYLViewHK::make(cg::Rect(0, 0, kFormWidth, frame().height()), L + 15, 250, false, eGetData);
    hkStockDzl->m_bButtonshowflag = true;
    hkStockDzl->m_bmoveflag = true;
    hkStockDzl->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    hkStockDzl->windindex = registry(hkStockDzl);
    hkBankView = EBankTransferViewHK::make(cg::Rect(0, 0, kFormWidth, frame().height()), L, 250, false, eGetData);
    hkBankView->m_bButtonshowflag = true;
    hkBankView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    hkBankView->windindex = registry(hkBankView);
    hkIpoView = RIvoduHkIpo::make(cg::Rect(0, 5, 712, frame().height()), 105, 235, eGetData);
    hkIpoView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    hkIpoView->windindex = registry(hkIpoView);
    hkYzckView = EHkYzzzCk::make(cg::Rect(0, 0, kFormWidth, frame().height()), L, 250, eGetData);
    hkYzckView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    hkYzckView->windindex = registry(hkYzckView);
    hkXgmmView = EHkXgmmEx::make(cg::Rect(0, 0, 580, frame().height()), 115, 225, 1, false, eGetData);
    hkXgmmView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    hkXgmmView->windindex = registry(hkXgmmView);
    // This view is not one of the HostedTradeView forms: it receives the hub by assignment, and
    // viewOf and addflag each have a branch for it.
    dzjdView = DzjdView::make(frame());
    dzjdView->eGetData = eGetData;
    dzjdView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    dzjdView->setOpaque(false);
    dzjdView->windindex = registry(dzjdView);

    titleBackground->setFrame(cg::Rect(0, 0, frame().width() - kMenuWidth, kFundsHeight));
    buildFundsLine(lineText, frame().width(), ns::Action::method(self, "switchbz", &RIvoduDetailView::switchbz));
    refButton = lineButton("刷", lineText, ns::Action::method(self, "showrmbzcwithbutton", &RIvoduDetailView::showrmbzcwithbutton));
    // The strip ends at the refresh button, narrower than the line: it pages by whole figures too.
    rmbzclabel->pagingEnabled = true;

    wtCancelView = RIvoduWTCancelView::initWithFram(frame(), 0, eGetData);
    wtCancelView->setOpaque(false);
    wtCancelView->m_fullScreenFlag = true;
    wtCancelView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    wtCancelView->zndtDelegate = std::weak_ptr<zndtxgDelegate>(self);
    wtCancelView->etModifyDelegate = std::weak_ptr<RIvoduModifyDelegate>(self);
    wtCancelView->windindex = registry(wtCancelView);
    // Unlike the forms, the two lists become subviews here and removespecialView leaves them in
    // place. They are hidden through their alpha and stacking order instead.
    addSubview(wtCancelView);
    // The modify form reports to the screen through a second delegate as well, the same one
    // wtCancelView uses.
    hkWtModify->etModifyDelegate = std::weak_ptr<RIvoduModifyDelegate>(self);
    bankView = ETBankTrasferView::make(cg::Rect(0, 0, kFormWidth, frame().height()), L, 250, 1, false, eGetData, true);
    bankView->m_bButtonshowflag = true;
    bankView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    bankView->windindex = registry(bankView);
    userInfoView = RIvoduUserInfoView::initWithFram(frame(), 2, eGetData);
    userInfoView->setTag(2);
    userInfoView->setOpaque(false);
    userInfoView->m_fullScreenFlag = true;
    userInfoView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    userInfoView->ipoDelegate = std::weak_ptr<IpoOpener>(self);
    userInfoView->windindex = registry(userInfoView);
    addSubview(userInfoView);
    // The fund forms, each on a form rectangle (account opening: its own width).
    auto fundForm = [&](auto form) {
        form->m_bButtonshowflag = true;
        form->m_bmoveflag = true;
        form->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
        form->windindex = registry(form);
        return form;
    };
    const cg::Rect formRect(0, 0, kFormWidth, frame().height());
    jjrgView = fundForm(RIvoduFundRGView::make(formRect, L, 250, 1, false, eGetData));
    jjsgView = fundForm(RIvoduFundSGView::make(formRect, L, 250, 1, false, eGetData));
    jjshView = fundForm(RIvoduFundSHView::make(formRect, L, 250, 1, false, eGetData));
    jjzhView = fundForm(RIvoduFundZHView::make(formRect, L, 250, 1, false, eGetData));
    jjdivView = fundForm(RIvoduFundDivView::make(formRect, L, 250, 1, false, eGetData));
    // Set up by hand rather than through fundForm, because the two show and move flags are not set
    // on it.
    jjfxcp = RIvoduFundFxcp::make(formRect, L, 250, 1, eGetData);
    jjfxcp->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    jjfxcp->windindex = registry(jjfxcp);
    jjkhView = fundForm(RIvoduFundKHViewVESK::make(cg::Rect(0, 0, 750, frame().height()), L, 250, 1, false, eGetData));
    zndtView = fundForm(RIvoduFundSGView::make(formRect, L, 250, 1, false, eGetData));
    dtlpView = fundForm(ETdtlpView::make(formRect, L, 250, 0, 1, false, 2, eGetData));
    lptbView = fundForm(ETlptbView::make(formRect, L, 250, 0, 1, false, 2, eGetData));
    etfWTView = ETETFWTView::make(formRect, 100, 250, 0, 1, false, 2, eGetData);
    etfWTView->m_bButtonshowflag = true;
    etfWTView->m_bmoveflag = true;
    etfWTView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    etfWTView->windindex = registry(etfWTView);
    // The multi-account forms keep the hub they are made with.
    dzhzjzzView = dzhzjzz::make(formRect, L, 250, 1, false, eGetData);
    dzhzjgjView = dzhzjgj::make(formRect, L, 250, 1, false, eGetData);
    // Both pointers are converted to the shared base type so that one loop can set them up.
    for (const std::shared_ptr<RowForm>& form : {std::shared_ptr<RowForm>(dzhzjzzView), std::shared_ptr<RowForm>(dzhzjgjView)}) {
        form->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
        form->m_bButtonshowflag = true;
        form->windindex = registry(form);
    }
    xydbpView = XyDbphz::make(formRect, L, 250, false, eGetData);
    xydbpView->m_bButtonshowflag = true;
    xydbpView->m_bmoveflag = true;
    xydbpView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    xydbpView->windindex = registry(xydbpView);
    xytpView = RIvoduXyTp::make(formRect, L, 250, 1, false, 7, eGetData);
    xytpView->m_bButtonshowflag = true;
    xytpView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    xytpView->windindex = registry(xytpView);
    rzrqWtView = RIvoduRZRQWTView::make(formRect, L, 250, 0, false, eGetData);
    rzrqWtView->m_bButtonshowflag = true;
    rzrqWtView->m_bmoveflag = true;
    rzrqWtView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    rzrqWtView->windindex = registry(rzrqWtView);
    passwordView = RIvoduPasswordView::make(formRect, 140, 200, 1, false, eGetData);
    passwordView->m_bButtonshowflag = true;
    passwordView->myDelegate = std::weak_ptr<tradeCellDelegate>(self);
    passwordView->windindex = registry(passwordView);

    menuButton = ui::make<ui::Button>();
    menuIcon = ui::make<ui::ImageView>(cg::Rect());
    menuIcon->setTag(2);
    menuButton->addSubview(menuIcon);
    // Matches the open menu: dealThemenu uses the same picture whenever m_showMenuFlag is true.
    // menuIcon has to exist before this call.
    setMenuIcon("qq2.png");
    menuButton->addTarget(ns::Action::method(self, "dealThemenu", &RIvoduDetailView::dealThemenu), ui::TouchUpInside);
    addSubview(menuButton);

    yhInfo = NSYhInfoObject::make(eGetData);
    jjInfo = NSJjInfoObject::make(eGetData);
    lcInfo = NSLcInfoObject::make(eGetData);
    multiYhInfo = NSMultiYhInfoObject::make(eGetData);
    // All four loaders answer to the screen through the same delegate interface.
    for (const auto& loader : {yhInfo, jjInfo, lcInfo, multiYhInfo})
        loader->delegate = std::weak_ptr<TradeListLoaderDelegate>(self);

    buildWaiting(cg::Rect(80, 0, 300, 30), false);

    m_blackview = ui::make<backgroundview>(cg::Rect());
    m_blackview->setBackgroundColor(back);
    addSubview(m_blackview);
    // Waits at the back until showUserInfo, showWtCancel or showMenuFirstPage brings it forward to
    // cover the list area.
    sendSubviewToBack(m_blackview.get());
    m_lockscreen = LockScreen::initWithFram(cg::Rect(0, 0, frame().width(), frame().height()));
    m_lockscreen->eGetData = eGetData;
    // Made in its resting state, transparent and at the back, which is also how unlockscreen
    // leaves it.
    m_lockscreen->setAlpha(0);
    addSubview(m_lockscreen);
    sendSubviewToBack(m_lockscreen.get());
    splitview = ui::make<ui::View>(cg::Rect());
    splitview->setBackgroundColor(level);
    addSubview(splitview);
    // The views were made with empty or provisional rectangles; this first full layout places the
    // fixed ones and the lists, now that all of them exist.
    setFrame(frame());
}

// ---- layout ----

cg::Rect RIvoduDetailView::rectOf(detailfunc::Rect r) const {
    // content is the width left of the menu, and forms are centred in it even while the menu is
    // slid away, so they do not move with it. In a view 1000 wide with a menu of 200, a form of
    // 580 starts at (800 - 580) / 2 = 110.
    const double W = m_viewRect.width(), H = m_viewRect.height(), content = W - kMenuWidth;
    // Every hosted view lies below the funds line, which stays in sight over a form.
    auto centred = [&](double width) { return cg::Rect((content - width) / 2, kFundsHeight, width, H - kFundsHeight); };
    auto main = myDelegate.lock();
    // Without a main screen to ask, type 1 is assumed, which gives the narrower opening form.
    const int32_t type = main ? main->GetMainScreenType() : 1;
    auto hub = eGetData.lock();
    // An unknown version, 0 or no hub, is not treated as an old one, just as in build.
    const bool before7 = hub && hub->fiosversion > 0 && hub->fiosversion < 7;
    switch (r) {
    case detailfunc::Rect::Form:
    case detailfunc::Rect::Batch: return centred(kFormWidth);
    case detailfunc::Rect::Content: return cg::Rect(0, kFundsHeight, content, H - kFundsHeight);
    case detailfunc::Rect::Opening: return centred(type == 1 ? 580 : 750);
    case detailfunc::Rect::Password: return centred(before7 ? 615 : 580);
    case detailfunc::Rect::None: break;
    }
    // None has no rectangle of its own and falls back to the list area.
    return listRect();
}

// Kept apart from rectOf because this form has its own pair of widths: 580 for screen type 1,
// otherwise 712. It is centred left of the menu in the same way.
cg::Rect RIvoduDetailView::ipoRect() const {
    auto main = myDelegate.lock();
    const double width = (main ? main->GetMainScreenType() : 1) == 1 ? 580 : 712;
    return cg::Rect((m_viewRect.width() - width - kMenuWidth) / 2, kFundsHeight, width, m_viewRect.height() - kFundsHeight);
}

// Unlike the forms, the lists take over the menu's space when it slides away: with 1000 and a menu
// of 200 they go from 800 wide to 1000.
cg::Rect RIvoduDetailView::listRect() const {
    const double W = m_viewRect.width(), H = m_viewRect.height();
    return cg::Rect(0, kFundsHeight, m_showMenuFlag ? W - kMenuWidth : W, H - kFundsHeight);
}

// Covers the two views that are not HostedTradeView, then leaves the rest to formOf. Use this one
// where only a plain view is needed.
ui::View* RIvoduDetailView::viewOf(FView v) const {
    switch (v) {
    case FView::dzjdView: return dzjdView.get();
    case FView::safariView: return safariView.get();
    default: return formOf(v);
    }
}

// Returns null for dzjdView, safariView and any value without a case. A new form needs a case here
// before it can go into kParked, since addflag uses the result without checking it.
HostedTradeView* RIvoduDetailView::formOf(FView v) const {
    switch (v) {
    case FView::wtView: return wtView.get();
    case FView::qhWtView: return qhWtView.get();
    case FView::hkWtView: return hkWtView.get();
    case FView::hkStockDzl: return hkStockDzl.get();
    case FView::hkBankView: return hkBankView.get();
    case FView::hkYzckView: return hkYzckView.get();
    case FView::hkXgmmView: return hkXgmmView.get();
    case FView::bankView: return bankView.get();
    case FView::userInfoView: return userInfoView.get();
    case FView::wtCancelView: return wtCancelView.get();
    case FView::jjrgView: return jjrgView.get();
    case FView::jjsgView: return jjsgView.get();
    case FView::jjshView: return jjshView.get();
    case FView::jjzhView: return jjzhView.get();
    case FView::jjdivView: return jjdivView.get();
    case FView::jjfxcp: return jjfxcp.get();
    case FView::jjkhView: return jjkhView.get();
    case FView::zndtView: return zndtView.get();
    case FView::dtlpView: return dtlpView.get();
    case FView::lptbView: return lptbView.get();
    case FView::etfWTView: return etfWTView.get();
    case FView::dzhzjzzView: return dzhzjzzView.get();
    case FView::dzhzjgjView: return dzhzjgjView.get();
    case FView::xydbpView: return xydbpView.get();
    case FView::xytpView: return xytpView.get();
    case FView::rzrqWtView: return rzrqWtView.get();
    case FView::passwordView: return passwordView.get();
    case FView::hkWtModify: return hkWtModify.get();
    case FView::hkIpoView: return hkIpoView.get();
    default: return nullptr;
    }
}

// Returns a reference, so removespecialView can clear the flag through it as well as read it. Call
// it only for a view that exists and that viewOf knows.
bool& RIvoduDetailView::addflag(FView v) const {
    if (v == FView::dzjdView) return dzjdView->baddflag;
    if (v == FView::safariView) return safariView->baddflag;
    return formOf(v)->baddflag;
}

namespace {

// The forms removespecialView takes off the screen, with the rectangle each is parked with.
struct Parked {
    // The key that viewOf and addflag turn into the live view and its flag.
    FView view;
    // For hkIpoView this is None, and the users of the table call ipoRect instead.
    detailfunc::Rect rect;
    bool always;   // taken off whatever its flag says
};
// A form missing from this table would not be resized while open, nor taken off by
// removespecialView, nor noticed by formShown. The two lists are left out on purpose, since they
// stay under the forms.
constexpr Parked kParked[] = {
    {FView::bankView, detailfunc::Rect::Form, false},      {FView::jjrgView, detailfunc::Rect::Form, false},
    {FView::jjfxcp, detailfunc::Rect::Form, false},        {FView::jjsgView, detailfunc::Rect::Form, false},
    {FView::jjshView, detailfunc::Rect::Form, false},      {FView::jjzhView, detailfunc::Rect::Form, false},
    {FView::jjdivView, detailfunc::Rect::Form, false},     {FView::jjkhView, detailfunc::Rect::Opening, false},
    {FView::zndtView, detailfunc::Rect::Form, false},      {FView::wtView, detailfunc::Rect::Form, false},
    {FView::safariView, detailfunc::Rect::Content, false}, {FView::hkWtView, detailfunc::Rect::Form, false},
    {FView::qhWtView, detailfunc::Rect::Form, false},      {FView::hkWtModify, detailfunc::Rect::Form, false},
    {FView::hkStockDzl, detailfunc::Rect::Form, false},    {FView::hkBankView, detailfunc::Rect::Form, false},
    {FView::dtlpView, detailfunc::Rect::Form, false},      {FView::lptbView, detailfunc::Rect::Form, false},
    {FView::etfWTView, detailfunc::Rect::Form, false},     {FView::dzhzjgjView, detailfunc::Rect::Form, false},
    {FView::dzhzjzzView, detailfunc::Rect::Form, false},   {FView::xydbpView, detailfunc::Rect::Form, false},
    {FView::xytpView, detailfunc::Rect::Form, false},      {FView::rzrqWtView, detailfunc::Rect::Form, false},
    {FView::passwordView, detailfunc::Rect::Form, false},  {FView::hkIpoView, detailfunc::Rect::None, true},
    {FView::hkYzckView, detailfunc::Rect::Form, true},     {FView::hkXgmmView, detailfunc::Rect::Password, true},
    {FView::dzjdView, detailfunc::Rect::Content, true},
};

}  // namespace

// Also called with the unchanged frame to lay everything out again, as dealThemenu does after
// flipping the menu flag.
void RIvoduDetailView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // Stored before any rectangle is worked out, because rectOf, ipoRect and listRect all measure
    // from it.
    m_viewRect = frame;
    // The base view may set a frame before build has made anything; there is nothing to place yet.
    if (!myTableView) return;
    const double W = frame.width(), H = frame.height(), content = W - kMenuWidth;
    // A form on screen takes its new rectangle at once; the batch form keeps the batch one.
    for (const auto& p : kParked) {
        ui::View* v = viewOf(p.view);
        // A closed form keeps its parked rectangle.
        if (!addflag(p.view)) continue;
        v->setFrame(p.view == FView::hkIpoView ? ipoRect() : rectOf(p.rect));
    }
    // A hidden menu is not removed but placed just past the right edge: with a width of 1000 and a
    // menu of 200, menuX is 800 when shown and 1000 when hidden.
    const double menuX = m_showMenuFlag ? W - kMenuWidth : W;
    background->setFrame(cg::Rect(menuX, 0, kMenuWidth, H));
    myTableView->setFrame(cg::Rect(menuX + 3, kFundsHeight, kMenuWidth - 4, H - kFundsHeight));
    splitview->setFrame(cg::Rect(menuX - 1 + 2, 0, 1, H));
    titleBackground->setFrame(cg::Rect(0, 0, W, kFundsHeight));
    // The right end of the funds line: its buttons sit against the menu, or against the screen
    // edge when the menu is away.
    const double right = m_showMenuFlag ? content : W;
    menuButton->setFrame(cg::Rect(right - 40, 0, 40, kFundsHeight));
    refButton->setFrame(cg::Rect(right - 80, 4, 40, 32));
    zcButton->setFrame(cg::Rect(1, 4, 60, 32));
    // Starts at 61 and stops one point short of the refresh button. With right at 800 the strip is
    // 658 wide and ends at 719, the refresh button covers 720 to 760 and the menu button 760 to
    // 800.
    rmbzclabel->setFrame(cg::Rect(61, 1, right - 80 - 62, 37));
    funds.layout();
    for (HostedTradeView* list : lists()) list->setFrame(listRect());
    // These two widen when the menu is away, unlike the forms. The loop above gave them the fixed
    // content width, so these lines have to come after it.
    if (dzjdView->baddflag) dzjdView->setFrame(cg::Rect(0, kFundsHeight, right, H - kFundsHeight));
    if (safariView->baddflag) safariView->setFrame(cg::Rect(0, kFundsHeight, right, H - kFundsHeight));
    m_blackview->setFrame(listRect());
    refreshView->setFrame(cg::Rect(0, H / 2, W, 30));
    m_lockscreen->setFrame(cg::Rect(0, 0, W, H));
    myTableView->reloadData();
}

// ---- session reads ----

void RIvoduDetailView::touchesEnded(const ui::Touches&, const ui::Event&) { mark(); }

// The text is kept as well as passed on, so that uncover can tell whether the title still names
// the list. It is kept even when no delegate is there to show it.
void RIvoduDetailView::title(const std::string& text) {
    m_title = text;
    if (auto n = nameDelegate.lock()) n->setStockName(text);
}

// ---- hosting ----

void RIvoduDetailView::add(ui::View& v) { addSubview(std::static_pointer_cast<ui::View>(v.shared_from_this())); }

// Takes every open form off the screen and parks it below the visible bounds, leaving both lists
// where they are. A closed form is skipped, so repeated calls do little beyond the entries marked
// always.
void RIvoduDetailView::removespecialView() {
    const double parkY = bounds().origin.y + bounds().height() + kParkOffset;
    for (const auto& p : kParked) {
        bool& flag = addflag(p.view);
        if (!flag && !p.always) continue;
        // flag refers to the view's own baddflag, so this is what makes formShown false
        // afterwards.
        flag = false;
        ui::View* v = viewOf(p.view);
        v->removeFromSuperview();
        cg::Rect r = p.view == FView::hkIpoView ? ipoRect() : rectOf(p.rect);
        if (p.view == FView::jjfxcp) r = rectOf(detailfunc::Rect::Form);
        // Only the vertical position differs from the shown rectangle; width and x are already
        // those of the next opening.
        r.origin.y = parkY;
        v->setFrame(r);
        if (p.view == FView::hkWtView) {
            // The form object is reused, so both modes are dropped here, or the next opening would
            // inherit them.
            hkWtView->bsdmmflag = false;
            hkWtView->baastockflag = false;
        }
    }
    // The lists stay in the view, but their toolbars must not remain over whatever is shown next.
    userInfoView->hideToolbar();
    wtCancelView->hideToolbar();
}

// Pass true when a form comes up and false when it goes. Only alpha changes: the lists keep their
// baddflag, which is how uncover still knows that one lies underneath.
void RIvoduDetailView::viewbackalpha(bool dim) {
    const double a = backAlpha(dim);
    // One hosted view at a time: a form hides the lists of the previous function rather than
    // standing beside them.
    for (HostedTradeView* list : lists()) list->setAlpha(dim ? 0 : 1);
    for (ui::View* v : {static_cast<ui::View*>(zcButton.get()), static_cast<ui::View*>(rmbzclabel.get()),
                        static_cast<ui::View*>(refButton.get()), static_cast<ui::View*>(menuButton.get()),
                        static_cast<ui::View*>(dzjdView.get()), static_cast<ui::View*>(safariView.get())})
        v->setAlpha(a);
}

// First half of opening the list: forms go, the old rows are cleared and the animated background
// covers the area. showUserInfo1 is the second half, once the answer is in.
void RIvoduDetailView::showUserInfo() {
    m_listOpened = true;
    // Two stamps with different uses: m_listTab tells uncover which menu the covered list belongs
    // to, and m_userInfoTab lets showAnswered drop an answer for a menu since left.
    m_listTab = m_userInfoTab = menu.tabSelectIndex;
    removespecialView();
    std::static_pointer_cast<backgroundview>(m_blackview)->startanimate();
    bringSubviewToFront(m_blackview.get());
    // Neither list counts as shown until its answer arrives, so a form closed in the meantime does
    // not bring back the old list title.
    userInfoView->baddflag = false;
    wtCancelView->baddflag = false;
    userInfoView->cleanscreen();
    bringSubviewToFront(menuButton.get());
    viewbackalpha(false);
}

// The same first half for the other list, with its own stamp, so answers for the two lists are
// judged separately. showWtCancel1 completes it.
void RIvoduDetailView::showWtCancel() {
    m_listOpened = true;
    m_listTab = m_wtCancelTab = menu.tabSelectIndex;
    removespecialView();
    std::static_pointer_cast<backgroundview>(m_blackview)->startanimate();
    bringSubviewToFront(m_blackview.get());
    userInfoView->baddflag = false;
    wtCancelView->baddflag = false;
    wtCancelView->cleanscreen();
    bringSubviewToFront(menuButton.get());
    viewbackalpha(false);
}

// Goes by the flags alone, so it is true from the moment a form's baddflag is set until
// removespecialView clears it. An open list does not count.
bool RIvoduDetailView::formShown() const {
    return std::any_of(std::begin(kParked), std::end(kParked), [this](const Parked& p) { return addflag(p.view); });
}

// A list's answer that comes after the person opened a form fills the list under the form; it
// shows when the form closes rather than covering what is being typed.
void RIvoduDetailView::showAnswered(HostedTradeView& list) {
    // A list asked for under a menu no longer chosen belongs to none of what the screen shows now
    // (the menu moved on while its answer was on the way): it stays out of sight.
    if ((&list == userInfoView.get() ? m_userInfoTab : m_wtCancelTab) != menu.tabSelectIndex) return;
    // Reached only when the tab still matches: a list asked for under tab 0 is dropped above if
    // tab 1 is chosen by now. The waiting animation ends even if a form is open, as the list
    // beneath is filled.
    std::static_pointer_cast<backgroundview>(m_blackview)->stopanimate();
    // Set before the test for a form, so that uncover finds the list when the form closes. Its
    // alpha comes back then through viewbackalpha(false).
    list.baddflag = true;
    if (formShown()) return;
    list.setAlpha(1);
    bringSubviewToFront(&list);
    bringSubviewToFront(menuButton.get());
    viewbackalpha(false);
}

void RIvoduDetailView::showUserInfo1() { showAnswered(*userInfoView); }
void RIvoduDetailView::showWtCancel1() { showAnswered(*wtCancelView); }

// Shows the emptied list at once, without the animated background or a wait for the answer. It
// neither closes forms nor changes m_listTab, so refreshGFCXFunc uses it only when no form is
// open.
void RIvoduDetailView::showUserInfoEx() {
    m_userInfoTab = menu.tabSelectIndex;
    userInfoView->cleanscreen();
    userInfoView->setAlpha(1);
    bringSubviewToFront(userInfoView.get());
    bringSubviewToFront(menuButton.get());
    userInfoView->baddflag = true;
    viewbackalpha(false);
}

void RIvoduDetailView::getCDCJData() {
    // Runs the list's two appearance steps by hand, in their usual order, since the list stays in
    // the view and is not presented anew.
    wtCancelView->onviewWillAppear(false);
    wtCancelView->onviewDidAppear(false);
}

void RIvoduDetailView::getMDCJData() { getCDCJData(); }

void RIvoduDetailView::showDzjd() {
    removespecialView();
    // Has to follow removespecialView, which parks this view below the screen and takes it out of
    // its parent even when it was closed.
    dzjdView->setFrame(rectOf(detailfunc::Rect::Content));
    addSubview(dzjdView);
    bringSubviewToFront(dzjdView.get());
    dzjdView->onviewWillAppear();
    dzjdView->baddflag = true;
    viewbackalpha(false);
}

void RIvoduDetailView::clearFocus() {
    // The forms have different types, so each pointer is cast to the shared base to fit in one
    // list.
    for (HostedTradeView* v : {static_cast<HostedTradeView*>(bankView.get()), static_cast<HostedTradeView*>(qhWtView.get()),
                               static_cast<HostedTradeView*>(wtView.get()), static_cast<HostedTradeView*>(hkWtView.get()),
                               static_cast<HostedTradeView*>(hkWtModify.get()), static_cast<HostedTradeView*>(hkStockDzl.get()),
                               static_cast<HostedTradeView*>(xydbpView.get())})
        v->clearFocus();
}

// ---- closing ----

void RIvoduDetailView::hide(ui::View& v, bool clean) {
    // With clean false the form keeps its contents for the next opening. The cast finds nothing
    // for safariView, which is not a HostedTradeView, so nothing is cleared there.
    if (clean)
        if (auto* f = dynamic_cast<HostedTradeView*>(&v)) f->cleanscreen();
    // The transition starts while the view is still on screen; the next call removes it. uncover
    // comes last because it may start a function of its own, which removespecialView would
    // otherwise take away again.
    hideTransition(v);
    removespecialView();
    viewbackalpha(false);
    uncover();
}

void RIvoduDetailView::uncover() {
    // A list put up under another menu is not what this form covered, however long it stayed
    // under the forms since: the menu now chosen shows its own first page instead.
    if (m_listTab != menu.tabSelectIndex) return showMenuFirstPage();
    // The list the form covered is what shows now: the title names it again, not the closed form.
    const bool listShown = userInfoView->baddflag || wtCancelView->baddflag;
    // If a form changed the title over a list, the list's title is put back; when both are already
    // equal, or no list title was kept, nothing is sent.
    if (listShown && !m_listTitle.empty() && m_listTitle != m_title) title(m_listTitle);
}

// What choosing the menu shows: the stock menu opens on the positions, as the screen does; the
// fund and product menus on their rows alone, over the empty background.
void RIvoduDetailView::showMenuFirstPage() {
    // Tab 0 goes through the normal function path with a node made on the spot, so it behaves like
    // a tap on that row.
    if (menu.tabSelectIndex == 0) return dealTradeFuncID(node(6405, "股份查询"));
    // The background has the same rectangle as the lists, so bringing it forward hides a list left
    // over from another menu. Its animation is not started, as no answer is awaited.
    bringSubviewToFront(m_blackview.get());
    bringSubviewToFront(menuButton.get());
    title("");
}

// The forms call this with a number that says which of them is done, and most numbers simply close
// one. The last argument of hide decides whether its contents go too.
void RIvoduDetailView::showCell(int32_t number) {
    switch (number) {
    case 10:
    case 11:
    case 13: return hide(*bankView, true);
    case 14: return hide(*dzhzjzzView, true);
    case 15: return hide(*dzhzjgjView, true);
    case 37: return hide(*hkIpoView, true);
    // Closes the same form as 37, then makes the list beneath go through its appearance step
    // again.
    case 38:
        hide(*hkIpoView, true);
        userInfoView->onviewDidAppear(false);
        return;
    case 40: return hide(*hkWtModify, false);
    case 52: return hide(*jjzhView, true);
    case 53: return hide(*jjkhView, true);
    case 63: return hide(*jjrgView, true);
    // Three order forms share this number, so the account decides which one is closed: m_bgpflag
    // is tested first, then m_bggflag, and the configured trade type only when neither is set.
    case 64: {
        const ClientInfo& ci = screen::client(eGetData);
        const JyConfig* cfg = config();
        if (ci.m_bgpflag) {
            hide(*wtView, true);
            // After an order with the fast-sell flag, the list is asked again.
            if (wtView->m_bfastsellflag) userInfoView->refreshpage();
        } else if (ci.m_bggflag) {
            hide(*hkWtView, true);
        } else if (cfg && cfg->tradeType == 3) {
            hide(*qhWtView, true);
        }
        // Clears the screen even when none of the three branches applied.
        removespecialView();
        viewbackalpha(false);
        return;
    }
    case 65: return hide(*jjsgView, true);
    case 66: return hide(*jjshView, true);
    case 68: return hide(*jjdivView, true);
    case 82:
        // The flag is read before hide, because hide runs the form's cleanscreen.
        if (zndtView->m_bxgzndt) wtCancelView->refreshpage();
        return hide(*zndtView, true);
    case 98: return hide(*hkStockDzl, false);
    case 104: return hide(*dtlpView, false);
    case 107: return hide(*lptbView, false);
    case 108: return hide(*etfWTView, true);
    case 133: return hide(*hkYzckView, true);
    case 134: return hide(*hkXgmmView, true);
    case 138:
        // This number reopens the form instead of closing it: taken out, emptied and added again,
        // it lands on top and starts afresh. It then gets the whole content area rather than the
        // centred form width.
        jjfxcp->removeFromSuperview();
        jjfxcp->cleanscreen();
        addSubview(jjfxcp);
        jjfxcp->onviewWillAppear(false);
        showTransition(*jjfxcp);
        jjfxcp->setFrame(rectOf(detailfunc::Rect::Content));
        return;
    case 139: return hide(*jjfxcp, true);
    case 158: return hide(*safariView, false);
    case 198:
        // The web view goes first, because hide takes off every open form and would remove the one
        // OnKsYzzz opens. Number 209 follows the same order.
        hide(*safariView, false);
        return after("OnKsYzzz", &RIvoduDetailView::OnKsYzzz);
    case 209:
        hide(*safariView, false);
        return after("OnKsFxcp", &RIvoduDetailView::OnKsFxcp);
    case 6416: return hide(*hkBankView, true);
    case 7002: return hide(*passwordView, true);
    case 8144: return hide(*rzrqWtView, true);
    case 8150: return hide(*xydbpView, true);
    case 8174: return hide(*xytpView, true);
    // An unknown number still takes every form off and brings the lists back, but it does not go
    // through uncover, so the title stays.
    default:
        removespecialView();
        viewbackalpha(false);
        return;
    }
}

void RIvoduDetailView::showStockHq(const std::string& code, int32_t setcode) {
    // Left to the main screen; without one the request is dropped.
    if (auto m = myDelegate.lock()) m->showStockDetail(code, setcode);
}

void RIvoduDetailView::refreshGFCXFunc() {
    // With the order form still open the positions are asked again under it: the list shows when
    // the form closes, not beside the form or under its rows.
    if (formShown()) {
        // Stamped and flagged by hand, because showUserInfoEx would also bring the list in front
        // of the open form. With baddflag set, uncover treats it as the list to return to.
        m_userInfoTab = menu.tabSelectIndex;
        userInfoView->cleanscreen();
        userInfoView->baddflag = true;
    } else {
        showUserInfoEx();
    }
    // Both tags are in place before refreshpage runs.
    userInfoView->WTtag = 2;
    userInfoView->setTag(6);
    userInfoView->refreshpage();
    // Comes last, since showUserInfoEx may just have put the list in front.
    bringSubviewToFront(qhWtView.get());
}

// ---- lock and logout ----

void RIvoduDetailView::unlockscreen() {
    // Puts the lock view back into the resting state build gave it, under everything and
    // transparent.
    sendSubviewToBack(m_lockscreen.get());
    m_lockscreen->setAlpha(0);
    viewbackalpha(false);
    // The lock took the open form away: the screen shows what closing it shows, under the menu
    // chosen (before any list, the stock menu's positions).
    uncover();
}

// Forgets the account: the current function, the list stamps and title, the open forms and the
// data several of them hold. The views themselves stay and serve the next login.
void RIvoduDetailView::cleandata() {
    currNode.reset();
    m_listTitle.clear();
    // -1 equals no tab from 0 up, so an answer still on its way is dropped by showAnswered, and
    // uncover opens the first page instead of an old list.
    m_listTab = m_userInfoTab = m_wtCancelTab = -1;
    gpFlag = true;
    jjFlag = lcFlag = false;
    removespecialView();
    viewbackalpha(false);
    // removespecialView only takes forms off the screen and does not empty them, so these five are
    // cleared one by one.
    jjkhView->cleandata();
    hkIpoView->cleandata();
    hkYzckView->cleandata();
    hkXgmmView->cleandata();
    dzjdView->cleandata();
    forgetAccount();
}
