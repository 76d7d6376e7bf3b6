#pragma once
// The ranking page of the main screen: one page at a time of a ranking domain (a market or board
// such as "沪深A股", "香港主板" or a futures exchange), ordered by one column in one direction, asked
// for with request 4604 and shown in the narrow quote rows. Above the list a header of four
// column titles takes sort taps and carries the arrow; the shell's picker pop-over offers a
// three-wheel chooser (market, column, order); a toolbar at the bottom and pulls beyond the list's
// edges turn the pages.
//
// The Hong Kong main board (31), the futures main contracts (60) and the fund ranking (9) open on
// a forced sort until the user picks one for that domain; the user's sort of the ordinary domains
// is remembered across the forced ones.
//
// Main thread only; list answers reach it on the main loop.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Quote/Lists/GridTableViewCell.h"
#include "Classes/Quote/Lists/HQDetailView.h"
#include "Classes/Quote/Lists/SortSettingView.h"
#include "Classes/Tools/myActionViewController.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"

// A ranking domain: the code sent to the server and the title the shell shows.
struct RankingDomain {
    int32_t code;
    std::string_view title;
};
inline constexpr std::array<RankingDomain, 27> kRankingDomains{{
    {0, "上证A股"},   {1, "上证B股"},   {2, "深证A股"},  {3, "深证B股"},  {4, "上证债券"}, {5, "深证债券"},
    {6, "沪深A股"},   {7, "沪深B股"},   {8, "科创板"},   {9, "沪深基金"}, {10, "所有股票"}, {11, "所有指数"},
    {12, "中小板"},   {13, "沪深权证"}, {14, "创业板"},  {27, "香港指数"}, {28, "郑商所"},  {29, "大商所"},
    {30, "上期所"},   {31, "香港主板"}, {32, "香港权证"}, {47, "中金所"},  {48, "香港创业"}, {49, "香港基金"},
    {60, "主力合约"}, {71, "沪港通"},   {100, "自选"},
}};

// A column type and its title in the chooser.
struct RankingColumn {
    int32_t code;
    std::string_view title;
};
inline constexpr std::array<RankingColumn, 10> kRankingColumns{{
    {0, "代码"}, {2, "昨收"}, {3, "今开"}, {4, "最高"}, {5, "最低"},
    {6, "现价"}, {9, "总量"}, {10, "总金额"}, {12, "涨跌"}, {14, "涨幅"},
}};

class DataSortComponent : public ui::View,
                          public actionDelegate1,
                          public SortSettingDelegate,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
public:
    enum ToolTag : int { ToolbarImageTag = 101, PreviousButton = 2, NextButton = 3, RefreshButton = 5 };
    static constexpr double kPullThreshold = 48;

    // initWithData:eGetData:
    static std::shared_ptr<DataSortComponent> make(const cg::Rect& frame, std::shared_ptr<EGetData> hub);
    DataSortComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "DataSortComponent"; }
    void setFrame(const cg::Rect& frame) override;
    void onviewWillAppear(bool animated);

    // The title of a domain code; nothing for a code outside the table.
    static std::optional<std::string_view> domainTitle(int32_t code);
    // The chooser's market wheel for the broker's flags.
    static std::vector<std::string> marketTitles(bool showAB, bool showGG, bool showQH);
    // Pages of a list of `total` rows at `wantnum` a page.
    static int16_t pageCount(int32_t total, int32_t wantnum);

    // ---- requests and paging ----
    void getSortData(bool spinner);
    void getDefaultSortData(bool spinner);
    void getDefaultSortData2(bool spinner, bool gg, bool qh);
    void getDefaultSortData3();
    void dealTheData(const ns::Value& answer);
    void nextpage();
    void previouspage();
    void searchTheSelect(const std::string& code, int32_t setcode);
    void cancelQHRefresh() {}
    // The rows per page for this screen and shell.
    int32_t rowsPerPage() const;

    // ---- header, chooser, toolbar, pull paging ----
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    void headerTap(cg::Point p);
    void dealTheSortLabel();
    void showSetView();
    void cancelSetView() override;
    void doneSetView() override;
    void ResetToolbar();
    void SetToolbarstyle(bool style, double alpha);
    void barClick(int tag);
    void hiddenview();

    // ---- actionDelegate1 (the chooser's wheels) ----
    int numberOfComponents(ui::PickerView&) override { return 3; }
    int numberOfRows(ui::PickerView&, int component) override;
    std::string titleForRow(ui::PickerView&, int row, int component) override;
    std::optional<double> widthForComponent(ui::PickerView&, int component) override;
    void didSelectRow(ui::PickerView& picker, int row, int component) override;
    void OnActionOk(int32_t tag) override;
    void OnActionDateOk(int32_t, ns::Date) override {}

    // ---- table ----
    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 40; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didScroll(ui::ScrollView& scroll) override;
    void didEndDragging(ui::ScrollView& scroll, bool willDecelerate) override;
    void AutoSelRow();

    std::weak_ptr<EGetData> eGetData;
    GridInfo gridInfo;
    std::vector<SinHqInfo> m_sortData;
    int16_t pageIndex = 0, nmaxpage = 0;
    int32_t selectIndex = -1, ntotalrow = 0;
    double nscreenwidth = 0, nscreenheight = 0;
    double viewHeight = 0;
    bool bggsortflag = false, bqhsortflag = false, bjjsortflag = true;
    bool boldsorttype = false;
    int32_t noldsorttype = 1, noldsortcoltype = -1;
    std::vector<std::string> marketArray, coltypeArray, sorttypeArray;
    int32_t nSelectIndex = 0, nSelectIndex1 = 0, nSelectIndex2 = 0, pickIndex = 0;
    bool showFlag = false, setViewShowFlag = false;
    bool isShoudRefresh = false, isFinished = true, m_btoolbarstyle = true, m_bbarflag = false;
    int16_t upOrDownFlag = 0;

    std::weak_ptr<DataVADDelegate> myDelegate;
    std::weak_ptr<buttonNameModifyDelegate> nameDelegate, nameDelegate1;
    std::weak_ptr<actionDelegate> myActionDelegate;

    std::shared_ptr<ui::View> background, tablebackground, refreshView;
    std::shared_ptr<ui::Label> nameLabel, priceLabel, zafLabel, zdLabel, sortLabel, statusLabel;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd, activeView;
    std::shared_ptr<ui::Toolbar> toolbar;
    std::shared_ptr<SortSettingView> sortSettingView;

private:
    // The domains where a forced sort holds until the user picks one.
    bool forcedSort() const;
    // The user picked a sort: remember it for the forced domain, or as the ordinary sort.
    void userSorted();
    void restoreTitle(int32_t coltype);
    void pullAnimation(const cg::Rect& strip, double tableShift);
    void afterDelay(double seconds, void (DataSortComponent::*step)());
    std::shared_ptr<ui::Button> toolButton(const char* image, const char* highlighted, int tag);
};
