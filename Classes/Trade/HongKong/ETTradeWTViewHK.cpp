/*
 * Builds and drives an order form laid out as a table whose rows depend on the side and on a set
 * of mode flags. The controls are created once and kept as members; reload works out the row list,
 * and cellForRow then places the same controls into new cells. Typing, steppers, slider and
 * pickers change those controls and shared state such as the order type index, the chosen account
 * and the maximum quantity. Hosts set the mode or side first, then onviewWillAppear settles code,
 * order types and account before it redraws and queries the security.
 */
#include "Classes/Trade/HongKong/ETTradeWTViewHK.h"

#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Form/FormLabels.h"
#include "Classes/Trade/Orders/OrderRules.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"

using formlabels::kBuyColour;
using formlabels::kSellColour;
using formlabels::kValueColour;
using formlabels::label;
using Row = ETTradeWTViewHK::Row;

namespace {

// Marks text that does not apply at the moment, such as the trade attribute while the first order
// type is chosen.
const ui::Color kGrey{0.5, 0.5, 0.5, 1};

}  // namespace

// Creation takes two steps because build calls shared_from_this, which works only once a
// shared_ptr owns the object, so the constructor cannot do it. The hub and the tag go in before
// build: the title is looked up by tag, and filling the order type row reads the client data
// through the hub.
std::shared_ptr<ETTradeWTViewHK> ETTradeWTViewHK::make(const cg::Rect& frame, double leftBlank, double width, int32_t tag,
                                                       bool titleflag, bool shortflag, bool bgflag,
                                                       std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<ETTradeWTViewHK>(frame, leftBlank, width, titleflag, shortflag);
    v->setEGetData(std::move(hub));
    v->ui::View::setTag(tag);
    v->build(bgflag);
    return v;
}

ETTradeWTViewHK::ETTradeWTViewHK(const cg::Rect& frame, double leftBlank, double width, bool titleflag, bool shortflag)
    : OrderForm(frame), m_left(leftBlank), m_width(width), m_btitleflag(titleflag), m_shortflag(shortflag) {
    m_bleftarrowflag = true;
}

