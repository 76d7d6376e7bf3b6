#pragma once
// The system menu, the content of the main screen's system pop-over: a navigation controller whose
// root page "系统" lists the trade actions of the login state (and of broker 64) and the system
// pages, pushes those pages, and offers the fund-account and multi-account pickers. Every action
// that leaves the menu goes to the main screen through `systemDelegate`.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Shell/Settings/CoLLTJViewController.h"
#include "Classes/Shell/Settings/CoParmaViewController.h"
#include "Classes/Shell/Settings/CoSysInfoViewController.h"
#include "Classes/Shell/Settings/CoUpdateViewController.h"
#include "Classes/Shell/Settings/CoXTZTViewController.h"
#include "Classes/Tools/myActionViewController.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"

class SystemViewController : public ui::NavigationController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public actionDelegate1 {
public:
    static constexpr int kFundAccountTag = 0, kMultiAccountTag = 1;
    // The status header's text and its fund-account drop-down (several accounts only).
    static constexpr int kStatusLabelTag = 901, kAccountDropTag = 902;

    // initWithSystemData:
    static std::shared_ptr<SystemViewController> make(std::shared_ptr<EGetData> hub);
    explicit SystemViewController(std::weak_ptr<EGetData> hub);
    std::string className() const override { return "SystemViewController"; }
    void viewWillAppear(bool animated) override;

    // The rows of a section for the login state of this moment.
    std::vector<std::string> rowsOf(int section) const;
    // The text of section 0's header.
    std::string headerText() const;

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override { return static_cast<int>(rowsOf(section).size()); }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 40; }
    std::optional<double> heightForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForFooter(ui::TableView&, int) override { return 0; }
    ui::ViewRef viewForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, const ui::IndexPath& path) override;

    void UesrClicked();
    void OnSwitchUser();
    void OnActionOk(int32_t tag) override;
    void OnActionDateOk(int32_t, ns::Date) override {}
    int numberOfRows(ui::PickerView&, int) override;
    std::string titleForRow(ui::PickerView&, int row, int component) override;
    void didSelectRow(ui::PickerView&, int row, int component) override;

    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<SystemMenuDelegate> systemDelegate;
    std::weak_ptr<actionDelegate> myActionDelegate;
    std::shared_ptr<ui::ViewController> aViewController;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<CoXTZTViewController> CoXTZT;
    std::shared_ptr<CoParmaViewController> CoParma;
    std::shared_ptr<CoLLTJViewController> CoLLTJ;
    std::shared_ptr<CoUpdateViewController> CoUpdate;
    std::shared_ptr<CoSysInfoViewController> CoSysInfo;
    int32_t nselectindex = -1;
    // Hands the main screen to the menu and its five pages (the parameter page's pickers too).
    void setHost(const std::shared_ptr<SystemMenuDelegate>& system, const std::shared_ptr<actionDelegate>& pickers);

private:
    void showPage(const std::shared_ptr<SystemSubPage>& page, bool reload);
    int32_t pickerTag_ = -1;
};

// The plain settings menu: six pages pushed on the navigation controller that hosts it. Its pages
// have no hub, so they show empty tables; the notice page shows the shipped text.
class ConfigViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kRows[6] = {"系统状态", "软件更新", "流量统计", "参数设置", "关于本系统", "提示信息"};
    static std::shared_ptr<ConfigViewController> make();
    std::string className() const override { return "ConfigViewController"; }
    void viewDidLoad() override;
    int numberOfRows(ui::TableView&, int) override { return 6; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView&, const ui::IndexPath& path) override;

    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<CoXTZTViewController> CoXTZT;
    std::shared_ptr<CoUpdateViewController> CoUpdate;
    std::shared_ptr<CoLLTJViewController> CoLLTJ;
    std::shared_ptr<CoParmaViewController> CoParam;
    std::shared_ptr<CoSysInfoViewController> CoSysInfo;
    std::shared_ptr<CoWXTSViewController> CoWXTSInfo;
};
