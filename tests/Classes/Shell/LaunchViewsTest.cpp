// The launch screen's own views: the progress bar and the disclaimer.

#include <gtest/gtest.h>

#include "Classes/Shell/UIMYProgressBar.h"
#include "Classes/Shell/popMzsmView.h"
#include "ShellTestSupport.h"
#include "platform/uikit/Snapshot.h"

namespace {

using shelltest::ShellFixture;

TEST_F(ShellFixture, ProgressBarFollowsTheValueOnlyAtReset) {
    auto bar = UIMYProgressBar::initWithFrame({324, 480, 380, 26});
    bar->setMaxValue(10);
    EXPECT_EQ(bar->backView()->frame(), (cg::Rect{1, 7, 378, 12}));
    EXPECT_EQ(bar->leftTipView()->frame(), (cg::Rect{2, 9, 4, 8}));

    bar->reSetTheTips();
    EXPECT_EQ(bar->ballView()->alpha(), 0);   // value 0: no head
    EXPECT_EQ(bar->tipView()->frame().width(), 0);

    struct Case { float value; double fill, head; };
    for (Case c : {Case{2, 76, 70}, Case{7, 266, 260}}) {
        bar->setCurrentValue(c.value);
        bar->reSetTheTips();
        // The ratio is a single-precision number, as the bar computes it.
        EXPECT_NEAR(bar->tipView()->frame().width(), c.fill, 1e-4) << c.value;
        EXPECT_EQ(bar->tipView()->frame().x(), 2);
        EXPECT_NEAR(bar->ballView()->frame().x(), c.head, 1e-4) << c.value;
        EXPECT_EQ(bar->ballView()->frame().width(), 25);
        EXPECT_EQ(bar->ballView()->alpha(), 1);
    }
    // A new value or frame waits for the next reset (the trough moves at once).
    bar->setCurrentValue(9);
    bar->setFrame({0, 0, 200, 30});
    EXPECT_NEAR(bar->tipView()->frame().width(), 266, 1e-4);
    EXPECT_EQ(bar->backView()->frame(), (cg::Rect{1, 7, 198, 16}));
    bar->reSetTheTips();
    EXPECT_FLOAT_EQ(bar->tipView()->frame().width(), 180);
}

struct RecordingDelegate : jjkhxyDelegate {
    std::vector<int> done;
    void popkhxywindow(int, const ns::Value&) override {}
    void donekhxyBtnClick(int kind) override { done.push_back(kind); }
    void cancelkhxyBtnClick(int) override {}
};

TEST_F(ShellFixture, DisclaimerAgreesOnlyWhileTicked) {
    makeShellBundle();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto pop = popMzsmView::init();
    pop->setFrame({157, 104, 710, 559});
    pop->setMydelegate(delegate);
    window->addSubview(pop);
    loop.runUntilIdle();
    EXPECT_EQ(pop->contentview()->text(), "免责声明：行情仅供参考。");   // loaded on the next turn

    auto* button = ui::test::findOneAs<ui::Button>(*window, ui::test::Query::byTag(popMzsmView::kAgreeButtonTag));
    ui::test::tap(*button);
    EXPECT_TRUE(delegate->done.empty());

    // The label ticks the box as the box does; the second tap unticks it again.
    auto* label = ui::test::findOne(*window, ui::test::Query::byText("我同意免责声明"));
    ui::test::tap(*label);
    EXPECT_TRUE(pop->isSelected());
    EXPECT_TRUE(dynamic_cast<ui::ImageView*>(pop->viewWithTag(popMzsmView::kCheckBoxTag))->isHighlighted());
    ui::test::tapAt(pop->convertPointToView({10, 511}, nullptr));   // the box's corner counts
    EXPECT_FALSE(pop->isSelected());
    ui::test::tap(*button);
    EXPECT_TRUE(delegate->done.empty());

    ui::test::tap(*label);
    ui::test::tap(*button);
    EXPECT_EQ(delegate->done, std::vector<int>{6});
}

TEST_F(ShellFixture, DisclaimerWithoutItsTextStillWorks) {
    makeBundle();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto pop = popMzsmView::init();
    pop->setFrame({157, 104, 710, 559});
    pop->setMydelegate(delegate);
    window->addSubview(pop);
    loop.runUntilIdle();
    EXPECT_EQ(pop->contentview()->text(), "");
    ui::test::tap(*ui::test::findOne(*window, ui::test::Query::byText("我同意免责声明")));
    ui::test::tap(*pop->tyButton());
    EXPECT_EQ(delegate->done, std::vector<int>{6});
}

}  // namespace
