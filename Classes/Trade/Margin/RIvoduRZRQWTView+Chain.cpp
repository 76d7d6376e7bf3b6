// The margin form's queries and its order: the eligible list, the lookup chain (62, 51 or 8171,
// 4, then the maximum), the checks, the confirmation and the order answer. Lookup answers are taken
// only while the form is shown, never from a time-out, and only for the code they were asked for.
#include <cstdio>
#include <limits>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/Margin/RIvoduRZRQWTView.h"
#include "Classes/Trade/Orders/OrderRules.h"

using margintable::Row;

// Registers one handler for each kind of answer, called once from build() after the controls
// exist. The lookups run as a chain, each handler sending the next question: onSecurityInfo asks
// for the name, onName the quote or the maximum, and onQuote the maximum.
void RIvoduRZRQWTView::answers() {
    // The asked code is read from its member when the answer arrives, not when the handler is
    // registered, so one registration serves every later question. Each step has its own member,
    // since a new 62 may be out while a maximum is still awaited.
    auto fresh = [this](const ParseRecv& a, const std::string& asked) { return baddflag && !a.IsTimeOut() && current(asked); };
    for (const auto& op : margintable::kOperations) {
        const int32_t kind = op.tag;
        TradeForm::answers(kind).background().onEither([this, kind](const ParseRecv& a, bool) {
            // Cleared before the shown test. An answer that comes while the form is hidden would
            // otherwise leave the flag up, and loadList() would return at its first line until
            // cleanscreen().
            isptcxLoading = false;
            if (!baddflag) return;
            // Must be set before onList(), which reads it to decide how the rows are built. The
            // list belongs to an operation and not to a code, so fresh() is not used here and a
            // time-out also reaches onList().
            ptcxFlag = kind;
            onList(a);
        });
    }
    TradeForm::answers(62).background().onEither([=, this](const ParseRecv& a, bool succeeded) {
        if (fresh(a, m_askedInfo)) onSecurityInfo(a, succeeded);
    });
    // QueryGpInfo's answer leads to one of these two, by whether the operation uses the credit
    // code. Both answers are read by the same onName().
    for (int32_t kind : {51, 8171}) {
        TradeForm::answers(kind).background().onEither([=, this](const ParseRecv& a, bool) {
            if (fresh(a, m_askedName)) onName(a);
        });
    }
    // Taken on success alone, unlike the other lookups: a failed quote sets no price and asks no
    // maximum.
    TradeForm::answers(4).background().onSuccess([=, this](const ParseRecv& a) {
        if (fresh(a, m_askedQuote)) onQuote(a);
    });
    // Four queries give a maximum: 5 for the plain buy, 6 for the plain sell, 8169 at a limit
    // price and 117 at a market price type. The kind is captured because the answer of 6 is read
    // in a different way.
    for (int32_t kind : {5, 6, 117, 8169}) {
        TradeForm::answers(kind).background().onEither([=, this](const ParseRecv& a, bool) {
            if (fresh(a, m_askedMax)) onMaximum(a, kind);
        });
    }
    // The order is answered whether the form is shown or not.
    TradeForm::answers(9)
        .order()
        .failing([this](const ParseRecv& a) { return tradetext::orderRefused(int16_t(broker()), false, a.psErrorData); })
        .onSuccess([this](const ParseRecv& a) { onOrderAnswer(a); });
}

// ---- the eligible list ----

void RIvoduRZRQWTView::loadList() {
    // One list request at a time, and none for the plain buy and sell, which have no list.
    if (isptcxLoading || !marginrules::isMargin(tag())) return;
    if (ptcxFlag == tag() && isptcxDone) {
        ptcxButton->setEnabled(true);
        return;
    }
    // The hub lists cash repayment's contracts only for broker 50; nothing else is sent, so nothing
    // may wait for an answer.
    if (cashRepay() && broker() != 50) return;
    // Both flags change before the request goes out. With isptcxDone down, showPtcx() does not
    // open the rows of the previous operation while the new ones are awaited.
    isptcxLoading = true;
    isptcxDone = false;
    ptcxButton->setEnabled(false);
    // The operation's tag is also the number of its list query, which is why answers() can
    // register the list handlers straight from kOperations.
    const int16_t kind = int16_t(tag());
    request([kind](EGetData& hub, int16_t w, uint64_t s) {
        hub.tradeSenders().sendTradeQueryData(kind, kind, w, s, hub.GetStartIndex(), margintable::kListLines, 0, "");
    });
}

