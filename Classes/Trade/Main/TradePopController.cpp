/*
 * Runs the trade pop-up: a navigation sheet whose one page shows either the login form or one of
 * three order forms. Building makes all four forms and the two buy/sell bar controls up front, and
 * the other methods use them unchecked, so it has to come first. The process type decides what is
 * loaded, and a successful login can change it from a login step to buying or selling. The
 * account's flags and its trade configuration pick the order form. Taps and swipes both pass
 * through switchTo, which compares with the side last shown.
 */
#include "Classes/Trade/Main/TradePopController.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Animation.h"

namespace {

// The form geometry by system version: left blank, form width and height, top inset.
struct Geometry {
    // L and W are passed to the order forms, H is the height of their frames, and E is added to
    // topOffset to give their top edge.
    double L, W, H, E;
    int32_t topOffset;
};

Geometry geometryFor(double version) {
    // Version 12 gives a form top of 42 - 33 = 9, version 14 gives 47 - 33 = 14, and exactly 13
    // still takes 42. Older systems, and a missing hub with its version 0, use the second line and
    // start at 0.
    if (version >= 7) return {100, 260, 450, version > 13 ? 47.0 : 42.0, -33};
    return {90, 270, 374, 0, 0};
}

// The image of a bar control, drawn as it is on systems that tint templates.
ui::ImageRef controlImage(const char* name, bool original) {
    ui::ImageRef image = QorNSExtendedData::QorimageNamed(name);
    // A template image would be painted in the control's tint, which is clear here, so the picture
    // would vanish.
    if (image && original) image = image->withRenderingMode(ui::Image::RenderingMode::AlwaysOriginal);
    return image;
}

}  // namespace

std::shared_ptr<TradePopController> TradePopController::self() {
    return std::static_pointer_cast<TradePopController>(shared_from_this());
}

std::shared_ptr<TradePopController> TradePopController::initDIY(const std::shared_ptr<EGetData>& hub,
                                                                 int32_t processType,
                                                                 const std::optional<std::string>& code, double price) {
    // Two things must precede build(): the shared pointer, because build() calls self(), and the
    // process type, because the forms take their starting side from it.
    auto pop = std::make_shared<TradePopController>();
    pop->eGetData = hub;
    pop->processType = processType;
    pop->build(code, price);
    return pop;
}

