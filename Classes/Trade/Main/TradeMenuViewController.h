#pragma once
// A trade menu with a built-in layout instead of the broker's function file: three segments
// (stock, fund, wealth product) along the bottom, each a list of sections of which a few open to
// show rows. Nothing in the system opens it and its rows lead nowhere: the row handlers are empty
// hooks kept for a host that wants them. The segment shown and the open sections live in the
// shared grouped menu model (trademenu::Menu), as in the other trade menus.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Trade/Main/TradeMenuModel.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

class TradeMenuViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    static constexpr double kBarHeight = 40, kRowHeight = 40, kHeaderWidth = 230;
    enum Segment : int { kStock = 0, kFund = 1, kProduct = 2 };

    // initDIY: — the menu, the list and the segmented control (first segment selected, no segment
    // shown yet) for a view of `rect`.
    static std::shared_ptr<TradeMenuViewController> initDIY(const cg::Rect& rect);
    explicit TradeMenuViewController(const cg::Rect& rect);
    // initDIY's work on a controller already owned by a shared pointer (a subclass makes its own).
    void build();
    std::string className() const override { return "TradeMenuViewController"; }
    void loadView() override;
    void viewDidLoad() override;

    // Show one segment: nothing when it is shown already.
    void showGP() { show(kStock); }
    void showJJ() { show(kFund); }
    void showLc() { show(kProduct); }
    void segmentAction();
    // The segment shown, -1 before any.
    int shownSegment() const;

    void headerClicked(int32_t section);
    // A section with rows opens or closes; any other tap changes nothing.
    void OnGpClick(int32_t section) { toggle(kStock, section); }
    void OnJjClick(int32_t section) { toggle(kFund, section); }
    void OnLcClick(int32_t section) { toggle(kProduct, section); }
    // Row taps of the stock "查询" and "银证业务" sections, the fund and the product "查询".
    virtual void OnGpCxClick(int32_t) {}
    virtual void OnYzywClick(int32_t) {}
    virtual void OnJjCxClick(int32_t) {}
    virtual void OnLcCxClick(int32_t) {}

    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView&, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    std::optional<double> heightForHeader(ui::TableView&, int) override { return kRowHeight; }
    ui::ViewRef viewForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, const ui::IndexPath& path) override;

    std::shared_ptr<ui::ImageView> background;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::SegmentedControl> segmentedControl;
    std::vector<std::string> titleArray;
    trademenu::Menu menu;
    bool gpFlag = false, jjFlag = false, lcFlag = false;

private:
    void show(int segment);
    void toggle(int segment, int section);
    cg::Rect m_rect;
};
