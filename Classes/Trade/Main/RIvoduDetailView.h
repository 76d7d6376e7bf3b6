#pragma once
// The full-width trade screen: the content area on the left (W - 205 wide) with the funds line
// along its top 40 points, and the trade function menu on the right (205 wide), a one-point split
// line between them. The screen owns one instance of every trade form and list it opens, each
// registered under a window index of its own, and opens them by function number: the dispatch
// (TradeDetailFuncTable) after its gates (bank list for the bank pages, the menu tab, the fund and
// product lists), or pre-filled on behalf of another view (a sell for a position row, a futures
// close, an IPO application, a modify, a plan edit, the first Hong Kong password change). A form
// closes through showCell with its number; the screen parks it below its bottom edge.
//
// The funds line's requests and texts, the reference-list loaders and the lock screen are their
// own parts; the screen calls them through showrmbzc/switchbz, the loader members and
// showlockscreen/unlockscreen. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/TradeRecords.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Quote/Lists/HQDetailView.h"
#include "Classes/Shell/Web/DzjdView.h"
#include "Classes/Shell/Web/RIvoduWebView.h"
#include "Classes/Trade/Main/EHkXgmmEx.h"
#include "Classes/Trade/Main/ETBankTrasferView.h"
#include "Classes/Trade/Main/NSYhInfoObject.h"
#include "Classes/Trade/Main/TradeDetailFuncTable.h"
#include "Classes/Trade/Main/TradeMenuModel.h"
#include "Classes/Trade/Main/FundsLineFeed.h"
#include "Classes/Trade/Main/TradeStandIns.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"

class EGetData;

