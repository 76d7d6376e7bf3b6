/*
 * Shows a long list of rows with only the cells that meet the visible area alive. reloadData drops
 * the old cells, measure asks the data source and delegate for counts and heights and stores the
 * geometry, and showVisibleRows fills the visible part from it, again after each scroll or resize.
 * Cells that leave go to a pool by identifier, from which the data source can dequeue them.
 * Touches are sorted at their start into edit actions, a row press or scrolling, and carried out
 * on release. Cells lay out their own content and controls; a controller at the end wires a table
 * to itself.
 */
#include "platform/uikit/TableView.h"

#include <algorithm>
#include <utility>

#include "platform/graphics/Context.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace ui {

namespace {

// An editing control drawn on a row: the delete control's red disc with a white bar, or the reorder
// grip's three grey lines. The table takes the touches on it by place, so it takes none itself.
class EditingControl final : public View {
public:
    explicit EditingControl(bool grip) : grip_(grip) {
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::clear());
    }
    std::string className() const override { return grip_ ? "TableViewReorderControl" : "TableViewDeleteControl"; }
    void renderContent(cg::Context& ctx) const override {
        const cg::Rect b = bounds();
        ctx.saveGState();
        if (grip_) {
            ctx.setFillColor(Color::white(0.6).cgColor());
            // The bars are 2 high with their middles 5 apart, so their tops lie at midY − 6, − 1
            // and + 4.
            for (int i = -1; i <= 1; ++i) ctx.fillRect(cg::Rect(b.midX() - 9, b.midY() + i * 5 - 1, 18, 2));
        } else {
            ctx.setFillColor(Color(0.9, 0.15, 0.15).cgColor());
            ctx.fillEllipseInRect(cg::Rect(b.midX() - 11, b.midY() - 11, 22, 22));
            ctx.setFillColor(Color::white().cgColor());
            ctx.fillRect(cg::Rect(b.midX() - 6, b.midY() - 1.5, 12, 3));
        }
        ctx.restoreGState();
    }

private:
    bool grip_;
};

}  // namespace

// ---- cell ----

TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View(cg::Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(contentView_);
}

// The label is made on first use, and a layout is asked for because it has no frame yet. Calling
// this creates the label, so code that only wants to know whether there is one tests textLabel_
// instead.
const std::shared_ptr<Label>& TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setFont(Font::boldSystemFont(17));
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

