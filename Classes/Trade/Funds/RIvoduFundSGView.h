#pragma once
// The purchase and plan form. The trade screen keeps two: one buys fund units (kind 24), the other
// opens periodic investment plans of funds (82) or wealth products (83) and changes an existing
// plan (opened from the cancel list with the plan's values, SetXgInfo). A plan asks for the
// shell's plan agreement each time it is shown; its start and end dates go to the hub's shared
// date store, which the plan request reads, at every choice and again just before confirming.

#include <memory>
#include <string>
#include <vector>

#include "Classes/Trade/Funds/FundForm.h"
#include "Classes/Trade/Funds/FundTables.h"
#include "platform/foundation/Date.h"

class RIvoduFundSGView : public FundForm {
public:
    static constexpr double kPlanRowHeight = 38;
    static constexpr double kDatePickerSize = 296;
    enum Pick : int32_t { PickCode = 0, PickStart = 1, PickEnd = 2 };

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:
    static std::shared_ptr<RIvoduFundSGView> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                                  bool titleflag, std::weak_ptr<EGetData> hub);
    RIvoduFundSGView(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
        : FundForm(frame, leftBlank, width, titleflag) {}
    std::string className() const override { return "RIvoduFundSGView"; }

    void applySetting(std::string_view name, int a, int b) override;
    // ResetJjgs:withlcflag: — the fund plan and product plan modes (both NO: purchase).
    void ResetJjgs(bool fundPlan, bool productPlan);
    fundtable::SgMode mode() const;
    // SetXgInfo:jjmc:KSRQ:ZZRQ:DQRQ:SGJE:TJR:WTRQ:WTBH:LSH: — an existing plan to change.
    void SetXgInfo(const std::string& jjdm, const std::string& jjmc, const std::string& ksrq, const std::string& zzrq,
                   const std::string& dqrq, const std::string& sgje, const std::string& tjr, const std::string& wtrq,
                   const std::string& wtbh, const std::string& lsh);

    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    void reloadData1();
    void OnActionDateOk(int32_t kind, ns::Date date) override;
    void donekhxyBtnClick(int kind) override;
    void cancelkhxyBtnClick(int kind) override;
    void selmorejj() override;

    bool bjjzndt = false, blczndt = false, m_bxgzndt = false;
    std::string jjsgwtrq, jjsgwtbh, jjsglsh;
    ns::Date sDate, eDate;
    std::string currentstartdate, currentenddate;
    std::shared_ptr<ui::Label> maxMoneyLable, kslabel, jslabel, kqrqlabel;
    std::shared_ptr<KBCustomTextField> dqrqText, sgValueText, tjrValueText;
    std::shared_ptr<CustomSpin> sgValuespin;

protected:
    // A plan shows no funds; its reload would open the plan agreement again.
    void refreshFigures() override { if (!planMode()) reloadData1(); }
    std::vector<Row> fundRows() override;
    double rowHeight() const override;
    Step stepOf(CustomSpin& spin) override;
    bool productMode() const override { return blczndt; }
    void submit() override;
    // What the confirmation sends, taken when the box is shown.
    Pending confirmedOrder() const;
    int32_t returnCode() const override;
    std::vector<std::string> pickerRows(int32_t kind) const override;
    bool shouldBeginEditing(ui::TextField& field) override;
    bool fieldShown(const KBCustomTextField& field) const override;

private:
    void build() override;
    bool planMode() const { return bjjzndt || blczndt; }
    void applyMode();
    void showDates();
    void saveDates();
    void openDatePicker(int32_t tag);
    void showThirdRow(const JjdmInfo* row);
};
