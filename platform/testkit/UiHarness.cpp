/*
 * Drives the view layer in tests the way a person would and reports what came of it. The fixture
 * installs a fresh application, metrics and key window around each test; the free functions then
 * work on that shared application. Lookups walk the view tree after a layout update, input helpers
 * turn a view or row into a window point and send it through touch(), which updates the views
 * again after each phase. Points are therefore computed from settled layout, and a helper that
 * scrolls must update before it measures or taps. Failures are mostly recorded with ADD_FAILURE,
 * which does not stop the test.
 */
#include "platform/testkit/UiHarness.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Environment.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Loop.h"
#include "platform/uikit/Popover.h"
#include "platform/uikit/PickerView.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/Slider.h"
#include "platform/uikit/Snapshot.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"

namespace ui::test {

// The environment is reset before the application is installed, because the new application takes
// its device from it, and the window comes last because it needs both. setMetrics hands back the
// metrics it replaced, which are kept for TearDown.
void UiFixture::SetUp() {
    PlatformFixture::SetUp();
    ns::Environment::reset();
    Application::install(nullptr);
    previousMetrics_ = cg::setMetrics(std::make_shared<cg::FixedMetrics>());
    detail::setNestedRunLimit(600);
    detail::setNestedRunLimitHandler([] { ADD_FAILURE() << "a nested run loop waited 600 s for an answer"; });
    window = std::make_shared<Window>();
    window->makeKeyAndVisible();
}

// The loop is drained first, while the window and application still exist, so work queued by the
// test does not run against the next test's state. The base fixture is torn down last, mirroring
// SetUp.
void UiFixture::TearDown() {
    loop.runUntilIdle();
    window.reset();
    Application::install(nullptr);
    ns::Environment::reset();
    ns::Bundle::main().setResourcePath("");
    detail::setNestedRunLimit(0);
    detail::setNestedRunLimitHandler({});
    cg::setMetrics(previousMetrics_);
    PlatformFixture::TearDown();
}

// The replaced metrics are not saved here: TearDown puts back the ones SetUp found, however often
// a test switches.
void UiFixture::usePangoMetrics() { cg::setMetrics(std::make_shared<cg::PangoMetrics>()); }

// ---- finding ----

namespace {

// Starts from the view's full bounds in window coordinates and cuts them down by each ancestor
// that clips. The topmost ancestor cuts even when it does not clip, so a view lying outside the
// window ends up with a null or empty rectangle.
cg::Rect visibleRectInWindow(const View& v) {
    cg::Rect r = v.convertRectToView(v.bounds(), nullptr);
    for (const View* p = v.superview(); p; p = p->superview())
        if (p->clipsToBounds() || p->layer().masksToBounds() || !p->superview())
            r = r.intersection(p->convertRectToView(p->bounds(), nullptr));
    return r;
}

// Collects matches in pre-order, a parent before its subviews. Query fields that are not set match
// everything, and those that are set must all hold.
void collect(View& v, const Query& q, std::vector<View*>& out) {
    // A hidden or nearly transparent view ends the walk for its whole subtree. A view that is
    // merely clipped away does not: it fails isVisible below, but its subviews are still searched,
    // since a child may lie outside its parent's bounds.
    if (q.visibleOnly && (v.isHidden() || v.alpha() < 0.01)) return;
    bool match = true;
    if (q.tag && v.tag() != *q.tag) match = false;
    if (q.className && v.className() != *q.className) match = false;
    if (q.text && v.displayedText() != *q.text) match = false;
    if (match && q.visibleOnly && !isVisible(v)) match = false;
    if (match) out.push_back(&v);
    for (const ViewRef& c : v.subviews()) collect(*c, q, out);
}

// The index is the view's position among its siblings, so it restarts at 0 under each parent, and
// the indent grows by two spaces a level. Tag 0, alpha 1 and empty text are left out to keep the
// lines short.
void dumpInto(const View& v, int depth, int index, std::ostringstream& os) {
    const cg::Rect f = v.convertRectToView(v.bounds(), nullptr);
    os << std::string(depth * 2, ' ') << "[" << index << "] " << v.className();
    if (v.tag()) os << " tag=" << v.tag();
    os << " frame=(" << f.x() << "," << f.y() << "," << f.width() << "," << f.height() << ")";
    if (v.alpha() != 1) os << " alpha=" << v.alpha();
    if (v.isHidden()) os << " hidden";
    if (const std::string t = v.displayedText(); !t.empty()) os << " text=\"" << t << "\"";
    os << "\n";
    int i = 0;
    for (const ViewRef& c : v.subviews()) dumpInto(*c, depth + 1, i++, os);
}

// Aims at the part that can be seen: a 100-point-high view with its lower 60 points clipped is
// touched 20 points from its top, not at 50. With nothing visible it falls back to the centre of
// the bounds, so the caller still gets a point and hit-testing decides what receives it.
cg::Point visibleCentre(View& v) {
    const cg::Rect r = visibleRectInWindow(v);
    if (r.isNull() || r.isEmpty()) return v.convertPointToView(v.bounds().center(), nullptr);
    return r.center();
}

}  // namespace

bool isVisible(const View& v) {
    if (!v.window()) return false;
    // Alpha is tested view by view and not multiplied: 0.05 inside 0.05 still counts as visible,
    // though the product is 0.0025.
    for (const View* p = &v; p; p = p->superview())
        if (p->isHidden() || p->alpha() < 0.01) return false;
    const cg::Rect r = visibleRectInWindow(v);
    return !r.isNull() && !r.isEmpty();
}

// The update comes first so that pending layout is applied before frames and clipping are judged.
// The pointers returned do not own the views and last only as long as the tree keeps them.
std::vector<View*> find(View& root, const Query& q) {
    Application::shared().updateViews();
    std::vector<View*> out;
    collect(root, q, out);
    return out;
}

// Zero matches and several matches both fail, and the message carries the query and the whole tree
// so the cause can be read from the log. Callers must expect null, because the failure does not
// end the test.
View* findOne(View& root, const Query& q) {
    const std::vector<View*> found = find(root, q);
    if (found.size() != 1) {
        ADD_FAILURE() << found.size() << " views match (tag " << (q.tag ? std::to_string(*q.tag) : "-") << ", text \""
                      << q.text.value_or("-") << "\", class " << q.className.value_or("-") << ")\n"
                      << dump(root);
        return nullptr;
    }
    return found.front();
}

std::string dump(const View& root) {
    std::ostringstream os;
    dumpInto(root, 0, 0, os);
    return os.str();
}

// ---- input ----

void touch(TouchPhase phase, const std::vector<cg::Point>& points, int tapCount) {
    Application& app = Application::shared();
    switch (phase) {
    case TouchPhase::Began: app.touchesBegan(points, tapCount); break;
    // A finger that rests is reported as a move to the points given; the application has one call
    // for both.
    case TouchPhase::Moved:
    case TouchPhase::Stationary: app.touchesMoved(points); break;
    case TouchPhase::Ended: app.touchesEnded(points); break;
    case TouchPhase::Cancelled: app.touchesCancelled(); break;
    }
    // Runs after every phase, so the next touch is hit-tested against the layout this one
    // produced.
    app.updateViews();
}

void tapAt(cg::Point p) {
    touch(TouchPhase::Began, {p}, 1);
    touch(TouchPhase::Ended, {p}, 1);
}

void tap(View& v) {
    Application::shared().updateViews();
    tapAt(visibleCentre(v));
}

// The second tap carries tap count 2. The point is computed once, so both taps land on the same
// spot even if the first one moves the view.
void doubleTap(View& v) {
    Application::shared().updateViews();
    const cg::Point p = visibleCentre(v);
    tapAt(p);
    touch(TouchPhase::Began, {p}, 2);
    touch(TouchPhase::Ended, {p}, 2);
}

void drag(View& v, cg::Point from, cg::Point to, int steps) {
    steps = std::max(1, steps);
    // Both ends are converted before the first touch, because a scroll view's own coordinates
    // shift as it follows the finger.
    const cg::Point a = v.convertPointToView(from, nullptr), b = v.convertPointToView(to, nullptr);
    touch(TouchPhase::Began, {a}, 1);
    // Moves are evenly spaced and the last one reaches the end point before the finger lifts. With
    // 4 steps, k is 0.25, 0.5, 0.75 and 1.
    for (int i = 1; i <= steps; ++i) {
        const double k = static_cast<double>(i) / steps;
        touch(TouchPhase::Moved, {{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k}});
    }
    touch(TouchPhase::Ended, {b});
}

namespace {

// The row's cell on screen, laid out, or null.
TableViewCellRef shownRow(TableView& table, const IndexPath& path) {
    // The row is scrolled in and the views updated before the cell is asked for, as a table keeps
    // cells only for rows on screen.
    table.scrollToRow(path, TableView::ScrollPosition::None, false);
    Application::shared().updateViews();
    TableViewCellRef cell = table.cellForRow(path);
    if (cell) cell->layoutIfNeeded();
    return cell;
}

}  // namespace

// Two taps, each checked by what the cell shows: the delete control at the left edge, then the
// confirmation at the right. True means both taps were sent, not that the data source removed the
// row.
bool deleteRow(TableView& table, const IndexPath& path) {
    TableViewCellRef cell = table.isEditing() ? shownRow(table, path) : nullptr;
    if (!cell || !cell->showsDeleteControl()) return false;
    const double y = cell->bounds().midY();
    tapAt(cell->convertPointToView({TableViewCell::kDeleteControlWidth / 2, y}, nullptr));
    cell->layoutIfNeeded();
    if (!cell->showsDeleteConfirmation()) return false;
    // The reorder grip, when shown, occupies the right edge and pushes the confirmation inwards by
    // its width.
    const double right = cell->showsReorderControl() ? TableViewCell::kReorderControlWidth : 0;
    tapAt(cell->convertPointToView({cell->bounds().width() - right - TableViewCell::kConfirmationWidth / 2, y}, nullptr));
    return true;
}

bool moveRow(TableView& table, const IndexPath& from, const IndexPath& to) {
    TableViewCellRef cell = table.isEditing() ? shownRow(table, from) : nullptr;
    if (!cell || !cell->showsReorderControl()) return false;
    const cg::Rect b = cell->bounds();
    const cg::Point grip = cell->convertPointToView({b.width() - TableViewCell::kReorderControlWidth / 2, b.midY()}, nullptr);
    // Measured after shownRow has scrolled to `from`, so grip and drop share one scroll offset,
    // and before the drag starts shifting rows. The row `to` is not scrolled into view.
    const cg::Rect target = table.rectForRow(to);
    const cg::Point drop = table.convertPointToView({target.midX(), target.midY()}, nullptr);
    touch(TouchPhase::Began, {grip}, 1);
    // The finger keeps the grip's x and goes down or up in five equal steps: from y 100 to 200 it
    // stops at 120, 140, 160, 180 and 200.
    for (int i = 1; i <= 5; ++i)
        touch(TouchPhase::Moved, {{grip.x, grip.y + (drop.y - grip.y) * i / 5}});
    touch(TouchPhase::Ended, {{grip.x, drop.y}});
    return true;
}

bool rotate(InterfaceOrientation o) { return Application::shared().rotate(o); }
void memoryWarning() { Application::shared().memoryWarning(); }
void resignActive() { Application::shared().resignActive(); }
void becomeActive() { Application::shared().becomeActive(); }

bool type(TextField& field, const std::string& text, bool whole) {
    if (!field.isFirstResponder() && !field.becomeFirstResponder()) return false;
    bool all = true;
    if (whole) {
        all = field.insertText(text);
    } else {
        for (char32_t cp : cg::codePoints(text)) {
            std::string piece;
            cg::appendUtf8(piece, cp);
            // insertText stands before `&& all` so that it runs for every piece: a refused
            // character makes the result false but does not stop the ones after it.
            all = field.insertText(piece) && all;
        }
    }
    Application::shared().updateViews();
    return all;
}

bool deleteBackward(TextField& field) { return field.deleteBackward(); }
bool pressReturn(TextField& field) { return field.returnKey(); }
bool clear(TextField& field) { return field.clearButton(); }

void setSliderValue(Slider& slider, double value) {
    slider.setValue(value);
    // The event is sent by hand after the value is set, even when the value has not changed.
    slider.sendActionsForControlEvents(ValueChanged);
}

void toggle(Switch& s) { tap(s); }

void selectSegment(SegmentedControl& control, int index) {
    const int n = control.numberOfSegments();
    // Also covers a control without segments: no index passes when n is 0, so the division below
    // is never by zero.
    if (index < 0 || index >= n) {
        ADD_FAILURE() << "no segment " << index;
        return;
    }
    const cg::Rect b = control.bounds();
    const double w = b.width() / n;
    // Assumes segments of equal width. In a control 300 wide with three segments, index 1 is
    // tapped at 100 + 50 = 150.
    tapAt(control.convertPointToView({b.x() + w * index + w / 2, b.midY()}, nullptr));
}

void pick(PickerView& picker, int row, int component) { picker.userPick(row, component); }
void pickDate(DatePicker& picker, ns::Date date) { picker.userSetDate(date); }

void selectRow(TableView& table, const IndexPath& path) {
    Application::shared().updateViews();
    // The rectangle is in the table's own coordinates. It is converted to the window only after
    // the scroll, so the tap takes the new offset into account.
    const cg::Rect r = table.rectForRow(path);
    if (r.isNull()) {
        ADD_FAILURE() << "no row " << path.section << "/" << path.row;
        return;
    }
    table.scrollToRow(path, TableView::ScrollPosition::None, false);
    Application::shared().updateViews();
    tapAt(table.convertPointToView(r.center(), nullptr));
}

// ---- alerts, pop-overs ----

std::shared_ptr<AlertView> topAlert() { return Application::shared().topAlert(); }

void answer(int index) {
    // The shared pointer keeps the alert alive while it is answered, when the application may let
    // go of it.
    std::shared_ptr<AlertView> a = topAlert();
    if (!a) {
        ADD_FAILURE() << "no alert is shown";
        return;
    }
    answer(*a, index);
}

void answer(AlertView& alert, int index) {
    if (index < 0 || index >= alert.numberOfButtons()) ADD_FAILURE() << "the alert has no button " << index;
    alert.press(index);
    Application::shared().updateViews();
}

std::vector<std::shared_ptr<PopoverController>> popovers() { return Application::shared().popovers(); }

void tapOutsidePopover() {
    Application::shared().tapOutsidePopovers();
    Application::shared().updateViews();
}

// ---- drawing ----

const cg::Recording* recordingOf(View& v) {
    Application::shared().updateViews();
    // A view outside any window is not part of the application's tree, so it gets a display pass
    // of its own.
    if (!v.window()) v.runDisplayPass();
    return v.recording();
}

std::string outputFolder() {
    // A variable that is set but empty counts as not set.
    if (const char* dir = std::getenv("QOR_SNAPSHOT_DIR"); dir && *dir) return dir;
    return ::testing::TempDir();
}

std::string snapshot(View& v, const std::string& name, double scale) {
    const std::string path = outputFolder() + "/" + name + ".png";
    if (!renderToPNG(v, path, scale)) ADD_FAILURE() << "could not write " << path;
    return path;
}

// The result runs from 0 to 1, so a missing golden image, answered with 1, fails any limit below
// that.
double compareSnapshot(const cg::Image& image, const std::string& golden, int tolerance) {
    std::optional<cg::Image> expected = cg::Image::loadPNG(golden);
    if (!expected) {
        image.savePNG(golden + ".new.png");
        return 1;
    }
    return image.differenceTo(*expected, tolerance);
}

}  // namespace ui::test
