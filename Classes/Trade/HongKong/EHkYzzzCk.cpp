/*
 * Builds a deposit form whose entries live only in its own views and three row numbers. build()
 * creates the labels, text fields, title bar and table, and formRows() hands those same views to
 * the row table, with a tap action where a line has a picker. A tap goes through openPickerOfRow()
 * to the picker, whose texts come from pickerRows() and whose result lands in pickerChosen(),
 * which updates the row number and its label together. The bank list is read afresh from the
 * session on each use, so the stored bank choice is a position in that list and not a bank.
 * Objects come from make(), since the constructor creates no views.
 */
#include "Classes/Trade/HongKong/EHkYzzzCk.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Form/FormLabels.h"
#include "Classes/Trade/HongKong/HkTables.h"
#include "platform/uikit/ImageView.h"

namespace {

constexpr double kNoticeRowHeight = 43;
constexpr double kBarHeight = 40;
const ui::Color kBackground{0.816, 0.824, 0.847, 1};
}  // namespace

using formlabels::kValueColour;

// The hub is set before build(), because build() reads the bar style from the hub's session.
std::shared_ptr<EHkYzzzCk> EHkYzzzCk::make(const cg::Rect& frame, double leftBlank, double width,
                                           std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<EHkYzzzCk>(frame, leftBlank, width);
    v->setEGetData(std::move(hub));
    v->build();
    return v;
}

EHkYzzzCk::EHkYzzzCk(const cg::Rect& frame, double leftBlank, double width)
    : RowForm(frame, leftBlank, width, Geometry{kNoticeRowHeight, 4, 33}) {
    // Its pickers open to the right of the row's value, their arrow pointing back at it.
    m_bleftarrowflag = true;
}

// With interaction off the label does not take the touch, so a tap on the value reaches the row
// and its picker action.
std::shared_ptr<ui::Label> EHkYzzzCk::pickLabel() {
    auto l = valueLabel(kValueColour);
    l->setUserInteractionEnabled(false);
    return l;
}

void EHkYzzzCk::build() {
    m_bButtonshowflag = true;
    setBackgroundColor(kBackground);
    yhlabel = pickLabel();
    bzlabel = pickLabel();
    // The currency and method labels start with the text of entry 0, matching the initial 0 of
    // m_nbzindex and m_nckfsindex. The bank label gets no text here, as its list depends on the
    // session.
    bzlabel->setText(std::string(hktable::kDepositCurrencies[0]));
    ckfslabel = pickLabel();
    ckfslabel->setText(std::string(hktable::kDepositMethods[0]));
    ckdate = pickLabel();
    cktime = pickLabel();
    ckjetext = makeField(cg::Rect(m_left, 4, m_width, 35), kFieldLimit, KBCustomTextField::Any, ui::TextField::kKeyboardNumberPad);
    lshtext = makeField(cg::Rect(m_left, 4, m_width, 35), kFieldLimit, KBCustomTextField::Any, ui::TextField::kKeyboardNumberPad);

    // The bar is always drawn, whatever the host says.
    auto bar = ui::make<ui::NavigationBar>();
    bar->setFrame(cg::Rect(0, 0, bounds().width(), kBarHeight));
    bar->setTag(kTitleBarTag);
    bar->barStyle = screen::client(eGetData).colorcfg.njybarstyle;
    auto backdrop = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("navibar4.png"));
    backdrop->setFrame(bar->bounds());
    backdrop->setAlpha(0.5);
    bar->addSubview(backdrop);
    auto title = ui::make<ui::Label>(cg::Rect(0, 0, bounds().width(), kBarHeight));
    title->setText(hktable::kDepositTitle);
    title->setTextAlignment(ui::TextAlignment::Center);
    // The clear background lets the half-transparent backdrop show through the title, which is
    // added after it and so lies on top.
    title->setBackgroundColor(ui::Color::clear());
    // A black bar shows its title in white.
    if (bar->barStyle == 1) title->setTextColor(ui::Color::white());
    bar->addSubview(title);
    addSubview(bar);
    myTableView = addRowTable(kBarHeight, ui::TableView::Style::Grouped);
    // Comes last, as the rows hold the labels and fields created above.
    reload();
}

