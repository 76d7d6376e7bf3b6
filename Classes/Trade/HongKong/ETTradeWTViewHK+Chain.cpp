// The Hong Kong order form's lookup chain (62, funds, 4, the largest quantity; the quote side's
// code search beside it), the external quote page that follows the code, its checks,
// confirmation, trade password and margin steps, and the order with its answer. Each lookup answer
// is taken only while the form is shown and only for the code it was asked for.
#include <limits>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/HongKong/ETTradeWTViewHK.h"
#include "Classes/Trade/Orders/OrderRules.h"

namespace {

// The quote-side code search asks the Hong Kong market and takes matches of its market type.
constexpr int32_t kSearchMarket = EGetData::kSearchHongKong;
constexpr int16_t kHongKongMarketType = 101;

// Reads the text as a number and prints it with a fixed count of decimals: "12.5" with 3 becomes
// "12.500".
std::string withDecimals(std::string_view text, int32_t decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, orderrules::number(text));
    return buf;
}

}  // namespace

// Connects each answer kind to its stage. Every lookup stage has its own asked code, set just
// before its request, so an answer for 00700 that comes after the code was changed to 00005 is
// dropped instead of filling the new code's labels.
void ETTradeWTViewHK::answers() {
    auto fresh = [this](const ParseRecv& a, const std::string& asked) { return baddflag && !a.IsTimeOut() && current(asked); };
    // Failures are passed on too, because onSecurityInfo() must still reset the market, decimals
    // and unit for a code the broker does not know.
    TradeForm::answers(62).background().onEither([=, this](const ParseRecv& a, bool succeeded) {
        if (fresh(a, m_askedInfo)) onSecurityInfo(a, succeeded);
    });
    // Only a success continues from here; after a failed funds answer the quote and the largest
    // quantity are not asked for by the chain.
    for (int32_t kind : {51, 125, 200, 201, 206})
        TradeForm::answers(kind).background().onSuccess([=, this](const ParseRecv& a) {
            if (fresh(a, m_askedFunds)) onFunds(a);
        });
    TradeForm::answers(4).background().onSuccess([=, this](const ParseRecv& a) {
        if (fresh(a, m_askedQuote)) onQuote(a);
    });
    // A failed answer is handled as well, so the maximum falls back to 0. The kind is captured
    // because kind 5 is read differently from the holdings lists of 6 and 203.
    for (int32_t kind : {5, 6, 203}) {
        TradeForm::answers(kind).background().onEither([=, this](const ParseRecv& a, bool) {
            if (fresh(a, m_askedMax)) onMaximum(a, kind);
        });
    }
    // The order is answered whether the form is shown or not.
    for (int32_t kind : {9, 199, 202})
        TradeForm::answers(kind).order().onSuccess([this](const ParseRecv& a) { onOrderAnswer(a); }).onFailure([this](const ParseRecv& a) {
            onOrderAnswer(a);
        });
}

// Starts the chain for the typed code. It may be called on repeated edits: an incomplete code, or
// the one last asked for, sends nothing.
void ETTradeWTViewHK::QueryGpInfo() {
    const std::string c = code();
    // In this mode the code's length picks the market form: six characters turn m_bbgflag on, any
    // other length turns it off. The table is reloaded only when the flag flips.
    if (bsdmmflag && !m_bhgtflag) {
        const bool bg = c.size() == 6;
        if (bg != m_bbgflag) {
            m_bbgflag = bg;
            reload();
        }
    }
    // Clears the previous code's maximum at once, so it is not shown beside the new code while the
    // answers are under way.
    if (c.size() == 5 || c.size() == 6) {
        maxbuysellLabel->setText("0");
        maxbuysellLabel1->setText("0");
    }
    if (!codeIsComplete() || c == lastzqdm) return;
    lastzqdm = c;
    // The external quote page follows the code where the form may show it.
    if (auto shell = zjmmDelegate.lock()) {
        if (m_bbgflag || m_bhgtflag || bfullflag || !aastockswitch->isOn() || !baastockflag)
            shell->RemoveAAStock2();
        else
            shell->OpenAAStock(c);
    }
    m_askedInfo = c;
    const int32_t flag = buying() ? 0 : 1;
    request([c, flag](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(62, w, s, c, "0", 0, flag); });
}

