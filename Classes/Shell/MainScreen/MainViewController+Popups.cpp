// The modal pop-up windows the main screen presents for the trade screens and itself, the routing
// of their answers by kind, the disclosure queue, the trade lock, the account switch and the
// system actions.

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Quote/Info/RelativeInfoViewController.h"
#include "Classes/Shell/MainScreen/MainViewController.h"
#include "Classes/Quote/Info/popTextViewController.h"
#include "Classes/Views/Popups/popFxtsViewController.h"
#include "Classes/Views/Popups/popMmViewController.h"
#include "Classes/Views/Popups/popSmsViewController.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"

namespace {

// Kinds whose answer goes to a trade form's slot (khxyDelegate + slot).
struct SlotRoute {
    int kind;
    int slot;
};
// Several kinds may share one slot: 2, 3 and 26 all go to slot 1. A kind missing here falls
// through to the switch in donekhxyBtnClick. The highest slot is 11, so khxyDelegates needs at
// least 12 entries.
constexpr SlotRoute kConfirmSlots[] = {{0, 0}, {1, 0}, {17, 0}, {2, 1},  {3, 1},  {26, 1},  {7, 2},   {12, 2},
                                       {8, 4}, {9, 3}, {10, 5}, {11, 6}, {13, 8}, {22, 9}, {23, 11}, {24, 10}};
// The trade screen's cancel list hears a dismissed funds password (13), so its cancel ends there.
constexpr SlotRoute kRefuseSlots[] = {{0, 0}, {1, 0}, {17, 0}, {2, 1},  {3, 1},   {26, 1},
                                     {7, 2}, {13, 8}, {22, 9}, {23, 11}, {24, 10}};

// Answers -1 for a kind without a slot, which callers must test before indexing khxyDelegates.
template <size_t N>
int slotOf(const SlotRoute (&table)[N], int kind) {
    const auto it = std::find_if(std::begin(table), std::end(table), [kind](const SlotRoute& r) { return r.kind == kind; });
    return it == std::end(table) ? -1 : it->slot;
}

// Seconds to wait before a follow-up window. The window just answered is still being dismissed,
// and a new one cannot be presented over it until it has gone.
constexpr double kNextWindowDelay = 1.0;
constexpr double kLoginAfterCheckDelay = 0.021;

}  // namespace

// ---- presenting and dismissing ----

void MainViewController::presentPopup(const std::shared_ptr<ui::ViewController>& window, cg::Size size) {
    window->modalTransitionStyle = ui::ModalTransitionStyle::CoverVertical;
    window->modalPresentationStyle = ui::ModalPresentationStyle::FormSheet;
    const double version = m_fversion;
    const bool tradePop = window->className() == "TradePopController";
    const ui::Color back = screen::color(m_eGetData.get(), &tagEMBCLRCFG::WT_SDMMBACKCOLOR);
    // The completion holds the window weakly, so it neither prolongs its life nor touches one that
    // was dismissed in the meantime.
    std::weak_ptr<ui::ViewController> weak = window;
    // The window stays invisible while it is placed, then shows centred.
    auto centreAndShow = [weak, version](bool always) {
        auto w = weak.lock();
        ui::View* container = w && w->isViewLoaded() ? w->view()->superview() : nullptr;
        if (!container) return;
        // From system 13 the system's own placement is kept; 8 to 12 are centred here, and 5 to 7
        // always are, because their container was given a frame at the origin.
        if (always || version < 13) {
            const cg::Rect screen = ui::Screen::main().bounds();
            container->setCenter(cg::Point{screen.size.width / 2, screen.size.height / 2});
        }
        container->setAlpha(1);
    };
    if (version >= 8) {
        window->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
        window->modalPresentationStyle = ui::ModalPresentationStyle::FormSheet;
        window->preferredContentSize = size;
        // A refused presentation ends here: there is no container to colour or hide, and the
        // caller is not told.
        if (!presentViewController(window, true, [centreAndShow] { centreAndShow(false); })) return;
        ui::View* container = window->view()->superview();
        if (tradePop) {
            window->view()->setBackgroundColor(back);
            if (container) container->setBackgroundColor(back);
        }
        // Set after the presenting call returns and undone by centreAndShow when the animation
        // completes. Without that completion the window would stay invisible.
        if (container) container->setAlpha(0);
    } else if (version >= 5) {
        if (!presentViewController(window, true, [centreAndShow] { centreAndShow(true); })) return;
        // The container takes the back colour for every window here, while from system 8 only the
        // TradePopController window gets it.
        if (ui::View* container = window->view()->superview()) {
            container->setBackgroundColor(back);
            container->setFrame(cg::Rect(0, 0, size.width, size.height));
            container->setAlpha(0);
        }
    } else {
        // This path has no completion, so the container is placed at once and never made
        // transparent.
        if (!presentModalViewController(window, false)) return;
        if (ui::View* container = window->view()->superview()) {
            container->setCenter(view()->center());
            container->setBounds(cg::Rect(0, 0, size.width, size.height));
        }
    }
}

