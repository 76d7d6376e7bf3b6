/*
 * Shows a table whose title row and first column stay in place while the rest scrolls. At rest
 * vLeft scrolls vertically and holds both the first column and vRight, which scrolls sideways; the
 * titles of the moving columns sit outside, in vTopRight. When a sideways drag begins, the titles
 * go into vRight and vRight goes up into the grid, so titles and cells move as one; when it ends
 * they are put back. bscrollview marks that lifted arrangement. buildPanes must have run before
 * any method that moves or lays out panes.
 */
#include "Classes/Tools/FrozenPaneGrid.h"

#include <algorithm>

#include "Classes/Model/ModelBase.h"
#include "Classes/Tools/ScreenSession.h"

// ---- FrozenPaneScroller ----

void FrozenPaneScroller::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    auto owner = grid.lock();
    // The grid can hold the touch back from the scroll view by answering false; without a grid the
    // scroll view gets it as usual.
    if (!owner || owner->scrollerTouchesBegan(*this, touches, event)) ui::ScrollView::touchesBegan(touches, event);
}

void FrozenPaneScroller::touchesMoved(const ui::Touches& touches, const ui::Event& event) {
    if (auto owner = grid.lock()) owner->scrollerTouchesMoved(*this, touches);
    ui::ScrollView::touchesMoved(touches, event);
}

void FrozenPaneScroller::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    if (auto owner = grid.lock()) owner->scrollerTouchesEnded(*this);
    // A drag ends here; a tap goes no further than the grid's own tap handling.
    if (isDragging()) ui::ScrollView::touchesEnded(touches, event);
}

void FrozenPaneScroller::offsetChanged() {
    if (auto owner = grid.lock()) owner->scrollerMoved(*this);
}

// ---- FrozenPaneGrid ----

FrozenPaneGrid::FrozenPaneGrid(const Skin& skin, const cg::Rect& frame, std::weak_ptr<EGetData> hub)
    : ui::View(frame), eGetData(std::move(hub)), cellHeight(skin.rowHeight), m_skin(skin) {
    setClipsToBounds(true);
    setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::GridBackColor));
}

// Counts only columns with both a title and a width: 8 titles and 6 widths give 6, and no model
// gives 0.
size_t FrozenPaneGrid::columnCount() const {
    const FrozenPaneColumns* model = columns();
    return model ? std::min(model->titles.size(), model->columnWidth.size()) : 0;
}

int32_t FrozenPaneGrid::intWidth(size_t c) const {
    const FrozenPaneColumns* model = columns();
    return model && c < model->columnWidth.size() ? model::intValue(model->columnWidth[c]) : 0;
}

float FrozenPaneGrid::floatWidth(size_t c) const {
    const FrozenPaneColumns* model = columns();
    if (!model || c >= model->columnWidth.size()) return 0;
    return ns::Value(model->columnWidth[c]).floatValue();
}

// The x inside the right pane, which begins with column 1, so column 0's width is left out. With
// widths 60, 80, 70 and 90, column 3 starts at 80 + 70 = 150; columns 0 and 1 both give 0.
float FrozenPaneGrid::cellX(size_t c) const {
    float x = 0;
    for (size_t k = 1; k < c; ++k) x += floatWidth(k);
    return x;
}

// Sets the sizes the pane frames are made from, so it runs before any frame is computed. With W =
// 320, 20 rows of height 30 and widths 60, 80, 70 and 90: cellWidth 60, m_maxxoffset 240,
// contentHeight 600, contentWidth 320 + 240 = 560.
void FrozenPaneGrid::computeGeometry(double W) {
    cellHeight = m_skin.rowHeight;
    const FrozenPaneColumns* model = columns();
    cellWidth = model && !model->columnWidth.empty() ? intWidth(0) : 0;
    double sum = 0;
    const size_t n = model ? model->columnWidth.size() : 0;
    for (size_t c = 1; c < n; ++c) sum += intWidth(c);
    m_maxxoffset = sum;
    contentHeight = cellHeight * static_cast<double>(rowCount());
    contentWidth = (W > cellWidth ? W : sum) + sum;
}