// Shows the maximum and moves the quantity and slider with it. An empty or negative value becomes
// "0". The margin suffix goes only to the second label, because the confirmation takes its maximum
// from the first.
void ETTradeWTViewHK::showMaximum(const std::string& most) {
    const std::string shown = most.empty() || orderrules::number(most) < 0 ? "0" : most;
    maxbuysellLabel->setText(shown);
    maxbuysellLabel1->setText(marginBuy() ? orderrules::format(hktable::kMarginSuffix, {shown}) : shown);
    maximumShown(orderrules::integer(shown),
                 hkrules::sliderQuantity(float(maxslider->value()), shown, gpnumText->text(), nUnitNums,
                                         m_bggtflag && !buying() && !m_bggtsgflag),
                 orderrules::sliderValue(gpnumText->text(), shown));
}

// kyzjLabel keeps the bare number, since OnGpMaxBuySell() parses it for the request; a margin
// wording there would spoil the amount.
void ETTradeWTViewHK::showFunds(const std::string& funds) {
    kyzjLabel->setText(funds);
    kyzjLabel1->setText(funds.empty() || !marginBuy() ? funds : orderrules::format(hktable::kMarginFundsSuffix, {funds}));
}

// Second step of the chain: takes name, market, decimals and unit from the answer, then asks for
// the funds. The market part also runs on a failed answer, and only what follows the early return
// needs a success.
void ETTradeWTViewHK::onSecurityInfo(const ParseRecv& a, bool ok) {
    const std::string c = code();
    const ClientInfo& ci = screen::client(eGetData);
    if (ok) {
        gpnameLabel->setText(hkrules::trimmed(a.getFieldData(0, 141)));
        // In the m_bggtflag mode the lot, funds and maximum are left to onFunds(), whose answer
        // carries them.
        if (!m_bggtflag) {
            const std::string lot = a.getFieldData(0, 187);
            unitNumLabel->setText(lot);
            nUnitNums = orderrules::integer(lot);
            // A lot that reads as 0 becomes 1000, so the whole-lot check has a usable unit.
            if (nUnitNums == 0) nUnitNums = 1000;
            showFunds(a.getFieldData(0, 301));
            showMaximum(a.getFieldData(0, 201));
        }
    }
    // Kept for the comparison below, as m_setcode is overwritten twice before it.
    const int32_t oldMarket = m_setcode;
    m_setcode = ok ? model::intValue(a.getFieldData(0, 100)) : -1;
    const bool connect = m_bbgflag || m_bhgtflag;
    // A known code takes its market from the stored record, which overrides the answer's. The
    // record's decimals count only in the two connect modes; otherwise prices have 3. An unknown
    // code falls back to market 2, with 2 decimals in the connect modes.
    if (auto rec = ci.GetScStructInfo(c, m_setcode)) {
        m_xsflag = connect ? rec->nxsflag : 3;
        m_setcode = rec->setcode;
        m_bolzq = rec->ngzbz >= 0;
    } else {
        m_xsflag = connect ? 2 : 3;
        m_setcode = 2;
        m_bolzq = false;
    }
    // A market order type belongs to a market's list, so a change of market selects the second
    // entry again. A list with a single entry is left alone, since index 1 would lie outside it.
    if (m_bsjwtflag && m_setcode != oldMarket && m_types.list.size() > 1) {
        m_nsjfsindex = 1;
        showOrderType();
    }
    // Tens of pieces only for the bonds and pledge codes of the two mainland markets; a Hong Kong
    // code is always ordered in shares.
    const bool pledge = m_setcode == 1 && ci.tradeccf && ci.tradeccf->IsZyckgpdm(Text(c));
    // 1 means the typed number is multiplied by ten when the order is built, so 5 is sent as 50; 0
    // and 2 send it as typed.
    m_ngzdw = (m_setcode == 0 || m_setcode == 1) && (m_bolzq || pledge) ? (ci.tradeccf && ci.tradeccf->nszgzdw ? 1 : 2) : 0;
    gpnumdwLabel->setText(std::string(hktable::kUnitShares));
    // Applied again with the same account now that the market and unit are settled.
    useAccount(m_gdmx);
    if (!ok) return;
    // Field 930 is read for a purchase and 910 for a sale. m_sidePriced remembers that this price
    // was present, so onFunds() can decide whether to replace it.
    const std::string price = a.getFieldData(0, buying() ? 930 : 910);
    m_sidePriced = !price.empty();
    if (m_sidePriced) gppriceText->setText(withDecimals(price, m_xsflag));
    limitPrices(float(orderrules::number(a.getFieldData(0, 946))));
    if (!bsdmmflag) gppriceText->SetTextFocus();
    // The quote side's search: a Hong Kong quote market match lets the order add the code to the
    // watch list there.
    if (codeIsComplete()) searchQuote(c, kSearchMarket, kHongKongMarketType);
    // The first matching mode decides: 125, then 201 for a sale with m_bggtsgflag or 200
    // otherwise, then 206, and 51 for the plain form. Each kind must also be in the list in
    // answers(), or its answer would not reach onFunds().
    const int16_t kind = m_bbgflag ? 125 : m_bggtflag ? (m_bggtsgflag && !buying() ? 201 : 200) : m_bhgtflag ? 206 : 51;
    const int32_t flag = buying() ? 0 : 1;
    m_askedFunds = c;
    request([=](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(kind, w, s, c, "0", 0, flag); });
}

