/*
 * Builds trade request texts from the session and passes them on as sealed frames. A request that
 * needs only its kind takes one of three paths: the first key-exchange step with an empty text,
 * the login with its own pieces, or a table row behind the standard prefix. All three end in hand,
 * which reports a refusal or seals and sends. The session accessors store what they fetch in
 * mutable members, so even the const methods change state.
 */
#include "Classes/Net/TradeLink/TradeSenders.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/TradeLink/TradePasswords.h"
#include "Classes/Net/TradeLink/TradeRequest.h"
#include "Classes/Net/TradeLink/TradeRequestTable.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "clib/XLog.h"

namespace {

// hand spares these two kinds its default-key warning. The login kind is not exempt, so a login
// sealed under the default key is logged.
constexpr int16_t kKeyExchangeKind = 183, kKeyAnswerKind = 184;

}  // namespace

// Empty callables are accepted: a missing getter leads to an empty part, and hand skips a missing
// send_ or refuse_.
TradeSenders::TradeSenders(Session session, Send send, Refuse refuse)
    : session_(std::move(session)), send_(std::move(send)), refuse_(std::move(refuse)) {}

// A list that was never set and a list with no entries both count as having no real accounts.
bool TradeSenders::hasRealAccounts(const ClientInfo& client) {
    return client.m_realzjzh && !client.m_realzjzh->empty();
}

namespace {

// The part a getter gives, else the sender's own empty one (made once, so a reference taken
// earlier in the same request stays valid).
template <typename T, typename Make>
T& fetch(const std::function<std::shared_ptr<T>()>& getter, std::shared_ptr<T>& held, std::shared_ptr<T>& empty,
         Make make) {
    // The member owns the object behind the returned reference, so the reference outlives this
    // call. A later fetch may replace that object, so the reference should not be kept beyond the
    // request.
    held = getter ? getter() : nullptr;
    if (!held) {
        if (!empty) empty = make();
        held = empty;
    }
    return *held;
}

}  // namespace

InputSave& TradeSenders::inputSave() const {
    return fetch(session_.input, input_, inputEmpty_, [] { return std::make_shared<InputSave>(); });
}

ClientInfo& TradeSenders::clientInfo() const {
    return fetch(session_.client, client_, clientEmpty_, [] { return std::make_shared<ClientInfo>(); });
}

TradePasswords& TradeSenders::passwords() const {
    return fetch(session_.passwords, passwords_, passwordsEmpty_, [this] {
        return std::make_shared<TradePasswords>(input_ ? input_ : std::make_shared<InputSave>(),
                                                std::make_shared<MultiLoginInfo>());
    });
}

DateSave* TradeSenders::dateStore() const {
    saveDate_ = session_.saveDate ? session_.saveDate() : nullptr;
    return saveDate_.get();
}

veskdyhzz& TradeSenders::dyhzz() const {
    return fetch(session_.dyhzz, dyhzz_, dyhzzEmpty_, [] { return std::make_shared<veskdyhzz>(); });
}

veskrzrq& TradeSenders::rzrq() const {
    return fetch(session_.rzrq, rzrq_, rzrqEmpty_, [] { return std::make_shared<veskrzrq>(); });
}

// The branch is a checked value, so an "&" in it refuses the request, while the MAC text goes in
// raw and unchecked.
void TradeSenders::prefix(TradeRequest& request) const {
    request.piece("FUNCTYPE=0&BranchID=%@&MAC=%@&",
                  {model::describe(inputSave().branchId), TradeRequest::Value::raw(mac())});
}

// With type8 set this piece already carries F125=8, which is why type8Head leaves out the
// shareholder piece that would write F125 again.
void TradeSenders::accountPiece(TradeRequest& request, bool type8) const {
    request.piece(type8 ? "F120=%@&F121=%@&F125=8&" : "F120=%@&F121=%@&",
                  {model::describe(inputSave().accout), clientInfo().GetRealZjzh()});
}

void TradeSenders::passwordPiece(TradeRequest& request) const {
    request.piece("F134=%@&", {passwords().GetJymmString()});
}

void TradeSenders::shareholderPiece(TradeRequest& request) const {
    const InputSave& in = inputSave();
    request.piece("F125=%i&F123=%@&", {int32_t{in.accoutType}, model::describe(in.gddm)});
}

// Neither orderHead nor type8Head includes this piece, so a sender that needs the funds password
// must add it itself.
void TradeSenders::fundsPasswordPiece(TradeRequest& request) const {
    if (clientInfo().m_bhkjymmzt) request.piece("F135=%@&", {passwords().GetZjmmString()});
}

// Pieces are appended in call order, which fixes the layout: FUNCTYPE, BranchID, MAC, F120, F121,
// F134, F125, F123.
void TradeSenders::orderHead(TradeRequest& request) const {
    prefix(request);
    accountPiece(request, false);
    passwordPiece(request);
    shareholderPiece(request);
}

