// The fund forms on the full-width trade screen against the sandbox broker's fund desk, as a
// person uses them: open an account at a second fund company, subscribe to its fund in the offer
// period (through the risk question), see the new holding and redeem part of it, set up a periodic
// plan, change a dividend mode and convert between two funds of one company. Every request is
// answered by the desk's own text, as the sandbox answers in the window.
#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Trade/Main/RIvoduDetailView.h"
#include "platform/foundation/Bundle.h"
#include "tests/Classes/Trade/Queries/ListTouches.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/Classes/Trade/SandboxServe.h"
#include "tests/peers/trade/TradeAccountDesk.h"

namespace {

using tradekit::PickerRecorder;

class FundSandboxJourneyTest : public tradekit::SandboxFormFixture {
protected:
    void SetUp() override {
        SandboxFormFixture::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
        auto& ci = *hub->clientinfos;
        ci.m_bgpflag = true;
        ci.m_bggflag = ci.m_bxyjyflag = ci.m_bqhflag = false;
        ci.m_bKfsjjflag = ci.m_blcflag = true;
        ci.m_nQsbs = 5;
        ci.m_zjzh = "88000001";
        ci.tradeccf = std::make_shared<Tradeccf>();
        ci.tradeccf->loadTradeccf();
        ci.yhxxs->bqueryyhflag = true;
        ci.multiyhxxs->bquerymultiyhflag = true;
        hub->inputSave->accout = "88000001";
        screen = RIvoduDetailView::make(cg::Rect(0, 0, 1024, 700), hub);
        screen->dealTheFuncMenu();
        for (TradeForm* form : std::initializer_list<TradeForm*>{
                 screen->jjrgView.get(), screen->jjsgView.get(), screen->zndtView.get(), screen->jjshView.get(),
                 screen->jjzhView.get(), screen->jjdivView.get(), screen->jjkhView.get()}) {
            form->myActionDelegate = pickers;
            form->khxyDelegate = popups;
            form->theDelegate = quoteShell;
        }
        window->addSubview(screen);
        loop.runUntilIdle();
    }
    void open(int32_t funcID) {
        auto n = std::make_shared<TradeNode>();
        n->funcID = funcID;
        screen->dealTradeFuncID(n);
        settle();
    }
    std::shared_ptr<RIvoduDetailView> screen;
};

TEST_F(FundSandboxJourneyTest, OpenSubscribeRedeemPlanDividendAndConvert) {
    // 1. A fund account at 易方达基金: the agreement, the record, the company, the request.
    open(6201);
    auto& kh = *screen->jjkhView;
    ASSERT_TRUE(kh.baddflag);
    EXPECT_TRUE(popups->called("popkhxywindow:0"));
    kh.donekhxyBtnClick(0);
    settle();
    EXPECT_EQ(kh.nameLable->text(), "沙盒客户");
    EXPECT_EQ(kh.jjgsLable->text(), "99 华夏基金");
    ui::test::selectRow(*kh.myTableView, ui::IndexPath{0, 3});
    PickerRecorder::choose(kh, 1);
    PickerRecorder::ok(kh, RIvoduFundKHViewVESK::PickCompany);
    EXPECT_EQ(kh.jjgsLable->text(), "97 易方达基金");
    std::printf("PNG %s\n", ui::test::snapshot(kh, "fund_journey_account_opening").c_str());
    ui::test::tap(*kh.doneButton);
    settle();
    EXPECT_EQ(answerAlert().rfind("委托发送成功,委托编号为:JJ", 0), 0u);
    ASSERT_TRUE(hub->clientinfos->jjinfos->jjzhdict);
    EXPECT_EQ(hub->clientinfos->jjinfos->jjzhdict->count("97"), 1u) << "the new account is in the session's list";

    // 2. Subscribe to 110022 in its offer period: above the account's risk level the desk asks.
    open(6202);
    auto& rg = *screen->jjrgView;
    ASSERT_TRUE(rg.baddflag);
    EXPECT_EQ(rg.maxMoneyLable->text(), "100000.00");
    typeCode(*rg.jjdmText, "110022", 1);
    EXPECT_EQ(rg.jjnameLable->text(), "易方达消费");
    ui::test::type(*rg.rgValueText, "2000");
    std::printf("PNG %s\n", ui::test::snapshot(rg, "fund_journey_subscription").c_str());
    confirmTagged(rg, FundForm::kDoneTag);
    EXPECT_EQ(ui::test::topAlert()->buttonTitle(0), "委托确认");
    EXPECT_NE(answerAlert().find("高于您的风险承受能力"), std::string::npos);
    EXPECT_EQ(answerAlert().rfind("基金认购已提交,合同号是JJ", 0), 0u);
    EXPECT_EQ(desk.Snapshot("88000001").ledger.cashThousandths, 98'000'000);

    // 3. The new holding in the redemption form; redeem part of it.
    open(6206);
    auto& sh = *screen->jjshView;
    typeCode(*sh.jjdmText, "110022", 1);
    EXPECT_EQ(sh.maxNumberlable->text(), "2000.00");
    ui::test::type(*sh.shValueText, "500");
    confirmTagged(sh, FundForm::kDoneTag);
    EXPECT_EQ(answerAlert().rfind("此次基金赎回委托发送成功,委托编号:JJ", 0), 0u);
    typeCode(*sh.jjdmText, "110022", 1);
    EXPECT_EQ(sh.maxNumberlable->text(), "1500.00") << "the holding after the redemption";
    // More than is held: the broker refuses with its reason.
    ui::test::type(*sh.shValueText, "9999");
    confirmTagged(sh, FundForm::kDoneTag);
    EXPECT_EQ(answerAlert(), "错误种类:-1 错误代码:-86 错误信息:可用份额不足");

    // 4. A monthly plan on 000001.
    open(6205);
    auto& plan = *screen->zndtView;
    EXPECT_TRUE(popups->called("popkhxywindow:2"));
    plan.donekhxyBtnClick(2);
    typeCode(*plan.jjdmText, "000001", 1);
    EXPECT_EQ(plan.jjpriceLable->text(), "F88000001");
    ui::test::type(*plan.dqrqText, "15");
    ui::test::type(*plan.sgValueText, "300");
    std::printf("PNG %s\n", ui::test::snapshot(plan, "fund_journey_plan").c_str());
    confirmTagged(plan, FundForm::kDoneTag);
    EXPECT_EQ(answerAlert().rfind("定时定额申请请求已提交,合同号是: JJ", 0), 0u);

    // 5. Cash dividends for 000001.
    open(6209);
    auto& div = *screen->jjdivView;
    typeCode(*div.jjdmText, "000001", 1);
    EXPECT_EQ(div.currentSet->text(), "0");
    ui::test::selectRow(*div.myTableView, ui::IndexPath{0, 4});
    PickerRecorder::choose(div, 1);
    PickerRecorder::ok(div, 1);
    confirmTagged(div, FundForm::kDoneTag);
    EXPECT_EQ(answerAlert().rfind("开放式基金分红设置已提交,合同编号:JJ", 0), 0u);
    typeCode(*div.jjdmText, "000001", 1);
    EXPECT_EQ(div.currentSet->text(), "1");

    // 6. Convert 100 shares of 000001 into 000002 of the same company.
    open(6208);
    auto& zh = *screen->jjzhView;
    typeCode(*zh.outCodeText, "000001", 1);
    EXPECT_EQ(zh.maxNumberLable->text(), "1000.00");
    ui::test::type(*zh.inCodeText, "000002");
    loop.advance(1);
    ui::test::type(*zh.zhValueText, "100");
    confirmTagged(zh, FundForm::kDoneTag);
    EXPECT_EQ(answerAlert().rfind("开放式基金转换已提交,合同号是JJ", 0), 0u);
}

// A plan set up in the plan form shows in the plan list (定投撤单) and is cancelled from it through
// the list's 操作 menu (撤选中单), as a person does it; the desk then has no plan and the list shows
// none.
TEST_F(FundSandboxJourneyTest, APlanIsCancelledThroughThePlanList) {
    open(6205);
    auto& plan = *screen->zndtView;
    plan.donekhxyBtnClick(2);
    typeCode(*plan.jjdmText, "000001", 1);
    ui::test::type(*plan.dqrqText, "15");
    ui::test::type(*plan.sgValueText, "300");
    confirmTagged(plan, FundForm::kDoneTag);
    const std::string made = answerAlert();
    ASSERT_EQ(made.rfind("定时定额申请请求已提交,合同号是: JJ", 0), 0u) << made;
    const std::string contract = made.substr(made.find("JJ"));

    open(6204);
    auto& list = *screen->wtCancelView;
    ASSERT_TRUE(list.m_bjjzndtcx);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.cell(0, list.m_wtbhindex), contract);
    std::printf("PNG %s\n", ui::test::snapshot(list, "fund_journey_plan_list").c_str());
    listtest::touchRow(list, 0, 1);
    loop.runUntilIdle();
    auto operation = list.toolbarButton(RIvoduWTCancelView::kOperationTag);
    ASSERT_TRUE(operation);
    ui::test::tap(*operation);
    loop.runUntilIdle();
    auto menu = ui::test::topAlert();
    ASSERT_TRUE(menu && menu->visible());
    EXPECT_EQ(menu->buttonTitle(1), "撤选中单");
    ui::test::answer(*menu, 1);   // the menu's choice is the confirmation
    settle();
    ASSERT_EQ(trades->requestsOf(93).size(), 1u);
    EXPECT_EQ(trades->requestsOf(93)[0].field("F146"), contract);
    EXPECT_EQ(answerAlert().rfind("撤销智能定投已提交,委托编号为: JJ", 0), 0u);
    settle();
    EXPECT_EQ(list.rowCount(), 0) << "the list asked again and the plan is gone";
    // A second cancel of the same plan finds nothing at the desk.
    peers::TradeRequest again;
    again.text = trades->requestsOf(93).front().text;
    ASSERT_TRUE(desk.Answer(again));
    EXPECT_NE(desk.Answer(again)->text.find("定投协议不存在"), std::string::npos);
}

}  // namespace
