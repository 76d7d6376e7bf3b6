// The futures order form's requests: the contract's information (51), the pop-over's quote (4),
// the maxima (5), the quote-side search (OrderForm), the checks, the confirmation and the order (9).
#include <algorithm>
#include <cmath>
#include <utility>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/Futures/FuturesRules.h"
#include "Classes/Trade/Futures/RIvoduWTViewQH.h"
#include "Classes/Trade/Orders/OrderRules.h"

namespace {

// readAnswers registers its handlers under these numbers and the senders pass the same ones, so a
// number has to be changed for both sides at once.
constexpr int16_t kInfo = 51, kQuote = 4, kMaxima = 5, kOrder = 9;
// The quote-side search's market flags and the market type of a futures set code.
constexpr int32_t kSearchMarket = 2;
constexpr int16_t kFuturesMarketType = 102;

}  // namespace

// Runs once, from build. A failed information answer that is not a timeout still goes to
// onContractInfo, which then takes prices and maxima from it but leaves the funds and the picker's
// row as they were. A timeout changes nothing.
void RIvoduWTViewQH::readAnswers() {
    TradeForm::answers(kInfo).background()
        .onSuccess([this](const ParseRecv& a) { onContractInfo(a, true); })
        .onFailure([this](const ParseRecv& a) {
            if (!a.IsTimeOut()) onContractInfo(a, false);
        });
    TradeForm::answers(kQuote).background().onSuccess([this](const ParseRecv& a) { onQuote(a); });
    TradeForm::answers(kMaxima).background().onSuccess([this](const ParseRecv& a) { onMaxima(a); });
    TradeForm::answers(kOrder)
        .order()
        .failing([this](const ParseRecv& a) {
            return tradetext::fill(tradetext::pick(futurestable::kRefused, broker(), futurestable::kRefusedOthers),
                                   {a.psErrorData});
        })
        .onSuccess([this](const ParseRecv& a) { onOrderAnswer(a); });
}

// ---- the contract's information ----

void RIvoduWTViewQH::QueryGpInfo() {
    // Turns the typed code into a known contract, picks its trading code and asks for its figures.
    // Typing, the picker, a finished order and the form's reappearance all come here, so codes of
    // other lengths and the contract held in lastzqdm end the call early.
    const std::string typed = code();
    if (typed.size() != 5 && typed.size() != 6) return;
    if (typed == lastzqdm) return;
    const auto texts = contractTexts();
    const auto found = futuresrules::contractFor(typed, texts);
    if (!found) {
        // Five characters may be a six-character code not yet finished, so an unknown one ends
        // quietly and just the full length brings the alert.
        if (typed.size() == 6) alert(tradetext::fill(futurestable::kNotTradable, {typed}), 0);
        return;
    }
    const std::string c = futuresrules::codePart(texts[*found]);
    // The field gets the code as the contract list has it, which may differ from what was typed;
    // lastzqdm takes the same spelling so that the comparison above works next time.
    gpcodeText->setText(c);
    lastzqdm = c;
    // With showSellFlag set, presetPosition has already written the trading code into gddmLabel,
    // so the name alone is filled in. Otherwise the first trading code of the contract's account
    // type is chosen.
    if (showSellFlag) QueryGddmWithGpcodeEx(c);
    else gddmLabel->setText(QueryGddmWithGpcode(c).value_or(""));
    const auto k = contract(c);
    const ClientInfo* ci = client();
    // The label's text is the search key, so the label has to be filled before this line. When
    // nothing is found m_gdmx becomes null, and then sendMaximaQuery sends nothing and doBuySell
    // refuses the order.
    m_gdmx = k && ci && ci->gdinfos ? ci->gdinfos->GetGdMxByScIndexAndName(k->nAccountType, Text(gddmLabel->text()))
                                    : nullptr;
    sendInfoQuery();
    gpcodeText->resignFirstResponder();
}

