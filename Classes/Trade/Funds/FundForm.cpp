/*
 * Runs a trade form as one table: a subclass lists its rows in fundRows, reload stores them in
 * m_rows and sizes the table, and cellForRow places their controls, with the optional button row
 * after them. Events on the code field pass through the field and picker hooks to m_code, which
 * holds the choice; m_code is null until buildCodeRow runs, so those hooks test it first. create
 * makes the form and then calls build, and onviewWillAppear reloads the rows. m_briskflag together
 * with riskBlocks closes both the stepper and the fields.
 */
#include "Classes/Trade/Funds/FundForm.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/Funds/FundAmount.h"
#include "platform/uikit/Font.h"

#include <algorithm>
#include <cstdio>

// Stores the geometry only. spin and dropDown call shared_from_this, which has no owner until
// make_shared has returned, so create builds the controls afterwards.
FundForm::FundForm(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
    : TradeForm(frame), m_left(leftBlank), m_width(width), m_btitleflag(titleflag) {}

void FundForm::buildTable() {
    addBackdrop(true);
    // Plain white under the picture, so the form reads on a dark panel while the picture is missing.
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());
    if (m_btitleflag) {
        m_titleBar = ui::make<ui::NavigationBar>();
        m_titleBar->setFrame(cg::Rect(0, 0, bounds().width(), kTitleBarHeight));
        m_titleBar->setTag(kTitleBarTag);
        m_titleBar->barStyle = screen::client(eGetData).colorcfg.njybarstyle;
        m_titleBar->pushNavigationItem(&m_titleItem);
        addSubview(m_titleBar);
    }
    myTableView = addRowTable(rowsTop(m_btitleflag), ui::TableView::Style::Plain);
}

// The length 5 is spelled out because the set ends in NUL: built from the plain literal, the view
// would stop before it and NUL would pass. "a=b" is refused; an empty string, as a deletion sends,
// passes.
bool FundForm::requestSafe(std::string_view typed) {
    return typed.find_first_of(std::string_view("&=\r\n\0", 5)) == std::string_view::npos;
}

bool FundForm::shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) {
    if (!requestSafe(replacement)) {
        jyhasoper();
        return false;
    }
    return TradeForm::shouldChangeCharacters(field, range16, replacement);
}

std::string FundForm::netValue(const JjdmInfo& row) {
    char value[32];
    std::snprintf(value, sizeof value, "%.3f", static_cast<double>(row.jjjz));
    return value;
}

void FundForm::setTitle(const std::string& title) {
    m_title = title;
    m_titleItem.title = title;
    if (m_titleBar) m_titleBar->setNeedsLayout();
}

void FundForm::onviewWillAppear(bool animated) {
    TradeForm::onviewWillAppear(animated);
    reload();
}

// m_rows is replaced before reloadData because numberOfRows and cellForRow read it. The height is
// the rows plus a margin: six rows and the button row at 43 points give 7 * 43 + 40 = 341. The
// margin is 20 only for a version above 0 and below 7; with no hub or a version of 0 it is 40.
void FundForm::reload() {
    m_rows = fundRows();
    myTableView->reloadData();
    auto hub = eGetData.lock();
    const double extra = hub && hub->fiosversion > 0 && hub->fiosversion < 7 ? 20 : 40;
    const double count = static_cast<double>(m_rows.size() + (m_bButtonshowflag ? 1 : 0));
    const cg::Rect t = myTableView->frame();
    const double h = count * rowHeight() + extra;
    myTableView->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
}

void FundForm::layoutSubviews() {
    TradeForm::layoutSubviews();
    if (progressInd && progressInd->superview() == this) {
        const cg::Rect b = bounds();
        progressInd->setFrame(cg::Rect(b.width() / 2 - 20, b.height() / 2 - 20, 20, 20));
    }
}

// ---- table ----

int FundForm::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(m_rows.size() + (m_bButtonshowflag ? 1 : 0));
}

ui::TableViewCellRef FundForm::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const size_t at = static_cast<size_t>(path.row);
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "fund" + std::to_string(at));
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    if (at < m_rows.size()) {
        cell->textLabel()->setText(m_rows[at].caption);
        for (const auto& control : m_rows[at].controls) cell->contentView()->addSubview(control);
        return cell;
    }
    // The button row: "确 定" and "取 消" either side of the table's centre.
    auto self = std::static_pointer_cast<TradeForm>(shared_from_this());
    const double centre = table.frame().width() / 2;
    // Each button starts 32 points from the centre. In a 600-point table the centre is 300, so
    // this one spans 172 to 268 and the cancel button 332 to 428.
    auto done = popup::pictureButton("确 定", cg::Rect(centre - 32 - kButtonWidth, 1, kButtonWidth, kButtonHeight), kDoneTag);
    done->addTarget(ns::Action::method(self, "doneButtonClick", &TradeForm::doneButtonClick), ui::TouchUpInside);
    setConfirmButton(done);
    auto cancel = popup::pictureButton("取 消", cg::Rect(centre + 32, 1, kButtonWidth, kButtonHeight), kCancelTag);
    cancel->addTarget(ns::Action::method(self, "cancelButtonClick", &TradeForm::cancelButtonClick), ui::TouchUpInside);
    cell->contentView()->addSubview(done);
    cell->contentView()->addSubview(cancel);
    return cell;
}

