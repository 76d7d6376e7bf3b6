#include "platform/uikit/PickerView.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/graphics/Context.h"
#include "platform/uikit/Label.h"

namespace ui {

PickerView::PickerView() : View(cg::Rect(0, 0, 320, 216)) {}
PickerView::PickerView(const cg::Rect& frame) : View(frame) {}

void PickerView::ensureLoaded() {
    if (!loaded_) reloadAllComponents();
}

int PickerView::numberOfComponents() {
    ensureLoaded();
    return static_cast<int>(counts_.size());
}

int PickerView::numberOfRows(int c) {
    ensureLoaded();
    return c >= 0 && c < static_cast<int>(counts_.size()) ? counts_[c] : 0;
}

void PickerView::reloadAllComponents() {
    loaded_ = true;
    auto ds = dataSource.lock();
    const int n = ds ? std::max(0, ds->numberOfComponents(*this)) : 0;
    counts_.resize(n);
    selected_.resize(n, 0);
    for (int c = 0; c < n; ++c) reloadComponent(c);
    setNeedsDisplay();
}

void PickerView::reloadComponent(int c) {
    if (c < 0 || c >= static_cast<int>(counts_.size())) return;
    auto ds = dataSource.lock();
    counts_[c] = ds ? std::max(0, ds->numberOfRows(*this, c)) : 0;
    if (counts_[c] == 0) selected_[c] = -1;
    else selected_[c] = std::clamp(selected_[c], 0, counts_[c] - 1);
    setNeedsDisplay();
}

void PickerView::selectRow(int row, int c, bool) {
    ensureLoaded();
    if (c < 0 || c >= static_cast<int>(counts_.size()) || counts_[c] == 0) return;
    selected_[c] = std::clamp(row, 0, counts_[c] - 1);
    setNeedsDisplay();
}

int PickerView::selectedRow(int c) {
    ensureLoaded();
    return c >= 0 && c < static_cast<int>(selected_.size()) ? selected_[c] : -1;
}

void PickerView::userPick(int row, int c) {
    ensureLoaded();
    if (c < 0 || c >= static_cast<int>(counts_.size()) || row < 0 || row >= counts_[c]) return;
    selected_[c] = row;
    setNeedsDisplay();
    auto hold = shared_from_this();
    if (auto d = delegate.lock()) d->didSelectRow(*this, row, c);
}

double PickerView::rowHeight(int c) {
    auto d = delegate.lock();
    std::optional<double> h = d ? d->rowHeightForComponent(*this, c) : std::nullopt;
    return h ? *h : 32;
}

void PickerView::touchesEnded(const Touches& touches, const Event& event) {
    View::touchesEnded(touches, event);
    const int n = numberOfComponents();
    if (touches.empty() || n == 0) return;
    const cg::Point p = touches.front()->locationInView(this);
    // The tapped component by equal widths, the row by its distance from the centre line.
    const int c = std::clamp(static_cast<int>(p.x / (bounds().width() / n)), 0, n - 1);
    if (counts_[c] == 0) return;
    const int offset = static_cast<int>(std::lround((p.y - bounds().midY()) / rowHeight(c)));
    userPick(std::clamp(selected_[c] + offset, 0, counts_[c] - 1), c);
}

void PickerView::renderContent(cg::Context& ctx) const {
    auto* self = const_cast<PickerView*>(this);   // the counts load lazily
    const int n = self->numberOfComponents();
    const cg::Rect b = bounds();
    auto d = delegate.lock();
    ctx.saveGState();
    ctx.setFillColor(Color::white().cgColor());
    ctx.fillRect(b);
    for (int c = 0; c < n; ++c) {
        const double w = b.width() / n, lh = self->rowHeight(c);
        for (int r = 0; r < counts_[c]; ++r) {
            const double y = b.midY() - lh / 2 + (r - selected_[c]) * lh;
            if (y + lh < b.minY() || y > b.maxY()) continue;
            const std::string title = d ? d->titleForRow(*self, r, c) : "";
            paintText(ctx, title, cg::Rect(w * c, y, w, lh), Font::systemFont(r == selected_[c] ? 21 : 17),
                      r == selected_[c] ? Color::black() : Color::gray(), TextAlignment::Center, 1,
                      LineBreakMode::TruncateTail);
        }
    }
    ctx.setStrokeColor(Color::white(0.8).cgColor());
    ctx.strokeRect(cg::Rect(b.minX(), b.midY() - 16, b.width(), 32));
    ctx.restoreGState();
}

// ---- date picker ----

DatePicker::DatePicker() : Control(cg::Rect(0, 0, 320, 216)) {}

ns::Date DatePicker::clamp(ns::Date d) const {
    if (minimumDate && d < *minimumDate) d = *minimumDate;
    if (maximumDate && d > *maximumDate) d = *maximumDate;
    return d;
}

void DatePicker::setDate(ns::Date d, bool) {
    date_ = d;
    setNeedsDisplay();
}

void DatePicker::userSetDate(ns::Date d) {
    setDate(clamp(d));
    sendActionsForControlEvents(ValueChanged);
}

void DatePicker::renderContent(cg::Context& ctx) const {
    // The date as the local zone shows it.
    const std::time_t t = static_cast<std::time_t>(std::floor(date().timeIntervalSince1970()));
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    const char* pattern = datePickerMode == Mode::Time ? "%H:%M" : datePickerMode == Mode::Date ? "%Y-%m-%d" : "%Y-%m-%d %H:%M";
    std::strftime(text, sizeof text, pattern, &tm);
    ctx.saveGState();
    ctx.setFillColor(Color::white().cgColor());
    ctx.fillRect(bounds());
    paintText(ctx, text, bounds(), Font::systemFont(21), Color::black(), TextAlignment::Center, 1, LineBreakMode::Clip);
    ctx.restoreGState();
}

}  // namespace ui
