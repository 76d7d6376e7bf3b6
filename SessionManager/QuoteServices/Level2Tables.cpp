// The level-2 adapter's tables: the price-decimals classes and the sources of the masked quote's
// values refreshed by a push.
#include "SessionManager/QuoteServices/Level2Records.h"

#include "SessionManager/QuoteServices/QuoteRecords.h"

namespace qor::mobile::l2 {

namespace {
using R = PriceDecimalsRow::Rule;
using F = CombPushSource::From;
// A row's markets are a bit mask, bit 0 for market 0 and bit 1 for market 1, so kSZ | kSH is 3 and
// covers both.
constexpr uint8_t kAny = 0xFF, kSZ = 1, kSH = 2;
namespace ph = hqrec::pushhq;
namespace hi = hqrec::hqinfo;
}  // namespace

// Row order decides, since the first match wins: an index code gets 2 even when a prefix row below
// also fits it. A market 1 code such as 510050, when it is no index, falls through to the "5" row
// and gets 3.
const std::array<PriceDecimalsRow, 14> PriceDecimalsTable = {{
    {kAny, R::NoCode, "", 0, 0},
    {kSZ | kSH, R::Index, "", 0, 2},
    {kSH, R::PrefixAtMost, "9", 998999, 3},
    {kSH, R::Prefix, "201", 0, 3},
    {kSH, R::Prefix, "202", 0, 3},
    {kSZ, R::Prefix, "131", 0, 3},
    {kAny, R::Prefix, "42", 0, 3},
    {kAny, R::Prefix, "15", 0, 3},
    {kAny, R::Prefix, "16", 0, 3},
    {kAny, R::Prefix, "17", 0, 3},
    {kAny, R::Prefix, "18", 0, 3},
    {kAny, R::Prefix, "5", 0, 3},
    {kAny, R::Prefix, "03", 0, 3},
    {kAny, R::Prefix, "08", 0, 3},
}};

// Each offset counts from the start of the record that `from` names and must fit in one byte. Bits
// without a row, such as 1, have no source here.
const std::array<CombPushSource, 12> CombPushTable = {{
    {0, F::Push, ph::kClose},
    {2, F::Push, ph::kClose + 8},  // Max
    {3, F::Push, ph::kClose + 12}, // Min
    {4, F::Push, ph::kNow},
    {5, F::Push, ph::kVolume},
    {6, F::HQInfo, hi::kLB},
    {7, F::Push, ph::kAmount},
    {8, F::HQInfo, hi::kInside},
    {9, F::HQInfo, hi::kOutside},
    {20, F::Push, ph::kHQTime},
    {27, F::HQInfo, hi::kHSL},
    {29, F::ExtInfo, hqrec::extinfo::kHYZF},
}};

}  // namespace qor::mobile::l2
