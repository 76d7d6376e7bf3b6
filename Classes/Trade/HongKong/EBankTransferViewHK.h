#pragma once
// The Hong Kong bank transfer form: money between the customer's Hong Kong bank links and the trade
// account, in Hong Kong dollars. A link moves money only once both its sides, the securities side
// and the bank side, are activated, so on every appearance the form loads the links with their
// activation state (request kind 99) and then, by the state of the chosen link, offers the
// securities-side activation (102), sends the customer to the bank, or shows the account balance
// and the transferable amount (100) and takes a transfer (14; 101 for the brokers that name the
// link by its position).
//
// The activation is acknowledged once for both trade screens: the hub's `activationFlag` holds the
// transfer buttons back until the links reload 15 seconds later (or the shell drops it with
// `cancelActivation`). The rows for the passwords a link asks for are shown, so a transfer that
// needs one can be made. It stands on the trade form frame (docs/trade-forms.md): one exchange at
// a time, whichever button, key or box started it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/BankInfo.h"
#include "Classes/Trade/Form/BankTransferRules.h"
#include "Classes/Trade/Form/TradeForm.h"
#include "Classes/Trade/Funds/FundSettings.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class EBankTransferViewHK : public TradeForm,
                            public FundSettings,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 43;
    static constexpr int kDoneTag = 300, kCancelTag = 301, kActivateTag = 302;
    static constexpr int kActivationTag = 12, kActivatedTag = 13;
    static constexpr int32_t kCloseCode = 6416;   // showCell: of the hosts
    // How long the bank side needs before an activation shows in the links.
    static constexpr double kActivationDelay = 15;
    enum class Row { Currency, AccountBalance, Transferable, Amount, Bank, BankAccount, BankPassword, FundsPassword, Buttons };

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:
    static std::shared_ptr<EBankTransferViewHK> make(const cg::Rect& frame, double leftBlank, double width,
                                                     bool titleflag, std::weak_ptr<EGetData> hub);
    EBankTransferViewHK(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "EBankTransferViewHK"; }

    // ---- the hosts and the shell ----
    void applySetting(std::string_view name, int a, int b) override;
    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    void cleandata() override;
    void SetFocus();
    void requesetCustomInfo();
    void reloadCustomInfo();
    // Drops a pending reload of this form and the hub's activation mark.
    void cancelActivation();
    void donekhxyBtnClick(int kind) override;
    void cancelkhxyBtnClick(int kind) override { TradeForm::cancelkhxyBtnClick(kind); }

    bool m_bselzzfx = false, m_bselbz = true;
    bool reloadFlag = false, dataReadyFlag = false;
    int32_t nSelectyhIndex = 0;
    std::shared_ptr<Yhxxmx> m_pyhmx;
    std::shared_ptr<GGKHxxmx> m_ggkhmx;

    // ---- what the form shows (read by tests) ----
    const std::vector<Row>& rows() const { return m_rows; }
    std::shared_ptr<ui::Label> bankNameLabel, bankAccountLabel, moneyTypeLabel, hkjyLabel, kzjeLabel, yhyeLabel;
    std::shared_ptr<KBCustomTextField> bankPasswordText, secPasswordText, moneyNumText;
    std::shared_ptr<ui::TableView> myTableView;
    // The activation state of the chosen link (-1 without one).
    int32_t state() const;
    void activationButtonClick();

    // ---- table ----
    using TradeForm::numberOfRows;
    using TradeForm::didSelectRow;
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(m_rows.size()); }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

protected:
    void submit() override;
    int32_t returnCode() const override { return kCloseCode; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    bool fieldShown(const KBCustomTextField& field) const override;
    void alertAnswered(int tag, int index) override;
    AlertGrowth alertGrowth() const override;

private:
    void build(bool titleflag);
    std::vector<std::shared_ptr<Yhxxmx>> banks() const;
    std::shared_ptr<Yhxxmx> bankForLabel() const;
    int32_t currency() const;
    void reload();
    void customInfo(const ParseRecv& answer);
    void customInfoFailed(const std::string& text);
    void checkCustomStatus();
    void showActivation();
    void confirmActivation();
    void doYzzz();
    void doYzzz1();
    void transferDone(const ParseRecv& answer);
    // A transfer as its confirmation names it.
    struct Transfer {
        std::shared_ptr<Yhxxmx> bank;
        Thousandths amount;
        int32_t direction = 0, currency = 0, position = 0;
    };
    // The request of `kind`: the transfer (14, 101) the box confirmed, or a query or activation.
    Sender bankRequest(int16_t kind, std::optional<Transfer> confirmed = std::nullopt);
    void wipeEntries();
    bool activationPending() const;
    void setActivationFlag(bool on) const;

    double m_left, m_width;
    std::vector<Row> m_rows;
    ns::TimerRef m_reload;
};
