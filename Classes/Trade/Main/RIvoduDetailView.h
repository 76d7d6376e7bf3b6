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
// The funds line's requests and texts, the reference-list loaders (TradeListLoader) and the lock
// screen are their own parts; the screen calls them through showrmbzc/switchbz, the loader members
// and showlockscreen/unlockscreen. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Quote/Lists/HQDetailView.h"
#include "Classes/Views/Web/DzjdView.h"
#include "Classes/Views/Web/RIvoduWebView.h"
#include "Classes/Trade/HongKong/EHkYzzzCk.h"
#include "Classes/Trade/HongKong/RIvoduHkIpo.h"
#include "Classes/Trade/Funds/RIvoduFundDivView.h"
#include "Classes/Trade/Funds/RIvoduFundKHViewVESK.h"
#include "Classes/Trade/Funds/RIvoduFundRGView.h"
#include "Classes/Trade/Funds/RIvoduFundSGView.h"
#include "Classes/Trade/Funds/RIvoduFundSHView.h"
#include "Classes/Trade/Funds/RIvoduFundZHView.h"
#include "Classes/Trade/Main/EHkXgmmEx.h"
#include "Classes/Trade/Secondary/ETETFWTView.h"
#include "Classes/Trade/Secondary/RIvoduFundFxcp.h"
#include "Classes/Trade/Secondary/RIvoduPasswordView.h"
#include "Classes/Trade/Secondary/dzhzjgj.h"
#include "Classes/Trade/Secondary/dzhzjzz.h"
#include "Classes/Trade/Tokens/ETdtlpView.h"
#include "Classes/Trade/Tokens/ETlptbView.h"
#include "Classes/Trade/Main/TradeDetailFuncTable.h"
#include "Classes/Trade/Main/TradeHost.h"
#include "Classes/Trade/Main/TradeMenuModel.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/TableView.h"

class EGetData;

