#pragma once
// What the secondary trade forms share on the trade form frame (docs/trade-forms.md): one grouped
// table of captioned rows, each with its controls and what a tap on it does, and a last row with
// the "确 定" and "取 消" buttons either side of the table's centre. On the first build of the
// button row the backdrop and the table are fitted to the rows. The password change, ETF,
// multi-account and voting forms list their rows (`formRows`) and say what they do differently.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Trade/Form/TradeForm.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class ClientInfo;
class GdmxInfo;

class RowForm : public TradeForm, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr int kDoneTag = 300, kCancelTag = 301;
    static constexpr double kButtonWidth = 96;

    struct Geometry {
        double rowHeight = 43;
        double buttonY = 1, buttonHeight = 39;
    };
    RowForm(const cg::Rect& frame, double leftBlank, double width, Geometry geometry);

    std::shared_ptr<ui::TableView> myTableView;
    // The next build of the button row fits the table again (set on every reload).
    bool m_bfirstflag = true;

    using TradeForm::numberOfRows;
    using TradeForm::didSelectRow;
    int numberOfRows(ui::TableView&, int) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return m_geometry.rowHeight; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    // The caption of a row as shown (tests and the screen kit read it).
    std::string captionOf(int row) const;

protected:
    struct Row {
        std::string caption;
        std::vector<std::shared_ptr<ui::View>> controls;
        std::function<void()> tapped;
        bool buttons = false;   // the "确 定" / "取 消" row (drawn only with m_bButtonshowflag)
        std::function<void()> drawn = nullptr;   // after the row's cell is built
    };
    virtual std::vector<Row> formRows() = 0;

    // Backdrop, the title bar (with `titleflag`) and the table below it.
    void buildRows(bool titleflag, const std::string& title);
    // Rows listed again, the table refitted on its next build and reloaded.
    void reload();
    // A value label in the input column: `width` wide (the column's by default), 40 high.
    std::shared_ptr<ui::Label> valueLabel(ui::Color colour, double fontSize = 17, double width = 0);
    const ClientInfo& client() const;
    int16_t broker() const;
    // The session's shareholder accounts, and the login input taking one's code and type (the
    // lookups and orders that follow carry them).
    std::vector<std::shared_ptr<GdmxInfo>> shareholders() const;
    void inputAccount(const GdmxInfo& account) const;
    // The account picker's rows: each account's description.
    std::vector<std::string> shareholderRows() const;

    double m_left, m_width;
    Geometry m_geometry;
    std::vector<Row> m_rows;
};
