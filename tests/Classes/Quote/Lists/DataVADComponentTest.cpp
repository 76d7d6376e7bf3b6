/*
 * Drives a watch-list panel through its real entry points and taps while scripted links stand in
 * for the quote and trade servers. A test writes a list to the archive, opens a panel on it,
 * starts a refresh, answers the recorded requests in the order they were sent, and runs the loop
 * before it looks at rows, alerts or the list. Calls the panel makes on its delegates land in one
 * log. The panel holds a list in memory and another copy sits on disk, so several tests read the
 * archive back to see which of the two changed. Upload and download take two exchanges with an
 * alert between them, and the reply to each exchange is scripted before the step that sends it.
 */
#include "Classes/Quote/Lists/DataVADComponent.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Font.h"
#include "Classes/Tools/ScreenSession.h"
#include "tests/support/ScreenFixture.h"

namespace {

using Entries = std::vector<std::string>;

// Both delegate roles write to the same log, so a test can compare the whole sequence of callbacks
// with one list. Entries have the form "show 600001/0": the action, the code, a slash and the
// market.
struct MainScreenDouble : DataVADDelegate, SystemMenuDelegate {
    std::vector<std::string> calls;
    std::string shown;
    void showStockDetail(const std::string& code, int32_t setcode) override {
        calls.push_back("show " + code + "/" + std::to_string(setcode));
    }
    bool checkStockInHQView(const std::string& code, int32_t) const override { return code == shown; }
    void chechStockAfterDelete(const std::string& code, int32_t setcode) override {
        calls.push_back("check " + code + "/" + std::to_string(setcode));
    }
    bool IsVadFunc() override { return true; }
    void showSystemFunc(int32_t f) override { calls.push_back("system " + std::to_string(f)); }
};

// The previous close is derived as price minus change, so quote(0, "600001", 11, 1, 10) closes at
// 10. The percentage is taken as given and need not agree with the other two. The name is 名 plus
// the code, which is why the delete alerts read 名600001(600001).
SinHqInfo quote(int32_t setcode, const std::string& code, float nowP, float zad, float zaf) {
    SinHqInfo q;
    q.setcode = setcode;
    q.gpcode = code;
    q.gpname = "名" + code;
    q.nowP = nowP;
    q.closeP = nowP - zad;
    q.zad = zad;
    q.zaf = zaf;
    q.dataPre = 2;
    return q;
}

// An empty vector still makes a successful answer. Tests pass {} when they need a refresh to end
// but do not care about its quotes.
ns::Value vadAnswer(std::vector<SinHqInfo> quotes) {
    return ns::Value(ns::Dictionary::make({{"RESULTSTAT", "1"}, {"VAD", boxedList(std::move(quotes))}}));
}

std::string pack(const std::string& text) {
    // compressBound() is the worst case, so the buffer cannot be too small. compress() then
    // overwrites n with the length really used, and only those bytes are encoded.
    uLongf n = compressBound(text.size());
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, reinterpret_cast<const Bytef*>(text.data()), text.size());
    return TradeSenders::encodedata(out.data(), n);
}

// Failures come back as marker text, so a failed comparison shows whether the base64 or the zlib
// stage broke. The buffer holds 4096 bytes; a longer text would also come back as <bad zlib>.
std::string unpack(const std::string& base64) {
    const auto packed = TradeSenders::decodedata(base64);
    if (!packed) return "<bad base64>";
    std::vector<char> out(4096);
    uLongf n = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, packed->data(), packed->size()) != Z_OK) return "<bad zlib>";
    return std::string(out.data(), n);
}

class DataVADComponentTest : public screentest::ScreenFixture {
protected:
    // ASSERT_TRUE returns only from the function it stands in, and that function has to return
    // void. If writing the archive fails, the test is marked failed but open() still carries on.
    void store(const Entries& entries) {
        auto array = ns::Array::make();
        for (const auto& e : entries) array->add(ns::Value(e));
        ASSERT_TRUE(ns::archiveRootObject(ns::Value(array), StockArray::pathFor("VAD")));
    }
    // The archive has to be written before make(), because the panel loads its list from there
    // when it is created. Opening sends no quote request by itself, so tests that count requests
    // start from zero.
    std::shared_ptr<DataVADComponent> open(const Entries& entries) {
        store(entries);
        auto panel = DataVADComponent::make(cg::Rect(0, 0, 330, 600), hub);
        panel->myDelegate = host;
        panel->systemDelegate = host;
        window->addSubview(panel);
        panel->setFrame(cg::Rect(0, 0, 330, 600));
        loop.runUntilIdle();
        return panel;
    }
    // Every request's (target, count of records).
    std::vector<std::pair<int, int>> windows() const {
        std::vector<std::pair<int, int>> out;
        // A record takes seven bytes, one for the market and six for the code, so a request with
        // 560 bytes of entries counts as 80.
        for (const auto& r : quotes->requests()) out.emplace_back(r.target, static_cast<int>(r.entries.size() / 7));
        return out;
    }
    // Numbers are padded to five digits: codes(2, "1") gives 100000 and 100001, and codes(1,
    // "31#") gives 31#00000. The prefix carries the market.
    static Entries codes(int count, const char* prefix, int first = 0) {
        Entries out;
        for (int i = 0; i < count; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%05d", first + i);
            out.push_back(std::string(prefix) + code);
        }
        return out;
    }
    // The market is not part of the result, so the same code held on two markets appears twice. A
    // row without a code becomes an empty string, which keeps the positions lined up with the
    // rows.
    static std::vector<std::string> rowCodes(const DataVADComponent& p) {
        std::vector<std::string> out;
        for (const auto& r : p.m_vadData) out.push_back(r->gpcode.value_or(""));
        return out;
    }
    // The Hong Kong flag matters even when logged in: OnVadUp() then stops at a message and sends
    // nothing.
    void login(bool hongKong = false) {
        hub->tradeLoginFlag = true;
        hub->clientinfos->m_bggflag = hongKong;
    }

