// The order form's checks, confirmation and sending, and the order answers: one order (or one
// batch) per confirmation, whatever the taps; the answer shows the contract number or the server's
// refusal as it was given.
#include <limits>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/Orders/OrderRules.h"
#include "Classes/Trade/Orders/RIvoduWTView.h"

// Repeats what fieldEnded does for the quantity, because the confirm tap can come while that field
// is still being edited; doBuySell then reads the normalised text.
void RIvoduWTView::submit() {
    setQuantity(orderrules::normalQuantity(gpnumText->text()));
    maxslider->UpdateFromOutSide(orderrules::sliderValue(gpnumText->text(), maxbuysellLabel->text()));
    doBuySell();
}

// A check that fails ends the method through checkFailed, with the field concerned or null, so the
// first wrong entry is the one reported. Nothing is sent here: once the checks pass, the values go
// into a confirmation box and doBuySell2 runs from its callback.
void RIvoduWTView::doBuySell() {
    const bool exercise = tag() == ordertable::Exercise;
    const std::string c = code();
    if (c.empty()) return checkFailed(exercise ? ordertable::kNoWarrant : ordertable::kNoCode, gpcodeText);
    if (c.size() < 6) return checkFailed(exercise ? ordertable::kShortWarrant : ordertable::kShortCode, gpcodeText);
    const auto list = ordertable::orderTypes(m_setcode);
    const bool knownMarket = m_setcode == 0 || m_setcode == 1;
    // The sign is tested before the cast to size_t, and the upper bound only for markets 0 and 1.
    // For another market the order type name in the confirmation stays empty.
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
    // Dividing the limit keeps the test itself from overflowing. For hands it is 2147483647 / 10 =
    // 214748364: that quantity becomes 2147483640 and fits, while 214748365 would become
    // 2147483650 and is refused.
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
    // confirmedOrder runs while the callback is being built, so the callback owns a copy of the
    // order and later edits to the fields do not change what is sent.
    confirm(orderrules::confirmationText(cf),
            [order = confirmedOrder()](TradeForm& f) { static_cast<RIvoduWTView&>(f).doBuySell2(order); }, kConfirmTag,
            std::string(ordertable::wording(tag(), security()).confirmButton), std::string(ordertable::kCancel));
}

RIvoduWTView::Order RIvoduWTView::confirmedOrder() const {
    Order o;
    const int32_t mode = tag();
    const auto list = ordertable::orderTypes(m_setcode);
    const bool knownType = size_t(m_nsjfsindex) < list.size();
    o.flag = m_bsjwtflag ? orderrules::marketBsFlag(mode) : GetBsFlag2();
    o.wtfs = m_bsjwtflag && knownType ? int32_t(orderrules::integer(list[size_t(m_nsjfsindex)].code)) : 0;
    o.shareholder = m_gdmx;
    o.code = code();
    o.market = m_setcode;
    o.price = m_bzyck || m_bzyrk || m_bsjwtflag ? "1.000" : gppriceText->text();
    o.bond = m_bolzq || m_bolhg;
    const int64_t factor = m_ngzdw == orderrules::Hands ? 10 : 1;
    o.batch = ordertable::isBatch(mode);
    const int64_t quantity = orderrules::integer(gpnumText->text());
    const auto pieces = o.batch ? orderrules::slices(quantity, orderrules::integer(dbsltext->text())) : std::vector<int64_t>{quantity};
    // The factor applies to hands only, so 5 hands are sent as 50. The narrowing loses nothing as
    // long as no piece exceeds the quantity that doBuySell has checked.
    for (int64_t piece : pieces) o.quantities.push_back(int32_t(factor * piece));
    return o;
}

void RIvoduWTView::doBuySell2(const Order& o) {
    // One order (or one batch) at a time, whichever path confirmed it.
    if (m_btradeingflag) return;
    auto hub = eGetData.lock();
    if (!hub || !o.shareholder) return stopanimate();
    if (o.quantities.empty()) return stopanimate();
    // Raised only after the early returns, since those send nothing and no answer would come to
    // lower it; onOrderAnswer lowers it.
    m_btradeingflag = true;
    // The saved request values may have changed since the box was shown, because useShareholder
    // rewrites them on a new choice or a redraw. The confirmed shareholder is put back before
    // sending.
    if (hub->inputSave) {
        hub->inputSave->gddm = o.shareholder->gddm;
        hub->inputSave->accoutType = int16_t(o.shareholder->wttype);
    }
    if (auto watch = operVADDelegate.lock()) watch->addStock(o.code, o.market);
    m_sentBatch = o.batch;
    m_nplsuc = m_nplfail = 0;
    m_strfail.clear();
    m_batchLost.clear();
    // Set before the first request goes out, because onOrderAnswer compares its counts with it to
    // know when a batch is complete.
    m_nplcount = int32_t(o.quantities.size());
    for (int32_t n : o.quantities)
        request([o, n](EGetData& h, int16_t w, uint64_t s) {
            h.tradeSenders().sendTradeWTDataWtfs(9, w, s, o.code, o.price, n, o.flag, o.bond, o.wtfs);
        });
}

// A batch answer only adds to the counts until the last slice is in. With three slices, two
// accepted and then one refused, the first two answers return early; the third makes 2 + 1 = 3,
// lowers the busy flag, shows one box for the whole batch and calls orderDone(true, true).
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
            if (m_batchLost.empty()) m_batchLost = lostAnswerNote(a);
            ++m_nplfail;
        }
        if (m_nplsuc + m_nplfail < m_nplcount) return;
        m_btradeingflag = false;
        stopanimate();
        const std::string count = std::to_string(m_nplcount);
        alert(m_nplfail == 0 ? orderrules::format(ordertable::kBatchDone, {count})
                             : orderrules::format(futures ? ordertable::kBatchFailedFutures : ordertable::kBatchFailed,
                                                  {count, std::to_string(m_nplfail), m_strfail}) +
                  m_batchLost,
              kResultTag);
        return orderDone(m_nplsuc > 0, m_nplfail > 0);
    }
    m_btradeingflag = false;
    stopanimate();
    if (!ok) {
        if (a.btipflag)
            alert(failureBox(a, orderrules::format(ordertable::refusedText(broker, futures), {a.psErrorData})),
                  kResultTag);
        return;
    }
    // The text in field 149 is shown as it came; the sentence built around the contract number is
    // used only when that field is empty.
    const std::string said = a.getFieldData(0, 149);
    alert(!said.empty() ? said : tradetext::withContract(ordertable::acceptedText(broker), a.getFieldData(0, 146)), kResultTag);
    orderDone(true, false);
}

// keepContent is true after a batch with at least one failure: the entries stay, and the figures
// are asked again only if some slice went through. Otherwise the form is emptied, and one opened
// with m_bfastsellflag tells its host to close it.
void RIvoduWTView::orderDone(bool anySuccess, bool keepContent) {
    if (anySuccess)
        if (auto host = myDelegate.lock()) host->showrmbzc();
    if (keepContent) {
        // The slices that went through used money the form still shows.
        if (anySuccess) refreshFigures();
        return;
    }
    cleanscreen();
    if (bpopupflag) btradesucflag = true;
    if (m_bfastsellflag)
        if (auto host = myDelegate.lock()) host->showCell(kCloseCode);
}
