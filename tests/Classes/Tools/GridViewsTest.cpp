/*
 * Checks the building blocks of the grid screens: the pane that turns vertical drags into page
 * requests, the cell with its highlight states, the dark cover with a progress indicator, and the
 * line and gradient functions. Touches are played through the window and read back from the pane's
 * pageOffset, while drawing is checked through recordings of strokes and gradients instead of
 * pixels. Colours come from the session behind hub, so one test removes the session to see what is
 * left.
 */
#include "Classes/Tools/GridViews.h"

#include <gtest/gtest.h>

#include "Classes/Tools/GridDrawing.h"
#include "Classes/Tools/ScreenSession.h"
#include "tests/support/ScreenFixture.h"

namespace {

using ui::TouchPhase;

class GridViewsTest : public screentest::ScreenFixture {
protected:
    // The pane starts at (100, 100) in the window, so a touch at window y = 200 is at y = 100 in
    // the pane.
    std::shared_ptr<customgrid> grid() {
        auto g = ui::make<customgrid>(cg::Rect(100, 100, 300, 300), hub);
        window->addSubview(g);
        return g;
    }
};

TEST_F(GridViewsTest, DragPagingFollowsTheLastThresholdCrossed) {
    // Distances are measured from where the finger went down, and 25 points are needed in either
    // direction. In the fifth case +30 asks for Down, 0 changes nothing and -30 turns it into Up.
    // In the last, -30 asks for Up and the return to -10 does not withdraw it.
    struct Case {
        const char* what;
        std::vector<double> ys;   // finger positions after the start at y = 200 (window)
        int32_t page;
    } cases[] = {
        {"24 down", {224}, customgrid::None},
        {"24 up", {176}, customgrid::None},
        {"25 down", {225}, customgrid::Down},
        {"30 up", {170}, customgrid::Up},
        {"30 down, then 30 above the start", {230, 200, 170}, customgrid::Up},
        {"30 up, back to 10 up", {170, 190}, customgrid::Up},
    };
    // One pane serves all the cases; the two that expect None come first, before any page has been
    // requested.
    auto g = grid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::test::touch(TouchPhase::Began, {{250, 200}});
        for (double y : c.ys) ui::test::touch(TouchPhase::Moved, {{250, y}});
        ui::test::touch(TouchPhase::Ended, {{250, c.ys.back()}});
        EXPECT_EQ(g->pageOffset, c.page);
        EXPECT_FALSE(g->m_bdragflag);
    }
    // These points are in the pane's own coordinates: 100 points down, well over the threshold.
    ui::test::drag(*g, {150, 50}, {150, 150});
    EXPECT_EQ(g->pageOffset, customgrid::Down);
    ui::test::doubleTap(*g);  // a double tap clears the request
    EXPECT_EQ(g->pageOffset, customgrid::None);
}

TEST_F(GridViewsTest, PaneFillsWithTheGridColourAndNothingWithoutAContext) {
    auto g = grid();
    // Drawing happens in the loop's display pass, so the loop has to run before there is a
    // recording to read.
    loop.runUntilIdle();
    const cg::Recording* rec = ui::test::recordingOf(*g);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->gradients().size(), 1u);
    const auto& fill = *rec->gradients()[0];
    const cg::Color grid = g->backgroundColor().cgColor();
    // Both ends have the same colour, so the gradient amounts to a flat fill. It runs down the
    // middle of the pane, x = 300 / 2 = 150, from top to bottom.
    EXPECT_EQ(fill.gradient.colors, (std::vector<cg::Color>{grid, grid}));
    EXPECT_EQ(fill.start, (cg::Point{150, 0}));
    EXPECT_EQ(fill.end, (cg::Point{150, 300}));
    EXPECT_TRUE(rec->strokes().empty());
    g->drawRect(g->bounds());  // outside a display pass: draws nothing, does not crash
}

