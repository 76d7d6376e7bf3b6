// The credit-account voting form: the credit account chosen on appear and by the security's
// market, the six-digit code looked up once, the method deciding what row 5 holds, and nothing sent
// on confirm.
#include "Classes/Trade/Secondary/RIvoduXyTp.h"

#include <gtest/gtest.h>

#include "tests/Classes/Trade/TradeKit.h"

namespace {

using tradekit::PickerRecorder;

// Opens the voting form on a login with one ordinary and two credit accounts, then drives it as a
// person would, through fields, rows and pickers. The account list goes into the session first,
// the base setup copies it to the hub, and open() builds the form on that hub and runs its appear
// step. The tests then read the form's labels and what the trade double, picker and host recorders
// noted.
class RIvoduXyTpTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        // An ordinary and two credit accounts (Shenzhen and Shanghai).
        session.holders = {{0, "0123456789"}, {0, "0600000001", true}, {1, "E600000001", true}};
        // The holders must be in place before this call, because it applies the session to the
        // hub; m_zjzh is not part of Session, so it is set on the hub afterwards.
        TradeFormFixture::SetUp();
        hub->clientinfos->m_zjzh = "88000003";
    }
    std::shared_ptr<RIvoduXyTp> open() {
        auto v = wire(RIvoduXyTp::make(cg::Rect(0, 0, 374, 500), 100, 250, 1, false, 7, hub));
        v->m_bButtonshowflag = true;
        // The tag comes back when the form is cancelled: the host is then told showCell:8174.
        v->setTag(8174);
        window->addSubview(v);
        v->cleanscreen();
        v->onviewWillAppear(false);
        loop.runUntilIdle();
        return v;
    }
};

TEST_F(RIvoduXyTpTest, TheCreditAccountAndTheCodesMarket) {
    auto v = open();
    EXPECT_EQ(v->zjzhLabel->text(), "88000003");
    // The index counts all holders from 0: 0 is the ordinary account, 1 the Shenzhen credit
    // account, 2 the Shanghai one.
    EXPECT_EQ(v->nxygdIndex, 1) << "the first credit account";
    EXPECT_EQ(hub->inputSave->gddm.value_or(""), "0600000001");
    ui::test::tap(*v->tpdmtext);
    ui::test::type(*v->tpdmtext, "60000");
    ui::test::type(*v->tpdmtext, "0");
    loop.runUntilIdle();
    EXPECT_TRUE(trades->requestsOf(RIvoduXyTp::kInfoKind).empty()) << "not before half a second";
    // Running the loop alone does not move the virtual clock, so the lookup's delay passes only
    // here.
    loop.advance(0.5);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(RIvoduXyTp::kInfoKind).size(), 1u);
    auto info = screentest::TradeLinkDouble::table({100}, {{"1"}});
    info->sessionID = session.sessionId;
    trades->answerNext(info);
    loop.runUntilIdle();
    EXPECT_EQ(v->nxygdIndex, 2) << "a Shanghai code takes the Shanghai credit account";
    EXPECT_TRUE(v->yadmtext->isFirstResponder());
    // The same code again asks nothing.
    ui::test::tap(*v->tpdmtext);
    v->tpdmtext->resignFirstResponder();
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(RIvoduXyTp::kInfoKind).size(), 1u);
}

TEST_F(RIvoduXyTpTest, TheMethodDecidesRowFiveAndConfirmingSendsNothing) {
    auto v = open();
    EXPECT_EQ(v->captionOf(5), "投票票数 ");
    // Typed before the method changes, so that the last check can show the votes outlive row 5's
    // turn as the opinion row.
    ui::test::type(*v->tppstext, "300");
    ui::test::selectRow(*v->myTableView, ui::IndexPath{0, 4});
    EXPECT_EQ(pickers->asks.back().title, "投票议案选择");
    // choose() only turns the wheel; ok() with the picker's kind is what commits the row.
    PickerRecorder::choose(*v, 1);
    PickerRecorder::ok(*v, RIvoduXyTp::Method);
    EXPECT_EQ(v->tpyaLabel->text(), "表决制");
    EXPECT_EQ(v->captionOf(5), "表决意见 ");
    EXPECT_EQ(v->bjyjLabel->text(), "同意");
    ui::test::selectRow(*v->myTableView, ui::IndexPath{0, 5});
    EXPECT_EQ(pickers->asks.back().title, "表决意见选择");
    PickerRecorder::choose(*v, 2);
    PickerRecorder::ok(*v, RIvoduXyTp::Opinion);
    EXPECT_EQ(v->bjyjLabel->text(), "弃权");
    std::printf("PNG %s\n", ui::test::snapshot(*v, "credit_vote_form").c_str());
    // Back to cumulative voting: the votes come back as typed.
    ui::test::selectRow(*v->myTableView, ui::IndexPath{0, 4});
    PickerRecorder::choose(*v, 0);
    PickerRecorder::ok(*v, RIvoduXyTp::Method);
    EXPECT_EQ(v->tppstext->text(), "300");

    auto done = ui::test::find(*v, ui::test::Query::byTag(RowForm::kDoneTag));
    ASSERT_FALSE(done.empty());
    ui::test::tap(*done.front());
    loop.runUntilIdle();
    // Covers the whole test, not just the confirm tap: no code was typed, so no lookup went out
    // either.
    EXPECT_TRUE(trades->requests().empty());
    EXPECT_EQ(ui::test::topAlert(), nullptr);
    auto cancel = ui::test::find(*v, ui::test::Query::byTag(RowForm::kCancelTag));
    ASSERT_FALSE(cancel.empty());
    ui::test::tap(*cancel.front());
    EXPECT_TRUE(host->called("showCell:8174"));
}

TEST_F(RIvoduXyTpTest, WithoutShareholderAccounts) {
    session.holders.clear();
    // SetUp has already applied the three accounts, so the emptied list has to be applied again
    // before the form opens.
    session.apply(*hub);
    auto v = open();
    EXPECT_EQ(v->gddmLabel->text(), "");
    EXPECT_FALSE(v->m_xygdmx);
    ui::test::selectRow(*v->myTableView, ui::IndexPath{0, 1});
    EXPECT_EQ(pickers->asks.back().title, "股东代码选择");
    ui::PickerView picker;
    EXPECT_EQ(v->numberOfRows(picker, 0), 0) << "the account picker has no rows";
}

}  // namespace
