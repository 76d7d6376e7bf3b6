// The fixed tables of the PageAll answer: its twelve sections and the values of the masked quote
// (4651) cut from it, in the order the answer carries them.
#include "SessionManager/QuoteServices/PageAllSplit.h"

namespace qor::mobile {

const std::array<PageAllSection, 12> PageAllSectionTable = {{
    {88, 1},    // 0 HQInfo
    {92, 1},    // 1 ExtInfo
    {96, 1},    // 2 StatInfo
    {100, 1},   // 3 CwInfo
    {104, 1},   // 4 Ext2Info
    {108, 20},  // 5 BspInfo levels
    {112, 1},   // 6 the whole 4668 answer
    {116, 18},  // 7 ZSTPoint items
    {120, 16},  // 8 the items of the 4669 answer
    {124, 18},  // 9 TickItem items
    {128, 36},  // 10 FXTBar items
    {132, 14},  // 11 the items of the 4670 answer
}};

namespace {
using S = DynSource;
constexpr DynKind W = DynKind::Word;
}  // namespace

const std::array<DynQuoteValue, 62> DynQuote4651Table = {{
    // first mask
    {1, 0, S::S0, 12, W},  {1, 1, S::S0, 16, W},  {1, 2, S::S0, 20, W},  {1, 3, S::S0, 24, W},
    {1, 4, S::S0, 28, W},  {1, 5, S::S0, 36, W},  {1, 6, S::S0, 86, W},  {1, 7, S::S0, 40, W},
    {1, 8, S::S0, 44, W},  {1, 9, S::S0, 48, W},  {1, 10, S::S3, 4, W},  {1, 11, S::S3, 0, W},
    {1, 12, S::S1, 16, W}, {1, 13, S::S1, 20, W}, {1, 14, S::S0, 32, W}, {1, 15, S::S1, 28, W},
    {1, 16, S::S1, 32, W}, {1, 17, S::S5, 0, W},  {1, 18, S::S5, 10, W}, {1, 19, S::S0, 0, W},
    {1, 20, S::S0, 4, W},  {1, 21, S::S0, 70, W}, {1, 22, S::S0, 74, W}, {1, 23, S::S0, 78, W},
    {1, 24, S::S5, 4, W},  {1, 25, S::S5, 14, W}, {1, 26, S::S4, 24, W}, {1, 27, S::S0, 90, W},
    {1, 28, S::S1, 38, W}, {1, 29, S::S1, 42, W}, {1, 30, S::S4, 32, W}, {1, 31, S::Head, 68, DynKind::SignedByte},
    // second mask
    {2, 0, S::S1, 0, W},   {2, 1, S::S1, 4, W},   {2, 2, S::Head, 81, DynKind::SignedByte},
    {2, 3, S::S1, 46, W},  {2, 4, S::S0, 58, W},  {2, 5, S::S4, 28, W},  {2, 6, S::S0, 94, W},
    {2, 7, S::S0, 66, W},  {2, 8, S::S4, 48, W},  {2, 9, S::S3, 110, W}, {2, 10, S::S3, 70, W},
    {2, 11, S::S4, 36, W}, {2, 12, S::S4, 40, W}, {2, 13, S::S1, 67, W}, {2, 14, S::S0, 98, W},
    {2, 15, S::S0, 102, W}, {2, 16, S::S4, 72, W}, {2, 17, S::S4, 76, W}, {2, 18, S::S4, 88, W},
    {2, 19, S::S4, 92, W}, {2, 20, S::S4, 96, W}, {2, 21, S::S4, 80, W}, {2, 22, S::S4, 84, W},
    {2, 23, S::S4, 68, W}, {2, 24, S::S4, 52, W}, {2, 25, S::S4, 56, W},
    {2, 26, S::Head, 86, DynKind::UnsignedByte},
    {2, 27, S::S4, 60, W}, {2, 28, S::S4, 64, W}, {2, 29, S::S4, 44, W},
}};

}  // namespace qor::mobile
