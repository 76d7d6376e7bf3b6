// Stock orders, their cancels and modifies, and the futures orders.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/TradeLink/TradePasswords.h"
#include "Classes/Net/TradeLink/TradeRequestTable.h"
#include "Classes/Net/TradeLink/TradeSenders.h"

namespace {

// Checked before the southbound and plain branches below, so a credit client gets the F213='X'
// fields whichever kind of that group was asked for.
bool creditAccount(const ClientInfo& client) { return client.m_bxyjyflag; }

}  // namespace

// Builds one request by adding fields to it in order, then passes it to hand(). The kind picks the
// head, the function number and which arguments are used at all: gpPrice matters only to kinds 8
// and 55, gpNum only to those two and 117. The same argument can land in different fields, so
// check the case before reusing a value.
void TradeSenders::sendTradeWTData(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                                   const std::string& gpPrice, int32_t gpNum, int32_t bsFlag) {
    const ClientInfo& client = clientInfo();
    const int32_t broker = client.m_nQsbs;
    // Reads the saved input only when called, so kinds that send no F123, such as 4, 62 and 98,
    // never touch it.
    auto gddm = [this] { return model::describe(inputSave().gddm); };
    TradeRequest request;
    switch (kind) {
        case 4:
        case 62:
            orderHead(request);
            // Broker 64 with real accounts sends F130 and function 500. The same broker without
            // them, and every other broker, sends function 102 and no F130.
            if (broker == 64 && hasRealAccounts(client)) {
                request.piece("F130=%i&", {bsFlag}).piece("FuncID=%i&", {int32_t{500}});
            } else {
                request.piece("FuncID=%i&", {int32_t{102}});
            }
            request.piece("F140=%@&F110=0&", {gpCode});
            break;
        case 51:
        case 125:
        case 200:
        case 201:
        case 206:
        case 8171: {
            // The order of these tests decides the function number. Kind 200 at broker 114 gives
            // 1452, because southbound is tested first; kind 51 at broker 114 gives 1124, and at
            // other brokers it stays 500. Kind 206 is 1124 at every broker.
            const bool southbound = kind == 200 || kind == 201;
            int32_t funcId = 500;
            if (southbound) {
                funcId = 1452;
            } else if (kind == 206 || broker == 114) {
                funcId = 1124;
            }
            orderHead(request);
            request.piece("FuncID=%i&", {funcId})
                .piece("F140=%@&", {gpCode})
                .piece("F130=%i&", {bsFlag})
                .piece("F123=%@&", {gddm()});
            // This chain picks only the closing fields; funcId is already written. A credit client
            // on kind 200 therefore still sends 1452, but with the F213='X' tail and no F1217.
            if (creditAccount(client)) {
                request.literal("F110=0&F213='X'&F113=0");
            } else if (southbound && bsFlag != 0) {
                // With a nonzero bsFlag the two southbound kinds differ in F234: 201 sends 1 and
                // 200 sends 0.
                request.piece("F110=0&F1217=13456&F113=1&F234=%i&", {int32_t{kind == 201 ? 1 : 0}});
            } else if (southbound) {
                // With bsFlag 0 both southbound kinds send the same tail: F234 is fixed at 0 and
                // F1217 comes from the shared table constant.
                request.piece("F110=0&F1217=%@&F113=1&F234=0&", {trade_table::kHostBaseTag});
            } else if (kind == 51 || kind == 206) {
                request.literal("F110=0&F213='G'&F113=0&F1299=2&F1223=1");
            } else {
                request.piece("F123=%@&", {gddm()});
            }
            break;
        }
        case 142:
            orderHead(request);
            request.piece("FuncID=%i&", {int32_t{1136}})
                .piece("F140=%@&", {gpCode})
                .piece("F130=%i&", {bsFlag})
                .piece("F123=%@&", {gddm()});
            break;
        // Takes only the stock code; bsFlag, price and quantity are ignored for this kind.
        case 98:
            orderHead(request);
            request.piece("FuncID=%i&", {int32_t{1124}}).piece("F140=%@&F959=1&", {gpCode});
            break;
        // F166 carries gpNum here, while the order methods below fill the same field from wtfs.
        case 117:
            orderHead(request);
            request.piece("FuncID=%i&", {int32_t{500}})
                .piece("F123=%@&", {gddm()})
                .piece("F140=%@&F130=%i&F166=%i&", {gpCode, bsFlag, gpNum});
            break;
        case 8:
        case 55:
            // These kinds use their own head, and bsFlag travels in F146, the field that
            // shortCancel() fills with the wtbh text. A caller of this overload must pass the
            // number meant for F146 as bsFlag.
            type8Head(request);
            request.piece("FuncID=%i&", {int32_t{200}})
                .piece("F140=%@&", {gpCode})
                .piece("F146=%i&F145=%@&", {bsFlag, gpPrice})
                .piece("F144=%i&", {gpNum});
            fundsPasswordPiece(request);
            break;
        // Leaves before hand(), so an unlisted kind sends nothing and the caller gets no signal.
        default: return;
    }
    hand(request, kind, window, session);
}

