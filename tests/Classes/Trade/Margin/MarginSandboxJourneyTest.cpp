// The margin order form against the sandbox broker's margin desk, as a person uses it: the credit
// account's shareholder codes as its login fetches them, a financing buy repaid in cash, a short
// sale bought back, and what the broker refuses. Every request is answered by the desk's own text,
// as the sandbox answers in the window. Draws the form to PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Trade/Margin/RIvoduRZRQWTView.h"
#include "Classes/Trade/Margin/XyDbphz.h"
#include "tests/Classes/Trade/SandboxServe.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/peers/trade/TradeAccountDesk.h"

namespace {

constexpr const char* kAccount = "88000003";

class MarginSandboxJourneyTest : public tradekit::SandboxFormFixture {
protected:
    // The broker and the cleared holders are set before the base SetUp, while the hub is used only
    // after it. With no holders preset, the shareholder codes must come from the desk's answer to
    // the 1122 request, and the form is created after that answer has been read.
    void SetUp() override {
        session.broker = 88;
        session.holders.clear();
        SandboxFormFixture::SetUp();
        hub->inputSave->accout = kAccount;
        hub->clientinfos->m_zjzh = kAccount;
        hub->clientinfos->m_bxyjyflag = true;
        ASSERT_TRUE(hub->getGDCXInfo(deskAnswer("FuncID=1122&F120=88000003&").get()));
        form = wire(RIvoduRZRQWTView::make(cg::Rect(0, 0, 374, 560), 100, 250, 0, false, hub));
        form->m_bButtonshowflag = true;
        window->addSubview(form);
    }
    // As the trade screens open an operation from their menu.
    void openOperation(int32_t tag) {
        // The operation is set first, so that clearing and appearing already work on its rows. The
        // final settle lets the requests started by the appearance be answered before the test
        // reads labels.
        form->setOperation(tag);
        form->cleanscreen();
        form->onviewWillAppear(false);
        settle();
    }
    // Turns a shown price or amount into the unit the desk counts in, so that comparisons are made
    // on integers. Rounding matters because a decimal such as 12.34 has no exact double and a
    // plain cast could lose one thousandth.
    int64_t thousandths(const std::string& text) { return std::llround(std::strtod(text.c_str(), nullptr) * 1000); }

