// The Hong Kong order form through the touch path: the lookup chain of a Hong Kong code, the
// spread-table and lot steppers, the checks, the confirmation, one order per confirmation, the
// at-auction order, the southbound modes, the margin account's notice and box, and the outcomes.
#include "Classes/Trade/HongKong/ETTradeWTViewHK.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;

std::shared_ptr<ParseRecv> info(const char* lot = "100") {
    return TradeLinkDouble::table({100, 141, 187, 201, 301, 930, 910, 946},
                                  {{"2", " 腾讯控股 ", lot, "1500", "500000.00", "320.600", "320.400", "320.400"}});
}
std::shared_ptr<ParseRecv> funds() { return TradeLinkDouble::table({141, 301, 145, 187}, {{"腾讯控股", "500000.00", "320.600", "100"}}); }
std::shared_ptr<ParseRecv> quote() { return TradeLinkDouble::table({930, 910, 141}, {{"320.600", "320.400", "腾讯控股"}}); }
std::shared_ptr<ParseRecv> maximum(const char* most) { return TradeLinkDouble::table({201}, {{most}}); }
using tradekit::codeSearchAnswer;

class ETTradeWTViewHKTest : public tradekit::TradeFormFixture {
protected:
    std::shared_ptr<ETTradeWTViewHK> open(int32_t funcId) {
        if (!form) {
            form = wire(ETTradeWTViewHK::make(cg::Rect(0, 0, 374, 620), 100, 250, 0, false, false, true, hub));
            form->m_bButtonshowflag = true;
        }
        form->setMode(funcId);
        show(form);
        return form;
    }
    // The person types a code and leaves the field; a short one is padded.
    void enter(const std::string& code) {
        ASSERT_TRUE(ui::test::type(*form->gpcodeText, code));
        form->gpcodeText->resignFirstResponder();
        loop.advance(0.6);
        loop.runUntilIdle();
    }
    void lookUp(const char* lot = "100") {
        trades->script(62, info(lot));
        trades->script(51, funds());
        trades->script(4, quote());
        trades->script(5, maximum("1500"));
        enter("700");
        loop.advance(1);
    }
    // The last order's answer and its box closed, then an order of `quantity` confirmed.
    void orderAgain(const char* quantity) {
        trades->answerNext(TradeLinkDouble::table({146}, {{"1"}}));
        loop.runUntilIdle();
        ui::test::answer(0);
        lookUp();
        ui::test::type(*form->gpnumText, quantity);
        press(*form->doneButton);
        ui::test::answer(0);
        loop.runUntilIdle();
    }
    std::shared_ptr<ETTradeWTViewHK> form;
};

