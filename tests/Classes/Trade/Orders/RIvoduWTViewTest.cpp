// The A-share order form through the touch path: the lookup chain and its stale answers, the input
// rules, the checks, the confirmation, one order per confirmation, batches, the risk notice and
// the outcome texts.
#include "Classes/Trade/Orders/RIvoduWTView.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/PickerView.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;

std::shared_ptr<ParseRecv> securityInfo(const char* market) { return TradeLinkDouble::table({100, 141}, {{market, "浦发银行"}}); }
std::shared_ptr<ParseRecv> nameAndFunds(const char* risk = "0", const char* text = "", const char* title = "") {
    return TradeLinkDouble::table({141, 301, 1223, 149, 1284, 946}, {{"浦发银行", "100000.00", risk, text, title, "10.00"}});
}
std::shared_ptr<ParseRecv> quote() {
    return TradeLinkDouble::table({930, 910, 949, 946}, {{"10.05", "10.04", "10.05", "10.00"}});
}
std::shared_ptr<ParseRecv> maximum(const char* most) { return TradeLinkDouble::table({201, 301}, {{most, "100000.00"}}); }

class RIvoduWTViewTest : public tradekit::TradeFormFixture {
protected:
    std::shared_ptr<RIvoduWTView> open(int32_t tag) {
        form = wire(RIvoduWTView::make(cg::Rect(0, 0, 374, 560), 100, 250, tag, 1, false, hub, true));
        form->m_bButtonshowflag = true;
        show(form);
        return form;
    }
    // The whole chain of a buy of 600000 answered: information, name and funds, quote, maximum.
    void lookUp(const char* market = "1", const char* most = "9900") {
        trades->script(62, securityInfo(market));
        trades->script(51, nameAndFunds());
        trades->script(4, quote());
        trades->script(5, maximum(most));
        trades->script(6, TradeLinkDouble::table({140, 123, 201}, {{"600000", "A123456789", "1000"}}));
        typeCode(*form->gpcodeText, "600000", 0.5);
        loop.advance(1);
    }
    std::shared_ptr<RIvoduWTView> form;
};

TEST_F(RIvoduWTViewTest, TheChainRunsInItsOrderAndFillsTheForm) {
    open(0);
    ASSERT_TRUE(ui::test::type(*form->gpcodeText, "60000"));
    loop.advance(1);
    EXPECT_TRUE(trades->requests().empty()) << "five digits start nothing";
    ui::test::clear(*form->gpcodeText);
    lookUp();
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{62, 51, 4, 5}));
    const auto& r = trades->requests();
    EXPECT_EQ(r[0].field("F140"), "600000");
    EXPECT_EQ(r[1].field("F130"), "0");
    EXPECT_EQ(r[3].field("F949"), "10.05") << "the quote's ask for a buy";
    EXPECT_EQ(r[3].field("F301"), "100000.000");
    EXPECT_EQ(form->m_setcode, 1);
    EXPECT_EQ(form->gpnameLabel->text(), "浦发银行");
    EXPECT_EQ(form->gppriceText->text(), "10.05");
    EXPECT_EQ(form->maxbuysellLabel->text(), "9900");
    EXPECT_EQ(form->maxPriceLabel->text(), "11.00") << "the limit band from the previous close";
    EXPECT_EQ(form->minPriceLabel->text(), "9.00");
    EXPECT_EQ(form->gddmLabel->text(), form->m_gdmx->GetGdDescribe());
    EXPECT_EQ(*form->m_gdmx->gddm, "A123456789") << "the Shanghai code follows the market";
    EXPECT_TRUE(quoteShell->called("showStockDetail:600000:1"));

    // The same code again asks nothing; clearing it and typing it again asks again.
    ui::test::tap(*form->gpcodeText);
    form->gpcodeText->resignFirstResponder();
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(62).size(), 1u);
    ui::test::clear(*form->gpcodeText);
    EXPECT_EQ(form->gpnameLabel->text(), "") << "clearing drops the security";
    trades->script(62, securityInfo("1"));
    typeCode(*form->gpcodeText, "600000", 0.5);
    EXPECT_EQ(trades->requestsOf(62).size(), 2u);
}

// An answer for a code the person has replaced changes nothing and asks nothing further.
TEST_F(RIvoduWTViewTest, AStaleAnswerIsDropped) {
    open(0);
    typeCode(*form->gpcodeText, "600000", 0.5);
    ASSERT_EQ(trades->requestsOf(62).size(), 1u);
    ui::test::clear(*form->gpcodeText);
    ASSERT_TRUE(ui::test::type(*form->gpcodeText, "000001"));
    trades->answerNext(securityInfo("1"));
    loop.runUntilIdle();
    EXPECT_EQ(form->m_setcode, 0) << "the old code's market is not taken";
    EXPECT_TRUE(trades->requestsOf(51).empty());
    // Hidden forms take no lookup answer either.
    loop.advance(0.5);
    ASSERT_EQ(trades->requestsOf(62).size(), 2u);
    form->baddflag = false;
    trades->answerNext(securityInfo("0"));
    loop.runUntilIdle();
    EXPECT_TRUE(trades->requestsOf(51).empty());
}

