/*
 * Drives a quote grid with synthetic touches and checks the cells it lays out, the callbacks its
 * host receives and the way its panes scroll together. Each test calls build(), which makes a
 * numbered model, hooks up the recording host, puts the grid in the window and then sizes, clears
 * and fills it. Touches are window points: a 38-point title strip sits on top, rows of 38 points
 * follow, and the first 82 points of width are the fixed column. After a change to the model the
 * grid is cleared and filled again before it is looked at.
 */
#include "Classes/Quote/Lists/DataGridComponent.h"

#include <gtest/gtest.h>

#include "Classes/Tools/ScreenSession.h"
#include "tests/support/ScreenFixture.h"

namespace {

using ui::TouchPhase;

// The host side of the grid: every callback as text.
struct RecordingHost : DataGridComponentDelegate {
    // Page requests go to their own list, so a drag test can compare pages without regard to
    // clicks or sorts.
    std::vector<std::string> calls;
    void GridView(DataGridComponent&, int16_t column) override { calls.push_back("sort " + std::to_string(column)); }
    void oneClick(const std::string& code, int32_t setcode, const std::string& name) override {
        calls.push_back("one " + code + "/" + std::to_string(setcode) + " " + name);
    }
    void gpClick(const std::string& code, int32_t setcode) override {
        calls.push_back("open " + code + "/" + std::to_string(setcode));
    }
    void pageDown() override { pages.push_back("pageDown"); }
    void pageUp() override { pages.push_back("pageUp"); }
    std::vector<std::string> pages;
};

const char* const kTitles[] = {"证券名称", "涨幅", "现价", "涨跌", "昨收", "总量", "量比", "换手", "今开", "最高",
                               "最低", "总金额", "振幅", "总股本", "流通股本", "总市值", "市盈(动)", "内盘", "外盘", "代码"};
// Matches kTitles index by index. Entry 0 is the fixed column, so the scrolling part begins at x =
// 82 and its first columns end at 154 and 226.
const int kWidths[] = {82, 72, 72, 72, 72, 92, 72, 72, 72, 72, 72, 82, 72, 92, 92, 92, 92, 72, 72, 72};

// Rows differ by a fixed step so that a cell can be predicted from its index: row 1 has code
// 600001, price 10.10, and a change of 0.1 or 1 percent against a close of 10.
std::shared_ptr<DataGridComponentDataSource> quoteModel(int rows) {
    auto ds = std::make_shared<DataGridComponentDataSource>();
    for (int c = 0; c < 20; ++c) {
        ds->titles.push_back(kTitles[c]);
        ds->columnWidth.push_back(std::to_string(kWidths[c]));
    }
    for (int r = 0; r < rows; ++r) {
        auto s = std::make_shared<SinHqInfo>();
        s->gpcode = std::to_string(600000 + r);
        s->gpname = "股票" + std::to_string(r);
        s->setcode = 1;
        s->nowP = 10 + r * 0.1f;
        s->closeP = 10;
        s->zad = r * 0.1f;
        s->zaf = r * 1.0f;
        s->dataPre = 2;
        ds->data.push_back(s);
    }
    return ds;
}

class DataGridComponentTest : public screentest::ScreenFixture {
protected:
    void build(int rows, const cg::Rect& frame = cg::Rect(0, 0, 534, 455)) {
        model = quoteModel(rows);
        grid = DataGridComponent::make(frame, model, 0, hub);
        grid->theDelegate = host;
        window->addSubview(grid);
        grid->setFrame(frame, false, 0);
        // Clear and fill form a pair, which the tests repeat when the layout or the model changes.
        grid->clearLabel();
        grid->fillData();
        loop.runUntilIdle();
    }
    // Window point of a body row in the fixed column (x < 82) or the right part.
    static cg::Point row(int r, double x = 41) { return {x, 38 + 38.0 * r + 19}; }
    // Positive dy moves the finger down. The x of the start decides which pane handles the drag,
    // and the two panes have different thresholds.
    void pull(cg::Point from, double dy) { ui::test::drag(*window, from, {from.x, from.y + dy}, 10); }

