// Trade entry from the main screen: the quick-trade button, the quote panel's quick order, the
// trade pop-up with its mobile-number gate and lock check, and what the pop-up reports back.

#include "Classes/Shell/MainScreen/MainViewController.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"

namespace {

// Shared as the title of the alerts raised in this unit, so the lock notice, the password notice
// and the login notice look alike.
constexpr const char* kAlertTitle = "Vesk证券";

// A null hub counts as logged out, so callers can pass m_eGetData.get() without checking it first.
bool loggedIn(const EGetData* hub) { return hub && hub->tradeLoginFlag; }

}  // namespace

// Runs one member step once on the main run loop; the final false means the timer does not repeat.
void MainViewController::after(double seconds, const char* name, void (MainViewController::*step)()) {
    ns::RunLoop::main().scheduledTimer(seconds, ns::Action::method(self(), name, step), false);
}

// Opens the pop-up for the security on the quote panel, at price 0, unless the account must first
// change its password.
void MainViewController::tradePopBtnClick() {
    const ClientInfo& ci = screen::client(m_eGetData.get());
    if (ci.bfirstloginflag && ci.m_bggflag) {
        // The alert gets an empty delegate, so its button only closes it and clickedButtonAtIndex
        // is not involved.
        ui::make<ui::AlertView>(kAlertTitle, "请修改该账户交易密码!", std::weak_ptr<ui::AlertViewDelegate>(), "",
                                std::vector<std::string>{"确定"})
            ->show();
        return;
    }
    // Type 1 is used with a trade login and type 3 without one; fastWT builds on the same pair.
    const int32_t type = loggedIn(m_eGetData.get()) ? 1 : 3;
    std::optional<std::string> code = hqView->gpcode;
    // A code that testZS recognises is dropped, and the pop-up then opens with no security filled
    // in.
    if (code && EGetData::testZS(Text(*code), static_cast<int16_t>(hqView->setcode))) code.reset();
    popThrIvoduView(type, code, 0, 0);
}

void MainViewController::fastWT(int32_t side, const std::string& code, float price) {
    // Side 1 adds one to the base type: logged out it gives 3 + 1 = 4, logged in 1 + 1 = 2. Any
    // other side keeps 3 or 1.
    const int32_t type = (loggedIn(m_eGetData.get()) ? 1 : 3) + (side == 1 ? 1 : 0);
    popThrIvoduView(type, code, price, 0);
}

// The gates run in a fixed order: hub, mobile number, trade lock, and only then the pop-up. A gate
// that stops the call returns before tradeView is set aside, so those paths have nothing to
// restore.
void MainViewController::popThrIvoduView(int32_t type, std::optional<std::string> code, float price, int32_t index) {
    if (!m_eGetData) return;
    EGetData& hub = *m_eGetData;
    if (!hub.m_strphone || hub.m_strphone->empty()) {
        // Only the type is remembered while window 35 asks for the number; code, price and index
        // are not stored here.
        m_npoptradetype = type;
        popYzmwindow(35);
        return;
    }
    // A locked account gets the alert and is taken to the trade screen. If that screen is already
    // current, screen type 1 still has to open the list pop-over on the lock screen by hand; with
    // another type the alert is enough.
    if (screen::client(m_eGetData.get()).m_blocking) {
        ui::make<ui::AlertView>(kAlertTitle, "交易已锁定,请先解锁交易!", std::static_pointer_cast<ui::AlertViewDelegate>(self()),
                                "", std::vector<std::string>{"确认"})
            ->show();
        if (m_funcIndex != 6) {
            funcItemClick(6);
        } else if (m_screenType == 1) {
            showlist->aViewController()->setTitle("交易");
            showlist->closeEditing();
            showlist->dealTheView(ShowListViewController::kTrade);
            tradeView->showlockscreen();
            listPopover->setPopoverContentSize(listSize(*tradeView, 0));
            listPopover->presentFromRect(F10Btn->frame(), view().get(), ui::ArrowAny, true);
            BringViews();
        }
        return;
    }
    // cancelBtnClick and doneBtnClick undo this with restoreAfterPopup, so a new way of closing
    // the pop-up has to consider the same step.
    tradeView->setAsideForPopup();
    hub.InitClientInfo();

    // Types 7 and 8 both open the pop-up as type 6. They differ in the automatic login set below:
    // 7 passes an account index, 8 passes none.
    auto pop = TradePopController::initDIY(m_eGetData, type == 7 || type == 8 ? 6 : type, code, price);
    pop->SetMainDelegate(std::static_pointer_cast<TradePopDelegate>(self()));
    if (type == 7) pop->SetAutoLoginIndex(index);
    if (type == 8) pop->SetAutoLogin();
    pop->SetTradeCellDelegate(tradeView);
    pop->SetOperVADDelegate(vadView);
    m_tradePop = pop;
    // Marks a login in progress, and only when there is no trade login yet; cancelBtnClick lowers
    // the flag again.
    if (!hub.tradeLoginFlag) hub.m_bjyloginflag = true;
    // Type 7 logs in without showing the pop-up: the account view animates instead, and the early
    // return skips presentPopup.
    if (type == 7) {
        tradeView->userInfoView->startanimate();
        pop->autologin();
        return;
    }
    presentPopup(pop, cg::Size{kTradePopWidth, kTradePopHeight});
}

