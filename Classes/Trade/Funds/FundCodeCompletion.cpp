/*
 * Finds the fund or product record for a typed or picked code, shows its name, and reports through
 * the shown, dropped and next callbacks. Typing runs from changed through a timer to endJjEditing
 * and ended, which calls lookUp for a code of full length. For the picker, pickerRows supplies the
 * titles, picked notes a row, and pickerOk commits it, then joins the typing path or calls lookUp
 * itself. m_jjdminfo holds the current record weakly, and m_index its row in the list in use.
 */
#include "Classes/Trade/Funds/FundCodeCompletion.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "platform/foundation/Strings.h"
#include "platform/uikit/Font.h"

FundCodeCompletion::FundCodeCompletion(std::weak_ptr<EGetData> hub, Family family, List list,
                                       std::shared_ptr<KBCustomTextField> code, std::shared_ptr<ui::Label> name,
                                       double nameWidth)
    : m_hub(std::move(hub)), m_family(family), m_list(list), m_code(std::move(code)), m_name(std::move(name)),
      m_nameWidth(nameWidth) {}

// endLater calls weak_from_this, which needs an object owned by a shared_ptr; creating it here
// ensures that.
std::shared_ptr<FundCodeCompletion> FundCodeCompletion::make(std::weak_ptr<EGetData> hub, Family family, List list,
                                                             std::shared_ptr<KBCustomTextField> code,
                                                             std::shared_ptr<ui::Label> name, double nameWidth) {
    return std::shared_ptr<FundCodeCompletion>(
        new FundCodeCompletion(std::move(hub), family, list, std::move(code), std::move(name), nameWidth));
}

void FundCodeCompletion::setMode(Family family, List list) {
    m_family = family;
    m_list = list;
    // clear leaves m_index and the name label alone, so the index is reset separately.
    clear();
    m_index = -1;
}

std::shared_ptr<JjInfo> FundCodeCompletion::container() const {
    auto hub = m_hub.lock();
    if (!hub || !hub->clientinfos) return nullptr;
    return m_family == Family::Fund ? hub->clientinfos->jjinfos : hub->clientinfos->lcinfos;
}

ListRef<JjdmInfo> FundCodeCompletion::rows() const {
    auto jj = container();
    if (!jj) return nullptr;
    // All and Held leave the switch and use jjdminfo. Callers that need the held codes test for
    // Held themselves before they come here.
    switch (m_list) {
    case List::Purchase: return jj->jjsgdminfo;
    case List::Subscription: return jj->jjrgdminfo;
    case List::Plans: return jj->lcdqdminfo;
    case List::All:
    case List::Held: break;
    }
    return jj->jjdminfo;
}

// ---- the code field ----

void FundCodeCompletion::began() { m_bjjdmediting = true; }

void FundCodeCompletion::changed(ns::Range range16, const std::string& replacement) {
    // A name on the label marks a found code, and an edit drops that choice so the record does not
    // outlive its code. m_code still holds the text from before the keystroke, hence the test
    // below for one character short.
    if (!m_name->text().empty()) drop();
    // The sixth character completes a code: editing ends a moment later, so the keystroke shows.
    if (range16.length == 0 && ns::str::length16(replacement) == 1 &&
        ns::str::length16(m_code->text()) == static_cast<int64_t>(kCodeLength) - 1)
        endLater();
}

void FundCodeCompletion::cleared() {
    if (!m_name->text().empty()) drop();
}

void FundCodeCompletion::endLater() {
    // Cancelling first leaves a single pending end. The action holds only a weak pointer, so the
    // timer does not keep this object alive.
    if (m_timer) m_timer->invalidate();
    std::weak_ptr<FundCodeCompletion> weak = weak_from_this();
    m_timer = ns::RunLoop::main().scheduledTimer(kEndDelay, ns::Action("endJjEditing", [weak](const ns::Value&) {
                                                     if (auto self = weak.lock()) self->endJjEditing();
                                                 }),
                                                 false);
}

void FundCodeCompletion::endJjEditing() {
    // Set before the field resigns, because that leads to ended(), which reads it.
    m_bautonext = true;
    if (m_code->isFirstResponder())
        m_code->resignFirstResponder();  // the form's end-of-editing hook comes back to ended()
    else
        ended();
}

void FundCodeCompletion::ended() {
    m_bjjdmediting = false;
    if (ns::str::length16(m_code->text()) == static_cast<int64_t>(kCodeLength)) {
        if (auto shell = theDelegate.lock()) shell->showStockDetail(m_code->text(), -1);
        lookUp();
    }
    // The flag is cleared before next runs, so another ended() caused from inside it does not
    // advance again. When editing ends without the timer, the flag is false and the form stays
    // where it is.
    const bool moveOn = m_bautonext;
    m_bautonext = false;
    if (moveOn && next) next();
}

