// The cancel list's cancels: one order, or a run over the page's rows that sends the next request
// only when the previous one has been answered, marks each row done or failed, and ends with one
// outcome text; the plan cancels and the plan-edit hand-over.
#include <utility>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Queries/RIvoduWTCancelView.h"

namespace {

// The kinds come in pairs, one for a single order and one for a run. The server's answer carries
// the kind back, and OnReceiveData uses it to tell whether a run has to go on.
constexpr int32_t kOne = 8, kRun = 55, kFundOne = 54, kFundRun = 56, kWithdrawalOne = 154, kWithdrawalRun = 155,
                  kPlanOne = 93, kPlanRun = 94;

// Decides whether an answer belongs to a cancel or to the list itself. A new cancel kind must be
// added here as well, or its answer would be handled as a page of the list.
bool isCancelKind(int32_t kind) {
    switch (kind) {
    case kOne:
    case kRun:
    case kFundOne:
    case kFundRun:
    case kWithdrawalOne:
    case kWithdrawalRun:
    case kPlanOne:
    case kPlanRun: return true;
    default: return false;
    }
}

}  // namespace

std::string RIvoduWTCancelView::hidden(int32_t row, int32_t field) const {
    // Gives an empty text without a kept answer or for a row outside the page, so callers may pass
    // a row that was not found.
    if (!bakParsers || row < 0 || row >= rowCount()) return "";
    return bakParsers->getFieldData(answerRow(row), field);
}

// Finds the first row at or after the given one that fits the current mode, or -1. With flags 1,
// 0, 1 in Sells mode and a start at 1, row 1 is skipped and row 2 is returned.
int32_t RIvoduWTCancelView::nextRow(int32_t from, bool noteMissing) {
    // A futures row carries its hedge flag last; the others their buy or sell flag.
    const int32_t tested = WTtag == 9 ? m_nkcdbzindex : m_bsflagindex;
    for (int32_t r = std::max(from, 0); r < rowCount(); ++r) {
        const WTInfoRow& row = ds->data[size_t(r)];
        if (tested < 0 || row.size() <= size_t(tested)) {
            // Only the first note is kept, and only if no server error is already waiting to be
            // shown.
            if (noteMissing && m_errinfo.empty()) m_errinfo = "未找到委托单!";
            continue;
        }
        // Flag 0 passes for buys and 1 for sells; in the other modes neither test applies and the
        // row is taken whatever its flag.
        const int32_t flag = model::intValue(cell(r, m_bsflagindex));
        if (m_ncdflag == Buys && flag != 0) continue;
        if (m_ncdflag == Sells && flag != 1) continue;
        return r;
    }
    return -1;
}

void RIvoduWTCancelView::DoWtCancel() {
    m_ntotal = m_nsuc = m_nfail = 0;
    m_lostNote.clear();
    const ClientInfo* ci = clientInfo();
    // The list may have been refreshed under the confirmation or the password pop-up: the order the
    // box named is cancelled where it now stands, and one that has gone is not replaced by another.
    const int32_t named = rowOf(m_cancelKey);
    if (m_ncdflag == Selected && named < 0) return endPending("请高亮选择要撤的单!");
    if (stockList()) {
        const bool stock = ci && ci->m_bgpflag, hongKong = ci && ci->m_bggflag;
        // Group 9 is exempt from the account check; every other stock list needs one of the two
        // account flags.
        if (WTtag != 9 && !stock && !hongKong) {
            endPending("本账户不能撤销此类委托!");
            return;
        }
        if (m_ncdflag == All || m_ncdflag == Buys || m_ncdflag == Sells) {
            const int32_t row = nextRow(0, false);
            if (row < 0) return endPending("未找到对应类型的委托单!");
            // m_ntotal counts the requests sent, so it starts at 1 with the first. m_ncdflag must
            // stay set during the run, because nextRow filters by it after each answer.
            m_ntotal = 1;
            m_ncurindex = row;
            return sendStock(kRun, row);
        }
        if (m_ncdflag == Selected) return sendStock(kOne, named);
    } else if (fundList()) {
        if (m_ncdflag == Selected) {
            if (planMode()) return sendPlan(kPlanOne, named);
            return sendFund(WTtag == 11 ? kWithdrawalOne : kFundOne, named);
        }
        if (m_ncdflag == All) {
            // A run over an empty list ends at once with the outcome text for zero orders, since
            // no answer would come to finish it.
            if (rowCount() == 0) return endPending(canceltable::format("撤单完成,共撤了%i笔", {"0"}));
            // Fund runs take every row in turn, so they start at row 0 without a search through
            // nextRow.
            m_ncurindex = 0;
            m_ntotal = 1;
            if (planMode()) return sendPlan(kPlanRun, 0);
            return sendFund(WTtag == 11 ? kWithdrawalRun : kFundRun, 0);
        }
    }
    // Nothing to send (the modify list, or a mode the list does not have): the spinner stops.
    m_ncdflag = None;
    stopanimate();
}

