/*
 * One table serves both directions of the column masks. MaskOf turns requested names into the bits
 * of one mask, and ColumnsOf turns the two masks of an answer back into the columns whose values
 * it carries. Both walk the table from the top, so its row order is also the value order that
 * ColumnsOf reports.
 */
#include "SessionManager/SessionMgrBridge/Families/QuoteColumns.h"

#include <cstring>

namespace quote_pairs {

namespace {

// Shorthand for the `real` member of the rows below.
constexpr bool F = true, I = false;

// Moving a row changes which value a reader assigns to which column. WFSY shares bit 14 with LEAD
// and is marked alias, so that bit still brings a single value, named LEAD. HYZF is requested
// under one name and answered as HYZAF.
constexpr Column kColumns[] = {
    {1, 0, "CLOSE", "CLOSE", F, false},
    {1, 1, "OPEN", "OPEN", F, false},
    {1, 2, "MAX", "MAX", F, false},
    {1, 3, "MIN", "MIN", F, false},
    {1, 4, "NOW", "NOW", F, false},
    {1, 5, "VOL", "VOL", I, false},
    {1, 6, "LB", "LB", F, false},
    {1, 7, "AMOUNT", "AMOUNT", F, false},
    {1, 8, "INSIDE", "INSIDE", F, false},
    {1, 9, "OUTSIDE", "OUTSIDE", F, false},
    {1, 10, "ZGB", "ZGB", F, false},
    {1, 11, "ACTIVECAPITAL", "ACTIVECAPITAL", F, false},
    {1, 12, "MGSY", "MGSY", F, false},
    {1, 13, "MGJZC", "MGJZC", F, false},
    {1, 14, "LEAD", "LEAD", F, false},
    {1, 14, "WFSY", "LEAD", F, true},
    {1, 15, "ZSZ", "ZSZ", F, false},
    {1, 16, "SYL", "SYL", F, false},
    {1, 17, "BUYP1", "BUYP1", F, false},
    {1, 18, "SELLP1", "SELLP1", F, false},
    {1, 19, "HqDate", "HqDate", I, false},
    {1, 20, "HqTime", "HqTime", I, false},
    {1, 21, "PreVolInStock", "PreVolInStock", I, false},
    {1, 22, "VolInStock", "VolInStock", I, false},
    {1, 23, "ClearPrice", "ClearPrice", F, false},
    {1, 24, "BUYV1", "BUYV1", I, false},
    {1, 25, "SELLV1", "SELLV1", I, false},
    {1, 26, "NOWVOL", "NOWVOL", I, false},
    {1, 27, "HSL", "HSL", F, false},
    {1, 28, "BELONGHY", "BELONGHY", I, false},
    {1, 29, "HYZF", "HYZAF", F, false},
    {1, 30, "FLAG", "FLAG", I, false},
    {1, 31, "XSFLAG", "XSFLAG", I, false},
    {2, 0, "ZTPRICE", "ZTPRICE", F, false},
    {2, 1, "DTPRICE", "DTPRICE", F, false},
    {2, 2, "DELAYMIN", "DELAYMIN", I, false},
    {2, 3, "PREVOL", "PREVOL", I, false},
    {2, 4, "YIELD", "YIELD", F, false},
    {2, 5, "ZANGSU", "ZANGSU", F, false},
    {2, 8, "INOUT", "INOUT", F, false},
    {2, 11, "SPECTYPE", "SPECTYPE", I, false},
    {2, 24, "INOUTHB", "INOUTHB", F, false},
    {2, 25, "WTB", "WTB", F, false},
    {2, 27, "20ZF", "20ZF", F, false},
    {2, 28, "THISYEARZF", "THISYEARZF", F, false},
    {2, 30, "ZTSTATUS1", "ZTSTATUS1", I, false},
    {2, 31, "ZTSTATUS2", "ZTSTATUS2", I, false},
};

}  // namespace

std::span<const Column> Columns() { return kColumns; }

// Asking for CLOSE, VOL and WFSY in mask 1 gives bits 0, 5 and 14, that is 0x4021. Repeated names
// set the same bit again, and list items that are not strings are skipped.
uint32_t MaskOf(const ns::Array* names, uint8_t mask) {
    uint32_t bits = 0;
    if (!names) return 0;
    for (size_t i = 0; i < names->count(); ++i) {
        const ns::Value item = names->objectAtIndex(i);
        const std::string* name = item.stringPtr();
        if (!name) continue;
        for (const Column& c : kColumns)
            if (c.mask == mask && *name == c.request) {
                bits |= 1u << c.bit;
                break;
            }
    }
    return bits;
}

// Masks 0x4021 and 0 give CLOSE, VOL and LEAD. The pointers refer to the static table, so they
// stay valid after the call.
std::vector<const Column*> ColumnsOf(uint32_t mask1, uint32_t mask2) {
    std::vector<const Column*> present;
    for (const Column& c : kColumns)
        if (!c.alias && ((c.mask == 1 ? mask1 : mask2) >> c.bit & 1u)) present.push_back(&c);
    return present;
}

}  // namespace quote_pairs
