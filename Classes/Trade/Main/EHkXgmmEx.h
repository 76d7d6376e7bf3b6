#pragma once
// The password change form of the full-width trade screen: the login password alone (request
// kind 135), login and trade password together (134), or the trade password switched on or off
// (136). The local checks run in order (PasswordChangeRules), weak passwords are confirmed, and
// the answer shows in an alert. A Hong Kong account that must change its password first sees only
// the combined change and cannot leave the form.
//
// It stands on the trade form frame (docs/trade-forms.md): busy flag and indicator, answer rules,
// confirmations and their zero-delay sends, alerts and the password fields are the frame's. The
// six entries live in the frame's SecretStrings (the fields show masks); the old login password is
// compared with the trade login's in constant time; every entry is wiped after a request is
// answered or refused, and none is ever logged.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Trade/Main/PasswordChangeRules.h"
#include "Classes/Trade/Form/TradeForm.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextView.h"

class EGetData;

class EHkXgmmEx : public TradeForm, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr int kRows = 7;
    static constexpr double kRowHeight = 43;
    static constexpr int kChangeAllTag = 300, kSwitchTag = 301, kLoginOnlyTag = 302, kCancelTag = 303;
    static constexpr int kLoginWeakTag = 11, kBothWeakTag = 12, kTradeWeakTag = 13;
    static constexpr int kAnswerTag = 112, kClosingTag = 114;
    static constexpr int16_t kLimit = 16;
    // The host closes the form by this code (showCell:).
    static constexpr int32_t kCloseCode = 134;

    // initWithFram:leftBlank:theWidth:withStyle:titleflag:
    static std::shared_ptr<EHkXgmmEx> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                           bool titleflag, std::weak_ptr<EGetData> hub);
    EHkXgmmEx(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "EHkXgmmEx"; }

    void cleanscreen() override;

    void DoXgloginmm();
    void DoXgloginmm2();
    void DoXgJymm();
    void DoXgJymm2();
    void DoXgJymm3();
    void DoSsJymm();
    void DoCancelXgmm();

    // The six fields in xgmm::Field order (the frame's navigation order too).
    std::array<std::shared_ptr<KBCustomTextField>, xgmm::kFieldCount> fields;
    std::shared_ptr<ui::TextView> logintext, jytext;
    std::shared_ptr<ui::TableView> mmtable;
    // Characters typed into a field (its text is not readable).
    using TradeForm::typedCount;
    size_t typedCount(xgmm::Field f) const { return typedCount(*fields[static_cast<size_t>(f)]); }

    // ---- table ----
    using TradeForm::numberOfRows;
    int numberOfRows(ui::TableView&, int) override { return kRows; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }

protected:
    // The last field's return key: the combined change.
    void submit() override { DoXgJymm(); }
    // The login-only change after its weak-password confirmation (tag 11).
    void sendConfirmed() override;
    int32_t returnCode() const override { return kCloseCode; }
    void alertAnswered(int tag, int index) override;
    void fieldEnded(KBCustomTextField&) override { jyhasoper(); }
    // The weak-password confirmations are widened and drawn red; answer alerts keep their shape.
    bool isBuy() const override { return true; }
    bool isConfirmTag(int tag) const override { return tag >= kLoginWeakTag && tag <= kTradeWeakTag; }
    bool isResultTag(int) const override { return false; }
    AlertGrowth alertGrowth() const override;

private:
    void build(bool titleflag);
    xgmm::Input input(const sys::SecretString& current) const;
    bool firstLogin() const;
    bool mustChangeFirst() const;
    void refuse(const xgmm::Outcome& o);
    void answered(int32_t kind);
    Sender loginChange();
    Sender bothChange();

    double m_left, m_width;
    bool m_bfirstflag = true;
};
