/*
 * Runs a table form that pairs an ordinary account with a credit account and picks a security and
 * quantity to move between them. The controls are built once and kept as members, and cellForRow
 * lays them into new cells whenever reload() redraws the table. Field, stepper, slider and picker
 * callbacks change the form's state, mostly through useCredit, useAccount and useHolder, so labels
 * and indices follow the chosen objects. Rule P derives the ordinary side from the credit side's
 * market, and rule H derives both from a holding. An account must be set before its shareholder
 * code, and the security code before either rule runs.
 */
#include "Classes/Trade/Margin/XyDbphz.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Trade/Form/FormLabels.h"
#include "Classes/Trade/Margin/MarginFields.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Trade/Orders/OrderRules.h"
#include "Classes/Trade/Orders/OrderTables.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"

using formlabels::kValueColour;
using formlabels::label;

namespace {

const ui::Color kDirectionColour{1, 0, 0, 1};

}  // namespace

// Construction has two phases because build() calls shared_from_this(), which works only once a
// shared_ptr owns the form. The hub is handed over before build() because the title bar and the
// first table load read it.
std::shared_ptr<XyDbphz> XyDbphz::make(const cg::Rect& frame, double leftBlank, double width, bool titleflag,
                                       std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<XyDbphz>(frame, leftBlank, width, titleflag);
    v->setEGetData(std::move(hub));
    // The qualified call runs ui::View's own setTag and bypasses any override further down the
    // class chain.
    v->ui::View::setTag(kMode);
    v->build();
    return v;
}

XyDbphz::XyDbphz(const cg::Rect& frame, double leftBlank, double width, bool titleflag)
    : TradeForm(frame), m_left(leftBlank), m_width(width), m_btitleflag(titleflag) {
    m_bleftarrowflag = true;
}

void XyDbphz::build() {
    auto self = std::static_pointer_cast<XyDbphz>(shared_from_this());
    setBackgroundColor(ui::Color::clear());
    hzfxLabel = label(kDirectionColour);
    xygddmLabel = label(kValueColour);
    ptzhLabel = label(ui::Color::black());
    ptgddmlabel = label(ui::Color::black(), 14);
    ptxwLabel = label(ui::Color::black());
    gpnameLabel = label(kValueColour, 16);
    maxbuysellLabel = label(kValueColour);
    gpnumdwLabel = label(ui::Color::black(), 16);
    gpnumdwLabel->setText(std::string(ordertable::kUnitShares));
    gpcodeText = makeField(cg::Rect(), 6, KBCustomTextField::Digits, 4, 0);
    gpnumText = makeField(cg::Rect(), 9, KBCustomTextField::Quantity, 2, 0);
    for (auto* f : {gpcodeText.get(), gpnumText.get()}) f->textAlignment = ui::TextAlignment::Center;
    gpnumspin = CustomSpin::make(cg::Rect(0, 0, 75, 32));
    // The form owns the stepper and the slider, so both get it back only as a weak delegate; a
    // strong reference would form a cycle.
    gpnumspin->spinDelegate = std::weak_ptr<CustomSpinDelegate>(self);
    maxslider = CustomSlider::make(cg::Rect());
    maxslider->sliderDelegate = std::weak_ptr<CustomSliderDelegate>(self);
    // No maximum is known yet, so the slider starts disabled. takeHolding enables it once the
    // maximum label reads above zero.
    maxslider->enableslider(false);

    std::weak_ptr<XyDbphz> weak = self;
    // Makes one picture button whose action holds the form weakly, since the form owns the button.
    // A tap that arrives after the form is gone does nothing; otherwise jyhasoper() runs before
    // the action itself.
    auto dropdown = [&](const cg::Rect& frame, int t, std::function<void(XyDbphz&)> action, const char* name) {
        auto b = popup::pictureButton("", frame, t);
        b->setImage(QorNSExtendedData::QorimageNamed("dropdown.png"), ui::StateNormal);
        b->setImage(QorNSExtendedData::QorimageNamed("dropdown2.png"), ui::StateHighlighted);
        b->addTarget(ns::Action(name,
                                [weak, action](const ns::Value&) {
                                    auto f = weak.lock();
                                    if (!f) return;
                                    f->jyhasoper();
                                    action(*f);
                                }),
                     ui::TouchUpInside);
        return b;
    };
    ptcxButton = dropdown(cg::Rect(0, 0, 40, 32), 0, [](XyDbphz& f) {
        if (f.isptcxDone) f.openPicker(PickHolding, "请选择", f.ngpIndex, f.gpcodeText, 550);
    }, "showPtcx");
    // The holdings list cannot be opened until its query is done, so the button starts disabled as
    // well as being checked in its action.
    ptcxButton->setEnabled(false);
    accountMore = dropdown(cg::Rect(0, 0, 43, 32), kMoreAccountTag, [](XyDbphz& f) {
        if (f.m_bhasptzhflag) f.openPicker(PickAccount, "普通账户选择", f.nxyzhindex, f.ptzhLabel);
    }, "selmore:");
    holderMore = dropdown(cg::Rect(0, 0, 43, 32), kMoreHolderTag, [](XyDbphz& f) {
        if (f.m_bhasptzhflag) f.openPicker(PickHolder, "普通股东选择", f.ngdIndex, f.ptgddmlabel, 500);
    }, "selmore:");

    auto button = [&](int t, std::string_view title, void (XyDbphz::*action)()) {
        auto b = popup::pictureButton(std::string(title), cg::Rect(0, 0, 96, 39), t);
        b->addTarget(ns::Action::method(self, t == kDoneTag ? "doneButtonClick" : "cancelButtonClick", action),
                     ui::TouchUpInside);
        return b;
    };
    doneButton = button(kDoneTag, ordertable::kConfirmButton, &XyDbphz::doneButtonClick);
    cancelButton = button(kCancelTag, ordertable::kCancelButton, &XyDbphz::cancelButtonClick);
    setConfirmButton(doneButton);

    addBackdrop(true);
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());
    auto hub = eGetData.lock();
    if (m_btitleflag && hub) addTitleBar(hub->m_veskrzrq->VESKRZRQ_0057());
    myTableView = addRowTable(rowsTop(m_btitleflag), ui::TableView::Style::Grouped);
    answers();
    // This must come last: reload() dereferences the slider and the table made above, and the
    // cells it draws need the labels and fields.
    reload();
}