// Works out the upper and lower limit from the closing price. A close under 0.001 counts as
// missing and leaves the limits as they are, so a later answer without that field does not wipe
// earlier ones. The values are computed in every mode because the confirmation uses them; the
// labels are filled only in the two connect modes.
void ETTradeWTViewHK::limitPrices(float close) {
    if (close < 0.001f) return;
    const std::string name = gpnameLabel->text(), c = code();
    fztjg = EGetData::GetTPPrice(name, c, int16_t(m_setcode), close, true, m_xsflag);
    fdtjg = EGetData::GetTPPrice(name, c, int16_t(m_setcode), close, false, m_xsflag);
    if (!m_bbgflag && !m_bhgtflag) return;
    maxPriceLabel->setText(orderrules::limitText(fztjg, m_xsflag));
    minPriceLabel->setText(orderrules::limitText(fdtjg, m_xsflag));
}

void ETTradeWTViewHK::onFunds(const ParseRecv& a) {
    showFunds(a.getFieldData(0, 301));
    if (m_bggtflag) {
        // The step table is parsed before the label, which looks the current price up in it.
        m_steps = hkrules::parseStepTable(a.getFieldData(0, 1227));
        gpunitLabel->setText(hkrules::stepLabel(m_steps, a.getFieldData(0, 145), m_xsflag));
        const std::string rate = a.getFieldData(0, 278);
        ckhlLabel->setText(std::string(hktable::kRateLabel) + rate);
        // Must follow showFunds(), which writes the same label: on a sale the rate takes the place
        // of the funds.
        if (!buying()) kyzjLabel1->setText(rate);
        ggtjyrq->setText(orderrules::replaceBreaks(a.getFieldData(0, 1166), "\r"));
    }
    // A Hong Kong share keeps the best price of the form's side that the information answer gave:
    // a sale is offered at the bid, as on the A-share form, not at the ask the buy side showed. The
    // connect and B-share modes take the broker's current price, which their steps go by.
    const std::string price = a.getFieldData(0, 145);
    if (orderrules::number(price) >= 0.001 && !(m_sidePriced && plainHongKong()))
        gppriceText->setText(withDecimals(price, m_xsflag));
    // An empty lot or name in this answer keeps what the information answer gave.
    if (const std::string lot = a.getFieldData(0, 187); !lot.empty()) {
        unitNumLabel->setText(lot);
        nUnitNums = orderrules::integer(lot);
        if (nUnitNums == 0) nUnitNums = 1000;
    }
    if (const std::string name = a.getFieldData(0, 141); !name.empty()) gpnameLabel->setText(hkrules::trimmed(name));
    limitPrices(float(orderrules::number(a.getFieldData(0, 946))));
    const std::string c = code();
    // This mode ends the chain here, since the same answer holds the maximum; no quote request
    // follows.
    if (m_bggtflag) {
        stopanimate();
        showMaximum(a.getFieldData(0, 201));
        if (c.size() == 6)
            if (auto shell = theDelegate.lock()) shell->showStockDetail(c, m_setcode);
        return;
    }
    m_askedQuote = c;
    request([c](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(4, w, s, c, "0", 0, 0); });
}

