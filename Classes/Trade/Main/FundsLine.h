#pragma once
// The funds line of the trade hosts (the side panel and the full-width trade screen), as rules over
// the funds records: which currency a fresh answer shows, which the currency button moves to, the
// line's text by host, broker and account type, and which figure colours it. The requests and the
// views are FundsLineFeed's.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Classes/Model/Tables/Tradeccf.h"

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

// Which text table applies: the side panel's answer and currency button, and the trade screen's
// answer to the securities funds query, to the fund or product funds query, and its currency
// button. The tables differ per host by broker rows (see FundsLine.cpp).
enum class Style { SideAnswer, SideSwitch, ScreenAnswer, ScreenHoldings, ScreenSwitch };
// Whose market value, assets and profit the line shows: the securities account's own (zsz, zzc,
// fdyk), the fund account's (jjzsz, jjzzc, jjfdyk) or the product account's (lczsz, lczzc, lcfdyk).
enum class Record { Stock, Fund, Product };

// Which figure colours the text (its sign picks the up or down colour), or black.
enum class Colour { Profit, MarketValue, Black };
struct Line {
    std::string text;
    Colour colour;
    double figure = 0;  // the value whose sign picks the colour (unused for Black)
};
Line text(const st_zjgfinfo& record, const Account& account, int32_t bz, Style style, Record whose = Record::Stock);

// The line laid out in pages `pageWidth` wide, for a strip narrower than the line that pages by
// its own width: a name and its figure never straddle a page edge (a figure cut at the edge reads
// as another figure), so spaces fill each page but the last. `width` measures a text in the
// line's font. A single item wider than a page keeps a page of its own.
std::string paged(const std::string& line, double pageWidth, const std::function<double(std::string_view)>& width);

}  // namespace fundsline