// ---- rows ----

const ClientInfo* XyDbphz::client() const { return clientMut(); }

// Returns a borrowed pointer that belongs to the hub, or null when the hub is gone. Use it at once
// rather than storing it.
ClientInfo* XyDbphz::clientMut() const {
    auto hub = eGetData.lock();
    return hub ? hub->clientinfos.get() : nullptr;
}

int32_t XyDbphz::broker() const {
    const ClientInfo* ci = client();
    // Without a client the answer is 0, which counts as a broker other than 111, so the ordinary
    // account rows are shown.
    return ci ? ci->m_nQsbs : 0;
}

// This order defines the row numbers: the row count, cellForRow and didSelectRow all index into
// it, so a row added here moves all of them together. With ordinary accounts and buttons there are
// 2 + 2 + 3 + 1 = 8 rows; for broker 111 with buttons there are 6.
std::vector<XyDbphz::Row> XyDbphz::rows() const {
    std::vector<Row> out{Row::Direction, Row::Credit};
    // Broker 111 names no ordinary account.
    if (m_bhasptzhflag) out.insert(out.end(), {Row::Account, Row::Holder});
    out.insert(out.end(), {Row::Code, Row::Max, Row::Quantity});
    if (m_bButtonshowflag) out.push_back(Row::Buttons);
    return out;
}

void XyDbphz::reload() {
    // Set before reloadData(), because rows() reads this flag to decide whether the account and
    // holder rows exist.
    m_bhasptzhflag = broker() != 111;
    maxslider->bsflag = true;
    myTableView->reloadData();
    auto hub = eGetData.lock();
    // Uses the same 43 points as heightForRow, plus a margin. Eight rows give 344 + 40 = 384, or
    // 364 when fiosversion is below 7; the two places must change together.
    const double h = double(rows().size()) * 43 + (hub && hub->fiosversion < 7 ? 20 : 40);
    const cg::Rect t = myTableView->frame();
    myTableView->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
    // The backdrop runs from the top of the form to the table's lower edge, so it has to follow
    // each change in height.
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(cg::Rect(0, 0, bounds().width(), t.origin.y + h));
}

