#pragma once
// The collateral transfer form of a credit account: moves securities from the ordinary account
// into the credit account (as collateral) or back out. The person chooses the direction, the
// credit shareholder code, the ordinary account linked to the credit account and its shareholder
// code (with its seat), the security (typed or picked from the holdings of the account it leaves)
// and the quantity, and confirms.
//
// The first appearance in a login loads the linked ordinary accounts (123) and the shareholder
// codes of each (124, one after the other), then the holdings of the account the securities leave
// (8150, or 8173 for broker 111). Two rules keep the accounts paired: the ordinary shareholder
// follows the credit shareholder's market when the account holds one code of it (rule P), and a
// holding picked or typed chooses the shareholder codes it is held under (rule H). Moving out asks
// the transferable maximum (8170); the confirmed transfer is kind 8172.
//
// Both trade hosts create one and show it for function 6707 (tag 8150). It stands on the trade form
// frame (docs/trade-forms.md). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/GdInfo.h"
#include "Classes/Tools/CustomSlider.h"
#include "Classes/Trade/Form/TradeForm.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class XyDbphz : public TradeForm,
                public ui::TableViewDataSource,
                public ui::TableViewDelegate,
                public CustomSliderDelegate,
                public CustomSpinDelegate {
public:
    static constexpr int32_t kMode = 8150;
    static constexpr int kDoneTag = 300, kCancelTag = 301, kMoreAccountTag = 300, kMoreHolderTag = 301;
    enum Pick : int32_t { PickDirection = 0, PickCredit = 1, PickAccount = 2, PickHolding = 3, PickHolder = 4 };
    enum class Row { Direction, Credit, Account, Holder, Code, Max, Quantity, Buttons };
    // One holding of the account the securities leave.
    struct Holding {
        std::string code, name, quantity, gddm;
    };

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:floatheight: (style and float height
    // are not read).
    static std::shared_ptr<XyDbphz> make(const cg::Rect& frame, double leftBlank, double width, bool titleflag,
                                         std::weak_ptr<EGetData> hub);
    XyDbphz(const cg::Rect& frame, double leftBlank, double width, bool titleflag);
    std::string className() const override { return "XyDbphz"; }

    // ---- the hosts ----
    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    // cleanscreen3: also forgets the ordinary account, its shareholder and the holdings.
    void cleanscreen3();
    void cleandata() override { m_xyglkhhmx.reset(); }
    void setCode(const std::string& code) override;

    // ---- queries and the transfer ----
    int16_t GetQueryIndex() const;
    void QueryGpInfo();
    void OnGpMaxBuySell();
    void doBuySell();
    // What the confirmation sends: every request value, taken when the box is shown.
    Pending confirmedTransfer() const;

    // ---- callbacks ----
    void OnSliderChange(CustomSlider& slider, float value) override;
    void OnSpinClicked(CustomSpin& spin, bool up) override;

    // ---- table ----
    using TradeForm::didSelectRow;
    using TradeForm::numberOfRows;
    int numberOfRows(ui::TableView&, int) override { return int(rows().size()); }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 43; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::vector<Row> rows() const;

    // ---- what the form shows ----
    std::shared_ptr<ui::Label> hzfxLabel, xygddmLabel, ptzhLabel, ptgddmlabel, ptxwLabel, gpnameLabel, maxbuysellLabel,
        gpnumdwLabel;
    std::shared_ptr<KBCustomTextField> gpcodeText, gpnumText;
    std::shared_ptr<CustomSpin> gpnumspin;
    std::shared_ptr<CustomSlider> maxslider;
    std::shared_ptr<ui::Button> ptcxButton, accountMore, holderMore, doneButton, cancelButton;
    std::shared_ptr<ui::TableView> myTableView;

    // ---- the form's state ----
    int32_t nhzfxindex = 0;
    std::shared_ptr<GdmxInfo> m_xygdmx, m_gdmx;
    std::shared_ptr<xyglkhmx> m_xyglkhhmx;
    int32_t nxygdIndex = 0, nxyzhindex = 0, ngdIndex = 0, ngpIndex = 0;
    std::vector<Holding> ptcxArray;
    int32_t ptcxFlag = -1;
    bool isptcxLoading = false, isptcxDone = false;
    int32_t m_setcode = -1, m_xsflag = 2, m_ngzdw = 0;
    bool m_bolzq = false, m_bolhg = false, m_bzyck = false, m_bzyrk = false;
    std::string lastzqdm, lastmaxzqdm;
    int32_t nlasthzfx = -1;
    bool m_bhasptzhflag = true;
    int32_t m_xyptgdcxindex = 0;

protected:
    void submit() override;
    int32_t returnCode() const override { return kMode; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    void fieldEnded(KBCustomTextField& field) override;
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldCleared(KBCustomTextField& field) override;
    AlertGrowth alertGrowth() const override;
    // A lost transfer answer asks the form's own maximum again too: the holdings moving in, the
    // broker's maximum moving out.
    void refreshAfterLostAnswer() override;

private:
    void build();
    void reload();
    void answers();
    const ClientInfo* client() const;
    ClientInfo* clientMut() const;
    int32_t broker() const;
    std::vector<std::shared_ptr<GdmxInfo>> creditHolders() const;
    std::vector<std::shared_ptr<xyglkhmx>> linked() const;
    std::string code() const { return gpcodeText->text(); }
    void useCredit(const std::shared_ptr<GdmxInfo>& gd);
    void useAccount(const std::shared_ptr<xyglkhmx>& account, int32_t index);
    void useHolder(const std::shared_ptr<GdmxInfo>& gd);
    void ruleP();
    void ruleH(const Holding& row);
    void takeHolding(size_t row);
    void dropSecurity();
    void queryHoldings();
    void queryCodes(int32_t index);
    void linkedLoaded();
    void chooseOrdinaryAfterReload();
    void showMaximum();
    void onLinked(const ParseRecv& a);
    void onCodes(const ParseRecv& a);
    void onHoldings(const ParseRecv& a);
    void onSecurityInfo(const ParseRecv& a, bool ok);
    void onName(const ParseRecv& a);
    void onMaximum(const ParseRecv& a);
    void onTransfer(const ParseRecv& a);
    void showMaximumAgain(const std::string& most);

    double m_left, m_width;
    bool m_btitleflag;
    std::string m_askedInfo, m_askedMax;
    // The maximum is asked again after a lost transfer answer: its answer keeps the entry.
    bool m_maximumAgain = false;
};
