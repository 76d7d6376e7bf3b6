// The futures order form through the touch path: its rows by broker, the choices, the field rules,
// the contract picker and the picker following a typed code, the information query and its
// answers, the checks, the confirmation, one order per confirmation and the outcome texts.
#include "Classes/Trade/Futures/RIvoduWTViewQH.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/FuturesInfo.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;
using tradekit::PickerRecorder;

// The futures account types of the test's contracts: 31 CFFEX, 32 Zhengzhou.
constexpr int32_t kCffex = 31, kZce = 32;

// Builds the one-row answer that serves both the contract query (51) and the maxima query (5).
// With the defaults a buyer may open 12 lots and close 3, and a seller may open 8 and close none.
std::shared_ptr<ParseRecv> contractInfo(const char* buy = "3456.2", const char* sell = "3456.4",
                                        const char* funds = "500000.00", const char* buyOpen = "12",
                                        const char* sellOpen = "8", const char* buyClose = "3", const char* sellClose = "0") {
    // The cells follow the field numbers in order: 930 buying price, 910 selling price, 949 latest
    // price, 301 funds, 749 and 750 the opening maxima for buying and selling, 751 and 752 the
    // closing ones. The latest price stays 3456.4 whatever the arguments are.
    return TradeLinkDouble::table({930, 910, 949, 301, 749, 750, 751, 752, 753, 754},
                                  {{buy, sell, "3456.4", funds, buyOpen, sellOpen, buyClose, sellClose, "0", "0"}});
}

class RIvoduWTViewQHTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        session.futures = true;
        session.holders = {{kCffex, "0188000004"}, {kZce, "8801880000"}, {kZce, "8801880001"}};
        TradeFormFixture::SetUp();
        auto& ci = *hub->clientinfos;
        ci.qhxxs = std::make_shared<QhxxInfo>();
        ci.qhxxs->qhmxs = std::make_shared<std::vector<std::shared_ptr<Qhxxmx>>>();
        // Enters a contract twice: in the detailed list, which holds its price step, exchange and
        // account type, and in the list of display strings. Both must be filled together for a
        // contract to be listed as well as known.
        auto contract = [&](const char* code, const char* name, int16_t exchange, float step, int16_t type) {
            auto c = std::make_shared<Qhxxmx>();
            c->hycode = code;
            c->hyname = name;
            c->njysdm = exchange;
            c->fminChangeUnit = step;
            c->nAccountType = type;
            ci.qhxxs->qhmxs->push_back(c);
            hub->m_hydmArray->push_back(std::string(code) + "－" + name);
        };
        hub->m_hydmArray->clear();
        // A step of 0.2 makes 3456.4 a valid price (17282 steps) and 3456.3 an invalid one
        // (17281.5 steps). Exchange number 4 comes back as F125 in the contract query.
        contract("IF2612", "沪深300", 4, 0.2f, int16_t(kCffex));
        contract("IF2703", "沪深300", 4, 0.2f, int16_t(kCffex));
        contract("SR605", "白糖", 1, 1.0f, int16_t(kZce));
        ci.scxxs = std::make_shared<ScxxInfo>();
        ci.scxxs->scmxs = std::make_shared<std::vector<std::shared_ptr<Scxxmx>>>();
        // CZ holds IF and IC, which makes IC row 1 of its varieties; QZ holds SR and QS holds RB.
        // IC and RB have no contract. The picker test addresses rows by these positions, so
        // another order would shift its indexes.
        for (auto [code, name, exchange] : {std::tuple{"IF", "沪深300", "CZ"}, {"IC", "中证500", "CZ"},
                                            {"SR", "白糖", "QZ"}, {"RB", "螺纹钢", "QS"}}) {
            auto v = std::make_shared<Scxxmx>();
            v->hyjc = code;
            v->hyname = name;
            v->scjc = exchange;
            ci.scxxs->scmxs->push_back(v);
        }
    }
    std::shared_ptr<RIvoduWTViewQH> open() {
        form = wire(RIvoduWTViewQH::make(cg::Rect(0, 0, 374, 560), 100, 250, false, hub, true));
        form->m_bButtonshowflag = true;
        show(form);
        return form;
    }
    // A sixth character asks the contract 0.1 second later.
    void lookUp(std::shared_ptr<ParseRecv> info = contractInfo()) {
        trades->script(51, std::move(info));
        typeCode(*form->gpcodeText, "IF2612", 0.2);
    }
    std::shared_ptr<RIvoduWTViewQH> form;
};

