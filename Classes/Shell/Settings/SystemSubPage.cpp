/*
 * Builds the frame that the menu's pages share and offers them small makers for headers, labels
 * and reusable cells. viewDidLoad() asks the virtual separatorColour() and hasBackButton(), so a
 * page changes the frame by overriding those and still calling the base version. The helper at the
 * end turns an alert's button press into a plain callback, which spares a page from being an alert
 * delegate itself.
 */
#include "Classes/Shell/Settings/SystemSubPage.h"

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Navigation.h"

// The table style is fixed here for the life of the page; a `style` other than 1 gives the plain
// table.
SystemSubPage::SystemSubPage(int32_t style, std::weak_ptr<EGetData> hub)
    : ui::TableViewController(style == 1 ? ui::TableView::Style::Grouped : ui::TableView::Style::Plain),
      eGetData(std::move(hub)) {}

double SystemSubPage::systemVersion() { return ui::Device::current().systemVersionNumber(); }

ui::Color SystemSubPage::colour(_COLORREF tagEMBCLRCFG::*entry) const { return screen::color(eGetData, entry); }

void SystemSubPage::viewDidLoad() {
    auto table = tableView();
    table->separatorColor = colour(separatorColour());
    // This compares which colour entry is used, not the colour itself. A page that overrides
    // separatorColour() with another entry, as the update page does, keeps the default inset.
    if (systemVersion() >= 7 && separatorColour() == &tagEMBCLRCFG::SYS_SEPLINECOLOR) table->separatorInset = {0, 0, 0, 0};
    table->backgroundView = ui::make<ui::View>(table->bounds());
    auto background = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("sysbg.png"));
    background->setTag(1001);
    table->backgroundView->addSubview(background);
    // On this early return backButton stays null, so code that uses it has to check.
    if (!hasBackButton() || eGetData.expired()) return;
    backButton = ui::make<ui::Button>(cg::Rect(0, 2, 52, 33));
    backButton->setBackgroundImage(QorNSExtendedData::QorimageNamed("cell5.png"), ui::StateHighlighted);
    backButton->setTitle("返回");
    backButton->setTitleColor(colour(&tagEMBCLRCFG::SYS_TitleColor));
    backButton->setTitleColor(colour(&tagEMBCLRCFG::SYS_TitleColor), ui::StateHighlighted);
    backButton->titleLabel()->setFont(ui::Font::systemFont(ui::Font::systemFontSize()));
    backButton->setTag(2);
    auto self = std::static_pointer_cast<SystemSubPage>(shared_from_this());
    backButton->addTarget(ns::Action::method(self, "cancelClick", &SystemSubPage::cancelClick), ui::TouchUpInside);
    navigationItem().leftBarButtonItem = std::make_shared<ui::BarButtonItem>(backButton);
}

void SystemSubPage::cancelClick() {
    // A page outside a navigation stack has no controller and skips the pop, but below system 8
    // the main screen is still called.
    if (auto* nav = navigationController()) nav->popViewController(false);
    if (systemVersion() < 8)
        if (auto d = systemDelegate.lock()) d->showSystemFunc(3);
}

ui::ViewRef SystemSubPage::headerLabel(const std::string& text, double height, ui::TextAlignment alignment) {
    // Ten points are left free on both sides: a table 320 wide gives a label from 10 to 310.
    auto label = ui::make<ui::Label>(cg::Rect(10, 0, tableView()->frame().size.width - 20, height));
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(colour(&tagEMBCLRCFG::SYS_TitleColor));
    label->setTextAlignment(alignment);
    label->setText(text);
    return label;
}

std::shared_ptr<ui::Label> SystemSubPage::cellLabel(const cg::Rect& frame, int tag, double size, ui::TextAlignment alignment) {
    auto label = ui::make<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::systemFont(size));
    label->setTextAlignment(alignment);
    label->setTag(tag);
    return label;
}

// `make` has to give its cell the same identifier as the one passed here, or the table never finds
// a cell to reuse. The clear background is set on both paths, for new and reused cells.
ui::TableViewCellRef SystemSubPage::cellOf(ui::TableView& table, const std::string& identifier,
                                           const std::function<ui::TableViewCellRef()>& make) const {
    ui::TableViewCellRef cell = table.dequeueReusableCell(identifier);
    if (!cell) cell = make();
    cell->setBackgroundColor(ui::Color::clear());
    return cell;
}

namespace syspage {
namespace {

class ConfirmAlert : public ui::AlertView, public ui::AlertViewDelegate {
public:
    ConfirmAlert(const std::string& message, std::function<void(int)> answer)
        : ui::AlertView(popup::kAlertTitle, message, {}, "", {"确定", "取消"}), m_answer(std::move(answer)) {}
    void clickedButtonAtIndex(ui::AlertView&, int index) override {
        // An empty callback is allowed; the answer is then dropped.
        if (m_answer) m_answer(index);
    }

private:
    std::function<void(int)> m_answer;
};

}  // namespace

void confirm(const std::string& message, std::function<void(int index)> answer) {
    auto alert = ui::make<ConfirmAlert>(message, std::move(answer));
    // The alert is its own delegate and owns the callback, so whatever the callback captures must
    // stay valid until the alert is answered.
    alert->delegate = std::static_pointer_cast<ui::AlertViewDelegate>(alert);
    alert->show();
}

}  // namespace syspage