void TradeSenders::type8Head(TradeRequest& request) const {
    prefix(request);
    accountPiece(request, true);
    passwordPiece(request);
}

void TradeSenders::standardPrefix(TradeRequest& request) const { orderHead(request); }

void TradeSenders::login(TradeRequest& request) const {
    InputSave& in = inputSave();
    const std::string account = model::describe(in.accout);
    request.piece("FUNCTYPE=0&BranchID=%@&MAC=%@&", {model::describe(in.branchId), TradeRequest::Value::raw(mac())})
        .piece("F120=%@&F123=%@&", {account, account})
        .piece("F134=%@&", {passwords().GetJymmString()})
        .piece("F125=%i&", {int32_t{in.accoutType}});
    // These two calls act on the session's login input, not on the request. They run after
    // BranchID is written, and also when a piece was already refused, since a refusal does not
    // stop this method.
    in.GenReloginBranchId();
    in.setNreloginaccoutType(in.accoutType);
    request.piece("F123=%@&", {account})
        .piece("FuncID=%i&F1206=20&F1292=%@&",
               {kLoginFunction, TradeRequest::Value::raw(session_.machineInfo ? session_.machineInfo() : "")});
    // An authtype of 0 or below leaves both fields out; an authtype of 2 adds "F1210=2&" and then
    // the authentication password as F1211.
    if (in.authtype >= 1) {
        request.piece("F1210=%i&", {in.authtype}).piece("F1211=%@&", {passwords().GetauthpassString()});
    }
}

// The single exit for finished requests: a refused one must never reach seal, so its reason goes
// to refuse_ and nothing is sent.
void TradeSenders::hand(const TradeRequest& request, int16_t kind, int16_t window, uint64_t session) const {
    if (request.refused()) {
        if (refuse_) refuse_(window, kind, request.refusal());
        return;
    }
    // Only the key exchange itself belongs under the default key: anything else sealed under it is
    // readable by whoever knows the shipped key, so it is recorded (not refused: the site decides).
    if (kind != kKeyExchangeKind && kind != kKeyAnswerKind && Des3HoldsDefaultKey())
        XLOG(XLOG_WARN, 0, "trade request kind %d sealed under the default key", static_cast<int>(kind));
    // seal takes the kind first, send_ the window first. Both are int16_t, so the compiler would
    // not notice a swap.
    if (send_) send_(request.seal(kind, window, session), window, kind);
}

void TradeSenders::sendTradeQueryData(int16_t kind, int16_t window, uint64_t session) {
    TradeRequest request;
    // The untouched request has an empty text, for which seal gives the head alone. This kind and
    // the login have no table row, so both must be handled before the lookup.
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
    // A kind without a row ends here quietly: no frame is sent and refuse_ is not called.
    if (!row) return;

    const ClientInfo& client = clientInfo();
    bool alternative = false;
    // Kind 3 asks for 908 when m_byzgnflag is set and 922 when it is not. Kind 6 asks for 502 only
    // if m_bggflag is set and the broker is 16, otherwise for 1114.
    switch (row->choice) {
        case trade_table::Choice::Fixed: break;
        case trade_table::Choice::BankList: alternative = !client.m_byzgnflag; break;
        case trade_table::Choice::Funds: alternative = client.m_bggflag && client.m_nQsbs == 16; break;
    }
    // Number and format switch together. Fixed rows have a null altFormat, which must never be
    // turned into a string_view.
    const int32_t funcId = alternative ? row->altFuncId : row->funcId;
    const char* format = alternative ? row->altFormat : row->format;

    // The total of 0 is a filler, since no unpaged row has a TotleLine marker.
    const std::vector<TradeRequest::Value> values = rowValues(row->args, funcId, 0);
    standardPrefix(request);
    request.piece(format, values);
    hand(request, kind, window, session);
}

// Gives one value per marker, in order; None adds nothing, so unused arg places do not shift the
// rest. The unpaged row of kind 2 yields 1122 and 65 at broker 111, which prints
// "FuncID=1122&F110=65&F361=1&", and 1122 and 0 at any other broker.
std::vector<TradeRequest::Value> TradeSenders::rowValues(std::span<const trade_table::Arg> args, int32_t funcId,
                                                        int32_t totleLine) const {
    const ClientInfo& client = clientInfo();
    const InputSave& in = inputSave();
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
                values.emplace_back(int32_t{client.m_nQsbs == 111 ? 8 : in.accoutType});
                break;
            case trade_table::Arg::TotleLine: values.emplace_back(totleLine); break;
        }
    }
    return values;
}

// The broker and collateral type come from the session at the time of the call, so the same kind
// may give another number after a new login.
int32_t TradeSenders::getRZRQCXTag(int32_t kind) const {
    return trade_table::marginFunction(kind, clientInfo().m_nQsbs, inputSave().nbdzqtype);
}

bool TradeSenders::checkRZRQLSTag(int32_t kind) { return trade_table::marginHasDates(kind); }
