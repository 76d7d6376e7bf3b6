// Transfers between the broker and a bank, the Hong Kong bank transfer and activation, and the
// transfers between the customer's own fund accounts.
#include "Classes/Model/BankInfo.h"
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/TradeLink/TradePasswords.h"
#include "Classes/Net/TradeLink/TradeSenders.h"

namespace {

// Builds the bank and fund-account requests as text: a head, a FuncID piece naming the function,
// then numbered F fields, and hand passes the result on with the caller's kind, window and
// session. The head is either orderHead or bankPrefix, and the latter can name a particular fund
// account. Field values come from the arguments and from the shared client and input records. The
// Hong Kong path also looks up a bank and a customer by index, and it can refuse locally before a
// request is built. The two fund-account senders at the end take their function numbers and field
// layouts from a label table.
constexpr int32_t kTransferFunction = 900;
constexpr int32_t kBalanceFunction = 904;

}  // namespace

// Writes the head that names a fund account. An empty zjzh falls back to the client's
// GetRealZjzh(), so callers without a chosen account pass "". The password piece closes the head,
// and callers add the function piece after it.
void TradeSenders::bankPrefix(TradeRequest& request, const std::string& zjzh) const {
    prefix(request);
    request.piece("F120=%@&F121=%@&F125=8&",
                  {model::describe(inputSave().accout), zjzh.empty() ? clientInfo().GetRealZjzh() : zjzh});
    passwordPiece(request);
}

namespace {

// The pieces of a transfer (14) or a balance query (16) from the function piece on.
void bankPieces(TradeRequest& request, int16_t kind, const TradeSenders::BankTransfer& t, const std::string& wtfs,
                const std::string& gddm) {
    // Anything but 14 drops into the balance branch, so callers must filter the kind before they
    // get here. MoneyNum is written with three decimals: 1234.5 becomes F1107=1234.500.
    if (kind == 14) {
        request.piece("FuncID=%i&", {kTransferFunction})
            .piece("F110=%@&", {wtfs})
            .piece("F123=%@&", {gddm})
            .piece("F135=%@&", {t.SecPassword})
            .piece("F1101=%@&", {t.BankCode})
            .piece("F1104=%@&", {t.BankPassword})
            .piece("F1103=%@&", {t.BankID})
            .piece("F1108=%i&", {t.TransferType})
            .piece("F1107=%.3f&", {t.MoneyNum})
            .piece("F132=%i&F113=0&", {t.MoneyType});
    } else {
        // A balance query leaves wtfs, gddm, TransferType and MoneyNum unsent, so callers may pass
        // them for both kinds without affecting this branch.
        request.piece("FuncID=%i&", {kBalanceFunction})
            .piece("F135=%@&", {t.SecPassword})
            .piece("F1101=%@&", {t.BankCode})
            .piece("F1104=%@&", {t.BankPassword})
            .piece("F1103=%@&", {t.BankID})
            .piece("F132=%i&F113=0&", {t.MoneyType});
    }
}

}  // namespace

// Serves kinds 14 and 16 for a given fund account. Both go through bankPrefix here, whereas
// sendTradeBankData opens a transfer with orderHead, so the same transfer has a different head
// depending on which method sends it.
void TradeSenders::sendTradeBankDataZjzh(int16_t kind, int16_t window, uint64_t session, const BankTransfer& transfer,
                                         const std::string& zjzh) {
    if (kind != 14 && kind != 16) return;
    const InputSave& in = inputSave();
    TradeRequest request;
    bankPrefix(request, zjzh);
    bankPieces(request, kind, transfer, model::describe(in.wtfs), model::describe(in.gddm));
    hand(request, kind, window, session);
}

// Entry point for four kinds: 14 and 16 are assembled here and share the hand call at the end,
// while 101 and 102 are passed on to hongKongBank.
void TradeSenders::sendTradeBankData(int16_t kind, int16_t window, uint64_t session, const BankTransfer& transfer) {
    const InputSave& in = inputSave();
    TradeRequest request;
    switch (kind) {
        case 14:
            orderHead(request);
            bankPieces(request, kind, transfer, model::describe(in.wtfs), model::describe(in.gddm));
            break;
        case 16:
            // The empty account makes bankPrefix fall back to the client's own one.
            bankPrefix(request, "");
            bankPieces(request, kind, transfer, model::describe(in.wtfs), model::describe(in.gddm));
            break;
        case 101:
        // Returns at once because hongKongBank fills and hands over a request of its own. Breaking
        // out instead would also hand over the empty one declared above.
        case 102: return hongKongBank(kind, window, session, transfer);
        default: return;
    }
    hand(request, kind, window, session);
}

