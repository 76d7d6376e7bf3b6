/*
 * Builds the main screen of the quote and trade client and keeps its data current. initWithPara
 * stores the hub, then build creates the views, points their delegates back at the screen and
 * loads the view, which runs viewDidLoad for stacking, first layout and first requests. From then
 * on a one-second timer drives the trade lock check, while refreshTheData and doAllRefresh choose
 * what to request from m_funcIndex and the detail flags. m_checkVerFlag holds back the periodic
 * refresh until the version request has been answered.
 */
#include "Classes/Shell/MainScreen/MainViewController.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Shell/Bars/QuoteStatus.h"
#include "Classes/Views/Web/RIvoduWebView.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Login/NSReconnObject.h"
#include "Classes/Trade/Main/ETBankTrasferView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TimeZone.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/TextField.h"

namespace {

// The tag is the number that clickAction later passes to clickBtn, so it has to be distinct among
// the buttons wired that way.
std::shared_ptr<ui::Button> topButton(const std::string& title, int tag) {
    auto b = ui::Button::withType(ui::Button::Type::Custom);
    b->setBackgroundImage(QorNSExtendedData::QorimageNamed("button_press.png"), ui::StateHighlighted);
    b->setTitleColor(ui::Color::white(), ui::StateNormal);
    b->titleLabel()->setFont(ui::Font::systemFont(17));
    b->setTitle(title);
    b->setTag(tag);
    return b;
}

// The main screen as the single-stock screen's showAdjacentDelegate, and as its charts' host for
// the double tap that switches to the full quote screen.
class HQViewHost : public showAdjacentDelegate, public FastWTDelegate, public gpDetailDelegate {
public:
    // The screen keeps this host in m_hqHost, so the host refers back weakly; a strong pointer
    // would keep both alive for good. Calls that arrive after the screen is gone do nothing.
    explicit HQViewHost(std::weak_ptr<MainViewController> main) : m_main(std::move(main)) {}
    // A price row of the quote panel: the quick order.
    void fastWT(int32_t side, const std::string& code, float price) override {
        if (auto m = m_main.lock()) m->fastWT(side, code, price);
    }
    // The flag from the charts is dropped; the screen needs just the code and its market number.
    void showPre(bool, const std::string& code, int32_t setcode) override {
        if (auto m = m_main.lock()) m->showPre(code, setcode);
    }
    void showNext(bool, const std::string& code, int32_t setcode) override {
        if (auto m = m_main.lock()) m->showNext(code, setcode);
    }
    void dealFullTextNav(int32_t state) override {
        if (auto m = m_main.lock()) m->dealFullTextNav(static_cast<int16_t>(state));
    }
    void dealTradeStockInfo(const std::string& code, int32_t setcode) override {
        if (auto m = m_main.lock()) m->dealTradeStockInfo(code, setcode);
    }
    void showThePaoma() override {
        if (auto m = m_main.lock()) m->showThePaoma();
    }
    bool GetPaomaShowflag() override {
        auto m = m_main.lock();
        // Without a screen the answer is false.
        return m && m->GetPaomaShowflag();
    }
    void dealpaomabutton() override {
        if (auto m = m_main.lock()) m->dealpaomabutton();
    }
    void showGpDetail() override {
        if (auto m = m_main.lock()) m->showGpDetail();
    }

private:
    std::weak_ptr<MainViewController> m_main;
};

}  // namespace

void ClickView::touchesEnded(const ui::Touches&, const ui::Event&) {
    // The tag tells the screen which area was touched: build gives 1 to the view over the search
    // bar and 2 to the one over the stock label.
    if (auto d = theDelegate.lock()) d->showKeyBoard(tag());
}

// Works only while a shared_ptr owns the screen, so it must not be called from the constructor or
// destructor. That is why construction and build are separate steps.
std::shared_ptr<MainViewController> MainViewController::self() {
    return std::static_pointer_cast<MainViewController>(shared_from_this());
}

std::shared_ptr<MainViewController> MainViewController::initWithPara(std::shared_ptr<EGetData> hub) {
    auto vc = std::make_shared<MainViewController>();
    // The hub has to be in place before build, which hands it to the views it creates. It may be
    // null, and build then skips its own direct uses of it.
    vc->m_eGetData = std::move(hub);
    vc->build();
    return vc;
}

// Timers live in the run loop and would go on firing without this. Any that were never started are
// null and skipped.
MainViewController::~MainViewController() {
    for (const auto& t : {m_jyautolockTimer, m_refreshTimer, m_searchStockTimer})
        if (t) t->invalidate();
}

// Activity counts only during a trade login, the same state in which checkJyAutoLock looks at the
// account.
void MainViewController::markTradeActivity() {
    if (m_eGetData && m_eGetData->tradeLoginFlag && m_eGetData->clientinfos) m_eGetData->clientinfos->jyhasoper();
}

