#pragma once
// The quote panel of the single-stock screen: code and name with the watch-list button, the ten
// order-book levels (or sixteen market statistics for an index) and a grid of twelve quote
// fields whose lower rows depend on the market type (mainland, Hong Kong, futures). The screen
// feeds it every snapshot with showBase; a tapped level opens the quick order. Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Single/QuoteDelegates.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class DataHqComponent : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // Title tags of the grid; the values are the fields below.
    enum TitleTag : int { kNow = 9, kZd = 10, kWb = 11, kWc = 12, kSyl = 13, kLtgb = 14, kAmount = 15,
                          kZaf = 16, kVol = 17, kOpen = 19, kMax = 20, kMin = 21 };
    static constexpr int kLevelRows = 10, kIndexRows = 16;
    static constexpr double kRowHeight = 20;

    // initWithFrame:getdata:
    static std::shared_ptr<DataHqComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    explicit DataHqComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataHqComponent"; }

    void setTitleArray(std::vector<std::string> titles) { titleArray = std::move(titles); }
    void setZsTitleArray(std::vector<std::string> titles) { zsTitleArray = std::move(titles); }
    void showBase(const SinHqInfo& info);
    void checkIsInVADAfterDelete(const std::string& code, int32_t setcode);
    void addVADClick();
    void checkIsInVAD();
    void dealTheZS();
    void showTable();
    void alertViewClickedButtonAtIndex(int index);
    void drawRect(const cg::Rect& rect) override;

    // The level and index tables.
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void configureCell(ui::TableViewCell& cell, int row);

    // The grid's title label of a tag (null for an unknown tag).
    ui::Label* titleLabel(int tag) const;

    std::shared_ptr<ui::TableView> myTableView;
    std::vector<std::string> titleArray, zsTitleArray;
    std::vector<ui::TableViewCellRef> zsCellArray;
    std::shared_ptr<SinHqInfo> currInfo;
    bool showFlag = false, addFlag = false;
    int32_t selectIndex = -1;
    std::shared_ptr<ui::Label> dName, dNow, dZd, dZaf, dOpen, dMax, dMin, dVol, dAmout, dWb, dWc, syl, ltgb;
    std::shared_ptr<ui::Button> addBtn, deleteBtn;
    std::weak_ptr<FastWTDelegate> myDelegate;
    std::weak_ptr<OperVADDelegate> vadDelegate;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;

private:
    void build(std::weak_ptr<EGetData> hub);
    void layoutLabel();
    void setButtons(bool inList);
    ui::TableViewCellRef levelCell(const std::string& identifier) const;
    ui::TableViewCellRef risingFallingCell() const;
    void fillLevelRow(ui::TableViewCell& cell, int row);
    void fillIndexRow(ui::TableViewCell& cell, int row);
    void showFieldSet(const SinHqInfo& s);

    std::weak_ptr<EGetData> eGetData;
    std::array<std::shared_ptr<ui::Label>, 22> m_titles;  // by tag
    float nscreenwidth = 0, nscreenheight = 0;
};
