#pragma once
// The A-share order form: buy, sell, warrant exercise, batch buy and batch sell of a security of the
// two mainland markets (market 0 Shenzhen, 1 Shanghai), and the repo and pledge forms the same
// rows take for such codes. One table of labelled rows (OrderTables) whose mode is the view's tag.
//
// A complete code fills the form through a chain of trade requests, each answer starting the
// next and each applied only while its code is still the form's: security information (62), name,
// funds and risk level (51; 142 in the exercise mode), the quote (4) with the reference limit
// prices, and the largest quantity (5 on the buy side, the positions 6 on the sell side). A risk
// level lays the notice panel over the form or asks a yes/no question. The confirm button checks
// the entries in order, confirms the order in a box that repeats every value and warns about prices
// outside the limits and quantities above the maximum, and sends it (kind 9; a batch sends one
// request per slice); the answer shows the contract number or the server's refusal, adds the code
// to the watch list and refreshes the host's funds line.
//
// Three hosts create one each (the side panel, the full-width trade screen and the trade pop-up),
// register it for answers, and set its tag before showing it. It stands on the trade form frame
// (docs/trade-forms.md): one busy flag, one order in flight, the confirmation's zero-delay send.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/GdInfo.h"
#include "Classes/Views/Popups/ETWltpview.h"
#include "Classes/Tools/CustomSlider.h"
#include "Classes/Trade/Form/OrderForm.h"
#include "Classes/Trade/Orders/OrderTables.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class RIvoduWTView : public OrderForm,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate,
                     public CustomSliderDelegate,
                     public CustomSpinDelegate,
                     public wltpDelegate {
public:
    static constexpr int kDoneTag = 300, kCancelTag = 301;
    static constexpr int kRiskQuestionTag = 118, kRiskQuestionTag2 = 119;
    static constexpr int32_t kCloseCode = 64;   // showCell: of the hosts
    enum Pick : int32_t { PickShareholder = 0, PickOrderType = 1 };
    static constexpr double kOrderTypePickerWidth = 500;
    static constexpr double kSpinWidth = 72;

    // initWithFram:leftBlank:theWidth:theTag:withStyle:withTitleflag:getdata:bgflag: (the style is
    // not read).
    static std::shared_ptr<RIvoduWTView> make(const cg::Rect& frame, double leftBlank, double width, int32_t tag,
                                              int32_t style, bool titleflag, std::weak_ptr<EGetData> hub, bool bgflag);
    RIvoduWTView(const cg::Rect& frame, double leftBlank, double width, bool titleflag);
    std::string className() const override { return "RIvoduWTView"; }

    // ---- the hosts ----
    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    // The code a host opens the form with (a position row, the quote screen).
    void setCode(const std::string& code) override;
    // Empties the quantity and, in the pop-up (wtType 1), asks the quote of a complete code.
    void reloadData1();
    // SetWtInfo:withzqdm:withzqmc:withxsflag:withprice:withwttype: (no host calls it).
    void SetWtInfo(int32_t tag, const std::string& code, const std::string& name, int32_t decimals, double price,
                   int32_t type);
    std::string GetTitle() const;
    int32_t GetBsFlag() const;
    int32_t GetBsFlag2() const { return GetBsFlag(); }

    // ---- the lookup chain ----
    void QueryGpInfo();
    void ReQueryGpInfo();
    void OnGpMaxBuySell() override;

    // ---- checks, confirmation and sending ----
    void doBuySell();
    // The order a confirmation stands for: every request value, taken when the box is shown.
    struct Order {
        std::string code, price;
        int32_t market = 0, flag = 0, wtfs = 0;
        bool bond = false, batch = false;
        std::shared_ptr<GdmxInfo> shareholder;
        // The quantity of each request as sent (one, or one per slice of a batch).
        std::vector<int32_t> quantities;
    };
    Order confirmedOrder() const;
    void doBuySell2(const Order& order);

    // ---- callbacks ----
    void OnSliderChange(CustomSlider& slider, float value) override;
    void OnSpinClicked(CustomSpin& spin, bool up) override;
    void OnWltpAction(bool confirm, int32_t riskflag) override;
    void willPresentAlertView(ui::AlertView& alert) override;

    // ---- table ----
    using TradeForm::didSelectRow;
    using TradeForm::numberOfRows;
    int numberOfRows(ui::TableView&, int) override { return int(m_rows.size()); }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    const std::vector<ordertable::Row>& rows() const { return m_rows; }
    // The caption a row shows now.
    std::string captionOf(ordertable::Row row) const;

    // ---- state the hosts set ----
    bool bsdmmflag = false;        // a preset price waits for the price field
    double wtPrice = 0;            // that price
    bool bpopsdmmflag = false;     // pop-up layout: an empty row before the buttons in mode 1
    bool bfullflag = false;        // no title text
    bool m_bfastsellflag = false;  // opened to sell from a position row: close after a success
    int32_t wtType = 0;            // 1: reloadData1 asks the quote

    // ---- what the form shows (read by tests and hosts) ----
    // (the rows every order form shows are OrderForm's)
    std::shared_ptr<ui::Label> gpnumdwLabel, dbsldwLabel, bjfsLabel, maxPriceLabel, minPriceLabel;
    std::shared_ptr<KBCustomTextField> dbsltext;
    std::shared_ptr<CustomSpin> dbslspin;
    std::shared_ptr<ETWltpview> m_pwltpview;

    // ---- the form's state ----
    int32_t m_setcode = 0;
    bool m_bolzq = false, m_bolhg = false, m_bzyck = false, m_bzyrk = false;
    int32_t m_ngzdw = 0;
    float fztjg = 0, fdtjg = 0;
    bool m_bpopupflag = false;   // a risk notice or question shows
    std::string m_strmessagetitle;
    int32_t m_nplcount = 0, m_nplsuc = 0, m_nplfail = 0;
    std::string m_strfail;

protected:
    void submit() override;
    int32_t returnCode() const override { return kCloseCode; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    ui::View* accountLabel() override { return gddmLabel.get(); }
    void openAccountPicker() override;
    void alertAnswered(int tag, int index) override;
    void fieldEnded(KBCustomTextField& field) override;
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldCleared(KBCustomTextField& field) override;
    bool fieldShown(const KBCustomTextField& field) const override;
    FieldCheck fieldCheck(const KBCustomTextField& field) const override;
    bool isBuy() const override { return tag() == 0 || tag() == 4 || tag() == 5; }
    bool isConfirmTag(int t) const override { return t == kConfirmTag || t == kRiskQuestionTag; }
    bool isResultTag(int t) const override { return t == kResultTag || t == kRiskQuestionTag2; }
    void refreshFigures() override;

private:
    void build(bool bgflag);
    // The name-and-funds query (51, or 142 for an exercise) for the code the form holds.
    void askNameAndFunds();
    void reload();
    void layoutHeight();
    ordertable::Security security() const;
    const ClientInfo* client() const;
    std::vector<std::shared_ptr<GdmxInfo>> shareholders() const;
    // The shareholder becomes the one the label and the request values show.
    void useShareholder(const std::shared_ptr<GdmxInfo>& gd);
    void showOrderType();
    bool codeIsComplete() const { return code().size() == 6; }
    void moveSliderSoon();
    void limitPrices(float close);
    void maximumShown();
    void answers();
    // The lookup answers, each applied only for the form's current code.
    void onSecurityInfo(const ParseRecv& a, bool ok);
    void onNameAndFunds(const ParseRecv& a);
    void onExerciseInfo(const ParseRecv& a);
    void onQuote(const ParseRecv& a);
    void onMaximum(const ParseRecv& a, int32_t kind);
    void onRiskAcknowledged(const ParseRecv& a);
    void onOrderAnswer(const ParseRecv& a);
    void showRiskNotice(const ParseRecv& a, int32_t level);
    void askRiskQuestion(const ParseRecv& a);
    void focusSoon(const std::shared_ptr<KBCustomTextField>& field);
    void orderDone(bool anySuccess, bool keepContent);
    // The code the answer of a lookup was asked for is still the form's.
    bool current(const std::string& asked) const { return asked == code(); }

    double m_left, m_width;
    bool m_btitleflag;
    std::vector<ordertable::Row> m_rows;
    ui::NavigationItem m_titleItem;
    std::shared_ptr<ui::NavigationBar> m_titleBar;
    std::shared_ptr<ui::Label> m_titleLabel;
    // The code each lookup was sent for (the answer of a code no longer on the form is stale).
    std::string m_askedInfo, m_askedName, m_askedQuote, m_askedMax;
    // The name-and-funds answer awaited refreshes the figures only (the funds, then the maximum):
    // the typed price stays and no notice shows again.
    bool m_figuresOnly = false;
    bool m_sentBatch = false;   // the order in flight is a batch (its answers are counted)
    std::string m_batchLost;    // a slice's answer was lost: the note its result box adds
};
