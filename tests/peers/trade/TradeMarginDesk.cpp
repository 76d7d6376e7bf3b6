/*
 * Simulates a credit account on top of a cash-and-holdings ledger: lists, limits, orders that fill
 * at once, and collateral moves to and from a linked ordinary account. Answer is the entry point;
 * it offers each request to Collateral first, then serves the lists, then hands orders to Order
 * and quantity questions to Maximum. Debt, contracts, frozen proceeds and owed shares live in a
 * Credit per fund account, while cash, holdings and orders live in the caller's Ledger. Prices
 * come from TradeOrderBook::QuoteOf, and money is counted in thousandths. One serial counter
 * numbers both orders and transfers.
 */
#include "tests/peers/trade/TradeMarginDesk.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {
namespace {

// The securities of the credit business: the conversion rate of each as collateral and whether
// it may be sold short.
struct Eligible {
    std::string_view code;
    std::string_view rate;
    bool shortable;
};
// The table drives the 600 and 602 lists as well as the checks in Order and Maximum, so an entry
// changed here changes all of them. For example, 600519 can be bought on credit but not sold
// short.
constexpr std::array<Eligible, 7> kEligible{{
    {"600000", "0.70", true},
    {"600036", "0.70", true},
    {"601318", "0.65", true},
    {"600519", "0.50", false},
    {"000001", "0.70", true},
    {"000002", "0.60", false},
    {"000858", "0.55", false},
}};
// The financing rate the name answer tells (a year).
constexpr std::string_view kFinancingRate = "0.0835";
constexpr std::string_view kShortEndDate = "20270614";

// Returns a pointer into the constant table, or null for a code that can be neither financed nor
// sold short. Callers must test shortable themselves.
const Eligible* eligible(const std::string& code) {
    for (const Eligible& e : kEligible)
        if (e.code == code) return &e;
    return nullptr;
}

using desk::refuse;
using desk::table;

// The range is wider than what Order carries out: 72 passes here but ends in its default refusal,
// and transfers with 74 are taken earlier by Collateral.
bool marginFlag(int flag) { return flag >= 69 && flag <= 76; }

// A writable lookup. The pointer goes stale once holdings grows or loses an element, so look it up
// again after such a change.
Holding* holdingOf(Ledger& ledger, const std::string& code) {
    for (Holding& h : ledger.holdings)
        if (h.code == code) return &h;
    return nullptr;
}

// Uses find rather than operator[], so asking about a code leaves no zero entry in shorts.
int64_t owed(const TradeMarginDesk::Credit& credit, const std::string& code) {
    auto it = credit.shorts.find(code);
    return it == credit.shorts.end() ? 0 : it->second;
}

// Repays `amount` of the contract at `only`, else of the open contracts oldest first.
void repayContracts(TradeMarginDesk::Credit& credit, int64_t amount, TradeMarginDesk::Contract* only) {
    // The total falls by the whole amount at once, so callers must cap the amount at the total
    // debt, or at the chosen contract's debt, to keep the total equal to the contracts' sum.
    credit.debtThousandths -= amount;
    for (auto& c : credit.contracts) {
        if (amount <= 0) break;
        if (only && &c != only) continue;
        // With contracts owing 3,000 and 5,000, a repayment of 4,000 clears the first and leaves
        // 4,000 on the second.
        const int64_t part = std::min(amount, c.debtThousandths);
        c.debtThousandths -= part;
        amount -= part;
    }
    // Paid contracts disappear here, so a pointer to a contract must not be used after this call.
    std::erase_if(credit.contracts, [](const TradeMarginDesk::Contract& c) { return c.debtThousandths <= 0; });
}

// The local clock in `format` (the day of a contract, the time of an order).
std::string localClock(const char* format) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Both formats in use, "%Y%m%d" and "%H:%M:%S", give 8 characters and fit with their
    // terminator.
    char text[16];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

}  // namespace

// Returns a copy, and a default Credit for an unknown account without creating one.
TradeMarginDesk::Credit TradeMarginDesk::Snapshot(const std::string& fundAccount) const {
    auto it = accounts_.find(fundAccount);
    return it == accounts_.end() ? Credit{} : it->second;
}

