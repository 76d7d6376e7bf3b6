#pragma once
// The ETF subscription and redemption form of the full-width trade screen ("ETF申购" / "ETF赎回"):
// the operation, the shareholder account and the six-digit ETF code; the code is looked up (the
// security, kind 62, then the ETF itself, kind 109, with the operation) for its name and the
// available funds; the quantity in units is confirmed (red for a subscription, green for a
// redemption) and sent once (kind 108).

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Model/GdInfo.h"
#include "Classes/Tools/CustomSlider.h"
#include "Classes/Trade/Secondary/RowForm.h"
#include "platform/uikit/SegmentedControl.h"

class EGetData;

class ETETFWTView : public RowForm, public CustomSpinDelegate {
public:
    static constexpr int32_t kInfoKind = 62, kEtfKind = 109, kOrderKind = 108;
    static constexpr int32_t kCloseCode = 108;
    static constexpr int kSegmentTag = 11;
    static constexpr int64_t kStep = 100;

    // initWithFrame:leftBlank:theWidth:theTag:withStyle:withTitleflag:withWttag:
    static std::shared_ptr<ETETFWTView> make(const cg::Rect& frame, double leftBlank, double width, int32_t tag,
                                             int32_t style, bool titleflag, int32_t wttag, std::weak_ptr<EGetData> hub);
    ETETFWTView(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "ETETFWTView"; }

    // onViewWillAppear: — the first shareholder account is chosen again.
    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    void segmentAction();
    void QueryGpInfo();
    void endGpEditing();
    void OnSpinClicked(CustomSpin& spin, bool up) override;
    bool shouldReturn(ui::TextField& field) override;

    // The check failures of a submission, in order; empty when it may be confirmed.
    static std::string refusal(const std::string& code, const std::string& quantity, bool hasShareholder);

    int16_t nSelectedStyle = 0;   // 0 subscription, 1 redemption
    std::shared_ptr<ui::SegmentedControl> ETFStyleSeg;
    std::shared_ptr<GdmxInfo> m_gdmx;
    int32_t ngdIndex = 0;
    int16_t m_setcode = -1;
    std::shared_ptr<ui::Label> gddmLabel, ETFNameLabel, KYZJLabel, KYZJUnitLabel, sgsxLabel, sgsxUnitLabel, sgfeUnitLabel;
    std::shared_ptr<ui::Button> allBtn;
    std::shared_ptr<KBCustomTextField> ETFCodeTextField, sgfeTextFiled;
    std::shared_ptr<CustomSpin> sgfeSpin;

protected:
    std::vector<Row> formRows() override;
    void submit() override;
    // What the confirmation sends, taken when the box is shown.
    Pending confirmedSend() const;
    int32_t returnCode() const override { return kCloseCode; }
    bool isBuy() const override { return nSelectedStyle == 0; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    FieldCheck fieldCheck(const KBCustomTextField& field) const override;
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldCleared(KBCustomTextField& field) override;
    void fieldEnded(KBCustomTextField& field) override;

private:
    void build(bool titleflag);
    void emptyAnswers();
    // The security's answer is in: its account, then the ETF query for the operation.
    void lookedUp();
    void useShareholder(const std::shared_ptr<GdmxInfo>& gd);
    std::string operationName() const { return nSelectedStyle == 0 ? "ETF申购" : "ETF赎回"; }
};
