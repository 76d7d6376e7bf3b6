/*
 * Turns a funds record into one line of names and figures, and decides which currency that line is
 * in. text picks a rule table by style, and match takes the first row that fits the account, so
 * row order carries meaning. The chosen row names the figures, or asks for the long Hong Kong
 * wording, and says which figure drives the colour. paged works on the finished string alone and
 * relies on its strict alternation of name and figure, separated by spaces. Nothing here keeps
 * state between calls.
 */
#include "Classes/Trade/Main/FundsLine.h"

#include <algorithm>
#include <vector>

#include <array>
#include <cstdio>
#include <cstdint>

#include "Classes/Net/TradeLink/ParseRecv.h"

namespace fundsline {
namespace {

// An index outside 0 to 2 counts as a currency without values, so the flag array is not read
// beyond its end.
bool has(const st_zjgfinfo& r, int32_t bz) { return bz >= 0 && bz < 3 && r.bvalueflag[static_cast<size_t>(bz)]; }

}  // namespace

int32_t startCurrency(const Account& account) { return account.hk ? kHKD : kRMB; }

int32_t firstAnswerCurrency(const st_zjgfinfo& record, const Account& account) {
    const std::array<int32_t, 3> order = account.hk ? std::array{kHKD, kUSD, kRMB} : std::array{kRMB, kHKD, kUSD};
    for (int32_t bz : order)
        if (has(record, bz)) return bz;
    // No currency has values: a valid index is still returned, so the caller can pass it straight
    // to text.
    return order[0];
}

std::optional<int32_t> nextCurrency(const st_zjgfinfo& record, const Account& account, int32_t from) {
    // Hong Kong accounts cycle HKD → USD → RMB, others RMB → USD → HKD; each step falls back to
    // the third currency.
    static constexpr std::array<std::array<int32_t, 2>, 3> kHk = {{{kHKD, kUSD}, {kRMB, kHKD}, {kUSD, kRMB}}};
    // The row is the current currency, so rows must stay in the order 0 RMB, 1 USD, 2 HKD. From 1
    // (USD) this table tries 2 (HKD), then 0 (RMB); if only RMB holds values, the button lands on
    // RMB.
    static constexpr std::array<std::array<int32_t, 2>, 3> kOther = {{{kUSD, kHKD}, {kHKD, kRMB}, {kRMB, kUSD}}};
    if (from < 0 || from > 2) return std::nullopt;
    for (int32_t bz : (account.hk ? kHk : kOther)[static_cast<size_t>(from)])
        if (has(record, bz)) return bz;
    return std::nullopt;
}

namespace {

enum class Field : uint8_t { None, Ye, Keyong, Kqzj, MarketValue, Assets, Profit };
// Any ignores the account's flag, Yes needs it set. A row cannot ask for an unset flag, so a
// general row has to follow the special ones it would otherwise swallow.
enum class Need : uint8_t { Any, Yes };

// One row of a text table: the first row whose broker (0: any), Hong Kong and margin conditions
// hold gives the figures in order, or the long Hong Kong line.
struct Rule {
    int16_t broker;
    Need hk, margin;
    bool longHk;
    Colour colour;
    // Shorter lists leave the remaining slots at None, which is where text stops reading.
    std::array<Field, 6> fields;
};

using F = Field;
constexpr Need A = Need::Any, Y = Need::Yes;
constexpr std::array<Field, 6> kSix{F::Ye, F::Keyong, F::Kqzj, F::MarketValue, F::Assets, F::Profit};
constexpr std::array<Field, 6> kNoKqzj{F::Ye, F::Keyong, F::MarketValue, F::Assets, F::Profit};
constexpr std::array<Field, 6> kNoYe{F::Keyong, F::Kqzj, F::MarketValue, F::Assets, F::Profit};
constexpr std::array<Field, 6> kNoProfit{F::Ye, F::Keyong, F::Kqzj, F::MarketValue, F::Assets};
constexpr std::array<Field, 6> kShort{F::Ye, F::Keyong, F::Assets};
// The figures are left empty because text writes the long line from its own fixed list.
constexpr Rule kLong{16, Y, A, true, Colour::MarketValue, {}};
constexpr Rule kOther{0, A, A, false, Colour::Profit, kSix};

// kLong stands before the margin row, so a broker 16 account with both flags set gets the long
// line.
constexpr std::array kSideAnswer{
    Rule{64, A, A, false, Colour::Profit, kNoYe},    Rule{104, A, A, false, Colour::Black, kShort}, kLong,
    Rule{16, A, Y, false, Colour::Profit, kNoKqzj}, kOther,
};
constexpr std::array kSideSwitch{
    Rule{64, A, A, false, Colour::Profit, {F::Keyong, F::Kqzj, F::MarketValue, F::Assets}},
    kLong,
    Rule{16, A, Y, false, Colour::Profit, kNoKqzj},
    kOther,
};
// Here the margin rows come first, unlike in the other tables. A broker 16 account that is both
// Hong Kong and margin gets four figures instead of the long line, and a broker 64 margin account
// gets kNoProfit instead of kNoYe. Moving a row changes the text for such accounts.
constexpr std::array kScreenAnswer{
    Rule{16, A, Y, false, Colour::Profit, {F::Ye, F::Keyong, F::MarketValue, F::Assets}},
    Rule{0, A, Y, false, Colour::Profit, kNoProfit},
    Rule{64, A, A, false, Colour::Profit, kNoYe},
    Rule{104, A, A, false, Colour::Black, kShort},
    kLong,
    kOther,
};
constexpr std::array kScreenHoldings{kLong, Rule{16, A, Y, false, Colour::Profit, kNoKqzj}, kOther};
constexpr std::array kScreenSwitch{
    Rule{64, A, A, false, Colour::Profit, kNoProfit},
    kLong,
    Rule{16, A, Y, false, Colour::Profit, kNoKqzj},
    kOther,
};

// Each table ends in kOther, which sets no condition, so the loop finds a row for any account. A
// new table needs such a last row too, because the fallback returns the last row without testing
// it.
template <size_t N>
const Rule& match(const std::array<Rule, N>& rules, const Account& a) {
    for (const Rule& rule : rules)
        if ((rule.broker == 0 || rule.broker == a.broker) && (rule.hk == A || a.hk) && (rule.margin == A || a.margin))
            return rule;
    return rules.back();
}

const Rule& ruleOf(Style style, const Account& a) {
    switch (style) {
    case Style::SideAnswer: return match(kSideAnswer, a);
    case Style::SideSwitch: return match(kSideSwitch, a);
    case Style::ScreenAnswer: return match(kScreenAnswer, a);
    case Style::ScreenHoldings: return match(kScreenHoldings, a);
    case Style::ScreenSwitch: return match(kScreenSwitch, a);
    }
    return kOther;
}

// A name must not contain a space: paged splits the line at spaces and pairs the words by
// position.
const char* nameOf(Field f) {
    switch (f) {
    case F::Ye: return "余额";
    case F::Keyong: return "可用";
    case F::Kqzj: return "可取";
    case F::MarketValue: return "参考市值";
    case F::Assets: return "资产";
    case F::Profit: return "盈亏";
    case F::None: break;
    }
    return "";
}

// Only market value, assets and profit change with `whose`; the other three figures come from the
// same fields for each account. The index must already be 0 to 2, which text ensures.
double valueOf(const st_zjgfinfo& r, Field f, Record whose, size_t i) {
    switch (f) {
    case F::Ye: return r.ye[i];
    case F::Keyong: return r.keyong[i];
    case F::Kqzj: return r.kqzj[i];
    case F::MarketValue: return whose == Record::Fund ? r.jjzsz[i] : whose == Record::Product ? r.lczsz[i] : r.zsz[i];
    case F::Assets: return whose == Record::Fund ? r.jjzzc[i] : whose == Record::Product ? r.lczzc[i] : r.zzc[i];
    case F::Profit: return whose == Record::Fund ? r.jjfdyk[i] : whose == Record::Product ? r.lcfdyk[i] : r.fdyk[i];
    case F::None: break;
    }
    return 0;
}

}  // namespace

Line text(const st_zjgfinfo& r, const Account& account, int32_t bz, Style style, Record whose) {
    // An unknown currency is shown as renminbi rather than read out of range.
    if (bz < 0 || bz > 2) bz = kRMB;
    const auto i = static_cast<size_t>(bz);
    const Rule& rule = ruleOf(style, account);
    if (rule.longHk) {
        std::string t = "承上结余 " + ConvertBigMoney2(r.csjy[i]) + " 可用资金 " + ConvertBigMoney2(r.zmjy[i]) +
                        " 总购买力 " + ConvertBigMoney2(r.keyong[i]) + " 信用额 " + ConvertBigMoney2(r.xyzj[i]) +
                        " 按揭价值 " + ConvertBigMoney2(r.ajjz[i]) + " 冻结现金 " + ConvertBigMoney2(r.djzj[i]) +
                        " 前收总市值 " + ConvertBigMoney2(r.zrzsz[i]) + " 当前总市值 " + ConvertBigMoney2(r.zsz[i]) +
                        " 借货价值 " + ConvertBigMoney2(r.jhjz[i]) + " 孖展上限额度 " + ConvertBigMoney2(r.mzlimit[i]);
        return {std::move(t), Colour::MarketValue, r.zsz[i]};
    }
    std::string out;
    char buf[64];
    for (Field f : rule.fields) {
        if (f == F::None) break;
        // US dollar figures get three decimals, the others two: 12.5 reads 12.500 in USD and 12.50
        // in RMB.
        std::snprintf(buf, sizeof buf, bz == kUSD ? "%.3f" : "%.2f", valueOf(r, f, whose, i));
        if (!out.empty()) out += ' ';
        out += nameOf(f);
        out += ' ';
        out += buf;
    }
    // The profit is handed over even when the row does not list it, so a kNoProfit line is still
    // coloured by the sign of a figure it does not show.
    return {std::move(out), rule.colour, valueOf(r, F::Profit, whose, i)};
}

// With one unit per character and a page of 10, "ab 12 cd 345" would need 13 with its closing
// space, so "ab 12" is padded to 10 and "cd 345" opens the second page. `width` has to count
// trailing spaces, or the padding loop would not end.
std::string paged(const std::string& line, double pageWidth, const std::function<double(std::string_view)>& width) {
    // Items are a name and its figure, as every text of the line writes them.
    std::vector<std::string> words, items;
    // Repeated spaces yield no word. When no space is left, the search result is cut to the line's
    // size, so the last word is still taken and start then passes the end.
    for (size_t start = 0; start <= line.size();) {
        const size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    for (size_t i = 0; i < words.size(); i += 2) items.push_back(i + 1 < words.size() ? words[i] + " " + words[i + 1] : words[i]);
    std::string out, page;
    for (const std::string& item : items) {
        const std::string joined = page.empty() ? item : page + " " + item;
        // A page keeps room for the space that ends it.
        if (page.empty() || width(joined + " ") <= pageWidth) {
            page = joined;
            continue;
        }
        // The next item starts at the page edge or just past it, never before it.
        page += ' ';
        while (width(page) < pageWidth) page += ' ';
        out += page;
        page = item;
    }
    return out + page;
}

}  // namespace fundsline
