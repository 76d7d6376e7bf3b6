#pragma once
// The trade request kinds as data: which function number a kind asks for and which pieces follow
// the prefix. One sender reads each table; nothing else knows these numbers.
#include <cstdint>
#include <optional>
#include <span>

namespace trade_table {

// The six-digit tag that the host-base quote request carries in its 11-byte field; the southbound
// re-query of a buy sends it as F1217 too.
inline constexpr const char* kHostBaseTag = "480917";

// What a marker of a table format stands for, in the order the markers appear.
enum class Arg : uint8_t {
    None,
    FuncId,      // the kind's function number
    Broker111F110,  // 65 for broker 111, else 0
    Wtfs,        // the entrust channel of the login answer
    Gddm,        // the shareholder code of the login input
    Mobile,      // the mobile number of the login input
    Nbz,         // the currency filter of the login input
    Broker16F132,   // 3 for broker 16, else 0
    Broker111Type8, // account type 8 for broker 111, else the login input's
    TotleLine,   // the caller's total rows
};

// What follows a paged query's function piece and channel.
enum class Tail : uint8_t {
    None,
    Paging,       // F1286 position, F1287 first row, F1288 rows, F1289 total
    DatesPaging,  // F126 and F127 from the date store, then the paging
    PagingDates,
};

// Paged queries whose function number or pieces depend on the session beyond the table.
enum class Special : uint8_t {
    None,
    Broker111Func530,       // 530 for broker 111
    Broker111Or114Func,     // 530 for broker 111, 2108 for broker 114
    BankTransfers,          // kind 15
    HongKongFunds,          // kind 59
    Broker50F113,           // kind 72: "F113=1&" for broker 50
    StandardPrefix,         // kind 138: standard prefix, sent under its own kind
};

// One kind of the paged sender: the function piece with its values, the channel ("F110=%@&" with
// the entrust channel) when asked, then the tail.
struct PagedKind {
    int16_t kind;
    int32_t funcId;
    const char* format;
    Arg args[3];
    bool channel;
    Tail tail;
    Special special;
};

std::span<const PagedKind> pagedKinds();
const PagedKind* findPaged(int16_t kind);

// How a kind picks between its two function numbers and formats.
enum class Choice : uint8_t {
    Fixed,       // always the first
    BankList,    // the second unless the bank-list flag of the session is set
    Funds,       // the second for a Hong Kong session of broker 16
};

// One kind of the unpaged sender: the pieces after the standard prefix.
struct UnpagedKind {
    int16_t kind;
    Choice choice;
    int32_t funcId;
    const char* format;
    int32_t altFuncId;
    const char* altFormat;
    Arg args[3];
};

std::span<const UnpagedKind> unpagedKinds();
const UnpagedKind* findUnpaged(int16_t kind);

// A kind that maps to one function number and one fixed sub-type.
struct SmallKind {
    int16_t kind;
    int32_t funcId;
    int32_t subType;
};

// sendTradeQueryData:objIndex:Session:jjdm:jjgsdm: — kind 146 (fund information) and the risk
// notices 190 to 192 and 208 (sub-type as F113).
const SmallKind* findFundQuery(int16_t kind);
// sendTradeQueryData:objIndex:Session:zqdm: — queries by security code.
const SmallKind* findCodeQuery(int16_t kind);

// Margin query kinds: the function number (0 for a kind outside the table) and whether the query
// covers a date range. Kinds 8122 and 8149 depend on the broker and collateral type.
int32_t marginFunction(int32_t kind, int32_t broker, int32_t collateralType);
bool marginHasDates(int32_t kind);

// Whether a request of `kind` changes the account at the broker: an order, a modify, a cancel, a
// transfer, an IPO application or its cancel, an ETF, fund or product order, plan or setting (the
// dividend mode included), a fund account opening, a transfer between a person's own accounts. A
// lost or spoiled answer to one of these may stand for a request the broker booked; every other
// kind is a query, a lookup or the heartbeat.
bool changesAccount(int32_t kind);
// Whether a request of `kind` changes a password at the broker: the trade password (13) and the
// Hong Kong account's login password alone (135) or with its trade password (134). A lost or
// spoiled answer to one of these may stand for a change the broker made.
bool changesPassword(int32_t kind);

}  // namespace trade_table
