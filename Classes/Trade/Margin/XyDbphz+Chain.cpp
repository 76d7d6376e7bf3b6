// The collateral form's queries and the transfer: the linked ordinary accounts (123) and their
// shareholder codes (124, one account after the other), the holdings of the account the securities
// leave, the security (62, or the name 8171 when its market stays unknown), the transferable
// maximum (8170) and the confirmed transfer (8172).
#include <limits>
#include <utility>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Model/localCache.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/Margin/MarginRules.h"
#include "Classes/Trade/Margin/XyDbphz.h"
#include "Classes/Trade/Orders/OrderRules.h"
#include "Classes/Trade/Orders/OrderTables.h"

namespace {

// Each of these kinds is used both to register the answer handler and to send the request, so the
// two sides cannot drift apart.
constexpr int16_t kLinked = 123, kCodes = 124, kMaximum = 8170, kTransfer = 8172;

}  // namespace

// The linked accounts, codes and holdings give success and failure the same handler, so a failed
// step still moves the chain on or clears its loading state. Those three handlers check baddflag
// themselves, because they have state to reset even when the form is hidden; the code-bound
// answers are filtered here instead.
void XyDbphz::answers() {
    // An answer counts only while the form is shown, when it did not time out, and when the code
    // it was asked for is still typed. If 600000 was asked and the field now reads 600001, the
    // late answer is dropped.
    auto fresh = [this](const ParseRecv& a, const std::string& asked) { return baddflag && !a.IsTimeOut() && asked == code(); };
    auto linkedAnswer = [this](const ParseRecv& a) { onLinked(a); };
    TradeForm::answers(kLinked).background().onSuccess(linkedAnswer).onFailure(linkedAnswer);
    auto codesAnswer = [this](const ParseRecv& a) { onCodes(a); };
    TradeForm::answers(kCodes).background().onSuccess(codesAnswer).onFailure(codesAnswer);
    for (int32_t kind : {8150, 8173}) {
        auto holdings = [this](const ParseRecv& a) { onHoldings(a); };
        TradeForm::answers(kind).background().onSuccess(holdings).onFailure(holdings);
    }
    // The handler holds its own copy of fresh, since it runs long after this function's local is
    // gone.
    TradeForm::answers(62).background().onEither([=, this](const ParseRecv& a, bool succeeded) {
        if (fresh(a, m_askedInfo)) onSecurityInfo(a, succeeded);
    });
    TradeForm::answers(8171).background().onEither([=, this](const ParseRecv& a, bool) {
        if (fresh(a, m_askedInfo)) onName(a);
    });
    TradeForm::answers(kMaximum).background().onEither([=, this](const ParseRecv& a, bool) {
        if (fresh(a, m_askedMax)) onMaximum(a);
    });
    // The transfer is answered whether the form is shown or not.
    TradeForm::answers(kTransfer)
        .order()
        .failing([this](const ParseRecv& a) { return tradetext::orderRefused(int16_t(broker()), false, a.psErrorData); })
        .onSuccess([this](const ParseRecv& a) { onTransfer(a); });
}

// ---- linked accounts ----

void XyDbphz::queryCodes(int32_t index) {
    // The list is read anew at each step; an index past its end or an empty entry sends nothing.
    const auto accounts = linked();
    if (index < 0 || size_t(index) >= accounts.size() || !accounts[size_t(index)]) return;
    const std::string khh = model::describe(accounts[size_t(index)]->strxykhh);
    request([khh](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryDataKhh(kCodes, w, s, khh, ""); });
}

// End of the account chain, reached after the last account's codes or at once when there are no
// accounts. The holdings are asked last because their request carries the customer number of the
// account chosen along the way.
void XyDbphz::linkedLoaded() {
    auto hub = eGetData.lock();
    ClientInfo* ci = clientMut();
    if (hub) hub->m_bloadxygdflag = true;
    if (ci && ci->caches) ci->caches->SaveXyglkhh(ci->xykhhInfos);
    queryHoldings();
}

