/*
 * Draws one page of model rows as label cells across the four panes of a frozen-pane grid, and
 * turns touches and scrolls into delegate calls. fill reads the model afresh each time it runs, so
 * new rows go into the data source first and the grid is filled afterwards. Touches on the body
 * set selectedIndex or leave Up and Down flags on the scrollers, and content travel sets the
 * grid's own flag; scrollEnded then turns those flags into at most one page request. The sort
 * column lives in nlastsortcol, which header taps, automovetitle and fill share to decide which
 * title is narrowed.
 */
#include "Classes/Quote/Lists/DataGridComponent.h"

#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Tools/ScreenSession.h"

namespace {

constexpr FrozenPaneGrid::Skin kQuoteSkin{"DataGridScrollView", DataGridComponent::kRowHeight, 60};

}  // namespace

DataGridComponent::DataGridComponent(const cg::Rect& frame, std::shared_ptr<DataGridComponentDataSource> model,
                                     std::weak_ptr<EGetData> hub)
    : FrozenPaneGrid(kQuoteSkin, frame, std::move(hub)), dataSource(std::move(model)) {}

std::shared_ptr<DataGridComponent> DataGridComponent::make(const cg::Rect& frame,
                                                           std::shared_ptr<DataGridComponentDataSource> model,
                                                           double rightOffset, std::weak_ptr<EGetData> hub) {
    auto grid = std::make_shared<DataGridComponent>(frame, std::move(model), std::move(hub));
    // The panes are laid out without the right offset; it counts from the next relayout or fill.
    grid->buildPanes();
    // The aliasing constructor shares the grid's own reference count while pointing at its
    // delegate base, so no second owner arises. This is why the grid has to be in a shared_ptr
    // before the delegate is set.
    grid->vLeft->scrollDelegate =
        std::shared_ptr<ui::ScrollViewDelegate>(grid, static_cast<ui::ScrollViewDelegate*>(grid.get()));
    grid->m_nrightoffset = rightOffset;
    grid->m_nrightwidth = 0;
    grid->fillTitle();
    return grid;
}

void DataGridComponent::setFrame(const cg::Rect& frame, bool vadFlag, int32_t vadNum) {
    (void)vadFlag;
    (void)vadNum;
    ui::View::setFrame(frame);
    layoutPanes();
}

// Column 0 sits in the left header pane and the rest in the right one, so column 3 is looked up as
// tag 303 in vTopRight. The result is null when the pane has no customlabel under that tag, and
// callers test for it.
customlabel* DataGridComponent::titleLabel(size_t column) {
    ui::View& pane = column == 0 ? *vTopLeft : *vTopRight;
    return dynamic_cast<customlabel*>(pane.viewWithTag(kTitleTag + static_cast<int>(column)));
}

// Adds a new label for each column under its fixed tag and removes none, so it belongs to
// construction. The model's titles must be filled in for every column by then, since they are read
// by index.
void DataGridComponent::fillTitle() {
    const size_t n = columnCount();
    for (size_t c = 0; c < n; ++c) {
        const float x = c == 0 ? 0 : cellX(c);
        auto label = ui::make<customlabel>(cg::Rect(x, 8, floatWidth(c), kRowHeight), true, eGetData);
        label->textLabel->setFont(ui::Font::boldSystemFont(15));
        label->textLabel->setText(dataSource->titles[c]);
        label->setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::GridTitleBackColor));
        label->textLabel->setBackgroundColor(ui::Color::clear());
        label->textLabel->setTextColor(screen::color(eGetData, &tagEMBCLRCFG::GridTitleTextColor));
        label->textLabel->setTextAlignment(c == 0 ? ui::TextAlignment::Left : ui::TextAlignment::Right);
        label->setTag(kTitleTag + static_cast<int>(c));
        // Columns 0 and 1 both count as first, because each is the leftmost column of its own
        // pane.
        label->bfirstcol = c <= 1;
        (c == 0 ? vTopLeft : vTopRight)->addSubview(label);
    }
    vTopLeft->setNeedsDisplay();
    vTopRight->setNeedsDisplay();
}

// The filler is recognised by the flag fill puts on its column 0 cell. A row without a cell is not
// a filler.
bool DataGridComponent::isFillerRow(int32_t row) {
    customlabel* first = cellAt(row, 0);
    return first && first->bhidebackflag;
}

