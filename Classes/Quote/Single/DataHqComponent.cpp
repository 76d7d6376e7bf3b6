/*
 * Turns a snapshot of one security into a title line, a table and a grid of labels, and turns taps
 * into watch-list changes or a quick order. Data enters through showBase, which keeps a deep copy
 * in currInfo, sizes the table, fills the grid and reloads the table; the table callbacks and
 * drawRect then work from currInfo. Its zsflag chooses between level rows with the grid and index
 * rows without it. build must run first, because it sets up the table, labels and index cells that
 * showBase relies on. The hub and the delegates are held weakly and locked where they are used.
 */
#include "Classes/Quote/Single/DataHqComponent.h"

#include <algorithm>
#include <tuple>

#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Single/QuoteText.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/ImageView.h"

namespace {

std::string textOf(const Text& t) { return t.value_or(""); }
// The watch list keeps codes without the zero bytes that pad a short code ("GEM", "IF300") on the wire.
std::string codeOf(const SinHqInfo& s) { return EGetData::trim(s.gpcode); }

// The grid: title tag and text at creation, the value field, row and side.
struct GridSlot {
    // Doubles as the index into m_titles, so a new tag must stay below that array's size of 22.
    int tag;
    const char* title;
    // A pointer to member lets one loop create the value labels and another hide them, while the
    // rest of the code still uses the fields by name.
    std::shared_ptr<ui::Label> DataHqComponent::*value;
    int row;
    bool right;
};
// Drives both the creation of the grid in layoutLabel and its hiding for an index in showBase. The
// titles of kAmount, kWb, kWc, kSyl and kLtgb are only starting texts: showFieldSet replaces them
// according to the market type.
constexpr GridSlot kGrid[] = {
    {DataHqComponent::kNow, "现价", &DataHqComponent::dNow, 0, false},
    {DataHqComponent::kOpen, "今开", &DataHqComponent::dOpen, 0, true},
    {DataHqComponent::kZd, "涨跌", &DataHqComponent::dZd, 1, false},
    {DataHqComponent::kMax, "最高", &DataHqComponent::dMax, 1, true},
    {DataHqComponent::kZaf, "涨幅", &DataHqComponent::dZaf, 2, false},
    {DataHqComponent::kMin, "最低", &DataHqComponent::dMin, 2, true},
    {DataHqComponent::kVol, "总量", &DataHqComponent::dVol, 3, false},
    {DataHqComponent::kAmount, "总额", &DataHqComponent::dAmout, 3, true},
    {DataHqComponent::kWb, "换手", &DataHqComponent::dWb, 4, false},
    {DataHqComponent::kWc, "股本", &DataHqComponent::dWc, 4, true},
    {DataHqComponent::kSyl, "市盈", &DataHqComponent::syl, 5, false},
    {DataHqComponent::kLtgb, "流通", &DataHqComponent::ltgb, 5, true},
};

}  // namespace

// Construction takes two steps because layoutLabel calls shared_from_this, which works only once a
// shared_ptr owns the object. Calling build from the constructor would fail there.
std::shared_ptr<DataHqComponent> DataHqComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataHqComponent>(frame);
    v->build(std::move(hub));
    return v;
}

// The order matters: the hub must be stored before colours are looked up, and the table must exist
// before layoutLabel derives the grid position from its height.
void DataHqComponent::build(std::weak_ptr<EGetData> hub) {
    eGetData = std::move(hub);
    quote::openTablePanel(*this, eGetData, cg::Rect(1, 40, frame().size.width - 4, 200));
    // The level table needs no scrolling: ten rows of 20 fill its height of 200 exactly.
    myTableView->scrollEnabled = false;
    std::tie(nscreenwidth, nscreenheight) = quote::screenSides();
    layoutLabel();
    addSubview(myTableView);
    selectIndex = -1;
    // The index cells are built once and kept, with the position in the array equal to the row.
    // Rows 0 to 14 share the level layout; row 15 holds the rising and falling counts and needs
    // its own labels.
    for (int r = 0; r < kIndexRows; ++r) zsCellArray.push_back(r < kIndexRows - 1 ? levelCell("zs") : risingFallingCell());
}

