/*
 * Builds the order form's controls once, draws them row by row from the broker's table and turns
 * choices, edits and spins into changes of shared members. Fields and labels belong to the form
 * and are placed into new cells at a redraw, so their contents outlast the cells. A choice is
 * stored in its member first and reload comes after, because cellForRow reads the members. A
 * complete code leads to QueryGpInfo, which sets m_gdmx and asks for the figures; the answers fill
 * the price and maxPriceDic, from which the maxima are shown.
 */
#include "Classes/Trade/Futures/RIvoduWTViewQH.h"

#include <algorithm>
#include <cmath>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Trade/Form/FormLabels.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/Futures/FuturesRules.h"
#include "Classes/Trade/Orders/OrderRules.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"

using formlabels::kBuyColour;
using formlabels::kSellColour;
using formlabels::kValueColour;
using formlabels::label;
using futurestable::Row;

namespace {

// Taken off the row's width together with a gap of 5: in a width of 300 the code field gets 300 -
// 115 - 5 = 180 and the price field 300 - 75 - 5 = 220.
constexpr double kSpinWidth = 75, kNameWidth = 115;

template <size_t N>
std::shared_ptr<ui::SegmentedControl> segments(const std::array<std::string_view, N>& titles, int viewTag) {
    std::vector<std::string> t(titles.begin(), titles.end());
    auto s = ui::make<ui::SegmentedControl>(t);
    // The tag is what segmentAction later uses to tell the three controls apart.
    s->setTag(viewTag);
    s->setSelectedSegmentIndex(0);
    return s;
}

}  // namespace

std::shared_ptr<RIvoduWTViewQH> RIvoduWTViewQH::make(const cg::Rect& frame, double leftBlank, double width,
                                                     bool titleflag, std::weak_ptr<EGetData> hub, bool bgflag) {
    auto v = std::make_shared<RIvoduWTViewQH>(frame, leftBlank, width, titleflag);
    // The hub has to be set before build, whose reload asks for the broker: without a hub that is
    // 0, which selects the row table of the other brokers.
    v->setEGetData(std::move(hub));
    // Kept out of the constructor because build calls shared_from_this, which needs a shared
    // pointer that already owns the form.
    v->build(bgflag);
    return v;
}