// Matches the call used to present: the newer pair from system 5 on, the older modal pair before
// it.
void MainViewController::dismissPresented() {
    if (m_fversion >= 5)
        dismissViewController(true);
    else
        dismissModalViewController(false);
}

// ---- the F10 and related-news screens of the security shown ----

void MainViewController::presentQuoteModal(const std::shared_ptr<ui::ViewController>& screen, cg::Rect bounds,
                                           cg::Rect placed) {
    screen->modalPresentationStyle =
        m_fversion >= 7 ? ui::ModalPresentationStyle::Custom : ui::ModalPresentationStyle::FormSheet;
    if (m_fversion >= 7) {
        presentViewController(screen, false);
    } else if (m_fversion >= 5) {
        if (!presentViewController(screen, true)) return;
        if (ui::View* container = screen->view()->superview()) container->setFrame(placed);
    } else {
        if (!presentModalViewController(screen, false)) return;
        if (ui::View* container = screen->view()->superview()) {
            container->setCenter(view()->center());
            container->setBounds(bounds);
        }
    }
}

void MainViewController::presentF10Screen() {
    // There is nothing to open without a security code. Related news, in contrast, opens with
    // empty strings.
    if (!hqView->gpcode) return;
    auto screen = F10ViewController::initDIY(m_eGetData, *hqView->gpcode, hqView->setcode, hqView->gpname);
    screen->myDelegate = std::weak_ptr<F10ViewDelegate>(self());
    const double W = m_nscreenwidth, H = m_nscreenheight, T = m_ntoptoolbarheight;
    // On a 1024 by 768 screen the sheet is 768 wide and 1024 - 324 = 700 high; x 128 centres it in
    // landscape, (1024 - 768) / 2, and in portrait it fills the width from x 0.
    presentQuoteModal(screen, cg::Rect(0, 0, H, W - kListWidth),
                      cg::Rect(m_macheineType == 2 ? 128 : 0, T, H, W - kListWidth));
}

void MainViewController::presentRelatedNews() {
    // The pop-up stays its own web view's delegate: it keeps the page on the related-news host.
    auto screen = RelativeInfoViewController::initDIY(hqView->gpcode.value_or(""), hqView->gpname.value_or(""),
                                                      m_macheineType, m_eGetData);
    screen->myDelegate = std::weak_ptr<F10ViewDelegate>(self());
    const double T = m_ntoptoolbarheight;
    presentQuoteModal(screen, cg::Rect(0, 0, 740, 620 - T),
                      m_macheineType == 2 ? cg::Rect(150, 84, 740, 620) : cg::Rect(14, 212, 740, 620));
    // Applies only to the versions whose container was just given the full 740 by 620 frame: the
    // content starts below the toolbar height and is shortened by the same amount.
    if (m_fversion >= 5 && m_fversion < 7) screen->setTheFrame(cg::Rect(0, T, 740, 620 - T));
}

// ---- the four windows ----

void MainViewController::popkhxywindow(int kind, const ns::Value& param) {
    auto window = popTextViewController::initWithflag(kind, m_eGetData, param.intValue());
    window->setMydelegate(std::static_pointer_cast<jjkhxyDelegate>(self()));
    presentPopup(window, cg::Size{550, 400});
}

void MainViewController::popYzmwindow(int kind) {
    auto window = popSmsViewController::initWithflag(kind, m_eGetData);
    window->setMydelegate(std::static_pointer_cast<jjkhxyDelegate>(self()));
    presentPopup(window, cg::Size{370, 380});
}

void MainViewController::popFxtswindow(int kind, const ns::DictRef& record) {
    auto window = popFxtsViewController::initWithflag(kind, m_eGetData, record);
    window->setMydelegate(std::static_pointer_cast<jjkhxyDelegate>(self()));
    presentPopup(window, cg::Size{popFxtsViewController::kWidth, popFxtsViewController::kHeight});
}