TEST_F(RIvoduWTViewQHTest, RowsByBroker) {
    open();
    EXPECT_EQ(form->myTableView->numberOfRows(0), 11);
    EXPECT_EQ(caption(*form->myTableView, 0), "合约代码 ");
    EXPECT_EQ(caption(*form->myTableView, 9), "");
    EXPECT_EQ(caption(*form->myTableView, 10), "");
    hub->clientinfos->m_nQsbs = 104;
    form->onviewWillAppear(false);
    EXPECT_EQ(form->myTableView->numberOfRows(0), 10);
    EXPECT_EQ(caption(*form->myTableView, 0), "编       码 ");
    EXPECT_EQ(form->gddmLabel->text(), form->m_gdmx->GetGdDescribe()) << "the first trading code is shown";
    EXPECT_EQ(*hub->inputSave->gddm, "0188000004");
}

TEST_F(RIvoduWTViewQHTest, ASixthCharacterAsksTheContractAndTheAnswerFillsTheForm) {
    open();
    // Typed in lower case, "if261" and then "2" still find IF2612: matching ignores case, and both
    // the request and the field take the spelling of the list.
    ASSERT_TRUE(ui::test::type(*form->gpcodeText, "if261"));
    loop.advance(1);
    EXPECT_TRUE(trades->requests().empty()) << "five characters of no contract ask nothing";
    // The picker follows the typed variety: 中金, its first variety IF.
    EXPECT_EQ(form->nselectindex, 0);
    EXPECT_EQ(form->m_kyhyArray, (std::vector<std::string>{"IF2612－沪深300", "IF2703－沪深300"}));
    trades->script(51, contractInfo("0", "3456.4"));
    ASSERT_TRUE(ui::test::type(*form->gpcodeText, "2"));
    loop.advance(0.05);
    EXPECT_TRUE(trades->requestsOf(51).empty()) << "not before 0.1 second";
    loop.advance(0.1);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(51).size(), 1u);
    // F125 carries exchange number 4 here, whereas an order sends the account type, 31, under the
    // same field. F123 is found by matching the contract's type 31 with the session's holders.
    const auto r = trades->requestsOf(51)[0];
    EXPECT_EQ(r.field("F140"), "IF2612") << "the listed spelling";
    EXPECT_NE(r.text.find("F125=4&"), std::string::npos) << "the exchange number";
    EXPECT_EQ(r.field("F123"), "0188000004") << "the contract's account type's code";
    EXPECT_EQ(r.field("F514"), "0");
    EXPECT_EQ(form->gpcodeText->text(), "IF2612");
    EXPECT_EQ(form->gpnameLabel->text(), "沪深300");
    EXPECT_EQ(form->gppriceText->text(), "3456.40") << "a buying price of 0 gives the latest price";
    EXPECT_EQ(form->gpnumText->text(), "1");
    EXPECT_EQ(form->kyzjLabel->text(), "500000.00");
    EXPECT_EQ(form->maxbuysellLabel->text(), "12");
    EXPECT_EQ(form->maxbuysellLabel1->text(), "8");
    // The open/close choice moves the maxima shown without asking.
    ui::test::selectSegment(*form->tradeTypeSeg, 1);
    loop.runUntilIdle();
    EXPECT_EQ(form->titleKMR->text(), "可买平仓 ");
    EXPECT_EQ(form->maxbuysellLabel->text(), "3");
    EXPECT_EQ(form->maxbuysellLabel1->text(), "0");
    EXPECT_EQ(trades->requestsOf(5).size(), 0u);
    // The same code is not asked twice while it is the last one asked.
    form->QueryGpInfo();
    EXPECT_EQ(trades->requestsOf(51).size(), 1u);
}

