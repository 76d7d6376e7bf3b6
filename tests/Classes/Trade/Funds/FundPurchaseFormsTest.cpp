// The subscription form and the purchase and plan form through their controls: modes, code
// choice, checks, the confirmation texts, one order at a time, the server's risk steps, the
// answers by broker, the cash-product lists and the plans with their dates and changes.
#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Trade/Funds/RIvoduFundRGView.h"
#include "Classes/Trade/Funds/RIvoduFundSGView.h"
#include "tests/Classes/Trade/Funds/FundFormKit.h"

namespace {

using screentest::TradeLinkDouble;
using tradekit::PickerRecorder;

// Drives the subscription form and the purchase and plan form through their controls, with a
// double in place of the trade link. SetUp loads the code and account tables into the hub; rg and
// sg then make a form, choose its mode and open it. A test scripts answers by request kind before
// opening, presses the done control, answers the confirmation box and reads the recorded requests:
// 24 for orders, 50 for funds, 82 and 83 for plans. An answer given with answerNext takes effect
// when the loop has run, so runUntilIdle comes before the next text is read.
class FundPurchaseFormsTest : public fundkit::FundFormFixture {
protected:
    // The base goes first, since the tables below are loaded into the hub it provides. A failed
    // ASSERT here makes gtest skip the test body, so no form is opened on half-loaded tables.
    void SetUp() override {
        FundFormFixture::SetUp();
        ASSERT_TRUE(hub->getJjdmInfo(tradekit::fundCodes().get()));
        // The single fund account decides what the forms show: 000001 finds F0001 in the plan
        // test, while 110022 finds no account, so its confirmation and its F417 stay blank.
        ASSERT_TRUE(hub->getJjZhInfo(tradekit::fundAccounts({{"01", "华夏基金", "F0001"}}).get()));
        ASSERT_TRUE(hub->getLcdmInfo(tradekit::fundCodes(tradekit::sampleProducts(), true).get()));
        // DQ0001 below carries the same company A1, which is how the plan change comes to show
        // L0001.
        ASSERT_TRUE(hub->getLcZhInfo(tradekit::fundAccounts({{"A1", "理财公司", "L0001"}}, true).get()));
        ASSERT_TRUE(hub->getLcdqdmInfo(tradekit::fundCodes({{"A1", "DQ0001", "定期理财", 0}}, true).get()));
    }
    // Without a flag the form stays in its subscription mode. A flag is applied after ResetJjgs
    // and before open, so that the opening already asks for that mode's own list, such as kind 151
    // for the withdrawal.
    std::shared_ptr<RIvoduFundRGView> rg(bool product = false, const char* flag = nullptr) {
        auto f = RIvoduFundRGView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub);
        f->ResetJjgs(product);
        if (flag) f->applySetting(flag, 1, -1);
        return open(f);
    }
    // Both arguments false give the plain purchase, the first true gives the fund plan and the
    // second true the product plan. As in rg, the mode is set before the form opens.
    std::shared_ptr<RIvoduFundSGView> sg(bool fundPlan = false, bool productPlan = false) {
        auto f = RIvoduFundSGView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub);
        f->ResetJjgs(fundPlan, productPlan);
        return open(f);
    }
};

