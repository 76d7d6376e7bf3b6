// Test harness hooks for the view layer: a fixture with a key window on the emulated device, and
// functions that find views, act as a person (taps, typing, drags, picks) through the same paths a
// touch takes, answer alerts and pop-overs, and take snapshots.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/testkit/PlatformFixture.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"

namespace cg {
class FontMetrics;
class Recording;
}

namespace ns {
class Date;
}

namespace ui {
class AlertView;
class PopoverController;
class TextField;
class Slider;
class Switch;
class SegmentedControl;
class PickerView;
class DatePicker;
class TableView;
struct IndexPath;
}  // namespace ui

namespace ui::test {

// A fresh application with the default device (1024 × 768 landscape, "9.3"; change
// ns::Environment::current() and call Application::install(nullptr) for others), a key window filling
// the screen, FixedMetrics for layout (call usePangoMetrics() for pixel snapshots), and a nested-run
// limit so an unanswered confirm fails instead of hanging.
class UiFixture : public ns::test::PlatformFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    Application& app() { return Application::shared(); }
    void usePangoMetrics();

    std::shared_ptr<Window> window;

private:
    std::shared_ptr<const cg::FontMetrics> previousMetrics_;
};

// ---- finding views ----
struct Query {
    std::optional<int> tag;
    std::optional<std::string> text;        // label, button title, field, text view, rich label
    std::optional<std::string> className;
    bool visibleOnly = true;

    static Query byTag(int t) { Query q; q.tag = t; return q; }
    static Query byText(std::string t) { Query q; q.text = std::move(t); return q; }
    static Query byClass(std::string c) { Query q; q.className = std::move(c); return q; }
    Query& includingHidden() { visibleOnly = false; return *this; }
};
// In a window, not hidden (nor any ancestor), alpha >= 0.01 and not fully clipped away.
bool isVisible(const View& v);
std::vector<View*> find(View& root, const Query& q);
View* findOne(View& root, const Query& q);   // fails the test unless exactly one matches
template <class T>
T* findOneAs(View& root, const Query& q) {
    View* v = findOne(root, q);
    T* t = dynamic_cast<T*>(v);
    if (v && !t) ADD_FAILURE() << "found a " << v->className() << " of another type";
    return t;
}
// The tree as text: class, tag, frame in window coordinates, alpha, hidden, text, z-order.
std::string dump(const View& root);

// ---- input ----
// At the centre of the view's visible part, through hit-testing (an overlay in front takes it).
void tap(View& v);
void tapAt(cg::Point windowPoint);
void doubleTap(View& v);
void touch(TouchPhase phase, const std::vector<cg::Point>& windowPoints, int tapCount = 1);
// Points in `v`'s coordinates. Scroll views follow the drag rule; other views get touch moves.
void drag(View& v, cg::Point from, cg::Point to, int steps = 10);
// The typing rule: focus through shouldBeginEditing, then each piece (a character, or the whole
// text when `whole`) asks shouldChangeCharacters at the end of the text. False when refused.
bool type(TextField& field, const std::string& text, bool whole = false);
bool deleteBackward(TextField& field);
bool pressReturn(TextField& field);
bool clear(TextField& field);
// User-level changes: they send the events and delegate calls a person's touch would.
void setSliderValue(Slider& slider, double value);
void toggle(Switch& s);
void selectSegment(SegmentedControl& control, int index);
void pick(PickerView& picker, int row, int component = 0);
void pickDate(DatePicker& picker, ns::Date date);
// Scrolls the row into view if needed and taps it.
void selectRow(TableView& table, const IndexPath& path);
// In editing mode, through the touch path: a tap on the row's delete control, then on its delete
// confirmation; a drag of the row's reorder grip onto the row `to`. False when the row shows no
// such control (not editing, or the data source refuses canEditRow / canMoveRow).
bool deleteRow(TableView& table, const IndexPath& path);
bool moveRow(TableView& table, const IndexPath& from, const IndexPath& to);
bool rotate(InterfaceOrientation o);
void memoryWarning();
void resignActive();
void becomeActive();

// ---- alerts, pop-overs ----
std::shared_ptr<AlertView> topAlert();
// Presses button `index` of the visible alert; fails the test when none is shown.
void answer(int buttonIndex);
void answer(AlertView& alert, int buttonIndex);
std::vector<std::shared_ptr<PopoverController>> popovers();
void tapOutsidePopover();

// ---- drawing ----
const cg::Recording* recordingOf(View& v);   // after a display pass
// Writes the PNG under the test output folder and returns its path.
std::string snapshot(View& v, const std::string& name, double scale = 1);
// Fraction of pixels differing by more than `channelTolerance`; a missing golden writes the image
// beside it as "<golden>.new.png" and answers 1.
double compareSnapshot(const cg::Image& image, const std::string& goldenPath, int channelTolerance = 8);
// Folder for snapshot output ($QOR_SNAPSHOT_DIR, else the test's temporary folder).
std::string outputFolder();

}  // namespace ui::test
