/*
 * Exercises the slider with a percentage on its thumb, the stepper's pair of buttons and the tab
 * bar, both through direct calls and through simulated touches in a window. One listener object
 * receives the callbacks of all three, and the tests compare its logs with the touches made.
 * Values or selections set from code are checked apart from touches, because for the slider they
 * must stay silent. The last test draws the controls onto one sheet.
 */
#include "Classes/Tools/CustomSlider.h"

#include <gtest/gtest.h>

#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/graphics/Context.h"
#include "tests/support/ScreenFixture.h"

namespace {

// Takes all three delegate roles and keeps each kind of callback in its own list, so a test can
// check order and count and not just the last value.
class Heard : public CustomSliderDelegate, public CustomSpinDelegate, public BarItemDelegate {
public:
    std::vector<float> values;
    std::vector<bool> spins;
    std::vector<int> tabs;
    void OnSliderChange(CustomSlider&, float v) override { values.push_back(v); }
    void OnSpinClicked(CustomSpin&, bool up) override { spins.push_back(up); }
    void funcItemClick(int32_t i) override { tabs.push_back(i); }
};

class SliderStepperTabsTest : public screentest::ScreenFixture {
protected:
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

TEST_F(SliderStepperTabsTest, ThumbTextsAndClamping) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {{0, " 0%"}, {5, " 5%"}, {50, "50%"}, {99.6f, "100%"}, {100, "100%"}};
    // One-digit values are padded with a space to keep three characters up to 99%. 99.6 rounds to
    // 100% and is not cut to 99%.
    for (const auto& c : cases) EXPECT_EQ(CustomSlider::getvalueString(c.value), c.text);

