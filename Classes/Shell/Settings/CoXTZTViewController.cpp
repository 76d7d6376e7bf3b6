/*
 * Shows three name and value rows worked out from the hub's current state, with no copy kept in
 * the page. valueOfRow() makes the decisions and cellForRow() only places the text. A change that
 * happens while the page is open therefore appears at the next reload.
 */
#include "Classes/Shell/Settings/CoXTZTViewController.h"

#include "Classes/Model/TradeSite.h"
#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"

CoXTZTViewController::CoXTZTViewController(int32_t style, std::weak_ptr<EGetData> hub)
    : SystemSubPage(style, std::move(hub)) {}

void CoXTZTViewController::viewWillAppear(bool animated) {
    SystemSubPage::viewWillAppear(animated);
    tableView()->reloadData();
}

int CoXTZTViewController::numberOfRows(ui::TableView&, int section) { return section == 0 && !eGetData.expired() ? 3 : 0; }

std::string CoXTZTViewController::valueOfRow(int row) const {
    auto hub = eGetData.lock();
    if (!hub) return "";
    switch (row) {
        case 0: {
            auto site = hub->GetHqLoginSite(true);
            // A missing connection object counts as an error. The site name needs both a site and
            // a connection without its error flag, so a failed connection hides a site that is
            // still recorded.
            const bool error = !hub->g_pEComm() || hub->g_pEComm()->errorFlag();
            return site && !error ? site->sname.value_or("") : "未连接行情主站";
        }
        case 1: {
            const auto& link = hub->g_TradeComm();
            // The null test has to stay ahead of the flags read through `link`. bneedreloginflag
            // counts only while the link's own tradeLoginFlag is set; breloginflag counts by
            // itself.
            if (!hub->tradeLoginFlag || !link || link->breloginflag || (link->tradeLoginFlag && link->bneedreloginflag))
                return "未连接交易主站";
            auto site = hub->GetJyLoginSite(true);
            // A connected link without a site gives a blank value, not the "not connected" text.
            return site ? site->sname.value_or("") : "";
        }
        case 2: return hub->netStat() == 1 ? "WIFI" : hub->netStat() == 2 ? "3G网络" : "";
        default: return "";
    }
}

ui::TableViewCellRef CoXTZTViewController::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = cellOf(table, "ServerCell", [] {
        auto c = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "ServerCell");
        c->contentView()->addSubview(cellLabel(cg::Rect(5, 1, 120, 40), 1, 15, ui::TextAlignment::Left));
        c->contentView()->addSubview(cellLabel(cg::Rect(130, 1, 160, 40), 2, 15, ui::TextAlignment::Right));
        c->selectionStyle = 0;
        return c;
    });
    auto* name = static_cast<ui::Label*>(cell->contentView()->viewWithTag(1));
    auto* value = static_cast<ui::Label*>(cell->contentView()->viewWithTag(2));
    name->setText(path.row >= 0 && path.row < 3 ? kRows[path.row] : "");
    // The builder above captures nothing and so cannot call colour(); the colours are set here on
    // each pass instead.
    name->setTextColor(colour(&tagEMBCLRCFG::SYS_TitleColor));
    value->setTextColor(colour(&tagEMBCLRCFG::SYS_TxtColor));
    value->setText(valueOfRow(path.row));
    return cell;
}