TEST_F(RIvoduWTViewTest, LookupFailuresAndGarbledAnswersLeaveTheFormUsable) {
    open(0);
    trades->script(62, tradekit::timedOut());
    typeCode(*form->gpcodeText, "600000", 0.5);
    EXPECT_TRUE(trades->requestsOf(51).empty()) << "a time-out changes nothing";
    EXPECT_EQ(form->m_setcode, 0);
    // A refused security information: market -1, the chain goes on; the order-type label stays.
    ui::test::clear(*form->gpcodeText);
    trades->script(62, tradekit::refused("-56", "证券代码不存在"));
    trades->script(51, tradekit::refused("-56", "证券代码不存在"));
    typeCode(*form->gpcodeText, "999990", 0.5);
    EXPECT_EQ(form->m_setcode, -1);
    EXPECT_EQ(trades->requestsOf(51).size(), 1u);
    EXPECT_EQ(form->gpnameLabel->text(), "");
    EXPECT_EQ(form->bjfsLabel->text(), "限价委托");
    EXPECT_EQ(form->gpnumdwLabel->text(), "股");
    // A garbled name answer (cut short, letters for numbers) shows what it holds, never crashes.
    ui::test::clear(*form->gpcodeText);
    trades->script(62, securityInfo("x"));
    trades->script(51, TradeLinkDouble::table({141}, {{"浦发"}}));
    trades->script(4, TradeLinkDouble::table({930}, {{"abc"}}));
    typeCode(*form->gpcodeText, "600000", 0.5);
    loop.advance(1);
    EXPECT_EQ(form->gpnameLabel->text(), "浦发");
    EXPECT_EQ(form->maxbuysellLabel->text(), "0") << "a price of no number asks no maximum";
    EXPECT_TRUE(trades->requestsOf(5).empty());
}

TEST_F(RIvoduWTViewTest, InputRules) {
    open(0);
    lookUp("1", "1000");
    // Letters and too many decimals do not land.
    EXPECT_FALSE(ui::test::type(*form->gpnumText, "a"));
    EXPECT_FALSE(ui::test::type(*form->gpnumText, "-"));
    ui::test::clear(*form->gppriceText);
    ASSERT_TRUE(ui::test::type(*form->gppriceText, "10.05"));
    EXPECT_FALSE(ui::test::type(*form->gppriceText, "1"));
    EXPECT_EQ(form->gppriceText->text(), "10.05");
    EXPECT_FALSE(ui::test::type(*form->gpcodeText, "x"));
    // "3." becomes 30000 when its editing ends.
    ASSERT_TRUE(ui::test::type(*form->gpnumText, "3."));
    form->gpnumText->resignFirstResponder();
    loop.runUntilIdle();
    EXPECT_EQ(form->gpnumText->text(), "30000");
    // The slider at 37 % of 1000 shares gives 300.
    ui::test::clear(*form->gpnumText);
    ui::test::setSliderValue(*form->maxslider, 37);
    EXPECT_EQ(form->gpnumText->text(), "300");
    // The steppers: a cent on the price, a lot on the quantity.
    form->OnSpinClicked(*form->gppricespin, true);
    EXPECT_EQ(form->gppriceText->text(), "10.06");
    form->OnSpinClicked(*form->gpnumspin, false);
    EXPECT_EQ(form->gpnumText->text(), "200");
    // A buy price under 0.8 of a cent shows a maximum of 0 and asks nothing.
    const size_t asked = trades->requestsOf(5).size();
    ui::test::clear(*form->gppriceText);
    ui::test::type(*form->gppriceText, "0.005");
    form->gppriceText->resignFirstResponder();
    loop.runUntilIdle();
    EXPECT_EQ(form->maxbuysellLabel->text(), "0");
    EXPECT_EQ(trades->requestsOf(5).size(), asked);
}

// A bond of Shenzhen in hands: the unit label says so and the order carries ten times the number.
TEST_F(RIvoduWTViewTest, BondUnitsByMarket) {
    ScStrucInfo& bond = addSecurityClass(0, "11");
    bond.nxsflag = 3;
    bond.ngzbz = 1;
    hub->clientinfos->tradeccf->nszgzdw = 1;
    open(0);
    trades->script(62, securityInfo("0"));
    trades->script(51, nameAndFunds());
    trades->script(4, TradeLinkDouble::table({930, 946}, {{"100.123", "100.000"}}));
    trades->script(5, maximum("50"));
    typeCode(*form->gpcodeText, "112233", 0.5);
    loop.advance(1);
    ASSERT_TRUE(form->m_bolzq);
    EXPECT_EQ(form->m_xsflag, 3);
    EXPECT_EQ(form->gpnumdwLabel->text(), "手");
    ui::test::type(*form->gpnumText, "5");
    confirm(*form->doneButton);
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    EXPECT_EQ(trades->requestsOf(9)[0].field("F144"), "50");
    EXPECT_EQ(trades->requestsOf(9)[0].field("F133"), "2");
    EXPECT_EQ(trades->requestsOf(9)[0].field("F145"), "100.123");
}