TEST_F(FundPurchaseFormsTest, ASubscriptionIsCheckedConfirmedAndSentOnce) {
    // Scripted before the form exists because opening it asks for the funds. Column 301 of the
    // answer becomes the maximum shown beside the amount.
    trades->script(50, TradeLinkDouble::table({301}, {{"500.00"}}));
    auto form = rg();
    EXPECT_EQ(form->title(), "基金认购");
    EXPECT_EQ(form->maxMoneyLable->text(), "500.00");

    // The checks stop at the first missing entry: on an empty form that is the code, and the
    // amount is reached only after a code is in.
    pressTagged(*form, FundForm::kDoneTag);
    EXPECT_EQ(answerAlert(), "请选择基金代码");
    EXPECT_FALSE(form->m_briskflag) << "a failed check drops the risk check";

    typeCode(*form->jjdmText, "110022", kCodeWait);
    EXPECT_EQ(form->jjnameLable->text(), "易方达消费");
    EXPECT_TRUE(form->rgValueText->isFirstResponder()) << "the completed code moves on to the amount";
    EXPECT_TRUE(quoteShell->called("showStockDetail:110022:-1"));
    // A typed 0 counts as no amount, so it gets the same text as an empty field would.
    ui::test::type(*form->rgValueText, "0");
    pressTagged(*form, FundForm::kDoneTag);
    EXPECT_EQ(answerAlert(), "请输入认购金额");
    // Too many decimals and letters never reach the field.
    ui::test::clear(*form->rgValueText);
    EXPECT_FALSE(ui::test::type(*form->rgValueText, "1a"));
    ui::test::clear(*form->rgValueText);
    // The third decimal is refused as it is typed, so 1000.555 ends as 1000.55 and is not rounded
    // to 1000.56.
    ui::test::type(*form->rgValueText, "1000.555");
    EXPECT_EQ(form->rgValueText->text(), "1000.55");
    // Requests are name=value pairs joined by &, so this text in the referrer would add a second
    // F402 to the order and compete with the chosen code.
    EXPECT_FALSE(ui::test::type(*form->tjrValueText, "a&F402=1", true)) << "the request's separators are refused";
    ui::test::type(*form->tjrValueText, "王五");

    pressTagged(*form, FundForm::kDoneTag);
    // The amount 1000.55 exceeds the scripted 500.00, which adds the warning about the available
    // funds. It is a warning and not a check: the order below still leaves.
    const std::string expected =
        "确认以下数据前,请仔细核对基金账号与基金代码是否匹配!\r\r操作类别: 基金认购\r基金代码: 110022\r基金名称: "
        "易方达消费\r认购金额: 1000.55\r推  荐  人: 王五\r基金账户: \r\r认购金额大于可用资金,交易可能不会成功!\r\r\r\r\r\r";
    EXPECT_EQ(alertText(), expected);
    // A second press while the box is open, then both confirmed: one order leaves.
    pressTagged(*form, FundForm::kDoneTag);
    answerAlert();
    answerAlert();
    ASSERT_EQ(trades->requestsOf(24).size(), 1u);
    // Copied by value, so the later sends cannot change the request being looked at.
    const auto order = trades->requestsOf(24)[0];
    EXPECT_EQ(order.field("FuncID"), "2100");
    EXPECT_EQ(order.field("F402"), "110022");
    EXPECT_EQ(order.field("F405"), "1000.55");
    // Subscription and purchase share request kind 24 and differ in F400: 0 here, 1 in the
    // purchase test.
    EXPECT_EQ(order.field("F400"), "0");
    EXPECT_EQ(order.field("F1223"), "1") << "the broker asks for the risk check";
    EXPECT_FALSE(order.field("F485").empty()) << "the referrer goes along";
    EXPECT_EQ(order.field("F417"), "") << "no account at the code's company";

    // The risk question; confirming sends the same order without the check.
    trades->answerNext(TradeLinkDouble::table({1223, 149}, {{"1", ""}}));
    loop.runUntilIdle();
    // The answer has 1 in 1223 and an empty 149, so the form asks in its own words instead of
    // showing a message from the server.
    EXPECT_EQ(alertText(), "该基金有风险，是否继续申购?");
    EXPECT_EQ(ui::test::topAlert()->buttonTitle(0), "委托确认");
    // Button 0 agrees and sends the order again. Button 1, used in the risk notice test below,
    // leaves the question without sending.
    answerAlert(0);
    ASSERT_EQ(trades->requestsOf(24).size(), 2u);
    // The repeat must carry 0 in F1223. With 1 the server would be asked for the same risk check
    // again.
    EXPECT_EQ(trades->requestsOf(24)[1].field("F1223"), "0");
    trades->answerNext(TradeLinkDouble::table({146, 149}, {{"HT01", ""}}));
    loop.runUntilIdle();
    // Column 146 holds the contract number and 149 the server's message. With 149 empty the form
    // builds this text around the number.
    EXPECT_EQ(answerAlert(), "基金认购已提交,合同号是HT01");
    EXPECT_EQ(form->jjdmText->text(), "") << "an accepted order empties the form";
    EXPECT_TRUE(host->called("showrmbzc"));
    // One request belongs to the opening and one to the accepted order.
    EXPECT_EQ(trades->requestsOf(50).size(), 2u) << "and asks for the funds again";
}

