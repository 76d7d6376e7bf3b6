/*
 * Matches a typed or picked code against the account's holding list, which the answers registered
 * by answerHoldings fill. A whole code ends in choose, which runs the form's lookup, shows the
 * held value and then records m_chosenCode. Editing or clearing the code forgets it and calls
 * dropped, so a later holdings answer refreshes the value only while the chosen code is still in
 * the field. Moving the focus on is separate: the timer sets m_bautonext and fieldEnded uses it
 * up.
 */
#include "Classes/Trade/Funds/FundHoldingsForm.h"

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "platform/foundation/Strings.h"

void FundHoldingsForm::useCodeRow(std::shared_ptr<KBCustomTextField> code, std::shared_ptr<ui::Label> holding) {
    codeText = std::move(code);
    holdingLabel = std::move(holding);
}

// Leaves m_code null, so FundForm's completion stays out and this class handles the code field
// alone.
void FundHoldingsForm::buildNamedCodeRow(std::shared_ptr<ui::Label> holding) {
    jjdmText = codeField();
    jjnameLable = valueLabel();
    jjpriceLable = valueLabel();
    m_dropDown = dropDown("selmorejj", [this] { selmorejj(); });
    useCodeRow(jjdmText, std::move(holding));
}

// One handler serves success and failure, because a failed answer must empty the list too.
// valueField is called when the answer arrives, so the column follows the form's state at that
// moment.
void FundHoldingsForm::answerHoldings(int16_t kind, int32_t codeField, std::function<int32_t()> valueField) {
    auto rebuild = [this, codeField, valueField](const ParseRecv& a) {
        holdings.rebuild(a, codeField, valueField());
        if (!m_chosenCode.empty() && codeText && codeText->text() == m_chosenCode) showHolding(m_chosenCode);
    };
    answers(kind).background().onSuccess(rebuild).onFailure(rebuild);
}

void FundHoldingsForm::clearFocus() {
    TradeForm::clearFocus();
    if (codeText) codeText->CloseTextFocus();
}

// ---- the code field ----

void FundHoldingsForm::didBeginEditing(ui::TextField& field) {
    FundForm::didBeginEditing(field);
    if (&field == codeText.get()) m_bjjdmediting = true;
}

void FundHoldingsForm::fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
    if (&field != codeText.get()) return;
    m_chosenCode.clear();
    dropped();
    // The new character has not landed yet, so a six-character code shows five here. Pasting
    // several characters or replacing a selection starts no timer; the code is then chosen when
    // editing ends.
    if (range16.length == 0 && ns::str::length16(replacement) == 1 &&
        ns::str::length16(codeText->text()) == static_cast<int64_t>(kCodeLength) - 1)
        endLater();
}

void FundHoldingsForm::fieldCleared(KBCustomTextField& field) {
    if (&field != codeText.get()) return;
    m_chosenCode.clear();
    dropped();
}

void FundHoldingsForm::endLater() {
    if (m_timer) m_timer->invalidate();
    std::weak_ptr<FundHoldingsForm> weak = std::static_pointer_cast<FundHoldingsForm>(shared_from_this());
    m_timer = ns::RunLoop::main().scheduledTimer(kEndDelay, ns::Action("endJjEditing", [weak](const ns::Value&) {
                                                     auto self = weak.lock();
                                                     if (!self) return;
                                                     // Set before resigning, since the end of editing
                                                     // leads to fieldEnded, which reads it. A field
                                                     // without focus gets no such event, so fieldEnded is
                                                     // called directly.
                                                     self->m_bautonext = true;
                                                     if (self->codeText->isFirstResponder())
                                                         self->codeText->resignFirstResponder();
                                                     else
                                                         self->fieldEnded(*self->codeText);
                                                 }),
                                                 false);
}

void FundHoldingsForm::fieldEnded(KBCustomTextField& field) {
    if (&field != codeText.get()) return;
    m_bjjdmediting = false;
    if (ns::str::length16(codeText->text()) == static_cast<int64_t>(kCodeLength)) choose();
    const bool moveOn = m_bautonext;
    m_bautonext = false;
    if (moveOn) next();
}

// The chosen code: shown to the quote shell, found in the holding list, looked up by the form.
void FundHoldingsForm::choose() {
    const std::string code = codeText->text();
    if (auto shell = theDelegate.lock()) shell->showStockDetail(code, -1);
    lookedUp(code);
    showHolding(code);
    m_chosenCode = code;
}

void FundHoldingsForm::showHolding(const std::string& code) {
    selectIndex = holdings.indexOf(code);
    if (holdingLabel) holdingLabel->setText(holdings.valueAt(selectIndex));
}

// ---- the held-code picker ----

void FundHoldingsForm::selmorejj() {
    jyhasoper();
    selectedName.clear();
    openPicker(0, pickerTitle(), std::max(selectIndex, 0), codeText, pickerWidth());
}

std::vector<std::string> FundHoldingsForm::pickerRows(int32_t kind) const {
    if (kind != 0) return {};
    auto jj = container(productContainer());
    return holdings.titles(jj.get());
}

void FundHoldingsForm::didSelectRow(ui::PickerView& picker, int row, int component) {
    TradeForm::didSelectRow(picker, row, component);
    if (pickindex == 0) {
        // Keeps the bare code, as the row's title may carry the name too.
        selectedName = holdings.codeAt(row);
        return;
    }
    const auto rows = pickerRows(pickindex);
    selectedName = row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)] : "";
}

void FundHoldingsForm::openList(int32_t kind, const std::string& title, int32_t row,
                                const std::shared_ptr<ui::View>& anchor, double width) {
    selectedName.clear();
    openPicker(kind, title, row, anchor, width);
}

void FundHoldingsForm::OnActionOk(int32_t kind) {
    jyhasoper();
    if (kind != pickindex) return;
    if (kind != 0) {
        const auto rows = pickerRows(kind);
        if (selectedName.empty() && !rows.empty()) selectedName = rows.front();
        return listChosen(kind, selectedName);
    }
    if (selectedName.empty()) selectedName = holdings.codeAt(0);
    codeText->setText(selectedName);
    if (ns::str::length16(selectedName) != static_cast<int64_t>(kCodeLength)) return;
    // While the field is being edited, the timer ends the editing and fieldEnded then chooses and
    // moves on; doing it here as well would do both twice.
    if (m_bjjdmediting) return endLater();
    choose();
    next();
}
