#pragma once
// The frozen-pane grid engine of the quote grid and of the trade result grid: a title row and a
// first column that stay in place while the other columns scroll sideways, every row scrolling up
// and down together.
//
//   grid ─┬─ vTopLeft   (customgrid)  title cell of column 0
//         ├─ vLeft      (scroller)    vertical, below the title row, as wide as the grid
//         │    ├─ vLeftContent (customgrid)  cells of column 0
//         │    └─ vRight (scroller)          sideways, over columns 1 onward
//         │         └─ vRightContent (customgrid)  cells of columns 1 onward
//         └─ vTopRight  (customgrid)  title cells of columns 1 onward, in front
//
// While the right part is dragged sideways the title strip is lifted into the sideways scroller so
// both travel together; when the scroll comes to rest it is put back into the grid with its bounds
// origin at the scroller's offset, so it shows the same columns as the rows.
//
// Every cell is a `customlabel`. A data cell carries the number 1000 + rowHeight × row + column
// (computed in floating point, truncated), so a row's cells are found by tag; the numbers stay
// unique only while a page has fewer columns than the row height in points.
//
// The skins (the quote grid at 38-point rows, the trade grid at 31) differ in their model, their
// taps and what a fill does; they derive from this class and use its geometry, re-parenting,
// clearing and row looks. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Tools/GridViews.h"
#include "platform/uikit/ScrollView.h"

class FrozenPaneGrid;

// Titles and widths of the columns; a column exists while both have an entry. Widths are texts or
// numbers read as numbers: the pane layout takes their integer part, the cells their exact value.
struct FrozenPaneColumns {
    std::vector<std::string> titles;
    std::vector<std::string> columnWidth;
    virtual ~FrozenPaneColumns() = default;
    virtual size_t rowCount() const = 0;
};

// One of the two scrollers. It hands every touch to the grid's skin first; the skin says whether
// the scroller's own handling (dragging) still runs.
class FrozenPaneScroller : public ui::ScrollView {
public:
    explicit FrozenPaneScroller(std::string className) : m_className(std::move(className)) {}
    std::string className() const override { return m_className; }

    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    void offsetChanged() override;

    // Ends a touch without passing it on (the grid decides what a tap means).
    void swallowTouchesEnded(const ui::Touches& touches, const ui::Event& event) {
        ui::ScrollView::touchesEnded(touches, event);
    }

    std::weak_ptr<FrozenPaneGrid> grid;   // dataGridComponent / wtInfoComponent
    bool m_bdragflag = false;             // a single-tap page gesture is being measured
    double m_nlasty = 0;                  // the finger's y at touch start
    int32_t pageOffset = customgrid::None;

private:
    std::string m_className;
};

class FrozenPaneGrid : public ui::View, public ui::ScrollViewDelegate {
public:
    struct Skin {
        const char* scrollerClass;   // "DataGridScrollView", "WTInfoScrollView"
        double rowHeight;            // 38, 31; also the title row's height
        double leftContentWidth;     // width of vLeftContent at creation (0: the first column's)
    };

    FrozenPaneGrid(const Skin& skin, const cg::Rect& frame, std::weak_ptr<EGetData> hub);

    // ---- geometry ----
    // The integer width of column c (0 for a missing or non-numeric one) and its exact value.
    int32_t intWidth(size_t c) const;
    float floatWidth(size_t c) const;
    size_t columnCount() const;
    // x of column c inside its pane: 0 for columns 0 and 1, else the sum of widths 1 .. c − 1.
    float cellX(size_t c) const;
    // Recomputes cellWidth, m_maxxoffset, contentHeight and contentWidth for width W.
    void computeGeometry(double W);
    // Frames of all six panes, their content sizes and m_nrightwidth, for the current frame.
    void layoutPanes();
    // The data cell of (row, column), found among the grid's descendants by its number.
    customlabel* cellAt(int32_t row, size_t column);
    int32_t cellTag(int32_t row, size_t column) const {
        return static_cast<int32_t>(cellHeight * row + static_cast<double>(column) + 1000);
    }
    // A cell placed into vLeftContent (column 0) or vRightContent, tagged with its number.
    std::shared_ptr<customlabel> addCell(int32_t row, size_t column, const cg::Rect& frame);
    // showbackgroundview `look` on every cell of the row (columns counted by the titles).
    void setRowLook(int32_t row, int look, bool opaque = false);

    // ---- sideways drag ----
    // The title strip into vRight (drag start) and back into the grid (scroll end).
    void liftTitles(double contentY);
    void restoreTitles();
    // clearLabel's common part: put back a lifted strip, scroll home, re-clip the strip.
    void scrollHome();
    void removeCells(ui::View& pane);

    // ---- hooks of the skins ----
    virtual size_t rowCount() const = 0;
    virtual const FrozenPaneColumns* columns() const = 0;
    // A touch on one of the scrollers; true to let the scroller's own handling run.
    virtual bool scrollerTouchesBegan(FrozenPaneScroller& s, const ui::Touches& touches, const ui::Event& event) = 0;
    virtual void scrollerTouchesMoved(FrozenPaneScroller& s, const ui::Touches& touches) { (void)s; (void)touches; }
    virtual void scrollerTouchesEnded(FrozenPaneScroller& s) { s.m_bdragflag = false; }
    // Every offset change of a scroller (a skin that makes cells only for the rows in view).
    virtual void scrollerMoved(FrozenPaneScroller& s) { (void)s; }

    // ScrollViewDelegate (the sideways drag of vRight lifts the title strip).
    void willBeginDragging(ui::ScrollView& s) override;
    void didEndDragging(ui::ScrollView& s, bool willDecelerate) override;
    void didEndDecelerating(ui::ScrollView& s) override;

    std::weak_ptr<EGetData> eGetData;
    std::shared_ptr<customgrid> vTopLeft, vTopRight, vLeftContent, vRightContent;
    std::shared_ptr<FrozenPaneScroller> vLeft, vRight;
    double cellHeight;
    double cellWidth = 0, contentWidth = 0, contentHeight = 0;
    double m_maxxoffset = 0, m_nrightoffset = 0, m_nrightwidth = 0;
    int32_t selectedIndex = 0;
    bool bscrollview = false;

protected:
    // Creates the panes (call once from the skin's factory, when shared_from_this works).
    void buildPanes();
    // The y at which vRightContent sits while the title strip is lifted.
    virtual double liftedContentY() const;
    // What the end of a scroll means to the skin beyond putting the titles back (page requests).
    virtual void scrollEnded(ui::ScrollView& s) { (void)s; }

    Skin m_skin;
};