std::optional<TradeAnswer> TradeMarginDesk::Answer(const TradeRequest& request, Ledger& ledger,
                                                   const std::string& fundAccount) {
    const std::string func = RequestField(request.text, "FuncID");
    const std::string code = RequestField(request.text, "F140");
    const int flag = std::atoi(RequestField(request.text, "F130").c_str());
    // The first request from a fund account creates its Credit with the default line and no debt.
    Credit& credit = accounts_[fundAccount];
    // Collateral must go first: its flag 74 also lies in the margin range, so a transfer would
    // otherwise reach Order and be refused.
    if (auto answer = Collateral(request, ledger, fundAccount)) return answer;
    // Builds code, name and rate rows for the entries that pass keep, dropping those without a
    // quote. The filter is a plain function pointer, so the lambdas passed in cannot capture
    // anything.
    auto listOf = [&](bool (*keep)(const Eligible&)) {
        std::vector<std::vector<std::string>> rows;
        for (const Eligible& e : kEligible) {
            const auto q = TradeOrderBook::QuoteOf(std::string(e.code));
            if (q && keep(e)) rows.push_back({std::string(e.code), q->name, std::string(e.rate)});
        }
        return rows;
    };
    if (func == "600")
        return table({{"N140", "证券代码"}, {"N141", "证券名称"}, {"N1187", "折算率"}},
                     listOf([](const Eligible&) { return true; }));
    if (func == "602") {
        std::vector<std::vector<std::string>> rows;
        // Takes over code and name only; the rate in the third column gives way to a fixed
        // quantity.
        for (auto& row : listOf([](const Eligible& e) { return e.shortable; })) rows.push_back({row[0], row[1], "100000"});
        return table({{"N140", "证券代码"}, {"N141", "证券名称"}, {"N201", "可融数量"}}, rows);
    }
    if (func == "606" || func == "610") {
        // The open shorts: what is owed, or (610) the held stock that can repay it.
        std::vector<std::vector<std::string>> rows;
        for (const auto& [c, quantity] : credit.shorts) {
            if (quantity <= 0) continue;
            const auto q = TradeOrderBook::QuoteOf(c);
            const Holding* h = ledger.holding(c);
            const std::string name = q ? q->name : c;
            // For 610 the quantity is capped by the stock at hand: 500 owed with 300 sellable
            // gives 300, and no holding gives 0.
            if (func == "606")
                rows.push_back({c, name, std::to_string(quantity), std::string(kShortEndDate)});
            else
                rows.push_back({c, name, std::to_string(std::min(quantity, h ? h->sellable : 0))});
        }
        if (func == "606")
            return table({{"N140", "证券代码"}, {"N141", "证券名称"}, {"N370", "融券数量"}, {"N127", "终止日期"}}, rows);
        return table({{"N140", "证券代码"}, {"N141", "证券名称"}, {"N201", "可还数量"}}, rows);
    }
    if (func == "604") {
        std::vector<std::vector<std::string>> rows;
        for (const Holding& h : ledger.holdings)
            if (h.sellable > 0) rows.push_back({h.code, h.name, std::to_string(h.sellable)});
        return table({{"N140", "证券代码"}, {"N141", "证券名称"}, {"N201", "可卖数量"}}, rows);
    }
    if (func == "3204") {
        // The open financing contracts, what cash repayment can repay one by one.
        std::vector<std::vector<std::string>> rows;
        for (const Contract& c : credit.contracts)
            rows.push_back({c.code, c.name, "融资", Money(c.debtThousandths), "0.00", c.number, c.openDate});
        return table({{"N140", "证券代码"}, {"N141", "证券名称"}, {"N1177", "合约类型"}, {"N5561", "负债金额"},
                      {"N5534", "利息负债"}, {"N146", "合约编号"}, {"N522", "开仓日期"}},
                     rows);
    }
    // The lists above are answered whatever the flag; from here on a request without a margin flag
    // is left to the caller.
    if (!marginFlag(flag)) return std::nullopt;
    if (func == "202") return Order(request, ledger, credit);
    if (func != "500" && func != "110") return std::nullopt;
    // Cash repayment asks without a security.
    if (flag == 75) {
        const int64_t cash = ledger.availableThousandths();
        return table({{"N201", "需还款额"}, {"N301", "可用金额"}, {"N317", "可取资金"}},
                     {{Money(credit.debtThousandths), Money(cash), Money(cash)}});
    }
    const auto q = TradeOrderBook::QuoteOf(code);
    if (!q) return refuse("-56", TradeOrderBook::kUnknownCode);
    // Request 500 has two forms: with an order type in F166 it asks for a maximum, as 110 does,
    // and without one it asks for the name and the owed figures.
    const bool withType = func == "500" && !RequestField(request.text, "F166").empty();
    if (func == "500" && !withType) {
        const Holding* h = ledger.holding(code);
        const int64_t repayable = std::min(owed(credit, code), h ? h->sellable : 0);
        // A sale to repay (76) works against the money debt, so its owed figure is an amount; the
        // other flags show a number of shares.
        const std::string owedText = flag == 76 ? Money(credit.debtThousandths) : std::to_string(owed(credit, code));
        return table({{"N141", "证券名称"}, {"N301", "可用资金"}, {"N370", "应还"}, {"N211", "可还数量"}, {"N1184", "利率"},
                      {"N946", "昨收"}},
                     {{q->name, Money(ledger.availableThousandths()), owedText, std::to_string(repayable),
                       std::string(kFinancingRate), TradeOrderBook::Price(q->close, q->decimals)}});
    }
    // The maximum at the asked price (the latest price for a market order).
    const int64_t price = withType ? q->last : ParseThousandths(RequestField(request.text, "F949")).value_or(0);
    return table({{"N201", "最大数量"}, {"N301", "可用资金"}},
                 {{std::to_string(Maximum(flag, code, price, ledger, credit)), Money(ledger.availableThousandths())}});
}

