// The paged list queries and their customer-number twin.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/TradeLink/TradePasswords.h"
#include "Classes/Net/TradeLink/TradeSenders.h"

namespace {

// Head of the margin queries other than 8150, which needs F166 as well. Its single placeholder
// takes the function number.
constexpr const char* kMarginHead = "FuncID=%i&F110=0&F1207=0&F110=0&";


}  // namespace

// Common opening of the paged queries: saved branch and account, the trade password string and the
// client's fund account. Callers add FuncID straight after it.
void TradeSenders::pagedPrefix(TradeRequest& request) const {
    const InputSave& in = inputSave();
    request.piece("FUNCTYPE=%i&MAC=%@&", {int32_t{0}, TradeRequest::Value::raw(mac())})
        .piece("BranchID=%@&", {model::describe(in.branchId)})
        .piece("F120=%@&", {model::describe(in.accout)})
        .piece("F134=%@&", {passwords().GetJymmString()})
        .piece("F125=%i&", {int32_t{in.accoutType}})
        .piece("F121=%@&", {clientInfo().GetRealZjzh()});
}

// Without a date store both fields are still sent, as 0, so the field list keeps its shape.
void TradeSenders::dates(TradeRequest& request) const {
    const int32_t start = dateStore() ? dateStore()->nStartDate : 0;
    const int32_t end = dateStore() ? dateStore()->nEndDate : 0;
    request.piece("F126=%d&", {start}).piece("F127=%d&", {end});
}

// The total is a separate argument because it can differ from the page's own: margin kind 8150
// sends 0 here.
void TradeSenders::paging(TradeRequest& request, const Page& page, int32_t total) const {
    request.piece("F1286=%@&", {page.position})
        .piece("F1287=%d&", {page.startIndex})
        .piece("F1288=%d&", {page.reqLines})
        .piece("F1289=%d&", {total});
}

// Tells the window that the list has no function, if a refuse callback is set. It sends nothing,
// so callers must return after it.
void TradeSenders::noFunction(int16_t kind, int16_t window) const {
    if (refuse_) refuse_(window, kind, "该查询没有可用的功能号");
}