void XyDbphz::onLinked(const ParseRecv& a) {
    if (!baddflag) {
        m_xyptgdcxindex = 0;
        return;
    }
    auto hub = eGetData.lock();
    const bool ok = hub && hub->getxyglzhCXInfo(&a);
    const auto accounts = linked();
    // An account already chosen is kept. Otherwise a single linked account is taken without
    // asking, while with several none is preselected and the person has to pick.
    if (ok && !m_xyglkhhmx) {
        if (accounts.size() <= 1) {
            if (size_t(nxyzhindex) < accounts.size()) useAccount(accounts[size_t(nxyzhindex)], nxyzhindex);
        } else {
            useAccount(nullptr, 0);
        }
    }
    if (accounts.empty()) return linkedLoaded();
    // This index says which account the next codes answer belongs to, so it is reset before the
    // first request and only one codes request is under way in the chain.
    m_xyptgdcxindex = 0;
    queryCodes(0);
}

// Stores one account's codes, then asks for the next. With two accounts the answers arrive at
// index 0 and 1; the second raises the index to 2, which is past the list, and the chain ends in
// linkedLoaded.
void XyDbphz::onCodes(const ParseRecv& a) {
    if (!baddflag) {
        m_xyptgdcxindex = 0;
        return;
    }
    if (auto hub = eGetData.lock()) hub->getXyPtGDCXInfo(&a, m_xyptgdcxindex);
    const auto accounts = linked();
    // With several accounts nxyzhindex counts from 1 and 0 means none chosen: 2 is accounts[1],
    // and 0 gives -1, which matches no answer. With a single account it is the plain list
    // position.
    const int32_t chosen = nxyzhindex - (accounts.size() > 1 ? 1 : 0);
    // The ordinary holder is looked up only after the chosen account's codes have been stored, by
    // the account type of the credit holder.
    if (m_xyptgdcxindex == chosen)
        useHolder(m_xyglkhhmx && m_xygdmx ? m_xyglkhhmx->GetXyPtGdmx(m_xygdmx->wttype) : nullptr);
    ++m_xyptgdcxindex;
    if (size_t(m_xyptgdcxindex) < accounts.size()) return queryCodes(m_xyptgdcxindex);
    linkedLoaded();
}

// ---- holdings ----

int16_t XyDbphz::GetQueryIndex() const { return broker() == 111 ? 8173 : 8150; }

void XyDbphz::queryHoldings() {
    const int16_t kind = GetQueryIndex();
    const int32_t direction = nhzfxindex;
    const std::string khh = m_xyglkhhmx ? model::describe(m_xyglkhhmx->strxykhh) : std::string();
    // The list button stays disabled until onHoldings brings a good answer, so the picker is not
    // opened on rows of the previous direction or account.
    ptcxButton->setEnabled(false);
    isptcxDone = false;
    // Moving in lists the ordinary account's holdings: without that account nothing is sent, and
    // nothing may wait for an answer.
    if (kind == 8150 && direction == 0 && khh.empty()) {
        isptcxLoading = false;
        return;
    }
    isptcxLoading = true;
    request([=](EGetData& hub, int16_t w, uint64_t s) {
        hub.tradeSenders().sendTradeQueryData(kind, kind, w, s, hub.GetStartIndex(), 200, direction, "", khh);
    });
}

void XyDbphz::onHoldings(const ParseRecv& a) {
    // Cleared before the check for a shown form, so a form hidden meanwhile is not left marked as
    // loading.
    isptcxLoading = false;
    if (!baddflag) return;
    const bool ok = a.bsucflag && !a.IsTimeOut();
    ptcxButton->setEnabled(ok);
    // A failed answer also counts as done: the list is then empty and its button disabled.
    isptcxDone = true;
    ptcxFlag = tag();
    ptcxArray.clear();
    if (!ok) return;
    // The column that holds the quantity depends on the request: 201 when moving in and for broker
    // 111, 5508 when moving out elsewhere.
    const int32_t quantityField = nhzfxindex == 0 || broker() == 111 ? 201 : 5508;
    for (int32_t r = 0; r < a.nrownum; ++r)
        ptcxArray.push_back({a.getFieldData(r, 140), a.getFieldData(r, 141), a.getFieldData(r, quantityField),
                             a.getFieldData(r, 123)});
    // The exchange stands last so that the flag is used up only when moving in with a complete
    // code; when moving out it is left for onMaximum.
    if (nhzfxindex != 0 || code().size() != 6 || !std::exchange(m_maximumAgain, false)) return;
    // Moving in, the holding is the maximum: a security no longer held has none left to move.
    std::string most = "0";
    for (const Holding& row : ptcxArray)
        if (row.code == code()) most = row.quantity;
    showMaximumAgain(most);
}

