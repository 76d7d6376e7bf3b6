/*
 * Maps a trade function number to a constant row saying which view the full-width screen opens and
 * how. Small constexpr builders expand short entries into full rows, and find looks a number up by
 * binary search, which is why the table's order is checked at compile time. Nothing here touches a
 * view: settings travel as setter names with values, for the caller that runs the row to send. The
 * tables are all constant, so no call depends on an earlier one.
 */
#include "Classes/Trade/Main/TradeDetailFuncTable.h"

#include <algorithm>
#include <array>

namespace detailfunc {
namespace {

using S = Setting;
constexpr S kNo{};

// Settings keep the order given, which counts where two of them name the same setter. Flags come
// before the appear call here but after it in Row, so the 0 in form(6601, ...) is its flags.
constexpr Row form(int32_t id, View v, int32_t tag, Rect r, uint16_t flags, Appear a = Appear::Will, S s0 = kNo,
                   S s1 = kNo, S s2 = kNo, S s3 = kNo, S s4 = kNo) {
    return {id, Open::Form, v, tag, kNoTag, r, a, flags, {s0, s1, s2, s3, s4}, nullptr};
}
// Takes no tag and no flags, so 6726 is written out as a full Row to carry its tag 8174. 6315,
// 6317 and 6318 fill all five setting slots.
constexpr Row fund(int32_t id, View v, Rect r = Rect::Form, Appear a = Appear::Will, S s0 = kNo, S s1 = kNo,
                   S s2 = kNo, S s3 = kNo, S s4 = kNo) {
    return {id, Open::FundForm, v, kNoTag, kNoTag, r, a, 0, {s0, s1, s2, s3, s4}, nullptr};
}
// Takes the query group before the kind, the reverse of Row, where the kind goes into tag and
// comes first. list(6004, 2, 10) gives tag 10 and group 2, while 6414, written out in full, has 97
// as its kind and 2 as its group.
constexpr Row list(int32_t id, int32_t q, int32_t t, const char* title = nullptr) {
    return {id, Open::List, View::userInfoView, t, q, Rect::None, Appear::Will, 0, {}, title};
}
// The cancel mode travels in tag. Two settings at most can be passed; the braces leave the other
// three slots default-built, with a nullptr name just like kNo.
constexpr Row cancel(int32_t id, int32_t w, uint16_t flags = 0, S s0 = kNo, S s1 = kNo) {
    return {id, Open::Cancel, View::wtCancelView, w, kNoTag, Rect::None, Appear::Will, flags, {s0, s1}, nullptr};
}
// Names no view, since open and the index in tag pick the bank entry. The index does not follow
// the function numbers: 6111, 6112, 6113 and 6114 carry 2, 0, 1 and 3.
constexpr Row bank(int32_t id, Open o, int32_t index) {
    return {id, o, View::None, index, kNoTag, Rect::None, Appear::Will, 0, {}, nullptr};
}

// Shared by the wtView rows. Flags are single bits, so 1 | 32 gives 33, and adding kAppearLast (8)
// gives 41.
constexpr uint16_t kOrder = kPrefill | kFastSellOff;
// Every hkWtView row sends all four of these flags, zeros included, because the rows share one
// view and a flag left out could keep the value of the function opened before. 6417 sends bg 1 and
// the rest 0; 6430 sends ggt 1 and ggtsg 1.
constexpr S bg(int8_t v) { return {"setM_bbgflag", v}; }
constexpr S hgt(int8_t v) { return {"setM_bhgtflag", v}; }
constexpr S ggt(int8_t v) { return {"setM_bggtflag", v}; }
constexpr S ggtsg(int8_t v) { return {"setM_bggtsgflag", v}; }
constexpr S reset(int8_t v) { return {"ResetJjgs", v}; }
// These clear three jjrgView flags before a row raises one of them. 6315 sends the three zeros and
// then setBcpdjflag 1, so just that flag ends at 1; sent the other way round, it would be cleared
// again.
constexpr S cpdj{"setBcpdjflag", 0}, cpxg{"setBcpxgflag", 0}, yyqx{"setByyqxflag", 0};

// A new function goes between its numeric neighbours, whatever view it opens. Rows may share a
// view and differ by tag alone, as 6701 to 6706 do with 8144 to 8149.
constexpr Row kRows[] = {
    // A-share and common
    form(6001, View::wtView, 0, Rect::Form, kOrder | kAppearLast),
    form(6002, View::wtView, 1, Rect::Form, kOrder),
    cancel(6003, 0),
    list(6004, 2, 10),
    list(6005, 2, 6),
    cancel(6006, 0, kShowFirst, {"setM_bdrwtcx", 1}),
    list(6007, 2, 11),
    list(6008, 2, 57),
    list(6009, 2, 58),
    list(6010, 2, 59),
    list(6011, 2, 60),
    list(6012, 2, 61),
    list(6013, 2, 128),
    list(6014, 2, 140),
    list(6015, 3, 86),
    {6016, Open::Risk, View::jjfxcp, kNoTag, kNoTag, Rect::Content, Appear::Will, 0, {}, nullptr},
    form(6017, View::wtView, 5, Rect::Batch, kOrder | kAppearLast),
    form(6018, View::wtView, 6, Rect::Form, kOrder),
    form(6019, View::wtView, 4, Rect::Form, kOrder | kAppearLast),
    list(6026, 2, 187),
    list(6027, 2, 194),
    // bank and multi-bank
    bank(6100, Open::Bank, 0),
    bank(6101, Open::Bank, 1),
    bank(6102, Open::Bank, 2),
    bank(6111, Open::MultiBank, 2),
    bank(6112, Open::MultiBank, 0),
    bank(6113, Open::MultiBank, 1),
    bank(6114, Open::MultiBank, 3),
    // funds
    fund(6201, View::jjkhView, Rect::Opening, Appear::WillThenDid, reset(0)),
    fund(6202, View::jjrgView, Rect::Form, Appear::Will, cpdj, cpxg, yyqx, reset(0)),
    fund(6203, View::jjsgView),
    cancel(6204, 1, 0, {"setM_bjjzndtcx", 1}),
    fund(6205, View::zndtView, Rect::Form, Appear::Will, {"ResetJjgs:withlcflag", 1, 0}),
    fund(6206, View::jjshView, Rect::Form, Appear::Will, {"setBcpjyflag", 0}, reset(0)),
    cancel(6207, 1, kBroker111, {"setM_bdrwtcx", 1}, {"setBjjwtcdflag", 1}),
    fund(6208, View::jjzhView),
    fund(6209, View::jjdivView, Rect::Form, Appear::Will, reset(0)),
    list(6210, 3, 17),
    list(6211, 3, 21),
    list(6212, 3, 19),
    list(6213, 3, 20),
    list(6214, 3, 90),
    list(6215, 3, 156),
    list(6216, 3, 18),
    list(6217, 3, 91),
    list(6218, 3, 92),
    list(6221, 3, 141),
    list(6222, 3, 143),
    list(6223, 3, 144),
    list(6224, 3, 145),
    {6225, Open::Risk, View::jjfxcp, kNoTag, kNoTag, Rect::Content, Appear::Will, 0, {}, nullptr},
    list(6226, 3, 86),
    // wealth products
    fund(6301, View::jjkhView, Rect::Opening, Appear::WillThenDid, reset(1)),
    fund(6302, View::jjrgView, Rect::Form, Appear::Will, cpdj, cpxg, yyqx, reset(1)),
    fund(6303, View::jjshView, Rect::Form, Appear::Will, {"setBcpjyflag", 0}, reset(1)),
    cancel(6304, 6),
    fund(6305, View::zndtView, Rect::Form, Appear::Will, {"ResetJjgs:withlcflag", 0, 1}),
    list(6306, 7, 85),
    fund(6307, View::jjdivView, Rect::Form, Appear::Will, reset(1)),
    list(6308, 7, 73),
    list(6309, 7, 76),
    list(6310, 7, 74),
    list(6311, 7, 75),
    list(6312, 7, 70),
    list(6313, 7, 71),
    list(6314, 7, 72),
    fund(6315, View::jjrgView, Rect::Form, Appear::Will, cpdj, cpxg, yyqx, {"setBcpdjflag", 1}, reset(1)),
    fund(6316, View::jjshView, Rect::Form, Appear::Will, {"setBcpjyflag", 0}, {"setBcpjyflag", 1}, reset(1)),
    fund(6317, View::jjrgView, Rect::Form, Appear::Will, cpdj, cpxg, yyqx, {"setBcpxgflag", 1}, reset(1)),
    fund(6318, View::jjrgView, Rect::Form, Appear::Will, cpdj, cpxg, yyqx, {"setByyqxflag", 1}, reset(1)),
    cancel(6319, 11),
    list(6324, 7, 118, "当日委托查询"),
    list(6325, 7, 119, "历史委托查询"),
    list(6326, 7, 120, "当日到期查询"),
    list(6327, 7, 121, "未到期查询"),
    list(6328, 7, 122, "历史到期查询"),
    // Hong Kong, B-share and connect
    form(6401, View::hkWtView, 0, Rect::Form, kPrefill, Appear::Will, bg(0), hgt(0), ggtsg(0), ggt(0)),
    form(6402, View::hkWtView, 1, Rect::Form, kPrefill, Appear::Will, bg(0), hgt(0), ggt(0), ggtsg(0)),
    cancel(6403, 5),
    list(6405, 2, 6),
    cancel(6406, 8, kMdLoad),
    list(6407, 4, 32),
    list(6408, 4, 57),
    list(6409, 4, 58),
    list(6410, 2, 59),
    list(6411, 2, 60),
    cancel(6413, 8, kMdLoad),
    {6414, Open::HkMargin, View::userInfoView, 97, 2, Rect::None, Appear::Will, 0, {}, nullptr},
    {6415, Open::HkPledge, View::hkStockDzl, kNoTag, kNoTag, Rect::Form, Appear::Will, kPrefill, {}, nullptr},
    form(6416, View::hkBankView, 11, Rect::Form, kAfterClean, Appear::Will, {"setM_bselzzfx", 1}),
    form(6417, View::hkWtView, 0, Rect::Form, kPrefill, Appear::Will, bg(1), hgt(0), ggtsg(0), ggt(0)),
    form(6418, View::hkWtView, 1, Rect::Form, kPrefill, Appear::Will, bg(1), hgt(0), ggt(0), ggtsg(0)),
    list(6420, 4, 127),
    list(6421, 4, 37),
    list(6422, 4, 38),
    list(6423, 4, 59),
    cancel(6424, 8, kMdLoad),
    fund(6425, View::hkYzckView),
    fund(6426, View::hkXgmmView, Rect::Password),
    {6427, Open::Statement, View::dzjdView, kNoTag, kNoTag, Rect::Content, Appear::Will, 0, {}, nullptr},
    form(6428, View::hkWtView, 0, Rect::Form, kPrefill, Appear::Will, bg(0), hgt(0), ggtsg(0), ggt(1)),
    form(6429, View::hkWtView, 1, Rect::Form, kPrefill, Appear::Will, bg(0), hgt(0), ggt(1), ggtsg(0)),
    form(6430, View::hkWtView, 1, Rect::Form, kPrefill, Appear::Will, bg(0), hgt(0), ggt(1), ggtsg(1)),
    form(6431, View::hkWtView, 0, Rect::Form, kPrefill, Appear::Will, bg(0), hgt(1), ggtsg(0), ggt(0)),
    form(6432, View::hkWtView, 1, Rect::Form, kPrefill, Appear::Will, bg(0), hgt(1), ggt(0), ggtsg(0)),
    // futures, ETF, dynamic token, margin
    // The futures form opens its contract picker as it appears, anchored on its code field: the
    // form stands in its slot first, or the picker comes up where the form was parked.
    form(6501, View::qhWtView, 0, Rect::Form, kPrefill | kFrameFirst, Appear::Will, {"setNmmfsSelected", 0},
         {"setNtradeTypeSelected", 0}),
    form(6502, View::qhWtView, 1, Rect::Form, kPrefill | kFrameFirst, Appear::Will, {"setNmmfsSelected", 1}),
    cancel(6503, 9, kShowFirst),
    list(6504, 2, 103),
    cancel(6506, 9, kShowFirst, {"setM_bdrwtcx", 1}),
    form(6601, View::etfWTView, kNoTag, Rect::Form, 0, Appear::WillYes),
    form(6611, View::dtlpView, kNoTag, Rect::Form, kNoClean, Appear::WillDid),
    form(6612, View::lptbView, kNoTag, Rect::Form, kNoClean),
    list(6613, 2, 105),
    list(6614, 2, 106),
    form(6701, View::rzrqWtView, 8144, Rect::Form, kPrefillRaw | kFrameFirst),
    form(6702, View::rzrqWtView, 8145, Rect::Form, kPrefillRaw | kFrameFirst),
    form(6703, View::rzrqWtView, 8146, Rect::Form, kPrefillRaw | kFrameFirst),
    form(6704, View::rzrqWtView, 8147, Rect::Form, kPrefillRaw | kFrameFirst),
    form(6705, View::rzrqWtView, 8148, Rect::Form, kPrefillRaw | kFrameFirst),
    form(6706, View::rzrqWtView, 8149, Rect::Form, kPrefillRaw | kFrameFirst),
    form(6707, View::xydbpView, 8150, Rect::Form, kPrefillRaw),
    list(6708, 8162, 8158, "非交易划转"),
    list(6709, 8162, 8159, "融资余额"),
    list(6710, 8162, 8160, "融券余额"),
    list(6711, 8162, 8122, "标的证券"),
    list(6712, 8162, 8161, "综合信息"),
    list(6713, 8162, 8124, "利息费用"),
    list(6714, 8162, 8128, "融资合约"),
    list(6715, 8162, 8129, "融券合约"),
    list(6716, 8162, 8181, "交割单"),
    list(6717, 8162, 8182, "信用资产查询"),
    list(6718, 8162, 8183, "信用负债查询"),
    list(6719, 8162, 8184, "融资负债查询"),
    list(6720, 8162, 8185, "融券负债查询"),
    list(6721, 8162, 8186, "融资负债明细查询"),
    list(6722, 8162, 8187, "融券负债明细查询"),
    list(6723, 8162, 8188, "负债流水查询"),
    list(6724, 8162, 8189, "担保品划转查询"),
    list(6725, 8162, 8190, "担保品查询"),
    {6726, Open::FundForm, View::xytpView, 8174, kNoTag, Rect::Form, Appear::Will, 0, {}, nullptr},
    cancel(6727, 10),
    list(6728, 8162, 8192, "未平仓合约查询"),
    list(6729, 8162, 8193, "已平仓合约查询"),
    // shortcuts
    list(7000, 2, 6),
    list(7001, 2, 2),
    form(7002, View::passwordView, kNoTag, Rect::Form, 0),
};

// Starts at 1 because each row is compared with the one before it. The >= turns down equal numbers
// too, so a repeated row stops the build just as a misplaced one does; either would upset the
// binary search in find.
constexpr bool sorted() {
    for (size_t i = 1; i < std::size(kRows); ++i)
        if (kRows[i - 1].funcID >= kRows[i].funcID) return false;
    return true;
}
static_assert(sorted(), "rows are kept in number order, each number once");

// Indexed by the value of View, so the strings must follow the enumerators' order; the empty first
// one belongs to None.
constexpr const char* kViewNames[] = {
    "",            "wtView",      "qhWtView",    "hkWtView",    "hkStockDzl",  "hkBankView",   "hkYzckView",
    "hkXgmmView",  "dzjdView",    "bankView",    "userInfoView", "wtCancelView", "jjrgView",    "jjsgView",
    "jjshView",    "jjzhView",    "jjdivView",   "jjfxcp",      "jjkhView",    "zndtView",     "dtlpView",
    "lptbView",    "etfWTView",   "dzhzjzzView", "dzhzjgjView", "xydbpView",   "xytpView",     "rzrqWtView",
    "passwordView", "hkWtModify", "hkIpoView",   "safariView",
};
// Takes the count from safariView, which therefore has to stay the last enumerator: 31 plus one
// for None gives 32 names. Only the count is checked, not the order.
static_assert(std::size(kViewNames) == static_cast<size_t>(View::safariView) + 1);

}  // namespace

const char* viewName(View v) { return kViewNames[static_cast<size_t>(v)]; }

std::span<const Row> rows() { return kRows; }

// lower_bound stops at the first row whose number is not below funcID, which need not be a match:
// 6020 lands on 6026 and gives nothing. The caller gets a copy, whose text pointers stay valid
// because they point at string literals.
std::optional<Row> find(int32_t funcID) {
    const auto it = std::lower_bound(std::begin(kRows), std::end(kRows), funcID,
                                     [](const Row& r, int32_t id) { return r.funcID < id; });
    // The end test has to come first, as a number above 7002 leaves no row to read.
    if (it == std::end(kRows) || it->funcID != funcID) return std::nullopt;
    return *it;
}

// An empty result covers both the cancel list and an unknown index, so the caller has to test for
// 2 itself. Index 0 gives kind 6 and index 9 gives kind 2.
std::optional<int32_t> gpCxKind(int32_t index) {
    constexpr std::array<int32_t, 10> kKinds = {6, 10, -1, 11, 57, 58, 59, 60, 61, 2};
    // Keeps a negative index from becoming a huge subscript in the cast, and the -1 placeholder in
    // slot 2 from being returned as a kind.
    if (index < 0 || index > 9 || index == 2) return std::nullopt;
    return kKinds[static_cast<size_t>(index)];
}

}  // namespace detailfunc
