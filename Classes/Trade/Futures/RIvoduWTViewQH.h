#pragma once
// The futures order form: a contract chosen in a three-column picker (exchange, variety, contract)
// or typed, buy or sell, open, close or close today, a limit or market order, price and quantity,
// the available funds and the maximum quantities of all six direction and open/close choices, and
// the order. For broker 104 a first row shows the trading code, with a picker of its own.
//
// A typed six-character code (0.1 second after its sixth character), a contract picked, or the
// form shown with a code asks the contract's information (kind 51: prices, funds, the six maxima);
// ending the price asks the maxima again (kind 5) for that price. The confirm button checks the
// entries in order (the price on the contract's price grid, the quantity within the maximum
// shown), confirms, and sends the order (kind 9); an accepted order re-queries the contract and
// asks the host, a second later, to refresh its funds line and positions.
//
// The side panel, the full-width trade screen and the trade pop-up each create one. It stands on
// the trade form frame (docs/trade-forms.md): one busy flag, one order in flight, the
// confirmation's zero-delay send. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/FuturesInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Tools/CustomSlider.h"
#include "Classes/Trade/Form/OrderForm.h"
#include "Classes/Trade/Funds/FundSettings.h"
#include "Classes/Trade/Futures/FuturesTables.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/TableView.h"

