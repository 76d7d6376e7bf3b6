#pragma once
// The multi-account transfer form ("资金调拨"): money moves from one of the customer's fund
// accounts to another (kind 113). Both accounts default to the first entry of the multi-bank list;
// the amount is written in Chinese capitals on every accepted keystroke; the checks come in order
// (VESKDYHZZ_0032 to 0038) before a confirmation in the broker's wording (32 names the fund
// accounts in brackets), and broker 34 marks a transfer out of a main account ("F113=2&").
// Where the broker's settings show the transferable amount, the out account's balance is asked
// (kind 16, function 904) whenever the row shows an account it has not been asked for: on each
// showing, after another out account is chosen and after a transfer; an account whose balance
// query needs the funds password (which the query does not carry) is not asked.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Trade/Secondary/MultiAccountForm.h"

class EGetData;

class dzhzjzz : public MultiAccountForm {
public:
    static constexpr int32_t kKind = 113, kTag = 14;
    static constexpr int32_t kBalanceKind = 16, kBalanceField = 1109;
    enum Picker : int32_t { OutAccount = 0, InAccount = 1, Currency = 2 };

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:getdata:
    static std::shared_ptr<dzhzjzz> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                         bool titleflag, std::weak_ptr<EGetData> hub);
    dzhzjzz(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "dzhzjzz"; }

    void onviewWillAppear(bool animated) override;
    // Empties the amount, the password and the words, and forgets both accounts.
    void cleanscreen() override;
    // The same, keeping the accounts.
    void cleanscreen2();
    int32_t GetBzIndex(const std::string& name) const;

    // The first failed check of a transfer, in order; empty when it may be confirmed.
    struct Entry {
        const Yhxxmx* out;
        const Yhxxmx* in;
    };
    std::string refusal(const Entry& accounts, bool passwordTyped, const std::string& amount) const;

    // autoqueryyhye: the balance query of the out account when its passwords allow; doYzzz1 sends it.
    void autoqueryyhye();
    void doYzzz1();

    std::shared_ptr<Yhxxmx> m_pzcyhmx, m_pzryhmx;
    // The transferable amount is still to be asked when its row is next drawn.
    bool m_bfirstyhyeflag = true;
    int32_t nselzcyhindex = 0, nselzryhindex = 0, nselbzindex = 0;
    std::shared_ptr<ui::Label> zczhLabel, zrzhLabel, bzLabel, dxjeLabel, kzjeLabel;
    std::shared_ptr<KBCustomTextField> zcmmText, zzjeText;
    bool m_bzzflag = false;

protected:
    std::vector<Row> formRows() override;
    void submit() override;
    // What the confirmation sends, taken when the box is shown.
    Pending confirmedSend() const;
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldCleared(KBCustomTextField& field) override;
    bool fieldShown(const KBCustomTextField& field) const override;

private:
    void build(bool titleflag);
    void defaults();
    void setOut(const std::shared_ptr<Yhxxmx>& entry, int32_t row);
    void showWords(const std::string& amount);
    std::vector<std::shared_ptr<Yhxxmx>> rmbEntries() const;
    bool passwordAsked() const;
    // The out account's entry found by the text its label shows.
    std::shared_ptr<Yhxxmx> labelledOut() const;
    // The shown amount no longer holds: emptied, and asked again where the row shows.
    void balanceChanged();

    std::shared_ptr<Yhxxmx> m_balanceOf;   // the entry the balance query in flight asked for
};
