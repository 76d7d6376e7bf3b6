/*
 * Turns one quote field of a row into the text and colour that a grid cell shows. The column
 * tables hold just a pointer to a SinHqInfo field and the rules for it, and cellText applies those
 * rules in a fixed order: first whether the value counts as missing, then its colour, then its
 * format. The formatting functions keep no state and can be called on their own. A colour is
 * handed back as a pointer to a tagEMBCLRCFG member, so the caller picks the colour table it is
 * read from.
 */
#include "Classes/Quote/Lists/GridCellTexts.h"

#include <cstdio>

namespace gridcell {

namespace {

// The widest float, 39 digits with a sign and three decimals, takes 44 characters, so 64 hold any
// format used here.
std::string printf1(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

constexpr ColorEntry kName = &tagEMBCLRCFG::Grid_CodeName_Color;
constexpr ColorEntry kLevel = &tagEMBCLRCFG::Grid_Level_Color;
constexpr ColorEntry kVolume = &tagEMBCLRCFG::Grid_Volume_Color;
constexpr ColorEntry kOther = &tagEMBCLRCFG::Grid_Other_Color;
constexpr ColorEntry kUp = &tagEMBCLRCFG::Grid_Up_Color;
constexpr ColorEntry kDown = &tagEMBCLRCFG::Grid_Down_Color;
constexpr ColorEntry kNoData = &tagEMBCLRCFG::Grid_NoData_Color;

// Equal values, and a NaN, fail both tests and take the level colour.
ColorEntry compare(float v, float against) { return v > against ? kUp : v < against ? kDown : kLevel; }

}  // namespace

std::string price(float v, int32_t dataPre) {
    switch (dataPre) {
        case 0: return printf1("%.0f", v);
        case 1: return printf1("%.1f", v);
        case 2: return printf1("%.2f", v);
        default: return printf1("%.3f", v);
    }
}

std::string percent(float v) { return printf1("%.2f", v) + "%"; }

// 100000 itself still prints in full, while 123456 becomes 12.3万.
std::string hands(float v) { return v > 100000 ? printf1("%.1f", v / 10000.0) + "万" : printf1("%.0f", v); }

// 250000000 gives 2.50亿 and 50000 gives 5.0万. Small amounts have no plain form, so 0 reads 0.0万.
std::string amount(float v) {
    return v > 100000000 ? printf1("%.2f", v / 100000000.0) + "亿" : printf1("%.1f", v / 10000.0) + "万";
}

// The value already counts in 万, so a division by 10,000 gives 亿, with fewer decimals as it grows:
// 12345 reads 1.23亿, 123456 reads 12.3亿, 1234567 reads 123亿, and 5000 stays 5000万.
std::string capital(float v) {
    // A value exactly on a boundary takes the lower bracket's form.
    if (v > 1000000) return printf1("%.0f", v / 10000.0) + "亿";
    if (v > 100000) return printf1("%.1f", v / 10000.0) + "亿";
    if (v > 10000) return printf1("%.2f", v / 10000.0) + "亿";
    if (v > 0.001f) return printf1("%.0f", v) + "万";
    return kAbsent;
}

// The order matches the titles in HQDetailView::kColumns, so a column moved in one table must move
// in the other.
const std::array<Column, 20> kQuoteListColumns{{
    {nullptr, Format::Name, Paint::Fixed, kName, Missing::Never},                             // 证券名称
    {&SinHqInfo::zaf, Format::Percent, Paint::Sign, kLevel, Missing::Never},                  // 涨幅
    {&SinHqInfo::nowP, Format::Price, Paint::AgainstClose, kLevel, Missing::NoPrice},         // 现价
    {&SinHqInfo::zad, Format::Price, Paint::Sign, kLevel, Missing::Never},                    // 涨跌
    {&SinHqInfo::closeP, Format::Price, Paint::Fixed, kLevel, Missing::Never},                // 昨收
    {&SinHqInfo::volume, Format::Hands, Paint::Fixed, kVolume, Missing::Never},               // 总量
    {&SinHqInfo::liangbi, Format::Ratio, Paint::AgainstOne, kLevel, Missing::Index},          // 量比
    {&SinHqInfo::exchange, Format::Percent, Paint::Fixed, kLevel, Missing::IndexOrNoFloat},   // 换手
    {&SinHqInfo::openP, Format::Price, Paint::AgainstClose, kLevel, Missing::NoPrice},        // 今开
    {&SinHqInfo::maxP, Format::Price, Paint::AgainstClose, kLevel, Missing::NoPrice},         // 最高
    {&SinHqInfo::minP, Format::Price, Paint::AgainstClose, kLevel, Missing::NoPrice},         // 最低
    {&SinHqInfo::amount, Format::Amount, Paint::Fixed, kVolume, Missing::Never},              // 总金额
    {&SinHqInfo::zef, Format::Percent, Paint::Fixed, kLevel, Missing::NoPrice},               // 振幅
    {&SinHqInfo::J_zgb, Format::Capital, Paint::Fixed, kOther, Missing::NoCapital},           // 总股本
    {&SinHqInfo::ActiveCapital, Format::Capital, Paint::Fixed, kOther, Missing::NoCapital},   // 流通股本
    {&SinHqInfo::J_zsz, Format::Capital, Paint::Fixed, kOther, Missing::NoCapital},           // 总市值
    {&SinHqInfo::J_syl, Format::Earnings, Paint::Fixed, kOther, Missing::Index},              // 市盈(动)
    {&SinHqInfo::inside, Format::Hands, Paint::Fixed, kDown, Missing::NotPositive},           // 内盘
    {&SinHqInfo::outside, Format::Hands, Paint::Fixed, kUp, Missing::NotPositive},            // 外盘
    {nullptr, Format::Code, Paint::Fixed, kName, Missing::Never},                             // 代码
}};

// Positions are not those of table A past 昨收: 总量 is at index 8 here and at index 5 there, so an
// index is only good for its own table.
const std::array<Column, 12> kSectorColumns{{
    {nullptr, Format::Name, Paint::Fixed, kName, Missing::Never},                       // 板块名称
    {&SinHqInfo::zaf, Format::Percent, Paint::Sign, kLevel, Missing::Never},            // 涨幅
    {&SinHqInfo::nowP, Format::Price, Paint::AgainstClose, kLevel, Missing::NoPrice},   // 现价
    {&SinHqInfo::zad, Format::Price, Paint::Sign, kLevel, Missing::Never},              // 涨跌
    {&SinHqInfo::closeP, Format::Price, Paint::Fixed, kLevel, Missing::Never},          // 昨收
    {&SinHqInfo::openP, Format::Price, Paint::AgainstClose, kLevel, Missing::NoPrice},  // 今开
    {&SinHqInfo::maxP, Format::Price, Paint::AgainstClose, kLevel, Missing::NoPrice},   // 最高
    {&SinHqInfo::minP, Format::Price, Paint::AgainstClose, kLevel, Missing::NoPrice},   // 最低
    {&SinHqInfo::volume, Format::Hands, Paint::Fixed, kVolume, Missing::Never},         // 总量
    {&SinHqInfo::zef, Format::Percent, Paint::Fixed, kLevel, Missing::NoPrice},         // 振幅
    {&SinHqInfo::amount, Format::Amount, Paint::Fixed, kVolume, Missing::Never},        // 总金额
    {nullptr, Format::Code, Paint::Fixed, kOther, Missing::Never},                      // 代码
}};

CellText cellText(const Column& column, const SinHqInfo& row) {
    // The name and code have no field. The 0 put in its place goes unused, because those columns
    // are never missing, have a fixed colour and take their text from the row.
    const float v = column.field ? row.*column.field : 0;
    switch (column.missing) {
        case Missing::Never: break;
        case Missing::NoPrice:
            // This tests the row's price, not the cell's own value, so the open, high, low and 振幅
            // turn into dashes together with the price.
            if (row.nowP <= 0.001f) return {kNoValue, kNoData};
            break;
        case Missing::Index:
            if (row.zsflag) return {kNoValue, kNoData};
            break;
        case Missing::IndexOrNoFloat:
            // The index test comes first, so an index row takes the no-data colour even when it
            // has no float capital either.
            if (row.zsflag) return {kNoValue, kNoData};
            if (row.ActiveCapital <= 0) return {kNoValue, kLevel};
            break;
        case Missing::NoCapital:
            // The limit is the one capital() uses. Testing it here as well gives the dash the
            // no-data colour instead of the column's own.
            if (v <= 0.001f) return {kAbsent, kNoData};
            break;
        case Missing::NotPositive:
            if (v <= 0) return {kAbsent, kNoData};
            break;
    }
    ColorEntry colour = column.fixed;
    switch (column.paint) {
        case Paint::Fixed: break;
        case Paint::Sign: colour = compare(v, 0); break;
        // With a close of 10.00, a price of 10.50 takes the up colour and 10.00 the level one.
        case Paint::AgainstClose: colour = compare(v, row.closeP); break;
        case Paint::AgainstOne: colour = compare(v, 1.0f); break;
    }
    switch (column.format) {
        case Format::Name: return {row.gpname.value_or(""), colour};
        case Format::Code: return {row.gpcode.value_or(""), colour};
        case Format::Percent: return {percent(v), colour};
        // The decimals come from the row, so one column can mix 12.34 and 1.234.
        case Format::Price: return {price(v, row.dataPre), colour};
        case Format::Hands: return {hands(v), colour};
        case Format::Amount: return {amount(v), colour};
        case Format::Capital: return {capital(v), colour};
        case Format::Ratio: return {printf1("%.2f", v), colour};
        case Format::Earnings: return {printf1("%.1f", v), colour};
    }
    return {"", colour};
}

}  // namespace gridcell
