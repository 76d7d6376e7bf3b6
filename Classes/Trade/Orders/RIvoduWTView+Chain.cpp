// The order form's lookup chain: security information (62), name, funds and risk (51, or 142 for
// an exercise), the quote (4) and the largest quantity (5 or the positions 6), and the risk notice.
// Each answer is taken only while the form is shown and only for the code it was asked for: an
// answer for a code the person has since replaced is stale and changes nothing.
#include <utility>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Trade/Orders/OrderRules.h"
#include "Classes/Trade/Orders/RIvoduWTView.h"

namespace {

// rfind from position 0 can match at the start only, so this tests the prefix: "580001" passes,
// "600580" does not.
bool isWarrant(const std::string& code) { return code.rfind("03", 0) == 0 || code.rfind("58", 0) == 0; }

}  // namespace

// Ties each answer kind to its handler. The sending methods note the code they ask for in an
// m_asked member, which `fresh` then checks: 51 and 142 share m_askedName, 5 and 6 share
// m_askedMax.
void RIvoduWTView::answers() {
    // The lookups: shown form, no time-out, the code still the form's.
    auto fresh = [this](const ParseRecv& a, const std::string& asked) { return baddflag && !a.IsTimeOut() && current(asked); };
    // A failure is handled too: onSecurityInfo then classifies with market -1 and the chain still
    // goes on to name and funds.
    TradeForm::answers(62).background().onEither([=, this](const ParseRecv& a, bool succeeded) {
        if (fresh(a, m_askedInfo)) onSecurityInfo(a, succeeded);
    });
    TradeForm::answers(51).background().onSuccess([=, this](const ParseRecv& a) {
        if (fresh(a, m_askedName)) onNameAndFunds(a);
    });
    TradeForm::answers(142).background().onSuccess([=, this](const ParseRecv& a) {
        if (fresh(a, m_askedName)) onExerciseInfo(a);
    });
    TradeForm::answers(4).background().onSuccess([=, this](const ParseRecv& a) {
        if (fresh(a, m_askedQuote)) onQuote(a);
    });
    for (int32_t kind : {5, 6}) {
        TradeForm::answers(kind).background().onEither([=, this](const ParseRecv& a, bool) {
            if (fresh(a, m_askedMax)) onMaximum(a, kind);
        });
    }
    // The acknowledgement and the order are answered whether the form is shown or not.
    TradeForm::answers(159)
        .background()
        .onSuccess([this](const ParseRecv&) { afterAlert([](TradeForm& f) { static_cast<RIvoduWTView&>(f).ReQueryGpInfo(); }); })
        .onFailure([this](const ParseRecv& a) {
            // A failure without btipflag ends here, with no alert and the form's input kept.
            if (!a.btipflag) return;
            alert(a.psErrorData, kResultTag);
            cleanscreen();
        });
    TradeForm::answers(9).background().onSuccess([this](const ParseRecv& a) { onOrderAnswer(a); }).onFailure([this](const ParseRecv& a) {
        onOrderAnswer(a);
    });
}

// Starts the chain once the code has six characters. lastzqdm is set on sending, not on the
// answer, so calling this again with the same code sends nothing, even if the first lookup failed.
void RIvoduWTView::QueryGpInfo() {
    const std::string c = code();
    if (c.size() != 6) return;
    if (tag() == ordertable::Exercise && !isWarrant(c)) return;
    if (c == lastzqdm) return;
    lastzqdm = c;
    m_askedInfo = c;
    request([c](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(62, w, s, c, "0", 0, 0); });
}

// Repeats the name and funds step after the 159 acknowledgement succeeds. It always asks 51 and
// passes the form's tag as the flag, where askNameAndFunds passes GetBsFlag().
void RIvoduWTView::ReQueryGpInfo() {
    const std::string c = code();
    const int32_t flag = tag();
    m_askedName = c;
    request([=](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(51, w, s, c, "0", 0, flag); });
}