// Creates each control once, mostly with an empty frame, since cellForRow sets the real one
// whenever a row is made. Must run once, after a shared_ptr owns the form.
void ETTradeWTViewHK::build(bool bgflag) {
    auto self = std::static_pointer_cast<ETTradeWTViewHK>(shared_from_this());
    setBackgroundColor(ui::Color::clear());
    gpnameLabel = label(kValueColour);
    maxbuysellLabel = label(kValueColour);
    maxbuysellLabel1 = label(kValueColour);
    kyzjLabel = label(kValueColour);
    kyzjLabel1 = label(kValueColour);
    unitNumLabel = label(kValueColour);
    gpunitLabel = label(ui::Color::black(), 14);
    gpunitLabel->setText(std::string(hktable::kStepLabel));
    ckhlLabel = label(ui::Color::black(), 14);
    ckhlLabel->setText(std::string(hktable::kRateLabel));
    gddmLabel = label(kValueColour);
    bjfsLabel = label(kValueColour);
    // Beside the trade attribute it has half the column: the longest order type shrinks to fit.
    bjfsLabel->setAdjustsFontSizeToFitWidth(true);
    bjfsLabel->setMinimumFontSize(12);
    sjwtfsLabel = label(kGrey);
    sjwtfsLabel->setText(std::string(hktable::kMarketOrderLabel));
    // Gets the same place in the row as the price field, so it starts hidden to keep the two from
    // drawing over each other.
    sjwtfsLabel->setHidden(true);
    hgtcjsxLabel = label(kGrey);
    maxPriceLabel = label(kBuyColour);
    minPriceLabel = label(kSellColour);
    gpnumdwLabel = label(ui::Color::black());
    gpnumdwLabel->setText(std::string(hktable::kUnitShares));
    // The trade attribute label answers a tap (southbound, second order type).
    hgtcjsxButton = ui::make<ui::Button>();
    // Clear, and laid over the label with the same frame, so the text shows through while the
    // button takes the touch.
    hgtcjsxButton->setBackgroundColor(ui::Color::clear());
    hgtcjsxButton->addTarget(ns::Action::method(self, "OnCjsxSel", &ETTradeWTViewHK::OnCjsxSel), ui::TouchUpInside);
    ggtjyrq = label(kBuyColour, 14);
    // Zero lifts the line limit, as in UIKit, so the text can wrap within the taller calendar row.
    ggtjyrq->setNumberOfLines(0);
    aastockswitch = ui::make<ui::Switch>(cg::Rect());
    aastockswitch->setTag(kAAStockSwitchTag);
    // Switched on before the target is attached, so setting the start value cannot call
    // onAAStockSwitch.
    aastockswitch->setOn(true);
    aastockswitch->addTarget(ns::Action::method(self, "onAAStockSwitch", &ETTradeWTViewHK::onAAStockSwitch), ui::ValueChanged);

    // In navigation order: code, price, quantity (the return key's way).
    gpcodeText = makeField(cg::Rect(), int16_t(zqdmlen()), KBCustomTextField::Digits, 4, 0);
    gppriceText = makeField(cg::Rect(), 9, KBCustomTextField::Decimal, 2, m_xsflag);
    gpnumText = makeField(cg::Rect(), 9, KBCustomTextField::Quantity, 2, 0);
    for (auto* f : {gpcodeText.get(), gppriceText.get(), gpnumText.get()}) f->textAlignment = ui::TextAlignment::Center;
    // Six less than the row height, the same 3 points above and below that cellForRow leaves.
    const cg::Rect spinSize(0, 0, 72, kRowHeight - 6);
    gppricespin = CustomSpin::make(spinSize);
    gpnumspin = CustomSpin::make(spinSize);
    // The form owns the steppers, so they hold it weakly; a strong pointer back would keep both
    // alive for good.
    for (const auto& s : {gppricespin, gpnumspin}) s->spinDelegate = std::weak_ptr<CustomSpinDelegate>(self);
    maxslider = CustomSlider::make(cg::Rect());
    maxslider->sliderDelegate = std::weak_ptr<CustomSliderDelegate>(self);
    // No maximum quantity is known yet, so there is nothing to slide towards.
    maxslider->enableslider(false);

    doneButton = popup::pictureButton(std::string(hktable::kConfirmButton), cg::Rect(0, 0, 96, 33), kDoneTag);
    // The cast picks the overload without parameters; the bare name would be ambiguous here.
    doneButton->addTarget(ns::Action::method(self, "doneButtonClick", static_cast<void (ETTradeWTViewHK::*)()>(&ETTradeWTViewHK::doneButtonClick)), ui::TouchUpInside);
    cancelButton = popup::pictureButton(std::string(hktable::kCancelButton), cg::Rect(0, 0, 96, 33), kCancelTag);
    cancelButton->addTarget(ns::Action::method(self, "cancelButtonClick", &ETTradeWTViewHK::cancelButtonClick), ui::TouchUpInside);
    setConfirmButton(doneButton);

    addBackdrop(bgflag);
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());
    if (m_btitleflag) addTitleBar(GetTitle());
    myTableView = addRowTable(rowsTop(m_btitleflag), ui::TableView::Style::Plain);
    answers();
    // Comes last because it writes to the slider and the table, and both must exist by then.
    reload();
}

// ---- modes and rows ----

void ETTradeWTViewHK::applySetting(std::string_view name, int a, int) {
    // Settings arrive by setter name with any nonzero value meaning on. An unknown name returns
    // early and changes nothing. The rows stay as they are until the next reload.
    const bool on = a != 0;
    if (name == "setM_bbgflag") m_bbgflag = on;
    else if (name == "setM_bhgtflag") m_bhgtflag = on;
    else if (name == "setM_bggtflag") m_bggtflag = on;
    else if (name == "setM_bggtsgflag") m_bggtsgflag = on;
    else if (name == "setBsdmmflag") bsdmmflag = on;
    else if (name == "setBaastockflag") baastockflag = on;
    else if (name == "setBfullflag") bfullflag = on;
    else if (name == "setM_bfastsellflag") m_bfastsellflag = on;
    else return;
    // Worked out after the flag is stored, so switching bsdmmflag takes effect at once: six digits
    // when on, otherwise what zqdmlen returns.
    gpcodeText->nlimitlen = int16_t(bsdmmflag ? 6 : zqdmlen());
}

// An id that modeOf does not know leaves the form as it was. The four flags are copied before
// setSide, because its reload picks the rows from them.
void ETTradeWTViewHK::setMode(int32_t funcId) {
    const hktable::ModeRow* m = hkrules::modeOf(funcId);
    if (!m) return;
    m_bbgflag = m->bg;
    m_bhgtflag = m->hgt;
    m_bggtflag = m->ggt;
    m_bggtsgflag = m->ggtsg;
    setSide(m->tag);
}