TEST_F(ETTradeWTViewHKTest, AHongKongBuyLooksUpStepsOnTheSpreadTableAndSendsOneOrder) {
    hub->clientinfos->gg_wtfs = std::string("0143");
    open(6401);
    EXPECT_EQ(form->GetTitle(), "港股买入");
    EXPECT_EQ(form->bjfsLabel->text(), "增强限价盘(ELO)");
    lookUp();
    EXPECT_EQ(form->gpcodeText->text(), "00700") << "a short code means the zeros in front";
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{62, 51, 4, 5}));
    EXPECT_EQ(trades->requestsOf(5)[0].field("F949"), "320.600");
    EXPECT_EQ(form->gpnameLabel->text(), "腾讯控股");
    EXPECT_EQ(form->gppriceText->text(), "320.600") << "the ask, with the Hong Kong three decimals";
    EXPECT_EQ(form->unitNumLabel->text(), "100");
    EXPECT_EQ(form->maxbuysellLabel1->text(), "1500");
    EXPECT_TRUE(quoteShell->called("showStockDetail:00700:31"));

    // The steppers: the spread table's 0.2 between 200 and 500, and whole lots.
    ui::test::tap(*form->gppricespin->downButton);
    EXPECT_EQ(form->gppriceText->text(), "320.400");
    trades->script(5, maximum("1500"));   // a new price asks the maximum again
    ui::test::type(*form->gpnumText, "250");
    ui::test::tap(*form->gpnumspin->upButton);
    EXPECT_EQ(form->gpnumText->text(), "300");

    const std::string box = press(*form->doneButton);
    EXPECT_EQ(box, "请确认以下信息:\r\r操作类别: 买入\r股票代码: 00700  腾讯控股\r报价方式: 增强限价盘(ELO)\r委托价格: 320.400\r"
                   "委托数量: 300股\r\r\r\r\r\r\r\r\r\r\r");
    // Confirming twice sends one order.
    ui::test::answer(0);
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    const auto order = trades->requestsOf(9)[0];
    EXPECT_EQ(order.field("FuncID"), "202");
    EXPECT_EQ(order.field("F140"), "00700");
    EXPECT_EQ(order.field("F145"), "320.400");
    EXPECT_EQ(order.field("F144"), "300") << "shares, never ten times them";
    EXPECT_EQ(order.field("F130"), "0");
    EXPECT_EQ(order.field("F166"), "3");
    trades->answerNext(TradeLinkDouble::table({146}, {{"700001"}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,合同号是700001");
    EXPECT_EQ(form->gpcodeText->text(), "") << "a success clears the form";
    EXPECT_TRUE(host->called("showrmbzc"));
}

TEST_F(ETTradeWTViewHKTest, ChecksNameTheFieldAndSendNothing) {
    open(6401);
    struct Case {
        const char *code, *price, *quantity, *expected;
    } cases[] = {
        {"", "", "", "请输入股票代码"},
        {"0070", "", "", "请输入完整的股票代码"},
        {"00700", "", "100", "请输入委托价格"},
        {"00700", "0.0001", "100", "请输入委托价格"},
        {"00700", "320.400", "", "请输入委托数量"},
        {"00700", "320.400", "150", "委托数量不合法"},
    };
    trades->script(62, info());
    trades->script(51, funds());
    trades->script(4, quote());
    trades->script(5, maximum("1500"));
    for (const auto& c : cases) {
        form->cleanscreen();
        form->gpcodeText->setText(c.code);
        form->nUnitNums = 100;
        form->gppriceText->setText(c.price);
        form->gpnumText->setText(c.quantity);
        EXPECT_EQ(press(*form->doneButton), c.expected) << c.code << " " << c.price << " " << c.quantity;
        ui::test::answer(0);
        loop.runUntilIdle();
    }
    EXPECT_TRUE(trades->requestsOf(9).empty());
}

TEST_F(ETTradeWTViewHKTest, AnAtAuctionOrderHidesThePriceAndGoesOutAs67) {
    hub->clientinfos->gg_wtfs = std::string("1");
    open(6401);
    EXPECT_EQ(form->bjfsLabel->text(), "竞价盘(AO)");
    EXPECT_TRUE(form->m_bsjwtflag);
    EXPECT_TRUE(form->gppriceText->isHidden());
    lookUp();
    ui::test::type(*form->gpnumText, "100");
    press(*form->doneButton);
    ui::test::answer(0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    EXPECT_EQ(trades->requestsOf(9)[0].field("F130"), "67");
    EXPECT_EQ(trades->requestsOf(9)[0].field("F166"), "1");
    // A refused order: the broker's words, the entry kept.
    trades->answerNext(tradekit::refused("-60", "委托价格不符合价位表"));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,证券系统返回的原因:\r委托价格不符合价位表");
    EXPECT_EQ(form->gpnumText->text(), "100");
}

TEST_F(ETTradeWTViewHKTest, TheSouthboundModeReadsTheStepTableAndSendsTheAttribute) {
    session.holders.push_back({40, "HK00123456"});
    session.apply(*hub);
    open(6428);
    EXPECT_EQ(form->gddmLabel->text(), form->m_gdmx->GetGdDescribe());
    EXPECT_EQ(form->bjfsLabel->text(), "增强限价盘(ELO)");
    trades->script(62, info());
    trades->script(200, TradeLinkDouble::table({301, 1227, 278, 145, 187, 201, 1166},
                                                {{"80000.00", "0.01,0.25,0.001,@0.25,0.5,0.005,@", "0.9123", "0.300",
                                                  "2000", "8000", "交易日\\r\\n12月15日"}}));
    enter("00700");
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{62, 200})) << "no quote and no maximum request in this mode";
    EXPECT_EQ(form->gpunitLabel->text(), "最小价差 0.005");
    EXPECT_EQ(form->ckhlLabel->text(), "参考汇率 0.9123");
    EXPECT_EQ(form->ggtjyrq->text(), "交易日\r12月15日");
    ui::test::tap(*form->gppricespin->upButton);
    EXPECT_EQ(form->gppriceText->text(), "0.305");
    // The second order type lets the trade attribute be chosen: GFD.
    form->m_setcode = 2;
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 2});
    tradekit::PickerRecorder::choose(*form, 1);
    tradekit::PickerRecorder::ok(*form, ETTradeWTViewHK::PickOrderType);
    EXPECT_EQ(form->bjfsLabel->text(), "竞价限价盘(AL)");
    ui::test::tap(*form->hgtcjsxButton);
    tradekit::PickerRecorder::choose(*form, 1);
    tradekit::PickerRecorder::ok(*form, ETTradeWTViewHK::PickAttribute);
    EXPECT_EQ(form->hgtcjsxLabel->text(), "当日有效(GFD)");
    ui::test::type(*form->gpnumText, "2500");
    const std::string box = press(*form->doneButton);
    EXPECT_NE(box.find("股东代码: "), std::string::npos);
    EXPECT_NE(box.find("\r当日有效(GFD)"), std::string::npos) << box;
    ui::test::answer(0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(199).size(), 1u) << "southbound goes without the lot check";
    EXPECT_EQ(trades->requestsOf(199)[0].field("F516"), "1");
}