// Last lookup before the maximum. It fills the price only if the field is still empty, so a typed
// price or one from an earlier answer stays.
void ETTradeWTViewHK::onQuote(const ParseRecv& a) {
    std::string price = a.getFieldData(0, buying() ? 930 : 910);
    // With no price on the form's own side, as when nobody offers, the other side's price is used.
    if (orderrules::number(price) < 0.01) price = a.getFieldData(0, buying() ? 910 : 930);
    if (m_bbgflag || m_bhgtflag) limitPrices(float(orderrules::number(a.getFieldData(0, 946))));
    if (gppriceText->text().empty() && !price.empty()) gppriceText->setText(withDecimals(price, m_xsflag));
    if (const std::string name = a.getFieldData(0, 141); !name.empty()) gpnameLabel->setText(hkrules::trimmed(name));
    if (!gppriceText->isHidden()) gppriceText->SetTextFocus();
    if (codeIsComplete())
        if (auto shell = theDelegate.lock()) shell->showStockDetail(code(), code().size() == 5 ? 31 : m_setcode);
    // Runs after the price has been filled, because the maximum of a purchase depends on it.
    OnGpMaxBuySell();
}

// Asks for the largest quantity, skipping a request whose inputs have not changed since the last
// one.
void ETTradeWTViewHK::OnGpMaxBuySell() {
    if (!codeIsComplete()) return;
    const std::string c = code(), price = gppriceText->text(), funds = kyzjLabel->text();
    const int32_t side = tag();
    if (!buying()) {
        // What can be sold depends on the holdings, not on price or funds, so only code and side
        // are compared.
        if (c == lastmaxzqdm && side == lastbsflag) return;
        const int16_t kind = m_bggtflag ? 203 : 6;
        m_askedMax = c;
        // The request names no code: it asks for the holdings, and onMaximum() finds the code's
        // row in the answer.
        request([kind](EGetData& hub, int16_t w, uint64_t s) {
            hub.tradeSenders().sendTradeQueryData(kind, kind, w, s, hub.GetStartIndex(), 1000, 1000, std::string());
        });
    } else {
        // The bounds lie just under one smallest price unit, so float rounding does not reject it:
        // 0.01 passes 0.008 with two decimals, and 0.001 passes 0.0008 with three. Returning here
        // leaves the remembered inputs alone, so the next usable price is asked for.
        if (orderrules::number(price) < (m_xsflag == 2 ? 0.008 : 0.0008)) {
            maxbuysellLabel->setText("0");
            maxbuysellLabel1->setText("0");
            maxslider->enableslider(false);
            return;
        }
        if (c == lastmaxzqdm && funds == lastkyzj && price == lastprice && side == lastbsflag) return;
        const double kyzj = orderrules::number(funds);
        m_askedMax = c;
        request([=](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataKyzj(5, w, s, c, price, 0, side, kyzj); });
    }
    // Remembered only once a request has gone out; the early returns above skip this.
    lastmaxzqdm = c;
    lastprice = price;
    lastkyzj = funds;
    lastbsflag = side;
}

// Kind 5 carries the maximum in a field of its own, while 6 and 203 bring holdings to be searched.
// With an account chosen, the search also matches its number, seat and funds account; without one
// it goes by code alone.
void ETTradeWTViewHK::onMaximum(const ParseRecv& a, int32_t kind) {
    const bool ok = a.bsucflag;
    if (kind == 5) return showMaximum(ok ? a.getFieldData(0, 201) : std::string());
    const std::string c = code();
    const ParseRecv* answer = ok ? &a : nullptr;
    showMaximum(m_gdmx ? trade_answers::GetKmsl(answer, c, model::describe(m_gdmx->gddm), m_gdmx->xwdm.value_or(""),
                                                m_gdmx->zjzh.value_or(""))
                       : trade_answers::GetKmsl2(answer, c));
    if (const std::string name = trade_answers::GetZqmc(answer, c); !name.empty()) gpnameLabel->setText(name);
    if (c.size() == 6)
        if (auto shell = theDelegate.lock()) shell->showStockDetail(c, m_setcode);
}

// ---- checks, confirmation, sending ----

