#pragma once
// The holdings branch of the fund family: the dividend-mode, redemption and conversion forms,
// whose code is one the account holds. It keeps the holding list (FundHoldings), the code field
// with its half-second completion after the sixth character, the held-code picker (OK without a
// turn takes the first held code) and the chosen code's place in the list; a form says what a
// code shows (`lookedUp`), what editing drops (`dropped`) and where the focus goes (`next`).

#include <memory>
#include <string>
#include <vector>

#include "Classes/Trade/Funds/FundForm.h"
#include "Classes/Trade/Funds/FundHoldings.h"
#include "platform/foundation/RunLoop.h"

class FundHoldingsForm : public FundForm {
public:
    static constexpr double kEndDelay = 0.5;
    static constexpr size_t kCodeLength = 6;

    using FundForm::FundForm;

    void selmorejj() override;
    void didSelectRow(ui::PickerView& picker, int row, int component) override;
    void OnActionOk(int32_t kind) override;
    void clearFocus() override;

    FundHoldings holdings;
    // The chosen code's place in the holding list, -1 when it is not held.
    int32_t selectIndex = 0;
    std::string selectedName;
    std::shared_ptr<KBCustomTextField> codeText;
    // The chosen holding's value (current dividend mode, redeemable or convertible shares).
    std::shared_ptr<ui::Label> holdingLabel;

protected:
    // The code field of the form (built by the form) and the label of the holding's value.
    void useCodeRow(std::shared_ptr<KBCustomTextField> code, std::shared_ptr<ui::Label> holding);
    // The code row with its name and net value (jjdmText, jjnameLable, jjpriceLable, the
    // drop-down), the holding's value shown in `holding`.
    void buildNamedCodeRow(std::shared_ptr<ui::Label> holding);
    // A whole code ended editing or was picked: the form looks it up (name, net value ...).
    virtual void lookedUp(const std::string& code) { (void)code; }
    virtual void dropped() {}
    virtual void next() {}
    virtual const char* pickerTitle() const { return productMode() ? "产品代码选择" : "基金代码选择"; }
    virtual double pickerWidth() const { return 600; }
    // The container whose names title the picker's rows.
    virtual bool productContainer() const { return productMode(); }
    // A list of the form's own (kind 1 and up): opened with nothing picked; OK gives the picked
    // entry, or the first when the wheel was not turned.
    void openList(int32_t kind, const std::string& title, int32_t row, const std::shared_ptr<ui::View>& anchor,
                  double width);
    virtual void listChosen(int32_t kind, const std::string& text) { (void)kind, (void)text; }
    // Rebuilds the holding list from a holdings answer; a code already chosen (and not edited
    // since) shows its value as the new list has it, so shares asked again after a lost answer
    // are the shares now held, not those of before the order.
    void answerHoldings(int16_t kind, int32_t codeField, std::function<int32_t()> valueField);
    std::vector<std::string> pickerRows(int32_t kind) const override;

    void didBeginEditing(ui::TextField& field) override;
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldCleared(KBCustomTextField& field) override;
    void fieldEnded(KBCustomTextField& field) override;

    bool m_bjjdmediting = false, m_bautonext = false;

private:
    void choose();
    // Shows the chosen code's place and value in the holding list.
    void showHolding(const std::string& code);
    void endLater();
    ns::TimerRef m_timer;
    // The code whose holding the form shows; editing the code field drops it.
    std::string m_chosenCode;
};
