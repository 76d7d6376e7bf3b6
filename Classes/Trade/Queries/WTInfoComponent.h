#pragma once
// The trade result grid: the rows of a trade answer (orders, fills, positions, funds) on the
// frozen-pane engine with 31-point rows. A single tap selects a row and reports it, a double tap
// asks the user view to act on it (the cancel list cancels the order), and a batch operation marks
// the rows it processed as done (look 2) or failed (look 1) until the next single tap. The user
// view owns the data source and fills it; the grid only reads it.
//
// Calling order: create once with the data source; on a new column set clearLabel (not needed
// right after creation) and fillTitleEx; after each answer ReLayoutSubView, clearcontents,
// fillData (a fill does not resize the vertical content, so the re-layout comes first).
//
// An answer can hold thousands of rows: cells exist only for the rows in the vertical scroller's
// view and a few beside it. Rows scrolled out hand their cells to the rows scrolled in, so a
// row's cells (and cellAt) exist only while it is near the view; each row's look is kept apart.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Tools/FrozenPaneGrid.h"
#include "platform/uikit/Color.h"

class WTInfoComponent;

// One row: a value per visible column in column order, then values not shown (such as the
// buy/sell flag). A value that is not a text shows as an empty cell. A trailing colour, when set,
// is the row's last element and colours all its texts.
struct WTInfoRow {
    std::vector<std::optional<std::string>> values;
    std::optional<ui::Color> colour;
    size_t size() const { return values.size() + (colour ? 1 : 0); }
};

class WTInfoComponentDataSource : public FrozenPaneColumns {
public:
    std::vector<WTInfoRow> data;
    size_t rowCount() const override { return data.size(); }
};

class WTInfoComponentDelegate {
public:
    virtual ~WTInfoComponentDelegate() = default;
    // oneClick:gpInfo: after a single tap on a row; wtCancel:gpInfo: after a double tap.
    virtual void oneClick(WTInfoComponent& grid, const WTInfoRow& row) { (void)grid, (void)row; }
    virtual void wtCancel(WTInfoComponent& grid, const WTInfoRow& row) { (void)grid, (void)row; }
    // Every touch that reaches a scroller, also while the grid is faded.
    virtual void gridTouchesBegan(const ui::Touches& touches, const ui::Event& event) { (void)touches, (void)event; }
};

class WTInfoComponent : public FrozenPaneGrid {
public:
    static constexpr double kRowHeight = 31;

    // initWithFrame:data:rightoffset:getdata:
    static std::shared_ptr<WTInfoComponent> make(const cg::Rect& frame,
                                                 std::shared_ptr<WTInfoComponentDataSource> model,
                                                 double rightOffset, std::weak_ptr<EGetData> hub);
    WTInfoComponent(const cg::Rect& frame, std::shared_ptr<WTInfoComponentDataSource> model,
                    std::weak_ptr<EGetData> hub);
    std::string className() const override { return "WTInfoComponent"; }

    // ReLayoutSubView:rightoffset: — frame and margin; every pane re-framed, cells kept.
    void ReLayoutSubView(const cg::Rect& frame, double rightOffset);
    void fillTitleEx(const ui::Color& background);
    void fillTitle();
    void fillData();
    void clearcontents();
    void clearLabel();
    void SetSuc(int32_t row) { mark(row, customlabel::Marked); }
    void SetFail(int32_t row) { mark(row, customlabel::Selected); }

    int32_t GetCount() const { return dataSource ? static_cast<int32_t>(dataSource->data.size()) : 0; }
    int32_t GetBuyCount() const { return countFlag(0); }
    int32_t GetSellCount() const { return countFlag(1); }
    const WTInfoRow* getSelectedInfo(int32_t row) const;

    std::shared_ptr<WTInfoComponentDataSource> dataSource;
    std::weak_ptr<WTInfoComponentDelegate> theDelegate;
    int32_t bsflagindex = 0;

    // ---- frozen-pane hooks ----
    size_t rowCount() const override { return dataSource ? dataSource->data.size() : 0; }
    const FrozenPaneColumns* columns() const override { return dataSource.get(); }
    bool scrollerTouchesBegan(FrozenPaneScroller& s, const ui::Touches& touches, const ui::Event& event) override;
    void scrollerMoved(FrozenPaneScroller& s) override;

private:
    // The cells of one row in view, in column order.
    struct ShownRow {
        int32_t row = -1;
        std::vector<std::shared_ptr<customlabel>> cells;
    };
    // What a fill fixed for every row's cells: the colour set's colours, the font, the columns.
    struct CellStyle {
        ui::Color odd, even, level, selected;
        std::vector<float> xs, ws;
        size_t titles = 0;
    };
    // Gives the rows in and near the view their cells, reusing those of rows gone out of it.
    void showRows();
    void bindRow(ShownRow& shown, int32_t row);
    void dropShownRows();
    // Records a row's look and shows it on the row's cells when it has them.
    void setLook(int32_t row, int look, bool opaque = false);
    size_t filledRows() const;
    void mark(int32_t row, int look);
    int32_t countFlag(int32_t flag) const;
    size_t titleCount() const { return dataSource ? dataSource->titles.size() : 0; }

    CellStyle m_style;
    std::vector<uint8_t> m_looks;   // a look per filled row (customlabel::State)
    std::vector<ShownRow> m_shown;
};
