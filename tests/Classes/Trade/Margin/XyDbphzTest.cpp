// The collateral transfer form through the touch path: the linked accounts loaded once per login,
// the holdings of the account the shares leave, the pairing of the accounts, the maximum of a move
// out, the confirmation with its tip and warning, and the transfer's values.
#include "Classes/Trade/Margin/XyDbphz.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/PickerView.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;

// The linked account most tests work with. The account label and F298 of the requests for its
// codes and its holdings are compared with it.
constexpr const char* kLinked = "10012345678";

// One row whose field 149 carries every linked id in a single comma-separated string, so a test
// gets two accounts by passing "10012345678,10012345679," rather than two rows.
std::shared_ptr<ParseRecv> linkedAccounts(const char* ids = kLinked) { return TradeLinkDouble::table({149}, {{ids}}); }
// One ordinary code for each market, told apart by field 125. Field 173 is the seat: it shows
// after 席位 in the code label and goes out as F242 of the transfer.
std::shared_ptr<ParseRecv> ordinaryCodes() {
    return TradeLinkDouble::table({123, 125, 173}, {{"A010012345", "1", "27100"}, {"0010012345", "0", "27100"}});
}
// The quantity arrives in field 201 when moving in and in field 5508 when moving out. The holder
// must match the side the shares leave: an ordinary code moving in, a credit code moving out.
std::shared_ptr<ParseRecv> holdings(int quantityField = 201, const char* holder = "A010012345") {
    return TradeLinkDouble::table({140, 141, quantityField, 123}, {{"600000", "浦发银行", "1000", holder}});
}

// Puts the form on screen over scripted answers. Requests are counted from the start of a test, so
// an expected list of kinds also proves that nothing else was asked.
class XyDbphzTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        session.broker = 88;
        session.holders = {{1, "E012345678", true}, {0, "0612345678", true}};
        TradeFormFixture::SetUp();
    }
    // Showing the form starts its requests, so answers for the first appearance have to be
    // scripted before this is called.
    std::shared_ptr<XyDbphz> open() {
        form = wire(XyDbphz::make(cg::Rect(0, 0, 374, 560), 100, 250, false, hub));
        form->m_bButtonshowflag = true;
        show(form);
        return form;
    }
    // The first appearance's chain answered: one linked account, its codes, its holdings.
    void loadAccounts() {
        // Each answer leads to the next request: the linked accounts (123), the codes of the
        // account (124), then its holdings (8150).
        trades->script(123, linkedAccounts());
        trades->script(124, ordinaryCodes());
        trades->script(8150, holdings());
        open();
        loop.runUntilIdle();
    }
    std::shared_ptr<XyDbphz> form;
};

TEST_F(XyDbphzTest, LinkedAccountsLoadOncePerLogin) {
    loadAccounts();
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{123, 124, 8150}));
    EXPECT_EQ(trades->requestsOf(124)[0].field("F298"), kLinked);
    EXPECT_EQ(trades->requestsOf(8150)[0].field("FuncID"), "3242") << "moving in lists the ordinary account's holdings";
    EXPECT_EQ(trades->requestsOf(8150)[0].field("F298"), kLinked);
    // The flag lives on the hub, not on the form, so it outlasts one form. A test that needs the
    // chain to run again has to clear it.
    EXPECT_TRUE(hub->m_bloadxygdflag);
    EXPECT_EQ(form->ptzhLabel->text(), kLinked);
    EXPECT_EQ(form->ptgddmlabel->text(), "沪A A010012345(席位:27100)") << "chosen as the codes arrive";
    EXPECT_EQ(form->xygddmLabel->text(), form->m_xygdmx->GetGdDescribe());
    EXPECT_TRUE(form->ptcxButton->isEnabled());
    EXPECT_EQ(form->myTableView->numberOfRows(0), 8);

    // Again in the same login: nothing of the chain is asked again, the holdings are reused.
    form->clearFocus();
    form->onviewWillAppear(false);
    loop.runUntilIdle();
    // The same three kinds as before the second appearance: the list is cumulative, so a repeated
    // request would show up as a fourth entry.
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{123, 124, 8150}));
    EXPECT_TRUE(form->ptcxButton->isEnabled());
}

