#pragma once
// What the fund form tests share: the trade kit's fixture with the broker's customisation loaded
// (the risk-check switch on), a form wired and shown as the trade screen shows it, and the
// person's presses: a whole code with its half-second completion, the form's "确 定", the alert on
// top, and the rows of the open picker.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Trade/Funds/FundForm.h"
#include "platform/uikit/PickerView.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace fundkit {

class FundFormFixture : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        TradeFormFixture::SetUp();
        hub->clientinfos->tradeccf = std::make_shared<Tradeccf>();
        hub->clientinfos->tradeccf->loadTradeccf();
    }
    // Wired, emptied and shown with its button row, as the trade screen shows a fund form.
    template <class Form>
    std::shared_ptr<Form> open(std::shared_ptr<Form> form) {
        form->m_bButtonshowflag = true;
        wire(form);
        form->cleanscreen();
        show(form);
        return form;
    }
    // Types a whole code and lets the half-second completion run.
    void code(KBCustomTextField& field, const std::string& text) {
        ui::test::tap(field);
        ui::test::type(field, text);
        loop.advance(1);
    }
    void confirmButton(ui::View& form) {
        ui::test::tap(*ui::test::findOneAs<ui::Button>(form, ui::test::Query::byTag(FundForm::kDoneTag)));
        loop.runUntilIdle();
    }
    // The text of the alert on top ("" when none), answered with `button`.
    std::string answerAlert(int button = 0) {
        auto a = ui::test::topAlert();
        if (!a || !a->visible()) return {};
        const std::string text = a->message();
        ui::test::answer(*a, button);
        loop.runUntilIdle();
        return text;
    }
    // The rows the open picker shows.
    static std::vector<std::string> shownRows(TradeForm& form) {
        ui::PickerView picker;
        std::vector<std::string> out;
        for (int i = 0; i < form.numberOfRows(picker, 0); ++i) out.push_back(form.titleForRow(picker, i, 0));
        return out;
    }
};

}  // namespace fundkit