    std::shared_ptr<MainScreenDouble> host = std::make_shared<MainScreenDouble>();
};

TEST_F(DataVADComponentTest, RefreshAsksInWindowsOfEightyAcrossTheTargetGroups) {
    struct Case {
        int mainland, hongKong;
        std::vector<std::pair<int, int>> want;   // (target, records) per request
    };
    // A window counts records across both targets, but one request carries a single target, so a
    // window that spans the two groups is split. With 131 and 30 stocks the windows are 80, then
    // 51 + 29, then 1, which makes four requests. With 30 and 131 they are 30 + 50, then 80, then
    // 1.
    for (const Case& c : {Case{80, 0, {{0, 80}}}, Case{81, 0, {{0, 80}, {0, 1}}},
                          // Groups enumerate by target: the mainland group (0) comes first.
                          Case{131, 30, {{0, 80}, {0, 51}, {1, 29}, {1, 1}}},
                          Case{30, 131, {{0, 30}, {1, 50}, {1, 80}, {1, 1}}}, Case{0, 0, {}}}) {
        // The recorder is shared by all the cases, so earlier requests would otherwise be counted
        // in this case's windows.
        quotes->clear();
        Entries list = codes(c.mainland, "1");
        const Entries hk = codes(c.hongKong, "31#");
        list.insert(list.end(), hk.begin(), hk.end());
        auto panel = open(list);
        if (list.empty()) panel->stockArray.removeallStocks();   // not the seeded list
        panel->getVADData();
        EXPECT_EQ(windows(), c.want) << c.mainland << "+" << c.hongKong;
        for (const auto& r : quotes->requests()) {
            EXPECT_EQ(r.reqID, 7);
            EXPECT_EQ(r.reqNo, 4618);
            EXPECT_EQ(r.port, 3005);
            // The expected body is rebuilt from the request's own entries and its own record
            // count, so this checks that the two agree. The bytes of a record are checked in the
            // next test.
            EXPECT_EQ(r.body, EGetData::getCombHQMaskReqEx(r.entries, 0x60011, static_cast<int16_t>(r.entries.size() / 7)));
        }
        // A refresh asked for while one is out does nothing.
        const size_t sent = quotes->requests().size();
        panel->refreshVADData(true);
        EXPECT_EQ(quotes->requests().size(), sent);
        // An empty list sends nothing, so there is no answer to wait for and the panel counts as
        // finished at once. In the other cases the requests are still unanswered here.
        EXPECT_EQ(panel->isFinished, sent == 0);
        panel->removeFromSuperview();
    }
}

TEST_F(DataVADComponentTest, RequestRecordsAreSevenBytesOfMarketAndCode) {
    // A stored entry is either a market digit followed directly by the code, as in 1999999, or a
    // market number, a # and the code. The five entries cover both forms, codes shorter than six
    // characters and one that is too long.
    auto panel = open({"1999999", "27#HSI", "31#00700", "4#010107", "47#IF3000XY"});
    panel->getVADData();
    ASSERT_EQ(quotes->requests().size(), 2u);
    const auto& mainland = quotes->requests()[0].entries;   // target 0: the market digit as a character
    const auto& hk = quotes->requests()[1].entries;         // target 1: the market byte
    // Only the form without # sends its market as a character. Market 4 belongs to target 0 as
    // well, but it was stored as 4#010107 and goes out as the byte value 4.
    EXPECT_EQ(mainland, (std::vector<uint8_t>{'1', '9', '9', '9', '9', '9', '9', 4, '0', '1', '0', '1', '0', '7'}));
    // Short codes are filled up to six bytes with zeros, so HSI gets three and 00700 gets one.
    // From 47#IF3000XY the first nine characters are 47#IF3000, which leaves IF3000 as the code.
    EXPECT_EQ(hk, (std::vector<uint8_t>{27, 'H', 'S', 'I', 0, 0, 0, 31, '0', '0', '7', '0', '0', 0,
                                        47, 'I', 'F', '3', '0', '0', '0'}));   // only nine characters count
}