// The table gives the text and colour source for each column by position. Columns at or beyond
// tableSize still get a cell, with its background but no text, so a model may have more columns
// than the table.
void DataGridComponent::fill(const gridcell::Column* table, size_t tableSize, bool sector) {
    if (!dataSource) return;
    const double W = bounds().width(), R = m_nrightoffset;
    contentWidth = 0;
    computeGeometry(W);
    // The right pane gets what the name column and the right offset leave: a width of 320 with
    // cellWidth 100 and an offset of 20 gives 200.
    const double right = W - cellWidth - R;
    vLeftContent->setFrame(cg::Rect(0, 0, cellWidth, contentHeight));
    vTopRight->setFrame(cg::Rect(cellWidth, 0, right, kRowHeight));
    vRightContent->setFrame(cg::Rect(0, 0, right, contentHeight));
    // The right scroller is as tall as its content, here and in its content size below, so it has
    // only a horizontal range. Vertical travel belongs to vLeft.
    vRight->setFrame(cg::Rect(cellWidth, 0, right, contentHeight));
    // One point more than the frame: every vertical drag of the body is a pull that bounces back.
    vLeft->setContentSize(cg::Size{W, vLeft->frame().height() + 1});
    vRight->setContentSize(cg::Size{std::min(m_maxxoffset, contentWidth - cellWidth), contentHeight});

    const auto& colours = screen::colorSet(eGetData);
    auto colour = [&](gridcell::ColorEntry e) { return EGetData::GetUIColor(colours.*e); };
    const ui::Color odd = colour(&tagEMBCLRCFG::GridoddBackColor), even = colour(&tagEMBCLRCFG::GridevenBackColor);
    const size_t n = columnCount();
    // With m_bspecflag set, the value columns move left by the name column's width, less 12 points
    // in the sector list. A cellWidth of 100 gives a shift of 100, or 88 for sectors; column 0
    // stays put.
    const double shift = m_bspecflag ? (sector ? cellWidth - 12 : cellWidth) : 0;
    const auto rows = static_cast<int32_t>(dataSource->data.size());
    for (int32_t r = 0; r < rows; ++r) {
        const SinHqInfo& info = *dataSource->data[static_cast<size_t>(r)];
        for (size_t c = 0; c < n; ++c) {
            const double x = cellX(c) - (c >= 1 ? shift : 0);
            auto cell = addCell(r, c, cg::Rect(x, kRowHeight * r, floatWidth(c), kRowHeight));
            cell->textLabel->setFont(ui::Font::boldSystemFont(15));
            cell->textLabel->setTextAlignment(c == 0 ? ui::TextAlignment::Left : ui::TextAlignment::Right);
            // The colours count rows from one, so index 0 is the first, odd row.
            cell->setBackgroundColor(r % 2 == 0 ? odd : even);
            if (c < tableSize) {
                const gridcell::CellText t = gridcell::cellText(table[c], info);
                cell->textLabel->setTextColor(colour(t.colour));
                cell->textLabel->setText(t.text);
            }
        }
    }
    // The blank row under the page: it takes touches but cannot be selected or opened.
    const double fillerShift = m_bspecflag ? cellWidth : 0;
    // The filler takes index rows, one past the last data row, and rowCount leaves it out. Its
    // cells are a point smaller each way than data cells.
    for (size_t c = 0; c < n; ++c) {
        const double x = cellX(c) - (c >= 1 ? fillerShift : 0);
        auto cell = addCell(rows, c, cg::Rect(x, kRowHeight * rows, floatWidth(c) - 1, kRowHeight - 1));
        cell->textLabel->setText(sector ? "     " : "");
        cell->bhidebackflag = true;
    }
    if (rows > 0) setRowLook(selectedIndex, customlabel::Selected);
    for (size_t c = 0; c < n; ++c) {
        if (customlabel* title = titleLabel(c)) {
            // The sort column's title gives up 12 points, as in narrowTitle: 80 becomes 68. The
            // test for at least 1 comes before the cast, so the initial -1 is not turned into a
            // huge unsigned index.
            const double w = floatWidth(c) - (nlastsortcol >= 1 && static_cast<size_t>(nlastsortcol) == c ? 12 : 0);
            title->setFrame(cg::Rect(title->frame().origin.x, title->frame().origin.y, w, 37));
        }
    }
    for (ui::View* pane : {static_cast<ui::View*>(vTopLeft.get()), static_cast<ui::View*>(vTopRight.get()),
                           static_cast<ui::View*>(vLeftContent.get()), static_cast<ui::View*>(vRightContent.get())})
        pane->setNeedsDisplay();
}

