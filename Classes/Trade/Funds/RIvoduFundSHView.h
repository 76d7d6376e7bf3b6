#pragma once
// The redemption form: redeeming held fund shares (fund mode, kind 25), leaving a wealth product
// (product mode, 25) and ending a cash-management product (cash mode, 149). Each showing asks for
// the available funds and then the holdings (the cash mode for its cash holdings alone); a code
// of the cash mode asks for its registrar (146). Shares above the holding only warn.

#include <memory>
#include <string>
#include <vector>

#include "Classes/Trade/Funds/FundHoldingsForm.h"
#include "Classes/Trade/Funds/FundTables.h"

class RIvoduFundSHView : public FundHoldingsForm {
public:
    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:
    static std::shared_ptr<RIvoduFundSHView> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                                  bool titleflag, std::weak_ptr<EGetData> hub);
    RIvoduFundSHView(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
        : FundHoldingsForm(frame, leftBlank, width, titleflag) {}
    std::string className() const override { return "RIvoduFundSHView"; }

    void applySetting(std::string_view name, int a, int b) override;
    void ResetJjgs(bool product);
    void setBcpjyflag(bool on) { bcpjyflag = on; }
    fundtable::ShMode mode() const;
    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    void reloadData1();

    bool btclc = false, bcpjyflag = false;
    std::shared_ptr<ui::Label> maxMoneyLable, maxNumberlable, shStyleLable;
    std::shared_ptr<KBCustomTextField> shValueText;
    std::shared_ptr<CustomSpin> shValuespin;
    int32_t selectIndex1 = 0;

protected:
    void refreshFigures() override { reloadData1(); }
    std::vector<Row> fundRows() override;
    Step stepOf(CustomSpin& spin) override;
    bool productMode() const override { return btclc; }
    bool productContainer() const override { return btclc || bcpjyflag; }
    Colour confirmColour() const override { return Colour::Green; }
    void submit() override;
    // What the confirmation sends, taken when the box is shown.
    Pending confirmedOrder() const;
    int32_t returnCode() const override { return 66; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void listChosen(int32_t kind, const std::string& text) override;
    void lookedUp(const std::string& code) override;
    void dropped() override;
    void next() override;
    bool fieldShown(const KBCustomTextField& field) const override;

private:
    void build() override;
    bool cash() const { return mode() == fundtable::ShMode::Cash; }
    void answered(const ParseRecv& a, bool accepted);
};