// ---- requests ----

TradeSenders::OrderRow RIvoduWTCancelView::orderRow(int32_t row) const {
    TradeSenders::OrderRow r;
    r.gpCode = cell(row, m_gpcodeindex);
    r.Wtbhs = cell(row, m_wtbhindex);
    r.scflags = cell(row, m_scflagindex);
    // The account type is a hidden column: read by its field from the answer, not from the first
    // visible column its position reports.
    r.zhlbs = hidden(row, 125);
    r.gddms = cell(row, m_ngddmindex);
    r.mmbzs = cell(row, m_bsflagindex);
    return r;
}

void RIvoduWTCancelView::sendStock(int16_t kind, int32_t row) {
    const ClientInfo* ci = clientInfo();
    const std::string code = cell(row, m_gpcodeindex), number = cell(row, m_wtbhindex);
    if (WTtag == 9) {
        // The values are copied out of the grid before the request is queued, so a later refresh
        // of the list cannot change what is sent.
        TradeSenders::OrderRow r = orderRow(row);
        r.WTnum = cell(row, m_wtnumindex);
        r.WTPrice = cell(row, m_nwtpriceindex);
        r.CDNum = r.WTnum;
        r.XTZXH = cell(row, m_nxtzxhindex);
        r.XWDM = cell(row, m_nxwdmindex);
        r.KPBZ = hidden(row, 513);
        r.TBBZ = hidden(row, 514);
        request([kind, r](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataTbbz(kind, w, s, r); });
        return;
    }
    if (ci && ci->m_bgpflag) {
        const TradeSenders::OrderRow r = orderRow(row);
        request([kind, r](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataWtbhs(kind, w, s, r); });
        return;
    }
    const std::string price = cell(row, m_nwtjgindex);
    const int32_t quantity = model::intValue(cell(row, m_nwtslindex));
    // The single cancel passes the row's buy or sell flag as a last argument; the run's call
    // leaves it out.
    if (kind == kOne) {
        const int32_t bs = model::intValue(cell(row, m_bsflagindex));
        request([=](EGetData& hub, int16_t w, uint64_t s) {
            hub.tradeSenders().sendTradeWTDataWtbh(kind, w, s, code, price.empty() ? "0" : price, quantity, number, bs);
        });
    } else {
        request([=](EGetData& hub, int16_t w, uint64_t s) {
            hub.tradeSenders().sendTradeWTDataWtbh(kind, w, s, code, price.empty() ? "0.0f" : price, quantity, number);
        });
    }
}

// Serves both single cancels and runs, and both fund kinds and withdrawals; the caller's kind is
// the only difference in what is sent.
void RIvoduWTCancelView::sendFund(int16_t kind, int32_t row) {
    const std::string code = cell(row, m_jjcodeindex), company = cell(row, m_jjgsdmindex), account = cell(row, m_jjzhdmindex),
                      date = cell(row, m_wtdateindex), quantity = cell(row, m_wtnumindex), amount = cell(row, m_wtvalueindex),
                      number = cell(row, m_wtbhindex);
    request([=](EGetData& hub, int16_t w, uint64_t s) {
        hub.tradeSenders().sendTradeWTDataWTIndex(kind, w, s, code, company, account, date, quantity, amount, number);
    });
}

// The position only tells whether the answer has the column; the value itself is picked by field
// number.
std::string RIvoduWTCancelView::planCell(int32_t row, int32_t position, int32_t field) const {
    // The cycle (1228) and the expiry value (1227) are hidden columns, whose position is the first
    // visible column: their values come from the answer by field.
    return position < 0 ? "" : hidden(row, field);
}

std::string RIvoduWTCancelView::planAmount(int32_t row) const {
    const std::string amount = cell(row, m_njyjeindex);
    // An empty first column falls back to the second: "" and "500" give "500". The request and the
    // plan hand-over both use this, so they agree on the amount.
    return amount.empty() ? cell(row, m_noccurjeindex) : amount;
}