TEST_F(ETTradeWTViewHKTest, AMarginAccountIsWarnedAndAskedBeforeDrawingOnItsMargin) {
    session.mzflag = true;
    session.apply(*hub);
    hub->clientinfos->stzjgf.zmjy[2] = 10000;
    hub->clientinfos->stzjgf.keyong[2] = 100000;
    open(6401);
    lookUp();
    EXPECT_EQ(form->maxbuysellLabel1->text(), "1500  (含按揭值)");
    EXPECT_EQ(form->kyzjLabel1->text(), "500000.00    (含按揭值)");
    ui::test::type(*form->gpnumText, "100");
    const std::string box = press(*form->doneButton);
    EXPECT_NE(box.find("你所进行的買盤交易有可能使用貴賬戶的孖展額度"), std::string::npos);
    ui::test::answer(0);
    loop.runUntilIdle();
    // 100 × 320.6 plus its fee lies above the cash (zmjy) and within the margin (keyong).
    auto margin = ui::test::topAlert();
    ASSERT_TRUE(margin);
    EXPECT_EQ(margin->tag(), ETTradeWTViewHK::kMarginTag);
    EXPECT_TRUE(trades->requestsOf(9).empty());
    ui::test::answer(1);
    loop.runUntilIdle();
    EXPECT_TRUE(trades->requestsOf(9).empty()) << "declined: nothing leaves";
    press(*form->doneButton);
    ui::test::answer(0);
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);
}

TEST_F(ETTradeWTViewHKTest, AnAccountConfirmingWithItsTradePasswordGivesItFirst) {
    hub->clientinfos->m_bhkjymmzt = true;
    form = wire(ETTradeWTViewHK::make(cg::Rect(0, 0, 374, 620), 100, 250, 0, false, false, true, hub));
    form->m_bButtonshowflag = true;
    form->nmmflag = 9;
    open(6401);
    lookUp();
    ui::test::type(*form->gpnumText, "100");
    press(*form->doneButton);
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_TRUE(popups->called("popMmWindow:9"));
    EXPECT_TRUE(trades->requestsOf(9).empty());
    form->donekhxyBtnClick(9);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);
    // The quick-order pop-up cannot show the password box: it says so and sends nothing.
    form->bpopsdmmflag = true;
    orderAgain("100");
    EXPECT_EQ(tradekit::answerShownAlert(), "闪电下单模式下无法弹出交易密码确认框，请用普通交易模式下单");
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);
}

// The order the box confirmed goes out as it was shown: a maximum held back until the trade
// password is asked lands late and keeps the quantity the person typed, and the password's OK
// sends the confirmed order.
TEST_F(ETTradeWTViewHKTest, ALateMaximumUnderThePasswordLeavesTheConfirmedOrder) {
    hub->clientinfos->m_bhkjymmzt = true;
    form = wire(ETTradeWTViewHK::make(cg::Rect(0, 0, 374, 620), 100, 250, 0, false, false, true, hub));
    form->m_bButtonshowflag = true;
    form->nmmflag = 9;
    open(6401);
    trades->script(62, info());
    trades->script(51, funds());
    trades->script(4, quote());
    enter("700");
    ASSERT_EQ(trades->kinds(), (std::vector<int16_t>{62, 51, 4, 5})) << "the maximum is held back";
    ui::test::type(*form->gpnumText, "200");
    EXPECT_NE(press(*form->doneButton).find("委托价格: 320.600\r委托数量: 200股"), std::string::npos);
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_TRUE(popups->called("popMmWindow:9"));
    trades->answerNext(maximum("1500"));
    loop.runUntilIdle();
    EXPECT_EQ(form->gpnumText->text(), "200") << "the slider at 0 % does not take the typed quantity";
    form->donekhxyBtnClick(9);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    EXPECT_EQ(trades->requestsOf(9)[0].field("F144"), "200");
    EXPECT_EQ(trades->requestsOf(9)[0].field("F145"), "320.600");
    // A pop-up closed without the password sends nothing, now or at a later OK of another pop-up.
    orderAgain("100");
    form->cancelkhxyBtnClick(9);
    form->donekhxyBtnClick(9);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);
}

