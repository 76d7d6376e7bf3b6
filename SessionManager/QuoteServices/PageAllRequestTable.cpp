// The PageAll request's fields by page type. Byte 31 (the level count) depends on the server type
// and is written by the service itself.
#include "SessionManager/QuoteServices/CPageReqPartitionSvc.h"

namespace qor::mobile {

namespace {
using K = PageAllRequestField::Kind;
// Each page type is one bit, so one row can serve several: kQuote | kMinute is 3 and kAll is 7.
constexpr uint8_t kQuote = 1, kMinute = 2, kKLine = 4, kAll = kQuote | kMinute | kKLine;
}  // namespace

// The columns are offset, width, page mask, kind, member name and number. Offsets rise and fields
// must not overlap: the one at 99 is two bytes wide, so the next starts at 101. Fixed rows name no
// member because the number is their value. Among the member rows only tick_want and fxt_wantnum
// carry a nonzero number.
const std::array<PageAllRequestField, 21> PageAllRequestTable = {{
    {26, 1, kAll, K::Fixed, nullptr, 1},
    {27, 1, kAll, K::Fixed, nullptr, 1},
    {29, 1, kAll, K::Fixed, nullptr, 1},
    {30, 1, kAll, K::Fixed, nullptr, 1},
    {32, 1, kAll, K::Fixed, nullptr, 1},
    {33, 1, kQuote, K::Fixed, nullptr, 1},
    {34, 1, kQuote, K::IsOne, "has_auction", 0},
    {35, 1, kQuote, K::Fixed, nullptr, 1},
    {36, 1, kKLine, K::Fixed, nullptr, 1},
    {37, 1, kMinute, K::Fixed, nullptr, 1},
    {89, 1, kQuote | kMinute, K::IsOne, "zst_gzhgtime", 0},
    {90, 1, kQuote, K::IsOne, "auction_close", 0},
    {91, 2, kQuote, K::MemberOr, "tick_want", 30},
    {93, 2, kKLine, K::Member, "fxt_linetype", 0},
    {95, 2, kKLine, K::Member, "fxt_mulnum", 0},
    {97, 2, kKLine, K::ZeroIs, "fxt_wantnum", 240},
    {99, 2, kKLine, K::Member, "fxt_TQFlag", 0},
    {101, 1, kKLine, K::Member, "fxt_floatvolume", 0},
    {102, 1, kKLine, K::Member, "fxt_bVolTQ", 0},
    {103, 1, kKLine, K::Member, "fxt_has_ltgb", 0},
    {104, 2, kMinute, K::Member, "zst5_recentnum", 0},
}};

}  // namespace qor::mobile
