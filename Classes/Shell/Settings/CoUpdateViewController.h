#pragma once
// "软件升级": one row whose button "更 新" sends the software-version query to the quote server.
#include "Classes/Shell/Settings/SystemSubPage.h"
#include "platform/foundation/Value.h"

class CoUpdateViewController : public SystemSubPage {
public:
    CoUpdateViewController(int32_t style, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "CoUpdateViewController"; }
    void viewDidLoad() override;
    int numberOfRows(ui::TableView&, int section) override { return section == 0 && !eGetData.expired() ? 1 : 0; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void btnClick();
    // The answer needs nothing here: the hub's decoding already took the server's date and clock.
    void dealTheSoftVer(const ns::Value&) {}

protected:
    _COLORREF tagEMBCLRCFG::*separatorColour() const override { return &tagEMBCLRCFG::SORT_SEPLINECOLOR; }
    bool hasBackButton() const override { return false; }
};