void DataHqComponent::layoutLabel() {
    auto self = std::static_pointer_cast<DataHqComponent>(shared_from_this());
    dName = ui::make<ui::Label>(cg::Rect(1, 1, 167, 38));
    dName->setFont(ui::Font::systemFont(17));
    dName->setTextAlignment(ui::TextAlignment::Center);
    dName->setBackgroundColor(ui::Color::clear());
    dName->setTextColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_BIGTITLECOLOR));
    addSubview(dName);
    // Both buttons get the same frame and the same action. They start transparent, and setButtons
    // later shows one of them, so neither appears before the first snapshot.
    const auto button = [&](const char* normal, const char* pressed) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setFrame(cg::Rect(165, 1, 40, 40));
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed(normal));
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed(pressed), ui::StateHighlighted);
        b->addTarget(ns::Action::method(self, "addVADClick:", &DataHqComponent::addVADClick), ui::TouchUpInside);
        b->setAlpha(0);
        addSubview(b);
        return b;
    };
    addBtn = button("add1.png", "add1_press.png");
    deleteBtn = button("delete1.png", "delete1_press.png");

    // The grid starts just under the table. With a table height of 200, top is 241 and grid row 5
    // begins at 241 + 20 * 5 = 341.
    const double top = myTableView->frame().size.height + 41;
    const ui::Font font = ui::Font::systemFont(ui::Font::systemFontSize());
    for (const GridSlot& s : kGrid) {
        const double y = top + 20 * s.row;
        auto title = ui::make<ui::Label>(cg::Rect(s.right ? 101 : 3, y, 40, 19));
        title->setTag(s.tag);
        title->setText(s.title);
        title->setFont(font);
        title->setBackgroundColor(ui::Color::clear());
        title->setTextColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_GRAPHCOLOR));
        m_titles[static_cast<size_t>(s.tag)] = title;
        addSubview(title);
        auto value = ui::make<ui::Label>(cg::Rect(s.right ? 136 : 38, y, s.right ? 58 : 60, 19));
        value->setFont(font);
        value->setTextAlignment(ui::TextAlignment::Right);
        value->setBackgroundColor(ui::Color::clear());
        this->*(s.value) = value;
        addSubview(value);
    }
    dNow->setTextColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_NOWLINECOLOR));
    // These colours hold until a stock snapshot arrives; showBase then recolours the five labels
    // by comparing their prices with closeP.
    for (const auto& l : {dOpen, dZd, dMax, dZaf, dMin}) l->setTextColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_LEVELCOLOR));
    dVol->setTextColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_VOLCOLOR));
    for (const auto& l : {dAmout, dWb, dWc, syl, ltgb}) l->setTextColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_GRAPHCOLOR));
}

// Tags inside the range that the grid does not use, such as 18, also give null, because their
// array entries are never filled.
ui::Label* DataHqComponent::titleLabel(int tag) const {
    if (tag < 0 || tag >= static_cast<int>(m_titles.size())) return nullptr;
    return m_titles[static_cast<size_t>(tag)].get();
}

// addFlag records what the next click means, true for add and false for delete, so it has to
// change together with the visible button.
void DataHqComponent::setButtons(bool inList) {
    addFlag = !inList;
    addBtn->setAlpha(inList ? 0 : 1);
    deleteBtn->setAlpha(inList ? 1 : 0);
}

