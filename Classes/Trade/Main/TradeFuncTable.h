#pragma once
// What each trade function number (FuncID) of the side panel opens: the hosted view, its mode
// (form tag, query-list kind or cancel-list kind), the extra settings and what the screen title
// becomes. The rows are data, transcribed once; RIvoduView::dealTradeFuncID runs them after its
// gates (login running, full-width items, the bank-list wait, HTML pages).

#include <cstdint>
#include <optional>
#include <span>

namespace tradefunc {

// The side panel's hosted views and panels.
enum class View : uint8_t {
    None,
    wtView,         // A-share order form
    userInfoView,   // query list
    wtCancelView,   // cancel list
    hkWtView,       // Hong Kong, B-share and connect order form
    hkWtModify,     // Hong Kong order modify
    hkStockDzl,     // pledge-ratio query
    hkBankView,     // Hong Kong bank transfer
    qhWtView,       // futures order form
    bankView,       // bank transfer and balance
    xydbpView,      // collateral transfer
    xytpView,       // vote
    rzrqWtView,     // margin order form
    safariView,     // HTML trade pages
    tradeMenu,      // the trade menu panel
};
const char* viewName(View v);

// What the screen title receives after the view is shown.
enum class Title : uint8_t { Unchanged, Empty, NodeName };

// How the row shows its view.
enum class Open : uint8_t {
    Form,              // hide, dim, set tag and flags, add, appear, show transition, slot, title, front
    QueryList,         // showUserInfo, then the query list loads with `tag` (and `wtTag` first when set)
    CancelList,        // showWtCancel, the cancel list's kind := `tag`, getCDCJData
    TodayOrders,       // showUserInfo, then getDRWTData (the cancel list in today's-orders mode)
    FuturesTodayOrders,// showUserInfo, then getqhDRWTData
    FuturesCancel,     // showWtCancel, getqhCDCJData (kind 9)
    MdCancel,          // showWtCancel, getMDCXData (kind 8)
    BankTransfer,      // 6100: the bank list first, then the transfer form (tag 10 or 11)
    BankBalance,       // 6101: the bank list first, then the balance form (tag 13)
    TransferQuery,     // 6102: the bank list first, then query list kind 15
    HkMarginQuery,     // 6414: a Hong Kong margin account only, else alert A
    HkPledgeRatio,     // 6415: a Hong Kong margin account only, else alert B
    TradeMenu,         // 7000: the trade menu panel slides in
};

// Settings of a form row.
enum Flag : uint16_t {
    kPrefill = 1 << 0,        // the panel's current stock goes into the code field (not an index)
    kCleanScreen = 1 << 1,    // cleanscreen before it is shown
    kFastSellOff = 1 << 2,    // setM_bfastsellflag: NO
    kClearTitleFirst = 1 << 3,// the title is emptied before the form is set up
    kSixCharCode = 1 << 4,    // the code field gets a 6-character code untrimmed (collateral)
    kNoTagChange = 1 << 5,    // the form keeps its tag
    kFuturesBuy = 1 << 6,     // setNmmfsSelected: 0, setNtradeTypeSelected: 0
    kFuturesSell = 1 << 7,    // setNmmfsSelected: 1
    kHkFlags = 1 << 8,        // the Hong Kong order form's four flags from hkFlags()
};

constexpr int32_t kNoTag = -1;

struct Row {
    int32_t first, last;   // FuncID range, both included
    Open open;
    View view;
    int32_t tag;           // form tag, query-list tag or cancel-list kind; kNoTag when none is set
    int32_t wtTag;         // the query list's setWTtag: before it loads; kNoTag when not sent
    Title title;
    uint16_t flags;
};

// Every row of the side panel's dispatch table, in FuncID order of the table's own listing.
std::span<const Row> rows();
// The row of a FuncID; nothing for a number the table does not list. For 6701-6706 and the margin
// queries the tag is that FuncID's own (see formTag()).
std::optional<Row> find(int32_t funcID);

// The Hong Kong order form's flags by FuncID (6401, 6402, 6417, 6418, 6428-6432).
struct HkFlags {
    int32_t tag;
    bool bshare, shanghaiConnect, southbound, oddShares;
};
std::optional<HkFlags> hkFlags(int32_t funcID);

// The margin query list's tag by FuncID (6708-6725, 6728, 6729); the list's WTtag is 8162.
std::optional<int32_t> marginQueryTag(int32_t funcID);

// GetMobileYzIndex: FuncID − 7201 for 7206-7211, else −1; GetMobileFuncID: the reverse for 5-10, else 0.
int32_t GetMobileYzIndex(int32_t funcID);
int32_t GetMobileFuncID(int32_t index);
// An HTML trade page (7201-7599).
constexpr bool isHtmlPage(int32_t funcID) { return funcID >= 7201 && funcID <= 7599; }

// The query operations of the panel (getGFCXData ...) as list tags.
namespace query {
constexpr int32_t GFCX = 6, ZHXQ = 97, QHZJCX = 103, ZJCX = 10, DRCJ = 11, DZD = 127, LSWT = 57, LSCJ = 58,
                  CJHZ = 59, ZJLS = 60, PHCX = 61, PHZQCX = 194, JGD = 128, Gfhz = 140, GDLB = 2, GDCX = 2,
                  ZZCX = 15;
}  // namespace query

}  // namespace tradefunc
