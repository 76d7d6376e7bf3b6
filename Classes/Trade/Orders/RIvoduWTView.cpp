/*
 * Builds the order form, lays out its rows and turns edits, taps and picker choices into form
 * state. The controls are made once in build; reload derives the row list from the view's tag, and
 * cellForRow puts the same controls into fresh cells. The shareholder, the order type and flags
 * such as m_bsjwtflag are shared state: drawing a row can change them, and the order checks read
 * them later. Leaving the code field starts the lookup, and leaving the price field asks for the
 * maximum. The tag has to be set before onviewWillAppear, which picks the title, the mode and the
 * rows by it.
 */
#include "Classes/Trade/Orders/RIvoduWTView.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Form/FormLabels.h"
#include "Classes/Trade/Orders/OrderRules.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"

using formlabels::kBuyColour;
using formlabels::kSellColour;
using formlabels::kValueColour;
using formlabels::label;
using ordertable::Row;

// Construction has two steps because build calls shared_from_this, which works only once a
// shared_ptr owns the form. The hub and the tag are set before build, since its closing reload
// reads both.
std::shared_ptr<RIvoduWTView> RIvoduWTView::make(const cg::Rect& frame, double leftBlank, double width, int32_t tag,
                                                 int32_t, bool titleflag, std::weak_ptr<EGetData> hub, bool bgflag) {
    auto v = std::make_shared<RIvoduWTView>(frame, leftBlank, width, titleflag);
    v->setEGetData(std::move(hub));
    v->ui::View::setTag(tag);
    v->build(bgflag);
    return v;
}

RIvoduWTView::RIvoduWTView(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
    : OrderForm(frame), m_left(leftBlank), m_width(width), m_btitleflag(titleflag) {
    m_bleftarrowflag = true;
}

// The controls come before the closing reload, which uses doneButton, maxslider and myTableView
// without a null check. The steppers and the slider get weak pointers to the form as their
// delegate, so controls it owns do not keep it alive.
void RIvoduWTView::build(bool bgflag) {
    auto self = std::static_pointer_cast<RIvoduWTView>(shared_from_this());
    setBackgroundColor(ui::Color::clear());
    gddmLabel = label(kValueColour);
    gpnameLabel = label(kValueColour);
    sjwtfsLabel = label(ui::Color{0.5, 0.5, 0.5, 1});
    sjwtfsLabel->setText(std::string(ordertable::kMarketOrderLabel));
    sjwtfsLabel->setHidden(true);
    gpnumdwLabel = label(ui::Color::black());
    dbsldwLabel = label(ui::Color::black());
    for (auto* unit : {gpnumdwLabel.get(), dbsldwLabel.get()}) unit->setText(std::string(ordertable::kUnitShares));
    maxbuysellLabel = label(kValueColour);
    kyzjLabel = label(kValueColour);
    bjfsLabel = label(kValueColour);
    maxPriceLabel = label(kBuyColour);
    minPriceLabel = label(kSellColour);

    // In navigation order: code, price, per-order quantity, quantity (the return key's way).
    gpcodeText = makeField(cg::Rect(), 6, KBCustomTextField::Digits, 4, 0);
    gppriceText = makeField(cg::Rect(), 9, KBCustomTextField::Decimal, 2, m_xsflag);
    dbsltext = makeField(cg::Rect(), 7, KBCustomTextField::Quantity, 2, 0);
    gpnumText = makeField(cg::Rect(), 9, KBCustomTextField::Quantity, 2, 0);
    // The per-order quantity starts at 100 and is not among the fields cleanscreen empties below.
    dbsltext->setText("100");
    for (auto* f : {gpcodeText.get(), gppriceText.get(), dbsltext.get(), gpnumText.get()})
        f->textAlignment = ui::TextAlignment::Center;

    // The steppers lay their two buttons out for the size they are made with: the field's row.
    const cg::Rect spinSize(0, 0, kSpinWidth, ordertable::kRowHeight - 6);
    gppricespin = CustomSpin::make(spinSize);
    gpnumspin = CustomSpin::make(spinSize);
    dbslspin = CustomSpin::make(spinSize);
    for (const auto& s : {gppricespin, gpnumspin, dbslspin}) s->spinDelegate = std::weak_ptr<CustomSpinDelegate>(self);
    maxslider = CustomSlider::make(cg::Rect());
    maxslider->sliderDelegate = std::weak_ptr<CustomSliderDelegate>(self);
    maxslider->enableslider(false);

    auto button = [&](int tagOfButton, std::string_view title, void (RIvoduWTView::*action)()) {
        auto b = popup::pictureButton(std::string(title), cg::Rect(0, 0, 96, 39), tagOfButton);
        b->addTarget(ns::Action::method(self, tagOfButton == kDoneTag ? "doneButtonClick" : "cancelButtonClick", action),
                     ui::TouchUpInside);
        return b;
    };
    doneButton = button(kDoneTag, ordertable::kConfirmButton, &RIvoduWTView::doneButtonClick);
    cancelButton = button(kCancelTag, ordertable::kCancelButton, &RIvoduWTView::cancelButtonClick);
    setConfirmButton(doneButton);

    addBackdrop(bgflag);
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());
    if (m_btitleflag) {
        m_titleBar = ui::make<ui::NavigationBar>();
        m_titleBar->setFrame(cg::Rect(0, 0, bounds().width(), kTitleBarHeight));
        m_titleBar->setTag(kTitleBarTag);
        m_titleBar->setBackgroundImage(QorNSExtendedData::QorimageNamed("xdbg.png"));
        m_titleLabel = ui::make<ui::Label>(cg::Rect(0, 0, bounds().width(), kTitleBarHeight));
        m_titleLabel->setTextAlignment(ui::TextAlignment::Center);
        m_titleLabel->setFont(ui::Font::boldSystemFont(18));
        m_titleLabel->setBackgroundColor(ui::Color::clear());
        m_titleItem.titleView = m_titleLabel;
        m_titleBar->pushNavigationItem(&m_titleItem);
        addSubview(m_titleBar);
        viewOriY = int32_t(frame().origin.y + kTitleBarHeight);
    }
    myTableView = addRowTable(rowsTop(m_btitleflag), ui::TableView::Style::Plain);
    answers();
    reload();
}

