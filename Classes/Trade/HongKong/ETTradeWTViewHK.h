#pragma once
// The Hong Kong order form: orders of Hong Kong shares, B shares, the northbound connect (Shanghai
// shares through Hong Kong) and the southbound connect (Hong Kong shares through a mainland
// account, with its odd-lot sell). The host picks the mode by the function it opens (HkTables
// kModes) and sets its flags; one table of labelled rows follows the mode.
//
// A complete code fills the form through a chain of trade requests, each answer starting the next
// and each applied only for the code it was asked for: security information (62: name, lot size,
// market), funds (51; 125 B share, 200 or 201 southbound with the price-step table and the rate,
// 206 northbound), the quote (4) and the largest quantity (5 buying, the positions 6 or 203
// selling). The price stepper walks the Hong Kong spread table (the southbound table, ±0.01 for B
// shares and northbound), the quantity stepper and the slider go by whole lots. The confirm button
// checks the entries, confirms in a box that repeats them (with the broker's margin notice for a
// margin account), asks the trade password when the account confirms Hong Kong orders with it,
// warns a margin account when the order would draw on its margin, and sends one order (9; 199
// southbound, 202 odd-lot). Main thread only; it stands on the trade form frame
// (docs/trade-forms.md).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/GdInfo.h"
#include "Classes/Tools/CustomSlider.h"
#include "Classes/Trade/Form/OrderForm.h"
#include "Classes/Trade/Funds/FundSettings.h"
#include "Classes/Trade/HongKong/HkRules.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Switch.h"