void TradePopController::build(const std::optional<std::string>& code, double price) {
    auto hub = eGetData.lock();
    const double version = hub ? hub->fiosversion : 0;
    ui::NavigationBar& bar = navigationBar();
    bar.barStyle = screen::client(hub.get()).colorcfg.njybarstyle;
    // A black bar shows its title in white.
    if (bar.barStyle == 1) bar.titleColor = ui::Color::white();
    auto barImage = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("navibar6.png"));
    barImage->setTag(kBarImageTag);
    barImage->setAlpha(0.5);
    barImage->setFrame(cg::Rect(0, 0, 400, 46));
    bar.addSubview(barImage);
    // The picture is wider than the sheet: the sheet's edge cuts it off, as a form sheet does.
    bar.setClipsToBounds(true);

    const Geometry g = geometryFor(version);
    bar.translucent = version >= 7;
    m_ntopoffset = g.topOffset;

    // From version 7 on the login form starts at -33 and its section header is set to 33 + 2 = 35,
    // which leaves the content 2 points below the top of the page.
    loginView = ETLoginView::initWithFram(cg::Rect(0, m_ntopoffset, kWidth, g.H + 10), 20, ui::TableView::Style::Grouped);
    // The form is pulled up under the bar by the grouped table's top padding of these systems.
    if (m_ntopoffset < 0) loginView->sectionHeaderHeight = -m_ntopoffset + 2;
    loginView->setEGetData(hub);
    loginView->initT2ee();
    loginView->bpopupflag = true;
    loginView->m_bButtonshowflag = true;
    loginView->m_pparentcontroller = std::static_pointer_cast<LoginHostDelegate>(self());
    loginView->registerForAnswers();
    loginView->InitLoginset();

    // The three order forms, each answering under a window index of its own.
    const int32_t tag = processType == kSell || processType == kLoginThenSell ? 1 : 0;
    const cg::Rect frame(0, g.E + m_ntopoffset, kWidth, g.H);
    // No code, an empty one and one that trims to nothing all end as an empty string, and then no
    // form has its code set.
    const std::string trimmed = code && !code->empty() ? EGetData::trim(std::string_view(*code)) : std::string();
    wtView = RIvoduWTView::make(frame, g.L, g.W, tag, 1, false, hub, false);
    wtView->bpopsdmmflag = true;
    if (!trimmed.empty()) wtView->setCode(trimmed);
    // A price of zero or less counts as none given. The other two forms do not receive the price.
    if (price > 0) {
        wtView->wtPrice = price;
        wtView->bsdmmflag = true;
    }
    hkWtView = ETTradeWTViewHK::make(frame, g.L, g.W, tag, false, false, false, hub);
    hkWtView->bpopsdmmflag = true;
    if (!trimmed.empty()) hkWtView->setCode(trimmed);
    hkWtView->applySetting("setBsdmmflag", 1, 0);
    hkWtView->baastockflag = false;
    qhWtView = RIvoduWTViewQH::make(frame, g.L, g.W, false, hub, false);
    qhWtView->setFormTag(tag);
    if (!trimmed.empty()) qhWtView->setCode(trimmed);
    qhWtView->bsdmmflag = true;
    const std::shared_ptr<tradeSlideDelegate> slide = self();
    wtView->m_bButtonshowflag = true;
    wtView->m_bmoveflag = false;
    wtView->bpopupflag = true;
    wtView->registerForAnswers();
    wtView->myslideDelegate = slide;
    wtView->wtType = 1;
    // The two forms have different types, hence the generic parameter. Each gets a window index
    // from the trade link's receiver when there is one; without a hub or link the index stays as
    // the form made it. wtView registers through its own registerForAnswers instead.
    auto popped = [&](auto f) {
        f->m_bButtonshowflag = true;
        f->m_bmoveflag = false;
        f->bpopupflag = true;
        if (hub && hub->g_TradeComm()) f->windindex = hub->g_TradeComm()->areceiver().SetWinobjs(f);
        f->myslideDelegate = slide;
        f->wtType = 1;
    };
    popped(hkWtView);
    popped(qhWtView);

    // The page is created here but not pushed; loadviews does that.
    aView = std::make_shared<ui::ViewController>();
    // Raised while the controls are set up, so that a value change reported meanwhile is swallowed
    // by segmentAction instead of switching forms.
    bfirstflag = true;
    const bool original = version >= 7;
    // Both controls take the width of the buy picture.
    const ui::ImageRef buyPicture = QorNSExtendedData::QorimageNamed("sdmrp.png");
    // From version 7 on a missing picture gives a width of 0; older systems use a fixed 338. The
    // controls are centred with (kWidth - D) / 2.
    const double D = original ? (buyPicture ? buyPicture->size().width : 0) : 338;
    // Both controls get the same frame and start invisible. showControl later lets one of them
    // through, so the visible control tells the side.
    auto control = [&](const char* left, const char* right, int tagOfControl, int selected) {
        auto c = ui::make<ui::SegmentedControl>(
            std::vector<ui::ImageRef>{controlImage(left, original), controlImage(right, original)});
        c->segmentedControlStyle = 2;
        c->setMomentary(true);
        c->tintColor = ui::Color::clear();
        c->setTag(tagOfControl);
        // The controller holds the control and the control holds this action, so strong pointers
        // to either would form a cycle and nothing would be released.
        std::weak_ptr<TradePopController> weak = self();
        std::weak_ptr<ui::SegmentedControl> weakControl = c;
        c->addTarget(ns::Action("segmentAction:", [weak, weakControl](const ns::Value&) {
                         auto s = weak.lock();
                         auto sender = weakControl.lock();
                         if (s && sender) s->segmentAction(*sender);
                     }),
                     ui::ValueChanged);
        c->setAlpha(0);
        c->setFrame(cg::Rect((kWidth - D) / 2, 0, D, 41));
        c->setSelectedSegmentIndex(selected);
        bar.addSubview(c);
        return c;
    };
    // In both controls segment 0 means buy and segment 1 sell, which is what segmentAction tests.
    segmentedControl = original ? control("sdmrp.png", "r.png", kBuyControlTag, 0)
                                : control("sdmrp2.png", "r2.png", kBuyControlTag, 0);
    segmentedControl2 = original ? control("l.png", "sdmcp.png", kSellControlTag, 1)
                                 : control("l2.png", "sdmcp2.png", kSellControlTag, 1);
    // Lowered by hand, since setup may have raised no event; left up, it would swallow the first
    // real tap.
    bfirstflag = false;
}

