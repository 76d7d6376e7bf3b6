// The breed classifier's fixed tables.
#include "SessionManager/QuoteServices/BreedClassifier.h"

namespace qor::mobile {

namespace {

// Markets that GetBreedType settles in its switch (-1, 0, 1, 28 to 30, 37, 44, 47 and 60) have no
// row, because one would not be reached. The first match wins, so a market belongs here once and
// the order of rows is free.
constexpr MarketBreed kBreedByMarket[] = {
    {-2, "HKGG"},     {22, "HKGG"},     {31, "HKGG"},    {43, "HKGG"},     {48, "HKGG"},    {49, "HKGG"},
    {4, "QQGG"},      {5, "QQGG"},      {6, "QQGG"},     {7, "QQGG"},      {8, "QQGG"},     {9, "QQGG"},
    {10, "FEGG"},     {11, "FEGG"},     {101, "FEGG"},   {12, "FOREZS"},   {13, "OTHERQH"}, {14, "OTHERQH"},
    {15, "OTHERQH"},  {16, "OTHERQH"},  {17, "OTHERQH"}, {18, "OTHERQH"},  {19, "OTHERQH"}, {20, "OTHERQH"},
    {39, "OTHERQH"},  {50, "OTHERQH"},  {76, "OTHERQH"}, {27, "HKZS"},     {32, "HKQZ"},    {33, "FUND"},
    {34, "BFUND"},    {38, "HGZB"},     {40, "SIMPLEMG"}, {41, "SIMPLEMG"}, {42, "QHZS"},   {46, "SIMPLEQH"},
    {56, "SMFUND"},   {57, "QSFUND"},   {58, "QSBFUND"}, {62, "SIMPLE"},   {69, "SIMPLE"},  {102, "SIMPLE"},
    {70, "BKZS"},     {71, "GGT"},      {73, "DEGG"},    {74, "MGGG"},
};

// GetBigMarketType returns 0 above market 102 before it searches, so a row for a higher market
// also needs that bound raised.
constexpr MarketType kBigMarketTypes[] = {
    {0, 1},   {1, 1},   {4, 12},  {5, 12},  {6, 12},  {7, 12},  {8, 12},  {9, 12},  {10, 4},  {11, 4},
    {12, 5},  {13, 3},  {14, 3},  {15, 3},  {16, 3},  {17, 3},  {18, 3},  {19, 3},  {20, 3},  {22, 2},
    {27, 5},  {28, 3},  {29, 3},  {30, 3},  {31, 2},  {32, 2},  {33, 8},  {34, 9},  {37, 11}, {38, 10},
    {39, 3},  {40, 11}, {41, 11}, {42, 3},  {43, 2},  {44, 1},  {46, 11}, {47, 3},  {48, 2},  {49, 2},
    {50, 3},  {56, 8},  {57, 8},  {58, 9},  {60, 3},  {62, 5},  {70, 5},  {71, 2},  {73, 14}, {74, 13},
    {75, 14}, {76, 3},  {101, 4}, {102, 5},
};

// No bound guards this search, so a new row takes effect by itself.
constexpr MarketText kMarketAbbrevs[] = {
    {4, "OZ"},  {5, "OD"},  {6, "OS"},  {7, "OJ"},  {8, "QQ"},  {9, "SQ"},   {10, "FE"},  {11, "FX"}, {12, "WI"},
    {13, "GO"}, {14, "LM"}, {15, "IP"}, {16, "CO"}, {17, "NY"}, {18, "CB"},  {19, "TO"},  {20, "NB"}, {22, "KB"},
    {27, "FH"}, {28, "QZ"}, {29, "QD"}, {30, "QS"}, {31, "KH"}, {32, "KR"},  {33, "FU"},  {34, "FB"}, {37, "FW"},
    {38, "HG"}, {39, "ML"}, {40, "CH"}, {41, "MG"}, {42, "TI"}, {43, "HB"},  {44, "SB"},  {46, "SG"}, {47, "CZ"},
    {48, "KG"}, {49, "KT"}, {50, "BH"}, {55, "HJ"}, {56, "TA"}, {57, "TB"},  {58, "TC"},  {60, "MA"}, {62, "ZZ"},
    {70, "UZ"}, {71, "GH"}, {73, "DE"}, {74, "US"}, {75, "UK"}, {76, "QL"}, {101, "FR"}, {102, "GZ"},
};

// The two blank rows fill up the array of eight and can take further aliases, each text at most 31
// characters plus its zero. An alias is not looked up again, so a chain of two rows would stop
// after the first.
constexpr BreedTypeMap kDefaultMap = {{
    {"GGT", "HKGG"},
    {"KZZ", "ABOTHER"},
    {"ZQOTHER", "ABOTHER"},
    {"AGG", "ABGG"},
    {"BGG", "ABGG"},
    {"CYB", "ABGG"},
    {"", ""},
    {"", ""},
}};

}  // namespace

std::span<const MarketBreed> BreedByMarketTable() { return kBreedByMarket; }
std::span<const MarketType> BigMarketTypeTable() { return kBigMarketTypes; }
std::span<const MarketText> MarketAbbrevTable() { return kMarketAbbrevs; }
// Callers copy this table before changing anything, so switching aliases off leaves the defaults
// intact for the next load.
const BreedTypeMap& DefaultBreedTypeMap() { return kDefaultMap; }

}  // namespace qor::mobile