    std::shared_ptr<DataGridComponentDataSource> model;
    std::shared_ptr<DataGridComponent> grid;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
};

TEST_F(DataGridComponentTest, CellsCarryTheirNumbersPlacesAndLooks) {
    build(3);
    // Index 3 is the filler below the three data rows, so the loop covers it as well.
    for (int r = 0; r <= 3; ++r)
        for (size_t c : {0u, 1u, 2u, 19u}) {
            customlabel* cell = grid->cellAt(r, c);
            ASSERT_TRUE(cell) << r << "," << c;
            // The step of 38 per row exceeds the 20 columns, so no two cells share a tag: row 1,
            // column 19 gets 38 + 19 + 1000 = 1057.
            EXPECT_EQ(cell->tag(), 38 * r + static_cast<int>(c) + 1000);
            EXPECT_EQ(cell->superview(), c == 0 ? grid->vLeftContent.get() : grid->vRightContent.get());
        }
    // Frames are relative to the pane's content, which is why columns 0 and 1 both begin at x = 0
    // and the title strip adds nothing to y.
    EXPECT_EQ(grid->cellAt(1, 0)->frame(), cg::Rect(0, 38, 82, 38));
    EXPECT_EQ(grid->cellAt(1, 1)->frame(), cg::Rect(0, 38, 72, 38));
    EXPECT_EQ(grid->cellAt(1, 3)->frame(), cg::Rect(144, 38, 72, 38));
    EXPECT_EQ(grid->cellAt(1, 2)->textLabel->text(), "10.10");
    // The filler row: blank, one point smaller, never selectable.
    EXPECT_TRUE(grid->isFillerRow(3));
    // Three rows of 38 put it at y = 114.
    EXPECT_EQ(grid->cellAt(3, 2)->frame(), cg::Rect(72, 114, 71, 37));
    EXPECT_EQ(grid->cellAt(3, 2)->textLabel->text(), "");
    const ui::Color odd = screen::color(hub.get(), &tagEMBCLRCFG::GridoddBackColor);
    const ui::Color even = screen::color(hub.get(), &tagEMBCLRCFG::GridevenBackColor);
    // Colours count rows from one, so index 0 takes the odd colour.
    EXPECT_EQ(grid->cellAt(0, 5)->backgroundColor(), odd);
    EXPECT_EQ(grid->cellAt(1, 5)->backgroundColor(), even);
    EXPECT_TRUE(grid->cellAt(0, 4)->textLabel->isHighlighted());   // row 0 selected after a fill
    EXPECT_FALSE(grid->cellAt(1, 4)->textLabel->isHighlighted());

    // The sector layout: twelve columns, code in the other colour, a filler of five spaces.
    grid->clearLabel();
    grid->fillData2();
    EXPECT_EQ(grid->cellAt(3, 0)->textLabel->text(), "     ");
    EXPECT_EQ(grid->cellAt(0, 11)->textLabel->text(), "600000");
    EXPECT_EQ(grid->cellAt(0, 12)->textLabel->text(), "");   // beyond the table: no text
}

TEST_F(DataGridComponentTest, TapsSelectAndOpenRowsButNeverTheFiller) {
    build(3);
    ui::test::tapAt(row(1));
    EXPECT_EQ(host->calls, std::vector<std::string>{"one 600001/1 股票1"});
    EXPECT_EQ(grid->selectedIndex, 1);
    // Moving the selection has to clear the old row as well as mark the new one; column 7 serves
    // as the sample cell.
    EXPECT_TRUE(grid->cellAt(1, 7)->textLabel->isHighlighted());
    EXPECT_FALSE(grid->cellAt(0, 7)->textLabel->isHighlighted());

    host->calls.clear();
    ui::test::tapAt(row(3, 300));   // the filler row, on the right part
    // The filler ends at y = 190; this tap lands at 38 + 228 + 19 = 285.
    ui::test::tapAt(row(6));        // below every row
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(grid->selectedIndex, 1);

    // A tap count of 2 opens the row. The call list was cleared before, so its single entry also
    // shows that no oneClick is sent along and that the filler adds nothing.
    ui::test::touch(TouchPhase::Began, {row(2, 300)}, 2);
    ui::test::touch(TouchPhase::Ended, {row(2, 300)}, 2);
    ui::test::touch(TouchPhase::Began, {row(3)}, 2);
    ui::test::touch(TouchPhase::Ended, {row(3)}, 2);
    EXPECT_EQ(host->calls, std::vector<std::string>{"open 600002/1"});
}

// The host's column numbers are one lower than the grid's: grid column 2 is reported as 1 and the
// fixed column 0 as -1.
TEST_F(DataGridComponentTest, TitleTapsChooseTheSortColumnByPosition) {
    build(2);
    const double top = 20;
    ui::test::tapAt({182, top});   // the third column: 82 + 72 < x < 82 + 144
    EXPECT_EQ(grid->nlastsortcol, 2);
    EXPECT_EQ(grid->titleLabel(2)->frame().width(), 60);
    // 82 + 72 = 154 belongs to neither column, so no callback follows.
    ui::test::tapAt({154, top});   // exactly on the border of columns 1 and 2
    ui::test::tapAt({41, top});    // the fixed column's title restores the narrowed one
    EXPECT_EQ(host->calls, (std::vector<std::string>{"sort 1", "sort -1"}));
    EXPECT_EQ(grid->titleLabel(2)->frame().width(), 72);
    EXPECT_EQ(grid->nlastsortcol, 0);

    // A fill keeps the sort column's title narrowed.
    grid->automovetitle(5);
    grid->clearLabel();
    grid->fillData();
    // Column 5 is 92 wide and gives up 12 points, as column 2 did when it went from 72 to 60.
    EXPECT_EQ(grid->titleLabel(5)->frame().width(), 80);
    EXPECT_EQ(grid->titleLabel(4)->frame().width(), 72);
}

// The right part goes by finger travel and fires at 25; the fixed column goes by content travel
// and fires at 31. A downward pull asks for the previous page, an upward one for the next.
TEST_F(DataGridComponentTest, PullsBeyondThePageAskForPages) {
    build(3);
    pull(row(1, 300), 25);   // finger travel on the right part, downward
    EXPECT_EQ(host->pages, std::vector<std::string>{"pageUp"});
    host->pages.clear();
    pull(row(1, 300), -25);
    EXPECT_EQ(host->pages, std::vector<std::string>{"pageDown"});
    host->pages.clear();
    pull(row(1, 300), 24);   // short of the finger rule
    EXPECT_TRUE(host->pages.empty()) << "24";
    pull(row(1), 30);        // content travel of the body, short of 31
    EXPECT_TRUE(host->pages.empty()) << "30";
    pull(row(1), 31);
    EXPECT_EQ(host->pages, std::vector<std::string>{"pageUp"});
}

// A flag left over from the first pull must neither add a pageUp to the second pull nor replace
// its pageDown.
TEST_F(DataGridComponentTest, NextPageWinsWhenBothDirectionsAreFlagged) {
    build(3);
    pull(row(1, 300), 30);   // leaves the cell pane's own flag on "previous"
    host->pages.clear();
    pull(row(1), -35);       // the body's content travel asks for the next page
    EXPECT_EQ(host->pages, std::vector<std::string>{"pageDown"});
}

// During a sideways drag the title strip is a child of the scrolling pane, so both travel as one,
// and the pane itself hangs directly on the grid. On release each returns to its former parent and
// the strip takes over the pane's offset.
TEST_F(DataGridComponentTest, TitlesTravelWithTheColumnsAndComeBackAligned) {
    build(3);
    const cg::Point a = row(1, 400), b = row(1, 250);
    ui::test::touch(TouchPhase::Began, {a}, 1);
    ui::test::touch(TouchPhase::Moved, {{325, a.y}});
    ui::test::touch(TouchPhase::Moved, {b});
    EXPECT_EQ(grid->vTopRight->superview(), grid->vRight.get());
    EXPECT_EQ(grid->vRight->superview(), grid.get());
    ui::test::touch(TouchPhase::Ended, {b});
    EXPECT_EQ(grid->vTopRight->superview(), grid.get());
    EXPECT_EQ(grid->vRight->superview(), grid->vLeft.get());
    // The finger went from x = 400 to 250, hence 150.
    EXPECT_DOUBLE_EQ(grid->vRight->contentOffset().x, 150);
    EXPECT_DOUBLE_EQ(grid->vTopRight->bounds().origin.x, 150);
    EXPECT_EQ(grid->vTopRight->frame(), cg::Rect(82, 0, 452, 38));
    EXPECT_TRUE(host->pages.empty());

    // Clearing rewinds both offsets and drops the cells but keeps the titles.
    grid->clearLabel();
    EXPECT_DOUBLE_EQ(grid->vRight->contentOffset().x, 0);
    EXPECT_DOUBLE_EQ(grid->vTopRight->bounds().origin.x, 0);
    EXPECT_EQ(grid->cellAt(0, 0), nullptr);
    EXPECT_TRUE(grid->titleLabel(3));
}

}  // namespace