// ---- modes and rows ----

std::string RIvoduWTView::GetTitle() const {
    if (bfullflag) return {};
    for (const auto& m : ordertable::kModes)
        if (m.tag == tag()) return std::string(m.title);
    return {};
}

int32_t RIvoduWTView::GetBsFlag() const { return orderrules::bsFlag(tag(), m_bolhg); }

// The pledge flags are tested first, so a form that has one of them and m_bolhg set counts as
// Pledge.
ordertable::Security RIvoduWTView::security() const {
    if (m_bzyck || m_bzyrk) return ordertable::Security::Pledge;
    return m_bolhg ? ordertable::Security::Repo : ordertable::Security::Plain;
}

std::string RIvoduWTView::captionOf(Row row) const { return std::string(ordertable::caption(row, tag(), security())); }

// m_rows has to be new before reloadData and layoutHeight: the row count, the cells and the total
// height are all taken from it.
void RIvoduWTView::reload() {
    m_rows = ordertable::rows(tag(), m_bButtonshowflag, bpopsdmmflag);
    doneButton->setTitle(std::string(tag() == ordertable::Exercise ? ordertable::kExerciseButton : ordertable::kConfirmButton),
                         ui::StateNormal);
    maxslider->bsflag = ordertable::isBuySide(tag());
    myTableView->reloadData();
    layoutHeight();
}

// The table is made as high as its rows together plus a margin, and the backdrop reaches from the
// top of the form to the table's lower edge. heightForRow returns a value for every path, so its
// result is dereferenced without a check.
void RIvoduWTView::layoutHeight() {
    double h = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) h += *heightForRow(*myTableView, ui::IndexPath{0, int(i)});
    auto hub = eGetData.lock();
    h += hub && hub->fiosversion < 7 ? 20 : 40;
    const cg::Rect t = myTableView->frame();
    myTableView->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(cg::Rect(0, 0, bounds().width(), t.origin.y + h));
}

// The button row is tested first, so it keeps its own height in BatchBuy mode too. A path outside
// m_rows gets the mode's normal height.
std::optional<double> RIvoduWTView::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    if (path.row >= 0 && size_t(path.row) < m_rows.size() && m_rows[size_t(path.row)] == Row::Buttons)
        return ordertable::kButtonRowHeight;
    return tag() == ordertable::BatchBuy ? ordertable::kBatchRowHeight : ordertable::kRowHeight;
}