TEST_F(DataVADComponentTest, AnswersBuildRowsInListOrderAndTheHeaderSorts) {
    auto panel = open({"0600001", "1600001", "1600002", "31#00700"});
    panel->getVADData();
    ASSERT_EQ(quotes->requests().size(), 2u);
    // The quotes are deliberately out of list order, and 999999 is not in the list at all. Rows
    // must therefore be matched by market and code, not by position in the answer.
    quotes->answerNext(vadAnswer({quote(1, "600002", 9, -1, -10), quote(0, "600001", 11, 1, 10),
                                  quote(1, "600001", 20, 2, 11), quote(1, "999999", 5, 0, 0)}));
    quotes->answerNext(vadAnswer({quote(31, "00700", 300, -3, -1)}));
    loop.runUntilIdle();
    EXPECT_TRUE(panel->isFinished);
    // The same code on markets 0 and 1 gives two rows, each with its own quote; codes not held are dropped.
    EXPECT_EQ(rowCodes(*panel), (Entries{"600001", "600001", "600002", "00700"}));
    EXPECT_FLOAT_EQ(panel->m_vadData[0]->nowP, 11);
    EXPECT_FLOAT_EQ(panel->m_vadData[1]->nowP, 20);
    EXPECT_EQ(host->calls, Entries{"show 600001/0"});   // the first row opens once

    // A tap on a column title starts a new refresh, so both requests have to be answered again
    // before the new order can be read. The quotes stay the same from tap to tap, so only the
    // sorting can change the rows.
    auto sortBy = [&](double x) {
        ui::test::tapAt({x, 20});
        quotes->answerNext(vadAnswer({quote(0, "600001", 11, 1, 10), quote(1, "600001", 20, 2, 11),
                                      quote(1, "600002", 9, -1, -10)}));
        quotes->answerNext(vadAnswer({quote(31, "00700", 300, -3, -1)}));
        loop.runUntilIdle();
        return std::make_pair(panel->sortType, rowCodes(*panel));
    };
    // Sort type 1 is descending: the prices run 300, 20, 11, 9. A second tap on the same title
    // gives type 2, the reverse, and a third goes back to 1.
    EXPECT_EQ(sortBy(150), std::make_pair(1, Entries{"00700", "600001", "600001", "600002"}));
    EXPECT_EQ(panel->sortLabel->text(), "↓");
    EXPECT_EQ(sortBy(150), std::make_pair(2, Entries{"600002", "600001", "600001", "00700"}));
    EXPECT_EQ(panel->sortLabel->text(), "↑");
    // The price title gives up 10 of its 70 units of width while the list is sorted by its column.
    EXPECT_EQ(panel->priceLabel->frame().width(), 60);
    EXPECT_EQ(sortBy(150).first, 1);
    // A different column starts again at type 1. This one sorts by the change, 2, 1, -1, -3.
    // Sorting by the percentage would put 00700 at -1 ahead of 600002 at -10.
    EXPECT_EQ(sortBy(230), std::make_pair(1, Entries{"600001", "600001", "600002", "00700"}));
    EXPECT_EQ(panel->coltType, 12);
    EXPECT_EQ(panel->priceLabel->frame().width(), 70);   // the price title is whole again
    // The log still holds only the first opening, so neither the later refreshes nor the sorting
    // opened a row again.
    EXPECT_EQ(host->calls.size(), 1u);

    // A failed exchange keeps the quotes and still ends the refresh.
    panel->getVADData();
    // One failure for each of the two targets, with different codes. Both have to be consumed
    // before the refresh can end.
    quotes->failNext(-1);
    quotes->failNext(0);
    loop.runUntilIdle();
    EXPECT_TRUE(panel->isFinished);
    // Row 0 is still 600001 on market 1, first by change, with the price from the last successful
    // answer.
    EXPECT_FLOAT_EQ(panel->m_vadData[0]->nowP, 20);
}

TEST_F(DataVADComponentTest, RowsShowTheirQuoteAndTouchingOneOpensIt) {
    auto panel = open({"1600001", "1600002"});
    panel->getVADData();
    // The second quote has a price of zero, which its row shows as a dash and not as 0.00.
    quotes->answerNext(vadAnswer({quote(1, "600001", 11, 1, 10), quote(1, "600002", 0, 0, 0)}));
    loop.runUntilIdle();
    auto cell = std::dynamic_pointer_cast<GridTableViewCell>(panel->myTableView->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->nowPriceLabel->text(), "11.00");
    EXPECT_EQ(cell->zhangfuLabel->text(), "10.00%");
    EXPECT_EQ(cell->zhangdieLabel->text(), "1.00");
    auto empty = std::dynamic_pointer_cast<GridTableViewCell>(panel->myTableView->cellForRow({0, 1}));
    empty->layoutIfNeeded();
    EXPECT_EQ(empty->nowPriceLabel->text(), "－");
    // Row index 1 takes the even colour, so the striping counts rows from one.
    EXPECT_EQ(empty->backgroundView->backgroundColor(), screen::color(hub.get(), &tagEMBCLRCFG::SORT_EVENCOLOR));
    ui::test::selectRow(*panel->myTableView, {0, 1});
    EXPECT_EQ(panel->selectIndex, 1);
    EXPECT_EQ(host->calls.back(), "show 600002/1");
    // The cell was fetched before the selection, so the selection must recolour the existing cell
    // and not only cells made later.
    EXPECT_EQ(empty->backgroundView->backgroundColor(), screen::color(hub.get(), &tagEMBCLRCFG::SORT_SELCOLOR));
}

