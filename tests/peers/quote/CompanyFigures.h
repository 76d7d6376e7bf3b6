#pragma once
// A mainland company's capital and accounts as the sandbox reports them. Every figure follows from
// the security's previous close and a market value of its own, so the quote record, the lists and
// the finance record tell one story: the shares times the price make the market value, the float
// is part of the shares, the profit makes the price-earnings ratio.

#include <cstdint>
#include <vector>

#include "tests/peers/quote/QuoteFixtures.h"

namespace qor::peers {

class LeRecord;

namespace QuoteFixtures {

// Share counts in 10,000 shares and the market value in 10,000 yuan, as the quote record carries
// them; the accounts in yuan, as the finance table shows them. All zero for an index or a security
// outside the mainland markets, which have no company behind them here; a fund has its units and
// their value but no accounts.
struct CompanyFigures {
    float totalShares = 0, floatShares = 0, marketValue = 0, priceEarnings = 0, earningsPerShare = 0;
    float totalAssets = 0, currentAssets = 0, fixedAssets = 0, intangibleAssets = 0, currentLiabilities = 0,
          capitalReserve = 0, netAssets = 0, revenue = 0, receivables = 0, operatingProfit = 0,
          investmentIncome = 0, operatingCashFlow = 0, netCashFlow = 0, inventory = 0, totalProfit = 0,
          afterTaxProfit = 0, netProfit = 0, retainedProfit = 0;
};

CompanyFigures companyFigures(const SandboxSecurity& s);

// The capital fields that close a mainland quote record (full and list form alike): total shares,
// float, address, industry, market value, price-earnings ratio.
void capitalFields(LeRecord& r, const SandboxSecurity& s);

// The 170-byte finance part of the combined answer.
std::vector<uint8_t> financeRecord(const SandboxSecurity& s);

}  // namespace QuoteFixtures
}  // namespace qor::peers