void XyDbphz::refreshAfterLostAnswer() {
    TradeForm::refreshAfterLostAnswer();
    // Set before the queries go out, because their answers consume it. Moving in, the holdings
    // answer supplies the new maximum; moving out, a separate maximum request does.
    m_maximumAgain = true;
    queryHoldings();
    if (nhzfxindex == 0) return;
    // OnGpMaxBuySell skips a code it has already asked for in the same direction, so the
    // remembered code is cleared to force the request.
    lastmaxzqdm.clear();
    OnGpMaxBuySell();
}

void XyDbphz::showMaximumAgain(const std::string& most) {
    // The quantity is the person's, typed for the transfer the box showed: only the slider follows.
    maxbuysellLabel->setText(most.empty() ? "0" : most);
    maxslider->enableslider(orderrules::integer(maxbuysellLabel->text()) > 0);
    maxslider->UpdateFromOutSide(orderrules::sliderValue(gpnumText->text(), maxbuysellLabel->text()));
}

// ---- the security ----

void XyDbphz::QueryGpInfo() {
    const std::string c = code();
    // The same code is not asked twice in a row; lastzqdm remembers the last one sent.
    if (c.size() != 6 || c == lastzqdm) return;
    lastzqdm = c;
    m_askedInfo = c;
    request([c](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(62, w, s, c, "0", 0, 0); });
}

// Decides what follows once the code is known. With a known market the form goes straight to the
// quantity; otherwise it settles the accounts by the code's account type and asks for the name.
void XyDbphz::onSecurityInfo(const ParseRecv& a, bool ok) {
    const std::string c = code();
    const ClientInfo* ci = client();
    // A failed answer passes -1 as the market and lets classify work from the code, with the
    // decimals and bond flags as they stood before.
    const auto sc = orderrules::classify(ci, c, ok ? model::intValue(a.getFieldData(0, 100)) : -1,
                                         {.decimals = m_xsflag, .bond = m_bolzq}, tag() == 0);
    m_setcode = sc.market;
    m_xsflag = sc.decimals;
    m_bolzq = sc.bond;
    m_bolhg = sc.repo;
    m_bzyck = sc.pledgeOut;
    m_bzyrk = sc.pledgeIn;
    m_ngzdw = sc.unit;
    gpnumdwLabel->setText(std::string(orderrules::unitText(m_ngzdw)));
    if (c.size() == 6 && m_setcode != -1) {
        gpnumText->SetTextFocus();
        // Only moving out asks the server for the maximum here.
        if (nhzfxindex == 1) OnGpMaxBuySell();
        return;
    }
    // The market stays unknown: the accounts follow the code's account type, then the name.
    const auto cls = ci ? ci->GetScStructInfo(c, m_setcode) : nullptr;
    const int32_t type = cls ? cls->nzhlb : 0;
    const auto accounts = linked();
    if (accounts.size() > 1) {
        useHolder(nullptr);
    } else if (accounts.size() == 1) {
        useAccount(accounts[0], 0);
        const auto& acct = *accounts[0];
        // The holder is filled in only when the account has at most one code of this type; with
        // more, the choice is left open.
        useHolder(acct.GetXyPtGdmxNum(type) <= 1 && c.size() == 6 ? acct.GetXyPtGdmx(type) : nullptr);
    }
    // Several credit holders of this type leave the choice to the person, and the name is not
    // asked for here.
    if (ci && ci->gdinfos && ci->gdinfos->GetGdMxNumByWttype(type) > 1) {
        nxygdIndex = 0;
        m_xygdmx.reset();
        xygddmLabel->setText("");
        return;
    }
    useCredit(ci && ci->gdinfos ? ci->gdinfos->GetGdMxByWttype(type) : nullptr);
    const auto holders = creditHolders();
    // Keeps the index on the same entry as the holder just set, compared by pointer.
    for (size_t i = 0; i < holders.size(); ++i)
        if (m_xygdmx && holders[i] == m_xygdmx) nxygdIndex = int32_t(i);
    const int32_t flag = marginrules::queryFlag(tag());
    // The name answer is checked against the same field as the security information, since it is
    // the second step of one lookup.
    m_askedInfo = c;
    request([=](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(8171, w, s, c, "0", 0, flag); });
}