ui::TableViewCellRef XyDbphz::cellForRow(ui::TableView&, const ui::IndexPath& path) {
    const Row row = rows().at(size_t(path.row));
    // A new cell is made for each call, while the controls placed in it are the form's own
    // members. Typed text and slider position therefore survive a reload.
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "dbphzCell1");
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    auto hub = eGetData.lock();
    const veskrzrq& v = *hub->m_veskrzrq;
    auto add = [&](const ui::ViewRef& view, const cg::Rect& frame) {
        view->setFrame(frame);
        cell->contentView()->addSubview(view);
    };
    const double L = m_left, W = m_width, right = L + W;
    std::string caption;
    switch (row) {
    case Row::Direction:
        caption = v.VESKRZRQ_0059();
        hzfxLabel->setText(v.VESKRZRQ_0034(nhzfxindex));
        add(hzfxLabel, cg::Rect(L, 1, W, 40));
        break;
    case Row::Credit:
        caption = v.VESKRZRQ_0060();
        // Drawing the row puts the credit code into the request values.
        useCredit(m_xygdmx);
        add(xygddmLabel, cg::Rect(L, 1, W, 40));
        break;
    case Row::Account:
        caption = v.VESKRZRQ_0095();
        add(ptzhLabel, cg::Rect(L, 1, W - 43, 40));
        add(accountMore, cg::Rect(right - 43, 5, 43, 32));
        break;
    case Row::Holder:
        caption = v.VESKRZRQ_0061();
        add(ptgddmlabel, cg::Rect(L, 1, W - 43, 40));
        add(holderMore, cg::Rect(right - 43, 5, 43, 32));
        break;
    case Row::Code:
        caption = v.VESKRZRQ_0063();
        // The pieces share the width W: with W = 300 the field takes 0 to 180, the name 185 to 260
        // and the dropdown 260 to 300, all shifted by L.
        add(gpcodeText, cg::Rect(L, 3, W - 120, 34));
        add(gpnameLabel, cg::Rect(L + W - 115, 1, 75, 40));
        add(ptcxButton, cg::Rect(L + W - 40, 5, 40, 32));
        break;
    case Row::Max:
        caption = v.VESKRZRQ_0064();
        add(maxbuysellLabel, cg::Rect(L, 1, W / 2, 40));
        add(maxslider, cg::Rect(L + W / 2, 1, W - W / 2, 40));
        break;
    case Row::Quantity:
        caption = v.VESKRZRQ_0065();
        add(gpnumText, cg::Rect(L, 3, W - 120, 34));
        add(gpnumdwLabel, cg::Rect(L + W - 115, 5, 20, 35));
        add(gpnumspin, cg::Rect(L + W - 75, 5, 75, 32));
        break;
    case Row::Buttons: {
        // The buttons sit 32 points either side of the middle. With mid = 160 the first spans 32
        // to 128 and the second 192 to 288.
        const double mid = myTableView->bounds().width() / 2;
        add(doneButton, cg::Rect(mid - 32 - 96, 1, 96, 39));
        add(cancelButton, cg::Rect(mid + 32, 1, 96, 39));
        break;
    }
    }
    cell->textLabel()->setText(caption);
    return cell;
}

void XyDbphz::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    jyhasoper();
    // Tapping a row opens the same picker as its dropdown button. The account and holder rows need
    // no flag check here, since rows() lists them only while m_bhasptzhflag is set.
    const auto list = rows();
    if (path.row < 0 || size_t(path.row) >= list.size()) return;
    switch (list[size_t(path.row)]) {
    case Row::Direction: return openPicker(PickDirection, "划转方向选择", nhzfxindex, hzfxLabel);
    case Row::Credit: return openPicker(PickCredit, "信用股东代码选择", nxygdIndex, xygddmLabel);
    case Row::Account: return openPicker(PickAccount, "普通账户选择", nxyzhindex, ptzhLabel);
    case Row::Holder: return openPicker(PickHolder, "普通股东选择", ngdIndex, ptgddmlabel, 500);
    default: return;
    }
}

// ---- accounts ----