TEST_F(DataVADComponentTest, EditModeMovesAndDeletesAndSavesOnlyWhenKept) {
    auto panel = open({"1600001", "1600002", "1600003"});
    // Entering edit mode starts a refresh of its own, which is why an answer is due below although
    // getVADData() was not called.
    panel->setEditing();
    EXPECT_EQ(panel->myTableView->numberOfRows(0), 0);   // no rows until the first answers
    quotes->answerNext(vadAnswer({quote(1, "600001", 1, 0, 0), quote(1, "600002", 2, 0, 0), quote(1, "600003", 3, 0, 0)}));
    loop.runUntilIdle();
    ASSERT_EQ(panel->myTableView->numberOfRows(0), 3);
    auto row2 = std::dynamic_pointer_cast<GridTableViewCell>(panel->myTableView->cellForRow({0, 2}));
    row2->layoutIfNeeded();
    EXPECT_EQ(row2->topbut->alpha(), 1);
    // The move-to-top arrow takes the place of the price: one is fully visible while the other is
    // fully transparent. The first row has no visible arrow, as it is already at the top.
    EXPECT_EQ(row2->nowPriceLabel->alpha(), 0);
    auto row0 = std::dynamic_pointer_cast<GridTableViewCell>(panel->myTableView->cellForRow({0, 0}));
    row0->layoutIfNeeded();
    EXPECT_EQ(row0->topbut->alpha(), 0);
    // The handler is called directly because the arrow of this row is transparent. The order
    // checked two lines below shows that the call changed nothing: only the tap on the third row
    // moved 600003 to the front.
    row0->clickBtn();   // the first row cannot move up
    ui::test::tap(*row2->topbut);
    EXPECT_EQ(panel->stockArray.stockCodeArray(), (Entries{"1600003", "1600001", "1600002"}));

    // After the move, row 1 holds 600001. The name in the alert therefore also shows that the
    // table follows the new order.
    ASSERT_TRUE(ui::test::deleteRow(*panel->myTableView, {0, 1}));
    auto alert = ui::test::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "是否删除自选股\r名600001(600001)");
    ui::test::answer(1);   // 取消
    EXPECT_EQ(panel->stockArray.count(), 3);
    ASSERT_TRUE(ui::test::deleteRow(*panel->myTableView, {0, 1}));
    ui::test::answer(0);
    EXPECT_EQ(panel->stockArray.stockCodeArray(), (Entries{"1600003", "1600002"}));
    EXPECT_EQ(host->calls.back(), "check 600001/1");

    // A separate StockArray reads the archive, so this sees what is on disk and not the list the
    // panel is editing.
    StockArray onDisk;
    onDisk.readData("VAD", false);
    EXPECT_EQ(onDisk.stockCodeArray(), (Entries{"1600001", "1600002", "1600003"}));   // not saved yet
    // closeEditing2(false) drops the edits and brings back the saved list, undoing both the move
    // and the deletion. closeEditing(false), used further down, writes the edited list to disk.
    panel->closeEditing2(false);
    EXPECT_EQ(panel->stockArray.stockCodeArray(), (Entries{"1600001", "1600002", "1600003"}));

    panel->setEditing();
    quotes->answerNext(vadAnswer({}));
    loop.runUntilIdle();
    // The argument is an index into the list: 2 is 600003, which moves to the front while the
    // other two keep their order.
    panel->MoveTop(2);
    panel->closeEditing(false);
    onDisk.readData("VAD", false);
    EXPECT_EQ(onDisk.stockCodeArray(), (Entries{"1600003", "1600001", "1600002"}));
}