TEST_F(RIvoduWTViewTest, ChecksRunInOrderWithTheirMessages) {
    struct Case {
        int32_t tag;
        const char* code;
        const char* price;
        const char* perOrder;
        const char* quantity;
        const char* message;
    };
    const Case cases[] = {
        {0, "", "10.00", "", "100", "请输入股票代码"},
        {4, "", "10.00", "", "100", "请输入权证代码"},
        {0, "6000", "10.00", "", "100", "请输入完整的股票代码"},
        {4, "0300", "10.00", "", "100", "请输入完整的权证代码"},
        {0, "600000", "", "", "100", "请输入委托价格"},
        {0, "600000", "0.0001", "", "100", "请输入委托价格"},
        {4, "031001", "", "", "100", "请输入行权价格"},
        {5, "600000", "10.00", "0", "100", "请输入单笔数量"},
        {0, "600000", "10.00", "", "", "请输入委托数量"},
        {0, "600000", "10.00", "", "0", "请输入委托数量"},
        {4, "031001", "1.00", "", "", "请输入行权数量"},
    };
    for (const Case& c : cases) {
        open(c.tag);
        form->gpcodeText->setText(c.code);
        form->gppriceText->setText(c.price);
        form->dbsltext->setText(c.perOrder);
        form->gpnumText->setText(c.quantity);
        ui::test::tap(*form->doneButton);
        loop.runUntilIdle();
        EXPECT_EQ(tradekit::answerShownAlert(), c.message) << c.tag << " " << c.code << " " << c.quantity;
        form->removeFromSuperview();
    }
    EXPECT_TRUE(trades->requestsOf(9).empty());
}

TEST_F(RIvoduWTViewTest, AnAccountWithoutShareholdersStopsAtTheLastCheck) {
    session.holders.clear();
    session.apply(*hub);
    open(0);
    EXPECT_EQ(form->m_gdmx, nullptr);
    EXPECT_EQ(form->gddmLabel->text(), "");
    form->gpcodeText->setText("600000");
    form->gppriceText->setText("10.00");
    form->gpnumText->setText("100");
    form->doneButtonClick();
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "请选择对应的股东!");
}