TEST_F(RIvoduWTViewQHTest, ACodeOfNoContractIsRefusedWithoutARequest) {
    open();
    typeCode(*form->gpcodeText, "XY9999", 0.2);
    EXPECT_EQ(tradekit::answerShownAlert(), "XY9999,该合约不可交易!");
    EXPECT_TRUE(trades->requests().empty());
}

TEST_F(RIvoduWTViewQHTest, FieldRules) {
    open();
    lookUp();
    // A price above 99999 turns into 99999.00 on the next keystroke, which is lost.
    ui::test::clear(*form->gppriceText);
    ASSERT_TRUE(ui::test::type(*form->gppriceText, "100000"));
    EXPECT_FALSE(ui::test::type(*form->gppriceText, "1"));
    EXPECT_EQ(form->gppriceText->text(), "99999.00");
    // The point key stands for four zeros, so "5." becomes 50000 lots. Leading zeros go, which
    // turns 007 into 7 and leaves nothing of a lone 0.
    struct Case {
        const char *typed, *shown;
    } cases[] = {{"5.", "50000"}, {"007", "7"}, {"0", ""}};
    for (const auto& c : cases) {
        typeInto(*form->gpnumText, c.typed);
        EXPECT_EQ(form->gpnumText->text(), c.shown) << c.typed;
    }
    // The steppers: a price step of the contract, one lot; down from 1 empties the quantity.
    typeInto(*form->gppriceText, "3456.4");
    form->OnSpinClicked(*form->gppricespin, true);
    EXPECT_EQ(form->gppriceText->text(), "3456.60");
    typeInto(*form->gpnumText, "1");
    form->OnSpinClicked(*form->gpnumspin, false);
    EXPECT_EQ(form->gpnumText->text(), "");
    form->OnSpinClicked(*form->gpnumspin, false);
    EXPECT_EQ(form->gpnumText->text(), "");
    // Without a known contract the steppers do nothing.
    ui::test::clear(*form->gpcodeText);
    form->OnSpinClicked(*form->gpnumspin, true);
    EXPECT_EQ(form->gpnumText->text(), "");
    EXPECT_EQ(form->gpnameLabel->text(), "") << "clearing the code drops the contract";
}

// The form's own 买/卖 control holds the quantity to what the new direction can take (a side
// switch by the host empties it instead).
TEST_F(RIvoduWTViewQHTest, TurningToSellHoldsTheQuantityToTheSellMaximum) {
    open();
    // The 20 lots are not cut to the maximum itself: when some can be sold the quantity drops to
    // 1, and when none can it becomes 0. With 3 sellable the result is therefore 1 and not 3.
    struct Case {
        const char* sellMaximum;
        const char* quantity;
    } cases[] = {{"3", "1"}, {"0", "0"}};
    for (const auto& c : cases) {
        // Each round starts from buying, where 50 lots are allowed and 20 may stand. Clearing the
        // code makes the form forget the contract; otherwise the same code would not be asked
        // again and the second maximum would not arrive.
        ui::test::selectSegment(*form->mmfsSeg, 0);
        ui::test::clear(*form->gpcodeText);
        lookUp(contractInfo("3456.2", "3456.4", "500000.00", "50", c.sellMaximum));
        typeInto(*form->gpnumText, "20");
        ui::test::selectSegment(*form->mmfsSeg, 1);
        loop.runUntilIdle();
        EXPECT_EQ(form->nmmfsSelected, 1u);
        EXPECT_EQ(form->gpnumText->text(), c.quantity) << c.sellMaximum;
    }
}

