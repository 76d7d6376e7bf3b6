/*
 * Changes the price and quantity of one open Hong Kong order: the host's row fills read-only
 * labels and two editable fields, which a table lays out. make() builds the views and registers
 * the answer handlers; setSelectedgpInfo() has to come before onviewWillAppear(), which uses the
 * row to ask for the lot size and fill the form. Submitting runs doChange(), which checks the new
 * values against the old ones and freezes them in a Modify for the confirmation box. Acceptance
 * leads to sendModify(), by way of the password pop-up where the account needs it. Answers come
 * back as alerts, and answering the success alert closes the form through the host.
 */
#include "Classes/Trade/HongKong/RIvoduWTModifyViewHK.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Form/FormLabels.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/HongKong/HkRules.h"
#include "Classes/Trade/Orders/OrderRules.h"
#include "platform/uikit/Font.h"

namespace {

using formlabels::kBuyColour;
// Blue for the sell side: showRow() takes it whenever the row's buy-sell flag is not 0.
const ui::Color kModifySellColour{0, 0, 1, 1};

std::shared_ptr<ui::Label> label() { return formlabels::label(ui::Color::black()); }

}  // namespace

std::shared_ptr<RIvoduWTModifyViewHK> RIvoduWTModifyViewHK::make(const cg::Rect& frame, double leftBlank, double width,
                                                                 bool titleflag, std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<RIvoduWTModifyViewHK>(frame, leftBlank, width, titleflag);
    v->setEGetData(std::move(hub));
    // Runs after construction because build() calls shared_from_this(), which works only once a
    // shared_ptr owns the object.
    v->build(titleflag);
    return v;
}

RIvoduWTModifyViewHK::RIvoduWTModifyViewHK(const cg::Rect& frame, double leftBlank, double width, bool)
    : TradeForm(frame), m_left(leftBlank), m_width(width) {}

void RIvoduWTModifyViewHK::build(bool titleflag) {
    auto self = std::static_pointer_cast<RIvoduWTModifyViewHK>(shared_from_this());
    setBackgroundColor(ui::Color::clear());
    wtIndexLabel = label();
    gpcodeLabel = label();
    gpnameLabel = label();
    bsfxLabel = label();
    wtPriceLabel = label();
    wtNumberLabel = label();
    bjfsLabel = label();
    unitNumLabel = label();
    gppriceText = makeField(cg::Rect(), 9, KBCustomTextField::Decimal, 2, 3);
    gpnumText = makeField(cg::Rect(), 9, KBCustomTextField::Quantity, 2, 0);
    for (auto* f : {gppriceText.get(), gpnumText.get()}) f->textAlignment = ui::TextAlignment::Center;
    const cg::Rect spinSize(0, 0, 72, kRowHeight - 4);
    gppricespin = CustomSpin::make(spinSize);
    gpnumspin = CustomSpin::make(spinSize);
    gppricespin->setTag(kPriceSpinTag);
    gpnumspin->setTag(kQuantitySpinTag);
    for (const auto& s : {gppricespin, gpnumspin}) s->spinDelegate = std::weak_ptr<CustomSpinDelegate>(self);
    doneButton = popup::pictureButton(std::string(hktable::kModifyButton), cg::Rect(0, 0, 96, 32), kDoneTag);
    doneButton->addTarget(ns::Action::method(self, "doneButtonClick", static_cast<void (RIvoduWTModifyViewHK::*)()>(&RIvoduWTModifyViewHK::doneButtonClick)), ui::TouchUpInside);
    cancelButton = popup::pictureButton(std::string(hktable::kCancelButton), cg::Rect(0, 0, 96, 32), kCancelTag);
    cancelButton->addTarget(ns::Action::method(self, "cancelButtonClick", static_cast<void (RIvoduWTModifyViewHK::*)()>(&RIvoduWTModifyViewHK::cancelButtonClick)),
                            ui::TouchUpInside);
    setConfirmButton(doneButton);
    addBackdrop(true);
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());
    if (titleflag) addTitleBar(std::string(hktable::kModifyTitle));
    myTableView = addRowTable(rowsTop(titleflag), ui::TableView::Style::Plain);

    answers(62).background().onSuccess([this](const ParseRecv& a) {
        nUnitNums = model::intValue(a.getFieldData(0, 187));
        unitNumLabel->setText(std::to_string(nUnitNums));
        // A lot of 0 means the broker's usual 1000; the label keeps what was answered.
        if (nUnitNums == 0) nUnitNums = 1000;
    }).onFailure([this](const ParseRecv& a) {
        // After a time-out or a refusal nUnitNums keeps the 0 set by onviewWillAppear() and the
        // lot label stays empty; the quantity spin then falls back to 1000.
        if (a.IsTimeOut()) return;
        if (screen::client(eGetData).m_nQsbs == 16) alert(fill(kRequestFailed, a.psErrorData), kFailedTag);
    });
    answers(40).onSuccess([this](const ParseRecv& a) {
        // The tag matters: alertAnswered() closes the form on kModifiedTag only. The host's
        // showrmbzc() is called at once, without waiting for the person to answer the alert.
        alert(tradetext::withContract(hktable::kModified, a.getFieldData(0, 146)), kModifiedTag);
        if (auto host = myDelegate.lock()) host->showrmbzc();
    }).onFailure([this](const ParseRecv& a) {
        // Every refusal is told, whatever the answer's tip flag. Of the time-outs only the link's
        // own is told: the modification may stand at the broker, which the person must learn
        // before modifying again.
        if (!a.IsTimeOut() || a.IsTimeOut2()) alert(failureBox(a, fill(kRequestFailed, a.psErrorData)), kFailedTag);
    });
}

