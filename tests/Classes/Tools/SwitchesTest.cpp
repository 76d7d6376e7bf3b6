/*
 * Tests the plain switch and its wider Ex variant, which draws a text on the thumb. The tests
 * follow two reports that must be kept apart: the delegate hears a state and a tag once m_ready is
 * set, while the ValueChanged event is meant for touches alone. Layout is checked by exact frames,
 * and tinting and thumb texts by reading pixels of the finished pictures.
 */
#include "Classes/Tools/UICustomSwitch.h"

#include <gtest/gtest.h>

#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/graphics/Context.h"
#include "tests/support/ScreenFixture.h"

namespace {

// Logs pairs of state and tag. The tests below show state 1 for on and 2 for off.
class Listener : public SwitchDelegate {
public:
    std::vector<std::pair<int, int>> heard;
    void showSwitchInfo(int32_t state, int32_t tag) override { heard.emplace_back(state, tag); }
};

class SwitchesTest : public screentest::ScreenFixture {
protected:
    // Connects the delegate, a tag and an event counter, then puts the switch into the window and
    // lets it lay itself out. It leaves m_ready alone on purpose of the tests that need the silent
    // phase; the others set it themselves.
    template <class S>
    std::shared_ptr<S> ready(std::shared_ptr<S> s) {
        s->myDelegate = listener;
        s->setTag(55);
        s->addTarget(ns::Action("changed", [this](const ns::Value&) { ++events; }), ui::ValueChanged);
        window->addSubview(s);
        loop.runUntilIdle();
        return s;
    }
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    int events = 0;
};

TEST_F(SwitchesTest, FamilySizesAndLabels) {
    auto plain = UICustomSwitch::make(cg::Rect(10, 20, 300, 300));
    auto ex = UICustomSwitchEx::make(cg::Rect(5, 6, 1, 1));
    // The origin of the asked frame is kept, but its size is not: 300 × 300 becomes 95 × 27, and 1
    // × 1 becomes 130 × 36 for the Ex variant.
    EXPECT_EQ(plain->frame(), cg::Rect(10, 20, 95, 27));
    EXPECT_EQ(ex->frame(), cg::Rect(5, 6, 130, 36));
    EXPECT_EQ(plain->clippingView->frame(), cg::Rect(4, 2, 87, 23));
    EXPECT_EQ(ex->clippingView->frame(), cg::Rect(4, 2, 122, 30));
    // The clipping view lies over the switch, so it must let touches through to it.
    EXPECT_FALSE(plain->clippingView->isUserInteractionEnabled());
    EXPECT_TRUE(plain->clippingView->clipsToBounds());
    EXPECT_EQ(plain->leftLabel->text(), "ON");   // the localized key (no table ships)
    EXPECT_EQ(plain->rightLabel->text(), "OFF");
    EXPECT_FALSE(plain->isOn());
    EXPECT_FALSE(plain->isContinuous());
    auto texts = UICustomSwitch::switchWithLeftText("开", "关");
    EXPECT_EQ(texts->frame(), cg::Rect(0, 0, 95, 27));
    EXPECT_EQ(texts->leftLabel->text(), "开");

    // Labels ride with the thumb: A = W − T; left at A·v − A − X, right at W + A·v − A − X.
    window->addSubview(plain);
    loop.runUntilIdle();
    // A is 54 here and X is 4, the clipping view's left edge. Off, the left label sits at −54 − 4
    // = −58 and the right one at 95 − 58 = 37; on, the left one moves to −4.
    const double a = 95 - 41;   // the thumb picture is 41 wide
    EXPECT_EQ(plain->leftLabel->frame(), cg::Rect(std::trunc(-a - 4), 0, a, 23));
    EXPECT_EQ(plain->rightLabel->frame(), cg::Rect(std::trunc(95 - a - 4), 0, a, 23));
    plain->setOn(true);
    loop.runUntilIdle();
    EXPECT_EQ(plain->leftLabel->frame(), cg::Rect(-4, 0, a, 23));
    // The last subview is the front one, so the labels stay above the other parts after the switch
    // has been laid out again.
    EXPECT_EQ(plain->subviews().back(), plain->clippingView);
}

TEST_F(SwitchesTest, ReportsOnlyWhenReady) {
    auto s = ready(UICustomSwitch::make(cg::Rect(0, 0, 0, 0)));
    // This first change goes unheard because m_ready is not yet set. It does leave the switch on,
    // which is why the log below starts with state 2.
    s->setOn(true);
    EXPECT_TRUE(listener->heard.empty());
    s->m_ready = true;
    s->setOn(false);
    s->setOn(true);
    EXPECT_EQ(listener->heard, (std::vector<std::pair<int, int>>{{2, 55}, {1, 55}}));
    EXPECT_EQ(events, 0);   // setting from code sends no event
}

TEST_F(SwitchesTest, EveryTouchFlipsOnceAndFiresOneEvent) {
    for (bool ex : {false, true}) {
        SCOPED_TRACE(ex ? "Ex" : "plain");
        // Both variants share one fixture, so the counter and the log have to start from nothing
        // in each pass.
        events = 0;
        listener->heard.clear();
        std::shared_ptr<UICustomSwitch> s = ex ? std::shared_ptr<UICustomSwitch>(UICustomSwitchEx::make(cg::Rect(100, 100, 0, 0)))
                                               : UICustomSwitch::make(cg::Rect(100, 100, 0, 0));
        ready(s)->m_ready = true;
        const double w = s->frame().size.width, h = s->frame().size.height;
        // A tap away from the thumb (off: the thumb is at the left end).
        ui::test::tapAt({100 + w - 5, 100 + h / 2});
        EXPECT_TRUE(s->isOn());
        EXPECT_EQ(s->value(), 1);
        EXPECT_EQ(events, 1);
        // A drag of the thumb: flipped by the switch, the event comes from the slider.
        ui::test::drag(*s, {w - 10, h / 2}, {5, h / 2});
        EXPECT_FALSE(s->isOn());
        EXPECT_EQ(events, 2);
        EXPECT_EQ(listener->heard, (std::vector<std::pair<int, int>>{{1, 55}, {2, 55}}));
    }
    EXPECT_FALSE(app().animationLog().empty());
    // The last flip came from the Ex pass, so the variant animates under the plain switch's name
    // too.
    EXPECT_EQ(app().animationLog().back().name, "UICustomSwitch");
}

TEST_F(SwitchesTest, TintIsAppliedOnceAndRemovable) {
    auto s = UICustomSwitch::make(cg::Rect());
    const ui::ImageRef plainTrack = QorNSExtendedData::QorimageNamed("switchBlueBg.png");
    s->setTintColor(ui::Color::red());
    auto tinted = s->image(plainTrack, ui::Color::red());
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->size(), plainTrack->size());
    // Hue of the colour, brightness of the picture; the transparent corners stay transparent.
    const uint32_t middle = tinted->cgImage().pixel(47, 13);
    // Red sits in bits 16 to 23 and blue in the lowest eight. A lead of more than 40 shows the red
    // hue without fixing an exact shade that depends on the picture.
    EXPECT_GT((middle >> 16) & 0xFF, (middle & 0xFF) + 40);
    EXPECT_EQ(tinted->cgImage().pixel(0, 0) >> 24, plainTrack->cgImage().pixel(0, 0) >> 24);
    // Without a colour the picture itself comes back and not a recoloured copy.
    EXPECT_EQ(UICustomSwitch::image(plainTrack, std::nullopt), plainTrack);
    s->setTintColor(std::nullopt);
    EXPECT_FALSE(s->tintColor());
}