// Shows a new snapshot. The copy into currInfo comes first because dealTheZS and the table
// callbacks read the member, not the argument.
void DataHqComponent::showBase(const SinHqInfo& s) {
    currInfo = s.deepCopy();
    myTableView->setBackgroundColor(ui::Color::clear());
    // The separator lines differ between a stock and an index, so the panel's own drawing has to
    // be renewed as well as its labels.
    setNeedsDisplay();
    dName->setTextColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_BIGTITLECOLOR));
    // The code field may carry the zero bytes that pad it on the wire.
    dName->setText(codeOf(s) + " " + textOf(s.gpname));
    // Without a watch-list delegate the security counts as not listed, which shows the add button;
    // addVADClick then returns without doing anything.
    if (auto vad = vadDelegate.lock()) setButtons(vad->stockIsIn(codeOf(s), s.setcode));
    else setButtons(false);
    dealTheZS();
    if (s.zsflag) {
        // The enlarged index table reaches down over the grid area, so titles and values are
        // hidden. The stock branch has to restore their alpha, since the same labels serve both
        // kinds of security.
        for (const GridSlot& g : kGrid) {
            (this->*(g.value))->setAlpha(0);
            m_titles[static_cast<size_t>(g.tag)]->setAlpha(0);
        }
        showTable();
        return;
    }
    const auto& hub = eGetData;
    dNow->setTextColor(quote::trendColor(hub, s.nowP, s.closeP));
    dZd->setTextColor(quote::trendColor(hub, s.nowP, s.closeP));
    dZaf->setTextColor(quote::trendColor(hub, s.nowP, s.closeP));
    dOpen->setTextColor(quote::trendColor(hub, s.openP, s.closeP));
    dMax->setTextColor(quote::trendColor(hub, s.maxP, s.closeP));
    dMin->setTextColor(quote::trendColor(hub, s.minP, s.closeP));
    // A current price of 0.01 or less counts as not traded and blanks the seven fields below, so
    // that an untraded stock with nowP 0 and closeP 10 does not show a change of -10.
    const bool traded = s.nowP > 0.01f;
    dNow->setText(traded ? quote::price(s.nowP, s.dataPre) : "");
    dZd->setText(traded ? quote::price(s.nowP - s.closeP, s.dataPre) : "");
    dZaf->setText(traded ? quote::format("%.2f", s.zaf) + "%" : "");
    dMax->setText(traded ? quote::price(s.maxP, s.dataPre) : "");
    dMin->setText(traded ? quote::price(s.minP, s.dataPre) : "");
    dOpen->setText(traded ? quote::price(s.openP, s.dataPre) : "");
    dVol->setText(traded ? quote::panelVolume(static_cast<double>(s.volume)) : "");
    // Undoes the hiding done for an index. The remaining five fields get their alpha back in
    // showFieldSet.
    for (const auto& l : {dNow, dZd, dZaf, dMax, dMin, dOpen, dVol}) l->setAlpha(1);
    for (int tag : {kNow, kZd, kZaf, kVol, kOpen, kMax, kMin}) m_titles[static_cast<size_t>(tag)]->setAlpha(1);
    showFieldSet(s);
    showTable();
}