void ETTradeWTViewHK::submit() {
    // The quantity is normalised before the checks, so the text that is checked, confirmed and
    // sent is the same.
    setQuantity(orderrules::normalQuantity(gpnumText->text()));
    followSlider();
    doBuySell();
}

// Checks the entries in order and stops at the first failure, handing over the field concerned.
// When all pass, it asks for confirmation; nothing is sent from here.
void ETTradeWTViewHK::doBuySell() {
    using namespace hktable;
    const std::string c = code();
    if (c.empty()) return checkFailed(kNoCode, gpcodeText);
    if (c.size() < zqdmlen()) return checkFailed(kShortCode, gpcodeText);
    if (m_nsjfsindex < 0 || (m_setcode == 2 && size_t(m_nsjfsindex) >= m_types.list.size()) ||
        size_t(m_nsjfsindex) >= m_types.list.size())
        return checkFailed(kNoOrderType, nullptr);
    // A market order carries no price condition, so an empty price passes.
    if (!m_bsjwtflag && orderrules::number(gppriceText->text()) <= 0.0001) return checkFailed(kNoPrice, gppriceText);
    const int64_t q = orderrules::integer(gpnumText->text());
    if (q <= 0) return checkFailed(kNoQuantity, gpnumText);
    // The request carries a 32-bit quantity (ten times the number typed for tens of pieces).
    const int64_t factor = m_ngzdw == 1 ? 10 : 1;
    // Whole lots are not required in the m_bggtflag mode or for a sale in the m_bhgtflag mode.
    const bool lotFree = m_bggtflag || (m_bhgtflag && !buying());
    // The limit is divided instead of the quantity multiplied, so the test itself cannot overflow:
    // with factor 10 the largest accepted number is 214748364.
    if (q > std::numeric_limits<int32_t>::max() / factor || (!lotFree && !hkrules::wholeLots(q, nUnitNums)))
        return checkFailed(kNotALot, gpnumText);

    hkrules::Confirmation cf;
    cf.buy = buying();
    cf.mode = mode();
    cf.marketOrder = m_bsjwtflag;
    cf.margin = marginBuy();
    cf.account = gddmLabel->text();
    cf.code = c;
    cf.name = gpnameLabel->text();
    cf.orderType = bjfsLabel->text();
    if (hkrules::attributeApplies(mode(), m_nsjfsindex)) cf.attribute = hgtcjsxLabel->text();
    cf.price = gppriceText->text();
    cf.quantity = gpnumText->text();
    cf.maximum = maxbuysellLabel->text();
    cf.limitUp = fztjg;
    cf.limitDown = fdtjg;
    // The order is captured now, while the box is being opened, so later edits or incoming answers
    // cannot change what the customer confirmed.
    confirm(hkrules::confirmationText(cf),
            [order = confirmedOrder()](TradeForm& f) { static_cast<ETTradeWTViewHK&>(f).doBuySell2(order); }, kConfirmTag,
            std::string(buying() ? kBuyButton : kSellButton), "取消");
}

// Takes a copy of everything the remaining steps need. It relies on the checks in doBuySell(),
// which keep the multiplied quantity within 32 bits.
ETTradeWTViewHK::Order ETTradeWTViewHK::confirmedOrder() const {
    Order o;
    o.typeCode = size_t(m_nsjfsindex) < m_types.list.size() ? int32_t(orderrules::integer(m_types.list[size_t(m_nsjfsindex)].code))
                                                             : 0;
    o.gfd = hkrules::attributeApplies(mode(), m_nsjfsindex) && hktable::kTradeAttributes[size_t(m_nhgtcjsxindex)].code == "1";
    o.account = m_gdmx;
    // The plain kind is 9; the m_bggtflag mode sends 202 for a sale with m_bggtsgflag and 199
    // otherwise. answers() listens for these three.
    o.kind = !m_bggtflag ? 9 : m_bggtsgflag && !buying() ? 202 : 199;
    o.code = code();
    o.price = gppriceText->text();
    o.quantity = int32_t(orderrules::integer(gpnumText->text()) * (m_ngzdw == 1 ? 10 : 1));
    o.flag = m_bsjwtflag ? (buying() ? 67 : 68) : (buying() ? 0 : 1);
    o.margin = marginBuy();
    o.market = m_setcode;
    // -1 means that the code search found no match, and doBuySell3() then adds nothing to the
    // watch list.
    o.watchMarket = findHqSetcodeFlag ? hqSetcode : -1;
    o.amount = orderrules::number(gppriceText->text()) * double(orderrules::integer(gpnumText->text()));
    return o;
}