// Cells are not reused: each call makes a new one and adds the form's own controls to it, which
// takes them out of the cell that held them before. The shareholder and order type rows also
// update form state while they are drawn, so a redraw has effects beyond the display. at() throws
// for a path outside m_rows.
ui::TableViewCellRef RIvoduWTView::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const Row row = m_rows.at(size_t(path.row));
    const double h = *heightForRow(table, path);
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "wt" + std::to_string(int(row)));
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    cell->textLabel()->setText(captionOf(row));
    const bool exercise = tag() == ordertable::Exercise;
    if (!exercise && (row == Row::Price || row == Row::Quantity))
        cell->textLabel()->setTextColor(ordertable::isBuySide(tag()) ? kBuyColour : kSellColour);
    auto add = [&](const ui::ViewRef& v, const cg::Rect& frame) {
        v->setFrame(frame);
        cell->contentView()->addSubview(v);
    };
    const double L = m_left, W = m_width, fy = 3, fh = h - 6;
    switch (row) {
    case Row::Shareholder:
        // Drawing the row puts its code into the request values, as a choice does.
        useShareholder(m_gdmx);
        add(gddmLabel, cg::Rect(L, 0, W, h));
        break;
    case Row::Code:
        add(gpcodeText, cg::Rect(L, fy, 90, fh));
        add(gpnameLabel, cg::Rect(L + 96, 0, W - 96, h));
        break;
    case Row::OrderType:
        showOrderType();
        add(bjfsLabel, cg::Rect(L, 0, W, h));
        break;
    case Row::Price:
        // The field and the market order label take the same place; fieldShown counts the field
        // out for a market order. The field ends at L + W - 76 and the stepper starts at L + W -
        // 72, which leaves a gap of 4.
        add(gppriceText, cg::Rect(L, fy, W - 76, fh));
        add(sjwtfsLabel, cg::Rect(L, 0, W - 76, h));
        add(gppricespin, cg::Rect(L + W - kSpinWidth, fy, kSpinWidth, fh));
        showPriceMode();
        break;
    case Row::Funds: add(kyzjLabel, cg::Rect(L, 0, W, h)); break;
    case Row::Max:
        add(maxbuysellLabel, cg::Rect(L, 0, 80, h));
        add(maxslider, cg::Rect(L + 82, 0, W - 82, h));
        break;
    case Row::PerOrder:
        // Counted from L, the field ends at W - 104, the unit label runs from W - 102 to W - 74
        // and the stepper starts at W - 72, so both gaps are 2. The quantity row uses the same
        // columns and lines up with this one.
        add(dbsltext, cg::Rect(L, fy, W - 104, fh));
        add(dbsldwLabel, cg::Rect(L + W - 102, 0, 28, h));
        add(dbslspin, cg::Rect(L + W - kSpinWidth, fy, kSpinWidth, fh));
        break;
    case Row::Quantity:
        add(gpnumText, cg::Rect(L, fy, W - 104, fh));
        add(gpnumdwLabel, cg::Rect(L + W - 102, 0, 28, h));
        add(gpnumspin, cg::Rect(L + W - kSpinWidth, fy, kSpinWidth, fh));
        break;
    case Row::Limits: {
        cell->textLabel()->setText(std::string(ordertable::kLimitUpCaption));
        // The three parts fill the width between them: for W = 300 they take 106, 88 and 106.
        add(maxPriceLabel, cg::Rect(L, 0, W / 2 - 44, h));
        auto down = label(ui::Color::black());
        down->setText(std::string(ordertable::kLimitDownCaption));
        add(down, cg::Rect(L + W / 2 - 44, 0, 88, h));
        add(minPriceLabel, cg::Rect(L + W / 2 + 44, 0, W / 2 - 44, h));
        break;
    }
    case Row::Buttons:
        cell->textLabel()->setText("");
        add(doneButton, cg::Rect(L, 2, W / 2 - 6, 39));
        add(cancelButton, cg::Rect(L + W / 2 + 6, 2, W / 2 - 6, 39));
        break;
    case Row::Empty: break;
    }
    return cell;
}

