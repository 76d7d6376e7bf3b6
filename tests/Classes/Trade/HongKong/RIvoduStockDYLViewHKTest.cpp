// The Hong Kong pledge-ratio query form through the touch path: a short code padded and asked
// once however the field is left, the answer's name and ratio, the quote search that opens every
// Hong Kong match, and the failure texts by broker.
#include "Classes/Trade/HongKong/RIvoduStockDYLViewHK.h"

#include <gtest/gtest.h>

#include <functional>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/peers/quote/QuoteListFixtures.h"

namespace {

using screentest::TradeLinkDouble;

class RIvoduStockDYLViewHKTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        TradeFormFixture::SetUp();
        screentest::installShippedImages();
        form = wire(RIvoduStockDYLViewHK::make(cg::Rect(0, 0, 374, 420), 115, 250, false, hub));
        form->m_bButtonshowflag = true;
        show(form);
    }
    static std::shared_ptr<ParseRecv> ratio(const std::string& name, const std::string& value) {
        return TradeLinkDouble::table({141, 1157}, {{name, value}});
    }
    static ns::Value matches(const std::vector<std::pair<std::string, int16_t>>& found, int num) {
        return tradekit::codeSearchAnswer(found, num);
    }
    std::shared_ptr<RIvoduStockDYLViewHK> form;
};

TEST_F(RIvoduStockDYLViewHKTest, AShortCodeIsPaddedAskedOnceAndItsHongKongQuoteOpens) {
    ASSERT_TRUE(ui::test::type(*form->gpcodeText, "700"));
    pressTagged(*form, RowForm::kDoneTag);
    EXPECT_EQ(form->gpcodeText->text(), "00700");
    ASSERT_EQ(trades->requestsOf(98).size(), 1u) << "the field's end and the button ask once between them";
    const auto asked = trades->requestsOf(98)[0];
    EXPECT_EQ(asked.field("FuncID"), "1124");
    EXPECT_EQ(asked.field("F140"), "00700");
    EXPECT_EQ(asked.field("F959"), "1");
    EXPECT_FALSE(form->m_bbusy) << "a query is no exchange that holds the form";

    trades->answerNext(ratio(" 腾讯控股 ", "60%"));
    loop.runUntilIdle();
    EXPECT_EQ(form->gpnameLabel->text(), "腾讯控股");
    EXPECT_EQ(form->gddmLabel->text(), "60%");
    ASSERT_EQ(quotes->requests().size(), 1u);
    EXPECT_EQ(quotes->requests()[0].reqNo, 4616);
    EXPECT_EQ(quotes->requests()[0].port, 10003);
    // The search asks the quote server's Hong Kong market, so the sandbox's server lists 00700.
    const auto listed = qor::peers::QuoteFixtures::answerSearch(quotes->requests()[0].body);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0], 1) << "matches";
    ui::test::snapshot(*window, "hk_pledge_ratio");

    // Found in several markets: each Hong Kong match opens, in the list's order, never past NUM.
    quotes->answerNext(matches({{"00700", 31}, {"00700", 1}, {"00700", 71}, {"00700", 31}}, 3));
    loop.runUntilIdle();
    EXPECT_EQ(quoteShell->calls(), (std::vector<std::string>{"showStockDetail:00700:31", "showStockDetail:00700:71"}));
}