void RIvoduWTViewQH::sendInfoQuery(bool figuresOnly) {
    // The flag is kept in the form and not in the request: onContractInfo reads it when an answer
    // arrives, so the latest call decides how that answer is treated.
    m_figuresOnly = figuresOnly;
    const std::string c = code();
    const auto k = contract(c);
    TradeSenders::OrderRow row;
    row.gpCode = c;
    // An unknown contract is sent with exchange 0, and a missing trading code below with empty
    // texts; neither stops the query.
    row.zhlbs = std::to_string(k ? k->njysdm : 0);
    row.gddms = m_gdmx ? m_gdmx->gddm.value_or("") : std::string();
    row.mmbzs = std::to_string(nmmfsSelected);
    row.WTPrice = gppriceText->text();
    row.XWDM = m_gdmx ? m_gdmx->xwdm.value_or("") : std::string();
    row.TBBZ = "0";
    request([row](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataTbbz(kInfo, w, s, row); });
}

// The quantity is emptied even when the checks below stop the request. The answer goes to onQuote,
// which asks for the contract's information in turn.
void RIvoduWTViewQH::reloadData1() {
    gpnumText->setText("");
    const std::string c = code();
    if (wtType != 1 || (c.size() != 5 && c.size() != 6)) return;
    const auto k = contract(c);
    const int32_t exchange = k ? k->njysdm : 0;
    request([c, exchange](EGetData& hub, int16_t w, uint64_t s) {
        hub.tradeSenders().sendTradeWTDataAccountType(kQuote, w, s, c, "0", 0, 0, exchange);
    });
}

void RIvoduWTViewQH::fillPrices(const ParseRecv& a) {
    // The three prices are read before the replacements below, because the latest price has to be
    // at hand for a side that has none.
    strbuyPrice = a.getFieldData(0, futurestable::kBuyPriceField);
    strsellPrice = a.getFieldData(0, futurestable::kSellPriceField);
    strnowPrice = a.getFieldData(0, futurestable::kLastPriceField);
    // A side without an offer shows the latest price instead.
    if (std::abs(orderrules::number(strbuyPrice)) < 0.1) strbuyPrice = strnowPrice;
    // The limit is 0.1 and not zero: with a latest price of 3512 a side at 0.05 is shown as 3512,
    // and a side at 0.2 keeps its own price.
    if (std::abs(orderrules::number(strsellPrice)) < 0.1) strsellPrice = strnowPrice;
    // Direction 1 takes the price of field 910 and direction 0 that of field 930; whatever stood
    // in the price field is overwritten.
    const std::string& p = nmmfsSelected == 1 ? strsellPrice : strbuyPrice;
    gppriceText->setText(futuresrules::fixed(orderrules::number(p), decimals()));
}

void RIvoduWTViewQH::storeMaxima(const ParseRecv& a) {
    // Figures for both directions and the three open/close choices are kept together, so a change
    // of choice needs a redraw and no new request. Clearing first keeps the numbers of a former
    // contract from remaining.
    maxPriceDic.clear();
    for (const auto& side : futurestable::kMaximaFields)
        for (int32_t field : side) maxPriceDic[field] = orderrules::integer(a.getFieldData(0, field));
    reload();
}

void RIvoduWTViewQH::refreshFigures() {
    const std::string c = code();
    // The short query suits a contract that QueryGpInfo has already taken up and that has a
    // trading code; anything else is left to the base form.
    if (!m_gdmx || (c.size() != 5 && c.size() != 6) || c != lastzqdm) return OrderForm::refreshFigures();
    sendInfoQuery(true);
}