void FundForm::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    jyhasoper();
    table.deselectRow(path, false);
    const size_t at = static_cast<size_t>(path.row);
    // The button row's index equals m_rows.size(), so it falls out here, as does a row without a
    // tapped handler. The sign is tested on path.row, since the cast to size_t loses it.
    if (path.row >= 0 && at < m_rows.size() && m_rows[at].tapped) m_rows[at].tapped();
}

void FundForm::OnSpinClicked(CustomSpin& spin, bool up) {
    jyhasoper();
    if (m_briskflag && riskBlocks()) return;
    // A default Step has no field, so a spin the form does not know is ignored. When stepped
    // returns nothing, the text and the focus stay as they are.
    const Step step = stepOf(spin);
    if (!step.field) return;
    if (auto next = fundamount::stepped(step.field->text(), step.units, up, step.decimals)) {
        step.field->setText(*next);
        step.field->becomeFirstResponder();
    }
}

// ---- the code row ----

void FundForm::buildCodeRow(FundCodeCompletion::Family family, FundCodeCompletion::List list, bool digitsOnly) {
    jjdmText = codeField(digitsOnly);
    jjnameLable = valueLabel();
    jjpriceLable = valueLabel();
    // Takes the field and label made just above, so they must exist first. create runs build
    // before the host holds the form, so a delegate the host sets later reaches m_code through the
    // copies in selmorejj and fieldEnded.
    m_code = FundCodeCompletion::make(eGetData, family, list, jjdmText, jjnameLable, m_width);
    m_code->theDelegate = theDelegate;
    m_dropDown = dropDown("selmorejj", [this] { selmorejj(); });
}

void FundForm::selmorejj() {
    if (!m_code) return;
    jyhasoper();
    m_code->theDelegate = theDelegate;
    m_code->pickerOpened();
    openPicker(0, m_code->pickerTitle(), std::max(m_code->index(), 0), jjdmText, FundCodeCompletion::kPickerWidth);
}

void FundForm::didSelectRow(ui::PickerView& picker, int row, int component) {
    TradeForm::didSelectRow(picker, row, component);
    // Kind 0 is the code picker and goes to m_code; other kinds belong to the form and go to
    // pickerTurned. Kind 0 without m_code does nothing beyond the frame's part.
    if (pickindex == 0 && m_code) {
        m_code->picked(row);
    } else if (pickindex != 0) {
        pickerTurned(pickindex, row);
    }
}

void FundForm::OnActionOk(int32_t kind) {
    if (kind == 0 && pickindex == 0 && m_code) {
        jyhasoper();
        m_code->pickerOk();
        return;
    }
    TradeForm::OnActionOk(kind);
}

void FundForm::didBeginEditing(ui::TextField& field) {
    TradeForm::didBeginEditing(field);
    if (m_code && &field == jjdmText.get()) m_code->began();
}

void FundForm::fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
    if (m_code && &field == jjdmText.get()) m_code->changed(range16, replacement);
}

void FundForm::fieldCleared(KBCustomTextField& field) {
    if (m_code && &field == jjdmText.get()) m_code->cleared();
}

void FundForm::fieldEnded(KBCustomTextField& field) {
    if (m_code && &field == jjdmText.get()) {
        m_code->theDelegate = theDelegate;
        m_code->ended();
    }
}

// ---- controls ----

std::shared_ptr<ui::Label> FundForm::valueLabel(ui::Color colour) {
    auto l = ui::make<ui::Label>(cg::Rect(m_left, 1, m_width, 40));
    l->setTextAlignment(ui::TextAlignment::Left);
    l->setTextColor(colour);
    l->setBackgroundColor(ui::Color::clear());
    l->setFont(ui::Font::systemFont(17));
    return l;
}

std::shared_ptr<KBCustomTextField> FundForm::codeField(bool digitsOnly) {
    // The fields stop 80 points short of the right edge to leave room for the 75-point spin or the
    // 43-point drop-down. With m_left 100 and m_width 300 the field spans 100 to 320, the spin 325
    // to 400 and the drop-down 357 to 400.
    auto f = makeField(cg::Rect(m_left, 4, m_width - 80, 34), 6,
                       digitsOnly ? KBCustomTextField::Digits : KBCustomTextField::LettersDigits, 4);
    f->textAlignment = ui::TextAlignment::Center;
    return f;
}