// One object may serve several interfaces. A cast to one it does not implement gives null, and
// that delegate is then empty.
void TradePopController::SetMainDelegate(const std::shared_ptr<TradePopDelegate>& main) {
    myDelegate = main;
    const auto action = std::dynamic_pointer_cast<actionDelegate>(main);
    wtView->mypopDelegate = main;
    wtView->myActionDelegate = action;
    hkWtView->mypopDelegate = main;
    hkWtView->myActionDelegate = action;
    qhWtView->mypopDelegate = main;
    qhWtView->myActionDelegate = action;
    hkWtView->zjmmDelegate = std::dynamic_pointer_cast<jjkhxyDelegate>(main);
    loginView->mypopDelegate = main;
    loginView->myDelegate = std::dynamic_pointer_cast<RiskAssessmentDelegate>(main);
    loginView->myActionDelegate = action;
    loginView->setSystemDelegate(std::dynamic_pointer_cast<SystemMenuDelegate>(main));
}

void TradePopController::SetAutoLoginIndex(int32_t index) { loginView->SetAutoLoginIndex(index); }

void TradePopController::SetAutoLogin() { loginView->SetAutoLogin(); }

void TradePopController::SetTradeCellDelegate(const std::shared_ptr<ui::View>& panel) {
    tradeCellDelegate = panel;
    // Replaces the login form's delegate that SetMainDelegate put in the same field, so the later
    // of the two calls wins.
    loginView->myDelegate = std::dynamic_pointer_cast<RiskAssessmentDelegate>(panel);
}

void TradePopController::SetOperVADDelegate(const std::shared_ptr<ui::View>& service) {
    // accountForm reads myConfig, so the configuration has to be fresh before the form is chosen.
    // The service goes to the current account's form alone; with no such form nothing is set.
    refreshConfig();
    auto form = accountForm();
    if (form && form == wtView)
        wtView->operVADDelegate = std::dynamic_pointer_cast<OperVADDelegate>(service);
    else if (form && form == qhWtView)
        qhWtView->operVADDelegate = std::dynamic_pointer_cast<OperVADDelegate>(service);
    else if (form && form == hkWtView)
        hkWtView->operVADDelegate = std::dynamic_pointer_cast<OperVADDelegate>(service);
}

void TradePopController::refreshConfig() {
    auto hub = eGetData.lock();
    // Reset first, so that a missing hub or an empty list leaves no configuration instead of an
    // old one. Otherwise the first entry is taken.
    myConfig.reset();
    if (hub && hub->clientinfos && hub->clientinfos->qsconfigs && !hub->clientinfos->qsconfigs->jyconfigs.empty())
        myConfig = hub->clientinfos->qsconfigs->jyconfigs.front();
}

std::shared_ptr<HostedTradeView> TradePopController::accountForm() const {
    const ClientInfo& ci = screen::client(eGetData);
    // The order decides when several conditions hold: m_bgpflag wins over m_bggflag, and the
    // configuration counts only when both are clear. Null means the account has no order form
    // here, and callers test for it.
    if (ci.m_bgpflag) return wtView;
    if (ci.m_bggflag) return hkWtView;
    if (myConfig && myConfig->tradeType == 3) return qhWtView;
    return nullptr;
}

void TradePopController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    loadviews();
}

void TradePopController::autologin() {
    // This can run in addition to viewDidLoad, so loadviews has to bear being called twice.
    loadviews();
    loginView->autologin();
}

void TradePopController::loadviews() {
    refreshConfig();
    const auto& stack = viewControllers();
    // The page goes on the stack once; a second call finds it there and just fills it.
    if (std::find(stack.begin(), stack.end(), aView) == stack.end()) pushViewController(aView, false);
    switch (processType) {
        case kBuy:
        case kSell:
            // A duration of 0 means no animation, so no direction is needed.
            showForm(processType == kSell, 0, nullptr, true);
            break;
        case kLoginOnly:
        case kLoginThenBuy:
        case kLoginThenSell:
        case kAutoLogin:
            aView->view()->addSubview(loginView);
            loginView->onviewWillAppearEx();
            loginView->reloadData1();
            // No side can be chosen before login, so both bar controls are hidden.
            segmentedControl->setAlpha(0);
            segmentedControl2->setAlpha(0);
            aView->setTitle(kLoginTitle);
            break;
        default:
            break;
    }
}

void TradePopController::showControl(bool sell) {
    segmentedControl->setAlpha(sell ? 0 : 1);
    segmentedControl2->setAlpha(sell ? 1 : 0);
}

