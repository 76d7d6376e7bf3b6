#include "Classes/Trade/Queries/WTInfoComponent.h"

#include <gtest/gtest.h>

#include "Classes/Tools/ScreenSession.h"
#include "tests/support/ScreenFixture.h"

namespace {

using ui::TouchPhase;

struct Recorder : WTInfoComponentDelegate {
    std::vector<std::string> calls;
    void oneClick(WTInfoComponent&, const WTInfoRow& row) override { calls.push_back("one " + row.values[0].value_or("")); }
    void wtCancel(WTInfoComponent&, const WTInfoRow& row) override { calls.push_back("act " + row.values[0].value_or("")); }
    void gridTouchesBegan(const ui::Touches&, const ui::Event&) override { calls.push_back("touch"); }
};

class WTInfoComponentTest : public screentest::ScreenFixture {
protected:
    std::shared_ptr<WTInfoComponent> grid(std::vector<WTInfoRow> rows, double width = 400) {
        auto model = std::make_shared<WTInfoComponentDataSource>();
        model->titles = {"证券名称", "买卖", "数量", "价格"};
        model->columnWidth = {"90", "60", "80.5", "80"};
        model->data = std::move(rows);
        auto g = WTInfoComponent::make(cg::Rect(0, 0, width, 200), model, 3, hub);
        g->theDelegate = recorder;
        g->fillTitle();
        g->ReLayoutSubView(cg::Rect(0, 0, width, 200), 3);
        g->fillData();
        window->addSubview(g);
        loop.runUntilIdle();
        return g;
    }
    // A touch at (x, y) of the grid's body with the given tap count.
    void touchRow(WTInfoComponent& g, double y, int taps, double x = 20) {
        const cg::Point p = g.vLeft->convertPointToView(cg::Point{x, y}, nullptr);
        ui::test::touch(TouchPhase::Began, {p}, taps);
        ui::test::touch(TouchPhase::Ended, {p}, taps);
        loop.runUntilIdle();
    }
    static WTInfoRow row(std::string name, std::string bs, std::optional<ui::Color> colour = std::nullopt) {
        return WTInfoRow{{name, bs, std::string("100"), std::string("12.50")}, colour};
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(WTInfoComponentTest, LayoutCellsAndColours) {
    const ui::Color red{1, 0, 0, 1};
    auto g = grid({row("平安银行", "0"), row("万科A", "1", red), WTInfoRow{{std::string("短行"), std::nullopt}, {}}});
    EXPECT_EQ(g->cellWidth, 90);
    EXPECT_EQ(g->m_maxxoffset, 60 + 80 + 80);
    EXPECT_EQ(g->vTopRight->frame(), cg::Rect(90, 0, 400 - 90 - 3, 31));
    EXPECT_EQ(g->vLeft->frame(), cg::Rect(0, 31, 400, 169));
    EXPECT_EQ(g->vRight->contentSize().width, 220);
    // Cells by number: 1000 + 31 × row + column; x from column 2 on is the sum of widths 1 .. c − 1.
    customlabel* price = g->cellAt(1, 3);
    ASSERT_TRUE(price);
    EXPECT_EQ(price->tag(), 1000 + 31 + 3);
    EXPECT_EQ(price->frame(), cg::Rect(140.5, 31, 80, 31));
    EXPECT_EQ(g->cellAt(0, 2)->frame().width(), 80.5);
    EXPECT_EQ(price->textLabel->textColor(), red);
    EXPECT_EQ(g->cellAt(0, 3)->textLabel->textColor(), screen::color(hub, &tagEMBCLRCFG::Grid_Level_Color));
    EXPECT_EQ(g->cellAt(1, 0)->backgroundColor(), screen::color(hub, &tagEMBCLRCFG::GridevenBackColor));
    // Black, the answers' colour of a row with no sign, would vanish on the dark rows.
    auto plain = grid({row("平安银行", "0", ui::Color::black()), row("万科A", "1", ui::Color::black())});
    EXPECT_EQ(plain->cellAt(1, 0)->textLabel->textColor(), screen::color(hub, &tagEMBCLRCFG::Grid_Level_Color));
    // A short row gets cells only for what it has; a value that is not a text is an empty cell.
    EXPECT_TRUE(g->cellAt(2, 1));
    EXPECT_EQ(g->cellAt(2, 1)->textLabel->text(), "");
    EXPECT_FALSE(g->cellAt(2, 2));
    EXPECT_EQ(g->selectedIndex, 0);
    EXPECT_TRUE(g->cellAt(0, 0)->textLabel->isHighlighted());

    usePangoMetrics();
    auto shown = grid({row("平安银行", "0"), row("万科A", "1", red), row("贵州茅台", "0")}, 330);
    ui::test::snapshot(*shown, "wtinfo_grid");
}

TEST_F(WTInfoComponentTest, TapsSelectActAndClearMarks) {
    auto g = grid({row("平安银行", "0"), row("万科A", "1"), row("茅台", "1")});
    g->SetSuc(1);
    g->SetFail(2);
    g->SetSuc(7);    // outside the rows: nothing
    g->SetFail(-1);
    EXPECT_EQ(g->cellAt(1, 0)->textLabel->backgroundColor(), customlabel::kMarkedColor);
    touchRow(*g, 31 * 2 + 5, 1);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"one 茅台", "touch"}));
    EXPECT_EQ(g->selectedIndex, 2);
    // The single tap took every mark away.
    EXPECT_NE(g->cellAt(1, 0)->textLabel->backgroundColor(), customlabel::kMarkedColor);
    EXPECT_FALSE(g->cellAt(0, 0)->textLabel->isHighlighted());