// A failed answer leaves the name as it was but still moves on to the quantity and, moving out, to
// the maximum.
void XyDbphz::onName(const ParseRecv& a) {
    if (a.bsucflag) gpnameLabel->setText(a.getFieldData(0, 141));
    gpnumText->SetTextFocus();
    if (nhzfxindex == 1) OnGpMaxBuySell();
}

void XyDbphz::OnGpMaxBuySell() {
    const std::string c = code();
    // A repeat is skipped only for the same code in the same direction, so switching between in
    // and out asks again.
    if (c.size() != 6 || (c == lastmaxzqdm && nlasthzfx == nhzfxindex)) return;
    TradeSenders::Collateral t;
    t.hzfs = nhzfxindex;
    t.gpCode = c;
    // The plain fields describe the credit side, and those starting with df the linked account and
    // its holder. A side not chosen yet is sent as 0 or empty text.
    t.zhlb = m_xygdmx ? m_xygdmx->wttype : 0;
    t.gddm = m_xygdmx ? model::describe(m_xygdmx->gddm) : "";
    t.mmbz = marginrules::queryFlag(tag());
    t.dfgddm = m_gdmx ? model::describe(m_gdmx->gddm) : "";
    t.dfxwdm = m_gdmx ? m_gdmx->xwdm.value_or("") : "";
    const ClientInfo* ci = client();
    t.dffzdm = ci ? model::describe(ci->m_strdffzdm) : "";
    t.dfkhdm = m_xyglkhhmx ? model::describe(m_xyglkhhmx->strxykhh) : "";
    m_askedMax = c;
    request([t](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataDfmm(kMaximum, w, s, t); });
    nlasthzfx = nhzfxindex;
    lastmaxzqdm = c;
}

void XyDbphz::onMaximum(const ParseRecv& a) {
    const std::string most = a.bsucflag ? a.getFieldData(0, 201) : std::string();
    // After a lost answer only the maximum and the slider are renewed; the normal path below would
    // overwrite the typed quantity.
    if (nhzfxindex == 1 && std::exchange(m_maximumAgain, false)) return showMaximumAgain(most);
    maxbuysellLabel->setText(most.empty() ? "0" : most);
    maxbuysellLabel->setAlpha(nhzfxindex == 1 ? 1 : 0);
    maxslider->enableslider(orderrules::integer(maxbuysellLabel->text()) > 0);
    // The quantity is worked out again from the slider's position, because the same position means
    // another amount under a new maximum.
    gpnumText->setText(orderrules::sliderQuantity(float(maxslider->value()), maxbuysellLabel->text(), gpnumText->text(), m_ngzdw));
    if (code().size() == 6)
        if (auto shell = theDelegate.lock()) shell->showStockDetail(code(), m_setcode);
}

// ---- the transfer ----

void XyDbphz::submit() {
    std::string q = gpnumText->text();
    // The field is rewritten as the whole number that will be sent, or blanked below 1, and the
    // slider follows, so the checks and the box use what is shown.
    gpnumText->setText(orderrules::integer(q) >= 1 ? std::to_string(orderrules::integer(q)) : "");
    maxslider->UpdateFromOutSide(orderrules::sliderValue(gpnumText->text(), maxbuysellLabel->text()));
    doBuySell();
}

