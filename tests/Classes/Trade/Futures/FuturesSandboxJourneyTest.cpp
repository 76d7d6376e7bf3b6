// The futures order form against the sandbox broker's futures desk, as a person uses it: the
// account's contracts and trading codes as the futures login fetches them, a contract typed, a
// position opened and closed again, and what the form and the broker refuse. Every request is
// answered by the desk's own text, as the sandbox answers in the window. Draws the form to PNG.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Trade/Futures/RIvoduWTViewQH.h"
#include "tests/Classes/Trade/SandboxServe.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/peers/trade/TradeAccountDesk.h"

namespace {

constexpr const char* kAccount = "88000004";

class FuturesSandboxJourneyTest : public tradekit::SandboxFormFixture {
protected:
    void SetUp() override {
        session.futures = true;
        session.holders.clear();
        SandboxFormFixture::SetUp();
        hub->inputSave->accout = kAccount;
        hub->clientinfos->m_zjzh = kAccount;
        // What the futures login fetches: the trading codes (1122) and the contracts (1506).
        ASSERT_TRUE(hub->getGDCXInfo(deskAnswer("FuncID=1122&F120=88000004&").get()));
        ASSERT_TRUE(hub->getKYHYCXInfo(deskAnswer("FuncID=1506&F120=88000004&").get()));
        hub->m_hydmArray->clear();
        for (const auto& c : *hub->clientinfos->qhxxs->qhmxs)
            hub->m_hydmArray->push_back(c->hycode.value_or("") + "－" + c->hyname.value_or(""));
        form = wire(RIvoduWTViewQH::make(cg::Rect(0, 0, 374, 560), 100, 250, false, hub, true));
        form->m_bButtonshowflag = true;
        show(form);
    }
    std::shared_ptr<RIvoduWTViewQH> form;
};

TEST_F(FuturesSandboxJourneyTest, OpenAndCloseAPosition) {
    typeCode(*form->gpcodeText, "if2606", 0.2);
    EXPECT_EQ(form->gpcodeText->text(), "IF2606");
    EXPECT_EQ(form->gpnameLabel->text(), "沪深主连");
    EXPECT_EQ(form->gddmLabel->text(), "0188000004") << "the trading code of the exchange";
    // The latest price of the quote server for a buyer; as many lots as 12 % margin a lot allows.
    const double latest = std::strtod(form->gppriceText->text().c_str(), nullptr);
    ASSERT_GT(latest, 3000);
    EXPECT_EQ(form->kyzjLabel->text(), "1000000.00");
    EXPECT_EQ(form->maxbuysellLabel->text(), std::to_string(int64_t(1'000'000 / (latest * 300 * 0.12))));
    const std::string onGrid = form->gppriceText->text();
    char offGrid[32];
    std::snprintf(offGrid, sizeof offGrid, "%.1f", latest + 0.1);
    ui::test::snapshot(*form, "futures-order-form-buy-open");

    // A price off the 0.2 grid is refused by the form; on the grid it goes.
    ui::test::tap(*form->gppriceText);
    ui::test::clear(*form->gppriceText);
    ASSERT_TRUE(ui::test::type(*form->gppriceText, offGrid));
    form->gppriceText->resignFirstResponder();
    settle();
    typeInto(*form->gpnumText, "2");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "委托价格非法！");
    ui::test::clear(*form->gppriceText);
    ASSERT_TRUE(ui::test::type(*form->gppriceText, onGrid));
    form->gppriceText->resignFirstResponder();
    settle();
    EXPECT_NE(pressAndAnswer(*form->doneButton).find("操作类别: 买入开仓"), std::string::npos);
    EXPECT_EQ(answerAlert(), "委托已提交,合同号是QH00001");
    EXPECT_EQ(desk.Snapshot(kAccount).ledger.cashThousandths, 100'000'000) << "the stock ledger is not touched";
    loop.advance(1);
    EXPECT_TRUE(host->called("showrmbzc"));
    // The holdings query lists the position: the contract, its side, its lots and its trading code.
    auto held = deskAnswer("FuncID=1114&F120=88000004&");
    ASSERT_TRUE(held->bsucflag);
    ASSERT_EQ(held->getFieldData(0, 140), "IF2606");
    EXPECT_EQ(held->getFieldData(0, 131), "买");
    EXPECT_EQ(held->getFieldData(0, 200), "2");
    EXPECT_EQ(held->getFieldData(0, 202), onGrid);
    EXPECT_EQ(held->getFieldData(0, 123), "0188000004");

