// The Hong Kong IPO application form through its controls: the disclosure, the offer and its
// limits, the pickers, the reminder and confirmation, one application, and the answers.
#include "Classes/Trade/HongKong/RIvoduHkIpo.h"

#include <gtest/gtest.h>

#include "Classes/Net/Hub/EGetData.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;

// The offer: three quantities, two financing tiers, a cash and a financing fee of 100 each.
std::shared_ptr<ParseRecv> offer(const std::string& funds = "25000", const std::string& ratio = "90") {
    return TradeLinkDouble::table(
        {149, 1201, 301, 211, 730, 141, 1183, 1192, 1186, 183, 192, 322, 182, 1185},
        {{"null", "http://ipo.example/prospectus", funds, "3000", "1", "新股科技", "100", "100", ratio, "20261218", "1000",
          "10100.00", "100000", "3.5"},
         {"", "", "", "", "", "", "", "", "", "", "2000", "20200.00", "500000", "4.2"},
         {"", "", "", "", "", "", "", "", "", "", "3000", "30300.00", "", ""}});
}

class RIvoduHkIpoTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        TradeFormFixture::SetUp();
        form = wire(RIvoduHkIpo::make(cg::Rect(0, 0, 712, 700), 105, 235, hub));
    }
    // As the host opens it for a new application or a change.
    void openNew(const std::string& code) {
        form->cleanscreen();
        form->m_bmodiflag = false;
        form->SetZqdm(code);
        show(form);
        form->onviewDidAppear(false);
    }
    void openChange(const std::string& code, int32_t quantity, const std::string& wtbh) {
        form->cleanscreen();
        form->m_bmodiflag = true;
        form->m_nsgsl = quantity;
        form->SetModiInfo(code, wtbh);
        show(form);
        form->onviewDidAppear(false);
    }
    // The offer answered (the disclosure accepted), then 提 交, the reminder and the confirmation:
    // the application is out.
    void applyFor(const std::shared_ptr<ParseRecv>& answer) {
        trades->script(129, answer);
        form->donekhxyBtnClick(7);
        loop.runUntilIdle();
        pressTagged(*form, RIvoduHkIpo::kSubmitTag);
        ui::test::answer(0);
        loop.runUntilIdle();
        ui::test::answer(0);
        loop.runUntilIdle();
    }
    std::shared_ptr<RIvoduHkIpo> form;
};

TEST_F(RIvoduHkIpoTest, TheOfferGivesLimitsAndFinancingThenOneApplicationLeaves) {
    openNew("02888");
    EXPECT_EQ(form->title(), "IPO申请");
    EXPECT_TRUE(popups->called("popkhxywindow:7")) << "the risk disclosure comes first";
    EXPECT_TRUE(trades->requestsOf(129).empty());
    trades->script(129, offer());
    form->donekhxyBtnClick(7);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(129).size(), 1u);
    EXPECT_EQ(trades->requestsOf(129)[0].field("F140"), "02888");

    EXPECT_EQ(form->zqmcLabel->text(), "新股科技");
    EXPECT_EQ(form->gsljLabel->text(), "") << "\"null\" is no link";
    EXPECT_EQ(form->zgzcLabel->text(), "http://ipo.example/prospectus");
    EXPECT_EQ(form->sbsxarr, (std::vector<std::string>{"2000", "3000"}));
    EXPECT_EQ(form->sqzsLabel->text(), "1000");
    EXPECT_EQ(form->jezsLabel->text(), "10100.00");
    EXPECT_EQ(form->sbsxlabel->text(), "2000");
    EXPECT_EQ(form->yjkxLabel->text(), "10200.00");

    // Financing: 90 % of the amount is lent.
    ui::test::tap(*form->sgfsbut);
    ASSERT_EQ(pickers->asks.back().title, "申购方式选择");
    pick(*form, RIvoduHkIpo::PickMethod, 1);
    EXPECT_EQ(form->sgfsLabel->text(), "融资申购");
    EXPECT_EQ(form->rzblLabel->text(), "90.0");
    EXPECT_EQ(form->rzzsLabel->text(), "9090.00");
    EXPECT_EQ(form->yjkxLabel->text(), "1110.00");
    EXPECT_EQ(form->sbsxlabel->text(), "3000");
    ui::test::tap(*form->rzllbut);
    EXPECT_EQ(pickers->asks.back().title, "融资利率浏览");
    EXPECT_EQ(pickers->asks.back().row, 0);
    ui::test::snapshot(*form, "hk_ipo");

    pressTagged(*form, RIvoduHkIpo::kSubmitTag);
    EXPECT_EQ(alertText(),
              "    客户必须于20261218前确保有不少于1110.00在账户内,如阁下未能在截止前维持足够款项在账户内,有关认购申请将可能不被接受,"
              "而由此引致的利息及其它损失将由客户本人承担;\n\n请注意,IPO融资认购申请后,将不能修改及取消.\n\n\n\n\n\n\n\n\n\n\n");
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "操作类别: IPO申请\n证券代码: 02888 新股科技\n申购类型: 融资申购\n申购数量: 1000\n"
                           "融资金额: 9090.00\n融资比例: 90.0%\n申请费用: 100\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
    EXPECT_EQ(ui::test::topAlert()->buttonTitle(0), "IPO确认");
    ui::test::answer(0);
    pressTagged(*form, RIvoduHkIpo::kSubmitTag);   // while it is out the button does nothing
    loop.runUntilIdle();
    auto sent = trades->requestsOf(130);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("F130"), "1");
    EXPECT_EQ(sent[0].field("F144"), "1000");
    EXPECT_EQ(sent[0].field("F1168"), "9090.00");
    EXPECT_EQ(sent[0].field("F1186"), "90.0");
    EXPECT_EQ(sent[0].field("F212"), "100");
    EXPECT_EQ(sent[0].field("F234"), "P");

    trades->answerNext(TradeLinkDouble::table({625, 149}, {{"Y", ""}}));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "您的申请已提交");
    EXPECT_EQ(form->sqzsLabel->text(), "") << "cleared";
    EXPECT_EQ(host->count("showrmbzc"), 1u);
    ui::test::answer(0);
    EXPECT_EQ(host->count("showCell:37"), 1u);
}

