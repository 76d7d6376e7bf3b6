/*
 * Builds the margin order form and turns taps and typing into field values, lookups and slider
 * positions. make() sets the hub and tag, build() creates the controls once, and reload() chooses
 * the rows; cellForRow() then moves those same controls into new cells, so labels and fields are
 * shared between operations. Typing, steppers, slider and pickers all write to these fields, whose
 * texts are the form's state for the checks and the order. A finished code starts QueryGpInfo(),
 * and a changed price asks for a new maximum. The credit flag and shareholder are settled in
 * onviewWillAppear(), before any lookup.
 */
#include "Classes/Trade/Margin/RIvoduRZRQWTView.h"

#include <cstdio>
#include <utility>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Trade/Form/FormLabels.h"
#include "Classes/Trade/Margin/MarginFields.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Trade/Orders/OrderRules.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"

using formlabels::kBuyColour;
using formlabels::kSellColour;
using formlabels::kValueColour;
using formlabels::label;
using margintable::Row;

// Creation takes two steps because build() needs shared_from_this(), which works once a shared_ptr
// owns the object. The hub and tag come first, since the rows depend on broker and operation. The
// base setTag() is used because setOperation() would reload a table that does not exist yet.
std::shared_ptr<RIvoduRZRQWTView> RIvoduRZRQWTView::make(const cg::Rect& frame, double leftBlank, double width,
                                                         int32_t tag, bool titleflag, std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<RIvoduRZRQWTView>(frame, leftBlank, width, titleflag);
    v->setEGetData(std::move(hub));
    v->ui::View::setTag(tag);
    v->build();
    return v;
}

RIvoduRZRQWTView::RIvoduRZRQWTView(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
    : OrderForm(frame), m_left(leftBlank), m_width(width), m_btitleflag(titleflag) {
    m_bleftarrowflag = true;
}

void RIvoduRZRQWTView::build() {
    auto self = std::static_pointer_cast<RIvoduRZRQWTView>(shared_from_this());
    setBackgroundColor(ui::Color::clear());
    gddmLabel = label(kValueColour);
    gpnameLabel = label(kValueColour);
    bjfsLabel = label(kValueColour);
    sjwtfsLabel = label(ui::Color{0.5, 0.5, 0.5, 1});
    sjwtfsLabel->setText(std::string(ordertable::kMarketOrderLabel));
    sjwtfsLabel->setHidden(true);
    gpnumdwLabel = label(ui::Color::black());
    gpnumdwLabel->setText(std::string(ordertable::kUnitShares));
    maxbuysellLabel = label(kValueColour);
    kyzjLabel = label(kValueColour);

    // In navigation order: code, price (the amount of a cash repayment), quantity.
    gpcodeText = makeField(cg::Rect(), 6, KBCustomTextField::Digits, 4, 0);
    gppriceText = makeField(cg::Rect(), 9, KBCustomTextField::Decimal, 2, m_xsflag);
    gpnumText = makeField(cg::Rect(), 9, KBCustomTextField::Quantity, 2, 0);
    for (auto* f : {gpcodeText.get(), gppriceText.get(), gpnumText.get()}) f->textAlignment = ui::TextAlignment::Center;
    const cg::Rect spinSize(0, 0, 75, 32);
    gppricespin = CustomSpin::make(spinSize);
    gpnumspin = CustomSpin::make(spinSize);
    // The form owns these controls, so they get weak references back to it. Strong ones would form
    // a cycle and keep the form alive.
    for (const auto& s : {gppricespin, gpnumspin}) s->spinDelegate = std::weak_ptr<CustomSpinDelegate>(self);
    maxslider = CustomSlider::make(cg::Rect());
    maxslider->sliderDelegate = std::weak_ptr<CustomSliderDelegate>(self);
    maxslider->enableslider(false);

    ptcxButton = popup::pictureButton("", cg::Rect(0, 0, 40, 32), 0);
    ptcxButton->setImage(QorNSExtendedData::QorimageNamed("dropdown.png"), ui::StateNormal);
    ptcxButton->setImage(QorNSExtendedData::QorimageNamed("dropdown2.png"), ui::StateHighlighted);
    ptcxButton->addTarget(ns::Action("showPtcx",
                                     [weak = std::weak_ptr<RIvoduRZRQWTView>(self)](const ns::Value&) {
                                         if (auto f = weak.lock()) f->showPtcx(f->gpcodeText);
                                     }),
                          ui::TouchUpInside);
    // Stays disabled until onList() has a successful answer.
    ptcxButton->setEnabled(false);

    specxySwitch = UICustomSwitchEx::make(cg::Rect(0, 0, 130, 36), std::string(margintable::kContractSwitchOn),
                                          std::string(margintable::kContractSwitchOff));
    specxySwitch->setLeftLabelText(std::string(margintable::kContractSwitchLeft), ui::Font::systemFont(14), ui::Color::black());
    specxySwitch->setRightLabelText(std::string(margintable::kContractSwitchRight), ui::Font::systemFont(14),
                                    ui::Color::black());
    specxySwitch->setTag(margintable::kContractSwitchTag);
    // On means no contract. It is set before the delegate is attached, so this first setting
    // cannot reach showSwitchInfo().
    specxySwitch->setOn(true);
    specxySwitch->myDelegate = std::weak_ptr<SwitchDelegate>(self);
    specxySwitch->m_ready = true;

    auto button = [&](int tagOfButton, std::string_view title, void (RIvoduRZRQWTView::*action)()) {
        auto b = popup::pictureButton(std::string(title), cg::Rect(0, 0, 96, 39), tagOfButton);
        b->addTarget(ns::Action::method(self, tagOfButton == kDoneTag ? "doneButtonClick" : "cancelButtonClick", action),
                     ui::TouchUpInside);
        return b;
    };
    doneButton = button(kDoneTag, ordertable::kConfirmButton, &RIvoduRZRQWTView::doneButtonClick);
    cancelButton = button(kCancelTag, ordertable::kCancelButton, &RIvoduRZRQWTView::cancelButtonClick);
    setConfirmButton(doneButton);

    addBackdrop(true);
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());
    if (m_btitleflag) {
        addTitleBar(marginrules::title(tag()));
        viewOriY = int32_t(frame().origin.y + kTitleBarHeight);
    }
    // The table must exist before reload(), which sizes it, and the handlers are registered before
    // anything can ask a question.
    myTableView = addRowTable(rowsTop(m_btitleflag), ui::TableView::Style::Plain);
    answers();
    reload();
}

