/*
 * Checks how labels and text views measure, shrink, truncate and scroll text, and also double taps
 * and the button order of action sheets. The expected sizes rest on one measure: at font size 10
 * each Chinese character used here is 10 points wide and a line is 12 high.
 */
#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "platform/testkit/UiHarness.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextView.h"

namespace ui {
namespace {

class TextTest : public test::UiFixture {};

TEST_F(TextTest, LabelSizesWrapsAndShrinks) {
    auto label = make<Label>(cg::Rect(0, 0, 60, 40));
    label->setFont(Font::systemFont(10));
    label->setText("名称名称名称名称");   // 80 points on one line
    EXPECT_EQ(label->sizeThatFits({60, 40}), (cg::Size{80, 12}));
    label->setNumberOfLines(2);
    // Six characters fill the 60 points and the other two wrap, so the height is 2 x 12.
    EXPECT_EQ(label->sizeThatFits({60, 40}), (cg::Size{60, 24}));
    label->setNumberOfLines(1);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(8);
    EXPECT_EQ(label->effectiveFont().pointSize(), 8);   // 7.5 would fit, the floor is 8
    label->setMinimumFontSize(6);
    // The size drops in whole points: eight characters need 64 at size 8 and 56 at size 7, the
    // first to fit into 60.
    EXPECT_EQ(label->effectiveFont().pointSize(), 7);

    // Truncated at the tail by default, centred vertically.
    label->setAdjustsFontSizeToFitWidth(false);
    auto rec = cg::Context::makeRecording({60, 40});
    label->renderContent(*rec);
    ASSERT_EQ(rec->recording()->texts().size(), 1u);
    // Five characters and the ellipsis take six places of 10 points, exactly the width of 60.
    EXPECT_EQ(rec->recording()->texts()[0]->text, "名称名称名…");
    // Half of the height left over: (40 - 12) / 2 = 14.
    EXPECT_EQ(rec->recording()->texts()[0]->rect.y(), 14);
}

TEST_F(TextTest, TextViewContentAndScrollToRange) {
    auto tv = make<TextView>(cg::Rect(0, 0, 116, 50));   // 100 points of text a line
    tv->setFont(Font::systemFont(10));
    tv->editable = false;
    std::string text;
    for (int i = 0; i < 10; ++i) text += "一二三四五六七八九十";   // ten lines
    tv->setText(text);
    // The 16 is the inset, 8 points above the text and 8 below.
    EXPECT_EQ(tv->contentSize().height, 10 * 12 + 16);
    tv->scrollRangeToVisible({95, 1});   // line 10
    // The least scroll that shows the line whole: its bottom is at 128, and 128 - 50 = 78, short
    // of the greatest offset, 136 - 50 = 86.
    EXPECT_EQ(tv->contentOffset().y, 8 + 9 * 12 + 12 - 50);
    tv->scrollRangeToVisible({0, 1});
    // The first line starts at 8, yet the offset goes right back to 0, so the top inset shows too.
    EXPECT_EQ(tv->contentOffset().y, 0);
}

TEST_F(TextTest, DoubleTapRecogniserNeedsTwoTaps) {
    auto target = make<View>(cg::Rect(0, 0, 100, 100));
    window->addSubview(target);
    auto tap2 = make<TapGestureRecognizer>();
    tap2->setNumberOfTapsRequired(2);
    int fired = 0;
    tap2->addTarget(ns::Action("zoom", [&](const ns::Value&) { ++fired; }));
    target->addGestureRecognizer(tap2);
    test::tap(*target);
    EXPECT_EQ(fired, 0);
    test::doubleTap(*target);
    EXPECT_EQ(fired, 1);
}

TEST_F(TextTest, ActionSheetButtonOrder) {
    auto sheet = make<ActionSheet>("操作", std::weak_ptr<ActionSheetDelegate>(), "取消", "删除",
                                   std::vector<std::string>{"置顶", "编辑"});
    // The constructor takes cancel and destructive before the other titles, but the indices run
    // the others first, then destructive, then cancel.
    EXPECT_EQ(sheet->buttonTitle(0), "置顶");
    EXPECT_EQ(sheet->destructiveButtonIndex(), 2);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(window.get());
    EXPECT_EQ(app().actionSheets().size(), 1u);
}

}  // namespace
}  // namespace ui
