#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/DateFormatter.h"
#include "platform/testkit/UiHarness.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/PickerView.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/Snapshot.h"
#include "platform/uikit/Slider.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/TextField.h"

namespace ui {
namespace {

class ControlsTest : public test::UiFixture {
protected:
    // Counts the ValueChanged events of `c`.
    std::shared_ptr<int> countChanges(Control& c) {
        auto n = std::make_shared<int>(0);
        c.addTarget(ns::Action("valueChanged:", [n](const ns::Value&) { ++*n; }), ValueChanged);
        return n;
    }
};

TEST_F(ControlsTest, ValuesSetFromCodeSendNothing) {
    auto sw = make<Switch>(cg::Rect(10, 10, 0, 0));
    auto slider = make<Slider>(cg::Rect(10, 60, 200, 30));
    auto seg = make<SegmentedControl>(std::vector<std::string>{"日K", "周K", "月K"});
    for (const ViewRef& v : std::vector<ViewRef>{sw, slider, seg}) window->addSubview(v);
    auto a = countChanges(*sw), b = countChanges(*slider), c = countChanges(*seg);
    sw->setOn(true);
    slider->setValue(0.5);
    seg->setSelectedSegmentIndex(2);
    EXPECT_EQ(*a + *b + *c, 0);
    EXPECT_EQ(sw->frame().size, (cg::Size{51, 31}));
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    slider->setValue(7);
    EXPECT_DOUBLE_EQ(slider->value(), 1);   // clamped
}

TEST_F(ControlsTest, UserChangesSendValueChanged) {
    auto sw = make<Switch>(cg::Rect(10, 10, 0, 0));
    window->addSubview(sw);
    auto toggles = countChanges(*sw);
    test::toggle(*sw);
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(*toggles, 1);

    auto seg = make<SegmentedControl>(std::vector<std::string>{"买入", "卖出", "撤单", "查询"});
    seg->setFrame(cg::Rect(100, 100, 400, 30));
    window->addSubview(seg);
    auto picks = countChanges(*seg);
    test::selectSegment(*seg, 2);
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);
    test::tapAt({100 + 399, 115});   // ⌊399 ÷ 100⌋ = 3
    EXPECT_EQ(seg->selectedSegmentIndex(), 3);
    EXPECT_EQ(*picks, 2);
    seg->setMomentary(true);
    test::selectSegment(*seg, 0);
    EXPECT_EQ(*picks, 3);
    EXPECT_EQ(seg->selectedSegmentIndex(), -1);
}

// The height of what is drawn in a segment besides its fill: the title's ink.
int inkHeight(const cg::Image& image, const cg::Rect& segment) {
    const int x0 = int(segment.x()) + 3, x1 = int(segment.maxX()) - 3, y0 = int(segment.y()) + 3,
              y1 = int(segment.maxY()) - 3;
    const uint32_t fill = image.pixel(x0, y0);
    int top = -1, bottom = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.pixel(x, y) != fill) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// A state without its own title attributes takes the normal state's, one attribute at a time:
// the selected tab of a bar whose normal titles are 17 points is drawn at 17 points too.
TEST_F(ControlsTest, SelectedTitlesFallBackToTheNormalAttributes) {
    usePangoMetrics();
    auto seg = make<SegmentedControl>(std::vector<std::string>{"要闻", "要闻"});
    seg->setFrame(cg::Rect(0, 0, 240, 40));
    seg->setSelectedSegmentIndex(0);
    seg->setTitleTextAttributes({Color::black(), Font::systemFont(17)}, StateNormal);
    seg->setTitleTextAttributes({Color::white(), std::nullopt}, StateHighlighted);
    window->addSubview(seg);
    const cg::Image image = renderImage(*seg);
    const int selected = inkHeight(image, cg::Rect(0, 0, 120, 40)), normal = inkHeight(image, cg::Rect(120, 0, 120, 40));
    EXPECT_GT(normal, 0);
    EXPECT_EQ(selected, normal) << "the selected title is drawn at the normal state's 17 points";

    const auto sel = seg->titleTextAttributes(StateSelected);
    EXPECT_EQ(sel.font, Font::systemFont(17));
    EXPECT_EQ(sel.color, Color::black());
    seg->setTitleTextAttributes({Color::white(), std::nullopt}, StateSelected);
    EXPECT_EQ(seg->titleTextAttributes(StateSelected).color, Color::white()) << "its own colour wins";
    EXPECT_EQ(seg->titleTextAttributes(StateSelected).font, Font::systemFont(17)) << "the font still falls back";

    auto plain = make<SegmentedControl>(std::vector<std::string>{"a"});
    EXPECT_FALSE(plain->titleTextAttributes(StateSelected).font) << "nothing set: the control's defaults";
    test::snapshot(*seg, "segments_selected_17pt");
}

TEST_F(ControlsTest, SliderTracksOnlyFromTheThumbByTheFormula) {
    auto slider = make<Slider>(cg::Rect(0, 100, 231, 40));
    slider->setMinimumValue(0);
    slider->setMaximumValue(100);
    window->addSubview(slider);
    auto changes = countChanges(*slider);
    // T = 31, W = 231: value = (x − 15.5) / 200 × 100.
    test::drag(*slider, {100, 20}, {150, 20}, 2);   // starts off the thumb (at 0): nothing
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(*changes, 0);
    test::drag(*slider, {15, 20}, {115.5, 20}, 2);
    EXPECT_DOUBLE_EQ(slider->value(), 50);
    EXPECT_EQ(*changes, 2);   // continuous: one per move
    slider->setContinuous(false);
    test::drag(*slider, {115, 20}, {300, 20}, 3);
    EXPECT_DOUBLE_EQ(slider->value(), 100);
    EXPECT_EQ(*changes, 3);   // only at the end
}

class FieldLog : public TextFieldDelegate {
public:
    std::vector<std::string> log;
    std::string refuse;
    bool shouldBeginEditing(TextField&) override { log.push_back("shouldBegin"); return true; }
    void didBeginEditing(TextField&) override { log.push_back("didBegin"); }
    bool shouldChangeCharacters(TextField&, ns::Range r, const std::string& s) override {
        log.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'");
        return s != refuse;
    }
    bool shouldReturn(TextField&) override { log.push_back("return"); return true; }
    bool shouldClear(TextField&) override { log.push_back("clear"); return false; }
};

TEST_F(ControlsTest, TypingAsksTheDelegateAtTheEndOfTheText) {
    auto field = make<TextField>(cg::Rect(10, 10, 200, 30));
    window->addSubview(field);
    auto d = make<FieldLog>();
    field->delegate = d;
    int edits = 0;
    field->addTarget(ns::Action("changed", [&](const ns::Value&) { ++edits; }), EditingChanged);
    d->refuse = "x";
    EXPECT_FALSE(test::type(*field, "6x𠀀0"));   // one refused piece, a non-BMP character counting 2
    EXPECT_EQ(field->text(), "6𠀀0");
    EXPECT_EQ(d->log, (std::vector<std::string>{"shouldBegin", "didBegin", "change 0,0 '6'", "change 1,0 'x'",
                                                "change 1,0 '𠀀'", "change 3,0 '0'"}));
    EXPECT_EQ(edits, 3);
    EXPECT_TRUE(field->isFirstResponder());
    d->log.clear();
    EXPECT_TRUE(test::deleteBackward(*field));
    EXPECT_TRUE(test::deleteBackward(*field));
    EXPECT_EQ(field->text(), "6");
    EXPECT_EQ(d->log, (std::vector<std::string>{"change 3,1 ''", "change 1,2 ''"}));
    EXPECT_TRUE(test::type(*field, "600000", true));
    EXPECT_EQ(d->log.back(), "change 1,0 '600000'");
    EXPECT_FALSE(test::clear(*field));
    EXPECT_EQ(field->text(), "6600000");
    EXPECT_TRUE(test::pressReturn(*field));
    field->setText("code");   // asks nothing
    EXPECT_EQ(d->log.back(), "return");
    window->endEditing(true);
    EXPECT_FALSE(field->isFirstResponder());
}

// A field whose view leaves the screen loses the keyboard at the end of the pass, its delegate
// hearing the end with the field already off the screen; a field put back within the pass (a table
// rebuilding its rows) keeps it, and one focused before it was ever shown keeps it too.
TEST_F(ControlsTest, AFieldThatLeavesTheScreenLosesTheKeyboard) {
    struct EndLog : TextFieldDelegate {
        std::vector<bool> endedOnScreen;
        void didEndEditing(TextField& f) override { endedOnScreen.push_back(f.isOnScreen()); }
    };
    auto d = make<EndLog>();
    auto outside = make<View>(cg::Rect(0, 0, 10, 10));
    struct Case {
        const char* name;
        std::function<void(View& form, TextField& field)> leave;
        bool keeps;
    };
    const Case cases[] = {
        {"removed", [](View& form, TextField&) { form.removeFromSuperview(); }, false},
        {"hidden", [](View& form, TextField&) { form.setHidden(true); }, false},
        {"moved under a view outside the window",
         [outside](View& form, TextField&) { outside->addSubview(std::static_pointer_cast<View>(form.shared_from_this())); },
         false},
        {"taken out and put back in the pass",
         [](View& form, TextField& field) {
             auto keep = std::static_pointer_cast<View>(field.shared_from_this());
             field.removeFromSuperview();
             auto row = make<View>(cg::Rect(0, 40, 300, 40));
             form.addSubview(row);
             row->addSubview(keep);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d->endedOnScreen.clear();
        auto form = make<View>(cg::Rect(0, 0, 300, 200));
        auto field = make<TextField>(cg::Rect(10, 10, 200, 30));
        field->delegate = d;
        form->addSubview(field);
        window->addSubview(form);
        test::tap(*field);
        ASSERT_TRUE(field->isFirstResponder());
        c.leave(*form, *field);
        app().updateViews();
        EXPECT_EQ(field->isFirstResponder(), c.keeps);
        EXPECT_EQ(d->endedOnScreen, c.keeps ? std::vector<bool>{} : std::vector<bool>{false});
        form->removeFromSuperview();
        app().updateViews();
    }

    // A field focused before its view is first shown keeps the keyboard when shown.
    auto later = make<TextField>(cg::Rect(10, 10, 200, 30));
    later->becomeFirstResponder();
    auto holder = make<View>(cg::Rect(0, 0, 300, 200));
    holder->addSubview(later);
    app().updateViews();
    window->addSubview(holder);
    app().updateViews();
    EXPECT_TRUE(later->isFirstResponder());
    later->resignFirstResponder();
}

TEST_F(ControlsTest, SearchBarFieldIsReachable) {
    auto bar = make<SearchBar>(cg::Rect(0, 0, 300, 44));
    bar->setPlaceholder(std::string(30, ' '));
    window->addSubview(bar);
    ASSERT_NE(bar->searchTextField(), nullptr);
    bar->searchTextField()->layer().setBorderWidth(1);
    test::tap(*bar->searchTextField());
    EXPECT_TRUE(bar->searchTextField()->isFirstResponder());
}

class Picks : public PickerViewDataSource, public PickerViewDelegate {
public:
    int rows = 5;
    std::vector<std::pair<int, int>> picked;
    int numberOfComponents(PickerView&) override { return 2; }
    int numberOfRows(PickerView&, int c) override { return c == 0 ? rows : 3; }
    std::string titleForRow(PickerView&, int row, int) override { return "第" + std::to_string(row) + "项"; }
    void didSelectRow(PickerView&, int row, int c) override { picked.emplace_back(row, c); }
};

TEST_F(ControlsTest, PickerReportsUserSelectionsOnly) {
    auto picker = make<PickerView>();
    auto p = make<Picks>();
    picker->dataSource = p;
    picker->delegate = p;
    window->addSubview(picker);
    picker->selectRow(4, 0, false);
    EXPECT_EQ(picker->selectedRow(0), 4);
    EXPECT_TRUE(p->picked.empty());
    test::pick(*picker, 2, 1);
    EXPECT_EQ(p->picked, (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(picker->selectedRow(1), 2);
    p->rows = 2;
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRow(0), 1);   // beyond the new count: the last row
    p->rows = 0;
    picker->reloadComponent(0);
    EXPECT_EQ(picker->selectedRow(0), -1);

    auto dates = make<DatePicker>();
    dates->minimumDate = ns::Date(1000);
    auto changes = countChanges(*dates);
    dates->setDate(ns::Date(10));
    EXPECT_EQ(dates->date(), ns::Date(1000));
    test::pickDate(*dates, ns::Date(5000));
    EXPECT_EQ(*changes, 1);
    // Bounds set after the date move the date into them.
    dates->maximumDate = ns::Date(3000);
    EXPECT_EQ(dates->date(), ns::Date(3000));
    dates->minimumDate = ns::Date(6000);
    dates->maximumDate.reset();
    EXPECT_EQ(dates->date(), ns::Date(6000));
}

// A person turns the date picker's wheels by touch: a tap above or below the centre line, or a
// vertical drag, on the year, month or day wheel. Wheels stop at their ends, a day past the new
// month's length becomes its last day, and the bounds hold.
TEST_F(ControlsTest, DatePickerWheelsTurnByTapAndDrag) {
    const ns::DateFormatter text("yyyy-MM-dd HH:mm");
    auto at = [&](const char* t) { return *text.date(t); };
    auto picker = make<DatePicker>();
    picker->datePickerMode = DatePicker::Mode::Date;
    picker->setFrame(cg::Rect(100, 100, 300, 216));   // wheels 100 wide, centre line at y 108
    window->addSubview(picker);
    EXPECT_EQ(picker->fields(), (std::vector<DatePicker::Field>{DatePicker::Field::Year, DatePicker::Field::Month,
                                                                DatePicker::Field::Day}));
    const double row = DatePicker::kRowHeight, mid = 108;
    enum Gesture { Tap, Drag };
    struct Case {
        const char* from;
        Gesture gesture;
        int wheel;
        double rows;   // tap: rows below the centre line; drag: rows the finger travels up
        const char* to;
        int changes;   // ValueChanged events: one per row that changed the date
        const char* maximum = "2030-12-31 00:00";
    } cases[] = {
        {"2026-12-08 00:00", Tap, 2, 1, "2026-12-09 00:00", 1},
        {"2026-12-08 00:00", Tap, 2, -2, "2026-12-06 00:00", 1},
        {"2026-12-08 00:00", Tap, 2, 0, "2026-12-08 00:00", 0},        // the centre row: nothing
        {"2026-12-08 00:00", Drag, 1, -3, "2026-09-08 00:00", 3},      // a drag down: earlier months
        {"2026-03-31 09:30", Tap, 1, -1, "2026-02-28 09:30", 1},       // past February's end: its last day
        {"2024-03-31 09:30", Tap, 1, -1, "2024-02-29 09:30", 1},
        {"2026-11-30 00:00", Drag, 1, 4, "2026-12-30 00:00", 1},       // the month wheel stops at December
        {"2026-01-31 00:00", Drag, 2, 2, "2026-01-31 00:00", 0},       // the day wheel at the month's end
        {"2001-06-15 00:00", Tap, 0, -3, "2000-06-15 00:00", 1},       // the year wheel starts at the minimum's year
        {"2020-06-15 00:00", Drag, 0, 9, "2026-05-01 12:00", 6, "2026-05-01 12:00"},   // the maximum holds
    };
    auto changes = countChanges(*picker);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        picker->minimumDate = at("2000-01-01 00:00");
        picker->maximumDate = at(c.maximum);
        picker->setDate(at(c.from));
        const int before = *changes;
        const double x = 50 + 100 * c.wheel;
        if (c.gesture == Tap)
            test::tapAt(picker->convertPointToView({x, mid + c.rows * row}, nullptr));
        else
            test::drag(*picker, {x, mid}, {x, mid - c.rows * row}, 12);
        EXPECT_EQ(text.string(picker->date()), c.to);
        EXPECT_EQ(*changes - before, c.changes);
    }
}

// A slider lower than its default knob (the parameters page's are 25 high) draws the knob within
// its bounds: the window repaints only a changed view's bounds, and a knob edge drawn past them
// stayed behind after a drag.
TEST_F(ControlsTest, TheDefaultKnobStaysWithinALowSlider) {
    usePangoMetrics();
    auto cell = make<View>(cg::Rect(0, 0, 200, 45));
    cell->setBackgroundColor(Color::black());
    auto slider = make<Slider>(cg::Rect(10, 10, 108, 25));
    cell->addSubview(slider);
    window->addSubview(cell);
    for (double value : {0.0, 0.5, 1.0}) {
        slider->setValue(value);
        const cg::Image picture = renderImage(*cell);
        int outside = 0, knob = 0;
        for (int x = 0; x < picture.width(); ++x) {
            for (int y : {8, 9, 35, 36}) outside += (picture.pixel(x, y) & 0xffffff) != 0;
            knob += (picture.pixel(x, 22) & 0xffffff) == 0xffffff;
        }
        EXPECT_EQ(outside, 0) << "value " << value;
        EXPECT_GT(knob, 15) << "value " << value;
    }
    test::snapshot(*cell, "slider-low");
}

TEST_F(ControlsTest, ActivityIndicatorSizesAndHiding) {
    struct Case { ActivityIndicatorView::Style style; double side; } cases[] = {
        {ActivityIndicatorView::Style::WhiteLarge, 37}, {ActivityIndicatorView::Style::White, 20},
        {ActivityIndicatorView::Style::Gray, 20}};
    for (const Case& c : cases) {
        auto a = make<ActivityIndicatorView>(c.style);
        EXPECT_EQ(a->frame().size, (cg::Size{c.side, c.side}));
        EXPECT_TRUE(a->isHidden());
        a->startAnimating();
        EXPECT_FALSE(a->isHidden());
        a->stopAnimating();
        EXPECT_TRUE(a->isHidden());
    }
}

}  // namespace
}  // namespace ui
