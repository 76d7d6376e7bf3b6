// The margin order form through the touch path: the rows of an operation, the eligible list, the
// lookup chain on the credit account and its maximum, the checks, the confirmation with its
// warnings, the order's flag, price and quantity, and cash repayment.
#include "Classes/Trade/Margin/RIvoduRZRQWTView.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "platform/uikit/PickerView.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;
using tradekit::PickerRecorder;

std::shared_ptr<ParseRecv> securityInfo(const char* market = "1") { return TradeLinkDouble::table({100}, {{market}}); }
std::shared_ptr<ParseRecv> nameAnswer() {
    return TradeLinkDouble::table({141, 301, 370, 211, 1184}, {{"浦发银行", "100000.00", "300", "200", "0.0835"}});
}
std::shared_ptr<ParseRecv> quote(const char* latest = "10.05") {
    return TradeLinkDouble::table({930, 910, 946}, {{latest, "10.04", "10.00"}});
}
std::shared_ptr<ParseRecv> maximum(const char* most) {
    return TradeLinkDouble::table({201, 301, 317}, {{most, "80000.00", "70000.00"}});
}

class RIvoduRZRQWTViewTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        session.broker = 88;
        session.holders = {{1, "E012345678", true}, {0, "0612345678", true}, {0, "0012345678"}, {1, "A012345678"}};
        TradeFormFixture::SetUp();
    }
    std::shared_ptr<RIvoduRZRQWTView> open(int32_t tag) {
        form = wire(RIvoduRZRQWTView::make(cg::Rect(0, 0, 374, 560), 100, 250, 0, false, hub));
        form->m_bButtonshowflag = true;
        form->setOperation(tag);
        show(form);
        return form;
    }
    // The chain of 600000 on the credit account answered, with the maximum `most`.
    void lookUp(const char* most = "1000", const char* market = "1") {
        trades->script(62, securityInfo(market));
        trades->script(8171, nameAnswer());
        trades->script(4, quote());
        trades->script(8169, maximum(most));
        typeCode(*form->gpcodeText, std::string(market) == "1" ? "600000" : "000001", 0.5);
        loop.advance(1);
    }
    std::shared_ptr<RIvoduRZRQWTView> form;
};

TEST_F(RIvoduRZRQWTViewTest, FinancingBuyRunsTheChainOnTheCreditAccount) {
    trades->script(8144, TradeLinkDouble::table({140, 141, 1187}, {{"600000", "浦发银行", "0.70"}, {"000001", "平安银行", "0.70"}}));
    open(8144);
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{8144})) << "the eligible list loads as the form shows";
    EXPECT_TRUE(form->ptcxButton->isEnabled());
    ui::test::tap(*form->ptcxButton);
    ASSERT_FALSE(pickers->asks.empty());
    EXPECT_EQ(pickers->asks.back().title, "请选择");
    ui::PickerView wheel;
    EXPECT_EQ(form->titleForRow(wheel, 1, 0), "000001,平安银行,折算率:0.70");

    lookUp("1000");
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{8144, 62, 8171, 4, 8169}));
    const auto& r = trades->requests();
    EXPECT_EQ(r[2].field("F130"), "69");
    EXPECT_EQ(r[4].field("F130"), "69");
    EXPECT_EQ(r[4].field("F949"), "10.05");
    EXPECT_EQ(*form->m_gdmx->gddm, "E012345678") << "the credit code of the Shanghai market";
    EXPECT_EQ(form->gpnameLabel->text(), "浦发银行");
    EXPECT_EQ(form->maxbuysellLabel->text(), "1000");
    EXPECT_EQ(caption(*form->myTableView, 4), "最大可融 ");
    EXPECT_TRUE(quoteShell->called("showStockDetail:600000:1"));

    // The slider at 42 % with 150 typed gives 350: the 270 more is cut to whole lots.
    typeInto(*form->gpnumText, "150");
    ui::test::setSliderValue(*form->maxslider, 42);
    EXPECT_EQ(form->gpnumText->text(), "350");

    // Re-ending the price unchanged asks nothing; a price under 0.8 of a cent shows 0 and asks nothing.
    typeInto(*form->gppriceText, "10.05");
    EXPECT_EQ(trades->requestsOf(8169).size(), 1u);
    typeInto(*form->gppriceText, "0.00");
    EXPECT_EQ(form->maxbuysellLabel->text(), "0");
    EXPECT_EQ(form->maxslider->maximumValue(), 0) << "the slider is off";
    EXPECT_EQ(trades->requestsOf(8169).size(), 1u);
}