// ---- what the trade pop-up reports ----

void MainViewController::cancelBtnClick() {
    dismissPresented();
    tradeView->restoreAfterPopup();
    // Nothing logs in any more, so the trade screen's close button works again.
    if (m_eGetData) m_eGetData->m_bjyloginflag = false;
    // Comes last because it may switch screens through funcItemClick, which should find the pop-up
    // gone and the login flag lowered.
    leaveTheLoggedOutTradeTab();
}

// m_bakIndex holds the screen to go back to; a negative value means none, and 6 is the trade
// screen itself. It is cleared before use, so a second call does nothing. With m_bakIndex 0,
// m_funcIndex 6 and no login, the bar moves to 0 and funcItemClick(0) brings that screen back.
void MainViewController::leaveTheLoggedOutTradeTab() {
    if (m_bakIndex < 0 || m_bakIndex == 6) return;
    const int32_t back = m_bakIndex;
    m_bakIndex = -1;
    barView->midView()->setSelectedIndex2(static_cast<int16_t>(back));
    // The login stood over the trade screen: the screen the tab left comes back.
    if (m_funcIndex == 6 && !loggedIn(m_eGetData.get()))
        funcItemClick(back);
    else
        m_funcIndex = back;
}

// Unlike cancelBtnClick, this leaves m_bjyloginflag and m_bakIndex as they are.
void MainViewController::doneBtnClick() {
    dismissPresented();
    tradeView->restoreAfterPopup();
}

// Refreshes what depends on the login state without closing the pop-up or changing screens;
// loginGotoTrade does that.
void MainViewController::loginSuccess() {
    if (loggedIn(m_eGetData.get()))
        barView->rightView()->tradeDidLogin();
    else
        barView->rightView()->tradeUnlogin();
    if (m_eGetData && m_eGetData->clientinfos && m_eGetData->clientinfos->caches)
        m_eGetData->clientinfos->md5infos = m_eGetData->clientinfos->caches->loadMd5Info();
    tradeDetailView->safariView->loadHtml(0);
    tradeView->safariView->loadHtml(1);
    LoginAAStock();
}

void MainViewController::loginGotoTrade() {
    dismissPresented();
    // After a login there is no screen to fall back to, so a later cancel must not leave the trade
    // tab.
    m_bakIndex = -1;
    tradeView->ResetZjgfNode();
    tradeView->dealTheFuncMenu();
    tradeDetailView->dealTheFuncMenu();
    if (!loggedIn(m_eGetData.get())) return;
    const ClientInfo& ci = screen::client(m_eGetData.get());
    // A login made from screen 9 stays there and loads that account's data; from elsewhere the
    // screen becomes 6, set directly here and not through funcItemClick.
    if (m_funcIndex == 9) {
        wealthView->loadTheWealthData(ci.m_zjzh.value_or(""));
    } else {
        m_funcIndex = 6;
        barView->midView()->setSelectedIndex2(6);
        stockLabel->setAlpha(1);
        hsBtn->setAlpha(0);
        clearAllView();
        showTheView();
        dealTheName();
        DoPaomaview(m_currPaomaHeight > 0);
        if (m_screenType == 1) showListPopover(6);
    }
    if (ci.m_nQsbs == 104) {
        // The broker's follow-up: the risk tip, or else the day's futures statement.
        const double delay = static_cast<double>(0.8f);
        if (ci.versionParams && ci.versionParams->riskUpdate == 1)
            after(delay, "showrisktip", &MainViewController::showrisktip);
        else
            after(delay, "GetQhDzd", &MainViewController::GetQhDzd);
    }
}