// Looks the kind up in the margin table first and in the paged table second. A margin hit is built
// and handed over inside the first block; otherwise the paged row supplies function, format,
// arguments and tail, with broker exceptions applied on top.
void TradeSenders::sendTradeQueryData(int16_t kind, int16_t pageIndex, int16_t window, uint64_t session,
                                      int32_t startIndex, int32_t reqLines, int32_t totleLine,
                                      const std::string& positionstr) {
    const ClientInfo& client = clientInfo();
    const InputSave& in = inputSave();
    const Page page{startIndex, reqLines, totleLine, positionstr};
    TradeRequest request;

    // A result of 0 means the kind is no margin query, and control falls through to the paged
    // table.
    if (int32_t margin = trade_table::marginFunction(kind, client.m_nQsbs, in.nbdzqtype)) {
        // Kind 8148 is sent at broker 50 only; elsewhere it ends silently.
        if (kind == 8148 && client.m_nQsbs != 50) return;
        // Replaces the table's number for this one broker and these two saved types.
        if (kind == 8122 && client.m_nQsbs == 16 && (in.nbdzqtype == 69 || in.nbdzqtype == 70)) margin = 600;
        pagedPrefix(request);
        if (kind == 8150) {
            // The line total travels in F166 and F1289 is 0: a totleLine of 20 gives F166=20 and
            // F1289=0.
            request.piece("FuncID=%i&F110=0&F1207=0&F110=0&F166=%i&", {margin, totleLine});
            paging(request, page, 0);
        } else {
            request.piece(kMarginHead, {margin});
            if (kind == 8122) request.piece("F130=%i&", {in.nbdzqtype});
            if (kind == 8148) request.piece("F130=%i&", {int32_t{75}});
            if (trade_table::marginHasDates(kind)) dates(request);
            paging(request, page, totleLine);
        }
        hand(request, pageIndex, window, session);
        return;
    }

    const trade_table::PagedKind* row = trade_table::findPaged(kind);
    if (!row) return;
    // Defaults from the row; the switch below may replace them before anything is written.
    int32_t funcId = row->funcId;
    const char* format = row->format;
    switch (row->special) {
        case trade_table::Special::Broker111Func530:
            if (client.m_nQsbs == 111) funcId = 530;
            break;
        case trade_table::Special::Broker111Or114Func:
            if (client.m_nQsbs == 111) funcId = 530;
            if (client.m_nQsbs == 114) funcId = 2108;
            break;
        case trade_table::Special::BankTransfers:
            // Broker 64 keeps the row's function number and changes only the format. Brokers 111
            // and 114 use 902, all others 512.
            if (client.m_nQsbs == 64) {
                // Without a real fund account broker 64 has no function for this list; a text
                // without one would still go out, so nothing is sent.
                if (!hasRealAccounts(client)) return noFunction(pageIndex, window);
                format = "FuncID=%i&";
            } else {
                funcId = (client.m_nQsbs == 111 || client.m_nQsbs == 114) ? 902 : 512;
            }
            break;
        case trade_table::Special::HongKongFunds:
            // Without the flag the row's number stands. With it, a real account is required except
            // at broker 16, and the function becomes 516.
            if (client.m_bggflag) {
                if (!hasRealAccounts(client) && client.m_nQsbs != 16) return noFunction(pageIndex, window);
                funcId = 516;
            }
            break;
        default: break;
    }

    // Decides two things that belong together: the prefix, and whether hand() gets the kind itself
    // or pageIndex.
    const bool ownKind = row->special == trade_table::Special::StandardPrefix;
    if (ownKind) {
        standardPrefix(request);
    } else {
        pagedPrefix(request);
    }
    request.piece(format, rowValues(row->args, funcId, totleLine));
    if (row->special == trade_table::Special::BankTransfers && client.m_nQsbs != 64) {
        request.piece("F1101=%@&", {model::describe(in.yhdm)});
    }
    if (row->special == trade_table::Special::Broker50F113 && client.m_nQsbs == 50) {
        request.piece("F113=%i&", {int32_t{1}});
    }
    if (row->channel) request.piece("F110=%@&", {model::describe(in.wtfs)});
    // The two tails with dates differ only in field order, which the row chooses.
    switch (row->tail) {
        case trade_table::Tail::None: break;
        case trade_table::Tail::Paging: paging(request, page, totleLine); break;
        case trade_table::Tail::DatesPaging:
            dates(request);
            paging(request, page, totleLine);
            break;
        case trade_table::Tail::PagingDates:
            paging(request, page, totleLine);
            dates(request);
            break;
    }
    hand(request, ownKind ? kind : pageIndex, window, session);
}

// Customer-number variant, for kinds 8150 and 8173 only. It bypasses both tables and writes its
// paging fields by hand.
void TradeSenders::sendTradeQueryData(int16_t kind, int16_t pageIndex, int16_t window, uint64_t session,
                                      int32_t startIndex, int32_t reqLines, int32_t totleLine,
                                      const std::string& positionstr, const std::string& khh) {
    const ClientInfo& client = clientInfo();
    TradeRequest request;
    if (kind == 8150) {
        // For 8150, totleLine selects the query: 0 sends function 3242 with khh and needs it
        // non-empty, anything else sends 3244 with F298 empty.
        if (totleLine == 0 && khh.empty()) return;
        pagedPrefix(request);
        if (totleLine == 0) {
            request.piece("FuncID=%i&F110=0&F1207=0&F298=%@&", {int32_t{3242}, khh});
        } else {
            request.piece("FuncID=%i&F110=0&F1207=0&F298=%@&", {int32_t{3244}, ""});
        }
        request.piece("F1286=%@&", {positionstr});
    } else if (kind == 8173) {
        pagedPrefix(request);
        // Also sends a second account and its own password, F299 and F158. totleLine goes to F166,
        // not F1289.
        request
            .piece("FuncID=%i&F110=0&F1207=0&F298=%@&F299=%@&F158=%@&",
                   {int32_t{client.m_nQsbs == 111 ? 3202 : 3240}, khh, model::describe(client.m_strdffzdm),
                    passwords().GetDfjymmString()})
            .piece("F1286=%@&F166=%i&F130=74&", {positionstr, totleLine});
    } else {
        return;
    }
    // Shared by both kinds; F1289 is fixed at 0 whatever totleLine was.
    request.piece("F1287=%i&", {startIndex}).piece("F1288=%i&", {reqLines}).piece("F1289=%i&", {int32_t{0}});
    hand(request, pageIndex, window, session);
}
