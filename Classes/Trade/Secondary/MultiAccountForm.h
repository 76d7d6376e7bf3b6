#pragma once
// What the two multi-account forms share (the transfer between the customer's fund accounts,
// dzhzjzz, and the collection of all of them into one, dzhzjgj): the captions, messages and
// layout switches of the hub's multi-bank settings (veskdyhzz), the fund-account entries of the
// multi-bank list (ClientInfo::multiyhxxs) and their picker, the confirmation box (80 points wider,
// black), and the request's answer: the result box (tag 112) with field 149 or the request number,
// the host's funds line refreshed after a success.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Model/BankInfo.h"
#include "Classes/Trade/Secondary/RowForm.h"

class veskdyhzz;

class MultiAccountForm : public RowForm {
public:
    static constexpr double kPickerWidth = 500;
    // The host closes a form by its tag (showCell:).
    MultiAccountForm(const cg::Rect& frame, double leftBlank, double width, int32_t tag);

    // An entry's display text, as the pickers and labels show it.
    std::string describe(const Yhxxmx& entry) const;

protected:
    const veskdyhzz& settings() const;
    MultiYhxxInfo* accounts() const;
    // The full list of entries (empty without a list).
    std::vector<std::shared_ptr<Yhxxmx>> allEntries() const;
    int32_t returnCode() const override { return tag(); }
    // The request of `kind` and what a success does besides its result box.
    void answerTransfer(int32_t kind, std::function<void()> succeeded);
    AlertGrowth alertGrowth() const override;
    void buildForm(bool titleflag, const std::string& title);
    std::shared_ptr<ui::Label> makeAccountLabel(ui::Color colour);
};