// The order matters throughout: views come before the objects that point at them, and all fields
// viewDidLoad uses must be set before view() is first called near the end.
void MainViewController::build() {
    auto me = self();
    const auto& hub = m_eGetData;
    // The receiver registers this screen and returns the index kept in m_windindex.
    if (hub && hub->g_TradeComm()) m_windindex = hub->g_TradeComm()->areceiver().SetWinobjs(me);
    m_funcIndex = 0;
    // -1 means there is no screen to go back to, as leaveTheLoggedOutTradeTab expects.
    m_bakIndex = -1;
    m_checkVerFlag = m_detailShowFlag = m_tradeDetailShowFlag = m_gpDetailShowFlag = false;
    m_paomaShowFlag = true;
    m_wreathShowFlag = false;

    m_fversion = static_cast<float>(ui::Device::current().systemVersionNumber());
    if (hub) hub->fiosversion = static_cast<float>(m_fversion);
    const cg::Rect screen = ui::Screen::main().bounds();
    const float sw = static_cast<float>(screen.size.width), sh = static_cast<float>(screen.size.height);
    // Width is always the long side and height the short one, whatever the orientation: 768 by
    // 1024 gives W = 1024 and H = 768. Portrait frames below therefore use H as their width and W
    // as their height.
    m_nscreenheight = std::min(sw, sh);
    m_nscreenwidth = std::max(sw, sh);
    const double W = m_nscreenwidth, H = m_nscreenheight;
    m_ntoptoolbarheight = 44;
    m_ntopoffset = 0;
    m_npoptradetype = 0;
    // From system 7 on the content reaches under the status bar, so its 20 points are added to the
    // 44 of the top bar, giving 64. The same 20 is kept in m_ntopoffset for layouts that have to
    // take it out again.
    if (m_fversion >= 7) {
        m_ntoptoolbarheight = 64;
        m_ntopoffset = 20;
    }
    const double T = m_ntoptoolbarheight;

    // The news ticker.
    paoma = ui::make<PaomaView>(cg::Rect(0, 800, H, 31), ui::Color::black(),
                                screen::color(hub.get(), &tagEMBCLRCFG::ZX_PaomaTxtColor), ui::Font::systemFont(15), 40,
                                hub);
    paoma->build();
    paoma->setBackgroundColor(screen::color(hub.get(), &tagEMBCLRCFG::HQ_BACKCOLOR));
    paoma->theDelegate = std::weak_ptr<PaomaViewDelegate>(me);
    // Matches the height of the ticker frame above; the page heights below subtract it.
    m_currPaomaHeight = 31;

    paomaButton = ui::Button::withType(ui::Button::Type::Custom);
    paomaButton->setImage(QorNSExtendedData::QorimageNamed("btn.png"));
    paomaButton->setTitleColor(ui::Color::white());
    paomaButton->addTarget(ns::Action::method(me, "showPaoma:", &MainViewController::showPaoma), ui::TouchUpInside);
    // Starts invisible, though it is already wired and is added to the screen in viewDidLoad.
    paomaButton->setAlpha(0);
    m_nState = 0;

    // An empty, transparent controller that viewDidLoad uses as the root of the navigation
    // controller.
    textView = std::make_shared<ui::ViewController>();
    textView->view()->setBackgroundColor(ui::Color::clear());
    textView->view()->setAutoresizesSubviews(true);
    textView->view()->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);

    background = ui::make<ui::ImageView>(cg::Rect());
    background->setImage(QorNSExtendedData::QorimageNamed("background.png"));
    background1 = ui::make<ui::ImageView>(cg::Rect());
    background1->setImage(QorNSExtendedData::QorimageNamed("background1.png"));
    // The logo is shown at half its pixel size, so an image of 200 by 60 takes 100 by 30. Without
    // the image an empty view is still made, because viewDidLoad adds logo in any case.
    if (auto logoImage = QorNSExtendedData::QorimageNamed("logo.png")) {
        m_nlogowidth = static_cast<int32_t>(logoImage->size().width / 2);
        m_nlogoheight = static_cast<int32_t>(logoImage->size().height / 2);
        logo = ui::make<ui::ImageView>(cg::Rect(0, 0, m_nlogowidth, m_nlogoheight));
        logo->setImage(logoImage);
    } else {
        logo = ui::make<ui::ImageView>(cg::Rect());
    }

    // The tag is read once, when the button is wired, so it must be set before this is called and
    // a later setTag would not reach clickBtn. The action holds the screen weakly because the
    // screen owns the buttons.
    auto clickAction = [&me](const std::shared_ptr<ui::Button>& b) {
        std::weak_ptr<MainViewController> weak = me;
        const int tag = b->tag();
        b->addTarget(ns::Action(me, "clickBtn:", [weak, tag](const ns::Value&) {
                         if (auto s = weak.lock()) s->clickBtn(tag);
                     }),
                     ui::TouchUpInside);
    };
    refreshBtn = topButton("刷新", 0);
    F10Btn = topButton("F10", 1);
    MineBtn = topButton("信息", 10);
    InfoBtn = topButton("相关资讯", 2);
    TradeBtn = topButton("闪电交易", 3);
    for (const auto& b : {refreshBtn, F10Btn, MineBtn, InfoBtn}) clickAction(b);
    // TradeBtn carries tag 3 but does not go through clickBtn; it opens the trade pop-up directly.
    TradeBtn->addTarget(ns::Action(me, "tradePopBtnClick:",
                                   [weak = std::weak_ptr<MainViewController>(me)](const ns::Value&) {
                                       if (auto s = weak.lock()) s->tradePopBtnClick();
                                   }),
                        ui::TouchUpInside);

    stockLabel = ui::make<ui::Label>(cg::Rect());
    stockLabel->setBackgroundColor(ui::Color::clear());
    stockLabel->setTextColor(ui::Color::white());
    stockLabel->setText("自选");
    stockLabel->setTextAlignment(ui::TextAlignment::Center);
    stockLabel->setFont(ui::Font::systemFont(17));
    stockLabel->setAlpha(0);

    buttonClickView = ui::make<ButtonClickView>(cg::Rect());
    buttonClickView->setBackgroundColor(ui::Color::red());
    buttonClickView->theDelegate = me;

    searchBar = ui::make<ui::SearchBar>(cg::Rect());
    searchBar->setBackgroundColor(ui::Color::clear());
    searchBar->setContentMode(ui::ContentMode::Left);
    searchBar->translucent = true;
    m_bbkflag = false;
    m_flistpopoffset = 35;
    m_finfooffset = screen::colorSet(hub.get()).portrait_nliststyle == 2 ? 10 : 0;
    // Older systems draw a background view behind the search field, which is removed here. From 7
    // on the field itself gets a white, rounded border, and the pop-over offset of 35 drops to 0.
    if (m_fversion < 7) {
        searchBar->setPlaceholder("");
        if (searchBar->backgroundView()) searchBar->backgroundView()->removeFromSuperview();
    } else {
        searchBar->barStyle = 1;
        searchBar->setPlaceholder(std::string(30, ' '));
        m_flistpopoffset = 0;
        auto& field = *searchBar->searchTextField();
        field.borderStyle = ui::TextField::BorderStyle::Line;
        field.layer().setCornerRadius(2);
        field.layer().setMasksToBounds(true);
        field.layer().setBorderColor(ui::Color::white());
        field.layer().setBorderWidth(1);
    }
    // Separate from the test above because systems 5 and 6 need both: the removed background and
    // this icon and text colour.
    if (m_fversion >= 5) {
        searchBar->setImage(QorNSExtendedData::QorimageNamed("searchfdj.png"), 0, 0);
        searchBar->searchTextField()->textColor = ui::Color(192 / 255.0, 192 / 255.0, 192 / 255.0, 1);
    }

    // The search bar still has an empty frame at this point, so this view starts empty too and
    // covers the bar only after a layout has placed it.
    clickView = ui::make<ClickView>(searchBar->frame());
    clickView->setBackgroundColor(ui::Color::clear());
    clickView->theDelegate = me;
    clickView->setTag(1);
    clickView1 = ui::make<ClickView>(stockLabel->frame());
    clickView1->setBackgroundColor(ui::Color::clear());
    clickView1->theDelegate = me;
    clickView1->setTag(2);

    backBtn = topButton("后退", 5);
    forwardBtn = topButton("前进", 7);
    clickAction(backBtn);
    clickAction(forwardBtn);

    // Takes the member function itself, so these two buttons bypass clickBtn; the tag 4 set below
    // plays no part in the call.
    auto extendButton = [&me](const char* selector, void (MainViewController::*m)()) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("x.png"), ui::StateNormal);
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("x_press.png"), ui::StateHighlighted);
        b->setTitleColor(ui::Color::white());
        b->addTarget(ns::Action::method(me, selector, m), ui::TouchUpInside);
        return b;
    };
    extendBtn = extendButton("detailBtnClick:", &MainViewController::detailBtnClick);
    extendBtn->setTag(4);
    gpExtendBtn = extendButton("gpDetailBtnClick:", &MainViewController::dealGpDetail);

    hsBtn = topButton("编辑自选", 6);
    clickAction(hsBtn);

    PageLabel = ui::make<ui::Label>(cg::Rect());
    PageLabel->setBackgroundColor(ui::Color::clear());
    PageLabel->setTextColor(ui::Color(192 / 255.0, 192 / 255.0, 192 / 255.0));
    PageLabel->setFont(ui::Font::systemFont(ui::Font::systemFontSize()));
    PageLabel->setText("第1页");
    webLabel = ui::make<ui::Label>(cg::Rect());
    webLabel->setBackgroundColor(ui::Color::clear());
    webLabel->setTextColor(ui::Color::white());
    webLabel->setFont(ui::Font::systemFont(20));
    webLabel->setText("Trevam");

    // In portrait terms this is a strip of 60 points along the bottom edge: on a 1024-point side
    // it starts at 964. The 60 in the page heights below is this bar.
    barView = ui::make<qorButtomBarView>(cg::Rect(0, W - 60, H, 60), hub);
    barView->setBackgroundColor(ui::Color::clear());
    barView->leftView()->myDelegate = std::weak_ptr<DataVADDelegate>(me);
    barView->midView()->myDelegate = std::weak_ptr<BarItemDelegate>(me);
    barView->rightView()->myDelegate = std::weak_ptr<TradeLoginDelegate>(me);

    // For W = 1024 and T = 64 the portrait height is 1024 - 64 - 80 = 880.
    hqView = HQView::make(cg::Rect(0, T, H, W - T - 80), hub);
    auto hqHost = std::make_shared<HQViewHost>(me);
    // The chart and quote views are given weak pointers, so this member is what keeps the host
    // alive once build returns.
    m_hqHost = hqHost;
    hqView->adjacentDelegate = m_hqHost;
    hqView->hq->myDelegate = std::weak_ptr<FastWTDelegate>(hqHost);
    hqView->zst->detailDelegate = std::weak_ptr<gpDetailDelegate>(hqHost);
    hqView->fxt->detailDelegate = std::weak_ptr<gpDetailDelegate>(hqHost);
    // The K-line chart's period, indicator and price-adjustment buttons open their pickers here.
    hqView->fxt->myActionDelegate = std::weak_ptr<actionDelegate>(me);
    paomaButton->setFrame(paomaButtonFrame());

    // The side lists share one frame, which begins at x = H, just past the portrait width. With H
    // = 768 and T = 64 it is 300 wide and 768 - 64 - 90 = 614 high.
    const cg::Rect list(H, T, 300, H - T - 90);
    bkView = DataBkComponent::make(list, hub);
    bkView->mydelegate = std::weak_ptr<bkDelegate>(me);
    bkView->nameDelegate = std::weak_ptr<buttonNameModifyDelegate>(me);
    sortView = DataSortComponent::make(list, hub);
    sortView->myDelegate = std::weak_ptr<DataVADDelegate>(me);
    sortView->nameDelegate = std::weak_ptr<buttonNameModifyDelegate>(me);
    infoView = DataInfoComponent::make(list, hub);
    infoView->myDelegate = std::weak_ptr<DataVADDelegate>(me);
    vadView = DataVADComponent::make(list, hub);
    vadView->myDelegate = std::weak_ptr<DataVADDelegate>(me);
    vadView->systemDelegate = std::weak_ptr<SystemMenuDelegate>(me);
    // The single-stock screen and its quote panel add and remove codes through the watch list.
    hqView->vadDelegate = std::weak_ptr<OperVADDelegate>(vadView);
    // Reuses the delegate set just above, so it has to follow it, and both must come after vadView
    // has been made.
    hqView->hq->vadDelegate = hqView->vadDelegate;
    tradeView = RIvoduView::make(cg::Rect(H, T, kListWidth, H - T - 90), hub);
    tradeView->host = std::weak_ptr<TradePanelHost>(me);
    reconnObject = NSReconnObject::initWithGetData(hub);
    // The screen owns reconnObject, so the stored function captures it weakly; a strong capture
    // would form a cycle.
    reconnObject->systemFunc = [weak = std::weak_ptr<MainViewController>(me)](int32_t function) {
        if (auto self = weak.lock()) self->showSystemFunc(function);
    };

    webViews = ui::make<ui::WebView>(cg::Rect(0, T, H, W - 20 - T - 60));
    aastockview = ui::make<ui::WebView>(cg::Rect(0, T, H, W - 20 - T - 60));
    for (const auto& w : {webViews, aastockview}) {
        w->setBackgroundColor(ui::Color::white());
        w->scalesPageToFit = true;
    }

    // The landscape page takes the full long side. With H = 768 and T = 64 its height is 768 - 20
    // - 31 - 64 - 60 = 593.
    const cg::Rect page(0, T, W, H - 20 - m_currPaomaHeight - T - 60);
    hqDetailView = HQDetailView::make(page, hub);
    hqDetailView->myDelegate = std::weak_ptr<DataVADDelegate>(me);
    hqDetailView->nameDelegate = std::weak_ptr<buttonNameModifyDelegate>(me);
    // The watch list handles additions and removals for the detail page as well, so both act on
    // the same list.
    hqDetailView->vadDelegate = std::weak_ptr<OperVADDelegate>(vadView);
    tradeDetailView = RIvoduDetailView::make(page, hub);
    tradeDetailView->myDelegate = std::weak_ptr<DataVADDelegate>(me);
    tradeDetailView->nameDelegate = std::weak_ptr<buttonNameModifyDelegate>(me);
    // Both trade hosts' lock screens unlock both and leave or log out through this screen.
    for (const auto& lock : {tradeView->m_lockscreen, tradeDetailView->m_lockscreen}) {
        lock->lockDelegate = std::weak_ptr<lockscreenDelegate>(me);
        // Both lock screens send their function number to the same showSystemFunc that the
        // reconnect object uses.
        lock->systemFunc = [weak = std::weak_ptr<MainViewController>(me)](int32_t function) {
            if (auto self = weak.lock()) self->showSystemFunc(function);
        };
    }
    // The built trade views of both hosts call the screen's picker pop-over and system menu: the bank
    // form's bank, currency and direction lists, and a trade page's exit. The order forms also open
    // the security they look up on this screen and add what they order to the watch list.
    for (TradeHost* host : {static_cast<TradeHost*>(tradeView.get()), static_cast<TradeHost*>(tradeDetailView.get())}) {
        // Both hosts go through the same wiring, so a form behaves alike in the side panel and on
        // the trade screen. A form added to TradeHost that needs pickers belongs in this loop, or
        // its rows have nobody to ask.
        host->bankView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
        host->safariView->systemDelegate = std::weak_ptr<SystemMenuDelegate>(me);
        host->wtView->theDelegate = std::weak_ptr<DataVADDelegate>(me);
        host->wtView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
        host->wtView->operVADDelegate = std::weak_ptr<OperVADDelegate>(vadView);
        host->qhWtView->theDelegate = std::weak_ptr<DataVADDelegate>(me);
        host->qhWtView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
        host->rzrqWtView->theDelegate = std::weak_ptr<DataVADDelegate>(me);
        host->rzrqWtView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
        host->rzrqWtView->operVADDelegate = std::weak_ptr<OperVADDelegate>(vadView);
        host->xydbpView->theDelegate = std::weak_ptr<DataVADDelegate>(me);
        host->xydbpView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
        // The credit-account vote's account, method and opinion rows.
        host->xytpView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
        // The cancel list asks this screen for the funds password (pop-up 12 on the side panel, 13
        // on the trade screen) before a cancel of an account that needs it.
        host->wtCancelView->zjmmDelegate = std::weak_ptr<jjkhxyDelegate>(me);
        host->wtCancelView->nmmflag = host == tradeView.get() ? 12 : 13;
        // The Hong Kong order and modify forms: the same services, and the trade password pop-up of
        // their own kinds (8 and 10 on the side panel, 9 and 11 on the trade screen).
        const bool side = host == tradeView.get();
        // Unlike the pledge-ratio form further down, these order forms can open a quote from
        // either host.
        host->hkWtView->theDelegate = std::weak_ptr<DataVADDelegate>(me);
        host->hkWtView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
        host->hkWtView->operVADDelegate = std::weak_ptr<OperVADDelegate>(vadView);
        host->hkWtView->zjmmDelegate = std::weak_ptr<jjkhxyDelegate>(me);
        host->hkWtView->nmmflag = side ? 8 : 9;
        host->hkBankView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
        host->hkWtModify->zjmmDelegate = std::weak_ptr<jjkhxyDelegate>(me);
        host->hkWtModify->nmmflag = side ? 10 : 11;
    }
    // These two are set for the trade screen alone, which is why they stand outside the loop.
    tradeDetailView->wtCancelView->theDelegate = std::weak_ptr<DataVADDelegate>(me);
    tradeDetailView->hkYzckView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
    // Only the side panel's pledge-ratio form opens the quote page of the security it found.
    tradeView->hkStockDzl->theDelegate = std::weak_ptr<DataVADDelegate>(me);
    // Only the side panel's futures form adds what it orders to the watch list.
    tradeView->qhWtView->operVADDelegate = std::weak_ptr<OperVADDelegate>(vadView);
    // The query lists open a position's stock on this screen and their date and bank pickers here.
    for (TradeHost* host : {static_cast<TradeHost*>(tradeView.get()), static_cast<TradeHost*>(tradeDetailView.get())}) {
        // A second pass over the same two hosts; it depends on nothing set in the first.
        host->userInfoView->theDelegate = std::weak_ptr<DataVADDelegate>(me);
        host->userInfoView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
    }
    // The fund forms' pickers and the quote of a complete fund code, and the agreement,
    // verification and risk windows of those that ask.
    const auto& d = tradeDetailView;
    // The forms are of different classes, so they are listed as raw pointers to their common base.
    // The pointers are used only inside the loop, and the views stay owned by tradeDetailView.
    for (TradeForm* form : std::initializer_list<TradeForm*>{d->jjrgView.get(), d->jjsgView.get(), d->zndtView.get(),
                                                             d->jjshView.get(), d->jjzhView.get(), d->jjdivView.get(),
                                                             d->jjkhView.get()}) {
        form->myActionDelegate = std::weak_ptr<actionDelegate>(me);
        form->theDelegate = std::weak_ptr<DataVADDelegate>(me);
    }
    // Two forms of the previous list, jjshView and jjdivView, are not in this one and get no
    // khxyDelegate here.
    for (TradeForm* form : std::initializer_list<TradeForm*>{d->jjkhView.get(), d->zndtView.get(), d->jjsgView.get(),
                                                             d->jjrgView.get(), d->jjzhView.get()})
        form->khxyDelegate = std::weak_ptr<jjkhxyDelegate>(me);
    // After a trade password change the person may log in again through this screen.
    d->passwordView->m_sysdelegate = std::weak_ptr<SystemMenuDelegate>(me);
    // These three need the pickers but are given no quote delegate here.
    for (TradeForm* form : std::initializer_list<TradeForm*>{d->etfWTView.get(), d->dzhzjzzView.get(), d->dzhzjgjView.get()})
        form->myActionDelegate = std::weak_ptr<actionDelegate>(me);
    d->hkIpoView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
    d->hkIpoView->khxyDelegate = std::weak_ptr<jjkhxyDelegate>(me);
    // The forms that answer the pop-up windows, by slot (khxyDelegate ... khxyDelegate11).
    khxyDelegates = {d->jjkhView,        d->zndtView,        d->hkIpoView,    d->hkWtView,
                     tradeView->hkWtView, tradeView->hkWtModify, d->hkWtModify, tradeView->wtCancelView,
                     d->wtCancelView,    d->jjrgView,        d->jjzhView,     d->jjsgView};

    // Takes the same side frame as the other lists, since showlist shows one of them at a time
    // according to the function chosen.
    serviceView = DataServiceComponent::make(list, hub);
    serviceView->myDelegate = std::weak_ptr<SerivceViewDelegate>(me);
    wealthView = DataWealthComponent::make(list, hub);
    wealthView->webDelegate = std::weak_ptr<wreathWebDelegate>(me);
    // The portrait counterpart of the page frame: with W = 1024, H = 768 and T = 64 it is 768 wide
    // and 1024 - 20 - 31 - 64 - 60 = 849 high.
    const cg::Rect text(0, T, H, W - 20 - m_currPaomaHeight - T - 60);
    wealthTextView = ui::make<DataWealthTextComponent>(text, hub);
    serviceTextView = ui::make<DataServiceTextComponent>(text, hub);
    for (const auto& w : {webViews, aastockview, wealthTextView->webView, serviceTextView->webView})
        w->delegate = std::weak_ptr<ui::WebViewDelegate>(me);

    keyBoardController = KeyBoardController::make(hub);
    keyBoardController->theDelegate = std::weak_ptr<qorKeyBoardControllerDelegate>(me);
    keyBoardController->myDelegate = std::weak_ptr<DataVADDelegate>(me);
    // Codes found with the keyboard are added to the same watch list as those from the quote and
    // order views.
    keyBoardController->vadDelegate = std::weak_ptr<OperVADDelegate>(vadView);
    keyBoardPopover = std::make_shared<ui::PopoverController>(keyBoardController);
    keyBoardPopover->setPopoverContentSize(cg::Size{550, 300});
    // Typing in the search field is passed to the keyboard controller's own keyBoard, so the
    // controller has to exist first.
    m_searchTyping = std::make_shared<KeyboardTyping>(std::weak_ptr<qorKeyEntryDelegate>(me), keyBoardController->keyBoard);
    searchBar->searchTextField()->delegate = m_searchTyping;

    // The pop-over receives the very views created above, not copies. Their content and selection
    // therefore stay the same whether they are shown beside the quote or in the pop-over.
    showlist = ShowListViewController::initDIY(0, hub);
    showlist->myVADView = vadView;
    showlist->sortView = sortView;
    // sortView now has two name delegates, this screen and the pop-over, because both display the
    // current list's name.
    sortView->nameDelegate1 = std::weak_ptr<buttonNameModifyDelegate>(showlist);
    showlist->infoView = infoView;
    showlist->tradeView = tradeView;
    showlist->bkView = bkView;
    showlist->wealthView = wealthView;
    showlist->serviceView = serviceView;
    showlist->listDelegate = std::weak_ptr<listpopDelegate>(me);
    listPopover = std::make_shared<ui::PopoverController>(showlist);
    // Only a starting size; popThrIvoduView, for one, sets its own before it presents the
    // pop-over.
    listPopover->setPopoverContentSize(cg::Size{324, 480});
    if (m_fversion >= 7) listPopover->backgroundColor = screen::color(hub.get(), &tagEMBCLRCFG::HQ_POPOVERBAKCOLOR);

    systemlist = SystemViewController::make(hub);
    // The screen fills both host roles of the system menu.
    systemlist->setHost(me, me);
    systemPopover = std::make_shared<ui::PopoverController>(systemlist);
    // loginBtnClick replaces this size with a taller one before it presents the menu.
    systemPopover->setPopoverContentSize(cg::Size{320, 280});
    if (m_fversion >= 7) systemPopover->backgroundColor = screen::color(hub.get(), &tagEMBCLRCFG::SYS_POPOVERBAKCOLOR);

    actionController = myActionViewController::initWithFrame(cg::Rect(0, 0, 300, 330));
    actionController->mainDelegate = std::weak_ptr<actionDelegate>(me);
    sortView->myActionDelegate = std::weak_ptr<actionDelegate>(me);
    bkView->mactiondelegate = std::weak_ptr<actionDelegate>(me);
    actionPopover = std::make_shared<ui::PopoverController>(actionController);
    // Equal to the frame given to the controller, so the picker fills the pop-over exactly.
    actionPopover->setPopoverContentSize(cg::Size{300, 330});
    // A picker beside a form's first rows would otherwise rise over the top bar and its title.
    actionPopover->popoverLayoutMargins.top = m_ntoptoolbarheight;
    if (m_fversion >= 7) {
        actionPopover->backgroundColor = screen::color(hub.get(), &tagEMBCLRCFG::ACTION_POPOVERBAKCOLOR);
        // The picker's black title is meant for a light pop-over; on the colour set's dark one it
        // would not read.
        actionController->titleLabel->setTextColor(screen::textOn(actionPopover->backgroundColor));
    }
    // One delegate serves all four pop-overs, so its callbacks have to compare the pop-over they
    // are given.
    for (const auto& p : {keyBoardPopover, listPopover, systemPopover, actionPopover})
        p->delegate = std::weak_ptr<ui::PopoverControllerDelegate>(me);

    // Loading the view runs viewDidLoad with every field above set.
    view()->setBackgroundColor(screen::color(hub.get(), &tagEMBCLRCFG::HQ_BACKCOLOR));

    // Repeats every second until the destructor invalidates it. checkJyAutoLock returns at once
    // without a trade login, so the timer can run from the start.
    m_jyautolockTimer = ns::RunLoop::main().scheduledTimer(
        1.0, ns::Action::method(me, "checkJyAutoLock", &MainViewController::checkJyAutoLock), true);
}