void RIvoduWTView::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    jyhasoper();
    if (path.row < 0 || size_t(path.row) >= m_rows.size()) return;
    const Row row = m_rows[size_t(path.row)];
    if (row == Row::Shareholder) openAccountPicker();
    if (row == Row::OrderType)
        openPicker(PickOrderType, std::string(ordertable::kOrderTypePicker), nselectindex, bjfsLabel,
                   kOrderTypePickerWidth);
}

// ---- the hosts ----

void RIvoduWTView::onviewWillAppear(bool animated) {
    TradeForm::onviewWillAppear(animated);
    // A notice panel left from an earlier showing is taken away together with its flag, and
    // touches are enabled again, so the form does not come back blocked.
    if (m_pwltpview) m_pwltpview->removeFromSuperview();
    m_pwltpview.reset();
    m_bpopupflag = false;
    setUserInteractionEnabled(true);
    if (m_titleLabel) {
        m_titleLabel->setText(GetTitle());
        m_titleItem.title = GetTitle();
        const ui::Color other = screen::client(eGetData).colorcfg.njybarstyle == 2 ? ui::Color::white() : ui::Color::black();
        m_titleLabel->setTextColor(tag() == 0 ? kBuyColour : tag() == 1 ? kSellColour : other);
    }
    showMode(tag());
    forgetRequests();
    const auto list = shareholders();
    // ngdIndex outlives a showing, and the list may be shorter by now: index 2 with two
    // shareholders falls back to 0. An empty list gives a null shareholder, which doBuySell
    // refuses.
    if (ngdIndex < 0 || size_t(ngdIndex) >= list.size()) ngdIndex = 0;
    useShareholder(list.empty() ? nullptr : list[size_t(ngdIndex)]);
    reload();
    if (codeIsComplete()) QueryGpInfo();
}

// Empties what belongs to one security. The limit prices and m_bolzq go too, because doBuySell
// hands them to the confirmation text and old values would be applied to the next code. The tag
// and the chosen shareholder are not touched here.
void RIvoduWTView::cleanscreen() {
    OrderForm::cleanscreen();
    for (auto* f : {gpcodeText.get(), gppriceText.get(), gpnumText.get()}) f->setText("");
    for (auto* l : {gpnameLabel.get(), maxbuysellLabel.get(), maxPriceLabel.get(), minPriceLabel.get(), kyzjLabel.get()})
        l->setText("");
    maxslider->enableslider(false);
    forgetRequests();
    m_bolzq = false;
    fztjg = fdtjg = 0;
}

void RIvoduWTView::setCode(const std::string& c) { gpcodeText->setText(c); }

void RIvoduWTView::reloadData1() {
    gpnumText->setText("");
    const std::string c = code();
    if (wtType != 1 || (c.size() != 6 && c.size() != 5)) return;
    // Noted before sending, so that current() can tell whether an answer still belongs to the code
    // on the form.
    m_askedQuote = c;
    request([c](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(4, w, s, c, "0", 0, 0); });
}

// The tag goes in first because the closing reload picks rows, captions and colours by it. No
// lookup is started here.
void RIvoduWTView::SetWtInfo(int32_t t, const std::string& c, const std::string& name, int32_t decimals, double price,
                             int32_t type) {
    ui::View::setTag(t);
    gpcodeText->setText(c);
    gpnameLabel->setText(name);
    wtType = type;
    gppriceText->setText(orderrules::priceText(price, decimals));
    reload();
}

// ---- session ----

const ClientInfo* RIvoduWTView::client() const {
    // The result is a plain pointer to an object that the hub's clientinfos holds; use it at once
    // and do not store it.
    auto hub = eGetData.lock();
    return hub ? hub->clientinfos.get() : nullptr;
}

// A missing link anywhere from the hub down to the list gives an empty result, so callers need
// only test for that. The vector is a copy, but its entries are shared with the session.
std::vector<std::shared_ptr<GdmxInfo>> RIvoduWTView::shareholders() const {
    const ClientInfo* ci = client();
    if (!ci || !ci->gdinfos || !ci->gdinfos->gddms) return {};
    return *ci->gdinfos->gddms;
}

// Null empties the label but leaves the saved request values as they were.
void RIvoduWTView::useShareholder(const std::shared_ptr<GdmxInfo>& gd) {
    m_gdmx = gd;
    gddmLabel->setText(gd ? gd->GetGdDescribe() : std::string());
    auto hub = eGetData.lock();
    if (!gd || !hub || !hub->inputSave) return;
    hub->inputSave->gddm = gd->gddm;
    hub->inputSave->accoutType = int16_t(gd->wttype);
}

