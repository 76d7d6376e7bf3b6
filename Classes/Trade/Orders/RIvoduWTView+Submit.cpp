// The order form's checks, confirmation and sending, and the order answers: one order (or one
// batch) per confirmation, whatever the taps; the answer shows the contract number or the server's
// refusal as it was given.
#include <limits>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "Classes/Trade/Orders/OrderRules.h"
#include "Classes/Trade/Orders/RIvoduWTView.h"

void RIvoduWTView::submit() {
    setQuantity(orderrules::normalQuantity(gpnumText->text()));
    maxslider->UpdateFromOutSide(orderrules::sliderValue(gpnumText->text(), maxbuysellLabel->text()));
    doBuySell();
}

void RIvoduWTView::checkFailed(std::string_view message, const std::shared_ptr<KBCustomTextField>& focus) {
    alert(std::string(message), kResultTag);
    if (focus) focus->becomeFirstResponder();
}

void RIvoduWTView::doBuySell() {
    const bool exercise = tag() == ordertable::Exercise;
    const std::string c = code();
    if (c.empty()) return checkFailed(exercise ? ordertable::kNoWarrant : ordertable::kNoCode, gpcodeText);
    if (c.size() < 6) return checkFailed(exercise ? ordertable::kShortWarrant : ordertable::kShortCode, gpcodeText);
    const auto list = ordertable::orderTypes(m_setcode);
    const bool knownMarket = m_setcode == 0 || m_setcode == 1;
    if (m_nsjfsindex < 0 || (knownMarket && size_t(m_nsjfsindex) >= list.size()))
        return checkFailed(ordertable::kNoOrderType, nullptr);
    if (!m_bsjwtflag && orderrules::number(gppriceText->text()) <= 0.0001)
        return checkFailed(exercise ? ordertable::kNoExercisePrice : ordertable::kNoPrice, gppriceText);
    if (ordertable::isBatch(tag()) && orderrules::integer(dbsltext->text()) <= 0)
        return checkFailed(ordertable::kNoPerOrder, dbsltext);
    const int64_t q = orderrules::integer(gpnumText->text());
    if (q == 0) return checkFailed(exercise ? ordertable::kNoExerciseQuantity : ordertable::kNoQuantity, gpnumText);
    if (!m_gdmx) return checkFailed(ordertable::kNoShareholder, nullptr);
    // The request carries a 32-bit quantity (ten times the number typed for hands): a larger one
    // would arrive as another quantity.
    const int64_t factor = m_ngzdw == orderrules::Hands ? 10 : 1;
    if (q < 0 || q > std::numeric_limits<int32_t>::max() / factor)
        return checkFailed(ordertable::kQuantityTooLarge, gpnumText);

    gddmLabel->setText(m_gdmx->GetGdDescribe());
    orderrules::Confirmation cf;
    cf.tag = tag();
    cf.security = security();
    cf.marketOrder = m_bsjwtflag;
    cf.orderTypeName = knownMarket && size_t(m_nsjfsindex) < list.size() ? std::string(list[size_t(m_nsjfsindex)].name) : "";
    cf.code = c;
    cf.name = gpnameLabel->text();
    cf.price = gppriceText->text();
    cf.quantity = gpnumText->text();
    cf.perOrder = dbsltext->text();
    cf.maximum = maxbuysellLabel->text();
    cf.shareholder = m_gdmx->GetGdDescribe();
    cf.bond = m_bolzq;
    cf.unit = m_ngzdw;
    cf.limitUp = fztjg;
    cf.limitDown = fdtjg;
    confirm(orderrules::confirmationText(cf), kConfirmTag, std::string(ordertable::wording(tag(), security()).confirmButton),
            std::string(ordertable::kCancel));
}