    recorder->calls.clear();
    touchRow(*g, 31 + 5, 2);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"act 万科A", "touch"}));

    // Below the last row: the number is kept, nothing is called back but the touch.
    recorder->calls.clear();
    touchRow(*g, 31 * 4 + 5, 1);
    EXPECT_EQ(g->selectedIndex, 4);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"touch"}));
    EXPECT_EQ(g->getSelectedInfo(4), nullptr);
    EXPECT_EQ(g->getSelectedInfo(-1), nullptr);

    // Faded: no selection and no callback, the touch still goes to the delegate.
    recorder->calls.clear();
    g->setAlpha(0.5);
    touchRow(*g, 5, 1);
    EXPECT_EQ(g->selectedIndex, 4);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"touch"}));
}

TEST_F(WTInfoComponentTest, LongListsHaveCellsOnlyNearTheViewAndKeepEachRowsLook) {
    std::vector<WTInfoRow> rows;
    for (int r = 0; r < 500; ++r) rows.push_back(row("r" + std::to_string(r), r % 2 ? "1" : "0"));
    auto g = grid(std::move(rows));
    // 169 points show six rows; the cells are bounded by the view, not by the answer.
    const size_t made = g->vLeftContent->subviews().size();
    EXPECT_GE(made, 6u);
    EXPECT_LE(made, 12u);
    g->SetSuc(1);

    g->vLeft->wheel(cg::Point{0, -31 * 300});
    EXPECT_EQ(g->vLeft->contentOffset().y, 31 * 300);
    customlabel* cell = g->cellAt(301, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel->text(), "r301");
    EXPECT_EQ(cell->frame(), cg::Rect(0, 31 * 301, 90, 31));
    EXPECT_EQ(cell->tag(), 1000 + 31 * 301);
    EXPECT_EQ(g->cellAt(301, 3)->backgroundColor(), screen::color(hub, &tagEMBCLRCFG::GridevenBackColor));
    EXPECT_FALSE(g->cellAt(301, 0)->textLabel->isHighlighted());   // the cell of row 0 came without its look
    EXPECT_FALSE(g->cellAt(1, 0));
    EXPECT_LE(g->vLeftContent->subviews().size(), made + 2);
    touchRow(*g, 31 * 302 + 5, 1);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"one r302", "touch"}));
    EXPECT_TRUE(g->cellAt(302, 2)->textLabel->isHighlighted());
    g->SetSuc(303);

    // Back at the top the rows show their looks of now: the tap cleared row 1's mark and row 0's
    // selection; row 303 keeps its done mark while out of view.
    g->vLeft->setContentOffset(cg::Point{0, 0});
    EXPECT_EQ(g->cellAt(1, 0)->textLabel->text(), "r1");
    EXPECT_NE(g->cellAt(1, 0)->textLabel->backgroundColor(), customlabel::kMarkedColor);
    EXPECT_FALSE(g->cellAt(0, 0)->textLabel->isHighlighted());
    g->vLeft->setContentOffset(cg::Point{0, 31 * 300});
    EXPECT_TRUE(g->cellAt(302, 0)->textLabel->isHighlighted());
    EXPECT_EQ(g->cellAt(303, 1)->textLabel->backgroundColor(), customlabel::kMarkedColor);

    // A new answer shows its own values on the cells in view; a clear leaves none.
    g->dataSource->data.assign(400, row("n", "0"));
    g->fillData();
    EXPECT_EQ(g->cellAt(301, 0)->textLabel->text(), "n");
    g->clearcontents();
    g->vLeft->setContentOffset(cg::Point{0, 31 * 10});
    EXPECT_TRUE(g->vLeftContent->subviews().empty());
    EXPECT_TRUE(g->vRightContent->subviews().empty());

    usePangoMetrics();
    std::vector<WTInfoRow> shown;
    for (int r = 0; r < 300; ++r) shown.push_back(row("行" + std::to_string(r), "0"));
    auto scrolled = grid(std::move(shown), 330);
    scrolled->SetSuc(201);
    scrolled->vLeft->wheel(cg::Point{0, -31 * 200 - 10});
    ui::test::snapshot(*scrolled, "wtinfo_grid_scrolled");
}

TEST_F(WTInfoComponentTest, CountsEmptyFillsAndClearing) {
    auto g = grid({row("a", "0"), row("b", "1"), row("c", "1"), WTInfoRow{{std::string("d")}, {}}});
    g->bsflagindex = 1;
    EXPECT_EQ(g->GetBuyCount(), 1);   // the short row is skipped
    EXPECT_EQ(g->GetSellCount(), 2);
    g->bsflagindex = 9;
    EXPECT_EQ(g->GetBuyCount(), 0);

    g->selectedIndex = 3;
    g->dataSource->data.clear();
    g->clearcontents();
    g->fillData();
    EXPECT_EQ(g->selectedIndex, 3);
    EXPECT_TRUE(g->vLeftContent->subviews().empty());
    EXPECT_EQ(g->GetCount(), 0);
    EXPECT_EQ(g->GetSellCount(), 0);

    g->clearLabel();
    EXPECT_TRUE(g->vTopLeft->subviews().empty());
    EXPECT_TRUE(g->vTopRight->subviews().empty());

    // Without widths column 0 is 0 wide and every column scrolls.
    auto bare = std::make_shared<WTInfoComponentDataSource>();
    bare->titles = {"a"};
    auto none = WTInfoComponent::make(cg::Rect(0, 0, 100, 100), bare, 0, hub);
    EXPECT_EQ(none->cellWidth, 0);
    none->fillData();
    EXPECT_EQ(none->GetCount(), 0);
}

}  // namespace