// Ends the wait that loadList() began. A failed answer empties the array, so that rows of an
// earlier operation cannot be picked under the present one.
void RIvoduRZRQWTView::onList(const ParseRecv& a) {
    ptcxButton->setEnabled(a.bsucflag && !a.IsTimeOut());
    isptcxDone = true;
    ptcxArray = a.bsucflag ? marginrules::listRows(a, ptcxFlag, broker()) : std::vector<marginrules::ListRow>{};
}

// ---- the lookup chain ----

void RIvoduRZRQWTView::QueryGpInfo() {
    const std::string c = code();
    // The lookup starts at six characters and once per code. Choosing a row of the list calls this
    // directly, and a later end of entry in the code field with the same text then sends nothing.
    if (c.size() != 6 || c == lastzqdm) return;
    lastzqdm = c;
    m_askedInfo = c;
    request([c](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(62, w, s, c, "0", 0, 0); });
}

// Takes the market, decimals, unit and repo or pledge state of the code, then asks for the name. A
// failed answer passes -1 as the market number to classify() and the chain goes on. The old market
// and flags are kept first, because the steps below act on the differences.
void RIvoduRZRQWTView::onSecurityInfo(const ParseRecv& a, bool ok) {
    const std::string c = code();
    const int32_t oldMarket = m_setcode;
    const bool oldHg = m_bolhg, oldZyck = m_bzyck, oldZyrk = m_bzyrk;
    const ClientInfo* ci = client();
    // A pledge code goes out on the plain buy only; every other operation takes it in.
    const auto sc = orderrules::classify(ci, c, ok ? model::intValue(a.getFieldData(0, 100)) : -1,
                                         {.decimals = m_xsflag, .bond = m_bolzq}, tag() == margintable::PlainBuy);
    m_setcode = sc.market;
    m_xsflag = sc.decimals;
    m_bolzq = sc.bond;
    m_bolhg = sc.repo;
    m_bzyck = sc.pledgeOut;
    m_bzyrk = sc.pledgeIn;
    m_ngzdw = sc.unit;
    // The price types depend on the market, so an index chosen for the old one could name another
    // type in the new list. A market order goes back to index 1, and showPriceType() rewrites the
    // label and m_bsjwtflag. It reads m_setcode, which must be assigned by now.
    if (m_bsjwtflag && m_setcode != oldMarket) {
        m_nsjfsindex = 1;
        showPriceType();
    }
    gpnumdwLabel->setText(std::string(orderrules::unitText(m_ngzdw)));
    if (ci) {
        // Looks for the shareholder that suits the code and market, first with the form's credit
        // flag. When a credit search finds none, it is repeated once with the flag off.
        auto gd = ci->AutoChangeGddm(m_gdmx, c, m_bxygdflag, m_setcode);
        if (!gd && m_bxygdflag) gd = ci->AutoChangeGddm(m_gdmx, c, false, m_setcode);
        // Entries are compared by pointer: the list copy shares its objects with the client's
        // data. Without a match ngdIndex keeps its value, and the picker opens there.
        const auto list = shareholders();
        for (size_t i = 0; i < list.size(); ++i)
            if (gd && list[i] == gd) ngdIndex = int32_t(i);
        // Called with null too. That empties m_gdmx, and doBuySell() then stops with the missing
        // shareholder message instead of ordering under the previous code's account.
        useShareholder(gd);
    }
    // The captions of price, maximum and quantity follow these three flags in the plain modes, so
    // the table is rebuilt when one changed and left alone otherwise.
    if (m_bzyck != oldZyck || m_bzyrk != oldZyrk || m_bolhg != oldHg) reload();
    const int16_t kind = marginrules::usesCredit(tag()) ? 8171 : 51;
    const int32_t flag = marginrules::queryFlag(tag());
    m_askedName = c;
    request([=](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(kind, w, s, c, "0", 0, flag); });
}

