// The quote panel, the tick list and the finance table: their texts, colours and taps.
#include <gtest/gtest.h>

#include <set>

#include "Classes/Model/GlobalVar.h"
#include "Classes/Quote/Single/DataFinanceComponent.h"
#include "Classes/Quote/Single/QuoteText.h"
#include "tests/Classes/Quote/Single/QuoteTestSupport.h"

using namespace quotetest;

namespace {

// Pairs the text a function returned with the text expected. Both are plain strings, so functions
// with different parameter types can share one table.
struct TextCase {
    std::string got, want;
};

// The bounds differ from function to function, so a change to one shortening rule should fail only
// its own rows here. A value exactly on a bound matters most: panelVolume keeps 100000000 as
// "10000万" and moves to 亿 only above it, as 150000000 gives "1.5亿".
TEST(QuoteTextTest, EachPanelShortensNumbersAtItsOwnBounds) {
    // Share counts and capital come in units of 万, so 10000 of them make one 亿: 1500000 reads
    // "150亿股" and 350000 reads "35.0亿股". Decimals shrink as the number grows, from 4.50 to 35.0 to
    // 150. For market type 100 an index tick is multiplied by 100 first, so 200 becomes 20000 and
    // reads "2万", while type 101 takes 50000 as it stands.
    const TextCase cases[] = {
        // quote panel volume and amount
        {quote::panelVolume(100000000.0), "10000万"},
        {quote::panelVolume(150000000.0), "1.5亿"},
        {quote::panelVolume(99999.0), "99999"},
        {quote::panelVolume(123456.0), "12.3万"},
        {quote::panelVolume(int32_t{-12}), "-12"},
        {quote::panelAmount(125000000.0), "1.25亿"},
        {quote::panelAmount(99990000.0), "9999万"},
        {quote::panelCapital(350000.0), "35.0亿"},
        {quote::panelCapital(5000.0), "5000万"},
        // finance table, every text with one blank; exact bounds take the lower bracket
        {quote::financeShares(1500000), "150亿股 "},
        {quote::financeShares(350000), "35.0亿股 "},
        {quote::financeShares(45000), "4.50亿股 "},
        {quote::financeShares(8000), "8000万股 "},
        {quote::financeShares(100000), "10.00亿股 "},
        {quote::financeShares(1000000), "100.0亿股 "},
        {quote::financeSignedAmount(-2500000), "-250万元 "},
        {quote::financeSignedAmount(-500), "-500元 "},
        {quote::financeAmount(-2500000), "-2500000元 "},
        {quote::financeAmount(0), "0元 "},
        // tick times and volumes by market type and index flag
        {quote::tickTime(0), "00:00"},
        {quote::tickTime(570), "09:30"},
        {quote::tickTime(605), "10:05"},
        {quote::tickTime(900), "15:00"},
        {quote::tickVolume(12345, 100, false), "1万"},
        {quote::tickVolume(150000000, 100, false), "1.5亿"},
        {quote::tickVolume(10000, 100, false), "10000"},
        {quote::tickVolume(200, 100, true), "2万"},
        {quote::tickVolume(50, 100, true), "5000"},
        {quote::tickVolume(50000, 101, true), "50000"},
        {quote::tickVolume(150000, 101, true), "15万"},
        {quote::tickVolume(25000, 102, true), "2.5万"},
        {quote::tickVolume(12345, 102, false), "1万"},
        // prices by decimals; counts outside 0-3 take three
        {quote::price(10.256, 2), "10.26"},
        {quote::price(10.256, 0), "10"},
        {quote::price(10.2564, 5), "10.256"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists each wrong
    // text.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Builds quote panels wired to fake delegates and reads their cells and scheme colours. The tick
// list fixture further down derives from it to reuse the colour helpers.
class PanelTest : public charttest::ChartViewFixture {
protected:
    // Makes a new panel on each call and adds it to the window. The delegates are read from the
    // fixture at that moment, so a test that wants another watch-list service must replace vad
    // before calling this.
    std::shared_ptr<DataHqComponent> panel() {
        auto p = DataHqComponent::make(cg::Rect(824, 0, 200, 366), hub);
        p->setTitleArray(HQView::kLevelTitles);
        p->setZsTitleArray(HQView::kIndexTitles);
        p->vadDelegate = vad;
        p->myDelegate = wt;
        window->addSubview(p);
        return p;
    }
    // Reads one label of a table row by its view tag. In level rows tag 1 is the caption, 2 the
    // price and 3 the volume; index rows put their value under 3 and the two counts of the last
    // row under 7 and 8. The tag must belong to a label in that row, because the cast is unchecked
    // and the result is used at once.
    std::string cellText(DataHqComponent& p, int row, int tag) {
        auto cell = p.myTableView->cellForRow(ui::IndexPath{0, row});
        // The table may hold no live cell for the row, for instance when it is scrolled out of
        // sight; the panel is then asked to build one directly, so the text can be checked either
        // way.
        if (!cell) cell = p.cellForRow(*p.myTableView, ui::IndexPath{0, row});
        return static_cast<ui::Label*>(cell->contentView()->viewWithTag(tag))->text();
    }
    // The expected colours come from the hub's colour settings rather than from literals, so the
    // tests hold under whichever scheme the hub carries.
    ui::Color up() { return quote::color(hub, &tagEMBCLRCFG::HQ_KPCOLOR); }
    ui::Color down() { return quote::color(hub, &tagEMBCLRCFG::HQ_KNCOLOR); }
    ui::Color level() { return quote::color(hub, &tagEMBCLRCFG::HQ_LEVELCOLOR); }
    ui::Color volume() { return quote::color(hub, &tagEMBCLRCFG::HQ_VOLCOLOR); }

    std::shared_ptr<FakeVAD> vad = std::make_shared<FakeVAD>();
    std::shared_ptr<FakeWT> wt = std::make_shared<FakeWT>();
};

TEST_F(PanelTest, MainlandStockFillsTheGridAndTheLevelsAskOverBid) {
    auto p = panel();
    p->showBase(stock(0));
    loop.runUntilIdle();
    EXPECT_EQ(p->dName->text(), "000001 平安银行");
    EXPECT_EQ(p->dNow->text(), "10.20");
    // The change is taken against the previous close: 10.20 − 10.00 = 0.20, and 0.20 / 10.00 gives
    // the 2.00% below.
    EXPECT_EQ(p->dZd->text(), "0.20");
    EXPECT_EQ(p->dZaf->text(), "2.00%");
    EXPECT_EQ(p->dVol->text(), "12.3万");
    EXPECT_EQ(p->dAmout->text(), "1.25亿");
    EXPECT_EQ(p->titleLabel(DataHqComponent::kWb)->text(), "换手");
    EXPECT_EQ(p->dWb->text(), "0.56%");
    EXPECT_EQ(p->titleLabel(DataHqComponent::kWc)->text(), "量比");
    EXPECT_EQ(p->dWc->text(), "1.20");
    EXPECT_EQ(p->dWc->textColor(), up());
    EXPECT_EQ(p->syl->text(), "12.3");
    EXPECT_EQ(p->ltgb->text(), "35.0亿");
    EXPECT_EQ(p->dNow->textColor(), up());
    EXPECT_EQ(p->dMin->textColor(), down());
    EXPECT_EQ(p->myTableView->frame(), cg::Rect(1, 40, 196, 200));

    // Rows run ask 5 .. ask 1, bid 1 .. bid 5.
    EXPECT_EQ(cellText(*p, 0, 1), "卖五");
    // The level lists start at the best price, so an ask row r shows entry 4 − r and a bid row r
    // shows entry r − 5. Row 0 is therefore the fifth ask, and the best ask and best bid meet at
    // rows 4 and 5.
    EXPECT_EQ(cellText(*p, 0, 2), "10.25");
    EXPECT_EQ(cellText(*p, 4, 2), "10.21");
    EXPECT_EQ(cellText(*p, 4, 3), "11");
    EXPECT_EQ(cellText(*p, 5, 1), "买一");
    EXPECT_EQ(cellText(*p, 5, 2), "10.20");
    EXPECT_EQ(cellText(*p, 9, 3), "25");
}

TEST_F(PanelTest, SnapshotWithoutTradeAndShortLevelsShowEmptyTexts) {
    auto p = panel();
    SinHqInfo s = stock(1, "600000", "浦发银行");
    // A last price and volume of zero describe a security that has not traded. The turnover amount
    // is left as stock() set it, so its blank text below comes from the missing trade and not from
    // a zero of its own.
    s.nowP = 0;
    s.volume = 0;
    s.J_syl = 0;
    s.liangbi = 1.0f;
    // One ask entry and no bids: the single ask must land in row 4, next to the bids, and the rows
    // beyond the end of either list must come out empty rather than be read past the end.
    s.sellP = list({"10.00"});
    s.sellV = list({"0"});
    s.buyP = list({});
    p->showBase(s);
    loop.runUntilIdle();
    for (const auto& l : {p->dNow, p->dZd, p->dZaf, p->dMax, p->dMin, p->dOpen, p->dVol, p->dAmout, p->dWb, p->dWc})
        EXPECT_EQ(l->text(), "");
    EXPECT_EQ(p->dNow->textColor(), down());
    EXPECT_EQ(p->dWc->textColor(), down());  // 量比 1.0 or less is coloured down, also without volume
    EXPECT_EQ(p->syl->text(), "--");
    EXPECT_EQ(cellText(*p, 4, 2), "10.00");
    EXPECT_EQ(cellText(*p, 4, 3), "");  // a level of volume 0 shows nothing
    EXPECT_EQ(cellText(*p, 3, 2), "");  // a missing level
    EXPECT_EQ(cellText(*p, 5, 2), "");
}

TEST_F(PanelTest, HongKongAndFuturesUseTheirOwnFieldSets) {
    auto p = panel();
    SinHqInfo hk = stock(31, "00700", "腾讯控股");
    // Three decimals apply to the prices of this snapshot, which is why the previous close reads
    // "10.000" here and 10.00 elsewhere.
    hk.dataPre = 3;
    // A low of zero means there is no low yet. The range must then read 0.00%; measured from zero
    // up to the high it would come out at about the whole price.
    hk.minP = 0;
    // The date field drops the century: 20260105 is shown as "260105".
    hk.hqdate = 20260105;
    p->showBase(hk);
    EXPECT_EQ(p->titleLabel(DataHqComponent::kWb)->text(), "量比");
    EXPECT_EQ(p->titleLabel(DataHqComponent::kWc)->text(), "昨收");
    EXPECT_EQ(p->dWc->text(), "10.000");
    EXPECT_EQ(p->titleLabel(DataHqComponent::kSyl)->text(), "振幅");
    EXPECT_EQ(p->syl->text(), "0.00%");
    EXPECT_EQ(p->titleLabel(DataHqComponent::kLtgb)->text(), "日期");
    EXPECT_EQ(p->ltgb->text(), "260105");

    struct Case {
        int setcode;
        const char* title;
    };
    // Both futures markets show J_zsz in the same field and differ only in its caption. The same
    // panel is reused from the Hong Kong case on, so each snapshot must overwrite the captions and
    // values left by the one before.
    for (const Case c : {Case{47, "结算"}, Case{29, "均价"}}) {
        SinHqInfo f = stock(c.setcode, "IF2601", "沪深主连");
        f.J_zsz = 10.1f;
        f.volInstock = 1200;
        f.preVolInstock = 1500;
        p->showBase(f);
        EXPECT_EQ(p->titleLabel(DataHqComponent::kWc)->text(), c.title);
        EXPECT_EQ(p->dWc->text(), "10.10");
        EXPECT_EQ(p->titleLabel(DataHqComponent::kSyl)->text(), "持仓");
        EXPECT_EQ(p->syl->text(), "1200");
        // The change in open interest is today's less the previous day's: 1200 − 1500 = −300.
        EXPECT_EQ(p->ltgb->text(), "-300");
        EXPECT_EQ(p->titleLabel(DataHqComponent::kAmount)->text(), "昨结");
        EXPECT_EQ(p->dAmout->text(), "10.00");
    }
    // A mainland stock after a futures contract keeps the open-interest colour under 流通.
    p->showBase(stock(0));
    EXPECT_EQ(p->titleLabel(DataHqComponent::kLtgb)->text(), "流通");
    EXPECT_EQ(p->ltgb->textColor(), volume());
}

TEST_F(PanelTest, IndexShowsSixteenStatisticRowsFromTheMarketSummaries) {
    auto p = panel();
    // Shanghai's summaries: 999999 (bond, fund, warrant turnover in its level prices), 999998, 999997.
    SinHqInfo a = stock(1, "999999", "上证指数");
    // These level prices carry turnover, not quotes. The third bid feeds row 2 (45000000 as
    // "4500万"), the first bid row 3 ("3000万") and the first ask row 4 ("120万").
    a.buyP = list({"30000000", "0", "45000000"});
    a.sellP = list({"1200000"});
    SinHqInfo b = stock(1, "999998", "A股指数");
    b.amount = 250000000;
    // The order of adding matters, because rows are filled by position in this array: entry 0
    // gives rows 2 to 4 and entry 1 row 0. The third entry is left out on purpose, so row 1 has
    // nothing to show.
    hub->codeinfo_data = ns::Array::make();
    hub->codeinfo_data->add(boxed(a));
    hub->codeinfo_data->add(boxed(b));
    // The snapshot being shown is separate from the summary with the same code in the hub. Its own
    // fields fill the price rows from row 5 on, while the turnover rows read the hub's entries.
    SinHqInfo index = stock(1, "999999", "上证指数");
    index.zsflag = true;
    index.buyV = list({"0"});
    index.sellV = list({"812"});
    p->showBase(index);
    loop.runUntilIdle();
    EXPECT_EQ(p->myTableView->frame(), cg::Rect(1, 40, 196, 318));
    EXPECT_EQ(p->numberOfRows(*p->myTableView, 0), 16);
    // The last price moves into the table as row 5, so its label and caption in the grid are
    // hidden through alpha.
    EXPECT_EQ(p->dNow->alpha(), 0);
    EXPECT_EQ(p->titleLabel(DataHqComponent::kNow)->alpha(), 0);
    EXPECT_EQ(cellText(*p, 0, 3), "25000万");   // A shares: entry 1's amount
    EXPECT_EQ(cellText(*p, 1, 3), "");          // B shares: entry 2 is missing
    EXPECT_EQ(cellText(*p, 2, 3), "4500万");    // bonds: buyP[2] of entry 0
    EXPECT_EQ(cellText(*p, 3, 3), "3000万");
    EXPECT_EQ(cellText(*p, 4, 3), "120万");
    EXPECT_EQ(cellText(*p, 5, 3), "10.20");
    EXPECT_EQ(cellText(*p, 7, 3), "10.00");
    EXPECT_EQ(cellText(*p, 9, 3), "2.00%");
    EXPECT_EQ(cellText(*p, 10, 3), "7.00%");
    // Index rows stay in 万 even above one 亿: this amount of 125000000 reads "12500万", where the
    // stock grid shows "1.25亿".
    EXPECT_EQ(cellText(*p, 12, 3), "12500万");
    EXPECT_EQ(cellText(*p, 15, 1), "涨家数");
    // A count of zero is printed here, unlike a price level, whose zero volume is left blank.
    EXPECT_EQ(cellText(*p, 15, 7), "0");
    EXPECT_EQ(cellText(*p, 15, 8), "812");

    // An index of another market leaves the turnover rows empty.
    index.setcode = 27;
    // The hub still holds Shanghai's summaries, so the rows go empty because of the snapshot's
    // market alone.
    p->showBase(index);
    EXPECT_EQ(cellText(*p, 0, 3), "");
    EXPECT_EQ(cellText(*p, 2, 3), "");
}

TEST_F(PanelTest, TappingALevelOrdersAtItsPriceWithFallbacks) {
    auto p = panel();
    SinHqInfo s = stock(0);
    // Two kinds of unusable bid are prepared: row 6 holds the text "0", and row 8 lies beyond the
    // end of the list. Both must fall back to another price instead of ordering at zero.
    s.buyP = list({"10.20", "0"});
    p->showBase(s);
    loop.runUntilIdle();
    ui::test::selectRow(*p->myTableView, ui::IndexPath{0, 4});
    ui::test::selectRow(*p->myTableView, ui::IndexPath{0, 5});
    ui::test::selectRow(*p->myTableView, ui::IndexPath{0, 6});   // an empty bid: the last price
    s.nowP = 0;
    p->showBase(s);
    ui::test::selectRow(*p->myTableView, ui::IndexPath{0, 8});   // no last price: the previous close
    // The checks below index up to the fourth order, so a missing one must stop the test here.
    ASSERT_EQ(wt->orders.size(), 4u);
    // Ask rows order with side 0 and bid rows with side 1.
    EXPECT_EQ(wt->orders[0].side, 0);
    EXPECT_FLOAT_EQ(wt->orders[0].price, 10.21f);
    EXPECT_EQ(wt->orders[0].code, "000001");
    EXPECT_EQ(wt->orders[1].side, 1);
    EXPECT_FLOAT_EQ(wt->orders[1].price, 10.20f);
    EXPECT_FLOAT_EQ(wt->orders[2].price, 10.2f);
    EXPECT_FLOAT_EQ(wt->orders[3].price, 10.0f);
    EXPECT_EQ(p->selectIndex, 8);
    // The tapped row shows the selection mark, a picture the bundle ships.
    auto cell = p->myTableView->cellForRow(ui::IndexPath{0, 8});
    ASSERT_TRUE(cell);
    auto* mark = dynamic_cast<ui::ImageView*>(cell->backgroundView.get());
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isHighlighted());
    EXPECT_TRUE(mark->currentImage());
}

TEST_F(PanelTest, WatchListButtonFollowsTheServiceAndARefusalChangesNothing) {
    auto p = panel();
    p->showBase(stock(0));
    EXPECT_TRUE(p->addFlag);
    EXPECT_EQ(p->addBtn->alpha(), 1);
    // The service now refuses the change. The panel may switch its buttons only once the service
    // has accepted, so addFlag and both buttons must stay as they were.
    vad->accept = false;
    ui::test::tap(*p->addBtn);
    EXPECT_TRUE(p->addFlag);
    EXPECT_EQ(p->deleteBtn->alpha(), 0);
    vad->accept = true;
    ui::test::tap(*p->addBtn);
    EXPECT_FALSE(p->addFlag);
    EXPECT_EQ(p->deleteBtn->alpha(), 1);
    ui::test::tap(*p->deleteBtn);
    EXPECT_TRUE(p->addFlag);
    // The last call recorded is a query, not the deletion: after a change the panel asks the
    // service again whether the stock is listed.
    EXPECT_EQ(vad->calls.back(), "stockIsIn:000001:0");
}

// A short code comes padded with zero bytes ("GEM\0\0\0", "IF300\0"); the watch list holds it
// without them, so the panel offers to remove it rather than to add it again.
TEST_F(PanelTest, APaddedShortCodeAlreadyWatchedShowsRemoveAndRemovesTheListedEntry) {
    // Unlike the plain fake, this service keeps a real set keyed by market and code. A code that
    // still has its zero bytes forms a different key from the listed one, so a lookup, insertion
    // or removal with it misses the entry.
    struct HeldVAD : FakeVAD {
        std::set<std::string> held{"27:GEM", "47:IF300"};
        std::string key(const std::string& code, int32_t setcode) { return std::to_string(setcode) + ":" + code; }
        bool stockIsIn(const std::string& code, int32_t setcode) override { return held.count(key(code, setcode)) > 0; }
        bool addStock(const std::string& code, int32_t setcode) override {
            return held.insert(key(code, setcode)).second;
        }
        bool deleteStock(const std::string& code, int32_t setcode) override { return held.erase(key(code, setcode)) > 0; }
    };
    auto held = std::make_shared<HeldVAD>();
    // Must come before panel(), which copies the fixture's delegate into the new panel. The typed
    // pointer is kept as well, so the test can look into the set.
    vad = held;
    auto p = panel();
    // The explicit length of 6 keeps the trailing zero bytes; built from the literal alone, the
    // string would end at the first of them and the case would test nothing.
    for (const auto& [code, setcode] : {std::pair<std::string, int>{std::string("GEM\0\0\0", 6), 27},
                                        std::pair<std::string, int>{std::string("IF300\0", 6), 47}}) {
        SinHqInfo s = stock(0);
        s.gpcode = code;
        s.setcode = setcode;
        s.zsflag = true;
        p->showBase(s);
        loop.runUntilIdle();
        SCOPED_TRACE(setcode);
        EXPECT_EQ(p->addBtn->alpha(), 0);
        EXPECT_EQ(p->deleteBtn->alpha(), 1);
        ui::test::tap(*p->deleteBtn);
        // Cuts the code at its first zero byte to get the listed key: "GEM" is cut at 3, giving
        // "27:GEM", and "IF300" at 5, giving "47:IF300".
        EXPECT_EQ(held->held.count(std::to_string(setcode) + ":" + code.substr(0, code.find('\0'))), 0u);
        EXPECT_EQ(p->addBtn->alpha(), 1);
        ui::test::tap(*p->addBtn);
        EXPECT_EQ(held->held.count(std::to_string(setcode) + ":" + code.substr(0, code.find('\0'))), 1u);
        EXPECT_EQ(p->deleteBtn->alpha(), 1);
    }
    // Each entry was removed and added back once, so two remain; a further entry under a padded
    // key would raise the size.
    EXPECT_EQ(held->held.size(), 2u);
}

// ---- tick list ----

struct TickHost : TickDelegate {
    // Counts the openings, so a test can tell a single opening from a repeated one.
    void showFullTick() override { ++fullTicks; }
    bool GetPaomaShowflag2() override { return true; }
    int32_t GetScreenType2() override { return 1; }
    int fullTicks = 0;
};

class TickListTest : public PanelTest {
protected:
    // Shows ticks in a view that is created on the first call and reused afterwards, so later
    // calls also check that nothing of the previous market remains. Index flag, decimals, market
    // and previous close are set before showTable, since the rows are drawn from them. Inside this
    // fixture the name hides the free list() helper that the panel tests use for price levels.
    std::shared_ptr<DataTickComponent> list(int setcode, bool index, int dataPre, std::vector<TickInfo> ticks) {
        if (!view) {
            view = DataTickComponent::make(cg::Rect(824, 366, 200, 300), hub);
            window->addSubview(view);
        }
        view->zsFlag = index;
        // The fixed reference for price colours: 10.2 is up, 9.9 down and 10 level.
        view->closep = 10;
        view->dataPre = dataPre;
        view->setcode = setcode;
        view->showTable(std::move(ticks));
        loop.runUntilIdle();
        return view;
    }
    // Finds a row's label the way cellText does, but returns the label itself so that colour,
    // frame and alpha can be checked too.
    ui::Label* label(int row, int tag) {
        auto cell = view->myTableView->cellForRow(ui::IndexPath{0, row});
        if (!cell) cell = view->cellForRow(*view->myTableView, ui::IndexPath{0, row});
        return static_cast<ui::Label*>(cell->contentView()->viewWithTag(tag));
    }
    std::shared_ptr<DataTickComponent> view;
    std::shared_ptr<TickHost> host = std::make_shared<TickHost>();
};

TEST_F(TickListTest, RowsShowTimePriceVolumeAndMarkPerMarket) {
    // Volumes 500 and 499 sit on either side of the large-trade limit: the first gets the special
    // colour, the second the ordinary one.
    list(0, false, 2, {tick(570, 10.2f, 500, 0), tick(571, 9.9f, 499, 1), tick(572, 10, 3, 7)});
    EXPECT_EQ(label(0, 1)->text(), "09:30");
    EXPECT_EQ(label(0, 2)->text(), "10.20");
    EXPECT_EQ(label(0, 2)->textColor(), up());
    EXPECT_EQ(label(0, 3)->textColor(), DataTickComponent::kLargeTrade);
    EXPECT_EQ(label(0, 4)->text(), "B");
    EXPECT_EQ(label(1, 3)->textColor(), volume());
    EXPECT_EQ(label(1, 4)->text(), "S");
    EXPECT_EQ(label(1, 4)->textColor(), down());
    EXPECT_EQ(label(2, 4)->text(), "");   // a direction other than 0 and 1
    EXPECT_EQ(label(2, 2)->textColor(), level());

    // Hong Kong: prices in thousandths, direction in the flag's high byte, no large-trade colour.
    list(31, false, 3, {tick(600, 12340, 800, 256)});
    // The price is a whole number of thousandths: 12340 / 1000 = 12.340.
    EXPECT_EQ(label(0, 2)->text(), "12.340");
    // 256 is 0x0100, so the high byte is 1, which marks a sale just as a flag of 1 does on the
    // mainland.
    EXPECT_EQ(label(0, 4)->text(), "S");
    // A volume of 800 is over the mainland limit of 500 yet keeps the ordinary colour.
    EXPECT_EQ(label(0, 3)->textColor(), volume());

    // An index hides the mark and widens the volume.
    list(1, true, 2, {tick(600, 3200, 200)});
    EXPECT_EQ(label(0, 3)->text(), "2万");
    EXPECT_EQ(label(0, 3)->frame(), cg::Rect(122, 1, 70, 22));
    EXPECT_EQ(label(0, 4)->alpha(), 0);

    // Futures: the open/close text, coloured by the flag's range.
    list(47, false, 1, {tick(600, 3850000, 5, 20000)});
    // The expected text comes from the same function with the same tick and market, so this checks
    // that the row passes them on, not the wording.
    EXPECT_EQ(label(0, 4)->text(), GlobalVar::GetQHTickDescription(tick(600, 3850000, 5, 20000), 47));
    EXPECT_EQ(label(0, 4)->textColor(), down());
    EXPECT_EQ(label(0, 4)->frame(), cg::Rect(154, 1, 38, 22));
}

TEST_F(TickListTest, TwoSelectionsWithinHalfASecondOpenTheFullList) {
    auto v = list(0, false, 2, {tick(570, 10, 1), tick(571, 10, 2)});
    v->myDelegate = host;
    // Two taps on different rows count together when the second follows within half a second; here
    // it comes after 0.3.
    ui::test::selectRow(*v->myTableView, ui::IndexPath{0, 0});
    loop.advance(0.3);
    ui::test::selectRow(*v->myTableView, ui::IndexPath{0, 1});
    EXPECT_EQ(host->fullTicks, 1);
    // No time has passed since the list opened, so the count staying at 1 shows that an opening
    // starts the counting afresh. The next tap comes 0.6 later, too late to complete a pair.
    ui::test::selectRow(*v->myTableView, ui::IndexPath{0, 0});
    loop.advance(0.6);
    ui::test::selectRow(*v->myTableView, ui::IndexPath{0, 1});
    // Lets the last single tap expire as well, which is what brings tapCount back to 0.
    loop.advance(0.6);
    EXPECT_EQ(host->fullTicks, 1);
    EXPECT_EQ(v->tapCount, 0);
}

// ---- finance table ----

TEST_F(PanelTest, FinanceTableRowsByMarketAndIndexFlag) {
    auto t = DataFinanceComponent::make(cg::Rect(824, 40, 200, 500), hub);
    window->addSubview(t);
    // Asks the data source for the cell directly, so rows outside the visible part can be read.
    // The pair holds a copy of the text and stays valid after the cell is gone.
    const auto text = [&](int row, int tag) {
        auto cell = t->cellForRow(*t->myTableView, ui::IndexPath{0, row});
        auto* l = static_cast<ui::Label*>(cell->contentView()->viewWithTag(tag));
        return std::make_pair(l->text(), l->alpha());
    };
    FinanceData f;
    f.J_zgb = 1500000;
    f.J_hg = 200000;
    f.J_bg = 50000;
    // This amount is in yuan, unlike the share counts: −2500000 / 10000 gives the "-250万元" of row
    // 20.
    f.J_jly = -2500000;
    // Market and index flag go in before showTable, because they decide whether the figures or a
    // single message are shown. The same data is used throughout, so the differing rows come from
    // these two settings.
    t->setcode = 0;
    t->zsFlag = true;
    t->showTable(f);
    EXPECT_EQ(t->numberOfRows(*t->myTableView, 0), 1);
    EXPECT_EQ(text(0, 1).first, " 指数没有财务数据");
    EXPECT_EQ(text(0, 2).second, 0);
    t->zsFlag = false;
    t->showTable(f);
    EXPECT_EQ(t->numberOfRows(*t->myTableView, 0), 22);
    EXPECT_EQ(text(0, 1).first, " 总股本");
    EXPECT_EQ(text(0, 2), std::make_pair(std::string("150亿股 "), 1.0));
    EXPECT_EQ(text(3, 2).first, "20.0亿股 ");
    EXPECT_EQ(text(20, 2).first, "-250万元 ");
    EXPECT_EQ(text(12, 1).first, " 应收账款");
    t->setcode = 31;
    t->showTable(f);
    EXPECT_EQ(text(0, 1).first, " 港股暂无财务数据");
    // The message takes row 0 only; the rows after it must be blank even though the data holds
    // figures.
    EXPECT_EQ(text(1, 1).first, "");
    EXPECT_EQ(text(1, 2).first, "");
}

// Draws one sheet of panels for a person to look at. The only assertion is that the sheet gets
// written, so a change in appearance has to be judged from the picture. Each quote panel is a
// separate object, as a reused one would show the last snapshot in each place.
TEST_F(PanelTest, PanelsDrawLegibly) {
    usePangoMetrics();
    screentest::SnapshotSheet sheet(1024);
    auto a = panel();
    a->showBase(stock(0));
    sheet.add("沪深股票", a);
    auto b = panel();
    SinHqInfo hk = stock(31, "00700", "腾讯控股");
    hk.dataPre = 3;
    b->showBase(hk);
    sheet.add("港股", b);
    auto c = panel();
    SinHqInfo f = stock(47, "IF2601", "沪深主连");
    f.J_zsz = 10.1f;
    f.volInstock = 1200;
    c->showBase(f);
    sheet.add("期货", c);
    auto t = DataTickComponent::make(cg::Rect(0, 0, 200, 260), hub);
    t->closep = 10;
    t->dataPre = 2;
    // One trade above, one below and one at the previous close, so the three price colours appear
    // together, with 500 and 12345 drawn as large trades.
    t->showTable({tick(570, 10.2f, 500, 0), tick(571, 9.9f, 12345, 1), tick(572, 10, 3, 0)});
    sheet.add("分笔", t);
    auto fin = DataFinanceComponent::make(cg::Rect(0, 0, 200, 460), hub);
    FinanceData fd;
    fd.J_zgb = 1500000;
    fd.ActiveCapital = 350000;
    fd.J_jly = -2500000;
    fd.J_zzc = 45000000;
    fin->showTable(fd);
    sheet.add("财务", fin);
    EXPECT_FALSE(sheet.write(*window, "quote_panels").empty());
}

}  // namespace
