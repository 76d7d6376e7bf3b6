/*
 * Turns a binary warning record into the text, finer type, colour word and value that a screen
 * shows. ReadWarning reads the warning type and sub-kind at fixed offsets from the record's start,
 * then takes the first row of an ordered rule table that applies. That row also names the form in
 * which ValueText prints the record's numbers. Type 20 goes to LimitReading and a table of its
 * own, because its records hold a state byte where the others hold their first value. Nothing is
 * kept between calls, and the tables are constant.
 */
#include "SessionManager/SessionMgrBridge/Families/DeepWarnRules.h"

#include <cmath>
#include <cstdio>

#include "SessionManager/SessionMgrBridge/QorUtil.h"

namespace quote_pairs {

namespace {

// The position in this list is the finer type. kRules and kLimitStates refer to entries by number,
// so inserting or moving a name means renumbering both: finer type 6, for example, must stay
// "主力买入".
constexpr const char* kCatalogue[] = {
    "拖拉机买(L2)", "拖拉机卖(L2)", "挂大买量(L2)", "撤大买量(L2)", "挂大卖量(L2)", "撤大卖量(L2)",
    "主力买入",     "主力卖出",     "加速拉升",     "加速下跌",     "低位反弹",     "高位回落",
    "撑杆跳高",     "平台跳水",     "单笔冲涨",     "单笔冲跌",     "区间放量(涨)", "区间放量(跌)",
    "区间放量(平)", "大单托盘",     "大单压盘",     "大单锁盘",     "竞价试买",     "竞价试卖",
    "竞价/尾盘对倒", "竞价/尾盘拉升", "竞价/尾盘打压", "接近涨停",    "封涨停板",     "封涨大减",
    "打开涨停",     "接近跌停",     "封跌停板",     "封跌大减",     "打开跌停",     "盘中强势",
    "盘中弱势",     "特大多开(期货)", "特大多平(期货)", "特大空开(期货)", "特大空平(期货)",
};

// Which record values the value text shows, and how.
enum class Form : uint8_t {
    Tractor,        // price/(first-last)×steps
    BigOrder,       // V1 / V2 and hands(V2), two or three decimals
    PriceHandsV1,   // price-volume of V1 and hands(V2)
    PriceHandsV3,   // price-volume of V3 and hands(V2)
    Percent,        // V1 × 100 as a percentage
    VolumeBurst,    // V1 as a multiple, with V2 × 100 as a percentage when V2 is not 0
    PriceVolume,    // price-volume of V1 and V2
    PricePrice,     // price-price of V1 and V3
    Limit,          // price-volume of the limit record's price and volume
    Auction,        // V1 × 100 as a percentage and V2
    None,
};

// When a rule applies: a sub-kind, V1 above 0, V2 above or below ±1e-9, or always (the last rule
// of a type).
enum class When : uint8_t { Sub, V1Positive, V2Positive, V2Negative, Always };

// Differs from -1, which is handed to the caller as a finer type. This value is never handed out:
// it leaves finerType at nullopt.
constexpr int8_t kNoFinerType = -2;

// One row of the reading table. sub counts only when the condition is When::Sub; finer is a
// catalogue position, -1 or kNoFinerType.
struct Rule {
    int16_t type;
    When when;
    uint8_t sub;
    const char* text;
    int8_t finer;
    const char* color;
    Form form;
    bool traditional;  // the text passes through the traditional-character switch
};

// The first applicable row wins, so within a type the conditional rows must come before the Always
// row. For type 11 a V2 of 0.5 gives finer type 16, -0.5 gives 17, and 0 falls through to 18. Each
// type listed ends with an Always row and so always finds a reading.
constexpr Rule kRules[] = {
    {1, When::Sub, 0, "拖拉机买", 0, "Up", Form::Tractor, true},
    {1, When::Sub, 1, "拖拉机卖", 1, "Down", Form::Tractor, true},
    {1, When::Always, 0, "", -1, "Level", Form::Tractor, false},
    {2, When::Sub, 0, "挂大买量", 2, "Up", Form::BigOrder, false},
    {2, When::Sub, 1, "撤大买量", 3, "Down", Form::BigOrder, false},
    {2, When::Sub, 2, "挂大卖量", 4, "Down", Form::BigOrder, false},
    {2, When::Sub, 3, "撤大卖量", 5, "Up", Form::BigOrder, false},
    {2, When::Always, 0, "", kNoFinerType, "Level", Form::BigOrder, false},
    {3, When::Sub, 0, "主力买入", 6, "Up", Form::PriceHandsV1, true},
    {3, When::Sub, 1, "主力卖出", 7, "Down", Form::PriceHandsV1, true},
    {3, When::Sub, 2, "主力买卖", -1, "TxtColor", Form::PriceHandsV1, true},
    {3, When::Always, 0, "", kNoFinerType, "Level", Form::PriceHandsV1, false},
    {4, When::Always, 0, "加速拉升", 8, "Up", Form::Percent, true},
    {5, When::Always, 0, "加速下跌", 9, "Down", Form::Percent, true},
    {6, When::Always, 0, "低位反弹", 10, "Up", Form::Percent, true},
    {7, When::Always, 0, "高位回落", 11, "Down", Form::Percent, true},
    {8, When::Always, 0, "撑杆跳高", 12, "Up", Form::Percent, true},
    {9, When::Always, 0, "平台跳水", 13, "Down", Form::Percent, true},
    {10, When::V1Positive, 0, "单笔冲涨", 14, "Up", Form::Percent, true},
    {10, When::Always, 0, "单笔冲跌", 15, "Down", Form::Percent, true},
    {11, When::V2Positive, 0, "区间放量", 16, "Up", Form::VolumeBurst, true},
    {11, When::V2Negative, 0, "区间放量", 17, "Down", Form::VolumeBurst, true},
    {11, When::Always, 0, "区间放量", 18, "VolumeColor", Form::VolumeBurst, true},
    {12, When::Always, 0, "特大多开", 37, "Up", Form::PriceVolume, true},
    {13, When::Always, 0, "特大多平", 38, "Down", Form::PriceVolume, true},
    {14, When::Always, 0, "特大空开", 39, "Down", Form::PriceVolume, true},
    {15, When::Always, 0, "特大空平", 40, "Up", Form::PriceVolume, true},
    {16, When::Always, 0, "大单托盘", 19, "Up", Form::PriceHandsV3, true},
    {17, When::Always, 0, "大单压盘", 20, "Down", Form::PriceHandsV1, true},
    {18, When::Always, 0, "大单锁盘", 21, "TxtColor", Form::PricePrice, true},
    {19, When::Sub, 0, "竞价试买", 22, "Up", Form::PriceVolume, true},
    {19, When::Sub, 1, "竞价试卖", 23, "Down", Form::PriceVolume, true},
    {19, When::Always, 0, "", kNoFinerType, "Level", Form::PriceVolume, false},
    {21, When::Sub, 1, "竞价/尾盘对倒", 24, "Level", Form::Auction, false},
    {21, When::Sub, 2, "竞价/尾盘拉升", 25, "Up", Form::Auction, false},
    {21, When::Sub, 3, "竞价/尾盘打压", 26, "Down", Form::Auction, false},
    {21, When::Always, 0, "", -1, "Level", Form::Auction, false},
    {22, When::Sub, 0, "", -1, "Level", Form::Percent, false},
    {22, When::Always, 0, "盘中强势", 35, "Up", Form::Percent, false},
};

// Limit states of warning type 20, by sub-kind (0 limit up, 1 limit down): the catalogue entry
// and colour of states 1, 2, 4 and 5.
struct LimitState {
    uint8_t state;
    // Both arrays are indexed by the sub-kind, so only 0 and 1 are valid positions.
    int8_t finer[2];
    const char* color[2];
};
// Colours in states 4 and 5 are the reverse of those in states 1 and 2. A state without a row,
// such as 3, keeps the defaults of LimitReading.
constexpr LimitState kLimitStates[] = {
    {1, {27, 31}, {"Up", "Down"}},
    {2, {28, 32}, {"Up", "Down"}},
    {4, {29, 33}, {"Down", "Up"}},
    {5, {30, 34}, {"Down", "Up"}},
};

// A format with a single placeholder may be passed too: printf functions ignore surplus arguments,
// so b then has no effect.
std::string Format(const char* format, double a, double b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The price-volume ("%.Nf/%.0f") and price-price ("%.Nf/%.Nf") texts with N decimals.
std::string PriceVolume(double price, double volume, int decimals) {
    constexpr const char* kFormats[] = {"%.0f/%.0f", "%.1f/%.0f", "%.2f/%.0f", "%.3f/%.0f", "%.4f/%.0f"};
    // decimals is used directly as the index, so it must lie within 0 to 4. PricePrice has the
    // same condition.
    return Format(kFormats[decimals], price, volume);
}
std::string PricePrice(double a, double b, int decimals) {
    constexpr const char* kFormats[] = {"%.0f/%.0f", "%.1f/%.1f", "%.2f/%.2f", "%.3f/%.3f", "%.4f/%.4f"};
    return Format(kFormats[decimals], a, b);
}

std::string ValueText(Form form, const QuoteAnswer& a, size_t at, int decimals) {
    // These three floats hold for most forms. Tractor and Limit records pack other fields into the
    // same bytes, so their cases read the record again at their own offsets.
    const float v1 = a.F32(at + 16), v2 = a.F32(at + 20), v3 = a.F32(at + 24);
    // Volumes of the two mainland markets come in shares and are shown in hands.
    const uint16_t market = a.U16(at);
    // For market 0 or 1 a V2 of 25000 becomes 250 hands; for market 2 it stays 25000.
    const double hands = market <= 1 ? v2 / 100.0 : v2;
    switch (form) {
    case Form::Tractor: {
        const float price = a.F32(at + 16);
        const int steps = a.U8(at + 20);
        // Widened to 64 bits so that the multiplication and sum below cannot overflow.
        const int64_t first = a.I32(at + 21), step = a.I32(at + 25);
        char text[160];
        // The second number is the last term of an even series: first 100, step 50 and 5 steps
        // give 100 + 4 * 50 = 300. With price 10.5 and two decimals the text is
        // "10.50/(100-300)×5". Any decimals other than 3 print two places.
        std::snprintf(text, sizeof text, decimals == 3 ? "%.3f/(%lld-%lld)×%d" : "%.2f/(%lld-%lld)×%d",
                      static_cast<double>(price), static_cast<long long>(first),
                      static_cast<long long>(first + (steps - 1) * step), steps);
        return text;
    }
    // The price is V1 divided by the unconverted V2; only the printed volume uses hands. In market
    // 0, V1 1050000 and V2 100000 give "10.50/1000".
    case Form::BigOrder: return Format(decimals == 3 ? "%.3f/%.0f" : "%.2f/%.0f", v1 / v2, hands);
    case Form::PriceHandsV1: return PriceVolume(v1, hands, decimals);
    case Form::PriceHandsV3: return PriceVolume(v3, hands, decimals);
    case Form::Percent: return Format("%.2f％", v1 * 100.0);
    case Form::VolumeBurst:
        // A V2 within 1e-9 of zero counts as absent: V1 2.5 gives "2.5倍", and with V2 0.031 it
        // gives "2.5倍3.10％".
        return std::fabs(v2) > 1e-9 ? Format("%.1f倍%.2f％", v1, v2 * 100.0) : Format("%.1f倍", v1);
    // V2 is printed as it comes, without the conversion to hands, whatever the market.
    case Form::PriceVolume: return PriceVolume(v1, v2, decimals);
    case Form::PricePrice: return PricePrice(v1, v3, decimals);
    case Form::Limit: {
        // The state byte at 16 shifts both floats to odd offsets, one byte later than V1 and one
        // later than V2.
        const float price = a.F32(at + 17), volume = a.F32(at + 21);
        return price > 1e-9 ? PriceVolume(price, volume, decimals) : std::string();
    }
    // The plus sign is part of the format: V1 0.012 and V2 300 give "1.20％/+300".
    case Form::Auction: return Format("%.2f％/+%.0f", v1 * 100.0, v2);
    case Form::None: break;
    }
    return {};
}

// Tells whether a row's condition holds; the caller has already matched the type. A V2 between the
// two thresholds meets neither V2 condition and is left to the type's Always row.
bool Applies(const Rule& r, uint8_t sub, float v1, float v2) {
    switch (r.when) {
    case When::Sub: return sub == r.sub;
    case When::V1Positive: return v1 > 0;
    case When::V2Positive: return v2 > 1e-9;
    case When::V2Negative: return v2 < -1e-9;
    case When::Always: return true;
    }
    return false;
}

WarnReading LimitReading(const QuoteAnswer& a, size_t at, uint8_t sub, int decimals) {
    // These defaults stand when the state has no row: no description, no finer type and the
    // neutral colour. The value text does not depend on the state.
    WarnReading r{"", std::nullopt, "Level", ValueText(Form::Limit, a, at, decimals)};
    const uint8_t state = a.U8(at + 16);
    for (const LimitState& s : kLimitStates) {
        if (s.state != state) continue;
        // A sub-kind above 1 would index past the two-element arrays, so it only sets finer type
        // -1. State 4 with sub-kind 1, by contrast, gives finer type 33, "封跌大减" and "Up".
        if (sub > 1) {
            r.finerType = -1;
        } else {
            r.finerType = s.finer[sub];
            r.description = kCatalogue[s.finer[sub]];
            r.color = s.color[sub];
        }
    }
    return r;
}

}  // namespace

std::span<const char* const> WarnCatalogue() { return kCatalogue; }

WarnReading ReadWarning(const QuoteAnswer& a, size_t at, int decimals) {
    const int16_t type = a.I16(at + 9);
    const uint8_t sub = a.U8(at + 15);
    // Must come before the table search: kRules has no row for type 20, so such a record would
    // otherwise read as unknown.
    if (type == 20) return LimitReading(a, at, sub, decimals);
    const float v1 = a.F32(at + 16), v2 = a.F32(at + 20);
    for (const Rule& rule : kRules) {
        if (rule.type != type || !Applies(rule, sub, v1, v2)) continue;
        WarnReading r{rule.traditional ? QorUtil::F(rule.text) : std::string(rule.text), std::nullopt, rule.color,
                      ValueText(rule.form, a, at, decimals)};
        // A finer type of -1 is passed on as a value; only kNoFinerType leaves the field empty.
        if (rule.finer != kNoFinerType) r.finerType = rule.finer;
        return r;
    }
    // Reached only for a type that has no row at all.
    return {"", std::nullopt, "Level", ""};
}

}  // namespace quote_pairs