// ---- start ----

void MainViewController::viewDidLoad() {
    // Runs from inside build, so it can rely on the views made there but not on the lock timer,
    // which is created afterwards.
    const double W = m_nscreenwidth, H = m_nscreenheight;
    nav = std::make_shared<ui::NavigationController>(textView);
    // The container starts 20 points above the top edge; H is the width and W the height here, as
    // in portrait.
    nav->view()->setFrame(cg::Rect(0, -20, H, W));
    nav->view()->setBackgroundColor(ui::Color::clear());
    view()->addSubview(nav->view());
    // The order of this list is the stacking order. The backgrounds come before the logo and the
    // buttons, and clickView and clickView1 follow the search bar and the label so that they
    // receive the touches meant for them.
    for (const ui::ViewRef& v :
         std::initializer_list<ui::ViewRef>{barView, background1, background, logo, refreshBtn, MineBtn, F10Btn,
                                            TradeBtn, InfoBtn, searchBar, extendBtn, gpExtendBtn, stockLabel, PageLabel,
                                            webLabel, clickView, clickView1, backBtn, forwardBtn, hsBtn, hqView})
        view()->addSubview(v);
    vadView->baddflag = true;
    // Added after the loop so that the watch list lies above the quote view, with the ticker and
    // its button above both.
    view()->addSubview(vadView);
    view()->addSubview(paoma);
    view()->addSubview(paomaButton);

    // An orientation that is neither of the two portrait ones, including an unknown one, gets the
    // landscape layout.
    const auto o = ui::Application::shared().statusBarOrientation();
    if (o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown)
        layoutPortrait(false);
    else
        layoutLandscape(false);
    dealTheVLabel();
    // Skipped while a detail page or the full quote screen fills the space that the right part
    // would use.
    if (!m_tradeDetailShowFlag && !m_detailShowFlag && !m_gpDetailShowFlag && !hqView->fullTextFlag)
        dealTheRightPart();
    // Repeated after the layout so that nothing placed in the meantime covers the ticker button.
    view()->bringSubviewToFront(paomaButton.get());

    // The first requests go out only now, when the views that receive the answers have been laid
    // out.
    barView->leftView()->getDPData();
    vadView->getVADData();
    changeSortRefreshTimer();
    // The ticker gets its address before it is told to show.
    paoma->initURLFromWeb();
    paoma->showPaoma();
}

