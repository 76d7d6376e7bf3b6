// UIPickerView and UIDatePicker. Selecting from code calls no delegate; a person's pick (or the
// harness) calls didSelectRow, and a date picker's sends ValueChanged.
#pragma once

#include <optional>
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

class DatePicker : public Control {
public:
    enum class Mode : int { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };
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
    void renderContent(cg::Context& ctx) const override;

private:
    ns::Date clamp(ns::Date d) const;
    ns::Date date_ = ns::Date::now();
};

}  // namespace ui