// Rebuilds the trade menus like loginGotoTrade, but leaves the pop-up and the current screen
// alone.
void MainViewController::loginGotoTrade2() {
    m_bakIndex = -1;
    tradeView->ResetZjgfNode();
    tradeView->dealTheFuncMenu();
    tradeDetailView->dealTheFuncMenu();
}

void MainViewController::loginXgmm() {
    dismissPresented();
    tradeView->ResetZjgfNode();
    tradeView->dealTheFuncMenu();
    tradeDetailView->dealTheFuncMenu();
    m_funcIndex = 6;
    m_nState = 5;
    tradeView->removespecialView();
    if (m_screenType == 1)
        updateViewV();
    else
        updateViewH();
    const double W = m_nscreenwidth, H = m_nscreenheight, T = m_ntoptoolbarheight, P = m_currPaomaHeight,
                 O = m_ntopoffset;
    // With a ticker height of 31, the height taken off below is 20 + 31 + 64 + 60 - 20 = 155 from
    // system 7 on, and 20 + 31 + 44 + 60 = 155 before it. A 768 by 1024 screen so gives 1024 by
    // 613 for screen type 2 and 768 by 869 otherwise.
    tradeDetailView->removeFromSuperview();
    if (m_screenType == 2) {
        tradeDetailView->setFrame(cg::Rect(0, T, W, H - 20 - P - T - 60 + O));
    } else {
        tradeDetailView->setFrame(cg::Rect(0, T, H, W - 20 - P - T - 60 + O));
        listPopover->dismiss(true);
    }
    tradeDetailView->layer().addAnimation({"animation", "push", "fromRight", 0.3f});
    view()->addSubview(tradeDetailView);
    m_tradeDetailShowFlag = true;
    tradeDetailView->showrmbzc();
    tradeDetailView->FirstXgmm();
}

void MainViewController::logintsxx() {
    after(1.0, "ShowTsxx", &MainViewController::ShowTsxx);
    if (!m_eGetData || !m_eGetData->multizhlogin) return;
    const int32_t i = m_eGetData->m_nlastzhindex;
    const auto& accounts = *m_eGetData->multizhlogin;
    // An index outside the account list, or an empty slot, locks nothing. The notice timer above
    // has already been started either way.
    if (i >= 0 && i < accounts.multizhnum() && accounts.zhinfo[i] && accounts.zhinfo[i]->blockflag) lockScreen();
}

// Shows one notice at a time by priority. The middle case reaches ShowFxts later, when its alert
// is answered; the last case calls it at once.
void MainViewController::ShowTsxx() {
    const ClientInfo& ci = screen::client(m_eGetData.get());
    if (ci.strlogintsxx1 && !ci.strlogintsxx1->empty()) {
        popkhxywindow(20, ns::Value(0));
        return;
    }
    if (ci.strttltsxx && !ci.strttltsxx->empty() && ci.tradeccf && ci.tradeccf->m_bttlflag) {
        showNoticeAlert(*ci.strttltsxx);
        return;
    }
    ShowFxts();
}

void MainViewController::showNoticeAlert(const std::string& text) {
    auto alert = ui::make<ui::AlertView>(kAlertTitle, text, std::static_pointer_cast<ui::AlertViewDelegate>(self()), "",
                                         std::vector<std::string>{"确定"});
    alert->setTag(kNoticeAlertTag);
    alert->show();
}

void MainViewController::showrisktip() { popkhxywindow(5, ns::Value(0)); }

void MainViewController::clickedButtonAtIndex(ui::AlertView& alert, int) {
    // The lock alert reports to this screen too, and the tag keeps its button from starting
    // ShowFxts.
    if (alert.tag() == kNoticeAlertTag) after(1.0, "ShowFxts", &MainViewController::ShowFxts);
}

void MainViewController::ShowCenterPopView(const ns::Value& object) {
    // An object that holds no view is ignored.
    auto v = object.objectAs<ui::View>();
    if (!v) return;
    const cg::Rect screen = ui::Screen::main().bounds();
    v->setCenter(cg::Point{screen.size.width / 2, screen.size.height / 2});
    v->setAlpha(1);
}