RIvoduWTViewQH::RIvoduWTViewQH(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
    : OrderForm(frame), m_left(leftBlank), m_width(width), m_btitleflag(titleflag) {
    m_bleftarrowflag = true;
    nselectindex = futurestable::kFirstExchange;
}

void RIvoduWTViewQH::build(bool bgflag) {
    auto self = std::static_pointer_cast<RIvoduWTViewQH>(shared_from_this());
    setBackgroundColor(ui::Color::clear());
    gddmLabel = label(kValueColour);
    gpnameLabel = label(kValueColour, 16);
    sjwtfsLabel = label(ui::Color{0.5, 0.5, 0.5, 1});
    sjwtfsLabel->setText(std::string(futurestable::kPriceTypes[1]));
    sjwtfsLabel->setHidden(true);
    kyzjLabel = label(kValueColour);
    titleKMR = label(ui::Color::black(), 17, true);
    titleKMC = label(ui::Color::black(), 17, true);
    maxbuysellLabel = label(kBuyColour);
    maxbuysellLabel1 = label(kSellColour);

    // In navigation order: code, price, quantity.
    gpcodeText = makeField(cg::Rect(), 6, KBCustomTextField::LettersDigits, 0, 0);
    // The rectangles are empty because cellForRow gives the fields their places when their rows
    // are drawn.
    gppriceText = makeField(cg::Rect(), 9, KBCustomTextField::Decimal, 2, m_xsflag);
    gpnumText = makeField(cg::Rect(), 9, KBCustomTextField::Quantity, 4, 0);
    gpcodeText->setTag(kCodeTag);
    for (auto* f : {gpcodeText.get(), gppriceText.get(), gpnumText.get()}) f->textAlignment = ui::TextAlignment::Center;

    const cg::Rect spinSize(0, 0, kSpinWidth, kRowHeight - 4);
    gppricespin = CustomSpin::make(spinSize);
    gpnumspin = CustomSpin::make(spinSize);
    // The form owns the spins, so they hold it weakly; a strong pointer back would keep both alive
    // for good.
    for (const auto& s : {gppricespin, gpnumspin}) s->spinDelegate = std::weak_ptr<CustomSpinDelegate>(self);

    mmfsSeg = segments(futurestable::kDirections, kDirectionTag);
    tradeTypeSeg = segments(futurestable::kOpenClose, kOpenCloseTag);
    bjfsSeg = segments(futurestable::kPriceTypes, kPriceTypeTag);
    for (const auto& s : {mmfsSeg, tradeTypeSeg, bjfsSeg}) {
        // The form owns the control and the control owns this action, so a captured strong pointer
        // would close a circle and the form would not be freed.
        std::weak_ptr<RIvoduWTViewQH> weak = self;
        const int t = s->tag();
        s->addTarget(ns::Action("segmentAction:", [weak, t](const ns::Value&) {
                         if (auto me = weak.lock()) me->segmentAction(t);
                     }),
                     ui::ValueChanged);
    }

    // The action's name is chosen between two by the tag, so a third button would need its own
    // name here.
    auto button = [&](int tagOfButton, std::string_view title, void (RIvoduWTViewQH::*action)()) {
        auto b = popup::pictureButton(std::string(title), cg::Rect(0, 0, 96, 32), tagOfButton);
        b->addTarget(ns::Action::method(self, tagOfButton == kDoneTag ? "doneButtonClick" : "cancelButtonClick", action),
                     ui::TouchUpInside);
        return b;
    };
    doneButton = button(kDoneTag, futurestable::kConfirmButton, &RIvoduWTViewQH::doneButtonClick);
    cancelButton = button(kCancelTag, futurestable::kCancelButton, &RIvoduWTViewQH::cancelButtonClick);
    setConfirmButton(doneButton);

    addBackdrop(bgflag);
    // Looked up by tag and tested, since the form may have no backdrop.
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());
    if (m_btitleflag) {
        addTitleBar(std::string(futurestable::kBuyTitle));
        viewOriY = int32_t(frame().origin.y + kTitleBarHeight);
    }
    // The table has to exist before reload, which uses it without a test.
    myTableView = addRowTable(rowsTop(m_btitleflag), ui::TableView::Style::Grouped);
    readAnswers();
    reload();
}

// ---- rows ----

int16_t RIvoduWTViewQH::broker() const {
    // Gives 0 without a hub or client data, and the form then takes the rows and texts meant for
    // the other brokers.
    const ClientInfo* ci = client();
    return ci ? ci->m_nQsbs : 0;
}

// The pointer belongs to the hub, and the local hold on the hub ends with this call. Use the
// result at once and do not keep it in a member.
const ClientInfo* RIvoduWTViewQH::client() const {
    auto hub = eGetData.lock();
    return hub ? hub->clientinfos.get() : nullptr;
}

void RIvoduWTViewQH::reload() {
    const auto rows = futurestable::rows(broker());
    myTableView->reloadData();
    auto hub = eGetData.lock();
    // The height follows the broker's row count, ten rows for broker 104 and eleven otherwise,
    // plus 40.
    const double h = double(rows.size()) * kRowHeight + 40;
    const cg::Rect t = myTableView->frame();
    myTableView->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
    // The backdrop starts at the top of the form and ends with the table, so it has to be resized
    // whenever the table is.
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(cg::Rect(t.origin.x, 0, t.width(), t.origin.y + h));
}

