#pragma once
// What the two trade hosts share: the side panel of the main screen (RIvoduView) and the
// full-width trade screen (RIvoduDetailView). Both own one instance of the order, query, cancel,
// bank and margin forms, each registered with the hub's receiver registry under a window index of
// its own; both carry the funds line (FundsLineFeed) on a title strip, a waiting line for the
// reference lists, the bank-list loader and the trade lock screen. A host derives from this, builds
// its own layout in build() and keeps its own dispatch. Main thread only.
//
//   static std::shared_ptr<RIvoduView> make(frame, hub) { return create<RIvoduView>(frame, hub); }

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/Tables/ColorConfig.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Views/Web/RIvoduWebView.h"
#include "Classes/Trade/HongKong/EBankTransferViewHK.h"
#include "Classes/Trade/HongKong/ETTradeWTViewHK.h"
#include "Classes/Trade/HongKong/RIvoduStockDYLViewHK.h"
#include "Classes/Trade/HongKong/RIvoduWTModifyViewHK.h"
#include "Classes/Trade/Futures/RIvoduWTViewQH.h"
#include "Classes/Trade/Margin/RIvoduRZRQWTView.h"
#include "Classes/Trade/Margin/XyDbphz.h"
#include "Classes/Trade/Main/ETBankTrasferView.h"
#include "Classes/Trade/Main/FundsLineFeed.h"
#include "Classes/Trade/Main/LockScreen.h"
#include "Classes/Trade/Main/TradeListLoader.h"
#include "Classes/Trade/Orders/RIvoduWTView.h"
#include "Classes/Trade/Queries/RIvoduUserInfoView.h"
#include "Classes/Trade/Queries/RIvoduWTCancelView.h"
#include "Classes/Trade/Secondary/RIvoduXyTp.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"

class EGetData;
class JyConfig;

namespace tradehost {
// The margin-only functions asked from a cash account.
constexpr const char* kCashMarginAlert = "本功能为孖展提供孖展相关信息查询\r现金账户请使用《资金明细查询》";
constexpr const char* kCashPledgeAlert = "本功能为孖展账户提供股票抵债率相关信息查询,请切换至孖展账户!";
constexpr const char* kBankWaiting = "正在查询银行信息......";
}  // namespace tradehost

