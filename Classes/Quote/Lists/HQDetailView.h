#pragma once
// The full-width market panel: a column of market names, the quote grid with one page of the
// chosen market list or of the watch list, and the minute and K-line charts of the stock selected
// in the grid. It builds every request itself, pages and sorts, merges the watch list's partial
// answers and keeps the selected stock's charts live; the main screen drives its refreshes.
//
// Answers carry their list's identity: a list answer that arrives after the user chose another
// list (or, for market lists, another page load) is dropped, and so is a chart answer for a stock
// the user has left.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Chart/Views/DataFxtComponent.h"
#include "Classes/Chart/Views/DataZstComponent.h"
#include "Classes/Model/QuoteModels.h"
#include "Classes/Quote/Lists/DataGridComponent.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

// The main screen's title and page caption.
class buttonNameModifyDelegate {
public:
    virtual ~buttonNameModifyDelegate() = default;
    virtual void setName(const std::string& name) = 0;
    virtual void setPage(const std::string& page) = 0;
    // The title button shows a security's or a sector's name.
    virtual void setStockName(const std::string& name) { (void)name; }
};

class HQDetailView : public ui::View,
                     public DataGridComponentDelegate,
                     public DataFXTDelegate,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate {
public:
    static constexpr int32_t kWatchList = 100;
    static constexpr int32_t kWatchPage = 14;

    struct Market {
        const char* name;
        int32_t domain;
        int group;   // 0 always listed, 1 A shares, 2 Hong Kong, 3 futures, 4 not listed
    };
    struct Column {
        const char* title;
        int32_t width;
        int32_t coltype;
    };
    static const Market kMarkets[27];
    static const Column kColumns[20];

    // initWithData:eGetData:
    static std::shared_ptr<HQDetailView> make(const cg::Rect& frame, std::shared_ptr<EGetData> hub);
    HQDetailView(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "HQDetailView"; }
    void setFrame(const cg::Rect& frame) override;

    // ---- the host's calls ----
    void dealTheGridInfo(const GridInfo& info);
    void getTheData();
    void refreshTheData();
    void clearSortLabel();
    void showSelected();
    void dealTHeSelected() {}
    void reSortVADData();

    // ---- grid ----
    void GridView(DataGridComponent& grid, int16_t column) override;
    void oneClick(const std::string& gpcode, int32_t setcode, const std::string& gpname) override;
    void gpClick(const std::string& gpcode, int32_t setcode) override;
    void pageUp() override;
    void pageDown() override;
    // ---- K-line ----
    void changeFXTPara() override;
    void getMoreFXTData() override;

    // ---- answers ----
    void dealTheData(const ns::Value& answer);
    void dealTheRefreshData(const ns::Value& answer);
    void dealTheHQData(const ns::Value& answer);
    void dealTheHQRefreshData(const ns::Value& answer);
    void dealTheFXTData(const ns::Value& answer);
    void dealTheMoreData(const ns::Value& answer);

    bool getVADData() { return runBatch(false); }
    bool refreshVADData() { return runBatch(true); }
    void getTheHQData();
    void refreshTheHQData();
    void dealTheName();
    // Rows per page for a panel height: H / 38 − 1, one more when the rest is 20 or more.
    static int32_t rowsFor(int32_t height);
    static float (*sortKeyOf(int32_t coltype))(const SinHqInfo&);
    // The name of a domain in the market table ("" when it has none).
    static std::string nameOf(int32_t domain);

    // ---- market column ----
    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 40; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    GridInfo gridInfo;
    std::weak_ptr<EGetData> eGetData;
    std::shared_ptr<DataGridComponentDataSource> ds;
    std::shared_ptr<DataGridComponent> grid;
    std::shared_ptr<DataZstComponent> zst;
    std::shared_ptr<DataFxtComponent> fxt;
    std::shared_ptr<SinHqInfo> currInfo;
    std::string gpcode;
    int32_t setcode = 0;
    std::shared_ptr<ui::View> topview, bottomview;
    std::shared_ptr<ui::Label> sortLabel;
    std::shared_ptr<ui::TableView> myTableView;
    std::vector<std::string> titleArray;
    std::vector<SinHqInfo> vadInfoArray;
    std::weak_ptr<DataVADDelegate> myDelegate;
    std::weak_ptr<buttonNameModifyDelegate> nameDelegate;
    std::weak_ptr<OperVADDelegate> vadDelegate;
    int32_t viewHeight = 0;
    int16_t nmaxpage = 0;
    bool reloadFlag = false;
    int32_t selectIndex = -1;
    bool baddflag = false, isFinished = true;
    int32_t nrefcount1 = 0, nrefcount = 0;
    int64_t nlastreftim = 0;

private:
    void readConfig(int& ab, int& gg, int& qh) const;
    bool runBatch(bool refresh);
    void dealTheSortData(const ns::Value& answer);
    void listAnswer(const ns::Value& answer, bool firstLoad);
    void placeGrid();
    void selectRow0AndLoad();
    void followSelection();
    void setColumnWidths();
    void sendQuote(int16_t reqID, int32_t flags, int32_t start, const char* action,
                   void (HQDetailView::*handler)(const ns::Value&));
    void sendList(bool refresh);
    ns::Action listAction(const char* name, void (HQDetailView::*handler)(const ns::Value&));
    void reportFailure(int32_t status);
    void highlightRow(int32_t row, bool on);
    void paintRow(ui::TableViewCell& cell, bool on);
    void curl(bool down);
    bool isFor(const ns::DictRef& d, const std::string& code, int32_t market) const;
    int32_t watchCount() const;

    uint64_t m_generation = 0;
};