ui::TableViewCellRef RIvoduWTViewQH::cellForRow(ui::TableView&, const ui::IndexPath& path) {
    const auto rows = futurestable::rows(broker());
    // The row number has a meaning only through the broker's table: row 0 is the trading code for
    // broker 104 and the contract code for the others. It must lie within that table.
    const Row row = rows[size_t(path.row)];
    const double h = kRowHeight;
    // The identifier comes from the kind of row and not from its position, so the price row is qh5
    // for each broker.
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "qh" + std::to_string(int(row)));
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    cell->textLabel()->setText(std::string(futurestable::caption(row, nmmfsSelected)));
    // Price and quantity carry the colour of the chosen direction, which is one reason why a
    // change of direction needs a reload.
    if (row == Row::Price || row == Row::Quantity)
        cell->textLabel()->setTextColor(nmmfsSelected == 0 ? kBuyColour : kSellColour);
    // Sets the frame at each drawing, in the cell's own coordinates, and then puts the form's view
    // into the new cell.
    auto add = [&](const ui::ViewRef& v, const cg::Rect& frame) {
        v->setFrame(frame);
        cell->contentView()->addSubview(v);
    };
    const double L = m_left, W = m_width, fy = 2, fh = h - 4;
    switch (row) {
    case Row::TradingCode:
        // Drawing the row puts its code into the request values, as a choice does.
        useTradingCode(m_gdmx, true);
        add(gddmLabel, cg::Rect(L, 0, W, h));
        break;
    case Row::Code:
        add(gpcodeText, cg::Rect(L, fy, W - kNameWidth - 5, fh));
        add(gpnameLabel, cg::Rect(L + W - kNameWidth, 0, kNameWidth, h));
        break;
    case Row::Direction:
        // The member decides and the control follows, so a direction set by the host shows up at
        // the next drawing.
        mmfsSeg->setSelectedSegmentIndex(int(nmmfsSelected));
        // With bsdmmflag set the direction cannot be changed on the form, and the paler control
        // shows it.
        mmfsSeg->ui::Control::setEnabled(!bsdmmflag);
        mmfsSeg->setAlpha(bsdmmflag ? 0.7 : 1);
        add(mmfsSeg, cg::Rect(L, fy, W, fh));
        break;
    case Row::OpenClose:
        tradeTypeSeg->setSelectedSegmentIndex(int(ntradeTypeSelected));
        add(tradeTypeSeg, cg::Rect(L, fy, W, fh));
        break;
    case Row::PriceType:
        // doBuySell uses this index for the name of the price type, so a value outside the table
        // goes back to 0.
        if (m_nsjfsindex < 0 || size_t(m_nsjfsindex) >= futurestable::kPriceTypes.size()) m_nsjfsindex = 0;
        // Derived anew from nbjfs. The price row follows this one in both row tables, so with rows
        // drawn in order showPriceType finds the current value.
        m_bsjwtflag = nbjfs != 0;
        bjfsSeg->setSelectedSegmentIndex(int(nbjfs));
        add(bjfsSeg, cg::Rect(L, fy, W, fh));
        break;
    case Row::Price:
        add(gppriceText, cg::Rect(L, fy, W - kSpinWidth - 5, fh));
        add(gppricespin, cg::Rect(L + W - kSpinWidth, fy, kSpinWidth, fh));
        // Lies over the same space as the field and the spin; showPriceType makes either the label
        // or those two visible.
        add(sjwtfsLabel, cg::Rect(L, 0, W, h));
        showPriceType();
        break;
    case Row::Quantity:
        add(gpnumText, cg::Rect(L, fy, W - kSpinWidth - 5, fh));
        add(gpnumspin, cg::Rect(L + W - kSpinWidth, fy, kSpinWidth, fh));
        break;
    case Row::Funds: add(kyzjLabel, cg::Rect(L, 0, W, h)); break;
    case Row::Maxima: {
        const auto captions = futurestable::maximaCaptions(ntradeTypeSelected);
        titleKMR->setText(std::string(captions.buy));
        titleKMC->setText(std::string(captions.sell));
        showMaxima();
        add(titleKMR, cg::Rect(10, 0, L - 10, h));
        // The row holds caption, figure, caption, figure. With L 90 and W 220 the first figure
        // runs from 90 to 155, the second caption from 155 to 245 and the second figure from 245
        // to 310, which is L + W.
        add(maxbuysellLabel, cg::Rect(L, 0, W / 2 - L / 2, h));
        add(titleKMC, cg::Rect(L + W / 2 - L / 2, 0, L, h));
        add(maxbuysellLabel1, cg::Rect(L + W / 2 + L / 2, 0, W / 2 - L / 2, h));
        break;
    }
    case Row::Buttons:
        // A host that shows its own buttons gets an empty row, so the row count stays the same.
        if (!m_bButtonshowflag) break;
        for (int t : {kDoneTag, kCancelTag})
            if (ui::View* old = cell->contentView()->viewWithTag(t)) old->removeFromSuperview();
        {
            // The buttons stand 32 to either side of the middle: in a table 320 wide they run from
            // 32 to 128 and from 192 to 288.
            const double centre = myTableView->frame().width() / 2;
            add(doneButton, cg::Rect(centre - 32 - 96, 4, 96, 32));
            add(cancelButton, cg::Rect(centre + 32, 4, 96, 32));
        }
        break;
    case Row::Empty: break;
    }
    // Set when the last row is drawn. onviewWillAppear gives the code field the focus only after
    // that, so not on a form still without rows.
    if (size_t(path.row) + 1 == rows.size()) m_tableBuilt = true;
    return cell;
}

