/*
 * Turns a trade function number into the settings for opening its view, using a fixed table.
 * find() scans kRows for the range that holds the number, copies that row and replaces its tag
 * where the number has one of its own, so a caller needs find(), not rows(), for the final tag.
 * The Hong Kong form also needs hkFlags(), which looks the same number up in two parallel arrays.
 * The code is constant data and pure lookup, so calls may come in any order.
 */
#include "Classes/Trade/Main/TradeFuncTable.h"

#include <array>

namespace tradefunc {
namespace {

using enum Open;
constexpr View Wt = View::wtView, Ui = View::userInfoView, Cancel = View::wtCancelView, Hk = View::hkWtView,
               Qh = View::qhWtView, Bank = View::bankView;
constexpr Title E = Title::Empty, N = Title::NodeName, U = Title::Unchanged;
// Each Hong Kong order row below carries both bits. A number given this flag set also needs an
// entry in kHkIds, or hkFlags() returns nothing for it.
constexpr uint16_t kHkForm = kHkFlags | kPrefill;

// Columns follow Row: first, last, open, view, tag, wtTag, title, flags. Ranges must not overlap,
// because find() stops at the first hit and a later row would be ignored for the shared numbers.
// The array takes its length from the list, so adding a row needs no count changed.
constexpr std::array kRows = {
    Row{6001, 6001, Form, Wt, 0, kNoTag, E, kFastSellOff},
    Row{6002, 6002, Form, Wt, 1, kNoTag, E, kFastSellOff},
    Row{6017, 6017, Form, Wt, 5, kNoTag, E, kFastSellOff},
    Row{6018, 6018, Form, Wt, 6, kNoTag, E, kFastSellOff},
    Row{6019, 6019, Form, Wt, 4, kNoTag, E, kFastSellOff},
    Row{6003, 6003, CancelList, Cancel, 0, kNoTag, E, 0},
    Row{6004, 6004, QueryList, Ui, query::ZJCX, kNoTag, N, 0},
    Row{6005, 6005, QueryList, Ui, query::GFCX, kNoTag, N, 0},
    Row{6405, 6405, QueryList, Ui, query::GFCX, kNoTag, N, 0},
    Row{6006, 6006, TodayOrders, Cancel, 0, kNoTag, N, 0},
    Row{6007, 6007, QueryList, Ui, query::DRCJ, kNoTag, N, 0},
    Row{6407, 6407, QueryList, Ui, query::DRCJ, kNoTag, N, 0},
    Row{6008, 6008, QueryList, Ui, query::LSWT, kNoTag, N, 0},
    Row{6408, 6408, QueryList, Ui, query::LSWT, kNoTag, N, 0},
    Row{6009, 6009, QueryList, Ui, query::LSCJ, kNoTag, N, 0},
    Row{6409, 6409, QueryList, Ui, query::LSCJ, kNoTag, N, 0},
    Row{6010, 6010, QueryList, Ui, query::CJHZ, kNoTag, N, 0},
    Row{6410, 6410, QueryList, Ui, query::CJHZ, kNoTag, N, 0},
    Row{6011, 6011, QueryList, Ui, query::ZJLS, kNoTag, N, 0},
    Row{6411, 6411, QueryList, Ui, query::ZJLS, kNoTag, N, 0},
    Row{6012, 6012, QueryList, Ui, query::PHCX, kNoTag, N, 0},
    Row{6013, 6013, QueryList, Ui, query::JGD, kNoTag, N, 0},
    Row{6014, 6014, QueryList, Ui, query::Gfhz, kNoTag, N, 0},
    Row{6026, 6026, QueryList, Ui, 187, 2, N, 0},
    Row{6027, 6027, QueryList, Ui, query::PHZQCX, kNoTag, N, 0},
    Row{6100, 6100, BankTransfer, Bank, kNoTag, kNoTag, E, kCleanScreen},
    Row{6101, 6101, BankBalance, Bank, 13, kNoTag, N, kCleanScreen},
    Row{6102, 6102, TransferQuery, Ui, query::ZZCX, kNoTag, N, 0},
    Row{6401, 6401, Form, Hk, 0, kNoTag, E, kHkForm},
    Row{6402, 6402, Form, Hk, 1, kNoTag, E, kHkForm},
    Row{6417, 6417, Form, Hk, 0, kNoTag, E, kHkForm},
    Row{6428, 6428, Form, Hk, 0, kNoTag, E, kHkForm},
    Row{6431, 6431, Form, Hk, 0, kNoTag, E, kHkForm},
    Row{6418, 6418, Form, Hk, 1, kNoTag, E, kHkForm},
    Row{6429, 6430, Form, Hk, 1, kNoTag, E, kHkForm},
    Row{6432, 6432, Form, Hk, 1, kNoTag, E, kHkForm},
    Row{6403, 6403, CancelList, Cancel, 5, kNoTag, E, 0},
    Row{6406, 6406, MdCancel, Cancel, 8, kNoTag, N, 0},
    Row{6413, 6413, MdCancel, Cancel, 8, kNoTag, N, 0},
    Row{6424, 6424, MdCancel, Cancel, 8, kNoTag, E, 0},
    Row{6414, 6414, HkMarginQuery, Ui, query::ZHXQ, kNoTag, N, 0},
    Row{6415, 6415, HkPledgeRatio, View::hkStockDzl, kNoTag, kNoTag, N, kPrefill | kNoTagChange},
    Row{6416, 6416, Form, View::hkBankView, 11, kNoTag, E, kCleanScreen},
    Row{6420, 6420, QueryList, Ui, query::DZD, kNoTag, N, 0},
    Row{6423, 6423, QueryList, Ui, 59, 4, U, 0},
    Row{6501, 6501, Form, Qh, 0, kNoTag, E, kFuturesBuy | kCleanScreen | kPrefill},
    Row{6502, 6502, Form, Qh, 1, kNoTag, E, kFuturesSell | kCleanScreen | kPrefill},
    Row{6503, 6503, FuturesCancel, Cancel, 9, kNoTag, E, 0},
    Row{6504, 6504, QueryList, Ui, query::QHZJCX, kNoTag, N, 0},
    Row{6506, 6506, FuturesTodayOrders, Cancel, 0, kNoTag, N, 0},
    Row{6701, 6706, Form, View::rzrqWtView, 8144, kNoTag, E, kClearTitleFirst | kCleanScreen},
    Row{6707, 6707, Form, View::xydbpView, 8150, kNoTag, U, kSixCharCode | kCleanScreen},
    Row{6708, 6725, QueryList, Ui, 8158, 8162, N, 0},
    Row{6728, 6729, QueryList, Ui, 8192, 8162, N, 0},
    Row{6726, 6726, Form, View::xytpView, 8174, kNoTag, U, kCleanScreen},
    Row{6727, 6727, CancelList, Cancel, 10, kNoTag, N, 0},
    Row{7000, 7000, TradeMenu, View::tradeMenu, kNoTag, kNoTag, U, 0},
    Row{7001, 7001, QueryList, Ui, query::GDCX, kNoTag, N, 0},
};

// Entries pair with kHkIds by position, so both lists must change together. 6429 and 6430 share
// one row in kRows and differ only here, in oddShares.
constexpr std::array kHk = {
    HkFlags{0, false, false, false, false},  // 6401
    HkFlags{1, false, false, false, false},  // 6402
    HkFlags{0, true, false, false, false},   // 6417
    HkFlags{1, true, false, false, false},   // 6418
    HkFlags{0, false, false, true, false},   // 6428
    HkFlags{1, false, false, true, false},   // 6429
    HkFlags{1, false, false, true, true},    // 6430
    HkFlags{0, false, true, false, false},   // 6431
    HkFlags{1, false, true, false, false},   // 6432
};
// Sized from kHk: one number too many does not compile, while a missing one leaves a trailing 0
// that compiles unnoticed.
constexpr std::array<int32_t, kHk.size()> kHkIds = {6401, 6402, 6417, 6418, 6428, 6429, 6430, 6431, 6432};

// Tags of the margin queries 6708-6725, then 6728 and 6729.
constexpr std::array<int32_t, 18> kMarginTags = {8158, 8159, 8160, 8122, 8161, 8124, 8128, 8129, 8181,
                                                 8182, 8183, 8184, 8185, 8186, 8187, 8188, 8189, 8190};

}  // namespace

// The switch has no default, so a compiler can warn when a View is added without a name; the last
// return covers a value outside the enum.
const char* viewName(View v) {
    switch (v) {
    case View::None: return "";
    case View::wtView: return "wtView";
    case View::userInfoView: return "userInfoView";
    case View::wtCancelView: return "wtCancelView";
    case View::hkWtView: return "hkWtView";
    case View::hkWtModify: return "hkWtModify";
    case View::hkStockDzl: return "hkStockDzl";
    case View::hkBankView: return "hkBankView";
    case View::qhWtView: return "qhWtView";
    case View::bankView: return "bankView";
    case View::xydbpView: return "xydbpView";
    case View::xytpView: return "xytpView";
    case View::rzrqWtView: return "rzrqWtView";
    case View::safariView: return "safariView";
    case View::tradeMenu: return "tradeMenu";
    }
    return "";
}

// The span refers to a static array and stays valid for the whole run. A range row shows one tag
// for all its numbers, such as 8158 for 6708-6725.
std::span<const Row> rows() { return kRows; }

std::optional<HkFlags> hkFlags(int32_t funcID) {
    for (size_t i = 0; i < kHkIds.size(); ++i)
        if (kHkIds[i] == funcID) return kHk[i];
    return std::nullopt;
}

std::optional<int32_t> marginQueryTag(int32_t funcID) {
    // The range check keeps the index inside the 18 entries: 6711 gives index 3, tag 8122. The
    // tags do not run in step with the numbers, so they cannot be computed.
    if (funcID >= 6708 && funcID <= 6725) return kMarginTags[static_cast<size_t>(funcID - 6708)];
    if (funcID == 6728) return 8192;
    if (funcID == 6729) return 8193;
    return std::nullopt;
}

std::optional<Row> find(int32_t funcID) {
    // Each row is copied, so the tag can be changed below without touching the constant table.
    for (Row row : kRows) {
        if (funcID < row.first || funcID > row.last) continue;
        // 6701-6706 take consecutive tags: 6703 gives 8144 + 2 = 8146.
        if (row.view == View::rzrqWtView) row.tag = 8144 + (funcID - 6701);
        if (auto margin = marginQueryTag(funcID)) row.tag = *margin;
        if (auto hk = hkFlags(funcID)) row.tag = hk->tag;
        return row;
    }
    return std::nullopt;
}

// 7206 gives 5 and 7211 gives 10. The failure values differ between the two directions: -1 here,
// since 0 could pass for an index, and 0 for a number below.
int32_t GetMobileYzIndex(int32_t funcID) { return funcID >= 7206 && funcID <= 7211 ? funcID - 7201 : -1; }
int32_t GetMobileFuncID(int32_t index) { return index >= 5 && index <= 10 ? index + 7201 : 0; }

}  // namespace tradefunc