std::vector<std::shared_ptr<GdmxInfo>> XyDbphz::creditHolders() const {
    // Returns a copy of the list, empty when any link on the way to it is null. nxygdIndex is a
    // position in this list.
    const ClientInfo* ci = client();
    if (!ci || !ci->gdinfos || !ci->gdinfos->gddms) return {};
    return *ci->gdinfos->gddms;
}

std::vector<std::shared_ptr<xyglkhmx>> XyDbphz::linked() const {
    // Same pattern for the linked ordinary accounts; nxyzhindex is a position in this list.
    const ClientInfo* ci = client();
    if (!ci || !ci->xykhhInfos || !ci->xykhhInfos->xykhs) return {};
    return *ci->xykhhInfos->xykhs;
}

// Sets the credit code, its label and the hub's request values in one step. Given null it empties
// the label and returns before touching inputSave, which keeps its earlier values.
void XyDbphz::useCredit(const std::shared_ptr<GdmxInfo>& gd) {
    m_xygdmx = gd;
    xygddmLabel->setText(gd ? gd->GetGdDescribe() : std::string());
    auto hub = eGetData.lock();
    if (!gd || !hub || !hub->inputSave) return;
    hub->inputSave->gddm = gd->gddm;
    hub->inputSave->accoutType = int16_t(gd->wttype);
}

// The index must be the account's position in linked(), because the picker and the next appearance
// use it again. Callers pass null with 0 to forget the account.
void XyDbphz::useAccount(const std::shared_ptr<xyglkhmx>& account, int32_t index) {
    m_xyglkhhmx = account;
    nxyzhindex = index;
    ptzhLabel->setText(account ? model::describe(account->strxykhh) : std::string());
}

// Finds ngdIndex by comparing pointers within the current account's codes, so useAccount must run
// first. A null or unlisted code leaves the index at 0, and null also empties the code and seat
// labels.
void XyDbphz::useHolder(const std::shared_ptr<GdmxInfo>& gd) {
    m_gdmx = gd;
    ngdIndex = 0;
    if (gd && m_xyglkhhmx && m_xyglkhhmx->gddms)
        for (size_t i = 0; i < m_xyglkhhmx->gddms->size(); ++i)
            if ((*m_xyglkhhmx->gddms)[i] == gd) ngdIndex = int32_t(i);
    ptgddmlabel->setText(gd ? gd->GetGdDescribe2() : std::string());
    ptxwLabel->setText(gd ? gd->xwdm.value_or("") : std::string());
}

// Rule P: the ordinary shareholder of the credit shareholder's market, when the account holds
// exactly one such code and a security is typed; otherwise the person chooses.
void XyDbphz::ruleP() {
    // Only a count above one leaves the choice open; a count of zero still goes on to the lookup.
    // The null checks stand first because the count needs both the account and the credit code.
    if (!m_xyglkhhmx || !m_xygdmx || m_xyglkhhmx->GetXyPtGdmxNum(m_xygdmx->wttype) > 1 || code().size() != 6)
        return useHolder(nullptr);
    useHolder(m_xyglkhhmx->GetXyPtGdmx(m_xygdmx->wttype));
}

// Rule H: a holding names the shareholder code it is held under.
void XyDbphz::ruleH(const Holding& row) {
    const ClientInfo* ci = client();
    // In direction 0 the holding's gddm is looked up among the ordinary account's codes, and the
    // credit code follows from its market. In the other direction gddm is looked up among the
    // credit codes, and rule P finds the ordinary one.
    if (nhzfxindex == 0) {
        auto gd = m_xyglkhhmx ? m_xyglkhhmx->GetXyPtGdmx1(Text(row.gddm)) : nullptr;
        if (gd && ci && ci->gdinfos) m_xygdmx = ci->gdinfos->GetGdMxByWttype(gd->wttype);
        // Evaluated after m_xygdmx may have changed, so the count is for the holding's market and
        // not for the one chosen before.
        const bool choose = (m_xygdmx && m_xyglkhhmx && m_xyglkhhmx->GetXyPtGdmxNum(m_xygdmx->wttype) > 1) ||
                            code().size() != 6;
        useHolder(choose ? nullptr : gd);
    } else {
        if (ci && ci->gdinfos) m_xygdmx = ci->gdinfos->GetGddm(Text(row.gddm));
        ruleP();
    }
    const auto list = creditHolders();
    // Brings the picker's index back in line with the credit code just set, or to 0 if it is not
    // listed. The request values are not written here; takeHolding does that through useCredit.
    nxygdIndex = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (m_xygdmx && list[i] == m_xygdmx) nxygdIndex = int32_t(i);
    xygddmLabel->setText(m_xygdmx ? m_xygdmx->GetGdDescribe() : std::string());
}