const std::shared_ptr<Label>& TableViewCell::detailTextLabel() {
    // The default style has no detail label: the result is then null, and callers must check it.
    if (!detailTextLabel_ && style_ != Style::Default) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setFont(Font::systemFont(style_ == Style::Subtitle ? 12 : 17));
        detailTextLabel_->setTextColor(style_ == Style::Value1 ? Color::gray() : Color::black());
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

// Made on first use like the labels; layoutSubviews gives it room only once it holds an image.
const std::shared_ptr<ImageView>& TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void TableViewCell::setEditing(bool editing, bool) {
    editing_ = editing;
    // A cell that leaves editing must not keep its confirmation button, so a caller that wants one
    // shown sets editing first.
    if (!editing) hideDeleteConfirmation();
    setNeedsLayout();
}

void TableViewCell::setEditingControls(bool deleteControl, bool reorderControl) {
    // The table calls this for each cell it places or refreshes, so an unchanged pair skips the
    // layout.
    if (deleteControl_ == deleteControl && reorderControl_ == reorderControl) return;
    deleteControl_ = deleteControl;
    reorderControl_ = reorderControl;
    setNeedsLayout();
}

// The button is made once and then kept: hiding only detaches it. That is why
// showsDeleteConfirmation tests the superview and not just the pointer. Its frame comes from the
// layout asked for here.
void TableViewCell::showDeleteConfirmation(const std::string& title) {
    if (!confirmation_) {
        confirmation_ = std::make_shared<Label>();
        confirmation_->setBackgroundColor(Color(0.9, 0.15, 0.15));
        confirmation_->setTextColor(Color::white());
        confirmation_->setTextAlignment(TextAlignment::Center);
        confirmation_->setFont(Font::boldSystemFont(15));
        // It takes its touches (for the table) rather than let them through to the row's content.
        confirmation_->setUserInteractionEnabled(true);
    }
    confirmation_->setText(title);
    if (confirmation_->superview() != this) addSubview(confirmation_);
    setNeedsLayout();
}

void TableViewCell::hideDeleteConfirmation() {
    if (confirmation_) confirmation_->removeFromSuperview();
}

bool TableViewCell::showsDeleteConfirmation() const { return confirmation_ && confirmation_->superview() == this; }

void TableViewCell::layoutSubviews() {
    const cg::Rect b = bounds();
    // Room kept at the right: an accessory view's width plus a margin of 10, 33 for a drawn mark,
    // or nothing. A reorder grip takes the place of this room below.
    const double accessory = accessoryView ? accessoryView->frame().width() + 10 : accessoryType != 0 ? 33 : 0;
    // While editing the row's content makes room for its controls.
    const double left = showsDeleteControl() ? kDeleteControlWidth : 0;
    const double right = showsReorderControl() ? kReorderControlWidth : accessory;
    contentView_->setFrame(cg::Rect(left, 0, std::max(0.0, b.width() - left - right), b.height()));
    // Brings one editing control in line with its flag: made when first shown, detached when not
    // wanted, and kept for the next time. The reference parameter stores the new control in the
    // cell's own member.
    const auto place = [&](ViewRef& control, bool shown, bool grip, const cg::Rect& r) {
        if (!shown) {
            if (control) control->removeFromSuperview();
            return;
        }
        if (!control) control = std::make_shared<EditingControl>(grip);
        if (control->superview() != this) addSubview(control);
        control->setFrame(r);
    };
    place(deleteControlView_, showsDeleteControl(), false, cg::Rect(0, 0, kDeleteControlWidth, b.height()));
    place(reorderControlView_, showsReorderControl(), true,
          cg::Rect(b.width() - kReorderControlWidth, 0, kReorderControlWidth, b.height()));
    if (showsDeleteConfirmation()) {
        confirmation_->setFrame(cg::Rect(b.width() - right - kConfirmationWidth, 4, kConfirmationWidth, b.height() - 8));
        // The editing controls may have been added after the button, so it is raised above them on
        // each layout.
        bringSubviewToFront(confirmation_.get());
    }
    if (accessoryView) {
        if (accessoryView->superview() != this) addSubview(accessoryView);
        const cg::Rect f = accessoryView->frame();
        accessoryView->setFrame(cg::Rect(b.width() - f.width() - 10, (b.height() - f.height()) / 2, f.width(), f.height()));
    }
    // Index 0 puts the background behind the content view and the controls.
    if (backgroundView && backgroundView->superview() != this) insertSubviewAt(backgroundView, 0);
    if (backgroundView) backgroundView->setFrame(b);
    const cg::Rect c = contentView_->bounds();
    // The running left edge of the content. With an image 29 wide it goes from 15 to 59; in a
    // content view 287 wide that leaves the labels 287 − 59 − 15 = 213.
    double x = 15;
    if (imageView_ && imageView_->image()) {
        const cg::Size s = imageView_->image()->size();
        imageView_->setFrame(cg::Rect(x, (c.height() - s.height) / 2, s.width, s.height));
        x += s.width + 15;
    }
    const double w = std::max(0.0, c.width() - x - 15);
    // The two lines are stacked by share of the height: in a 44-high cell the title takes 4.4 to
    // 24.2 and the detail 24.2 to 39.6.
    if (style_ == Style::Subtitle && detailTextLabel_) {
        if (textLabel_) textLabel_->setFrame(cg::Rect(x, c.height() * 0.1, w, c.height() * 0.45));
        detailTextLabel_->setFrame(cg::Rect(x, c.height() * 0.55, w, c.height() * 0.35));
    } else if (detailTextLabel_) {
        // The other styles share the line in halves, title first. An image shifts both halves,
        // since x and w already allow for it.
        if (textLabel_) textLabel_->setFrame(cg::Rect(x, 0, w / 2, c.height()));
        detailTextLabel_->setFrame(cg::Rect(x + w / 2, 0, w / 2, c.height()));
        detailTextLabel_->setTextAlignment(style_ == Style::Value1 ? TextAlignment::Right : TextAlignment::Left);
    } else if (textLabel_) {
        textLabel_->setFrame(cg::Rect(x, 0, w, c.height()));
    }
}

void TableViewCell::renderContent(cg::Context& ctx) const {
    const cg::Rect b = bounds();
    ctx.saveGState();
    // Selection and press look the same; a selectionStyle of 0 draws neither.
    if ((selected_ || highlighted_) && selectionStyle != 0) {
        // A selected-background view stands for its colour.
        const Color fill = selectedBackgroundView ? selectedBackgroundView->backgroundColor()
                           : selectionStyle == 1  ? Color(0.85, 0.9, 1)
                                                  : Color::white(0.85);
        ctx.setFillColor(fill.cgColor());
        ctx.fillRect(b);
    }
    // The separator under the row, in the table's colour and inset.
    if (const auto* table = dynamic_cast<const TableView*>(superview()); table && table->separatorStyle == 1) {
        ctx.setStrokeColor(table->separatorColor.cgColor());
        ctx.setLineWidth(1);
        // Smoothing is off for the thin line alone, and comes back on before the accessory mark's
        // slanted strokes. The line's middle lies half a point above the bottom edge, which keeps
        // its full width inside the cell.
        ctx.setShouldAntialias(false);
        ctx.moveTo(table->separatorInset.left, b.maxY() - 0.5);
        ctx.addLineTo(b.maxX() - table->separatorInset.right, b.maxY() - 0.5);
        ctx.strokePath();
        ctx.setShouldAntialias(true);
    }
    if (!accessoryView && accessoryType != 0) {
        const double x = b.maxX() - 20, y = b.midY();
        ctx.setStrokeColor(Color::white(0.6).cgColor());
        ctx.setLineWidth(2);
        // Type 3 draws a tick and any other nonzero type a chevron. Both fit the 33 points that
        // layoutSubviews keeps free at the right.
        if (accessoryType == 3) {
            ctx.moveTo(x - 6, y);
            ctx.addLineTo(x - 2, y + 4);
            ctx.addLineTo(x + 6, y - 6);
        } else {
            ctx.moveTo(x - 3, y - 6);
            ctx.addLineTo(x + 3, y);
            ctx.addLineTo(x - 3, y + 6);
        }
        ctx.strokePath();
    }
    ctx.restoreGState();
}

// Reads the member, so asking for the text does not create a label.
std::string TableViewCell::displayedText() const { return textLabel_ ? textLabel_->text() : ""; }

// ---- table ----

TableView::TableView(const cg::Rect& frame, Style style) : ScrollView(frame), style_(style) {
    // Grouped tables give each section a gap of 10 above and below unless the heights are changed
    // or the delegate answers with its own.
    if (style == Style::Grouped) {
        sectionHeaderHeight = 10;
        sectionFooterHeight = 10;
    }
}

// The same object also serves as the scroll view's delegate, so both must change together.
void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
    delegate_ = d;
    scrollDelegate = d;
}

