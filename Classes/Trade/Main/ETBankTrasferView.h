#pragma once
// The bank transfer form: money from the linked bank account into the trade account (tag 10), back
// to the bank (tag 11), or the bank account's balance (tag 13). One table whose rows follow the
// operation and the chosen bank row's password rule (BankTransferRules); entries are checked, a
// transfer is confirmed, then sent as request kind 14 (balance 16, maximum transferable 196) under
// the form's window index. The host (side panel or full-width trade screen) chooses the operation
// and shows the form.
//
// It stands on the trade form frame (docs/trade-forms.md): the busy flag and indicator, the answer
// rules, the confirmation box and its zero-delay send, the kept alerts, the pickers and the
// password fields are the frame's. Passwords live in the frame's SecretStrings (the fields show
// masks) and are wiped once sent, refused or cleared. The amount travels exactly as typed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/BankInfo.h"
#include "Classes/Trade/Form/BankTransferRules.h"
#include "Classes/Trade/Form/TradeForm.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"

class EGetData;

class ETBankTrasferView : public TradeForm, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 43;
    static constexpr int kDoneTag = 300, kCancelTag = 301;
    enum Pick : int32_t { PickBank = 0, PickCurrency = 1, PickDirection = 2 };
    static constexpr double kBankPickerWidth = 500;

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
    // The cancel button: the entries go, then the host closes the form (showCell: with the tag).
    void cancelTapped();

    bool m_bselzzfx = false, m_bfullflag = false;

    // ---- what the form shows (read by tests and hosts) ----
    const std::vector<banktransfer::Row>& rows() const { return m_rows; }
    std::shared_ptr<ui::Label> zzfxLabel, bankNameLabel1, moneyTypeLabel, yhyeLabel, zdkzLabel;
    std::shared_ptr<KBCustomTextField> bankPasswordText, secPasswordText, moneyNumText;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::NavigationBar> titleBar;
    const std::string& title() const { return m_titleItem.title; }
    std::shared_ptr<Yhxxmx> m_pyhmx;
    int32_t nSelectyhIndex = 0;
    bool m_bselbz = true, m_bhaszdkz = false, m_bfirstyhyeflag = true;
    size_t bankPasswordLength() const { return typedCount(*bankPasswordText); }
    size_t fundsPasswordLength() const { return typedCount(*secPasswordText); }

    // ---- table ----
    using TradeForm::numberOfRows;
    using TradeForm::didSelectRow;
    int numberOfRows(ui::TableView&, int) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

protected:
    void submit() override;
    int32_t returnCode() const override { return tag(); }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    bool fieldShown(const KBCustomTextField& field) const override;
    // Its confirmation is widened only, its message left black; the answer box as the frame's.
    AlertGrowth alertGrowth() const override;

private:
    void build();
    banktransfer::Form form() const;
    std::shared_ptr<Yhxxmx> currentBank() const;
    std::shared_ptr<Yhxxmx> bankForLabel() const;
    std::vector<std::shared_ptr<Yhxxmx>> banks() const;
    bool futures() const;
    int32_t currency() const;
    std::string bankText(const Yhxxmx& bank) const;
    void reload();
    void layoutHeight();
    void checkAmountAndConfirm();
    // Kind 14 (a transfer, with the typed amount) or 16 (the balance) for the bank of the label.
    // A transfer as its confirmation names it.
    struct Transfer {
        std::shared_ptr<Yhxxmx> bank;
        Thousandths amount;
        int32_t direction = 0, currency = 0;
    };
    // The request of `kind`: the transfer (14) the box confirmed, or a query of the bank shown.
    Sender bankRequest(int16_t kind, std::optional<Transfer> confirmed = std::nullopt);
    void QueryZdkz();
    void autoBalance();
    void wipeEntries();

    double m_left, m_width;
    bool m_btitleflag;
    std::vector<banktransfer::Row> m_rows;
    std::vector<std::string> m_zzfxArray;
    ui::NavigationItem m_titleItem;
};
