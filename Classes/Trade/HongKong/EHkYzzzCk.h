#pragma once
// The Hong Kong deposit notice form (menu function 6425, the full-width trade screen): the person
// states a deposit made for the Hong Kong account: the bank (one of the session's bank links), the
// currency, the amount, how it was paid, the bank's serial number and the day and time. The bank,
// currency and method are picked from lists, the amount and serial number typed. The broker has no
// request for a deposit notice, so the form only holds what was entered: "确 定" sends nothing, and
// the day and time rows take no input (only an opening empties them). The bank, currency and method
// chosen stay across openings. It stands on the secondary forms' rows (RowForm). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/BankInfo.h"
#include "Classes/Trade/Secondary/RowForm.h"

class EGetData;

class EHkYzzzCk : public RowForm {
public:
    static constexpr int32_t kCloseCode = 133;   // showCell: of the host
    static constexpr int16_t kFieldLimit = 6;
    enum Picker : int32_t { PickBank = 0, PickCurrency = 1, PickMethod = 2 };
    enum class Line { Bank, Currency, Amount, Method, Serial, Date, Time };

    // initWithFram:leftBlank:theWidth:withStyle: (the style unread).
    static std::shared_ptr<EHkYzzzCk> make(const cg::Rect& frame, double leftBlank, double width,
                                           std::weak_ptr<EGetData> hub);
    EHkYzzzCk(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "EHkYzzzCk"; }

    // Empties the amount, the serial number, the day and the time; the choices stay.
    void cleanscreen() override;
    void cleandata() override {}
    // The fields carry a limit of their own, but the form checks nothing that is typed.
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    // Opens the picker of a line (a tap on its row); rows without a picker do nothing.
    void openPickerOfRow(Line line);

    std::shared_ptr<ui::Label> yhlabel, bzlabel, ckfslabel, ckdate, cktime;
    std::shared_ptr<KBCustomTextField> ckjetext, lshtext;
    int32_t m_nyhindex = 0, m_nbzindex = 0, m_nckfsindex = 0;

protected:
    std::vector<RowForm::Row> formRows() override;
    std::vector<std::string> pickerRows(int32_t kind) const override;
    int32_t returnCode() const override { return kCloseCode; }
    void pickerChosen(int32_t kind, int32_t row) override;

private:
    void build();
    std::vector<std::shared_ptr<Yhxxmx>> banks() const;
    std::string bankText(int32_t row) const;
    std::shared_ptr<ui::Label> pickLabel();
};