// The side is kept as the view's tag, not in a field of its own, so changing the tag calls for new
// rows, captions and colours.
void ETTradeWTViewHK::setSide(int32_t side) {
    ui::View::setTag(side);
    reload();
}

// Takes the first mode whose side and all four flags match.
std::string ETTradeWTViewHK::GetTitle() const {
    for (const auto& m : hktable::kModes)
        if (m.tag == tag() && m.bg == m_bbgflag && m.hgt == m_bhgtflag && m.ggt == m_bggtflag && m.ggtsg == m_bggtsgflag)
            return std::string(m.title);
    // A combination the table does not list falls back on the first two entries: tag 1 gives index
    // 1, every other tag index 0.
    return std::string(hktable::kModes[size_t(tag() == 1)].title);
}

// Rebuilds m_rows, the list that heights, cells and taps are all looked up in by row number, so it
// must be complete before the table reloads. With every optional flag off, a sale gives Code,
// OrderType, Price, Max, Lot, Quantity; a purchase has Funds after Price as well.
void ETTradeWTViewHK::reload() {
    const bool sell = !buying();
    m_rows.clear();
    if (m_bggtflag) m_rows.push_back(Row::Account);
    m_rows.insert(m_rows.end(), {Row::Code, Row::OrderType, Row::Price});
    // A sale needs this row only in the m_bggtflag modes, where it carries the exchange rate
    // instead of the funds.
    if (!sell || m_bggtflag) m_rows.push_back(Row::Funds);
    m_rows.insert(m_rows.end(), {Row::Max, Row::Lot, Row::Quantity});
    if (m_bbgflag || m_bhgtflag) m_rows.push_back(Row::Limits);
    else if (plainHongKong() && baastockflag) m_rows.push_back(Row::AAStock);
    if (bpopsdmmflag && sell) m_rows.push_back(Row::Empty);
    if (m_bButtonshowflag) m_rows.push_back(Row::Buttons);
    if (m_bggtflag) m_rows.push_back(Row::Calendar);
    // The slider holds its own copy of the side, true for buying, so it has to be renewed with the
    // rows.
    maxslider->bsflag = !sell;
    myTableView->reloadData();
    layoutHeight();
}

// Makes the table as tall as its rows plus 40 points, then stretches the backdrop, if there is
// one, from the top of the form to the table's lower edge. heightForRow returns a value on every
// path, so its result can be dereferenced directly.
void ETTradeWTViewHK::layoutHeight() {
    double h = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) h += *heightForRow(*myTableView, ui::IndexPath{0, int(i)});
    h += 40;
    const cg::Rect t = myTableView->frame();
    myTableView->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(cg::Rect(0, 0, bounds().width(), t.origin.y + h));
}

// A path outside the row list gets the normal height instead of failing.
std::optional<double> ETTradeWTViewHK::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    if (path.row >= 0 && size_t(path.row) < m_rows.size() && m_rows[size_t(path.row)] == Row::Calendar)
        return kCalendarRowHeight;
    return kRowHeight;
}

std::string ETTradeWTViewHK::captionOf(Row row) const {
    using namespace hktable;
    const bool buy = buying();
    switch (row) {
    case Row::Account: return std::string(kAccountCaption);
    case Row::Code: return std::string(kCodeCaption);
    case Row::OrderType: return std::string(kOrderTypeCaption);
    case Row::Price: return std::string(buy ? kBuyPriceCaption : kSellPriceCaption);
    // One row with three meanings: the rate for a sale, the funds for a purchase with m_bggtflag,
    // and the buying power for other purchases.
    case Row::Funds: return std::string(!buy ? kRateCaption : m_bggtflag ? kFundsCaption : kBuyingPowerCaption);
    case Row::Max: return std::string(buy ? kMaxBuyCaption : kMaxSellCaption);
    case Row::Lot: return std::string(kLotCaption);
    case Row::Quantity: return std::string(buy ? kBuyQuantityCaption : kSellQuantityCaption);
    case Row::Limits: return std::string(kLimitUpCaption);
    case Row::AAStock: return std::string(kAAStockCaption);
    default: return {};
    }
}

