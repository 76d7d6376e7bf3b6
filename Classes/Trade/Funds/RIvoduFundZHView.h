#pragma once
// The conversion form: shares of a held fund (the out-code, from the holding list) become shares
// of another fund (the typed in-code), kind 52 with the server's risk check (risk window 24).
// The checks run in a fixed order and stop at the first that fails.

#include <memory>
#include <string>
#include <vector>

#include "Classes/Trade/Funds/FundHoldingsForm.h"

class RIvoduFundZHView : public FundHoldingsForm {
public:
    static constexpr int kRiskWindow = 24;

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:
    static std::shared_ptr<RIvoduFundZHView> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                                  bool titleflag, std::weak_ptr<EGetData> hub);
    RIvoduFundZHView(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
        : FundHoldingsForm(frame, leftBlank, width, titleflag) {}
    std::string className() const override { return "RIvoduFundZHView"; }

    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    void reloadData1();

    std::shared_ptr<KBCustomTextField> outCodeText, inCodeText, zhValueText;
    std::shared_ptr<ui::Label> maxNumberLable;
    std::shared_ptr<CustomSpin> zhValuespin;

protected:
    void refreshFigures() override { reloadData1(); }
    std::vector<Row> fundRows() override;
    Step stepOf(CustomSpin& spin) override;
    bool productMode() const override { return false; }
    Colour confirmColour() const override { return Colour::Red; }
    bool riskBlocks() const override { return false; }
    void submit() override;
    // What the confirmation sends, taken when the box is shown.
    Pending confirmedOrder() const;
    int32_t returnCode() const override { return 52; }
    void dropped() override;
    void next() override { inCodeText->becomeFirstResponder(); }
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldEnded(KBCustomTextField& field) override;

private:
    void build() override;
    // The out-code's company and account in the fund lists ("" when unknown).
    void accountOf(std::string& company, std::string& account) const;
    bool m_bautonext1 = false;
    ns::TimerRef m_inTimer;
};