// ---- operations and rows ----

const ClientInfo* RIvoduRZRQWTView::client() const {
    // The pointer belongs to the hub. Callers fetch it anew each time and test it for null instead
    // of keeping it.
    auto hub = eGetData.lock();
    return hub ? hub->clientinfos.get() : nullptr;
}

// Gives 0 without client data. That number is in none of the broker tables, so the rows reserved
// for certain brokers stay out.
int32_t RIvoduRZRQWTView::broker() const {
    const ClientInfo* ci = client();
    return ci ? ci->m_nQsbs : 0;
}

// Changes the operation in place. Typed texts stay as they are, while the title bar and the credit
// flag follow in onviewWillAppear().
void RIvoduRZRQWTView::setOperation(int32_t t) {
    if (t == tag()) return;
    ui::View::setTag(t);
    reload();
}

bool RIvoduRZRQWTView::hasPriceType() const { return marginrules::hasRow(tag(), broker(), Row::PriceType); }

// Rebuilds the rows for the current tag, broker and button flag. m_rows has to be replaced before
// reloadData(), because cellForRow() looks its row up there.
void RIvoduRZRQWTView::reload() {
    m_rows = marginrules::rows(tag(), broker(), m_bButtonshowflag);
    nlasttag = tag();
    maxslider->bsflag = marginrules::buySide(tag());
    // Operations without a price-type row always order at a limit.
    if (!hasPriceType()) {
        // Without this reset a market type chosen for a financing buy would carry over to a short
        // sell, which has no row to change it, and confirmedOrder() would send it.
        m_nsjfsindex = 0;
        m_bsjwtflag = false;
    }
    if (cashRepay()) m_xsflag = 2;
    myTableView->reloadData();
    auto hub = eGetData.lock();
    // Rows times 43 plus a margin. Cash repayment with five rows and no buttons gives 215 + 40 =
    // 255, and the backdrop below is stretched to end at the same height.
    const double h = double(m_rows.size()) * margintable::kRowHeight + (hub && hub->fiosversion < 7 ? 20 : 40);
    const cg::Rect t = myTableView->frame();
    myTableView->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(cg::Rect(0, 0, bounds().width(), t.origin.y + h));
}