void RIvoduWTViewQH::onContractInfo(const ParseRecv& a, bool succeeded) {
    // The exchange reads the flag and resets it in one step, so the next full answer is not
    // mistaken for a short one. This branch leaves price and quantity as the person entered them.
    if (std::exchange(m_figuresOnly, false)) {
        if (succeeded) kyzjLabel->setText(a.getFieldData(0, futurestable::kFundsField));
        // An empty lastmaxzqdm defeats the comparison in OnGpMaxBuySell, so the maxima are asked
        // for again even if code, price and funds are unchanged.
        lastmaxzqdm.clear();
        return OnGpMaxBuySell();
    }
    if (succeeded) {
        // Puts the contract picker on the row of this contract, or on row 0 if the loaded list
        // does not hold it.
        nselectindex2 = 0;
        for (size_t i = 0; i < m_kyhyArray.size(); ++i)
            if (futuresrules::codePart(m_kyhyArray[i]) == code()) nselectindex2 = int32_t(i);
        kyzjLabel->setText(a.getFieldData(0, futurestable::kFundsField));
    }
    // From here on a failed answer is treated like a successful one.
    fillPrices(a);
    // The flag serves for one answer: it spares the quantity set by presetPosition, and the
    // answers after it put 1 into the field.
    if (showSellFlag) showSellFlag = false;   // the host's quantity stays
    else gpnumText->setText("1");
    storeMaxima(a);
    // A five-character code gets its trading figures above but is not looked up on the quote side.
    if (code().size() != 6) return;
    searchQuote(code(), kSearchMarket, kFuturesMarketType);
}

void RIvoduWTViewQH::onQuote(const ParseRecv& a) {
    // The price has to be filled first, since sendInfoQuery sends the text of the price field
    // along.
    fillPrices(a);
    gpnumText->setText("1");
    sendInfoQuery();
}

void RIvoduWTViewQH::onMaxima(const ParseRecv& a) { storeMaxima(a); }

// ---- maxima ----

bool RIvoduWTViewQH::maximaAskable() {
    // For a code of another length the two maxima stay as shown; a price that is too low sets both
    // to 0. Both callers send nothing on a false answer.
    if (code().size() != 6) return false;
    // Below the smallest price of two decimals there is nothing to ask about.
    if (orderrules::number(gppriceText->text()) < 0.008) {
        maxbuysellLabel->setText("0");
        maxbuysellLabel1->setText("0");
        return false;
    }
    return true;
}

void RIvoduWTViewQH::OnGpMaxBuySell() {
    if (!maximaAskable()) return;
    const std::string c = code();
    // The same code, price, funds and tag as in the last query would bring the same answer, so
    // nothing is sent. An empty remembered text counts as a change.
    if (!lastmaxzqdm.empty() && !lastprice.empty() && !lastkyzj.empty() && lastmaxzqdm == c &&
        lastprice == gppriceText->text() && lastkyzj == kyzjLabel->text() && lastbsflag == tag())
        return;
    sendMaximaQuery();
    lastmaxzqdm = c;
    lastprice = gppriceText->text();
    lastkyzj = kyzjLabel->text();
    lastbsflag = tag();
}

void RIvoduWTViewQH::OnGpMaxBuySellWithGddmChange() {
    // A change of trading code is not among the values OnGpMaxBuySell compares, so this way leaves
    // the comparison out and sends directly.
    if (maximaAskable()) sendMaximaQuery();
}

void RIvoduWTViewQH::sendMaximaQuery() {
    const std::string c = code();
    if (!m_gdmx) return;
    const auto k = contract(c);
    TradeSenders::FuturesMax m;
    m.gpCode = c;
    m.xwCode = m_gdmx->xwdm.value_or("");
    m.gdType = k ? k->nAccountType : 0;
    // The code itself, not the label: for broker 104 the label holds the code's description.
    m.gddm = m_gdmx->gddm.value_or("");
    // These are the prices of the last answer read by fillPrices, not the person's entry in the
    // price field.
    m.NowPrice = strnowPrice;
    m.buyPrice = strbuyPrice;
    m.salePrice = strsellPrice;
    // Limited before the cast, so that a negative quantity becomes 0 and a huge one stops at
    // kMaxOrderQuantity instead of overflowing 32 bits.
    m.gpNum = int32_t(std::clamp<int64_t>(orderrules::integer(gpnumText->text()), 0, futuresrules::kMaxOrderQuantity));
    m.kpFlag = int32_t(ntradeTypeSelected);
    m.bsFlag = int32_t(ntradeTypeSelected);
    m.kyzj = orderrules::number(kyzjLabel->text());
    request([m](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataKpFlag(kMaxima, w, s, m); });
}