// Makes a new cell at each call and fills it with the long-lived controls. A row number outside
// m_rows throws, through at. Building the order type and price rows also refreshes what they show,
// so a reload is enough to bring them up to date.
ui::TableViewCellRef ETTradeWTViewHK::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const Row row = m_rows.at(size_t(path.row));
    const double h = *heightForRow(table, path);
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "hk" + std::to_string(int(row)));
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    cell->textLabel()->setText(captionOf(row));
    if (row == Row::Price || row == Row::Quantity) cell->textLabel()->setTextColor(buying() ? kBuyColour : kSellColour);
    // Adding a view that still sits in an older cell moves it to this one, as in UIKit, so one
    // control is never in two rows.
    auto add = [&](const ui::ViewRef& v, const cg::Rect& frame) {
        v->setFrame(frame);
        cell->contentView()->addSubview(v);
    };
    const double L = m_left, W = m_width, fy = 3, fh = h - 6;
    // The code and price fields, the name label, the slider and the steppers' inset: narrower in
    // the side panel's short form.
    const double field = W - (m_shortflag ? 110 : 120), name = m_shortflag ? 105 : 115, slider = m_shortflag ? 73 : 90;
    // Puts the 72 point stepper against the right end of the column, 5 points further in for the
    // short form. With L = 80 and W = 220 that is 228, or 223 when short.
    const double spinX = L + W - 72 - (m_shortflag ? 5 : 0);
    switch (row) {
    case Row::Account: add(gddmLabel, cg::Rect(L, 0, W, h)); break;
    case Row::Code:
        add(gpcodeText, cg::Rect(L, fy, field, fh));
        add(gpnameLabel, cg::Rect(L + field + 5, 0, name, h));
        break;
    case Row::OrderType:
        showOrderType();
        add(bjfsLabel, cg::Rect(L, 0, m_bggtflag ? W / 2 : W, h));
        if (m_bggtflag && !m_bggtsgflag) {
            add(hgtcjsxLabel, cg::Rect(L + W / 2, 0, W / 2, h));
            // Added after the label so that it lies on top and gets the tap.
            add(hgtcjsxButton, cg::Rect(L + W / 2, 0, W / 2, h));
        }
        break;
    case Row::Price:
        add(gppriceText, cg::Rect(L, fy, field, fh));
        add(sjwtfsLabel, cg::Rect(L, 0, field, h));
        add(gppricespin, cg::Rect(spinX, fy, 72, fh));
        showPriceMode();
        break;
    case Row::Funds:
        // A purchase with m_bggtflag shares the row, funds on the left and rate on the right. A
        // sale shows the rate alone over the full width, and other purchases show the funds alone.
        if (buying()) add(kyzjLabel1, cg::Rect(L, 0, m_bggtflag ? W / 2 : W, h));
        if (m_bggtflag) add(ckhlLabel, cg::Rect(buying() ? L + W / 2 : L, 0, buying() ? W / 2 : W, h));
        break;
    case Row::Max:
        // This label is the one on show; maxbuysellLabel is not placed in a row here, but its text
        // is the maximum that the slider calculations read.
        add(maxbuysellLabel1, cg::Rect(L, 0, W - slider - 2, h));
        add(maxslider, cg::Rect(L + W - slider, 0, slider, h));
        break;
    case Row::Lot:
        add(unitNumLabel, cg::Rect(L, 0, 70, h));
        add(gpunitLabel, cg::Rect(L + 72, 0, W - 72, h));
        break;
    case Row::Quantity:
        add(gpnumText, cg::Rect(L, fy, field + 16, fh));
        add(gpnumdwLabel, cg::Rect(L + field + 18, 0, 28, h));
        add(gpnumspin, cg::Rect(spinX, fy, 72, fh));
        break;
    case Row::Limits: {
        // The lower limit's caption takes 88 points in the middle and the two prices share the
        // rest: W = 300 gives 106, 88 and 106.
        add(maxPriceLabel, cg::Rect(L, 0, W / 2 - 44, h));
        auto down = label(ui::Color::black());
        down->setText(std::string(hktable::kLimitDownCaption));
        add(down, cg::Rect(L + W / 2 - 44, 0, 88, h));
        add(minPriceLabel, cg::Rect(L + W / 2 + 44, 0, W / 2 - 44, h));
        break;
    }
    case Row::AAStock: add(aastockswitch, cg::Rect(L, (h - 31) / 2, 51, 31)); break;
    case Row::Buttons: {
        // 96 wide each, 32 points either side of the table's centre line.
        const double centre = table.bounds().width() / 2;
        add(doneButton, cg::Rect(centre - 32 - kButtonWidth, 2, kButtonWidth, 33));
        add(cancelButton, cg::Rect(centre + 32, 2, kButtonWidth, 33));
        break;
    }
    case Row::Calendar: add(ggtjyrq, cg::Rect(10, 4, L + W - 10, h - 8)); break;
    case Row::Empty: break;
    }
    return cell;
}

