// The Hong Kong deposit notice form through the touch path: the pickers (OK without a turn of the
// wheel changes nothing), the checks, one notice per confirmation with what it carries, and the
// broker's answers.
#include "Classes/Trade/HongKong/EHkYzzzCk.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "Classes/Tools/myActionViewController.h"
#include "platform/foundation/DateFormatter.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;
using tradekit::PickerRecorder;

class EHkYzzzCkTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override;

public:
    // The checks' steps reach these from their table.
    void setUpForm() {
        screentest::installShippedImages();
        auto& ci = *hub->clientinfos;
        ci.yhxxs = std::make_shared<YhxxInfo>();
        ci.yhxxs->yhmxs = std::make_shared<std::vector<std::shared_ptr<Yhxxmx>>>();
        for (auto [code, name, account] : {std::tuple{"HSBC", "汇丰银行", "400-888123-001"}, {"BOC", "中银香港", "012-555"}}) {
            auto b = std::make_shared<Yhxxmx>();
            b->yhdm = code;
            b->yhmc = name;
            b->yhzh = account;
            b->nbz = 2;
            ci.yhxxs->yhmxs->push_back(b);
        }
        form = wire(EHkYzzzCk::make(cg::Rect(0, 0, 374, 420), 100, 250, hub));
        form->cleanscreen();
        show(form);
    }
    // Taps the row, turns the picker to `row` (none: -1) and presses OK.
    void pick(EHkYzzzCk::Line line, int32_t row) {
        const size_t before = pickers->asks.size();
        ui::test::tap(*form->myTableView->cellForRow(ui::IndexPath{0, int(line)}));
        loop.runUntilIdle();
        ASSERT_EQ(pickers->asks.size(), before + 1);
        const auto& ask = pickers->asks.back();
        if (row >= 0) PickerRecorder::choose(*form, row);
        PickerRecorder::ok(*form, ask.tag);
    }
    // Taps the day row and answers the date picker with `day`.
    void pickDay(ns::Date day) {
        ui::test::tap(*form->myTableView->cellForRow(ui::IndexPath{0, int(EHkYzzzCk::Line::Date)}));
        loop.runUntilIdle();
        form->OnActionDateOk(EHkYzzzCk::PickDate, day);
    }
    std::string press(int tag = RowForm::kDoneTag) {
        // A row the table built again may stand over the one it replaced: the first is the one in front.
        auto found = ui::test::find(*form, ui::test::Query::byTag(tag));
        if (found.empty()) return {};
        ui::test::tap(*found.front());
        loop.runUntilIdle();
        auto a = ui::test::topAlert();
        return a && a->visible() ? a->message() : std::string();
    }
    void fill() {
        pick(EHkYzzzCk::Line::Bank, 0);
        ui::test::type(*form->ckjetext, "1000.5");
        ui::test::type(*form->lshtext, "HK20261214A");
        pickDay(ns::Date::now());
        pick(EHkYzzzCk::Line::Time, 38);
    }
    std::shared_ptr<EHkYzzzCk> form;
};

void EHkYzzzCkTest::SetUp() {
    TradeFormFixture::SetUp();
    setUpForm();
}

