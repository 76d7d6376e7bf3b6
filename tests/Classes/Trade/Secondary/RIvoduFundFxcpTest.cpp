// The risk questionnaire through its option buttons and "下一题": the questions load once, each
// question starts on its first option, the answers go out as "0;2;1;", and a submission marks the
// session as assessed before its result alert closes the form.
#include "Classes/Trade/Secondary/RIvoduFundFxcp.h"

#include <gtest/gtest.h>

#include "platform/graphics/Context.h"

#include "tests/Classes/Trade/TradeKit.h"

namespace {

class RIvoduFundFxcpTest : public tradekit::TradeFormFixture {
protected:
    std::shared_ptr<RIvoduFundFxcp> open() {
        auto v = wire(RIvoduFundFxcp::make(cg::Rect(0, 0, 600, 500), 100, 250, 1, hub));
        show(v);
        return v;
    }
    // Three questions of 2, 3 and 3 options (fields: text, option count, options).
    static std::shared_ptr<ParseRecv> questions() {
        auto a = screentest::TradeLinkDouble::table(
            {1, 2, 3, 4, 5}, {{"您的年龄?\\r\\n(周岁)", "2", "30岁以下", "30岁及以上", ""},
                              {"投资经验?", "3", "无", "1-3年", "3年以上"},
                              {"可承受亏损?", "3", "不能", "10%以内", "30%以内"}});
        a->sessionID = 0x5566;
        return a;
    }
    void option(RIvoduFundFxcp& v, int number) {
        auto found = ui::test::find(*v.myTableView, ui::test::Query::byTag(number));
        ASSERT_FALSE(found.empty()) << "option " << number;
        ui::test::tap(*found.front());
    }
    void next(RIvoduFundFxcp& v) {
        ui::test::tap(*v.nextButton);
        loop.runUntilIdle();
    }
};

TEST(RIvoduFundFxcpRules, QuestionsAndHeaderHeights) {
    auto q = RIvoduFundFxcp::questionOf({"a\\r\\nb", "2", "x", "y", "z"});
    EXPECT_EQ(q.text, "a\rb");
    EXPECT_EQ(q.options, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(RIvoduFundFxcp::questionOf({"只有题目", "0"}).options.empty());
    EXPECT_EQ(RIvoduFundFxcp::questionOf({"短", "9", "x"}).options.size(), 1u) << "a count beyond the row";
    EXPECT_EQ(RIvoduFundFxcp::questionOf({"坏", "x", "y"}).options.size(), 0u) << "a count that is no number";
    struct Case {
        double width, expected;
    } cases[] = {{10, 43}, {399, 43}, {400, 100}, {600, 150}, {650, 150}};   // two thirds of 300 is 200
    for (const Case& c : cases) EXPECT_EQ(RIvoduFundFxcp::headerHeight(c.width, 300), c.expected) << c.width;
}

TEST_F(RIvoduFundFxcpTest, AnsweringEveryQuestionSendsTheChoicesAndMarksTheSession) {
    auto v = open();
    auto asked = trades->requestsOf(RIvoduFundFxcp::kQuestionsKind);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find("FuncID=138&"), std::string::npos);
    EXPECT_EQ(v->nextButton->alpha(), 0) << "hidden until the questions are in";
    next(*v);
    EXPECT_TRUE(v->ansarr.empty());

    trades->answerNext(questions());
    loop.runUntilIdle();
    EXPECT_EQ(v->nextButton->alpha(), 1);
    EXPECT_EQ(v->titleview->text(), "您的年龄?\r(周岁)");
    EXPECT_EQ(v->myTableView->numberOfSections(), 2);
    std::printf("PNG %s\n", ui::test::snapshot(*v, "risk_questionnaire_form").c_str());

    next(*v);                 // the first option, as chosen at the start
    option(*v, 3);
    next(*v);
    EXPECT_EQ(v->m_nselindex, 1) << "the next question starts on its first option";
    option(*v, 2);
    option(*v, 2);            // choosing it again changes nothing
    next(*v);
    next(*v);                 // nothing is left to answer
    auto sent = trades->requestsOf(RIvoduFundFxcp::kAnswersKind);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].text.find("F149=0;2;1;&"), std::string::npos) << sent[0].text;
    EXPECT_EQ(v->myTableView->numberOfSections(), 0);

    auto result = screentest::TradeLinkDouble::table({149}, {{"您的风险等级为:稳健型"}});
    result->sessionID = 0x5566;
    trades->answerNext(result);
    loop.runUntilIdle();
    EXPECT_EQ(hub->clientinfos->m_nriskflag, 1);
    EXPECT_EQ(alertText(), "您的风险等级为:稳健型");
    ui::test::answer(0);
    EXPECT_TRUE(host->called("showCell:139"));

    // Opened again: no second question query, a new pass from the first question.
    v->onviewWillAppear(false);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(RIvoduFundFxcp::kQuestionsKind).size(), 1u);
    EXPECT_TRUE(v->ansarr.empty());
    EXPECT_EQ(v->m_ncurindex, 0);
}