// Fills the name and the figures that come with it, then picks the next step: the maximum at once
// for stock repayment, the quote for ordinary codes, or a fixed price and the maximum for pledge
// codes. A failed answer skips the labels but not the next step.
void RIvoduRZRQWTView::onName(const ParseRecv& a) {
    const std::string c = code();
    const int32_t t = tag(), b = broker();
    if (a.bsucflag) {
        gpnameLabel->setText(a.getFieldData(0, 141));
        // kyzjLabel serves the funds, rate and owed rows alike. This works because the row table
        // gives no operation more than one of them.
        if (t == margintable::PlainBuy || t == margintable::PlainSell)
            kyzjLabel->setText(a.getFieldData(0, margintable::kAvailableField));
        else if (marginrules::hasRow(t, b, Row::Rate))
            kyzjLabel->setText(marginrules::rateText(a.getFieldData(0, margintable::kRateField), b));
        else if (marginrules::hasRow(t, b, Row::Owed))
            kyzjLabel->setText(a.getFieldData(0, margintable::kOwedField));
        // Here the answer itself holds the maximum, so no query will bring one and maximumShown()
        // has to be called from here. An empty field counts as "0".
        if (marginrules::repayableWithName(t, b)) {
            const std::string repayable = a.getFieldData(0, margintable::kRepayableField);
            maxbuysellLabel->setText(repayable.empty() ? "0" : repayable);
            maximumShown();
        }
    }
    // Stock repayment has no price row, so the quote is skipped and the cursor goes straight to
    // the quantity.
    if (t == margintable::StockRepay && !marginrules::repayableWithName(t, b)) {
        gpnumText->SetTextFocus();
        return OnGpMaxBuySell();
    }
    if (!m_bzyck && !m_bzyrk) {
        m_askedQuote = c;
        request([c](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(4, w, s, c, "0", 0, 0); });
        return;
    }
    // Pledge codes have no quote to wait for: the price is set to 1.000, the same text
    // confirmedOrder() sends for them.
    gppriceText->setText("1.000");
    if (fieldShown(*gppriceText)) gppriceText->SetTextFocus();
    OnGpMaxBuySell();
}

// Sets the price from field 930, or from field 910 when 930 is below 0.01, as with "0.00". The
// price must be in its field before OnGpMaxBuySell(), which reads it from there.
void RIvoduRZRQWTView::onQuote(const ParseRecv& a) {
    const std::string latest = a.getFieldData(0, 930);
    gppriceText->setText(orderrules::number(latest) < 0.01 ? a.getFieldData(0, 910) : latest);
    const float close = float(orderrules::number(a.getFieldData(0, 946)));
    const std::string name = gpnameLabel->text(), c = code();
    // Both limits are kept for the confirmation's text. GetTPPrice() takes the security's name
    // from the label, so onName() has to come before the quote.
    fztjg = EGetData::GetTPPrice(name, c, int16_t(m_setcode), close, true, m_xsflag);
    fdtjg = EGetData::GetTPPrice(name, c, int16_t(m_setcode), close, false, m_xsflag);
    if (fieldShown(*gppriceText)) gppriceText->SetTextFocus();
    OnGpMaxBuySell();
}