class RIvoduWTViewQH : public OrderForm,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate,
                       public CustomSpinDelegate,
                       public FundSettings {
public:
    static constexpr int kDoneTag = 300, kCancelTag = 301;
    static constexpr int kCodeTag = 10, kDirectionTag = 11, kOpenCloseTag = 12, kPriceTypeTag = 13;
    static constexpr int32_t kCloseCode = 64;   // showCell: of the hosts
    static constexpr double kRowHeight = 34;
    enum Pick : int32_t { PickTradingCode = 0, PickContract = 2 };

    // initWithFram:leftBlank:theWidth:theTag:withStyle:withTitleflag:bgflag: (the tag argument and
    // the style are not read: the form starts to buy, open, at a limit).
    static std::shared_ptr<RIvoduWTViewQH> make(const cg::Rect& frame, double leftBlank, double width, bool titleflag,
                                                std::weak_ptr<EGetData> hub, bool bgflag);
    RIvoduWTViewQH(const cg::Rect& frame, double leftBlank, double width, bool titleflag);
    std::string className() const override { return "RIvoduWTViewQH"; }

    // ---- the hosts ----
    void onviewWillAppear(bool animated) override;
    // Empties code, name, price, quantity, maxima and funds; the choices and the trading code stay.
    void cleanscreen() override;
    // The same, keeping code and name.
    void cleanscreenEx();
    void setCode(const std::string& code) override { gpcodeText->setText(code); }
    // setTag: — a new value reloads the table.
    void setFormTag(int32_t tag);
    // The direction (0 buy, 1 sell), from the form's own control, the pop-up's side or a host. A
    // quantity typed for the other direction is emptied: kept, the next digits would be appended
    // to it and the order sent the other way.
    void setNmmfsSelected(uint32_t v);
    void setNtradeTypeSelected(uint32_t v) { ntradeTypeSelected = v; }
    // Closing a position from the holdings list: the quantity and the trading code it is held
    // under are the host's, and the first answer keeps them.
    void presetPosition(int32_t quantity, const std::string& tradingCode);
    void applySetting(std::string_view name, int a, int b) override;
    // Empties the quantity and, in the pop-up (wtType 1), asks the quote of a 5- or 6-character code.
    void reloadData1();

    // ---- queries and the order ----
    void QueryGpInfo();
    void OnGpMaxBuySell() override;
    void OnGpMaxBuySellWithGddmChange();
    int64_t GetVolFromMMFlag(uint32_t direction, uint32_t openClose) const;
    void doBuySell();
    // What the confirmation sends: every request value, taken when the box is shown.
    Pending confirmedOrder() const;
    void refreshAfterWTJY();

    // ---- the pickers ----
    void showSetView();
    int32_t getScIndexFromJC(const std::string& code) const;
    int32_t getScmxIndexFromJC(const std::string& variety) const;
    // The trading code of a contract (its account type's first code), shown with its name; nothing
    // when the account holds none of that type.
    std::optional<std::string> QueryGddmWithGpcode(const std::string& code);
    void QueryGddmWithGpcodeEx(const std::string& code);

    // ---- callbacks ----
    void segmentAction(int viewTag);
    void OnSpinClicked(CustomSpin& spin, bool up) override;
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    void didBeginEditing(ui::TextField& field) override;
    bool shouldReturn(ui::TextField& field) override;

    // ---- table ----
    int numberOfRows(ui::TableView&, int) override { return int(futurestable::rows(broker()).size()); }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    // ---- picker data source and delegate ----
    int numberOfComponents(ui::PickerView&) override { return pickindex == PickContract ? 3 : 1; }
    int numberOfRows(ui::PickerView&, int component) override;
    std::string titleForRow(ui::PickerView&, int row, int component) override;
    std::optional<double> widthForComponent(ui::PickerView&, int component) override;
    void didSelectRow(ui::PickerView&, int row, int component) override;
    void OnActionOk(int32_t kind) override;
    bool respondsToOnActionCancel() const override { return true; }
    void OnActionCancel(int32_t) override { clearFocus(); }

    // ---- state the hosts set ----
    uint32_t nmmfsSelected = 0;       // 0 buy, 1 sell
    uint32_t ntradeTypeSelected = 0;  // 0 open, 1 close, 2 close today
    bool bsdmmflag = false;           // the host fixed the direction
    bool showSellFlag = false;        // opened to close a position: quantity and trading code preset
    int32_t wtType = 0;               // 1 in the quick-trade pop-over

    // ---- what the form shows (read by tests and hosts) ----
    // (the rows every order form shows are OrderForm's)
    std::shared_ptr<ui::Label> titleKMR, titleKMC, maxbuysellLabel1;
    std::shared_ptr<ui::SegmentedControl> mmfsSeg, tradeTypeSeg, bjfsSeg;

    // ---- the form's state ----
    uint32_t nbjfs = 0;               // 0 limit, 1 market
    std::map<int32_t, int64_t> maxPriceDic;   // answer field -> maximum quantity
    std::string strbuyPrice, strsellPrice, strnowPrice;
    // The contract picker: exchange (nselectindex), variety and contract rows; trading-code row.
    int32_t nselectindex1 = 0, nselectindex2 = 0, nselectindex3 = 0;
    std::vector<std::shared_ptr<Scxxmx>> m_scmxArray;
    std::vector<std::string> m_kyhyArray;

protected:
    void submit() override { doBuySell(); }
    int32_t returnCode() const override { return kCloseCode; }
    void fieldEnded(KBCustomTextField& field) override;
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldCleared(KBCustomTextField& field) override;
    FieldCheck fieldCheck(const KBCustomTextField& field) const override;
    bool isBuy() const override { return nmmfsSelected == 0; }
    bool futuresSystem() const override { return true; }
    // The funds (with the contract's information, the typed price and quantity kept), then the
    // maxima.
    void refreshFigures() override;
    AlertGrowth alertGrowth() const override {
        AlertGrowth g;
        g.confirmHeightMz = g.confirmHeight;   // 30 points higher whatever the account's settings
        return g;
    }

private:
    void build(bool bgflag);
    void reload();
    int16_t broker() const;
    const ClientInfo* client() const;
    std::shared_ptr<Qhxxmx> contract(const std::string& code) const;
    std::vector<std::string> contractTexts() const;
    std::vector<std::shared_ptr<GdmxInfo>> tradingCodes() const;
    void useTradingCode(const std::shared_ptr<GdmxInfo>& gd, bool describe);
    int32_t decimals() const;
    // Empties what a new code replaces and forgets the last queries.
    void dropContract();
    void showTitle(std::string_view title);
    void showPriceType();
    void showMaxima();
    void loadVarieties();
    // The contracts of the chosen variety into m_kyhyArray ("无可交易合约" for none).
    void loadContracts();
    void followTypedCode(const std::string& typed);
    void openTradingCodePicker();
    void readAnswers();
    void onContractInfo(const ParseRecv& a, bool succeeded);
    void onQuote(const ParseRecv& a);
    void onMaxima(const ParseRecv& a);
    void onOrderAnswer(const ParseRecv& a);
    void storeMaxima(const ParseRecv& a);
    void fillPrices(const ParseRecv& a);
    // The contract's information; `figuresOnly`: its answer sets the funds alone.
    void sendInfoQuery(bool figuresOnly = false);
    // The code is complete and the price worth asking about (else both maxima show "0").
    bool maximaAskable();
    void sendMaximaQuery();
    // The futures form's check alerts carry no tag.
    int checkAlertTag() const override { return 0; }
    void after(double seconds, const char* name, void (RIvoduWTViewQH::*step)());

    double m_left, m_width;
    bool m_btitleflag;
    bool m_bfirstviewflag = true;
    // Every row of the table has been built once.
    bool m_tableBuilt = false;
    bool m_figuresOnly = false;
    std::shared_ptr<ui::Label> m_titleLabel;
};
