/*
 * Exercises the shared picker that screens use to ask for a list row or a date. A request names an
 * asker, a tag and a type; the confirm and cancel buttons send the answer to that asker and a
 * dismissal to the host. The fakes below only record these calls. Since the recording host does
 * not take the picker out of the window, a test can send request after request to the same one,
 * and each replaces the last.
 */
#include "Classes/Tools/myActionViewController.h"

#include <gtest/gtest.h>

#include "platform/foundation/DateFormatter.h"
#include "platform/sys/Device.h"
#include "platform/uikit/AlertView.h"
#include "tests/support/ScreenFixture.h"

namespace {

// The text has to be a valid date, as the parsed result is dereferenced unchecked. Answers are
// formatted with the same pattern, so dates are compared by day.
ns::Date day(const char* text) { return *ns::DateFormatter("yyyy-MM-dd").date(text); }

// The host: records what it was asked to do.
class Host : public actionDelegate {
public:
    // Holds the animated flag of each dismissal, so its size is also the number of times the
    // picker asked to be closed.
    std::vector<bool> dismissals;
    void popupActionSheet(double, double, std::shared_ptr<actionDelegate1>, std::shared_ptr<ui::View>,
                          const std::string&, int32_t, int32_t, int32_t, ns::Date, int32_t) override {}
    void popupActionSheetEx(double, double, std::shared_ptr<actionDelegate1>, std::shared_ptr<ui::View>,
                            const std::string&, const std::vector<int32_t>&, int32_t, int32_t, int32_t, ns::Date,
                            int32_t) override {}
    void dismissActionSheet(bool animated) override { dismissals.push_back(animated); }
    void reloadActionWithIndex(int32_t) override {}
    void reloadActionWithIndexAndSelectOne(int32_t, int32_t) override {}
    void reladAllAction() override {}
    void openurl(const std::string&, const std::string&) override {}
};

// An asking screen with a list of banks; it records the row the picker reports.
class Asker : public actionDelegate1 {
public:
    // With answersCancel false the asker still has OnActionCancel but says it does not respond to
    // it, as a screen without cancel handling would.
    explicit Asker(bool answersCancel = true, int rows = 4) : answersCancel(answersCancel), rows(rows) {}
    bool answersCancel;
    // The row changes only through didSelectRow. It stays 0 when a request merely opens on another
    // row.
    int rows, components = 1, row = 0;
    std::vector<std::string> heard;
    int numberOfComponents(ui::PickerView&) override { return components; }
    int numberOfRows(ui::PickerView&, int) override { return rows; }
    std::string titleForRow(ui::PickerView&, int r, int) override { return "银行" + std::to_string(r); }
    void didSelectRow(ui::PickerView&, int r, int) override { row = r; }
    // The tag is written with the row, so one comparison shows both which request was answered and
    // which choice was current at that moment.
    void OnActionOk(int32_t tag) override { heard.push_back("ok " + std::to_string(tag) + " row " + std::to_string(row)); }
    void OnActionDateOk(int32_t tag, ns::Date d) override {
        heard.push_back("date " + std::to_string(tag) + " " + ns::DateFormatter("yyyy-MM-dd").string(d));
    }
    bool respondsToOnActionCancel() const override { return answersCancel; }
    void OnActionCancel(int32_t tag) override { heard.push_back("cancel " + std::to_string(tag)); }
};

class PickerServiceTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        picker = myActionViewController::initWithFrame(cg::Rect(0, 0, 320, 300));
        picker->mainDelegate = host;
        window->addSubview(picker->view());
        loop.runUntilIdle();
    }
    // Finds the button by its tag inside the picker's view and taps it, so the whole path from
    // touch to asker is covered.
    void press(int tag) { ui::test::tap(*picker->view()->viewWithTag(tag)); }

    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<myActionViewController> picker;
};

TEST_F(PickerServiceTest, ContentAtCreation) {
    EXPECT_EQ(picker->view(), picker->contentview);
    EXPECT_TRUE(picker->pickview->isHidden());
    EXPECT_TRUE(picker->datepick->isHidden());
    EXPECT_EQ(picker->titleLabel->frame(), cg::Rect(0, 5, 320, 17));
    EXPECT_EQ(picker->pickview->frame(), cg::Rect(5, 32, 310, 220));
    // At a width of 320 the buttons are symmetrical: 40 points outside each and 40 between them
    // (40 to 140, 180 to 280).
    EXPECT_EQ(picker->confirmButton->frame(), cg::Rect(40, 260, 100, 39));
    EXPECT_EQ(picker->cancelButton->frame(), cg::Rect(180, 260, 100, 39));
    EXPECT_EQ(picker->confirmButton->currentTitle(), "确 定");
    EXPECT_EQ(picker->cancelButton->currentTitle(), "取 消");
    EXPECT_EQ(*picker->datepick->minimumDate, day("2000-01-01"));
}