TEST_F(SwitchesTest, ThumbTextsAndStyles) {
    // The thumb of each state carries its text; style 1 draws it red.
    struct Case {
        int32_t style;
        bool reddish;
    } cases[] = {{UICustomSwitchEx::Black, false}, {UICustomSwitchEx::Red, true}};
    for (const auto& c : cases) {
        auto s = UICustomSwitchEx::make(cg::Rect(), "K线", "分时", 0, c.style);
        ASSERT_TRUE(s->firstImage && s->secondImage);
        EXPECT_EQ(s->firstImage->size(), (cg::Size{64, 36}));
        EXPECT_NE(s->firstImage->cgImage().differenceTo(s->secondImage->cgImage(), 8), 0);
        // Looks at every pixel, since the place of the letters depends on the font. One pixel with
        // red above 200 and green and blue below 80 is enough.
        bool red = false;
        const cg::Image& img = s->firstImage->cgImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const uint32_t p = img.pixel(x, y);
                if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80) red = true;
            }
        EXPECT_EQ(red, c.reddish);
        s->setOn(true);
        // On shows the picture of the first text and off that of the second, although the switch
        // starts in the off state.
        EXPECT_EQ(s->currentThumbImage(), s->firstImage);
        s->setOn(false);
        EXPECT_EQ(s->currentThumbImage(), s->secondImage);
    }
    auto dflt = UICustomSwitchEx::make(cg::Rect());
    EXPECT_EQ(dflt->firstString, "K线");
    auto blue = UICustomSwitchEx::make(cg::Rect(), "开", "关", 1);
    EXPECT_EQ(blue->showtype, 1);
    blue->scaleSwitch(cg::Size{0.8, 0.5});
    // Each axis has its own factor: 130 · 0.8 = 104 and 36 · 0.5 = 18.
    EXPECT_EQ(blue->frame().size, (cg::Size{104, 18}));
}

TEST_F(SwitchesTest, Sheet) {
    usePangoMetrics();
    screentest::SnapshotSheet sheet;
    for (bool on : {false, true}) {
        auto plain = UICustomSwitch::make(cg::Rect());
        plain->setOn(on);
        sheet.add(on ? "UICustomSwitch 开" : "UICustomSwitch 关", plain);
    }
    struct Ex {
        const char* caption;
        const char* first;
        const char* second;
        int32_t showtype, style;
        bool on;
    } exs[] = {{"Ex K线（开）", "K线", "分时", 0, 0, true},   {"Ex 分时（关）", "K线", "分时", 0, 0, false},
               {"Ex 红字 样式1", "K线", "分时", 0, 1, true}, {"Ex 蓝底 显示类型1", "保存", "不存", 1, 2, true},
               {"Ex 蓝底 关", "保存", "不存", 1, 2, false}};
    for (const auto& e : exs) {
        // The state is set after make and before the sheet takes the switch, so every row shows
        // the thumb picture that belongs to its caption.
        auto s = UICustomSwitchEx::make(cg::Rect(), e.first, e.second, e.showtype, e.style);
        s->setOn(e.on);
        sheet.add(e.caption, s);
    }
    auto tinted = UICustomSwitch::make(cg::Rect());
    tinted->setTintColor(ui::Color(0.9, 0.4, 0.1));
    tinted->setOn(true);
    sheet.add("着色 橙", tinted);
    EXPECT_FALSE(sheet.write(*window, "tools_switches").empty());
}

}  // namespace