void RIvoduWTView::showOrderType() {
    const auto list = ordertable::orderTypes(m_setcode);
    if (!list.empty()) {
        // An index kept from another market may lie outside this list: index 4 in a list of three
        // becomes 0.
        if (m_nsjfsindex < 0 || size_t(m_nsjfsindex) >= list.size()) m_nsjfsindex = 0;
        bjfsLabel->setText(std::string(list[size_t(m_nsjfsindex)].name));
    }
    // The flag is read back from the label's text, so with an empty list it follows whatever the
    // label showed before.
    m_bsjwtflag = bjfsLabel->text() != ordertable::kLimitOrder;
}

// ---- fields ----

TradeForm::FieldCheck RIvoduWTView::fieldCheck(const KBCustomTextField& field) const {
    if (&field == gppriceText.get()) return {KBCustomTextField::Decimal, m_xsflag};
    return TradeForm::fieldCheck(field);
}

bool RIvoduWTView::fieldShown(const KBCustomTextField& field) const {
    if (&field == dbsltext.get()) return ordertable::isBatch(tag());
    if (&field == gppriceText.get()) return !m_bsjwtflag;
    return true;
}

void RIvoduWTView::fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
    if (&field == gpcodeText.get()) {
        // A name on the form belongs to the code before this edit, so the security is dropped as
        // soon as the code changes.
        if (!gpnameLabel->text().empty()) dropSecurity();
        // The sixth digit ends the entry by itself, half a second later.
        const bool typedSixth = field.text().size() == 5 && range16.length == 0 && replacement.size() == 1;
        // The field still holds the text from before the edit: five characters and one inserted
        // make six. Pasting six at once or replacing a selected digit does not count, and the
        // lookup then waits until the field is left.
        if (!typedSixth) return;
        // The timer holds only a weak pointer, so a form closed within the half second is not kept
        // alive. If the field has lost the focus in the meantime, its entry has already ended and
        // nothing is done.
        std::weak_ptr<RIvoduWTView> weak = std::static_pointer_cast<RIvoduWTView>(shared_from_this());
        ns::RunLoop::main().scheduledTimer(0.5, ns::Action("endCodeEntry", [weak](const ns::Value&) {
                                               auto f = weak.lock();
                                               if (f && f->gpcodeText->isFirstResponder()) f->gpcodeText->resignFirstResponder();
                                           }),
                                           false);
        return;
    }
    if (&field == gpnumText.get()) {
        quantityTyped();
        moveSliderSoon();
    }
}

// fieldEdited runs before the new text is in the field, so the slider value cannot be worked out
// there. After 0.2 seconds the timer reads the text as it then stands.
void RIvoduWTView::moveSliderSoon() {
    std::weak_ptr<RIvoduWTView> weak = std::static_pointer_cast<RIvoduWTView>(shared_from_this());
    ns::RunLoop::main().scheduledTimer(0.2, ns::Action("moveSlider", [weak](const ns::Value&) {
                                           if (auto f = weak.lock())
                                               f->maxslider->UpdateFromOutSide(orderrules::sliderValue(
                                                   f->gpnumText->text(), f->maxbuysellLabel->text()));
                                       }),
                                       false);
}

void RIvoduWTView::fieldCleared(KBCustomTextField& field) {
    if (&field == gpnumText.get()) quantityCleared();
    if (&field == gpcodeText.get() && !gpnameLabel->text().empty()) dropSecurity();
}

// Leaving a field starts the work that depends on it: the code starts the lookup, and the price
// asks for the maximum again. The quantity is normalised first, because the slider position is
// worked out from the normalised text.
void RIvoduWTView::fieldEnded(KBCustomTextField& field) {
    if (&field == gpcodeText.get()) return QueryGpInfo();
    if (&field == gppriceText.get()) return OnGpMaxBuySell();
    if (&field == gpnumText.get()) {
        setQuantity(orderrules::normalQuantity(gpnumText->text()));
        maxslider->UpdateFromOutSide(orderrules::sliderValue(gpnumText->text(), maxbuysellLabel->text()));
    }
}

