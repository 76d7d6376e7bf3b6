// The ETF form through its switch, fields, stepper and buttons: the code is padded and looked up
// (the security, then the ETF for the operation), the checks come in order, the confirmation
// names the operation in its colour, and one order goes out with the operation and the units.
#include "Classes/Trade/Secondary/ETETFWTView.h"

#include <gtest/gtest.h>

#include "tests/Classes/Trade/TradeKit.h"

namespace {

// Opens the form as a host would and plays the answers of a lookup. A lookup is a chain: the
// answer for the security lets the form ask for the ETF, so a test that starts one calls
// answerLookup() to serve both before it goes on.
class ETETFWTViewTest : public tradekit::TradeFormFixture {
protected:
    std::shared_ptr<ETETFWTView> open() {
        auto v = wire(ETETFWTView::make(cg::Rect(0, 0, 374, 500), 100, 250, 0, 1, false, 2, hub));
        v->m_bButtonshowflag = true;
        window->addSubview(v);
        v->cleanscreen();
        v->onviewWillAppear(true);
        loop.runUntilIdle();
        return v;
    }
    static std::shared_ptr<ParseRecv> withSession(std::shared_ptr<ParseRecv> a) {
        a->sessionID = 0x5566;
        return a;
    }
    // The security (market 1) and the ETF's answers.
    void answerLookup(const char* name = "50ETF", const char* funds = "100000.00", const char* most = "40000") {
        // The loop must run between the answers, because the second request exists only once the
        // form has handled the first. The ETF's row gives the name, the funds and the limit, in
        // fields 602, 301 and 211.
        trades->answerNext(withSession(screentest::TradeLinkDouble::table({100}, {{"1"}})));
        loop.runUntilIdle();
        trades->answerNext(withSession(screentest::TradeLinkDouble::table({602, 301, 211}, {{name, funds, most}})));
        loop.runUntilIdle();
    }
};

// The cases go through the code, the quantity, its range and the shareholder. 000 counts as no
// quantity. 2147483647, the largest signed 32-bit number, passes and one more is out of range; an
// empty message means no objection.
TEST(ETETFWTViewRules, ChecksInOrder) {
    struct Case {
        const char *code, *quantity;
        bool shareholder;
        const char* message;
    } cases[] = {
        {"", "100", true, "请输入股票"},
        {"51005", "100", true, "请输入完整的股票代码"},
        {"510050", "", true, "请输入委托数量"},
        {"510050", "000", true, "请输入委托数量"},
        {"510050", "2147483648", true, "委托数量超出范围,请重新输入"},
        {"510050", "1000", false, "请选择对应的股东!"},
        {"510050", "2147483647", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ETETFWTView::refusal(c.code, c.quantity, c.shareholder), c.message) << c.code << " " << c.quantity;
}

// Leaving the field pads 510 to 000510 and looks it up at once. A sixth typed digit waits half a
// second instead, so the loop's clock has to be moved on before the second request is there.
TEST_F(ETETFWTViewTest, ShortCodesArePaddedAndTheSixthDigitLooksUpAfterHalfASecond) {
    auto v = open();
    ui::test::tap(*v->ETFCodeTextField);
    ui::test::type(*v->ETFCodeTextField, "510");
    v->ETFCodeTextField->resignFirstResponder();
    loop.runUntilIdle();
    EXPECT_EQ(v->ETFCodeTextField->text(), "000510");
    ASSERT_EQ(trades->requestsOf(ETETFWTView::kInfoKind).size(), 1u);
    answerLookup("代码示例");

    v->ETFCodeTextField->setText("");
    ui::test::tap(*v->ETFCodeTextField);
    ui::test::type(*v->ETFCodeTextField, "51005");
    ui::test::type(*v->ETFCodeTextField, "0");
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(ETETFWTView::kInfoKind).size(), 1u) << "not before half a second";
    loop.advance(0.5);
    loop.runUntilIdle();
    auto info = trades->requestsOf(ETETFWTView::kInfoKind);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_NE(info[1].text.find("510050"), std::string::npos);
    answerLookup();
    auto etf = trades->requestsOf(ETETFWTView::kEtfKind);
    ASSERT_EQ(etf.size(), 2u);
    EXPECT_NE(etf[1].text.find("F603=0&"), std::string::npos);
    EXPECT_NE(etf[1].text.find("F601=510050&"), std::string::npos);
    EXPECT_EQ(v->ETFNameLabel->text(), "50ETF");
    EXPECT_EQ(v->KYZJLabel->text(), "100000.00");
    EXPECT_EQ(v->gddmLabel->text(), hub->clientinfos->gdinfos->gddms->at(1)->GetGdDescribe())
        << "the Shanghai account for a Shanghai fund";

    // Redemption: emptied, relabelled, and asked again with the operation code 1.
    ui::test::type(*v->sgfeTextFiled, "1000");
    ui::test::selectSegment(*v->ETFStyleSeg, 1);
    loop.runUntilIdle();
    EXPECT_EQ(v->nSelectedStyle, 1);
    EXPECT_EQ(v->ETFNameLabel->text(), "");
    EXPECT_EQ(v->sgfeTextFiled->text(), "");
    EXPECT_EQ(v->captionOf(5), "赎回上限 ");
    EXPECT_EQ(v->captionOf(6), "赎回数量 ");
    // The switch starts the whole lookup again for the same code, so both answers are needed
    // before the third ETF request is there, now with F603=1 in place of 0.
    answerLookup();
    etf = trades->requestsOf(ETETFWTView::kEtfKind);
    ASSERT_EQ(etf.size(), 3u);
    EXPECT_NE(etf[2].text.find("F603=1&"), std::string::npos);
}

// 50 less 100 would be negative, so the field keeps 50. 100 less 100 is zero, which is shown as an
// empty field, and a step up from the empty field gives 100.
TEST_F(ETETFWTViewTest, TheStepperMovesByAHundredAndNeverBelowZero) {
    auto v = open();
    ui::test::type(*v->sgfeTextFiled, "50");
    v->OnSpinClicked(*v->sgfeSpin, false);
    EXPECT_EQ(v->sgfeTextFiled->text(), "50");
    v->sgfeTextFiled->setText("100");
    ui::test::tap(*v->sgfeSpin->downButton);
    EXPECT_EQ(v->sgfeTextFiled->text(), "");
    ui::test::tap(*v->sgfeSpin->upButton);
    EXPECT_EQ(v->sgfeTextFiled->text(), "100");
}

TEST_F(ETETFWTViewTest, ASubscriptionIsConfirmedInRedAndSentOnce) {
    auto v = open();
    ui::test::tap(*v->ETFCodeTextField);
    ui::test::type(*v->ETFCodeTextField, "510050");
    loop.advance(0.5);
    loop.runUntilIdle();
    answerLookup();
    EXPECT_EQ(v->sgsxLabel->text(), "40000") << "the limit the broker gives";
    ui::test::type(*v->sgfeTextFiled, "1000");
    std::printf("PNG %s\n", ui::test::snapshot(*v, "etf_form").c_str());
    pressTagged(*v, RowForm::kDoneTag);
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->tag(), TradeForm::kConfirmTag);
    // The name beside the code comes from the lookup, so the box shows the user which fund the
    // typed digits stand for.
    EXPECT_NE(box->message().find("操作类别: ETF申购\rETF代码: 510050 50ETF\r申购份额: 1000份"), std::string::npos);
    EXPECT_EQ(box->buttonTitle(0), "确认申购");
    ui::test::answer(0);
    loop.runUntilIdle();
    pressTagged(*v, RowForm::kDoneTag);   // a second tap while the order is out
    auto sent = trades->requestsOf(ETETFWTView::kOrderKind);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].text.find("F603=0&F601=510050&F604=1000&"), std::string::npos) << sent[0].text;

    trades->answerNext(withSession(screentest::TradeLinkDouble::table({146, 149}, {{"ETF000001", ""}})));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "委托已提交,合同号是ETF000001");
    EXPECT_EQ(v->sgfeTextFiled->text(), "") << "cleared after the order";
    EXPECT_EQ(v->ETFCodeTextField->text(), "510050") << "the code stays";
    // ... and what belongs to it is asked again: the name, the funds the order spent, the new limit.
    ASSERT_EQ(trades->requestsOf(ETETFWTView::kInfoKind).size(), 2u);
    // The smaller funds and limit differ from the first lookup's, which proves that the form shows
    // the new answers and not values it kept.
    answerLookup("50ETF", "97520.00", "39000");
    EXPECT_EQ(v->ETFNameLabel->text(), "50ETF");
    EXPECT_EQ(v->KYZJLabel->text(), "97520.00");
    EXPECT_EQ(v->sgsxLabel->text(), "39000");
    std::printf("PNG %s\n", ui::test::snapshot(*v, "etf_form_after_order").c_str());
}

TEST_F(ETETFWTViewTest, RefusedOrdersInTheBrokersWordsEvenAfterTheFormClosed) {
    session.broker = 40;
    session.apply(*hub);
    auto v = open();
    ui::test::selectSegment(*v->ETFStyleSeg, 1);
    // The fields are filled directly and no lookup is answered, so the confirmation must open from
    // the fields' contents alone.
    v->ETFCodeTextField->setText("510050");
    v->sgfeTextFiled->setText("1000");
    pressTagged(*v, RowForm::kDoneTag);
    EXPECT_EQ(ui::test::topAlert()->buttonTitle(0), "确认赎回");
    ui::test::answer(0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(ETETFWTView::kOrderKind).size(), 1u);
    // The answer comes after the form is marked as removed. The user must still learn that the
    // order failed, and the form must end its wait, so that IsCanQueryOther() allows other queries
    // again.
    v->baddflag = false;   // the host took it away meanwhile
    trades->answerNext(tradekit::refused("-94", "可赎回份额不足", true, 0x5566));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "委托失败,证券系统返回的原因:\r可赎回份额不足");
    EXPECT_TRUE(v->IsCanQueryOther());
}

}  // namespace
