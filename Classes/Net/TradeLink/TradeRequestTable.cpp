/*
 * Constant tables turn a request kind into a function number and the format pieces that follow the
 * prefix, and small lookups search them. A sender takes a row from the lookup that fits its own
 * request shape, puts values in for the row's args in marker order, then lets the row's choice,
 * tail or special adjust the request. A kind number means nothing without its table: 17 asks for
 * function 2106 unpaged but 546 paged. The rows are constexpr data with static storage, so a
 * returned pointer stays valid for the whole run, and null means the kind has no row in that
 * table.
 */
#include "Classes/Net/TradeLink/TradeRequestTable.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace trade_table {
namespace {

using A = Arg;
using C = Choice;

// Requests that need nothing from the caller but the kind. Kinds 1 (login) and 183 (the first
// key-exchange step) have their own shapes and are not here.
constexpr UnpagedKind kUnpaged[] = {
    {0, C::Fixed, 0, "FuncID=%i&F110=0&", 0, nullptr, {A::FuncId}},
    {2, C::Fixed, 1122, "FuncID=%i&F110=%i&F361=1&", 0, nullptr, {A::FuncId, A::Broker111F110}},
    {3, C::BankList, 908, "FuncID=%i&F110=0&", 922, "FuncID=%i&F132=-1&F1108=-1&F110=0&", {A::FuncId}},
    {6, C::Funds, 1114, "FuncID=%i&F110=0&", 502, "FuncID=%i&F110=0&", {A::FuncId}},
    {17, C::Fixed, 2106, "FuncID=%i&F110=0&", 0, nullptr, {A::FuncId}},
    {28, C::Fixed, 2118, "FuncID=%i&F113=0&", 0, nullptr, {A::FuncId}},
    {50, C::Fixed, 504, "FuncID=%i&F110=%@&", 0, nullptr, {A::FuncId, A::Wtfs}},
    {73, C::Fixed, 2200, "FuncID=%i&F110=0&", 0, nullptr, {A::FuncId}},
    {95, C::Fixed, 1506, "F123=%@&FuncID=%i&F110=0&", 0, nullptr, {A::Gddm, A::FuncId}},
    {99, C::Fixed, 302, "FuncID=%i&F110=0&", 0, nullptr, {A::FuncId}},
    {100, C::Fixed, 104, "FuncID=%i&F132=2&F113=3&", 0, nullptr, {A::FuncId}},
    {116, C::Fixed, 922, "FuncID=%i&F110=0&", 0, nullptr, {A::FuncId}},
    {148, C::Fixed, 2216, "FuncID=%i&F110=0&", 0, nullptr, {A::FuncId}},
    {151, C::Fixed, 2226, "FuncID=%i&F110=0&", 0, nullptr, {A::FuncId}},
    {160, C::Fixed, 140, "FuncID=%i&F234=6&", 0, nullptr, {A::FuncId}},
    {164, C::Fixed, 1130, "FuncID=%i&", 0, nullptr, {A::FuncId}},
    {165, C::Fixed, 152, "FuncID=%i&F1210=7&F455=%@&", 0, nullptr, {A::FuncId, A::Mobile}},
    {179, C::Fixed, 152, "FuncID=%i&F1210=7", 0, nullptr, {A::FuncId}},
    {182, C::Fixed, 528, "FuncID=%i", 0, nullptr, {A::FuncId}},
    {186, C::Fixed, 160, "FuncID=%i&F113=2&", 0, nullptr, {A::FuncId}},
    {188, C::Fixed, 322, "FuncID=%i&F736=3&", 0, nullptr, {A::FuncId}},
    {189, C::Fixed, 140, "FuncID=%i&F234=9&F113=12", 0, nullptr, {A::FuncId}},
    {195, C::Fixed, 342, "FuncID=%i&F234=9&F113=12", 0, nullptr, {A::FuncId}},
};

// The letters give the order of writing: TDP puts the two dates before the paging fields, TPD
// after them. Kind 84 is the only row that uses TPD.
constexpr Tail TN = Tail::None, TP = Tail::Paging, TDP = Tail::DatesPaging, TPD = Tail::PagingDates;
using S = Special;
// Names no F110, so the field appears only when a row's channel flag adds it: kind 96 sets the
// flag, kind 97 does not.
constexpr const char* kFunc = "FuncID=%i&";
// Differs from kFunc only in the spelling of the key. The key goes out exactly as written, so
// folding the two into one would change the bytes sent for every row that uses this one.
constexpr const char* kFUNC = "FUNCID=%i&";
// F110 is already fixed at 0 here, so the rows built on this format leave the channel flag, which
// would write F110 from the session, unset.
constexpr const char* kFunc1207 = "FuncID=%i&F1207=0&F110=0&";

// Args must stand in the order of the format's markers, because values are matched by position and
// not by key. Kind 84 at broker 111 becomes "FUNCID=2160&F125=8&F123=...&"; swapping its last two
// args would put the shareholder code under F125. Unfilled arg places are zero, which is
// Arg::None, and a format can hold at most three markers. The rows are not sorted and need not be,
// but a kind must appear once, since the search stops at the first match.
constexpr PagedKind kPaged[] = {
    {2, 1122, "FuncID=%i&F110=0&F361=1&", {A::FuncId}, false, TN, S::None},
    {6, 1114, kFunc, {A::FuncId}, true, TP, S::None},
    {7, 506, kFunc1207, {A::FuncId}, false, TP, S::None},
    {10, 504, "FuncID=%i&F123=%@&F110=0&", {A::FuncId, A::Gddm}, false, TP, S::None},
    {103, 504, "FuncID=%i&F123=%@&F110=0&", {A::FuncId, A::Gddm}, false, TP, S::None},
    {11, 510, kFunc1207, {A::FuncId}, false, TP, S::None},
    {32, 510, kFunc1207, {A::FuncId}, false, TP, S::None},
    {12, 508, kFunc1207, {A::FuncId}, false, TP, S::None},
    {15, 512, kFunc1207, {A::FuncId}, false, TDP, S::BankTransfers},
    {57, 522, kFunc1207, {A::FuncId}, false, TDP, S::None},
    {58, 524, "FuncID=%i&F1207=0&F110=0&F123=%@&", {A::FuncId, A::Gddm}, false, TDP, S::None},
    {59, 510, kFunc1207, {A::FuncId}, false, TDP, S::HongKongFunds},
    {60, 514, "FuncID=%i&F1207=0&F110=0&F132=%i&", {A::FuncId, A::Nbz}, false, TDP, S::None},
    {61, 1116, kFunc1207, {A::FuncId}, false, TDP, S::None},
    {96, 504, kFunc, {A::FuncId}, true, TP, S::None},
    {97, 570, kFunc, {A::FuncId}, false, TP, S::None},
    {105, 152, "FuncID=%i&F1207=0&F110=0&F1210=3&", {A::FuncId}, false, TP, S::None},
    {106, 164, "FuncID=%i&F1207=0&F110=0&F1210=3&", {A::FuncId}, false, TDP, S::None},
    {115, 1224, "FuncID=%i&F132=%i&", {A::FuncId, A::Broker16F132}, false, TDP, S::None},
    {123, 140, "FuncID=%i&F110=0&F113=%i&", {A::FuncId, A::TotleLine}, false, TN, S::None},
    {127, 518, kFunc1207, {A::FuncId}, false, TDP, S::None},
    {128, 516, kFunc1207, {A::FuncId}, false, TDP, S::None},
    {138, 138, "FuncID=%i&F234=0&", {A::FuncId}, true, TN, S::StandardPrefix},
    {140, 1140, kFunc1207, {A::FuncId}, false, TP, S::None},
    {157, 944, "FuncID=%i&F132=%i&", {A::FuncId, A::Broker16F132}, false, TDP, S::None},
    {161, 2216, "FuncID=%i&F110=0&", {A::FuncId}, true, TP, S::None},
    {187, 1340, kFunc1207, {A::FuncId}, false, TDP, S::None},
    {194, 526, kFunc1207, {A::FuncId}, false, TDP, S::None},
    {203, 1458, kFunc, {A::FuncId}, true, TP, S::None},
    {17, 546, kFUNC, {A::FuncId}, true, TP, S::None},
    {18, 534, kFUNC, {A::FuncId}, true, TDP, S::None},
    {19, 542, kFUNC, {A::FuncId}, true, TP, S::None},
    {20, 540, kFUNC, {A::FuncId}, true, TP, S::None},
    {21, 544, kFUNC, {A::FuncId}, true, TP, S::None},
    {23, 536, kFUNC, {A::FuncId}, true, TP, S::None},
    {27, 532, kFUNC, {A::FuncId}, true, TP, S::Broker111Func530},
    {33, 1104, kFUNC, {A::FuncId}, true, TDP, S::None},
    {34, 1110, kFUNC, {A::FuncId}, true, TDP, S::None},
    {35, 1132, kFUNC, {A::FuncId}, true, TDP, S::None},
    {36, 1118, kFUNC, {A::FuncId}, true, TDP, S::None},
    {37, 1156, kFUNC, {A::FuncId}, true, TDP, S::None},
    {38, 1116, kFUNC, {A::FuncId}, true, TDP, S::None},
    {70, 542, kFUNC, {A::FuncId}, true, TP, S::None},
    {71, 2210, kFUNC, {A::FuncId}, true, TP, S::None},
    {72, 2208, kFUNC, {A::FuncId}, true, TP, S::Broker50F113},
    {73, 2200, kFUNC, {A::FuncId}, true, TP, S::None},
    {74, 2202, kFUNC, {A::FuncId}, true, TDP, S::None},
    {75, 2204, kFUNC, {A::FuncId}, true, TDP, S::None},
    {76, 2206, kFUNC, {A::FuncId}, true, TP, S::None},
    {84, 2160, "FUNCID=%i&F125=%i&F123=%@&", {A::FuncId, A::Broker111Type8, A::Gddm}, true, TPD, S::None},
    {85, 2212, kFUNC, {A::FuncId}, true, TP, S::None},
    {86, 2144, "FUNCID=%i&F234=0&", {A::FuncId}, true, TP, S::None},
    {87, 532, kFUNC, {A::FuncId}, true, TDP, S::Broker111Or114Func},
    {156, 532, kFUNC, {A::FuncId}, true, TDP, S::Broker111Or114Func},
    {90, 538, kFUNC, {A::FuncId}, true, TDP, S::None},
    {91, 2164, kFUNC, {A::FuncId}, true, TP, S::None},
    {92, 2162, kFUNC, {A::FuncId}, true, TDP, S::None},
    {141, 2166, kFUNC, {A::FuncId}, true, TP, S::None},
    {143, 160, "FUNCID=%i&F113=0&", {A::FuncId}, true, TP, S::None},
    {144, 158, "FUNCID=%i&F234=0&", {A::FuncId}, true, TP, S::None},
    {145, 160, "FUNCID=%i&F113=-1&", {A::FuncId}, true, TP, S::None},
    {153, 2228, kFUNC, {A::FuncId}, true, TP, S::None},
    {207, 2214, kFUNC, {A::FuncId}, true, TP, S::None},
};

// The function number is 16 bits wide here, unlike the other tables, so a number above 32767 would
// need a wider field.
struct MarginKind {
    int16_t kind;
    int16_t funcId;
};

// Kinds missing from the run, such as 8157, get function 0 from marginFunction. The rows for 8122
// and 8149 hold only the default numbers, 624 and 604, which marginFunction replaces for certain
// brokers.
constexpr MarginKind kMargin[] = {
    {8120, 502},  {8121, 504},  {8122, 624},  {8124, 628},  {8128, 636},  {8129, 638},  {8144, 600},
    {8145, 602},  {8146, 606},  {8147, 610},  {8148, 3204}, {8149, 604},  {8150, 3242}, {8151, 508},
    {8152, 510},  {8153, 522},  {8154, 514},  {8155, 570},  {8156, 574},  {8158, 626},  {8159, 3258},
    {8160, 3256}, {8161, 3218}, {8180, 524},  {8181, 516},  {8182, 620},  {8183, 3210}, {8184, 640},
    {8185, 642},  {8186, 3274}, {8187, 3276}, {8188, 3286}, {8189, 3278}, {8190, 3220}, {8191, 3260},
    {8192, 630},  {8193, 632},
};

// Each of these kinds also has a row in kMargin. A new margin kind with a date range needs an
// entry in both, because neither lookup consults the other table.
constexpr int16_t kMarginDated[] = {8128, 8129, 8153, 8154, 8158, 8180, 8181, 8188};

// Four kinds share function 170 and differ only in the sub-type: 191 is sent with 12 and 208 with
// 13. A wrong sub-type would therefore ask for another notice without any lookup failing.
constexpr SmallKind kFundQueries[] = {
    {146, 2218, 0}, {190, 170, 22}, {191, 170, 12}, {192, 170, 21}, {208, 170, 13},
};

// Kinds and function numbers are separate ranges that overlap: kind 143 asks for function 162,
// while kind 162 asks for 2218. Kind 143 also has a paged row, with function 160.
constexpr SmallKind kCodeQueries[] = {
    {129, 1158, 0}, {143, 162, 0}, {162, 2218, 0},
};

// Taking the array by reference lets the compiler deduce its length, so a row added to either
// small table is searched without a count to update.
template <size_t N>
const SmallKind* findSmall(const SmallKind (&table)[N], int16_t kind) {
    for (const SmallKind& row : table) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

}  // namespace

const SmallKind* findFundQuery(int16_t kind) { return findSmall(kFundQueries, kind); }
const SmallKind* findCodeQuery(int16_t kind) { return findSmall(kCodeQueries, kind); }

std::span<const UnpagedKind> unpagedKinds() { return kUnpaged; }

// Kind 0 is a real row, so a miss has to be told by null and not by the kind's value. Kinds 1 and
// 183 give null, and the sender must deal with them before it asks.
const UnpagedKind* findUnpaged(int16_t kind) {
    for (const UnpagedKind& row : kUnpaged) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

std::span<const PagedKind> pagedKinds() { return kPaged; }

// Margin kinds such as 8150 give null here; their function number comes from marginFunction.
const PagedKind* findPaged(int16_t kind) {
    for (const PagedKind& row : kPaged) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

// The broker exceptions come before the table scan, which would otherwise return the default
// first. Kind 8122 at broker 50 gives 644 for collateral type 0 and 624 for any other type; kind
// 8149 gives 502 at broker 111 and 604 elsewhere.
int32_t marginFunction(int32_t kind, int32_t broker, int32_t collateralType) {
    if (kind == 8122 && broker == 50 && collateralType == 0) return 644;
    if (kind == 8149 && broker == 111) return 502;
    for (const MarginKind& row : kMargin) {
        if (row.kind == kind) return row.funcId;
    }
    // No row holds function 0, so 0 can only mean an unknown kind, and the caller must test for it
    // before building a request.
    return 0;
}

// False covers both an undated margin kind and a kind that is no margin query at all, so it does
// not tell whether the kind is known.
bool marginHasDates(int32_t kind) {
    return std::find(std::begin(kMarginDated), std::end(kMarginDated), kind) != std::end(kMarginDated);
}

namespace {

// Sorted. Orders 9, 199 and 202; cancels 8 and 55; the Hong Kong modify 40; bank transfers 14 and
// the Hong Kong one 101; fund and product orders 24, 25, 52, 78, 149, their plans 82 and 83, the
// dividend mode 26 and the account opening 53; cash-product requests 147, 150 and 152; fund,
// withdrawal and plan cancels 54, 56, 93, 94, 154 and 155; the ETF order 108; transfers between
// own accounts 113 and 114; Hong Kong IPO applications 130 and 131 and the IPO cancel 132;
// the collateral transfer 8172.
constexpr int32_t kAccountChanging[] = {8,  9,  14, 24, 25, 26, 40,  52,  53,  54,  55,  56,  78,  82,  83,  93,  94,
                                        101, 108, 113, 114, 130, 131, 132, 147, 149, 150, 152, 154, 155, 199, 202, 8172};
// The binary search in changesAccount finds entries reliably only in sorted data. A kind inserted
// out of order stops the build here instead of being missed at run time.
static_assert(std::is_sorted(std::begin(kAccountChanging), std::end(kAccountChanging)));

}  // namespace

// Any kind outside the list, an unknown one included, answers false, so a new kind that changes
// the account must be added by hand. The password kinds 13, 134 and 135 answer false too.
bool changesAccount(int32_t kind) {
    return std::binary_search(std::begin(kAccountChanging), std::end(kAccountChanging), kind);
}

// Kept apart from changesAccount, so a caller that cares about any change at the broker has to ask
// both.
bool changesPassword(int32_t kind) { return kind == 13 || kind == 134 || kind == 135; }

}  // namespace trade_table
