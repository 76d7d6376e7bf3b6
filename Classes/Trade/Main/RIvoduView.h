#pragma once
// The trade side panel of the main screen: a funds line along the top, the function tab bar along
// the bottom, and between them one hosted trade view at a time (an order form, a query or cancel
// list, a bank form, a margin form or a trade page). A chosen function number goes through the
// dispatch (TradeFuncTable) after its gates: nothing while a login from the trade pop-up runs,
// full-width functions go to the trade screen, bank functions wait for the bank list first. A
// hosted view closes through showCell with its number; the panel parks it below its bottom edge.
//
// The funds line is the only trade answer the panel itself receives: positions (kind 6), then
// funds (kind 10), at most one refresh in flight, one abandoned after 5 seconds. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Tools/CustomSlider.h"
#include "Classes/Trade/Main/DataTradeMenuComponent.h"
#include "Classes/Trade/Main/TradeFuncTable.h"
#include "Classes/Trade/Main/TradeHost.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/ImageView.h"

class EGetData;

// What the panel asks of the main screen.
class TradePanelHost {
public:
    virtual ~TradePanelHost() = default;
    // detailDelegate showTradeDetail: the full-width trade screen for the current function.
    virtual void showTradeDetail() = 0;
    // nameDelegate setStockName: / setName: — the main screen's title.
    virtual void setStockName(const std::string& name) = 0;
    virtual void setName(const std::string& name) = 0;
    // myDelegate showStockDetail:setcode:
    virtual void showStockDetail(const std::string& code, int32_t setcode) = 0;
    // The main screen's own view (the panel sits 49 points lower anywhere else).
    virtual const ui::View* mainView() const = 0;
};

class RIvoduView : public TradeHost, public BarItemDelegate, public tradeMenuDelegate {
public:
    static constexpr int kBusyTag = 101;

    // initWithData:eGetData:
    static std::shared_ptr<RIvoduView> make(const cg::Rect& frame, std::shared_ptr<EGetData> hub) {
        return create<RIvoduView>(frame, hub);
    }
    explicit RIvoduView(const cg::Rect& frame) : TradeHost(frame, FundsLineFeed::Host::SidePanel) {}
    std::string className() const override { return "RIvoduView"; }
    void setFrame(const cg::Rect& frame) override;

    // ---- menu and dispatch ----
    void dealTheFuncMenu();
    void funcItemClick(int32_t index) override;
    int32_t screentype() override { return 0; }
    // showTradeFunc:theSecIndex:theRowIndex: and cancelButtonClick of the trade menu panel (the
    // full-width flag and the tab are not read).
    void showTradeFunc(const std::shared_ptr<TradeNode>& node, int32_t isFull = 0, int32_t tab = 0) override;
    void cancelButtonClick() override;
    void dealTradeFuncID(const std::shared_ptr<TradeNode>& node) override;
    void ResetZjgfNode();
    void OnKsYzzz() { dealTradeFuncID(node(6100, "")); }
    void OnKsFxcp() { dealTradeFuncID(node(7325, "")); }
    void OnQueryYhInfoOver(bool ok) override;

    // ---- hosting ----
    void removespecialView() override;
    void removespecialView2();
    // The trade pop-up's opening: removespecialView2, remembering the form, the tab and the dimming
    // so that closing the pop-up (restoreAfterPopup) gives the person the panel back as it was.
    // A rebuilt menu (a login) forgets them.
    void setAsideForPopup();
    void restoreAfterPopup();
    void viewbackalpha(bool dim);
    void startanimate();
    void stopanimate();
    void showUserInfo();
    void showWtCancel();
    void hidrIvoduMenu();
    void presentModifyView(std::vector<std::string> order) override;
    void dismissModifyView() override;
    void unlockscreen();
    void cleandata();

    // ---- tradeCellDelegate ----
    void showCell(int32_t number) override;
    void showStockHq(const std::string& code, int32_t setcode) override;
    void showSell(const std::string& code) override;
    void showSellforQH(const std::string& code, int32_t bsFlag, int32_t num, const std::string& gddm) override;
    void showUserInfo1() override;
    void showWtCancel1() override { showUserInfo1(); }
    void ShowGpFxcp() override;
    void refreshGFCXFunc() override;

    // ---- funds line ----
    void switchbz();

    // ---- state ----
    std::weak_ptr<TradePanelHost> host;
    bool tradeMenuFlag = false;
    std::vector<std::shared_ptr<TradeNode>> funcInfoArray;

    std::shared_ptr<DataTradeMenuComponent> tradeMenu;
    std::shared_ptr<CustomTabView> myTabView;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;

    // The hosted view of a dispatch-table entry (nil for the trade menu).
    HostedTradeView* hosted(tradefunc::View v) const;
    // Every hosted form with its slot, in the panel's order (the page view has safarirect).
    std::vector<std::pair<HostedTradeView*, cg::Rect*>> slots();
    // The hosted form now on the panel, else the list under it, else nil.
    HostedTradeView* shownView() const;
    // What the title became in order (setStockName: and setName:), for tests and the main screen.
    std::vector<std::string> titles;

private:
    void build() override;
    void runRow(const tradefunc::Row& row, const TradeNode& n);
    void showForm(HostedTradeView& form, cg::Rect& slot, bool bankForm);
    void showHtml(int32_t page);
    void showBankForm(int32_t tag, const std::string& title, bool setTitle);
    void queryList(int32_t tag, int32_t wtTag = tradefunc::kNoTag);
    void cancelList(int32_t kind, bool todayOrders = false, const char* load = "getCDCJData");
    void prefill(HostedTradeView& form, bool untrimmedSixOnly = false);
    bool isIndex() const;
    void title(const std::string& text);

    cg::Rect m_viewRect, wtViewrect, hkWtViewrect, hkWtModifyrect, hkStockDzlrect, hkBankViewrect, qhWtViewrect,
        bankViewrect, xydbpViewRect, xytprect, rzrqWtViewRect, safarirect;
    double m_ntitleheight = 0;
    // What setAsideForPopup took off: the form or page (compared only, never followed), its tab
    // and whether the panel was dimmed under it.
    struct SetAside {
        const ui::View* view = nullptr;
        int16_t tab = -1;
        bool dimmed = false;
    };
    std::optional<SetAside> m_setAside;
};
