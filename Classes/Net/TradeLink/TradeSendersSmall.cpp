// The relogin text, the key-exchange and SMS steps, the small queries by customer, fund, code and
// date, and the password changes.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/TradeLink/TradePasswords.h"
#include "Classes/Net/TradeLink/TradeSenders.h"

namespace {

constexpr int32_t kPasswordFunction = 106;
constexpr int32_t kSecondPasswordFunction = 2122;

}  // namespace

// Pieces are collected first and refusal is asked about once, after the last piece and before
// anything is appended to `out`. Unlike the senders that go through hand(), this method never
// calls `refuse_`, so the caller learns of a refusal only from the false result.
bool TradeSenders::genReloginData(std::vector<uint8_t>& out, int16_t loginWindow) const {
    const InputSave& in = inputSave();
    const ClientInfo& client = clientInfo();
    const std::string account = model::describe(in.accout);
    TradeRequest request;
    // Broker 104 relogs with the branch and account type of the current input. The other brokers
    // use the separate relogin fields; login() calls GenReloginBranchId and setNreloginaccoutType
    // while it builds the login text, so a login has to come before a relogin here.
    if (client.m_nQsbs == 104) {
        request.piece("FUNCTYPE=0&BranchID=%@&MAC=%@&", {model::describe(in.branchId), TradeRequest::Value::raw(mac())})
            .piece("F120=%@&F121=%@&", {account, client.GetRealZjzh()})
            .piece("F134=%@&", {passwords().GetJymmString()})
            .piece("F125=%i&", {int32_t{in.accoutType}});
    } else {
        request
            .piece("FUNCTYPE=0&BranchID=%@&F120=%@&F121=%@&&F123=%@&MAC=%@&",
                   {model::describe(in.reloginbranchid), account, client.GetRealZjzh(), model::describe(in.gddm),
                    TradeRequest::Value::raw(mac())})
            .piece("F134=%@&", {passwords().GetJymmString()})
            .piece("F125=%i&", {int32_t{in.nreloginaccoutType}});
    }
    // The machine text is optional: calling an empty std::function would throw, so a session
    // without the callable sends F1292 with no text.
    request.piece("F123=%@&", {account})
        .piece("FuncID=%i&F1206=20&F1292=%@&",
               {kLoginFunction, TradeRequest::Value::raw(session_.machineInfo ? session_.machineInfo() : "")});
    // Both fields appear together or not at all. An authtype of 2 adds "F1210=2&" and the F1211
    // text; 0 adds nothing.
    if (in.authtype > 0) {
        request.piece("F1210=%i&", {in.authtype}).piece("F1211=%@&", {passwords().GetauthpassString()});
    }
    // The session text in F1248 and the fixed F1214 mark the difference from login(), which writes
    // neither field.
    request.piece("F1248=%@&F1214=1&", {passwords().GetReloginSessionString()});
    if (request.refused()) return false;
    // The frame goes behind whatever `out` already holds, so a caller can put other bytes in front
    // of it.
    const std::vector<uint8_t> frame = request.seal(kLoginKind, loginWindow, 0);
    out.insert(out.end(), frame.begin(), frame.end());
    return true;
}

// `yzm` carries a different thing for each kind: the key text for 184, the typed SMS code for 166.
// Kind 184 gets no prefix, so its text is the skey piece alone and needs no login values.
void TradeSenders::sendTradeWTDataYzm(int16_t kind, int16_t window, uint64_t session, const std::string& yzm) {
    TradeRequest request;
    if (kind == 184) {
        // The key text of the exchange is the system's own and may hold "=".
        request.piece("skey=%@&", {TradeRequest::Value::raw(yzm)});
    } else if (kind == 166) {
        standardPrefix(request);
        // The typed code goes in as a checked value here, not raw as in the key exchange, so a
        // stray "&" or "=" refuses the request instead of adding a field. F120 takes m_zjzh from
        // the client, while the prefix fills its own F120 from the input's account.
        request.piece("FuncID=%i&F1210=128&F1227=%@&F1245=%@&F120=%@",
                      {int32_t{150}, model::describe(inputSave().mobilephone), yzm,
                       model::describe(clientInfo().m_zjzh)});
    } else {
        return;
    }
    hand(request, kind, window, session);
}