TEST_F(RIvoduHkIpoTest, AnApplicationNotTakenKeepsTheFormAndRefusalsAreSaid) {
    openNew("02888");
    applyFor(offer());
    ASSERT_EQ(trades->requestsOf(130).size(), 1u);
    EXPECT_EQ(trades->requestsOf(130)[0].field("F234"), "C");
    trades->answerNext(TradeLinkDouble::table({625, 149}, {{"N", "额度已满"}}));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "您的申请处理失败, 原因:额度已满");
    ui::test::answer(0);
    EXPECT_EQ(form->sqzsLabel->text(), "1000") << "the application stays to try again";
    EXPECT_EQ(host->count("showCell:37"), 0u);

    // The broker's refusal keeps its wording; a failed offer query says the server's text alone.
    pressTagged(*form, RIvoduHkIpo::kSubmitTag);
    ui::test::answer(0);
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    trades->answerNext(tradekit::refused("-9", "资金不足"));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "您的申请已提交,证券系统返回的原因:\r资金不足");
    EXPECT_TRUE(form->IsCanQueryOther());
    ui::test::answer(0);
    trades->script(129, tradekit::refused("-3", "没有该IPO"));
    form->donekhxyBtnClick(7);
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "没有该IPO");
    ui::test::answer(0);
    trades->script(129, tradekit::timedOut());
    form->donekhxyBtnClick(7);
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::topAlert() && ui::test::topAlert()->visible()) << "a time-out is silent";
}

TEST_F(RIvoduHkIpoTest, AChangeAsksAtOnceAndPicksItsQuantity) {
    trades->script(129, offer());
    openChange("02888", 2000, "W77");
    EXPECT_EQ(form->title(), "IPO修改");
    EXPECT_FALSE(popups->called("popkhxywindow:7"));
    ASSERT_EQ(trades->requestsOf(129).size(), 1u);
    EXPECT_EQ(form->sqzsLabel->text(), "2000");
    EXPECT_EQ(form->jezsLabel->text(), "20200.00");
    EXPECT_EQ(form->m_nsgslindex, 1);
    pressTagged(*form, RIvoduHkIpo::kResetTag);
    EXPECT_EQ(form->sqzsLabel->text(), "2000") << "a change is not reset";

    // A quantity no longer offered is no choice: the submission asks for one.
    trades->script(129, offer());
    openChange("02888", 1500, "W78");
    EXPECT_EQ(form->m_nsgslindex, -1);
    EXPECT_EQ(form->yjkxLabel->text(), "");
    pressTagged(*form, RIvoduHkIpo::kSubmitTag);
    EXPECT_EQ(alertText(), "请选择申请总数!");
    ui::test::answer(0);
    ui::test::tap(*form->sgslbut);
    ASSERT_EQ(pickers->asks.back().title, "申请总数选择");
    ui::PickerView wheel;
    EXPECT_EQ(form->titleForRow(wheel, 2, 0), "3000股 , 30300.00港元");
    pick(*form, RIvoduHkIpo::PickQuantity, 2);
    EXPECT_EQ(form->sqzsLabel->text(), "3000");
    EXPECT_EQ(form->yjkxLabel->text(), "30400.00");

    // The account confirms with its trade password: the shell asks it before the change leaves.
    hub->clientinfos->m_bhkjymmzt = true;
    pressTagged(*form, RIvoduHkIpo::kSubmitTag);
    ui::test::answer(0);
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_TRUE(popups->called("popMmWindow:12"));
    EXPECT_TRUE(trades->requestsOf(131).empty());
    form->donekhxyBtnClick(RIvoduHkIpo::kPassword);
    loop.runUntilIdle();
    auto sent = trades->requestsOf(131);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("F146"), "W78");
    EXPECT_EQ(sent[0].field("F144"), "3000");
    trades->answerNext(TradeLinkDouble::table({625, 149}, {{"Y", ""}}));
    loop.runUntilIdle();
    // Behind the box the change form opens again on the quantity the change made.
    trades->answerNext(offer());
    loop.runUntilIdle();
    EXPECT_EQ(form->sqzsLabel->text(), "3000");
    ui::test::answer(0);
    EXPECT_EQ(host->count("showCell:38"), 1u);
}