TEST_F(GridViewsTest, CellHighlightStates) {
    const ui::Color select = screen::color(hub.get(), &tagEMBCLRCFG::GridSelectBackColor);
    struct Case {
        bool title, hideBack;
        int state;
        ui::Color background;
        bool highlighted;
    } cases[] = {
        {false, false, 0, ui::Color::clear(), false},
        {false, false, 1, select, true},
        {false, false, 2, customlabel::kMarkedColor, false},
        {false, true, 1, ui::Color::clear(), false},   // no selection highlight
        {false, true, 2, customlabel::kMarkedColor, false},
        {true, false, 1, ui::Color::clear(), false},   // title cells ignore every state
        {true, false, 2, ui::Color::clear(), false},
        {false, false, 7, ui::Color::clear(), false},  // unknown state: unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "title " << c.title << " hide " << c.hideBack << " state " << c.state);
        // Each case gets a new cell, so "unchanged" for an unknown state means the clear
        // background a cell starts with.
        customlabel cell(cg::Rect(0, 0, 80, 24), c.title, hub);
        // The flag is read when the state is shown, so it has to be set first. It holds back only
        // the selection colour; the mark still appears.
        cell.bhidebackflag = c.hideBack;
        cell.showbackgroundview(c.state);
        EXPECT_EQ(cell.textLabel->backgroundColor(), c.background);
        EXPECT_EQ(cell.textLabel->isHighlighted(), c.highlighted);
    }
    EXPECT_EQ(customlabel::kMarkedColor, ui::Color(38 / 255.0, 79 / 255.0, 216 / 255.0, 1));
}

TEST_F(GridViewsTest, CellLabelFollowsTheCellAndNoSessionMeansTransparent) {
    auto cell = ui::make<customlabel>(cg::Rect(10, 10, 80, 24), false, hub);
    cell->setFrame(cg::Rect(40, 50, 120, 30));
    // The label is placed in the cell's own coordinates: it takes the new size but stays at the
    // origin.
    EXPECT_EQ(cell->textLabel->frame(), cg::Rect(0, 0, 120, 30));

    withoutSession();
    EXPECT_EQ(ui::make<customgrid>(cg::Rect(0, 0, 10, 10), hub)->backgroundColor(), ui::Color(0, 0, 0, 0));
    // This cell was made while the session still existed. That it turns transparent now shows that
    // the colour is looked up on each call and not kept from construction.
    cell->showbackgroundview(customlabel::Selected);
    EXPECT_EQ(cell->textLabel->backgroundColor(), ui::Color(0, 0, 0, 0));
}

TEST_F(GridViewsTest, CoverPlacesOneIndicatorInTheMiddle) {
    auto cover = ui::make<backgroundview>(cg::Rect(0, 0, 200, 100));
    EXPECT_EQ(cover->backgroundColor(), ui::Color::black());
    // The indicator exists from the start but joins the cover only with the first startanimate.
    EXPECT_EQ(cover->progressInd->superview(), nullptr);
    cover->startanimate();
    // The origin is half the cover's size less 20 on each axis: 200 / 2 - 20 = 80 and 100 / 2 - 20
    // = 30. After the resize below, the same sum gives 130 and 80.
    EXPECT_EQ(cover->progressInd->frame(), cg::Rect(80, 30, 20, 20));
    EXPECT_TRUE(cover->progressInd->isAnimating());
    auto other = ui::make<ui::View>(cg::Rect(0, 0, 10, 10));
    cover->addSubview(other);
    cover->setFrame(cg::Rect(0, 0, 300, 200));
    cover->startanimate();
    // Two subviews, the added one and the indicator: starting again moves the existing indicator
    // and does not add a second one.
    EXPECT_EQ(cover->subviews().size(), 2u);
    EXPECT_EQ(cover->subviews().back(), cover->progressInd);   // brought to the front
    EXPECT_EQ(cover->progressInd->frame(), cg::Rect(130, 80, 20, 20));
    cover->stopanimate();
    EXPECT_FALSE(cover->progressInd->isAnimating());
}