// The main screen's refresh timer keeps refreshing the list while it is edited (once the tabs
// have been visited it runs): a 删除 shown before a refresh still asks to confirm after it, and the
// click on it reaches neither the arrow under it nor the row.
TEST_F(DataVADComponentTest, ARefreshKeepsThePendingDeleteConfirmation) {
    auto panel = open({"1600001", "1600002", "1600003"});
    // The same quotes are sent each time, so a refresh brings nothing new and any change in the
    // table comes from the refresh itself.
    const auto answerAll = [&] {
        quotes->answerNext(vadAnswer({quote(1, "600001", 1, 0, 0), quote(1, "600002", 2, 0, 0), quote(1, "600003", 3, 0, 0)}));
        loop.runUntilIdle();
    };
    panel->setEditing();
    answerAll();
    // The first answer opens the first row and logs it. Clearing the log here lets the empty check
    // at the end prove that the click opened nothing.
    host->calls.clear();
    auto& table = *panel->myTableView;
    auto cell = table.cellForRow({0, 1});
    ASSERT_TRUE(cell);
    const double y = cell->bounds().midY();
    // Tapping the delete control at the left edge only reveals the confirmation; it deletes
    // nothing yet. Converting to a null view gives window coordinates, which tapAt() works in.
    ui::test::tapAt(cell->convertPointToView({ui::TableViewCell::kDeleteControlWidth / 2, y}, nullptr));
    cell->layoutIfNeeded();
    ASSERT_TRUE(cell->showsDeleteConfirmation());
    // The point is worked out before the refresh and tapped after it, so the test fails if the
    // refresh hides or shifts the confirmation. It lies in the middle of the confirmation, which
    // sits just left of the reorder control.
    const cg::Point button = cell->convertPointToView(
        {cell->bounds().width() - ui::TableViewCell::kReorderControlWidth - ui::TableViewCell::kConfirmationWidth / 2, y},
        nullptr);

    panel->refreshVADData(true);
    answerAll();
    ui::test::snapshot(*panel, "watch_list_delete_after_refresh");
    ui::test::tapAt(button);
    loop.runUntilIdle();
    auto alert = ui::test::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "是否删除自选股\r名600002(600002)");
    // An unchanged order rules out the arrow, which would have moved 600002 to the front. The
    // empty log rules out the row having been opened.
    EXPECT_EQ(panel->stockArray.stockCodeArray(), (Entries{"1600001", "1600002", "1600003"}));
    EXPECT_TRUE(host->calls.empty());
    ui::test::answer(0);
    EXPECT_EQ(panel->stockArray.stockCodeArray(), (Entries{"1600001", "1600003"}));
}

// In edit mode a row's move-to-top arrow and its 删除 confirmation do not share a point: a click on
// 删除 just left of its text asks to delete the row and moves nothing.
TEST_F(DataVADComponentTest, TheDeleteConfirmationAndTheMoveToTopArrowDoNotOverlap) {
    // The button's rectangle and the tap point below depend on measured text, so the metrics are
    // chosen before the panel is built.
    usePangoMetrics();
    auto panel = open({"1600001", "1600002", "1600003"});
    panel->setEditing();
    quotes->answerNext(vadAnswer({quote(1, "600001", 1, 0, 0), quote(1, "600002", 2, 0, 0), quote(1, "600003", 3, 0, 0)}));
    loop.runUntilIdle();
    host->calls.clear();
    auto cell = std::dynamic_pointer_cast<GridTableViewCell>(panel->myTableView->cellForRow({0, 1}));
    ASSERT_TRUE(cell);
    const double y = cell->bounds().midY();
    ui::test::tapAt(cell->convertPointToView({ui::TableViewCell::kDeleteControlWidth / 2, y}, nullptr));
    cell->layoutIfNeeded();
    ASSERT_TRUE(cell->showsDeleteConfirmation());
    auto* confirmation = ui::test::findOneAs<ui::Label>(*cell, ui::test::Query::byText("删除"));
    ASSERT_TRUE(confirmation);
    // The comparison of the two rectangles means something only while the arrow is visible beside
    // the confirmation.
    ASSERT_EQ(cell->topbut->alpha(), 1);
    // Both rectangles are converted to window coordinates; in the coordinates of their own views
    // they could not be compared.
    const cg::Rect button = confirmation->convertRectToView(confirmation->bounds(), nullptr);
    const cg::Rect arrow = cell->topbut->convertRectToView(cell->topbut->bounds(), nullptr);
    EXPECT_FALSE(button.intersects(arrow)) << "arrow " << arrow.minX() << "-" << arrow.maxX() << ", 删除 "
                                           << button.minX() << "-" << button.maxX();
    ui::test::snapshot(*panel, "watch_list_delete_beside_the_arrow");

    const double text = ui::sizeWithFont("删除", confirmation->font()).width;
    // The tap lands four units left of where the centred text begins. With a text 30 wide and a
    // middle at 280 that is 280 - 15 - 4 = 261: inside the button but off its letters.
    ui::test::tapAt({button.midX() - text / 2 - 4, button.midY()});
    loop.runUntilIdle();
    auto alert = ui::test::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "是否删除自选股\r名600002(600002)");
    EXPECT_EQ(panel->stockArray.stockCodeArray(), (Entries{"1600001", "1600002", "1600003"}));
    ui::test::answer(1);
    // The arrow still moves its row.
    cell->layoutIfNeeded();
    ui::test::tap(*cell->topbut);
    EXPECT_EQ(panel->stockArray.stockCodeArray(), (Entries{"1600002", "1600001", "1600003"}));
}