// ---- checks, confirmation, the order ----

void RIvoduWTViewQH::doBuySell() {
    // The texts are read once, so the checks and the message shown to the person speak of the same
    // values. The first check that fails ends the call with its message and names the field
    // concerned.
    const std::string c = code();
    const std::string price = gppriceText->text();
    const std::string quantity = gpnumText->text();
    const int64_t q = orderrules::integer(quantity);
    if (c.empty()) return checkFailed(futurestable::kNoCode, gpcodeText);
    // Four characters or fewer are refused here; five and six pass.
    if (c.size() <= 4) return checkFailed(futurestable::kShortCode, gpcodeText);
    // nbjfs 0 is the limit order; the other price type sends no price and so needs none.
    if (nbjfs == 0 && (price.empty() || orderrules::number(price) <= 0.0001))
        return checkFailed(futurestable::kNoPrice, gppriceText);
    if (quantity.empty() || q == 0) return checkFailed(futurestable::kNoQuantity, gpnumText);
    // An unknown contract is not refused at this point: the grid check below then works with a
    // step of 0.01.
    const auto k = contract(c);
    // A market order sends no price: the limit price left in the hidden field is not checked.
    if (nbjfs == 0 && !price.empty() && orderrules::number(price) >= 0.01 &&
        !futuresrules::onPriceGrid(price, k ? k->fminChangeUnit : 0.01f, decimals()))
        return checkFailed(futurestable::kOffGrid, gppriceText);
    // Zero has been caught above, so this line stops negative quantities.
    if (q <= 0) return checkFailed(futurestable::kNoQuantity2, gpnumText);
    // The limit is the number on the screen, read back from the label of the chosen direction, so
    // showMaxima must have run for the current open/close choice.
    const auto& most = nmmfsSelected == 0 ? maxbuysellLabel : maxbuysellLabel1;
    if (q > orderrules::integer(most->text())) return checkFailed(futurestable::kOverMaximum, gpnumText);
    if (!m_gdmx) return checkFailed(futurestable::kNoTradingCode, nullptr);
    // Separate from the maximum above, which may itself be larger than the request's number can
    // hold. Without this check confirmedOrder would cut the quantity down to its limit.
    if (q > futuresrules::kMaxOrderQuantity) return checkFailed(futurestable::kQuantityTooLarge, gpnumText);

    const bool buy = nmmfsSelected == 0;
    const std::string word(buy ? futurestable::kBuyTitle : futurestable::kSellTitle);
    const std::string openClose = tradeTypeSeg->titleForSegment(tradeTypeSeg->selectedSegmentIndex());
    const std::string message =
        nbjfs != 0 ? tradetext::fill(futurestable::kMarketConfirmation,
                                     {word, openClose, c, gpnameLabel->text(),
                                      futurestable::kPriceTypes[size_t(std::clamp(m_nsjfsindex, 0, 1))], quantity,
                                      gddmLabel->text()})
                   : tradetext::fill(futurestable::kLimitConfirmation,
                                     {word, openClose, c, gpnameLabel->text(), price, quantity, gddmLabel->text()});
    m_bfirstalertflag = true;
    // confirmedOrder() is evaluated now, while the message is being shown, so the order sent after
    // the confirmation carries the values in the message even if the form changes in between.
    confirm(message, confirmedOrder(), kConfirmTag, std::string(buy ? futurestable::kBuyConfirm : futurestable::kSellConfirm),
            "取消");
}

