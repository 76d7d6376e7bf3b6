/*
 * Draws a row of the narrow quote lists and holds the data for their header. The host sets the
 * row's index, labels and quote, and layoutSubviews then does the rest: it places the labels,
 * shows or hides them for edit mode and writes texts and colours from rowData. A quote changed
 * later therefore appears at the next layout. The highlight is kept apart in m_bhihlight, and
 * clearing it repaints the stripe from m_nindex, so the index has to be right before that. In edit
 * mode a tap on the arrow goes through clickBtn to the watch list's host.
 */
#include "Classes/Quote/Lists/GridTableViewCell.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"

namespace {

// Both sets below are filled by position, so the order of these members must stay as it is.
struct Frames {
    cg::Rect name, code, price, change, percent;
};
const Frames kNormal{{2, 0, 120, 24}, {2, 19, 120, 16}, {125, 4, 70, 32}, {195, 4, 60, 32}, {253, 4, 68, 32}};
// The percent frame lies over the change frame here. That does not show, because layoutSubviews
// hides the percent label while editing.
const Frames kEditing{{10, 0, 120, 24}, {10, 19, 120, 16}, {135, 4, 70, 32}, {205, 4, 60, 32}, {203, 4, 58, 32}};
// The move-to-top button in edit mode: its picture's width, and the gap it keeps to the 删除
// confirmation's place.
constexpr double kTopSize = 32, kTopGap = 4;

// A price by its decimals; an unknown count of decimals shows nothing.
std::string priceText(float v, int32_t dataPre) {
    static constexpr const char* kFormats[] = {"%.0f", "%.1f", "%.2f", "%.3f"};
    // The check also keeps the index inside kFormats. gridcell::price differs: it falls back to
    // three decimals for an unknown count.
    if (dataPre < 0 || dataPre > 3) return "";
    char text[48];
    std::snprintf(text, sizeof text, kFormats[dataPre], static_cast<double>(v));
    return text;
}

}  // namespace

// No labels exist yet: addLabel needs shared_from_this, which does not work inside a constructor.
// The background view is created here because paintRow uses it without a check.
GridTableViewCell::GridTableViewCell(std::string reuseIdentifier, int32_t rowNum, std::weak_ptr<EGetData> hub,
                                     bool editflag)
    : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)), eGetData(std::move(hub)) {
    backgroundView = ui::make<ui::View>();
    if (!editflag) paintRow(rowNum);
}

void GridTableViewCell::paintRow(int32_t index) {
    // Rows count from 0 while the colours count from 1, so row 0 takes the odd colour and row 1
    // the even one.
    backgroundView->setBackgroundColor(
        screen::color(eGetData, index % 2 ? &tagEMBCLRCFG::SORT_EVENCOLOR : &tagEMBCLRCFG::SORT_ODDCOLOR));
}

void GridTableViewCell::addLabel() {
    // Labels start with an empty frame, and layoutSubviews places them. A null colour means white
    // until the quote's colour is set there. The highlighted colour equals the normal one, so a
    // highlight leaves the text colour alone.
    auto label = [&](int tag, ui::TextAlignment align, ui::Font font, _COLORREF tagEMBCLRCFG::*colour) {
        auto l = ui::make<ui::Label>(cg::Rect());
        l->setTag(tag);
        l->setTextAlignment(align);
        l->setFont(font);
        l->setBackgroundColor(ui::Color::clear());
        const ui::Color c = colour ? screen::color(eGetData, colour) : ui::Color::white();
        l->setTextColor(c);
        l->setHighlightedTextColor(c);
        contentView()->addSubview(l);
        return l;
    };
    const auto bold = ui::Font::boldSystemFont(15);
    nameLabel = label(NameTag, ui::TextAlignment::Left, bold, &tagEMBCLRCFG::SORT_NAME_COLOR);
    codeLabel = label(CodeTag, ui::TextAlignment::Left, ui::Font::systemFont(12), &tagEMBCLRCFG::SORT_CODE_COLOR);
    codeLabel->setMinimumFontSize(7);
    codeLabel->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    nowPriceLabel = label(PriceTag, ui::TextAlignment::Right, bold, nullptr);
    zhangfuLabel = label(PercentTag, ui::TextAlignment::Right, bold, nullptr);
    zhangdieLabel = label(ChangeTag, ui::TextAlignment::Right, bold, nullptr);
    topbut = ui::Button::withType(ui::Button::Type::Custom);
    topbut->setImage(QorNSExtendedData::QorimageNamed("topzxg.png"));
    topbut->setTag(TopTag);
    // The cell owns the button and the button owns this action, so a strong reference would keep
    // the cell alive for ever.
    std::weak_ptr<GridTableViewCell> weak = std::static_pointer_cast<GridTableViewCell>(shared_from_this());
    topbut->addTarget(ns::Action("clickBtn", [weak](const ns::Value&) {
                          if (auto self = weak.lock()) self->clickBtn();
                      }),
                      ui::TouchUpInside);
    contentView()->addSubview(topbut);
}