// One order per confirmation whatever the taps; the busy guard; the contract number; the refusal
// as the server gave it; the watch list and the funds line.
TEST_F(RIvoduWTViewTest, SubmissionSendsOneOrderAndShowsTheOutcome) {
    open(0);
    lookUp();
    ASSERT_TRUE(ui::test::type(*form->gpnumText, "100"));
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->tag(), 11);
    EXPECT_EQ(box->title(), "Vesk证券");
    EXPECT_EQ(box->message(),
              "请确认以下信息:\r\r操作类别: 买入\r股票代码: 600000 浦发银行\r报价方式: 限价委托\r委托价格: 10.05\r委托数量: 100股\r股东代码: " +
                  form->m_gdmx->GetGdDescribe() + "\r\r(如果股东代码有误，请选择正确的股东代码.)\r\r\r\r\r\r");
    EXPECT_EQ(box->buttonTitle(0), "买入确认");
    EXPECT_EQ(box->buttonTitle(1), "取消");
    // A double tap on the confirm button: the box is gone after the first.
    ui::test::answer(*box, 0);
    ui::test::answer(*box, 0);
    loop.runUntilIdle();
    // The confirm button and its return key while the order is out send nothing more.
    form->doneButtonClick();
    ui::test::pressReturn(*form->gpnumText);
    form->doBuySell2(form->confirmedOrder());
    loop.runUntilIdle();
    auto orders = trades->requestsOf(9);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].field("F140"), "600000");
    EXPECT_EQ(orders[0].field("F145"), "10.05");
    EXPECT_EQ(orders[0].field("F144"), "100");
    EXPECT_EQ(orders[0].field("F130"), "0");
    EXPECT_EQ(orders[0].field("F166"), "0");
    EXPECT_EQ(orders[0].field("F123"), "A123456789");
    EXPECT_TRUE(form->m_btradeingflag);
    EXPECT_FALSE(form->doneButton->isEnabled());
    EXPECT_EQ(watchList->codes, (std::vector<std::pair<std::string, int32_t>>{{"600000", 1}}));

    trades->answerNext(TradeLinkDouble::table({146}, {{"300001"}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,合同号是300001");
    EXPECT_TRUE(host->called("showrmbzc"));
    EXPECT_EQ(form->gpcodeText->text(), "") << "a success empties the form";
    EXPECT_FALSE(form->m_btradeingflag);
    EXPECT_TRUE(form->doneButton->isEnabled());

    // A refusal shows the server's text and keeps the form for correcting.
    host->clear();
    lookUp();
    ui::test::type(*form->gpnumText, "1000000");
    confirm(*form->doneButton);
    trades->answerNext(tradekit::refused("-51", "可用资金不足"));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,证券系统返回的原因:\r可用资金不足");
    EXPECT_EQ(form->gpnumText->text(), "1000000");
    EXPECT_FALSE(host->called("showrmbzc"));
    // "取消" neither sends nor clears.
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    ui::test::answer(1);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(9).size(), 2u);
    EXPECT_EQ(form->gpnumText->text(), "1000000");
}

// A key reaches the confirm button under the box (the quantity's return key): no second box
// opens, so no second order waits behind the first for its own OK.
TEST_F(RIvoduWTViewTest, OneConfirmationAtATime) {
    open(0);
    lookUp();
    ASSERT_TRUE(ui::test::type(*form->gpnumText, "100"));
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    ui::test::pressReturn(*form->gpnumText);
    loop.runUntilIdle();
    auto open = [] {
        std::vector<std::shared_ptr<ui::AlertView>> up;
        for (const auto& a : ui::Application::shared().alerts())
            if (a->visible()) up.push_back(a);
        return up;
    };
    ASSERT_EQ(open().size(), 1u);
    ui::test::answer(*open()[0], 0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    trades->answerNext(TradeLinkDouble::table({146}, {{"300001"}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,合同号是300001");
    EXPECT_TRUE(open().empty()) << "no box is left to send a second order";
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);

    // Once the box is answered the next order is confirmed as usual.
    lookUp();
    ui::test::type(*form->gpnumText, "200");
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    ASSERT_EQ(open().size(), 1u);
    ui::test::answer(*open()[0], 0);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(9).size(), 2u);
}

// The order's answer was lost: the order may stand at the broker, so the box says to look at the
// day's orders before ordering again; the form keeps the order as typed and sends nothing again.
TEST_F(RIvoduWTViewTest, ALostOrderAnswerSaysToLookBeforeOrderingAgain) {
    usePangoMetrics();
    open(0);
    lookUp();
    ASSERT_TRUE(ui::test::type(*form->gpnumText, "100"));
    confirm(*form->doneButton);
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    host->clear();
    trades->answerNext(tradekit::timedOut());
    loop.runUntilIdle();
    std::printf("PNG %s\n", ui::test::snapshot(*window, "order_lost_answer").c_str());
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,证券系统返回的原因:\r接收应答超时或网络已断开\r\r该请求可能已送达证券系统并被受理,请先查看当日委托,确认后再决定是否重新发送.");
    EXPECT_EQ(form->gpnumText->text(), "100");
    EXPECT_TRUE(host->called("showrmbzc")) << "the funds line shows what the order may have done";
    EXPECT_FALSE(form->m_btradeingflag);
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);
}

// The link dropped while the order waited for its answer. An order it had written may stand: the box
// says so, and the funds the form shows and the largest quantity are asked again with the funds line
// (the typed price stays, the quote is not asked again). An order still queued never left: the
// time-out alone, nothing asked again.
TEST_F(RIvoduWTViewTest, AnOrderCutOffByTheLinkSaysWhetherItMayStandAndItsFiguresAreAskedAgain) {
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "written" : "queued");
        open(0);
        lookUp();
        ASSERT_TRUE(ui::test::type(*form->gpnumText, "100"));
        const std::string price = form->gppriceText->text();
        confirm(*form->doneButton);
        ASSERT_EQ(trades->requestsOf(9).size(), 1u);
        const size_t before = trades->requests().size();
        trades->script(51, TradeLinkDouble::table({141, 301}, {{"浦发银行", "98997.00"}}));
        trades->script(5, TradeLinkDouble::table({201, 301}, {{"9800", "98997.00"}}));
        host->clear();
        auto cut = tradekit::timedOut();
        cut->bneversent = !written;
        trades->answerNext(cut);
        loop.runUntilIdle();
        if (written) std::printf("PNG %s\n", ui::test::snapshot(*window, "order_cut_off_by_the_link").c_str());
        // An order still queued never left: the time-out text alone, not "委托已提交,".
        EXPECT_EQ(tradekit::answerShownAlert(),
                  written ? "委托已提交,证券系统返回的原因:\r接收应答超时或网络已断开\r\r该请求可能已送达证券系统并被受理,"
                            "请先查看当日委托,确认后再决定是否重新发送."
                          : "接收应答超时或网络已断开");
        std::vector<int16_t> after;
        for (size_t i = before; i < trades->requests().size(); ++i) after.push_back(trades->requests()[i].kind);
        EXPECT_EQ(after, (written ? std::vector<int16_t>{51, 5} : std::vector<int16_t>{}));
        EXPECT_EQ(host->called("showrmbzc"), written);
        EXPECT_EQ(form->kyzjLabel->text(), written ? "98997.00" : "100000.00");
        EXPECT_EQ(form->maxbuysellLabel->text(), written ? "9800" : "9900");
        EXPECT_EQ(form->gppriceText->text(), price);
        EXPECT_EQ(form->gpnumText->text(), "100");
        EXPECT_EQ(trades->requestsOf(9).size(), 1u) << "nothing is sent again";
        trades.reset();
        trades = std::make_unique<TradeLinkDouble>(hub);
        form->removeFromSuperview();
    }
}

