// Fund and wealth-product orders, plans, conversions, account opening and their cancels.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/TradeLink/TradePasswords.h"
#include "Classes/Net/TradeLink/TradeSenders.h"

namespace {

// The broker customisation's version number (F1299).
int32_t versionNumber(const ClientInfo& client) { return client.tradeccf ? client.tradeccf->nversion : 0; }

// The fund company, the fund account and the fund: the keys every fund order leads with.
TradeRequest& fundKeys(TradeRequest& request, const std::string& company, const std::string& account,
                       const std::string& code) {
    // Returns the same request so that callers can go on chaining. All three arguments are plain
    // strings, so a swapped pair compiles; callers whose own parameters start with the fund code
    // must still pass it last.
    return request.piece("F426=%@&", {company}).piece("F417=%@&", {account}).piece("F402=%@&", {code});
}

}  // namespace

// One FundOrder serves eight kinds, and each case reads just the members it needs. The same member
// can travel under different numbers: WTValue is F405 or F404, and SHFS is F468 or F114. A new
// kind therefore needs its own field mapping, not just a new function number.
void TradeSenders::sendTradeWTDataTjr(int16_t kind, int16_t window, uint64_t session, const FundOrder& o) {
    const ClientInfo& client = clientInfo();
    const int32_t version = versionNumber(client);
    TradeRequest request;
    // Captures the request by reference, so the keys land wherever it is called. Each case calls
    // it after its head and function piece.
    auto fund = [&] { fundKeys(request, o.jjGsdm, o.jjZhdm, o.jjCode); };
    switch (kind) {
        case 24:
        case 78:
            // Broker 111 gets orderHead for kind 24 alone; kind 78 at that broker and kind 24 at
            // the others use type8Head.
            if (kind == 24 && client.m_nQsbs == 111) {
                orderHead(request);
            } else {
                type8Head(request);
            }
            request.piece("FuncID=%i&", {int32_t{2100}});
            fund();
            request.piece("F405=%@&", {o.WTValue}).piece("F485=%@&", {o.tjr}).piece("F400=%i&", {o.WTFlag});
            // A fund subscription carries its order count (F1223); a wealth product's sends 0.
            if (kind == 24)
                request.piece("F429=%d&F1223=%i&F1299=%i&", {o.SFFS, o.WTNum, version});
            else
                request.piece("F429=%d&F1223=0&F1299=%i&", {o.SFFS, version});
            break;
        case 25:
            // Shares function 2100 with kinds 24 and 78 but sends its value as F404 instead of
            // F405. F409 is the local date at the moment the request is built, not a date from the
            // order.
            type8Head(request);
            request.piece("FuncID=%i&", {int32_t{2100}});
            fund();
            request.piece("F400=%i&", {o.WTFlag})
                .piece("F404=%@&", {o.WTValue})
                .piece("F468=%d&", {o.SHFS})
                .piece("F409=%@&F1299=%i&", {model::localYmd(model::now()), version});
            break;
        case 26:
            type8Head(request);
            request.piece("FuncID=%i&", {int32_t{2114}});
            fund();
            request.piece("F408=%i&", {o.FHFS});
            break;
        case 147:
        case 150:
            type8Head(request);
            // The two kinds differ in F113 alone: 0 for 147 and -1 for 150.
            request.piece(kind == 147 ? "FuncID=%i&F113=0&" : "FuncID=%i&F113=-1&", {int32_t{2230}});
            fund();
            request.piece("F405=%@&F114=%i", {o.WTValue, o.SHFS});
            break;
        case 152:
            type8Head(request);
            // Close to kind 150, with F113 again -1, but under function 2232, with the value in
            // F404 and SHFS in F468.
            request.piece("FuncID=%i&F113=-1&", {int32_t{2232}});
            fund();
            request.piece("F404=%@&F468=%i", {o.WTValue, o.SHFS});
            break;
        case 149:
            // The fund keys are the whole body; no other member of the order is read.
            type8Head(request);
            request.piece("FuncID=%i&", {int32_t{2224}});
            fund();
            break;
        // Returns before hand, so an unlisted kind does not send an empty request.
        default: return;
    }
    hand(request, kind, window, session);
}