TEST_F(XyDbphzTest, MoveAHoldingIn) {
    loadAccounts();
    ui::test::tap(*form->ptcxButton);
    ASSERT_FALSE(pickers->asks.empty());
    EXPECT_EQ(pickers->asks.back().title, "请选择");
    EXPECT_EQ(pickers->asks.back().width, 550);
    ui::PickerView wheel;
    EXPECT_EQ(form->titleForRow(wheel, 0, 0), "浦发银行,600000,可卖数量:1000");
    // Picking a holding looks its code up like a typed one, so the answer has to be ready before
    // the pick.
    trades->script(62, TradeLinkDouble::table({100}, {{"1"}}));
    pick(*form, XyDbphz::PickHolding, 0);
    EXPECT_EQ(form->gpcodeText->text(), "600000");
    EXPECT_EQ(form->maxbuysellLabel->text(), "1000") << "moving in, the holding tells the maximum";
    EXPECT_EQ(*form->m_gdmx->gddm, "A010012345") << "the code the holding is held under";
    EXPECT_EQ(*form->m_xygdmx->gddm, "E012345678") << "the credit code of its market";
    EXPECT_TRUE(trades->requestsOf(8170).empty()) << "no maximum query moving in";
    // The slider at 50 % with 150 typed gives 450: the 350 more is cut to whole lots.
    typeInto(*form->gpnumText, "150");
    ui::test::setSliderValue(*form->maxslider, 50);
    // Half of the maximum 1000 is 500, which is 350 above the 150 typed. Cut to lots of 100 that
    // adds 300, giving 450; the odd 50 in the typed number stays.
    EXPECT_EQ(form->gpnumText->text(), "450");
    const std::string text = pressAndAnswer(*form->doneButton);
    // rfind from position 0 matches only at the start, so this is a prefix check: the wording of
    // the tip after 温馨提示 is left open.
    EXPECT_EQ(text.rfind("操作类别: 划入信用账户\r股票代码: 600000\r股票名称: 浦发银行\r划转数量: 450股\r信用股东代码: 沪A E012345678\r"
                         "普通股东代码: 沪A A010012345\r普通账号: 10012345678\r\r\r    温馨提示：",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("交易可能不会成功"), std::string::npos);
    // No answer was scripted for 8172, so the transfer stays pending and its fields can be read
    // before answerNext delivers the contract number.
    ASSERT_EQ(trades->requestsOf(8172).size(), 1u);
    const auto move = trades->requestsOf(8172)[0];
    EXPECT_EQ(move.field("FuncID"), "202");
    EXPECT_EQ(move.field("F166"), "0");
    EXPECT_EQ(move.field("F130"), "74");
    // F123 names the credit code, while F244 and F242 name the ordinary code and its seat.
    EXPECT_EQ(move.field("F123"), "E012345678");
    EXPECT_EQ(move.field("F244"), "A010012345");
    EXPECT_EQ(move.field("F242"), "27100");
    EXPECT_EQ(move.field("F144"), "450");
    trades->answerNext(TradeLinkDouble::table({146}, {{"88"}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,合同号是88");
    EXPECT_EQ(form->gpcodeText->text(), "");
    EXPECT_EQ(form->ptzhLabel->text(), kLinked) << "the accounts stay";
}

TEST_F(XyDbphzTest, MoveOutAsksTheMaximumAndWarns) {
    loadAccounts();
    // Changing the direction asks for the holdings anew, so the collateral list is scripted before
    // the direction is picked.
    trades->script(8150, holdings(5508, "E012345678"));
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 0});
    EXPECT_EQ(pickers->asks.back().title, "划转方向选择");
    pick(*form, XyDbphz::PickDirection, 1);
    EXPECT_EQ(form->hzfxLabel->text(), "划出信用账户");
    ASSERT_EQ(trades->requestsOf(8150).size(), 2u);
    EXPECT_EQ(trades->requestsOf(8150)[1].field("FuncID"), "3244") << "moving out lists the collateral";
    ui::PickerView wheel;
    form->openPicker(XyDbphz::PickHolding, "请选择", 0, form->gpcodeText, 550);
    EXPECT_EQ(form->titleForRow(wheel, 0, 0), "浦发银行,600000,可充抵保证金可用余额:1000");
    trades->script(62, TradeLinkDouble::table({100}, {{"1"}}));
    // 800 differs from the 1000 in the holding, so the label can only show 800 if it took the
    // broker's answer.
    trades->script(8170, TradeLinkDouble::table({201}, {{"800"}}));
    pick(*form, XyDbphz::PickHolding, 0);
    ASSERT_EQ(trades->requestsOf(8170).size(), 1u);
    EXPECT_EQ(trades->requestsOf(8170)[0].field("F166"), "1");
    EXPECT_EQ(form->maxbuysellLabel->text(), "800");
    // 900 lies between the broker's 800 and the holding's 1000, so the warning appears only if the
    // entry is compared with the broker's maximum.
    typeInto(*form->gpnumText, "900");
    const std::string text = pressAndAnswer(*form->doneButton, 1);
    EXPECT_NE(text.find("操作类别: 划出信用账户"), std::string::npos);
    EXPECT_NE(text.find("委托数量大于最大可交易数量,交易可能不会成功!"), std::string::npos) << text;
    EXPECT_TRUE(trades->requestsOf(8172).empty()) << "取消 sends nothing";
    // Broker 4 never warns.
    hub->clientinfos->m_nQsbs = 4;
    // The broker is read when the button is pressed. Each 取消 leaves the entry in place, so the
    // same 900 against 800 is judged again under the new broker number.
    EXPECT_EQ(pressAndAnswer(*form->doneButton, 1).find("交易可能不会成功"), std::string::npos);
    // Broker 16 gets the short tip, and moving out is still warned about.
    hub->clientinfos->m_nQsbs = 16;
    const std::string tip16 = pressAndAnswer(*form->doneButton, 1);
    EXPECT_NE(tip16.find("\r\r\r(如果股东代码错误,请选择正确的股东.)\r\r委托数量大于"), std::string::npos) << tip16;
    EXPECT_EQ(tip16.find("温馨提示"), std::string::npos) << tip16;
}

// The transfer's answer was lost: it may have moved the shares, so the form's own 最大可划 is asked
// again (the holdings moving in, the broker's maximum moving out), not left at what it was before.
TEST_F(XyDbphzTest, ALostTransferAnswerAsksTheMaximumAgain) {
    // Both directions share one fixture, so request counts carry over from the first pass; that is
    // why direction + 1 transfers are expected.
    for (const int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        loadAccounts();
        if (direction == 1) {
            trades->script(8150, holdings(5508, "E012345678"));
            ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 0});
            pick(*form, XyDbphz::PickDirection, 1);
            trades->script(8170, TradeLinkDouble::table({201}, {{"1000"}}));
        }
        trades->script(62, TradeLinkDouble::table({100}, {{"1"}}));
        form->openPicker(XyDbphz::PickHolding, "请选择", 0, form->gpcodeText, 550);
        pick(*form, XyDbphz::PickHolding, 0);
        ASSERT_EQ(form->maxbuysellLabel->text(), "1000");
        typeInto(*form->gpnumText, "600");
        confirm(*form->doneButton);
        ASSERT_EQ(trades->requestsOf(8172).size(), size_t(direction + 1));
        // Counted once the transfer is out and before its answer, so the later differences show
        // only what the lost answer caused.
        const size_t holdingsAsked = trades->requestsOf(8150).size(), maximaAsked = trades->requestsOf(8170).size();
        if (direction == 0) {
            auto left = TradeLinkDouble::table({140, 141, 201, 123}, {{"600000", "浦发银行", "400", "A010012345"}});
            trades->script(8150, left);
        } else {
            // The holding still says 1000 here while 8170 answers 400, so the label shows 400 only
            // if the maximum itself was asked again.
            trades->script(8150, holdings(5508, "E012345678"));
            trades->script(8170, TradeLinkDouble::table({201}, {{"400"}}));
        }
        trades->answerNext(tradekit::timedOut());
        loop.runUntilIdle();
        EXPECT_NE(tradekit::answerShownAlert().find("该请求可能已送达证券系统并被受理"), std::string::npos);
        EXPECT_EQ(trades->requestsOf(8150).size(), holdingsAsked + 1);
        // Moving in adds no maximum query, moving out adds exactly one.
        EXPECT_EQ(trades->requestsOf(8170).size(), maximaAsked + size_t(direction));
        EXPECT_EQ(form->maxbuysellLabel->text(), "400");
        EXPECT_EQ(form->gpnumText->text(), "600") << "the entry stays";
        EXPECT_EQ(trades->requestsOf(8172).size(), size_t(direction + 1)) << "nothing is sent again";
        form->removeFromSuperview();
        // With the flag still set, the next pass would skip the account chain that loadAccounts
        // scripts.
        hub->m_bloadxygdflag = false;
    }
}

