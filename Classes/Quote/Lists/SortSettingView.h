#pragma once
// The ranking panel's market and sort chooser: a segment of exchanges ("沪深", "深市", "沪市",
// "其他"), a market of that segment and a sort column, turned into a ranking domain and a column
// type through the bundle's "MarketSort.xml". It sends no request; the host takes `gridInfo` when
// the user confirms.
//
// MarketSort.xml: root `marketsort` with the lists `domain` (name → domainID), `sort` (name →
// sortID), `showDomain` (domainID → row to preselect) and `showColType` (sortID → row), each of `a`
// elements. A missing or unreadable file leaves every name unknown (−1) and preselects row 0.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/TableView.h"

// The host: told when the user confirms or cancels.
class SortSettingDelegate {
public:
    virtual ~SortSettingDelegate() = default;
    virtual void doneSetView() = 0;
    virtual void cancelSetView() = 0;
};

class SortSettingView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using Markets = std::map<std::string, std::vector<std::string>>;

    // The lists the ranking panel gives.
    static Markets rankingMarkets();
    static std::vector<std::string> rankingSegments();
    static std::vector<std::string> rankingSortColumns();

    // initWithFrame:TableDictionary:MarketArray:SortTypeArray:getdata: — reads the file and
    // preselects domain 3 and sort type 15.
    static std::shared_ptr<SortSettingView> make(const cg::Rect& frame, Markets markets,
                                                 std::vector<std::string> segments,
                                                 std::vector<std::string> sortTypes, std::weak_ptr<EGetData> hub,
                                                 const std::string& file = {});
    SortSettingView(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "SortSettingView"; }

    // Reads the four tables from an XML file; false (tables empty) when it cannot be read.
    bool loadFile(const std::string& path);
    void setTableWithDomain(int32_t domain, int32_t colType);
    int32_t getMarketOrSortTypeWithSection(int section, int row) const;
    void segmentAction(int segment);
    void doneClick();
    void cancelClick();

    int numberOfSections(ui::TableView&) override { return 3; }
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    int numberOfRows(ui::TableView& table, int section) override;
    // Rows are 30 high; the segment's row is as high as the segment and its inset.
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& path) override {
        return path.section == 0 ? 36 : 30;
    }
    std::optional<double> heightForHeader(ui::TableView&, int) override { return 32; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    Markets sortSettingdic;
    std::vector<std::string> segmentBarArray, sortTypeArray;
    std::map<std::string, std::string> domainDic, sortDic, reDomainDic, reSortDic;
    GridInfo gridInfo;
    int32_t nSelecedIndex = 0, nMarketRow = 0, nSortTypeRow = 0;
    int32_t nSelSection = 1, nSelRow = 0, nSelSection1 = 2, nSelRow1 = 0;
    std::weak_ptr<SortSettingDelegate> theDelegate;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::SegmentedControl> marketSegment;
    std::shared_ptr<ui::ImageView> selImageView, selImageView1;
    std::shared_ptr<ui::NavigationBar> navigationBar;

private:
    const std::vector<std::string>& marketList() const;
    void placeMarks();
    std::weak_ptr<EGetData> eGetData;
    ui::NavigationItem m_item;
};