// Steps 1 to 5 of an order of kinds 9, 199 and 202.
void TradeSenders::orderBody(TradeRequest& request, int16_t kind, const std::string& gpCode,
                             const std::string& gpPrice, int32_t gpNum, int32_t bsFlag, bool zqflag,
                             int32_t wtfs) const {
    // Only fills the request and never sends it, so callers can add their own fields before
    // calling hand(). It writes head, function, order fields and funds password in that order.
    orderHead(request);
    // Kind and function number are separate scales that happen to overlap: kind 9 sends function
    // 202, while kind 202 sends function 1450, as does 199.
    request.piece("FuncID=%i&", {int32_t{kind == 9 ? 202 : 1450}})
        .piece("F123=%@&", {model::describe(inputSave().gddm)})
        .piece("F130=%i&", {bsFlag})
        .piece("F140=%@&", {gpCode})
        .piece("F144=%i&", {gpNum})
        .piece("F145=%@&", {gpPrice});
    // Broker 64 gets F166 alone. The other brokers also get F110=0, and F133 unless the kind is
    // 199.
    if (clientInfo().m_nQsbs == 64) {
        request.piece("F166=%i&", {wtfs});
    } else {
        // F133 codes zqflag as 2 or 0, not 1 or 0.
        if (kind != 199) request.piece("F133=%i&", {int32_t{zqflag ? 2 : 0}});
        request.piece("F166=%i&", {wtfs}).literal("F110=0&");
    }
    fundsPasswordPiece(request);
}

// Entry point for orders that carry a wtfs value. Kinds 9, 199 and 202 share orderBody(), and the
// latter two append extra fields after the funds password. Kind 108 has a field list of its own.
void TradeSenders::sendTradeWTDataWtfs(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                                       const std::string& gpPrice, int32_t gpNum, int32_t bsFlag, bool zqflag,
                                       int32_t wtfs) {
    TradeRequest request;
    switch (kind) {
        // Complete as orderBody() leaves it; nothing is appended for this kind.
        case 9: orderBody(request, kind, gpCode, gpPrice, gpNum, bsFlag, zqflag, wtfs); break;
        case 199:
        case 202: {
            orderBody(request, kind, gpCode, gpPrice, gpNum, bsFlag, zqflag, wtfs);
            // The only field in this tail that tells kind 202 from 199, and it goes out in F234
            // whatever wtfs is.
            const int32_t oddLot = kind == 202 ? 1 : 0;
            // F516 is sent only when wtfs is 2, and here zqflag is coded 1 or 0. Kind 202 with
            // zqflag true and wtfs 2, at a broker other than 64, sends F133=2, F166=2 and F110=0
            // from the body, then F516=1, F113=1 and F234=1.
            if (wtfs == 2) {
                request.piece("F516=%i&F113=1&F234=%i&", {int32_t{zqflag ? 1 : 0}, oddLot});
            } else {
                request.piece("F113=1&F234=%i&", {oddLot});
            }
            break;
        }
        // Uses F603, F601 and F604 for what the other orders send in F130, F140 and F144. Price,
        // zqflag and wtfs are not sent.
        case 108:
            orderHead(request);
            request.piece("FuncID=%i&", {int32_t{3000}})
                .piece("F123=%@&", {model::describe(inputSave().gddm)})
                .piece("F603=%i&", {bsFlag})
                .piece("F601=%@&", {gpCode})
                .piece("F604=%i&", {gpNum})
                .literal("F110=WSWT&");
            break;
        default: return;
    }
    hand(request, kind, window, session);
}

// The kind 9 order of sendTradeWTDataWtfs() with an optional tail. When riskflag is false, message
// is dropped and the request has the same fields as that order.
void TradeSenders::sendTradeWTDataRiskflag(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                                           const std::string& gpPrice, int32_t gpNum, int32_t bsFlag, bool zqflag,
                                           int32_t wtfs, bool riskflag, const std::string& message) {
    if (kind != 9) return;
    TradeRequest request;
    orderBody(request, kind, gpCode, gpPrice, gpNum, bsFlag, zqflag, wtfs);
    // F516 holds the message text here, unlike the 1 or 0 that kinds 199 and 202 put in it.
    if (riskflag) request.piece("F1223=7&F516=%@&", {message});
    hand(request, kind, window, session);
}