// Both kinds ask function 1122 and put the customer number in F298. Kind 137 adds F299 from the
// client and `khmm` in F158; for kind 124 `khmm` is ignored.
void TradeSenders::sendTradeQueryDataKhh(int16_t kind, int16_t window, uint64_t session, const std::string& khh,
                                         const std::string& khmm) {
    TradeRequest request;
    if (kind == 124) {
        standardPrefix(request);
        request.piece("FuncID=%i&F110=0&F113=1&F298=%@&F361=1&", {int32_t{1122}, khh});
    } else if (kind == 137) {
        standardPrefix(request);
        request.piece("FuncID=%i&F110=0&F113=1&F299=%@&F298=%@&F158=%@&F361=1&",
                      {int32_t{1122}, model::describe(clientInfo().m_strdffzdm), khh, khmm});
    } else {
        return;
    }
    hand(request, kind, window, session);
}

// The table row picks the shape of the text. With subType 0 both codes are sent, the company code
// in F426 before the fund code in F402. With any other subType, say 3, the text holds "F113=3&"
// and the fund code in F1284, and `jjgsdm` is not used.
void TradeSenders::sendTradeQueryDataJjdm(int16_t kind, int16_t window, uint64_t session, const std::string& jjdm,
                                          const std::string& jjgsdm) {
    const trade_table::SmallKind* row = trade_table::findFundQuery(kind);
    if (!row) return;
    TradeRequest request;
    standardPrefix(request);
    if (row->subType == 0) {
        request.piece("FuncID=%i&F426=%@&F402=%@", {row->funcId, jjgsdm, jjdm});
    } else {
        request.piece("FuncID=%i&F113=%i&F1284=%@", {row->funcId, row->subType, jjdm});
    }
    hand(request, kind, window, session);
}

// The row supplies nothing but the function number, so a further kind of this shape needs only a
// row that findCodeQuery returns.
void TradeSenders::sendTradeQueryDataZqdm(int16_t kind, int16_t window, uint64_t session, const std::string& zqdm) {
    const trade_table::SmallKind* row = trade_table::findCodeQuery(kind);
    if (!row) return;
    TradeRequest request;
    standardPrefix(request);
    request.piece("FuncID=%i&F140=%@", {row->funcId, zqdm});
    hand(request, kind, window, session);
}

// `lx` changes its field with the kind. With lx 1, kind 204 sends "F113=2&", the date in F126 and
// "F234=1&", while kind 205 sends "F113=1&" and ignores the date.
void TradeSenders::sendTradeQueryDataDate(int16_t kind, int16_t window, uint64_t session, const std::string& date,
                                          int32_t lx) {
    TradeRequest request;
    if (kind == 204) {
        standardPrefix(request);
        request.piece("FuncID=%i&F113=2&F126=%@&F234=%i&", {int32_t{122}, date, lx});
    } else if (kind == 205) {
        standardPrefix(request);
        request.piece("FuncID=%i&F113=%i&", {int32_t{170}, lx});
    } else {
        return;
    }
    hand(request, kind, window, session);
}

// Shorter than standardPrefix on purpose of the fields: F134 is left out because passwordChange
// writes the typed old password there, and the standard prefix would already have filled it with
// the session's password.
void TradeSenders::passwordPrefix(TradeRequest& request) const {
    const InputSave& in = inputSave();
    request.piece("FUNCTYPE=0&BranchID=%@&MAC=%@&", {model::describe(in.branchId), TradeRequest::Value::raw(mac())})
        .piece("F120=%@&", {model::describe(in.accout)});
}

// The changes differ only in their function piece and the typed passwords they carry.
void TradeSenders::passwordChange(int16_t kind, int16_t window, uint64_t session, const char* functionPiece,
                                  std::initializer_list<std::pair<const char*, const std::string*>> fields) {
    TradeRequest request;
    passwordPrefix(request);
    // `functionPiece` must hold exactly one "%i" marker, which takes the function number 106.
    request.piece(functionPiece, {kPasswordFunction});
    // The list holds pointers to the callers' strings, not copies. They stay valid because the
    // request is built and handed over before the sender returns. Pieces follow in list order,
    // each format taking one value.
    for (const auto& [format, value] : fields) request.piece(format, {*value});
    hand(request, kind, window, session);
}