TEST_F(PickerServiceTest, ListChoiceGoesToTheAskerThenThePopOverCloses) {
    auto asker = std::make_shared<Asker>();
    // The arguments after the asker are the width 400, the row -1 and the tag 7, which comes back
    // in the answer.
    picker->SetInfo("选择银行", asker, 400, -1, 7, myActionViewController::List, ns::Date());
    EXPECT_FALSE(picker->pickview->isHidden());
    EXPECT_TRUE(picker->datepick->isHidden());
    EXPECT_EQ(picker->pickview->selectedRow(0), 0);    // a negative row opens on the first
    EXPECT_EQ(picker->titleLabel->text(), "选择银行");
    EXPECT_EQ(picker->titleLabel->frame(), cg::Rect(0, 5, 400, 17));
    // A request lays the buttons out again for its own width, now 38 points high instead of 39.
    // The left edge fits half the width less 120: 200 - 120 = 80, as 160 - 120 = 40 did at 320.
    EXPECT_EQ(picker->confirmButton->frame(), cg::Rect(80, 260, 100, 38));
    ui::test::pick(*picker->pickview, 2);
    press(myActionViewController::kConfirmTag);
    EXPECT_EQ(asker->heard, (std::vector<std::string>{"ok 7 row 2"}));
    // Exactly one dismissal, without animation.
    EXPECT_EQ(host->dismissals, (std::vector<bool>{false}));
}

TEST_F(PickerServiceTest, DateRequestsKeepTheirBounds) {
    auto asker = std::make_shared<Asker>();
    // Taken once for all the cases. The answers are compared as days, so the seconds that pass
    // until a button is pressed do not matter.
    const ns::Date now = ns::Date::now();
    // A date outside the bounds is moved to the nearer one. Future dates run from now to
    // 2034-01-01, past dates from 2000-01-01 to now; so 2001-05-05 asked as a future date becomes
    // today, and 2010-03-04 as a past date stays as it is.
    struct Case {
        int32_t type;
        ns::Date asked;
        ns::Date answered;
    } cases[] = {
        {myActionViewController::FutureDate, day("2001-05-05"), now},
        {myActionViewController::FutureDate, day("2040-01-01"), day("2034-01-01")},
        {myActionViewController::PastDate, day("1999-12-31"), day("2000-01-01")},
        {myActionViewController::PastDate, day("2040-01-01"), now},
        {myActionViewController::PastDate, day("2010-03-04"), day("2010-03-04")},
    };
    for (const auto& c : cases) {
        // The same asker hears every case, so the previous answer has to go first.
        asker->heard.clear();
        picker->SetInfo("日期", asker, 320, 0, 3, c.type, c.asked);
        EXPECT_FALSE(picker->datepick->isHidden());
        press(myActionViewController::kConfirmTag);
        EXPECT_EQ(asker->heard, (std::vector<std::string>{"date 3 " + ns::DateFormatter("yyyy-MM-dd").string(c.answered)}));
    }
    // A date the person picks is held to the bounds too.
    picker->SetInfo("日期", asker, 320, 0, 3, myActionViewController::PastDate, day("2010-03-04"));
    ui::test::pickDate(*picker->datepick, day("1990-01-01"));
    EXPECT_EQ(picker->datepick->date(), day("2000-01-01"));
}

// The start date of a history list: the person turns the day wheel with a tap one row below the
// centre line and the month wheel with a drag, then confirms; the asker hears the date turned to.
TEST_F(PickerServiceTest, APersonTurnsTheDateWheelsThenConfirms) {
    usePangoMetrics();
    auto asker = std::make_shared<Asker>();
    picker->SetInfo("开始日期设置", asker, 320, 0, 2, myActionViewController::PastDate, day("2010-03-08"));
    loop.runUntilIdle();
    ui::test::snapshot(*picker->view(), "date-picker-opened");
    auto& wheels = *picker->datepick;
    // Year, month and day each take a third of the width. The middle of the day wheel is therefore
    // at 2.5 thirds and that of the month wheel at 1.5.
    const double third = wheels.bounds().width() / 3, mid = wheels.bounds().midY();
    // The row under the centre line holds the next day, so this tap turns the 8th into the 9th.
    ui::test::tapAt(wheels.convertPointToView({third * 2.5, mid + ui::DatePicker::kRowHeight}, nullptr));
    // Dragging down brings earlier values to the centre: two rows take March back to January.
    ui::test::drag(wheels, {third * 1.5, mid}, {third * 1.5, mid + 2 * ui::DatePicker::kRowHeight});
    loop.runUntilIdle();
    ui::test::snapshot(*picker->view(), "date-picker-turned");
    press(myActionViewController::kConfirmTag);
    EXPECT_EQ(asker->heard, (std::vector<std::string>{"date 2 2010-01-09"}));
}

