#pragma once
// The texts and colours of the quote grid's cells. Every column has a fixed meaning by its
// position: table A is the 20-column quote list, table B the 12-column sector list. A column is one
// row of data (field, format, colour rule, missing rule), read by one function.

#include <array>
#include <cstdint>
#include <string>

#include "Classes/Model/Tables/ColorConfig.h"
#include "Classes/Model/QuoteModels.h"

namespace gridcell {

// The full-width dash of a value that has no meaning for the row, and the plain one of a capital or
// volume that is absent.
inline constexpr const char* kNoValue = "－";
inline constexpr const char* kAbsent = "-";

std::string price(float v, int32_t dataPre);   // 2 "%.2f", 3 "%.3f", 1 "%.1f", 0 "%.0f", else "%.3f"
std::string percent(float v);                  // "%.2f%"
std::string hands(float v);                    // above 100,000: "%.1f万" of v / 10,000; else "%.0f"
std::string amount(float v);                   // above 1e8: "%.2f亿"; else "%.1f万" of v / 10,000
std::string capital(float v);                  // in units of 10,000; "-" at 0.001 or less

enum class Format : uint8_t { Name, Code, Percent, Price, Hands, Amount, Capital, Ratio, Earnings };
enum class Paint : uint8_t { Fixed, Sign, AgainstClose, AgainstOne };
enum class Missing : uint8_t {
    Never,
    NoPrice,          // nowP ≤ 0.001: "－"
    Index,            // an index row: "－"
    IndexOrNoFloat,   // an index row: "－"; ActiveCapital ≤ 0: "－" in the level colour
    NoCapital,        // the value ≤ 0.001: "-"
    NotPositive,      // the value ≤ 0: "-"
};

using ColorEntry = _COLORREF tagEMBCLRCFG::*;

struct Column {
    float SinHqInfo::*field;   // null for the name and code columns
    Format format;
    Paint paint;
    ColorEntry fixed;          // the colour of Fixed (and of the name and code)
    Missing missing;
};

struct CellText {
    std::string text;
    ColorEntry colour;
};

extern const std::array<Column, 20> kQuoteListColumns;   // table A (fillData)
extern const std::array<Column, 12> kSectorColumns;      // table B (fillData2)

CellText cellText(const Column& column, const SinHqInfo& row);

}  // namespace gridcell
