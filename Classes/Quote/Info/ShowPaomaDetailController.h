#pragma once
// The broadcast screen ("即时播报") the main screen presents when the news ticker is touched: the
// ticker's titles on the left (270 points), the chosen item's text on the right, headed by its date
// and hour. Each choice loads its text (4631) off the main thread; the text comes back with the
// row it answers, and a text for a row no longer chosen is dropped. Titles and items are read up to
// the shorter of the two lists. The main screen closes it (f10returnViewController).

#include <memory>
#include <string>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Info/F10ViewController.h"
#include "Classes/Quote/Info/InfoExchange.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextView.h"

class ShowPaomaDetailController : public ui::NavigationController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "即时播报";
    static constexpr const char* kLoading = "正在加载......";
    static constexpr const char* kNoData = "暂无数据";
    static constexpr double kListWidth = 270;

    // initWithArray:theTitleArray:theTextArray:sctype:getdata: (screen type 2 is landscape)
    static std::shared_ptr<ShowPaomaDetailController> make(std::vector<std::string> titles, std::vector<MineInfo> items,
                                                           int32_t sctype, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "ShowPaomaDetailController"; }

    void viewWillAppear(bool animated) override;
    void setViewFrame(const cg::Rect& rect);
    void cancelClick();
    void willAnimateRotation(ui::InterfaceOrientation to, double duration) override;
    // The header of a loaded text: "<year>年<month>月<day>日 <hour>时\r".
    static std::string header(const MineInfo& item);

    int numberOfRows(ui::TableView&, int) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 40; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    std::weak_ptr<F10ViewDelegate> myDelegate;
    InfoExchange loader;
    std::vector<std::string> titleArray;
    std::vector<MineInfo> textArray;
    int32_t showIndex = -1, selectIndex = -1;
    float nscreenwidth = 0, nscreenheight = 0;
    int32_t m_ntopoffset = 64, m_ntopoffset1 = 64, m_ntopoffset3 = 0, m_ntopoffset4 = 0, m_ntopoffset5 = 64;
    std::shared_ptr<ui::ViewController> aView;
    std::shared_ptr<ui::View> tablebackview, tablefrontview;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::TextView> textView;

private:
    void dealTheData(int32_t row, uint64_t request, std::string text);
    std::weak_ptr<EGetData> eGetData;
    uint64_t m_request = 0;
};