// One form goes through the whole chain: between presses the test repairs what the last message
// named, so the next press reaches the next check. Two repairs at once would pass over a check.
TEST_F(RIvoduWTViewQHTest, ChecksInTheirOrder) {
    open();
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请输入合约代码");
    ASSERT_TRUE(ui::test::type(*form->gpcodeText, "IF2"));
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请输入完整的合约代码");
    ui::test::clear(*form->gpcodeText);
    lookUp();
    ui::test::clear(*form->gppriceText);
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请输入委托价格");
    typeInto(*form->gppriceText, "3456.4");
    typeInto(*form->gpnumText, "");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请输入委托数量");
    typeInto(*form->gpnumText, "2");
    typeInto(*form->gppriceText, "3456.3");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "委托价格非法！");
    typeInto(*form->gppriceText, "3456.4");
    typeInto(*form->gpnumText, "13");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "委托数量大于最大可委托数量,请重新输入！");
    // An empty maximum counts as 0.
    form->maxbuysellLabel->setText("");
    typeInto(*form->gpnumText, "5");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "委托数量大于最大可委托数量,请重新输入！");
    form->maxbuysellLabel->setText("12");
    form->m_gdmx = nullptr;
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请选择对应的股东!");
    EXPECT_TRUE(trades->requestsOf(9).empty());
}