class RIvoduDetailView : public TradeHost,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public zndtxgDelegate,
                         public IpoOpener {
public:
    static constexpr double kMenuWidth = 205, kFundsHeight = 40, kFormWidth = 374, kParkOffset = 1024;

    // initWithData:eGetData:
    static std::shared_ptr<RIvoduDetailView> make(const cg::Rect& frame, std::shared_ptr<EGetData> hub) {
        return create<RIvoduDetailView>(frame, hub);
    }
    explicit RIvoduDetailView(const cg::Rect& frame) : TradeHost(frame, FundsLineFeed::Host::TradeScreen) {}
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
    void dealTradeFuncID(const std::shared_ptr<TradeNode>& node) override;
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
    void ShowIpo(const std::string& code, bool modify, int32_t sgsl, const std::string& wtbh) override;
    void presentModifyView(std::vector<std::string> order) override;
    void dismissModifyView() override;
    // dozndtxg:jjdm:jjmc:KSRQ:ZZRQ:DQRQ:SGJE:TJR:WTRQ:WTBH:LSH: — the ten plan fields in that order.
    void dozndtxg(bool fundPlan, const std::vector<std::string>& fields) override;
    void FirstXgmm();
    void OnGpCxClick(int32_t index);

    // ---- hosting ----
    void removespecialView() override;
    void viewbackalpha(bool dim);
    void showUserInfo();
    void showWtCancel();
    void showUserInfoEx();
    void getCDCJData();
    void getMDCJData();
    void showDzjd();
    void clearFocus();
    void unlockscreen();
    void cleandata();

    // ---- tradeCellDelegate ----
    void showCell(int32_t number) override;
    void showrmbzc() override;
    void showStockHq(const std::string& code, int32_t setcode) override;
    void showUserInfo1() override;
    void showWtCancel1() override;
    void ShowGpFxcp() override { showCell(138); }
    void refreshGFCXFunc() override;

    // ---- funds line (RIvoduDetailView+Funds.cpp) ----
    void showrmbzcwithbutton();
    void switchbz();

    // ---- state ----
    std::weak_ptr<DataVADDelegate> myDelegate;
    std::weak_ptr<buttonNameModifyDelegate> nameDelegate;
    int32_t selectIndex = -1, selectSec = -1;
    bool gpFlag = true, jjFlag = false, lcFlag = false, ttlFlag = false;
    bool m_showMenuFlag = true;
    trademenu::Menu menu;

    // The owned views.
    std::shared_ptr<EHkYzzzCk> hkYzckView;
    std::shared_ptr<RIvoduHkIpo> hkIpoView;
    // The dynamic-token views (Classes/Trade/Tokens).
    std::shared_ptr<ETdtlpView> dtlpView;
    std::shared_ptr<ETlptbView> lptbView;
    // The secondary forms (Classes/Trade/Secondary).
    std::shared_ptr<RIvoduFundFxcp> jjfxcp;
    std::shared_ptr<RIvoduPasswordView> passwordView;
    std::shared_ptr<ETETFWTView> etfWTView;
    std::shared_ptr<dzhzjzz> dzhzjzzView;
    std::shared_ptr<dzhzjgj> dzhzjgjView;
    // The fund forms; zndtView is the second purchase form, kept for periodic investment plans.
    std::shared_ptr<RIvoduFundRGView> jjrgView;
    std::shared_ptr<RIvoduFundSGView> jjsgView, zndtView;
    std::shared_ptr<RIvoduFundSHView> jjshView;
    std::shared_ptr<RIvoduFundZHView> jjzhView;
    std::shared_ptr<RIvoduFundDivView> jjdivView;
    std::shared_ptr<RIvoduFundKHViewVESK> jjkhView;
    std::shared_ptr<EHkXgmmEx> hkXgmmView;
    std::shared_ptr<DzjdView> dzjdView;
    // The fund, product and multi-account bank lists (the bank list is yhInfo).
    std::shared_ptr<TradeListLoader> jjInfo, lcInfo, multiYhInfo;

    std::shared_ptr<ui::View> splitview, m_blackview;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::Button> refButton, menuButton;
    std::shared_ptr<ui::ImageView> menuIcon;

    // The rectangle of a row's kind (form, batch, content, opening width, password width).
    cg::Rect rectOf(detailfunc::Rect r) const;
    cg::Rect ipoRect() const;
    cg::Rect listRect() const;
    // The owned view of a table entry, as a view and (for the hosted forms) as a form.
    ui::View* viewOf(detailfunc::View v) const;
    HostedTradeView* formOf(detailfunc::View v) const;

private:
    void build() override;
    bool showTab(int32_t tab);
    // The menu's rows again, shown from the first: for a menu whose content is replaced.
    void reloadMenuFromTop();
    bool firstHkLogin();
    void title(const std::string& text);
    void runRow(const detailfunc::Row& row);
    void applySettings(HostedTradeView* form, const detailfunc::Row& row);
    void appear(ui::View& v, detailfunc::Appear a);
    void prefill(HostedTradeView& form, bool raw);
    void queryList(int32_t group, int32_t kind);
    void showWeb(int32_t funcID, bool clear);
    void openBankForm(int32_t index);
    void hide(ui::View& v, bool clean);
    void showMenuFirstPage();
    void add(ui::View& v);
    bool& addflag(detailfunc::View v) const;
    // Whether a form is on screen over the lists.
    bool formShown() const;
    // A list whose answer came: on the host, and shown unless a form is open over it or the list
    // was asked for under another menu than the one chosen now.
    void showAnswered(HostedTradeView& list);
    // What shows once the form in front is gone (closed, or taken away by the lock): the list it
    // covered when that list belongs to the menu chosen now, under its own title; otherwise the
    // chosen menu's first page.
    void uncover();

    cg::Rect m_viewRect;
    bool m_menuButtonEnabled = true;
    // The title shown, and the title of the function whose list a closing form uncovers again.
    std::string m_title, m_listTitle;
    // Whether the function being dispatched put a list on the screen (its title is then the list's).
    bool m_listOpened = false;
    // The menu tab the lists were last put up under, and each list's own (-1: none yet).
    int32_t m_listTab = -1, m_userInfoTab = -1, m_wtCancelTab = -1;
};
