/*
 * Builds the trade request text for the kinds that need no further values and holds the steps the
 * other senders share. A kind is looked up in the request table, its markers are filled from the
 * session, and the text goes behind the standard prefix. The login and the first key-exchange step
 * bypass the table. Finished requests leave through hand(), which either seals and sends them or
 * reports the refusal.
 */
#include "Classes/Net/TradeSenders.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/TradePasswords.h"
#include "Classes/Net/TradeRequest.h"
#include "Classes/Net/TradeRequestTable.h"

namespace {

constexpr int16_t kKeyExchangeKind = 183;
constexpr int16_t kLoginKind = 1;
constexpr int32_t kLoginFunction = 100;

}  // namespace

TradeSenders::TradeSenders(Session session, Send send, Refuse refuse)
    : session_(std::move(session)), send_(std::move(send)), refuse_(std::move(refuse)) {}

// The session's input, client, passwords and macText must be set before a request is built, since
// they are used here without a check. The trailing "&" lets the caller's piece follow directly.
void TradeSenders::standardPrefix(TradeRequest& request) const {
    const InputSave& in = *session_.input;
    request.piece("FUNCTYPE=0&BranchID=%@&MAC=%@&", {model::describe(in.branchId), TradeRequest::Value::raw(session_.macText())})
        .piece("F120=%@&F121=%@&", {model::describe(in.accout), session_.client->GetRealZjzh()})
        .piece("F134=%@&", {session_.passwords->GetJymmString()})
        .piece("F125=%i&F123=%@&", {int32_t{in.accoutType}, model::describe(in.gddm)});
}

// Writes its own opening instead of standardPrefix. Although const, it changes the shared
// InputSave, because constness does not reach through the session's pointer.
void TradeSenders::login(TradeRequest& request) const {
    InputSave& in = *session_.input;
    const std::string account = model::describe(in.accout);
    request.piece("FUNCTYPE=0&BranchID=%@&MAC=%@&", {model::describe(in.branchId), TradeRequest::Value::raw(session_.macText())})
        .piece("F120=%@&F123=%@&", {account, account})
        .piece("F134=%@&", {session_.passwords->GetJymmString()})
        .piece("F125=%i&", {int32_t{in.accoutType}});
    // The relogin values are stored while the text is built, so they are set before any answer
    // arrives and even if the request is then refused. genReloginData reads them later.
    in.GenReloginBranchId();
    in.setNreloginaccoutType(in.accoutType);
    request.piece("F123=%@&", {account})
        .piece("FuncID=%i&F1206=20&F1292=%@&",
               {kLoginFunction, TradeRequest::Value::raw(session_.machineInfo ? session_.machineInfo() : "")});
    if (in.authtype >= 1) {
        request.piece("F1210=%i&", {in.authtype}).piece("F1211=%@&", {session_.passwords->GetauthpassString()});
    }
}

// A sender gets no result back: success goes to `send_`, refusal to `refuse_`, and either callable
// may be empty, in which case that outcome is dropped.
void TradeSenders::hand(const TradeRequest& request, int16_t kind, int16_t window, uint64_t session) const {
    if (request.refused()) {
        if (refuse_) refuse_(window, kind, request.refusal());
        return;
    }
    if (send_) send_(request.seal(kind, window, session, session_.client.get()), window, kind);
}

void TradeSenders::sendTradeQueryData(int16_t kind, int16_t window, uint64_t session) {
    TradeRequest request;
    // This step comes before a login, so no prefix is written and no table row is looked up.
    if (kind == kKeyExchangeKind) {
        hand(request, kind, window, session);
        return;
    }
    if (kind == kLoginKind) {
        login(request);
        hand(request, kind, window, session);
        return;
    }
    const trade_table::UnpagedKind* row = trade_table::findUnpaged(kind);
    if (!row) return;

    const ClientInfo& client = *session_.client;
    bool alternative = false;
    switch (row->choice) {
        case trade_table::Choice::Fixed: break;
        case trade_table::Choice::BankList: alternative = !client.m_byzgnflag; break;
        // Both conditions are needed: broker 16 without m_bggflag keeps the first function and
        // format.
        case trade_table::Choice::Funds: alternative = client.m_bggflag && client.m_nQsbs == 16; break;
    }
    // Number and format have to switch together, because the row's single `args` list serves
    // whichever format is chosen.
    const int32_t funcId = alternative ? row->altFuncId : row->funcId;
    const char* format = alternative ? row->altFormat : row->format;

    // The values are gathered first, but the text order comes from the piece calls below. The 0 is
    // the total line count, which an unpaged query does not have.
    const std::vector<TradeRequest::Value> values = rowValues(row->args, funcId, 0);
    standardPrefix(request);
    request.piece(format, values);
    hand(request, kind, window, session);
}

// Values come out in the order of `args`, which must match the markers of the format. None adds
// nothing, so {FuncId, Gddm, None} yields two values: the function number, then the shareholder
// code.
std::vector<TradeRequest::Value> TradeSenders::rowValues(std::span<const trade_table::Arg> args, int32_t funcId,
                                                        int32_t totleLine) const {
    const ClientInfo& client = *session_.client;
    const InputSave& in = *session_.input;
    std::vector<TradeRequest::Value> values;
    for (trade_table::Arg arg : args) {
        switch (arg) {
            case trade_table::Arg::None: break;
            case trade_table::Arg::FuncId: values.emplace_back(funcId); break;
            case trade_table::Arg::Broker111F110: values.emplace_back(int32_t{client.m_nQsbs == 111 ? 65 : 0}); break;
            case trade_table::Arg::Wtfs: values.emplace_back(model::describe(in.wtfs)); break;
            case trade_table::Arg::Gddm: values.emplace_back(model::describe(in.gddm)); break;
            case trade_table::Arg::Mobile: values.emplace_back(model::describe(in.mobilephone)); break;
            case trade_table::Arg::Nbz: values.emplace_back(in.nbz); break;
            case trade_table::Arg::Broker16F132: values.emplace_back(int32_t{client.m_nQsbs == 16 ? 3 : 0}); break;
            case trade_table::Arg::Broker111Type8:
                // Broker 111 gets 8 whatever account type was used to log in; other brokers get
                // the login's own type.
                values.emplace_back(int32_t{client.m_nQsbs == 111 ? 8 : in.accoutType});
                break;
            case trade_table::Arg::TotleLine: values.emplace_back(totleLine); break;
        }
    }
    return values;
}

int32_t TradeSenders::getRZRQCXTag(int32_t kind) const {
    return trade_table::marginFunction(kind, session_.client->m_nQsbs, session_.input->nbdzqtype);
}

bool TradeSenders::checkRZRQLSTag(int32_t kind) { return trade_table::marginHasDates(kind); }
