/*
 * Shows a trade answer as label cells bound to the rows around the vertical offset. A fill freezes
 * colours and column places in m_style and resets m_looks, one look per row; showRows then works
 * out the range of rows that need cells and bindRow writes data, style and look into them.
 * Scrolling and re-layout run showRows again without a new fill. Taps and batch marks go through
 * setLook, which changes the stored look and the cells together, so a row scrolled away comes back
 * with the look it had.
 */
#include "Classes/Trade/Queries/WTInfoComponent.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Classes/Model/ModelBase.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Event.h"

namespace {

// The answers colour a row black where it carries no sign (no profit or loss, no side), which was
// made for light grids: on a dark row it would be unreadable, and the row takes the level colour.
ui::Color rowText(const std::optional<ui::Color>& colour, const ui::Color& back, const ui::Color& level) {
    if (!colour) return level;
    if (*colour == ui::Color::black() && screen::textOn(back) == ui::Color::white()) return level;
    return *colour;
}

// The engine gets the same kRowHeight that the row arithmetic below divides and multiplies by; the
// two must stay equal or touches and cells land on different rows.
constexpr FrozenPaneGrid::Skin kTradeSkin{"WTInfoScrollView", WTInfoComponent::kRowHeight, 0};

}  // namespace

WTInfoComponent::WTInfoComponent(const cg::Rect& frame, std::shared_ptr<WTInfoComponentDataSource> model,
                                 std::weak_ptr<EGetData> hub)
    : FrozenPaneGrid(kTradeSkin, frame, std::move(hub)), dataSource(std::move(model)) {}

std::shared_ptr<WTInfoComponent> WTInfoComponent::make(const cg::Rect& frame,
                                                       std::shared_ptr<WTInfoComponentDataSource> model,
                                                       double rightOffset, std::weak_ptr<EGetData> hub) {
    auto grid = std::make_shared<WTInfoComponent>(frame, std::move(model), std::move(hub));
    // The margin goes in before the panes are laid out, the same order as in ReLayoutSubView;
    // fillData later subtracts it from the width.
    grid->m_nrightoffset = rightOffset;
    grid->buildPanes();
    grid->layoutPanes();
    return grid;
}

// Ends with showRows because a new height can bring other rows into view. Rows that keep their
// cells are not bound again, so the column places stay those of the last fill until fillData runs.
void WTInfoComponent::ReLayoutSubView(const cg::Rect& frame, double rightOffset) {
    m_nrightoffset = rightOffset;
    ui::View::setFrame(frame);
    layoutPanes();
    showRows();
}

// Labels are added without taking earlier ones away, so a second call without clearLabel would
// stack two headers on top of each other.
void WTInfoComponent::fillTitleEx(const ui::Color& background) {
    if (!dataSource || dataSource->titles.empty()) return;
    const size_t n = columnCount();
    const ui::Color text = screen::color(eGetData, &tagEMBCLRCFG::GridTitleTextColor);
    for (size_t c = 0; c < n; ++c) {
        auto label = ui::make<customlabel>(cg::Rect(cellX(c), 0, floatWidth(c), kRowHeight), true, eGetData);
        label->textLabel->setFont(ui::Font::boldSystemFont(15));
        label->textLabel->setTextAlignment(ui::TextAlignment::Right);
        label->textLabel->setText(dataSource->titles[c]);
        label->textLabel->setTextColor(text);
        label->setBackgroundColor(background);
        // True for columns 0 and 1: the frozen one and the first of the scrolling header.
        label->bfirstcol = c <= 1;
        (c == 0 ? vTopLeft : vTopRight)->addSubview(label);
    }
    vTopLeft->setNeedsDisplay();
    vTopRight->setNeedsDisplay();
}

void WTInfoComponent::fillTitle() { fillTitleEx(screen::color(eGetData, &tagEMBCLRCFG::GridTitleBackColor)); }

void WTInfoComponent::fillData() {
    if (!dataSource) return;
    // The geometry of the current width; m_maxxoffset stays the last layout's, and vLeft with its
    // content height is left as it is.
    const double keepMax = m_maxxoffset, W = bounds().width();
    computeGeometry(W);
    m_maxxoffset = keepMax;
    // The width left for the scrolling columns: a grid 320 wide with a frozen column of 80 and a
    // margin of 10 leaves 230.
    const double right = W - cellWidth - m_nrightoffset;
    vLeftContent->setFrame(cg::Rect(0, 0, cellWidth, contentHeight));
    vRightContent->setFrame(cg::Rect(0, 0, right, contentHeight));
    vRight->setFrame(cg::Rect(cellWidth, 0, right, contentHeight));
    vRight->setContentSize(cg::Size{std::min(m_maxxoffset, contentWidth - cellWidth), contentHeight});

    const auto& colours = screen::colorSet(eGetData);
    m_style.odd = EGetData::GetUIColor(colours.GridoddBackColor);
    m_style.even = EGetData::GetUIColor(colours.GridevenBackColor);
    m_style.level = EGetData::GetUIColor(colours.Grid_Level_Color);
    m_style.selected = EGetData::GetUIColor(colours.GridSelectTextColor);
    // filledRows answers 0 while this is 0, so scrolling or a re-layout before the first fill
    // binds nothing.
    m_style.titles = dataSource->titles.size();
    // Each column's place and width once per fill: the widths are texts.
    const size_t widths = dataSource->columnWidth.size();
    m_style.xs.resize(widths);
    m_style.ws.resize(widths);
    for (size_t c = 0; c < widths; ++c) {
        m_style.xs[c] = cellX(c);
        m_style.ws[c] = floatWidth(c);
    }
    // Marks from a batch operation end here too: every row starts as Normal and the first becomes
    // the selected one. With no rows selectedIndex keeps its old value, for which getSelectedInfo
    // answers null.
    m_looks.assign(dataSource->data.size(), customlabel::Normal);
    if (!dataSource->data.empty()) {
        selectedIndex = 0;
        m_looks[0] = customlabel::Selected;
    }
    // Every row in view is bound afresh: the rows may hold other values than at the last fill.
    for (ShownRow& shown : m_shown) shown.row = -1;
    showRows();
    vLeftContent->setNeedsDisplay();
    vRightContent->setNeedsDisplay();
}