// Fills the five grid fields whose meaning depends on the market type. Each case sets titles as
// well as values, because the previous snapshot may have come from another market and left its own
// titles behind.
void DataHqComponent::showFieldSet(const SinHqInfo& s) {
    const auto& hub = eGetData;
    const auto slot = [&](int tag, const char* title, const std::shared_ptr<ui::Label>& value, std::string text) {
        ui::Label* t = m_titles[static_cast<size_t>(tag)].get();
        t->setText(title);
        t->setAlpha(1);
        value->setText(std::move(text));
        value->setAlpha(1);
    };
    const ui::Color graph = quote::color(hub, &tagEMBCLRCFG::HQ_GRAPHCOLOR);
    // A ratio of exactly 1 takes the Down colour; only values above 1 take Up.
    const ui::Color ratio = quote::trendColor(hub, s.liangbi > 1.0f ? quote::Trend::Up : quote::Trend::Down);
    const bool traded = s.nowP > 0.01f;
    switch (EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(s.setcode))) {
        case 101: {
            slot(kAmount, "总额", dAmout, traded ? quote::panelAmount(s.amount) : "");
            // The ratio is left blank while there is no volume.
            slot(kWb, "量比", dWb, s.volume > 0 ? quote::format("%.2f", s.liangbi) : "");
            dWb->setTextColor(ratio);
            slot(kWc, "昨收", dWc, s.nowP >= 0.001f ? quote::format("%.3f", s.closeP) : "");
            dWc->setTextColor(quote::trendColor(hub, quote::Trend::Level));
            std::string range;
            // The range is the day's spread as a percentage of closeP: with maxP 10.5, minP 10 and
            // closeP 10 it is 0.5 * 100 / 10, shown as 5.00%. The closeP test also keeps the
            // division from having a zero divisor. If there is a current price but another input
            // is missing, 0.00% is shown; with no current price the text stays empty.
            if (s.nowP >= 0.001f && s.minP >= 0.001f && s.maxP >= 0.001f && s.closeP >= 0.001f)
                range = quote::format("%.2f%%", (s.maxP - s.minP) * 100 / s.closeP);
            else if (s.nowP >= 0.001f)
                range = "0.00%";
            slot(kSyl, "振幅", syl, range);
            // The remainder keeps the last six digits, so a yyyymmdd value loses its century and
            // fits the narrow label.
            slot(kLtgb, "日期", ltgb, quote::formatInt("%lld", s.hqdate % 1000000));
            break;
        }
        case 102: {
            slot(kWb, "量比", dWb, quote::format("%.2f", s.liangbi));
            dWb->setTextColor(ratio);
            // The same field J_zsz is shown under two titles, and setcode 47 selects the
            // settlement one.
            slot(kWc, s.setcode == 47 ? "结算" : "均价", dWc, quote::price(s.J_zsz, s.dataPre));
            dWc->setTextColor(quote::trendColor(hub, s.J_zsz, s.closeP));
            const ui::Color vol = quote::color(hub, &tagEMBCLRCFG::HQ_VOLCOLOR);
            slot(kSyl, "持仓", syl, quote::panelVolume(s.volInstock));
            syl->setTextColor(vol);
            // The change in open interest. Widening the first operand before subtracting keeps the
            // difference of two 32-bit counts from overflowing; a fall shows as a negative number.
            slot(kLtgb, "仓差", ltgb, quote::formatInt("%lld", static_cast<long long>(s.volInstock) - s.preVolInstock));
            ltgb->setTextColor(vol);
            // In this market type closeP is titled as the previous settlement, and it takes the
            // slot that holds the turnover amount in the other cases.
            slot(kAmount, "昨结", dAmout, quote::price(s.closeP, s.dataPre));
            dAmout->setTextColor(quote::trendColor(hub, quote::Trend::Level));
            break;
        }
        default: {
            slot(kAmount, "总额", dAmout, traded ? quote::panelAmount(s.amount) : "");
            slot(kWb, "换手", dWb,
                 s.ActiveCapital > 0 && s.volume > 0 ? quote::format("%.2f", s.exchange) + "%" : "");
            // The other two cases leave this label in the ratio colour, so it has to be set back
            // for the turnover rate.
            dWb->setTextColor(graph);
            slot(kWc, "量比", dWc, s.volume > 0 ? quote::format("%.2f", s.liangbi) : "");
            dWc->setTextColor(ratio);
            // A ratio that is zero or negative is shown as dashes instead of a number.
            slot(kSyl, "市盈", syl, s.J_syl > 0.0001f ? quote::format("%.1f", s.J_syl) : "--");
            syl->setTextColor(graph);
            slot(kLtgb, "流通", ltgb, quote::panelCapital(s.ActiveCapital));
            break;
        }
    }
}

// Lets the owner report a deletion made elsewhere. The buttons are refreshed only if the deleted
// entry is the one on display, and both code and setcode must match. The code is compared in
// trimmed form, so the caller has to pass it without padding.
void DataHqComponent::checkIsInVADAfterDelete(const std::string& code, int32_t setcode) {
    if (currInfo && codeOf(*currInfo) == code && currInfo->setcode == setcode) checkIsInVAD();
}