// Works on the views alone: the model's rows and selectedIndex stay, so a later fill brings the
// same page back.
void DataGridComponent::clearLabel() {
    scrollHome();
    removeCells(*vLeftContent);
    removeCells(*vRightContent);
    vTopLeft->setNeedsDisplay();
    vTopRight->setNeedsDisplay();
}

void DataGridComponent::restoreTitleWidth(int32_t column) {
    if (column < 0) return;
    if (customlabel* title = titleLabel(static_cast<size_t>(column))) {
        const cg::Rect f = title->frame();
        title->setFrame(cg::Rect(f.origin.x, f.origin.y, floatWidth(static_cast<size_t>(column)), 37));
    }
}

// The width is worked out from the column width and not from the current frame, so narrowing twice
// still takes off only 12 points.
void DataGridComponent::narrowTitle(int32_t column) {
    if (customlabel* title = titleLabel(static_cast<size_t>(column))) {
        const cg::Rect f = title->frame();
        title->setFrame(cg::Rect(f.origin.x, f.origin.y, floatWidth(static_cast<size_t>(column)) - 12, 37));
    }
}

// A title narrowed earlier is not widened here; the next fill does that, since it sets every
// title's width from nlastsortcol.
void DataGridComponent::automovetitle(int32_t column) {
    if (column < 0) return;
    narrowTitle(column);
    nlastsortcol = column;
}

// ---- taps and pulls on the body ----

bool DataGridComponent::scrollerTouchesBegan(FrozenPaneScroller& s, const ui::Touches& touches,
                                             const ui::Event& event) {
    (void)event;
    auto touch = ui::anyObject(touches);
    if (!touch) return true;
    const double y = touch->locationInView(&s).y;
    // Rows are 38 points high, so a touch at y = 80 gives 80 / 38 = 2.1, row 2.
    const auto row = static_cast<int32_t>(y / kRowHeight);
    const auto rows = static_cast<int32_t>(rowCount());
    const bool onPage = row >= 0 && row < rows;
    if (touch->tapCount() == 1) {
        s.m_bdragflag = true;
        // Finger travel is measured against the grid: the right scroller changes parents while it
        // is dragged, and its own coordinates would jump with it.
        s.m_nlasty = touch->locationInView(this).y;
        s.pageOffset = customgrid::None;
        // The filler sits at the row count of the last fill, so the second test matters when the
        // model has grown since then and the touched index now falls inside it.
        if (!onPage || isFillerRow(row)) return false;
        ui::View::animate(0.3, [&] {
            for (int32_t r = 0; r < rows; ++r) setRowLook(r, customlabel::Normal);
            setRowLook(row, customlabel::Selected, true);
        });
        // Stored before the delegate hears of the tap, so a fill made from within oneClick marks
        // the new row.
        selectedIndex = row;
        const SinHqInfo& info = *dataSource->data[static_cast<size_t>(row)];
        if (auto d = theDelegate.lock()) d->oneClick(info.gpcode.value_or(""), info.setcode, info.gpname.value_or(""));
        return true;
    }
    if (touch->tapCount() == 2) {
        // The first touch of a double tap has already come through with a tap count of 1, so the
        // row is selected and oneClick has run. Clearing the drag flag keeps movement of the
        // second touch from asking for a page.
        s.m_bdragflag = false;
        s.pageOffset = customgrid::None;
        if (!onPage) return true;
        if (isFillerRow(row)) return false;
        const SinHqInfo& info = *dataSource->data[static_cast<size_t>(row)];
        if (auto d = theDelegate.lock()) d->gpClick(info.gpcode.value_or(""), info.setcode);
        return false;
    }
    return true;
}

void DataGridComponent::scrollerTouchesMoved(FrozenPaneScroller& s, const ui::Touches& touches) {
    auto touch = ui::anyObject(touches);
    if (!s.m_bdragflag || !touch) return;
    // A finger 25 points lower sets Down, the previous page, and 25 points higher sets Up, the
    // next. Coming back inside that range leaves the last flag standing.
    const double dy = touch->locationInView(this).y - s.m_nlasty;
    if (dy >= kFingerPull)
        s.pageOffset = customgrid::Down;
    else if (dy <= -kFingerPull)
        s.pageOffset = customgrid::Up;
}

void DataGridComponent::willBeginDragging(ui::ScrollView& s) {
    foffsety = s.contentOffset().y;
    bscrollview = true;
    if (&s == vRight.get()) {
        vRight->pageOffset = customgrid::None;
        FrozenPaneGrid::willBeginDragging(s);
    }
}