// Answers from the last measure, not from the data source: 0 before the first load, and unchanged
// by new data until a reload.
int TableView::numberOfRows(int section) const {
    return section >= 0 && section < numberOfSections() ? static_cast<int>(sections_[section].rowTops.size()) : 0;
}

void TableView::setTableHeaderView(ViewRef v) {
    if (headerView_) headerView_->removeFromSuperview();
    headerView_ = std::move(v);
    if (headerView_) addSubview(headerView_);
    // The header's height shifts every row, so a loaded table is measured again. The reload also
    // clears the selection.
    if (loaded_) reloadData();
}

void TableView::setTableFooterView(ViewRef v) {
    if (footerView_) footerView_->removeFromSuperview();
    footerView_ = std::move(v);
    if (footerView_) addSubview(footerView_);
    if (loaded_) reloadData();
}

// Rebuilds the geometry from nothing, running y down the content. In a grouped table with no
// header view, a 10-high section header, two 44-high rows and a 10-high footer put the rows at 10
// and 54 and the next section at 108. The data source and delegate are asked about every row here,
// even those far out of view, so their height answers should be cheap.
void TableView::measure() {
    std::shared_ptr<TableViewDataSource> ds = dataSource.lock();
    std::shared_ptr<TableViewDelegate> d = delegate_.lock();
    sections_.clear();
    const int n = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    std::vector<int> rows(n);
    // Negative counts are read as 0, so the loops and the vector sizes stay valid.
    for (int s = 0; s < n; ++s) rows[s] = std::max(0, ds->numberOfRows(*this, s));
    double y = headerView_ ? headerView_->frame().height() : 0;
    // The header view keeps its own height, but its place and width are set by the table.
    if (headerView_) headerView_->setFrame(cg::Rect(0, 0, bounds().width(), headerView_->frame().height()));
    for (int s = 0; s < n; ++s) {
        SectionGeometry g;
        g.top = y;
        std::optional<double> h = d ? d->heightForHeader(*this, s) : std::nullopt;
        // Without a height from the delegate, a header takes room only if the section has a title
        // or the table is grouped. A delegate that supplies just a header view for a plain,
        // untitled section must therefore give a height too.
        if (!h) h = (ds->titleForHeader(*this, s) || style_ == Style::Grouped) ? sectionHeaderHeight : 0.0;
        g.headerHeight = *h;
        y += g.headerHeight;
        for (int r = 0; r < rows[s]; ++r) {
            std::optional<double> rh = d ? d->heightForRow(*this, {s, r}) : std::nullopt;
            g.rowTops.push_back(y);
            g.rowHeights.push_back(rh ? *rh : rowHeight);
            y += g.rowHeights.back();
        }
        std::optional<double> f = d ? d->heightForFooter(*this, s) : std::nullopt;
        g.footerHeight = f ? *f : style_ == Style::Grouped ? sectionFooterHeight : 0;
        y += g.footerHeight;
        sections_.push_back(std::move(g));
    }
    if (footerView_) {
        footerView_->setFrame(cg::Rect(0, y, bounds().width(), footerView_->frame().height()));
        y += footerView_->frame().height();
    }
    setContentSize({bounds().width(), y});
}