TEST_F(EHkYzzzCkTest, PickersShowTheChoiceAndOkWithoutATurnChangesNothing) {
    EXPECT_EQ(form->yhlabel->text(), "");
    EXPECT_EQ(form->bzlabel->text(), "  港元");
    EXPECT_EQ(form->ckfslabel->text(), "  支票");
    pick(EHkYzzzCk::Line::Bank, -1);
    EXPECT_EQ(form->yhlabel->text(), "") << "OK alone picks nothing";
    EXPECT_EQ(pickers->asks.back().title, "存款银行选择");

    struct Case {
        EHkYzzzCk::Line line;
        int32_t row;
        const char* title;
        std::shared_ptr<ui::Label> EHkYzzzCk::*label;
        const char* shown;
    };
    const Case cases[] = {
        {EHkYzzzCk::Line::Bank, 1, "存款银行选择", &EHkYzzzCk::yhlabel, "中银香港"},
        {EHkYzzzCk::Line::Currency, 3, "存款币种选择", &EHkYzzzCk::bzlabel, "  新加坡元"},
        {EHkYzzzCk::Line::Method, 3, "存款方式选择", &EHkYzzzCk::ckfslabel, "  电汇"},
        {EHkYzzzCk::Line::Time, 38, "存入时间选择", &EHkYzzzCk::cktime, "09:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        pick(c.line, c.row);
        EXPECT_EQ(pickers->asks.back().title, c.title);
        const std::string text = ((*form).*(c.label))->text();
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
    // The date row opens the past-date picker.
    pickDay(ns::DateFormatter("yyyy-MM-dd").date("2026-12-01").value());
    EXPECT_EQ(pickers->asks.back().type, myActionViewController::PastDate);
    EXPECT_EQ(pickers->asks.back().title, "存入日期选择");
    EXPECT_EQ(form->ckdate->text(), "2026-12-01");

    // Opening again empties the entries; the choices stay.
    ui::test::type(*form->ckjetext, "5");
    form->cleanscreen();
    EXPECT_EQ(form->ckjetext->text(), "");
    EXPECT_EQ(form->ckdate->text(), "");
    EXPECT_EQ(form->cktime->text(), "");
    EXPECT_EQ(form->bzlabel->text(), "  新加坡元");
}

TEST_F(EHkYzzzCkTest, ChecksThenOneNoticeWithItsEntriesAndTheAnswers) {
    struct Step {
        std::function<void(EHkYzzzCkTest&)> enter;
        const char* refusal;
    };
    const Step steps[] = {
        {[](EHkYzzzCkTest&) {}, "请选择存款银行"},
        {[](EHkYzzzCkTest& t) { t.pick(EHkYzzzCk::Line::Bank, 0); }, "请输入正确的存款金额"},
        {[](EHkYzzzCkTest& t) { ui::test::type(*t.form->ckjetext, "0"); }, "请输入正确的存款金额"},
        {[](EHkYzzzCkTest& t) {
             ui::test::clear(*t.form->ckjetext);
             ui::test::type(*t.form->ckjetext, "1000.5");
         },
         "请输入银行流水号"},
        {[](EHkYzzzCkTest& t) { ui::test::type(*t.form->lshtext, "HK20261214A"); }, "请选择存入日期"},
        {[](EHkYzzzCkTest& t) { t.pickDay(ns::Date::now()); }, "请选择存入时间"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.refusal);
        s.enter(*this);
        EXPECT_EQ(press(), s.refusal);
        ui::test::answer(0);
        loop.runUntilIdle();
    }
    // Letters never reach the amount, nor marks the serial number.
    EXPECT_FALSE(ui::test::type(*form->ckjetext, "a"));
    for (const char* mark : {"&", "="}) EXPECT_FALSE(ui::test::type(*form->lshtext, mark));
    EXPECT_EQ(form->lshtext->text(), "HK20261214A");
    EXPECT_TRUE(trades->requestsOf(133).empty());

    pick(EHkYzzzCk::Line::Time, 38);
    const std::string box = press();
    EXPECT_EQ(box.rfind("请确认以下存款信息:\n存款银行: ", 0), 0u) << box;
    EXPECT_NE(box.find("存款金额: 1000.5\n存款方式: 支票\n流 水 号: HK20261214A\n"), std::string::npos) << box;
    ui::test::snapshot(*window, "hk_deposit_notice");
    ui::test::answer(0);
    loop.runUntilIdle();
    press();
    ASSERT_EQ(trades->requestsOf(133).size(), 1u) << "one notice while it is out";
    const auto n = trades->requestsOf(133)[0];
    EXPECT_EQ(n.field("FuncID"), "912");
    EXPECT_EQ(n.field("F1101"), "HSBC");
    EXPECT_EQ(n.field("F1103"), "400-888123-001");
    EXPECT_EQ(n.field("F132"), "0");
    EXPECT_EQ(n.field("F1107"), "1000.500");
    EXPECT_EQ(n.field("F1132"), "0");
    EXPECT_EQ(n.field("F1106"), "HK20261214A");
    EXPECT_EQ(n.field("F126"), ns::DateFormatter("yyyyMMdd").string(ns::Date::now()));
    EXPECT_EQ(n.field("F1133"), "09:30");

    trades->answerNext(TradeLinkDouble::table({1106}, {{"CK000001"}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "存款通知已提交,编号:CK000001");
    EXPECT_EQ(form->ckjetext->text(), "");
    EXPECT_EQ(form->lshtext->text(), "");
    EXPECT_NE(form->yhlabel->text(), "") << "the bank stays for the next notice";

    // Every refusal is told, whatever the tip flag; the entries stay to correct.
    fill();
    press();
    ui::test::answer(0);
    loop.runUntilIdle();
    trades->answerNext(tradekit::refused("-87", "该流水号已登记", false));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "您的申请处理失败,原因是:\r该流水号已登记");
    EXPECT_EQ(form->lshtext->text(), "HK20261214A");

    press(RowForm::kCancelTag);
    EXPECT_TRUE(host->called("showCell:133"));
}

}  // namespace
