#pragma once
// The margin order form: financing buy, short sell, buy to repay stock, stock repayment, cash
// repayment and sell to repay cash on a credit account (and the plain buy and sell the same rows
// take). The operation is the view's tag; each has its rows, which some brokers extend with a
// rate or an owed quantity (MarginTables).
//
// A complete code fills the form through the A-share form's lookup chain (OrderRules::classify
// reads the security the same way): security information (62), the name and margin figures (8171
// on the credit account, else 51), the quote (4) with the limit prices, and the maximum (8169 at a
// limit price, 117 at a market price, 5 and the positions 6 for the plain modes). Cash repayment
// has no code: it asks the amount owed as soon as it shows. The eligible securities of an operation
// load in the background and fill the list button's picker. Each answer is applied only while the
// form is shown and its code is still the form's. The confirm button checks, confirms in a box
// that warns about limit prices and quantities above the maximum, and sends the order (kind 9)
// with the operation's order flag.
//
// The side panel and the full-width trade screen each create one and set the operation's tag
// before showing it. It stands on the trade form frame (docs/trade-forms.md). Main thread only.
//
// Cash repayment can name one contract of the account (broker 50 lists them): switching
// `specxySwitch` off opens the contract list, the chosen contract is shown in a box (tag 12) and,
// once confirmed there, its number and open date go out with the repayment. No row holds the
// switch, so only a caller that places it offers the choice.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/GdInfo.h"
#include "Classes/Tools/CustomSlider.h"
#include "Classes/Tools/UICustomSwitch.h"
#include "Classes/Trade/Form/OrderForm.h"
#include "Classes/Trade/Margin/MarginRules.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class RIvoduRZRQWTView : public OrderForm,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public CustomSliderDelegate,
                         public CustomSpinDelegate,
                         public SwitchDelegate {
public:
    static constexpr int kDoneTag = 300, kCancelTag = 301;
    static constexpr int32_t kCloseCode = 8144;   // showCell: of the hosts
    enum Pick : int32_t { PickAccount = 0, PickPriceType = 1, PickList = 2 };

    // initWithFram:leftBlank:theWidth:theTag:withStyle:withTitleflag: (the style is not read).
    static std::shared_ptr<RIvoduRZRQWTView> make(const cg::Rect& frame, double leftBlank, double width, int32_t tag,
                                                  bool titleflag, std::weak_ptr<EGetData> hub);
    RIvoduRZRQWTView(const cg::Rect& frame, double leftBlank, double width, bool titleflag);
    std::string className() const override { return "RIvoduRZRQWTView"; }

    // ---- the hosts ----
    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    void setCode(const std::string& code) override;
    // setTag: — another operation lays the rows out again; the same one changes nothing.
    void setOperation(int32_t tag);
    void ResetKyzj() {}

    // ---- queries ----
    void QueryGpInfo();
    void OnGpMaxBuySell() override;
    void doBuySell();
    // What the confirmation sends: every request value, taken when the box is shown.
    Pending confirmedOrder() const;

    // ---- callbacks ----
    void OnSliderChange(CustomSlider& slider, float value) override;
    void OnSpinClicked(CustomSpin& spin, bool up) override;
    // specxySwitch: switched off (2) opens the contract list as the list button does; on (1) nothing.
    void showSwitchInfo(int32_t state, int32_t tag) override;
    bool respondsToOnActionCancel() const override { return true; }
    void OnActionCancel(int32_t kind) override;

    // ---- table ----
    using TradeForm::didSelectRow;
    using TradeForm::numberOfRows;
    int numberOfRows(ui::TableView&, int) override { return int(m_rows.size()); }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return margintable::kRowHeight; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    const std::vector<marginrules::RowLine>& rows() const { return m_rows; }

    // ---- what the form shows ----
    // (the rows every order form shows are OrderForm's)
    std::shared_ptr<ui::Label> bjfsLabel, gpnumdwLabel, titleLabel;
    std::shared_ptr<ui::Button> ptcxButton;
    std::shared_ptr<UICustomSwitchEx> specxySwitch;

    // ---- the form's state ----
    bool m_bxygdflag = false;
    int32_t m_setcode = 0;
    bool m_bolzq = false, m_bolhg = false, m_bzyck = false, m_bzyrk = false;
    int32_t m_ngzdw = 0;
    float fztjg = 0, fdtjg = 0;
    std::vector<marginrules::ListRow> ptcxArray;
    int32_t ptcxFlag = -1;
    bool isptcxDone = false, isptcxLoading = false;
    int32_t ngpIndex = 0;
    // The contract chosen for a cash repayment (a row of ptcxArray), -1 for none.
    int32_t nspecxyindex = -1;

protected:
    void submit() override;
    int32_t returnCode() const override { return kCloseCode; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    ui::View* accountLabel() override { return gddmLabel.get(); }
    void openAccountPicker() override;
    void fieldEnded(KBCustomTextField& field) override;
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldCleared(KBCustomTextField& field) override;
    bool fieldShown(const KBCustomTextField& field) const override;
    FieldCheck fieldCheck(const KBCustomTextField& field) const override;
    bool isBuy() const override { return marginrules::buySide(tag()); }
    bool isConfirmTag(int t) const override { return t == kConfirmTag || t == margintable::kContractBoxTag; }
    void alertAnswered(int tag, int index) override;
    AlertGrowth alertGrowth() const override;

private:
    void build();
    void reload();
    void answers();
    const ClientInfo* client() const;
    int32_t broker() const;
    std::vector<std::shared_ptr<GdmxInfo>> shareholders() const;
    void useShareholder(const std::shared_ptr<GdmxInfo>& gd);
    bool codeIsComplete() const { return code().size() == 6; }
    bool cashRepay() const { return tag() == margintable::CashRepay; }
    bool hasPriceType() const;
    void showPriceType();
    void loadList();
    void showPtcx(const std::shared_ptr<ui::View>& arrow);
    // No contract: the repayment goes out without one and the switch shows on again.
    void forgetContract();
    void sendMaximum(const std::string& code, const std::string& price, int32_t typeIndex);
    void maximumShown();
    void onList(const ParseRecv& a);
    void onSecurityInfo(const ParseRecv& a, bool ok);
    void onName(const ParseRecv& a);
    void onQuote(const ParseRecv& a);
    void onMaximum(const ParseRecv& a, int32_t kind);
    void onOrderAnswer(const ParseRecv& a);
    bool current(const std::string& asked) const { return asked == code(); }

    double m_left, m_width;
    bool m_btitleflag;
    int32_t nlasttag = -1;
    std::vector<marginrules::RowLine> m_rows;
    std::string m_askedInfo, m_askedName, m_askedQuote, m_askedMax;
    // The number and open date of the contract confirmed in its box: what the repayment sends,
    // whatever list arrives later.
    std::optional<std::pair<std::string, std::string>> m_contract;
    // The contract the open contract box names, taken when the box is shown: a list answered while
    // it is up may reorder or drop rows, and its OK keeps what the box showed.
    std::optional<std::pair<std::string, std::string>> m_boxContract;
};
