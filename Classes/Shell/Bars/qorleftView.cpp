/*
 * Shows index quotes as pairs of labels and keeps them current through the hub. Each layout call
 * places the rows of the enabled groups, then queues a request per enabled group. The answers meet
 * in deal, which updates the hub's shared index list and hands single entries to fill for colour
 * and text. The orientation kept in m_bvflag ties layout, text format and touch handling together.
 * The hub must be set before a layout can request anything.
 */
#include "Classes/Shell/Bars/qorleftView.h"

#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Shell/Bars/QuoteStatus.h"
#include "Classes/Tools/ScreenSession.h"

namespace {

// Null means no configuration, which groupOn reads as off. The pointer does not own its target, so
// use it at once.
const JyConfig* firstConfig(const std::weak_ptr<EGetData>& hub) {
    const ClientInfo& ci = screen::client(hub);
    if (!ci.qsconfigs || ci.qsconfigs->jyconfigs.empty() || !ci.qsconfigs->jyconfigs.front()) return nullptr;
    return ci.qsconfigs->jyconfigs.front().get();
}

}  // namespace

qorleftView::qorleftView(const cg::Rect& frame) : ui::View(frame) {
    for (int i = 0; i < kRowCount; ++i) {
        for (auto* slot : {&m_names[i], &m_values[i]}) {
            auto l = ui::make<ui::Label>(cg::Rect());
            l->setBackgroundColor(ui::Color::clear());
            l->setTextAlignment(ui::TextAlignment::Left);
            l->setFont(ui::Font::systemFont(17));
            *slot = l;
        }
        m_names[i]->setTextColor(ui::Color::white());
        m_values[i]->setTextColor(ui::Color::green());
    }
    for (int i = 0; i < kRowCount; ++i) {
        addSubview(m_names[i]);
        addSubview(m_values[i]);
    }
    // No hub is set yet, so getDPData returns before shared_from_this, which would throw while no
    // shared_ptr owns the view. Lay out again after setEGetData, which starts no request itself.
    setViewFrameV();
    setBackgroundColor(ui::Color::clear());
}

bool qorleftView::groupOn(Group g) const {
    const JyConfig* c = firstConfig(m_eGetData);
    if (!c) return false;
    switch (g) {
    case kAB: return c->showAB != 0;
    case kGG: return c->showGG != 0;
    case kQH: return c->showQH != 0;
    }
    return false;
}

// The value text stays as it was: after a rotation the old figures remain until an answer reaches
// fill. RowId indexes m_names, m_values and kRows alike, so their order must agree.
void qorleftView::showRow(RowId r, double x, double y, double valueWidth, double rowHeight) {
    m_names[r]->setAlpha(1);
    m_values[r]->setAlpha(1);
    m_names[r]->setText(kRows[r].name);
    m_names[r]->setFrame(cg::Rect(x, y, 45, rowHeight));
    m_values[r]->setFrame(cg::Rect(x + 45, y, valueWidth, rowHeight));
}

// Hides all rows first, so that none is left over from the other orientation or a switched-off
// group. Portrait shows one group, picked in the order mainland, Hong Kong, futures.
void qorleftView::layoutRows(bool portrait) {
    for (int i = 0; i < kRowCount; ++i) {
        m_names[i]->setAlpha(0);
        m_values[i]->setAlpha(0);
    }
    m_bvflag = portrait;
    const double w = frame().size.width, h = frame().size.height / 2;
    if (portrait) {
        if (groupOn(kAB)) {
            showRow(sh, 0, 0, w - 45, h);
            showRow(sz, 0, h, w - 45, h);
        } else if (groupOn(kGG)) {
            showRow(hsi, 0, 0, w - 45, h);
            showRow(gem, 0, h, w - 45, h);
        } else if (groupOn(kQH)) {
            showRow(ifr, 0, 0, w - 45, h);
        }
    } else {
        // A 45-point name plus a 205-point value fills 250, where the second column starts.
        // Mainland takes all four places; only without it can Hong Kong and futures stand side by
        // side.
        if (groupOn(kAB)) {
            showRow(sh, 0, 0, 205, h);
            showRow(sz, 0, h, 205, h);
            showRow(zx, 250, 0, 205, h);
            showRow(cy, 250, h, 205, h);
        } else if (groupOn(kGG)) {
            showRow(hsi, 0, 0, 205, h);
            showRow(gem, 0, h, 205, h);
            if (groupOn(kQH)) showRow(ifr, 250, 0, 205, h);
        } else if (groupOn(kQH)) {
            showRow(ifr, 0, 0, 205, h);
        }
    }
}

void qorleftView::setViewFrameV() {
    layoutRows(true);
    getDPData();
}

void qorleftView::setViewFrameH() {
    layoutRows(false);
    getDPData();
}

std::vector<uint8_t> qorleftView::marketRecord(const std::string& text) {
    std::vector<uint8_t> r(7, 0);
    const size_t hash = text.find('#');
    if (hash == std::string::npos) return r;
    // For "47#IF300" the bytes are 47, 'I', 'F', '3', '0', '0', 0: the code is cut at six
    // characters, and a shorter one keeps the zeros set above. Text without '#' gives seven zeros.
    r[0] = static_cast<uint8_t>(std::atoi(text.substr(0, hash).c_str()));
    const std::string code = text.substr(hash + 1, 6);
    for (size_t i = 0; i < code.size(); ++i) r[1 + i] = static_cast<uint8_t>(code[i]);
    return r;
}