// Returns a copy; an account not yet seen gives an empty ledger and is not created.
Ledger TradeMarginDesk::Ordinary(const std::string& fundAccount) const {
    auto it = ordinary_.find(fundAccount);
    return it == ordinary_.end() ? Ledger{} : it->second;
}

// Answers requests about the linked ordinary account and returns nothing for the rest, so that
// Answer goes on. The parameter credit is the credit account's Ledger here, not its Credit record.
std::optional<TradeAnswer> TradeMarginDesk::Collateral(const TradeRequest& request, Ledger& credit,
                                                       const std::string& fundAccount) {
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    const std::string func = field("FuncID");
    const std::string linked = kLinkedPrefix + fundAccount;
    Ledger& ordinary = ordinary_[fundAccount];
    if (func == "140") return table({{"N149", "关联账户"}}, {{linked}});
    if (func == "1122") {
        if (field("F298") != linked) return refuse("-88", kUnknownAccount);
        return table({{"N123", "股东代码"}, {"N125", "类别"}, {"N121", "资金账号"}, {"N173", "席位"}},
                     {{"A0" + linked, "1", linked, kSeat}, {"00" + linked, "0", linked, kSeat}});
    }
    // The holdings of the account the shares leave, each under its shareholder code there.
    auto holdings = [&](const Ledger& ledger, bool out) {
        std::vector<std::vector<std::string>> rows;
        for (const Holding& h : ledger.holdings) {
            // Market and account side together choose the prefix. For fund account 123 the linked
            // account is 10123, so a holding with setcode 1 shows A010123 on the ordinary side and
            // E0123 on the credit side.
            const std::string holder = out ? (h.setcode == 1 ? "E0" : "06") + fundAccount : (h.setcode == 1 ? "A0" : "00") + linked;
            rows.push_back({h.code, h.name, std::to_string(h.sellable), holder});
        }
        return table({{"N140", "证券代码"}, {"N141", "证券名称"}, {out ? "N5508" : "N201", "可划数量"}, {"N123", "股东代码"}},
                     rows);
    };
    if (func == "3242") {
        if (field("F298") != linked) return refuse("-88", kUnknownAccount);
        return holdings(ordinary, false);
    }
    if (func == "3244") return holdings(credit, true);
    // Requests 110 and 202 are shared with margin orders; only flag 74 makes them transfers.
    if (std::atoi(field("F130").c_str()) != 74) return std::nullopt;
    // "0" moves shares into the credit account; any other value, even a missing one, moves them
    // out.
    const bool in = field("F166") == "0";
    const std::string code = field("F140");
    Ledger& from = in ? ordinary : credit;
    Ledger& to = in ? credit : ordinary;
    const Holding* held = from.holding(code);
    if (func == "110") return table({{"N201", "可划数量"}}, {{std::to_string(held ? held->sellable : 0)}});
    if (func != "202") return std::nullopt;
    const std::string quantityText = field("F144");
    // More than 12 characters count as 0, which keeps atoll within range and leads to the refusal
    // below.
    const int64_t quantity = quantityText.size() > 12 ? 0 : std::atoll(quantityText.c_str());
    // atoll stops at the first non-digit and would read "100x" as 100, so the text itself is
    // checked too.
    if (quantity <= 0 || quantityText.find_first_not_of("0123456789") != std::string::npos)
        return refuse("-59", TradeOrderBook::kBadQuantity);
    if (!held || held->sellable < quantity) return refuse("-89", kNothingToMove);
    Holding* source = holdingOf(from, code);
    // Copied before the source can be erased, because its name and cost are still needed for the
    // target.
    Holding moved = *source;
    source->quantity -= quantity;
    source->sellable -= quantity;
    if (source->quantity == 0) std::erase_if(from.holdings, [&](const Holding& h) { return h.code == code; });
    Holding* target = holdingOf(to, code);
    if (!target) {
        // A new holding starts at zero shares, so the average below comes out as the cost the
        // shares had in the other ledger.
        moved.quantity = moved.sellable = 0;
        to.holdings.push_back(moved);
        target = &to.holdings.back();
    }
    // Cost is kept per share and averaged by quantity: 100 shares at 10,000 joined by 300 at
    // 12,000 give 4,600,000 / 400 = 11,500. The old quantity is needed, so this comes before the
    // additions.
    target->costThousandths = (target->costThousandths * target->quantity + moved.costThousandths * quantity) /
                              (target->quantity + quantity);
    target->quantity += quantity;
    // Moved shares can be sold at once, unlike those from a financing buy.
    target->sellable += quantity;
    char contract[16];
    // Only a completed transfer advances the serial, which Order shares, so the two do not hand
    // out the same number.
    std::snprintf(contract, sizeof contract, "%d", 700001 + serial_++);
    return table({{"N146", "合同号"}}, {{contract}});
}