TEST_F(XyDbphzTest, ChecksAndBondsInHands) {
    // The code 122000 typed below falls in this class, market 1 with prefix 12, which makes the
    // form count in hands.
    ScStrucInfo& bond = addSecurityClass(1, "12");
    bond.ngzbz = 1;
    bond.nzhlb = 1;
    hub->clientinfos->tradeccf->nshgzdw = 1;
    loadAccounts();
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请输入证券代码");
    trades->script(62, TradeLinkDouble::table({100}, {{"1"}}));
    ui::test::tap(*form->gpcodeText);
    ASSERT_TRUE(ui::test::type(*form->gpcodeText, "122000"));
    loop.advance(0.6);
    loop.runUntilIdle();
    EXPECT_EQ(form->gpnumdwLabel->text(), "手");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "请输入转换数量");
    typeInto(*form->gpnumText, "500");
    pressAndAnswer(*form->doneButton);
    ASSERT_EQ(trades->requestsOf(8172).size(), 1u);
    // One hand is ten units, so 500 hands go out as 5000.
    EXPECT_EQ(trades->requestsOf(8172)[0].field("F144"), "5000");
    // Ends the first transfer and closes its alert, so the next press is judged on its quantity
    // alone.
    trades->answerNext(tradekit::refused("-1", "no"));
    loop.runUntilIdle();
    tradekit::answerShownAlert();
    // Ten times this is 3,000,000,000, above the signed 32-bit limit of 2,147,483,647.
    typeInto(*form->gpnumText, "300000000");
    EXPECT_EQ(pressAndAnswer(*form->doneButton), "委托数量过大") << "ten times this many hands would not fit the request";
    EXPECT_EQ(trades->requestsOf(8172).size(), 1u);
}