void RIvoduWTModifyViewHK::setSelectedgpInfo(std::vector<std::string> row) {
    // Read before the resize, since afterwards the row is never empty.
    m_hasRow = !row.empty();
    // Pads a short row and cuts a long one to the ten positions, so at() can index without a
    // check. A row of 7 texts, for example, gets empty Filled, Method and MethodText.
    row.resize(kPositions);
    m_row = std::move(row);
}

void RIvoduWTModifyViewHK::onviewWillAppear(bool animated) {
    TradeForm::onviewWillAppear(animated);
    if (m_hasRow) {
        // The lot of the security shown before must not be applied to this one while its own query
        // is under way.
        nUnitNums = 0;
        unitNumLabel->setText("");
        const std::string code = at(Code);
        request([code](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(62, w, s, code, "0", 0, 0); });
    } else {
        // Without a row there is no code to ask about, so the quantity spin works in steps of 100.
        nUnitNums = 100;
    }
    // Set again on each appearance so that the next layout of the button row sizes the backdrop
    // anew.
    m_bfirstflag = true;
    showRow();
    myTableView->reloadData();
}

void RIvoduWTModifyViewHK::showRow() {
    wtIndexLabel->setText(at(Number));
    gpcodeLabel->setText(at(Code));
    gpnameLabel->setText(hkrules::trimmed(at(Name)));
    bsfxLabel->setText(at(Business));
    bsfxLabel->setTextColor(orderrules::integer(at(BsFlag)) == 0 ? kBuyColour : kModifySellColour);
    wtPriceLabel->setText(at(Price));
    // Gives a text such as "2000(500)". doChange() parses the old quantity back from this label,
    // so a change of format here also reaches the check and the order sent.
    wtNumberLabel->setText(at(Quantity) + "(" + at(Filled) + ")");
    bjfsLabel->setText(at(MethodText));
    gppriceText->setText(at(Price));
    // Passed through integer() so that the field starts as a plain whole number, ready for the
    // spin.
    gpnumText->setText(std::to_string(orderrules::integer(at(Quantity))));
}

void RIvoduWTModifyViewHK::clearFocus() { TradeForm::clearFocus(); }

TradeForm::FieldCheck RIvoduWTModifyViewHK::fieldCheck(const KBCustomTextField& field) const {
    // The same kind and the same 3 that build() gave the price field; the quantity keeps the base
    // form's check.
    if (&field == gppriceText.get()) return {KBCustomTextField::Decimal, 3};
    return TradeForm::fieldCheck(field);
}

std::optional<double> RIvoduWTModifyViewHK::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    return path.row == kRows - 1 ? kButtonRowHeight : kRowHeight;
}

ui::TableViewCellRef RIvoduWTModifyViewHK::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const int row = path.row;
    const double h = *heightForRow(table, path);
    // A new cell is made on each call, while the labels and fields are members that move into it.
    // Typed text therefore survives a reloadData().
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "hkModify" + std::to_string(row));
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    if (row < kRows - 1) cell->textLabel()->setText(std::string(hktable::kModifyCaptions[size_t(row)]));
    auto add = [&](const ui::ViewRef& v, const cg::Rect& frame) {
        v->setFrame(frame);
        cell->contentView()->addSubview(v);
    };
    const double L = m_left, W = m_width;
    switch (row) {
    case 0: add(wtIndexLabel, cg::Rect(L, 0, W, h)); break;
    case 1:
        add(gpcodeLabel, cg::Rect(L, 0, 70, h));
        add(gpnameLabel, cg::Rect(L + 72, 0, W - 72, h));
        break;
    case 2: add(bsfxLabel, cg::Rect(L, 0, W, h)); break;
    case 3: add(wtPriceLabel, cg::Rect(L, 0, W, h)); break;
    case 4: add(wtNumberLabel, cg::Rect(L, 0, W, h)); break;
    case 5: add(bjfsLabel, cg::Rect(L, 0, W, h)); break;
    case 6: add(unitNumLabel, cg::Rect(L, 0, W, h)); break;
    case 7:
        // Field and spin share the width with a gap of 4: with L = 80 and W = 200 the field runs
        // from 80 to 204 and the spin from 208 to 280.
        add(gppriceText, cg::Rect(L, 2, W - 76, h - 4));
        add(gppricespin, cg::Rect(L + W - 72, 2, 72, h - 4));
        break;
    case 8:
        add(gpnumText, cg::Rect(L, 2, W - 76, h - 4));
        add(gpnumspin, cg::Rect(L + W - 72, 2, 72, h - 4));
        break;
    default:
        // The two buttons split the width with a gap of 12: for W = 200 each is 94 wide and the
        // second starts at L + 106.
        add(doneButton, cg::Rect(L, 3, W / 2 - 6, 32));
        add(cancelButton, cg::Rect(L + W / 2 + 6, 3, W / 2 - 6, 32));
        // Done once per appearance. The backdrop reaches from the top to 366 below the start of
        // the rows: ten rows of 32 and 46 more.
        if (m_bfirstflag) {
            m_bfirstflag = false;
            const double height = rowsTop(bool(viewWithTag(kTitleBarTag))) + 46 + kRowHeight * kRows;
            if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(cg::Rect(0, 0, bounds().width(), height));
        }
        break;
    }
    return cell;
}

