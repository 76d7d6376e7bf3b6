#pragma once
// The quote grid of the list screens on the frozen-pane engine: a fixed name column and title row,
// 38-point rows, one page of the host's rows. A single tap selects a row, a double tap opens it, a
// tap on a title chooses the sort column, and a pull beyond the page asks for the next or the
// previous page. The host owns the model and sends every request; the grid only shows the model
// and reports gestures to its delegate.
//
// Page requests come from three flags: the right scroller's and its cell pane's finger travel
// (±25 points) and the grid's own content travel (±31 points of either scroller). When a scroll
// ends, any flag asking for the next page wins over one asking for the previous page.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Quote/Lists/GridCellTexts.h"
#include "Classes/Tools/FrozenPaneGrid.h"

class DataGridComponent;

// The model: column titles, widths (texts read as numbers) and the page's rows.
class DataGridComponentDataSource : public FrozenPaneColumns {
public:
    std::vector<std::shared_ptr<SinHqInfo>> data;
    size_t rowCount() const override { return data.size(); }
    // The page's rows become those of a list answer (its "Grid_ALL").
    void takeRows(const ns::Dictionary& answer);
};

// Paging a list by whole pages of its `wantnum` rows: one page back, false (nothing changed) on
// the first page; one page on, false on the last of `pages` pages or without a page size.
namespace grid_paging {
bool back(GridInfo& grid);
bool on(GridInfo& grid, int32_t pages);
}  // namespace grid_paging

class DataGridComponentDelegate {
public:
    virtual ~DataGridComponentDelegate() = default;
    // GridView:SortType: — −1 for the name column, k for column k + 1.
    virtual void GridView(DataGridComponent& grid, int16_t column) = 0;
    virtual void oneClick(const std::string& gpcode, int32_t setcode, const std::string& gpname) = 0;
    virtual void gpClick(const std::string& gpcode, int32_t setcode) = 0;
    virtual void pageDown() = 0;
    virtual void pageUp() = 0;
};

class DataGridComponent : public FrozenPaneGrid {
public:
    static constexpr double kRowHeight = 38;
    static constexpr int kTitleTag = 300;
    static constexpr double kFingerPull = 25;
    static constexpr double kContentPull = 31;

    // initWithFrame:gridData:rightoffset:getdata:
    static std::shared_ptr<DataGridComponent> make(const cg::Rect& frame,
                                                   std::shared_ptr<DataGridComponentDataSource> model,
                                                   double rightOffset, std::weak_ptr<EGetData> hub);
    DataGridComponent(const cg::Rect& frame, std::shared_ptr<DataGridComponentDataSource> model,
                      std::weak_ptr<EGetData> hub);
    std::string className() const override { return "DataGridComponent"; }

    // setFrame:vadFlag:vadNum: — the frame and every pane laid out anew (flag and count unused).
    void setFrame(const cg::Rect& frame, bool vadFlag, int32_t vadNum);
    using ui::View::setFrame;

    void fillTitle();
    // fillData (quote lists, 20 columns) and fillData2 (sector list, 12 columns).
    void fillData() { fill(gridcell::kQuoteListColumns.data(), gridcell::kQuoteListColumns.size(), false); }
    void fillData2() { fill(gridcell::kSectorColumns.data(), gridcell::kSectorColumns.size(), true); }
    // Removes every data cell and scrolls both scrollers home; titles stay.
    void clearLabel();
    // Shows a column as the sort column without telling the host.
    void automovetitle(int32_t column);

    // The title label of a column (tag 300 + c in its header pane).
    customlabel* titleLabel(size_t column);
    bool isFillerRow(int32_t row);

    std::shared_ptr<DataGridComponentDataSource> dataSource;
    std::weak_ptr<DataGridComponentDelegate> theDelegate;
    int32_t pageOffset = customgrid::None;
    double foffsety = 0;
    int32_t nlastsortcol = -1;
    bool m_bspecflag = false;

    // ---- frozen-pane hooks ----
    size_t rowCount() const override { return dataSource ? dataSource->data.size() : 0; }
    const FrozenPaneColumns* columns() const override { return dataSource.get(); }
    bool scrollerTouchesBegan(FrozenPaneScroller& s, const ui::Touches& touches, const ui::Event& event) override;
    void scrollerTouchesMoved(FrozenPaneScroller& s, const ui::Touches& touches) override;
    void willBeginDragging(ui::ScrollView& s) override;
    void didScroll(ui::ScrollView& s) override;
    // Header taps choose the sort column.
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

protected:
    double liftedContentY() const override;
    void scrollEnded(ui::ScrollView& s) override;

private:
    void fill(const gridcell::Column* table, size_t tableSize, bool sector);
    void restoreTitleWidth(int32_t column);
    void narrowTitle(int32_t column);
};