// Checks the code, then the quantity, then its size; the first failure shows a message, returns
// focus to the field concerned and stops. Nothing is sent from here: the order goes to confirm as
// a pending action.
void XyDbphz::doBuySell() {
    if (code().size() != 6) {
        alert("请输入证券代码", kResultTag);
        gpcodeText->becomeFirstResponder();
        return;
    }
    const int64_t q = orderrules::integer(gpnumText->text());
    if (q <= 0) {
        alert("请输入转换数量", kResultTag);
        gpnumText->becomeFirstResponder();
        return;
    }
    // The request carries a 32-bit quantity (ten times the number for hands).
    const int64_t factor = m_ngzdw == orderrules::Hands ? 10 : 1;
    // Dividing the limit avoids overflowing while checking. For hands the largest quantity
    // accepted is 2147483647 / 10 = 214748364.
    if (q > std::numeric_limits<int32_t>::max() / factor) {
        alert(std::string(ordertable::kQuantityTooLarge), kResultTag);
        gpnumText->becomeFirstResponder();
        return;
    }
    auto hub = eGetData.lock();
    if (!hub) return;
    const veskrzrq& v = *hub->m_veskrzrq;
    const int32_t b = broker();
    std::string warning;
    // Exceeding the maximum does not block the transfer, it only adds a warning to the box: 500
    // against a maximum of 300 can still be confirmed. Some brokers get no warning, either when
    // moving in or in both directions.
    const bool quiet = (v.VESKRZRQ_0077(b) && nhzfxindex == 0) || v.VESKRZRQ_0079(b);
    if (!quiet && q > orderrules::integer(maxbuysellLabel->text())) warning = v.VESKRZRQ_0078();
    const std::string tip = v.VESKRZRQ_0080(b);
    const std::string text = orderrules::format(
        v.VESKRZRQ_0081(),
        {nhzfxindex == 0 ? "划入" : "划出", code(), gpnameLabel->text(), gpnumText->text(), gpnumdwLabel->text(),
         m_xygdmx ? m_xygdmx->GetGdDescribe3() : "", m_gdmx ? m_gdmx->GetGdDescribe3() : "",
         m_xyglkhhmx ? model::describe(m_xyglkhhmx->strxykhh) : "", tip, warning});
    confirm(text, confirmedTransfer(), kConfirmTag, nhzfxindex == 0 ? "划入确认" : "划出确认", std::string(ordertable::kCancel));
}

// Takes every value when the box is shown, and the returned action holds copies. Edits or answers
// that arrive while the box is open therefore do not change what is sent.
TradeForm::Pending XyDbphz::confirmedTransfer() const {
    TradeSenders::Collateral t;
    t.hzfs = nhzfxindex;
    t.gpCode = code();
    t.zhlb = m_xygdmx ? m_xygdmx->wttype : 0;
    t.gddm = m_xygdmx ? model::describe(m_xygdmx->gddm) : "";
    t.xwdm = m_xygdmx ? m_xygdmx->xwdm.value_or("") : "";
    t.mmbz = marginrules::queryFlag(tag());
    t.dfgddm = m_gdmx ? model::describe(m_gdmx->gddm) : "";
    t.dfxwdm = ptxwLabel->text();
    const ClientInfo* ci = client();
    t.dffzdm = ci ? model::describe(ci->m_strdffzdm) : "";
    t.dfkhdm = m_xyglkhhmx ? model::describe(m_xyglkhhmx->strxykhh) : "";
    const int32_t dfzhlb = m_gdmx ? m_gdmx->wttype : 0;
    // Hands go out as ten times the number, so 25 becomes 250. The product fits 32 bits because
    // doBuySell has already refused larger quantities.
    const int32_t n = int32_t(orderrules::integer(gpnumText->text()) * (m_ngzdw == orderrules::Hands ? 10 : 1));
    return [=](TradeForm& f) {
        f.sendOrder([=](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataDfzhlb(kTransfer, w, s, t, dfzhlb, n); });
    };
}

// Runs for an accepted transfer even if the form has been hidden since: it reports the result,
// empties the form and has the host, if it still exists, call showrmbzc.
void XyDbphz::onTransfer(const ParseRecv& a) {
    alert(tradetext::orderAccepted(int16_t(broker()), a), kResultTag);
    cleanscreen();
    if (auto host = myDelegate.lock()) host->showrmbzc();
}