void MainViewController::popMmWindow(int kind, const ns::Value& param) {
    auto window = popMmViewController::initWithflag(kind, m_eGetData, param.intValue());
    window->setMydelegate(std::static_pointer_cast<jjkhxyDelegate>(self()));
    // From system 7 the window is 50 points higher; the width is the same.
    presentPopup(window, cg::Size{350, m_fversion >= 7 ? 250.0 : 200.0});
}

// ---- routing the answers ----

void MainViewController::donekhxyBtnClick(int kind) {
    dismissPresented();
    if (const int slot = slotOf(kConfirmSlots, kind); slot >= 0) {
        if (auto d = khxyDelegates[slot].lock()) d->donekhxyBtnClick(kind);
        return;
    }
    const ClientInfo& ci = screen::client(m_eGetData.get());
    switch (kind) {
        case 4:
            // Both trade pages own a bank view, so the answer goes to the one on the page being
            // shown.
            if (m_tradeDetailShowFlag)
                tradeDetailView->hkBankView->donekhxyBtnClick(4);
            else
                tradeView->hkBankView->donekhxyBtnClick(4);
            break;
        case 5:
            GetQhDzd();
            break;
        case 20:
            // A pending notice text comes before the disclosure queue, but only when it is not
            // empty and its switch is on; otherwise the queue starts directly.
            if (ci.strttltsxx && !ci.strttltsxx->empty() && ci.tradeccf && ci.tradeccf->m_bttlflag)
                after(kNextWindowDelay, "ShowFxts1", &MainViewController::ShowFxts1);
            else
                after(kNextWindowDelay, "ShowFxts", &MainViewController::ShowFxts);
            break;
        case 21:
        case 25:
            // Keeps the queue moving: ShowFxts opens its window as kind 21, and answering it
            // schedules ShowFxts again until no record is left.
            after(kNextWindowDelay, "ShowFxts", &MainViewController::ShowFxts);
            break;
        case 30:
            QrQhDzd();
            break;
        case 35:
            after(kLoginAfterCheckDelay, "ShowJyLogin", &MainViewController::ShowJyLogin);
            break;
        default:
            break;
    }
}

// Mirrors donekhxyBtnClick with its own table. Kinds 8 to 12 have a slot for confirming but none
// for refusing, so cancelling them only closes the window.
void MainViewController::cancelkhxyBtnClick(int kind) {
    dismissPresented();
    if (const int slot = slotOf(kRefuseSlots, kind); slot >= 0) {
        if (auto d = khxyDelegates[slot].lock()) d->cancelkhxyBtnClick(kind);
        return;
    }
    switch (kind) {
        case 4:
            if (m_tradeDetailShowFlag)
                tradeDetailView->hkBankView->cancelkhxyBtnClick(4);
            else
                tradeView->hkBankView->cancelkhxyBtnClick(4);
            break;
        case 5:
        case 30:
            // A refused futures statement logs the person out of trade.
            showSystemFunc(2);
            break;
        case 20:
        case 21:
            // Refusing one record does not stop the queue. Refusing kind 20 goes straight to the
            // records and skips the notice that confirming may show.
            after(kNextWindowDelay, "ShowFxts", &MainViewController::ShowFxts);
            break;
        case 35:
            leaveTheLoggedOutTradeTab();
            break;
        default:
            break;
    }
}

// ---- the disclosure queue and the login after the number check ----

void MainViewController::ShowFxts() {
    if (!m_eGetData || !m_eGetData->tzzsdxglarr || m_eGetData->tzzsdxglarr->empty()) return;
    const ClientInfo& ci = screen::client(m_eGetData.get());
    if (!ci.tradeccf || !ci.tradeccf->m_btzcsdxglflag) return;
    const ns::Value record = m_eGetData->tzzsdxglarr->firstObject();
    // Taken off before the window opens, so the call scheduled by its answer finds the next record
    // and not this one again.
    m_eGetData->tzzsdxglarr->remove(0);
    popFxtswindow(21, record.dictionary());
}

void MainViewController::ShowFxts1() {
    const ClientInfo& ci = screen::client(m_eGetData.get());
    // Tested again although donekhxyBtnClick did so, because this runs a second later and the
    // session may have changed. While the notice is shown the queue is left untouched.
    if (ci.strttltsxx && !ci.strttltsxx->empty() && ci.tradeccf && ci.tradeccf->m_bttlflag) {
        showNoticeAlert(*ci.strttltsxx);
        return;
    }
    ShowFxts();
}