void RIvoduWTModifyViewHK::didSelectRow(ui::TableView& table, const ui::IndexPath& path) { table.deselectRow(path, false); }

void RIvoduWTModifyViewHK::OnSpinClicked(CustomSpin& spin, bool up) {
    jyhasoper();
    if (spin.tag() == kPriceSpinTag) {
        // The step depends on the present price and the direction. When no step comes back, both
        // the text and the focus stay as they are.
        if (auto p = hkrules::spreadStep(gppriceText->text(), up)) {
            gppriceText->setText(*p);
            gppriceText->becomeFirstResponder();
        }
        return;
    }
    // The lot answer may still be outstanding or have failed; stepping needs a lot other than 0. A
    // later answer replaces this value.
    if (nUnitNums == 0) nUnitNums = 1000;
    if (auto q = hkrules::stepLot(gpnumText->text(), nUnitNums, up)) gpnumText->setText(*q);
}

void RIvoduWTModifyViewHK::refuse(std::string_view message, const std::shared_ptr<KBCustomTextField>& focus) {
    alert(std::string(message), kResultTag);
    focus->becomeFirstResponder();
}

void RIvoduWTModifyViewHK::doChange() {
    // The old price and quantity come from the labels and the new ones from the fields, so the
    // check compares just what the person sees.
    const int64_t oldQuantity = orderrules::integer(wtNumberLabel->text());
    if (auto refusal = hkrules::checkModify(gppriceText->text(), gpnumText->text(), wtPriceLabel->text(), oldQuantity, nUnitNums))
        return refuse(refusal->message, refusal->focus == hkrules::ModifyField::Price ? gppriceText : gpnumText);
    // Everything is copied into m before the box opens, and the lambda holds that copy. Edits made
    // to the fields meanwhile cannot change what is sent.
    TradeSenders::Modify m;
    m.wtIndex = at(Number);
    m.gpCode = gpcodeLabel->text();
    m.wtgpPrice = wtPriceLabel->text();
    m.wtgpNum = int32_t(orderrules::integer(wtNumberLabel->text()));
    m.modgpPrice = gppriceText->text();
    m.modgpNum = int32_t(orderrules::integer(gpnumText->text()));
    m.bsFlag = int32_t(orderrules::integer(at(BsFlag)));
    m.wtfs = int32_t(orderrules::integer(at(Method)));
    // What is still open of the order: 2000 ordered with 500 filled gives 1500.
    m.wcjsl = int32_t(orderrules::integer(at(Quantity)) - orderrules::integer(at(Filled)));
    confirm(orderrules::format(hktable::kModifyConfirm,
                               {wtIndexLabel->text(), gpcodeLabel->text(), gpnameLabel->text(), bsfxLabel->text(),
                                gppriceText->text(), gpnumText->text(), at(MethodText)}),
            [m](TradeForm& f) { static_cast<RIvoduWTModifyViewHK&>(f).sendModify(m, true); });
}

void RIvoduWTModifyViewHK::sendModify(const TradeSenders::Modify& m, bool askFirst) {
    // An account that confirms Hong Kong orders with its trade password gives it first, afresh for
    // each confirmation; the pop-up's OK sends the modify the box confirmed.
    if (askFirst && screen::client(eGetData).m_bhkjymmzt) {
        // The busy state is given up while the pop-up waits for the person. The second pass comes
        // with askFirst false and skips this branch, so the password is not asked for twice.
        stopanimate();
        return askPassword([m](TradeForm& f) { static_cast<RIvoduWTModifyViewHK&>(f).sendModify(m, false); });
    }
    // If no request goes out, no answer will come to end the busy state, so it has to end here.
    if (!request([m](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataModify(40, w, s, m); }))
        stopanimate();
}

void RIvoduWTModifyViewHK::alertAnswered(int t, int) {
    // Other alerts, such as a refused modification, leave the form open with its texts so that the
    // person can correct them.
    if (t != kModifiedTag) return;
    if (auto host = etModifyDelegate.lock()) host->dismissModifyView();
}
