#pragma once
// The fund and product account-opening form. Each opening shows the account-opening agreement;
// once it is accepted the client's contact record (kind 28) fills the two tables: the account data
// on the left (customer number, name, ID, company, optional shareholder code, statement method,
// sex, opening flag, existing account, vocation) and the contact data on the right. The client
// corrects them and submits; four choices are checked, a changed or unverified mobile number
// passes the shell's text-message check when the broker asks, and the request (kind 53) goes out
// without a confirmation. An accepted request refreshes and saves the mode's account list.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/GdInfo.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Trade/Form/TradeForm.h"
#include "Classes/Trade/Funds/AccountOpening.h"
#include "Classes/Trade/Funds/FundSettings.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class RIvoduFundKHViewVESK : public TradeForm,
                             public FundSettings,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 43, kTableWidth = 374;
    static constexpr int32_t kRows = 10;
    static constexpr int kVerifyWindow = 17;
    enum Pick : int32_t { PickSex = 0, PickCompany = 2, PickEducation = 3, PickVocation = 4, PickStatement = 5,
                          PickOpeningFlag = 8, PickShareholder = 10 };

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:
    static std::shared_ptr<RIvoduFundKHViewVESK> make(const cg::Rect& frame, double leftBlank, double width,
                                                      int32_t style, bool titleflag, std::weak_ptr<EGetData> hub);
    RIvoduFundKHViewVESK(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
        : TradeForm(frame), m_left(leftBlank), m_width(width), m_btitleflag(titleflag) {}
    std::string className() const override { return "RIvoduFundKHViewVESK"; }

    void applySetting(std::string_view name, int a, int b) override;
    void ResetJjgs(bool product);
    void onviewWillAppear(bool animated) override;
    void onviewDidAppear(bool animated) override;
    void cleanscreen() override {}
    void cleandata() override;
    void clearFocus() override;
    void readFile();
    void doJjkh1();
    void doJjkh2();
    void donekhxyBtnClick(int kind) override;
    void cancelkhxyBtnClick(int kind) override;
    void OnActionOk(int32_t kind) override;
    void didSelectRow(ui::PickerView& picker, int row, int component) override;

    // ---- the tables ----
    using TradeForm::numberOfRows;
    using TradeForm::didSelectRow;
    int numberOfRows(ui::TableView&, int) override { return kRows; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    bool blckh = false;
    std::shared_ptr<ui::TableView> myTableView, myTableView2;
    std::weak_ptr<JjgsInfo> m_pjjgsdm;
    std::weak_ptr<GdmxInfo> m_pgdmx;
    int32_t m_gstype = -1, m_lastgstype = -1, m_nsexindex = 0, m_nselrow = -1, m_nriskflag = 0;
    accountopening::Slots selectIndex{};
    std::string selectedName, strrawphone;
    bool m_bfirstflag = true, m_bfirstflag2 = true;
    std::shared_ptr<ui::Label> khhlable, nameLable, zjhmLable, jjgsLable, gddmLable, dzdbzLable, sexLable, khTypeLabel,
        vocationLable, eduLable, zjTypeLable;
    std::shared_ptr<KBCustomTextField> jjzhText, userEmailText, addressText, postalCodeText, mobilePhoneText,
        userPhoneText, workPhoneText, homePhoneText, faxText, salaryText;
    std::shared_ptr<ui::Button> doneButton, cancelButton;
    // The drop-down of each list row, by its tag (300 company ... 306 education).
    std::array<std::shared_ptr<ui::Button>, 7> dropDowns;

protected:
    void submit() override;
    int32_t returnCode() const override { return 53; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    bool shouldReturn(ui::TextField& field) override;
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    void didBeginEditing(ui::TextField& field) override;
    void didEndEditing(ui::TextField& field) override;
    AlertGrowth alertGrowth() const override;

    // The older form of the same family (RIvoduFundKHView) lays out and fills its own rows.
    void build();
    virtual void reloadTables();
    virtual void fillLeft();
    virtual void fillRight();
    virtual void openPickerFor(int32_t code);
    virtual double shiftFor(const ui::TextField& field) const;
    void showShareholder(bool fill);
    std::shared_ptr<JjInfo> modeContainer() const;
    ListRef<JjgsInfo> companies() const;
    const GdInfo* shareholders() const;
    void chooseFromList(int slot, const std::shared_ptr<ui::Label>& label);
    // The contact record the hub holds (empty without one).
    GridItems record() const;
    // The record's value of a list column chosen in the slot's list, its text on the label; the
    // label empty when the value is none of the list's (offset: see accountopening::index).
    void showChoice(const GridItems& record, int column, int slot, ui::Label& label, int32_t offset = 0);
    // The request with the two lists of the form's values, the indicator on.
    void sendRequest(const accountopening::Entries& entries, const std::vector<std::string>& choices);
    accountopening::Entries entries() const;
    std::shared_ptr<ui::Label> label() const;

    double m_left, m_width;
    bool m_btitleflag;
    double m_shift = 0;
};