// Takes a cell off the table and pools it under its identifier. The highlight is cleared so that a
// press does not show up on the next row; selection is set afresh when the cell is placed. A cell
// without an identifier cannot be asked for again and is let go.
void TableView::recycle(const TableViewCellRef& cell) {
    cell->removeFromSuperview();
    cell->setHighlighted(false, false);
    if (!cell->reuseIdentifier().empty()) reusable_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::reloadData() {
    // Set before anything else, because setFrame, offsetChanged and layoutSubviews test it and may
    // be reached while the reload runs.
    loaded_ = true;
    confirming_.reset();
    // The old cells go into the pool before new ones are requested, so the data source can take
    // them straight back.
    for (auto& [path, cell] : visible_) recycle(cell);
    visible_.clear();
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    headers_.clear();
    // Index paths may stand for other rows after a reload, so neither the selection nor a pending
    // confirmation is carried over.
    selected_.reset();
    measure();
    showVisibleRows();
}

void TableView::reloadSections() { reloadData(); }

// Hands out the cell pooled last and removes it from the pool, so no cell serves two rows. Null
// means that none is waiting and the data source has to make one.
TableViewCellRef TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty()) return nullptr;
    TableViewCellRef cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

cg::Rect TableView::rectForRow(const IndexPath& p) const {
    // A path kept from before a reload may no longer exist; the null rectangle tells callers so.
    if (p.section < 0 || p.section >= numberOfSections() || p.row < 0 || p.row >= numberOfRows(p.section))
        return cg::Rect::null();
    const SectionGeometry& g = sections_[p.section];
    return cg::Rect(0, g.rowTops[p.row], bounds().width(), g.rowHeights[p.row]);
}

cg::Rect TableView::rectForHeader(int s) const {
    if (s < 0 || s >= numberOfSections()) return cg::Rect::null();
    return cg::Rect(0, sections_[s].top, bounds().width(), sections_[s].headerHeight);
}

// Looks through the rows in order. The point is in content coordinates, as touches located in the
// table are; headers, footers and the space below the rows give no path.
std::optional<IndexPath> TableView::indexPathForRowAt(cg::Point p) const {
    for (int s = 0; s < numberOfSections(); ++s)
        for (int r = 0; r < numberOfRows(s); ++r)
            if (rectForRow({s, r}).contains(p)) return IndexPath{s, r};
    return std::nullopt;
}