TEST_F(RIvoduRZRQWTViewTest, ChecksConfirmationAndOneOrder) {
    trades->script(8144, TradeLinkDouble::table({140, 141}, {}));
    open(8144);
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请输入股票代码");
    typeInto(*form->gpcodeText, "6000");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请输入完整的股票代码");
    ui::test::clear(*form->gpcodeText);
    lookUp("100");
    typeInto(*form->gppriceText, "");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请输入委托价格");
    typeInto(*form->gppriceText, "12.00");
    typeInto(*form->gpnumText, "");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请输入委托数量");
    // Above the limit-up price and above the maximum: both warned, not refused.
    typeInto(*form->gpnumText, "200");
    const std::string text = pressAndAnswer(*form->doneButton, 1);
    EXPECT_NE(text.find("操作类别: 融资买入\r股票代码: 600000 浦发银行\r报价方式: 限价委托\r委托价格: 12.00\r委托数量: 200股"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("买入价格高于涨停价,委托数量大于最大可交易数量,交易可能不会成功!"), std::string::npos) << text;
    EXPECT_TRUE(trades->requestsOf(9).empty()) << "取消 sends nothing";

    typeInto(*form->gppriceText, "10.05");
    typeInto(*form->gpnumText, "100");
    trades->script(9, TradeLinkDouble::table({146}, {{"7001"}}));
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->buttonTitle(0), "买入确认");
    ui::test::answer(*box, 0);
    form->confirmedOrder()(*form);   // a second confirmation while the first is out
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    const auto order = trades->requestsOf(9)[0];
    EXPECT_EQ(order.field("F130"), "69");
    EXPECT_EQ(order.field("F145"), "10.05");
    EXPECT_EQ(order.field("F144"), "100");
    EXPECT_EQ(order.field("F123"), "E012345678");
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,合同号是7001");
    EXPECT_TRUE(host->called("showrmbzc"));
    EXPECT_EQ(form->gpcodeText->text(), "") << "a success empties the form";
    EXPECT_TRUE(watchList->stockIsIn("600000", 1));
}

// A maximum that lands while the box is up neither empties the quantity the person typed nor
// reaches the order the box confirmed; before it lands, the box warns of no quantity above it.
TEST_F(RIvoduRZRQWTViewTest, AMaximumUnderTheBoxLeavesTheConfirmedOrder) {
    trades->script(8144, TradeLinkDouble::table({140, 141}, {}));
    open(8144);
    trades->script(62, securityInfo("1"));
    trades->script(8171, nameAnswer());
    trades->script(4, quote());
    typeCode(*form->gpcodeText, "600000", 0.5);
    ASSERT_EQ(trades->kinds().back(), 8169) << "the maximum is held back";
    typeInto(*form->gpnumText, "300");
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box && box->visible());
    ASSERT_NE(box->message().find("委托价格: 10.05\r委托数量: 300股"), std::string::npos);
    EXPECT_EQ(box->message().find("交易可能不会成功"), std::string::npos) << "a maximum not yet answered is no 0";
    trades->answerNext(maximum("1000"));
    loop.runUntilIdle();
    EXPECT_EQ(form->gpnumText->text(), "300");
    ui::test::answer(*box, 0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    EXPECT_EQ(trades->requestsOf(9)[0].field("F144"), "300");
    EXPECT_EQ(trades->requestsOf(9)[0].field("F145"), "10.05");
}

TEST_F(RIvoduRZRQWTViewTest, NoLimitWarningBeforeAnyQuote) {
    trades->script(8145, TradeLinkDouble::table({140, 141}, {}));
    open(8145);
    EXPECT_EQ(caption(*form->myTableView, 2), "卖出价格 ") << "short sell has no price-type row";
    trades->script(62, securityInfo());
    trades->script(8171, nameAnswer());
    trades->script(8169, maximum("500"));
    typeCode(*form->gpcodeText, "600000", 0.5);
    // The quote never came: the limit prices are unknown.
    typeInto(*form->gppriceText, "10.00");
    typeInto(*form->gpnumText, "100");
    const std::string text = pressAndAnswer(*form->doneButton, 1);
    EXPECT_EQ(text.find("高于涨停价"), std::string::npos) << text;
    EXPECT_NE(text.find("操作类别: 融券卖出"), std::string::npos);
}