void DataGridComponent::didScroll(ui::ScrollView& s) {
    // The sign is opposite to finger travel, because the offset grows as content moves up: from a
    // start of 0, an offset of 31 means Up and -31 means Down.
    const double dy = s.contentOffset().y - foffsety;
    if (dy >= kContentPull)
        pageOffset = customgrid::Up;
    else if (dy <= -kContentPull)
        pageOffset = customgrid::Down;
}

double DataGridComponent::liftedContentY() const {
    return pageOffset == customgrid::Up ? kRowHeight : FrozenPaneGrid::liftedContentY();
}

void DataGridComponent::scrollEnded(ui::ScrollView& s) {
    (void)s;
    const int32_t flags[] = {vRight->pageOffset, vRightContent->pageOffset, pageOffset};
    auto any = [&](int32_t want) {
        for (int32_t f : flags)
            if (f == want) return true;
        return false;
    };
    const bool next = any(customgrid::Up), previous = !next && any(customgrid::Down);
    if (!next && !previous) return;
    // The flags go before the host loads the page, so a fill it does at once starts clean.
    vRight->pageOffset = customgrid::None;
    pageOffset = customgrid::None;
    // The flags are already cleared, so without a living delegate the pull is simply dropped.
    if (auto d = theDelegate.lock()) {
        if (next)
            d->pageDown();
        else
            d->pageUp();
    }
}

// ---- header taps ----

void DataGridComponent::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    (void)touches;
    (void)event;
}

void DataGridComponent::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    (void)event;
    auto touch = ui::anyObject(touches);
    if (!touch) return;
    // Only touches that began on the grid or its title row choose a column.
    auto origin = touch->view();
    if (!origin || !(origin.get() == this || origin->isDescendantOf(vTopLeft.get()) ||
                     origin->isDescendantOf(vTopRight.get())))
        return;
    if (auto hub = eGetData.lock(); hub && hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
    if (!dataSource || dataSource->titles.empty()) return;
    auto report = [&](int16_t column) {
        if (auto d = theDelegate.lock()) d->GridView(*this, column);
    };
    // Positions are taken in each header pane's own coordinates, so the widths can be compared
    // without adding the pane's place in the grid.
    const double x = touch->locationInView(vTopLeft.get()).x;
    if (x >= 0 && x <= floatWidth(0)) {
        if (nlastsortcol >= 1) restoreTitleWidth(nlastsortcol);
        nlastsortcol = 0;
        report(-1);
        return;
    }
    const double xr = touch->locationInView(vTopRight.get()).x;
    if (xr < 0) return;
    double left = 0;
    const size_t n = columnCount();
    for (size_t c = 1; c < n; ++c) {
        const double right = left + floatWidth(c);
        // The loop walks the column edges from the left. With columns 1 and 2 being 80 and 70
        // wide, xr = 100 falls between 80 and 150, so column 2 is chosen and 1 is reported. A tap
        // exactly on an edge chooses nothing.
        if (left < xr && xr < right) {
            if (nlastsortcol > 0) restoreTitleWidth(nlastsortcol);
            nlastsortcol = static_cast<int32_t>(c);
            narrowTitle(nlastsortcol);
            // Reported last, so a fill made inside the callback already finds the new sort column
            // and narrows the right title.
            report(static_cast<int16_t>(c - 1));
            return;
        }
        left = right;
    }
}

// The old rows go first, so an answer without rows leaves an empty page. Each row becomes a new
// object, and whoever still holds an old one keeps it unchanged.
void DataGridComponentDataSource::takeRows(const ns::Dictionary& answer) {
    data.clear();
    for (SinHqInfo& q : unboxedList<SinHqInfo>(answer.objectForKey("Grid_ALL")))
        data.push_back(std::make_shared<SinHqInfo>(std::move(q)));
}

namespace grid_paging {

// With 13 rows a page, a start of 26 becomes 13, while a start of 0 is less than 13 and is
// refused.
bool back(GridInfo& grid) {
    if (grid.startxh < grid.wantnum) return false;
    grid.startxh -= grid.wantnum;
    return true;
}

// The current page counted from one is startxh / wantnum + 1: 26 / 13 + 1 = 3, which is refused
// when pages is 3. The page size is tested first, which keeps zero out of the division.
bool on(GridInfo& grid, int32_t pages) {
    if (grid.wantnum <= 0 || grid.startxh / grid.wantnum + 1 >= pages) return false;
    grid.startxh += grid.wantnum;
    return true;
}

}  // namespace grid_paging