void RIvoduWTViewQH::showTitle(std::string_view title) {
    if (!m_btitleflag) return;
    // The bar is replaced as a whole. Without the removal two bars would carry the same tag and
    // the old one would stay on the form.
    if (ui::View* old = viewWithTag(kTitleBarTag)) old->removeFromSuperview();
    addTitleBar(std::string(title));
}

// Field and spin serve the limit order, the label the market order. The hidden field keeps its
// text, so a return to the limit order shows the price again.
void RIvoduWTViewQH::showPriceType() {
    gppriceText->setHidden(m_bsjwtflag);
    gppricespin->setHidden(m_bsjwtflag);
    sjwtfsLabel->setHidden(!m_bsjwtflag);
}

void RIvoduWTViewQH::showMaxima() {
    // No figures yet is shown as blank, which differs from an answered maximum of 0.
    if (maxPriceDic.empty()) {
        maxbuysellLabel->setText("");
        maxbuysellLabel1->setText("");
        return;
    }
    // Both directions are shown for the chosen open/close kind: choice 1 reads fields 751 and 752.
    maxbuysellLabel->setText(std::to_string(GetVolFromMMFlag(0, ntradeTypeSelected)));
    maxbuysellLabel1->setText(std::to_string(GetVolFromMMFlag(1, ntradeTypeSelected)));
}

int64_t RIvoduWTViewQH::GetVolFromMMFlag(uint32_t direction, uint32_t openClose) const {
    const int32_t field = futurestable::maximumField(direction, openClose);
    // A pair outside the table gives field 0, which storeMaxima does not store, so the result is 0
    // just as for a figure that has not arrived.
    auto it = maxPriceDic.find(field);
    return it == maxPriceDic.end() ? 0 : it->second;
}

void RIvoduWTViewQH::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    jyhasoper();
    table.deselectRow(path, false);
    const auto rows = futurestable::rows(broker());
    // Tested before indexing, as the broker's table sets the number of rows.
    if (path.row < 0 || size_t(path.row) >= rows.size()) return;
    if (rows[size_t(path.row)] == Row::Code) showSetView();
    if (rows[size_t(path.row)] == Row::TradingCode) openTradingCodePicker();
}

// ---- the hosts ----

