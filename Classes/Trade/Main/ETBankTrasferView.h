#pragma once
// The bank transfer form: money from the linked bank account into the trade account (tag 10), back
// to the bank (tag 11), or the bank account's balance (tag 13). One table whose rows follow the
// operation and the chosen bank row's password rule (BankTransferRules); entries are checked, a
// transfer is confirmed, then sent as request kind 14 (balance 16, maximum transferable 196) under
// the form's window index. The host (side panel or full-width trade screen) chooses the operation
// and shows the form.
//
// Passwords live in SecretStrings (the fields show masks) and are wiped once sent, refused or
// cleared. The amount travels exactly as typed. Every submission path (the button, the amount's
// return key, the confirmation) checks the one busy flag, so a second transfer cannot leave while
// the first is under way.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/BankInfo.h"
#include "Classes/Tools/KBCustomTextField.h"
#include "Classes/Tools/SecretEntry.h"
#include "Classes/Tools/myActionViewController.h"
#include "Classes/Trade/Main/BankTransferRules.h"
#include "Classes/Trade/Main/tradeCellDelegate.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"

class EGetData;

class ETBankTrasferView : public HostedTradeView,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ui::TextFieldDelegate,
                          public KBReturnKeyDelegate,
                          public actionDelegate1,
                          public ui::AlertViewDelegate {
public:
    static constexpr double kRowHeight = 43;
    static constexpr int kConfirmBoxTag = 11, kAnswerBoxTag = 112;
    static constexpr int kDoneTag = 300, kCancelTag = 301, kBackgroundTag = 1001, kBusyTag = 1;
    enum Pick : int32_t { PickBank = 0, PickCurrency = 1, PickDirection = 2 };
    enum Text : int32_t { BankPassword = 0, FundsPassword = 1, Amount = 2 };

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:getdata:fullflag:
    static std::shared_ptr<ETBankTrasferView> make(const cg::Rect& frame, double leftBlank, double width,
                                                   int32_t style, bool titleflag, std::weak_ptr<EGetData> hub,
                                                   bool fullflag);
    ETBankTrasferView(const cg::Rect& frame, double leftBlank, double width, bool titleflag, bool fullflag);
    std::string className() const override { return "ETBankTrasferView"; }

    // ---- the hosts ----
    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    void cleandata() override { m_pyhmx.reset(); nSelectyhIndex = 0; }
    void setKsqk(const std::string& amount);
    void clearFocus() override;
    void presentAlertView() {}
    bool IsCanQueryOther() const { return !m_bbusy; }
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;

    void doneButtonClick();
    void cancelButtonClick();

    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<tradeCellDelegate> myDelegate;
    std::weak_ptr<actionDelegate> myActionDelegate;
    bool m_bselzzfx = false, m_bButtonshowflag = false, m_bleftarrowflag = true, m_bfullflag = false;

    // ---- what the form shows (read by tests and hosts) ----
    const std::vector<banktransfer::Row>& rows() const { return m_rows; }
    std::shared_ptr<ui::Label> zzfxLabel, bankNameLabel1, moneyTypeLabel, yhyeLabel, zdkzLabel;
    std::shared_ptr<KBCustomTextField> bankPasswordText, secPasswordText, moneyNumText;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::NavigationBar> titleBar;
    const std::string& title() const { return m_titleItem.title; }
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;
    std::shared_ptr<Yhxxmx> m_pyhmx;
    int32_t nSelectyhIndex = 0, pickIndex = 0, textIndex = 0;
    bool m_bselbz = true, m_bhaszdkz = false, m_bfirstyhyeflag = true, m_bbusy = false;
    std::vector<std::shared_ptr<ui::AlertView>> m_alertarr;
    size_t bankPasswordLength() const { return m_bankPassword.count(); }
    size_t fundsPasswordLength() const { return m_fundsPassword.count(); }

    // ---- table ----
    int numberOfRows(ui::TableView&, int) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    // ---- fields ----
    bool shouldBeginEditing(ui::TextField&) override;
    void didBeginEditing(ui::TextField& field) override;
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    bool shouldClear(ui::TextField& field) override;
    bool shouldReturn(ui::TextField& field) override;

    // ---- choice lists ----
    int numberOfRows(ui::PickerView&, int) override;
    std::string titleForRow(ui::PickerView&, int row, int component) override;
    void didSelectRow(ui::PickerView&, int row, int component) override;
    void OnActionOk(int32_t tag) override;
    void OnActionDateOk(int32_t, ns::Date) override {}

    // ---- boxes ----
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

private:
    void build(int32_t style);
    banktransfer::Form form() const;
    std::shared_ptr<Yhxxmx> currentBank() const;
    std::shared_ptr<Yhxxmx> bankForLabel() const;
    std::vector<std::shared_ptr<Yhxxmx>> banks() const;
    bool futures() const;
    int32_t currency() const;
    std::string bankText(const Yhxxmx& bank) const;
    void reload();
    void layoutHeight();
    void submit();
    void submitStep2();
    void sendTransfer();
    void sendBalance();
    void QueryZdkz();
    void autoBalance();
    void startBusy();
    void stopBusy();
    void box(const std::string& text, int tag = kAnswerBoxTag);
    void focus(Text which);
    void wipeEntries();
    void mark() const;

    double m_left, m_width;
    bool m_btitleflag, m_bhassecpass = false;
    std::vector<banktransfer::Row> m_rows;
    std::vector<std::string> m_zzfxArray;
    std::string m_selectedName;
    std::shared_ptr<ui::View> m_background;
    std::shared_ptr<ui::Button> m_done, m_cancel;
    SecretEntry m_bankPassword, m_fundsPassword;
    ui::NavigationItem m_titleItem;
};
