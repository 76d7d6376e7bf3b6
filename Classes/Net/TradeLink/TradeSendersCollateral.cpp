// The collateral transfer between the margin and the ordinary account, and the Hong Kong IPO
// subscription.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/TradeLink/TradePasswords.h"
#include "Classes/Net/TradeLink/TradeSenders.h"

namespace {

// Assembles collateral transfers and subscriptions as a head, a function number and F fields,
// after filtering on the kind, and passes them to hand. The two collateral senders take part of
// their layout from the rzrq table, which also decides by broker number whether the other
// account's details are included. The subscription sender first checks its nullable texts, and a
// failed check goes to refuse_ with nothing sent.
constexpr const char* kCollateralHead = "FuncID=%i&F123=%@&F140=%@&F173=%@&F213='X'&F166=%i&F130=%i&";

// Null and empty both count as unfilled. The checks below sometimes test the pointer alone, which
// lets an empty text through to a later test.
bool filled(const Text& text) { return text && !text->empty(); }

// Why an IPO subscription cannot be sent; empty when it can.
std::string ipoRefusal(const Text& zqdm, int32_t sglx, const Text& wtsl, const Text& rzje, const Text& rzbl,
                       const Text& sxf) {
    constexpr int32_t kFinanced = 1;
    if (!filled(zqdm)) return "请输入证券代码";
    if (!filled(wtsl)) return "请输入申购数量";
    // rzbl need only be non-null here, because an empty rate is refused for financed subscriptions
    // alone. With rzje "5000" and rzbl "", sglx 1 is asked for the rate, while sglx 0 goes on to
    // the fee check.
    if (filled(rzje) && rzbl) {
        if (!sxf) return "缺少申请费用";
        if (sglx == kFinanced && rzbl->empty()) return "请输入融资比例";
    } else {
        // The amount is unfilled or the rate is null. A financed subscription stops here before
        // its fee is looked at; others need just the fee.
        if (sglx == kFinanced) return "请输入融资金额和融资比例";
        if (!sxf) return "缺少申请费用";
    }
    // Both branches have returned on a null sxf, so it can be dereferenced.
    if (sxf->empty()) return "缺少申请费用";
    return "";
}

}  // namespace

void TradeSenders::sendTradeWTDataDfmm(int16_t kind, int16_t window, uint64_t session, const Collateral& t) {
    if (kind != 8170) return;
    const veskrzrq& labels = rzrq();
    TradeRequest request;
    orderHead(request);
    // The six values must follow the placeholders of kCollateralHead; F213 is fixed text and takes
    // none.
    request.piece(kCollateralHead, {int32_t{110}, t.gddm, t.gpCode, t.xwdm, t.hzfs, t.mmbz})
        .piece(labels.VESKRZRQ_0072(), {t.dfgddm, t.dfxwdm});
    if (labels.VESKRZRQ_0073(clientInfo().m_nQsbs)) {
        request.piece(labels.VESKRZRQ_0074(), {t.dffzdm, t.dfkhdm, t.dfmm});
    }
    request.literal("&F514=-1&");
    hand(request, kind, window, session);
}

// Unlike sendTradeWTDataDfmm, this takes its head layout from the table, uses function 202 and
// adds the quantity gpNum as F144.
void TradeSenders::sendTradeWTDataDfzhlb(int16_t kind, int16_t window, uint64_t session, const Collateral& t,
                                         int32_t dfzhlb, int32_t gpNum) {
    if (kind != 8172) return;
    const veskrzrq& labels = rzrq();
    const int32_t broker = clientInfo().m_nQsbs;
    TradeRequest request;
    orderHead(request);
    request.piece(labels.VESKRZRQ_0070(), {int32_t{202}, t.gddm, t.gpCode, t.xwdm, t.hzfs, t.mmbz})
        .piece("F242=%@&", {t.dfxwdm})
        .piece("F244=%@&", {t.dfgddm})
        .piece("F144=%i&F113=2&F1227=1&", {gpNum});
    // The same broker test as in sendTradeWTDataDfmm, but this layout has a fourth value. dfzhlb
    // is therefore sent just for brokers that pass it.
    if (labels.VESKRZRQ_0073(broker)) {
        request.piece(labels.VESKRZRQ_0082(), {t.dffzdm, t.dfkhdm, t.dfmm, dfzhlb});
    }
    // These brokers get dfgddm and dfxwdm a second time in the table's layout, besides F244 and
    // F242 above.
    if (labels.VESKRZRQ_0083(broker)) request.piece(labels.VESKRZRQ_0072(), {t.dfgddm, t.dfxwdm});
    hand(request, kind, window, session);
}

// Kind 131 becomes function 210 and kind 130 function 208. wtbh is not among the checked texts, so
// a missing one does not stop the request.
void TradeSenders::sendTradeWTDataSglx(int16_t kind, int16_t window, uint64_t session, const Text& zqdm, int32_t sglx,
                                       const Text& wtsl, const Text& rzje, const Text& rzbl, const Text& sxf,
                                       const Text& wtbh) {
    if (kind != 130 && kind != 131) return;
    const std::string why = ipoRefusal(zqdm, sglx, wtsl, rzje, rzbl, sxf);
    if (!why.empty()) {
        if (refuse_) refuse_(window, kind, why);
        return;
    }
    TradeRequest request;
    type8Head(request);
    // F234 is "C" for sglx 2 and "P" for any other value, the financed 1 included.
    request.piece("FuncID=%i&F130=%i&F140=%@&F144=%@&F1168=%@&F1186=%@&F212=%@&F234=%@&F146=%@&",
                  {int32_t{kind == 131 ? 210 : 208}, sglx, model::describe(zqdm), model::describe(wtsl),
                   model::describe(rzje), model::describe(rzbl), model::describe(sxf), sglx == 2 ? "C" : "P",
                   model::describe(wtbh)});
    if (clientInfo().m_bhkjymmzt) request.piece("F135=%@", {passwords().GetZjmmString()});
    hand(request, kind, window, session);
}