void ETTradeWTViewHK::doBuySell2(const Order& o) {
    // An account that confirms Hong Kong orders with its trade password gives it first (not in the
    // quick-order pop-up, which cannot show the password box); each confirmation asks afresh.
    if (screen::client(eGetData).m_bhkjymmzt) {
        stopanimate();
        if (bpopsdmmflag) return checkFailed(hktable::kQuickNoPassword, nullptr);
        return askPassword([o](TradeForm& f) { static_cast<ETTradeWTViewHK&>(f).marginStep(o); });
    }
    marginStep(o);
}

// Asks once more when a margin purchase, fee included, exceeds zmjy but is covered by keyong. With
// an amount of 10000 and a fee of 50, zmjy 8000 and keyong 20000 bring up the box; keyong 9000
// does not, and the order goes on without it.
void ETTradeWTViewHK::marginStep(const Order& o) {
    if (!o.margin) return doBuySell3(o);
    const double total = o.amount + hkrules::fee(o.market, 0, o.amount);
    const st_zjgfinfo& funds = screen::client(eGetData).stzjgf;
    const size_t slot = o.market == 1 ? 1 : 2;
    if (total > funds.zmjy[slot] && total <= funds.keyong[slot]) {
        stopanimate();
        confirm(std::string(hktable::kMarginBox), [o](TradeForm& f) { static_cast<ETTradeWTViewHK&>(f).doBuySell3(o); },
                kMarginTag, std::string(hktable::kMarginYes), std::string(hktable::kMarginNo));
        return;
    }
    doBuySell3(o);
}

void ETTradeWTViewHK::doBuySell3(const Order& o) {
    // While an order is under way a second confirmation ends here, so it is not sent twice. The
    // flag is set after the hub check, so a missing hub does not leave it on.
    if (m_btradeingflag) return stopanimate();
    auto hub = eGetData.lock();
    if (!hub) return stopanimate();
    m_btradeingflag = true;
    // The request has no account argument, so the confirmed account is made current again in case
    // another was picked meanwhile.
    useAccount(o.account);
    if (hub->inputSave) hub->inputSave->accoutType = 27;
    if (o.watchMarket >= 0)
        if (auto watch = operVADDelegate.lock()) watch->addStock(o.code, o.watchMarket);
    request([o](EGetData& h, int16_t w, uint64_t s) {
        h.tradeSenders().sendTradeWTDataWtfs(o.kind, w, s, o.code, o.price, o.quantity, o.flag, o.gfd, o.typeCode);
    });
}

// Shows the outcome of an order. A timeout is treated as a failure, and a failure keeps the
// entries, while an accepted order clears them.
void ETTradeWTViewHK::onOrderAnswer(const ParseRecv& a) {
    stopanimate();
    const int32_t broker = screen::client(eGetData).m_nQsbs;
    if (!a.bsucflag || a.IsTimeOut()) {
        // An answer not meant to be shown ends without a box.
        if (!a.btipflag) return;
        const char* wording = broker == 16 ? kRequestFailed : broker == 40 ? kOrderFailed : kOrderSubmitted;
        alert(failureBox(a, fill(wording, a.psErrorData)), kOrderResultTag);
        return;
    }
    // The broker's own message comes first; without one the text is built around the contract
    // number in field 146.
    const std::string said = a.getFieldData(0, 149);
    alert(!said.empty() ? said
                        : tradetext::withContract(broker == 16 ? hktable::kAcceptedBroker16 : hktable::kAccepted,
                                                  a.getFieldData(0, 146)),
          kOrderResultTag);
    cleanscreen();
    if (auto host = myDelegate.lock()) host->showrmbzc();
    if (bpopupflag) btradesucflag = true;
}

// A fast sale closes its screen once the result box is answered. Both outcomes use the same tag,
// so this happens after a refused order too.
void ETTradeWTViewHK::alertAnswered(int t, int) {
    if (t == kOrderResultTag && m_bfastsellflag)
        if (auto host = myDelegate.lock()) host->showCell(kCloseCode);
}
