// The deep-warning pair: its record, and the reading of each kind of alert in both forms.
#include <gtest/gtest.h>

#include "QuotePairsTestKit.h"
#include "SessionManager/SessionMgrBridge/Families/DeepWarnRules.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"

namespace {

using namespace quote_test;
namespace qp = quote_pairs;

// One 32-byte alert record; the values area as given (13 bytes).
std::vector<uint8_t> Alert(int16_t market, const std::string& code, int16_t type, uint8_t sub,
                           const std::vector<uint8_t>& values, int8_t hour = 9, int16_t minuteSecond = 3105) {
    LeRecord r;
    // The fields add up to 32 bytes: 2 + 7 + 2 + 2 + 2 + 1 + 13 + 1 + 2. Callers must pass at most
    // 13 bytes of values, because the padding length is an unsigned subtraction that would wrap
    // round for a longer area.
    r.i16(market).text(code, 7).i16(type).i16(77).zeros(2).u8(sub).bytes(values).zeros(13 - values.size());
    // Minutes and seconds share one number, minutes × 100 + seconds, so the defaults 9 and 3105
    // stand for 09:31:05.
    r.i8(hour).i16(minuteSecond);
    return r.take();
}

// Three floats take 12 bytes, and Alert pads the thirteenth. Arguments left out are sent as zero,
// which matters for kinds that choose their text by the sign of a value.
std::vector<uint8_t> Values(float v1, float v2 = 0, float v3 = 0) {
    LeRecord r;
    r.f32(v1).f32(v2).f32(v3);
    return r.take();
}

// The names follow the last record with no length of their own, so they can only be found by
// stepping over count × 32 bytes.
std::vector<uint8_t> WarnAnswer(const std::vector<std::vector<uint8_t>>& alerts, const std::string& names) {
    LeRecord r;
    r.i16(static_cast<int16_t>(alerts.size()));
    for (const auto& a : alerts) r.bytes(a);
    r.bytes(names);
    return r.take();
}

TEST(QuoteDeepWarnRecord, SecuritiesPositionAndFilter) {
    // Position 0 is sent as -1, while the position 1 used further down goes out unchanged.
    std::string r = *qp::BuildDeepWarn(Dict({{"POSTION", ns::Value(0)}, {"WANTNUM", ns::Value(30)}}).get());
    // Without securities the record is 24 bytes, one more than the 23-byte head in front of a
    // list.
    ASSERT_EQ(r.size(), 24u);
    EXPECT_EQ(At<uint16_t>(r, 0), 4663);
    EXPECT_EQ(At<int32_t>(r, 4), -1);
    EXPECT_EQ(At<int32_t>(r, 8), 30);
    EXPECT_EQ(r[12], 1);
    EXPECT_EQ(At<uint16_t>(r, 21), 0);
    r = *qp::BuildDeepWarn(Dict({{"POSTION", ns::Value(1)},
                                 {"ZQSETCODE", ns::Value(1)},
                                 {"FILTERCODE", ns::Value("ABCDEFGHIJ")},
                                 {"Secu", ns::Value(Securities(2))}})
                               .get());
    // Each security takes 24 bytes, so two of them add 48 to the head.
    ASSERT_EQ(r.size(), 23u + 48u);
    EXPECT_EQ(At<int32_t>(r, 4), 1);
    EXPECT_EQ(At<uint16_t>(r, 2), 1);
    // The filter has eight bytes, 13 to 20. Longer text is cut there so that it can't run into the
    // count at byte 21.
    EXPECT_EQ(r.substr(13, 8), "ABCDEFGH");
    EXPECT_EQ(At<uint16_t>(r, 21), 2);
    // Skips the head, the whole first security and the 2-byte market of the second, which leads to
    // the second code.
    EXPECT_EQ(r.substr(23 + 24 + 2, 6), "600001");
    // Eighty securities are the limit. One more makes the builder refuse the whole request instead
    // of sending a shortened list.
    EXPECT_EQ(qp::BuildDeepWarn(Dict({{"Secu", ns::Value(Securities(80))}}).get())->size(), 23u + 80 * 24);
    EXPECT_FALSE(qp::BuildDeepWarn(Dict({{"Secu", ns::Value(Securities(81))}}).get()));
}

TEST(QuoteDeepWarnReading, EachKindOfAlert) {
    // This layout fills all 13 bytes: a price, a count and two integers. The expected range
    // 100-200 agrees with 100 + (3 - 1) × 50 = 200.
    LeRecord tractor;
    tractor.f32(10.5f).u8(3).i32(100).i32(50);
    // The state byte comes first here, so both floats lie one byte further on than in Values and
    // must be read at odd offsets.
    const auto limit = [](uint8_t state, float price) {
        LeRecord r;
        r.u8(state).f32(price).f32(500);
        return r.take();
    };
    struct Case {
        int16_t type;
        uint8_t sub;
        std::vector<uint8_t> values;
        int xsFlag;
        int16_t market;
        const char* description;
        // -1 and -2 are different results: -1 is a value really stored under the key, while -2
        // stands for the key being absent.
        int finer;  // -2: no "WarnMoreType"
        const char* color;
        const char* value;
    };
    // The cases come in groups by type. In types 2, 3, 16 and 17 the volume is divided by 100 for
    // markets 0 and 1 but not for market 2, so 500 reads as 5 or as 500. For types 10 and 11 the
    // sign of a value selects the description or the finer kind. A sub-kind without a description
    // still gets its value text, except for type 30.
    const Case cases[] = {
        {1, 0, tractor.data(), 2, 1, "拖拉机买", 0, "Up", "10.50/(100-200)×3"},
        {1, 1, tractor.data(), 3, 1, "拖拉机卖", 1, "Down", "10.500/(100-200)×3"},
        {1, 1, tractor.data(), 4, 1, "拖拉机卖", 1, "Down", "10.50/(100-200)×3"},
        {1, 9, tractor.data(), 2, 1, "", -1, "Level", "10.50/(100-200)×3"},
        {2, 0, Values(1000, 100), 2, 0, "挂大买量", 2, "Up", "10.00/1"},
        {2, 3, Values(1000, 100), 3, 2, "撤大卖量", 5, "Up", "10.000/100"},
        {2, 4, Values(1000, 100), 4, 2, "", -2, "Level", "10.00/100"},
        {3, 0, Values(12.345f, 500), 3, 2, "主力买入", 6, "Up", "12.345/500"},
        {3, 2, Values(12.345f, 500), 7, 1, "主力买卖", -1, "TxtColor", "12.35/5"},
        {3, 3, Values(12.345f, 500), -1, 1, "", -2, "Level", "12.35/5"},
        {4, 0, Values(0.0523f), 3, 1, "加速拉升", 8, "Up", "5.23％"},
        {10, 0, Values(0.01f), 2, 1, "单笔冲涨", 14, "Up", "1.00％"},
        {10, 0, Values(-0.01f), 2, 1, "单笔冲跌", 15, "Down", "-1.00％"},
        {11, 0, Values(2.5f, 0), 4, 1, "区间放量", 18, "VolumeColor", "2.5倍"},
        {11, 0, Values(2.5f, 0.031f), 2, 1, "区间放量", 16, "Up", "2.5倍3.10％"},
        {11, 0, Values(2.5f, -0.031f), 2, 1, "区间放量", 17, "Down", "2.5倍-3.10％"},
        {12, 0, Values(3600.5f, 12), 4, 47, "特大多开", 37, "Up", "3600.5000/12"},
        {15, 0, Values(3600.7f, 12), 0, 47, "特大空平", 40, "Up", "3601/12"},
        {16, 0, Values(1, 20000, 9.9f), 2, 1, "大单托盘", 19, "Up", "9.90/200"},
        {17, 0, Values(9.8f, 20000), 2, 2, "大单压盘", 20, "Down", "9.80/20000"},
        {18, 0, Values(1, 0, 2), 1, 1, "大单锁盘", 21, "TxtColor", "1.0/2.0"},
        {19, 1, Values(8, 300), 2, 1, "竞价试卖", 23, "Down", "8.00/300"},
        {19, 2, Values(8, 300), 2, 1, "", -2, "Level", "8.00/300"},
        {20, 0, limit(2, 11.0f), 2, 1, "封涨停板", 28, "Up", "11.00/500"},
        {20, 1, limit(4, 9.0f), 2, 1, "封跌大减", 33, "Up", "9.00/500"},
        {20, 1, limit(5, 0), 2, 1, "打开跌停", 34, "Up", ""},
        {20, 0, limit(3, 11.0f), 2, 1, "", -2, "Level", "11.00/500"},
        {20, 2, limit(1, 11.0f), 2, 1, "", -1, "Level", "11.00/500"},
        {21, 2, Values(0.015f, 300), 2, 1, "竞价/尾盘拉升", 25, "Up", "1.50％/+300"},
        {21, 0, Values(0.015f, 300), 2, 1, "", -1, "Level", "1.50％/+300"},
        {22, 1, Values(0.07f), 2, 1, "盘中强势", 35, "Up", "7.00％"},
        {22, 0, Values(0.07f), 2, 1, "", -1, "Level", "7.00％"},
        {30, 0, Values(1, 2, 3), 2, 1, "", -2, "Level", ""},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = WarnAnswer({Alert(c.market, "600000", c.type, c.sub, c.values)}, "");
        // The flag passes through WarnDecimals first, as flags such as 7 and -1 are not usable as
        // a number of decimals and become 2.
        const int decimals = qp::WarnDecimals(ns::Value(c.xsFlag));
        // Both forms read the same bytes, so the text, value and colour must agree and only the
        // key names differ.
        for (bool shortForm : {false, true}) {
            const ns::ArrayRef alerts = qp::DecodeDeepWarn(QuoteAnswer(bytes), decimals, shortForm)->array();
            ASSERT_EQ(alerts->count(), 1u);
            const ns::DictRef a = alerts->objectAtIndex(0).dictionary();
            const std::string where = std::to_string(c.type) + "/" + std::to_string(c.sub);
            EXPECT_EQ(a->objectForKey(shortForm ? "WarnDes" : "Description").stringValue(), c.description) << where;
            EXPECT_EQ(a->objectForKey(shortForm ? "Value" : "BigVolDescription").stringValue(), c.value) << where;
            EXPECT_EQ(a->objectForKey("Color").stringValue(), c.color) << where;
            // The short form leaves the finer kind out even when the full form has one.
            if (shortForm || c.finer == -2) EXPECT_FALSE(a->contains("WarnMoreType")) << where;
            else EXPECT_EQ(a->objectForKey("WarnMoreType").intValue(), c.finer) << where;
        }
    }
}

TEST(QuoteDeepWarnReading, FormsTimesNamesAndBadRecords) {
    // The middle record has a code that can't be decoded, and three names are supplied, so the
    // test can tell whether names follow the original or the kept records.
    const std::vector<uint8_t> bytes =
        WarnAnswer({Alert(1, "600000", 4, 0, Values(0.01f), 9, 3105), Alert(0, "\xFF\xFE", 4, 0, Values(0.01f)),
                Alert(0, "000001", 5, 0, Values(0.02f), 14, 5959)},
               Gbk("浦发银行,x,平安银行,"));
    const ns::ArrayRef full = qp::DecodeDeepWarn(QuoteAnswer(bytes), 2, false)->array();
    ASSERT_EQ(full->count(), 2u);  // the record whose code is not text is left out
    const ns::DictRef first = full->objectAtIndex(0).dictionary();
    // The full form splits the time over two keys: hours and minutes here, seconds only in the
    // detailed one.
    EXPECT_EQ(first->objectForKey("Time").stringValue(), "09:31");
    EXPECT_EQ(first->objectForKey("DetailTime").stringValue(), "09:31:05");
    EXPECT_EQ(first->objectForKey("WarnType").number()->kind(), ns::Number::Kind::Short);
    EXPECT_EQ(first->objectForKey("WarnID").intValue(), 77);
    EXPECT_EQ(first->objectForKey("SetCode").intValue(), 1);
    EXPECT_EQ(first->objectForKey("Name").stringValue(), "浦发银行");
    // Names go by position among the records kept.
    EXPECT_EQ(full->objectAtIndex(1).dictionary()->objectForKey("Name").stringValue(), "x");
    const ns::ArrayRef brief = qp::DecodeDeepWarn(QuoteAnswer(bytes), 2, true)->array();
    const ns::DictRef last = brief->objectAtIndex(1).dictionary();
    // The short form has a single time key, and that one includes the seconds: 14 and 5959 give
    // 14:59:59.
    EXPECT_EQ(last->objectForKey("Time").stringValue(), "14:59:59");
    EXPECT_EQ(last->objectForKey("WarnDes").stringValue(), "加速下跌");
    EXPECT_EQ(last->objectForKey("Code").stringValue(), "000001");
    for (const char* key : {"DetailTime", "WarnType", "WarnID", "WarnMoreType", "Description"})
        EXPECT_FALSE(last->contains(key)) << key;
    // Fewer names than records: nobody gets one.
    const std::vector<uint8_t> few =
        WarnAnswer({Alert(1, "600000", 4, 0, Values(0.01f)), Alert(1, "600001", 4, 0, Values(0.01f))}, "one");
    const ns::ArrayRef unnamed = qp::DecodeDeepWarn(QuoteAnswer(few), 2, false)->array();
    EXPECT_FALSE(unnamed->objectAtIndex(0).dictionary()->contains("Name"));
    // More records announced than the answer holds: only the whole ones are read.
    std::vector<uint8_t> cut = few;
    // Changes the low byte of the little-endian count from 2 to 9. After two records only the
    // three bytes of "one" remain, too few for a third.
    cut[0] = 9;
    EXPECT_EQ(qp::DecodeDeepWarn(QuoteAnswer(cut), 2, false)->array()->count(), 2u);
    // A single byte can't hold the 2-byte count, so there is no result at all, not an empty list.
    EXPECT_FALSE(qp::DecodeDeepWarn(QuoteAnswer(std::vector<uint8_t>(1, 0)), 2, false));
}

TEST(QuoteDeepWarnReading, TraditionalSwitchAndDecimals) {
    // The highest finer kind expected in the table above is 40, the last index of 41 entries.
    // Entry 36 is checked here because no case above reaches it.
    EXPECT_EQ(qp::WarnCatalogue().size(), 41u);
    EXPECT_STREQ(qp::WarnCatalogue()[36], "盘中弱势");
    for (const auto& [flag, decimals] : {std::pair{0, 0}, std::pair{4, 4}, std::pair{5, 2}, std::pair{-1, 2}})
        EXPECT_EQ(qp::WarnDecimals(ns::Value(flag)), decimals);
    const std::vector<uint8_t> main = WarnAnswer({Alert(1, "600000", 3, 0, Values(1, 100))}, "");
    const std::vector<uint8_t> big = WarnAnswer({Alert(1, "600000", 2, 0, Values(1, 100))}, "");
    // The flag is global and the other tests expect unswitched text. The results are therefore
    // collected first and the flag is cleared before anything is compared.
    QorUtil::SetFTFlag(true);
    const std::string switched = qp::ReadWarning(QuoteAnswer(main), 2, 2).description;
    const std::string expected = QorUtil::F("主力买入");
    const std::string unswitched = qp::ReadWarning(QuoteAnswer(big), 2, 2).description;
    QorUtil::SetFTFlag(false);
    EXPECT_EQ(switched, expected);
    // Type 2 keeps its wording even with the flag on; only the type 3 text above goes through the
    // conversion.
    EXPECT_EQ(unswitched, "挂大买量");
}

}  // namespace
