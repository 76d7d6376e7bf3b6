#pragma once
// The older fund and product account-opening form, which the trade screen carries but no menu
// opens: eleven rows a table, every row refilled from the contact record whenever it is drawn, the
// ID type, dividend and payment rows (shown and checked; the request leaves their values empty, as
// the form in use does), no shareholder row and no mobile-number check. It stands on the form in
// use (RIvoduFundKHViewVESK) and sends the same request.

#include <memory>
#include <string>
#include <vector>

#include "Classes/Trade/Funds/RIvoduFundKHViewVESK.h"

class RIvoduFundKHView : public RIvoduFundKHViewVESK {
public:
    static constexpr int32_t kOlderRows = 11;
    enum OlderPick : int32_t { PickIdType = 1, PickDividend = 6, PickPayment = 7 };

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:
    static std::shared_ptr<RIvoduFundKHView> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                                  bool titleflag, std::weak_ptr<EGetData> hub);
    RIvoduFundKHView(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
        : RIvoduFundKHViewVESK(frame, leftBlank, width, titleflag) {}
    std::string className() const override { return "RIvoduFundKHView"; }

    void cleandata() override { m_pjjgsdm.reset(); }
    void donekhxyBtnClick(int kind) override;
    void cancelkhxyBtnClick(int kind) override;
    void OnActionOk(int32_t kind) override;
    void didSelectRow(ui::PickerView& picker, int row, int component) override;
    using RIvoduFundKHViewVESK::didSelectRow;
    int numberOfRows(ui::TableView&, int) override { return kOlderRows; }
    using RIvoduFundKHViewVESK::numberOfRows;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    std::shared_ptr<ui::Label> fhLabel, ffLabel;

protected:
    void submit() override;
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void reloadTables() override;
    void fillLeft() override;
    void fillRight() override;
    void openPickerFor(int32_t code) override;
    double shiftFor(const ui::TextField& field) const override;

private:
    std::shared_ptr<ui::Label> labelOf(int32_t code) const;
};
