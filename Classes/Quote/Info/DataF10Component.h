#pragma once
// The F10 panel: the list of a stock's company-information titles (the hub's f10title_data, which
// the host loads) beside the text of the chosen title, which the panel requests itself (4612).
// Hosted by the single-stock screen (style 0, framed) and the F10 screen (style 1). Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextView.h"

class DataF10Component : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kLoading = "正在加载......";
    static constexpr const char* kNoData = "暂无数据";

    // initWithFrame:TableWidth:Type:getdata:
    static std::shared_ptr<DataF10Component> make(const cg::Rect& frame, int32_t tableWidth, int32_t type,
                                                  std::weak_ptr<EGetData> hub);
    explicit DataF10Component(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataF10Component"; }

    void setFrame(const cg::Rect& frame) override;
    // The text answer (4612): the hub's F10 text, or "暂无数据".
    void dealTheF10(const ns::Value& answer);

    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 40; }
    // Choosing a title requests its text; hosts call it with row 0 to show the first title.
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::TextView> textView;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;
    bool showFlag = false;
    int32_t showType = 0, theWidth = 0, selectIndex = -1;
    std::optional<std::string> gpcode;
    int32_t setcode = 0;

private:
    void build(int32_t tableWidth, int32_t type, std::weak_ptr<EGetData> hub);
    void layoutParts(double W, double H);
    void markRow(int row, bool on);
    std::weak_ptr<EGetData> eGetData;
    // The request of the title shown; an answer for an earlier choice is dropped.
    uint32_t m_generation = 0;
};
