#pragma once
// What every page of the system menu shares: a grouped table on the menu's background picture
// with separators in the menu's colour, a "返回" button that leaves the page, the request hub and
// the main screen as `systemDelegate`. A page made without a hub (the plain settings menu's) shows
// an empty table and no back button.
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Model/Tables/ColorConfig.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class EGetData;
class SystemMenuDelegate;

class SystemSubPage : public ui::TableViewController {
public:
    // initWithSystemData:eGetData: — `style` 1 is the grouped table.
    SystemSubPage(int32_t style, std::weak_ptr<EGetData> hub);
    void viewDidLoad() override;
    // Pops the page; below system 8 the main screen presents the pop-over again.
    virtual void cancelClick();

    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<SystemMenuDelegate> systemDelegate;
    std::shared_ptr<ui::Button> backButton;

protected:
    // The separator colour of the page (the update page uses the ranking's).
    virtual _COLORREF tagEMBCLRCFG::*separatorColour() const { return &tagEMBCLRCFG::SYS_SEPLINECOLOR; }
    virtual bool hasBackButton() const { return true; }
    ui::Color colour(_COLORREF tagEMBCLRCFG::*entry) const;
    // A section header: a label of the title colour over the table's width.
    ui::ViewRef headerLabel(const std::string& text, double height, ui::TextAlignment alignment);
    // A label of a cell: clear background, the system font of `size`.
    static std::shared_ptr<ui::Label> cellLabel(const cg::Rect& frame, int tag, double size, ui::TextAlignment alignment);
    // A cell of `identifier` from the table, or a new one from `make`.
    ui::TableViewCellRef cellOf(ui::TableView& table, const std::string& identifier,
                                const std::function<ui::TableViewCellRef()>& make) const;
    static double systemVersion();
};

namespace syspage {
// Shows an alert titled "Vesk证券" with "确定" and "取消" whose answer goes to `answer` (index 0
// is "确定").
void confirm(const std::string& message, std::function<void(int index)> answer);
}  // namespace syspage