class ETTradeWTViewHK : public OrderForm,
                        public FundSettings,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public CustomSliderDelegate,
                        public CustomSpinDelegate {
public:
    static constexpr int kDoneTag = 300, kCancelTag = 301;
    static constexpr int kOrderResultTag = 13, kMarginTag = 21;
    static constexpr int32_t kCloseCode = 64;   // showCell: of the hosts
    static constexpr double kRowHeight = 38, kCalendarRowHeight = 160, kButtonWidth = 96;
    enum Pick : int32_t { PickAccount = 0, PickOrderType = 1, PickAttribute = 2 };
    enum class Row { Account, Code, OrderType, Price, Funds, Max, Lot, Quantity, Limits, AAStock, Empty, Buttons, Calendar };
    static constexpr int kAAStockSwitchTag = 101;
    // The default code of the external quote page.
    static constexpr const char* kAAStockDefaultCode = "00001";

    // initWithFram:leftBlank:theWidth:theTag:withStyle:withTitleflag:shortflag:bgflag:.
    static std::shared_ptr<ETTradeWTViewHK> make(const cg::Rect& frame, double leftBlank, double width, int32_t tag,
                                                 bool titleflag, bool shortflag, bool bgflag, std::weak_ptr<EGetData> hub);
    ETTradeWTViewHK(const cg::Rect& frame, double leftBlank, double width, bool titleflag, bool shortflag);
    std::string className() const override { return "ETTradeWTViewHK"; }

    // ---- the hosts ----
    // The mode setters by name (setM_bbgflag:, setM_bggtflag:, setBsdmmflag: ...).
    void applySetting(std::string_view name, int a, int b) override;
    // The mode of a menu function (the flags it names set, the others cleared) and its side.
    void setMode(int32_t funcId);
    // setTag: stores the side and rebuilds the rows.
    void setSide(int32_t side);
    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    void setCode(const std::string& code) override;
    // The pop-up's reload: empties the quantity and, with wtType 1, asks the quote of a complete code.
    void reloadData1();
    // The length of a complete code: 6 for B shares and northbound, 5 otherwise.
    size_t zqdmlen() const { return m_bbgflag || m_bhgtflag ? 6 : 5; }
    std::string GetTitle() const;

    // ---- the lookup chain ----
    void QueryGpInfo();
    void OnGpMaxBuySell() override;

    // ---- checks, confirmation and sending ----
    void doBuySell();
    // The order a confirmation stands for: every request value, taken when the box is shown.
    struct Order {
        std::string code, price;
        int16_t kind = 9;
        int32_t quantity = 0, flag = 0, typeCode = 0, market = 2;
        // The watch list's market of the code (-1: the code search found none).
        int32_t watchMarket = -1;
        bool gfd = false, margin = false;
        double amount = 0;
        std::shared_ptr<GdmxInfo> account;
    };
    Order confirmedOrder() const;
    // The confirmed order: the trade password, the margin box, the request.
    void doBuySell2(const Order& order);
    void marginStep(const Order& order);
    void doBuySell3(const Order& order);

    // Closes the external Hong Kong quote page (the shell's RemoveAAStock2).
    void RemoveAAStock();
    // The cancel button: the external quote page closes before the form goes back.
    void cancelButtonClick();
    // The switch of the external quote page changed: on opens it for the code, off closes it.
    void onAAStockSwitch();

    // ---- callbacks ----
    void OnSliderChange(CustomSlider& slider, float value) override;
    void OnSpinClicked(CustomSpin& spin, bool up) override;
    // A tap on the trade attribute: its picker.
    void OnCjsxSel();

    // ---- table ----
    using TradeForm::didSelectRow;
    using TradeForm::numberOfRows;
    int numberOfRows(ui::TableView&, int) override { return int(m_rows.size()); }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    const std::vector<Row>& rows() const { return m_rows; }
    std::string captionOf(Row row) const;

    // ---- modes the hosts set ----
    bool m_bbgflag = false, m_bhgtflag = false, m_bggtflag = false, m_bggtsgflag = false;
    bool bfullflag = false, bsdmmflag = false, bpopsdmmflag = false;
    // The form may open the external Hong Kong quote page (the full-screen and pop-over hosts
    // clear it, and so does the southbound mode).
    bool baastockflag = true;
    int32_t wtType = 0;
    bool m_bfastsellflag = false;

    // ---- what the form shows ----
    // (the rows every order form shows are OrderForm's)
    std::shared_ptr<ui::Label> maxbuysellLabel1, kyzjLabel1, unitNumLabel, gpunitLabel, ckhlLabel, bjfsLabel, hgtcjsxLabel,
        maxPriceLabel, minPriceLabel, gpnumdwLabel, ggtjyrq;
    std::shared_ptr<ui::Button> hgtcjsxButton;
    // The external quote page's switch (on at start).
    std::shared_ptr<ui::Switch> aastockswitch;

    // ---- the form's state ----
    int32_t m_setcode = 2;
    int64_t nUnitNums = 0;
    hkrules::OrderTypes m_types;
    int32_t m_nhgtcjsxindex = 0;
    bool m_bolzq = false;
    int32_t m_ngzdw = 0;   // 1: the order carries ten times the quantity typed
    float fztjg = 0, fdtjg = 0;
    std::vector<hkrules::StepRow> m_steps;

protected:
    void submit() override;
    int32_t returnCode() const override { return kCloseCode; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    ui::View* accountLabel() override { return m_bggtflag ? gddmLabel.get() : nullptr; }
    void openAccountPicker() override;
    void alertAnswered(int tag, int index) override;
    void fieldEnded(KBCustomTextField& field) override;
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldCleared(KBCustomTextField& field) override;
    bool fieldShown(const KBCustomTextField& field) const override;
    FieldCheck fieldCheck(const KBCustomTextField& field) const override;
    bool isBuy() const override { return tag() == 0; }
    bool isResultTag(int t) const override { return t == kResultTag || t == kOrderResultTag; }
    bool isConfirmTag(int t) const override { return t == kConfirmTag || t == kMarginTag; }

private:
    void build(bool bgflag);
    void reload();
    void layoutHeight();
    hkrules::Mode mode() const { return {m_bbgflag, m_bhgtflag, m_bggtflag, m_bggtsgflag}; }
    // Hong Kong shares outside the B-share and connect modes.
    bool plainHongKong() const { return !m_bbgflag && !m_bhgtflag && !m_bggtflag; }
    bool buying() const { return tag() == 0; }
    // A margin account buying outside the connect modes: the maxima and funds carry the margin.
    bool marginBuy() const;
    std::vector<std::shared_ptr<GdmxInfo>> southboundAccounts() const;
    void useAccount(const std::shared_ptr<GdmxInfo>& gd);
    void showOrderType();
    bool codeIsComplete() const { return code().size() == zqdmlen(); }
    void dropSecurity() override;
    void followSlider();
    void showMaximum(const std::string& most);
    void showFunds(const std::string& funds);
    void limitPrices(float close);
    void showStep();
    void answers();
    void onSecurityInfo(const ParseRecv& a, bool ok);
    void onFunds(const ParseRecv& a);
    void onQuote(const ParseRecv& a);
    void onMaximum(const ParseRecv& a, int32_t kind);
    void onOrderAnswer(const ParseRecv& a);
    void later(double seconds, const char* name, void (ETTradeWTViewHK::*step)());
    bool current(const std::string& asked) const { return asked == code(); }

    double m_left, m_width;
    bool m_btitleflag, m_shortflag;
    std::vector<Row> m_rows;
    std::string m_title;
    std::string m_askedInfo, m_askedFunds, m_askedQuote, m_askedMax;
    // The information answer gave the best price of the form's side.
    bool m_sidePriced = false;
    // The trade password was given for the order now confirmed.
};