void TradeSenders::sendTradePasswordData(int16_t kind, int16_t window, uint64_t session,
                                         const std::string& oldPassword, const std::string& newPassword) {
    passwordChange(kind, window, session, "FuncID=%i&F110=0&", {{"F134=%@&", &oldPassword}, {"F136=%@&", &newPassword}});
}

// The added "F113=1&" is all that sets this text apart from that of sendTradePasswordData, as both
// carry the same function number and fields.
void TradeSenders::sendTradePasswordData2(int16_t kind, int16_t window, uint64_t session,
                                          const std::string& oldPassword, const std::string& newPassword) {
    passwordChange(kind, window, session, "FuncID=%i&F110=0&F113=1&",
                   {{"F134=%@&", &oldPassword}, {"F136=%@&", &newPassword}});
}

// Two old and new pairs travel in one request: F134 with F136 for the first password, F135 with
// F137 for the second. If one of the four is refused, neither change is sent.
void TradeSenders::sendTradePasswordData3(int16_t kind, int16_t window, uint64_t session,
                                          const std::string& oldPassword, const std::string& newPassword,
                                          const std::string& oldJymm, const std::string& newJymm) {
    passwordChange(kind, window, session, "FuncID=%i&F110=0&",
                   {{"F134=%@&", &oldPassword}, {"F136=%@&", &newPassword}, {"F135=%@&", &oldJymm},
                    {"F137=%@&", &newJymm}});
}

// Carries no password, only the switch in F1227: true sends 1 and false sends 2, so 0 is never
// sent.
void TradeSenders::sendTradePasswordData4(int16_t kind, int16_t window, uint64_t session, bool status) {
    TradeRequest request;
    passwordPrefix(request);
    request.piece("FuncID=%i&F110=0&", {kSecondPasswordFunction}).piece("F1227=%i&", {int32_t{status ? 1 : 2}});
    hand(request, kind, window, session);
}

// The fields do not follow the parameter order: `lx` goes to F234, `ans` to F149 and `czbz` to
// F113.
void TradeSenders::sendTradeWTDataAns(int16_t kind, int16_t window, uint64_t session, int32_t lx,
                                      const std::string& ans, int32_t czbz) {
    if (kind != 139) return;
    TradeRequest request;
    standardPrefix(request);
    request.piece("FuncID=%i&F234=%i&F149=%@&F113=%i&", {int32_t{136}, lx, ans, czbz});
    hand(request, kind, window, session);
}

void TradeSenders::sendTradeWTDataRisk(int16_t kind, int16_t window, uint64_t session, int32_t riskflag,
                                       const std::string& message) {
    if (kind != 159) return;
    TradeRequest request;
    standardPrefix(request);
    request.piece("FuncID=%i&", {int32_t{170}})
        .piece("F123=%@&", {model::describe(inputSave().gddm)})
        .piece("F113=%i&F1284=%@&", {riskflag, message});
    hand(request, kind, window, session);
}

// Kinds 104 and 107 produce the same text; only the kind sealed into the frame and passed to the
// link tells them apart.
void TradeSenders::sendTradeQueryDataToken(int16_t kind, int16_t window, uint64_t session, int16_t czflag,
                                           int16_t safaMode, const std::string& rzInfo, const std::string& rzNewInfo) {
    if (kind != 104 && kind != 107) return;
    TradeRequest request;
    standardPrefix(request);
    request.piece("F123=%@&", {model::describe(inputSave().gddm)})
        .piece("FuncID=%i&", {int32_t{150}})
        .piece("F110=WSWT&")
        .piece("F113=%d&", {int32_t{czflag}})
        .piece("F1210=%d&", {int32_t{safaMode}})
        .piece("F1211=%@&", {rzInfo})
        .piece("F1208=%@&", {rzNewInfo});
    hand(request, kind, window, session);
}