// The link dropped while an order waited, and the person went to another function before it came
// back. The form left behind asks nothing of its own when the link is back (showing it again asks
// for its figures); the host's funds line is asked.
TEST_F(RIvoduWTViewTest, AFormLeftOffTheScreenAsksNothingWhenTheLinkIsBack) {
    open(0);
    lookUp();
    ASSERT_TRUE(ui::test::type(*form->gpnumText, "100"));
    confirm(*form->doneButton);
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    auto link = hub->g_TradeComm();
    link->breloginflag = true;   // the reconnection answers the order it had written
    host->clear();
    trades->answerNext(tradekit::timedOut());
    loop.runUntilIdle();
    EXPECT_NE(tradekit::answerShownAlert().find("该请求可能已送达"), std::string::npos);
    EXPECT_FALSE(host->called("showrmbzc")) << "nothing is asked while the link logs in again";
    const size_t before = trades->requests().size();
    form->removeFromSuperview();   // what the host does when another function is chosen
    link->loggedInAgain();
    loop.runUntilIdle();
    EXPECT_EQ(trades->requests().size(), before) << "no figures query (51) from a form off the screen";
    EXPECT_TRUE(host->called("showrmbzc"));
}

// An answer garbled near its end can read as a success without its contract number: the box says
// the order was taken and where to find it, not "合同号是" with nothing behind it.
TEST_F(RIvoduWTViewTest, AnAcceptedOrderWhoseNumberCannotBeReadSaysWhereToFindIt) {
    open(0);
    lookUp();
    ASSERT_TRUE(ui::test::type(*form->gpnumText, "100"));
    confirm(*form->doneButton);
    trades->answerNext(TradeLinkDouble::table({146}, {{""}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,但未能读出合同号,请在当日委托中查看.");
}

// What the box confirms is what is sent: a quote and a maximum that land while the box is up may
// change the form, never the order; the price and quantity the person typed go out.
TEST_F(RIvoduWTViewTest, AnswersUnderTheBoxDoNotChangeTheConfirmedOrder) {
    open(0);
    trades->script(62, securityInfo("1"));
    trades->script(51, nameAndFunds());
    typeCode(*form->gpcodeText, "600000", 0.5);
    ASSERT_EQ(trades->kinds(), (std::vector<int16_t>{62, 51, 4})) << "the quote is held back";
    ASSERT_TRUE(ui::test::type(*form->gppriceText, "10.50"));
    ASSERT_TRUE(ui::test::type(*form->gpnumText, "100"));
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box && box->visible());
    EXPECT_NE(box->message().find("委托价格: 10.50\r委托数量: 100股"), std::string::npos);

    // Under the box: the quote (10.20), then every maximum it starts (the slider at 0 %).
    trades->answerNext(TradeLinkDouble::table({930, 910, 949, 946}, {{"10.20", "10.19", "10.20", "10.00"}}));
    loop.runUntilIdle();
    EXPECT_EQ(form->gppriceText->text(), "10.20") << "the display may follow the answer";
    while (!trades->requestsOf(5).empty() && !trades->requestsOf(5).back().answered) {
        trades->answerNext(maximum("9900"));
        loop.runUntilIdle();
    }
    EXPECT_EQ(form->gpnumText->text(), "100") << "a late maximum leaves the typed quantity";

    ui::test::answer(*box, 0);
    loop.runUntilIdle();
    auto orders = trades->requestsOf(9);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].field("F145"), "10.50");
    EXPECT_EQ(orders[0].field("F144"), "100");
    EXPECT_EQ(orders[0].field("F140"), "600000");
}