TEST_F(PickerServiceTest, FutureDateThroughSetInfoShowsTheConfirmButtonAlone) {
    auto asker = std::make_shared<Asker>();
    picker->SetInfo("到期日", asker, 320, 0, 1, myActionViewController::FutureDate, ns::Date::now());
    // Standing alone, the button is centred: (320 - 100) / 2 = 110.
    EXPECT_EQ(picker->confirmButton->frame(), cg::Rect(110, 260, 100, 38));
    // An empty frame leaves the cancel button nothing to show or to tap.
    EXPECT_EQ(picker->cancelButton->frame(), cg::Rect(0, 0, 0, 0));
    // The next request of another type has to give the cancel button its frame back, since the
    // picker is reused.
    picker->SetInfo("起始日", asker, 320, 0, 1, myActionViewController::PastDate, ns::Date::now());
    EXPECT_EQ(picker->cancelButton->frame(), cg::Rect(180, 260, 100, 38));
    // The layout with one button belongs to SetInfo alone; SetInfoEx keeps both buttons for the
    // same type.
    picker->SetInfoEx("到期日", asker, 320, {}, 0, 1, myActionViewController::FutureDate, ns::Date::now());
    EXPECT_EQ(picker->cancelButton->frame(), cg::Rect(180, 260, 100, 38));
}

TEST_F(PickerServiceTest, CancelReachesOnlyAnAskerThatAnswersIt) {
    for (bool answers : {true, false}) {
        auto asker = std::make_shared<Asker>(answers);
        host->dismissals.clear();
        picker->SetInfo("选择", asker, 320, 1, 9, myActionViewController::List, ns::Date());
        press(myActionViewController::kCancelTag);
        // The asker is first asked whether it responds. One that does not hears nothing, yet the
        // picker closes once in both cases.
        EXPECT_EQ(asker->heard, answers ? std::vector<std::string>{"cancel 9"} : std::vector<std::string>{});
        EXPECT_EQ(host->dismissals.size(), 1u);
    }
}

TEST_F(PickerServiceTest, TheSecondRequestReplacesTheFirst) {
    auto first = std::make_shared<Asker>(), second = std::make_shared<Asker>();
    second->components = 3;
    picker->SetInfo("甲", first, 320, 1, 1, myActionViewController::List, ns::Date());
    // SetInfoEx takes one opening row per component, here 2, 0 and 3; with four rows, 3 is the
    // last.
    picker->SetInfoEx("乙", second, 320, {2, 0, 3}, 3, 2, myActionViewController::List, ns::Date());
    EXPECT_EQ(picker->pickview->selectedRow(0), 2);
    EXPECT_EQ(picker->pickview->selectedRow(2), 3);
    press(myActionViewController::kConfirmTag);
    EXPECT_TRUE(first->heard.empty());
    // The answer says row 0 although the first component opened on row 2: rows set by a request
    // are not reported through didSelectRow, only a person's turns are.
    EXPECT_EQ(second->heard, (std::vector<std::string>{"ok 2 row 0"}));
}

TEST_F(PickerServiceTest, EmptyListCheckOnlyOnSystemSix) {
    for (const char* version : {"6.1", "9.3"}) {
        SCOPED_TRACE(version);
        sys::DeviceProfile device;
        device.systemVersion = version;
        // The picker was created in SetUp, before this call, so the result depends on a version
        // read after creation.
        sys::setDevice(device);
        auto asker = std::make_shared<Asker>(true, 0);
        picker->SetInfo("选择", asker, 320, 0, 4, myActionViewController::List, ns::Date());
        // Called by hand to bring about the moment at which the empty list is noticed.
        picker->viewDidAppear(false);
        const bool six = std::string(version) == "6.1";
        // On 6.1 the asker hears the cancel before the alert has been answered.
        EXPECT_EQ(asker->heard, six ? std::vector<std::string>{"cancel 4"} : std::vector<std::string>{});
        if (six) {
            ASSERT_NE(ui::test::topAlert(), nullptr);
            EXPECT_EQ(ui::test::topAlert()->message(), "暂没有可选择的数据");
            // Closes the alert, so that the check for no alert in the 9.3 round is not met by one
            // left over from this round.
            ui::test::answer(0);
        } else {
            EXPECT_EQ(ui::test::topAlert(), nullptr);
        }
    }
}

TEST_F(PickerServiceTest, Sheet) {
    usePangoMetrics();
    auto list = myActionViewController::initWithFrame(cg::Rect(0, 0, 320, 300));
    auto asker = std::make_shared<Asker>();
    list->SetInfo("选择转账银行", asker, 320, 1, 1, myActionViewController::List, ns::Date());
    auto date = myActionViewController::initWithFrame(cg::Rect(0, 0, 320, 300));
    // A future date through SetInfo, so this picture shows the confirm button alone, next to the
    // list with both.
    date->SetInfo("选择到期日", asker, 320, 0, 2, myActionViewController::FutureDate, day("2030-06-01"));
    screentest::SnapshotSheet sheet;
    // A light grey behind the content makes its edges visible on the sheet.
    list->view()->setBackgroundColor(ui::Color::white(0.93));
    date->view()->setBackgroundColor(ui::Color::white(0.93));
    sheet.add("列表选择（确定/取消）", list->view());
    sheet.add("将来日期（只有确定）", date->view());
    EXPECT_FALSE(sheet.write(*window, "tools_picker").empty());
}

}  // namespace
