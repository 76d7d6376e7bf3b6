#pragma once
// The trade menu panel the side panel slides in: the grouped trade function menu of the account
// (TradeMenuModel), one tab at a time, groups that open and close and function items that go to
// the host with their full-width flag and the tab. A close button at the top right tells the host.

#include <cstdint>
#include <memory>

#include "Classes/Model/TradeRecords.h"
#include "Classes/Trade/Main/TradeMenuModel.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TableView.h"

class EGetData;

class tradeMenuDelegate {
public:
    virtual ~tradeMenuDelegate() = default;
    // showTradeFunc:theSecIndex:theRowIndex: — the node, its full-width flag and the tab shown.
    virtual void showTradeFunc(const std::shared_ptr<TradeNode>& node, int32_t isFull, int32_t tab) = 0;
    virtual void cancelButtonClick() = 0;
};

class DataTradeMenuComponent : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kTopStrip = 41, kCloseSize = 30;

    // initDIY:theData:
    static std::shared_ptr<DataTradeMenuComponent> make(const cg::Rect& rect, std::weak_ptr<EGetData> hub);
    explicit DataTradeMenuComponent(const cg::Rect& rect);
    std::string className() const override { return "DataTradeMenuComponent"; }
    void setFrame(const cg::Rect& frame) override;

    // dealTheFuncMenu:ggflag: — the list is not reloaded here.
    void dealTheFuncMenu(bool margin, bool hk);
    void funcItemClick(int32_t tab);
    void showGP() { show(0); }
    void showJJ() { show(1); }
    void showLc() { show(2); }
    void cancelClick();
    void headerClicked(int32_t section);
    int32_t screentype() const { return 0; }

    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView&, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return trademenu::kRowHeight; }
    std::optional<double> heightForHeader(ui::TableView&, int) override { return trademenu::kRowHeight; }
    ui::ViewRef viewForHeader(ui::TableView&, int section) override;
    bool canMoveRow(ui::TableView&, const ui::IndexPath&) override { return false; }
    void didSelectRow(ui::TableView&, const ui::IndexPath& path) override;

    trademenu::Menu menu;
    std::weak_ptr<::tradeMenuDelegate> tradeMenuDelegate;
    std::weak_ptr<EGetData> eGetData;
    std::shared_ptr<ui::View> background;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::Button> cancelButton;

private:
    void show(int32_t tab);
    void tell(const std::shared_ptr<TradeNode>& node);
    cg::Rect m_viewRect;
    int m_highlightSection = -1, m_highlightRow = -1;
};
