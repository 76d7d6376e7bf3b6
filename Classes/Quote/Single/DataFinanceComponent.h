#pragma once
// The finance table of the single-stock screen: 22 rows of share capital, balance sheet and profit
// figures of one stock, fed by the screen with the combined answer's finance record. It sends no
// request. An index and a Hong Kong stock show one explaining row instead. Main thread only.

#include <array>
#include <memory>
#include <optional>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/TableView.h"

class DataFinanceComponent : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    enum class Group { Shares, Amount, SignedAmount };
    struct Row {
        const char* title;
        float FinanceData::*field;
        Group group;
    };
    static const std::array<Row, 22> kRows;

    // initWithFrame:thedata:
    static std::shared_ptr<DataFinanceComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    explicit DataFinanceComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataFinanceComponent"; }

    void setFrame(const cg::Rect& frame) override;
    void showTable(const FinanceData& data);
    void drawRect(const cg::Rect& rect) override;
    // The value text of row `row` for `data` (the row's format group).
    static std::string valueText(int row, const FinanceData& data);

    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 20; }

    std::shared_ptr<ui::TableView> myTableView;
    std::optional<FinanceData> m_financeData;
    bool zsFlag = false, showFlag = false;
    int16_t setcode = 0;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;

private:
    void build(std::weak_ptr<EGetData> hub);
    std::weak_ptr<EGetData> eGetData;
};
