// Market classes, server targets, trading-session positions and price limits.

#include <gtest/gtest.h>

#include "tests/Classes/Net/QuoteLink/NetTestSupport.h"

namespace nettest {
namespace {

// Bounds are minutes after midnight, in pairs of open and close: 555 is 9:15 and 690 is 11:30.
// secNum tells how many pairs count; the places after them repeat the last close, so the list
// always has eight.
std::shared_ptr<Timecfgmx> entry(int32_t market, const char* pzdm, int16_t secNum, int16_t minutes,
                                 std::vector<std::string> bounds) {
    auto e = std::make_shared<Timecfgmx>();
    e->theSetcode = market;
    e->pzdm = pzdm;
    e->secNum = secNum;
    e->allMinNum = minutes;
    e->timeArray = std::make_shared<std::vector<std::string>>(std::move(bounds));
    return e;
}

class MarketRulesTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        auto table = std::make_shared<timecfgInfo>();
        table->timecfgs = makeList<Timecfgmx>();
        // The two sessions last 690 - 555 = 135 and 915 - 780 = 135 minutes, together 270. The
        // empty prefix makes this the market's general entry. It stands before the TF entry, so a
        // lookup that took the first match would give TF contracts the wrong hours.
        table->timecfgs->push_back(entry(47, "", 2, 270, {"555", "690", "780", "915", "915", "915", "915", "915"}));
        table->timecfgs->push_back(entry(47, "TF", 2, 255, {"555", "690", "780", "900", "900", "900", "900", "900"}));
        table->timecfgs->push_back(entry(31, "", 2, 330, {"570", "720", "780", "960", "960", "960", "960", "960"}));
        hub->clientinfos->timecfginfos = table;
    }
};

TEST_F(MarketRulesTest, PositionsOfClockTimesWithTheDefaultBounds) {
    struct Case {
        // A position is the number of trading minutes passed plus one, held within the session:
        // 10:00 gives 600 - 570 + 1 = 31. At 11:30 the sum would be 121 but stays at 120, as it
        // does through the break, and 13:00 starts at 121. Times before the open give 1, times
        // after the close 240.
        int hour, minute, position;
    } cases[] = {{9, 15, 1},    {9, 30, 1},    {10, 0, 31},   {11, 30, 120}, {12, 0, 120},
                 {13, 0, 121},  {14, 59, 240}, {15, 0, 240},  {16, 0, 240},  {13, 1, 122}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour * 100 + c.minute);
        EXPECT_EQ(hub->getQorMinute(c.hour, c.minute, 1, ""), c.position);
        // The table has entries for neither market 0 nor market 1, so both use the default bounds
        // and the code plays no part.
        EXPECT_EQ(hub->getQorMinute(c.hour, c.minute, 0, "x"), c.position);
    }
    EXPECT_EQ(hub->timeArray(), (std::vector<std::string>{"570", "690", "780", "900", "900", "900", "900", "900"}));
    EXPECT_EQ(hub->getTimeDistanceWithMarketID(1, ""), 240);
}

TEST_F(MarketRulesTest, BarEnds) {
    struct Case {
        // A bar ends (index + 1) * length trading minutes after the open: index 0 with length 5
        // gives 575. Bar 23 ends after 120 minutes, exactly at the break, and is given the
        // afternoon open, 780, instead of 690. Bars past the day, such as index 60, stay at 900.
        int index, length, end;
    } cases[] = {{0, 5, 575}, {23, 5, 780}, {24, 5, 785}, {47, 5, 900}, {60, 5, 900}, {0, 60, 630}, {1, 60, 780}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index * 100 + c.length);
        EXPECT_EQ(hub->getMinuteFromFZ(c.index, c.length, 1, ""), c.end);
    }
}

TEST_F(MarketRulesTest, TableEntriesByProductPrefixAndMarket71) {
    std::vector<std::string> bounds;
    // The code TF2606 matches by its prefix TF, while IF2606 below has no entry of its own and
    // falls back to the general one.
    EXPECT_EQ(hub->getValidTimeWithMarketID(47, bounds, "TF2606"), 2);
    EXPECT_EQ(bounds[3], "900");
    EXPECT_EQ(hub->getTimeDistanceWithMarketID(47, "TF2606"), 255);
    EXPECT_EQ(hub->getTimeDistanceWithMarketID(47, "IF2606"), 270);
    EXPECT_EQ(hub->getQorMinute(9, 15, 47, "IF2606"), 1);
    // 15:15 is minute 915, so the sum is 135 + 135 + 1 = 271, held at the day's 270.
    EXPECT_EQ(hub->getQorMinute(15, 15, 47, "IF2606"), 270);
    EXPECT_EQ(hub->getTimeDistanceWithMarketID(71, "00700"), 330);  // market 71 reads market 31's entries
    // Market 28 has no entry and no default, so the results are 0. The bounds still hold the TF
    // values from above, which shows that the call empties the list instead of leaving old data in
    // it.
    EXPECT_EQ(hub->getValidTimeWithMarketID(28, bounds, "CU"), 0);
    EXPECT_TRUE(bounds.empty());
    EXPECT_EQ(hub->getQorMinute(10, 0, 28, "CU"), 0);
    EXPECT_EQ(hub->getMinuteFromFZ(3, 5, 28, "CU"), 0);
}

