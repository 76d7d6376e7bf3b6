/*
 * Implements two wheel controls that draw their own rows around a centre line. The general picker
 * asks its data source for row counts on first use, keeps one selected row per component, and
 * turns a tap into userPick(), which tells the delegate. The date picker keeps a single date
 * instead of rows: each wheel is one calendar field of it, worked out anew for drawing and for
 * turning. Its touches go through the tracking calls to turn(), which changes one field, fits the
 * result to the calendar and the bounds, and sends ValueChanged if the date moved.
 */
#include "platform/uikit/PickerView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/foundation/Calendar.h"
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
    // Set before the data source is asked, so that a data source which calls back into the picker
    // does not start a second load.
    loaded_ = true;
    auto ds = dataSource.lock();
    const int n = ds ? std::max(0, ds->numberOfComponents(*this)) : 0;
    counts_.resize(n);
    // Components that remain keep their selection and new ones start at row 0; reloadComponent()
    // then fits each to its count.
    selected_.resize(n, 0);
    for (int c = 0; c < n; ++c) reloadComponent(c);
    setNeedsDisplay();
}

void PickerView::reloadComponent(int c) {
    if (c < 0 || c >= static_cast<int>(counts_.size())) return;
    auto ds = dataSource.lock();
    counts_[c] = ds ? std::max(0, ds->numberOfRows(*this, c)) : 0;
    // An empty component has no selection, marked by -1. When rows come back, the clamp lifts -1
    // to row 0; a selection of 9 in a component now 4 rows long becomes 3.
    if (counts_[c] == 0) selected_[c] = -1;
    else selected_[c] = std::clamp(selected_[c], 0, counts_[c] - 1);
    setNeedsDisplay();
}

void PickerView::selectRow(int row, int c, bool) {
    ensureLoaded();
    if (c < 0 || c >= static_cast<int>(counts_.size()) || counts_[c] == 0) return;
    // A row out of range goes to the nearest end, whereas userPick() ignores one.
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
    // Stored before the delegate is called, so the delegate reads the new selection from the
    // picker.
    selected_[c] = row;
    setNeedsDisplay();
    // Keeps the picker alive through the call, should the delegate drop the last other reference.
    // The picker must be owned by a shared_ptr for this.
    auto hold = shared_from_this();
    if (auto d = delegate.lock()) d->didSelectRow(*this, row, c);
}

double PickerView::rowHeight(int c) {
    auto d = delegate.lock();
    std::optional<double> h = d ? d->rowHeightForComponent(*this, c) : std::nullopt;
    // The height used without a delegate, or when it gives none.
    return h ? *h : 32;
}