// With m_looks empty filledRows is 0, so a re-layout between this and the next fill leaves the
// grid without cells instead of binding rows from stale looks.
void WTInfoComponent::clearcontents() {
    dropShownRows();
    m_looks.clear();
    removeCells(*vLeftContent);
    removeCells(*vRightContent);
}

// Scrolling home comes first since it can reach showRows through scrollerMoved; the clearing after
// it also removes cells bound on the way.
void WTInfoComponent::clearLabel() {
    scrollHome();
    clearcontents();
    removeCells(*vTopLeft);
    removeCells(*vTopRight);
}

// Sideways movement needs no work: a bound row already has the cells of all its columns, in view
// or not.
void WTInfoComponent::scrollerMoved(FrozenPaneScroller& s) {
    if (&s == vLeft.get()) showRows();
}

// The user view may replace the data between fills, so the smaller count wins and indexes stay
// valid in both vectors: 50 looks over 20 new rows give 20.
size_t WTInfoComponent::filledRows() const {
    return dataSource && m_style.titles > 0 ? std::min(m_looks.size(), dataSource->data.size()) : 0;
}

void WTInfoComponent::showRows() {
    const size_t rows = filledRows();
    if (rows == 0 || !vLeft) {
        dropShownRows();
        return;
    }
    // A few rows beyond each edge, so a row half in view and its neighbours have their cells.
    constexpr double kSpare = 2;
    // With the offset at 310 and a height of 310, rows 10 to 19 are in view; first is 8 and last
    // 22, so rows 8 to 21 get cells.
    const double top = vLeft->contentOffset().y, height = vLeft->bounds().height();
    const double first = std::max(0.0, std::floor(top / kRowHeight) - kSpare);
    const double last = std::min(static_cast<double>(rows), std::ceil((top + height) / kRowHeight) + kSpare);
    // Both ends are clamped because the offset can lie outside the rows: scrolled to row 100 with
    // only 20 left, from and to are both 20. Keeping to at or above from also keeps the size of
    // kept from going negative.
    const auto from = static_cast<int32_t>(std::min(first, static_cast<double>(rows)));
    const auto to = std::max(from, static_cast<int32_t>(last));
    // Rows that stay keep their cells; the others' cells go to the rows coming into view.
    std::vector<bool> kept(static_cast<size_t>(to - from), false);
    // Holds indexes, not references, since emplace_back below may move the elements of m_shown.
    std::vector<size_t> free;
    for (size_t i = 0; i < m_shown.size(); ++i) {
        const int32_t row = m_shown[i].row;
        // A row of -1 fails this test, which is how fillData forces a fresh binding while reusing
        // the cells.
        if (row >= from && row < to) kept[static_cast<size_t>(row - from)] = true;
        else free.push_back(i);
    }
    for (int32_t row = from; row < to; ++row) {
        if (kept[static_cast<size_t>(row - from)]) continue;
        if (free.empty()) {
            m_shown.emplace_back();
            free.push_back(m_shown.size() - 1);
        }
        bindRow(m_shown[free.back()], row);
        free.pop_back();
    }
    // Fewer rows in view than before: the spare rows' cells go.
    std::sort(free.begin(), free.end());
    for (auto i = free.rbegin(); i != free.rend(); ++i) {
        for (auto& cell : m_shown[*i].cells) cell->removeFromSuperview();
        m_shown.erase(m_shown.begin() + static_cast<std::ptrdiff_t>(*i));
    }
}