// Makes a new cell each time and moves the shared controls into it. A view has one parent, so a
// control may appear in one row at a time: gddmLabel serves account or currency, bjfsLabel price
// type or withdrawable amount, gppriceText price or repayment amount. The row table never puts
// both uses into one operation.
ui::TableViewCellRef RIvoduRZRQWTView::cellForRow(ui::TableView&, const ui::IndexPath& path) {
    const marginrules::RowLine line = m_rows.at(size_t(path.row));
    const double h = margintable::kRowHeight;
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "rzrq" + std::to_string(int(line.row)));
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    std::string caption(line.caption);
    // Repo and pledge codes replace three captions in the plain modes. For a repo on the buy side
    // the price row reads 融资价格 instead of 买入价格.
    const auto plain = marginrules::plainCaptions(tag(), m_bolhg, m_bzyck || m_bzyrk);
    if (plain && line.row == Row::Price) caption = plain->price;
    if (plain && line.row == Row::Max) caption = plain->max;
    if (plain && line.row == Row::Quantity) caption = plain->quantity;
    cell->textLabel()->setText(caption);
    if (line.row == Row::Price || line.row == Row::Quantity || line.row == Row::Amount)
        cell->textLabel()->setTextColor(marginrules::buySide(tag()) ? kBuyColour : kSellColour);
    auto add = [&](const ui::ViewRef& v, const cg::Rect& frame) {
        v->setFrame(frame);
        cell->contentView()->addSubview(v);
    };
    const double L = m_left, W = m_width;
    switch (line.row) {
    case Row::Account:
        // Writes the shareholder's text again, because the same label may still hold the
        // currency's name from a cash repayment.
        useShareholder(m_gdmx);
        add(gddmLabel, cg::Rect(L, 0, W, h));
        break;
    case Row::Code:
        // With L = 90 and W = 220 the field spans 90 to 190, the name 195 to 270 and the list
        // button 270 to 310.
        add(gpcodeText, cg::Rect(L, 4, W - 120, 34));
        add(gpnameLabel, cg::Rect(L + W - 115, 0, 75, h));
        // Stock repayment at broker 111 has no list to pick from.
        if (!(tag() == margintable::StockRepay && broker() == 111)) add(ptcxButton, cg::Rect(L + W - 40, 5, 40, 32));
        break;
    case Row::PriceType:
        // Besides the label's text this settles m_bsjwtflag, on which the price field's visibility
        // depends.
        showPriceType();
        add(bjfsLabel, cg::Rect(L, 0, W, h));
        break;
    case Row::Price:
        add(gppriceText, cg::Rect(L, 4, W - 120, 34));
        add(sjwtfsLabel, cg::Rect(L, 0, W - 80, h));
        add(gppricespin, cg::Rect(L + W - 75, 5, 75, 32));
        showPriceMode();
        break;
    case Row::Rate:
    case Row::Owed:
    case Row::Funds: add(kyzjLabel, cg::Rect(L, 0, W, h)); break;
    case Row::Max:
        add(maxbuysellLabel, cg::Rect(L, 0, W / 2, h));
        add(maxslider, cg::Rect(L + W / 2 + 5, 0, W / 2 - 5, h));
        break;
    case Row::Quantity:
        add(gpnumText, cg::Rect(L, 4, W - 120, 34));
        add(gpnumdwLabel, cg::Rect(L + W - 115, 0, 20, h));
        add(gpnumspin, cg::Rect(L + W - 75, 5, 75, 32));
        break;
    case Row::Currency: {
        // The currency's name is not overwritten later, since useShareholder() leaves the label
        // alone in a cash repayment.
        gddmLabel->setText(std::string(margintable::kCurrency));
        add(gddmLabel, cg::Rect(L, 0, W, h));
        break;
    }
    case Row::Available: {
        const ClientInfo* ci = client();
        char text[32] = "";
        if (ci) std::snprintf(text, sizeof text, "%.2f", ci->stzjgf.ye[0]);
        // A first value from the client data, used while the label is empty. Once onMaximum() has
        // written the answered amount, drawing the row again keeps it.
        if (kyzjLabel->text().empty()) kyzjLabel->setText(text);
        add(kyzjLabel, cg::Rect(L, 0, W, h));
        break;
    }
    case Row::Withdrawable: add(bjfsLabel, cg::Rect(L, 0, W, h)); break;
    case Row::Amount:
        m_xsflag = 2;
        add(gppriceText, cg::Rect(L, 4, W - 120, 34));
        add(gppricespin, cg::Rect(L + W - 75, 5, 75, 32));
        // The amount borrows the price row's field and stepper. Both are shown explicitly,
        // whatever state a price row of another operation left them in.
        gppriceText->setHidden(false);
        gppricespin->setHidden(false);
        break;
    case Row::Buttons: {
        // The buttons stand 32 points to each side of the middle: at mid = 160 they span 32 to 128
        // and 192 to 288.
        const double mid = myTableView->bounds().width() / 2;
        add(doneButton, cg::Rect(mid - 32 - 96, 2, 96, 39));
        add(cancelButton, cg::Rect(mid + 32, 2, 96, 39));
        break;
    }
    }
    return cell;
}