// Handles both buttons, with addFlag choosing the action. A successful add switches the buttons
// directly, while a successful delete asks the list again through checkIsInVAD. If the delegate
// returns false, the buttons stay as they are.
void DataHqComponent::addVADClick() {
    auto vad = vadDelegate.lock();
    if (!vad || !currInfo) return;
    const std::string code = codeOf(*currInfo);
    if (addFlag) {
        if (vad->addStock(code, currInfo->setcode)) setButtons(true);
    } else if (vad->deleteStock(code, currInfo->setcode)) {
        checkIsInVAD();
    }
}

void DataHqComponent::checkIsInVAD() {
    auto vad = vadDelegate.lock();
    if (!vad || !currInfo) return;
    setButtons(vad->stockIsIn(codeOf(*currInfo), currInfo->setcode));
}

// Button 0 confirms the deletion; any other index leaves the list alone. This path does not look
// at addFlag.
void DataHqComponent::alertViewClickedButtonAtIndex(int index) {
    if (index != 0 || !currInfo) return;
    if (auto vad = vadDelegate.lock())
        if (vad->deleteStock(codeOf(*currInfo), currInfo->setcode)) checkIsInVAD();
}

// Fits the table to its content. It reads currInfo, so showBase must store the snapshot before
// calling it; without a snapshot the level height is used.
void DataHqComponent::dealTheZS() {
    myTableView->setFrame(cg::Rect(1, 40, 196, currInfo && currInfo->zsflag ? 318 : 200));
}

// Raising showFlag before the reload matters, because configureCell leaves cells unfilled while it
// is false.
void DataHqComponent::showTable() {
    showFlag = true;
    myTableView->reloadData();
}

// ---- the level and index tables ------------------------------------------------------------------

ui::TableViewCellRef DataHqComponent::levelCell(const std::string& identifier) const {
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, identifier);
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    auto mark = ui::make<ui::ImageView>(cg::Rect(0, 0, 196, kRowHeight));
    mark->setTag(23);
    mark->setHighlightedImage(QorNSExtendedData::QorimageNamed("blackcell.png"));
    // cellForRow and didSelectRow cast backgroundView to ImageView without a type check, so a cell
    // built here must keep an image view in that place.
    cell->backgroundView = mark;
    // Label 1 is the row title, 2 the price and 3 the volume. The price has no fixed colour
    // because fillLevelRow colours it by trend each time.
    quote::addCellLabels(*cell, {{1, cg::Rect(3, 1, 69, 19), ui::TextAlignment::Left,
                                  quote::color(eGetData, &tagEMBCLRCFG::HQ_GRAPHCOLOR)},
                                 {2, cg::Rect(61, 1, 70, 19), ui::TextAlignment::Center, std::nullopt},
                                 {3, cg::Rect(121, 1, 75, 19), ui::TextAlignment::Right,
                                  quote::color(eGetData, &tagEMBCLRCFG::HQ_VOLCOLOR)}});
    return cell;
}

// Builds the last index row, which puts two title and count pairs side by side. It has no labels 2
// and 3, so fillIndexRow must return for this row before it reaches the code that uses them.
ui::TableViewCellRef DataHqComponent::risingFallingCell() const {
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "zs");
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    const ui::Color graph = quote::color(eGetData, &tagEMBCLRCFG::HQ_GRAPHCOLOR);
    const ui::Color up = quote::color(eGetData, &tagEMBCLRCFG::HQ_KPCOLOR);
    const ui::Color down = quote::color(eGetData, &tagEMBCLRCFG::HQ_KNCOLOR);
    quote::addCellLabels(*cell, {{1, cg::Rect(3, 1, 48, 20), ui::TextAlignment::Left, graph},
                                 {7, cg::Rect(51, 1, 45, 20), ui::TextAlignment::Right, up},
                                 {22, cg::Rect(101, 1, 50, 20), ui::TextAlignment::Left, graph},
                                 {8, cg::Rect(143, 1, 48, 20), ui::TextAlignment::Right, down}});
    // The counts keep their colours when the row is highlighted.
    quote::cellLabel(*cell, 7)->setHighlightedTextColor(up);
    quote::cellLabel(*cell, 8)->setHighlightedTextColor(down);
    quote::cellLabel(*cell, 22)->setText("跌家数");
    // Hidden until fillIndexRow supplies the counts, so the title does not stand there without a
    // number.
    quote::cellLabel(*cell, 22)->setAlpha(0);
    return cell;
}