// Inner loop repeats per tag, so labels added twice under one tag all go. The members still point
// to the removed views until addLabel replaces them.
void GridTableViewCell::clearLabel() {
    for (int tag = NameTag; tag <= TopTag; ++tag)
        while (ui::ViewRef v = contentView()->viewWithTagRef(tag)) {
            // A search by tag can return the view it starts from; without this stop the loop would
            // then remove the content view or never end.
            if (v.get() == contentView().get()) break;
            v->removeFromSuperview();
        }
}

void GridTableViewCell::setTheHighLight() {
    m_bhihlight = true;
    backgroundView->setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::SORT_SELCOLOR));
    if (nameLabel) nameLabel->setHighlighted(true);
    if (codeLabel) codeLabel->setHighlighted(true);
}

void GridTableViewCell::highlightRow(ui::TableView& table, int32_t row, bool on) {
    // A row scrolled out of sight has no cell, and then nothing is done; the host's table has to
    // mark it when the cell is built.
    auto cell = std::dynamic_pointer_cast<GridTableViewCell>(table.cellForRow({0, row}));
    if (!cell) return;
    cell->setHighlighted(on, false);
    if (on)
        cell->setTheHighLight();
    else
        cell->resetHightLight();
}

void GridTableViewCell::resetHightLight() {
    m_bhihlight = false;
    paintRow(m_nindex);
    if (nameLabel) nameLabel->setHighlighted(false);
    if (codeLabel) codeLabel->setHighlighted(false);
}

void GridTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    setBackgroundColor(ui::Color::clear());
    if (!nameLabel) return;
    const bool editing = isEditing();
    const Frames& f = editing ? kEditing : kNormal;
    nameLabel->setFrame(f.name);
    codeLabel->setFrame(f.code);
    nowPriceLabel->setFrame(f.price);
    zhangdieLabel->setFrame(f.change);
    zhangfuLabel->setFrame(f.percent);
    if (editing) {
        // The row's 删除 confirmation opens over the right end of the content: the arrow stands
        // clear of it, so a click meant for one never reaches the other.
        const double end = contentView()->bounds().width() - ui::TableViewCell::kConfirmationWidth - kTopGap;
        // The button's right edge stays kTopGap short of the confirmation. In a very narrow cell
        // it stops at the name's left edge instead of sliding out of the row.
        topbut->setFrame(cg::Rect(std::max(f.name.minX(), end - kTopSize), 4, kTopSize, 32));
    } else {
        topbut->setFrame(f.price);
    }
    if (!editing) {
        for (ui::View* v : {static_cast<ui::View*>(nowPriceLabel.get()), static_cast<ui::View*>(zhangdieLabel.get()),
                            static_cast<ui::View*>(zhangfuLabel.get())})
            v->setAlpha(1);
        topbut->setAlpha(0);
        backgroundView->setAlpha(1);
    } else {
        // A row highlighted before editing began loses its highlight here.
        if (m_bhihlight) resetHightLight();
        zhangfuLabel->setAlpha(0);
        auto host = m_zxgdelegate.lock();
        const bool moving = host && host->IsEditMode();
        nowPriceLabel->setAlpha(moving ? 0 : 1);
        zhangdieLabel->setAlpha(moving ? 0 : 1);
        // The first row is already at the top, so it gets no arrow. clickBtn applies the same
        // rule.
        topbut->setAlpha(moving && m_nindex != 0 ? 1 : 0);
        backgroundView->setAlpha(0);
    }
    // Without a quote the frames and visibility are still set, but the texts stay as they were.
    if (!rowData) return;
    const SinHqInfo& q = *rowData;
    codeLabel->setText(q.gpcode.value_or(""));
    nameLabel->setText(q.gpname.value_or(""));
    const bool noPrice = q.nowP <= 0.001f;
    auto c = [&](_COLORREF tagEMBCLRCFG::*e) { return screen::color(eGetData, e); };
    const ui::Color level = c(&tagEMBCLRCFG::HQ_LEVELCOLOR2), up = c(&tagEMBCLRCFG::HQ_KPCOLOR),
                    down = c(&tagEMBCLRCFG::HQ_KNCOLOR3);
    // With a close of 10.00, a price of 10.50 is up and 9.90 is down; no price counts as level.
    // The other two labels go by the sign of zad instead.
    const ui::Color priceColour = noPrice || q.nowP == q.closeP ? level : q.nowP > q.closeP ? up : down;
    const ui::Color changeColour = q.zad > 0 ? up : q.zad < 0 ? down : level;
    nowPriceLabel->setTextColor(priceColour);
    nowPriceLabel->setHighlightedTextColor(priceColour);
    for (ui::Label* l : {zhangdieLabel.get(), zhangfuLabel.get()}) {
        l->setTextColor(changeColour);
        l->setHighlightedTextColor(changeColour);
    }
    if (noPrice) {
        for (ui::Label* l : {nowPriceLabel.get(), zhangfuLabel.get(), zhangdieLabel.get()}) l->setText("－");
        return;
    }
    nowPriceLabel->setText(priceText(q.nowP, q.dataPre));
    char percent[48];
    std::snprintf(percent, sizeof percent, "%.2f%%", static_cast<double>(q.zaf));
    zhangfuLabel->setText(percent);
    zhangdieLabel->setText(priceText(q.zad, q.dataPre));
}

void GridTableViewCell::clickBtn() {
    if (!isEditing() || m_nindex == 0) return;
    if (auto host = m_zxgdelegate.lock()) host->MoveTop(m_nindex);
}

// The arrow's x is the title's x plus its narrowed width: 125 + 60 = 185 and 195 + 50 = 245. The
// third title keeps its width, and its arrow stands inside its frame at 307.
const std::array<GridHeaderColumn, 3> kGridHeaderColumns{{
    {120, 200, 6, {125, 0, 70, 40}, 60, 185},
    {200, 260, 12, {195, 0, 60, 40}, 50, 245},
    {260, 320, 14, {255, 0, 68, 40}, 0, 307},
}};

std::shared_ptr<ui::Label> gridHeaderTitle(const EGetData* hub, const char* text, const cg::Rect& frame,
                                           ui::TextAlignment alignment) {
    auto l = ui::make<ui::Label>(frame);
    l->setText(text);
    l->setTextAlignment(alignment);
    l->setFont(ui::Font::boldSystemFont(15));
    l->setBackgroundColor(screen::color(hub, &tagEMBCLRCFG::SORT_TITLE_BACKCOLOR));
    l->setTextColor(screen::color(hub, &tagEMBCLRCFG::SORT_TITLE_TXTCOLOR));
    return l;
}

const GridHeaderColumn* gridHeaderColumn(int32_t coltype) {
    // The result points into the constant table, so it stays valid and must not be freed. Type 14
    // finds the third entry; type 9 finds none.
    for (const GridHeaderColumn& c : kGridHeaderColumns)
        if (c.coltype == coltype) return &c;
    return nullptr;
}