// A maximum still on its way is no maximum of 0: the box warns of no quantity above it, and the
// maximum that lands under the box changes nothing in it.
TEST_F(RIvoduWTViewTest, AMaximumNotYetAnsweredWarnsOfNothing) {
    open(0);
    trades->script(62, securityInfo("1"));
    trades->script(51, nameAndFunds());
    trades->script(4, quote());
    typeCode(*form->gpcodeText, "600000", 0.5);
    ASSERT_EQ(trades->kinds().back(), 5) << "the maximum is held back";
    ASSERT_EQ(form->maxbuysellLabel->text(), "");
    ASSERT_TRUE(ui::test::type(*form->gpnumText, "200"));
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box && box->visible());
    const std::string shown = box->message();
    EXPECT_NE(shown.find("委托数量: 200股"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("交易可能不会成功"), std::string::npos) << shown;
    trades->answerNext(maximum("11400"));
    loop.runUntilIdle();
    EXPECT_EQ(box->message(), shown);
    ui::test::answer(*box, 1);
    loop.runUntilIdle();

    // A known maximum below the quantity still warns.
    ui::test::clear(*form->gpnumText);
    ASSERT_TRUE(ui::test::type(*form->gpnumText, "20000"));
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    box = ui::test::topAlert();
    ASSERT_TRUE(box && box->visible());
    EXPECT_NE(box->message().find("买入数量大于最大可买,交易可能不会成功!"), std::string::npos) << box->message();
}

// Without a box too: a maximum that comes after the person typed a quantity moves the slider to it
// and keeps it; once the slider sets the quantity, the next maximum follows the slider again.
TEST_F(RIvoduWTViewTest, ALateMaximumKeepsATypedQuantity) {
    open(0);
    trades->script(62, securityInfo("1"));
    trades->script(51, nameAndFunds());
    trades->script(4, quote());
    typeCode(*form->gpcodeText, "600000", 0.5);
    ASSERT_EQ(trades->kinds().back(), 5) << "the maximum is held back";
    ASSERT_TRUE(ui::test::type(*form->gpnumText, "300"));
    loop.advance(0.3);
    trades->answerNext(maximum("1000"));
    loop.runUntilIdle();
    EXPECT_EQ(form->gpnumText->text(), "300");
    EXPECT_FLOAT_EQ(float(form->maxslider->value()), 30.f);

    ui::test::setSliderValue(*form->maxslider, 50);
    loop.runUntilIdle();
    EXPECT_EQ(form->gpnumText->text(), "500");
    // A new price asks a new maximum: the slider's half of it.
    ui::test::clear(*form->gppriceText);
    ui::test::type(*form->gppriceText, "10.00");
    form->gppriceText->resignFirstResponder();
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(5).size(), 2u);
    trades->answerNext(maximum("2000"));
    loop.runUntilIdle();
    EXPECT_EQ(form->gpnumText->text(), "1000");
}

TEST_F(RIvoduWTViewTest, RefusalWordingByBroker) {
    struct Case {
        int16_t broker;
        bool futures;
        const char* refused;
        const char* accepted;
    };
    const Case cases[] = {
        {16, false, "您的申请处理失败,原因是:\r可卖股份不足", "您的申请已提交,合同号是7"},
        {40, false, "委托失败,证券系统返回的原因:\r可卖股份不足", "委托已提交,合同号是7"},
        {1, true, "委托已提交,期货系统返回的原因:\r可卖股份不足", "委托已提交,合同号是7"},
    };
    for (const Case& c : cases) {
        session.broker = c.broker;
        session.futures = c.futures;
        session.apply(*hub);
        open(1);
        lookUp();
        ui::test::type(*form->gpnumText, "100");
        confirm(*form->doneButton);
        trades->answerNext(tradekit::refused("-52", "可卖股份不足"));
        loop.runUntilIdle();
        EXPECT_EQ(tradekit::answerShownAlert(), c.refused);
        confirm(*form->doneButton);
        trades->answerNext(TradeLinkDouble::table({146}, {{"7"}}));
        loop.runUntilIdle();
        EXPECT_EQ(tradekit::answerShownAlert(), c.accepted);
        form->removeFromSuperview();
    }
    // A refusal that asks for no message is silent (the busy flag still ends).
    session.broker = 1;
    session.futures = false;
    session.apply(*hub);
    open(1);
    lookUp();
    ui::test::type(*form->gpnumText, "100");
    confirm(*form->doneButton);
    trades->answerNext(tradekit::refused("-52", "可卖股份不足", false));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "");
    EXPECT_FALSE(form->m_btradeingflag);
}

