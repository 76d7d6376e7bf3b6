/*
 * Fills a table from one fixed list that ties a title to a FinanceData member and a number format.
 * showTable keeps a copy of the record and reloads; the table then calls back numberOfRows and
 * cellForRow, which choose figures, a message or blanks from zsFlag and setcode. Nothing in this
 * code sets those two beyond their defaults, so the owner has to set them before it calls
 * showTable. The border is painted separately in drawRect and takes its height from the table.
 */
#include "Classes/Quote/Single/DataFinanceComponent.h"

#include "Classes/Quote/Single/QuoteText.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/Label.h"

// Titles and fields are paired as the server lays the record out ("应收账款" is J_qtly, "经营现金流量"
// J_btsy, "存货" J_snsytz).
const std::array<DataFinanceComponent::Row, 22> DataFinanceComponent::kRows = {{
    {"总股本", &FinanceData::J_zgb, Group::Shares},
    {"流通A股", &FinanceData::ActiveCapital, Group::Shares},
    {"流通B股", &FinanceData::J_bg, Group::Shares},
    {"H股", &FinanceData::J_hg, Group::Shares},
    {"总资产", &FinanceData::J_zzc, Group::Amount},
    {"流动资产", &FinanceData::J_ldzc, Group::Amount},
    {"固定资产", &FinanceData::J_gdzc, Group::Amount},
    {"无形资产", &FinanceData::J_wxzc, Group::Amount},
    {"流动负债", &FinanceData::J_ldfz, Group::Amount},
    {"资本公积金", &FinanceData::J_zbgjj, Group::Amount},
    {"净资产", &FinanceData::J_jzc, Group::SignedAmount},
    {"主营收入", &FinanceData::J_zysy, Group::Amount},
    {"应收账款", &FinanceData::J_qtly, Group::Amount},
    {"营业利润", &FinanceData::J_yyly, Group::SignedAmount},
    {"投资收益", &FinanceData::J_tzsy, Group::SignedAmount},
    {"经营现金流量", &FinanceData::J_btsy, Group::SignedAmount},
    {"总现金净流量", &FinanceData::J_yywsz, Group::SignedAmount},
    {"存货", &FinanceData::J_snsytz, Group::Amount},
    {"利润总额", &FinanceData::J_lyze, Group::SignedAmount},
    {"税后利润", &FinanceData::J_shly, Group::SignedAmount},
    {"净利润", &FinanceData::J_jly, Group::SignedAmount},
    {"未分配利润", &FinanceData::J_wfply, Group::SignedAmount},
}};

std::shared_ptr<DataFinanceComponent> DataFinanceComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataFinanceComponent>(frame);
    v->build(std::move(hub));
    return v;
}

// The hub is stored first because openTablePanel is handed the member. myTableView must exist once
// that call returns, as it is dereferenced on the next line. The table frame given here holds
// until the first setFrame, which uses slightly different insets.
void DataFinanceComponent::build(std::weak_ptr<EGetData> hub) {
    eGetData = std::move(hub);
    const double W = frame().size.width, H = frame().size.height;
    quote::openTablePanel(*this, eGetData, cg::Rect(1, 0, W - 6, H - 2));
    myTableView->addSubview(progressInd);
    addSubview(myTableView);
}

void DataFinanceComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    const double W = frame.size.width, H = frame.size.height;
    // The null tests let a frame be set before build has created the children.
    if (myTableView) myTableView->setFrame(cg::Rect(1, 1, W - 4, H - 2));
    if (progressInd) progressInd->setFrame(cg::Rect(W / 2, H / 2, 30, 30));
    setNeedsDisplay();
}

// The record and showFlag are stored before the reload, because cellForRow leaves its labels empty
// while either is missing. A later call simply replaces the record.
void DataFinanceComponent::showTable(const FinanceData& data) {
    m_financeData = data;
    showFlag = true;
    myTableView->reloadData();
}