void RIvoduWTViewQH::onviewWillAppear(bool animated) {
    TradeForm::onviewWillAppear(animated);
    if (m_bfirstviewflag) {
        m_bfirstviewflag = false;
        setUserInteractionEnabled(true);
    }
    // The title follows the host's tag here; segmentAction later sets it from the direction chosen
    // on the form.
    showTitle(tag() != 0 ? futurestable::kSellTitle : futurestable::kBuyTitle);
    // Shown again, the form puts the person into the code field (which opens the contract picker).
    if (m_tableBuilt) gpcodeText->becomeFirstResponder();
    forgetRequests();
    const auto codes = tradingCodes();
    if (!codes.empty()) {
        // The list of trading codes may have changed while the form was hidden, so an index beyond
        // it returns to the first.
        if (ngdIndex < 0 || size_t(ngdIndex) >= codes.size()) ngdIndex = 0;
        // A preset position brings its own trading code, which QueryGpInfo looks up from the
        // label.
        if (!showSellFlag) m_gdmx = codes[size_t(ngdIndex)];
    }
    reload();
    // A code still in the field is taken up again; QueryGpInfo returns by itself if it was already
    // queried.
    if (code().size() > 4) QueryGpInfo();
}

void RIvoduWTViewQH::setFormTag(int32_t t) {
    if (t == tag()) return;
    setTag(t);
    reload();
}

void RIvoduWTViewQH::setNmmfsSelected(uint32_t v) {
    // Compared before the assignment, so setting the same side again keeps the quantity. The
    // controls show the new side at the next reload.
    if (v != nmmfsSelected) {
        gpnumText->setText("");
        quantityCleared();
    }
    nmmfsSelected = v;
}

// For a host that opens the form on an existing position. The flag makes QueryGpInfo keep this
// trading code and onContractInfo keep this quantity, so the call has to come before the contract
// is queried.
void RIvoduWTViewQH::presetPosition(int32_t quantity, const std::string& tradingCode) {
    gpnumText->setText(std::to_string(quantity));
    gddmLabel->setText(tradingCode);
    showSellFlag = true;
}

void RIvoduWTViewQH::applySetting(std::string_view name, int a, int) {
    // Names other than these two are ignored. The values are stored without a redraw, which is
    // left to the next reload.
    if (name == "setNmmfsSelected") setNmmfsSelected(uint32_t(a));
    if (name == "setNtradeTypeSelected") ntradeTypeSelected = uint32_t(a);
}

// Empties the contract as well, whereas cleanscreenEx keeps code and name for the next order in
// the same contract.
void RIvoduWTViewQH::cleanscreen() {
    gpcodeText->setText("");
    gpnameLabel->setText("");
    cleanscreenEx();
}

void RIvoduWTViewQH::cleanscreenEx() {
    OrderForm::cleanscreen();
    gppriceText->setText("");
    gpnumText->setText("");
    kyzjLabel->setText("");
    // Emptied before reload, so that the maxima are drawn blank and not with the former numbers.
    maxPriceDic.clear();
    forgetRequests();
    reload();
}

// Runs while the code field is being edited, so it blanks the two maxima directly and does not
// reload the table that holds the field.
void RIvoduWTViewQH::dropContract() {
    dropSecurity();
    maxPriceDic.clear();
    showMaxima();
}

// ---- trading codes ----

std::vector<std::shared_ptr<GdmxInfo>> RIvoduWTViewQH::tradingCodes() const {
    // Returns a copy of the list, empty without client data; the entries are shared with the
    // client data and are tested for null where they are used.
    const ClientInfo* ci = client();
    if (!ci || !ci->gdinfos || !ci->gdinfos->gddms) return {};
    return *ci->gdinfos->gddms;
}

