#pragma once
// The Hong Kong deposit notice form (menu function 6425, the full-width trade screen): the person
// tells the broker about money paid in for the Hong Kong account, so it can be matched to the
// account: the bank (one of the account's bank links), the currency, the amount, how it was paid,
// the bank's serial number and the day and time of the payment. The bank, currency, method, day
// and time are picked (the day from the past-date picker, the time from a list of quarter hours),
// the amount and the serial number typed. "确 定" checks that each is there, confirms, and sends
// the notice (request kind 133) once; the broker's answer is told, and a notice taken empties the
// amount, the serial number, the day and the time for the next. The bank, currency and method
// chosen stay across openings. It stands on the secondary forms' rows (RowForm). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/BankInfo.h"
#include "Classes/Trade/Secondary/RowForm.h"
#include "platform/foundation/Date.h"

class EGetData;

class EHkYzzzCk : public RowForm {
public:
    static constexpr int32_t kNoticeKind = 133, kLinksKind = 99;
    static constexpr int32_t kCloseCode = 133;   // showCell: of the host
    static constexpr int kNoticeTakenTag = 14;
    enum Picker : int32_t { PickBank = 0, PickCurrency = 1, PickMethod = 2, PickDate = 3, PickTime = 4 };
    enum class Line { Bank, Currency, Amount, Method, Serial, Date, Time };

    // initWithFram:leftBlank:theWidth:withStyle: (the style unread).
    static std::shared_ptr<EHkYzzzCk> make(const cg::Rect& frame, double leftBlank, double width,
                                           std::weak_ptr<EGetData> hub);
    EHkYzzzCk(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "EHkYzzzCk"; }

    // Asks the account's bank links when the session has none.
    void onviewWillAppear(bool animated) override;
    // Empties the amount, the serial number, the day and the time; the choices stay.
    void cleanscreen() override;
    void cleandata() override {}
    void OnActionDateOk(int32_t kind, ns::Date date) override;
    // Opens the picker of a line (a tap on its row).
    void openPickerOfRow(Line line);

    std::shared_ptr<ui::Label> yhlabel, bzlabel, ckfslabel, ckdate, cktime;
    std::shared_ptr<KBCustomTextField> ckjetext, lshtext;
    int32_t m_nyhindex = 0, m_nbzindex = 0, m_nckfsindex = 0;
    // What was picked for the day and the time; unset until picked.
    std::optional<ns::Date> m_date;
    int32_t m_ntimeindex = -1;

protected:
    std::vector<RowForm::Row> formRows() override;
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void submit() override;
    void sendConfirmed() override;
    int32_t returnCode() const override { return kCloseCode; }
    void pickerChosen(int32_t kind, int32_t row) override;
    void alertAnswered(int tag, int index) override;
    bool isResultTag(int t) const override { return t == kResultTag || t == kNoticeTakenTag; }

private:
    void build();
    std::vector<std::shared_ptr<Yhxxmx>> banks() const;
    std::string bankText(int32_t row) const;
    std::shared_ptr<ui::Label> pickLabel();
};