// Reads the member through the row's pointer-to-member, so a new figure needs just a new entry in
// kRows. The row is not range-checked and must lie in 0 to 21.
std::string DataFinanceComponent::valueText(int row, const FinanceData& data) {
    const Row& r = kRows[static_cast<size_t>(row)];
    const double v = data.*(r.field);
    switch (r.group) {
        case Group::Shares: return quote::financeShares(v);
        case Group::Amount: return quote::financeAmount(v);
        // Leaves the switch for the final return, which gives the function a result on every path.
        case Group::SignedAmount: break;
    }
    return quote::financeSignedAmount(v);
}

// An index gets a single row for its message; otherwise there are 22, also for a Hong Kong stock,
// whose rows after the first stay blank.
int DataFinanceComponent::numberOfRows(ui::TableView&, int) { return zsFlag ? 1 : static_cast<int>(kRows.size()); }

ui::TableViewCellRef DataFinanceComponent::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("FinanceData");
    if (!cell) {
        cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "FinanceData");
        cell->selectionStyle = 0;
        cell->setBackgroundColor(ui::Color::clear());
        // The text colour is read when a cell is created, so a reused cell keeps the colour it was
        // made with.
        const ui::Color text = quote::color(eGetData, &tagEMBCLRCFG::HQ_GRAPHCOLOR);
        auto title = ui::make<ui::Label>(cg::Rect(1, 1, 98, 19));
        title->setTag(1);
        auto value = ui::make<ui::Label>(cg::Rect(80, 1, 110, 19));
        value->setTag(2);
        value->setTextAlignment(ui::TextAlignment::Right);
        for (const auto& l : {title, value}) {
            l->setFont(ui::Font::systemFont(ui::Font::systemFontSize()));
            l->setBackgroundColor(ui::Color::clear());
            l->setTextColor(text);
            cell->contentView()->addSubview(l);
        }
    }
    // New and reused cells meet here: tags 1 and 2 find the labels again, so they must match the
    // tags set at creation.
    auto* title = static_cast<ui::Label*>(cell->contentView()->viewWithTag(1));
    auto* value = static_cast<ui::Label*>(cell->contentView()->viewWithTag(2));
    const int row = path.row;
    if (!showFlag || !m_financeData) {
        title->setText("");
        value->setText("");
        return cell;
    }
    const bool hongKong = setcode == 27 || setcode == 31 || setcode == 32 || setcode == 48 || setcode == 49;
    if (setcode < 2 && !zsFlag) {
        // A reused cell may still have the 200-wide title of a message, so the normal width is put
        // back.
        title->setFrame(cg::Rect(1, 1, 98, 19));
        title->setText(" " + std::string(kRows[static_cast<size_t>(row)].title));
        value->setText(valueText(row, *m_financeData));
        if (row == 0) value->setAlpha(1);
    } else if (setcode < 2) {
        // The message needs more than the title's 98 points; it is widened across the value column
        // and the value label is hidden.
        title->setFrame(cg::Rect(1, 1, 200, 19));
        title->setText(" 指数没有财务数据");
        value->setAlpha(0);
    } else if (hongKong && !zsFlag && row == 0) {
        title->setFrame(cg::Rect(1, 1, 200, 19));
        title->setText(" 港股暂无财务数据");
        value->setAlpha(0);
    } else {
        title->setText("");
        value->setText("");
    }
    return cell;
}

void DataFinanceComponent::drawRect(const cg::Rect&) {
    cg::Context* ctx = ui::currentContext();
    // Without a current context there is nothing to draw into.
    if (!ctx) return;
    ctx->setShouldAntialias(false);
    ctx->setStrokeColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_AXISCOLOR).cgColor());
    ctx->setLineWidth(1.1);
    // The width is fixed at 197 whatever the view's width, while the height follows the table: a
    // table 300 high gets a border 301 high.
    ctx->strokeRect(cg::Rect(0, 0, 197, myTableView->frame().size.height + 1));
}