TEST_F(RIvoduWTViewTest, ABatchSendsItsSlicesAndCountsTheAnswers) {
    open(5);
    lookUp("1", "5000");
    ui::test::clear(*form->dbsltext);
    ui::test::type(*form->dbsltext, "300");
    ui::test::type(*form->gpnumText, "1000");
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    EXPECT_NE(ui::test::topAlert()->message().find("委托数量: 1000股\r单笔数量: 300股\r"), std::string::npos);
    EXPECT_NE(ui::test::topAlert()->message().find("操作类别: 批量买入\r"), std::string::npos);
    ui::test::answer(0);
    loop.runUntilIdle();
    auto orders = trades->requestsOf(9);
    ASSERT_EQ(orders.size(), 4u);
    std::vector<std::string> quantities;
    for (const auto& o : orders) quantities.push_back(o.field("F144"));
    EXPECT_EQ(quantities, (std::vector<std::string>{"300", "300", "300", "100"}));
    EXPECT_EQ(form->m_nplcount, 4);
    trades->answerNext(TradeLinkDouble::table({146}, {{"1"}}));
    trades->answerNext(tradekit::refused("-51", "可用资金不足"));
    trades->answerNext(tradekit::timedOut());
    loop.runUntilIdle();
    EXPECT_TRUE(form->m_btradeingflag) << "busy until every slice has answered";
    EXPECT_EQ(alertText(), "");
    trades->answerNext(TradeLinkDouble::table({146}, {{"4"}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "您的请求已提交，共4笔，失败2笔\r证券系统返回的原因:\r可用资金不足\r\r该请求可能已送达证券系统并被受理,请先查看当日委托,确认后再决定是否重新发送.");
    EXPECT_FALSE(form->m_btradeingflag);
    EXPECT_TRUE(host->called("showrmbzc"));
    EXPECT_EQ(form->gpnumText->text(), "1000") << "a failed slice keeps the form";
}

// A batch partly refused keeps its entry to correct, but the slices taken used money: the funds
// and the largest quantity beside the entry are asked again, not left as they were before it.
TEST_F(RIvoduWTViewTest, ABatchPartlyRefusedShowsTheFundsItLeft) {
    open(5);
    lookUp("1", "5000");
    ui::test::clear(*form->dbsltext);
    ui::test::type(*form->dbsltext, "300");
    ui::test::type(*form->gpnumText, "600");
    confirm(*form->doneButton);
    ASSERT_EQ(trades->requestsOf(9).size(), 2u);
    trades->script(51, TradeLinkDouble::table({141, 301}, {{"浦发银行", "96985.00"}}));
    trades->script(5, TradeLinkDouble::table({201, 301}, {{"9600", "96985.00"}}));
    trades->answerNext(TradeLinkDouble::table({146}, {{"1"}}));
    trades->answerNext(tradekit::refused("-51", "可用资金不足"));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "您的请求已提交，共2笔，失败1笔\r证券系统返回的原因:\r可用资金不足");
    EXPECT_EQ(form->gpnumText->text(), "600");
    EXPECT_EQ(form->kyzjLabel->text(), "96985.00");
    EXPECT_EQ(form->maxbuysellLabel->text(), "9600");
}

// A Shanghai market order: the type's code as order type, flag 67, price "1.000".
TEST_F(RIvoduWTViewTest, AShanghaiMarketOrder) {
    open(0);
    lookUp();
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 2});
    ASSERT_FALSE(pickers->asks.empty());
    EXPECT_EQ(pickers->asks.back().title, "报价方式选择");
    EXPECT_EQ(pickers->asks.back().width, 500);
    ui::PickerView wheel;
    std::vector<std::string> names;
    for (int i = 0; i < form->numberOfRows(wheel, 0); ++i) names.push_back(form->titleForRow(wheel, i, 0));
    EXPECT_EQ(names, (std::vector<std::string>{"限价委托", "五档即成剩撤", "五档即成转限价"}));
    tradekit::PickerRecorder::choose(*form, 1);
    tradekit::PickerRecorder::ok(*form, RIvoduWTView::PickOrderType);
    loop.runUntilIdle();
    EXPECT_TRUE(form->m_bsjwtflag);
    EXPECT_TRUE(form->gppriceText->isHidden());
    EXPECT_FALSE(form->sjwtfsLabel->isHidden());
    const auto asked = trades->requestsOf(5).back();
    EXPECT_EQ(asked.field("F130"), "67");
    EXPECT_EQ(asked.field("F166"), "4");
    EXPECT_EQ(asked.field("F949"), "1.00");
    ui::test::type(*form->gpnumText, "200");
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    EXPECT_NE(ui::test::topAlert()->message().find("报价方式: 五档即成剩撤\r委托数量: 200股\r"), std::string::npos);
    ui::test::answer(0);
    loop.runUntilIdle();
    const auto order = trades->requestsOf(9).at(0);
    EXPECT_EQ(order.field("F145"), "1.000");
    EXPECT_EQ(order.field("F166"), "4");
    EXPECT_EQ(order.field("F130"), "67");
    // Back to the limit order: the field shows again with its old text.
    tradekit::PickerRecorder::choose(*form, 0);
    tradekit::PickerRecorder::ok(*form, RIvoduWTView::PickOrderType);
    EXPECT_FALSE(form->gppriceText->isHidden());
}

