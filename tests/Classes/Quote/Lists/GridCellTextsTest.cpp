/*
 * Checks the text and the colour that grid cells show for a quote. The number formatters are
 * tested alone first; then one sample stock goes through cellText() with entries of the column
 * tables, which decide what a position shows. The later tests change a single field of that
 * sample, so a different result can only come from that field.
 */
#include "Classes/Quote/Lists/GridCellTexts.h"

#include <gtest/gtest.h>

namespace {

using gridcell::cellText;
using gridcell::ColorEntry;

TEST(GridCellTexts, NumberFormatsWithTheirUnits) {
    struct Case {
        std::string got, want;
    };
    // Units change only above a limit, not on it. 123456 hands become 12.3万 while 100000 stays as
    // it is, and an amount of exactly 100000000 is still written as 10000.0万.
    for (const Case& c : {
             Case{gridcell::price(10.5f, 2), "10.50"}, Case{gridcell::price(10.5f, 3), "10.500"},
             Case{gridcell::price(10.5f, 1), "10.5"}, Case{gridcell::price(10.5f, 0), "10"},
             Case{gridcell::price(10.5f, 7), "10.500"}, Case{gridcell::percent(-1.234f), "-1.23%"},
             Case{gridcell::hands(123456), "12.3万"}, Case{gridcell::hands(100000), "100000"},
             Case{gridcell::amount(250000000), "2.50亿"}, Case{gridcell::amount(12345678), "1234.6万"},
             Case{gridcell::amount(100000000), "10000.0万"}, Case{gridcell::capital(2500000), "250亿"},
             Case{gridcell::capital(250000), "25.0亿"}, Case{gridcell::capital(25000), "2.50亿"},
             Case{gridcell::capital(2500), "2500万"}, Case{gridcell::capital(0), "-"},
             // A capital exactly on a boundary takes the lower bracket.
             Case{gridcell::capital(1000000), "100.0亿"}, Case{gridcell::capital(100000), "10.00亿"},
             Case{gridcell::capital(10000), "10000万"},
         })
        EXPECT_EQ(c.got, c.want);
}

SinHqInfo stock() {
    SinHqInfo s;
    s.gpcode = "600000";
    s.gpname = "浦发银行";
    s.nowP = 10.5f;
    s.closeP = 10.0f;
    s.openP = 9.9f;
    s.maxP = 10.0f;
    s.minP = 9.8f;
    s.zad = 0.5f;
    s.zaf = 5.0f;
    s.zef = 2.0f;
    s.volume = 123456;
    s.liangbi = 0.8f;
    s.exchange = 1.5f;
    s.amount = 250000000;
    s.J_zgb = 2500000;
    s.ActiveCapital = 250000;
    s.J_zsz = 0;
    s.J_syl = 12.34f;
    s.inside = 0;
    s.outside = 500;
    s.dataPre = 2;
    return s;
}

TEST(GridCellTexts, QuoteListColumnsOfAStock) {
    const SinHqInfo s = stock();
    struct Case {
        size_t column;
        std::string text;
        ColorEntry colour;
    };
    // Prices take their colour from the previous close, not from the current price: the open at
    // 9.90 is down, the high at 10.00 is level.
    for (const Case& c : {
             Case{0, "浦发银行", &tagEMBCLRCFG::Grid_CodeName_Color},
             Case{1, "5.00%", &tagEMBCLRCFG::Grid_Up_Color},
             Case{2, "10.50", &tagEMBCLRCFG::Grid_Up_Color},
             Case{3, "0.50", &tagEMBCLRCFG::Grid_Up_Color},
             Case{4, "10.00", &tagEMBCLRCFG::Grid_Level_Color},
             Case{5, "12.3万", &tagEMBCLRCFG::Grid_Volume_Color},
             Case{6, "0.80", &tagEMBCLRCFG::Grid_Down_Color},
             Case{7, "1.50%", &tagEMBCLRCFG::Grid_Level_Color},
             Case{8, "9.90", &tagEMBCLRCFG::Grid_Down_Color},
             Case{9, "10.00", &tagEMBCLRCFG::Grid_Level_Color},
             Case{10, "9.80", &tagEMBCLRCFG::Grid_Down_Color},
             Case{11, "2.50亿", &tagEMBCLRCFG::Grid_Volume_Color},
             Case{12, "2.00%", &tagEMBCLRCFG::Grid_Level_Color},
             Case{13, "250亿", &tagEMBCLRCFG::Grid_Other_Color},
             Case{14, "25.0亿", &tagEMBCLRCFG::Grid_Other_Color},
             Case{15, "-", &tagEMBCLRCFG::Grid_NoData_Color},
             Case{16, "12.3", &tagEMBCLRCFG::Grid_Other_Color},
             Case{17, "-", &tagEMBCLRCFG::Grid_NoData_Color},
             Case{18, "500", &tagEMBCLRCFG::Grid_Up_Color},
             Case{19, "600000", &tagEMBCLRCFG::Grid_CodeName_Color},
         }) {
        const auto t = cellText(gridcell::kQuoteListColumns[c.column], s);
        EXPECT_EQ(t.text, c.text) << "column " << c.column;
        // A ColorEntry is a pointer to a member of the colour table. The comparison therefore
        // checks which entry was chosen, whatever colours the table holds.
        EXPECT_TRUE(t.colour == c.colour) << "column " << c.column;
    }
}

TEST(GridCellTexts, MissingValuesComeFirst) {
    SinHqInfo noPrice = stock();
    // Without a current price, the open, high and low also turn into dashes, although the sample
    // still has values for them.
    noPrice.nowP = 0;
    for (size_t column : {2u, 8u, 9u, 10u, 12u}) {
        const auto t = cellText(gridcell::kQuoteListColumns[column], noPrice);
        EXPECT_EQ(t.text, "－") << column;
        EXPECT_TRUE(t.colour == &tagEMBCLRCFG::Grid_NoData_Color);
    }
    // Change and percent keep their values without a price.
    EXPECT_EQ(cellText(gridcell::kQuoteListColumns[3], noPrice).text, "0.50");

    SinHqInfo index = stock();
    // The sample's values for these three columns are still set, so it is the index flag alone
    // that blanks them.
    index.zsflag = true;
    for (size_t column : {6u, 7u, 16u}) EXPECT_EQ(cellText(gridcell::kQuoteListColumns[column], index).text, "－");

    SinHqInfo noFloat = stock();
    // The turnover rate itself is still 1.5, yet it is blanked when the floating capital is zero.
    // The dash keeps the column's level colour here and does not take the one for absent data.
    noFloat.ActiveCapital = 0;
    const auto turnover = cellText(gridcell::kQuoteListColumns[7], noFloat);
    EXPECT_EQ(turnover.text, "－");
    EXPECT_TRUE(turnover.colour == &tagEMBCLRCFG::Grid_Level_Color);
}

// The sector table has its own order, so an index means something else than in the quote list:
// volume is 8 here and 5 there, and the code is 11 here and 19 there.
TEST(GridCellTexts, SectorColumnsDrawTheCodeInTheOtherColour) {
    const SinHqInfo s = stock();
    EXPECT_EQ(cellText(gridcell::kSectorColumns[8], s).text, "12.3万");
    EXPECT_EQ(cellText(gridcell::kSectorColumns[10], s).text, "2.50亿");
    const auto code = cellText(gridcell::kSectorColumns[11], s);
    EXPECT_EQ(code.text, "600000");
    EXPECT_TRUE(code.colour == &tagEMBCLRCFG::Grid_Other_Color);
}

}  // namespace