// Kind 9 order whose quantity is already text, so F144 goes in through a text placeholder with no
// number conversion. Unlike orderBody() it has no broker test: F133 and F110=0 are sent to every
// broker, and no funds password is added. A change to one of the two order bodies does not reach
// the other.
void TradeSenders::textQuantityOrder(TradeRequest& request, const std::string& gpCode, const std::string& gpPrice,
                                     const std::string& gpNum, int32_t bsFlag, bool zqflag, int32_t wtfs) const {
    orderHead(request);
    request.piece("FuncID=%i&", {int32_t{202}})
        .piece("F123=%@&", {model::describe(inputSave().gddm)})
        .piece("F130=%i&", {bsFlag})
        .piece("F140=%@&F145=%@&", {gpCode, gpPrice})
        .piece("F133=%i&", {int32_t{zqflag ? 2 : 0}})
        .piece("F144=%@&", {gpNum})
        .piece("F166=%i&", {wtfs})
        .literal("F110=0&");
}

// Sends the text quantity order unchanged; the last parameter is accepted but has no effect on the
// request.
void TradeSenders::sendTradeWTDataXsflag(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                                         const std::string& gpPrice, const std::string& gpNum, int32_t bsFlag,
                                         bool zqflag, int32_t wtfs, int32_t /*xsflag*/) {
    if (kind != 9) return;
    TradeRequest request;
    textQuantityOrder(request, gpCode, gpPrice, gpNum, bsFlag, zqflag, wtfs);
    hand(request, kind, window, session);
}

// Same order as sendTradeWTDataXsflag() unless spechyflag is set. Only then do wtbh and wtrq go
// out, in F146 and F142; otherwise both are ignored.
void TradeSenders::sendTradeWTData2(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                                    const std::string& gpPrice, const std::string& gpNum, int32_t bsFlag, bool zqflag,
                                    int32_t wtfs, int32_t /*xsflag*/, bool spechyflag, const std::string& wtbh,
                                    const std::string& wtrq) {
    if (kind != 9) return;
    TradeRequest request;
    textQuantityOrder(request, gpCode, gpPrice, gpNum, bsFlag, zqflag, wtfs);
    if (spechyflag) request.piece("F146=%@&F142=%@&", {wtbh, wtrq});
    hand(request, kind, window, session);
}

// Asks function 110 for kinds 5, 126 and 8169, and ignores other kinds. The price goes in F949
// rather than the F145 used by orders.
void TradeSenders::sendTradeWTDataKyzj(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                                       const std::string& gpPrice, int32_t gpNum, int32_t bsFlag, double kyzj) {
    if (kind != 5 && kind != 126 && kind != 8169) return;
    TradeRequest request;
    orderHead(request);
    request.piece("FuncID=%i&", {int32_t{110}})
        .piece("F140=%@&", {gpCode})
        .piece("F130=%i&", {bsFlag})
        .piece("F123=%@&", {model::describe(inputSave().gddm)})
        .piece("F949=%@&", {gpPrice})
        .piece("F301=%.3f&", {kyzj});
    // Kind 8169 drops gpNum. The other two send it in F166, and kind 5 also adds F213='G', which
    // 126 does not.
    if (kind == 8169) {
        request.literal("F110=0&F213='X'&");
    } else {
        request.piece("F166=%i&", {gpNum}).literal(kind == 5 ? "F110=0&F213='G'&" : "F110=0&");
    }
    hand(request, kind, window, session);
}

// ---- cancels and modifies ----

void TradeSenders::shortCancel(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                               const std::string& gpPrice, int32_t gpNum, const std::string& wtbh, int32_t f113) {
    // Shared body of the two sendTradeWTDataWtbh() overloads. It uses the same head, function 200
    // and funds password as kinds 8 and 55 of sendTradeWTData(), but F146 is the wtbh text and
    // F113 is added.
    if (kind != 8 && kind != 55) return;
    TradeRequest request;
    type8Head(request);
    request.piece("FuncID=%i&", {int32_t{200}})
        .piece("F140=%@&", {gpCode})
        .piece("F146=%@&F145=%@&F113=%i&", {wtbh, gpPrice, f113})
        .piece("F144=%i&", {gpNum});
    fundsPasswordPiece(request);
    hand(request, kind, window, session);
}