TEST_F(RIvoduRZRQWTViewTest, MarketOrderSendsTheTypeCode) {
    trades->script(8149, TradeLinkDouble::table({140, 141}, {}));
    open(8149);
    lookUp("1000", "0");
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 2});
    ASSERT_FALSE(pickers->asks.empty());
    EXPECT_EQ(pickers->asks.back().title, "报价方式选择");
    tradekit::PickerRecorder::choose(*form, 4);
    tradekit::PickerRecorder::ok(*form, RIvoduRZRQWTView::PickPriceType);
    loop.runUntilIdle();
    EXPECT_TRUE(form->m_bsjwtflag);
    ASSERT_FALSE(trades->requestsOf(117).empty());
    EXPECT_EQ(trades->requestsOf(117).back().field("F166"), "4");
    EXPECT_EQ(trades->requestsOf(117).back().field("F130"), "76");
    typeInto(*form->gpnumText, "100");
    EXPECT_NE(pressAndAnswer(*form->doneButton).find("报价方式: 五档即成剩撤"), std::string::npos);
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    EXPECT_EQ(trades->requestsOf(9)[0].field("F145"), "1.000");
    EXPECT_EQ(trades->requestsOf(9)[0].field("F166"), "4");
    EXPECT_EQ(trades->requestsOf(9)[0].field("F130"), "76");
}

TEST_F(RIvoduRZRQWTViewTest, StockRepaymentHasNoPrice) {
    trades->script(8147, TradeLinkDouble::table({140, 141}, {}));
    open(8147);
    trades->script(62, securityInfo());
    trades->script(8171, nameAnswer());
    trades->script(8169, maximum("300"));
    typeCode(*form->gpcodeText, "600000", 0.5);
    loop.advance(1);
    EXPECT_TRUE(trades->requestsOf(4).empty()) << "no quote for a repayment in stock";
    EXPECT_EQ(form->maxbuysellLabel->text(), "300");
    typeInto(*form->gpnumText, "400");
    const std::string text = pressAndAnswer(*form->doneButton);
    EXPECT_EQ(text.find("委托价格"), std::string::npos) << text;
    EXPECT_NE(text.find("委托数量: 400股"), std::string::npos) << text;
    EXPECT_NE(text.find("委托数量大于最大可交易数量,交易可能不会成功!"), std::string::npos) << text;
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    EXPECT_EQ(trades->requestsOf(9)[0].field("F130"), "73");
}

// A Shanghai bond counted in hands: the order carries ten times the number typed.
TEST_F(RIvoduRZRQWTViewTest, BondInHands) {
    ScStrucInfo& bond = addSecurityClass(1, "12");
    bond.nxsflag = 3;
    bond.ngzbz = 1;
    hub->clientinfos->tradeccf->nshgzdw = 1;
    trades->script(8144, TradeLinkDouble::table({140, 141}, {}));
    open(8144);
    trades->script(62, securityInfo());
    trades->script(8171, nameAnswer());
    trades->script(4, quote("100.123"));
    trades->script(8169, maximum("50"));
    typeCode(*form->gpcodeText, "122000", 0.5);
    EXPECT_EQ(form->gpnumdwLabel->text(), "手");
    typeInto(*form->gpnumText, "5");
    EXPECT_NE(pressAndAnswer(*form->doneButton).find("委托数量: 5手"), std::string::npos);
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    EXPECT_EQ(trades->requestsOf(9)[0].field("F144"), "50");
    EXPECT_EQ(trades->requestsOf(9)[0].field("F133"), "2") << "a bond order";
    // Ten times this many hands would not fit the request's 32-bit quantity: refused, not sent.
    trades->answerNext(tradekit::refused("-1", "no"));
    loop.runUntilIdle();
    tradekit::answerShownAlert();
    typeInto(*form->gpnumText, "300000000");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "委托数量过大");
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);
}