    auto s = CustomSlider::make(cg::Rect(0, 0, 200, 40));
    s->sliderDelegate = heard;
    EXPECT_TRUE(s->isContinuous());
    EXPECT_EQ(s->maximumValue(), 100);
    ASSERT_TRUE(s->knob);
    const ui::ImageRef zero = s->knob;
    EXPECT_EQ(zero->size(), (cg::Size{40, 40}));
    // The order matters: 150 is held at 100 first, then -5 at 0, which leaves the thumb on the
    // text that the picture comparison below expects.
    for (float outside : {150.0f, -5.0f}) {
        s->UpdateFromOutSide(outside);
        EXPECT_EQ(s->value(), outside > 0 ? 100 : 0);
    }
    EXPECT_TRUE(heard->values.empty());   // values set from outside are not told
    EXPECT_EQ(s->knob->cgImage().differenceTo(zero->cgImage()), 0);   // back to " 0%"
    s->UpdateFromOutSide(100);
    // The counterpart of the zero difference above: without it, a thumb that is never redrawn
    // would pass as well.
    EXPECT_GT(s->knob->cgImage().differenceTo(zero->cgImage()), 0);
}

TEST_F(SliderStepperTabsTest, APersonsMoveTellsEveryChange) {
    auto s = CustomSlider::make(cg::Rect(100, 100, 240, 40));
    s->sliderDelegate = heard;
    window->addSubview(s);
    loop.runUntilIdle();
    // The points are relative to the slider. Its thumb is 40 wide, so its centre travels from 20
    // to 240 − 20 = 220.
    ui::test::drag(*s, {20, 20}, {220, 20}, 5);   // from the thumb at 0 to the right end
    // Several reports for one drag show that the slider tells while it moves and not just on
    // release. The loop further down checks that no report runs backwards.
    ASSERT_GE(heard->values.size(), 4u);
    EXPECT_EQ(heard->values.back(), 100);
    for (size_t i = 1; i < heard->values.size(); ++i) EXPECT_GE(heard->values[i], heard->values[i - 1]);
    EXPECT_EQ(CustomSlider::getvalueString(static_cast<float>(s->value())), "100%");

    // Disabling drops the 100 reached by the drag to 0, and the same drag then has no effect. The
    // 40 set in the meantime is not kept for later: enabling restores the maximum of 100 but the
    // value is 0.
    s->enableslider(false);
    EXPECT_EQ(s->value(), 0);
    ui::test::drag(*s, {20, 20}, {220, 20}, 5);
    EXPECT_EQ(s->value(), 0);   // pinned at 0%
    s->UpdateFromOutSide(40);
    s->enableslider(true);
    EXPECT_EQ(s->maximumValue(), 100);
    EXPECT_EQ(s->value(), 0);
}

TEST_F(SliderStepperTabsTest, StepperGeometryAndButtons) {
    struct Case {
        cg::Rect frame;
        cg::Rect down, up;
    } cases[] = {
        {cg::Rect(0, 0, 100, 40), cg::Rect(1, (40 - 48 * 32.0 / 43) / 2, 48, 48 * 32.0 / 43),
         cg::Rect(51, (40 - 48 * 32.0 / 43) / 2, 48, 48 * 32.0 / 43)},
        {cg::Rect(0, 0, 100, 20), cg::Rect(1, 0, 48, 48 * 32.0 / 43), cg::Rect(51, 0, 48, 48 * 32.0 / 43)},
    };
    // Each button gets half the width less one point on both sides, 100 / 2 − 2 = 48, and a height
    // in the ratio 32 to 43, about 35.72. In a 40 high frame it is centred at y = 2.14. In a 20
    // high frame centring would give −7.86, so y is held at 0.
    for (const auto& c : cases) {
        auto spin = CustomSpin::make(c.frame);
        EXPECT_EQ(spin->downButton->frame(), c.down);
        EXPECT_EQ(spin->upButton->frame(), c.up);
    }
    EXPECT_NEAR(48 * 32.0 / 43, 35.72, 0.01);
    auto spin = CustomSpin::make(cg::Rect(100, 100, 100, 40));
    spin->spinDelegate = heard;
    window->addSubview(spin);
    ui::test::tap(*spin->downButton);
    ui::test::tap(*spin->upButton);
    EXPECT_EQ(heard->spins, (std::vector<bool>{false, true}));
}

TEST_F(SliderStepperTabsTest, TabsHitStrictlyInside) {
    auto bar = std::make_shared<CustomTabView>(cg::Rect(0, 100, 300, 50), 3,
                                               std::vector<std::string>{"Selected.png", "Selected.png", "Selected.png"},
                                               std::vector<std::string>{"Unselected.png", "Unselected.png", "Unselected.png"},
                                               std::nullopt, "");
    bar->myDelegate = heard;
    EXPECT_FALSE(bar->backView);
    // The tabs share the width, 300 / 3 = 100 each, and begin 4 points below the bar's top, which
    // leaves 50 − 4 = 46 for their height.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->rectArray[i].frame(), cg::Rect(100 * i, 4, 100, 46));
    window->addSubview(bar);
    loop.runUntilIdle();
    EXPECT_EQ(bar->imageViewArray[2]->superview(), bar.get());   // added when drawn

    // Taps are in window coordinates and the bar starts at y = 100, so this one lands at (150, 25)
    // in the bar, inside the middle tab. Of the three taps it is the one the delegate hears.
    ui::test::tapAt({150, 125});
    ui::test::tapAt({100, 125});   // on the border between two tabs: none
    ui::test::tapAt({250, 102});   // above the tabs' top
    EXPECT_EQ(heard->tabs, (std::vector<int>{1}));
    EXPECT_TRUE(bar->imageViewArray[1]->isHighlighted());
    EXPECT_FALSE(bar->imageViewArray[0]->isHighlighted());
    // With clickFlag off, a tap well inside the first tab is not passed on, so the list keeps its
    // single entry.
    bar->clickFlag = false;
    ui::test::tapAt({50, 125});
    EXPECT_EQ(heard->tabs.size(), 1u);
    bar->setSelectedIndex(-1);
    for (const auto& tab : bar->imageViewArray) EXPECT_FALSE(tab->isHighlighted());

    bar->setFrame(cg::Rect(0, 100, 600, 80));
    // A new frame lays the tabs out at once, without a turn of the loop: 600 / 3 = 200 wide, the
    // third at 400, and 80 − 4 = 76 high.
    EXPECT_EQ(bar->imageViewArray[2]->frame(), cg::Rect(400, 4, 200, 76));

    auto withBack = std::make_shared<CustomTabView>(cg::Rect(0, 0, 300, 50), 2, std::vector<std::string>{},
                                                    std::vector<std::string>{}, "queding4.png", "queding3.png");
    // The back picture exists here because both of its names are given; the bar above passed
    // std::nullopt and has none.
    ASSERT_TRUE(withBack->backView);
    withBack->setSelectedIndex(1);
    EXPECT_TRUE(withBack->backView->isHighlighted());
    withBack->setSelectedIndex(-1);
    EXPECT_FALSE(withBack->backView->isHighlighted());
}

TEST_F(SliderStepperTabsTest, Sheet) {
    usePangoMetrics();
    screentest::SnapshotSheet sheet;
    for (float v : {0.0f, 5.0f, 50.0f, 100.0f}) {
        auto s = CustomSlider::make(cg::Rect(0, 0, 240, 44));
        s->UpdateFromOutSide(v);
        sheet.add("比例滑块 " + CustomSlider::getvalueString(v), s);
    }
    sheet.newRow();
    sheet.add("加减按钮 100×40", CustomSpin::make(cg::Rect(0, 0, 100, 40)));
    auto bar = std::make_shared<CustomTabView>(
        cg::Rect(0, 0, 300, 40), 3, std::vector<std::string>{"tymzsm.png", "tymzsm.png", "tymzsm.png"},
        std::vector<std::string>{"tymzsm2.png", "tymzsm2.png", "tymzsm2.png"}, "queding4.png", "queding3.png");
    bar->setSelectedIndex(1);
    sheet.add("标签栏（第二个选中）", bar);
    // Only a non-empty result of the write is checked; how the controls look is left to whoever
    // opens the sheet.
    EXPECT_FALSE(sheet.write(*window, "tools_slider_stepper_tabs").empty());
}

}  // namespace