TEST_F(GridViewsTest, DrawingFunctions) {
    // A line one point wide centred on a whole coordinate would straddle two pixel rows. Moving
    // the origin by 0.5 and taking 1 off each side keeps the stroke on whole pixels within the
    // rectangle.
    EXPECT_EQ(grid_drawing::rectFor1PxStroke(cg::Rect(10, 20, 100, 50)), cg::Rect(10.5, 20.5, 99, 49));
    auto ctx = cg::Context::makeRecording(cg::Size{200, 200});
    // Blue is set beforehand so that a red left behind by the line function would show in the
    // check at the end.
    ctx->setStrokeColor(cg::Color{0, 0, 1, 1});
    grid_drawing::draw1PxStroke(*ctx, ui::Color::red(), {0, 10}, {100, 10});
    grid_drawing::drawLinearGradient(*ctx, ui::Color::white(), ui::Color::black(), cg::Rect(0, 50, 100, 40));
    const auto strokes = ctx->recording()->strokes();
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0]->cap, cg::LineCap::Square);
    EXPECT_EQ(strokes[0]->width, 1);
    EXPECT_EQ(strokes[0]->color, (cg::Color{1, 0, 0, 1}));
    // Both end points move by half a point, so (0, 10) to (100, 10) becomes (0.5, 10.5) to (100.5,
    // 10.5), with the length kept.
    EXPECT_EQ(strokes[0]->path.boundingBox(), cg::Rect(0.5, 10.5, 100, 0));
    const auto gradients = ctx->recording()->gradients();
    ASSERT_EQ(gradients.size(), 1u);
    // The gradient runs down the middle of its rectangle: x = 100 / 2 = 50, y from 50 to 50 + 40 =
    // 90.
    EXPECT_EQ(gradients[0]->start, (cg::Point{50, 50}));
    EXPECT_EQ(gradients[0]->end, (cg::Point{50, 90}));
    EXPECT_EQ(ctx->strokeColor(), (cg::Color{0, 0, 1, 1}));   // the state is restored
    EXPECT_EQ(ctx->clipBoundingBox(), cg::Rect(0, 0, 200, 200));
}

TEST_F(GridViewsTest, Sheet) {
    usePangoMetrics();
    screentest::SnapshotSheet sheet;
    auto pane = ui::make<customgrid>(cg::Rect(0, 0, 330, 110), hub);
    const char* texts[] = {"代码", "名称", "现价", "600519", "贵州茅台", "1688.00", "000001", "平安银行", "10.52"};
    for (int i = 0; i < 9; ++i) {
        // Three columns 105 points apart and three rows 34 apart. Cell 5, for example, is at x =
        // 10 + 2 × 105 = 220 and y = 5 + 34 = 39.
        auto cell = ui::make<customlabel>(cg::Rect(10 + (i % 3) * 105, 5 + (i / 3) * 34, 100, 30), i < 3, hub);
        cell->textLabel->setText(texts[i]);
        cell->textLabel->setTextColor(screen::color(hub.get(), i < 3 ? &tagEMBCLRCFG::GridTitleTextColor
                                                                     : &tagEMBCLRCFG::Grid_CodeName_Color));
        cell->textLabel->setTextAlignment(ui::TextAlignment::Center);
        // The title row is given the selected state too, so the sheet shows that title cells
        // ignore it; only the second row appears selected.
        cell->showbackgroundview(i < 6 ? customlabel::Selected : customlabel::Marked);
        pane->addSubview(cell);
    }
    sheet.add("网格：标题行、选中行(1)、标记行(2)", pane);
    auto cover = ui::make<backgroundview>(cg::Rect(0, 0, 200, 100));
    cover->startanimate();
    sheet.add("黑色遮罩与进度指示", cover);
    EXPECT_FALSE(sheet.write(*window, "tools_grid_views").empty());
}

}  // namespace
