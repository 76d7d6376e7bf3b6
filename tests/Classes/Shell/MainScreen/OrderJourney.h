#pragma once
// What a person does with an order form against the sandbox broker: types a code and waits for the
// form to fill itself, types a price and a quantity, presses "确 定" and confirms; the broker's
// answer is the alert then shown. Any A-share order form (the trade screen's, the side panel's, the
// quick-trade pop-up's) through the touch path.

#include <cstdio>
#include <string>

#include "SandboxFixture.h"
#include "Classes/Trade/Orders/RIvoduWTView.h"

namespace mainscreentest {

class OrderJourney : public SandboxFixture {
protected:
    std::string alertShown() {
        auto a = ui::test::topAlert();
        return a && a->visible() ? a->message() : std::string();
    }
    // Types the code and waits for the form to fill itself from the broker.
    void enterCode(RIvoduWTView& form, const std::string& code) {
        ASSERT_TRUE(ui::test::type(*form.gpcodeText, code));
        loop.advance(0.5);
        ASSERT_TRUE(loop.waitFor([&] { return !form.gpnameLabel->text().empty() && !form.maxbuysellLabel->text().empty(); }, 30))
            << "name " << form.gpnameLabel->text() << " max " << form.maxbuysellLabel->text();
        loop.runUntilIdle();
    }
    // Types the price in place of the one the form offers.
    void enterPrice(RIvoduWTView& form, const std::string& price) {
        ui::test::clear(*form.gppriceText);
        ASSERT_TRUE(ui::test::type(*form.gppriceText, price));
    }
    // Types the quantity, presses "确 定", checks the confirmation and confirms it; then waits for
    // the broker's answer, which it gives back.
    std::string order(RIvoduWTView& form, const std::string& quantity, const char* picture = nullptr) {
        ui::test::type(*form.gpnumText, quantity);
        ui::test::tap(*form.doneButton);
        loop.runUntilIdle();
        auto box = ui::test::topAlert();
        if (!box || box->tag() != RIvoduWTView::kConfirmTag) return "no confirmation";
        if (picture) snap(picture);
        ui::test::answer(0);
        loop.runUntilIdle();
        if (!loop.waitFor([&] { return !alertShown().empty(); }, 30)) return "no answer";
        return alertShown();
    }
    void snap(const std::string& name) { std::printf("PNG %s\n", ui::test::snapshot(*window, name).c_str()); }
};

}  // namespace mainscreentest