void RIvoduWTView::onSecurityInfo(const ParseRecv& a, bool ok) {
    const std::string c = code();
    // The old values must be read before the assignments below; they decide whether the order type
    // is reset and the rows are reloaded.
    const int32_t oldMarket = m_setcode;
    const bool oldHg = m_bolhg, oldZyck = m_bzyck, oldZyrk = m_bzyrk;
    const ClientInfo* ci = client();
    const auto sc = orderrules::classify(ci, c, ok ? model::intValue(a.getFieldData(0, 100)) : -1,
                                         {.decimals = m_xsflag, .bond = m_bolzq}, ordertable::isBuySide(tag()));
    m_setcode = sc.market;
    m_xsflag = sc.decimals;
    m_bolzq = sc.bond;
    m_bolhg = sc.repo;
    // The markets' lists differ, so an index does not carry over: 4 is 五档即成剩撤 in Shenzhen but past
    // the end of Shanghai's three entries. Index 1 exists in both and is the first type after the
    // limit order.
    if (m_bsjwtflag && m_setcode != oldMarket) {
        m_nsjfsindex = 1;
        showOrderType();
    }
    m_bzyck = sc.pledgeOut;
    m_bzyrk = sc.pledgeIn;
    m_ngzdw = sc.unit;
    for (auto* unit : {gpnumdwLabel.get(), dbsldwLabel.get()}) unit->setText(std::string(orderrules::unitText(m_ngzdw)));
    if (ci) useShareholder(ci->AutoChangeGddm(m_gdmx, c, false, m_setcode));
    if (m_bzyck != oldZyck || m_bzyrk != oldZyrk || m_bolhg != oldHg) reload();
    // A new code needs the whole answer. If a refresh had left this true, onNameAndFunds would
    // return before filling in the name and price.
    m_figuresOnly = false;
    askNameAndFunds();
}

void RIvoduWTView::askNameAndFunds() {
    const std::string c = code();
    const int16_t kind = tag() == ordertable::Exercise ? 142 : 51;
    const int32_t flag = GetBsFlag();
    m_askedName = c;
    request([=](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(kind, w, s, c, "0", 0, flag); });
}

// Renews funds and maximum while leaving name, price and risk notice alone: the flag makes the
// next 51 or 142 answer stop after the figures.
void RIvoduWTView::refreshFigures() {
    if (!codeIsComplete()) return;
    m_figuresOnly = true;
    askNameAndFunds();
}

void RIvoduWTView::onNameAndFunds(const ParseRecv& a) {
    const std::string c = code();
    kyzjLabel->setText(a.getFieldData(0, 301));
    // The exchange clears the flag, so it serves one answer. OnGpMaxBuySell skips a request whose
    // inputs have not changed; an emptied lastmaxzqdm cannot equal a complete code, so the maximum
    // is asked again.
    if (std::exchange(m_figuresOnly, false)) {
        lastmaxzqdm.clear();
        return OnGpMaxBuySell();
    }
    // Must precede limitPrices, which reads the name back from this label.
    gpnameLabel->setText(a.getFieldData(0, 141));
    const int32_t risk = tag() == ordertable::Buy ? model::intValue(a.getFieldData(0, 1223)) : 0;
    m_bpopupflag = false;
    const bool pledge = m_bzyck || m_bzyrk;
    // The quote is asked for only when the price is still open. With bsdmmflag set the price comes
    // from wtPrice, once, and a pledge is fixed at 1.000; the maximum is then asked here,
    // otherwise by onQuote.
    if (!bsdmmflag && !pledge) {
        m_askedQuote = c;
        request([c](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(4, w, s, c, "0", 0, 0); });
    } else {
        bsdmmflag = false;
        gppriceText->setText(pledge ? "1.000" : orderrules::priceText(wtPrice, m_xsflag));
        limitPrices(float(orderrules::number(a.getFieldData(0, 946))));
        OnGpMaxBuySell();
    }
    if (risk == 2 || risk == 4 || risk == 5) showRiskNotice(a, risk);
    if (risk == 3) askRiskQuestion(a);
    // An open notice or question keeps the focus away from the price field.
    if (m_bpopupflag) return;
    focusSoon(gppriceText);
}