// Frames are given for the resting arrangement, with vRight inside vLeft and vTopRight directly in
// the grid.
void FrozenPaneGrid::layoutPanes() {
    const double W = frame().width(), H = frame().height(), R = m_nrightoffset, h = m_skin.rowHeight;
    computeGeometry(W);
    const double right = W - cellWidth - R;
    vTopLeft->setFrame(cg::Rect(0, 0, cellWidth, h));
    vTopRight->setFrame(cg::Rect(cellWidth, 0, right, h));
    vLeft->setFrame(cg::Rect(0, h, W, H - h));
    vLeftContent->setFrame(cg::Rect(0, 0, cellWidth, contentHeight));
    // vRight is as tall as its content and so has nothing to scroll vertically; vLeft moves it up
    // and down along with the first column.
    vRight->setFrame(cg::Rect(cellWidth, 0, right, contentHeight));
    vRightContent->setFrame(cg::Rect(0, 0, right, contentHeight));
    vLeft->setContentSize(cg::Size{W, contentHeight});
    // Following the figures at computeGeometry, this is min(240, 560 - 60) = 240.
    vRight->setContentSize(cg::Size{std::min(m_maxxoffset, contentWidth - cellWidth), contentHeight});
    m_nrightwidth = right;
    for (ui::View* pane : {static_cast<ui::View*>(vTopLeft.get()), static_cast<ui::View*>(vTopRight.get()),
                           static_cast<ui::View*>(vLeftContent.get()), static_cast<ui::View*>(vRightContent.get())})
        pane->setNeedsDisplay();
}

void FrozenPaneGrid::buildPanes() {
    const double W = frame().width(), H = frame().height(), h = m_skin.rowHeight;
    computeGeometry(W);
    const ui::Color back = screen::color(eGetData, &tagEMBCLRCFG::GridBackColor);
    const ui::Color titleBack = screen::color(eGetData, &tagEMBCLRCFG::GridTitleBackColor);
    // Needs shared ownership, so buildPanes cannot be called from the constructor.
    auto self = std::static_pointer_cast<FrozenPaneGrid>(shared_from_this());
    auto pane = [&](const cg::Rect& r, const ui::Color& c) {
        auto p = ui::make<customgrid>(r, eGetData);
        p->setBackgroundColor(c);
        p->setOpaque(true);
        return p;
    };
    auto scroller = [&](const cg::Rect& r) {
        auto s = ui::make<FrozenPaneScroller>(m_skin.scrollerClass);
        s->setFrame(r);
        s->showsHorizontalScrollIndicator = false;
        s->setOpaque(true);
        s->setBackgroundColor(back);
        // The scroller's link back is weak; the grid owns the scrollers, and a strong link would
        // keep both alive for good.
        s->grid = self;
        return s;
    };
    const double right = W - cellWidth - m_nrightoffset;
    vTopLeft = pane(cg::Rect(0, 0, cellWidth, h), titleBack);
    vTopRight = pane(cg::Rect(cellWidth, 0, right, h), titleBack);
    vLeft = scroller(cg::Rect(0, h, W, H - h));
    vLeftContent = pane(cg::Rect(0, 0, m_skin.leftContentWidth > 0 ? m_skin.leftContentWidth : cellWidth,
                                 contentHeight), back);
    vRight = scroller(cg::Rect(cellWidth, 0, right, contentHeight));
    vRightContent = pane(cg::Rect(0, 0, right, contentHeight), back);
    // The aliasing constructor gives a delegate pointer that shares the grid's own ownership
    // count. vLeft gets no delegate here.
    vRight->scrollDelegate = std::shared_ptr<ui::ScrollViewDelegate>(self, static_cast<ui::ScrollViewDelegate*>(this));
    vRight->addSubview(vRightContent);
    vLeft->addSubview(vLeftContent);
    vLeft->addSubview(vRight);
    addSubview(vTopLeft);
    addSubview(vLeft);
    // Added after vLeft so that the titles lie above it.
    addSubview(vTopRight);
    vLeft->setContentSize(cg::Size{W, contentHeight});
    vRight->setContentSize(cg::Size{std::min(m_maxxoffset, contentWidth - cellWidth), contentHeight});
    m_nrightwidth = right;
}

// Null when no view carries the tag or the view is not a customlabel; callers have to check.
customlabel* FrozenPaneGrid::cellAt(int32_t row, size_t column) {
    return dynamic_cast<customlabel*>(viewWithTag(cellTag(row, column)));
}

std::shared_ptr<customlabel> FrozenPaneGrid::addCell(int32_t row, size_t column, const cg::Rect& frame) {
    auto cell = ui::make<customlabel>(frame, false, eGetData);
    cell->setTag(cellTag(row, column));
    // True for columns 0 and 1, the first column of each pane.
    cell->bfirstcol = column <= 1;
    (column == 0 ? vLeftContent : vRightContent)->addSubview(cell);
    return cell;
}

void FrozenPaneGrid::setRowLook(int32_t row, int look, bool opaque) {
    const FrozenPaneColumns* model = columns();
    if (!model) return;
    for (size_t c = 0; c < model->titles.size(); ++c) {
        // Cells not created are skipped, so a row may be partly or wholly absent.
        if (customlabel* cell = cellAt(row, c)) {
            cell->showbackgroundview(look);
            if (opaque) cell->setAlpha(1.0);
        }
    }
}

