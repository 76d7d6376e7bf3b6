/*
 * Fills a menu table, works out a web address for the chosen row and hands it to the host through
 * showService. A tap runs through didSelectRow, which moves the highlight and then combines
 * pageAddress with account(). The chosen row lives in selectIndex: didSelectRow writes it and
 * cellForRow reads it, so a cell built or reused later still gets the right look. The host and the
 * hub are held weakly, and each use copes with their absence.
 */
#include "Classes/Quote/Info/DataServiceComponent.h"

#include "Classes/Quote/Info/InfoBar.h"
#include "Classes/Quote/Info/WebHosts.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/foundation/Strings.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

// The order must match the cases in pageAddress, since the same row number indexes both.
std::array<std::string, DataServiceComponent::kRows> DataServiceComponent::menuTexts() {
    const auto& settings = sys::Settings::shared();
    return {settings.text("Names.wealth_service_name", "理财服务"), "短信理财通", "专家在线", "我的投资顾问",
            settings.text("Names.service_telephone", ""), "软件操作向导"};
}

// Without an account, rows 2 and 3 still get an address, which then ends in "khh=". A row outside
// 0 to 5 gives an empty string.
std::string DataServiceComponent::pageAddress(int row, const std::string& account) {
    const std::string khh = ns::str::percentEncode(account);
    switch (row) {
        case 0: return web_hosts::newsHost() + "/trevam/service/viviror/index.htm";
        case 1: return web_hosts::mainHost() + "/sms";
        case 2: return web_hosts::mainHost() + "/trevam/expert/nodelist_showa_zev.jsp?khh=" + khh;
        case 3: return web_hosts::mainHost() + "/mytzgw?khh=" + khh;
        case 4: return web_hosts::mainHost() + sys::Settings::shared().text("Hosts.service_telephone_page", "");
        case 5: return web_hosts::newsHost() + "/trevam/zhuanyeban/zezo/zezo.html";
        default: return {};
    }
}

std::shared_ptr<DataServiceComponent> DataServiceComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataServiceComponent>(frame);
    v->eGetData = std::move(hub);
    v->menuList = menuTexts();
    v->setBackgroundColor(ui::Color::darkGray());
    v->myTableView = ui::make<ui::TableView>(cg::Rect(0, 0, frame.size.width - 1, frame.size.height - 1));
    v->myTableView->dataSource = v;
    v->myTableView->setDelegate(v);
    v->myTableView->setBackgroundColor(ui::Color::white());
    v->myTableView->separatorStyle = 0;
    v->myTableView->separatorInset = ui::EdgeInsets{0, 0, 0, 0};
    v->myTableView->rowHeight = 40;
    v->addSubview(v->myTableView);
    return v;
}

void DataServiceComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // The table exists only once make has created it; before that, only the view's own frame
    // changes. A frame 320 wide gives a table 319 wide, which leaves a one-point strip of the
    // panel's background at the right.
    if (myTableView) myTableView->setFrame(cg::Rect(0, 0, frame.size.width - 1, frame.size.height));
}

// Returns the account only while the hub is alive, its trade login flag is set and it has saved
// input; otherwise, or when no account is saved, the result is empty.
std::string DataServiceComponent::account() const {
    auto hub = eGetData.lock();
    if (!hub || !hub->tradeLoginFlag || !hub->inputSave) return {};
    return hub->inputSave->accout.value_or("");
}

void DataServiceComponent::getServiceData() {
    if (auto host = myDelegate.lock()) host->showService(pageAddress(0, account()));
}

// The fixed parts are built once per cell, while text and highlight are set on every call, because
// a reused cell still carries those of its previous row. Tag 1 is the label that info_bar::markRow
// also looks up.
ui::TableViewCellRef DataServiceComponent::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("kCellIdentifier");
    if (!cell) {
        cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "kCellIdentifier");
        cell->selectionStyle = 0;
        auto mark = ui::make<ui::ImageView>(cg::Rect(0, 0, table.frame().size.width, 40));
        mark->setTag(3);
        mark->setHighlightedImage(QorNSExtendedData::QorimageNamed("cell.png"));
        cell->backgroundView = mark;
        auto label = ui::make<ui::Label>(cg::Rect(50, 0, 200, 40));
        label->setTag(1);
        label->setBackgroundColor(ui::Color::clear());
        label->setTextColor(ui::Color::black());
        label->setHighlightedTextColor(ui::Color(1, 0, 0));
        label->setFont(ui::Font::systemFont(17));
        cell->contentView()->addSubview(label);
        auto icon = ui::make<ui::ImageView>(cg::Rect(20, 8, 18, 23));
        icon->setTag(2);
        icon->setBackgroundColor(ui::Color::clear());
        icon->setImage(QorNSExtendedData::QorimageNamed("File.png"));
        cell->contentView()->addSubview(icon);
    }
    auto* label = static_cast<ui::Label*>(cell->contentView()->viewWithTag(1));
    // Guards the array access: a row outside the menu gets an empty label.
    const bool inMenu = path.row >= 0 && path.row < kRows;
    label->setText(inMenu ? menuList[static_cast<size_t>(path.row)] : "");
    const bool chosen = path.row == selectIndex;
    label->setHighlighted(chosen);
    static_cast<ui::ImageView*>(cell->backgroundView.get())->setHighlighted(chosen);
    return cell;
}

void DataServiceComponent::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    // Tapping the row already chosen does nothing, so its page is not requested again.
    if (path.row == selectIndex || path.row < 0 || path.row >= kRows) return;
    // Going from row 1 to row 4 unmarks 1, marks 4 and stores 4; at the start selectIndex is -1
    // and there is nothing to unmark.
    if (selectIndex >= 0) info_bar::markRow(*myTableView, ui::IndexPath{0, selectIndex}, false);
    info_bar::markRow(*myTableView, path, true);
    selectIndex = path.row;
    if (auto host = myDelegate.lock()) host->showService(pageAddress(path.row, account()));
}
