#pragma once
// The password change form of the full-width trade screen: the login password alone (request
// kind 135), login and trade password together (134), or the trade password switched on or off
// (136). The local checks run in order (PasswordChangeRules), weak passwords are confirmed, and
// the answer shows in an alert. A Hong Kong account that must change its password first sees only
// the combined change and cannot leave the form.
//
// The six entries live in SecretStrings (the fields show masks); the old login password is
// compared with the trade login's in constant time; every entry is wiped after a request is sent
// or refused, and none is ever logged.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Tools/KBCustomTextField.h"
#include "Classes/Tools/SecretEntry.h"
#include "Classes/Trade/Main/PasswordChangeRules.h"
#include "Classes/Trade/Main/tradeCellDelegate.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextView.h"

class EGetData;

class EHkXgmmEx : public HostedTradeView,
                  public ui::TableViewDataSource,
                  public ui::TableViewDelegate,
                  public ui::TextFieldDelegate,
                  public KBReturnKeyDelegate,
                  public ui::AlertViewDelegate {
public:
    static constexpr int kRows = 7;
    static constexpr double kRowHeight = 43;
    static constexpr int kChangeAllTag = 300, kSwitchTag = 301, kLoginOnlyTag = 302, kCancelTag = 303;
    static constexpr int kAnswerTag = 112, kClosingTag = 114;
    static constexpr int16_t kLimit = 16;

    // initWithFram:leftBlank:theWidth:withStyle:titleflag:
    static std::shared_ptr<EHkXgmmEx> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                           bool titleflag, std::weak_ptr<EGetData> hub);
    EHkXgmmEx(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "EHkXgmmEx"; }

    void onviewWillAppear(bool) override { baddflag = true; }
    void cleanscreen() override;
    bool IsCanQueryOther() const { return !m_bbusy; }
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;

    void DoXgloginmm();
    void DoXgloginmm2();
    void DoXgJymm();
    void DoXgJymm2();
    void DoXgJymm3();
    void DoSsJymm();
    void DoCancelXgmm();

    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<tradeCellDelegate> myDelegate;
    bool m_bbusy = false;
    std::array<std::shared_ptr<KBCustomTextField>, xgmm::kFieldCount> fields;
    std::shared_ptr<ui::TextView> logintext, jytext;
    std::shared_ptr<ui::TableView> mmtable;
    // Characters typed into a field (its text is not readable).
    size_t typedCount(xgmm::Field f) const { return m_entries[static_cast<size_t>(f)].count(); }

    // ---- table ----
    int numberOfRows(ui::TableView&, int) override { return kRows; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }

    // ---- fields ----
    bool shouldBeginEditing(ui::TextField&) override;
    void didBeginEditing(ui::TextField& field) override;
    void didEndEditing(ui::TextField&) override { mark(); }
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    bool shouldClear(ui::TextField& field) override;
    bool shouldReturn(ui::TextField& field) override;

    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

private:
    void build(bool titleflag);
    xgmm::Input input(const sys::SecretString& current) const;
    bool firstLogin() const;
    bool mustChangeFirst() const;
    int fieldIndex(const ui::TextField& f) const;
    void refuse(const xgmm::Outcome& o);
    void alert(const std::string& message, int tag, bool delegated);
    void startanimate();
    void stopanimate();
    void mark() const;
    void after(const char* name, void (EHkXgmmEx::*step)());

    double m_left, m_width;
    bool m_bfirstflag = true;
    std::array<SecretEntry, xgmm::kFieldCount> m_entries;
    std::shared_ptr<ui::ActivityIndicatorView> m_busy;
};
