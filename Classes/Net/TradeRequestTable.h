#pragma once
// The trade request kinds as data: which function number a kind asks for and which pieces follow
// the prefix. One sender reads each table; nothing else knows these numbers.
#include <cstdint>
#include <optional>
#include <span>

namespace trade_table {

// What a marker of a table format stands for, in the order the markers appear.
enum class Arg : uint8_t {
    None,
    FuncId,      // the kind's function number
    Broker111F110,  // 65 for broker 111, else 0
    Wtfs,        // the entrust channel of the login answer
    Gddm,        // the shareholder code of the login input
    Mobile,      // the mobile number of the login input
};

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

// Margin query kinds: the function number (0 for a kind outside the table) and whether the query
// covers a date range. Kinds 8122 and 8149 depend on the broker and collateral type.
int32_t marginFunction(int32_t kind, int32_t broker, int32_t collateralType);
bool marginHasDates(int32_t kind);

}  // namespace trade_table
