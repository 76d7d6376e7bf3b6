/*
 * Builds one picker pop-up and refits it for each question. The content is made once, with a list
 * picker and a date picker in the same rectangle, both hidden. Each question passes through
 * prepare, which records the tag, type and asker and uncovers one picker, after which the rows are
 * selected and the buttons placed. A button press answers the asker with the recorded tag and then
 * has the host dismiss the pop-up. Asker and host are held weakly, so one that is gone is skipped.
 */
#include "Classes/Tools/myActionViewController.h"

#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Environment.h"
#include "platform/uikit/AlertView.h"

namespace {

// The pickers end at 32 + 220 = 252, which leaves 8 points above the buttons at 260.
constexpr double kPickerTop = 32, kPickerHeight = 220;
constexpr double kButtonTop = 260, kButtonWidth = 100;

ns::Date day(const char* text) { return ns::DateFormatter("yyyy-MM-dd").date(text).value_or(ns::Date()); }

double systemVersion() { return ns::Environment::current().systemVersionNumber(); }

}  // namespace

// build runs on an object that a shared_ptr already owns, because makeButton calls
// shared_from_this, which fails inside a constructor.
std::shared_ptr<myActionViewController> myActionViewController::initWithFrame(const cg::Rect& frame) {
    std::shared_ptr<myActionViewController> c(new myActionViewController());
    c->build(frame);
    return c;
}

// Adds the button to contentview itself, so contentview has to exist before the first call.
std::shared_ptr<ui::Button> myActionViewController::makeButton(const char* title, int tag, double x, double height,
                                                               const char* action, void (myActionViewController::*fn)()) {
    auto self = std::static_pointer_cast<myActionViewController>(shared_from_this());
    auto b = ui::Button::withType(ui::Button::Type::Custom);
    b->setFrame(cg::Rect(x, kButtonTop, kButtonWidth, height));
    b->setTag(tag);
    b->setTitle(title);
    b->setTitleColor(ui::Color::black());
    b->setBackgroundImage(QorNSExtendedData::QorimageNamed("queding3.png"));
    b->setBackgroundImage(QorNSExtendedData::QorimageNamed("queding4.png"), ui::StateHighlighted);
    b->addTarget(ns::Action::method(self, action, fn), ui::TouchUpInside);
    contentview->addSubview(b);
    return b;
}

void myActionViewController::build(const cg::Rect& frame) {
    const double w = frame.size.width;
    contentview = ui::make<ui::View>(frame);
    titleLabel = ui::make<ui::Label>(cg::Rect(0, 5, w, 17));
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setBackgroundColor(ui::Color::clear());
    titleLabel->setTextColor(systemVersion() >= 7 ? ui::Color::black() : ui::Color::white());
    contentview->addSubview(titleLabel);

    pickview = ui::make<ui::PickerView>(cg::Rect(5, kPickerTop, w - 10, kPickerHeight));
    pickview->showsSelectionIndicator = true;
    pickview->setAutoresizingMask(ui::FlexibleWidth);
    pickview->setHidden(true);
    contentview->addSubview(pickview);

    datepick = ui::make<ui::DatePicker>();
    datepick->setFrame(cg::Rect(5, kPickerTop, w - 10, kPickerHeight));
    datepick->datePickerMode = ui::DatePicker::Mode::Date;
    datepick->minimumDate = day("2000-01-01");
    // This limit is frozen at creation; prepare renews it for each PastDate question.
    datepick->maximumDate = ns::Date::now();
    datepick->setHidden(true);
    contentview->addSubview(datepick);

    // The pair is centred on the middle: with w = 320 confirm covers 40 to 140 and cancel 180 to
    // 280.
    confirmButton = makeButton(kConfirmTitle, kConfirmTag, w / 2 - 120, 39, "doneButtonClick",
                               &myActionViewController::doneButtonClick);
    cancelButton = makeButton(kCancelTitle, kCancelTag, w / 2 + 20, 39, "cancelButtonClick",
                              &myActionViewController::cancelButtonClick);
    m_ntag = 0;
}

// The view was already made by build, so loading only hands it over.
void myActionViewController::loadView() { setView(contentview); }