// ---- the hosts ----

void XyDbphz::onviewWillAppear(bool animated) {
    m_bhasptzhflag = broker() != 111;
    nhzfxindex = 0;
    ngdIndex = nxygdIndex = 0;
    TradeForm::onviewWillAppear(animated);
    setUserInteractionEnabled(true);
    lastzqdm.clear();
    lastmaxzqdm.clear();
    const ClientInfo* ci = client();
    // The first credit shareholder code.
    const auto holders = creditHolders();
    m_xygdmx.reset();
    // A non-empty list already proves that ci->gdinfos is set, because creditHolders() returns an
    // empty one otherwise.
    if (!holders.empty() && ci) {
        nxygdIndex = ci->gdinfos->GetGdIndex(0, true);
        // The cast turns a negative index into a huge one, so this one test covers both -1 and an
        // index past the end.
        if (size_t(nxygdIndex) >= holders.size()) nxygdIndex = 0;
        useCredit(holders[size_t(nxygdIndex)]);
        if (!m_xygdmx) nxygdIndex = 0;
    } else {
        xygddmLabel->setText("");
    }
    // Runs after the credit code is chosen, since drawing the credit row calls useCredit with
    // m_xygdmx.
    reload();
    auto hub = eGetData.lock();
    const auto accounts = linked();
    const bool loaded = hub && hub->m_bloadxygdflag && !accounts.empty();
    // A single account with a stale index also counts as not loaded: with one account and
    // nxyzhindex = 1, the test 1 >= 1 asks for the list again.
    if (!loaded || (accounts.size() == 1 && size_t(nxyzhindex) >= accounts.size())) {
        // The linked accounts are loaded once per login.
        useAccount(nullptr, 0);
        useHolder(nullptr);
        m_xyptgdcxindex = 0;
        request([](EGetData& h, int16_t w, uint64_t s) { h.tradeSenders().sendTradeQueryData(123, 123, w, s, h.GetStartIndex(), 200, 5, ""); });
        return;
    }
    // With several accounts none is assumed; the person has to pick one.
    if (accounts.size() > 1) {
        useAccount(nullptr, 0);
        useHolder(nullptr);
    } else {
        // Here exactly one account exists and the index was checked above, so it can only be 0.
        useAccount(accounts[size_t(nxyzhindex)], nxyzhindex);
        if ((m_xygdmx && m_xyglkhhmx->GetXyPtGdmxNum(m_xygdmx->wttype) > 1) || code().size() != 6) {
            useHolder(nullptr);
        } else {
            // Rule P must run before cleanscreen(), which empties the code field; with no
            // six-character code the rule would clear the holder. cleanscreen() itself leaves the
            // account and holder in place.
            ruleP();
            cleanscreen();
            return queryHoldings();
        }
    }
    ngpIndex = 0;
    if (code().size() == 6) return QueryGpInfo();
    // A holdings query already under way is left to finish, and holdings already loaded for the
    // same tag are used again; only otherwise is a new query sent.
    if (isptcxLoading) return;
    if (ptcxFlag == tag() && isptcxDone) {
        ptcxButton->setEnabled(true);
        return;
    }
    queryHoldings();
}

void XyDbphz::cleanscreen() {
    TradeForm::cleanscreen();
    gpcodeText->setText("");
    gpnumText->setText("");
    gpnameLabel->setText("");
    maxbuysellLabel->setText("");
    maxslider->enableslider(false);
    lastzqdm.clear();
    lastmaxzqdm.clear();
    ngpIndex = 0;
    // Clearing this lets the next appearance ask for the holdings, because onviewWillAppear
    // returns early while it is set.
    isptcxLoading = false;
}

void XyDbphz::cleanscreen3() {
    cleanscreen();
    useAccount(nullptr, 0);
    useHolder(nullptr);
    ptcxArray.clear();
}