void WTInfoComponent::bindRow(ShownRow& shown, int32_t row) {
    const WTInfoRow& data = dataSource->data[static_cast<size_t>(row)];
    // The trailing colour counts as an element: three values and a colour under six titles give
    // four cells, the fourth with empty text.
    const size_t n = std::min({m_style.titles, m_style.xs.size(), data.size()});
    while (shown.cells.size() > n) {
        shown.cells.back()->removeFromSuperview();
        shown.cells.pop_back();
    }
    const ui::Font font = ui::Font::boldSystemFont(15);
    for (size_t c = 0; c < n; ++c) {
        const cg::Rect frame(m_style.xs[c], kRowHeight * row, m_style.ws[c], kRowHeight);
        // Font, alignment and highlight colour are set once, when the cell is made; whatever
        // depends on the row is written below on every binding, or a reused cell would show its
        // former row.
        if (c == shown.cells.size()) {
            auto cell = addCell(row, c, frame);
            cell->textLabel->setFont(font);
            cell->textLabel->setTextAlignment(ui::TextAlignment::Right);
            cell->textLabel->setHighlightedTextColor(m_style.selected);
            shown.cells.push_back(std::move(cell));
        } else {
            shown.cells[c]->setTag(cellTag(row, c));
            shown.cells[c]->setFrame(frame);
        }
        customlabel& cell = *shown.cells[c];
        // Rows count from 0 here, so the first row takes the odd colour.
        cell.setBackgroundColor(row % 2 == 0 ? m_style.odd : m_style.even);
        cell.textLabel->setTextColor(rowText(data.colour, row % 2 == 0 ? m_style.odd : m_style.even, m_style.level));
        cell.textLabel->setText(c < data.values.size() && data.values[c] ? *data.values[c] : std::string());
        cell.showbackgroundview(m_looks[static_cast<size_t>(row)]);
    }
    shown.row = row;
}

void WTInfoComponent::dropShownRows() {
    for (ShownRow& shown : m_shown)
        for (auto& cell : shown.cells) cell->removeFromSuperview();
    // Emptying the list alone would leave the labels in the panes, which is why each is removed
    // from its superview first.
    m_shown.clear();
}

void WTInfoComponent::setLook(int32_t row, int look, bool opaque) {
    if (row >= 0 && static_cast<size_t>(row) < m_looks.size()) m_looks[static_cast<size_t>(row)] = static_cast<uint8_t>(look);
    for (ShownRow& shown : m_shown) {
        if (shown.row != row) continue;
        for (auto& cell : shown.cells) {
            cell->showbackgroundview(look);
            if (opaque) cell->setAlpha(1.0);
        }
    }
}

// The pointer leads into dataSource->data and must not be kept across a change of that vector.
const WTInfoRow* WTInfoComponent::getSelectedInfo(int32_t row) const {
    if (row < 0 || row >= GetCount()) return nullptr;
    return &dataSource->data[static_cast<size_t>(row)];
}

void WTInfoComponent::mark(int32_t row, int look) {
    if (row < 0 || row >= GetCount() || titleCount() == 0) return;
    setLook(row, look);
}

// Counts rows whose value at bsflagindex equals the flag: "0", "1", "0" give 2 for flag 0 and 1
// for flag 1. Rows too short for the column are skipped, while an element that is no text reads as
// 0.
int32_t WTInfoComponent::countFlag(int32_t flag) const {
    int32_t n = 0;
    if (bsflagindex < 0) return 0;
    const auto at = static_cast<size_t>(bsflagindex);
    for (int32_t r = 0; r < GetCount(); ++r) {
        const WTInfoRow& row = dataSource->data[static_cast<size_t>(r)];
        if (row.size() <= at) continue;
        const int32_t value = at < row.values.size() && row.values[at] ? model::intValue(*row.values[at]) : 0;
        if (value == flag) ++n;
    }
    return n;
}

bool WTInfoComponent::scrollerTouchesBegan(FrozenPaneScroller& s, const ui::Touches& touches, const ui::Event& event) {
    auto touch = ui::anyObject(touches);
    const ui::View* container = superview();
    const bool faded = alpha() < 1 || (container && container->alpha() < 1);
    if (touch && !faded) {
        // A touch at 70 points falls in row 2, as 70 / 31 is 2.26 and the fraction is cut off.
        const auto row = static_cast<int32_t>(touch->locationInView(&s).y / kRowHeight);
        const bool inRows = row >= 0 && row < GetCount();
        if (touch->tapCount() == 1) {
            // A tap below the last row also ends the selection: setLook finds no such row, the
            // delegate hears no oneClick, and selectedIndex lies past the data.
            selectedIndex = row;
            ui::View::animate(0.3, [&] {
                std::fill(m_looks.begin(), m_looks.end(), customlabel::Normal);
                for (ShownRow& shown : m_shown)
                    for (auto& cell : shown.cells) cell->showbackgroundview(customlabel::Normal);
                setLook(row, customlabel::Selected, true);
            });
            if (inRows)
                if (auto d = theDelegate.lock()) d->oneClick(*this, dataSource->data[static_cast<size_t>(row)]);
        } else if (touch->tapCount() == 2) {
            // The first tap of the pair normally arrived with a tapCount of 1, so oneClick has run
            // before wtCancel does.
            selectedIndex = row;
            if (inRows)
                if (auto d = theDelegate.lock()) d->wtCancel(*this, dataSource->data[static_cast<size_t>(row)]);
        }
    }
    if (auto d = theDelegate.lock()) d->gridTouchesBegan(touches, event);
    return true;
}