// Asks the maximum for what the form now holds, with the query that fits the operation. The code,
// price, funds and tag of the last question are remembered, so that leaving the price field
// unchanged does not send the same question again.
void RIvoduRZRQWTView::OnGpMaxBuySell() {
    const std::string c = code(), price = gppriceText->text(), funds = kyzjLabel->text();
    const int32_t t = tag();
    if (!cashRepay() && c.size() != 6) return;
    auto repeated = [&] { return c == lastmaxzqdm && funds == lastkyzj && price == lastprice && t == lastbsflag; };
    // Below the least price for these decimals no query is sent: the maximum reads "0" and the
    // slider is locked.
    auto belowFloor = [&] {
        if (orderrules::number(price) >= orderrules::minimumPrice(m_xsflag)) return false;
        maxbuysellLabel->setText("0");
        maxslider->enableslider(false);
        return true;
    };
    if (t == margintable::PlainSell) {
        // A plain sell's maximum does not depend on the price or funds, so only code and tag count
        // as a repeat. A shareholder is needed because onMaximum() finds the holding by it.
        if (!m_gdmx || (c == lastmaxzqdm && t == lastbsflag)) return;
        m_askedMax = c;
        request([](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryData(6, w, s); });
    } else if (marginrules::isMargin(t)) {
        // Broker 32 tells the repayable quantity with the name.
        if (t == margintable::StockRepay && broker() == 32) return;
        // Stock and cash repayment skip both tests. Neither has a price to check, and cash
        // repayment must be able to ask the same question again after an order.
        if (t != margintable::StockRepay && !cashRepay()) {
            if (belowFloor() || repeated()) return;
        }
        // At a market type the price goes out empty with the type's index; otherwise the typed
        // price goes with 0. For example, index 2 gives ("", 2) and query 117, while index 0 at
        // 10.50 gives ("10.50", 0) and query 8169.
        sendMaximum(c, m_nsjfsindex >= 1 && hasPriceType() ? "" : price, hasPriceType() ? m_nsjfsindex : 0);
    } else if (t == margintable::PlainBuy) {
        if (belowFloor() || repeated()) return;
        const double kyzj = orderrules::number(funds);
        m_askedMax = c;
        request([=](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataKyzj(5, w, s, c, price, 0, 0, kyzj); });
    } else {
        maxbuysellLabel->setText("0");
    }
    lastmaxzqdm = c;
    lastprice = price;
    lastkyzj = funds;
    lastbsflag = t;
}

// Chooses between 8169 for a limit price and 117 for a market type. It does not test for repeats
// itself, so pickerChosen() can use it to force a new question.
void RIvoduRZRQWTView::sendMaximum(const std::string& c, const std::string& price, int32_t typeIndex) {
    const int32_t flag = marginrules::queryFlag(tag());
    m_askedMax = c;
    if (typeIndex < 1) {
        request([=](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataKyzj(8169, w, s, c, price, 0, flag, 0); });
        return;
    }
    const auto list = ordertable::orderTypes(m_setcode);
    // The order type's code comes from the market's list; an index past its end sends 0.
    const int32_t typeCode = size_t(typeIndex) < list.size() ? int32_t(orderrules::integer(list[size_t(typeIndex)].code)) : 0;
    request([=](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTData(117, w, s, c, price, typeCode, flag); });
}

// Puts the answer into the maximum's label and lets maximumShown() adjust the slider. The answer
// of 6 covers holdings, and the quantity is found by code and the shareholder's gddm, xwdm and
// zjzh; the other kinds carry the maximum in field 201.
void RIvoduRZRQWTView::onMaximum(const ParseRecv& a, int32_t kind) {
    const bool ok = a.bsucflag;
    if (kind == 6) {
        const std::string c = code();
        maxbuysellLabel->setText(m_gdmx ? trade_answers::GetKmsl(ok ? &a : nullptr, c, model::describe(m_gdmx->gddm),
                                                  m_gdmx->xwdm.value_or(""), m_gdmx->zjzh.value_or(""))
                                        : "0");
    } else {
        // Cash repayment's answer also fills the available and withdrawable amounts. At broker 114
        // the withdrawable field is 201, the same as the maximum's, but that broker's form has no
        // such row.
        if (cashRepay()) {
            kyzjLabel->setText(a.getFieldData(0, margintable::kAvailableField));
            bjfsLabel->setText(a.getFieldData(0, margintable::withdrawableField(broker())));
        }
        if (ok) maxbuysellLabel->setText(a.getFieldData(0, 201));
    }
    maximumShown();
    if (codeIsComplete())
        if (auto shell = theDelegate.lock()) shell->showStockDetail(code(), m_setcode);
}

void RIvoduRZRQWTView::maximumShown() {
    const std::string most = maxbuysellLabel->text().empty() ? "0" : maxbuysellLabel->text();
    // Cash repayment has no quantity: its slider sets the amount.
    std::optional<std::string> fromSlider;
    // fromSlider stays empty for cash repayment, so the base form gets no quantity to write.
    if (!cashRepay()) fromSlider = orderrules::sliderQuantity(float(maxslider->value()), most, gpnumText->text(), m_ngzdw);
    OrderForm::maximumShown(orderrules::integer(most), fromSlider, orderrules::sliderValue(gpnumText->text(), most));
}