void TableView::showVisibleRows() {
    // Asking the data source for a cell can scroll or resize the table, which leads back here
    // while fillVisibleRows is still walking its maps. The inner call only leaves a note, and the
    // outer one fills again until no note is left.
    if (filling_) {
        refill_ = true;
        return;
    }
    filling_ = true;
    fillVisibleRows();
    while (refill_) {
        refill_ = false;
        // The geometry may have been measured again in between, so the cells already shown move to
        // their new places first.
        for (auto& [p, c] : visible_) c->setFrame(rectForRow(p));
        fillVisibleRows();
    }
    filling_ = false;
    // The pool is trimmed only after the fill, when the new rows have taken what they can use.
    boundReusable();
}

// A data source that makes its cells afresh instead of dequeuing them (many forms' fixed rows)
// would leave every recycled cell in the pool for the table's life, a screenful more at each
// reload. The pool keeps no more cells than the table has shown at once; under each identifier
// the longest pooled go first.
void TableView::boundReusable() {
    // The limit is the largest number of cells shown so far, and it never shrinks.
    mostShown_ = std::max(mostShown_, visible_.size());
    size_t pooled = 0;
    for (const auto& [id, cells] : reusable_) pooled += cells.size();
    for (auto it = reusable_.begin(); it != reusable_.end() && pooled > mostShown_;) {
        std::vector<TableViewCellRef>& cells = it->second;
        // With a limit of 10 and 14 pooled, 3 under the first identifier and 11 under the next,
        // this drops all 3 and then 1.
        const size_t drop = std::min(cells.size(), pooled - mostShown_);
        // recycle adds at the back, so the front holds the cells that have waited longest.
        cells.erase(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(drop));
        pooled -= drop;
        it = cells.empty() ? reusable_.erase(it) : std::next(it);
    }
}