int64_t TradeMarginDesk::Maximum(int flag, const std::string& code, int64_t price, const Ledger& ledger,
                                 const Credit& credit) const {
    const Eligible* e = eligible(code);
    const Holding* h = ledger.holding(code);
    const int64_t sellable = h ? h->sellable : 0;
    switch (flag) {
    // Rounds down to whole lots of 100: a free line of 500,000,000 at a price of 12,340 covers
    // 40,518 shares and gives 40,500.
    case 69: return e && price > 0 ? credit.available() / price / 100 * 100 : 0;
    case 70: return e && e->shortable && price > 0 ? credit.available() / price / 100 * 100 : 0;
    case 71: return owed(credit, code);
    // Buying to repay is limited by the shares owed; repaying with stock (73) also by the shares
    // that can be delivered.
    case 73: return std::min(owed(credit, code), sellable);
    case 76: return sellable;
    default: return 0;
    }
}

// Checks everything before changing anything, so a refusal leaves ledger, credit and serial as
// they were. An accepted order fills in full at the latest price, and the switch applies the
// effect of its flag.
TradeAnswer TradeMarginDesk::Order(const TradeRequest& request, Ledger& ledger, Credit& credit) {
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    const int flag = std::atoi(field("F130").c_str());
    char contract[16];
    std::snprintf(contract, sizeof contract, "%d", 700001 + serial_);
    // Cash repayment names no security and its F144 is an amount of money, so it must be handled
    // before the quote and quantity checks.
    if (flag == 75) {
        const auto amount = ParseThousandths(field("F144"));
        if (!amount || *amount <= 0) return refuse("-81", kBadAmount);
        Contract* chosen = nullptr;
        const std::string number = field("F146"), date = field("F142");
        // Giving either the number or the date selects a single contract, and then both must
        // match; with neither, the oldest contracts are repaid first.
        if (!number.empty() || !date.empty()) {
            for (Contract& c : credit.contracts)
                if (c.number == number && c.openDate == date) chosen = &c;
            if (!chosen) return refuse("-90", kNoContract);
        }
        // This cap is what repayContracts relies on: the chosen contract's debt, or the total when
        // none is named.
        if (*amount > (chosen ? chosen->debtThousandths : credit.debtThousandths)) return refuse("-82", kNoDebt);
        if (*amount > ledger.availableThousandths()) return refuse("-83", kNoCash);
        ledger.cashThousandths -= *amount;
        repayContracts(credit, *amount, chosen);
        ++serial_;
        return table({{"N146", "合同号"}}, {{contract}});
    }
    const std::string code = field("F140");
    const auto q = TradeOrderBook::QuoteOf(code);
    if (!q) return refuse("-56", TradeOrderBook::kUnknownCode);
    const Eligible* e = eligible(code);
    // Only operations that open a position need an eligible security; repayments need just a
    // quote.
    if ((flag == 69 || flag == 70) && (!e || (flag == 70 && !e->shortable))) return refuse("-84", kNotEligible);
    const std::string quantityText = field("F144");
    const int64_t quantity = quantityText.size() > 12 ? 0 : std::atoll(quantityText.c_str());
    if (quantity <= 0 || quantityText.find_first_not_of("0123456789") != std::string::npos)
        return refuse("-59", TradeOrderBook::kBadQuantity);
    const bool buy = flag == 69 || flag == 71;
    if (buy && quantity % 100 != 0) return refuse("-54", TradeOrderBook::kNotALot);
    const bool market = std::atoi(field("F166").c_str()) != 0;
    const int64_t fill = q->last;
    // Repaying with held stock trades nothing, so no price is asked for. The latest price still
    // values the shares when proceeds are released.
    if (flag != 73) {
        const int64_t price = market ? fill : ParseThousandths(field("F145")).value_or(0);
        if (price <= 0 || price % q->tick != 0) return refuse("-60", TradeOrderBook::kBadPrice);
        if (!market && (price > q->limitUp || price < q->limitDown)) return refuse("-53", TradeOrderBook::kOutsideLimits);
        // A limit must reach the latest price. With a last price of 10,000 a buy at 10,010 fills
        // at 10,000, while a buy at 9,990 is refused.
        if (buy ? price < fill : price > fill) return refuse("-85", kNotMarketable);
    }
    Holding* held = holdingOf(ledger, code);
    const int64_t cost = quantity * fill;
    switch (flag) {
    case 69:
        if (cost > credit.available()) return refuse("-86", kNoCredit);
        // The total and the new contract grow by the same cost, which keeps the total equal to the
        // contracts' sum. Cash is not touched, as the purchase is borrowed.
        credit.debtThousandths += cost;
        credit.contracts.push_back({contract, localClock("%Y%m%d"), code, q->name, cost});
        break;
    case 70:
        if (cost > credit.available()) return refuse("-86", kNoCredit);
        credit.shorts[code] += quantity;
        credit.frozenThousandths += cost;
        break;
    case 71: {
        if (quantity > owed(credit, code)) return refuse("-87", kNothingOwed);
        // The frozen proceeds pay first, then the cash.
        const int64_t fromFrozen = std::min(cost, credit.frozenThousandths);
        if (cost - fromFrozen > ledger.availableThousandths()) return refuse("-83", kNoCash);
        credit.frozenThousandths -= fromFrozen;
        ledger.cashThousandths -= cost - fromFrozen;
        credit.shorts[code] -= quantity;
        break;
    }
    case 73:
        if (quantity > owed(credit, code)) return refuse("-87", kNothingOwed);
        if (!held || held->sellable < quantity) return refuse("-52", TradeOrderBook::kNoShares);
        held->quantity -= quantity;
        held->sellable -= quantity;
        credit.shorts[code] -= quantity;
        // The shares repaid free the proceeds of their short sale.
        credit.frozenThousandths = std::max<int64_t>(0, credit.frozenThousandths - cost);
        break;
    case 76: {
        if (!held || held->sellable < quantity) return refuse("-52", TradeOrderBook::kNoShares);
        held->quantity -= quantity;
        held->sellable -= quantity;
        // Only the debt is repaid and the rest becomes cash: a sale of 8,000 against a debt of
        // 5,000 repays 5,000 and adds 3,000.
        const int64_t repaid = std::min(cost, credit.debtThousandths);
        repayContracts(credit, repaid, nullptr);
        ledger.cashThousandths += cost - repaid;
        break;
    }
    default: return refuse("-58", "不支持的委托类别");
    }
    if (flag == 69) {
        if (!held) {
            ledger.holdings.push_back({code, q->name, q->setcode, 0, 0, 0});
            held = &ledger.holdings.back();
        }
        // Here cost is the total for the new shares, so it is added without a multiplication; the
        // old quantity must still be in place.
        held->costThousandths = (held->costThousandths * held->quantity + cost) / (held->quantity + quantity);
        held->quantity += quantity;   // sellable from the next day
    }
    // After this erase held may point to nothing valid, so it must not be used below.
    if (held && held->quantity == 0) std::erase_if(ledger.holdings, [&](const Holding& h) { return h.code == code; });
    if (owed(credit, code) == 0) credit.shorts.erase(code);
    BookOrder order;
    order.contract = contract;
    order.time = localClock("%H:%M:%S");
    order.code = code;
    order.name = q->name;
    // A repayment with held stock is recorded on the buy side, like buying to repay.
    order.buy = buy || flag == 73;
    order.priceThousandths = fill;
    order.quantity = order.filled = quantity;
    order.fillThousandths = fill;
    order.state = "已成";
    ledger.orders.push_back(order);
    ++serial_;
    return table({{"N146", "合同号"}}, {{contract}});
}

}  // namespace peers