std::string RIvoduWTCancelView::planExpiry(int32_t row) const {
    const ClientInfo* ci = clientInfo();
    // The first argument says whether the type column exists at all, so that a missing column is
    // not mistaken for a type value of 0.
    return canceltable::expiryText(m_nlxindex >= 0, model::intValue(cell(row, m_nlxindex)), planCell(row, m_ndqtjindex, 1227),
                                   cell(row, m_nksrqindex), cell(row, m_nzzrqindex), ci ? ci->m_nQsbs : 0);
}

void RIvoduWTCancelView::sendPlan(int16_t kind, int32_t row) {
    // F1227 carries the plan's own expiry value (the count or the amount), as the plan list gave
    // it: the confirmation's expiry text, with its line break, is no value the server could read.
    TradeSenders::PlanRow p{cell(row, m_jjcodeindex), cell(row, m_jjgsdmindex), cell(row, m_jjzhdmindex),
                            cell(row, m_wtbhindex),   cell(row, m_nlxindex),    cell(row, m_nmykkrqindex),
                            cell(row, m_nksrqindex),  cell(row, m_nzzrqindex),  planAmount(row),
                            cell(row, m_nlshindex),   planCell(row, m_ndqtjindex, 1227), planCell(row, m_nkkzqbhindex, 1228),
                            cell(row, m_nwtrqindex)};
    request([kind, p](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataQMTJ(kind, w, s, p); });
}

std::vector<std::string> RIvoduWTCancelView::plan(int32_t row) const {
    // The ten values carry no names, so whoever receives them reads them by index and the order
    // here must not change.
    return {cell(row, m_jjcodeindex), cell(row, m_nnameindex), cell(row, m_nksrqindex), cell(row, m_nzzrqindex),
            cell(row, m_nmykkrqindex), planAmount(row),        cell(row, m_ntjrindex),  cell(row, m_nwtrqindex),
            cell(row, m_wtbhindex),    cell(row, m_nlshindex)};
}

// ---- answers ----

bool RIvoduWTCancelView::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    if (!isCancelKind(kind)) {
        listAnswer(kind, parser);
        return true;
    }
    auto hub = eGetData.lock();
    // The hub is needed only for the session number; if it has gone, the answer is still processed
    // so that the run or the spinner can end.
    if (hub && !parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    // Keeps the view alive while the handlers call out to the host.
    auto keep = shared_from_this();
    switch (kind) {
    case kRun: stockRunAnswer(*parser); break;
    case kFundRun:
    case kWithdrawalRun: fundRunAnswer(kind, *parser); break;
    case kPlanOne: planAnswer(*parser); break;
    case kPlanRun: planRunAnswer(*parser); break;
    // Single cancels of stock, fund and withdrawal orders share one handler, which takes the kind
    // to choose its texts.
    default: singleAnswer(kind, *parser); break;
    }
    return true;
}

void RIvoduWTCancelView::refreshAfterLostAnswer() {
    // After a lost answer it is open whether the order was cancelled, so both the host's figures
    // and the list are asked for again.
    if (auto host = myDelegate.lock()) {
        host->showrmbzc();
        host->refreshTradeFunc();
    }
    refreshpage();
}

void RIvoduWTCancelView::finishRun(const std::string& text, bool tellHost, bool refreshFunc) {
    m_ncdflag = None;
    m_ncancelIndex = 0;
    // The note about lost answers must be added before the exchange below empties it.
    alert(text + m_lostNote, kResultTag);
    m_errinfo.clear();
    stopanimate();
    // Takes the note and clears it in one step, so several lost answers in a run lead to one call
    // of afterLostAnswer.
    if (!std::exchange(m_lostNote, {}).empty()) afterLostAnswer();
    // Callers pass false when no order was cancelled, which leaves the list and the host's figures
    // as they are.
    if (!tellHost) return;
    refreshpage();
    if (auto host = myDelegate.lock()) {
        host->showrmbzc();
        if (refreshFunc) host->refreshTradeFunc();
    }
}

// Must run before m_ncurindex moves on, since it marks the row whose answer this is. A timeout
// counts as a failure.
void RIvoduWTCancelView::countStep(const ParseRecv& a, bool detailedReason) {
    if (a.bsucflag && !a.IsTimeOut()) {
        ++m_nsuc;
        if (grid) grid->SetSuc(m_ncurindex);
        return;
    }
    if (grid) grid->SetFail(m_ncurindex);
    ++m_nfail;
    // The first lost answer's note is kept for the whole run, while m_errinfo below is
    // overwritten, so the final text shows the latest reason.
    if (m_lostNote.empty()) m_lostNote = lostAnswerNote(a);
    if (a.btipflag)
        m_errinfo = detailedReason ? canceltable::errorDetail(a.psErrorSign, a.psErrorNum, a.psErrorData) : a.psErrorData;
}