TEST_F(MarketRulesTest, MarketClassesAndTargets) {
    EXPECT_EQ(EGetData::getMarketTypeFromSetCode(0), 100);
    EXPECT_EQ(EGetData::getMarketTypeFromSetCode(1), 100);
    EXPECT_EQ(EGetData::getMarketTypeFromSetCode(60), 100);
    EXPECT_EQ(EGetData::getMarketTypeFromSetCode(47), 102);
    EXPECT_EQ(EGetData::getMarketTypeFromSetCode(-2), 101);
    // A value other than 0 makes it visible when the hub's own target is returned. The two lookups
    // differ: for market 60 the first gives 5 and the second 0, and for -2 it is the other way
    // round, so they cannot stand in for each other.
    hub->btTatget = 5;
    EXPECT_EQ(hub->getTargetFromMaketID(60), 5);
    EXPECT_EQ(hub->getTargetFromSetcode(60), 0);
    EXPECT_EQ(hub->getTargetFromSetcode(-2), 5);
    EXPECT_EQ(hub->getTargetFromMaketID(-2), 0);
    EXPECT_EQ(hub->getTargetFromSetcode(1), 0);
}

TEST(PriceLimits, UpAndDownPrices) {
    // The limit is 10 percent of the close, or 5 percent for ST and S names and code 400001,
    // rounded to the given decimals: 9.99 * 1.1 = 10.989 becomes 10.99, and 1.234 * 0.9 = 1.1106
    // becomes 1.111 with three. Bonds and names starting with N have no limit and give 0.
    struct Case {
        const char* name;
        const char* code;
        int16_t market;
        float close;
        int decimals;
        float up, down;
    } cases[] = {
        {"浦发银行", "600000", 1, 10.00f, 2, 11.00f, 9.00f},
        {"浦发银行", "600000", 1, 9.99f, 2, 10.99f, 8.99f},
        {"ST某某", "600001", 1, 10.00f, 2, 10.50f, 9.50f},
        {"S某某", "600002", 1, 10.00f, 2, 10.50f, 9.50f},
        {"某某", "400001", 0, 2.00f, 2, 2.10f, 1.90f},
        {"某债", "100001", 0, 100.0f, 2, 0, 0},
        {"某债", "120001", 1, 100.0f, 2, 0, 0},
        {"N新股", "600003", 1, 10.00f, 2, 0, 0},
        {"某基金", "500001", 1, 1.234f, 3, 1.357f, 1.111f},
        {"平安银行", "000001", 0, 9.90f, 2, 10.89f, 8.91f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.close));
        EXPECT_FLOAT_EQ(EGetData::GetTPPrice(c.name, c.code, c.market, c.close, true, c.decimals), c.up);
        EXPECT_FLOAT_EQ(EGetData::GetTPPrice(c.name, c.code, c.market, c.close, false, c.decimals), c.down);
    }
}

TEST(PriceLimits, SecurityClasses) {
    // The class depends on market and code together: 000001 is 0 in market 0 but 18 in market 1.
    // More than the first digit can count, as 700001 gives 18 and 704001 gives 12. Market 27 gives
    // 0 for its code.
    struct Case {
        int16_t market;
        const char* code;
        int16_t cls;
    } cases[] = {
        {0, "000001", 0},  {0, "080001", 1},  {0, "030001", 1},  {0, "070001", 9},  {0, "100001", 2},
        {0, "110001", 3},  {0, "120001", 4},  {0, "130001", 5},  {0, "160001", 19}, {0, "170001", 6},
        {0, "180001", 6},  {0, "150001", 9},  {0, "200001", 7},  {0, "399001", 9},  {0, "300001", 8},
        {0, "400001", 20}, {0, "900001", 9},  {1, "000001", 18}, {1, "000300", 12}, {1, "120001", 13},
        {1, "110001", 14}, {1, "200001", 15}, {1, "580001", 11}, {1, "510001", 16}, {1, "600001", 10},
        {1, "704001", 12}, {1, "744001", 12}, {1, "733001", 12}, {1, "750001", 12}, {1, "770001", 12},
        {1, "700001", 18}, {1, "900001", 17}, {1, "999999", 18}, {1, "800001", 18}, {27, "00700", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + std::to_string(c.market));
        EXPECT_EQ(EGetData::GetStockType(c.market, c.code), c.cls);
    }
}

}  // namespace
}  // namespace nettest