void MainViewController::ShowJyLogin() { popThrIvoduView(m_npoptradetype, std::nullopt, 0, 0); }

// ---- trade lock, account switch, system actions ----

void MainViewController::lockScreen() {
    if (!m_eGetData || !m_eGetData->clientinfos) return;
    ClientInfo& ci = *m_eGetData->clientinfos;
    if (ci.bfirstloginflag && ci.m_bggflag) return;
    if (!m_eGetData->tradeLoginFlag) return;
    ci.m_blocking = true;
    // The index of the last account can be out of range or point at an empty entry; the account's
    // own flag is then skipped, but the screen still locks.
    const int32_t i = m_eGetData->m_nlastzhindex;
    if (auto& accounts = m_eGetData->multizhlogin; accounts && i >= 0 && i < accounts->multizhnum() && accounts->zhinfo[i])
        accounts->zhinfo[i]->blockflag = true;
    tradeView->showlockscreen();
    tradeDetailView->showlockscreen();
    dismissForLock();
}

void MainViewController::dismisspopover(bool animated) {
    systemPopover->dismiss(animated);
    actionPopover->dismiss(animated);
}

void MainViewController::dismissForLock() {
    dismisspopover(true);
    // Takes the system list back to its first page, so it does not reopen on a page left deep
    // inside.
    systemlist->popToRootViewController(false);
}

namespace {

// Zero and any unknown value give the right arrow.
int pickerArrows(int32_t arrowflag) {
    switch (arrowflag) {
        case 1: return ui::ArrowLeft;
        case 2: return ui::ArrowUp;
        case 3: return ui::ArrowDown;
        case 4: return ui::ArrowAny;
        default: return ui::ArrowRight;
    }
}

}  // namespace

// Fills the shared action controller before presenting, since one controller and one pop-over
// serve all requests. The callers' view receives the choice.
void MainViewController::popupActionSheet(double width, double height, std::shared_ptr<actionDelegate1> view,
                                          std::shared_ptr<ui::View> arrowview, const std::string& title,
                                          int32_t selrow, int32_t tag, int32_t type, ns::Date date,
                                          int32_t arrowflag) {
    // A view outside the view tree has no usable position, so the main view stands in as the
    // anchor.
    ui::View* anchor = arrowview && arrowview->superview() ? arrowview.get() : this->view().get();
    actionController->SetInfo(title, std::move(view), width, selrow, tag, type, date);
    actionPopover->setPopoverContentSize(cg::Size{width, height});
    // A frame is expressed in the superview's coordinates, so the superview goes with it; an
    // anchor without one is passed itself.
    actionPopover->presentFromRect(anchor->frame(), anchor->superview() ? anchor->superview() : anchor,
                                   pickerArrows(arrowflag), true);
}

void MainViewController::popupActionSheetEx(double width, double height, std::shared_ptr<actionDelegate1> view,
                                            std::shared_ptr<ui::View> arrowview, const std::string& title,
                                            const std::vector<int32_t>& selrow, int32_t selComponent, int32_t tag,
                                            int32_t type, ns::Date date, int32_t arrowflag) {
    ui::View* anchor = this->view().get();
    // For tag 1 without a usable arrow view, hsBtn is the anchor if it is in the header now. The
    // header layouts give an unused button an empty frame, so a width of 0 means it is absent and
    // F10Btn is taken.
    if (arrowview && arrowview->superview()) anchor = arrowview.get();
    else if (tag == 1) anchor = hsBtn->frame().size.width > 0 ? hsBtn.get() : F10Btn.get();
    actionController->SetInfoEx(title, std::move(view), width, selrow, selComponent, tag, type, date);
    actionPopover->setPopoverContentSize(cg::Size{width, height});
    actionPopover->presentFromRect(anchor->frame(), anchor->superview() ? anchor->superview() : anchor,
                                   pickerArrows(arrowflag), true);
}

void MainViewController::unlockIfLocked() {
    if (screen::client(m_eGetData.get()).m_blocking) unlockscreen();
}