// Where the cells must start once vRight hangs at the grid's top: one title row down, less what
// vLeft has scrolled. A row height of 30 and an offset of 90 give -60, so the rows do not jump.
double FrozenPaneGrid::liftedContentY() const { return m_skin.rowHeight - vLeft->contentOffset().y; }

void FrozenPaneGrid::liftTitles(double contentY) {
    const double h = m_skin.rowHeight;
    const double width = vRight->contentSize().width;
    // The height ends where the cells end: 600 + 30 - 90 = 540, the same as -60 + 600.
    vRight->setFrame(cg::Rect(cellWidth, 0, vRight->frame().width(), contentHeight + h - vLeft->contentOffset().y));
    vRightContent->setFrame(cg::Rect(0, contentY, width, contentHeight));
    vTopRight->setFrame(cg::Rect(0, 0, width, h));
    // The bounds start at 0 because vRight's own offset now shifts the titles.
    vTopRight->setBounds(cg::Rect(0, 0, width, h));
    vRight->addSubview(vTopRight);
    addSubview(vRight);
    vTopRight->setNeedsDisplay();
    vRightContent->setNeedsDisplay();
}

void FrozenPaneGrid::restoreTitles() {
    const double h = m_skin.rowHeight;
    vTopRight->setFrame(cg::Rect(cellWidth, 0, m_nrightwidth, h));
    // Outside vRight the titles no longer follow its offset, so the bounds take it over: at an
    // offset of 120 the title starting at x = 120 stands at the left edge, above its cells.
    vTopRight->setBounds(cg::Rect(vRight->contentOffset().x, 0, m_nrightwidth, h));
    // Without clipping, titles shifted to the left would be drawn over the fixed first column.
    vTopRight->setClipsToBounds(true);
    addSubview(vTopRight);
    vRightContent->setFrame(cg::Rect(0, 0, vRight->contentSize().width, contentHeight));
    vRight->setFrame(
        cg::Rect(cellWidth, 0, frame().width() - cellWidth - m_nrightoffset, vLeft->contentSize().height));
    vLeft->addSubview(vRight);
    vTopRight->setNeedsDisplay();
    vRightContent->setNeedsDisplay();
}

void FrozenPaneGrid::scrollHome() {
    // The panes go back to rest before the offsets are cleared.
    if (bscrollview) {
        restoreTitles();
        bscrollview = false;
    }
    vRight->setContentOffset(cg::Point{0, 0}, false);
    vLeft->setContentOffset(cg::Point{0, 0}, false);
    vTopRight->setFrame(cg::Rect(cellWidth, 0, m_nrightwidth, m_skin.rowHeight));
    // restoreTitles may have used the old offset, so the title bounds are set again now that it is
    // 0.
    vTopRight->setBounds(cg::Rect(vRight->contentOffset().x, 0, m_nrightwidth, m_skin.rowHeight));
    vTopRight->setClipsToBounds(true);
}

void FrozenPaneGrid::removeCells(ui::View& pane) {
    // Last first: each removal then takes the pane's last entry, not one from the front of a
    // list of thousands.
    const std::vector<ui::ViewRef> cells = pane.subviews();
    // Walks a copy of the list, since each removal changes the pane's own.
    for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) (*cell)->removeFromSuperview();
    pane.setNeedsDisplay();
}

void FrozenPaneGrid::willBeginDragging(ui::ScrollView& s) {
    // Only a drag of the sideways scroller lifts the titles.
    if (&s != vRight.get()) return;
    bscrollview = true;
    liftTitles(liftedContentY());
}

void FrozenPaneGrid::didEndDragging(ui::ScrollView& s, bool willDecelerate) {
    if (&s == vRight.get() && bscrollview) {
        cg::Rect r = vRightContent->frame();
        // Places the cells by vLeft's offset as it is now, which may differ from the one at the
        // start of the drag.
        r.origin.y = liftedContentY();
        vRightContent->setFrame(r);
    }
    // With no deceleration to follow, the closing steps are run directly.
    if (!willDecelerate) didEndDecelerating(s);
}

void FrozenPaneGrid::didEndDecelerating(ui::ScrollView& s) {
    // Read before the flag is cleared, because it decides whether the titles go back; for vRight,
    // scrollEnded then runs with the panes at rest.
    const bool lifted = bscrollview && &s == vRight.get();
    bscrollview = false;
    if (lifted) restoreTitles();
    scrollEnded(s);
}
