// A stock's finance table against the sandbox broker over loopback: the figures a person reads
// under 财务 must describe one company, the one whose float the quote panel shows beside them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "SandboxFixture.h"

namespace {

// A share count as the table and the panel print it ("200亿股 ", "35.0亿", "8000万股 "), in
// 10,000 shares; negative when the text is no share count.
double tenThousands(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return -1;
    const std::string unit(end);
    if (unit.rfind("亿", 0) == 0) return v * 10000.0;
    if (unit.rfind("万", 0) == 0) return v;
    return -1;
}

// An amount as the table prints it ("1234万元 ", "-500元 "), in yuan.
double yuan(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return std::string(end).rfind("万元", 0) == 0 ? v * 10000.0 : v;
}

class FinanceSandboxTest : public mainscreentest::SandboxFixture {};

TEST_F(FinanceSandboxTest, TheFinanceTableDescribesTheCompanyTheQuotePanelShows) {
    useSandbox();
    usePangoMetrics();
    build();
    main->showStockDetail("600000", 1);
    auto& hq = *main->hqView;
    ASSERT_TRUE(loop.waitFor([&] { return hq.hq->dName->text() == "600000 浦发银行" && !hq.hq->ltgb->text().empty(); }, 30));
    const std::string panelFloat = hq.hq->ltgb->text();
    const double price = hq.currInfo->nowP;

    loop.runUntilIdle();
    ui::test::tap(*hq.tickSegmentedControl);  // 盘口 → 财务
    ASSERT_TRUE(loop.waitFor([&] { return hq.financeView->m_financeData.has_value(); }, 30));
    loop.runUntilIdle();
    const auto& data = *hq.financeView->m_financeData;
    auto row = [&](int i) { return DataFinanceComponent::valueText(i, data); };

    const double shares = tenThousands(row(0)), floating = tenThousands(row(1));
    EXPECT_GT(floating, 0) << row(1);
    EXPECT_LE(floating, shares) << row(1) << " of " << row(0);
    // The panel's 流通 and the table's 流通A股 are one figure in two roundings.
    EXPECT_NEAR(tenThousands(panelFloat), floating, floating * 0.01) << panelFloat << " / " << row(1);
    // The accounts differ from row to row, and the profit carries the panel's price-earnings ratio.
    std::set<std::string> amounts;
    for (int i = 4; i < 22; ++i) amounts.insert(row(i));
    EXPECT_GE(amounts.size(), 15u);
    const double netProfit = yuan(row(20));
    ASSERT_GT(netProfit, 0) << row(20);
    const double marketValue = shares * 10000.0 * price;
    EXPECT_NEAR(marketValue / netProfit, std::strtod(hq.hq->syl->text().c_str(), nullptr), 0.5)
        << hq.hq->syl->text();
    EXPECT_GT(yuan(row(4)), yuan(row(10)));  // the assets exceed the net assets

    EXPECT_FALSE(ui::test::snapshot(*main->view(), "hq_finance_sandbox").empty());
}

}  // namespace