TEST_F(RIvoduWTViewQHTest, ALimitOrderIsConfirmedSentOnceAndRequeried) {
    open();
    lookUp();
    trades->script(5, contractInfo());
    typeInto(*form->gppriceText, "3456.4");
    typeInto(*form->gpnumText, "2");
    ASSERT_EQ(trades->requestsOf(5).size(), 1u) << "ending the price asked the maxima";
    EXPECT_EQ(trades->requestsOf(5)[0].field("F123"), "0188000004");
    const std::string box = pressAndAnswer(*form->doneButton, 1);
    EXPECT_EQ(box, "请确认以下信息:\r\r操作类别: 买入开仓\r合约代码: IF2612 沪深300\r报价方式:限价委托\r委托价格: "
                   "3456.4\r委托数量: 2\r交易编码: 0188000004\r\r\r\r\r\r");
    EXPECT_TRUE(trades->requestsOf(9).empty()) << "取消 sends nothing";
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    auto top = ui::test::topAlert();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->buttonTitle(0), "买入确认");
    ui::test::answer(*top, 0);
    // Calls the confirmed action directly, without its alert, while the first order is still
    // unanswered. It has to end without a request, or one confirmation would place two orders.
    form->confirmedOrder()(*form);   // a second send before the answer
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    const auto o = trades->requestsOf(9)[0];
    // The price goes out with two decimals, 3456.40 for the typed 3456.4. F130, F513, F166 and
    // F516 are 0 for a limit order that opens by buying; the market order that closes by selling
    // sends 1, 1, 1 and 2.
    EXPECT_EQ(o.field("F145"), "3456.40");
    EXPECT_EQ(o.field("F144"), "2");
    EXPECT_EQ(o.field("F130"), "0");
    EXPECT_EQ(o.field("F513"), "0");
    EXPECT_EQ(o.field("F166"), "0");
    EXPECT_EQ(o.field("F516"), "0");
    EXPECT_EQ(o.field("F125"), std::to_string(kCffex));
    // Queued before the order's answer, because handling that answer asks the contract again at
    // once. This repeat goes out although IF2612 is still the last code asked.
    trades->script(51, contractInfo());
    trades->answerNext(TradeLinkDouble::table({146}, {{"7001"}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,合同号是7001");
    EXPECT_EQ(form->gpcodeText->text(), "IF2612") << "the contract stays";
    EXPECT_EQ(trades->requestsOf(51).size(), 2u) << "and is asked again";
    EXPECT_FALSE(host->called("showrmbzc"));
    loop.advance(1);
    EXPECT_TRUE(host->called("showrmbzc"));
    EXPECT_TRUE(host->called("refreshGFCXFunc"));
}

TEST_F(RIvoduWTViewQHTest, AMarketOrderSendsNoPrice) {
    open();
    lookUp();
    // Market pricing hides the price field and shows a label in its place. The order then has no
    // typed price: F145 goes out as 0.00 and the confirmation has no 委托价格 line.
    ui::test::selectSegment(*form->bjfsSeg, 1);
    loop.runUntilIdle();
    EXPECT_TRUE(form->gppriceText->isHidden());
    EXPECT_FALSE(form->sjwtfsLabel->isHidden());
    ui::test::selectSegment(*form->mmfsSeg, 1);
    ui::test::selectSegment(*form->tradeTypeSeg, 1);
    loop.runUntilIdle();
    typeInto(*form->gpnumText, "");
    typeInto(*form->gpnumText, "1");
    // The scripted answer lets a seller close 0 lots, so even one lot would be refused as too
    // many. Writing 5 into the label that the quantity check reads lets the order through.
    form->maxbuysellLabel1->setText("5");
    const std::string box = pressAndAnswer(*form->doneButton);
    EXPECT_EQ(box, "请确认以下信息:\r\r操作类别: 卖出平仓\r合约代码: IF2612 沪深300\r报价方式: 市价委托\r委托数量: "
                   "1\r交易编码: 0188000004\r\r\r\r\r\r");
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    const auto o = trades->requestsOf(9)[0];
    EXPECT_EQ(o.field("F145"), "0.00");
    EXPECT_EQ(o.field("F166"), "1");
    EXPECT_EQ(o.field("F516"), "2");
    EXPECT_EQ(o.field("F130"), "1");
    EXPECT_EQ(o.field("F513"), "1");
}

// The broker number picks the wording in front of the reason, and a refusal without the tip mark
// shows no text. One form serves all four refusals, so each has to release it for the next press:
// m_bbusy must be false again.
TEST_F(RIvoduWTViewQHTest, RefusalsInTheBrokersWords) {
    struct Case {
        int16_t broker;
        bool tip;
        const char* text;
    } cases[] = {{1, true, "委托已提交,期货系统返回的原因:\r保证金不足"},
                 {101, true, "您的申请处理失败,原因是:\r保证金不足"},
                 {40, true, "委托失败,证券系统返回的原因:\r保证金不足"},
                 {1, false, ""}};
    open();
    lookUp();
    typeInto(*form->gpnumText, "1");
    for (const auto& c : cases) {
        hub->clientinfos->m_nQsbs = c.broker;
        pressAndAnswer(*form->doneButton);
        trades->answerNext(tradekit::refused("-1", "保证金不足", c.tip));
        loop.runUntilIdle();
        EXPECT_EQ(tradekit::answerShownAlert(), c.text) << c.broker;
        EXPECT_FALSE(form->m_bbusy);
        EXPECT_EQ(form->gpnumText->text(), "1") << "the entry stays to correct";
    }
    hub->clientinfos->m_nQsbs = 101;
    pressAndAnswer(*form->doneButton);
    trades->script(51, contractInfo());
    trades->answerNext(TradeLinkDouble::table({146}, {{"7002"}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "您的申请已提交,合同号是7002");
}

// A futures order whose answer was lost may stand in the futures system, and the line says so under
// the futures system's reason; the form's 可用资金 (with the contract's information) and then its
// maxima are asked again with the funds line, the typed price and quantity kept.
TEST_F(RIvoduWTViewQHTest, ALostOrderAnswerNamesTheFuturesSystem) {
    usePangoMetrics();
    open();
    lookUp();
    trades->script(5, contractInfo());
    typeInto(*form->gppriceText, "3456.4");
    typeInto(*form->gpnumText, "2");
    const size_t maxima = trades->requestsOf(5).size();
    ASSERT_EQ(maxima, 1u);
    EXPECT_EQ(form->kyzjLabel->text(), "500000.00");
    pressAndAnswer(*form->doneButton);
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    host->clear();
    // Both follow-up answers bring prices around 3460, and the second a buying maximum of 10. The
    // typed 3456.4 and 2 have to survive them, although a lookup after typing a code writes its
    // own price and quantity.
    trades->script(51, contractInfo("3460.0", "3460.2", "431000.00"));
    trades->script(5, contractInfo("3460.0", "3460.2", "431000.00", "10"));
    trades->answerNext(tradekit::timedOut());
    loop.runUntilIdle();
    EXPECT_EQ(form->kyzjLabel->text(), "431000.00") << "the money as it now stands";
    EXPECT_EQ(form->gppriceText->text(), "3456.4");
    EXPECT_EQ(form->gpnumText->text(), "2");
    std::printf("PNG %s\n", ui::test::snapshot(*window, "futures_lost_answer").c_str());
    EXPECT_EQ(tradekit::answerShownAlert(),
              "委托已提交,期货系统返回的原因:\r接收应答超时或网络已断开\r\r该请求可能已送达期货系统并被受理,请先查看当日委托,"
              "确认后再决定是否重新发送.");
    EXPECT_TRUE(host->called("showrmbzc"));
    EXPECT_EQ(trades->requestsOf(5).size(), maxima + 1) << "the maxima are asked again";
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);
}

TEST_F(RIvoduWTViewQHTest, AFailedOrCutShortInformationAnswer) {
    open();
    trades->script(51, tradekit::timedOut());
    typeCode(*form->gpcodeText, "IF2612", 0.2);
    EXPECT_EQ(form->gppriceText->text(), "") << "a time-out changes nothing";
    // A refusal still fills prices and maxima from what it carries; the funds stay.
    ui::test::clear(*form->gpcodeText);
    auto refusal = TradeLinkDouble::table({930, 910, 949, 749}, {{"3456.2", "3456.4", "3456.4", "7"}});
    // The table still has its row; the flag alone makes it a refusal. Field 301 is not among the
    // four, so the funds label is still as empty as the time-out left it.
    refusal->bsucflag = false;
    trades->script(51, refusal);
    typeCode(*form->gpcodeText, "IF2612", 0.2);
    EXPECT_EQ(form->gppriceText->text(), "3456.20");
    EXPECT_EQ(form->maxbuysellLabel->text(), "7");
    EXPECT_EQ(form->kyzjLabel->text(), "");
    // An answer cut short: absent fields read as 0, nothing crashes.
    ui::test::clear(*form->gpcodeText);
    // The text abc reads as 0, and with no latest price to fall back on the price becomes 0.00.
    // The missing field 749 gives a maximum of 0.
    trades->script(51, TradeLinkDouble::table({930}, {{"abc"}}));
    typeCode(*form->gpcodeText, "IF2612", 0.2);
    EXPECT_EQ(form->gppriceText->text(), "0.00");
    EXPECT_EQ(form->maxbuysellLabel->text(), "0");
}

TEST_F(RIvoduWTViewQHTest, TheContractPicker) {
    open();
    ui::test::tap(*form->gpcodeText);
    loop.runUntilIdle();
    ASSERT_FALSE(pickers->asks.empty());
    EXPECT_EQ(pickers->asks.back().title, "可交易合约选择");
    // The view is an empty argument, since rows and titles come from the form itself. Component 0
    // is the exchange, 1 the variety and 2 the contract; titleForRow and didSelectRow take the row
    // before the component.
    ui::PickerView picker;
    EXPECT_EQ(form->numberOfComponents(picker), 3);
    EXPECT_EQ(form->titleForRow(picker, 1, 0), "郑州") << "it opens on 郑州";
    EXPECT_EQ(form->titleForRow(picker, 0, 1), "白糖");
    EXPECT_EQ(form->titleForRow(picker, 0, 2), "    SR605");
    EXPECT_EQ(form->widthForComponent(picker, 2), 180);
    // 中金, then its second variety (IC, no contract), then back to the first.
    PickerRecorder::choose(*form, 0);
    form->didSelectRow(picker, 1, 1);
    EXPECT_EQ(form->m_kyhyArray, std::vector<std::string>{"无可交易合约"});
    form->didSelectRow(picker, 0, 1);
    form->didSelectRow(picker, 1, 2);
    form->OnActionOk(RIvoduWTViewQH::PickContract);
    trades->script(51, contractInfo());
    loop.runUntilIdle();
    EXPECT_EQ(form->gpcodeText->text(), "IF2703");
    EXPECT_EQ(form->gpnameLabel->text(), "沪深300");
    EXPECT_EQ(form->gddmLabel->text(), "0188000004");
    EXPECT_EQ(trades->requestsOf(51).size(), 1u);
    // "无可交易合约" empties code, name and trading code.
    form->didSelectRow(picker, 1, 1);
    form->OnActionOk(RIvoduWTViewQH::PickContract);
    EXPECT_EQ(form->gpcodeText->text(), "");
    EXPECT_EQ(form->gddmLabel->text(), "");
}

TEST_F(RIvoduWTViewQHTest, ASingleContractListHasNoContractForAnyVariety) {
    // Cut down to IF2612 alone before the form opens. A list of one string counts as having no
    // contracts, so even IF, the variety of that very entry, gives the placeholder.
    hub->m_hydmArray->resize(1);
    open();
    form->showSetView();
    EXPECT_EQ(form->m_kyhyArray, std::vector<std::string>{"无可交易合约"});
    ui::PickerView picker;
    form->didSelectRow(picker, 0, 0);
    EXPECT_EQ(form->m_kyhyArray, std::vector<std::string>{"无可交易合约"});
}

TEST_F(RIvoduWTViewQHTest, TheTradingCodePickerOfBroker104ListsTheContractsType) {
    hub->clientinfos->m_nQsbs = 104;
    open();
    trades->script(51, contractInfo());
    typeCode(*form->gpcodeText, "SR605", 0.2);
    // SR605 has five characters, one fewer than the IF codes, so the query is also called outright
    // instead of relying on a sixth key.
    form->QueryGpInfo();
    loop.runUntilIdle();
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 0});
    ASSERT_FALSE(pickers->asks.empty());
    EXPECT_EQ(pickers->asks.back().title, "交易编码选择");
    ui::PickerView picker;
    // Of the three holders, the two of type 32 are listed, as SR605 has that type. Row 1 therefore
    // means 8801880001; in the full list it would be 8801880000.
    ASSERT_EQ(form->numberOfRows(picker, 0), 2) << "the two Zhengzhou codes";
    form->didSelectRow(picker, 1, 0);
    form->OnActionOk(RIvoduWTViewQH::PickTradingCode);
    EXPECT_EQ(*form->m_gdmx->gddm, "8801880001");
    EXPECT_EQ(form->gddmLabel->text(), form->m_gdmx->GetGdDescribe());
}

TEST_F(RIvoduWTViewQHTest, ClosingAPositionKeepsTheHostsQuantityAndCode) {
    // Everything is preset before show, since showing the form is what looks up the code.
    // Direction 1 is selling, type 1 is closing, and the position is 4 lots under the given
    // trading code.
    form = wire(RIvoduWTViewQH::make(cg::Rect(0, 0, 374, 560), 100, 250, false, hub, true));
    form->setCode("IF2612");
    form->setNmmfsSelected(1);
    form->setNtradeTypeSelected(1);
    form->presetPosition(4, "0188000004");
    trades->script(51, contractInfo());
    show(form);
    // A lookup after typing puts in 1 lot, and this answer allows a seller to close 0. The preset
    // 4 stays in spite of both.
    EXPECT_EQ(form->gpnumText->text(), "4");
    EXPECT_EQ(form->gddmLabel->text(), "0188000004");
    EXPECT_FALSE(form->showSellFlag);
    EXPECT_EQ(form->gppriceText->text(), "3456.40") << "the selling price for a sell";
}

}  // namespace
