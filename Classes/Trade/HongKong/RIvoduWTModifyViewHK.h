#pragma once
// The Hong Kong order modify form: changes the price and the quantity of one open order. The cancel
// list hands its host the order row (number, code, name, buy-sell flag, business name, price,
// quantity, filled, order method code and text); the host shows this form with it. The form asks
// the security's lot size (62), checks the new price and quantity, confirms, sends the modify (40)
// and, after the success box, lets the host refresh its cancel list and close the form. One modify
// at a time (the frame's busy flag); a confirmation that needs the trade password asks the shell's
// pop-up first. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Tools/CustomSlider.h"
#include "Classes/Trade/Form/TradeForm.h"
#include "Classes/Trade/Queries/RIvoduWTCancelView.h"
#include "platform/uikit/Label.h"

class RIvoduWTModifyViewHK : public TradeForm,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public CustomSpinDelegate {
public:
    static constexpr int kDoneTag = 300, kCancelTag = 301;
    static constexpr int kPriceSpinTag = 161, kQuantitySpinTag = 162;
    static constexpr int kModifiedTag = 2, kFailedTag = 3;
    static constexpr int32_t kCloseCode = 40;   // showCell: of the hosts
    static constexpr double kRowHeight = 32, kButtonRowHeight = 38;
    static constexpr int kRows = 10;
    // The order row's positions.
    enum Position : size_t { Number, Code, Name, BsFlag, Business, Price, Quantity, Filled, Method, MethodText, kPositions };

    // initWithFram:leftBlank:theWidth:theTag:withStyle:withTitleflag: (the tag is 0, the style unread).
    static std::shared_ptr<RIvoduWTModifyViewHK> make(const cg::Rect& frame, double leftBlank, double width, bool titleflag,
                                                      std::weak_ptr<EGetData> hub);
    RIvoduWTModifyViewHK(const cg::Rect& frame, double leftBlank, double width, bool titleflag);
    std::string className() const override { return "RIvoduWTModifyViewHK"; }

    // The host's row (a copy; short rows are padded with empty texts).
    void setSelectedgpInfo(std::vector<std::string> row);
    const std::vector<std::string>& selectedgpInfo() const { return m_row; }
    void onviewWillAppear(bool animated) override;
    void clearFocus() override;
    void doChange();
    void OnSpinClicked(CustomSpin& spin, bool up) override;

    // ---- table ----
    using TradeForm::didSelectRow;
    using TradeForm::numberOfRows;
    int numberOfRows(ui::TableView&, int) override { return kRows; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    std::weak_ptr<RIvoduModifyDelegate> etModifyDelegate;
    int64_t nUnitNums = 0;
    std::shared_ptr<ui::Label> wtIndexLabel, gpcodeLabel, gpnameLabel, bsfxLabel, wtPriceLabel, wtNumberLabel, bjfsLabel,
        unitNumLabel;
    std::shared_ptr<KBCustomTextField> gppriceText, gpnumText;
    std::shared_ptr<CustomSpin> gppricespin, gpnumspin;
    std::shared_ptr<ui::Button> doneButton, cancelButton;
    std::shared_ptr<ui::TableView> myTableView;

protected:
    void submit() override { doChange(); }
    int32_t returnCode() const override { return kCloseCode; }
    void alertAnswered(int tag, int index) override;
    bool isResultTag(int t) const override { return t == kModifiedTag || t == kFailedTag; }
    FieldCheck fieldCheck(const KBCustomTextField& field) const override;

private:
    void build(bool titleflag);
    void showRow();
    const std::string& at(Position p) const { return m_row[p]; }
    void refuse(std::string_view message, const std::shared_ptr<KBCustomTextField>& focus);

    double m_left, m_width;
    std::vector<std::string> m_row = std::vector<std::string>(kPositions);
    bool m_hasRow = false;
    bool m_bfirstflag = true;
    // The trade password was given for the modify now confirmed.
    // The modify the box confirmed: the trade password first when `askFirst` and the account asks it.
    void sendModify(const TradeSenders::Modify& m, bool askFirst);
};