void FundCodeCompletion::lookUp() {
    auto jj = container();
    std::shared_ptr<JjdmInfo> row;
    if (jj) row = m_list == List::Plans ? jj->GetLcdqdmInfo(m_code->text()) : jj->GetJjdmInfo(m_code->text());
    // A code that is not in the lists is no choice, whatever was chosen before.
    m_jjdminfo = row;
    m_jjzhinfo.reset();
    m_index = -1;
    if (!row) {
        showName("");
        if (shown) shown(nullptr);
        return;
    }
    if (jj->jjzhdict && row->jjgsdm)
        if (auto it = jj->jjzhdict->find(*row->jjgsdm); it != jj->jjzhdict->end()) m_jjzhinfo = it->second;
    // Held rows are matched by code, the other lists by record identity. A record that is found
    // but absent from the list in use leaves m_index at -1.
    if (m_list == List::Held) {
        const auto held = heldCodes ? heldCodes() : std::vector<std::string>();
        for (size_t i = 0; i < held.size() && m_index < 0; ++i)
            if (held[i] == m_code->text()) m_index = static_cast<int32_t>(i);
    } else if (auto list = rows()) {
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i] == row) m_index = static_cast<int32_t>(i);
    }
    showName(row->jjmc.value_or(""));
    if (shown) shown(row.get());
}

void FundCodeCompletion::drop() {
    m_jjdminfo.reset();
    m_jjzhinfo.reset();
    showName("");
    if (dropped) dropped();
}

// The name keeps to its width: a point smaller at a time, down to the smallest size.
void FundCodeCompletion::showName(const std::string& text) {
    // Starting from kNameFont each time gives a short name its full size back after a long one.
    double size = kNameFont;
    while (size > kMinNameFont && ui::sizeWithFont(text, ui::Font::systemFont(size)).width > m_nameWidth) size -= 1;
    m_name->setFont(ui::Font::systemFont(size));
    m_name->setText(text);
}

void FundCodeCompletion::clear() {
    // A timer left pending would end the editing after setMode has switched the lists.
    if (m_timer) m_timer->invalidate();
    m_jjdminfo.reset();
    m_jjzhinfo.reset();
    m_tmpjjdminfo.reset();
    m_selectedName.clear();
    m_bautonext = false;
}

// ---- the list picker ----

std::vector<std::string> FundCodeCompletion::pickerRows() {
    std::vector<std::string> titles;
    if (m_list == List::Held) {
        const auto held = heldCodes ? heldCodes() : std::vector<std::string>();
        for (size_t i = 0; i < held.size(); ++i) titles.push_back(heldTitle ? heldTitle(i) : held[i]);
        return titles;
    }
    auto list = rows();
    if (!list) return titles;
    const auto current = m_jjdminfo.lock();
    for (size_t i = 0; i < list->size(); ++i) {
        const auto& row = (*list)[i];
        // A null record still gets an empty title, so picker rows keep the numbers of the list.
        titles.push_back(row ? row->GetJjDescribe() : std::string());
        if (current && row == current) m_index = static_cast<int32_t>(i);
    }
    return titles;
}

void FundCodeCompletion::pickerOpened() { m_tmpjjdminfo.reset(); }

std::shared_ptr<JjdmInfo> FundCodeCompletion::heldRow(int32_t row) const {
    const auto held = heldCodes ? heldCodes() : std::vector<std::string>();
    auto jj = container();
    if (row < 0 || static_cast<size_t>(row) >= held.size() || !jj) return nullptr;
    return jj->GetJjdmInfo(held[static_cast<size_t>(row)]);
}

void FundCodeCompletion::picked(int32_t row) {
    if (m_list == List::Held) {
        // A held code the lists do not know is not taken.
        auto record = heldRow(row);
        m_tmpjjdminfo = record;
        m_selectedName = record ? record->jjdm.value_or("") : "";
        return;
    }
    auto list = rows();
    if (row < 0 || !list || static_cast<size_t>(row) >= list->size()) {
        // pickerOk takes an empty name as no choice and replaces the noted record, so
        // m_tmpjjdminfo can stay as it is.
        m_selectedName.clear();
        return;
    }
    const auto& record = (*list)[static_cast<size_t>(row)];
    m_tmpjjdminfo = record;
    m_selectedName = record ? record->jjdm.value_or("") : "";
}

void FundCodeCompletion::pickerOk() {
    auto choice = m_tmpjjdminfo.lock();
    if (m_selectedName.empty()) {
        if (m_list == List::Held) {
            choice = heldRow(0);
        } else {
            auto list = rows();
            choice = list && !list->empty() ? list->front() : nullptr;
        }
    }
    m_jjdminfo = choice;
    if (!choice) return;
    m_code->setText(choice->jjdm.value_or(""));
    if (ns::str::length16(m_code->text()) != static_cast<int64_t>(kCodeLength)) return;
    // While the field is being edited, the timed end does the lookup and moves on; doing it here
    // as well would run both twice.
    if (m_bjjdmediting) {
        endLater();
        return;
    }
    lookUp();
    if (next) next();
}