void RIvoduWTView::doBuySell2() {
    // One order (or one batch) at a time, whichever path confirmed it.
    if (m_btradeingflag) return;
    auto hub = eGetData.lock();
    if (!hub || !m_gdmx) return stopanimate();
    m_btradeingflag = true;
    const int32_t mode = tag();
    const auto list = ordertable::orderTypes(m_setcode);
    const bool knownType = size_t(m_nsjfsindex) < list.size();
    const int32_t flag = m_bsjwtflag ? orderrules::marketBsFlag(mode) : GetBsFlag2();
    const int32_t wtfs = m_bsjwtflag && knownType ? int32_t(orderrules::integer(list[size_t(m_nsjfsindex)].code)) : 0;
    if (hub->inputSave) {
        hub->inputSave->gddm = m_gdmx->gddm;
        hub->inputSave->accoutType = int16_t(m_gdmx->wttype);
    }
    const std::string c = code();
    if (auto watch = operVADDelegate.lock()) watch->addStock(c, m_setcode);
    const std::string price = m_bzyck || m_bzyrk || m_bsjwtflag ? "1.000" : gppriceText->text();
    const int64_t factor = m_ngzdw == orderrules::Hands ? 10 : 1;
    const bool bond = m_bolzq || m_bolhg;
    auto send = [&](int64_t quantity) {
        const int32_t n = int32_t(factor * quantity);
        request([=](EGetData& h, int16_t w, uint64_t s) { h.tradeSenders().sendTradeWTDataWtfs(9, w, s, c, price, n, flag, bond, wtfs); });
    };
    m_sentBatch = ordertable::isBatch(mode);
    if (!m_sentBatch) return send(orderrules::integer(gpnumText->text()));
    const auto pieces = orderrules::slices(orderrules::integer(gpnumText->text()), orderrules::integer(dbsltext->text()));
    m_nplsuc = m_nplfail = 0;
    m_strfail.clear();
    m_nplcount = int32_t(pieces.size());
    if (pieces.empty()) {
        m_btradeingflag = false;
        return stopanimate();
    }
    for (int64_t piece : pieces) send(piece);
}

void RIvoduWTView::onOrderAnswer(const ParseRecv& a) {
    const bool ok = a.bsucflag && !a.IsTimeOut();
    const ClientInfo* ci = client();
    const int32_t broker = ci ? ci->m_nQsbs : 0;
    const bool futures = ci && ci->m_bqhflag;
    if (m_sentBatch) {
        if (ok) {
            ++m_nplsuc;
        } else {
            if (m_nplfail == 0) m_strfail = a.psErrorData;
            ++m_nplfail;
        }
        if (m_nplsuc + m_nplfail < m_nplcount) return;
        m_btradeingflag = false;
        stopanimate();
        const std::string count = std::to_string(m_nplcount);
        alert(m_nplfail == 0 ? orderrules::format(ordertable::kBatchDone, {count})
                             : orderrules::format(futures ? ordertable::kBatchFailedFutures : ordertable::kBatchFailed,
                                                  {count, std::to_string(m_nplfail), m_strfail}),
              kResultTag);
        return orderDone(m_nplsuc > 0, m_nplfail > 0);
    }
    m_btradeingflag = false;
    stopanimate();
    if (!ok) {
        if (a.btipflag) alert(orderrules::format(ordertable::refusedText(broker, futures), {a.psErrorData}), kResultTag);
        return;
    }
    const std::string said = a.getFieldData(0, 149);
    alert(!said.empty() ? said : orderrules::format(ordertable::acceptedText(broker), {a.getFieldData(0, 146)}), kResultTag);
    orderDone(true, false);
}

void RIvoduWTView::orderDone(bool anySuccess, bool keepContent) {
    if (anySuccess)
        if (auto host = myDelegate.lock()) host->showrmbzc();
    if (keepContent) return;
    cleanscreen();
    if (bpopupflag) btradesucflag = true;
    if (m_bfastsellflag)
        if (auto host = myDelegate.lock()) host->showCell(kCloseCode);
}
