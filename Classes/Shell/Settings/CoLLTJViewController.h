#pragma once
// "流量统计": the quote traffic over Wi-Fi and the cellular network in kilobytes, the reset button
// and the time of the last reset.
#include "Classes/Shell/Settings/SystemSubPage.h"

class CoLLTJViewController : public SystemSubPage {
public:
    static constexpr int kResetTag = 3;
    CoLLTJViewController(int32_t style, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "CoLLTJViewController"; }
    void viewWillAppear(bool animated) override;
    void cancelClick() override;
    int numberOfSections(ui::TableView&) override { return 3; }
    int numberOfRows(ui::TableView&, int section) override { return section >= 0 && section < 3 ? 2 : 0; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForHeader(ui::TableView&, int) override { return 30; }
    ui::ViewRef viewForHeader(ui::TableView&, int section) override;
    void btnClick();
    // "%.1fk" of a byte count, "0.0k" for none.
    static std::string kilobytes(float bytes);
    bool baddsubview = false;

private:
    std::string valueOfRow(const ui::IndexPath& path) const;
};