int DataHqComponent::numberOfRows(ui::TableView&, int) {
    if (currInfo && currInfo->zsflag) return kIndexRows;
    // Reloaded level cells come back without a highlight, so the remembered selection is dropped
    // to match.
    selectIndex = -1;
    return kLevelRows;
}

ui::TableViewCellRef DataHqComponent::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    ui::TableViewCellRef cell;
    if (currInfo && currInfo->zsflag) {
        // Index cells come from the prebuilt array and not from the reuse queue, because row 15 is
        // laid out differently. Clamping keeps an unexpected row inside the array.
        cell = zsCellArray[static_cast<size_t>(std::clamp(path.row, 0, kIndexRows - 1))];
    } else {
        // The identifier ends in setcode, for example "tenPrice0_1" for setcode 1, so level cells
        // are recycled within one market.
        const std::string id = "tenPrice" + std::to_string(currInfo && currInfo->zsflag ? 1 : 0) + "_" +
                               std::to_string(currInfo ? currInfo->setcode : 0);
        cell = table.dequeueReusableCell(id);
        if (!cell) cell = levelCell(id);
    }
    cell->setBackgroundColor(ui::Color::clear());
    cell->selectionStyle = 0;
    // Clears a highlight left by an earlier use of the cell. The null check covers the rising and
    // falling row, which is built without a background view.
    if (auto* mark = static_cast<ui::ImageView*>(cell->backgroundView.get())) mark->setHighlighted(false);
    configureCell(*cell, path.row);
    return cell;
}

void DataHqComponent::configureCell(ui::TableViewCell& cell, int row) {
    if (!showFlag || !currInfo) return;
    if (currInfo->zsflag) fillIndexRow(cell, row);
    else fillLevelRow(cell, row);
}

// Rows 0 to 4 are the sell side in reverse and rows 5 to 9 the buy side in order. Row 0 reads sell
// entry 4, row 4 sell entry 0, row 5 buy entry 0 and row 9 buy entry 4, so the two first entries
// meet in the middle. Prices up to 0.01 and volumes below 1 are left blank.
void DataHqComponent::fillLevelRow(ui::TableViewCell& cell, int row) {
    const SinHqInfo& s = *currInfo;
    quote::cellLabel(cell, 1)->setText(row < static_cast<int>(titleArray.size()) ? titleArray[static_cast<size_t>(row)] : "");
    const bool ask = row < 5;
    const size_t i = static_cast<size_t>(ask ? 4 - row : row - 5);
    const float p = quote::levelPrice(ask ? s.sellP : s.buyP, i);
    const int32_t v = quote::levelVolume(ask ? s.sellV : s.buyV, i);
    ui::Label* price = quote::cellLabel(cell, 2);
    price->setTextColor(quote::trendColor(eGetData, p, s.closeP));
    price->setText(p > 0.01f ? quote::price(p, s.dataPre) : "");
    ui::Label* vol = quote::cellLabel(cell, 3);
    vol->setFrame(cg::Rect(121, 1, 72, 19));
    vol->setTextColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_VOLCOLOR));
    vol->setText(v >= 1 ? quote::formatInt("%lld", v) : "");
}

