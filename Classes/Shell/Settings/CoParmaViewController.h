/*
 * Declares a page that serves its own table and is also the client of the site pickers, so one
 * object answers both. Switch, slider and picker handlers share the public fields and change flags
 * below with the save methods. Controls inside cells are found again by view tag.
 */
#pragma once
// "参数设置": the automatic fastest-site search and the quote and trade main sites, automatic
// quote refresh and its interval, clearing the saved trade logins and, while logged in to trade,
// the trade lock interval. Switches and site picks are saved at once, intervals when the page is
// left.
#include "Classes/Shell/Settings/SystemSubPage.h"
#include "Classes/Tools/myActionViewController.h"
#include "platform/uikit/Slider.h"
#include "platform/uikit/Switch.h"

class CoParmaViewController : public SystemSubPage, public actionDelegate1 {
public:
    // Tags must stay distinct within one cell, since a lookup by tag returns the first match.
    enum Tag : int {
        NameTag = 1, ValueTag = 2, RefreshSwitchTag = 4, RefreshSliderTag = 5, RefreshLabelTag = 6,
        FastestSwitchTag = 7, SortSliderTag = 8, SortLabelTag = 9, ClearButtonTag = 10, LockSliderTag = 11,
        LockLabelTag = 12
    };
    // The bound and the titles must change together: a ninth title fails to compile, while a
    // missing one leaves a null pointer at the end.
    static constexpr const char* kRows[8] = {"自动查找最快主站", "行情主站设置", "交易主站设置", "自动刷新行情",
                                             "行情刷新间隔(秒)", "排行刷新间隔(秒)", "交易锁屏间隔(分钟)",
                                             "清除保存的交易账号"};

    CoParmaViewController(int32_t style, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "CoParmaViewController"; }
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void cancelClick() override;

    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForHeader(ui::TableView&, int section) override { return section == 0 ? 30 : 18; }
    std::optional<double> heightForFooter(ui::TableView&, int) override { return 0; }
    ui::ViewRef viewForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, const ui::IndexPath& path) override;

    void switchAction(ui::Switch& sender);
    void sliderAction(ui::Slider& sender);
    void btnClick();
    void saveRefreshTime();
    void savejyparam();

    // The site pickers.
    void OnActionOk(int32_t tag) override;
    // Empty because the pickers of this page list sites, so a date answer has no use here.
    void OnActionDateOk(int32_t, ns::Date) override {}
    int numberOfRows(ui::PickerView&, int) override;
    std::string titleForRow(ui::PickerView&, int row, int component) override;
    void didSelectRow(ui::PickerView&, int row, int component) override;

    // Weak, so the page does not keep its picker host alive. It has to be locked before each use,
    // and it stays empty until SystemViewController::setHost() fills it.
    std::weak_ptr<actionDelegate> myActionDelegate;
    bool checkSwitch = false, bSwitch1 = false;
    float fRefreshTime = 0, lockspan = 0;
    bool changeRefreshFlag = false, changejyparamflag = false;
    int32_t hqSelectIndex = 0, jySelectIndex = 0;
    std::shared_ptr<ui::Label> hqHostNameLabel, jyHostNameLabel, refreshLabel, lockLabel;
    std::shared_ptr<ui::Slider> hqRefreshSlider, lockscreenSlider;

private:
    ui::TableViewCellRef makeCell(const std::string& identifier);
    void clearSavedLogins();
    int32_t pickerTag_ = 0;
};
