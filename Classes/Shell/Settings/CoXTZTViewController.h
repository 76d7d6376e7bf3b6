#pragma once
// "系统状态": the quote main site in use, the trade main site in use and the network kind, read
// afresh each time the page is shown.
#include "Classes/Shell/Settings/SystemSubPage.h"

class CoXTZTViewController : public SystemSubPage {
public:
    CoXTZTViewController(int32_t style, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "CoXTZTViewController"; }
    void viewWillAppear(bool animated) override;
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    // The value shown in a row.
    std::string valueOfRow(int row) const;
    static constexpr const char* kRows[3] = {"行情服务器", "交易服务器", "目前网络类型"};
};
