// The frozen-pane engine under a skin of 31-point rows, as the trade result grid uses it: the pane
// frames, the cell numbers 1000 + 31 × row + column, row looks, and the title strip lifted into the
// sideways scroller while it is dragged and put back clipped to the same columns.
#include "Classes/Tools/FrozenPaneGrid.h"

#include <gtest/gtest.h>

#include "tests/support/ScreenFixture.h"

namespace {

// The column model behind the test grid. Titles and widths live in the base as text; this type
// adds the row texts and derives the row count from them.
struct Rows : FrozenPaneColumns {
    std::vector<std::vector<std::string>> data;
    size_t rowCount() const override { return data.size(); }
};

// A skin that fills every cell with its text and lets the scrollers drag.
class TextGrid : public FrozenPaneGrid {
public:
    // The 31 is the row height. It recurs in the cell frames that fill computes and in the cell
    // numbers, so the three have to change together.
    static constexpr Skin kSkin{"WTInfoScrollView", 31, 0};
    TextGrid(const cg::Rect& frame, std::shared_ptr<Rows> rows, std::weak_ptr<EGetData> hub)
        : FrozenPaneGrid(kSkin, frame, std::move(hub)), model(std::move(rows)) {}
    // Builds in two steps. The right offset has to be set before buildPanes, because the width of
    // the right pane is derived from it. Calling buildPanes from the base constructor would not
    // reach the overrides of rowCount and columns below, so it waits until the object is complete.
    static std::shared_ptr<TextGrid> make(const cg::Rect& frame, std::shared_ptr<Rows> rows, std::weak_ptr<EGetData> hub,
                                          double rightOffset) {
        auto g = std::make_shared<TextGrid>(frame, std::move(rows), std::move(hub));
        g->m_nrightoffset = rightOffset;
        g->buildPanes();
        return g;
    }
    size_t rowCount() const override { return model->data.size(); }
    const FrozenPaneColumns* columns() const override { return model.get(); }
    bool scrollerTouchesBegan(FrozenPaneScroller&, const ui::Touches&, const ui::Event&) override { return true; }
    void fill() {
        for (size_t r = 0; r < model->data.size(); ++r)
            for (size_t c = 0; c < columnCount() && c < model->data[r].size(); ++c) {
                auto cell = addCell(static_cast<int32_t>(r), c,
                                    cg::Rect(cellX(c), 31.0 * static_cast<double>(r), floatWidth(c), 31));
                cell->textLabel->setText(model->data[r][c]);
            }
    }
    std::shared_ptr<Rows> model;
};

class FrozenPaneGridTest : public screentest::ScreenFixture {
protected:
    std::shared_ptr<TextGrid> build(double rightOffset = 20) {
        auto rows = std::make_shared<Rows>();
        rows->titles = {"证券名称", "委托价", "数量", "状态", "时间", "合同号"};
        // Widths are text and may have a fraction. The 80.5 is there to tell the two uses apart:
        // pane totals take integer parts, cells take the exact value.
        rows->columnWidth = {"90", "80.5", "80", "80", "100", "100"};
        for (int r = 0; r < 4; ++r) rows->data.push_back({"股" + std::to_string(r), "10.00", "100", "已报", "09:30", "A" + std::to_string(r)});
        auto grid = TextGrid::make(cg::Rect(0, 0, 300, 200), rows, hub, rightOffset);
        window->addSubview(grid);
        grid->fill();
        loop.runUntilIdle();
        return grid;
    }
};

TEST_F(FrozenPaneGridTest, PanesAndCellNumbersFollowTheRowHeight) {
    auto grid = build();
    EXPECT_EQ(grid->vTopLeft->frame(), cg::Rect(0, 0, 90, 31));
    EXPECT_EQ(grid->vTopRight->frame(), cg::Rect(90, 0, 190, 31));   // 300 − 90 − 20
    // The left pane spans the full width and takes the height under the titles, 200 - 31 = 169.
    // The right pane lies inside it, so its y of 0 is already below the title row, and its height
    // is that of the rows, 4 × 31 = 124.
    EXPECT_EQ(grid->vLeft->frame(), cg::Rect(0, 31, 300, 169));
    EXPECT_EQ(grid->vRight->frame(), cg::Rect(90, 0, 190, 124));
    // The frozen first column is left out: 80 + 80 + 80 + 100 + 100 = 440.
    EXPECT_DOUBLE_EQ(grid->vRight->contentSize().width, 440);       // integer parts of the widths
    EXPECT_DOUBLE_EQ(grid->m_nrightwidth, 190);
    // That is 1000 + 62 + 3 = 1065. Such numbers stay unique only while there are fewer than 31
    // columns: column 31 of row 0 would share 1031 with column 0 of row 1.
    EXPECT_EQ(grid->cellAt(2, 3)->tag(), 1000 + 31 * 2 + 3);
    EXPECT_EQ(grid->cellAt(2, 3)->textLabel->text(), "已报");
    // Column positions in the right pane start after the frozen column, so column 2 begins at
    // 80.5, the exact width of column 1.
    EXPECT_EQ(grid->cellAt(1, 2)->frame(), cg::Rect(80.5, 31, 80, 31));   // cells take the exact widths
    EXPECT_EQ(grid->cellAt(0, 0)->superview(), grid->vLeftContent.get());
    grid->setRowLook(1, customlabel::Marked);
    EXPECT_EQ(grid->cellAt(1, 4)->textLabel->backgroundColor(), customlabel::kMarkedColor);
    EXPECT_NE(grid->cellAt(2, 4)->textLabel->backgroundColor(), customlabel::kMarkedColor);
}

TEST_F(FrozenPaneGridTest, TitleStripTravelsWithTheColumns) {
    auto grid = build();
    // The point is right of the frozen 90 points and below the 31-point title row, so the touch
    // lands on the sideways scroller.
    const cg::Point from = grid->convertPointToView(cg::Point{250, 60}, nullptr);
    ui::test::touch(ui::TouchPhase::Began, {from}, 1);
    ui::test::touch(ui::TouchPhase::Moved, {{from.x - 60, from.y}});
    EXPECT_EQ(grid->vTopRight->superview(), grid->vRight.get());
    // While the strip rides inside the scroller it takes the top 31 points there, so the content
    // is pushed down by one row height.
    EXPECT_EQ(grid->vRightContent->frame().origin.y, 31);
    ui::test::touch(ui::TouchPhase::Moved, {{from.x - 120, from.y}});
    ui::test::touch(ui::TouchPhase::Ended, {{from.x - 120, from.y}});
    EXPECT_EQ(grid->vTopRight->superview(), grid.get());
    EXPECT_EQ(grid->vRight->superview(), grid->vLeft.get());
    EXPECT_DOUBLE_EQ(grid->vTopRight->bounds().origin.x, grid->vRight->contentOffset().x);
    // The finger went 120 points left in all and the offset follows in full. The furthest offset
    // is 440 - 190 = 250, so no edge comes into play.
    EXPECT_DOUBLE_EQ(grid->vRight->contentOffset().x, 120);
    EXPECT_EQ(grid->vTopRight->frame(), cg::Rect(90, 0, 190, 31));
    // Going home has to move the strip as well as the rows, or the titles would stand over the
    // wrong columns.
    grid->scrollHome();
    EXPECT_DOUBLE_EQ(grid->vTopRight->bounds().origin.x, 0);
}

}  // namespace