void XyDbphz::setCode(const std::string& c) { gpcodeText->setText(c); }

// Forgets what is shown about a security but keeps the code field, which the person may be editing
// at that moment.
void XyDbphz::dropSecurity() {
    gpnameLabel->setText("");
    gpnumText->setText("");
    maxbuysellLabel->setText("");
    maxslider->enableslider(false);
    lastzqdm.clear();
    lastmaxzqdm.clear();
}

// ---- fields, steppers, slider ----

void XyDbphz::fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
    if (&field == gpcodeText.get()) {
        // A name on display means the security was already resolved, so a change to the code makes
        // its name, quantity and maximum stale.
        if (!gpnameLabel->text().empty()) dropSecurity();
        if (marginfields::typedSixth(field, range16, replacement)) marginfields::endEntrySoon(gpcodeText);
        return;
    }
    if (&field != gpnumText.get()) return;
    // The edit arrives as a range and a replacement, so the slider update is put off until
    // gpnumText holds the new text.
    marginfields::soon(shared_from_this(), "UpdateSlider", [this] {
        maxslider->UpdateFromOutSide(orderrules::sliderValue(gpnumText->text(), maxbuysellLabel->text()));
    });
}

void XyDbphz::fieldCleared(KBCustomTextField& field) {
    if (&field == gpcodeText.get() && !gpnameLabel->text().empty()) dropSecurity();
}

void XyDbphz::fieldEnded(KBCustomTextField& field) {
    if (&field == gpnumText.get()) {
        std::string q = gpnumText->text();
        if (q.size() == 2 && q[1] == '.') q = q.substr(0, 1);
        // Normalises the entry to a whole number: "007" becomes "7", "12.9" becomes "12", and a
        // value below 1 becomes empty.
        gpnumText->setText(orderrules::integer(q) >= 1 ? std::to_string(orderrules::integer(q)) : "");
        maxslider->UpdateFromOutSide(orderrules::sliderValue(gpnumText->text(), maxbuysellLabel->text()));
        return;
    }
    if (&field != gpcodeText.get() || code().size() != 6) return;
    // A typed code that is among the holdings is treated exactly as if it had been picked; the
    // first match wins when a code is held more than once.
    for (size_t i = 0; i < ptcxArray.size(); ++i)
        if (ptcxArray[i].code == code()) return takeHolding(i);
    // -1 marks a security that is not in the holdings list, as 0 would point at the first holding.
    ngpIndex = -1;
    dropSecurity();
    QueryGpInfo();
}

// A holding taken from the list (picked, or typed and found there).
void XyDbphz::takeHolding(size_t index) {
    // Copied, so the row stays intact even if ptcxArray is replaced while the calls below run.
    const Holding row = ptcxArray[index];
    // The code goes in first because ruleH reads it back through code() and leaves the holder open
    // unless it has six characters.
    gpcodeText->setText(row.code);
    gpnameLabel->setText(row.name);
    // In direction 0 the quantity held is itself the maximum; in the other direction this label is
    // left alone here.
    if (nhzfxindex == 0) maxbuysellLabel->setText(row.quantity);
    ruleH(row);
    ngpIndex = int32_t(index);
    // ruleH changed only the member and its label; this writes the credit code into the request
    // values too.
    useCredit(m_xygdmx);
    maxslider->enableslider(orderrules::integer(maxbuysellLabel->text()) > 0);
    // Keeps the slider where it stands and works out the quantity from the new maximum.
    gpnumText->setText(orderrules::sliderQuantity(float(maxslider->value()), maxbuysellLabel->text(), gpnumText->text(), m_ngzdw));
    if (code().size() == 6)
        if (auto shell = theDelegate.lock()) shell->showStockDetail(code(), m_setcode);
    QueryGpInfo();
}

void XyDbphz::OnSpinClicked(CustomSpin&, bool up) {
    jyhasoper();
    auto q = orderrules::stepQuantity(gpnumText->text(), m_ngzdw, up);
    // A step that would go below zero yields nothing, and the entry stays as it was.
    if (!q) return;
    gpnumText->setText(*q);
    maxslider->UpdateFromOutSide(orderrules::sliderValue(*q, maxbuysellLabel->text()));
    gpnumText->becomeFirstResponder();
}