// Ends the old session before the new login opens: the lock is lifted, the hub logged out, the
// data cleared and an open detail page closed. Only then is the login shown for the account at
// `index`.
void MainViewController::SwitchUser(int32_t index) {
    dismisspopover(true);
    unlockIfLocked();
    if (m_eGetData) m_eGetData->logoutTrade2();
    cleandata();
    if (m_tradeDetailShowFlag) dealThrIvoduDetailFunc(false);
    popThrIvoduView(7, std::nullopt, 0, index);
}

void MainViewController::PopSmsYzmWindow() {
    // The verification opens once the presented screen has gone (one presentation at a time).
    std::weak_ptr<MainViewController> weak = self();
    auto open = [weak] {
        // Kind 45 appears in neither slot table nor in the switches above, so either answer just
        // closes the window.
        if (auto s = weak.lock()) s->popYzmwindow(45);
    };
    if (!presentedViewController())
        open();
    else if (m_fversion >= 5)
        dismissViewController(true, open);
    else
        dismissViewController(false, open);
}

// Depends on the tab: 9 stays and reloads its data with the current account, 6 moves to tab 1, and
// any other tab is left as it is.
void MainViewController::leaveTradeScreen() {
    if (m_funcIndex == 9) {
        const ClientInfo& ci = screen::client(m_eGetData.get());
        wealthView->loadTheWealthData(ci.m_zjzh.value_or(""));
    } else if (m_funcIndex == 6) {
        barView->midView()->setSelectedIndex2(1);
        stockLabel->setAlpha(0);
        hsBtn->setAlpha(1);
        m_funcIndex = 1;
        clearAllView();
        showTheView();
    }
}

void MainViewController::logOutOfTrade() {
    cleandata();
    unlockIfLocked();
    if (m_eGetData) m_eGetData->logoutTrade();
    // Remembered now because leaveTradeScreen changes m_funcIndex from 6 to 1, after which the
    // test would fail.
    const bool onTrade = m_funcIndex == 6;
    leaveTradeScreen();
    if (onTrade) DoPaomaview(m_currPaomaHeight > 0);
}

void MainViewController::logInAgain() {
    const bool onTrade = m_funcIndex == 6;
    cleandata();
    unlockIfLocked();
    if (m_eGetData) m_eGetData->logoutTrade();
    // The login opens over the trade tab the person was on, not over the ranking a log-out shows;
    // the ranking is where a cancelled login goes. In portrait the trade screen is a pop-over, so
    // the log-out leaves for the ranking's screen as it always did.
    if (onTrade && m_screenType == 2)
        m_funcIndex = 1;
    else
        leaveTradeScreen();
    funcItemClick(6);
}

void MainViewController::showSystemFunc(int32_t action) {
    // Counts every system action as trade activity, including those with an unknown number, which
    // do nothing else.
    markTradeActivity();
    switch (action) {
        case 0:
            dismisspopover(true);
            if (!m_eGetData || !m_eGetData->tradeLoginFlag) popThrIvoduView(6, std::nullopt, 0, 0);
            break;
        case 1:
            dismisspopover(true);
            unlockIfLocked();
            if (m_eGetData) m_eGetData->logoutTrade2();
            // Close to SwitchUser, but it also leaves the trade tab and asks for login type 8 with
            // index 0. The detail page is closed before the tab changes.
            cleandata();
            if (m_tradeDetailShowFlag) dealThrIvoduDetailFunc(false);
            leaveTradeScreen();
            popThrIvoduView(8, std::nullopt, 0, 0);
            break;
        case 2:
            dismisspopover(true);
            logOutOfTrade();
            break;
        case 3: {
            // Closed without animation because the same pop-over is presented again a few lines
            // down.
            dismisspopover(false);
            systemPopover->setPopoverContentSize(cg::Size{320, 464});
            cg::Rect anchor = buttonClickView->frame();
            // Moves the anchor rectangle up 15 points from the button; the button's own frame is
            // not changed, as this is a copy.
            anchor.origin.y -= 15;
            systemPopover->presentFromRect(anchor, view().get(), ui::ArrowAny, true);
            break;
        }
        case 4:
            // Only restores the size of the pop-over, which stays open.
            systemPopover->setPopoverContentSize(cg::Size{320, 464});
            break;
        case 5:
            // Leaves the trade screen without logging out, unlike action 2.
            dismisspopover(true);
            leaveTradeScreen();
            break;
        case 6:
            dismisspopover(true);
            logInAgain();
            break;
        default:
            break;
    }
}

// The F10 and related-news screens both have this controller as their delegate, so this one answer
// closes either of them.
void MainViewController::f10returnViewController() { dismissPresented(); }