TEST_F(DataVADComponentTest, ToolbarHoldsTheCopyButtonsAndRefreshOutsideEditModeAndOnlySpacersInIt) {
    auto panel = open({"1600001"});
    const auto tags = [&] {
        std::vector<int> out;
        for (const auto& item : panel->toolbar->items()) out.push_back(item->tag);
        return out;
    };
    // Outside edit mode the same six stand between the two copy buttons and the refresh button.
    // Tag 7 occurs three times, so a tag alone does not identify an item and the tests compare the
    // whole sequence.
    const std::vector<int> spacers = {17, 7, 7, 19, 7, 20};
    EXPECT_EQ(tags(), (std::vector<int>{34, 35, 17, 7, 7, 19, 7, 20, 6}));
    // Used only up to setEditing(), which changes what the toolbar holds.
    const auto& items = panel->toolbar->items();
    EXPECT_EQ(items[5]->systemItem(), static_cast<int>(ui::BarButtonItem::SystemItem::FixedSpace));
    EXPECT_EQ(items[2]->systemItem(), static_cast<int>(ui::BarButtonItem::SystemItem::FlexibleSpace));
    panel->toolbar->layoutIfNeeded();
    // The refresh button at the right end asks for the list's quotes.
    ui::test::tap(*items.back()->customView());
    EXPECT_EQ(quotes->takeNew().size(), 1u);
    quotes->answerNext(vadAnswer({}));
    loop.runUntilIdle();
    // The spacers have to push the refresh button to the right of the second copy button.
    EXPECT_GT(items.back()->customView()->frame().origin.x, items[1]->customView()->frame().origin.x);

    panel->setEditing();
    EXPECT_EQ(tags(), spacers);
    // Ends the refresh that setEditing() started, before edit mode is left again.
    quotes->answerNext(vadAnswer({}));
    loop.runUntilIdle();
    panel->closeEditing(false);
    EXPECT_EQ(tags().size(), 9u);
}

// A security added from another screen (an order's confirmation) is checked again on the quote
// panel, as a deleted one is, so the panel's add button turns into the delete button.
TEST_F(DataVADComponentTest, AnAdditionFromElsewhereIsCheckedOnTheQuotePanel) {
    auto panel = open({"1600001"});
    host->calls.clear();
    // The result tells whether the list changed. A second call with the same code and market
    // returns false and must not notify the host.
    EXPECT_TRUE(panel->addStock("600000", 1));
    EXPECT_EQ(host->calls, Entries{"check 600000/1"});
    host->calls.clear();
    EXPECT_FALSE(panel->addStock("600000", 1));
    EXPECT_TRUE(host->calls.empty()) << "nothing changed";
}

TEST_F(DataVADComponentTest, TheListSurvivesARestart) {
    auto panel = open({"1600001"});
    // Outside edit mode, additions and deletions reach the disk without a separate save. The
    // second panel below finds 31#00700 and no longer finds 1600001.
    EXPECT_TRUE(panel->addStock("00700", 31));
    EXPECT_FALSE(panel->addStock("00700", 31));
    EXPECT_TRUE(panel->stockIsIn("00700", 31));
    EXPECT_TRUE(panel->deleteStock("600001", 1));
    panel->removeFromSuperview();
    panel.reset();
    auto again = DataVADComponent::make(cg::Rect(0, 0, 330, 600), hub);
    EXPECT_EQ(again->stockArray.stockCodeArray(), Entries{"31#00700"});
    EXPECT_EQ(again->getVadNum(), 1);
}

