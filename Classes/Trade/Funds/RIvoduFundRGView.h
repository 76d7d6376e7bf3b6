#pragma once
// The subscription form: subscribing to a fund in its offer period (kind 24), joining a wealth
// product (78), and the cash products' registration (147), change of registration (150) and
// advance withdrawal (152). The host picks the mode by its setters before it shows the form; the
// code comes from the mode's list (the product lists, or in the change and withdrawal modes the
// products the account has registered), the amount is checked and confirmed, and the order goes
// out once. Fund and product orders ask for the server's risk check (risk window 22).

#include <memory>
#include <string>
#include <vector>

#include "Classes/Views/Popups/ETWltpview.h"
#include "Classes/Trade/Funds/FundForm.h"
#include "Classes/Trade/Funds/FundTables.h"

class RIvoduFundRGView : public FundForm, public wltpDelegate {
public:
    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:
    static std::shared_ptr<RIvoduFundRGView> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                                  bool titleflag, std::weak_ptr<EGetData> hub);
    RIvoduFundRGView(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
        : FundForm(frame, leftBlank, width, titleflag) {}
    std::string className() const override { return "RIvoduFundRGView"; }

    void applySetting(std::string_view name, int a, int b) override;
    void ResetJjgs(bool product);
    void setBcpdjflag(bool on);
    void setBcpxgflag(bool on);
    void setByyqxflag(bool on);
    fundtable::RgMode mode() const;

    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    void reloadData1();
    // The notice panel's answer (wltpDelegate): a confirmed level 3-5 sends kind 159.
    void OnWltpAction(bool agreed, int32_t level) override;
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;

    bool blcflag = false, bcpdjflag = false, bcpxgflag = false, byyqxflag = false, m_bpopupflag = false;
    std::shared_ptr<ui::Label> maxMoneyLable, cfztlabel;
    std::shared_ptr<KBCustomTextField> rgValueText, tjrValueText;
    std::shared_ptr<CustomSpin> rgValuespin;
    int32_t ncfztindex = 0;
    // The last registered-product (148) or withdrawable (151) list: code, shares, state.
    std::vector<std::string> jjdmArray, maxNumberArray, cpztArray;
    std::string m_strmessagetitle;

protected:
    void refreshFigures() override { reloadData1(); }
    std::vector<Row> fundRows() override;
    Step stepOf(CustomSpin& spin) override;
    bool productMode() const override { return blcflag; }
    void submit() override;
    // What the confirmation sends, taken when the box is shown.
    Pending confirmedOrder() const;
    int32_t returnCode() const override { return 63; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerTurned(int32_t kind, int32_t row) override;

private:
    void build() override;
    void applyMode();
    bool cashMode() const;
    void openSecondPicker();
    void cashList(const ParseRecv& answer);
};