// Sends the same order for several brokers and compares the final box, so a difference in wording
// comes from the broker or from the answer given.
TEST_F(FundPurchaseFormsTest, AnswersInTheBrokersWords) {
    struct Case {
        int16_t broker;
        std::shared_ptr<ParseRecv> answer;
        const char* shown;
    };
    // Broker 18 shows a fixed notice without the number, 16 has its own sentence around it, and 5
    // shows the server's message when there is one. The same refusal goes to 40 and 5, which shows
    // that 40 words it by itself while 5 gets the layout with error kind and code.
    const Case cases[] = {
        {18, TradeLinkDouble::table({146, 149}, {{"HT02", ""}}),
         "本次委托已受理,请两个工作日后（QD基金三个工作日）查询基金公司确认情况!"},
        {16, TradeLinkDouble::table({146, 149}, {{"HT03", ""}}), "您的申请已提交,合同号是HT03"},
        {5, TradeLinkDouble::table({146, 149}, {{"HT04", "已受理"}}), "已受理"},
        {40, tradekit::refused("-9", "超过限额"), "基金认购请求处理失败,原因是:\r超过限额"},
        {5, tradekit::refused("-9", "超过限额"), "错误种类:-1 错误代码:-9 错误信息:超过限额"},
    };
    for (const Case& c : cases) {
        // Set before the form is made, so whatever the form reads while opening already belongs to
        // this case.
        hub->clientinfos->m_nQsbs = c.broker;
        hub->clientinfos->tradeccf->m_bjyfxjs = false;
        // The funds of the opening and of the refresh after an accepted order.
        trades->script(50, TradeLinkDouble::table({301}, {{"500.00"}}));
        trades->script(50, TradeLinkDouble::table({301}, {{"500.00"}}));
        auto form = rg();
        typeCode(*form->jjdmText, "110022", kCodeWait);
        ui::test::type(*form->rgValueText, "10");
        pressTagged(*form, FundForm::kDoneTag);
        answerAlert();
        // The order leaves when the confirmation box is answered, so the case's answer is given
        // after that and not scripted in advance.
        trades->answerNext(c.answer);
        loop.runUntilIdle();
        EXPECT_EQ(answerAlert(), c.shown) << c.broker;
    }
}

TEST_F(FundPurchaseFormsTest, TheCashWithdrawalStepsInWholeTenThousandsAndSendsItsLargeWithdrawalMode) {
    // The opening asks for the withdrawable list once. Its row supplies the code (391) and the
    // shares (201) that later become the maximum.
    trades->script(151, TradeLinkDouble::table({391, 201, 147}, {{"LC0001", "30000", "正常"}}));
    auto form = rg(true, "setByyqxflag");
    EXPECT_EQ(form->title(), "预约取款");
    EXPECT_EQ(trades->requestsOf(151).size(), 1u);
    EXPECT_EQ(form->jjdmArray, std::vector<std::string>{"LC0001"});

    // One plus adds 10000 to the empty field. The first minus below returns it to 0; the second
    // would give -10000 and so changes nothing.
    form->OnSpinClicked(*form->rgValuespin, true);
    EXPECT_EQ(form->rgValueText->text(), "10000");
    form->OnSpinClicked(*form->rgValuespin, false);
    form->OnSpinClicked(*form->rgValuespin, false);
    EXPECT_EQ(form->rgValueText->text(), "0") << "minus on 0 stays";

    // The code from the withdrawable list: its shares, then its registrar.
    form->selmorejj();
    // back() on an empty vector is undefined, so the test stops here if no picker was asked for.
    ASSERT_FALSE(pickers->asks.empty());
    EXPECT_EQ(pickers->asks.back().title, "产品代码选择");
    // The row joins the code from the withdrawable list with the name from the product table. The
    // state column is left out here, unlike in the change mode.
    EXPECT_EQ(shownRows(*form), std::vector<std::string>{"LC0001 稳健理财一号"});
    PickerRecorder::ok(*form, 0);
    loop.runUntilIdle();
    // The 30000 shares come from the list already loaded. The registrar is not in it and takes a
    // further request, kind 146.
    EXPECT_EQ(form->maxMoneyLable->text(), "30000");
    ASSERT_EQ(trades->requestsOf(146).size(), 1u);
    // The registrar's answer also has a 301 column with 99.00. It must not replace the 30000
    // shares, which limit a withdrawal.
    trades->answerNext(TradeLinkDouble::table({394, 301}, {{"登记公司甲", "99.00"}}));
    loop.runUntilIdle();
    EXPECT_EQ(form->jjpriceLable->text(), "登记公司甲");
    EXPECT_EQ(form->maxMoneyLable->text(), "30000") << "the withdrawal keeps its shares row";

    // The large-withdrawal row: each turn of the wheel takes effect.
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 5});
    EXPECT_EQ(pickers->asks.back().title, "巨额取现方式选择");
    // choose turns the wheel without pressing OK, and the label already follows. The row number 1
    // is also what F468 carries later.
    PickerRecorder::choose(*form, 1);
    EXPECT_EQ(form->cfztlabel->text(), "超额部分顺延到下日");
    // The stepper left a 0 in the field, which would stand among the typed digits if it were not
    // cleared first.
    ui::test::clear(*form->rgValueText);
    ui::test::type(*form->rgValueText, "10000");
    pressTagged(*form, FundForm::kDoneTag);
    EXPECT_EQ(alertText(),
              "操作类型: \r产品代码: LC0001\r产品名称: 稳健理财一号\r取现份额: 10000\r巨额方式: 超额部分顺延到下日\r\r\r\r\r\r\r\r\r\r");
    answerAlert();
    ASSERT_EQ(trades->requestsOf(152).size(), 1u);
    EXPECT_EQ(trades->requestsOf(152)[0].field("F468"), "1");
    EXPECT_EQ(trades->requestsOf(152)[0].field("F404"), "10000");
    trades->answerNext(tradekit::refused("-3", "份额不足"));
    loop.runUntilIdle();
    // The withdrawal puts the server's reason into its own sentence and drops the code -3.
    EXPECT_EQ(answerAlert(), "现金产品取现操作已提交,系统返回原因是:\r份额不足");
}