// Fills one index row; configureCell has already checked that currInfo is set. Without the hub or
// its codeinfo_data the cell keeps its present content.
void DataHqComponent::fillIndexRow(ui::TableViewCell& cell, int row) {
    auto hub = eGetData.lock();
    if (!hub || !hub->codeinfo_data) return;
    const SinHqInfo& s = *currInfo;
    quote::cellLabel(cell, 1)->setText(row < static_cast<int>(zsTitleArray.size()) ? zsTitleArray[static_cast<size_t>(row)] : "");
    if (row == kIndexRows - 1) {
        // For an index, entry 0 of buyV is the rising count and entry 0 of sellV the falling
        // count. The text is shown as received; a reading of zero gives "0" without touching the
        // list.
        const auto count = [](const TextListRef& list) {
            return quote::levelVolume(list, 0) != 0 ? (*list)[0] : std::string("0");
        };
        quote::cellLabel(cell, 7)->setText(count(s.buyV));
        quote::cellLabel(cell, 22)->setAlpha(1);
        quote::cellLabel(cell, 8)->setText(count(s.sellV));
        return;
    }
    quote::cellLabel(cell, 2)->setText("");
    ui::Label* value = quote::cellLabel(cell, 3);
    value->setFrame(cg::Rect(101, 1, 90, 19));
    value->setAlpha(1);
    const auto& hubRef = eGetData;
    if (row < 5) {
        // Turnover by class: Shanghai reads entries 0-2, Shenzhen (any market below 1) 3-5.
        std::string text;
        if (s.setcode <= 1) {
            const size_t base = s.setcode == 1 ? 0 : 3;
            const auto entries = hub->codeinfo_data->items();
            // Gives null when the hub's list is too short, and the row then stays blank. For
            // setcode 1, entry(2) is item 2; for setcode 0 it is item 5.
            const auto entry = [&](size_t k) -> const SinHqInfo* {
                return base + k < entries.size() ? unboxed<SinHqInfo>(entries[base + k]) : nullptr;
            };
            // Converts to units of ten thousand: 25000000 becomes "2500万". Zero and negative
            // amounts give an empty text.
            const auto wan = [](double v) { return v > 0 ? quote::format("%.0f万", v / 10000.0) : std::string(); };
            // Rows 0 and 1 take the amount of entries 1 and 2. Rows 2 to 4 all come from entry 0:
            // buyP item 2, buyP item 0 and sellP item 0, in that order.
            if (row <= 1) {
                if (const SinHqInfo* e = entry(static_cast<size_t>(row) + 1)) text = wan(e->amount);
            } else if (const SinHqInfo* e = entry(0)) {
                const TextListRef& list = row == 4 ? e->sellP : e->buyP;
                const size_t k = row == 2 ? 2 : 0;
                if (list && list->size() > k) text = wan(quote::levelPrice(list, k));
            }
        }
        value->setText(text);
        return;
    }
    const bool traded = s.nowP > 0.001f;
    const auto two = [](double v) { return quote::format("%.2f", v); };
    // Each index row has a cell of its own, so a case that sets no colour, such as 11 or 12, keeps
    // the volume colour given in levelCell.
    switch (row) {
        case 5:
            value->setText(traded ? two(s.nowP) : "");
            value->setTextColor(quote::trendColor(hubRef, s.nowP, s.closeP));
            break;
        case 6:
            value->setText(s.openP > 0.001f ? two(s.openP) : "");
            value->setTextColor(quote::trendColor(hubRef, s.openP, s.closeP));
            break;
        case 7:
            value->setText(two(s.closeP));
            value->setTextColor(quote::trendColor(hubRef, quote::Trend::Level));
            break;
        case 8:
            value->setText(traded ? two(s.nowP - s.closeP) : "");
            value->setTextColor(quote::trendColor(hubRef, s.nowP, s.closeP));
            break;
        case 9:
            value->setText(traded ? quote::format("%.2f%%", s.zaf) : "");
            value->setTextColor(quote::trendColor(hubRef, s.nowP, s.closeP));
            break;
        case 10:
            // Tests closeP as well, since it is the divisor here.
            value->setText(traded && s.closeP != 0 ? quote::format("%.2f%%", (s.maxP - s.minP) * 100 / s.closeP) : "");
            value->setTextColor(quote::trendColor(hubRef, quote::Trend::Level));
            break;
        case 11: value->setText(s.volume > 0 ? quote::format("%.0f", s.volume) : ""); break;
        case 12:
            // Amounts above 100000000 are shortened to fit: 250000000 reads "25000万", while
            // 90000000 is written out in full.
            value->setText(s.amount > 0.001f ? (s.amount > 100000000.0f ? quote::format("%.0f万", s.amount / 10000.0)
                                                                        : quote::format("%.0f", s.amount))
                                             : "");
            break;
        case 13:
            value->setText(s.maxP > 0.001f ? two(s.maxP) : "");
            value->setTextColor(quote::trendColor(hubRef, s.maxP, s.closeP));
            break;
        case 14:
            value->setText(s.minP > 0.001f ? two(s.minP) : "");
            value->setTextColor(quote::trendColor(hubRef, s.minP, s.closeP));
            break;
        default: break;
    }
}