// Only the account and order type rows open a picker. jyhasoper runs for every tap, even on a row
// that does nothing else.
void ETTradeWTViewHK::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    jyhasoper();
    if (path.row < 0 || size_t(path.row) >= m_rows.size()) return;
    const Row row = m_rows[size_t(path.row)];
    if (row == Row::Account) return openAccountPicker();
    if (row != Row::OrderType) return;
    openPicker(PickOrderType, std::string(hktable::kOrderTypePicker), m_nsjfsindex, bjfsLabel);
}

// Opens the quote page for the code now in the field, or removes it. Nothing happens while
// baddflag is off or once the shell is gone, as it is held weakly.
void ETTradeWTViewHK::onAAStockSwitch() {
    jyhasoper();
    if (!baddflag) return;
    auto shell = zjmmDelegate.lock();
    if (!shell) return;
    if (aastockswitch->isOn())
        shell->OpenAAStock(code());
    else
        shell->RemoveAAStock2();
}

void ETTradeWTViewHK::RemoveAAStock() {
    if (auto shell = zjmmDelegate.lock()) shell->RemoveAAStock2();
}

// The quote page is opened through the shell, beside this form, so it is taken down here before
// the base class handles the cancel.
void ETTradeWTViewHK::cancelButtonClick() {
    RemoveAAStock();
    TradeForm::cancelButtonClick();
}

// The attribute can be chosen only where cellForRow shows it and only for an order type other than
// the first, the same rule that turns its label from grey to the value colour.
void ETTradeWTViewHK::OnCjsxSel() {
    jyhasoper();
    if (!m_bggtflag || m_bggtsgflag || m_nsjfsindex == 0) return;
    openPicker(PickAttribute, std::string(hktable::kAttributePicker), m_nhgtcjsxindex, hgtcjsxLabel);
}

// ---- the hosts ----

void ETTradeWTViewHK::onviewWillAppear(bool animated) {
    // The order matters: first the code and its length, then the order types and the account, then
    // the rows that show them, and the query last.
    if (bsdmmflag) {
        gpcodeText->nlimitlen = 6;
        // Here the code's length decides the mode: six digits switch m_bbgflag on, any other
        // length off. With m_bhgtflag set the flag is left alone.
        if (!m_bhgtflag) m_bbgflag = code().size() == 6;
    } else {
        // The host has emptied the form and may have put the current security's code in since:
        // that code stays.
        const std::string kept = code();
        // Empties the code field too, which is why the code was copied first.
        cleanscreen();
        gpcodeText->nlimitlen = int16_t(zqdmlen());
        // A code too long for the present limit is dropped whole, not cut: with a limit of 5, a
        // six-digit code leaves the field empty.
        gpcodeText->setText(kept.size() <= zqdmlen() ? kept : std::string());
    }
    TradeForm::onviewWillAppear(animated);
    // The quick-trade pop-up keeps the form across its side switch: a quantity typed for one side
    // is emptied under the other.
    showMode(tag());
    const ClientInfo& ci = screen::client(eGetData);
    // Needed before reload, since the order type row reads this list. A missing setting counts as
    // empty text. The selected type and the attribute both start afresh at each appearance.
    m_types = hkrules::orderTypes(mode(), ci.gg_wtfs.value_or(""));
    m_nsjfsindex = m_types.selection;
    m_nhgtcjsxindex = 0;
    // Cleared before the test below, so the quote page is not opened in these modes.
    if (m_bggtflag) baastockflag = false;
    // A person not logged in to the external quote service sees its default page beside the form.
    if (plainHongKong() && !ci.baastockloginflag && aastockswitch->isOn() && baastockflag)
        if (auto shell = zjmmDelegate.lock()) shell->OpenAAStock2(kAAStockDefaultCode);
    setUserInteractionEnabled(true);
    m_title = GetTitle();
    forgetRequests();
    // The southbound modes trade from a southbound shareholder code (type 40), the first one.
    if (m_bggtflag) {
        const auto list = southboundAccounts();
        // The earlier choice is kept while it still fits the list; index 2 with only two accounts
        // left goes back to 0.
        if (ngdIndex < 0 || size_t(ngdIndex) >= list.size()) ngdIndex = 0;
        useAccount(list.empty() ? nullptr : list[size_t(ngdIndex)]);
    } else {
        useAccount(nullptr);
    }
    reload();
    // Covers a code that was already in the field, for which no edit will end and start the query.
    // With bsdmmflag five digits are enough, although the field takes six.
    if (codeIsComplete() || (bsdmmflag && code().size() >= 5)) QueryGpInfo();
}