// Funds and maximum both come with this answer, so no quote or maximum request follows. A price
// that is zero or not a number leaves the field as it was.
void RIvoduWTView::onExerciseInfo(const ParseRecv& a) {
    kyzjLabel->setText(a.getFieldData(0, 301));
    maxbuysellLabel->setText(a.getFieldData(0, 211));
    if (std::exchange(m_figuresOnly, false)) return;
    gpnameLabel->setText(a.getFieldData(0, 141));
    const std::string price = a.getFieldData(0, 145);
    if (orderrules::number(price) > 0) gppriceText->setText(price);
    focusSoon(gpnumText);
}

void RIvoduWTView::onQuote(const ParseRecv& a) {
    // Set first, because OnGpMaxBuySell below takes the price from this field.
    gppriceText->setText(orderrules::quotePrice(a, tag()));
    limitPrices(float(orderrules::number(a.getFieldData(0, 946))));
    if (!m_bpopupflag) focusSoon(gppriceText);
    if (codeIsComplete())
        if (auto shell = theDelegate.lock()) shell->showStockDetail(code(), m_setcode);
    OnGpMaxBuySell();
}

void RIvoduWTView::limitPrices(float close) {
    const std::string name = gpnameLabel->text(), c = code();
    fztjg = EGetData::GetTPPrice(name, c, int16_t(m_setcode), close, true, m_xsflag);
    fdtjg = EGetData::GetTPPrice(name, c, int16_t(m_setcode), close, false, m_xsflag);
    maxPriceLabel->setText(orderrules::limitText(fztjg, m_xsflag));
    minPriceLabel->setText(orderrules::limitText(fdtjg, m_xsflag));
}

// Asks for the largest quantity: kind 5 with price and funds for the buy side and repos, kind 6
// for other sells once m_gdmx is set, and a plain "0" for the rest. The last... members hold the
// inputs of the latest call that reached the end, so an unchanged call sends nothing.
void RIvoduWTView::OnGpMaxBuySell() {
    if (!codeIsComplete()) return;
    const std::string c = code(), price = gppriceText->text(), funds = kyzjLabel->text();
    const int32_t mode = tag();
    if (ordertable::isBuySide(mode) || m_bolhg) {
        // With 2 decimals the bound is 0.008, so 0.01 passes, while an empty field reads as 0 and
        // stops here without a request.
        if (orderrules::number(price) < orderrules::minimumPrice(m_xsflag)) {
            maxbuysellLabel->setText("0");
            maxslider->enableslider(false);
            return;
        }
        if (c == lastmaxzqdm && funds == lastkyzj && price == lastprice && mode == lastbsflag) return;
        const auto list = ordertable::orderTypes(m_setcode);
        // A negative index becomes huge as size_t and fails the size check, giving 0. In Shanghai,
        // index 1 gives code "4", sent as 4.
        const int32_t typeCode = m_bsjwtflag && size_t(m_nsjfsindex) < list.size()
                                     ? int32_t(orderrules::integer(list[size_t(m_nsjfsindex)].code))
                                     : 0;
        const int32_t flag = m_bsjwtflag ? 67 : GetBsFlag();
        const double kyzj = orderrules::number(funds);
        m_askedMax = c;
        request([=](EGetData& hub, int16_t w, uint64_t s) {
            hub.tradeSenders().sendTradeWTDataKyzj(5, w, s, c, price, typeCode, flag, kyzj);
        });
    } else if (m_gdmx && (mode == ordertable::Sell || mode == ordertable::BatchSell)) {
        // The positions request carries neither price nor funds, so code and mode suffice for the
        // comparison. The code is looked up in the answer, by onMaximum.
        if (c == lastmaxzqdm && mode == lastbsflag) return;
        m_askedMax = c;
        request([](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryData(6, w, s); });
    } else {
        maxbuysellLabel->setText("0");
    }
    lastmaxzqdm = c;
    lastprice = price;
    lastkyzj = funds;
    lastbsflag = mode;
}

