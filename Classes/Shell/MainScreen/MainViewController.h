#pragma once
// The main screen: the one screen of the application after the launch and the hub of the
// screens' side. It builds every bar, button, label, panel and pop-over once, switches the
// content area by a screen index (funcIndex), lays itself out for portrait (lists in the list
// pop-over) and landscape (list column at the right), carries the news ticker, opens securities
// on the quote screen, searches stock codes, keeps the refresh and trade-lock timers, and answers
// the bars' and panels' callbacks.
//
// Screen table (funcIndex): 0 watch list, 1 ranking, 2 sectors, 3 information centre, 4 futures
// ranking, 5 Hong Kong ranking, 6 trade panel, 7 broker web site, 8 fund ranking, 9 wealth,
// 10 service, 11 foreign quotes page, 12 main contracts.
//
// Symbols of the layout: W the long and H (Hs) the short side of the screen, T the top-bar height
// (44, 64 from system 7), O the status-bar offset (0, 20 from system 7), P the ticker height (31
// shown, 0 hidden); HL = Hs − 20 − P − T − 60 + O and HP = W − 20 − P − T − 60 + O the landscape
// and portrait content heights.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Info/DataInfoComponent.h"
#include "Classes/Quote/Info/DataServiceComponent.h"
#include "Classes/Quote/Info/DataWealthComponent.h"
#include "Classes/Quote/Info/F10ViewController.h"
#include "Classes/Quote/Single/HQView.h"
#include "Classes/Shell/Bars/BarDelegates.h"
#include "Classes/Shell/Bars/PaomaView.h"
#include "Classes/Shell/Bars/qorButtomBarView.h"
#include "Classes/Quote/Keyboard/KeyBoardController.h"
#include "Classes/Quote/Keyboard/KeyboardTyping.h"
#include "Classes/Quote/Lists/DataBkComponent.h"
#include "Classes/Quote/Lists/DataSortComponent.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Quote/Lists/HQDetailView.h"
#include "Classes/Quote/Info/F10ViewController.h"
#include "Classes/Model/QuoteModels.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Views/Host/TradePopDelegate.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "Classes/Shell/MainScreen/WebPanes.h"
#include "Classes/Tools/myActionViewController.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/RichLabel.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "Classes/Shell/MainScreen/ShowListViewController.h"
#include "Classes/Shell/Settings/SystemViewController.h"
#include "Classes/Views/Web/TrustProbe.h"
#include "Classes/Views/Web/WebPanels.h"
#include "Classes/Views/Host/TradePopDelegate.h"
#include "Classes/Trade/Main/TradePopController.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "Classes/Trade/Main/RIvoduDetailView.h"
#include "Classes/Trade/Main/RIvoduView.h"
#include "Classes/Tools/myActionViewController.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/Popover.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/WebView.h"

class NSReconnObject;

class MainViewController;

// A touch catcher over the search field (tag 1) or the title (tag 2): a finished touch asks the
// main screen for the stock keyboard with its tag.
class ClickView : public ui::View {
public:
    using ui::View::View;
    std::string className() const override { return "ClickView"; }
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    std::weak_ptr<MainViewController> theDelegate;
};

// Only the rectangle the system pop-over is presented from; touches do nothing.
class ButtonClickView : public ui::View {
public:
    using ui::View::View;
    std::string className() const override { return "ButtonClickView"; }
    void touchesEnded(const ui::Touches&, const ui::Event&) override {}
    std::weak_ptr<MainViewController> theDelegate;
};