// Until the answer reaches dealTheSoftVer, m_checkVerFlag stays false. refreshTheData does nothing
// during that time, and each doAllRefresh sends the request again.
void MainViewController::getSoftVerInfo() {
    if (!m_eGetData) return;
    m_eGetData->addOperation(GetDataOperation::initWithTransferData(
        m_eGetData, kSoftVerId, kSoftVerNo, kSoftVerTarget, kSoftVerPort, m_eGetData->getSoftVerReq(),
        ns::Action::method(self(), "dealTheSoftVer:", &MainViewController::dealTheSoftVer)));
}

void MainViewController::dealTheSoftVer(const ns::Value& result) {
    // Set as soon as an answer arrives, before the result is examined, so the periodic refresh is
    // released whatever the result holds.
    m_checkVerFlag = true;
    // An answer needs nothing more: the hub's decoding already took the server's date and clock.
    quoteAnswerOk(m_eGetData.get(), result);
}

// Sends the same request as getSoftVerInfo, but the empty handler leaves m_checkVerFlag untouched.
void MainViewController::getHostBaseInfo() {
    if (!m_eGetData) return;
    // Only the hub's decoding of the answer matters: it brings the server's date.
    m_eGetData->addOperation(GetDataOperation::initWithTransferData(
        m_eGetData, kSoftVerId, kSoftVerNo, kSoftVerTarget, kSoftVerPort, m_eGetData->getSoftVerReq(),
        ns::Action(self(), "dealTheSoftVerEx:", [](const ns::Value&) {})));
}