void myActionViewController::prepare(const std::string& title, const std::shared_ptr<actionDelegate1>& view,
                                     int32_t tag, int32_t type, ns::Date date) {
    m_ntag = tag;
    m_ntype = type;
    titleLabel->setText(title);
    if (type == List) {
        pickview->delegate = view;
        pickview->dataSource = view;
        pickview->setHidden(false);
        datepick->setHidden(true);
        pickview->setTag(tag);
        // The reload comes after the new delegate and data source are set, so the rows are the new
        // asker's, and before the callers select rows in them.
        pickview->reloadAllComponents();
    } else {
        datepick->setHidden(false);
        pickview->setHidden(true);
        datepick->setDate(date);
        datepick->setTag(tag);
        if (type == PastDate) {
            // The lower bound moves first: after a future question it is an earlier "now", and
            // 2000 keeps it below the new maximum.
            datepick->minimumDate = day("2000-01-01");
            datepick->maximumDate = ns::Date::now();
        } else if (type == FutureDate) {
            // Here the upper bound moves first, since after a past question it is an earlier "now"
            // and the new minimum would lie above it.
            datepick->maximumDate = day("2034-01-01");
            datepick->minimumDate = ns::Date::now();
        }
    }
    destDelegate = view;
}

// Run for each question, since the width and the button layout can differ from the last one. With
// width 320 a lone confirm button covers 110 to 210.
void myActionViewController::placeButtons(double width, bool confirmAlone) {
    titleLabel->setFrame(cg::Rect(0, 5, width, 17));
    if (confirmAlone) {
        confirmButton->setFrame(cg::Rect((width - kButtonWidth) / 2, kButtonTop, kButtonWidth, 38));
        // An empty frame takes the cancel button off the screen without removing it; the other
        // branch gives it its place back for a later question.
        cancelButton->setFrame(cg::Rect(0, 0, 0, 0));
    } else {
        confirmButton->setFrame(cg::Rect(width / 2 - 120, kButtonTop, kButtonWidth, 38));
        cancelButton->setFrame(cg::Rect(width / 2 + 20, kButtonTop, kButtonWidth, 38));
    }
}

void myActionViewController::SetInfo(const std::string& title, std::shared_ptr<actionDelegate1> view, double width,
                                     int32_t selrow, int32_t tag, int32_t type, ns::Date date) {
    prepare(title, view, tag, type, date);
    // prepare has just reloaded the picker, so the row is chosen among the new rows.
    if (type == List) pickview->selectRow(selrow < 0 ? 0 : selrow, 0, false);
    placeButtons(width, type == FutureDate);
}

void myActionViewController::SetInfoEx(const std::string& title, std::shared_ptr<actionDelegate1> view,
                                       double width, const std::vector<int32_t>& selrow, int32_t selNum,
                                       int32_t tag, int32_t type, ns::Date date) {
    prepare(title, view, tag, type, date);
    // Stops at the shorter of selNum and the vector: selNum 3 with rows {4, 1} selects row 4 in
    // component 0 and row 1 in component 1, and leaves component 2 alone.
    if (type == List)
        for (int32_t i = 0; i < selNum && i < static_cast<int32_t>(selrow.size()); ++i)
            pickview->selectRow(selrow[static_cast<size_t>(i)], i, false);
    placeButtons(width, false);
}

void myActionViewController::reloadPickViewData(int32_t component) { pickview->reloadComponent(component); }

void myActionViewController::reloadPickViewDataAndSelect(int32_t component, int32_t row) {
    pickview->selectRow(row, component, true);
    pickview->reloadComponent(component);
}

void myActionViewController::reloadAllViewData() { pickview->reloadAllComponents(); }

// For a list only the tag is sent, so the asker must have kept the row from the picker's own
// callbacks; a date is read from the picker at this moment.
void myActionViewController::doneButtonClick() {
    if (auto dest = destDelegate.lock()) {
        if (m_ntype == List)
            dest->OnActionOk(m_ntag);
        else
            dest->OnActionDateOk(m_ntag, datepick->date());
    }
    // Comes after the answer and does not depend on it, so the pop-up closes even when the asker
    // no longer exists.
    if (auto host = mainDelegate.lock()) host->dismissActionSheet(false);
}

// Also called by viewDidAppear, so an empty list ends for the asker just as a pressed cancel
// button does.
void myActionViewController::cancelButtonClick() {
    if (auto dest = destDelegate.lock(); dest && dest->respondsToOnActionCancel()) dest->OnActionCancel(m_ntag);
    if (auto host = mainDelegate.lock()) host->dismissActionSheet(false);
}

void myActionViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    const double version = systemVersion();
    // Only a list on a system version from 6 up to but not including 7 goes on: 6.1 passes, 5.1
    // and 7.0 return.
    if (m_ntype != List || version < 6 || version >= 7) return;
    // Only component 0 is counted, so empty later components do not close the pop-up.
    if (pickview->numberOfRows(0) > 0) return;
    cancelButtonClick();
    // The empty weak pointer means no delegate hears how the alert is closed.
    ui::make<ui::AlertView>("Vesk证券", kEmptyListText, std::weak_ptr<ui::AlertViewDelegate>(), "确定",
                            std::vector<std::string>{})
        ->show();
}
