#pragma once
// The Hong Kong IPO application form: applying for the shares of a new issue, or changing an
// application made. The offer (request kind 129) gives the name, the links, the available funds,
// the quantities one may apply for with their amounts, the fees of cash and financed subscription
// and the financing tiers; the person picks a quantity and the way of paying, sees the amount
// payable, accepts the payment reminder and the confirmation, and the application (130, a change
// 131) goes out. A new application first shows the broker's risk disclosure; an account that
// confirms Hong Kong orders with its trade password gives it before anything leaves.
//
// Only the full-width trade screen hosts it, opened from the query list of offers or of the
// applications made. It stands on the trade form frame (docs/trade-forms.md): one application at a
// time, whichever box confirmed it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Trade/Form/TradeForm.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextView.h"

class RIvoduHkIpo : public TradeForm, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 43, kWarningHeight = 130, kTableWidth = 374;
    static constexpr int kLeftRows = 11;
    static constexpr int kSubmitTag = 300, kResetTag = 301, kCancelTag = 302;
    static constexpr int kReminderTag = 114, kRefusedTag = 113;
    static constexpr int32_t kNewCode = 37, kChangeCode = 38;   // showCell: of the host
    static constexpr int kDisclosure = 7, kPassword = 12;        // the shell's pop-up types
    enum Pick : int32_t { PickQuantity = 0, PickMethod = 1, PickRates = 2 };
    static constexpr const char* kCash = "现金申购";
    static constexpr const char* kFinancing = "融资申购";

    // initWithFram:leftBlank:theWidth:withStyle:
    static std::shared_ptr<RIvoduHkIpo> make(const cg::Rect& frame, double leftBlank, double width,
                                             std::weak_ptr<EGetData> hub);
    RIvoduHkIpo(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "RIvoduHkIpo"; }

    // ---- the host ----
    void SetZqdm(const std::string& code);
    void SetModiInfo(const std::string& code, const std::string& wtbh);
    void onviewWillAppear(bool animated) override;
    void onviewDidAppear(bool animated) override;
    void cleanscreen() override;
    void cleandata() override;
    // The risk disclosure's answers (type 7) and the trade password's OK (type 12).
    void donekhxyBtnClick(int kind) override;
    void cancelkhxyBtnClick(int kind) override;

    bool m_bmodiflag = false;
    int32_t m_nsgsl = 0;
    std::string m_wtbh, m_strjgrq;
    int32_t m_nsgslindex = 0, m_nsgfsindex = 0;
    float frzbl = 90;
    std::vector<std::string> sgfearr, jezsarr, rzllarr, lxjearr, sqfyarr, sbsxarr;

    // ---- what the form shows (read by tests) ----
    std::shared_ptr<ui::Label> zqdmLable, zqmcLabel, gsljLabel, sqzsLabel, jezsLabel, sgfsLabel, rzzsLabel, rzblLabel,
        sqfyLabel, yjkxLabel, sbsxlabel, kyzjLabel, zdgsLabel, yxbsLabel, zgzcLabel;
    std::shared_ptr<ui::Button> sgslbut, sgfsbut, rzllbut;
    std::shared_ptr<ui::TableView> sqtable, rztable;
    std::string title() const { return m_titleItem.title; }
    void doneButtonClickIpo();
    void resetButtonClick();

    // ---- tables ----
    using TradeForm::numberOfRows;
    using TradeForm::didSelectRow;
    int numberOfRows(ui::TableView& table, int) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

protected:
    // What the confirmation sends, taken when the box is shown (the trade password first).
    Pending confirmedApplication() const;
    int32_t returnCode() const override { return m_bmodiflag ? kChangeCode : kNewCode; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    void alertAnswered(int tag, int index) override;
    bool isConfirmTag(int tag) const override { return tag == kConfirmTag || tag == kReminderTag; }
    bool isResultTag(int tag) const override { return tag == kResultTag || tag == kRefusedTag; }
    bool isBuy() const override { return true; }

    // A lost answer may have left the application standing: its money is asked again too.
    void refreshAfterLostAnswer() override;

private:
    void build();
    void queryOffer();
    // The offer asked again for its available funds alone, after a lost answer: the application
    // typed stays, and the money shown is the account's as it now stands.
    void askFundsAgain(const std::string& code);
    // The offer asked again whole, behind a taken application's box: the form shows the offer as
    // when it opened, with the money the application left and none of the choices made.
    void askOfferAgain(const std::string& code);
    void offer(const ParseRecv& answer);
    void showMethod(bool withLimit);
    void showPayable();
    void openQuantities();
    void openMethods();
    void openRates();
    void showConfirmation();
    void closeForm();

    double m_left, m_width;
    ui::NavigationItem m_titleItem;
    std::shared_ptr<ui::NavigationBar> m_titleBar;
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::TextView> warnlabel;
    // What the next offer answer is read for: the offer opened (a refusal is said), its funds
    // alone, or the whole offer again behind an answer's box (a refusal leaves the form empty).
    enum class OfferRead { Opened, FundsOnly, Again };
    OfferRead m_offerRead = OfferRead::Opened;
};
