/*
 * Shows a paged list of orders or plans and turns a double tap or a toolbar menu choice into a
 * cancel run or an edit form. WTtag and the mode flags select the request kind, and each answer's
 * field numbers are resolved to column positions that the confirmation texts and row keys read
 * from. Box clicks arrive in clickedButtonAtIndex, which tells dismissal from choice by
 * m_ncancelIndex, so that index must be set before a box opens. The chosen scope is held in
 * m_ncdflag, and a single order is held by key rather than by row number, because rows move on
 * refresh.
 */
#include "Classes/Trade/Queries/RIvoduWTCancelView.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/ScreenSession.h"

namespace {

// Broker 104 pads the names of its futures orders with blanks; its confirmation shows them without.
std::string trimmed(const std::string& s) {
    // Cuts from the first to the last non-blank character: for "  IF01 " the ends are 2 and 5, so
    // substr(2, 4) gives "IF01".
    const auto b = s.find_first_not_of(" \t");
    // An empty or all-blank name must leave here, because substr with npos as its start would
    // throw.
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

std::shared_ptr<RIvoduWTCancelView> RIvoduWTCancelView::initWithFram(const cg::Rect& frame, int32_t wttag,
                                                                     std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<RIvoduWTCancelView>(frame);
    v->WTtag = wttag;
    // The hub has to be stored before the colour is looked up, since the lookup goes through
    // v->eGetData and the parameter is empty after the move.
    v->eGetData = std::move(hub);
    v->setBackgroundColor(screen::color(v->eGetData, &tagEMBCLRCFG::GridBackColor));
    return v;
}

RIvoduWTCancelView::RIvoduWTCancelView(const cg::Rect& frame) : PagedListView(frame) {}

// A plan flag counts only together with its own tag: m_bjjzndtcx with tag 1, m_blczndtcx with tag
// 6. With another tag it is ignored and m_bdrwtcx decides between Today and Plain.
canceltable::Mode RIvoduWTCancelView::mode() const {
    using canceltable::Mode;
    if (WTtag == 1 && m_bjjzndtcx) return Mode::FundPlans;
    if (WTtag == 6 && m_blczndtcx) return Mode::ProductPlans;
    return m_bdrwtcx ? Mode::Today : Mode::Plain;
}

// queryKind() forwards here, so changing WTtag or a mode flag changes both the request kind and
// the confirmation wording chosen from it.
int32_t RIvoduWTCancelView::GetQueryindexFromTag() const { return canceltable::listKind(WTtag, mode()).requestKind; }
std::string RIvoduWTCancelView::GetCdTitlestr() const { return canceltable::listKind(WTtag, mode()).title; }
std::string RIvoduWTCancelView::GetCdTitlestr2(const std::string& code) const { return canceltable::titleWord2(WTtag, code); }

int32_t RIvoduWTCancelView::refreshCount() const {
    const ClientInfo* ci = clientInfo();
    return ci && ci->m_nQsbs == 50 && queryKind() == 87 ? 2000 : paged::kRows;
}

canceltable::Outcome RIvoduWTCancelView::outcome() const {
    const ClientInfo* ci = clientInfo();
    if (!ci) return {};
    return {ci->m_nQsbs, ci->m_bqhflag, ci->tradeccf && ci->tradeccf->bweaktip};
}

// ---- show sequence ----

void RIvoduWTCancelView::cleanscreen() {
    TradeForm::cleanscreen();
    // The mode flags fall back to false, so a flag has to be set after this call for mode() to see
    // it.
    m_bdrwtcx = bjjwtcdflag = m_bjjzndtcx = m_blczndtcx = false;
    if (grid) grid->clearLabel();
    ds->data.clear();
    toolbar->removeFromSuperview();
    m_popflag = false;
}

void RIvoduWTCancelView::onviewWillAppear(bool) {
    page.reset();
    if (auto hub = eGetData.lock(); hub && hub->saveDate) {
        // Start and end both get today's local date as a year-month-day number, which narrows the
        // hub's saved date range to one day.
        const int32_t today = model::intValue(model::localYmd(model::now()));
        hub->saveDate->nStartDate = today;
        hub->saveDate->nEndDate = today;
    }
    relayoutsubviews();
    // cleanscreen takes the toolbar out of the view, so it is put back on the next appearance, but
    // not added twice.
    if (toolbar->superview() != this) addSubview(toolbar);
    ds->data.clear();
    m_bfirstgridtitleflag = true;
    initGridFrame(nullptr);
}

void RIvoduWTCancelView::onviewDidAppear(bool) {
    startanimate();
    m_bfirstviewflag = true;
    later([](PagedListView& v) { v.sendPageRefresh(); });
}

void RIvoduWTCancelView::reveal() {
    if (auto host = myDelegate.lock()) host->showWtCancel1();
}

// ---- answers' columns ----

void RIvoduWTCancelView::positions(const ParseRecv& a, int32_t n) {
    auto at = [&](int32_t field) { return a.getQorIdIndex(field); };
    m_nwtsjindex = at(143);
    switch (WTtag) {
    case 0:
    case 5:
    case 10:
        m_gpcodeindex = at(140), m_wtbhindex = at(146), m_scflagindex = n, m_bsflagindex = n + 1;
        m_ngddmindex = at(123), m_nnameindex = at(141), m_nywmcindex = at(WTtag == 10 ? 5629 : 131);
        m_nwtjgindex = at(145), m_nwtslindex = at(144);
        break;
    case 8:
        m_gpcodeindex = at(140), m_wtbhindex = at(146), m_ngddmindex = at(123), m_nnameindex = at(141);
        m_nywmcindex = at(131), m_nwtjgindex = at(145), m_nwtslindex = at(144), m_ncjslindex = at(152);
        m_nwtfssmindex = at(194), m_ngdflagindex = at(239);
        break;
    case 9:
        m_gpcodeindex = at(140), m_wtbhindex = at(146), m_wtnumindex = at(144), m_wtvalueindex = at(194);
        m_nwtpriceindex = at(145), m_nxtzxhindex = at(718), m_scflagindex = n, m_bsflagindex = n + 1;
        m_ngddmindex = at(123), m_nnameindex = at(141), m_nywmcindex = at(131), m_nxwdmindex = at(173);
        m_nkcdbzindex = n + 2;
        break;
    case 1:
    case 6:
    case 11: {
        // Tags 6 and 11 share one set of field numbers and tag 1 has its own; the members filled
        // are the same, so later code needn't tell them apart.
        const bool fund = WTtag == 1;
        m_jjgsdmindex = at(fund ? 426 : 393), m_jjzhdmindex = at(fund ? 417 : 390), m_jjcodeindex = at(fund ? 402 : 391);
        m_wtbhindex = at(146), m_nnameindex = at(fund ? 403 : 392);
        if (planMode()) {
            m_nkkzqbhindex = at(1228), m_njyjeindex = at(405), m_noccurjeindex = at(303), m_nmykkrqindex = at(449);
            m_nlxindex = at(234), m_nlshindex = at(169), m_nwtrqindex = at(142), m_ndqtjindex = at(1227);
            m_nksrqindex = at(126), m_nzzrqindex = at(127), m_ntjrindex = at(485);
        } else {
            m_wtdateindex = at(142), m_wtnumindex = WTtag == 11 ? n : at(414), m_wtvalueindex = at(405);
            m_nywmcindex = at(306);
        }
        break;
    }
    default: break;
    }
    // These four tags are the ones whose case above sets m_bsflagindex to n + 1; the grid is given
    // the same position.
    if (grid && (WTtag == 0 || WTtag == 5 || WTtag == 9 || WTtag == 10)) grid->bsflagindex = n + 1;
}

// ---- toolbar ----

std::vector<std::pair<std::string, int>> RIvoduWTCancelView::actionButtons() const {
    if (WTtag == 8) return {};
    // The title is empty when the list has no rows or m_bdrwtcx is set; the tag stays the same
    // either way.
    return {{page.ntotalline > 0 && !m_bdrwtcx ? "操作" : "", kOperationTag}};
}

void RIvoduWTCancelView::barAction(int tag) {
    if (tag != kOperationTag) return;
    // The menu's dismiss button has index 0, so its entries start at 1, which is how choose
    // numbers them.
    m_ncancelIndex = 0;
    auto self = std::static_pointer_cast<RIvoduWTCancelView>(shared_from_this());
    auto menu = ui::make<ui::AlertView>(popup::kAlertTitle, "", std::weak_ptr<ui::AlertViewDelegate>(self), "放弃操作",
                                        canceltable::menu(WTtag, planMode()));
    menu->show();
}

// ---- confirmation ----

std::string RIvoduWTCancelView::confirmationText(int32_t row) const {
    const int32_t kind = queryKind();
    const ClientInfo* ci = clientInfo();
    const int32_t broker = ci ? ci->m_nQsbs : 0;
    const std::string T = GetCdTitlestr();
    if (kind == 84 || kind == 85) {
        const bool fund = kind == 84;
        const std::string W = cell(row, m_wtbhindex), C = cell(row, m_jjcodeindex), N = cell(row, m_nnameindex),
                          K = cell(row, m_jjzhdmindex);
        const int32_t cycle = model::intValue(planCell(row, m_nkkzqbhindex, 1228));
        const std::string D = canceltable::sendDay(cycle, model::intValue(cell(row, m_nmykkrqindex)));
        // This account setting selects the short plan wording with six values; the other one takes
        // ten, adding the title, amount, condition and expiry.
        if (ci && ci->tradeccf && ci->tradeccf->m_bjjzndtex)
            return canceltable::format(canceltable::planConfirmation(true, fund), {W, C, N, K, canceltable::cycleText(cycle), D});
        const int32_t condition = model::intValue(cell(row, m_nlxindex));
        return canceltable::format(canceltable::planConfirmation(false, fund),
                                   {canceltable::planTitle(broker, fund), W, C, N, K, canceltable::cycleText(cycle), D,
                                    planAmount(row), canceltable::conditionText(condition), planExpiry(row)});
    }
    const std::string pattern = canceltable::confirmation(kind, broker);
    if (pattern.empty()) return "";
    const std::string direction = cell(row, m_nywmcindex), name = cell(row, m_nnameindex);
    switch (kind) {
    case 7:
    case 12:
    case 8191: {
        const std::string code = cell(row, m_gpcodeindex);
        // Broker 104 gets eight values, including price and quantity, while the others get seven,
        // with a title word that depends on the code.
        if (broker == 104)
            return canceltable::format(pattern, {direction, T, code, T, trimmed(name), cell(row, m_nwtpriceindex),
                                                 cell(row, m_wtnumindex), cell(row, m_wtbhindex)});
        const std::string T2 = GetCdTitlestr2(code);
        return canceltable::format(pattern, {T2, direction, T2, code, T2, name, cell(row, m_wtbhindex)});
    }
    case 153: return canceltable::format(pattern, {cell(row, m_jjcodeindex), name});
    default:
        return canceltable::format(pattern, {direction, T, cell(row, m_jjcodeindex), T, name, cell(row, m_wtbhindex)});
    }
}

void RIvoduWTCancelView::myWtCancel() {
    // A pending mode blocks a second double tap until the first cancel has been dismissed or has
    // ended.
    if (!hasSelection() || m_ncdflag != None) return;
    m_ncdflag = Selected;
    const ClientInfo* ci = clientInfo();
    // For broker 104 in the m_bdrwtcx list, a row whose hidden field 168 reads as 0 is refused.
    // Closing that box sends index 0, which equals m_ncancelIndex, so the pending mode goes back
    // to None.
    if (ci && ci->m_nQsbs == 104 && m_bdrwtcx && model::intValue(hidden(selectedRow(), 168)) == 0) {
        m_ncancelIndex = 0;
        alert("不能撤销该单!", kResultTag);
        return;
    }
    // Here the dismiss button comes second, so 0 means OK and 1 means leave, the reverse of the
    // menu.
    m_ncancelIndex = 1;
    // The box names this order: its OK cancels this one, wherever a refresh has moved it since.
    m_cancelKey = rowKey(selectedRow());
    confirm(confirmationText(selectedRow()), kConfirmTag, "确认", "取消");
}

void RIvoduWTCancelView::myWtModify() {
    const int32_t row = selectedRow();
    const std::string code = cell(row, m_gpcodeindex);
    // A list without the modify column puts no restriction on the order.
    const bool forbidden = m_ngdflagindex >= 0 && cell(row, m_ngdflagindex) == "不可改单";
    // Only five-character codes can be modified: "00700" passes, "600000" is turned down.
    if (!hasSelection() || code.size() != 5 || forbidden) {
        popup::showAlert("该单不可修改!", {}, 0);
        return;
    }
    // The host receives the ten texts by position, so their order is part of the contract with
    // presentModifyView.
    if (auto host = etModifyDelegate.lock())
        host->presentModifyView({cell(row, m_wtbhindex), code, cell(row, m_nnameindex), hidden(row, 130),
                                 cell(row, m_nywmcindex), cell(row, m_nwtjgindex), cell(row, m_nwtslindex),
                                 cell(row, m_ncjslindex), hidden(row, 166), cell(row, m_nwtfssmindex)});
}

void RIvoduWTCancelView::wtCancel(WTInfoComponent&, const WTInfoRow&) {
    jyhasoper();
    if (WTtag == 8) return myWtModify();
    myWtCancel();
}

void RIvoduWTCancelView::note(const std::string& text) { alert(text, 0); }

void RIvoduWTCancelView::endPending(const std::string& text) {
    // Pending mode and dismiss index are reset before the note opens, so that its one button only
    // closes it and the next cancel isn't blocked.
    m_ncdflag = None;
    m_ncancelIndex = 0;
    note(text);
    stopanimate();
}

void RIvoduWTCancelView::clickedButtonAtIndex(ui::AlertView& a, int index) {
    jyhasoper();
    if (index == m_ncancelIndex) {
        m_ncdflag = None;
        return;
    }
    // The notes and outcome alerts have one button, which is m_ncancelIndex; the rest chooses.
    if (a.tag() != kConfirmTag && a.tag() != 0) return;
    // The operation menu names no row: its single cancel takes the row highlighted now.
    if (a.tag() != kConfirmTag) m_cancelKey = rowKey(selectedRow());
    choose(index);
}

// A valid row gives exactly five entries, with an empty text for a column the answer lacks, so an
// empty key can only mean that there is no row.
RIvoduWTCancelView::RowKey RIvoduWTCancelView::rowKey(int32_t row) const {
    if (row < 0 || row >= rowCount()) return {};
    RowKey key;
    for (int32_t position : {m_wtbhindex, m_gpcodeindex, m_jjcodeindex, m_wtdateindex, m_nlshindex})
        key.push_back(position < 0 ? std::string() : cell(row, position));
    return key;
}

// Finds the order again after a refresh: one confirmed at row 3 and since pushed down to row 4 is
// found at 4. The first match wins.
int32_t RIvoduWTCancelView::rowOf(const RowKey& key) const {
    if (key.empty()) return -1;
    for (int32_t r = 0; r < rowCount(); ++r)
        if (rowKey(r) == key) return r;
    return -1;
}

void RIvoduWTCancelView::choose(int index) {
    // Index 0 is the confirmation's OK and index 1 the menu's single cancel; both act on
    // m_cancelKey.
    if (index == 0 || index == 1) {
        m_ncdflag = Selected;
        // Covers both a menu choice with no row highlighted and a confirmed order that has left
        // the list.
        if (rowOf(m_cancelKey) < 0) {
            // After a confirmation the dismiss index is still 1. Without this reset, closing the
            // note with index 0 would be taken as another choice.
            m_ncancelIndex = 0;
            m_ncdflag = None;
            note("请高亮选择要撤的单!");
            return;
        }
    } else if (index == 2) {
        // Tags 0 and 5 split the run by side, giving 2 buys, 3 sells and 4 all; for other tags
        // entry 2 already means all.
        m_ncdflag = WTtag == 0 || WTtag == 5 ? Buys : All;
    } else if (index == 3) {
        // For plans entry 3 opens the edit form instead of a run, so no pending mode may stay
        // behind.
        if (planMode()) {
            m_ncdflag = None;
            later([](PagedListView& v) { static_cast<RIvoduWTCancelView&>(v).changezndt(); });
            return;
        }
        m_ncdflag = Sells;
    } else if (index == 4) {
        m_ncdflag = All;
    } else {
        return;
    }
    startRun();
}

void RIvoduWTCancelView::startRun() {
    const ClientInfo* ci = clientInfo();
    // With a password required the run doesn't start here; sendConfirmed calls DoWtCancel later,
    // and m_ncdflag keeps the chosen scope meanwhile.
    if (ci && ci->m_bhkjymmzt) return askPassword();
    if (!IsCanQueryOther()) return;
    startanimate();
    later([](PagedListView& v) { static_cast<RIvoduWTCancelView&>(v).DoWtCancel(); });
}

void RIvoduWTCancelView::cancelkhxyBtnClick(int) {
    jyhasoper();
    // No password, no cancel: the double tap opens the confirmation again.
    m_ncdflag = None;
}

void RIvoduWTCancelView::changezndt() {
    if (!hasSelection()) {
        m_ncancelIndex = 0;
        note("请高亮选择要修改的单!");
        return;
    }
    // The flag tells the host whether the fields describe a fund plan or a product plan.
    if (auto host = zndtDelegate.lock()) host->dozndtxg(m_bjjzndtcx, plan(selectedRow()));
}