std::vector<RowForm::Row> EHkYzzzCk::formRows() {
    using H = hktable::DepositRow;
    const auto& c = hktable::kDepositCaptions;
    // The Line value is captured by value, so each row's action keeps its own line after
    // formRows() returns. Rows given nullptr have no tap action.
    auto tap = [this](Line l) { return [this, l] { openPickerOfRow(l); }; };
    return {
        {c[H::Bank], {yhlabel}, tap(Line::Bank), false},
        {c[H::Currency], {bzlabel}, tap(Line::Currency), false},
        {c[H::Amount], {ckjetext}, nullptr, false},
        {c[H::Method], {ckfslabel}, tap(Line::Method), false},
        {c[H::Serial], {lshtext}, nullptr, false},
        {c[H::Day], {ckdate}, nullptr, false},
        {c[H::Time], {cktime}, nullptr, false},
        {"", {}, nullptr, true},
    };
}

// Uses the views unchecked, so build() must have run.
void EHkYzzzCk::cleanscreen() {
    ckjetext->setText("");
    lshtext->setText("");
    ckdate->setText("");
    cktime->setText("");
    RowForm::cleanscreen();
}

bool EHkYzzzCk::shouldChangeCharacters(ui::TextField&, ns::Range, const std::string&) {
    jyhasoper();
    return true;
}

// ---- pickers ----

std::vector<std::shared_ptr<Yhxxmx>> EHkYzzzCk::banks() const {
    const ClientInfo& ci = client();
    // Without a customer record or its bank list the form works with an empty list, and the bank
    // picker has no rows.
    if (!ci.yhxxs || !ci.yhxxs->yhmxs) return {};
    return *ci.yhxxs->yhmxs;
}

// Gives an empty text for a row outside the current list or for a null entry. With three banks,
// rows 0 to 2 are looked up and row 3 gives an empty text.
std::string EHkYzzzCk::bankText(int32_t row) const {
    const auto list = banks();
    if (row < 0 || size_t(row) >= list.size() || !list[size_t(row)]) return {};
    const ClientInfo& ci = client();
    const bool hide = ci.tradeccf && ci.tradeccf->m_byhmcnoshowbz;
    return list[size_t(row)]->GetYhDesc(hide, ci.m_bxyjyflag);
}

std::vector<std::string> EHkYzzzCk::pickerRows(int32_t kind) const {
    std::vector<std::string> rows;
    switch (kind) {
        case PickBank:
            // A bank without a text still gets its row, which keeps the picker's row number equal
            // to the bank's index.
            for (size_t i = 0; i < banks().size(); ++i) rows.push_back(bankText(int32_t(i)));
            break;
        case PickCurrency:
            for (auto t : hktable::kDepositCurrencies) rows.emplace_back(t);
            break;
        case PickMethod:
            for (auto t : hktable::kDepositMethods) rows.emplace_back(t);
            break;
        default: break;
    }
    return rows;
}

void EHkYzzzCk::openPickerOfRow(Line line) {
    jyhasoper();
    switch (line) {
        case Line::Bank: openPicker(PickBank, "存款银行选择", m_nyhindex, yhlabel); break;
        case Line::Currency: openPicker(PickCurrency, "存款币种选择", m_nbzindex, bzlabel); break;
        case Line::Method: openPicker(PickMethod, "存款方式选择", m_nckfsindex, ckfslabel); break;
        // Leaves early, so a line without a picker does not touch nselectindex.
        default: return;
    }
    // OK without a turn of the wheel changes nothing.
    nselectindex = -1;
}

// The method and currency tables are indexed without a range check, so the row must come from the
// pickerRows() list of the same kind. The bank row is checked inside bankText().
void EHkYzzzCk::pickerChosen(int32_t kind, int32_t row) {
    switch (kind) {
        case PickMethod:
            m_nckfsindex = row;
            ckfslabel->setText(std::string(hktable::kDepositMethods[size_t(row)]));
            break;
        case PickCurrency:
            m_nbzindex = row;
            bzlabel->setText(std::string(hktable::kDepositCurrencies[size_t(row)]));
            break;
        case PickBank:
            m_nyhindex = row;
            yhlabel->setText(bankText(row));
            break;
        default: break;
    }
}