void XyDbphz::OnSliderChange(CustomSlider&, float value) {
    jyhasoper();
    gpnumText->setText(orderrules::sliderQuantity(value, maxbuysellLabel->text(), gpnumText->text(), m_ngzdw));
}

// ---- pickers ----

std::vector<std::string> XyDbphz::pickerRows(int32_t kind) const {
    // Each row must keep the position of its entry, because pickerChosen indexes the same lists by
    // row. A null entry therefore becomes an empty string and is not skipped.
    std::vector<std::string> out;
    auto hub = eGetData.lock();
    switch (kind) {
    case PickDirection:
        if (hub)
            for (int32_t i = 0; i < hub->m_veskrzrq->VESKRZRQ_0033(); ++i) out.push_back(hub->m_veskrzrq->VESKRZRQ_0034(i));
        break;
    case PickCredit:
        for (const auto& gd : creditHolders()) out.push_back(gd ? gd->GetGdDescribe() : std::string());
        break;
    case PickAccount:
        for (const auto& a : linked()) out.push_back(a ? model::describe(a->strxykhh) : std::string());
        break;
    case PickHolding:
        for (const auto& h : ptcxArray)
            out.push_back(orderrules::format(nhzfxindex == 0 ? "%@,%@,可卖数量:%@" : "%@,%@,可充抵保证金可用余额:%@",
                                             {h.name, h.code, h.quantity}));
        break;
    case PickHolder:
        if (m_xyglkhhmx && m_xyglkhhmx->gddms)
            for (const auto& gd : *m_xyglkhhmx->gddms) out.push_back(gd ? gd->GetGdDescribe2() : std::string());
        break;
    default: break;
    }
    return out;
}

void XyDbphz::pickerChosen(int32_t kind, int32_t row) {
    // A negative row becomes a huge value here and fails the bounds checks of the list cases
    // below.
    const size_t n = size_t(row);
    switch (kind) {
    case PickDirection: {
        nhzfxindex = row;
        if (auto hub = eGetData.lock()) hzfxLabel->setText(hub->m_veskrzrq->VESKRZRQ_0034(row));
        useHolder(nullptr);
        // The holdings belong to the account the old direction took from, so they are dropped
        // along with the security and the accounts.
        cleanscreen3();
        chooseOrdinaryAfterReload();
        return;
    }
    case PickCredit: {
        const auto list = creditHolders();
        // The null test matters: useCredit would store the null, and the market lookup below
        // dereferences m_xygdmx.
        if (n >= list.size() || !list[n]) return;
        nxygdIndex = row;
        useCredit(list[n]);
        // The first ordinary code of that market, even when the account holds several.
        if (m_xyglkhhmx) useHolder(m_xyglkhhmx->GetXyPtGdmx(m_xygdmx->wttype));
        return;
    }
    case PickAccount: {
        const auto list = linked();
        if (n >= list.size()) return;
        // The account is set before rule P, which looks for the shareholder code inside it.
        useAccount(list[n], row);
        if (m_xyglkhhmx) ruleP();
        else useHolder(nullptr);
        return queryHoldings();
    }
    case PickHolding:
        if (n < ptcxArray.size()) takeHolding(n);
        return;
    case PickHolder:
        if (!m_xyglkhhmx || !m_xyglkhhmx->gddms || n >= m_xyglkhhmx->gddms->size()) return;
        useHolder((*m_xyglkhhmx->gddms)[n]);
        return;
    default: return;
    }
}

// After a direction change: the ordinary account again as after the linked-account queries.
void XyDbphz::chooseOrdinaryAfterReload() {
    // A sole account is taken again without asking, while several leave the choice to the person.
    const auto accounts = linked();
    if (accounts.empty()) return;
    if (accounts.size() > 1) {
        useAccount(nullptr, 0);
        useHolder(nullptr);
        return;
    }
    useAccount(accounts[0], 0);
    // The direction change has just emptied the code field, so rule P leaves the holder open until
    // a security is chosen.
    ruleP();
    queryHoldings();
}

TradeForm::AlertGrowth XyDbphz::alertGrowth() const {
    AlertGrowth g;
    g.confirmWidth = 100;
    g.confirmHeight = 30;
    return g;
}