// The options of a question stand in one column: each box at the same place whatever its text's
// length, the text beside it.
TEST_F(RIvoduFundFxcpTest, TheCheckBoxesStandInOneColumn) {
    usePangoMetrics();
    auto v = open();
    auto a = screentest::TradeLinkDouble::table(
        {1, 2, 3, 4, 5}, {{"投资经验?", "3", "无", "1-3年", "3年以上,且曾投资过股票、基金、期货、期权、债券、外汇等多种产品,并有长期持有和分散配置的经验"}});
    a->sessionID = 0x5566;
    trades->answerNext(a);
    loop.runUntilIdle();
    ASSERT_EQ(v->myTableView->numberOfSections(), 3);
    app().updateViews();
    std::vector<double> boxes, texts;
    for (int option = 1; option <= 3; ++option) {
        auto* b = ui::test::findOneAs<ui::Button>(*v->myTableView, ui::test::Query::byTag(option));
        ASSERT_TRUE(b);
        // What the button draws, in its own coordinates.
        auto ctx = cg::Context::makeRecording(b->bounds().size);
        b->renderContent(*ctx);
        const cg::Recording* r = ctx->recording();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->images().size(), 1u) << option;
        ASSERT_FALSE(r->texts().empty()) << option;
        boxes.push_back(b->convertPointToView(r->images()[0]->rect.origin, nullptr).x);
        texts.push_back(b->convertPointToView(r->texts()[0]->rect.origin, nullptr).x);
        EXPECT_GE(texts.back(), boxes.back() + r->images()[0]->rect.width() - 0.5) << "the text beside the box";
        EXPECT_GT(r->texts().size(), option == 3 ? 1u : 0u) << "a long option wraps";
    }
    EXPECT_EQ(boxes[0], boxes[1]);
    EXPECT_EQ(boxes[0], boxes[2]);
    std::printf("PNG %s\n", ui::test::snapshot(*v, "risk_questionnaire_column").c_str());
}

TEST_F(RIvoduFundFxcpTest, FailedQueriesAndSubmissions) {
    auto v = open();
    trades->answerNext(tradekit::refused("-1", "查询失败", true, 0x5566));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "查询失败");
    ui::test::answer(0);
    EXPECT_FALSE(host->called("showCell:139")) << "closing it leaves the form";
    EXPECT_EQ(v->nextButton->alpha(), 0);
    v->onviewWillAppear(false);   // asks again
    EXPECT_EQ(trades->requestsOf(RIvoduFundFxcp::kQuestionsKind).size(), 2u);
    trades->answerNext(questions());
    loop.runUntilIdle();
    for (int i = 0; i < 3; ++i) next(*v);
    trades->answerNext(tradekit::refused("-9", "测评提交失败", true, 0x5566));
    loop.runUntilIdle();
    EXPECT_EQ(hub->clientinfos->m_nriskflag, 0);
    EXPECT_EQ(alertText(), "测评提交失败");
    ui::test::answer(0);
    EXPECT_TRUE(host->called("showCell:139"));
}

}  // namespace