// The account and price type rows open a picker at the current choice; a tap on any other row has
// no effect beyond jyhasoper().
void RIvoduRZRQWTView::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    jyhasoper();
    if (path.row < 0 || size_t(path.row) >= m_rows.size()) return;
    const Row row = m_rows[size_t(path.row)].row;
    if (row == Row::Account)
        openPicker(PickAccount,
                   std::string(m_bxygdflag ? margintable::kCreditAccountPicker : margintable::kAccountPicker), ngdIndex,
                   gddmLabel);
    if (row == Row::PriceType)
        openPicker(PickPriceType, std::string(margintable::kPriceTypePicker), m_nsjfsindex, bjfsLabel);
}

// ---- the hosts ----

void RIvoduRZRQWTView::onviewWillAppear(bool animated) {
    TradeForm::onviewWillAppear(animated);
    setUserInteractionEnabled(true);
    // Must come before the shareholder's index is sought below, as GetGdIndex() takes this flag.
    m_bxygdflag = marginrules::usesCredit(tag());
    showMode(tag());
    if (m_btitleflag) {
        // The operation may have changed while the form was hidden, so the title bar is made
        // again. The old one is removed first, or the two would lie on top of each other.
        if (ui::View* bar = viewWithTag(kTitleBarTag)) bar->removeFromSuperview();
        addTitleBar(marginrules::title(tag()));
    }
    forgetRequests();
    const auto list = shareholders();
    if (!list.empty()) {
        const ClientInfo* ci = client();
        // ngdIndex goes in as the current position and comes back as one that fits the credit
        // flag. A result outside the list falls back to the first shareholder.
        ngdIndex = ci && ci->gdinfos ? ci->gdinfos->GetGdIndex(ngdIndex, m_bxygdflag) : 0;
        if (ngdIndex < 0 || size_t(ngdIndex) >= list.size()) ngdIndex = 0;
        useShareholder(list[size_t(ngdIndex)]);
    }
    ngpIndex = 0;
    reload();
    // A complete code continues with its lookup; otherwise the eligible list is fetched so that
    // one can be chosen.
    if (codeIsComplete()) {
        QueryGpInfo();
    } else {
        loadList();
    }
    // What is owed depends on no code, so a cash repayment asks for it each time the form appears.
    if (cashRepay()) OnGpMaxBuySell();
}