void RIvoduWTViewQH::useTradingCode(const std::shared_ptr<GdmxInfo>& gd, bool describe) {
    // m_gdmx is set even to null, which takes the current trading code away. The hub's saved input
    // then keeps its former values.
    m_gdmx = gd;
    // With describe false the label is left to the caller, which writes the bare code itself.
    if (describe) gddmLabel->setText(gd ? gd->GetGdDescribe() : std::string());
    auto hub = eGetData.lock();
    if (!gd || !hub || !hub->inputSave) return;
    hub->inputSave->gddm = gd->gddm;
    hub->inputSave->accoutType = int16_t(gd->wttype);
}

// Null without client data or its contract table as well as for an unknown code, so callers test
// the result before using it.
std::shared_ptr<Qhxxmx> RIvoduWTViewQH::contract(const std::string& c) const {
    const ClientInfo* ci = client();
    return ci && ci->qhxxs ? ci->qhxxs->getQhmxfromhydm(Text(c)) : nullptr;
}

std::vector<std::string> RIvoduWTViewQH::contractTexts() const {
    auto hub = eGetData.lock();
    return hub && hub->m_hydmArray ? *hub->m_hydmArray : std::vector<std::string>{};
}

// Depends on the code in the field and on hqSetcode, so it is asked anew at each use and not
// stored.
int32_t RIvoduWTViewQH::decimals() const { return EGetData::getDataPre(code(), int16_t(hqSetcode)); }

// ---- choices ----

void RIvoduWTViewQH::segmentAction(int viewTag) {
    jyhasoper();
    if (viewTag == kDirectionTag) {
        // The form's own 买/卖 control keeps the quantity the new direction can take, as the
        // form's rules have it; only a side switch by the host (pop-up bar, swipe) empties it.
        nmmfsSelected = uint32_t(std::max(mmfsSeg->selectedSegmentIndex(), 0));
        showTitle(nmmfsSelected == 0 ? futurestable::kBuyTitle : futurestable::kSellTitle);
        // The label is the one of the new direction. With a maximum of 3 a quantity of 5 becomes 1
        // and a quantity of 2 stays; with a maximum of 0 the 5 becomes 0.
        const int64_t most = orderrules::integer((nmmfsSelected == 0 ? maxbuysellLabel : maxbuysellLabel1)->text());
        if (orderrules::integer(gpnumText->text()) > most) gpnumText->setText(most >= 1 ? "1" : "0");
    } else if (viewTag == kOpenCloseTag) {
        // A negative index is raised to 0 first, since the cast to unsigned would turn it into a
        // huge number.
        ntradeTypeSelected = uint32_t(std::max(tradeTypeSeg->selectedSegmentIndex(), 0));
    } else if (viewTag == kPriceTypeTag) {
        nbjfs = uint32_t(std::max(bjfsSeg->selectedSegmentIndex(), 0));
        // The two are kept equal so that the name in the confirmation fits the price type that is
        // sent.
        m_nsjfsindex = int32_t(nbjfs);
        m_bsjwtflag = nbjfs != 0;
        showPriceType();
    }
    // Captions, colours and maxima depend on these choices; the maxima come from the stored
    // figures without a new request.
    reload();
}

// ---- fields ----

TradeForm::FieldCheck RIvoduWTViewQH::fieldCheck(const KBCustomTextField& field) const {
    if (&field == gpcodeText.get()) return {KBCustomTextField::LettersDigits, 0};
    if (&field == gppriceText.get()) return {KBCustomTextField::Decimal, m_xsflag};
    if (&field == gpnumText.get()) return {KBCustomTextField::Quantity, 0};
    return TradeForm::fieldCheck(field);
}

bool RIvoduWTViewQH::shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) {
    // The test looks at the text before this edit: 99999 is still passed on to TradeForm, while at
    // 100000 the next edit puts 99999.00 into the field and is refused.
    if (&field == gppriceText.get() && orderrules::number(gppriceText->text()) > 99999) {
        jyhasoper();
        gppriceText->setText("99999.00");
        return false;
    }
    return TradeForm::shouldChangeCharacters(field, range16, replacement);
}