// The quote side's code search runs beside the chain: a match in the Hong Kong quote market opens
// its page and the order adds the code to the watch list there. The external quote page shows
// its default code when the form appears, follows the code, and its switch and the cancel button
// close it.
TEST_F(ETTradeWTViewHKTest, TheCodeSearchFeedsTheWatchListAndTheQuotePageFollowsTheCode) {
    open(6401);
    EXPECT_EQ(popups->calls(), (std::vector<std::string>{"OpenAAStock2:00001"}));
    ASSERT_EQ(form->rows()[7], ETTradeWTViewHK::Row::AAStock);
    EXPECT_EQ(form->captionOf(ETTradeWTViewHK::Row::AAStock), "AAStock ");
    EXPECT_TRUE(form->aastockswitch->isOn());
    lookUp();
    EXPECT_TRUE(popups->called("OpenAAStock:00700"));
    ASSERT_EQ(quotes->requests().size(), 1u);
    EXPECT_EQ(quotes->requests()[0].reqNo, 4616);
    EXPECT_EQ(quotes->requests()[0].port, 10003);
    quotes->answerNext(codeSearchAnswer({{"00700", 1}, {"00700", 31}, {"00700", 71}}, 2));
    loop.runUntilIdle();
    EXPECT_TRUE(quoteShell->called("showStockDetail:00700:31"));
    EXPECT_FALSE(quoteShell->called("showStockDetail:00700:71")) << "never past the answer's count";
    EXPECT_TRUE(form->findHqSetcodeFlag);
    ui::test::type(*form->gpnumText, "100");
    press(*form->doneButton);
    ui::test::answer(0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    EXPECT_EQ(watchList->codes, (std::vector<std::pair<std::string, int32_t>>{{"00700", 31}}));

    // Switched off, the page closes; on again, it opens for the code; 取 消 closes it too.
    ui::test::toggle(*form->aastockswitch);
    EXPECT_EQ(popups->calls().back(), "RemoveAAStock2");
    ui::test::toggle(*form->aastockswitch);
    EXPECT_EQ(popups->calls().back(), "OpenAAStock:00700");
    ui::test::tap(*form->cancelButton);
    EXPECT_EQ(popups->calls().back(), "RemoveAAStock2");
    EXPECT_TRUE(host->called("showCell:64"));
}

// A code the search does not find in the Hong Kong quote market joins no watch list; B shares and
// the full-screen form never show the external page.
TEST_F(ETTradeWTViewHKTest, NoMatchNoWatchListAndThePageOnlyBesideThePlainForm) {
    open(6401);
    lookUp();
    quotes->answerNext(codeSearchAnswer({}, 0));
    loop.runUntilIdle();
    EXPECT_FALSE(form->findHqSetcodeFlag);
    ui::test::type(*form->gpnumText, "100");
    press(*form->doneButton);
    ui::test::answer(0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    EXPECT_TRUE(watchList->codes.empty());

    form->bfullflag = true;
    form->baastockflag = false;
    popups->clear();
    open(6417);
    EXPECT_NE(form->rows()[7], ETTradeWTViewHK::Row::AAStock);
    trades->script(62, info());
    trades->script(125, funds());
    trades->script(4, quote());
    trades->script(5, maximum("1500"));
    ui::test::clear(*form->gpcodeText);
    enter("900901");
    EXPECT_EQ(popups->calls(), (std::vector<std::string>{"RemoveAAStock2"}));
}

// A buy with a security looked up and the southbound sell: every text fits its place, nothing
// leaves the form and no two controls of a row overlap.
TEST_F(ETTradeWTViewHKTest, FormsAreDrawn) {
    usePangoMetrics();
    open(6401);
    lookUp();
    ui::test::type(*form->gpnumText, "300");
    EXPECT_FALSE(form->gpnameLabel->text().empty());
    EXPECT_EQ(tradekit::drawingFaults(*form), std::vector<std::string>{});
    std::printf("PNG %s\n", ui::test::snapshot(*window, "hk_order_buy").c_str());
    session.holders.push_back({40, "HK00123456"});
    session.apply(*hub);
    open(6429);
    EXPECT_EQ(tradekit::drawingFaults(*form), std::vector<std::string>{});
    std::printf("PNG %s\n", ui::test::snapshot(*window, "hk_order_southbound_sell").c_str());
}

}  // namespace