// Puts the account's order form on the page for one side. The form is taken off, given its side,
// optionally animated and added again; then the bar control and nlastselected follow, and the form
// is told last that it appears. Without a form the title is cleared and nothing else changes.
void TradePopController::showForm(bool sell, double transition, const char* side, bool resetTradeType) {
    aView->setTitle("");
    auto form = accountForm();
    if (!form) return;
    form->removeFromSuperview();
    if (form == hkWtView)
        hkWtView->setSide(sell ? 1 : 0);
    else if (form == qhWtView)
        qhWtView->setFormTag(sell ? 1 : 0);
    else
        form->setTag(sell ? 1 : 0);
    // This form has two more selectors. The side is set on every showing, the trade type goes back
    // to its first choice only on request: when loading, after login and on a swipe, but not on a
    // bar tap.
    if (form == qhWtView) {
        qhWtView->setNmmfsSelected(sell ? 1 : 0);
        if (resetTradeType) qhWtView->setNtradeTypeSelected(0);
    }
    if (transition > 0) {
        ui::Transition t;
        t.type = "push";
        t.subtype = side;
        t.duration = transition;
        ui::addAnimation(*form, t, "animation");
    }
    aView->view()->addSubview(form);
    showControl(sell);
    nlastselected = sell ? 1 : 0;
    form->onviewWillAppear(false);
}

void TradePopController::doAfterLogin(bool success) {
    auto keep = self();   // the main screen may close and drop the pop-up on the way
    auto hub = eGetData.lock();
    // Cleared before the result is looked at, so a failed login lowers it too.
    if (hub) hub->m_bjyloginflag = false;
    if (!success) return;
    auto main = myDelegate.lock();
    if (main) main->loginSuccess();
    const ClientInfo& ci = screen::client(hub.get());
    // The branches exclude one another: a first login with m_bggflag set gets loginXgmm alone, 104
    // gets loginGotoTrade, and the process type is looked at for the rest.
    if (ci.bfirstloginflag && ci.m_bggflag) {
        if (main) main->loginXgmm();
    } else if (ci.m_nQsbs == 104) {
        if (main) main->loginGotoTrade();
    } else {
        if (main) main->loginGotoTrade2();
        switch (processType) {
            case kLoginOnly:
                if (main) main->doneBtnClick();
                break;
            case kAutoLogin:
                if (main) main->loginGotoTrade();
                break;
            case kLoginThenBuy:
            case kLoginThenSell: {
                const bool sell = processType == kLoginThenSell;
                loginView->removeFromSuperview();
                // The configuration is read again after the login because the form is chosen from
                // it.
                refreshConfig();
                showForm(sell, 0.5, "fromRight", true);
                // The login step is over: after kLoginThenSell this becomes kSell, so a later
                // loadviews shows the order form and not the login form again.
                processType = sell ? kSell : kBuy;
                segmentedControl->setSelectedSegmentIndex(sell ? 1 : 0);
                break;
            }
            default:
                break;
        }
    }
    // Follows each of the three branches above, as long as the main screen is still there.
    if (main) main->logintsxx();
}

void TradePopController::switchTo(bool sell, double duration, bool swipe) {
    // Choosing the side already shown does nothing, so the form is not animated or reset again.
    if (nlastselected == (sell ? 1 : 0)) return;
    processType = sell ? kSell : kBuy;
    // With no form nothing was shown, so nlastselected keeps the old side.
    if (!accountForm()) {
        aView->setTitle("");
        return;
    }
    (sell ? segmentedControl2 : segmentedControl)->setSelectedSegmentIndex(sell ? 1 : 0);
    // The swipe flag is passed on as resetTradeType: a swipe resets the trade type, a tap on the
    // bar keeps it.
    showForm(sell, duration, sell ? "fromLeft" : "fromRight", swipe);
}

void TradePopController::segmentAction(ui::SegmentedControl& control) {
    if (bfirstflag) {
        bfirstflag = false;
        return;
    }
    switchTo(control.selectedSegmentIndex() == 1, 0.3, false);
}

void TradePopController::dealTheDirection(int32_t direction) {
    auto form = accountForm();
    // The form's own tag is preferred; the remembered side stands in when the account has no form.
    const int32_t shown = form ? form->tag() : nlastselected;
    // Direction 1 leads from buy to sell and 2 back. Direction 1 while sell is shown does nothing,
    // and other values are ignored.
    if (direction == 1 && shown == 0) switchTo(true, 0.5, true);
    else if (direction == 2 && shown == 1) switchTo(false, 0.5, true);
}

void TradePopController::willAnimateRotation(ui::InterfaceOrientation to, double duration) {
    ui::NavigationController::willAnimateRotation(to, duration);
    auto hub = eGetData.lock();
    if (!hub || hub->fiosversion < 5) return;
    // All four forms are told, on the page or not. Without a hub, or before version 5, none is.
    loginView->presentAlertView();
    wtView->presentAlertView();
    hkWtView->presentAlertView();
    qhWtView->presentAlertView();
}
