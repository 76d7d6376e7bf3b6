#pragma once
// The multi-account collection form ("资金归集"): the money of all the customer's fund accounts
// goes into one (kind 114). The collecting account is picked from the main renminbi accounts (or
// typed, by the broker's settings); broker 27's confirmation carries the next-working-day notice.
// A collection with no account to collect into is refused before the confirmation.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Trade/Secondary/MultiAccountForm.h"

class EGetData;

class dzhzjgj : public MultiAccountForm {
public:
    static constexpr int32_t kKind = 114, kTag = 15;
    static constexpr const char* kNoAccount = "请选择归集账号!";

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:getdata:
    static std::shared_ptr<dzhzjgj> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                         bool titleflag, std::weak_ptr<EGetData> hub);
    dzhzjgj(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "dzhzjgj"; }

    void onviewWillAppear(bool animated) override;
    // Empties the account and the password and forgets the picked account.
    void cleanscreen() override;

    std::shared_ptr<Yhxxmx> m_pgjyhmx;
    int32_t nselgjyhindex = 0;
    std::shared_ptr<ui::Label> gjzhLabel, gjtipLabel, gjtipLabel2;
    std::shared_ptr<KBCustomTextField> gjzhText, zcmmText;

protected:
    std::vector<Row> formRows() override;
    void submit() override;
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    bool fieldShown(const KBCustomTextField& field) const override;

private:
    void build(bool titleflag);
    bool picked() const;
    bool passwordAsked() const;
    // The collecting account's text for the confirmation and its fund account for the request,
    // and the currency.
    struct Target {
        std::string shown, account;
        int32_t currency = 0;
    };
    Target target() const;
    // What the confirmation sends, taken when the box is shown.
    Pending confirmedSend(const Target& t) const;
    std::vector<std::shared_ptr<Yhxxmx>> mainEntries() const;
};