TEST_F(FundPurchaseFormsTest, TheChangeModeListsRegisteredProductsWithTheirState) {
    // LC0001 is in the product table and ZZ9999 is not, so the two rows cover a code with a name
    // and one without.
    trades->script(148, TradeLinkDouble::table({391, 201, 147}, {{"LC0001", "1", "已签约"}, {"ZZ9999", "2", "暂停"}}));
    auto form = rg(true, "setBcpxgflag");
    form->selmorejj();
    // A known product shows code, name and state. An unknown one keeps its row with code and
    // state, so a missing name does not hide a registration.
    EXPECT_EQ(shownRows(*form), (std::vector<std::string>{"LC0001 稳健理财一号,已签约", "ZZ9999,暂停"}));
}

// Follows a purchase whose risk answer carries a title and a link: the notice opens in the shell's
// window in place of an alert, and agreeing there sends the order a second time.
TEST_F(FundPurchaseFormsTest, APurchaseRiskNoticeGoesToTheShellsWindow) {
    trades->script(50, TradeLinkDouble::table({301}, {{"500.00"}}));
    auto form = sg();
    EXPECT_EQ(form->title(), "基金申购");
    typeCode(*form->jjdmText, "000001", kCodeWait);
    EXPECT_EQ(form->jjpriceLable->text(), "0.000");
    ui::test::type(*form->sgValueText, "200");
    pressTagged(*form, FundForm::kDoneTag);
    answerAlert();
    ASSERT_EQ(trades->requestsOf(24).size(), 1u);
    EXPECT_EQ(trades->requestsOf(24)[0].field("F400"), "1");
    trades->answerNext(TradeLinkDouble::table({149, 1223, 1284, 1249}, {{"{T}高风险", "1", "提示", "https://x"}}));
    loop.runUntilIdle();
    // 23 is the purchase's risk window number from the mode table, and the window's agreement
    // comes back to the form with the same number.
    EXPECT_TRUE(popups->called("popFxtswindow:23"));
    // topAlert may be null when no alert exists, so the pointer is tested before visible is
    // called.
    EXPECT_FALSE(ui::test::topAlert() && ui::test::topAlert()->visible());
    // The window's agreement sends again without the check.
    form->donekhxyBtnClick(23);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(24).size(), 2u);
    EXPECT_EQ(trades->requestsOf(24)[1].field("F1223"), "0");
}