    // Sell to close: the maxima of the re-query show the two lots.
    ui::test::selectSegment(*form->mmfsSeg, 1);
    ui::test::selectSegment(*form->tradeTypeSeg, 1);
    loop.runUntilIdle();
    EXPECT_EQ(form->titleKMC->text(), "可卖平仓 ");
    EXPECT_EQ(form->maxbuysellLabel1->text(), "2");
    typeInto(*form->gpnumText, "3");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "委托数量大于最大可委托数量,请重新输入！");
    typeInto(*form->gpnumText, "2");
    ui::test::snapshot(*form, "futures-order-form-sell-close");
    EXPECT_NE(pressAndAnswer(*form->doneButton).find("操作类别: 卖出平仓"), std::string::npos);
    EXPECT_EQ(answerAlert(), "委托已提交,合同号是QH00002");
    EXPECT_EQ(form->maxbuysellLabel1->text(), "0") << "nothing left to close";
    EXPECT_EQ(deskAnswer("FuncID=1114&F120=88000004&")->getFieldData(0, 140), "") << "no position is listed";

    // The broker refuses a close today of lots it does not hold (the form's maximum not yet known).
    ui::test::selectSegment(*form->tradeTypeSeg, 2);
    loop.runUntilIdle();
    form->maxbuysellLabel1->setText("5");
    typeInto(*form->gpnumText, "1");
    pressAndAnswer(*form->doneButton);
    EXPECT_EQ(answerAlert(), "委托已提交,期货系统返回的原因:\r可平仓数量不足");
}

TEST_F(FuturesSandboxJourneyTest, AMarketOrderFillsAtTheLatestPrice) {
    typeCode(*form->gpcodeText, "AU2606", 0.2);
    ui::test::selectSegment(*form->bjfsSeg, 1);
    loop.runUntilIdle();
    typeInto(*form->gpnumText, "1");
    EXPECT_NE(pressAndAnswer(*form->doneButton).find("报价方式: 市价委托"), std::string::npos);
    EXPECT_EQ(answerAlert(), "委托已提交,合同号是QH00001");
    ui::test::selectSegment(*form->tradeTypeSeg, 1);
    loop.runUntilIdle();
    EXPECT_EQ(form->maxbuysellLabel1->text(), "1") << "the long lot can be sold to close";
}

// A limit price the form refused stays in the field hidden by 市价委托; a market order sends no
// price, so that price is not checked again.
TEST_F(FuturesSandboxJourneyTest, AMarketOrderAfterARefusedLimitPriceGoes) {
    typeCode(*form->gpcodeText, "IF2606", 0.2);
    ui::test::tap(*form->gppriceText);
    ui::test::clear(*form->gppriceText);
    ASSERT_TRUE(ui::test::type(*form->gppriceText, "3612.3"));
    form->gppriceText->resignFirstResponder();
    settle();
    typeInto(*form->gpnumText, "1");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "委托价格非法！");
    ui::test::selectSegment(*form->bjfsSeg, 1);
    loop.runUntilIdle();
    EXPECT_NE(pressAndAnswer(*form->doneButton).find("报价方式: 市价委托"), std::string::npos);
    EXPECT_EQ(answerAlert(), "委托已提交,合同号是QH00001");
}

// The funds answer of a futures account names its equity as the total: the balance (margin held
// included) and the floating profit of the positions, not what is left available.
TEST_F(FuturesSandboxJourneyTest, TheFundsAnswerTotalsTheEquity) {
    typeCode(*form->gpcodeText, "IF2606", 0.2);
    typeInto(*form->gpnumText, "2");
    EXPECT_NE(pressAndAnswer(*form->doneButton).find("买入开仓"), std::string::npos);
    EXPECT_EQ(answerAlert(), "委托已提交,合同号是QH00001");
    auto held = deskAnswer("FuncID=1114&F120=88000004&");
    ASSERT_TRUE(held->bsucflag);
    const double profit = std::strtod(held->getFieldData(0, 204).c_str(), nullptr);
    auto funds = deskAnswer("FuncID=504&F120=88000004&");
    ASSERT_TRUE(funds->bsucflag);
    EXPECT_EQ(funds->getFieldData(0, 300), "1000000.00");
    EXPECT_LT(std::strtod(funds->getFieldData(0, 301).c_str(), nullptr), 900'000) << "margin is held";
    char equity[32];
    std::snprintf(equity, sizeof equity, "%.2f", 1'000'000 + profit);
    EXPECT_EQ(funds->getFieldData(0, 310), equity);
}

}  // namespace