// Empties the form after an order. The shareholder, price type and eligible list are kept for the
// next one.
void RIvoduRZRQWTView::cleanscreen() {
    OrderForm::cleanscreen();
    for (auto* f : {gpcodeText.get(), gppriceText.get(), gpnumText.get()}) f->setText("");
    for (auto* l : {gpnameLabel.get(), maxbuysellLabel.get(), kyzjLabel.get()}) l->setText("");
    // For the other operations this label holds the price type's name, which showPriceType()
    // compares to tell a market order, so it is cleared for cash repayment alone.
    if (cashRepay()) bjfsLabel->setText("");
    maxslider->enableslider(false);
    forgetRequests();
    m_bolzq = false;
    fztjg = fdtjg = 0;
    // Lets loadList() ask again even if an earlier list request was not answered.
    isptcxLoading = false;
}

// Sets the text without looking it up; onviewWillAppear() or the end of entry starts the chain.
void RIvoduRZRQWTView::setCode(const std::string& c) { gpcodeText->setText(c); }

// Returns a copy of the list whose elements are still the client's own objects, so they can be
// compared by pointer. It is empty while the client data or its list is absent.
std::vector<std::shared_ptr<GdmxInfo>> RIvoduRZRQWTView::shareholders() const {
    const ClientInfo* ci = client();
    if (!ci || !ci->gdinfos || !ci->gdinfos->gddms) return {};
    return *ci->gdinfos->gddms;
}

// Makes the given shareholder current and copies its code and type into the hub's inputSave. Null
// clears m_gdmx and the label but leaves inputSave as it was. In a cash repayment the label shows
// the currency, so the method stops after m_gdmx.
void RIvoduRZRQWTView::useShareholder(const std::shared_ptr<GdmxInfo>& gd) {
    m_gdmx = gd;
    if (cashRepay()) return;
    gddmLabel->setText(gd ? gd->GetGdDescribe() : std::string());
    auto hub = eGetData.lock();
    if (!gd || !hub || !hub->inputSave) return;
    hub->inputSave->gddm = gd->gddm;
    hub->inputSave->accoutType = int16_t(gd->wttype);
}

// Brings the index into the market's list, shows the type's name and derives m_bsjwtflag from that
// name: any text but the limit order's counts as a market order. An index past the end becomes 0.
// Without a list the label keeps its text.
void RIvoduRZRQWTView::showPriceType() {
    const auto list = ordertable::orderTypes(m_setcode);
    if (!list.empty()) {
        if (m_nsjfsindex < 0 || size_t(m_nsjfsindex) >= list.size()) m_nsjfsindex = 0;
        bjfsLabel->setText(std::string(list[size_t(m_nsjfsindex)].name));
    }
    m_bsjwtflag = hasPriceType() && bjfsLabel->text() != ordertable::kLimitOrder;
}

// ---- fields ----

TradeForm::FieldCheck RIvoduRZRQWTView::fieldCheck(const KBCustomTextField& field) const {
    if (&field == gppriceText.get()) {
        if (tag() == margintable::PlainBuy || tag() == margintable::PlainSell) return {};
        return {KBCustomTextField::Decimal, cashRepay() ? 100 : m_xsflag};
    }
    return TradeForm::fieldCheck(field);
}

// Tells whether a field is in use for the current operation. The lookups ask it before moving the
// cursor to the price, which has no field at a market price type or in a stock repayment. In a
// cash repayment the price field is in use, as the amount.
bool RIvoduRZRQWTView::fieldShown(const KBCustomTextField& field) const {
    if (&field == gpcodeText.get() || &field == gpnumText.get()) return !cashRepay();
    if (&field == gppriceText.get())
        return cashRepay() || (!m_bsjwtflag && marginrules::hasRow(tag(), broker(), Row::Price));
    return true;
}

void RIvoduRZRQWTView::fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
    if (&field == gpcodeText.get()) {
        // A name in the label means the old code was already looked up. Once the code is edited,
        // that security's data no longer belongs to it.
        if (!gpnameLabel->text().empty()) dropSecurity();
        // The sixth digit ends the entry without a further tap, and fieldEnded() then starts the
        // lookup.
        if (marginfields::typedSixth(field, range16, replacement)) marginfields::endEntrySoon(gpcodeText);
        return;
    }
    // The slider follows the quantity, or the amount in a cash repayment. An ordinary price does
    // not move it.
    if (&field != gpnumText.get() && !(cashRepay() && &field == gppriceText.get())) return;
    if (&field == gpnumText.get()) quantityTyped();
    // Put off briefly, because the range and replacement describe an edit that the field's text
    // may not hold yet.
    marginfields::soon(shared_from_this(), "UpdateSlider", [this] {
        // For a cash repayment the position is a share of what is owed: 500 of 2000.00 puts the
        // slider at 25.
        maxslider->UpdateFromOutSide(cashRepay() ? marginrules::amountSliderValue(gppriceText->text(), maxbuysellLabel->text())
                                                 : orderrules::sliderValue(gpnumText->text(), maxbuysellLabel->text()));
    });
}