// The periodic refresh asks for as little as it can: the market strip, then at most one list or
// page, the one in view. It waits for the version answer and for a network state other than 0.
void MainViewController::refreshTheData() {
    if (!m_eGetData || m_eGetData->netStat() == 0 || !m_checkVerFlag) return;
    EGetData& hub = *m_eGetData;
    const ClientInfo& ci = screen::client(m_eGetData.get());
    if (ci.hqParams && ci.hqParams->bautorefreshhq) {
        const ns::DateComponents c = ns::TimeZone::local().components(ns::Date::now());
        // Packs the local date into one number to match sysYMD: month 3 and day 5 add 3 * 100 + 5
        // = 305 to the year times 10000.
        const int32_t today = c.year * 10000 + c.month * 100 + c.day;
        // When the local day differs from the hub's, this pass only asks the server for its date
        // and marks the quote view for reloading. The return also skips the host check at the end.
        if (today != hub.sysYMD) {
            getHostBaseInfo();
            hqView->setReloadFlag(true);
            return;
        }
        // A positive b_yesterday ends the pass here as well, again before the host check.
        if (hub.b_yesterday > 0) return;
        // Nothing is requested while an alert is up and unanswered; once it has been clicked, or
        // if there is none, the refresh goes on.
        if (!hub.showAlertFlag() || hub.clickAlertFlag()) {
            barView->leftView()->getDPData();
            // This flag limits only the lists and the detail page; the market strip has already
            // been asked for.
            if (hub.theRefreshFLag()) {
                // The detail page covers the lists, so it is tested first and they are left alone
                // while it shows. Screens 1, 4, 5 and 8 share sortView.
                if (m_detailShowFlag) {
                    hqDetailView->refreshTheData();
                } else if (m_funcIndex == 0) {
                    vadView->refreshVADData(false);
                } else if (m_funcIndex == 1 || m_funcIndex == 4 || m_funcIndex == 5 || m_funcIndex == 8) {
                    sortView->getSortData(false);
                }
            }
        }
    }
    // Stands outside the automatic refresh test, so a change of quote host restarts the ticker
    // even with that setting off. The flag is cleared first, so each change is handled once.
    if (hub.changeHqHostFlag) {
        hub.changeHqHostFlag = false;
        paoma->showPaoma();
    }
}

