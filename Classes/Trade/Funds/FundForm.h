#pragma once
// What the fund and wealth-product forms share, on the trade form frame (docs/trade-forms.md): one
// table of captioned rows and the button row, the value labels, the code, amount and referrer
// fields with the amount's stepper, the mode settings the host sends by name, the funds query's
// answer, the broker's accepted and refused wording, and the confirmation box's size (165 points
// wider, 200 in product mode). A form lists its rows (`fundRows`) and says what it does
// differently; docs/trade-funds.md walks through the family.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/JjInfo.h"
#include "Classes/Tools/CustomSlider.h"
#include "Classes/Trade/Funds/FundCodeCompletion.h"
#include "Classes/Trade/Funds/FundSettings.h"
#include "Classes/Trade/Form/TradeForm.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"

class ClientInfo;
class Tradeccf;

class FundForm : public TradeForm,
                 public FundSettings,
                 public ui::TableViewDataSource,
                 public ui::TableViewDelegate,
                 public CustomSpinDelegate {
public:
    static constexpr double kRowHeight = 43;
    static constexpr int kDoneTag = 300, kCancelTag = 301;
    static constexpr double kButtonWidth = 96, kButtonHeight = 39, kSpinWidth = 75, kDropWidth = 43, kDropHeight = 32;
    static constexpr int16_t kFundsKind = 50;

    FundForm(const cg::Rect& frame, double leftBlank, double width, bool titleflag);

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag: of every fund form.
    template <class Form>
    static std::shared_ptr<Form> create(const cg::Rect& frame, double leftBlank, double width, bool titleflag,
                                        std::weak_ptr<EGetData> hub) {
        auto form = std::make_shared<Form>(frame, leftBlank, width, titleflag);
        form->setEGetData(std::move(hub));
        static_cast<FundForm&>(*form).build();
        return form;
    }

    void applySetting(std::string_view name, int a, int b) override { (void)name, (void)a, (void)b; }
    // Typed text a request may carry: the request's own separators ("&", "="), line ends and NUL
    // would add or change its fields, so fields refuse them as they are typed.
    static bool requestSafe(std::string_view typed);

    // ---- the table ----
    using TradeForm::numberOfRows;
    using TradeForm::didSelectRow;
    int numberOfRows(ui::TableView&, int) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return rowHeight(); }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    // The stepper beside the amount field.
    void OnSpinClicked(CustomSpin& spin, bool up) override;
    // The code picker of the forms that choose from the reference lists (m_code): it opens on the
    // chosen row, a turn of the wheel picks, OK takes the picked row or the first.
    virtual void selmorejj();
    void didSelectRow(ui::PickerView& picker, int row, int component) override;
    void OnActionOk(int32_t kind) override;

    std::shared_ptr<KBCustomTextField> jjdmText;
    std::shared_ptr<ui::Label> jjnameLable, jjpriceLable;

    std::shared_ptr<ui::TableView> myTableView;
    std::string title() const { return m_title; }
    // Shown: the rows are laid out again (the host's flags, such as the button row, are set by now).
    void onviewWillAppear(bool animated) override;

protected:
    // One row: its caption, its controls (placed by their own frames) and what a tap on it does.
    struct Row {
        std::string caption;
        std::vector<std::shared_ptr<ui::View>> controls;
        std::function<void()> tapped;
    };
    virtual std::vector<Row> fundRows() = 0;
    virtual double rowHeight() const { return kRowHeight; }
    // The stepper's step (whole units), places and field; nothing for a press to ignore.
    struct Step {
        KBCustomTextField* field = nullptr;
        int64_t units = 100;
        int decimals = 2;
    };
    virtual Step stepOf(CustomSpin& spin) { (void)spin; return {}; }
    virtual bool productMode() const = 0;

    // The form's controls and answer rules, once it is owned (create).
    virtual void build() = 0;
    // Builds the table (below the title bar, with the backdrop) and the busy indicator's place.
    void buildTable();
    // The net value of a fund row, "%.3f".
    static std::string netValue(const JjdmInfo& row);
    // Rows counted again and the table fitted to them.
    void reload();
    void setTitle(const std::string& title);

    // ---- controls ----
    std::shared_ptr<ui::Label> valueLabel(ui::Color colour = ui::Color(0, 0, 1, 1));
    // The code field: 6 characters, letters and digits (digits only with `digitsOnly`), centred.
    std::shared_ptr<KBCustomTextField> codeField(bool digitsOnly = false);
    // An amount or shares field: decimal input with 2 places, `limit` characters.
    std::shared_ptr<KBCustomTextField> amountField(int16_t limit = 15);
    std::shared_ptr<KBCustomTextField> referrerField();
    std::shared_ptr<CustomSpin> spin();
    // The drop-down of a row, at the fields' right edge.
    std::shared_ptr<ui::Button> dropDown(const std::string& action, std::function<void()> pressed);

    // ---- session ----
    const ClientInfo& client() const;
    int16_t broker() const;
    const Tradeccf* ccf() const;
    std::shared_ptr<JjInfo> container(bool product) const;
    // The account record of `code`'s company in the container (nullptr when either is unknown),
    // and that record's company code through `company`.
    std::shared_ptr<JjZhInfo> accountOf(const JjInfo* jj, const std::string& code, std::string* company = nullptr) const;

    // ---- answers ----
    // The funds query (kind 50): field 301 into `label` when it succeeded.
    void answerFunds(const std::shared_ptr<ui::Label>& label, std::function<void()> then = nullptr);
    // A refused order in the broker's words: 16, 40 (`refused40`), weak tips, else kind, number, text.
    std::string refusedText(const ParseRecv& answer, std::string_view refused40) const;
    // The holdings forms' result box (tag 112) once the order's answer is in.
    void result(const std::string& text) { alert(text, kResultTag); }
    // After a lost answer: the host's funds line, then the form's own figures (refreshFigures).
    void refreshAfterLostAnswer() override;
    // Asks again the figures the form shows (its funds, its holdings), the typed order left as is.
    virtual void refreshFigures() {}

    // The code row (name label and the completion) of the forms on the reference lists.
    void buildCodeRow(FundCodeCompletion::Family family, FundCodeCompletion::List list, bool digitsOnly = false);
    std::shared_ptr<FundCodeCompletion> m_code;
    std::shared_ptr<ui::Button> m_dropDown;
    // A picker of the form's own (kind 1 and up): a turn of the wheel (row) before OK.
    virtual void pickerTurned(int32_t kind, int32_t row) { (void)kind, (void)row; }

    // The frame's hooks the family shares.
    bool shouldBeginEditing(ui::TextField& field) override;
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    void didBeginEditing(ui::TextField& field) override;
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldCleared(KBCustomTextField& field) override;
    void fieldEnded(KBCustomTextField& field) override;
    AlertGrowth alertGrowth() const override;
    // The confirmation's colour: black for the purchase family, red or green for the others.
    enum class Colour { Black, Red, Green };
    virtual Colour confirmColour() const { return Colour::Black; }
    // While the server's risk check is pending, the stepper and the fields are refused.
    virtual bool riskBlocks() const { return true; }
    bool isBuy() const override { return confirmColour() == Colour::Red; }
    void layoutSubviews() override;

    double m_left, m_width;
    bool m_btitleflag;
    std::string m_title;
    std::vector<Row> m_rows;
    ui::NavigationItem m_titleItem;
    std::shared_ptr<ui::NavigationBar> m_titleBar;
};