namespace {

// build() has already filled the grid, so the edited quotes need the second clear and fill before
// the snapshot.
TEST_F(DataGridComponentTest, DrawsAPageOfTheQuoteList) {
    usePangoMetrics();
    build(10, cg::Rect(0, 0, 700, 455));
    // Rows of every kind: a rise, a fall, one without a price, an index.
    model->data[1]->nowP = 9.5f;
    // Kept consistent with a close of 10: 9.5 is 0.5 down, or 5 percent.
    model->data[1]->zad = -0.5f;
    model->data[1]->zaf = -5.0f;
    model->data[2]->nowP = 0;
    model->data[3]->zsflag = true;
    model->data[3]->gpname = "上证指数";
    for (auto& s : model->data) {
        s->volume = 123456;
        s->amount = 250000000;
        s->J_zgb = 2500000;
        s->ActiveCapital = 250000;
        s->liangbi = 1.2f;
        s->exchange = 0.8f;
        s->openP = 10.1f;
        s->maxP = 10.6f;
        s->minP = 9.7f;
        s->zef = 9.0f;
        s->outside = 500;
    }
    grid->automovetitle(1);
    grid->clearLabel();
    grid->fillData();
    ui::test::tapAt(row(4));
    const std::string path = ui::test::snapshot(*grid, "quote_grid");
    EXPECT_FALSE(path.empty());
}

}  // namespace