TEST_F(RIvoduRZRQWTViewTest, CashRepayment) {
    trades->script(8169, maximum("1234.56"));
    open(8148);
    EXPECT_TRUE(trades->requestsOf(8148).empty()) << "the hub lists contracts for broker 50 only";
    EXPECT_FALSE(form->isptcxLoading) << "nothing waits for a list that was not asked";
    EXPECT_EQ(form->myTableView->numberOfRows(0), 6);
    EXPECT_EQ(caption(*form->myTableView, 0), "币    种 ");
    EXPECT_EQ(form->gddmLabel->text(), "人民币");
    EXPECT_EQ(caption(*form->myTableView, 2), "可取资金 ");
    ASSERT_EQ(trades->requestsOf(8169).size(), 1u) << "what is owed is asked at once";
    EXPECT_EQ(trades->requestsOf(8169)[0].field("F130"), "75");
    EXPECT_EQ(form->maxbuysellLabel->text(), "1234.56");
    EXPECT_EQ(form->kyzjLabel->text(), "80000.00");
    EXPECT_EQ(form->bjfsLabel->text(), "70000.00");

    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请输入还款金额");
    ui::test::setSliderValue(*form->maxslider, 50);
    EXPECT_EQ(form->gppriceText->text(), "617.28");
    typeInto(*form->gppriceText, "100");
    trades->script(8169, maximum("1134.56"));
    trades->script(9, TradeLinkDouble::table({146}, {{"7002"}}));
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请确认以下信息:\r\r操作类别: 现金还款\r还款金额: 100元\r\r\r\r\r\r\r\r\r\r");
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    const auto order = trades->requestsOf(9)[0];
    EXPECT_EQ(order.field("F130"), "75");
    EXPECT_EQ(order.field("F144"), "100") << "the amount as the quantity";
    EXPECT_EQ(order.field("F145"), "100") << "and as the price";
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,合同号是7002");
    EXPECT_EQ(trades->requestsOf(8169).size(), 3u) << "asked as the form showed, as the amount ended and after the repayment";
    EXPECT_EQ(form->maxbuysellLabel->text(), "1134.56");

    // Brokers 50, 111 and 114 show no withdrawable amount; 114 reads it from field 201.
    hub->clientinfos->m_nQsbs = 114;
    form->onviewWillAppear(false);
    EXPECT_EQ(form->myTableView->numberOfRows(0), 5);
}