void ETTradeWTViewHK::cleanscreen() {
    OrderForm::cleanscreen();
    for (auto* f : {gpcodeText.get(), gppriceText.get(), gpnumText.get()}) f->setText("");
    for (auto* l : {gpnameLabel.get(), maxbuysellLabel.get(), maxbuysellLabel1.get(), kyzjLabel.get(), kyzjLabel1.get(),
                    unitNumLabel.get(), maxPriceLabel.get(), minPriceLabel.get(), ggtjyrq.get()})
        l->setText("");
    // These two carry standing text of their own, so they return to what build gave them instead
    // of going blank.
    gpunitLabel->setText(std::string(hktable::kStepLabel));
    ckhlLabel->setText(std::string(hktable::kRateLabel));
    maxslider->enableslider(false);
    forgetRequests();
    m_bolzq = false;
    fztjg = fdtjg = 0;
}

// Only fills the field and starts no query itself; that comes from onviewWillAppear or when
// editing of the field ends.
void ETTradeWTViewHK::setCode(const std::string& c) { gpcodeText->setText(c); }

// The quantity is emptied in every case, but the quote is asked for again only when wtType is 1
// and the code is six long or complete.
void ETTradeWTViewHK::reloadData1() {
    gpnumText->setText("");
    const std::string c = code();
    if (wtType != 1 || (c.size() != 6 && !codeIsComplete())) return;
    m_askedQuote = c;
    // The code is captured by value, so the request carries the one recorded in m_askedQuote even
    // if the field changes before it runs.
    request([c](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(4, w, s, c, "0", 0, 0); });
}

// ---- session ----

bool ETTradeWTViewHK::marginBuy() const {
    return screen::client(eGetData).m_bmzflag && buying() && !m_bggtflag && !m_bhgtflag;
}

// Filtered anew from the session at each call, and empty while no account data is there. A
// position in this list is both the picker's row and ngdIndex, so the order must stay that of the
// session. Null entries are left out, which lets callers use each element without a check.
std::vector<std::shared_ptr<GdmxInfo>> ETTradeWTViewHK::southboundAccounts() const {
    const ClientInfo& ci = screen::client(eGetData);
    std::vector<std::shared_ptr<GdmxInfo>> out;
    if (!ci.gdinfos || !ci.gdinfos->gddms) return out;
    for (const auto& gd : *ci.gdinfos->gddms)
        if (gd && gd->wttype == 40) out.push_back(gd);
    return out;
}

// A null account means none applies: the label and the saved code are emptied and the type becomes
// 27. The choice is also written to the hub's inputSave, which is shared beyond this form; without
// a hub only the form's own state changes.
void ETTradeWTViewHK::useAccount(const std::shared_ptr<GdmxInfo>& gd) {
    m_gdmx = gd;
    gddmLabel->setText(gd ? gd->GetGdDescribe() : std::string());
    auto hub = eGetData.lock();
    if (!hub || !hub->inputSave) return;
    hub->inputSave->gddm = gd ? gd->gddm : Text();
    hub->inputSave->accoutType = int16_t(gd ? gd->wttype : 27);
}