// Takes a new fund plan through its date pickers and the limits of its deduction day, then checks
// the request. Each refusal leaves the form filled, so the next step changes only the entry under
// test.
TEST_F(FundPurchaseFormsTest, PlanChecksDatesAndDays) {
    auto form = sg(true, false);
    EXPECT_EQ(form->title(), "定期定额开通");
    // The agreement window is asked for from the loop after the form has opened, so the loop runs
    // before the popup is looked for.
    loop.runUntilIdle();
    EXPECT_TRUE(popups->called("popkhxywindow:2")) << "the plan agreement on every showing";
    typeCode(*form->jjdmText, "000001", kCodeWait);
    // The label that holds the price in the purchase holds the account in a plan, and the finished
    // code moves on to the deduction day, not to the amount.
    EXPECT_EQ(form->jjpriceLable->text(), "F0001") << "a plan shows the fund account";
    EXPECT_TRUE(form->dqrqText->isFirstResponder());

    const ns::Date day0 = form->sDate;
    form->OnActionDateOk(1, day0 + 86400);   // not the open picker: ignored
    EXPECT_EQ(form->sDate.timeIntervalSince1970(), day0.timeIntervalSince1970());
    // Row 3 opens picker 1. The same OnActionDateOk call that was ignored above is accepted now,
    // which moves the start one day on.
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 3});
    EXPECT_EQ(pickers->asks.back().title, "开始日期选择");
    EXPECT_EQ(pickers->asks.back().type, 2);
    form->OnActionDateOk(1, day0 + 86400);
    ui::test::type(*form->sgValueText, "300");
    struct Case {
        const char* day;
        const char* refused;
    };
    const Case cases[] = {{"15", "时间设置错误"}, {"0", nullptr}, {"29", nullptr}};
    // 15 is a valid day, so the refusal can only come from the dates: the start has moved a day
    // ahead while the end has not.
    ui::test::type(*form->dqrqText, cases[0].day);
    pressTagged(*form, FundForm::kDoneTag);
    EXPECT_EQ(answerAlert(), "时间设置错误") << "a start after the end";
    // Row 4 opens picker 2 for the end date. Moving it by the same 86400 seconds makes both dates
    // equal.
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 4});
    form->OnActionDateOk(2, day0 + 86400);   // equal dates pass
    // 0 and 29 lie just outside the range 1 to 28 on either side; 28 below is the highest day that
    // passes.
    for (const char* day : {"0", "29"}) {
        ui::test::clear(*form->dqrqText);
        ui::test::type(*form->dqrqText, day);
        pressTagged(*form, FundForm::kDoneTag);
        EXPECT_EQ(answerAlert(), "请输入每季扣款日期(1-28)") << day;
    }
    ui::test::clear(*form->dqrqText);
    ui::test::type(*form->dqrqText, "28");
    pressTagged(*form, FundForm::kDoneTag);
    // alertText reads the box and leaves it open, so that answerAlert can still confirm it.
    const std::string text = alertText();
    EXPECT_NE(text.find("扣款日期: 每月28号\r每期金额: 300"), std::string::npos) << text;
    answerAlert();
    ASSERT_EQ(trades->requestsOf(82).size(), 1u);
    const auto plan = trades->requestsOf(82)[0];
    EXPECT_EQ(plan.field("FuncID"), "2130");
    EXPECT_EQ(plan.field("F449"), "28");
    // The dates depend on the start the form began with, so they are compared with the hub's saved
    // date instead of a fixed number.
    EXPECT_EQ(plan.field("F126"), std::to_string(hub->saveDate->nStartDate));
    EXPECT_EQ(plan.field("F126"), plan.field("F127"));
    // F113 is 0 for a new plan and 1 for a changed one, as the plan change test shows.
    EXPECT_EQ(plan.field("F113"), "0");
    EXPECT_EQ(plan.field("F1223"), "0") << "plans ask no risk check except for broker 16";
    trades->answerNext(TradeLinkDouble::table({146, 149}, {{"DT01", ""}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "定时定额申请请求已提交,合同号是: DT01");
}

// A purchase whose answer was lost may have spent the money: the box says so, and the form's own
// 可用资金 is asked again with the host's funds line (the typed order stays, nothing is resent).
TEST_F(FundPurchaseFormsTest, APurchaseWhoseAnswerWasLostShowsTheFundsAsTheyNowStand) {
    // Called before the form is made, so that the layout drawn in the snapshot uses these text
    // measures from the start.
    usePangoMetrics();
    trades->script(50, TradeLinkDouble::table({301}, {{"500.00"}}));
    auto form = sg();
    typeCode(*form->jjdmText, "000001", kCodeWait);
    ui::test::type(*form->sgValueText, "200");
    pressTagged(*form, FundForm::kDoneTag);
    answerAlert();
    ASSERT_EQ(trades->requestsOf(24).size(), 1u);
    // Forgets the calls made so far, so showrmbzc found below must come from the lost answer.
    host->clear();
    // The second funds answer is 300.00, that is 500.00 less the purchase of 200, as if the order
    // had gone through. The form has to show it although no acceptance arrived.
    trades->script(50, TradeLinkDouble::table({301}, {{"300.00"}}));
    trades->answerNext(tradekit::timedOut());
    loop.runUntilIdle();
    std::printf("PNG %s\n", ui::test::snapshot(*window, "fund_purchase_lost_answer").c_str());
    EXPECT_EQ(answerAlert(), "错误种类:T 错误代码:-100 错误信息:接收应答超时或网络已断开\r\r该请求可能已送达证券系统并被受理,"
                             "请先查看当日委托,确认后再决定是否重新发送.");
    EXPECT_TRUE(host->called("showrmbzc"));
    // One funds request from the opening and one after the timeout. The order count below stays at
    // 1, so asking for the funds does not send the purchase again.
    EXPECT_EQ(trades->requestsOf(50).size(), 2u);
    EXPECT_EQ(form->maxMoneyLable->text(), "300.00");
    EXPECT_EQ(form->sgValueText->text(), "200");
    EXPECT_EQ(trades->requestsOf(24).size(), 1u) << "nothing is sent again";
}

// A plan shows in its plan list, never in 当日委托: a plan accepted without a readable number, or
// whose answer was lost, sends the person there.
TEST_F(FundPurchaseFormsTest, APlansBoxesNameThePlanList) {
    struct Case {
        const char* name;
        std::shared_ptr<ParseRecv> answer;
        std::string shown;
    };
    // The first answer is an acceptance with an empty number in 146, the second no answer at all.
    // Both texts must name the plan list, 定额开通查询.
    const Case cases[] = {
        {"without its number", TradeLinkDouble::table({146, 149}, {{"", ""}}),
         "委托已提交,但未能读出合同号,请在定额开通查询中查看."},
        {"lost", tradekit::timedOut(),
         "错误种类:T 错误代码:-100 错误信息:接收应答超时或网络已断开\r\r该请求可能已送达证券系统并被受理,请先查看定额开通查询,"
         "确认后再决定是否重新发送."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = sg(false, true);
        // The old entries are cleared before the plan is filled in, and the form is shown again
        // afterwards so that it displays the plan it was given.
        form->cleanscreen();
        form->SetXgInfo("DQ0001", "定期理财", "20270101", "20271231", "15", "500", "", "20261201", "W9", "L1");
        form->onviewWillAppear(false);
        loop.runUntilIdle();
        pressTagged(*form, FundForm::kDoneTag);
        answerAlert();
        ASSERT_EQ(trades->requestsOf(83).size(), 1u);
        trades->answerNext(c.answer);
        loop.runUntilIdle();
        EXPECT_EQ(answerAlert(), c.shown);
        form->removeFromSuperview();
        // The old double is destroyed before the new one is built on the same hub; assigning
        // directly would build the new one first. The fresh double also starts with no requests,
        // which the count of one in the next round relies on.
        trades.reset();
        trades = std::make_unique<TradeLinkDouble>(hub);
    }
}

// Opens the product plan form with an existing plan and checks that the code is locked, the values
// are shown in the form's formats, and the plan's own numbers go back unchanged in the request.
TEST_F(FundPurchaseFormsTest, APlanChangeKeepsItsCodeAndSendsTheKeptNumbers) {
    auto form = sg(false, true);
    form->cleanscreen();
    form->SetXgInfo("DQ0001", "定期理财", "20270101", "20271231", "15", "500", "", "20261201", "W9", "L1");
    form->onviewWillAppear(false);
    loop.runUntilIdle();
    EXPECT_EQ(form->title(), "理财定额修改");
    // The amount handed over as 500 is shown with two decimals, and the date 20270101 with dashes,
    // while the hub keeps the end date as the plain number 20271231.
    EXPECT_EQ(form->sgValueText->text(), "500.00");
    EXPECT_EQ(form->kslabel->text(), "2027-01-01");
    EXPECT_EQ(hub->saveDate->nEndDate, 20271231);
    EXPECT_EQ(form->jjpriceLable->text(), "L0001");
    EXPECT_FALSE(ui::test::type(*form->jjdmText, "1")) << "a plan being changed keeps its code";
    // The code could also be changed through the picker, so that way must be closed too.
    form->selmorejj();
    EXPECT_TRUE(pickers->asks.empty());
    pressTagged(*form, FundForm::kDoneTag);
    answerAlert();
    ASSERT_EQ(trades->requestsOf(83).size(), 1u);
    const auto change = trades->requestsOf(83)[0];
    // 1 marks a change. F142, F146 and F169 repeat the last three texts given to SetXgInfo; the
    // person never sees them as entries to fill in.
    EXPECT_EQ(change.field("F113"), "1");
    EXPECT_EQ(change.field("F142"), "20261201");
    EXPECT_EQ(change.field("F146"), "W9");
    EXPECT_EQ(change.field("F169"), "L1");
    trades->answerNext(TradeLinkDouble::table({146, 149}, {{"DT02", ""}}));
    loop.runUntilIdle();
    EXPECT_TRUE(host->called("showCell:82")) << "the host closes the change and refreshes the list";
    // Declining the agreement closes the plan form.
    form->cancelkhxyBtnClick(3);
    // The accepted change made the first call, so the declined agreement has to bring the count to
    // 2.
    EXPECT_EQ(host->count("showCell:82"), 2u);
}

TEST_F(FundPurchaseFormsTest, AConfirmedRiskNoticeCarriesTheAnswersTitleAndSendsAgain) {
    trades->script(50, TradeLinkDouble::table({301}, {{"5000.00"}}));
    auto form = rg();
    typeCode(*form->jjdmText, "110022", kCodeWait);
    ui::test::type(*form->rgValueText, "100");
    pressTagged(*form, FundForm::kDoneTag);
    answerAlert();
    // A risk answer with a notice title; the person leaves the question for the notice panel,
    // which answers level 4, agreed.
    trades->answerNext(TradeLinkDouble::table({1223, 149, 1284}, {{"1", "", "适当性提示"}}));
    loop.runUntilIdle();
    // Button 1 closes the question without sending. The order waits for the notice panel, whose
    // result reaches the form through OnWltpAction.
    EXPECT_EQ(answerAlert(1), "该基金有风险，是否继续申购?");
    form->OnWltpAction(true, 4);
    loop.runUntilIdle();
    // Agreeing first records the confirmation with kind 159. The order is repeated after that
    // request has been answered.
    ASSERT_EQ(trades->requestsOf(159).size(), 1u);
    EXPECT_EQ(trades->requestsOf(159)[0].field("F113"), "12");
    EXPECT_FALSE(trades->requestsOf(159)[0].field("F1284").empty()) << "the answer's title goes with it";
    trades->answerNext(TradeLinkDouble::table({149}, {{""}}));
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(24).size(), 2u) << "the order goes again";
    EXPECT_EQ(trades->requestsOf(24)[1].field("F1223"), "0");
    // A refused level 1 or 2 closes the form.
    form->OnWltpAction(false, 2);
    EXPECT_TRUE(host->called("showCell:63"));
}

// The purchase with a fund and an amount, the plan and the subscription: every text fits its
// place, nothing leaves the form and no two controls of a row overlap.
TEST_F(FundPurchaseFormsTest, PurchaseAndPlanFormsDrawn) {
    usePangoMetrics();
    trades->script(50, TradeLinkDouble::table({301}, {{"8000.00"}}));
    auto form = sg();
    typeCode(*form->jjdmText, "000001", kCodeWait);
    ui::test::type(*form->sgValueText, "1000");
    // A long or missing name changes the drawing, so the test makes sure that the code has brought
    // one in.
    EXPECT_FALSE(form->jjnameLable->text().empty());
    // Compared with an empty list rather than by its size, so a failure prints the faults
    // themselves.
    EXPECT_EQ(tradekit::drawingFaults(*form), std::vector<std::string>{});
    // The path is printed for a person to open the picture; the image itself is not compared with
    // anything.
    std::printf("PNG %s\n", ui::test::snapshot(*form, "fund_purchase_form").c_str());
    auto plan = sg(true, false);
    EXPECT_EQ(tradekit::drawingFaults(*plan), std::vector<std::string>{});
    std::printf("PNG %s\n", ui::test::snapshot(*plan, "fund_plan_form").c_str());
    auto sub = rg();
    EXPECT_EQ(tradekit::drawingFaults(*sub), std::vector<std::string>{});
    std::printf("PNG %s\n", ui::test::snapshot(*sub, "fund_subscription_form").c_str());
}

}  // namespace