// Overload without a flag: F113 goes out as 0.
void TradeSenders::sendTradeWTDataWtbh(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                                       const std::string& gpPrice, int32_t gpNum, const std::string& wtbh) {
    shortCancel(kind, window, session, gpCode, gpPrice, gpNum, wtbh, 0);
}

// Here bsflag ends up in F113, not in F130 as in most order requests.
void TradeSenders::sendTradeWTDataWtbh(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                                       const std::string& gpPrice, int32_t gpNum, const std::string& wtbh,
                                       int32_t bsflag) {
    shortCancel(kind, window, session, gpCode, gpPrice, gpNum, wtbh, bsflag);
}

// Cancel built from a list row instead of separate arguments. It adds no funds password, unlike
// shortCancel().
void TradeSenders::sendTradeWTDataWtbhs(int16_t kind, int16_t window, uint64_t session, const OrderRow& row) {
    TradeRequest request;
    if (kind == 8 || kind == 55) {
        type8Head(request);
        request.piece("FuncID=%i&", {int32_t{200}})
            .piece("F123=%@&", {row.gddms})
            .piece("F130=%@&", {row.mmbzs})
            .piece("F125=%@&", {row.zhlbs})
            .piece("F100=%@&", {row.scflags})
            .piece("F140=%@&", {row.gpCode})
            .piece("F146=%@&F110=0&", {row.Wtbhs});
    } else if (kind == 109) {
        // Takes F123 from the saved input, not from row.gddms, and uses the F603 and F601 fields
        // that order kind 108 also uses.
        orderHead(request);
        request.piece("F123=%@&", {model::describe(inputSave().gddm)})
            .piece("FuncID=%i&", {int32_t{3002}})
            .literal("F110=0&")
            .piece("F603=%@&", {row.mmbzs})
            .piece("F601=%@&", {row.gpCode});
    } else {
        return;
    }
    hand(request, kind, window, session);
}

// Three requests built from one row, all starting with type8Head(). The row members map to
// different fields in each case, so a mapping cannot be copied from one case to another.
void TradeSenders::sendTradeWTDataTbbz(int16_t kind, int16_t window, uint64_t session, const OrderRow& row) {
    TradeRequest request;
    switch (kind) {
        case 8:
        case 55:
            type8Head(request);
            request.piece("FuncID=%i&", {int32_t{200}})
                .piece("F123=%@&", {row.gddms})
                .piece("F140=%@&", {row.gpCode})
                .piece("F144=%@&", {row.WTnum})
                .piece("F145=%@&", {row.WTPrice})
                .piece("F146=%@&F110=0&", {row.Wtbhs})
                .piece("F162=%@&", {row.CDNum})
                .piece("F718=%@&", {row.XTZXH})
                .piece("F173=%@&", {row.XWDM})
                .piece("F125=%@&", {row.zhlbs})
                .piece("F130=%@&", {row.mmbzs})
                .piece("F513=%@&", {row.KPBZ})
                .piece("F514=%@&", {row.TBBZ});
            break;
        // One row price fills three fields, F145, F705 and F706, so they are always equal.
        case 51:
            type8Head(request);
            request.piece("FuncID=%i&", {int32_t{500}})
                .piece("F123=%@&", {row.gddms})
                .piece("F140=%@&", {row.gpCode})
                .piece("F173=%@&", {row.XWDM})
                .piece("F145=%@&", {row.WTPrice})
                .piece("F125=%@&", {row.zhlbs})
                .literal("F113=2&")
                .piece("F130=%@&", {row.mmbzs})
                .piece("F514=%@&", {row.TBBZ})
                .piece("F705=%@&", {row.WTPrice})
                .piece("F706=%@&", {row.WTPrice});
            break;
        // The mapping shifts here: zhlbs goes to F1186 instead of F125, gddms to F212 instead of
        // F123, mmbzs to F234, and F130 holds the price.
        case 132:
            type8Head(request);
            request.piece("FuncID=%i&", {int32_t{212}})
                .piece("F146=%@&", {row.Wtbhs})
                .piece("F140=%@&", {row.gpCode})
                .piece("F144=%@&", {row.WTnum})
                .piece("F1168=%@&", {row.scflags})
                .piece("F1186=%@&", {row.zhlbs})
                .piece("F212=%@&", {row.gddms})
                .piece("F234=%@&F130=%@&", {row.mmbzs, row.WTPrice});
            break;
        default: return;
    }
    hand(request, kind, window, session);
}