void qorleftView::getDPData() {
    auto hub = m_eGetData.lock();
    if (!hub) return;
    auto self = std::static_pointer_cast<qorleftView>(shared_from_this());
    // Enabled groups are asked even when their rows are hidden, because deal also feeds the shared
    // list.
    if (groupOn(kAB)) {
        m_btTatget = 0;
        hub->addOperation(GetDataOperation::initWithTransferData(
            hub, 12, 4603, m_btTatget, 3005, EGetData::getCombHQReq(kMainlandCodes, 8),
            ns::Action::method(self, "dealTheData:", &qorleftView::dealTheData)));
    }
    auto masked = [&](std::vector<std::string> texts, const char* name, void (qorleftView::*action)(const ns::Value&)) {
        std::vector<uint8_t> records;
        for (const auto& t : texts) {
            const auto r = marketRecord(t);
            records.insert(records.end(), r.begin(), r.end());
        }
        m_btTatget = hub->btTatget;
        const auto count = static_cast<int16_t>(texts.size());
        // Build the body before the call below, which moves records away.
        auto body = EGetData::getCombHQMaskReqEx(records, kFieldMask, count);
        hub->addOperation(GetDataOperation::initWithTransferDataEx(hub, 7, 4618, m_btTatget, 3005, kFieldMask,
                                                                   std::move(records), count, std::move(body),
                                                                   ns::Action::method(self, name, action)));
    };
    if (groupOn(kGG)) masked({"27#HSI", "27#GEM"}, "dealTheData1:", &qorleftView::dealTheData1);
    if (groupOn(kQH)) masked({"47#IF300"}, "dealTheData2:", &qorleftView::dealTheData2);
}

std::string qorleftView::valueText(RowId row, double price, double second, bool portrait) {
    const char* format = portrait ? "  %8.2f%8.2f" : "  %8.2f%12.2f";
    if (row == cy && price < 1000) format = portrait ? "   %8.2f%8.2f" : "   %8.2f%12.2f";
    // Replaces the choice above for hsi in both orientations. A price of 12345.67 fills its eight
    // places, so one leading space goes and the second column narrows to 11.
    if (row == hsi) format = price >= 10000 ? " %8.2f%11.2f" : "  %8.2f%12.2f";
    char text[64];
    std::snprintf(text, sizeof text, format, price, second);
    return text;
}

void qorleftView::fill(RowId r, const SinHqInfo& hq) {
    // An entry naming another security is never shown in this row.
    if (hq.gpcode && !hq.gpcode->empty() && *hq.gpcode != kRows[r].code) return;
    auto hub = m_eGetData.lock();
    _COLORREF tagEMBCLRCFG::*entry = &tagEMBCLRCFG::HQ_LEVELCOLOR;
    if (hq.nowP > hq.closeP) entry = &tagEMBCLRCFG::HQ_KPCOLOR;
    else if (hq.nowP < hq.closeP) entry = &tagEMBCLRCFG::HQ_KNCOLOR;
    m_values[r]->setTextColor(screen::color(hub.get(), entry));
    // The Hong Kong rows show the change in per cent in landscape.
    const bool percent = (r == hsi || r == gem) && !m_bvflag;
    m_values[r]->setText(valueText(r, hq.nowP, percent ? hq.zaf : hq.zad, m_bvflag));
}

void qorleftView::dealTheData(const ns::Value& result) { deal(kAB, result); }
void qorleftView::dealTheData1(const ns::Value& result) { deal(kGG, result); }
void qorleftView::dealTheData2(const ns::Value& result) { deal(kQH, result); }

void qorleftView::deal(Group g, const ns::Value& result) {
    auto hub = m_eGetData.lock();
    if (!hub) return;
    if (!quoteAnswerOk(hub.get(), result)) return;
    auto d = result.dictionary();
    auto list = d->objectForKey("VAD").array();
    // The shared list: the mainland answer sets it, the others join it once it exists.
    if (g == kAB || hub->codeinfo_data) {
        // The answer replaces its group's slot and the list is rebuilt in group order, so repeated
        // answers add no duplicates. With eight mainland and two Hong Kong entries, HSI stands at
        // index 8 whichever answer came last.
        m_slots[g] = list ? list : ns::Array::make();
        auto shared = ns::Array::make();
        for (const auto& slot : m_slots)
            if (slot) shared->addAll(*slot);
        hub->codeinfo_data = shared;
    }
    if (!groupOn(g) || !list || list->empty()) return;
    const auto rows = unboxedList<SinHqInfo>(ns::Value(list));
    for (int r = 0; r < kRowCount; ++r) {
        if (kRows[r].group != g) continue;
        // Entries rise within a group, so the first one out of range ends the search: a four-entry
        // mainland answer fills sh (0) and sz (3) and stops at zx (6).
        if (kRows[r].entry >= rows.size()) break;
        fill(static_cast<RowId>(r), rows[kRows[r].entry]);
    }
}

void qorleftView::touchesEnded(const ui::Touches& touches, const ui::Event&) {
    auto hub = m_eGetData.lock();
    if (hub && hub->clientinfos) hub->clientinfos->jyhasoper();
    if (touches.empty()) return;
    const cg::Point p = touches.front()->locationInView(this);
    const bool top = p.y < 24, left = p.x < 240;
    const Row* target = nullptr;
    // Tries the groups in the order layoutRows uses, so a tap matches the row shown there.
    if (left && top) {
        if (groupOn(kAB)) target = &kRows[sh];
        else if (groupOn(kGG)) target = &kRows[hsi];
        else if (groupOn(kQH)) target = &kRows[ifr];
    } else if (left) {
        if (groupOn(kAB)) target = &kRows[sz];
        else if (groupOn(kGG)) target = &kRows[gem];
    } else if (!m_bvflag && groupOn(kAB)) {
        target = top ? &kRows[zx] : &kRows[cy];
    }
    if (!target) return;
    if (auto d = myDelegate.lock()) d->showStockDetailWithKey(target->code, target->setcode);
}
