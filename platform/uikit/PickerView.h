// UIPickerView and UIDatePicker. Selecting from code calls no delegate; a person's pick (or the
// harness) calls didSelectRow, and a date picker's sends ValueChanged.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/uikit/Control.h"

namespace ui {

class PickerView;

struct PickerViewDataSource {
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponents(PickerView&) = 0;
    virtual int numberOfRows(PickerView&, int component) = 0;
};

struct PickerViewDelegate {
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView&, int row, int component) { (void)row; (void)component; return {}; }
    virtual std::optional<double> widthForComponent(PickerView&, int component) { (void)component; return std::nullopt; }
    virtual std::optional<double> rowHeightForComponent(PickerView&, int component) { (void)component; return std::nullopt; }
    virtual void didSelectRow(PickerView&, int row, int component) { (void)row; (void)component; }
};

class PickerView : public View {
public:
    PickerView();
    explicit PickerView(const cg::Rect& frame);
    std::string className() const override { return "PickerView"; }

    std::weak_ptr<PickerViewDataSource> dataSource;
    std::weak_ptr<PickerViewDelegate> delegate;
    bool showsSelectionIndicator = false;

    int numberOfComponents();
    int numberOfRows(int component);
    void selectRow(int row, int component, bool animated = false);   // no delegate call
    int selectedRow(int component);                                  // -1 when the component is empty
    // The counts are asked again; a selection beyond the new count becomes the last row (or -1).
    void reloadComponent(int component);
    void reloadAllComponents();
    // A person's pick: selects and tells the delegate.
    void userPick(int row, int component);

    double rowHeight(int component);
    void touchesEnded(const Touches& touches, const Event& event) override;
    void renderContent(cg::Context& ctx) const override;

private:
    void ensureLoaded();
    std::vector<int> counts_, selected_;
    bool loaded_ = false;
};

// A date picker a person turns: one wheel per field of its mode (Date: year, month, day; Time and
// CountDownTimer: hour, minute; DateAndTime: all five), side by side in equal widths. A vertical
// drag on a wheel turns it a row per row height the finger travels (up brings later values); a tap
// above or below the centre line turns it by that many rows. A wheel stops at its first and last
// value rather than wrapping, a day beyond the new month's length becomes its last day, and the
// result is held to the bounds. Each turn that changes the date sends ValueChanged. Fields are
// read and set in the local time zone.
class DatePicker : public Control {
public:
    enum class Mode : int { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };
    enum class Field : int { Year, Month, Day, Hour, Minute };
    static constexpr double kRowHeight = 36;
    DatePicker();
    std::string className() const override { return "DatePicker"; }
    Mode datePickerMode = Mode::DateAndTime;
    // The date shown: the one set, held to the bounds as they are now (bounds set after the date
    // move it into them).
    ns::Date date() const { return clamp(date_); }
    void setDate(ns::Date d, bool animated = false);   // sends nothing
    std::optional<ns::Date> minimumDate, maximumDate;
    // A person's change: sets (clamped) and sends ValueChanged.
    void userSetDate(ns::Date d);
    // The wheels of the current mode, left to right.
    std::vector<Field> fields() const;
    // The wheel's text for a value ("2026年", "12月", "8日", "09", "05").
    static std::string title(Field field, int value);

    bool beginTracking(const Touch& touch, const Event& event) override;
    bool continueTracking(const Touch& touch, const Event& event) override;
    void endTracking(const Touch* touch, const Event* event) override;
    void cancelTracking(const Event* event) override;
    void renderContent(cg::Context& ctx) const override;

private:
    ns::Date clamp(ns::Date d) const;
    int wheelAt(double x) const;
    // The wheel's first and last value for the date shown.
    std::pair<int, int> range(Field field) const;
    // Turns one wheel by `rows`; sends ValueChanged when the date changes.
    void turn(int wheel, int rows);
    ns::Date date_ = ns::Date::now();
    int trackedWheel_ = -1;
    double trackStartY_ = 0;
    int rowsTurned_ = 0;   // by the drag in progress
    bool dragged_ = false;
};

}  // namespace ui