class MainViewController : public ui::ViewController,
                           public RefreshDelegate,
                           public BarItemDelegate,
                           public TradeLoginDelegate,
                           public DataVADDelegate,
                           public SystemMenuDelegate,
                           public buttonNameModifyDelegate,
                           public PaomaViewDelegate,
                           public listpopDelegate,
                           public ui::PopoverControllerDelegate,
                           public TradeReceiver,
                           public jjkhxyDelegate,
                           public SerivceViewDelegate,
                           public wreathWebDelegate,
                           public TradePopDelegate,
                           public F10ViewDelegate,
                           public actionDelegate,
                           public qorKeyBoardControllerDelegate,
                           public bkDelegate,
                           public ui::AlertViewDelegate,
                           public ui::WebViewDelegate,
                           public TradePanelHost,
                           public lockscreenDelegate {
public:
    // The screen's own trade-free quote requests.
    static constexpr int16_t kSoftVerId = 18, kSoftVerNo = 4622, kSoftVerPort = 10000;
    static constexpr uint8_t kSoftVerTarget = 255;
    static constexpr int kSearchLength = 6;
    static constexpr double kListWidth = 324;

    // initWithPara: — builds everything and loads the view (viewDidLoad runs inside).
    static std::shared_ptr<MainViewController> initWithPara(std::shared_ptr<EGetData> hub);
    ~MainViewController() override;
    std::string className() const override { return "MainViewController"; }

    // ---- start, refresh timers and trade lock ----
    void viewDidLoad() override;
    void getSoftVerInfo();
    void dealTheSoftVer(const ns::Value& result);
    void getHostBaseInfo();
    void refreshTheData();
    void doAllRefresh() override;
    void checkJyAutoLock();
    void cleandata();
    bool checkVerFlag() const { return m_checkVerFlag; }
    void setCheckVerFlag(bool flag) { m_checkVerFlag = flag; }
    const ns::TimerRef& refreshTimer() const { return m_refreshTimer; }
    void setRefreshTimer(ns::TimerRef timer) { m_refreshTimer = std::move(timer); }
    const ns::TimerRef& jyautolockTimer() const { return m_jyautolockTimer; }

    // ---- layout and rotation ----
    bool shouldAutorotate() const override;
    int supportedInterfaceOrientations() const override { return 30; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override;
    void willAnimateRotation(ui::InterfaceOrientation o, double duration) override;
    void updateViewV();
    void updateViewH();
    int32_t getScreenType() const { return m_screenType; }
    int32_t GetMainScreenType() const override { return m_screenType; }

    // ---- screen switching ----
    void funcItemClick(int32_t index) override;
    int32_t screentype() override { return m_screenType; }
    void clearAllView();
    void showTheView();
    void dealTheName();
    void dealTheVLabel();
    void dealTheNavi();
    void dealTheRightPart();
    static bool IsPreNextFunc(int32_t index);
    void ShowPreNextBut();
    void ShowPreNextBut2(int32_t index);
    void showGpDetail();
    bool IsGpDetail() const { return m_gpDetailShowFlag; }
    void unlockscreen() override;
    void listdismiss() override;
    void changeSortRefreshTimer() override;
    // After a system-menu choice: the share-position query on the trade screen in front.
    void showAfterSelected() override;
    void gotoTheWeb(const std::string& url) override;
    void gotoLogin() override;
    void wealthPageStarted(ui::WebView& view) override;
    void wealthPageFinished(ui::WebView& view) override;
    void wealthPageFailed(ui::WebView& view, const ns::URLError& error) override;
    void showService(const std::string& url) override;
    // An article of the information tree goes to the single-stock screen.
    void showInfoDetail(const std::string& key) override;
    // TradePanelHost: what the trade side panel asks of the main screen.
    void showTradeDetail() override { dealThrIvoduDetailFunc(true); }
    const ui::View* mainView() const override { return viewIfLoaded(); }
    void RemoveAAStock();
    void RemoveAAStock2() override { RemoveAAStock(); }

    // ---- top-bar buttons and detail pages ----
    void clickBtn(int tag);
    void dealThrIvoduDetailFunc(bool withFunction);
    void dealGpDetail();
    void detailBtnClick();
    void setName(const std::string& name) override;
    void setStockName(const std::string& name) override;
    void setPage(const std::string& text) override;
    void BringViews();

    // ---- the ticker ----
    void showPaoma();
    bool HidePaoma() override;
    void DoPaomaview(bool show);
    void refreshPaoma();
    void dealThePaomaView();
    void clickPaoma(const std::vector<std::string>& titles, const std::vector<ns::Value>& items,
                    int32_t index) override;
    void showThePaoma();
    bool GetPaomaShowflag() const { return m_currPaomaHeight > 0; }
    void dealpaomabutton();
    bool IsPaomaButtonVisible() override;

    // ---- securities and the stock search ----
    void showStockDetail(const std::string& code, int32_t setcode) override;
    void showStockDetailWithReload(const std::string& code, int32_t setcode) override;
    void showStockDetailWithKey(const std::string& code, int32_t setcode) override;
    void switchbkhq(const std::string& code, int32_t setcode) override;
    void chechStockAfterDelete(const std::string& code, int32_t setcode) override;
    void setStockInfo(const std::string& code, int32_t setcode, const std::string& name) override;
    bool checkStockInHQView(const std::string& code, int32_t setcode) const override;
    void showPre(const std::string& code, int32_t setcode);
    void showNext(const std::string& code, int32_t setcode);
    void dealFullTextNav(int16_t state);
    void dealTradeStockInfo(const std::string& code, int32_t setcode);
    int32_t GetScreenType2() const { return m_screenType; }
    void showKeyBoard(int tag);
    // bkDelegate: a sector tapped (OnBkClick) or first in a new list (OnBkClick2) shows its
    // members in the ranking; a tap in the portrait layout opens the ranking's pop-over too.
    void OnBkClick(int32_t code, const std::string& name) override;
    void OnBkClick2(int32_t code, const std::string& name) override;
    // qorKeyBoardControllerDelegate: the keys of the search pop-over type into the search field.
    void ShowKeyValue(const std::string& key, uint8_t type = 0) override;
    void DeleteWithKeyType(uint8_t type = 0) override;
    void DidSelectKey(int16_t key, qorKeyBoardView& keyboard) override;
    void DismissKeyboard() override;
    void checkTheSearch();
    void searchTheStock();
    void dealTheStockData(const ns::Value& result);

    // ---- trade entry (MainViewController+Trade.cpp) ----
    // Trade pop-up types: 1/2 quick order (ask/bid side) logged in, 3/4 the same logged out,
    // 6 trade login, 7 automatic login of an account without showing the pop-up, 8 automatic
    // login with the pop-up shown.
    static constexpr double kTradePopWidth = 384, kTradePopHeight = 418;
    static constexpr int kNoticeAlertTag = 100;
    void tradePopBtnClick();
    // fastWT:gpcode:gpprice: — side 0 an ask (sell) row, 1 a bid (buy) row of the quote panel.
    void fastWT(int32_t side, const std::string& code, float price);
    void popThrIvoduView(int32_t type, std::optional<std::string> code, float price, int32_t index);
    void cancelBtnClick() override;
    void doneBtnClick() override;
    void loginSuccess() override;
    void loginGotoTrade() override;
    void loginGotoTrade2() override;
    void loginXgmm() override;
    void logintsxx() override;
    int32_t GetScreenType() override { return m_screenType; }
    void ShowTsxx();
    void showrisktip();
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void ShowCenterPopView(const ns::Value& object);
    // The trade pop-up last created (the type-7 one stays only for its automatic login).
    const std::shared_ptr<TradePopController>& tradePop() const { return m_tradePop; }

    // ---- pop-up windows and system actions (MainViewController+Popups.cpp) ----
    void popkhxywindow(int kind, const ns::Value& param) override;
    void popYzmwindow(int kind) override;
    void popFxtswindow(int kind, const ns::DictRef& record) override;
    void popMmWindow(int kind, const ns::Value& param) override;
    void donekhxyBtnClick(int kind) override;
    void cancelkhxyBtnClick(int kind) override;
    void ShowFxts();
    void ShowFxts1();
    void ShowJyLogin();
    void SwitchUser(int32_t index) override;
    void PopSmsYzmWindow() override;
    // System actions 0-6: 0 trade login, 1 switch account, 2 log out, 3 system pop-over,
    // 4 its size, 5 leave the trade screen, 6 log out and log in again.
    void showSystemFunc(int32_t action) override;
    void f10returnViewController() override;
    void paomareturnViewController() { f10returnViewController(); }
    void GridDetailReturnController() { f10returnViewController(); }
    void willAnimateRotationToInterfaceOrientation1(ui::InterfaceOrientation o, double duration) override {
        willAnimateRotation(o, duration);
    }
    // The F10 screen and the related-news pop-up of the security on the single-stock screen.
    void presentF10Screen();
    void presentRelatedNews();
    // Closes the system and picker pop-overs.
    void dismisspopover(bool animated);
    // Closes them for the trade lock: the lock, not the person, left the system menu, which opens
    // on its first page again rather than on the page it was left on.
    void dismissForLock();

    // ---- actionDelegate: the picker pop-over the panels open ----
    void popupActionSheet(double width, double height, std::shared_ptr<actionDelegate1> view,
                          std::shared_ptr<ui::View> arrowview, const std::string& title, int32_t selrow, int32_t tag,
                          int32_t type, ns::Date date, int32_t arrowflag) override;
    void popupActionSheetEx(double width, double height, std::shared_ptr<actionDelegate1> view,
                            std::shared_ptr<ui::View> arrowview, const std::string& title,
                            const std::vector<int32_t>& selrow, int32_t selComponent, int32_t tag, int32_t type,
                            ns::Date date, int32_t arrowflag) override;
    void dismissActionSheet(bool animated) override { actionPopover->dismiss(animated); }
    void reloadActionWithIndex(int32_t component) override { actionController->reloadPickViewData(component); }
    void reloadActionWithIndexAndSelectOne(int32_t component, int32_t row) override {
        actionController->reloadPickViewDataAndSelect(component, row);
    }
    void reladAllAction() override { actionController->reloadAllViewData(); }
    // Opens `address` in the web page screen (index 7) under the title `linkname`, closing whatever
    // is presented or popped over and deselecting the tabs.
    void openurl(const std::string& address, const std::string& linkname) override;
    // The twelve answer slots of the trade forms (khxyDelegate, khxyDelegate1 ... khxyDelegate11).
    std::array<std::weak_ptr<jjkhxyDelegate>, 12> khxyDelegates;

    // ---- system button, pop-over shell ----
    void loginBtnClick() override;
    void listdismiss2() override;
    bool shouldDismissPopover(ui::PopoverController&) override { return true; }
    void didDismissPopover(ui::PopoverController&) override {}

    // ---- the web views' delegate (MainViewController+Web.cpp) ----
    // The Hong Kong quote page's first https load goes through a TrustProbe; the activity
    // indicator and the back and forward buttons follow the current screen's web view.
    bool shouldStartLoad(ui::WebView& view, const ns::URLRequest& request, ui::NavigationType type) override;
    void didStartLoad(ui::WebView& view) override;
    void didFinishLoad(ui::WebView& view) override;
    void didFailLoad(ui::WebView& view, const ns::URLError& error) override;
    // The Hong Kong quote page is about to be opened at `address`: its first https load is probed.
    void armQuotePageProbe(const std::string& address);
    // Whether `view` is one of the panes whose loading and failures the screen shows.
    bool isWebPane(const ui::WebView& view) const;
    const WebPanes& webPanes() const { return m_webPanes; }
    bool quotePageAuthenticated() const { return m_authenticated; }
    // The feedback page of the system menu ("我要吐槽") in the web page screen.
    void OnWytc() override;
    static constexpr const char* kFeedbackSiteSetting = "Hosts.feedback_site";
    static std::string feedbackAddress(const std::string& account);

    // ---- the Hong Kong quote provider (MainViewController+Services.cpp) ----
    // The provider's quote page of `code` over its quote site, beside the Hong Kong order form.
    static constexpr const char* kQuoteProviderSetting = "Hosts.hk_quote_provider";
    static constexpr const char* kQuoteProviderSecureSetting = "Hosts.hk_quote_provider_secure";
    static constexpr const char* kQuoteProviderBrokerSetting = "Names.hk_quote_provider_broker";
    static constexpr const char* kQuoteProviderLoginPage = "login.aspx";
    static std::string quotePageAddress(const std::string& code);
    // The provider's secure root, ending in "/".
    static std::string quoteProviderRoot();
    // The page that signs the fund account in at the provider: it posts itself when loaded.
    static std::string quoteProviderLoginPage(const std::string& account);
    void OpenAAStock(const std::string& code) override;
    void OpenAAStock2(const std::string&) override {}
    // After a trade login, once per provider sign-in.
    void LoginAAStock();
    bool baastockmode() const { return m_baastockmode; }
    // Below system 7 the side panel's order forms lay out again the alerts they hold open.
    void SetAlertFirstflag();
    // Whether the watch list is the screen shown.
    bool IsVadFunc() override { return m_funcIndex == 0; }

    // ---- the futures statement (MainViewController+Services.cpp) ----
    // The previous working day of `date`: weekends are skipped, holidays are not known.
    static ns::Date GetLastDate(ns::Date date);
    // Asks for the statement of the previous working day unless that one is confirmed already.
    void GetQhDzd();
    // Confirms the statement shown.
    void QrQhDzd();
    void ShowQhDzd();
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;

    // ---- what the launch, the host and tests read ----
    const std::shared_ptr<EGetData>& hub() const { return m_eGetData; }
    int32_t funcIndex() const { return m_funcIndex; }
    void setFuncIndex(int32_t i) { m_funcIndex = i; }
    int32_t bakIndex() const { return m_bakIndex; }
    int32_t macheineType() const { return m_macheineType; }
    int16_t nState() const { return m_nState; }
    int32_t currPaomaHeight() const { return m_currPaomaHeight; }
    int32_t windindex() const { return m_windindex; }
    double nscreenwidth() const { return m_nscreenwidth; }
    double nscreenheight() const { return m_nscreenheight; }
    int32_t topBarHeight() const { return m_ntoptoolbarheight; }
    int32_t topOffset() const { return m_ntopoffset; }
    double fversion() const { return m_fversion; }
    double flistpopoffset() const { return m_flistpopoffset; }
    double finfooffset() const { return m_finfooffset; }
    int32_t npoptradetype() const { return m_npoptradetype; }
    bool detailShowFlag() const { return m_detailShowFlag; }
    bool gpDetailShowFlag() const { return m_gpDetailShowFlag; }
    bool tradeDetailShowFlag() const { return m_tradeDetailShowFlag; }
    bool bbkflag() const { return m_bbkflag; }
    const std::string& searchString() const { return m_searchString; }
    const ns::TimerRef& searchStockTimer() const { return m_searchStockTimer; }
    // Locks the trade screens (the resign-active path, the system menu, a locked account's login).
    void lockScreen() override;
    // Calls into parts built by later work (trade entry, system actions, modal pages), noted.
    const std::vector<std::string>& laterCalls() const { return m_laterCalls; }

    std::shared_ptr<PaomaView> paoma;
    std::shared_ptr<ui::Button> paomaButton;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::ViewController> textView;
    std::shared_ptr<ui::ImageView> background, background1, logo;
    std::shared_ptr<ui::Button> refreshBtn, F10Btn, MineBtn, TradeBtn, InfoBtn;
    std::shared_ptr<ui::SearchBar> searchBar;
    std::shared_ptr<ui::Button> extendBtn, gpExtendBtn;
    std::shared_ptr<ui::Label> stockLabel;
    std::shared_ptr<ClickView> clickView, clickView1;
    std::shared_ptr<ButtonClickView> buttonClickView;
    std::shared_ptr<ui::Button> hsBtn;
    std::shared_ptr<ui::Label> webLabel, PageLabel;
    std::shared_ptr<ui::Button> backBtn, forwardBtn;
    std::shared_ptr<qorButtomBarView> barView;

    std::shared_ptr<HQView> hqView;
    std::shared_ptr<DataVADComponent> vadView;
    std::shared_ptr<DataSortComponent> sortView;
    std::shared_ptr<DataInfoComponent> infoView;
    std::shared_ptr<DataBkComponent> bkView;
    std::shared_ptr<RIvoduView> tradeView;
    std::shared_ptr<HQDetailView> hqDetailView;
    std::shared_ptr<RIvoduDetailView> tradeDetailView;
    // The reconnection of a broken trade link, for the life of the process.
    std::shared_ptr<NSReconnObject> reconnObject;
    std::shared_ptr<ui::WebView> webViews, aastockview;
    std::shared_ptr<DataWealthComponent> wealthView;
    std::shared_ptr<DataWealthTextComponent> wealthTextView;
    std::shared_ptr<DataServiceComponent> serviceView;
    std::shared_ptr<DataServiceTextComponent> serviceTextView;

    std::shared_ptr<ui::PopoverController> keyBoardPopover, listPopover, systemPopover, actionPopover;
    std::shared_ptr<KeyBoardController> keyBoardController;
    // The computer's keys typed into the search field while the keypad is open.
    std::shared_ptr<KeyboardTyping> m_searchTyping;
    std::shared_ptr<ShowListViewController> showlist;
    std::shared_ptr<SystemViewController> systemlist;
    std::shared_ptr<myActionViewController> actionController;

private:
    friend class ClickView;
    // The four ranking screens: combined, futures, Hong Kong and funds.
    static bool rankingScreen(int32_t i) { return i == 1 || i == 4 || i == 5 || i == 8; }
    void build();
    std::shared_ptr<MainViewController> self();
    void markTradeActivity();
    void layoutLandscape(bool rotating);
    // False when the portrait form stopped early (the layout is blocked).
    bool layoutPortrait(bool rotating);
    void closingSteps();
    void placeTitle(double y, double height);
    bool layoutBlocked() const;
    double landscapeHeight() const;  // HL
    double portraitHeight() const;   // HP
    cg::Rect paomaButtonFrame() const;
    void showListPopover(int32_t index);
    // The ranking of a sector's members from its first page, sorted by change descending.
    void showSectorRanking(int32_t domain);
    void showSectorRankingPopover();
    void refreshTradePanel();
    void closeDetailPage();
    // Closing the detail page on a ranking screen carries the page's sort over; false elsewhere.
    bool takeDetailSortIntoRanking();
    // The sector screen's two faces: the quote screen or the sector panel on the left.
    void showQuoteOverSectors();
    void showSectorsOverQuote();
    void presentDetailPaomaScreen(int32_t index);
    void openSecurity(const std::string& code, int32_t setcode, bool reload, bool withKey);
    void showAdjacent(const std::string& code, int32_t setcode, bool next);
    // Presents a pop-up window as a centred form sheet of `size` that fades in.
    void presentPopup(const std::shared_ptr<ui::ViewController>& window, cg::Size size);
    void dismissPresented();
    // Presents the F10 or related-news screen as the system version wants it; `placed` sets the
    // frame of the presented view's container on systems 5 and 6.
    void presentQuoteModal(const std::shared_ptr<ui::ViewController>& screen, cg::Rect bounds, cg::Rect placed);
    void after(double seconds, const char* name, void (MainViewController::*step)());
    void leaveTradeScreen();
    // The login's second notice, tag 100: its answer leads to the disclosure queue.
    void showNoticeAlert(const std::string& text);
    void unlockIfLocked();
    // Logs out of trade and forgets the stored login account, then leaves the trade screen.
    void logOutOfTrade();
    // Logs out as logOutOfTrade does, then asks for the login again over the trade tab; a person
    // on the trade screen stays there, and a cancelled login leaves it as a log-out does.
    void logInAgain();
    // A login (or the number check before it) given up: the screen the trade tab left comes back.
    void leaveTheLoggedOutTradeTab();
    void later(std::string call) { m_laterCalls.push_back(std::move(call)); }
    cg::Size listSize(const ui::View& v, double extra) const;

    std::shared_ptr<EGetData> m_eGetData;
    // The single-stock screen reaches the main screen through this (previous/next, ticker, texts).
    std::shared_ptr<showAdjacentDelegate> m_hqHost;
    int32_t m_screenType = 2, m_macheineType = 2;
    int32_t m_currPaomaHeight = 31;
    bool m_detailShowFlag = false, m_gpDetailShowFlag = false, m_tradeDetailShowFlag = false;
    bool m_paomaShowFlag = true, m_wreathShowFlag = false, m_checkVerFlag = false;
    int32_t m_windindex = 0;
    double m_nscreenwidth = 0, m_nscreenheight = 0;
    ns::TimerRef m_searchStockTimer, m_refreshTimer, m_jyautolockTimer;
    std::optional<std::string> m_searchStringSet;
    std::string m_searchString;
    int16_t m_nState = 0;
    int32_t m_funcIndex = 0, m_bakIndex = -1;
    bool m_bbkflag = false, m_baastockmode = false;
    int32_t m_ntopoffset = 0;
    double m_fversion = 0, m_flistpopoffset = 35, m_finfooffset = 0;
    int32_t m_ntoptoolbarheight = 44, m_nlogowidth = 0, m_nlogoheight = 0;
    int32_t m_npoptradetype = 0;
    std::shared_ptr<TradePopController> m_tradePop;
    std::vector<std::string> m_laterCalls;
    // The Hong Kong quote page's https probe.
    bool m_authenticated = false, m_bhttps = false;
    std::shared_ptr<TrustProbe> m_probe;
    // The web panes' loading sign and notices.
    WebPanes m_webPanes;
    void updateWebButtons(bool finished);
};