TradeForm::Pending RIvoduWTViewQH::confirmedOrder() const {
    const std::shared_ptr<GdmxInfo> gd = m_gdmx;
    // Without a trading code there is nothing to send; the returned step just calls stopanimate.
    if (!gd) return [](TradeForm& f) { f.stopanimate(); };
    const std::string c = code();
    // Stays -1 unless the quote search has found a set code of the futures market type; the step
    // below then leaves the watch list alone.
    const int32_t watchMarket =
        findHqSetcodeFlag && EGetData::getMarketTypeFromSetCode(int16_t(hqSetcode)) == kFuturesMarketType ? hqSetcode : -1;
    const auto k = contract(c);
    TradeSenders::FuturesOrder o;
    o.AccoutType = k ? k->nAccountType : 0;
    o.gddm = gd->gddm.value_or("");
    o.gpCode = c;
    // A market order carries the fixed text 0.00, whatever the hidden price field still holds; a
    // limit price is written with the contract's decimals.
    o.gpPrice = nbjfs == 1 ? "0.00" : futuresrules::fixed(orderrules::number(gppriceText->text()), decimals());
    o.gpNum = int32_t(std::clamp<int64_t>(orderrules::integer(gpnumText->text()), 0, futuresrules::kMaxOrderQuantity));
    o.xwdm = gd->xwdm.value_or("");
    o.bsFlag = int32_t(nmmfsSelected);
    o.fpFlag = int32_t(ntradeTypeSelected);
    o.tbFlag = 0;
    o.wtTpye = int32_t(nbjfs);
    o.Cjsx = nbjfs != 0 ? 2 : 0;
    // The order and the trading code are captured by value, so the step reads no field of the form
    // when it runs.
    return [gd, o, watchMarket](TradeForm& f) {
        // The cast holds because doBuySell hands the step to this form's own confirmation; running
        // it on another kind of form would be undefined.
        auto& form = static_cast<RIvoduWTViewQH&>(f);
        if (form.m_btradeingflag) return;
        auto hub = form.eGetData.lock();
        if (!hub) return form.stopanimate();
        // The saved input follows the captured trading code, which may differ from the one chosen
        // on the form since.
        if (hub->inputSave) {
            hub->inputSave->gddm = gd->gddm;
            hub->inputSave->accoutType = int16_t(gd->wttype);
        }
        form.lastprice = o.gpPrice;
        // Done before the order is sent, so the contract joins the watch list whatever the order's
        // outcome.
        if (watchMarket >= 0)
            if (auto watch = form.operVADDelegate.lock()) watch->addStock(o.gpCode, watchMarket);
        form.sendOrder([o](EGetData& h, int16_t w, uint64_t s) { h.tradeSenders().sendTradeWTDataAccoutType(kOrder, w, s, o); });
    };
}

void RIvoduWTViewQH::onOrderAnswer(const ParseRecv& a) {
    // Text sent with the answer is shown as it is; if there is none, the broker's own acceptance
    // text is filled with field 146.
    std::string message = a.getFieldData(0, 149);
    if (message.empty())
        message = tradetext::withContract(tradetext::pick(futurestable::kAccepted, broker(), futurestable::kAcceptedOthers),
                                          a.getFieldData(0, 146));
    alert(message, 0);
    // cleanscreenEx leaves the code in its field, and QueryGpInfo depends on that to load the same
    // contract again with new funds and maxima. In the other order the fresh figures would be
    // wiped.
    cleanscreenEx();
    QueryGpInfo();
    after(1, "refreshAfterWTJY", &RIvoduWTViewQH::refreshAfterWTJY);
}

void RIvoduWTViewQH::refreshAfterWTJY() {
    // The timer runs this a second after the answer, and the host may be gone by then.
    auto host = myDelegate.lock();
    if (!host) return;
    host->showrmbzc();
    host->refreshGFCXFunc();
}