TEST_F(DataVADComponentTest, UploadSendsTheListAsCompressedTextAfterConfirmation) {
    auto panel = open({"1999999", "31#00700"});
    panel->OnVadUp();
    EXPECT_EQ(host->calls, Entries{"system 0"});   // not logged in: the trade panel instead
    // The Hong Kong account is refused before the first exchange, so the trade link must stay
    // untouched.
    login(true);
    panel->OnVadUp();
    EXPECT_EQ(ui::test::topAlert()->message(), "本系统不支持港股账户上传自选股");
    ui::test::answer(0);
    EXPECT_TRUE(trades->requests().empty());

    login(false);
    // The first exchange asks when a list was last uploaded, and its field 1219 goes into the
    // question put to the user. The reply has to be in place before OnVadUp() sends the request.
    trades->script(8400, screentest::TradeLinkDouble::table({1219}, {{"2026-12-01 15:00"}}));
    panel->OnVadUp();
    loop.runUntilIdle();
    ASSERT_EQ(trades->requests().size(), 1u);
    EXPECT_EQ(trades->requests()[0].field("FuncID"), "350");
    EXPECT_EQ(trades->requests()[0].field("F1228"), "自选股");
    EXPECT_EQ(trades->requests()[0].field("F1217"), "1");
    EXPECT_EQ(trades->requests()[0].window, panel->windindex);
    auto confirm = ui::test::topAlert();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->tag(), DataVADComponent::UploadAlert);
    EXPECT_EQ(confirm->message(), "本次上传的自选股将替换您于2026-12-01 15:00上传的自选股,是否继续上传?");
    // Confirming the alert is what sends the upload, so its reply is scripted before the answer is
    // given.
    trades->script(8402, screentest::TradeLinkDouble::table({149}, {{""}}));
    ui::test::answer(0);
    loop.runUntilIdle();
    const auto uploads = trades->requestsOf(8402);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].field("FuncID"), "346");
    EXPECT_EQ(uploads[0].field("F132"), "17");
    EXPECT_EQ(uploads[0].field("F1229"), "第一组,");
    const std::string& text = uploads[0].text;
    // The 6 skips F1227= itself. The value ends at the next field, &F1217; base64 text may contain
    // = but no &, so the cut cannot fall inside it.
    const size_t at = text.find("F1227=") + 6;
    EXPECT_EQ(unpack(text.substr(at, text.find("&F1217") - at)), "1999999\r\n31#00700");
    EXPECT_EQ(ui::test::topAlert()->message(), "上传自选股成功!");
    ui::test::answer(0);

    // A refused upload is told as a failure.
    trades->script(8400, screentest::TradeLinkDouble::table({1219}, {{""}}));
    panel->OnVadUp();
    loop.runUntilIdle();
    // An empty time does not stop the upload: the question is still asked, with nothing where the
    // time would be.
    EXPECT_EQ(ui::test::topAlert()->message(), "本次上传的自选股将替换您于上传的自选股,是否继续上传?");
    trades->script(8402, screentest::TradeLinkDouble::failed("-33", "存储失败"));
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_EQ(ui::test::topAlert()->message(), "上传自选股失败,原因:\r 存储失败(-33)");
    ui::test::answer(0);

    // 取消 sends nothing.
    trades->script(8400, screentest::TradeLinkDouble::table({1219}, {{"x"}}));
    panel->OnVadUp();
    loop.runUntilIdle();
    ui::test::answer(1);
    // The two are the confirmed uploads above, the accepted one and the refused one. The cancelled
    // attempt adds none.
    EXPECT_EQ(trades->requestsOf(8402).size(), 2u);
}

TEST_F(DataVADComponentTest, PayloadLinesAreCutToNineteenBytes) {
    std::vector<SinHqInfo> list(2);
    list[0].setcode = 1;
    list[0].gpcode = "999999";
    list[1].setcode = 31;
    list[1].gpcode = "ABCDEFGHIJKLMNOPQRSTU";
    // The second entry would be 24 bytes long and keeps 17, the prefix and fourteen letters. With
    // a line break of two bytes that makes nineteen. The breaks stand only between lines, not
    // after the last.
    EXPECT_EQ(DataVADComponent::payloadText(list), "1999999\r\n31#ABCDEFGHIJKLMN");
    EXPECT_EQ(DataVADComponent::payloadText({}), "");
    // Empty text still packs into a valid stream that unpacks to nothing, which is different from
    // a packing failure.
    EXPECT_EQ(unpack(*DataVADComponent::packPayload("")), "");
}

TEST_F(DataVADComponentTest, DownloadReplacesTheListKeepingWhatCanBeRead) {
    auto panel = open({"1999999"});
    login(false);
    // An empty time in this reply means nothing was ever uploaded. The download ends at that
    // message, without asking for confirmation.
    trades->script(8401, screentest::TradeLinkDouble::table({1219}, {{""}}));
    panel->OnVadDown();
    loop.runUntilIdle();
    EXPECT_EQ(ui::test::topAlert()->message(), "您尚未上传自选股!");
    ui::test::answer(0);

    // Plays one whole download: the time of the upload, the confirmation, then the payload with
    // its flag. It returns the closing message and dismisses that alert, so the next call starts
    // with none left over from this one.
    auto download = [&](const std::string& flag, const std::string& payload) {
        trades->script(8401, screentest::TradeLinkDouble::table({1219}, {{"20261201"}}));
        panel->OnVadDown();
        loop.runUntilIdle();
        EXPECT_EQ(ui::test::topAlert()->message(), "您于20261201上传的自选股将下载覆盖本地的自选股,是否继续下载?");
        trades->script(8403, screentest::TradeLinkDouble::table({113, 1227}, {{flag, payload}}));
        ui::test::answer(0);
        loop.runUntilIdle();
        const std::string message = ui::test::topAlert()->message();
        ui::test::answer(0);
        return message;
    };
    // Any value other than zero will do here; a download that replaces the list has to set it back
    // to 0.
    hub->clientinfos->nzxgpage1 = 3;
    // Five lines go in and three are kept, but the message counts only one as unrecognised. One of
    // ab and x#bad1 is therefore dropped without being counted.
    EXPECT_EQ(download("1", pack("1600000\r\n31#00700\r\nab\r\nx#bad1\r\n0000001")),
              "下载自选股成功\r已忽略无法识别的记录1条");
    EXPECT_EQ(panel->stockArray.stockCodeArray(), (Entries{"1600000", "31#00700", "0000001"}));
    EXPECT_EQ(hub->clientinfos->nzxgpage1, 0);
    const auto requests = trades->requestsOf(8403);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].field("FuncID"), "348");
    // A finished download is saved at once, unlike the changes made in edit mode.
    StockArray onDisk;
    onDisk.readData("VAD", false);
    EXPECT_EQ(onDisk.stockCodeArray(), (Entries{"1600000", "31#00700", "0000001"}));

    // Plain text when the flag is not 1; a short first line is kept.
    EXPECT_EQ(download("0", "1600"), "下载自选股成功");
    EXPECT_EQ(panel->stockArray.stockCodeArray(), Entries{"1600"});
    // Undecodable or empty downloads leave the list alone, each saying which it was.
    const std::string unreadable = "下载数据无法读取,未覆盖本地数据";
    EXPECT_EQ(download("1", "not base64!"), unreadable);
    // Eight characters are still well-formed base64, but they hold only the start of the
    // compressed stream. This fails while unpacking, where the case above fails while decoding.
    EXPECT_EQ(download("1", pack("1600000\r\n").substr(0, 8)), unreadable);
    EXPECT_EQ(download("0", ""), "下载数据为空,不覆盖本地数据");
    EXPECT_EQ(download("1", pack("")), "下载数据为空,不覆盖本地数据");
    // A payload that inflates past any list's size is refused rather than read into memory.
    EXPECT_EQ(download("1", pack(std::string(1050001, '1'))), unreadable);
    // The list from the last successful download has outlived all five refused ones.
    EXPECT_EQ(panel->stockArray.stockCodeArray(), Entries{"1600"});
}

