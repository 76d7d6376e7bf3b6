#pragma once
// The dividend-mode form: a held fund (fund mode) or wealth product (product mode) takes its
// dividend as reinvested units ("红利转投") or cash ("现金分红"). The holdings query (17 or 73)
// runs on every showing; the order is kind 26 with the mode's index.

#include <memory>
#include <string>
#include <vector>

#include "Classes/Trade/Funds/FundHoldingsForm.h"

class RIvoduFundDivView : public FundHoldingsForm {
public:
    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:
    static std::shared_ptr<RIvoduFundDivView> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                                   bool titleflag, std::weak_ptr<EGetData> hub);
    RIvoduFundDivView(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
        : FundHoldingsForm(frame, leftBlank, width, titleflag) {}
    std::string className() const override { return "RIvoduFundDivView"; }

    void applySetting(std::string_view name, int a, int b) override;
    void ResetJjgs(bool product);
    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    void reloadData1();

    bool blcfh = false;
    std::shared_ptr<ui::Label> divStyleLable, currentSet;
    int32_t selectIndex1 = 0;

protected:
    // The list where a changed dividend mode shows: the holdings.
    static constexpr const char* kShownIn = "基金份额";
    void refreshFigures() override { reloadData1(); }
    std::vector<Row> fundRows() override;
    bool productMode() const override { return blcfh; }
    Colour confirmColour() const override { return Colour::Red; }
    void submit() override;
    // What the confirmation sends, taken when the box is shown.
    Pending confirmedOrder() const;
    int32_t returnCode() const override { return 68; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void listChosen(int32_t kind, const std::string& text) override;
    void lookedUp(const std::string& code) override;
    void dropped() override;
    void next() override { codeText->resignFirstResponder(); }

private:
    void build() override;
    // The company code and account of the code, when the container's accounts were queried.
    void accountOf(std::string& company, std::string& account) const;
};