// Moves the highlight to the tapped level and passes its price to the quick order. The activity
// call comes before the index check, so taps on index rows reach it too.
void DataHqComponent::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    auto hub = eGetData.lock();
    if (hub && hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
    if (!currInfo || currInfo->zsflag) return;
    const auto mark = [&](int row, bool on) {
        if (auto cell = table.cellForRow(ui::IndexPath{path.section, row}))
            if (auto* image = static_cast<ui::ImageView*>(cell->backgroundView.get())) image->setHighlighted(on);
    };
    // The old mark is cleared before the new one is set; in the reverse order, a second tap on the
    // same row would remove its highlight.
    if (selectIndex >= 0) mark(selectIndex, false);
    mark(path.row, true);
    selectIndex = path.row;
    const SinHqInfo& s = *currInfo;
    const bool ask = path.row < 5;
    const size_t i = static_cast<size_t>(ask ? 4 - path.row : path.row - 5);
    float p = quote::levelPrice(ask ? s.sellP : s.buyP, i);
    // An empty level falls back to the current price, and then to closeP: with a level price of 0,
    // nowP 0 and closeP 9.8, the order opens at 9.8.
    if (p < 0.01f) p = s.nowP;
    if (p < 0.01f) p = s.closeP;
    // The first argument tells the sides apart: 0 for a tapped sell level, 1 for a buy level.
    if (auto wt = myDelegate.lock()) wt->fastWT(ask ? 0 : 1, EGetData::trim(s.gpcode), p);
}

void DataHqComponent::drawRect(const cg::Rect& rect) {
    cg::Context* ctx = ui::currentContext();
    if (!ctx) return;
    ctx->setShouldAntialias(false);
    ctx->setStrokeColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_AXISCOLOR).cgColor());
    ctx->setFillColor(backgroundColor().cgColor());
    ctx->setLineWidth(0.6);
    // Both sides are tested, so the one-point shift applies in either orientation.
    const double x0 = (nscreenwidth == 1366 || nscreenheight == 1366) ? 1 : 0;
    const double H = rect.size.height;
    ctx->beginPath();
    ctx->moveTo(x0, 40);
    ctx->addLineTo(x0, H + 1);
    ctx->moveTo(x0, 40);
    ctx->addLineTo(197, 40);
    ctx->addLineTo(197, H + 1);
    ctx->strokePath();
    // An index has neither the split between sell and buy levels nor the grid, so the two inner
    // lines are left out.
    if (currInfo && currInfo->zsflag) return;
    const double under = myTableView->frame().size.height + 41;
    ctx->beginPath();
    ctx->moveTo(x0, under);
    ctx->addLineTo(197, under);
    // The table starts at 40 and five sell rows take 100, so this line falls just under the last
    // sell row.
    ctx->moveTo(x0, 141);
    ctx->addLineTo(197, 141);
    ctx->strokePath();
}