// A failed kind 5 leaves the old maximum in its label, while a failed kind 6 passes a null answer
// to GetKmsl. Either way maximumShown runs at the end.
void RIvoduWTView::onMaximum(const ParseRecv& a, int32_t kind) {
    const bool ok = a.bsucflag;
    if (kind == 5 && ok) {
        maxbuysellLabel->setText(a.getFieldData(0, 201));
        if (const std::string funds = a.getFieldData(0, 301); !funds.empty()) kyzjLabel->setText(funds);
    } else if (kind == 6) {
        const std::string c = code();
        maxbuysellLabel->setText(m_gdmx ? trade_answers::GetKmsl(ok ? &a : nullptr, c, model::describe(m_gdmx->gddm),
                                                  m_gdmx->xwdm.value_or(""), m_gdmx->zjzh.value_or(""))
                                        : "0");
        if (codeIsComplete())
            if (auto shell = theDelegate.lock()) shell->showStockDetail(c, m_setcode);
    }
    maximumShown();
}

// Hands the base form the maximum as a whole number, the quantity for the slider's position, and
// the slider position for the typed quantity: 300 of 1000 stands at 30. An empty label counts as
// "0".
void RIvoduWTView::maximumShown() {
    const std::string most = maxbuysellLabel->text().empty() ? "0" : maxbuysellLabel->text();
    OrderForm::maximumShown(orderrules::integer(most),
                            orderrules::sliderQuantity(float(maxslider->value()), most, gpnumText->text(), m_ngzdw),
                            orderrules::sliderValue(gpnumText->text(), most));
}

// ---- risk ----

void RIvoduWTView::showRiskNotice(const ParseRecv& a, int32_t level) {
    const auto notice = orderrules::riskNotice(a.getFieldData(0, 149));
    // m_bpopupflag stays false here, so onNameAndFunds goes on to focus the price.
    if (!notice) return;
    // Kept for OnWltpAction, which sends it along with the acknowledgement.
    m_strmessagetitle = a.getFieldData(0, 1284);
    if (m_pwltpview) m_pwltpview->removeFromSuperview();
    const cg::Rect b = bounds();
    m_pwltpview = ETWltpview::initWithFram(cg::Rect(0, 0, b.width(), b.height()), 5, int32_t(b.width() - 30), notice->title);
    m_pwltpview->SetButtonInfo(notice->buttons, notice->button1, notice->button2);
    m_pwltpview->Setcontent(notice->content);
    m_pwltpview->setNriskflag(level);
    m_pwltpview->SetLinkInfo(notice->linkCaption, notice->linkAddress);
    m_pwltpview->setMyActionDelegate(myActionDelegate);
    // shared_from_this needs the form to be owned by a shared_ptr, and throws otherwise.
    m_pwltpview->setMywltpDelegate(std::static_pointer_cast<RIvoduWTView>(shared_from_this()));
    addSubview(m_pwltpview);
    m_bpopupflag = true;
}

void RIvoduWTView::askRiskQuestion(const ParseRecv& a) {
    const std::string text = a.getFieldData(0, 149);
    // Without a text there is no question, and the flag stays false.
    if (text.empty()) return;
    m_strmessagetitle = a.getFieldData(0, 1284);
    clearFocus();
    confirm(orderrules::replaceBreaks(text, "\r") + "\r\r", kRiskQuestionTag, std::string(ordertable::kYes),
            std::string(ordertable::kNo));
    m_bpopupflag = true;
}

// Refusing clears the form. Accepting sends the acknowledgement 159 for riskflag 2 alone, and its
// success leads to ReQueryGpInfo; for other values accepting just ends the pop-up state.
void RIvoduWTView::OnWltpAction(bool accepted, int32_t riskflag) {
    jyhasoper();
    m_bpopupflag = false;
    if (!accepted) return cleanscreen();
    if (riskflag != 2) return;
    const std::string message = m_strmessagetitle;
    request([message](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataRisk(159, w, s, 8, message); });
}