void RIvoduRZRQWTView::fieldCleared(KBCustomTextField& field) {
    if (&field == gpnumText.get()) quantityCleared();
    if (&field == gpcodeText.get() && !gpnameLabel->text().empty()) dropSecurity();
}

// Acts on the finished text: a code is looked up, a price asks for the maximum it allows, and a
// quantity is put into normal form before the slider takes its position from it. An unchanged
// price in a buy is stopped in OnGpMaxBuySell() as a repeat.
void RIvoduRZRQWTView::fieldEnded(KBCustomTextField& field) {
    if (&field == gpcodeText.get()) return QueryGpInfo();
    if (&field == gppriceText.get()) {
        if (cashRepay())
            maxslider->UpdateFromOutSide(marginrules::amountSliderValue(gppriceText->text(), maxbuysellLabel->text()));
        return OnGpMaxBuySell();
    }
    if (&field == gpnumText.get()) {
        setQuantity(orderrules::normalQuantity(gpnumText->text()));
        maxslider->UpdateFromOutSide(orderrules::sliderValue(gpnumText->text(), maxbuysellLabel->text()));
    }
}

// ---- steppers, slider, pickers ----

void RIvoduRZRQWTView::OnSpinClicked(CustomSpin& spin, bool up) {
    jyhasoper();
    if (&spin == gppricespin.get()) {
        // stepPrice() may give no value, and then the text and cursor stay as they are.
        if (auto p = orderrules::stepPrice(gppriceText->text(), cashRepay() ? 2 : m_xsflag, up)) {
            gppriceText->setText(*p);
            if (cashRepay())
                maxslider->UpdateFromOutSide(marginrules::amountSliderValue(*p, maxbuysellLabel->text()));
            // The step itself asks no maximum. With the cursor in the field, the end of its entry
            // does, so several taps lead to one question.
            gppriceText->becomeFirstResponder();
        }
        return;
    }
    auto q = orderrules::stepQuantity(gpnumText->text(), m_ngzdw, up);
    if (!q) return;
    gpnumText->setText(*q);
    // A stepped quantity is reported in the same way as a keyed one.
    quantityTyped();
    maxslider->UpdateFromOutSide(orderrules::sliderValue(*q, maxbuysellLabel->text()));
    gpnumText->becomeFirstResponder();
}

// Turns the slider's percentage into the field's text. In a cash repayment 25 of 2000.00 gives
// "500.00", and 100 gives the maximum's own text so that no rounding changes it. Otherwise the
// quantity follows the security's unit.
void RIvoduRZRQWTView::OnSliderChange(CustomSlider&, float value) {
    jyhasoper();
    if (cashRepay()) return gppriceText->setText(marginrules::amountAt(value, maxbuysellLabel->text()));
    quantityFromSlider(orderrules::sliderQuantity(value, maxbuysellLabel->text(), gpnumText->text(), m_ngzdw));
}

void RIvoduRZRQWTView::openAccountPicker() {
    if (cashRepay()) return;
    openPicker(PickAccount, std::string(margintable::kAccountPicker), ngdIndex, gddmLabel);
}

// Row numbers come back to pickerChosen() as indexes into the same lists. A null shareholder
// therefore still takes up a row, with an empty text; leaving it out would shift every choice
// after it.
std::vector<std::string> RIvoduRZRQWTView::pickerRows(int32_t kind) const {
    std::vector<std::string> out;
    if (kind == PickAccount) {
        for (const auto& gd : shareholders()) out.push_back(gd ? gd->GetGdDescribe() : std::string());
    } else if (kind == PickPriceType) {
        // An unknown market borrows the row count of market 1 but shows blank texts.
        const bool known = m_setcode == 0 || m_setcode == 1;
        for (const auto& t : ordertable::orderTypes(m_setcode == 0 ? 0 : 1)) out.push_back(known ? std::string(t.name) : "");
    } else if (kind == PickList) {
        for (const auto& row : ptcxArray) out.push_back(marginrules::listText(row, tag()));
    }
    return out;
}