// Kinds 82 and 83 build the same fields. What changes the request is xgflag, which sets F113 to 1
// and adds the three fields that identify an existing entry.
void TradeSenders::sendTradeWTDataPlan(int16_t kind, int16_t window, uint64_t session, const FundOrder& o,
                                       bool xgflag, const std::string& WTRQ, const std::string& WTBH,
                                       const std::string& LSH, bool riskflag) {
    if (kind != 82 && kind != 83) return;
    TradeRequest request;
    type8Head(request);
    // The keys are written out instead of through fundKeys because F449 stands between the account
    // and the fund code.
    request.piece("FuncID=%i&", {int32_t{2130}})
        .piece("F426=%@&", {o.jjGsdm})
        .piece("F417=%@&", {o.jjZhdm})
        .piece("F449=%i&", {o.WTNum})
        .piece("F402=%@&", {o.jjCode})
        .piece("F405=%@&", {o.WTValue})
        .piece("F485=%@&F1223=0&", {o.tjr})
        .piece("F113=%i&F1223=%i&F1299=%i&",
               {int32_t{xgflag ? 1 : 0}, int32_t{riskflag ? 1 : 0}, versionNumber(clientInfo())});
    // WTRQ, WTBH and LSH are ignored when xgflag is false, so callers may then pass anything for
    // them.
    if (xgflag) request.piece("F142=%@&F146=%@&F169=%@&", {WTRQ, WTBH, LSH});
    dates(request);
    hand(request, kind, window, session);
}

// Conversion from OutCode to InCode: the fund being left takes the usual F402 key and the target
// goes in F407. The kind is not filtered, and riskflag becomes F1223=1 or 0.
void TradeSenders::sendTradeWTDataInCode(int16_t kind, int16_t window, uint64_t session, const std::string& jjGsdm,
                                         const std::string& jjzhdm, const std::string& OutCode,
                                         const std::string& InCode, const std::string& ZhValue, int32_t SHFS,
                                         int32_t SFFS, bool riskflag) {
    TradeRequest request;
    orderHead(request);
    request.piece("FuncID=%i&", {int32_t{2104}});
    fundKeys(request, jjGsdm, jjzhdm, OutCode)
        .piece("F407=%@&", {InCode})
        .piece("F405=%@&", {ZhValue})
        .piece("F468=%d&", {SHFS})
        .piece("F429=%d&F1223=%i&F1299=%i&", {SFFS, int32_t{riskflag ? 1 : 0}, versionNumber(clientInfo())});
    hand(request, kind, window, session);
}

// Account opening from two positional lists. A field is sent only if its list is long enough, so
// short lists shorten the request instead of reading past the end: with four data entries and no
// selections, F426, F122, F464, F950 and F128 are filled from data and the rest are left out. No
// field reads data[5] or selections[2], yet both must keep their place or the later entries shift.
void TradeSenders::sendTradeWTDataWtArray(int16_t kind, int16_t window, uint64_t session,
                                          const std::vector<std::string>& data,
                                          const std::vector<std::string>& selections) {
    const size_t n = data.size();
    const size_t s = selections.size();
    TradeRequest request;
    type8Head(request);
    request.piece("FuncID=%i&F113=2&", {int32_t{2118}});
    if (n >= 1) request.piece("F426=%@&", {data[0]});
    // One test guards both positions, so with 15 entries data[14] is left out as well.
    if (n >= 16) request.piece("F125=%@&F123=%@&", {data[14], data[15]});
    if (n >= 14) request.piece("F417=%@&", {data[13]});
    request.literal("F113=1&");
    constexpr auto gb = TradeRequest::Encoding::Gb18030;
    // data[1] fills both F122 and F464. These and F950 are the pieces given Gb18030 explicitly;
    // the others use the default encoding of piece.
    if (n >= 2) request.piece("F122=%@&F464=%@&", {data[1], data[1]}, gb);
    if (n >= 3) request.piece("F950=%@&", {data[2]}, gb);
    if (n >= 4) request.piece("F128=%@&", {data[3]});
    if (n >= 5) request.piece("F129=%@&", {data[4]});
    if (s >= 9) request.piece("F450=%@&", {selections[8]});
    if (s >= 2) request.piece("F452=%@&", {selections[1]});
    // Pairs a position in data with its field. Positions count from zero, so F454 needs at least
    // seven entries.
    static constexpr struct {
        size_t position;
        const char* format;
    } kContacts[] = {{6, "F454=%@&"}, {7, "F455=%@&"}, {8, "F456=%@&"}, {9, "F463=%@&"}, {10, "F457=%@&"}};
    for (const auto& field : kContacts) {
        if (n > field.position) request.piece(field.format, {data[field.position]});
    }
    // Depends on both lists although the value comes from selections: four selections with three
    // data entries send no F458.
    if (n >= 4 && s >= 4) request.piece("F458=%@&", {selections[3]});
    if (n >= 12) request.piece("F459=%@&", {data[11]});
    if (s >= 5) request.piece("F465=%@&", {selections[4]});
    if (s >= 6) request.piece("F467=%@&", {selections[5]});
    if (s >= 1) request.piece("F952=%@&", {selections[0]});
    if (n >= 13) request.piece("F953=%@&", {data[12]});
    if (s >= 7) request.piece("F466=%@&", {selections[6]});
    if (s >= 8) request.piece("F468=%@&", {selections[7]});
    hand(request, kind, window, session);
}