// MoneyType is a row number here, not the F132 value it is for kinds 14 and 16. It selects the
// same row in both lists, so the bank and customer lists must run in parallel: MoneyType 1 takes
// the second bank and the second customer. A transfer's F132 then comes from that bank's nbz.
void TradeSenders::hongKongBank(int16_t kind, int16_t window, uint64_t session, const BankTransfer& transfer) {
    const ClientInfo& client = clientInfo();
    // Without yhxxs the bank list is null, which the check below treats like an index with no
    // bank.
    const auto& banks = client.yhxxs ? client.yhxxs->yhmxs : nullptr;
    const auto& customers = client.khxxs;
    const size_t index = static_cast<size_t>(transfer.MoneyType);
    // The forms pass the index of a bank chosen from these lists; any other index has no bank
    // and no customer to name, so the request is answered locally instead of sent half-empty.
    if (transfer.MoneyType < 0 || !banks || !customers || index >= banks->size() || index >= customers->size() ||
        !(*banks)[index] || !(*customers)[index]) {
        // refuse_ may be unset, so it is tested before the call. The return is needed either way,
        // since the rows read below do not exist.
        if (refuse_) refuse_(window, kind, "所选银行不在银行列表中");
        return;
    }
    const Yhxxmx& bank = *(*banks)[index];
    const GGKHxxmx& customer = *(*customers)[index];
    TradeRequest request;
    orderHead(request);
    // Kind 101 is the transfer. The other branch takes whatever else arrives, which is 102 when
    // called from sendTradeBankData.
    if (kind == 101) {
        request.piece("FuncID=%i&F110=0&", {kTransferFunction})
            .piece("F1107=%.3f&", {transfer.MoneyNum})
            .piece("F283=0&F1108=%i&", {transfer.TransferType})
            .piece("F1103=%@&", {transfer.BankID})
            .piece("F1129=%@&", {model::describe(customer.khmc)})
            .piece("F1128=%@&", {model::describe(bank.yhdm)})
            .piece("F1130=%@&", {model::describe(customer.zjlb)})
            .piece("F1131=%@&", {model::describe(customer.zjhm)})
            .piece("F132=%i&", {bank.nbz});
    } else {
        // The same customer and bank values travel under other field numbers than in the transfer:
        // khmc is F122 here and F1129 there, yhdm is F426 here and F1128 there. khzh is sent in
        // this branch alone.
        request.piece("FuncID=%i&F110=0&", {int32_t{2122}})
            .piece("F417=%@&", {transfer.BankID})
            .piece("F122=%@&", {model::describe(customer.khmc)})
            .piece("F426=%@&", {model::describe(bank.yhdm)})
            .piece("F1227=%@&", {model::describe(customer.zjlb)})
            .piece("F454=%@&", {model::describe(customer.zjhm)})
            .piece("F123=%@&", {model::describe(customer.khzh)})
            .literal("F113=1&F457=&");
    }
    hand(request, kind, window, session);
}

// Balance query with two extra inputs: czbz fills F113, which bankPieces fixes at 0, and yhlsh
// fills F1106. Kinds 16 and 197 produce the same fields, and the kind matters just to hand. An
// empty zjzh falls back as in bankPrefix.
void TradeSenders::sendTradeBankData2(int16_t kind, int16_t window, uint64_t session, const BankTransfer& transfer,
                                      int32_t czbz, const std::string& yhlsh, const std::string& zjzh) {
    if (kind != 16 && kind != 197) return;
    TradeRequest request;
    bankPrefix(request, zjzh);
    request.piece("FuncID=%i&", {kBalanceFunction})
        .piece("F135=%@&", {transfer.SecPassword})
        .piece("F1101=%@&", {transfer.BankCode})
        .piece("F1104=%@&", {transfer.BankPassword})
        .piece("F1103=%@&", {transfer.BankID})
        .piece("F132=%i&F113=%i&F1106=%@&", {transfer.MoneyType, czbz, yhlsh});
    hand(request, kind, window, session);
}

// Accepts kind 196 alone, and bz is the one field the caller controls.
void TradeSenders::sendTradeQueryDataBz(int16_t kind, int16_t window, uint64_t session, int32_t bz) {
    if (kind != 196) return;
    TradeRequest request;
    orderHead(request);
    request.piece("FuncID=%i&F110=0&F113=1&F132=%i", {int32_t{104}, bz});
    hand(request, kind, window, session);
}

// Takes any kind. The layout is looked up by broker number and zzflag, so every format the table
// can return must accept the five values in this order: zczh, zrzh, zcmm, zzje, bz. The password
// sits third here although it is the second of these parameters.
void TradeSenders::SendTradeZjzhjzz(int16_t kind, int16_t window, uint64_t session, const std::string& zczh,
                                    const std::string& zcmm, const std::string& zrzh, const std::string& zzje,
                                    int32_t bz, bool zzflag) {
    const veskdyhzz& labels = dyhzz();
    TradeRequest request;
    orderHead(request);
    request.piece("FuncID=%i&", {labels.VESKDYHZZ_0045()})
        .piece("F123=%@&", {model::describe(inputSave().gddm)})
        .piece(labels.VESKDYHZZ_0039(clientInfo().m_nQsbs, zzflag), {zczh, zrzh, zcmm, zzje, bz});
    hand(request, kind, window, session);
}

// Built like SendTradeZjzhjzz, but the layout depends on neither the broker nor a flag, and it
// takes three values: gjzh, zcmm, bz.
void TradeSenders::SendTradeZjgj(int16_t kind, int16_t window, uint64_t session, const std::string& gjzh,
                                 const std::string& zcmm, int32_t bz) {
    const veskdyhzz& labels = dyhzz();
    TradeRequest request;
    orderHead(request);
    request.piece("FuncID=%i&", {labels.VESKDYHZZ_0060()})
        .piece("F123=%@&", {model::describe(inputSave().gddm)})
        .piece(labels.VESKDYHZZ_0061(), {gjzh, zcmm, bz});
    hand(request, kind, window, session);
}
