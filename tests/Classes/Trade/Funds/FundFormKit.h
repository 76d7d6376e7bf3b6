#pragma once
// What the fund form tests share: the trade kit's fixture with the broker's customisation loaded
// (the risk-check switch on), a form wired and shown as the trade screen shows it, and the rows of
// the open picker. The form's "确 定" carries FundForm::kDoneTag.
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
    // What typeCode waits after a whole code: the form completes it half a second after the last
    // character.
    static constexpr double kCodeWait = 1;

    // Wired, emptied and shown with its button row, as the trade screen shows a fund form.
    template <class Form>
    std::shared_ptr<Form> open(std::shared_ptr<Form> form) {
        form->m_bButtonshowflag = true;
        wire(form);
        form->cleanscreen();
        show(form);
        return form;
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
