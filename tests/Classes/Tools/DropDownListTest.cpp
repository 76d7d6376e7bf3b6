/*
 * Drives the drop-down list pyCheckBox by code and by simulated taps, and checks its entries, its
 * geometry and what it reports. The box helper builds a list, wires it to a recording delegate,
 * puts it in the fixture's window and runs the loop once before the test goes on. Taps then travel
 * through the window to the list, which reports back to the recorder. Closing after a choice is
 * delayed, so that test has to advance the loop's clock before it looks again.
 */
#include "Classes/Tools/pyCheckBox.h"

#include <gtest/gtest.h>

#include "Classes/Tools/ScreenSession.h"
#include "tests/support/ScreenFixture.h"

namespace {

class Chooser : public pyCheckDelegate {
public:
    std::vector<int64_t> chosen;
    std::vector<std::vector<std::string>> flags;
    void selectedCheckBoxIndex(pyCheckBox&, int64_t i) override { chosen.push_back(i); }
    void selectedCheckBoxItems(const std::vector<std::string>& f) override { flags.push_back(f); }
};

class DropDownListTest : public screentest::ScreenFixture {
protected:
    std::shared_ptr<pyCheckBox> box(int32_t type, std::vector<std::string> entries = {"600000", "600519", "000001"}) {
        auto b = pyCheckBox::make(cg::Rect(100, 100, 200, 30), type, hub);
        b->theDelegate = chooser;
        for (const auto& e : entries) b->addHistory(e);
        window->addSubview(b);
        loop.runUntilIdle();
        return b;
    }
    // One recorder serves all the lists a test makes, so its counts add up across them. The
    // check-list test compares the flags of its first list before it builds the second for this
    // reason.
    std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>();
};

TEST_F(DropDownListTest, AddInsertDeleteFind) {
    auto b = box(pyCheckBox::Plain, {});
    // An empty text is refused with -1 and leaves no entry behind; accepted texts answer their new
    // index.
    EXPECT_EQ(b->addHistory(""), -1);
    EXPECT_EQ(b->getItemsCount(), 0);
    EXPECT_EQ(b->addHistory("甲"), 0);
    EXPECT_EQ(b->addHistory("乙"), 1);
    EXPECT_EQ(b->insertHistory(2, "丙"), -1);   // at the count: use addHistory
    EXPECT_EQ(b->insertHistory(-1, "丙"), -1);
    EXPECT_EQ(b->insertHistory(0, "丙"), 0);
    EXPECT_EQ(b->historyArray, (std::vector<std::string>{"丙", "甲", "乙"}));
    EXPECT_EQ(b->historyItem, (std::vector<std::string>{"0", "0", "0"}));
    // Inserting at the front shifts the older cells, so each nTag has to be rewritten to its new
    // index; row taps rely on it later.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b->historyCellArray[i]->nTag, i);
    // Duplicates are allowed. This second "甲" at index 3 shows the search rule below: from start 2
    // the answer is still -1, because the first match in the whole list (index 1) is what gets
    // compared with the start. A start equal to that index is accepted; -1 and the count, 4, are
    // refused.
    EXPECT_EQ(b->addHistory("甲"), 3);

    struct Find {
        const char* text;
        int start;
        int found;
    } finds[] = {{"甲", 0, 1}, {"甲", 1, 1}, {"甲", 2, -1},   // the first "甲" lies before the start
                 {"乙", -1, -1}, {"乙", 4, -1}, {"", 0, -1}, {"丁", 0, -1}};
    for (const auto& f : finds) EXPECT_EQ(b->nIndexWithString(f.text, f.start), f.found) << f.text << " from " << f.start;

    // Four entries are held here, so 4 is the first index past the end.
    EXPECT_FALSE(b->deleteObjectAt(4));
    EXPECT_FALSE(b->deleteObjectAt(-1));
    EXPECT_TRUE(b->deleteObjectAt(0));
    EXPECT_EQ(b->historyArray, (std::vector<std::string>{"甲", "乙", "甲"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b->historyCellArray[i]->nTag, i);
    EXPECT_EQ(b->getLBText(1), "乙");
    EXPECT_EQ(b->getLBText(3), std::nullopt);

    EXPECT_TRUE(b->SelectString("乙", 0));
    EXPECT_EQ(b->getWindowText(), "乙");
    EXPECT_EQ(b->getCurSelectedIndex(), 1);
    // "乙" sits at index 1, before the start of 2, so the selection fails.
    EXPECT_FALSE(b->SelectString("乙", 2));
    EXPECT_FALSE(b->setCurSelectedIndex(3));
    EXPECT_TRUE(b->setCurSelectedIndex(2));
    // Selecting by index leaves the field's text empty although entry 2 is "甲"; SelectString above
    // did show its text.
    EXPECT_EQ(b->getWindowText(), "");
    EXPECT_FALSE(b->setItemHeightWithIndex(-1, 40));
    EXPECT_TRUE(b->setItemHeightWithIndex(0, 40));
    b->resetpyCheckBox();
    EXPECT_EQ(b->getItemsCount(), 0);
    EXPECT_EQ(b->nIndexCell, 0);
}

TEST_F(DropDownListTest, OpeningSizesTheListAndChoosingClosesItLater) {
    auto empty = box(pyCheckBox::Plain, {});
    ui::test::tap(*empty->actionButton);
    EXPECT_TRUE(empty->bShowHistoryTable);
    EXPECT_EQ(empty->historyTableView->frame().size.height, 0);
    // With no entries the list has height 0, so the frame is 30 + 0 + 2 = 32 points high.
    EXPECT_EQ(empty->frame().size.height, 30 + 2);   // list top plus 2

    auto b = box(pyCheckBox::Plain);
    ui::test::tap(*b->actionButton);
    // Three entries at 30 points each give 90; the list is inset by one point on both sides, 200 -
    // 2 = 198. The outer frame grows to 30 + 90 + 2 = 122, so that the open list lies inside it.
    EXPECT_EQ(b->historyTableView->frame(), cg::Rect(1, 30, 198, 90));
    EXPECT_EQ(b->frame(), cg::Rect(100, 100, 200, 122));
    loop.runUntilIdle();
    ui::test::selectRow(*b->historyTableView, {0, 1});
    EXPECT_EQ(chooser->chosen, (std::vector<int64_t>{1}));
    EXPECT_EQ(b->showcell->m_checkLabel->text(), "600519");
    EXPECT_EQ(b->showcell->superview(), b->inputTextField.get());
    EXPECT_EQ(b->pI->alpha(), 0);      // no check mark in a plain list
    EXPECT_TRUE(b->bShowHistoryTable);  // not at once ...
    loop.advance(0.1);
    EXPECT_FALSE(b->bShowHistoryTable);  // ... but 0.1 s later
    EXPECT_EQ(b->historyTableView->frame().size.height, 0);

    ui::test::tap(*b->actionButton);   // open, then a press closes
    ui::test::tap(*b->actionButton);
    EXPECT_FALSE(b->bShowHistoryTable);
}

TEST_F(DropDownListTest, CheckListTogglesFromTheRowsCheckArea) {
    auto b = box(pyCheckBox::Check);
    // Deleting entry 0 moves "000001" from index 2 to 1. A cell still carrying its old number
    // would then report the wrong entry, or one past the end.
    EXPECT_TRUE(b->deleteObjectAt(0));
    ui::test::tap(*b->actionButton);
    loop.runUntilIdle();
    // The last row's check area (left quarter) toggles entry 1: its tag was renumbered.
    auto last = b->historyTableView->cellForRow({0, 1});
    ASSERT_NE(last, nullptr);
    // The tap is given in window coordinates, hence the conversion. Ten points from the left edge
    // is well inside the check area, a quarter of the row's width.
    const cg::Rect r = last->convertRectToView(last->bounds(), nullptr);
    ui::test::tapAt({r.origin.x + 10, r.origin.y + r.size.height / 2});
    ASSERT_EQ(chooser->flags.size(), 1u);
    // The delegate receives the flags of all entries in list order, "1" for checked, and not just
    // the entry that changed.
    EXPECT_EQ(chooser->flags[0], (std::vector<std::string>{"0", "1"}));
    EXPECT_TRUE(static_cast<pyCheckBoxCell&>(*last).m_checked);

    b->setSelectedItem(99);   // a stray index changes nothing
    EXPECT_EQ(chooser->flags.size(), 1u);

    // Setting a check from code selects the entry and shows it in the field, in the graph colour.
    auto c = box(pyCheckBox::Check);
    // Index 5 lies past the three entries: the answer is 0 and, as the flags below show, nothing
    // was checked.
    EXPECT_EQ(c->setCheckWithIndex(5, 1), 0);
    EXPECT_EQ(c->setCheckWithIndex(1, 1), 1);
    EXPECT_EQ(c->historyItem, (std::vector<std::string>{"0", "1", "0"}));
    EXPECT_EQ(c->getCurSelectedIndex(), 1);
    EXPECT_EQ(c->pI->alpha(), 1);
    EXPECT_EQ(c->showcell->m_checkLabel->text(), "600519");
    EXPECT_TRUE(c->showcell->m_checked);
    EXPECT_EQ(c->showcell->m_checkLabel->textColor(), screen::color(hub.get(), &tagEMBCLRCFG::HQ_GRAPHCOLOR));
}

TEST_F(DropDownListTest, Sheet) {
    usePangoMetrics();
    screentest::SnapshotSheet sheet;
    auto closed = pyCheckBox::make(cg::Rect(0, 0, 200, 30), pyCheckBox::Plain, hub);
    closed->addHistory("600519 贵州茅台");
    closed->SelectString("600519 贵州茅台", 0);
    sheet.add("关闭，已选", closed);
    auto open = pyCheckBox::make(cg::Rect(0, 0, 200, 30), pyCheckBox::Plain, hub);
    for (const char* e : {"600000 浦发银行", "600519 贵州茅台", "000001 平安银行"}) open->addHistory(e);
    // Opened from code, since this list is not in the window and cannot be tapped.
    open->showTableView();
    sheet.add("打开的历史列表", open);
    auto checks = pyCheckBox::make(cg::Rect(0, 0, 200, 30), pyCheckBox::Check, hub);
    for (const char* e : {"沪A 主账户", "深A 主账户"}) checks->addHistory(e);
    checks->setCheckWithIndex(1, 1);
    sheet.add("勾选列表（选第二项）", checks);
    // Only the writing of the sheet is checked here; the pictures themselves are for a person to
    // compare.
    EXPECT_FALSE(sheet.write(*window, "tools_drop_down").empty());
}

}  // namespace