void RIvoduWTCancelView::stockRunAnswer(const ParseRecv& a) {
    countStep(a, false);
    // With flags 0, 1, 0 in Buys mode the run starts at row 0, its answer leads to row 2 and
    // raises the total to 2, and the next search returns -1 and finishes the run.
    const int32_t row = nextRow(m_ncurindex + 1, true);
    if (row >= 0) {
        ++m_ntotal;
        m_ncurindex = row;
        return sendStock(kRun, row);
    }
    finishRun(canceltable::stockRunOutcome(outcome(), m_ntotal, m_nfail, m_errinfo), m_nsuc > 0, true);
}

void RIvoduWTCancelView::fundRunAnswer(int32_t kind, const ParseRecv& a) {
    m_ncdflag = None;
    const canceltable::Outcome o = outcome();
    // Brokers 16 and 40 get the plain error text even if weakTip is set.
    countStep(a, o.weakTip && o.broker != 16 && o.broker != 40);
    // With three rows the requests go out for rows 0, 1 and 2, one per answer, and the third
    // answer ends the run. A failed row does not stop it.
    if (m_ncurindex + 1 < rowCount()) {
        ++m_ncurindex;
        ++m_ntotal;
        // The answer's own kind is sent again, so a run begun as 56 or as 155 stays one to its
        // end.
        return sendFund(static_cast<int16_t>(kind), m_ncurindex);
    }
    finishRun(canceltable::fundRunOutcome(o, m_nfail, m_errinfo), m_nsuc > 0, false);
}

void RIvoduWTCancelView::singleAnswer(int32_t kind, const ParseRecv& a) {
    const std::string lost = lostAnswerNote(a);
    m_ncdflag = None;
    // The order is looked up again by its key, because the list may have been refreshed since the
    // request and the row may have moved.
    const int32_t row = rowOf(m_cancelKey);
    const canceltable::Outcome o = outcome();
    const bool ok = a.bsucflag && !a.IsTimeOut();
    if (ok) {
        if (grid) grid->SetSuc(row);
        m_ncancelIndex = 0;
        alert(canceltable::singleSuccess(o, kind), kResultTag);
        if (auto host = myDelegate.lock()) {
            host->showrmbzc();
            host->refreshTradeFunc();
        }
    } else {
        if (grid) grid->SetFail(row);
        // Without the tip flag the failure is only marked on the grid: no message is shown and
        // m_ncancelIndex keeps its value.
        if (a.btipflag) {
            m_ncancelIndex = 0;
            alert(failureBox(a, canceltable::singleFailure(o, kind, a.psErrorData, a.psErrorSign, a.psErrorNum)),
                  kResultTag);
        }
    }
    stopanimate();
    // Only a success reloads the list directly; a lost answer goes through afterLostAnswer
    // instead.
    if (ok) refreshpage();
    if (!lost.empty()) afterLostAnswer();
}

void RIvoduWTCancelView::planAnswer(const ParseRecv& a) {
    const std::string lost = lostAnswerNote(a);
    m_ncdflag = None;
    const canceltable::Outcome o = outcome();
    const bool ok = a.bsucflag && !a.IsTimeOut();
    if (ok) {
        if (grid) grid->SetSuc(rowOf(m_cancelKey));
        m_ncancelIndex = 0;
        // The success text is built with field 146 from the first row of the answer.
        alert(canceltable::planSuccess(o.broker, a.getFieldData(0, 146)), kResultTag);
        if (auto host = myDelegate.lock()) host->showrmbzc();
    } else {
        if (grid) grid->SetFail(rowOf(m_cancelKey));
        if (a.btipflag) {
            m_ncancelIndex = 0;
            alert(failureBox(a, o.weakTip ? a.psErrorData
                                          : canceltable::errorDetail(a.psErrorSign, a.psErrorNum, a.psErrorData)),
                  kResultTag);
        }
    }
    stopanimate();
    if (ok) refreshpage();
    if (!lost.empty()) afterLostAnswer();
}

void RIvoduWTCancelView::planRunAnswer(const ParseRecv& a) {
    m_ncdflag = None;
    const canceltable::Outcome o = outcome();
    countStep(a, o.weakTip);
    // Goes through every row just as the fund run does, but the kind is fixed, since plans have a
    // single run kind.
    if (m_ncurindex + 1 < rowCount()) {
        ++m_ncurindex;
        ++m_ntotal;
        return sendPlan(kPlanRun, m_ncurindex);
    }
    finishRun(canceltable::planRunOutcome(o, m_ntotal, m_nsuc, m_nfail, m_errinfo), m_nsuc > 0, false);
}
