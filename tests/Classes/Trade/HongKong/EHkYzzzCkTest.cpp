// The Hong Kong deposit notice form through the touch path: the pickers (OK without a turn of the
// wheel changes nothing), the fields that take what is typed, and "确 定" that sends nothing: the
// broker has no request for a deposit notice.
#include "Classes/Trade/HongKong/EHkYzzzCk.h"

#include <gtest/gtest.h>

#include <tuple>

#include "tests/Classes/Trade/TradeKit.h"

namespace {

using tradekit::PickerRecorder;

class EHkYzzzCkTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        TradeFormFixture::SetUp();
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
    void tapRow(EHkYzzzCk::Line line) {
        ui::test::tap(*form->myTableView->cellForRow(ui::IndexPath{0, int(line)}));
        loop.runUntilIdle();
    }
    // Taps the row, turns the picker to `row` (none: -1) and presses OK.
    void pick(EHkYzzzCk::Line line, int32_t row) {
        const size_t before = pickers->asks.size();
        tapRow(line);
        ASSERT_EQ(pickers->asks.size(), before + 1);
        const auto& ask = pickers->asks.back();
        if (row >= 0) PickerRecorder::choose(*form, row);
        PickerRecorder::ok(*form, ask.tag);
    }
    std::shared_ptr<EHkYzzzCk> form;
};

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        pick(c.line, c.row);
        EXPECT_EQ(pickers->asks.back().title, c.title);
        // The picker opens beside the row's value, its arrow pointing back at it.
        EXPECT_EQ(pickers->asks.back().arrowview.lock(), (*form).*(c.label));
        EXPECT_EQ(pickers->asks.back().arrowflag, 1);
        const std::string text = ((*form).*(c.label))->text();
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
    EXPECT_EQ(form->m_nyhindex, 1);
    EXPECT_EQ(form->m_nbzindex, 3);
    EXPECT_EQ(form->m_nckfsindex, 3);

    // The amount, serial number, day and time rows open no picker.
    const size_t asked = pickers->asks.size();
    for (auto line : {EHkYzzzCk::Line::Amount, EHkYzzzCk::Line::Serial, EHkYzzzCk::Line::Date, EHkYzzzCk::Line::Time})
        tapRow(line);
    EXPECT_EQ(pickers->asks.size(), asked);

    // Opening again empties the entries; the choices stay.
    ui::test::type(*form->ckjetext, "5");
    form->cleanscreen();
    EXPECT_EQ(form->ckjetext->text(), "");
    EXPECT_EQ(form->bzlabel->text(), "  新加坡元");
    EXPECT_NE(form->yhlabel->text().find("中银香港"), std::string::npos);
}

TEST_F(EHkYzzzCkTest, ConfirmSendsNothingAndCancelHidesTheForm) {
    pick(EHkYzzzCk::Line::Bank, 0);
    // The fields take what is typed: the form checks nothing of its own.
    EXPECT_TRUE(ui::test::type(*form->ckjetext, "25000.50"));
    EXPECT_TRUE(ui::test::type(*form->lshtext, "TT-88001"));
    EXPECT_EQ(form->ckjetext->nlimitlen, EHkYzzzCk::kFieldLimit);
    EXPECT_EQ(form->ckjetext->keyboardType, ui::TextField::kKeyboardNumberPad);
    ui::test::snapshot(*window, "hk_deposit_notice");

    // A double tap too: no request, no alert, the entries stay. The button row stands once
    // however often the table was reloaded (pressTagged finds exactly one).
    EXPECT_EQ(pressTagged(*form, RowForm::kDoneTag), "");
    EXPECT_EQ(pressTagged(*form, RowForm::kDoneTag), "");
    EXPECT_TRUE(trades->requests().empty());
    EXPECT_EQ(form->ckjetext->text(), "25000.50");
    EXPECT_EQ(form->lshtext->text(), "TT-88001");

    pressTagged(*form, RowForm::kCancelTag);
    EXPECT_TRUE(host->called("showCell:133"));
}

}  // namespace
