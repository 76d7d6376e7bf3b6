#pragma once
// The funds line of the trade side panel, as rules over the funds record: which currency a fresh
// answer shows, which the currency button moves to, the line's text by broker and account type,
// and which figure colours it. The panel (RIvoduView) owns the requests and the views.

#include <cstdint>
#include <optional>
#include <string>

#include "Classes/Model/Tradeccf.h"

namespace fundsline {

// Currency indexes of the record: 0 renminbi, 1 US dollar, 2 Hong Kong dollar.
constexpr int32_t kRMB = 0, kUSD = 1, kHKD = 2;

struct Account {
    int16_t broker = 0;   // ClientInfo m_nQsbs
    bool hk = false;      // m_bggflag
    bool margin = false;  // m_bxyjyflag
};

// The currency a refresh starts with: HKD for a Hong Kong account, else RMB.
int32_t startCurrency(const Account& account);
// The currency of the first funds answer since login: Hong Kong accounts HKD, USD, RMB, else HKD;
// others RMB, HKD, USD, else RMB — the first that holds values.
int32_t firstAnswerCurrency(const st_zjgfinfo& record, const Account& account);
// The currency button's next currency, skipping those without values; nothing when neither of the
// two others has values.
std::optional<int32_t> nextCurrency(const st_zjgfinfo& record, const Account& account, int32_t from);

// Which figure colours the text (its sign picks the up or down colour), or black.
enum class Colour { Profit, MarketValue, Black };
// The line's text in currency `bz` and its colour rule. `fromSwitch` is the currency button's
// variant: broker 64 leaves out the profit and broker 104 takes the common text.
struct Line {
    std::string text;
    Colour colour;
};
Line text(const st_zjgfinfo& record, const Account& account, int32_t bz, bool fromSwitch);

}  // namespace fundsline