std::shared_ptr<KBCustomTextField> FundForm::amountField(int16_t limit) {
    auto f = makeField(cg::Rect(m_left, 4, m_width - 80, 34), limit, KBCustomTextField::Decimal, 2, 2);
    f->textAlignment = ui::TextAlignment::Center;
    return f;
}

std::shared_ptr<KBCustomTextField> FundForm::referrerField() {
    auto f = makeField(cg::Rect(m_left, 4, m_width - 80, 34), 20, KBCustomTextField::Any);
    f->placeholder = "可不填";
    f->textAlignment = ui::TextAlignment::Center;
    return f;
}

std::shared_ptr<CustomSpin> FundForm::spin() {
    auto s = CustomSpin::make(cg::Rect(m_left + m_width - kSpinWidth, 5, kSpinWidth, 32));
    s->spinDelegate = std::weak_ptr<CustomSpinDelegate>(std::static_pointer_cast<FundForm>(shared_from_this()));
    return s;
}

std::shared_ptr<ui::Button> FundForm::dropDown(const std::string& action, std::function<void()> pressed) {
    auto b = ui::make<ui::Button>();
    b->setFrame(cg::Rect(m_left + m_width - kDropWidth, 5, kDropWidth, kDropHeight));
    b->setImage(QorNSExtendedData::QorimageNamed("dropdown.png"), ui::StateNormal);
    b->setImage(QorNSExtendedData::QorimageNamed("dropdown2.png"), ui::StateHighlighted);
    // The handler locks the form before it runs pressed, so callers may capture a bare this in
    // pressed, as buildCodeRow does: self holds the form for the whole call.
    std::weak_ptr<FundForm> weak = std::static_pointer_cast<FundForm>(shared_from_this());
    b->addTarget(ns::Action(action,
                            [weak, pressed = std::move(pressed)](const ns::Value&) {
                                if (auto self = weak.lock()) {
                                    self->jyhasoper();
                                    pressed();
                                }
                            }),
                 ui::TouchUpInside);
    return b;
}

// ---- session ----

const ClientInfo& FundForm::client() const { return screen::client(eGetData); }
int16_t FundForm::broker() const { return client().m_nQsbs; }
const Tradeccf* FundForm::ccf() const { return client().tradeccf.get(); }

std::shared_ptr<JjInfo> FundForm::container(bool product) const {
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos) return nullptr;
    return product ? hub->clientinfos->lcinfos : hub->clientinfos->jjinfos;
}

// company is emptied first, so no earlier value survives a failed search. It can be filled while
// the result is nullptr: a code whose record names company "05", with no entry for it in jjzhdict,
// gives nullptr and "05".
std::shared_ptr<JjZhInfo> FundForm::accountOf(const JjInfo* jj, const std::string& code, std::string* company) const {
    if (company) company->clear();
    if (!jj) return nullptr;
    auto row = jj->GetJjdmInfo(code);
    if (!row || !row->jjgsdm) return nullptr;
    if (company) *company = *row->jjgsdm;
    if (!jj->jjzhdict) return nullptr;
    auto it = jj->jjzhdict->find(*row->jjgsdm);
    return it == jj->jjzhdict->end() ? nullptr : it->second;
}

// ---- answers ----

void FundForm::refreshAfterLostAnswer() {
    TradeForm::refreshAfterLostAnswer();
    refreshFigures();
}

void FundForm::answerFunds(const std::shared_ptr<ui::Label>& label, std::function<void()> then) {
    // then runs after success and failure alike, so what the form chains to it is not held up by a
    // refused query; on failure the label keeps its old text. The label is captured by shared
    // pointer, so it is alive when the answer comes.
    answers(kFundsKind)
        .background()
        .onSuccess([label, then](const ParseRecv& a) {
            label->setText(a.getFieldData(0, 301));
            if (then) then();
        })
        .onFailure([then](const ParseRecv&) {
            if (then) then();
        });
}

std::string FundForm::refusedText(const ParseRecv& answer, std::string_view refused40) const {
    // The table may be absent; that counts as no weak tips.
    const Tradeccf* c = ccf();
    return tradetext::fundRefused(broker(), c && c->bweaktip, answer, refused40);
}

// ---- frame hooks ----

bool FundForm::shouldBeginEditing(ui::TextField& field) {
    // While the server's risk check is pending nothing is edited.
    if (m_briskflag && riskBlocks()) {
        jyhasoper();
        return false;
    }
    return TradeForm::shouldBeginEditing(field);
}

TradeForm::AlertGrowth FundForm::alertGrowth() const {
    AlertGrowth g;
    g.confirmWidth = productMode() ? 200 : 165;
    g.confirmHeight = g.confirmHeightMz = 0;
    g.colourByMode = confirmColour() != Colour::Black;
    return g;
}