// ---- checks, confirmation, the order ----

void RIvoduRZRQWTView::submit() {
    // Puts the quantity into its normal form before doBuySell() reads it, so the checks, the
    // confirmation and the order work on the same text.
    if (!cashRepay()) {
        setQuantity(orderrules::normalQuantity(gpnumText->text()));
        maxslider->UpdateFromOutSide(orderrules::sliderValue(gpnumText->text(), maxbuysellLabel->text()));
    }
    doBuySell();
}

// Runs the checks in order and stops at the first that fails, with the cursor's field where there
// is one. When all pass, it opens the confirmation with the order already prepared.
void RIvoduRZRQWTView::doBuySell() {
    const std::string c = code(), title = marginrules::title(tag());
    if (cashRepay()) {
        // The amount of a cash repayment is typed in the price field. It needs no code, quantity
        // or shareholder, so this branch ends before those checks.
        if (orderrules::number(gppriceText->text()) <= 0) return checkFailed(margintable::kNoAmount, gppriceText);
        const std::string text = orderrules::format(margintable::kConfirmCashRepay, {title, gppriceText->text()});
        return void(confirm(text, confirmedOrder(), kConfirmTag,
                            std::string(marginrules::wording(tag(), ordertable::Security::Plain).confirmButton),
                            std::string(ordertable::kCancel)));
    }
    if (c.empty()) return checkFailed(ordertable::kNoCode, gpcodeText);
    if (c.size() < 6) return checkFailed(ordertable::kShortCode, gpcodeText);
    const auto list = ordertable::orderTypes(m_setcode);
    const bool knownMarket = m_setcode == 0 || m_setcode == 1;
    // An index past the list is refused for markets 0 and 1. For any other market the order type's
    // name is left blank in the confirmation.
    if (hasPriceType() && (m_nsjfsindex < 0 || (knownMarket && size_t(m_nsjfsindex) >= list.size())))
        return checkFailed(ordertable::kNoOrderType, nullptr);
    // Market orders and stock repayment are let through without a price.
    if (!m_bsjwtflag && tag() != margintable::StockRepay && orderrules::number(gppriceText->text()) <= 0.0001)
        return checkFailed(ordertable::kNoPrice, gppriceText);
    const int64_t q = orderrules::integer(gpnumText->text());
    if (q == 0) return checkFailed(ordertable::kNoQuantity, gpnumText);
    if (!m_gdmx) return checkFailed(ordertable::kNoShareholder, nullptr);
    // The request carries the quantity as a 32-bit number (ten times the number typed for hands):
    // a larger one would arrive as another quantity.
    const int64_t factor = m_ngzdw == orderrules::Hands ? 10 : 1;
    // For hands the bound is 2147483647 / 10 = 214748364, so 214748365 is refused while 214748364
    // still fits as 2147483640. A negative quantity gets the same message.
    if (q < 0 || q > std::numeric_limits<int32_t>::max() / factor) return checkFailed(ordertable::kQuantityTooLarge, gpnumText);
    gddmLabel->setText(m_gdmx->GetGdDescribe());

    // Pledge is tested first, so a code with both flags is worded as a pledge.
    const ordertable::Security security = m_bzyck || m_bzyrk ? ordertable::Security::Pledge
                                          : m_bolhg           ? ordertable::Security::Repo
                                                              : ordertable::Security::Plain;
    const ordertable::Wording w = marginrules::wording(tag(), security);
    const std::string unit(orderrules::confirmationUnit(m_bolzq, m_ngzdw));
    std::string text;
    if (tag() == margintable::StockRepay) {
        // A quantity above the maximum adds a warning line and does not block the order.
        const bool over = orderrules::aboveMaximum(gpnumText->text(), maxbuysellLabel->text());
        const std::string warning = over ? orderrules::format(ordertable::kWarningLine, {"", std::string(w.quantityAbove)}) : "";
        text = orderrules::format(margintable::kConfirmStockRepay, {std::string(w.operation), c, gpnameLabel->text(),
                                                                    gpnumText->text(), unit, m_gdmx->GetGdDescribe(), warning});
    } else {
        orderrules::Confirmation cf;
        cf.tag = tag();
        cf.security = security;
        cf.marketOrder = m_bsjwtflag;
        cf.orderTypeName = knownMarket && size_t(m_nsjfsindex) < list.size() ? std::string(list[size_t(m_nsjfsindex)].name) : "";
        cf.code = c;
        cf.name = gpnameLabel->text();
        cf.price = gppriceText->text();
        cf.quantity = gpnumText->text();
        cf.maximum = maxbuysellLabel->text();
        cf.shareholder = m_gdmx->GetGdDescribe();
        cf.bond = m_bolzq;
        cf.unit = m_ngzdw;
        cf.limitUp = fztjg;
        cf.limitDown = fdtjg;
        cf.wording = w;
        text = orderrules::confirmationText(cf);
    }
    // confirmedOrder() runs now, before the user answers, so the order holds the values that the
    // text shows.
    confirm(text, confirmedOrder(), kConfirmTag, std::string(w.confirmButton), std::string(ordertable::kCancel));
}