// Repaying a chosen contract: no row holds the switch, so the test puts it in the window where a
// caller would. Switched off it opens broker 50's contract list; the chosen contract shows in its
// box, and once confirmed there its number and open date go out with the repayment, whatever list
// lands under the box or after it. "取消" in the box, or cancelling the list, forgets it and turns
// the switch on again.
TEST_F(RIvoduRZRQWTViewTest, RepayingAChosenContract) {
    session.broker = 50;
    session.apply(*hub);
    trades->script(8148, TradeLinkDouble::table({140, 141, 5561, 5534, 1177, 146, 522},
                                                {{"600000", "浦发银行", "1000.00", "12.50", "融资", "HT001", "20240102"},
                                                 {"000001", "平安银行", "500.00", "3.20", "融资", "HT002", "20240305"}}));
    trades->script(8169, maximum("1500.00"));
    open(8148);
    ASSERT_EQ(trades->requestsOf(8148).size(), 1u);
    auto& sw = *form->specxySwitch;
    EXPECT_TRUE(sw.isOn());
    EXPECT_EQ(sw.tag(), 400);
    EXPECT_EQ(sw.leftLabel->text(), "启用");
    EXPECT_EQ(sw.rightLabel->text(), "不启用");
    EXPECT_FALSE(sw.superview()) << "no row places it";
    sw.setFrame(cg::Rect(500, 100, 130, 36));
    window->addSubview(form->specxySwitch);
    // A tap away from the thumb flips it (on: the thumb is at the right end).
    auto flip = [&] {
        const cg::Rect f = sw.frame();
        ui::test::tapAt({sw.isOn() ? f.minX() + 5 : f.maxX() - 5, f.midY()});
        loop.runUntilIdle();
    };
    auto repay = [&](const char* amount) {
        typeInto(*form->gppriceText, amount);
        trades->script(9, TradeLinkDouble::table({146}, {{"7002"}}));
        pressAndAnswer(*form->doneButton);
        tradekit::answerShownAlert();
        return trades->requestsOf(9).back();
    };

    flip();
    EXPECT_FALSE(sw.isOn());
    ASSERT_EQ(pickers->asks.size(), 1u);
    EXPECT_EQ(pickers->asks.back().title, "请选择");
    ui::PickerView wheel;
    EXPECT_EQ(form->titleForRow(wheel, 1, 0), "平安银行,20240305,负债金额:500.00");
    PickerRecorder::choose(*form, 1);
    PickerRecorder::ok(*form, RIvoduRZRQWTView::PickList);
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box && box->visible());
    EXPECT_EQ(box->tag(), 12);
    EXPECT_EQ(box->message(),
              "证券名称: 000001 平安银行\r合约类型: 融资\r负债金额: 500.00\r开仓日期: 20240305\r流  水  号: HT002\r\r\r\r\r\r\r\r\r\r\r");
    EXPECT_EQ(box->buttonTitle(0), "确认");
    // A list answered under the box puts another contract in the chosen row: the OK takes the one
    // the box names.
    form->OnReceiveData(8148, TradeLinkDouble::table({140, 141, 5561, 5534, 1177, 146, 522},
                                                     {{"600036", "招商银行", "9.00", "0.10", "融资", "HT009", "20240909"},
                                                      {"600000", "浦发银行", "1000.00", "12.50", "融资", "HT001", "20240102"}}));
    loop.runUntilIdle();
    ui::test::answer(*box, 0);
    loop.runUntilIdle();
    EXPECT_EQ(form->nspecxyindex, 1);
    // A list that arrives later does not change what was confirmed.
    form->OnReceiveData(8148, TradeLinkDouble::table({140, 141, 5561, 5534, 1177, 146, 522},
                                                     {{"600036", "招商银行", "9.00", "0.10", "融资", "HT009", "20240909"}}));
    loop.runUntilIdle();
    auto order = repay("100");
    EXPECT_EQ(order.field("F146"), "HT002");
    EXPECT_EQ(order.field("F142"), "20240305");

    // Switched on, the repayment names no contract.
    flip();
    EXPECT_TRUE(sw.isOn());
    EXPECT_EQ(pickers->asks.size(), 1u) << "switching on opens nothing";
    order = repay("50");
    EXPECT_EQ(order.text.find("F146="), std::string::npos) << order.text;

    // Cancelling the list, or "取消" in the box, forgets the contract and turns the switch on.
    flip();
    ASSERT_EQ(pickers->asks.size(), 2u);
    PickerRecorder::cancel(*form, RIvoduRZRQWTView::PickList);
    EXPECT_TRUE(sw.isOn());
    EXPECT_EQ(form->nspecxyindex, -1);
    flip();
    PickerRecorder::choose(*form, 0);
    PickerRecorder::ok(*form, RIvoduRZRQWTView::PickList);
    ASSERT_TRUE(ui::test::topAlert());
    EXPECT_EQ(ui::test::topAlert()->tag(), 12);
    ui::test::answer(*ui::test::topAlert(), 1);
    loop.runUntilIdle();
    EXPECT_TRUE(sw.isOn());
    EXPECT_EQ(form->nspecxyindex, -1);
    order = repay("20");
    EXPECT_EQ(order.text.find("F146="), std::string::npos) << order.text;
}

// The hosts turn one form from operation to operation: a quantity typed for one (a short sale) is
// not carried to another (a financing buy), where the next digits would be appended to it.
TEST_F(RIvoduRZRQWTViewTest, AnotherOperationEmptiesTheQuantity) {
    trades->script(8144, TradeLinkDouble::table({140, 141}, {}));
    open(8145);
    typeInto(*form->gpnumText, "5000");
    EXPECT_EQ(form->gpnumText->text(), "5000");
    form->setOperation(8144);
    form->onviewWillAppear(false);
    loop.runUntilIdle();
    EXPECT_EQ(form->gpnumText->text(), "");
    typeInto(*form->gpnumText, "150");
    EXPECT_EQ(form->gpnumText->text(), "150");
}

TEST_F(RIvoduRZRQWTViewTest, ARefusalKeepsTheForm) {
    trades->script(8144, TradeLinkDouble::table({140, 141}, {}));
    open(8144);
    lookUp("1000");
    typeInto(*form->gpnumText, "100");
    trades->script(9, tradekit::refused("-86", "可用融资额度不足"));
    pressAndAnswer(*form->doneButton);
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,证券系统返回的原因:\r可用融资额度不足");
    EXPECT_EQ(form->gpnumText->text(), "100");
    EXPECT_FALSE(form->m_btradeingflag);
}

}  // namespace