// The largest list a download may carry, 50,000 lines of 21 bytes, unpacks whole; one byte more is
// past any list's size and is refused.
TEST_F(DataVADComponentTest, DownloadsUnpackUpToTheLargestList) {
    std::string largest;
    for (int i = 0; i < 50000; ++i) {
        char line[32];
        // A line is 3 bytes of prefix, 16 digits and 2 bytes of line break, 21 in all. Fifty
        // thousand of them make 1,050,000 bytes, exactly the limit.
        std::snprintf(line, sizeof line, "31#%016d\r\n", i);
        largest += line;
    }
    ASSERT_EQ(largest.size(), 50000u * 21);
    const std::optional<std::string> text = DataVADComponent::unpackPayload(pack(largest), 1);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, largest);
    // The break after the last line does not add an empty line at the end.
    EXPECT_EQ(DataVADComponent::downloadLines(*text).size(), 50000u);
    EXPECT_EQ(DataVADComponent::unpackPayload(pack(largest + "1"), 1), std::nullopt);
}

TEST_F(DataVADComponentTest, DrawsTheWatchList) {
    usePangoMetrics();
    auto panel = open({"1999999", "0399001", "1600000", "31#00700", "47#IF300"});
    panel->getVADData();
    // The list spans both targets, so each refresh in this test needs two answers: three stocks
    // for target 0, then two for target 1.
    quotes->answerNext(vadAnswer({quote(1, "999999", 3021.5f, 12.3f, 0.41f), quote(0, "399001", 9800.12f, -50.2f, -0.51f),
                                  quote(1, "600000", 0, 0, 0)}));
    quotes->answerNext(vadAnswer({quote(31, "00700", 388.2f, 2.2f, 0.57f), quote(47, "IF300", 3900, 0, 0)}));
    loop.runUntilIdle();
    // Sorts by price, highest first: 9800.12, 3900, 3021.5, 388.2 and 0. The row selected below is
    // therefore IF300.
    ui::test::tapAt({150, 20});
    quotes->answerNext(vadAnswer({quote(1, "999999", 3021.5f, 12.3f, 0.41f), quote(0, "399001", 9800.12f, -50.2f, -0.51f),
                                  quote(1, "600000", 0, 0, 0)}));
    quotes->answerNext(vadAnswer({quote(31, "00700", 388.2f, 2.2f, 0.57f), quote(47, "IF300", 3900, 0, 0)}));
    loop.runUntilIdle();
    ui::test::selectRow(*panel->myTableView, {0, 1});
    loop.advance(1);
    EXPECT_FALSE(ui::test::snapshot(*panel, "watch_list").empty());
    panel->setEditing();
    quotes->answerNext(vadAnswer({quote(1, "999999", 3021.5f, 12.3f, 0.41f), quote(0, "399001", 9800.12f, -50.2f, -0.51f),
                                  quote(1, "600000", 0, 0, 0)}));
    quotes->answerNext(vadAnswer({quote(31, "00700", 388.2f, 2.2f, 0.57f), quote(47, "IF300", 3900, 0, 0)}));
    loop.runUntilIdle();
    loop.advance(1);
    EXPECT_FALSE(ui::test::snapshot(*panel, "watch_list_editing").empty());
}

}  // namespace