// The name and the ratio are the answer about one code: however the code changes, both go at
// once, so a refused code never stands beside the ratio of the one before.
TEST_F(RIvoduStockDYLViewHKTest, AnotherCodeEmptiesTheNameAndTheRatio) {
    struct Case {
        const char* how;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a keystroke", [&] { ui::test::tap(*form->gpcodeText); ui::test::deleteBackward(*form->gpcodeText); }},
        {"the clear button", [&] { ui::test::tap(*form->gpcodeText); ui::test::clear(*form->gpcodeText); }},
        {"the host's code", [&] { form->setCode("77777"); }},
        {"the host's clearing", [&] { form->cleanscreen(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        form->cleanscreen();
        ASSERT_TRUE(ui::test::type(*form->gpcodeText, "700"));
        pressTagged(*form, RowForm::kDoneTag);
        trades->answerNext(ratio("腾讯控股", "70%"));
        loop.runUntilIdle();
        ASSERT_EQ(form->gddmLabel->text(), "70%");
        c.change();
        loop.runUntilIdle();
        EXPECT_EQ(form->gpnameLabel->text(), "");
        EXPECT_EQ(form->gddmLabel->text(), "");
        quotes->answerNext(matches({}, 0));
        loop.runUntilIdle();
    }

    // The person's journey: 77777 typed over 00700 and refused leaves nothing of 00700 shown.
    form->cleanscreen();
    ASSERT_TRUE(ui::test::type(*form->gpcodeText, "700"));
    pressTagged(*form, RowForm::kDoneTag);
    trades->answerNext(ratio("腾讯控股", "70%"));
    loop.runUntilIdle();
    ui::test::tap(*form->gpcodeText);
    ui::test::clear(*form->gpcodeText);
    ASSERT_TRUE(ui::test::type(*form->gpcodeText, "77777"));
    loop.advance(0.6);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(98).back().field("F140"), "77777");
    trades->answerNext(tradekit::refused("-56", "没有该港股证券", true));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "查询失败,证券系统返回的原因:\r没有该港股证券");
    EXPECT_EQ(form->gpcodeText->text(), "77777");
    EXPECT_EQ(form->gpnameLabel->text(), "");
    EXPECT_EQ(form->gddmLabel->text(), "");
    usePangoMetrics();
    ui::test::snapshot(*window, "hk_pledge_ratio_refused");
}

TEST_F(RIvoduStockDYLViewHKTest, TheFifthDigitAsksHalfASecondLaterAndTheReturnKeyOnce) {
    ASSERT_TRUE(ui::test::type(*form->gpcodeText, "00005"));
    loop.advance(0.4);
    EXPECT_TRUE(trades->requestsOf(98).empty());
    loop.advance(0.2);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(98).size(), 1u);
    EXPECT_FALSE(form->gpcodeText->isFirstResponder());

    ui::test::clear(*form->gpcodeText);
    ui::test::type(*form->gpcodeText, "5");
    ui::test::pressReturn(*form->gpcodeText);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(98).size(), 2u);
    EXPECT_EQ(trades->requestsOf(98)[1].field("F140"), "00005");

    // Without a delegate for quotes (the full-width screen's form) a match opens nothing.
    form->theDelegate.reset();
    form->dealTheStockData(matches({{"00005", 31}}, 1));
    EXPECT_TRUE(quoteShell->calls().empty());
}

TEST_F(RIvoduStockDYLViewHKTest, FailuresAreToldByBrokerAndTheLabelsStay) {
    struct Case {
        int16_t broker;
        const char* text;
    };
    const Case cases[] = {
        {16, "您的申请处理失败,原因是:\r非孖展证券"},
        {1, "查询失败,证券系统返回的原因:\r非孖展证券"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.broker);
        hub->clientinfos->m_nQsbs = c.broker;
        form->gpnameLabel->setText("汇丰控股");
        form->gpcodeText->setText("00005");
        pressTagged(*form, RowForm::kDoneTag);
        trades->answerNext(tradekit::refused("-1", "非孖展证券", false));
        loop.runUntilIdle();
        EXPECT_EQ(tradekit::answerShownAlert(), c.text) << "told whatever the tip flag says";
        EXPECT_EQ(form->gpnameLabel->text(), "汇丰控股");
    }
    pressTagged(*form, RowForm::kDoneTag);
    trades->answerNext(tradekit::timedOut());
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "");
    EXPECT_TRUE(quotes->requests().empty());

    // A code the host left that is not five characters sends nothing; the cancel button closes.
    form->setCode("600000");
    form->onviewWillAppear(false);
    EXPECT_EQ(trades->requestsOf(98).size(), 3u);
    pressTagged(*form, RowForm::kCancelTag);
    EXPECT_TRUE(host->called("showCell:98"));
}

}  // namespace