// Repairs the index before using it, then brings the labels and m_bsjwtflag into line with the
// chosen type.
void ETTradeWTViewHK::showOrderType() {
    const auto& list = m_types.list;
    if (m_nsjfsindex < 0 || size_t(m_nsjfsindex) >= list.size()) {
        // An index outside the list becomes 2 when m_nQsbs is 64, otherwise 0. The next line
        // checks again, as a list of two types has no index 2 and ends at 0.
        m_nsjfsindex = screen::client(eGetData).m_nQsbs == 64 ? 2 : 0;
        if (size_t(m_nsjfsindex) >= list.size()) m_nsjfsindex = 0;
    }
    if (list.empty()) return;
    bjfsLabel->setText(std::string(list[size_t(m_nsjfsindex)].name));
    // fieldShown reads this flag, so choosing the auction type takes the price field out of use.
    m_bsjwtflag = list[size_t(m_nsjfsindex)].code == hktable::kAuction.code;
    hgtcjsxLabel->setText(std::string(hktable::kTradeAttributes[size_t(m_nhgtcjsxindex)].name));
    hgtcjsxLabel->setTextColor(m_nsjfsindex != 0 ? kValueColour : kGrey);
}

// Called when the code changes while a name is still showing, so that the old security's lot,
// maximum, funds and dates do not stand beside a new code.
void ETTradeWTViewHK::dropSecurity() {
    OrderForm::dropSecurity();
    for (auto* l : {unitNumLabel.get(), maxbuysellLabel1.get(), kyzjLabel1.get(), ggtjyrq.get()}) l->setText("");
    gpunitLabel->setText(std::string(hktable::kStepLabel));
    ckhlLabel->setText(std::string(hktable::kRateLabel));
}

// Runs a step once after a delay. The timer holds the form weakly, so a form closed in the
// meantime is neither kept alive nor called. Pending calls are not cancelled, but showStep and
// followSlider read the fields when they run, so the last one shows the latest text.
void ETTradeWTViewHK::later(double seconds, const char* name, void (ETTradeWTViewHK::*step)()) {
    std::weak_ptr<ETTradeWTViewHK> weak = std::static_pointer_cast<ETTradeWTViewHK>(shared_from_this());
    ns::RunLoop::main().scheduledTimer(seconds, ns::Action(name, [weak, step](const ns::Value&) {
                                           if (auto f = weak.lock()) ((*f).*step)();
                                       }),
                                       false);
}

// ---- fields ----

TradeForm::FieldCheck ETTradeWTViewHK::fieldCheck(const KBCustomTextField& field) const {
    // Reads m_xsflag at each call, because build gave the field only the value of that moment.
    if (&field == gppriceText.get()) return {KBCustomTextField::Decimal, m_xsflag};
    return TradeForm::fieldCheck(field);
}

bool ETTradeWTViewHK::fieldShown(const KBCustomTextField& field) const {
    if (&field == gppriceText.get()) return !m_bsjwtflag;
    return true;
}

// Runs before the field takes the change, so text() is still the old text. Work that needs the new
// text is therefore put off with later.
void ETTradeWTViewHK::fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
    if (&field == gpcodeText.get()) {
        if (!gpnameLabel->text().empty()) dropSecurity();
        // The last digit of a complete code ends the entry by itself, half a second later.
        const size_t complete = bsdmmflag ? 6 : zqdmlen();
        // Counts the character about to go in: four digits held and one typed make 5 for a
        // five-digit code. Only a single character inserted without replacing anything counts, so
        // a longer paste does not end the entry.
        if (field.text().size() + 1 == complete && range16.length == 0 && replacement.size() == 1)
            later(0.5, "endGpEditing", &ETTradeWTViewHK::clearFocus);
        return;
    }
    // With m_bggtflag the price step depends on the price itself, so its label has to follow the
    // typing.
    if (&field == gppriceText.get() && m_bggtflag) return later(0.5, "showStep", &ETTradeWTViewHK::showStep);
    if (&field == gpnumText.get()) {
        quantityTyped();
        later(0.2, "followSlider", &ETTradeWTViewHK::followSlider);
    }
}

void ETTradeWTViewHK::fieldCleared(KBCustomTextField& field) {
    if (&field == gpnumText.get()) quantityCleared();
    if (&field == gpcodeText.get() && !gpnameLabel->text().empty()) dropSecurity();
    // Without a price there is no step to look up, so the standing text comes back.
    if (&field == gppriceText.get() && m_bggtflag) gpunitLabel->setText(std::string(hktable::kStepLabel));
}