TEST_F(RIvoduWTViewTest, RiskNoticeAndQuestion) {
    open(0);
    trades->script(62, securityInfo("1"));
    trades->script(51, nameAndFunds("2",
                                    "忽略{T}风险揭示书{T}http://broker.example/risk{T}第一行\\r\\n第二行{T}2{T}同意,不同意{T}风险提示{T}",
                                    "RISK-1"));
    typeCode(*form->gpcodeText, "600000", 0.5);
    ASSERT_TRUE(form->m_pwltpview);
    EXPECT_TRUE(form->m_bpopupflag);
    EXPECT_EQ(form->m_pwltpview->m_strcontent, "第一行<br>第二行");
    EXPECT_EQ(form->m_pwltpview->m_strlinkaddr, "http://broker.example/risk");
    EXPECT_EQ(form->m_pwltpview->m_nbutnum, 2);
    EXPECT_EQ(form->m_pwltpview->m_butname1, "同意");
    EXPECT_EQ(form->m_pwltpview->titlelabel->text(), "风险提示");
    // Accepting sends 159 with flag 8 and the title, and its success asks 51 again.
    trades->script(159, TradeLinkDouble::table({149}, {{"ok"}}));
    ui::test::tap(*form->m_pwltpview->button(ETWltpview::kConfirmTag));
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(159).size(), 1u);
    EXPECT_EQ(trades->requestsOf(159)[0].field("F113"), "8");
    EXPECT_EQ(trades->requestsOf(159)[0].field("F1284"), "RISK-1");
    EXPECT_EQ(trades->requestsOf(51).size(), 2u);
    EXPECT_EQ(trades->requestsOf(51)[1].field("F130"), "0");

    // Level 3 in mode 1 shows nothing; in mode 0 it asks, and "否" empties the form.
    open(1);
    trades->script(62, securityInfo("1"));
    trades->script(51, nameAndFunds("3", "确认风险?"));
    typeCode(*form->gpcodeText, "600000", 0.5);
    EXPECT_FALSE(form->m_bpopupflag);
    EXPECT_EQ(alertText(), "");
    open(0);
    trades->script(62, securityInfo("1"));
    trades->script(51, nameAndFunds("3", "确认风险?\\r\\n请慎重"));
    typeCode(*form->gpcodeText, "600000", 0.5);
    auto question = ui::test::topAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->tag(), 118);
    EXPECT_EQ(question->message(), "确认风险?\r请慎重\r\r");
    ui::test::answer(1);
    loop.runUntilIdle();
    EXPECT_EQ(form->gpcodeText->text(), "");
    EXPECT_FALSE(form->m_bpopupflag);
}

TEST_F(RIvoduWTViewTest, RowsCaptionsAndPickersByMode) {
    open(1);
    form->bpopsdmmflag = true;
    form->onviewWillAppear(false);
    EXPECT_EQ(form->myTableView->numberOfRows(0), 9);
    EXPECT_EQ(form->captionOf(ordertable::Row::Price), "卖出价格 ");
    form->setTag(5);
    form->onviewWillAppear(false);
    EXPECT_EQ(form->myTableView->numberOfRows(0), 10);
    form->setTag(4);
    form->onviewWillAppear(false);
    EXPECT_EQ(form->doneButton->titleForState(ui::StateNormal), "行 权");
    // The shareholder picker: the account's codes; a choice takes that one.
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 0});
    ASSERT_FALSE(pickers->asks.empty());
    EXPECT_EQ(pickers->asks.back().title, "股东代码选择");
    tradekit::PickerRecorder::choose(*form, 1);
    tradekit::PickerRecorder::ok(*form, RIvoduWTView::PickShareholder);
    EXPECT_EQ(*form->m_gdmx->gddm, "A123456789");
    EXPECT_EQ(hub->inputSave->gddm, Text("A123456789"));
    EXPECT_EQ(form->GetTitle(), "权证行权");
    form->bfullflag = true;
    EXPECT_EQ(form->GetTitle(), "");
}

// In the pop-up a success closes it when the outcome is dismissed; a quick sell closes the form.
TEST_F(RIvoduWTViewTest, PopupAndQuickSellClose) {
    open(1);
    inPopover(form);
    form->m_bfastsellflag = true;
    lookUp();
    ui::test::type(*form->gpnumText, "100");
    confirm(*form->doneButton);
    trades->answerNext(TradeLinkDouble::table({146}, {{"9"}}));
    loop.runUntilIdle();
    EXPECT_TRUE(host->called("showCell:64"));
    EXPECT_TRUE(form->btradesucflag);
    tradekit::answerShownAlert();
    EXPECT_TRUE(host->called("cancelBtnClick"));
}

TEST_F(RIvoduWTViewTest, PicturesOfTheForm) {
    usePangoMetrics();
    for (int32_t tag : {0, 1}) {
        open(tag);
        lookUp();
        ui::test::type(*form->gpnumText, "300");
        loop.advance(0.3);   // the slider follows the quantity
        const std::string path = ui::test::snapshot(*form, tag == 0 ? "order_form_buy" : "order_form_sell");
        std::printf("PNG %s\n", path.c_str());
        form->removeFromSuperview();
    }
}

}  // namespace