void PickerView::touchesEnded(const Touches& touches, const Event& event) {
    View::touchesEnded(touches, event);
    // Also loads the counts, which the code below indexes directly.
    const int n = numberOfComponents();
    if (touches.empty() || n == 0) return;
    const cg::Point p = touches.front()->locationInView(this);
    // The tapped component by equal widths, the row by its distance from the centre line.
    const int c = std::clamp(static_cast<int>(p.x / (bounds().width() / n)), 0, n - 1);
    if (counts_[c] == 0) return;
    // Whole rows from the centre, rounded to the nearest: in a picker 216 high with rows of 32, a
    // tap at y 150 is 42 below the centre, so one row down. A tap on the centre row picks it again
    // and still tells the delegate.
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
            // The selected row is centred and the others are stacked from it. At height 216 with
            // rows of 32 it starts at y 92, and three rows on either side can show.
            const double y = b.midY() - lh / 2 + (r - selected_[c]) * lh;
            // Rows out of sight are skipped before the delegate is asked for a title.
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

namespace {

// Years a wheel offers when no bound limits it.
constexpr int kFirstYear = 1900, kLastYear = 2099;

// Leap years count: February has 29 days in 2024 and 28 in 2023. The month is held to 1 to 12
// first.
int daysInMonth(int year, int month) {
    using namespace std::chrono;
    const year_month_day_last last{std::chrono::year{year}, month_day_last{std::chrono::month{unsigned(std::clamp(month, 1, 12))}}};
    return static_cast<int>(unsigned(last.day()));
}

// Returns a reference into the components, so one lookup serves both to read a field and to change
// it.
int& fieldOf(ns::DateComponents& c, DatePicker::Field f) {
    switch (f) {
    case DatePicker::Field::Year: return c.year;
    case DatePicker::Field::Month: return c.month;
    case DatePicker::Field::Day: return c.day;
    case DatePicker::Field::Hour: return c.hour;
    case DatePicker::Field::Minute: break;
    }
    return c.minute;
}

}  // namespace

DatePicker::DatePicker() : Control(cg::Rect(0, 0, 320, 216)) {}

ns::Date DatePicker::clamp(ns::Date d) const {
    if (minimumDate && d < *minimumDate) d = *minimumDate;
    // Applied last, so the maximum wins if the bounds cross.
    if (maximumDate && d > *maximumDate) d = *maximumDate;
    return d;
}

void DatePicker::setDate(ns::Date d, bool) {
    // Kept as given, not clamped: date() applies the bounds on each reading, so loosening a bound
    // later brings the set date back.
    date_ = d;
    setNeedsDisplay();
}

void DatePicker::userSetDate(ns::Date d) {
    setDate(clamp(d));
    // Sent even when the date stays the same, unlike in turn().
    sendActionsForControlEvents(ValueChanged);
}

std::vector<DatePicker::Field> DatePicker::fields() const {
    switch (datePickerMode) {
    case Mode::Date: return {Field::Year, Field::Month, Field::Day};
    case Mode::DateAndTime: return {Field::Year, Field::Month, Field::Day, Field::Hour, Field::Minute};
    case Mode::Time:
    case Mode::CountDownTimer: break;
    }
    return {Field::Hour, Field::Minute};
}

std::string DatePicker::title(Field field, int value) {
    // Room for the longest int: 11 characters, 3 bytes for the suffix in UTF-8 and the terminator
    // make 15.
    char text[16];
    switch (field) {
    case Field::Year: std::snprintf(text, sizeof text, "%d年", value); break;
    case Field::Month: std::snprintf(text, sizeof text, "%d月", value); break;
    case Field::Day: std::snprintf(text, sizeof text, "%d日", value); break;
    case Field::Hour:
    case Field::Minute: std::snprintf(text, sizeof text, "%02d", value); break;
    }
    return text;
}

std::pair<int, int> DatePicker::range(Field field) const {
    const ns::Calendar calendar;
    switch (field) {
    case Field::Year:
        return {minimumDate ? calendar.components(*minimumDate).year : kFirstYear,
                maximumDate ? calendar.components(*maximumDate).year : kLastYear};
    // Months, like days and hours, are not narrowed by the bounds here; turn() clamps the whole
    // date afterwards.
    case Field::Month: return {1, 12};
    case Field::Day: {
        const ns::DateComponents c = calendar.components(date());
        return {1, daysInMonth(c.year, c.month)};
    }
    case Field::Hour: return {0, 23};
    case Field::Minute: break;
    }
    return {0, 59};
}

int DatePicker::wheelAt(double x) const {
    const int n = static_cast<int>(fields().size());
    const double w = bounds().width() / n;
    // Five wheels on a width of 320 are 64 each, so x 200 falls on wheel 3, the hour. Points
    // outside go to the nearest wheel, and a picker without width gives wheel 0.
    return w > 0 ? std::clamp(static_cast<int>(std::floor(x / w)), 0, n - 1) : 0;
}

void DatePicker::turn(int wheel, int rows) {
    const std::vector<Field> f = fields();
    // A wheel of -1, the value between touches, is turned away here too.
    if (rows == 0 || wheel < 0 || wheel >= static_cast<int>(f.size())) return;
    const ns::Calendar calendar;
    const ns::Date before = date();
    ns::DateComponents c = calendar.components(before);
    const auto [first, last] = range(f[static_cast<size_t>(wheel)]);
    int& value = fieldOf(c, f[static_cast<size_t>(wheel)]);
    // Changes the field inside c through the reference, stopping at the wheel's ends.
    value = std::clamp(value + rows, first, last);
    // 31 January turned to February lands on its last day, not in March.
    c.day = std::min(c.day, daysInMonth(c.year, c.month));
    // The bounds act on the whole date: with a minimum of 15 March, turning 10 April back a month
    // gives 10 March and then 15 March.
    const ns::Date after = clamp(calendar.dateFrom(c));
    if (after == before) return;
    setDate(after);
    sendActionsForControlEvents(ValueChanged);
}

bool DatePicker::beginTracking(const Touch& touch, const Event&) {
    const cg::Point p = touch.locationInView(this);
    // The wheel is chosen once, so a finger that drifts sideways keeps turning the one it started
    // on.
    trackedWheel_ = wheelAt(p.x);
    trackStartY_ = p.y;
    rowsTurned_ = 0;
    dragged_ = false;
    return true;
}

bool DatePicker::continueTracking(const Touch& touch, const Event&) {
    // Positive when the finger moves up, which brings later values.
    const double travel = trackStartY_ - touch.locationInView(this).y;
    // A finger that wanders less than a third of a row is still a tap.
    if (std::abs(travel) > kRowHeight / 3) dragged_ = true;
    if (!dragged_) return true;
    const int rows = static_cast<int>(std::lround(travel / kRowHeight));
    // Turns only by the difference from the rows already taken: with rows of 36, a travel of 40
    // gives one row and a travel of 60 gives two, so the second step turns one more.
    turn(trackedWheel_, rows - rowsTurned_);
    // Counts the finger's rows, not the wheel's: after a wheel has stopped at its end, dragging
    // back turns it at once.
    rowsTurned_ = rows;
    return true;
}

void DatePicker::endTracking(const Touch* touch, const Event*) {
    if (!dragged_ && touch) {
        // A tap on a row above or below the centre line brings that row to it.
        const double offset = touch->locationInView(this).y - bounds().midY();
        // Later values lie below the centre, so a tap 40 points under it turns one row forward.
        // Within half a row of the centre the count is 0 and nothing changes.
        turn(trackedWheel_, static_cast<int>(std::lround(offset / kRowHeight)));
    }
    trackedWheel_ = -1;
}

// Rows turned before the cancel stay turned.
void DatePicker::cancelTracking(const Event*) { trackedWheel_ = -1; }

void DatePicker::renderContent(cg::Context& ctx) const {
    const cg::Rect b = bounds();
    const std::vector<Field> f = fields();
    const ns::DateComponents shown = ns::Calendar().components(date());
    const double w = b.width() / static_cast<double>(f.size());
    ctx.saveGState();
    ctx.setFillColor(Color::white().cgColor());
    ctx.fillRect(b);
    // Cuts the outermost rows, which reach past the edges.
    ctx.clipToRect(b);
    for (size_t i = 0; i < f.size(); ++i) {
        ns::DateComponents c = shown;
        const int current = fieldOf(c, f[i]);
        const auto [first, last] = range(f[i]);
        // Rows needed to fill half the height: 108 / 36 gives 3, so up to seven rows are drawn,
        // the outer two half visible.
        const int reach = static_cast<int>(std::ceil(b.height() / 2 / kRowHeight));
        for (int r = -reach; r <= reach; ++r) {
            const int value = current + r;
            // Places beyond the first or last value stay blank, as the wheels do not wrap.
            if (value < first || value > last) continue;
            const cg::Rect row(b.minX() + w * static_cast<double>(i), b.midY() - kRowHeight / 2 + r * kRowHeight, w,
                               kRowHeight);
            paintText(ctx, title(f[i], value), row, Font::systemFont(r == 0 ? 21 : 17),
                      r == 0 ? Color::black() : Color::gray(), TextAlignment::Center, 1, LineBreakMode::Clip);
        }
    }
    // The centre line's band, as the platform's wheels mark the chosen row.
    ctx.setStrokeColor(Color::gray().cgColor());
    ctx.strokeRect(cg::Rect(b.minX(), b.midY() - kRowHeight / 2, b.width(), kRowHeight));
    ctx.restoreGState();
}

}  // namespace ui