// A hidden field is passed over, so the focus does not land where the user cannot see it.
void RIvoduWTView::focusSoon(const std::shared_ptr<KBCustomTextField>& field) {
    if (field && !field->isHidden()) field->SetTextFocus();
}

// ---- steppers, slider, pickers ----

void RIvoduWTView::OnSpinClicked(CustomSpin& spin, bool up) {
    jyhasoper();
    if (&spin == gppricespin.get()) {
        if (auto p = orderrules::stepPrice(gppriceText->text(), m_xsflag, up)) {
            gppriceText->setText(*p);
            gppriceText->becomeFirstResponder();
        }
        return;
    }
    const bool quantity = &spin == gpnumspin.get();
    auto& field = quantity ? gpnumText : dbsltext;
    auto q = orderrules::stepQuantity(field->text(), m_ngzdw, up);
    if (!q) return;
    field->setText(*q);
    field->becomeFirstResponder();
    // A step of the per-order quantity ends here, since the slider stands for the total quantity
    // only.
    if (!quantity) return;
    quantityTyped();
    maxslider->UpdateFromOutSide(orderrules::sliderValue(*q, maxbuysellLabel->text()));
}

void RIvoduWTView::OnSliderChange(CustomSlider&, float value) {
    jyhasoper();
    quantityFromSlider(orderrules::sliderQuantity(value, maxbuysellLabel->text(), gpnumText->text(), m_ngzdw));
}

void RIvoduWTView::openAccountPicker() {
    openPicker(PickShareholder, std::string(ordertable::kShareholderPicker), ngdIndex, gddmLabel);
}

std::vector<std::string> RIvoduWTView::pickerRows(int32_t kind) const {
    std::vector<std::string> out;
    if (kind == PickShareholder) {
        // A null entry gets an empty title instead of being skipped, so that row numbers still
        // match shareholders(), which pickerChosen indexes with them.
        for (const auto& gd : shareholders()) out.push_back(gd ? gd->GetGdDescribe() : std::string());
        return out;
    }
    if (kind != PickOrderType) return out;
    // Any market but Shenzhen shows the Shanghai list, with empty titles outside the two markets.
    const bool known = m_setcode == 0 || m_setcode == 1;
    for (const auto& t : ordertable::orderTypes(m_setcode == 0 ? 0 : 1)) out.push_back(known ? std::string(t.name) : "");
    return out;
}

void RIvoduWTView::pickerChosen(int32_t kind, int32_t row) {
    if (kind == PickShareholder) {
        ngdIndex = row;
        useShareholder(shareholders()[size_t(row)]);
        return;
    }
    const auto list = ordertable::orderTypes(m_setcode);
    // Outside markets 0 and 1 the picker may offer rows that this list does not have; the index
    // then stays as it was.
    if (!list.empty() && size_t(row) < list.size()) m_nsjfsindex = row;
    showOrderType();
    showPriceMode();
    if (!codeIsComplete() || !ordertable::isBuySide(tag()) || list.empty()) return;
    // A new order type asks the maximum at once, whatever was asked before.
    const std::string c = code();
    const int32_t typeCode = int32_t(orderrules::integer(list[size_t(m_nsjfsindex)].code));
    // A type code of 1 or more asks with the fixed price 1.00, while a code of 0 asks with the
    // typed price.
    const std::string price = typeCode >= 1 ? "1.00" : gppriceText->text();
    const int32_t flag = m_bsjwtflag ? 67 : GetBsFlag();
    const double funds = orderrules::number(kyzjLabel->text());
    m_askedMax = c;
    request([=](EGetData& hub, int16_t w, uint64_t s) {
        hub.tradeSenders().sendTradeWTDataKyzj(5, w, s, c, price, typeCode, flag, funds);
    });
}

// Either question lowers the flag once it is answered. Only index 1 empties the form; another
// answer leaves the entries in place.
void RIvoduWTView::alertAnswered(int t, int index) {
    if (t != kRiskQuestionTag && t != kRiskQuestionTag2) return;
    m_bpopupflag = false;
    if (index == 1) cleanscreen();
}

void RIvoduWTView::willPresentAlertView(ui::AlertView& a) {
    TradeForm::willPresentAlertView(a);
    if (a.tag() == kRiskQuestionTag)
        if (auto m = a.messageLabel()) m->setTextColor(ui::Color::black());
}
