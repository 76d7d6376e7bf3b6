/*
 * Turns an operation tag and a broker number into what a margin order form shows and sends: its
 * rows, captions, buy/sell flags, warnings and slider amounts. Most answers start from
 * operation(), whose null result marks a tag outside the margin table and leads to the plain buy
 * or sell fallbacks. For pick lists, listRows() reads a parsed answer into optional fields, and
 * listText() and contractText() turn those into display text. A tag must therefore be the same in
 * both steps, since it decides which fields are filled.
 */
#include "Classes/Trade/Margin/MarginRules.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Trade/Orders/OrderRules.h"

namespace marginrules {
namespace {

using margintable::Only;
using margintable::Row;

template <size_t N>
bool among(const std::array<int32_t, N>& list, int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Most cases admit a listed broker, while Withdrawable admits every broker except the listed ones.
// A value outside the enum hides the row.
bool shows(Only only, int32_t broker) {
    switch (only) {
    case Only::All: return true;
    case Only::RateBrokers: return among(margintable::kRateBrokers, broker);
    case Only::OwedBuyBrokers: return among(margintable::kOwedBuyBrokers, broker);
    case Only::OwedStockBrokers: return among(margintable::kOwedStockBrokers, broker);
    case Only::OwedCashBrokers: return among(margintable::kOwedCashBrokers, broker);
    case Only::Withdrawable: return XjhkHasKqje(broker);
    }
    return false;
}

}  // namespace

// Iterates by reference because the returned pointer must point into the table itself, not at a
// loop copy.
const margintable::Operation* operation(int32_t tag) {
    for (const auto& op : margintable::kOperations)
        if (op.tag == tag) return &op;
    return nullptr;
}

bool isMargin(int32_t tag) { return operation(tag) != nullptr; }

std::string title(int32_t tag) {
    if (const auto* op = operation(tag)) return std::string(op->title);
    return tag == margintable::PlainSell ? "卖出" : "买入";
}

// Decided by exclusion, so the repayments, the collateral tag and unknown tags count as the buy
// side.
bool buySide(int32_t tag) {
    return tag != margintable::PlainSell && tag != margintable::ShortSell && tag != margintable::SellToRepay;
}

bool usesCredit(int32_t tag) { return isMargin(tag) && tag != margintable::CashRepay; }

// `marketOrder` matters for the plain tags alone: a plain sell gives 68 with it and 1 without.
// Margin operations take their flag from the table, and an unknown tag gives 0, the same as a
// plain buy without it.
int32_t bsFlag(int32_t tag, bool marketOrder) {
    if (tag == margintable::PlainBuy) return marketOrder ? 67 : 0;
    if (tag == margintable::PlainSell) return marketOrder ? 68 : 1;
    if (const auto* op = operation(tag)) return op->bsFlag;
    return 0;
}

int32_t queryFlag(int32_t tag) {
    // Tested before the table lookup so that this flag wins over any table entry for the same tag.
    if (tag == margintable::Collateral) return margintable::kCollateralBsFlag;
    if (const auto* op = operation(tag)) return op->bsFlag;
    return margintable::kDefaultBsFlag;
}

bool XjhkHasKqje(int32_t broker) { return !among(margintable::kNoWithdrawableBrokers, broker); }

std::vector<RowLine> rows(int32_t tag, int32_t broker, bool buttons) {
    std::vector<RowLine> out;
    // Tags outside the table lay out as the plain buy.
    const int32_t t = isMargin(tag) || tag == margintable::PlainSell ? tag : margintable::PlainBuy;
    // Rows keep the table's order, so reordering kRows reorders the form.
    for (const auto& spec : margintable::kRows)
        if (spec.tag == t && shows(spec.only, broker)) out.push_back({spec.row, spec.caption});
    if (buttons) out.push_back({Row::Buttons, margintable::kButtonCaption});
    return out;
}

bool hasRow(int32_t tag, int32_t broker, Row row) {
    const auto list = rows(tag, broker, false);
    return std::any_of(list.begin(), list.end(), [row](const RowLine& r) { return r.row == row; });
}

// Pledge is tested first and wins when both flags are set. No value means that no special captions
// apply, as for every margin tag.
std::optional<margintable::PlainCaptions> plainCaptions(int32_t tag, bool repo, bool pledge) {
    if (tag == margintable::PlainBuy) {
        if (pledge) return margintable::kPledgeOut;
        if (repo) return margintable::kRepoBuy;
    }
    if (tag == margintable::PlainSell) {
        if (pledge) return margintable::kPledgeIn;
        if (repo) return margintable::kRepoSell;
    }
    return std::nullopt;
}

std::string rateText(std::string_view value, int32_t broker) {
    static const veskrzrq settings;
    return settings.VESKRZRQ_0041(std::string(value), broker);
}

bool repayableWithName(int32_t tag, int32_t broker) {
    return tag == margintable::StockRepay && among(margintable::kOwedStockBrokers, broker);
}

std::string amountAt(float percent, std::string_view maxText) {
    const double max = orderrules::number(maxText);
    // The full amount returns the maximum's own text, so no rounding can alter it, but only if its
    // integer reading is at least 1.
    if (percent >= 100) return orderrules::integer(maxText) >= 1 ? std::string(maxText) : std::string();
    const double amount = max * percent / 100;
    // Written as a negated comparison so that NaN also gives the empty text. Half of "2000.50"
    // passes and becomes "1000.25".
    if (!(amount > 0)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
}

// The reverse of amountAt(): 500 of 2000 puts the slider at 25, and 3000 of 2000 is held at 100. A
// maximum that is not positive gives 0, which also avoids dividing by zero.
float amountSliderValue(std::string_view amount, std::string_view maxText) {
    const double max = orderrules::number(maxText);
    if (!(max > 0)) return 0;
    return float(std::clamp(orderrules::number(amount) * 100 / max, 0.0, 100.0));
}

// First picks the fields that the operation wants, then reads them for each row. A field that was
// not picked, or that the answer lacks, stays empty instead of becoming blank text, and listText()
// relies on that difference.
std::vector<ListRow> listRows(const ParseRecv& a, int32_t tag, int32_t broker) {
    using namespace margintable;
    auto has = [&a](int32_t field) { return a.getQorIdIndex(field) >= 0; };
    std::optional<int32_t> rate, shortQ, endDate, sellable, debt, interest, type, contract, openDate;
    switch (tag) {
    case FinancingBuy: rate = kListRate; break;
    case BuyToRepay:
        shortQ = kListShort;
        endDate = kListEndDate;
        break;
    // Broker 50 has its own sellable field for this operation only; the two sell operations below
    // use the common one for every broker.
    case StockRepay: sellable = broker == 50 ? kListSellable50 : kListSellable; break;
    case ShortSell:
    case SellToRepay: sellable = kListSellable; break;
    case CashRepay:
        debt = kListDebt;
        interest = kListInterest;
        type = kListContractType;
        openDate = kListOpenDate;
        // The first candidate present in the answer wins, so the order of kListContract is a
        // priority order.
        for (int32_t f : kListContract)
            if (has(f)) {
                contract = f;
                break;
            }
        break;
    default: break;
    }
    std::vector<ListRow> out;
    for (int32_t r = 0; r < a.nrownum; ++r) {
        ListRow row;
        row.code = a.getFieldData(r, kListCode);
        row.name = a.getFieldData(r, kListName);
        auto take = [&](const std::optional<int32_t>& field, std::optional<std::string>& into) {
            if (field && has(*field)) into = a.getFieldData(r, *field);
        };
        take(rate, row.rate);
        take(shortQ, row.shortQuantity);
        take(endDate, row.endDate);
        take(sellable, row.sellable);
        take(debt, row.debt);
        take(interest, row.interest);
        take(type, row.contractType);
        take(contract, row.contract);
        take(openDate, row.openDate);
        out.push_back(std::move(row));
    }
    return out;
}

// Each detailed line needs its optional values present before they are dereferenced; otherwise the
// text falls back to name and code. The cash repayment line also requires the interest, though it
// prints only the date and debt.
std::string listText(const ListRow& r, int32_t tag) {
    using namespace margintable;
    auto f = [](std::string_view format, const std::vector<std::string>& values) { return orderrules::format(format, values); };
    switch (tag) {
    case FinancingBuy: return r.rate ? f("%@,%@,折算率:%@", {r.code, r.name, *r.rate}) : f("%@,%@", {r.code, r.name});
    case BuyToRepay:
        return r.shortQuantity && r.endDate ? f("%@,融券数量:%@,终止日期:%@", {r.code, *r.shortQuantity, *r.endDate})
                                            : f("%@,%@", {r.name, r.code});
    case CashRepay:
        return r.debt && r.interest ? f("%@,%@,负债金额:%@", {r.name, r.openDate.value_or(""), *r.debt})
                                    : f("%@,%@", {r.name, r.code});
    case ShortSell:
    case StockRepay:
    case SellToRepay:
        return r.sellable ? f("%@,%@,可卖数量:%@", {r.name, r.code, *r.sellable}) : f("%@,%@", {r.name, r.code});
    default: return "test";
    }
}

// Missing values become empty strings so that later ones keep their places in the format.
std::string contractText(const ListRow& r) {
    return orderrules::format(margintable::kContractBox, {r.code, r.name, r.contractType.value_or(""), r.debt.value_or(""),
                                                          r.openDate.value_or(""), r.contract.value_or("")});
}

// `security` affects only tags outside the margin table. The two repayments excluded below keep
// the default price warnings, and cash repayment keeps the default quantity warning too.
ordertable::Wording wording(int32_t tag, ordertable::Security security) {
    const auto* op = operation(tag);
    if (!op) return ordertable::wording(tag == margintable::PlainSell ? ordertable::Sell : ordertable::Buy, security);
    ordertable::Wording w;
    w.operation = op->title;
    w.confirmButton = op->confirmButton;
    if (tag != margintable::StockRepay && tag != margintable::CashRepay) {
        w.priceAbove = op->buy ? "买入价格高于涨停价," : "卖出价格高于涨停价,";
        w.priceBelow = op->buy ? "买入价格低于跌停价," : "卖出价格低于跌停价,";
    }
    if (tag != margintable::CashRepay) w.quantityAbove = margintable::kOverMaximum;
    return w;
}

}  // namespace marginrules