// Any kind is accepted: 54 and 56 use function 2102, the others 2234.
void TradeSenders::sendTradeWTDataWTIndex(int16_t kind, int16_t window, uint64_t session, const std::string& jjCode,
                                          const std::string& jjGsdm, const std::string& jjZhdm,
                                          const std::string& WTDate, const std::string& WTNumber,
                                          const std::string& WTValue, const std::string& WTIndex) {
    TradeRequest request;
    orderHead(request);
    request.piece("FuncID=%i&", {int32_t{kind == 54 || kind == 56 ? 2102 : 2234}});
    // The field number for WTNumber is itself a placeholder. With WTNumber "500", kind 154 gives
    // F1227=500 and any other kind F404=500.
    fundKeys(request, jjGsdm, jjZhdm, jjCode)
        .piece("F142=%@&", {WTDate})
        .piece("F%i=%@&", {int32_t{kind == 154 ? 1227 : 404}, WTNumber})
        .piece("F405=%@&", {WTValue})
        .piece("F146=%@&", {WTIndex})
        .literal("F429=&");
    hand(request, kind, window, session);
}

// Sends the plan row's texts as they stand, without checking the kind. WTLX is used twice, as the
// F234 text and as a number that decides whether F1227 is added.
void TradeSenders::sendTradeWTDataQMTJ(int16_t kind, int16_t window, uint64_t session, const PlanRow& p) {
    TradeRequest request;
    type8Head(request);
    request.piece("FuncID=%i&", {int32_t{2132}});
    fundKeys(request, p.jjGsdm, p.jjZhdm, p.jjCode)
        .piece("F234=%@&", {p.WTLX})
        .piece("F449=%@&", {p.MYKKRQ})
        .piece("F126=%@&", {p.KSRQ})
        .piece("F146=%@&", {p.WTBH})
        .piece("F127=%@&", {p.ZZRQ})
        .piece("F405=%@&", {p.JYJE})
        .piece("F169=%@&", {p.LSH});
    const int32_t type = model::intValue(p.WTLX);
    // QMTJ goes out for types 1 and 2 alone; for other types it is dropped without notice, while
    // MODE and WTRQ below are sent regardless.
    if (type == 1 || type == 2) request.piece("F1227=%@&", {p.QMTJ});
    request.piece("F1228=%@&", {p.MODE}).piece("F142=%@&", {p.WTRQ}).literal("F429=&");
    hand(request, kind, window, session);
}

// Kind 163 uses function 2230 with F113=-1, as kind 150 does in sendTradeWTDataTjr, but adds the
// dates and the amount qkje and puts the product code last instead of leading with fund keys.
void TradeSenders::sendTradeWTDataPcrq(int16_t kind, int16_t window, uint64_t session, const std::string& cpdm,
                                       const std::string& blje, const std::string& zzrq, const std::string& qkje,
                                       int32_t ztlx, const std::string& tjr, const std::string& pcrq) {
    if (kind != 163) return;
    TradeRequest request;
    type8Head(request);
    // The values follow the format, not the parameter list: zzrq goes to F127, pcrq to F1176, tjr
    // to F485 and qkje to F1227. Four of them are neighbouring strings, so a swap would go
    // unnoticed by the compiler.
    request.piece("FuncID=%i&", {int32_t{2230}})
        .piece("F405=%@&", {blje})
        .piece("F113=-1&F114=%i&F127=%@&F1176=%@&F485=%@&F1227=%@&F402=%@&", {ztlx, zzrq, pcrq, tjr, qkje, cpdm});
    hand(request, kind, window, session);
}
