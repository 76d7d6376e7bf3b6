/*
 * Shows one row with a button and turns a tap into a version request queued on the hub. The page
 * declines the shared back button and puts a plain bar item in its place. The hub is held weakly,
 * so it is checked before it is used, and dealTheSoftVer() is named as the receiver of the answer.
 */
#include "Classes/Shell/Settings/CoUpdateViewController.h"

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "platform/uikit/Navigation.h"

CoUpdateViewController::CoUpdateViewController(int32_t style, std::weak_ptr<EGetData> hub)
    : SystemSubPage(style, std::move(hub)) {}

void CoUpdateViewController::viewDidLoad() {
    SystemSubPage::viewDidLoad();
    if (eGetData.expired()) return;
    auto self = std::static_pointer_cast<SystemSubPage>(shared_from_this());
    // hasBackButton() is false for this page, so the base class has set no bar item; this one
    // leads to the same cancelClick().
    navigationItem().leftBarButtonItem = std::make_shared<ui::BarButtonItem>(
        "返回", ui::BarButtonItem::Style::Plain, ns::Action::method(self, "cancelClick", &SystemSubPage::cancelClick));
}

ui::TableViewCellRef CoUpdateViewController::cellForRow(ui::TableView& table, const ui::IndexPath&) {
    auto self = std::static_pointer_cast<CoUpdateViewController>(shared_from_this());
    auto cell = cellOf(table, "Cell", [&] {
        auto c = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "Cell");
        c->textLabel()->setFont(ui::Font::systemFont(15));
        auto button = ui::make<ui::Button>(cg::Rect(200, 6, 90, 30));
        button->titleLabel()->setFont(ui::Font::systemFont(15));
        button->setTag(1);
        // Connected while the cell is being built, so a reused cell does not gather further
        // targets.
        button->addTarget(ns::Action::method(self, "btnClick:", &CoUpdateViewController::btnClick), ui::TouchUpInside);
        c->contentView()->addSubview(button);
        return c;
    });
    cell->textLabel()->setText("软件升级");
    static_cast<ui::Button*>(cell->contentView()->viewWithTag(1))->setTitle("更 新");
    return cell;
}

void CoUpdateViewController::btnClick() {
    auto hub = eGetData.lock();
    // The hub may have gone since the row was drawn; the tap then does nothing.
    if (!hub) return;
    auto self = std::static_pointer_cast<CoUpdateViewController>(shared_from_this());
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, 18, 4622, 255, 10000, hub->getSoftVerReq(),
        ns::Action::method(self, "dealTheSoftVer:", &CoUpdateViewController::dealTheSoftVer)));
}