void RIvoduRZRQWTView::showPtcx(const std::shared_ptr<ui::View>& arrow) {
    jyhasoper();
    // Nothing opens until a list answer has come, since the rows would be missing or belong to
    // another operation.
    if (isptcxDone) openPicker(PickList, std::string(margintable::kListPicker), ngpIndex, arrow, 550);
}

void RIvoduRZRQWTView::showSwitchInfo(int32_t state, int32_t) {
    if (state == 2) showPtcx(specxySwitch);
}

void RIvoduRZRQWTView::OnActionCancel(int32_t kind) {
    jyhasoper();
    // Closing the contract list without a choice puts the switch back on, so it does not stay off
    // with no contract behind it.
    if (kind == PickList && cashRepay()) forgetContract();
}

// Drops the confirmed contract and the one still waiting in its box together, and turns the switch
// on to match. confirmedOrder() takes a contract only while the switch is off.
void RIvoduRZRQWTView::forgetContract() {
    nspecxyindex = -1;
    m_contract.reset();
    m_boxContract.reset();
    specxySwitch->setOn(true);
}

// Second half of choosing a contract. The first button moves the waiting contract into m_contract,
// where the order reads it; any other answer, or no waiting contract, forgets the choice. Alerts
// with other tags are ignored here.
void RIvoduRZRQWTView::alertAnswered(int t, int index) {
    if (t != margintable::kContractBoxTag) return;
    if (index != 0 || !m_boxContract) return forgetContract();
    m_contract = std::exchange(m_boxContract, std::nullopt);
}

// Applies a picked row. An account becomes the shareholder, a list row starts a lookup or opens
// the contract box, and a price type changes the order's mode and asks for a new maximum.
void RIvoduRZRQWTView::pickerChosen(int32_t kind, int32_t row) {
    if (kind == PickAccount) {
        ngdIndex = row;
        return useShareholder(shareholders()[size_t(row)]);
    }
    if (kind == PickList) {
        // The array may have been replaced while the picker was open. The cast turns a negative
        // row into a huge number, so this one test covers both ends.
        if (size_t(row) >= ptcxArray.size()) return;
        if (cashRepay()) {
            const marginrules::ListRow& chosen = ptcxArray[size_t(row)];
            auto named = std::make_pair(chosen.contract.value_or(""), chosen.openDate.value_or(""));
            // Where the box cannot be opened, the contract confirmed earlier stays. Once it is
            // open, that one is dropped and the new one waits in m_boxContract, so no contract
            // goes out before the answer.
            if (!confirm(marginrules::contractText(chosen), margintable::kContractBoxTag,
                         std::string(margintable::kContractConfirm), std::string(margintable::kContractCancel)))
                return;
            nspecxyindex = row;
            m_contract.reset();
            m_boxContract = std::move(named);
            return;
        }
        gpcodeText->setText(ptcxArray[size_t(row)].code);
        ngpIndex = row;
        return QueryGpInfo();
    }
    const auto list = ordertable::orderTypes(m_setcode);
    // Without a list of types for this market there is nothing to choose, and the present type
    // stays.
    if (list.empty()) return;
    m_nsjfsindex = row;
    // Comes before showPriceMode() because it sets m_bsjwtflag for the new index.
    showPriceType();
    showPriceMode();
    // A new price type asks the maximum at once, whatever was asked before.
    if (codeIsComplete()) sendMaximum(code(), m_nsjfsindex < 1 ? gppriceText->text() : "0", m_nsjfsindex);
}

TradeForm::AlertGrowth RIvoduRZRQWTView::alertGrowth() const {
    AlertGrowth g;
    g.confirmWidth = 100;
    g.confirmHeight = 30;
    return g;
}