// An application holds money: behind its answer's box the form shows the offer as it shows when
// first opened, asked again, with the account's funds as they now stand and none of the choices
// made, while the box says what it said. An answer lost on the way asks the funds again, with the
// application kept.
TEST_F(RIvoduHkIpoTest, TheFundsBehindTheAnswerAreTheAccountsAsTheyNowStand) {
    usePangoMetrics();
    // Every figure of the form, in the order of its rows.
    const auto figures = [&] {
        std::vector<std::string> out;
        for (const auto& l : {form->zqdmLable, form->zqmcLabel, form->gsljLabel, form->sqzsLabel, form->jezsLabel,
                              form->sgfsLabel, form->rzzsLabel, form->rzblLabel, form->sqfyLabel, form->yjkxLabel,
                              form->sbsxlabel, form->kyzjLabel, form->zdgsLabel, form->yxbsLabel, form->zgzcLabel})
            out.push_back(l->text());
        return out;
    };
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "lost" : "taken");
        openNew("02888");
        trades->script(129, offer("25000.00"));
        form->donekhxyBtnClick(7);
        loop.runUntilIdle();
        // The person's choices: the second quantity, financed.
        ui::test::tap(*form->sgslbut);
        pick(*form, RIvoduHkIpo::PickQuantity, 1);
        ui::test::tap(*form->sgfsbut);
        pick(*form, RIvoduHkIpo::PickMethod, 1);
        ASSERT_EQ(form->sgfsLabel->text(), RIvoduHkIpo::kFinancing);
        pressTagged(*form, RIvoduHkIpo::kSubmitTag);
        ui::test::answer(0);
        loop.runUntilIdle();
        ui::test::answer(0);
        loop.runUntilIdle();
        ASSERT_EQ(trades->requestsOf(130).size(), 1u);
        ASSERT_EQ(form->kyzjLabel->text(), "25000.00");
        trades->answerNext(lost ? tradekit::timedOut() : TradeLinkDouble::table({625, 149}, {{"Y", ""}}));
        loop.runUntilIdle();
        const auto asked = trades->requestsOf(129);
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked.back().field("F140"), "02888");
        if (!lost) {
            // Until the offer is in again, nothing of it stands on the form but its code.
            for (const auto& l : {form->kyzjLabel, form->zdgsLabel, form->yxbsLabel, form->zgzcLabel, form->sqzsLabel})
                EXPECT_EQ(l->text(), "");
            EXPECT_EQ(form->sgfsLabel->text(), RIvoduHkIpo::kCash);
        }
        trades->answerNext(offer("15000.00"));
        loop.runUntilIdle();
        EXPECT_EQ(form->kyzjLabel->text(), "15000.00");
        if (!lost) {
            EXPECT_EQ(alertText(), "您的申请已提交") << "the box is as it was";
            const std::vector<std::string> behindTheBox = figures();
            ui::test::snapshot(*window, "hk_ipo_applied");
            ui::test::answer(0);
            loop.runUntilIdle();
            // The same offer opened afresh, with the money the account now has, shows the same.
            openNew("02888");
            trades->script(129, offer("15000.00"));
            form->donekhxyBtnClick(7);
            loop.runUntilIdle();
            EXPECT_EQ(behindTheBox, figures());
            EXPECT_EQ(form->sqzsLabel->text(), "1000");
            EXPECT_EQ(form->sbsxlabel->text(), "1000") << "the limit of the money left";
        } else {
            EXPECT_EQ(form->sqzsLabel->text(), "2000") << "the application stays";
            EXPECT_EQ(form->sgfsLabel->text(), RIvoduHkIpo::kFinancing);
            EXPECT_EQ(trades->requestsOf(130).size(), 1u) << "nothing is sent again";
            ui::test::answer(0);
            loop.runUntilIdle();
        }
        trades.reset();
        trades = std::make_unique<TradeLinkDouble>(hub);
    }
}

TEST_F(RIvoduHkIpoTest, DecliningTheDisclosureClosesWithoutARequest) {
    openNew("02888");
    form->cancelkhxyBtnClick(7);
    EXPECT_EQ(host->count("showCell:37"), 1u);
    EXPECT_TRUE(trades->requestsOf(129).empty());
}

}  // namespace
