#pragma once
// One row of the narrow quote lists (rankings, watch list): the name above the code on the left,
// then price, change and change in percent, coloured against the previous close. In the watch
// list's edit mode a row other than the first shows a move-to-top button where the price was,
// left of where the row's 删除 confirmation opens.
// The host drives it: for every use it sets the index, resets the highlight, clearLabel, addLabel,
// then the row's quote.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

// The watch-list panel's service to its rows in edit mode.
class zxgdelegate {
public:
    virtual ~zxgdelegate() = default;
    virtual bool IsEditMode() = 0;
    virtual void MoveTop(int32_t row) = 0;
};

class GridTableViewCell : public ui::TableViewCell {
public:
    enum Tag : int { NameTag = 1, CodeTag, PriceTag, PercentTag, ChangeTag, TopTag };

    // initWithStyle:reuseIdentifier:rowNum:theData: (rankings) and
    // initWithStyle2:reuseIdentifier:rowNum:editflag:theData: (watch list: no background while editing).
    GridTableViewCell(std::string reuseIdentifier, int32_t rowNum, std::weak_ptr<EGetData> hub, bool editflag = false);
    std::string className() const override { return "GridTableViewCell"; }

    void addLabel();
    void clearLabel();
    void setTheHighLight();
    void resetHightLight();
    // Highlights or clears the cell of `row` in `table`, when that row's cell is built.
    static void highlightRow(ui::TableView& table, int32_t row, bool on);
    // A touched row: the highlight leaves row `from` (none when negative) for row `to`.
    static void moveHighlight(ui::TableView& table, int32_t from, int32_t to) {
        if (from >= 0) highlightRow(table, from, false);
        highlightRow(table, to, true);
    }
    // The list's chosen row survives a reload: once the host's table has built its last row,
    // the host's AutoSelRow runs on the loop's next pass, when the chosen row's cell exists. The
    // host (a watch list or a ranking) has ntotalrow, selectIndex and AutoSelRow.
    template <class List>
    static void autoSelectAfterLastRow(List& list, int32_t row) {
        if (row != list.ntotalrow - 1 || list.selectIndex < 0) return;
        std::weak_ptr<List> weak = std::static_pointer_cast<List>(list.shared_from_this());
        ns::RunLoop::main().scheduledTimer(0, ns::Action("AutoSelRow", [weak](const ns::Value&) {
                                               if (auto l = weak.lock()) l->AutoSelRow();
                                           }),
                                           false);
    }
    // AutoSelRow's part: the chosen row, when it is one of the rows, is highlighted.
    static void highlightChosen(ui::TableView& table, int32_t chosen, int32_t rows) {
        if (chosen >= 0 && chosen < rows) highlightRow(table, chosen, true);
    }
    void layoutSubviews() override;
    void clickBtn();

    std::shared_ptr<ui::Label> nameLabel, codeLabel, nowPriceLabel, zhangfuLabel, zhangdieLabel;
    std::shared_ptr<ui::Button> topbut;
    std::shared_ptr<SinHqInfo> rowData;
    int32_t m_nindex = 0;
    bool m_bhihlight = false;
    std::weak_ptr<zxgdelegate> m_zxgdelegate;
    std::weak_ptr<EGetData> eGetData;

private:
    void paintRow(int32_t index);
};

// The narrow lists' header (rankings and watch list): each sortable title's touch band (open at
// both ends), its column type, its full frame, its width while the sort arrow stands beside it
// (0: unchanged) and the arrow's x.
struct GridHeaderColumn {
    double from, to;
    int32_t coltype;
    cg::Rect full;
    double narrowed;
    double arrowX;
};
extern const std::array<GridHeaderColumn, 3> kGridHeaderColumns;
// The header column of a column type; null for a column without a title of its own.
const GridHeaderColumn* gridHeaderColumn(int32_t coltype);
// A title of that header, bold, in the hub's sort-title colours.
std::shared_ptr<ui::Label> gridHeaderTitle(const EGetData* hub, const char* text, const cg::Rect& frame,
                                           ui::TextAlignment alignment);
