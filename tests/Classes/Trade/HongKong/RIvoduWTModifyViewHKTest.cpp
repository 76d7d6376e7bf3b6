// The Hong Kong modify form through the touch path: the order row it shows, the lot-size answer,
// the steppers, the checks, one modify per confirmation, and the outcomes.
#include "Classes/Trade/HongKong/RIvoduWTModifyViewHK.h"

#include <gtest/gtest.h>

#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;

class ModifyHost : public RIvoduModifyDelegate {
public:
    void presentModifyView(std::vector<std::string>) override {}
    void dismissModifyView() override { ++dismissed; }
    int dismissed = 0;
};

class RIvoduWTModifyViewHKTest : public tradekit::TradeFormFixture {
protected:
    void open(std::vector<std::string> row) {
        if (!form) {
            form = wire(RIvoduWTModifyViewHK::make(cg::Rect(0, 0, 374, 420), 140, 210, true, hub));
            form->m_bButtonshowflag = true;
            form->etModifyDelegate = modifyHost;
        }
        form->setSelectedgpInfo(std::move(row));
        show(form);
    }
    static std::vector<std::string> order() {
        return {"700003", "00005", " 汇丰控股 ", "0", "买入", "62.350", "1000", "0", "3", "增强限价盘"};
    }
    std::shared_ptr<RIvoduWTModifyViewHK> form;
    std::shared_ptr<ModifyHost> modifyHost = std::make_shared<ModifyHost>();
};

TEST_F(RIvoduWTModifyViewHKTest, ShowsTheRowAsksTheLotAndSendsOneModify) {
    trades->script(62, TradeLinkDouble::table({187}, {{"400"}}));
    open(order());
    ASSERT_EQ(trades->requestsOf(62).size(), 1u);
    EXPECT_EQ(trades->requestsOf(62)[0].field("F140"), "00005");
    EXPECT_EQ(form->gpnameLabel->text(), "汇丰控股");
    EXPECT_EQ(form->wtNumberLabel->text(), "1000(0)");
    EXPECT_EQ(form->gppriceText->text(), "62.350");
    EXPECT_EQ(form->gpnumText->text(), "1000");
    EXPECT_EQ(form->unitNumLabel->text(), "400");
    EXPECT_EQ(press(*form->doneButton), "委托价格和委托数量都无改变\n不用修改！");
    ui::test::answer(0);
    form->gpnumText->setText("1100");
    EXPECT_EQ(press(*form->doneButton), "委托数量不合法") << "not a whole number of lots of 400";
    ui::test::answer(0);

    // The steppers: the spread table's 0.05 between 20 and 100, and lots of 400.
    ui::test::tap(*form->gppricespin->upButton);
    EXPECT_EQ(form->gppriceText->text(), "62.400");
    ui::test::tap(*form->gpnumspin->upButton);
    EXPECT_EQ(form->gpnumText->text(), "1200");
    const std::string box = press(*form->doneButton);
    EXPECT_EQ(box, "您确定要提交该修改委托单吗？\n委托编号: 700003\n证券代码: 00005\n证券名称: 汇丰控股\n买卖标志: 买入\n"
                   "委托价格: 62.400\n委托数量: 1200\n委托方式: 增强限价盘\n\n\n\n\n\n\n\n\n");
    ui::test::answer(0);
    ui::test::tap(*form->doneButton);
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "") << "no second confirmation while the first modify is out";
    ASSERT_EQ(trades->requestsOf(40).size(), 1u);
    const auto m = trades->requestsOf(40)[0];
    EXPECT_EQ(m.field("FuncID"), "206");
    EXPECT_EQ(m.field("F146"), "700003");
    EXPECT_EQ(m.field("F145"), "62.400");
    EXPECT_EQ(m.field("F144"), "1200");
    EXPECT_EQ(m.field("F223"), "1000");
    EXPECT_EQ(m.field("F224"), "62.350");
    EXPECT_EQ(m.field("F166"), "3");
    EXPECT_EQ(m.field("F732"), "1000");
    trades->answerNext(TradeLinkDouble::table({146}, {{"700003"}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "改单成功!委托编号:700003");
    EXPECT_EQ(modifyHost->dismissed, 1) << "the success box's button lets the host refresh and close";
    EXPECT_TRUE(host->called("showrmbzc"));
}

TEST_F(RIvoduWTModifyViewHKTest, LotAnswersAndFailures) {
    // A lot of 0 means 1000, while the label shows what came.
    trades->script(62, TradeLinkDouble::table({187}, {{"0"}}));
    open(order());
    EXPECT_EQ(form->unitNumLabel->text(), "0");
    EXPECT_EQ(form->nUnitNums, 1000);
    form->gpnumText->setText("2300");
    ui::test::tap(*form->gpnumspin->upButton);
    EXPECT_EQ(form->gpnumText->text(), "3000");
    form->gpnumText->setText("1000");
    ui::test::tap(*form->gpnumspin->downButton);
    EXPECT_EQ(form->gpnumText->text(), "");
    form->gpnumText->setText("500");
    ui::test::tap(*form->gpnumspin->downButton);
    EXPECT_EQ(form->gpnumText->text(), "500");

    // Every refusal is told, even without the tip flag; a lost answer says nothing; the form stays.
    form->gpnumText->setText("2000");
    press(*form->doneButton);
    ui::test::answer(0);
    loop.runUntilIdle();
    trades->answerNext(tradekit::refused("-64", "该委托不可修改", false));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "您的申请处理失败,原因是:\r该委托不可修改");
    press(*form->doneButton);
    ui::test::answer(0);
    loop.runUntilIdle();
    // A lost answer: the modification may stand at the broker, so the box says to look first.
    trades->answerNext(tradekit::timedOut());
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "您的申请处理失败,原因是:\r接收应答超时或网络已断开\r\r该请求可能已送达证券系统并被受理,请先查看当日委托,确认后再决定是否重新发送.");
    EXPECT_EQ(modifyHost->dismissed, 0);
    EXPECT_EQ(trades->requestsOf(40).size(), 2u);
    // One the link dropped before writing it never left: the time-out text alone, no "已提交"
    // opening, no line.
    press(*form->doneButton);
    ui::test::answer(0);
    loop.runUntilIdle();
    auto queued = tradekit::timedOut();
    queued->bneversent = true;
    trades->answerNext(queued);
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "接收应答超时或网络已断开");
    // Accepted, but its number could not be read: not "委托编号:" with nothing behind it.
    press(*form->doneButton);
    ui::test::answer(0);
    loop.runUntilIdle();
    trades->answerNext(TradeLinkDouble::table({146}, {{""}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,但未能读出合同号,请在当日委托中查看.");
    EXPECT_EQ(trades->requestsOf(40).size(), 4u);

    // Without a row the lot is 100.
    open({});
    EXPECT_EQ(form->nUnitNums, 100);
    EXPECT_EQ(trades->requestsOf(62).size(), 1u);
    ui::test::snapshot(*window, "hk_modify");
}

}  // namespace