// The full refresh skips the date, alert and setting checks of refreshTheData, and asks for the
// version again if it is still unanswered.
void MainViewController::doAllRefresh() {
    if (!m_checkVerFlag) getSoftVerInfo();
    barView->leftView()->getDPData();
    hqView->getTheRefreshData();
    if (m_detailShowFlag) {
        hqDetailView->getTheData();
        return;
    }
    // If the quote view has no security yet, the watch list is loaded from the start; otherwise it
    // is only refreshed.
    if (m_funcIndex == 0) {
        if (hqView->gpcode)
            vadView->refreshVADData(true);
        else
            vadView->getVADData();
    } else if (m_funcIndex == 1 || m_funcIndex == 4 || m_funcIndex == 5 || m_funcIndex == 8) {
        sortView->getSortData(false);
        // The sorted list does not replace the watch list here: with no security chosen, both are
        // requested.
        if (!hqView->gpcode) vadView->getVADData();
    }
    // Covers the single-stock detail page, which can be open on any function screen and also needs
    // a security.
    if (m_gpDetailShowFlag && !hqView->gpcode) vadView->getVADData();
}

// Called every second by the timer. An account that is already locked is passed over, so the lock
// is raised once and not on each tick.
void MainViewController::checkJyAutoLock() {
    if (!m_eGetData || !m_eGetData->tradeLoginFlag || !m_eGetData->clientinfos) return;
    ClientInfo& ci = *m_eGetData->clientinfos;
    if (ci.m_blocking || !ci.IsJyAutoLock()) return;
    // Open windows are closed before function 5 is called, so that none of them stays above what
    // it shows.
    dismissForLock();
    showSystemFunc(5);
}

// Both trade hosts keep their own data, so clearing one would leave the other's on screen.
void MainViewController::cleandata() {
    tradeView->cleandata();
    tradeDetailView->cleandata();
}

void MainViewController::loginBtnClick() {
    cg::Rect anchor = buttonClickView->frame();
    // The anchor is a copy, so moving it up 15 points shifts the pop-over's arrow and not the
    // button: a top of 700 becomes 685.
    anchor.origin.y -= 15;
    // Set on each opening, because the menu was built with a height of 280.
    systemPopover->setPopoverContentSize(cg::Size{320, 464});
    systemPopover->presentFromRect(anchor, view().get(), ui::ArrowAny, true);
}

// Closes the same pop-over that popThrIvoduView opens for a locked account in screen type 1.
void MainViewController::listdismiss2() { listPopover->dismiss(true); }