void TableView::fillVisibleRows() {
    std::shared_ptr<TableViewDataSource> ds = dataSource.lock();
    std::shared_ptr<TableViewDelegate> d = delegate_.lock();
    const cg::Rect visible = bounds();
    auto meets = [&](const cg::Rect& r) {
        // Touching edges do not count: with 0 to 480 visible, a row that starts at 480 stays out.
        // Rows without height get no cell.
        return r.height() > 0 && r.minY() < visible.maxY() && r.maxY() > visible.minY();
    };
    // Rows that left the view become reusable first, so the new ones can take them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!meets(rectForRow(it->first))) {
            recycle(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    // Without a data source, rows that left are still taken away, but nothing new can be made.
    if (!ds) return;
    for (int s = 0; s < numberOfSections(); ++s) {
        const cg::Rect header = rectForHeader(s);
        // A header view is made once, when its section header first comes into view, and stays
        // until the next reload.
        if (meets(header) && !headers_.count(s)) {
            // The delegate's view wins; a title from the data source is the fallback and gets a
            // plain label.
            ViewRef hv = d ? d->viewForHeader(*this, s) : nullptr;
            if (!hv) {
                if (std::optional<std::string> title = ds->titleForHeader(*this, s)) {
                    auto label = std::make_shared<Label>();
                    label->setText(*title);
                    label->setFont(Font::boldSystemFont(style_ == Style::Grouped ? 14 : 17));
                    label->setBackgroundColor(style_ == Style::Grouped ? Color::clear() : Color::white(0.9));
                    hv = label;
                }
            }
            if (hv) {
                hv->setFrame(header);
                addSubview(hv);
                headers_[s] = hv;
            }
        }
        for (int r = 0; r < numberOfRows(s); ++r) {
            const IndexPath p{s, r};
            const cg::Rect rect = rectForRow(p);
            if (!meets(rect) || visible_.count(p)) continue;
            TableViewCellRef cell = ds->cellForRow(*this, p);
            // A row without a cell is not recorded, so it is asked for again on the next pass.
            if (!cell) continue;
            cell->setFrame(rect);
            // A pooled cell may still carry another row's selection, so the state is set either
            // way.
            cell->setSelected(selected_ && *selected_ == p, false);
            // This goes before applyEditingControls: turning a cell's editing off hides its
            // confirmation, which would undo the one just put up for the confirming row.
            if (cell->isEditing() != editing_) cell->setEditing(editing_, false);
            applyEditingControls(p, *cell);
            // Rows go in beneath the headers and other subviews; index 1 leaves the lowest place
            // to a background view.
            insertSubviewAt(cell, backgroundView ? 1 : 0);
            visible_[p] = cell;
        }
    }
}

// Finds only cells now on the table; null for a row out of view as well as for one that does not
// exist.
TableViewCellRef TableView::cellForRow(const IndexPath& p) const {
    auto it = visible_.find(p);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<TableViewCellRef> TableView::visibleCells() const {
    std::vector<TableViewCellRef> out;
    for (const auto& [p, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (const auto& [p, c] : visible_) out.push_back(p);
    return out;
}

// Selecting from code tells the delegate nothing, unlike userSelectRow.
void TableView::selectRow(const IndexPath& p, bool animated, ScrollPosition position) {
    if (selected_ && *selected_ != p)
        if (TableViewCellRef old = cellForRow(*selected_)) old->setSelected(false, animated);
    // Recorded even if the row is out of view; fillVisibleRows marks its cell when it scrolls in.
    selected_ = p;
    if (TableViewCellRef c = cellForRow(p)) c->setSelected(true, animated);
    if (position != ScrollPosition::None) scrollToRow(p, position, animated);
}

void TableView::deselectRow(const IndexPath& p, bool animated) {
    if (TableViewCellRef c = cellForRow(p)) c->setSelected(false, animated);
    // Deselecting some other row leaves the recorded selection alone.
    if (selected_ && *selected_ == p) selected_.reset();
}

void TableView::scrollToRow(const IndexPath& p, ScrollPosition position, bool animated) {
    const cg::Rect r = rectForRow(p);
    if (r.isNull()) return;
    const double h = bounds().height();
    double y = contentOffset().y;
    switch (position) {
    case ScrollPosition::Top: y = r.minY(); break;
    case ScrollPosition::Middle: y = r.midY() - h / 2; break;
    case ScrollPosition::Bottom: y = r.maxY() - h; break;
    case ScrollPosition::None:
        // Moves by the least amount: with a height of 480 and offset 0, a row from 500 to 544
        // scrolls to 64, and a row already in full view does not move the table.
        if (r.minY() < y) y = r.minY();
        else if (r.maxY() > y + h) y = r.maxY() - h;
        break;
    }
    // Rows near either end cannot reach the asked position, so the offset stops at the scroll
    // limits.
    y = std::clamp(y, minimumOffset().y, maximumOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

void TableView::setEditing(bool editing, bool animated) {
    editing_ = editing;
    // Cleared before the loop, as applyEditingControls would otherwise put the confirmation up
    // again.
    confirming_.reset();
    for (auto& [p, c] : visible_) {
        applyEditingControls(p, *c);
        c->setEditing(editing, animated);
    }
}

// Brings a cell's confirmation and editing controls in line with the table's state for that path.
// Hiding the confirmation first also clears one left on a pooled cell by another row.
void TableView::applyEditingControls(const IndexPath& path, TableViewCell& cell) {
    std::shared_ptr<TableViewDataSource> ds = dataSource.lock();
    cell.hideDeleteConfirmation();
    if (confirming_ && *confirming_ == path) {
        std::shared_ptr<TableViewDelegate> d = delegate_.lock();
        cell.showDeleteConfirmation(d ? d->titleForDeleteConfirmationButton(*this, path) : "Delete");
    }
    if (!editing_ || !ds) {
        cell.setEditingControls(false, false);
        return;
    }
    // The data source decides for each row whether it gets a delete control and a grip.
    cell.setEditingControls(ds->canEditRow(*this, path), ds->canMoveRow(*this, path));
}

void TableView::hideConfirmation() {
    if (!confirming_) return;
    // The confirming row may have scrolled away and have no cell; the path is cleared all the
    // same.
    if (TableViewCellRef c = cellForRow(*confirming_)) c->hideDeleteConfirmation();
    confirming_.reset();
}

void TableView::userSelectRow(const IndexPath& p) {
    if (!allowsSelection) return;
    std::shared_ptr<TableViewDelegate> d = delegate_.lock();
    // A delegate callback may drop the last outside reference to the table; this keeps it alive
    // until the method ends.
    auto hold = shared_from_this();
    // The delegate may answer with another row, which is then selected instead, or with none,
    // which stops the selection. Without a delegate the tapped row is taken.
    const std::optional<IndexPath> target = d ? d->willSelectRow(*this, p) : std::optional<IndexPath>(p);
    if (!target) return;
    if (selected_ && *selected_ != *target) {
        // A copy, because deselectRow clears selected_ and the delegate is told the old path
        // afterwards.
        const IndexPath old = *selected_;
        deselectRow(old, false);
        if (d) d->didDeselectRow(*this, old);
    }
    // Stored before didSelectRow, so the delegate finds the new selection in place. Tapping the
    // selected row again reports it again.
    selected_ = *target;
    if (TableViewCellRef c = cellForRow(*target)) c->setSelected(true, false);
    if (d) d->didSelectRow(*this, *target);
}

void TableView::setFrame(const cg::Rect& frame) {
    ScrollView::setFrame(frame);
    // Row heights may depend on the width, so a loaded table measures again. Before the first load
    // the data source is not asked for anything.
    if (loaded_) {
        measure();
        showVisibleRows();
    }
}

void TableView::layoutSubviews() {
    // The first layout loads the data, so a table that nobody reloads still fills.
    if (!loaded_) reloadData();
    for (auto& [p, c] : visible_) c->setFrame(rectForRow(p));
}

void TableView::offsetChanged() {
    if (loaded_) showVisibleRows();
}

// Decides what the touch is for, in this order: a pending confirmation, the editing controls, then
// a row press with scrolling. The first two return before the scroll view hears of the touch.
// Their work is only noted here and done in touchesEnded.
void TableView::touchesBegan(const Touches& touches, const Event& event) {
    pressed_.reset();
    editTouch_ = EditTouch::None;
    editRow_.reset();
    const std::optional<cg::Point> at =
        touches.empty() ? std::nullopt : std::optional<cg::Point>(touches.front()->locationInView(this));
    const std::optional<IndexPath> row = at ? indexPathForRowAt(*at) : std::nullopt;
    TableViewCellRef cell = row ? cellForRow(*row) : nullptr;
    // Measured from the cell's left edge, since the editing controls are told apart by place.
    const double x = cell && at ? at->x - cell->frame().minX() : 0;
    const double width = cell ? cell->frame().width() : 0;
    if (confirming_) {
        // The confirmation takes the touch on it; any other touch only hides it.
        const double right = cell && cell->showsReorderControl() ? TableViewCell::kReorderControlWidth : 0;
        const bool onButton = row && *row == *confirming_ && x >= width - right - TableViewCell::kConfirmationWidth &&
                              x < width - right;
        editTouch_ = onButton ? EditTouch::Commit : EditTouch::Dismiss;
        // The row awaiting confirmation, not the one touched: the release acts on it even if the
        // finger is elsewhere.
        editRow_ = confirming_;
        return;
    }
    if (editing_ && cell) {
        if (cell->showsDeleteControl() && x < TableViewCell::kDeleteControlWidth) {
            editTouch_ = EditTouch::ShowConfirmation;
            editRow_ = row;
            return;
        }
        if (cell->showsReorderControl() && x >= width - TableViewCell::kReorderControlWidth) {
            editTouch_ = EditTouch::Reorder;
            editRow_ = row;
            cell->setHighlighted(true, false);
            return;
        }
    }
    if (row && allowsSelection) {
        pressed_ = row;
        if (cell) cell->setHighlighted(true, false);
    }
    ScrollView::touchesBegan(touches, event);
}

void TableView::touchesMoved(const Touches& touches, const Event& event) {
    // A row dragged by its grip moves on release; the table itself stays put meanwhile.
    if (editTouch_ != EditTouch::None) return;
    // The first move turns a press into a scroll: the highlight goes and the release will select
    // nothing.
    if (pressed_) {
        if (TableViewCellRef c = cellForRow(*pressed_)) c->setHighlighted(false, false);
        pressed_.reset();
    }
    ScrollView::touchesMoved(touches, event);
}

void TableView::touchesEnded(const Touches& touches, const Event& event) {
    // The pending action is taken out and cleared before any callback runs, so a callback that
    // reaches the table's touch code finds none left over.
    const EditTouch edit = std::exchange(editTouch_, EditTouch::None);
    const std::optional<IndexPath> row = std::exchange(editRow_, std::nullopt);
    if (edit != EditTouch::None) {
        auto hold = shared_from_this();
        std::shared_ptr<TableViewDataSource> ds = dataSource.lock();
        switch (edit) {
        case EditTouch::ShowConfirmation: {
            // Set first, because applyEditingControls shows the button only on the row that
            // confirming_ names.
            confirming_ = row;
            if (TableViewCellRef c = cellForRow(*row)) applyEditingControls(*row, *c);
            break;
        }
        case EditTouch::Commit:
            // The button goes before the data source hears of the edit, while the path still names
            // the same row. The local copy of the path outlives the reset.
            hideConfirmation();
            if (ds) ds->commitEditingStyle(*this, 1, *row);
            break;
        case EditTouch::Dismiss: hideConfirmation(); break;
        case EditTouch::Reorder: {
            if (TableViewCellRef c = cellForRow(*row)) c->setHighlighted(false, false);
            std::optional<IndexPath> to =
                touches.empty() ? std::nullopt : indexPathForRowAt(touches.front()->locationInView(this));
            // Past the last row of the section the row goes last.
            if (!to && !touches.empty() && touches.front()->locationInView(this).y > rectForRow(*row).minY())
                to = IndexPath{row->section, numberOfRows(row->section) - 1};
            // Moves stay within a section: a release over a row of another section, or on the
            // row's own place, does nothing. With four rows, dragging row 1 below the section's
            // end into empty space asks for a move to row 3.
            if (to && to->section == row->section && *to != *row && ds) ds->moveRow(*this, *row, *to);
            break;
        }
        case EditTouch::None: break;
        }
        return;
    }
    // Read before the scroll view handles the release, which may end the drag and lose the answer.
    const bool wasDrag = isDragging();
    const std::optional<IndexPath> pressed = std::exchange(pressed_, std::nullopt);
    if (pressed)
        if (TableViewCellRef c = cellForRow(*pressed)) c->setHighlighted(false, false);
    ScrollView::touchesEnded(touches, event);
    // Selection comes last, after the highlight is off and the scroll view is done, since the
    // delegate may change the table.
    if (!wasDrag && pressed) userSelectRow(*pressed);
}

// Drops the pending edit or press without carrying it out. A confirmation already showing stays
// up.
void TableView::touchesCancelled(const Touches& touches, const Event& event) {
    if (editRow_)
        if (TableViewCellRef c = cellForRow(*editRow_)) c->setHighlighted(false, false);
    editTouch_ = EditTouch::None;
    editRow_.reset();
    if (pressed_)
        if (TableViewCellRef c = cellForRow(*pressed_)) c->setHighlighted(false, false);
    pressed_.reset();
    ScrollView::touchesCancelled(touches, event);
}

// ---- controller ----

void TableViewController::loadView() {
    auto table = std::make_shared<TableView>(Screen::main().bounds(), style_);
    auto self = std::dynamic_pointer_cast<TableViewController>(shared_from_this());
    // The controller serves as both data source and delegate. The table holds them as weak
    // references, so the controller owning its table makes no cycle.
    table->dataSource = std::static_pointer_cast<TableViewDataSource>(self);
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    setView(table);
}

// The cast is unchecked: a subclass that installs its own view must make it a TableView.
std::shared_ptr<TableView> TableViewController::tableView() { return std::static_pointer_cast<TableView>(view()); }

void TableViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Only the first appearance loads the rows; coming back later keeps the cells, the selection
    // and the scroll position, so changed data needs its own reload.
    if (firstAppearance_) {
        firstAppearance_ = false;
        tableView()->reloadData();
    }
}

}  // namespace ui