// Copies everything the order needs into a closure that reads nothing from this form's members.
// Edits or answers that arrive while the box is open therefore do not change what is sent.
TradeForm::Pending RIvoduRZRQWTView::confirmedOrder() const {
    const bool repay = cashRepay();
    const std::shared_ptr<GdmxInfo> gd = repay ? nullptr : m_gdmx;
    const int32_t flag = marginrules::bsFlag(tag(), m_bsjwtflag);
    const auto list = ordertable::orderTypes(m_setcode);
    const int32_t wtfs = m_bsjwtflag && size_t(m_nsjfsindex) < list.size()
                             ? int32_t(orderrules::integer(list[size_t(m_nsjfsindex)].code))
                             : 0;
    const std::string c = code();
    const int32_t market = m_setcode;
    // Market orders and pledge codes send a fixed 1.000, whatever the price field holds.
    const std::string price = m_bsjwtflag || m_bzyck || m_bzyrk ? "1.000" : gppriceText->text();
    // For cash repayment the amount goes out as both price and quantity. Otherwise the quantity is
    // in single units: 5 hands become "50". The cast to 32 bits relies on the bound checked in
    // doBuySell().
    std::string num = gppriceText->text();
    if (!repay) {
        const int64_t factor = m_ngzdw == orderrules::Hands ? 10 : 1;
        num = std::to_string(int32_t(orderrules::integer(gpnumText->text()) * factor));
    }
    const bool bond = m_bolzq || m_bolhg;
    const int32_t decimals = m_xsflag;
    const bool usable = repay || m_gdmx;
    // The contract confirmed in its box goes out while the switch stays off.
    const auto contract = cashRepay() && !specxySwitch->isOn() ? m_contract : std::nullopt;
    return [=](TradeForm& f) {
        auto hub = f.eGetData.lock();
        // Without a hub or a needed shareholder nothing is sent, and the waiting animation is
        // stopped.
        if (!hub || !usable) return f.stopanimate();
        // inputSave is shared through the hub and also written by useShareholder(), so the
        // confirmed account is put back just before sending. A cash repayment has no gd and leaves
        // it alone.
        if (gd && hub->inputSave) {
            hub->inputSave->gddm = gd->gddm;
            hub->inputSave->accoutType = int16_t(gd->wttype);
        }
        if (!c.empty())
            if (auto watch = f.operVADDelegate.lock()) watch->addStock(c, market);
        f.sendOrder([=](EGetData& h, int16_t w, uint64_t s) {
            h.tradeSenders().sendTradeWTData2(9, w, s, c, price, num, flag, bond, wtfs, decimals, contract.has_value(),
                                              contract ? contract->first : "", contract ? contract->second : "");
        });
    };
}

void RIvoduRZRQWTView::onOrderAnswer(const ParseRecv& a) {
    alert(tradetext::orderAccepted(int16_t(broker()), a), kResultTag);
    const bool repaid = cashRepay();
    // Clearing comes before the new question: it empties the maximum's label and calls
    // forgetRequests(), which would otherwise follow the request just made.
    cleanscreen();
    // What is owed has changed.
    if (repaid) OnGpMaxBuySell();
    if (auto host = myDelegate.lock()) host->showrmbzc();
    if (bpopupflag) btradesucflag = true;
}