void RIvoduWTViewQH::fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
    if (&field != gpcodeText.get()) return;
    // A filled name means that a contract had been taken up; the first edit makes its figures
    // stale.
    if (!gpnameLabel->text().empty()) dropContract();
    const std::string before = field.text();
    // The field still holds the text from before the edit, so the new characters are added here
    // for the picker.
    followTypedCode(before + replacement);
    // The sixth character completes a code. The short delay lets the field take it in first,
    // because QueryGpInfo reads the code from the field and would otherwise find five characters.
    if (before.size() == 5 && range16.length == 0 && replacement.size() == 1) after(0.1, "endGpEditing", &RIvoduWTViewQH::QueryGpInfo);
}

void RIvoduWTViewQH::fieldCleared(KBCustomTextField& field) {
    // The text is still there at this point; a field that was already empty has no contract to
    // drop.
    if (&field == gpcodeText.get() && !field.text().empty()) dropContract();
}

void RIvoduWTViewQH::fieldEnded(KBCustomTextField& field) {
    // The maxima depend on the price, so they are asked for when the price field is left and not
    // at each character.
    if (&field == gppriceText.get()) return OnGpMaxBuySell();
    if (&field == gpnumText.get()) gpnumText->setText(orderrules::normalQuantity(gpnumText->text()));
}

void RIvoduWTViewQH::didBeginEditing(ui::TextField& field) {
    TradeForm::didBeginEditing(field);
    if (&field == gpcodeText.get()) {
        textIndex = 0;
        showSetView();
    } else if (&field == gppriceText.get()) {
        textIndex = 1;
        // The price field is hidden for a market order, so the focus goes on to the quantity.
        if (!code().empty() && m_bsjwtflag) gpnumText->becomeFirstResponder();
    } else if (&field == gpnumText.get()) {
        textIndex = 2;
    }
}

bool RIvoduWTViewQH::shouldReturn(ui::TextField& field) {
    jyhasoper();
    if (&field == gpcodeText.get()) {
        // With no code the focus stays in the field.
        if (code().empty()) return false;
        // For a market order there is no price to enter, so the quantity is next. Otherwise the
        // code field just gives up the focus.
        if (m_bsjwtflag) gpnumText->becomeFirstResponder();
        else gpcodeText->resignFirstResponder();
    } else if (&field == gppriceText.get()) {
        gpnumText->becomeFirstResponder();
    } else {
        field.resignFirstResponder();
    }
    return false;
}

void RIvoduWTViewQH::OnSpinClicked(CustomSpin& spin, bool up) {
    jyhasoper();
    const auto c = contract(code());
    // The price step comes from the contract, so without a known one neither spin does anything.
    if (!c) return;
    if (&spin == gppricespin.get()) {
        bool changed = false;
        const std::string p = tradetext::stepped(gppriceText->text(), double(c->fminChangeUnit), up, decimals(), &changed);
        // The field is written only if the step really changed the price.
        if (changed) gppriceText->setText(p);
        return;
    }
    const int64_t q = orderrules::integer(gpnumText->text()) + (up ? 1 : -1);
    if (q < 0) return;
    // Down from 1 leaves the field empty instead of showing 0, and down from 0 has already
    // returned above; up from 3 gives 4.
    gpnumText->setText(q == 0 ? std::string() : std::to_string(q));
}

void RIvoduWTViewQH::after(double seconds, const char* name, void (RIvoduWTViewQH::*step)()) {
    // The timer holds the form weakly, so a form closed in the meantime is not kept alive and the
    // step is skipped.
    std::weak_ptr<RIvoduWTViewQH> weak = std::static_pointer_cast<RIvoduWTViewQH>(shared_from_this());
    // The timer fires once. With 0 seconds the step still waits for the main loop and does not run
    // inside the caller.
    ns::RunLoop::main().scheduledTimer(seconds, ns::Action(name, [weak, step](const ns::Value&) {
                                           if (auto me = weak.lock()) ((*me).*step)();
                                       }),
                                       false);
}