// Sends two price and quantity pairs: the modgp values in F145 and F144, the wtgp values in F224
// and F223. Swapping the pairs would still give a well-formed request, so keep them apart with
// care.
void TradeSenders::sendTradeWTDataModify(int16_t kind, int16_t window, uint64_t session, const Modify& modify) {
    if (kind != 40) return;
    TradeRequest request;
    orderHead(request);
    request.piece("FuncID=%i&", {int32_t{206}})
        .piece("F130=%i&F133=0&", {modify.bsFlag})
        .piece("F146=%@&", {modify.wtIndex})
        .piece("F140=%@&", {modify.gpCode})
        .piece("F145=%@&", {modify.modgpPrice})
        .piece("F144=%i&", {modify.modgpNum})
        .piece("F223=%i&", {modify.wtgpNum})
        .piece("F224=%@&", {modify.wtgpPrice})
        .piece("F166=%i&F732=%i&", {modify.wtfs, modify.wcjsl});
    fundsPasswordPiece(request);
    request.literal("F110=0&");
    hand(request, kind, window, session);
}

// ---- futures ----

void TradeSenders::sendTradeWTDataAccountType(int16_t kind, int16_t window, uint64_t session,
                                              const std::string& gpCode, const std::string& /*gpPrice*/,
                                              int32_t /*gpNum*/, int32_t bsFlag, int32_t accountType) {
    if (kind != 4 && kind != 51 && kind != 62) return;
    TradeRequest request;
    // Only broker 104 receives accountType, in F125 after the other head. Elsewhere the argument
    // is ignored.
    if (clientInfo().m_nQsbs == 104) {
        type8Head(request);
        request.piece("F125=%d&", {accountType});
    } else {
        orderHead(request);
    }
    request.piece("FuncID=%i&", {int32_t{500}})
        .piece("F140=%@&", {gpCode})
        .piece("F130=%i&", {bsFlag})
        .piece("F123=%@&", {model::describe(inputSave().gddm)})
        .literal("F110=0&F213='G'&F113=0");
    hand(request, kind, window, session);
}

// Assembles its own head from prefix, F120 and password instead of calling orderHead(), and takes
// F125 and F123 from the struct rather than from the saved input.
void TradeSenders::sendTradeWTDataKpFlag(int16_t kind, int16_t window, uint64_t session, const FuturesMax& max) {
    if (kind != 5) return;
    TradeRequest request;
    prefix(request);
    request.piece("F120=%@&", {model::describe(inputSave().accout)});
    passwordPiece(request);
    request.piece("F125=%i&", {int32_t{max.gdType}})
        .piece("FuncID=%i&", {int32_t{110}})
        .piece("F123=%@&", {max.gddm})
        .piece("F166=%i&", {int32_t{0}})
        .piece("F513=%i&", {max.kpFlag})
        .piece("F173=%@&", {max.xwCode})
        .piece("F140=%@&", {max.gpCode})
        .piece("F130=%i&", {max.bsFlag})
        .piece("F949=%@&", {max.NowPrice})
        .piece("F705=%@&", {max.buyPrice})
        .piece("F506=%@&", {max.salePrice})
        .piece("F301=%.3f&", {max.kyzj})
        .literal("F110=0&F514=0&F113=2&");
    hand(request, kind, window, session);
}

// Futures order with the same hand-made head, except that FuncID comes before F120. The account
// type, F123 and all order fields come from the struct; only F120 and the password come from
// stored state.
void TradeSenders::sendTradeWTDataAccoutType(int16_t kind, int16_t window, uint64_t session,
                                             const FuturesOrder& order) {
    if (kind != 9) return;
    TradeRequest request;
    prefix(request);
    request.piece("FuncID=%i&", {int32_t{202}}).piece("F120=%@&", {model::describe(inputSave().accout)});
    passwordPiece(request);
    request.piece("F125=%i&", {int32_t{order.AccoutType}})
        .piece("F123=%@&", {order.gddm})
        .piece("F130=%i&", {order.bsFlag})
        .piece("F140=%@&", {order.gpCode})
        .piece("F145=%@&", {order.gpPrice})
        .piece("F144=%i&", {order.gpNum})
        .piece("F166=%i&", {order.wtTpye})
        .piece("F173=%@&", {order.xwdm})
        .piece("F513=%i&", {order.fpFlag})
        .piece("F514=%i&", {order.tbFlag})
        .piece("F516=%i&", {order.Cjsx});
    hand(request, kind, window, session);
}