class TradeHost : public ui::View,
                  public TradeReceiver,
                  public tradeCellDelegate,
                  public TradeListLoaderDelegate,
                  public RIvoduModifyDelegate {
public:
    static constexpr int kFundsTextTag = 202;
    // The titles of the funds line's buttons: the line's strip (WT_FULLTITLECOLOR) is light, and
    // the colour set's level colour, made for the dark grids, cannot be read on it.
    static constexpr ui::Color kLineTextColour{0.15, 0.15, 0.15, 1};

    TradeHost(const cg::Rect& frame, FundsLineFeed::Host kind) : ui::View(frame), funds(kind) {}

    virtual void dealTradeFuncID(const std::shared_ptr<TradeNode>& node) = 0;
    // Takes every hosted form off the host and parks it.
    virtual void removespecialView() = 0;
    // Shows the lock screen in front while the session is locked, else sends it to the back.
    void showlockscreen();
    // Asks again for the list (positions, orders) the host shows, each under its own guard.
    void refreshShownLists();
    // At logout, what both hosts forget of the account: the bank row chosen, the lists with their
    // column titles and grids, the order forms' entries (a code, price or quantity typed in one
    // session is never offered to the next login, which may be another account's), the funds line
    // and the web trade pages with what they asked.
    void forgetAccount();

    // ---- tradeCellDelegate ----
    int32_t GetScreenType() override { return screenType; }
    void showrmbzc() override { funds.showrmbzc(); }
    void refreshTradeFunc() override;

    // The funds line is the only trade answer a host receives itself.
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override {
        return funds.OnReceiveData(kind, parser);
    }

    // ---- state ----
    std::weak_ptr<EGetData> eGetData;
    int32_t windindex = 0, screenType = 1, clickIndex = 0;
    // The funds line: its requests, guard, currency and text.
    FundsLineFeed funds;
    std::shared_ptr<TradeNode> currNode;
    // The stock the forms are pre-filled with (the query list's or the main screen's gpcode and nsetcode).
    std::optional<std::string> gpcode;
    int32_t nsetcode = 0;
    // Alerts shown, in order (their messages).
    std::vector<std::string> alerts;

    // The forms and lists both hosts own.
    std::shared_ptr<RIvoduWTView> wtView;
    std::shared_ptr<RIvoduWTViewQH> qhWtView;
    std::shared_ptr<RIvoduStockDYLViewHK> hkStockDzl;
    std::shared_ptr<EBankTransferViewHK> hkBankView;
    std::shared_ptr<XyDbphz> xydbpView;
    std::shared_ptr<RIvoduRZRQWTView> rzrqWtView;
    std::shared_ptr<ETTradeWTViewHK> hkWtView;
    std::shared_ptr<RIvoduWTModifyViewHK> hkWtModify;
    std::shared_ptr<RIvoduXyTp> xytpView;
    // The query list and the cancel list: each under its window index, the host as its delegate.
    std::shared_ptr<RIvoduUserInfoView> userInfoView;
    std::shared_ptr<RIvoduWTCancelView> wtCancelView;
    // The query list and the cancel list.
    std::array<HostedTradeView*, 2> lists() const { return {userInfoView.get(), wtCancelView.get()}; }
    std::array<PagedListView*, 2> pagedLists() const { return {userInfoView.get(), wtCancelView.get()}; }
    std::shared_ptr<LockScreen> m_lockscreen;
    std::shared_ptr<ETBankTrasferView> bankView;
    // The trade page view (the web trade functions); it loads its index page after a trade login.
    std::shared_ptr<RIvoduWebView> safariView;
    std::shared_ptr<TradeListLoader> yhInfo;

    std::shared_ptr<ui::View> background, titleBackground, refreshView;
    std::shared_ptr<ui::Button> zcButton;
    std::shared_ptr<ui::ScrollView> rmbzclabel;
    std::shared_ptr<ui::Label> subzclabel, statusLabel;
    std::shared_ptr<ui::ActivityIndicatorView> activeView;

protected:
    template <class Host>
    static std::shared_ptr<Host> create(const cg::Rect& frame, std::shared_ptr<EGetData> hub) {
        auto host = std::make_shared<Host>(frame);
        host->eGetData = hub;
        static_cast<TradeHost&>(*host).build();
        return host;
    }
    virtual void build() = 0;
    static std::shared_ptr<TradeNode> node(int32_t funcID, const std::string& name);

    // Registers with the hub's receiver registry; 0 without a trade link.
    int32_t registry(const std::shared_ptr<TradeReceiver>& receiver) const;
    ui::Color colour(_COLORREF tagEMBCLRCFG::*entry) const;
    const JyConfig* config() const;
    // The funds line: its scrolling text and the currency button (frames come from the host's
    // layout), in `text` colour; wires the feed to them and to the host's window index.
    void buildFundsLine(const ui::Color& text, double contentWidth, ns::Action switchCurrency);
    // A button of the funds line's strip ("cell5.png" behind it while pressed).
    std::shared_ptr<ui::Button> lineButton(const char* text, const ui::Color& colour, ns::Action action);
    // The trade page view, registered under its window index, which the session keeps for the
    // page answers (nsafariwindindex for the trade screen, nsafariwindindex2 for the side panel).
    void buildPageView(bool full);
    // Opens the page of a web trade function in `rect`.
    void showPage(int32_t funcID, const cg::Rect& rect);
    // The waiting line in the middle of the host (hidden until waiting).
    void buildWaiting(const cg::Rect& statusFrame, bool leftAligned);
    void waiting(const std::string& text);
    void stopWaiting();
    // Waits for the bank list before opening the bank target `action` (clickIndex).
    void waitForBanks(int32_t action);

    // The alpha of the lists and the funds line under a form: 0.1 on a light grid background, else 0.3.
    double backAlpha(bool dim) const;
    // The session's trade activity (restarts the idle count of the lock).
    void mark() const;
    void alert(const std::string& text);
    void showTransition(ui::View& v);
    void hideTransition(ui::View& v);
    // Runs a step of the host on the next turn of the main loop.
    template <class Host>
    void after(const char* name, void (Host::*step)()) {
        auto self = std::static_pointer_cast<Host>(shared_from_this());
        ns::RunLoop::main().scheduledTimer(0, ns::Action::method(self, name, step), false);
    }
};
