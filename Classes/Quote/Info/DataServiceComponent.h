#pragma once
// The service menu of the main screen (screen index 10): six rows that lead to the broker's web
// pages; choosing one hands the page address to the main screen, which shows it in its web panel.
// The hosts are settings (WebHosts.h). The account goes into rows 2 and 3 percent-encoded, and
// only while logged in to trading. Main thread.

#include <array>
#include <memory>
#include <string>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/TableView.h"

// The main screen's side of the service menu.
class SerivceViewDelegate {
public:
    virtual ~SerivceViewDelegate() = default;
    virtual void showService(const std::string& address) = 0;
};

class DataServiceComponent : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr int kRows = 6;

    // initWithData:eGetData:
    static std::shared_ptr<DataServiceComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    explicit DataServiceComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataServiceComponent"; }

    // The six row texts: the wealth service's name and the customer-service telephone are settings.
    static std::array<std::string, kRows> menuTexts();
    // The page of a row; `account` is the trade login's account ("" when nobody is logged in).
    static std::string pageAddress(int row, const std::string& account);

    void setFrame(const cg::Rect& frame) override;
    // Row 0's page, without changing the highlighted row.
    void getServiceData();

    int numberOfRows(ui::TableView&, int) override { return kRows; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 40; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    std::weak_ptr<SerivceViewDelegate> myDelegate;
    std::shared_ptr<ui::TableView> myTableView;
    std::array<std::string, kRows> menuList;
    int32_t selectIndex = -1;

private:
    std::string account() const;
    std::weak_ptr<EGetData> eGetData;
};