// Two linked accounts: the person chooses; moving in without an ordinary account lists nothing and
// leaves nothing waiting.
TEST_F(XyDbphzTest, TwoLinkedAccountsWaitForTheChoice) {
    trades->script(123, linkedAccounts("10012345678,10012345679,"));
    // One answer for each of the two accounts, since the codes are asked per account. The trailing
    // comma in the id list must not cause a third request.
    trades->script(124, ordinaryCodes());
    trades->script(124, ordinaryCodes());
    open();
    loop.runUntilIdle();
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{123, 124, 124}));
    EXPECT_EQ(form->ptzhLabel->text(), "");
    EXPECT_FALSE(form->isptcxLoading);
    EXPECT_FALSE(form->ptcxButton->isEnabled());
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 2});
    EXPECT_EQ(pickers->asks.back().title, "普通账户选择");
    trades->script(8150, holdings());
    pick(*form, XyDbphz::PickAccount, 1);
    EXPECT_EQ(form->ptzhLabel->text(), "10012345679");
    ASSERT_EQ(trades->requestsOf(8150).size(), 1u);
    // Index 1 is the second id, so the holdings follow the choice and not the first account.
    EXPECT_EQ(trades->requestsOf(8150)[0].field("F298"), "10012345679");
    EXPECT_TRUE(form->ptcxButton->isEnabled());
}

TEST_F(XyDbphzTest, Broker111HasNoOrdinaryRows) {
    // Set before the form opens, because it decides both the rows and the request for the
    // holdings: 8173 here instead of 8150.
    hub->clientinfos->m_nQsbs = 111;
    trades->script(123, linkedAccounts());
    trades->script(124, ordinaryCodes());
    open();
    loop.runUntilIdle();
    EXPECT_EQ(form->myTableView->numberOfRows(0), 6);
    ASSERT_EQ(trades->requestsOf(8173).size(), 1u);
    EXPECT_EQ(trades->requestsOf(8173)[0].field("FuncID"), "3202");
    // For broker 88 a tap on row 2 opens the account picker. With 6 rows instead of 8 another row
    // sits there, and the tap must open nothing.
    const size_t asks = pickers->asks.size();
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 2});
    EXPECT_EQ(pickers->asks.size(), asks) << "row 2 is the code row";
}

}  // namespace
