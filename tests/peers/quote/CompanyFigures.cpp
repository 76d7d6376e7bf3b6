#include "tests/peers/quote/CompanyFigures.h"

#include <cmath>

#include "tests/peers/quote/LeRecord.h"

namespace qor::peers::QuoteFixtures {

namespace {

// 30 to 3,000 hundred-million yuan, fixed per code, so that companies differ in size.
float marketValueOf(const SandboxSecurity& s) {
    uint32_t h = 2166136261u;
    for (char c : s.code) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    const float share = static_cast<float>(h % 1000u) / 999.0f;
    return 3.0e5f * std::pow(100.0f, share);  // in 10,000 yuan
}

}  // namespace

CompanyFigures companyFigures(const SandboxSecurity& s) {
    CompanyFigures f;
    if (s.index || marketClass(s.setcode) != 100 || !(s.close > 0)) return f;
    f.marketValue = marketValueOf(s);
    f.totalShares = std::round(f.marketValue / s.close);
    // A fund's units all trade; it has no accounts and so no price-earnings ratio.
    if (isFund(s)) {
        f.floatShares = f.totalShares;
        return f;
    }
    f.floatShares = std::round(f.totalShares * 0.8f);
    const float value = f.marketValue * 10000.0f;  // in yuan
    f.netAssets = value / 1.5f;
    f.totalAssets = f.netAssets * 4.0f;
    f.currentAssets = f.totalAssets * 0.5f;
    f.fixedAssets = f.totalAssets * 0.2f;
    f.intangibleAssets = f.totalAssets * 0.02f;
    f.currentLiabilities = f.totalAssets * 0.4f;
    f.capitalReserve = f.netAssets * 0.3f;
    f.retainedProfit = f.netAssets * 0.4f;
    f.revenue = f.totalAssets * 0.3f;
    f.receivables = f.revenue * 0.1f;
    f.inventory = f.currentAssets * 0.12f;
    f.operatingProfit = f.revenue * 0.15f;
    f.investmentIncome = f.operatingProfit * 0.1f;
    f.totalProfit = f.operatingProfit + f.investmentIncome;
    f.afterTaxProfit = f.totalProfit * 0.75f;
    f.netProfit = f.afterTaxProfit;
    f.operatingCashFlow = f.netProfit * 1.2f;
    f.netCashFlow = f.netProfit * 0.3f;
    f.earningsPerShare = f.netProfit / (f.totalShares * 10000.0f);
    f.priceEarnings = value / f.netProfit;
    return f;
}

void capitalFields(LeRecord& r, const SandboxSecurity& s) {
    const CompanyFigures f = companyFigures(s);
    r.f32(f.totalShares).f32(f.floatShares).i16(11).i16(industry(s)).f32(f.marketValue).f32(f.priceEarnings);
}

std::vector<uint8_t> financeRecord(const SandboxSecurity& s) {
    const CompanyFigures f = companyFigures(s);
    LeRecord r;
    r.f32(f.floatShares).zeros(20).i16(0).zeros(12).i16(11).i16(industry(s)).i32(20251031).i32(19991110);
    // In the record's order: shares, industry code, last year's profit and revenue, B and H shares,
    // earnings per share, then the balance sheet, the income statement and the cash flows.
    for (float v : {f.totalShares, 0.0f, f.netProfit * 0.9f, f.revenue * 0.9f, 0.0f, 0.0f, f.earningsPerShare,
                    f.totalAssets, f.currentAssets, f.fixedAssets, f.intangibleAssets, 0.0f, f.currentLiabilities,
                    0.0f, f.capitalReserve, f.netAssets, f.revenue, f.operatingProfit * 1.1f, f.receivables,
                    f.operatingProfit, f.investmentIncome, f.operatingCashFlow, f.netCashFlow, f.inventory,
                    f.totalProfit, f.afterTaxProfit, f.netProfit, f.retainedProfit,
                    f.totalShares > 0 ? f.netAssets / (f.totalShares * 10000.0f) : 0.0f, 0.0f})
        r.f32(v);
    return r.take();
}

}  // namespace qor::peers::QuoteFixtures