class RIvoduDetailView : public ui::View,
                         public TradeReceiver,
                         public tradeCellDelegate,
                         public NSYhInfoObjectDelegate,
                         public ReferenceLoaderDelegate,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate {
public:
    static constexpr double kMenuWidth = 205, kFundsHeight = 40, kFormWidth = 374, kParkOffset = 1024;
    static constexpr int kFundsTextTag = 202;

    // initWithData:eGetData:
    static std::shared_ptr<RIvoduDetailView> make(const cg::Rect& frame, std::shared_ptr<EGetData> hub);
    explicit RIvoduDetailView(const cg::Rect& frame);
    std::string className() const override { return "RIvoduDetailView"; }
    void setFrame(const cg::Rect& frame) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    // ---- menu (the right-hand column) ----
    void dealTheFuncMenu();
    void OnFuncItemClick(int32_t tab);
    void funcItemClick(int32_t tab) { OnFuncItemClick(tab); }
    bool showGP() { return showTab(0); }
    bool showJJ() { return showTab(1); }
    bool showLc() { return showTab(2); }
    bool showTtl() { return showTab(3); }
    void headerClicked(int32_t section);
    void dealThemenu();
    void enableTheMenuButton();
    void setMenuIcon(const char* name);
    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView&, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return trademenu::kRowHeight; }
    std::optional<double> heightForHeader(ui::TableView&, int) override { return trademenu::kRowHeight; }
    ui::ViewRef viewForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, const ui::IndexPath& path) override;

    // ---- dispatch ----
    void dealTradeFuncID(const std::shared_ptr<TradeNode>& node);
    void OnKsYzzz();
    void OnKsFxcp();
    void OnYzywClick(int32_t index);
    void OnMultiYzywClick(int32_t index);
    void OnQueryYhInfoOver(bool ok) override;
    void OnQueryMultiYhInfoOver(bool ok) override;
    void OnQueryJjInfoOver(bool ok) override;
    void OnQueryLcInfoOver(bool ok) override;

    // ---- openers ----
    void showSell(const std::string& code) override;
    void showSellforQH(const std::string& code, int32_t bsFlag, int32_t num, const std::string& gddm) override;
    void ShowIpo(const std::string& code, bool modify, int32_t sgsl, const std::string& wtbh);
    void presentModifyView(std::vector<std::string> order);
    void dismissModifyView();
    // dozndtxg:jjdm:jjmc:KSRQ:ZZRQ:DQRQ:SGJE:TJR:WTRQ:WTBH:LSH: — the ten plan fields in that order.
    void dozndtxg(bool fundPlan, const std::vector<std::string>& fields);
    void FirstXgmm();
    void OnGpCxClick(int32_t index);

    // ---- hosting ----
    void removespecialView();
    void viewbackalpha(bool dim);
    void showUserInfo();
    void showWtCancel();
    void showUserInfoEx();
    void getCDCJData();
    void getMDCJData();
    void showDzjd();
    void clearFocus();
    void showlockscreen();
    void unlockscreen();
    void cleandata();

    // ---- tradeCellDelegate ----
    void showCell(int32_t number) override;
    void showrmbzc() override;
    void showStockHq(const std::string& code, int32_t setcode) override;
    int32_t GetScreenType() override { return screenType; }
    void showUserInfo1() override;
    void showWtCancel1() override;
    void ShowGpFxcp() override { showCell(138); }
    void refreshTradeFunc() override;
    void refreshGFCXFunc() override;

    // ---- funds line (RIvoduDetailView+Funds.cpp) ----
    void showrmbzcwithbutton();
    void switchbz();
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;

    // ---- state ----
    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<DataVADDelegate> myDelegate;
    std::weak_ptr<buttonNameModifyDelegate> nameDelegate;
    // The funds line (shared with the side panel); it follows the menu tab.
    FundsLineFeed funds{FundsLineFeed::Host::TradeScreen};
    int32_t windindex = 0, screenType = 1, clickIndex = 0, selectIndex = -1, selectSec = -1;
    bool gpFlag = true, jjFlag = false, lcFlag = false, ttlFlag = false;
    bool m_showMenuFlag = true, m_bfirstenterflag = true;
    std::shared_ptr<TradeNode> currNode;
    trademenu::Menu menu;

    // The owned views. Forms later work builds are named stand-ins (TradeStandIns.h).
    std::shared_ptr<TradeStandIn> wtView, qhWtView, hkWtView, hkWtModify, hkStockDzl, hkBankView, hkIpoView,
        hkYzckView, wtCancelView, userInfoView, jjrgView, jjsgView, jjshView, jjzhView, jjdivView, jjfxcp, jjkhView,
        zndtView, dtlpView, lptbView, etfWTView, dzhzjzzView, dzhzjgjView, xydbpView, xytpView, rzrqWtView,
        passwordView, m_lockscreen;
    std::shared_ptr<EHkXgmmEx> hkXgmmView;
    std::shared_ptr<ETBankTrasferView> bankView;
    std::shared_ptr<DzjdView> dzjdView;
    std::shared_ptr<RIvoduWebView> safariView;
    std::shared_ptr<TradeListLoader> yhInfo;
    std::shared_ptr<ReferenceLoaderStandIn> jjInfo, lcInfo, multiYhInfo;

    std::shared_ptr<ui::View> background, titleBackground, splitview, refreshView, m_blackview;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::Button> zcButton, refButton, menuButton;
    std::shared_ptr<ui::ScrollView> rmbzclabel;
    std::shared_ptr<ui::Label> subzclabel, statusLabel;
    std::shared_ptr<ui::ActivityIndicatorView> activeView;
    std::shared_ptr<ui::ImageView> menuIcon;

    // The rectangle of a row's kind (form, batch, content, opening width, password width).
    cg::Rect rectOf(detailfunc::Rect r) const;
    cg::Rect ipoRect() const;
    cg::Rect listRect() const;
    // The owned view of a table entry, as a view and (for the hosted forms) as a form.
    ui::View* viewOf(detailfunc::View v) const;
    HostedTradeView* formOf(detailfunc::View v) const;
    // The query list's selected security (its gpcode and nsetcode) that the forms are pre-filled with.
    std::optional<std::string> gpcode;
    int32_t nsetcode = 0;
    // Alerts shown, in order (their messages).
    std::vector<std::string> alerts;

private:
    void build();
    static std::shared_ptr<TradeNode> node(int32_t funcID, const std::string& name);
    bool showTab(int32_t tab);
    bool firstHkLogin();
    void mark() const;
    void title(const std::string& text);
    void alert(const std::string& text);
    void waiting(const std::string& text);
    void stopWaiting();
    void runRow(const detailfunc::Row& row);
    void applySettings(TradeStandIn* form, const detailfunc::Row& row);
    void appear(ui::View& v, detailfunc::Appear a);
    void prefill(HostedTradeView& form, bool raw);
    void queryList(int32_t group, int32_t kind);
    void showWeb(int32_t funcID, bool clear);
    void openBankForm(int32_t index);
    void hide(ui::View& v, bool clean);
    void showTransition(ui::View& v);
    void hideTransition(ui::View& v);
    void add(ui::View& v);
    bool& addflag(detailfunc::View v) const;
    void after(const char* name, void (RIvoduDetailView::*step)());
    const JyConfig* config() const;

    cg::Rect m_viewRect;
    bool m_menuButtonEnabled = true;
};
