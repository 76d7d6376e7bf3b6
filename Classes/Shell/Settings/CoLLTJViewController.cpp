/*
 * Shows the hub's sent and received byte counts for two kinds of connection, and lets the user set
 * the traffic record back to zero. The table has three sections of two rows; valueOfRow reads the
 * hub afresh for each cell, so a reload is enough to bring the figures up to date. The reset goes
 * through a confirmation, changes the record held in the client data, stores it and then reloads
 * the table.
 */
#include "Classes/Shell/Settings/CoLLTJViewController.h"

#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/localCache.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/DateFormatter.h"

namespace {
constexpr const char* kTitles[3] = {"WIFI流量统计", "3G数据流量统计", "设置"};
// Indexed by section, then row. The last pair belongs to the reset section: its row 0 carries the
// button and its row 1 the time of the last reset.
constexpr const char* kTrafficRows[3][2] = {{"发送", "接收"}, {"发送", "接收"}, {"归零", "上次清零时间"}};
}  // namespace

CoLLTJViewController::CoLLTJViewController(int32_t style, std::weak_ptr<EGetData> hub)
    : SystemSubPage(style, std::move(hub)) {}

void CoLLTJViewController::viewWillAppear(bool animated) {
    SystemSubPage::viewWillAppear(animated);
    baddsubview = true;
    tableView()->reloadData();
}

void CoLLTJViewController::cancelClick() {
    baddsubview = false;
    SystemSubPage::cancelClick();
}

std::string CoLLTJViewController::kilobytes(float bytes) {
    // Written as a negated comparison so that NaN ends here too, along with zero and negative
    // counts. A count of 1536 passes on and becomes "1.5k".
    if (!(bytes > 0)) return "0.0k";
    char text[48];
    std::snprintf(text, sizeof text, "%.1fk", static_cast<double>(bytes * (1.0f / 1024.0f)));
    return text;
}

ui::ViewRef CoLLTJViewController::viewForHeader(ui::TableView&, int section) {
    return headerLabel(std::string("    ") + (section >= 0 && section < 3 ? kTitles[section] : ""), 30,
                       ui::TextAlignment::Left);
}

std::string CoLLTJViewController::valueOfRow(const ui::IndexPath& path) const {
    auto hub = eGetData.lock();
    if (!hub) return "";
    if (path.section == 0) return kilobytes(path.row == 0 ? hub->dataSend() : hub->dataRec());
    if (path.section == 1) return kilobytes(path.row == 0 ? hub->dataSend_3G() : hub->dataRec_3G());
    if (path.section == 2 && path.row == 1) {
        // One arm is nullptr, so the conditional yields a temporary shared pointer, and the const
        // reference keeps it alive to the end of the block. The test below then covers both
        // missing client data and a missing record.
        const auto& record = hub->clientinfos ? hub->clientinfos->dataLltjs : nullptr;
        if (record && record->cleandate && *record->cleandate > 0)
            return ns::DateFormatter("yyyy-MM-dd HH:mm").string(ns::Date(*record->cleandate));
        return "无记录";
    }
    // The reset row ends up here: its value stays empty because the button lies over the same part
    // of the cell.
    return "";
}

ui::TableViewCellRef CoLLTJViewController::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto self = std::static_pointer_cast<CoLLTJViewController>(shared_from_this());
    // One identifier serves the whole table, so a reused cell may come from any section. The
    // builder therefore adds both labels and the hidden button, and the code after it sets texts
    // and visibility again for each row.
    auto cell = cellOf(table, "ConfigCell", [&] {
        auto c = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "ConfigCell");
        c->contentView()->addSubview(cellLabel(cg::Rect(5, 1, 140, 40), 1, 16, ui::TextAlignment::Left));
        c->contentView()->addSubview(cellLabel(cg::Rect(150, 1, 140, 40), 2, 16, ui::TextAlignment::Right));
        auto button = ui::make<ui::Button>(cg::Rect(170, 5, 120, 32));
        button->titleLabel()->setFont(ui::Font::systemFont(16));
        button->setTag(kResetTag);
        button->setAlpha(0);
        button->addTarget(ns::Action::method(self, "btnClick:", &CoLLTJViewController::btnClick), ui::TouchUpInside);
        c->contentView()->addSubview(button);
        c->selectionStyle = 0;
        return c;
    });
    auto* name = static_cast<ui::Label*>(cell->contentView()->viewWithTag(1));
    auto* value = static_cast<ui::Label*>(cell->contentView()->viewWithTag(2));
    auto* button = static_cast<ui::Button*>(cell->contentView()->viewWithTag(kResetTag));
    const bool inTable = path.section >= 0 && path.section < 3 && path.row >= 0 && path.row < 2;
    name->setText(inTable ? kTrafficRows[path.section][path.row] : "");
    name->setTextColor(colour(&tagEMBCLRCFG::SYS_TitleColor));
    value->setTextColor(colour(&tagEMBCLRCFG::SYS_TxtColor));
    value->setText(valueOfRow(path));
    const bool reset = path.section == 2 && path.row == 0;
    button->setAlpha(reset ? 1 : 0);
    if (reset) {
        button->setTitle("流 量 清 零");
        button->setTitleColor(ui::Color::blue());
        button->setTitleColor(ui::Color::blue(), ui::StateHighlighted);
    }
    return cell;
}

void CoLLTJViewController::btnClick() {
    std::weak_ptr<CoLLTJViewController> weak = std::static_pointer_cast<CoLLTJViewController>(shared_from_this());
    syspage::confirm("是否清空流量统计?", [weak](int index) {
        auto page = weak.lock();
        auto hub = page ? page->eGetData.lock() : nullptr;
        // Index 0 is the confirming answer. The page and hub are looked up again here because
        // either may have gone while the question was open.
        if (index != 0 || !hub || !hub->clientinfos) return;
        // Taken by reference, so a record created on the next line is stored in the client data as
        // well.
        auto& record = hub->clientinfos->dataLltjs;
        if (!record) record = std::make_shared<DataLitj>();
        record->clean();
        if (hub->clientinfos->caches) hub->clientinfos->caches->SaveDataLltjInfo(record);
        // The hub is called before the reload, since the rebuilt rows ask it for their counts.
        hub->readDataLLTJ();
        page->tableView()->reloadData();
    });
}
