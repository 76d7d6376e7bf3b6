/*
 * Checks the table view, and the dragging and paging of scroll views, by driving them and
 * comparing the calls they make. A data source that is also the delegate writes its count, height,
 * cell and selection calls to a log, so that call order can be compared as plain strings. The
 * fixture hangs a 240 point high table in the window with sections of 3 and 30 rows, 50 points
 * each, and the rows and offsets expected below follow from that. Tests that need other behaviour
 * subclass the data source, swap it in and reload.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "platform/testkit/UiHarness.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

namespace ui {
namespace {

// One entry of rows is one section and holds its row count, so a test changes the table's shape by
// editing the vector and reloading. Texts come from the index path alone, so a reload gives the
// same answers again.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<int> rows{3, 30};
    std::vector<std::string> log;
    // Makes willSelectRow answer with no path, which vetoes the selection before didSelectRow is
    // reached.
    bool refuse = false;
    int numberOfSections(TableView&) override {
        log.push_back("sections");
        return static_cast<int>(rows.size());
    }
    int numberOfRows(TableView&, int s) override {
        log.push_back("rows " + std::to_string(s));
        return rows[s];
    }
    // The height is the same whatever path is asked for, so this delegate can stay in place while
    // another data source with other counts is swapped in.
    std::optional<double> heightForRow(TableView&, const IndexPath& p) override {
        log.push_back("height " + std::to_string(p.section) + "/" + std::to_string(p.row));
        return 50.0;
    }
    TableViewCellRef cellForRow(TableView& t, const IndexPath& p) override {
        log.push_back("cell " + std::to_string(p.section) + "/" + std::to_string(p.row));
        // A pooled cell still carries the text of the row it last showed, so the text is set below
        // on both paths. A new cell gets the same identifier, or a later dequeue would not find
        // it.
        TableViewCellRef c = t.dequeueReusableCell("row");
        if (!c) c = make<TableViewCell>(TableViewCell::Style::Default, "row");
        c->textLabel()->setText("行" + std::to_string(p.section) + "-" + std::to_string(p.row));
        return c;
    }
    std::optional<IndexPath> willSelectRow(TableView&, const IndexPath& p) override {
        log.push_back("willSelect");
        return refuse ? std::nullopt : std::optional<IndexPath>(p);
    }
    void didSelectRow(TableView&, const IndexPath& p) override {
        log.push_back("didSelect " + std::to_string(p.section) + "/" + std::to_string(p.row));
    }
};

class TableTest : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        table = make<TableView>(cg::Rect(0, 0, 300, 240));
        rows = make<Rows>();
        table->dataSource = rows;
        table->setDelegate(rows);
        window->addSubview(table);
    }
    // Searching backwards from position 0 can match at the start alone, so these are prefix tests.
    // The filter is needed where scrolling mixes cell entries into the log.
    std::vector<std::string> selectionLog() const {
        std::vector<std::string> out;
        for (const std::string& s : rows->log)
            if (s.rfind("willSelect", 0) == 0 || s.rfind("didSelect", 0) == 0) out.push_back(s);
        return out;
    }
    std::vector<std::string> cellLog() const {
        std::vector<std::string> out;
        for (const std::string& s : rows->log)
            if (s.rfind("cell", 0) == 0) out.push_back(s);
        return out;
    }
    std::shared_ptr<TableView> table;
    std::shared_ptr<Rows> rows;
};

TEST_F(TableTest, ReloadAsksCountsThenHeightsThenVisibleCellsInOrder) {
    table->reloadData();
    // Counts first, then every height, then the cells of rows meeting 0..240 (rows of 50 points).
    ASSERT_GE(rows->log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(rows->log.begin(), rows->log.begin() + 3),
              (std::vector<std::string>{"sections", "rows 0", "rows 1"}));
    EXPECT_EQ(rows->log[3], "height 0/0");
    // The log holds 3 counts and then 3 + 30 heights, so index 3 + 33 = 36 is the first cell.
    EXPECT_EQ(rows->log[3 + 33], "cell 0/0");
    // Row 1/1 is the fifth row and spans 200 to 250, so it is built although the bottom edge at
    // 240 cuts it. Row 1/2 starts at 250 and is left alone.
    EXPECT_EQ(cellLog(), (std::vector<std::string>{"cell 0/0", "cell 0/1", "cell 0/2", "cell 1/0", "cell 1/1"}));
    EXPECT_EQ(table->contentSize().height, 33 * 50);
    EXPECT_EQ(table->visibleCells().size(), 5u);
    EXPECT_EQ(table->cellForRow({1, 1})->displayedText(), "行1-1");
    // A row out of view gives null; the lookup does not build a cell for it.
    EXPECT_EQ(table->cellForRow({1, 2}), nullptr);
}

TEST_F(TableTest, ScrollingBuildsIncomingRowsAndReusesCells) {
    table->reloadData();
    // Kept so that the same object can be recognised after it has been recycled.
    TableViewCellRef first = table->cellForRow({0, 0});
    rows->log.clear();
    table->setContentOffset({0, 100});   // rows 2..6 now meet the bounds
    // Rows 0/2, 1/0 and 1/1 stay in view between 100 and 340 and keep their cells, so just the two
    // incoming rows are asked for.
    EXPECT_EQ(cellLog(), (std::vector<std::string>{"cell 1/2", "cell 1/3"}));
    // The two rows that left became reusable and were taken by the new ones.
    EXPECT_TRUE(first == table->cellForRow({1, 2}) || first == table->cellForRow({1, 3}));
    rows->log.clear();
    table->reloadData();
    // The reload keeps the offset at 100. Rows 0/0 and 0/1 lie above it, so building starts at
    // 0/2.
    EXPECT_EQ(cellLog().front(), "cell 0/2");
}

// A form's fixed rows, each made afresh at every reload under an identifier of its own, as the
// trade forms make theirs (a log-out reloads them all).
class FreshRows : public Rows {
public:
    // Weak, so that this list keeps no cell alive and an expired entry means the table let that
    // cell go.
    std::vector<std::weak_ptr<TableViewCell>> made;
    TableViewCellRef cellForRow(TableView&, const IndexPath& p) override {
        auto c = make<TableViewCell>(TableViewCell::Style::Default, "row" + std::to_string(p.row));
        made.push_back(c);
        return c;
    }
    size_t alive() const {
        return static_cast<size_t>(std::count_if(made.begin(), made.end(), [](const auto& w) { return !w.expired(); }));
    }
};

TEST_F(TableTest, CellsMadeAfreshAtEveryReloadDoNotPileUp) {
    auto fresh = make<FreshRows>();
    fresh->rows = {30};
    table->dataSource = fresh;
    for (int reload = 0; reload < 40; ++reload) table->reloadData();
    // Moving to 100 brings in two rows, while the jumps to 600 and back to 0 replace the whole
    // screen, so the pool is fed by scrolling as well as by reloads.
    for (double y : {100.0, 600.0, 0.0}) table->setContentOffset({0, y});
    table->reloadData();
    const size_t shown = table->visibleCells().size();
    // Five cells shown put the limit below at 10, against the 200 or more made by 40 reloads of
    // five cells each.
    EXPECT_EQ(shown, 5u);
    // The cells shown and at most as many pooled for the next fill, not a screenful per reload.
    EXPECT_LE(fresh->alive(), 2 * shown) << "of " << fresh->made.size() << " made";
}

// A data source that fits the table to its rows while building the last visible one (as the
// trade forms do with their button row) still gets one cell per row, at the row's new place.
class FittingRows : public Rows {
public:
    std::function<void(TableView&)> onRow;
    TableViewCellRef cellForRow(TableView& t, const IndexPath& p) override {
        TableViewCellRef c = Rows::cellForRow(t, p);
        // The exchange empties onRow before calling it. The call resizes the table, which may ask
        // for rows again from inside this one, and with onRow still set row 0/2 would resize it
        // once more. The base call comes first, so this row is logged ahead of any nested one.
        if (p == IndexPath{0, 2} && onRow) std::exchange(onRow, nullptr)(t);
        return c;
    }
};

TEST_F(TableTest, ATableResizedWhileBuildingARowBuildsEachRowOnce) {
    auto fitting = make<FittingRows>();
    fitting->rows = {4};
    table->dataSource = fitting;
    table->setDelegate(fitting);
    for (double height : {240.0, 120.0}) {
        SCOPED_TRACE(height);
        fitting->log.clear();
        // The first round moves the table down by 10 and keeps its height; the second shrinks it
        // from 240 to 120 while row 2, at 100 to 150, is being built.
        fitting->onRow = [height](TableView& t) { t.setFrame(cg::Rect(0, 10, 300, height)); };
        table->reloadData();
        std::vector<std::string> built;
        for (const std::string& s : fitting->log)
            if (s.rfind("cell", 0) == 0) built.push_back(s);
        // Four rows end at 200, so 240 shows them all. A height of 120 cuts through row 2 and
        // leaves out row 3, which starts at 150.
        const size_t rowsShown = height > 150 ? 4u : 3u;
        // A set drops repeats, so it comes out smaller than the list as soon as one row is asked
        // for twice.
        EXPECT_EQ(std::set<std::string>(built.begin(), built.end()).size(), built.size()) << "a row built twice";
        size_t cells = 0;
        // Counts the cells in the view tree itself, since a cell orphaned by the nested resize
        // could be missing from visibleCells.
        for (const auto& v : table->subviews()) cells += std::dynamic_pointer_cast<TableViewCell>(v) != nullptr;
        EXPECT_EQ(cells, rowsShown) << "a cell left behind";
        EXPECT_EQ(table->visibleCells().size(), rowsShown);
    }
}

TEST_F(TableTest, TapSelectsThroughTheDelegateInOrder) {
    loop.runUntilIdle();   // the first layout pass loads the table
    EXPECT_EQ(table->visibleCells().size(), 5u);
    rows->log.clear();
    test::selectRow(*table, {0, 1});
    // The whole log is compared, not just the selection entries, so selecting a row already in
    // view must not build cells or ask for counts either.
    EXPECT_EQ(rows->log, (std::vector<std::string>{"willSelect", "didSelect 0/1"}));
    EXPECT_TRUE(table->cellForRow({0, 1})->isSelected());
    test::selectRow(*table, {1, 0});
    EXPECT_FALSE(table->cellForRow({0, 1})->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 0}));
    // A row further down is scrolled into view first.
    test::selectRow(*table, {1, 20});
    // Row 1/20 is number 23 counted from 0 over the whole table, so it spans 1150 to 1200, far
    // below the 240 points in view at first.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 20}));

    rows->log.clear();
    rows->refuse = true;
    test::selectRow(*table, {0, 0});
    // Getting back up to row 0/0 can log new cells, hence the filtered log.
    EXPECT_EQ(selectionLog(), (std::vector<std::string>{"willSelect"}));
    // With selection off the delegate is not even asked, whereas a refusal still goes through
    // willSelect.
    table->allowsSelection = false;
    rows->log.clear();
    test::selectRow(*table, {0, 1});
    EXPECT_TRUE(selectionLog().empty());
    // From code: no delegate calls.
    table->selectRow({0, 2}, false, TableView::ScrollPosition::Top);
    EXPECT_TRUE(selectionLog().empty());
    // Row 0/2 starts at 2 x 50 = 100, so placing it at the top gives that offset.
    EXPECT_EQ(table->contentOffset().y, 100);
}

TEST_F(TableTest, EditingControlsDeleteAndMoveRowsByTouch) {
    class Editable : public Rows {
    public:
        // Together with canMoveRow this makes three kinds of row: row 0 can be deleted but not
        // moved, row 1 allows both, and row 2 cannot be deleted.
        bool canEditRow(TableView&, const IndexPath& p) override { return p.row != 2; }
        bool canMoveRow(TableView&, const IndexPath& p) override { return p.row > 0; }
        void commitEditingStyle(TableView& t, int style, const IndexPath& p) override {
            log.push_back("commit " + std::to_string(style) + " " + std::to_string(p.row));
            // The count has to drop before the reload, which asks for it at once.
            --rows[p.section];
            t.reloadData();
        }
        // Logs the call and leaves the counts alone, since a move within one section does not
        // change them.
        void moveRow(TableView&, const IndexPath& from, const IndexPath& to) override {
            log.push_back("move " + std::to_string(from.row) + "->" + std::to_string(to.row));
        }
        std::string titleForDeleteConfirmationButton(TableView&, const IndexPath&) override { return "删除"; }
    };
    auto editable = make<Editable>();
    table->dataSource = editable;
    table->setDelegate(editable);
    table->reloadData();
    // Outside editing mode a row shows no control.
    EXPECT_FALSE(test::deleteRow(*table, {0, 1}));
    EXPECT_FALSE(test::moveRow(*table, {0, 1}, {0, 0}));
    table->setEditing(true);
    // Looks the cell up at each use, because a reload may give the row a different cell.
    const auto cell = [&](int row) { return table->cellForRow({0, row}); };
    EXPECT_TRUE(cell(0)->showsDeleteControl());
    EXPECT_FALSE(cell(0)->showsReorderControl());
    EXPECT_TRUE(cell(1)->showsReorderControl());
    EXPECT_FALSE(cell(2)->showsDeleteControl());
    Application::shared().updateViews();
    // Row 1 has both controls: 38 points go to the delete control on the left and 40 to the grip
    // on the right, leaving 222. The pass just before is needed because the content view is
    // narrowed by layout.
    EXPECT_EQ(cell(1)->contentView()->frame(), cg::Rect(38, 0, 300 - 38 - 40, 50));

    // The delete control only shows the confirmation; a tap elsewhere hides it and selects nothing.
    editable->log.clear();
    // {19, 25} is the middle of the 38 wide strip in a 50 high row. Converting to a null view
    // gives window coordinates, which tapAt takes.
    test::tapAt(cell(1)->convertPointToView({19, 25}, nullptr));
    ASSERT_TRUE(cell(1)->showsDeleteConfirmation());
    EXPECT_EQ(test::find(*cell(1), test::Query::byText("删除")).size(), 1u);
    test::snapshot(*table, "table_editing_controls");
    test::tapAt(cell(0)->convertPointToView({150, 25}, nullptr));
    EXPECT_FALSE(cell(1)->showsDeleteConfirmation());
    EXPECT_TRUE(editable->log.empty());

    EXPECT_FALSE(test::deleteRow(*table, {0, 2}));   // refused by canEditRow
    EXPECT_TRUE(test::deleteRow(*table, {0, 1}));
    // The commit reloads the table after logging, so counts and heights follow its entry and it
    // has to be searched for rather than read from the end.
    EXPECT_NE(std::find(editable->log.begin(), editable->log.end(), "commit 1 1"), editable->log.end());
    EXPECT_EQ(table->numberOfRows(0), 2);
    EXPECT_FALSE(test::moveRow(*table, {0, 0}, {0, 1}));   // refused by canMoveRow
    EXPECT_TRUE(test::moveRow(*table, {0, 1}, {0, 0}));
    EXPECT_EQ(editable->log.back(), "move 1->0");
    EXPECT_EQ(table->contentOffset().y, 0);   // the grip's drag does not scroll the table
}

// Offsets are cut to whole points, which loses nothing at the round distances used here. The end
// entry shows from its flag whether a settling phase is to follow.
class DragLog : public ScrollViewDelegate {
public:
    std::vector<std::string> log;
    void willBeginDragging(ScrollView&) override { log.push_back("willBeginDragging"); }
    void didScroll(ScrollView& s) override { log.push_back("didScroll " + std::to_string(int(s.contentOffset().y))); }
    void didEndDragging(ScrollView&, bool decelerate) override { log.push_back(decelerate ? "end+decelerate" : "end"); }
    void willBeginDecelerating(ScrollView&) override { log.push_back("willBeginDecelerating"); }
    void didEndDecelerating(ScrollView&) override { log.push_back("didEndDecelerating"); }
};

TEST_F(TableTest, DragMovesTheOffsetOneToOneAndSettlesBack) {
    auto scroller = make<ScrollView>(cg::Rect(400, 0, 200, 200));
    scroller->setContentSize({200, 600});
    window->addSubview(scroller);
    auto d = make<DragLog>();
    scroller->scrollDelegate = d;
    test::drag(*scroller, {100, 150}, {100, 50}, 2);   // finger up 100: content scrolls down 100
    // Two steps split the 100 points into moves of 50. The offset ends within 0 to 600 - 200 =
    // 400, so there is nothing to settle and no deceleration.
    EXPECT_EQ(d->log, (std::vector<std::string>{"willBeginDragging", "didScroll 50", "didScroll 100", "end"}));
    d->log.clear();
    test::drag(*scroller, {100, 150}, {100, 300}, 1);   // 150 down: 50 beyond the top (pull paging)
    // The drag starts from the offset of 100 left by the first one, and 100 - 150 = -50.
    EXPECT_EQ(d->log, (std::vector<std::string>{"willBeginDragging", "didScroll -50", "end+decelerate",
                                                "willBeginDecelerating", "didScroll 0", "didEndDecelerating"}));
    EXPECT_EQ(scroller->contentOffset().y, 0);
}

TEST_F(TableTest, PagingSettlesOnTheNearestPage) {
    auto pages = make<ScrollView>(cg::Rect(400, 0, 300, 100));
    pages->setContentSize({900, 100});
    pages->pagingEnabled = true;
    window->addSubview(pages);
    // The cases run in order, each from where the last one settled, and round to a multiple of the
    // 300 point width. From 0, 140 falls back to 0 and 160 goes on to 300; then 300 + 310 = 610
    // settles at 600. Another 400 stays at 600, the last page, as 900 - 300 = 600. Then 600 - 50 =
    // 550 returns to 600, and 600 - 200 = 400 settles at 300.
    struct Case {
        double fingerTravel;   // leftwards
        double settled;
    } cases[] = {{140, 0}, {160, 300}, {310, 600}, {400, 600}, {-50, 600}, {-200, 300}};
    for (const auto& c : cases) {
        // Points in the scroll view's bounds, which start at the content offset.
        const double from = pages->contentOffset().x + (c.fingerTravel > 0 ? 290 : 10);
        test::drag(*pages, {from, 50}, {from - c.fingerTravel, 50}, 4);
        EXPECT_EQ(pages->contentOffset().x, c.settled) << c.fingerTravel;
        EXPECT_FALSE(pages->isDragging());
    }
    pages->pagingEnabled = false;
    // The last case left the offset at 300. The finger travels 590 - 450 = 140, giving 440, which
    // paging would have pulled back to 300.
    test::drag(*pages, {300 + 290, 50}, {300 + 150, 50}, 4);
    EXPECT_EQ(pages->contentOffset().x, 440);   // without paging the offset stays where the finger left it
}

}  // namespace
}  // namespace ui