// Each field does its dependent work on leaving: the code is padded before the query so that the
// full code is asked for, a price leads to a new maximum, and a quantity is put in normal form
// before the slider follows it.
void ETTradeWTViewHK::fieldEnded(KBCustomTextField& field) {
    if (&field == gpcodeText.get()) {
        // A short Hong Kong code means the zeros in front of it.
        if (!m_bbgflag && !m_bhgtflag) gpcodeText->setText(hkrules::paddedCode(code()));
        return QueryGpInfo();
    }
    if (&field == gppriceText.get()) {
        if (m_bggtflag) showStep();
        return OnGpMaxBuySell();
    }
    if (&field == gpnumText.get()) {
        setQuantity(orderrules::normalQuantity(gpnumText->text()));
        followSlider();
    }
}

void ETTradeWTViewHK::followSlider() {
    // The slider's position is the typed quantity measured against the maximum, both read from
    // their texts; OnSliderChange goes the other way.
    maxslider->UpdateFromOutSide(orderrules::sliderValue(gpnumText->text(), maxbuysellLabel->text()));
}

void ETTradeWTViewHK::showStep() { gpunitLabel->setText(hkrules::stepLabel(m_steps, gppriceText->text(), m_xsflag)); }

// ---- steppers, slider, pickers ----

void ETTradeWTViewHK::OnSpinClicked(CustomSpin& spin, bool up) {
    jyhasoper();
    if (&spin == gppricespin.get()) {
        // No result means the price cannot be stepped, and the field and focus then stay as they
        // are.
        if (auto p = hkrules::stepPrice(mode(), m_steps, gppriceText->text(), m_xsflag, up)) {
            gppriceText->setText(*p);
            if (m_bggtflag) showStep();
            gppriceText->becomeFirstResponder();
        }
        return;
    }
    auto q = hkrules::stepLot(gpnumText->text(), nUnitNums, up);
    if (!q) return;
    // Does at once what fieldEdited does for typing, without the delay, because the new quantity
    // is already in the field.
    setQuantity(*q);
    quantityTyped();
    followSlider();
    gpnumText->becomeFirstResponder();
}

// Turns the slider's position into a quantity from the maximum, the present quantity and the lot
// size. Without a maximum the movement is ignored.
void ETTradeWTViewHK::OnSliderChange(CustomSlider&, float value) {
    jyhasoper();
    if (maxbuysellLabel->text().empty()) return;
    // Sales with m_bggtflag count in whole lots here, except when m_bggtsgflag is set as well.
    const bool wholeLotSell = m_bggtflag && !buying() && !m_bggtsgflag;
    if (auto q = hkrules::sliderQuantity(value, maxbuysellLabel->text(), gpnumText->text(), nUnitNums, wholeLotSell))
        quantityFromSlider(*q);
}

void ETTradeWTViewHK::openAccountPicker() {
    if (!m_bggtflag) return;
    openPicker(PickAccount, std::string(hktable::kAccountPicker), ngdIndex, gddmLabel);
}

// The row number comes back to pickerChosen as an index into the same list, so the order here must
// match; an unknown kind gives no rows.
std::vector<std::string> ETTradeWTViewHK::pickerRows(int32_t kind) const {
    std::vector<std::string> out;
    if (kind == PickAccount)
        for (const auto& gd : southboundAccounts()) out.push_back(gd->GetGdDescribe());
    if (kind == PickOrderType)
        for (const auto& t : m_types.list) out.emplace_back(t.name);
    if (kind == PickAttribute)
        for (const auto& t : hktable::kTradeAttributes) out.emplace_back(t.name);
    return out;
}

// Expects a row that pickerRows has just listed, as it is used directly as an index. Account and
// attribute choices return early; what follows is for the order type.
void ETTradeWTViewHK::pickerChosen(int32_t kind, int32_t row) {
    if (kind == PickAccount) {
        ngdIndex = row;
        useAccount(southboundAccounts()[size_t(row)]);
        return;
    }
    if (kind == PickAttribute) {
        m_nhgtcjsxindex = row;
        hgtcjsxLabel->setText(std::string(hktable::kTradeAttributes[size_t(row)].name));
        return;
    }
    // A choice is applied only in the two Hong Kong markets; every choice shows the price again.
    if (m_setcode == 1 || m_setcode == 2) {
        m_nsjfsindex = row;
        bjfsLabel->setText(std::string(m_types.list[size_t(row)].name));
    }
    m_bsjwtflag = false;
    showPriceMode();
    hgtcjsxLabel->setTextColor(m_nsjfsindex != 0 ? kValueColour : kGrey);
}