    std::shared_ptr<RIvoduRZRQWTView> form;
};

TEST_F(MarginSandboxJourneyTest, BuyOnCreditAndRepayInCash) {
    openOperation(8144);
    EXPECT_TRUE(form->ptcxButton->isEnabled()) << "the securities that can be bought on credit";
    typeCode(*form->gpcodeText, "600000", 0.6);
    EXPECT_EQ(form->gpnameLabel->text(), "浦发银行");
    EXPECT_EQ(form->gddmLabel->text(), form->m_gdmx->GetGdDescribe());
    EXPECT_EQ(*form->m_gdmx->gddm, "E088000003") << "the credit shareholder code";
    const int64_t price = thousandths(form->gppriceText->text());
    // The price is a divisor in the next check, so the test stops here if none is shown.
    ASSERT_GT(price, 0);
    // The credit limit of 500,000 yuan in thousandths, divided by the price and cut down to whole
    // lots of 100. At a price of 12.34 that would be 40,518 shares, shown as 40500.
    EXPECT_EQ(form->maxbuysellLabel->text(), std::to_string(500'000'000 / price / 100 * 100));
    typeInto(*form->gpnumText, "1000");
    ui::test::snapshot(*form, "margin-order-form-financing-buy");
    EXPECT_NE(pressAndAnswer(*form->doneButton).find("操作类别: 融资买入"), std::string::npos);
    EXPECT_EQ(answerAlert(), "委托已提交,合同号是700001");
    // Price in thousandths times 1,000 shares gives the debt in thousandths. The desk's cash stays
    // at 100,000 yuan, and the holding of 2,000 includes the 1,000 shares the account had before.
    const int64_t debt = price * 1000;
    EXPECT_EQ(desk.Credit(kAccount).debtThousandths, debt);
    EXPECT_EQ(desk.Snapshot(kAccount).ledger.cashThousandths, 100'000'000) << "bought with the broker's money";
    EXPECT_EQ(desk.Snapshot(kAccount).ledger.holding("600000")->quantity, 2000);

    // Cash repayment shows what is owed; more than that is refused by the broker.
    openOperation(8148);
    EXPECT_EQ(thousandths(form->maxbuysellLabel->text()), debt);
    EXPECT_EQ(form->kyzjLabel->text(), "100000.00");
    // The debt is a multiple of 1,000 thousandths, so the division is exact and this types one
    // yuan more than is owed.
    typeInto(*form->gppriceText, std::to_string(debt / 1000 + 1));
    pressAndAnswer(*form->doneButton);
    EXPECT_EQ(answerAlert(), "委托已提交,证券系统返回的原因:\r超过应还金额");
    // Moving the slider to its end replaces the refused amount with the full debt.
    ui::test::setSliderValue(*form->maxslider, 100);
    EXPECT_EQ(thousandths(form->gppriceText->text()), debt);
    ui::test::snapshot(*form, "margin-order-form-cash-repayment");
    // Copied before the button is pressed, because the label is asked for again after the
    // repayment and then shows 0.00.
    const std::string owed = form->maxbuysellLabel->text();
    EXPECT_NE(pressAndAnswer(*form->doneButton).find("还款金额: " + owed + "元"), std::string::npos);
    // The number follows 700001 directly: the refused repayment used up no contract number.
    EXPECT_EQ(answerAlert(), "委托已提交,合同号是700002");
    EXPECT_EQ(desk.Credit(kAccount).debtThousandths, 0);
    EXPECT_EQ(desk.Snapshot(kAccount).ledger.cashThousandths, 100'000'000 - debt);
    EXPECT_EQ(form->maxbuysellLabel->text(), "0.00") << "asked again after the repayment";
    EXPECT_TRUE(host->called("showrmbzc"));
}

TEST_F(MarginSandboxJourneyTest, SellShortAndBuyBack) {
    openOperation(8145);
    typeCode(*form->gpcodeText, "600036", 0.6);
    typeInto(*form->gpnumText, "300");
    ui::test::snapshot(*form, "margin-order-form-short-sell");
    EXPECT_NE(pressAndAnswer(*form->doneButton).find("操作类别: 融券卖出"), std::string::npos);
    EXPECT_EQ(answerAlert(), "委托已提交,合同号是700001");
    EXPECT_EQ(desk.Credit(kAccount).shorts.at("600036"), 300);

    // Buying back more than is owed is refused; the owed shares are the maximum.
    openOperation(8146);
    typeCode(*form->gpcodeText, "600036", 0.6);
    EXPECT_EQ(form->maxbuysellLabel->text(), "300");
    typeInto(*form->gpnumText, "400");
    // The form only warns about a quantity above its maximum and still sends the order. The
    // refusal comes from the desk.
    EXPECT_NE(pressAndAnswer(*form->doneButton).find("委托数量大于最大可交易数量,交易可能不会成功!"), std::string::npos);
    EXPECT_EQ(answerAlert(), "委托已提交,证券系统返回的原因:\r超过应还数量");
    typeInto(*form->gpnumText, "300");
    pressAndAnswer(*form->doneButton);
    EXPECT_EQ(answerAlert(), "委托已提交,合同号是700002");
    // A short position bought back in full is removed, not kept with a quantity of 0.
    EXPECT_TRUE(desk.Credit(kAccount).shorts.empty());

    // A security outside the credit list cannot be sold short.
    openOperation(8145);
    typeCode(*form->gpcodeText, "600887", 0.6);
    typeInto(*form->gpnumText, "100");
    pressAndAnswer(*form->doneButton);
    EXPECT_EQ(answerAlert(), "委托已提交,证券系统返回的原因:\r该证券不是融资融券标的");
}

TEST_F(MarginSandboxJourneyTest, MoveCollateralInAndOut) {
    auto collateral = wire(XyDbphz::make(cg::Rect(0, 0, 374, 560), 100, 250, false, hub));
    collateral->m_bButtonshowflag = true;
    // The fixture has already put the order form into the window, so it is taken out to make room
    // for the collateral form.
    form->removeFromSuperview();
    window->addSubview(collateral);
    collateral->cleanscreen();
    collateral->onviewWillAppear(false);
    settle();
    EXPECT_EQ(collateral->ptzhLabel->text(), "1088000003") << "the linked ordinary account";
    EXPECT_EQ(collateral->ptgddmlabel->text(), "沪A A01088000003(席位:27100)");
    // pickHolding below taps this button, so going on with it disabled would make the later
    // failures hard to read.
    ASSERT_TRUE(collateral->ptcxButton->isEnabled());
    // Opens the list, picks its first row and confirms. It is called again after the direction
    // changes, since the list then comes from the other account.
    auto pickHolding = [&] {
        ui::test::tap(*collateral->ptcxButton);
        tradekit::PickerRecorder::choose(*collateral, 0);
        tradekit::PickerRecorder::ok(*collateral, XyDbphz::PickHolding);
        settle();
    };
    // Types a quantity and confirms the question, leaving the result alert for the caller to read
    // with answerAlert. A failed ASSERT in here leaves only this lambda, not the whole test.
    auto confirmMove = [&](const std::string& quantity, const char* png = nullptr) {
        ui::test::tap(*collateral->gpnumText);
        // Without this, the second quantity would be added to the one left in the field by the
        // refused move.
        ui::test::clear(*collateral->gpnumText);
        ASSERT_TRUE(ui::test::type(*collateral->gpnumText, quantity));
        collateral->gpnumText->resignFirstResponder();
        settle();
        if (png) ui::test::snapshot(*collateral, png);
        ui::test::tap(*collateral->doneButton);
        loop.runUntilIdle();
        auto box = ui::test::topAlert();
        ASSERT_TRUE(box);
        ui::test::answer(*box, 0);
        settle();
    };

    // In: 600 of the ordinary account's 1,000 浦发银行 become collateral.
    pickHolding();
    EXPECT_EQ(collateral->gpcodeText->text(), "600000");
    EXPECT_EQ(collateral->maxbuysellLabel->text(), "1000");
    confirmMove("600", "collateral-transfer-in");
    EXPECT_EQ(answerAlert(), "委托已提交,合同号是700001");
    EXPECT_EQ(desk.LinkedLedger(kAccount).holding("600000")->quantity, 400);
    EXPECT_EQ(desk.Snapshot(kAccount).ledger.holding("600000")->quantity, 1600);

    // Out: the credit account's collateral, its maximum from the broker; more is refused.
    ui::test::selectRow(*collateral->myTableView, ui::IndexPath{0, 0});
    tradekit::PickerRecorder::choose(*collateral, 1);
    tradekit::PickerRecorder::ok(*collateral, XyDbphz::PickDirection);
    settle();
    pickHolding();
    EXPECT_EQ(collateral->maxbuysellLabel->text(), "1600");
    confirmMove("1700");
    EXPECT_EQ(answerAlert(), "委托已提交,证券系统返回的原因:\r可划转数量不足");
    confirmMove("1000", "collateral-transfer-out");
    EXPECT_EQ(answerAlert(), "委托已提交,合同号是700002");
    // The refused 1,700 changed nothing: 400 + 1,000 = 1,400 here and 1,600 - 1,000 = 600 on the
    // credit side. The two accounts together still hold 2,000 shares.
    EXPECT_EQ(desk.LinkedLedger(kAccount).holding("600000")->quantity, 1400);
    EXPECT_EQ(desk.Snapshot(kAccount).ledger.holding("600000")->quantity, 600);
    EXPECT_TRUE(host->called("showrmbzc"));
}

}  // namespace
