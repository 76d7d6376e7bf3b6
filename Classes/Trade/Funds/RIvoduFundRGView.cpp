/*
 * Runs one order form in five modes, which mode() derives from four flags set by the host;
 * captions, spin step, messages and request kind come from the matching fundtable row. build()
 * creates the fields and registers the answer handlers once, so the handlers that depend on the
 * mode ask for it when they run. A code chosen through m_code fills the labels, submit() checks
 * the entries and shows a confirmation, and the closure from confirmedOrder() sends the order. An
 * accepted order clears the form and asks for fresh figures through reloadData1(). In the change
 * and withdrawal modes the code list comes from the three parallel arrays that cashList() fills.
 */
#include "Classes/Trade/Funds/RIvoduFundRGView.h"

#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/Funds/FundAmount.h"

using fundtable::RgMode;

// The style argument is accepted but not used; the hub is handed on to create().
std::shared_ptr<RIvoduFundRGView> RIvoduFundRGView::make(const cg::Rect& frame, double leftBlank, double width, int32_t,
                                       bool titleflag, std::weak_ptr<EGetData> hub) {
    return create<RIvoduFundRGView>(frame, leftBlank, width, titleflag, std::move(hub));
}

// The widgets are created before anything else because the closures below and fundRows() use them
// without a null check.
void RIvoduFundRGView::build() {
    buildTable();
    buildCodeRow(FundCodeCompletion::Family::Fund, FundCodeCompletion::List::Subscription);
    maxMoneyLable = valueLabel();
    cfztlabel = valueLabel();
    // Entry 0 matches the starting value of ncfztindex, so the label and the index sent with the
    // order agree before the picker is ever opened.
    cfztlabel->setText(fundtable::kTriggerStates[0]);
    rgValueText = amountField();
    rgValuespin = spin();
    tjrValueText = referrerField();
    m_code->dropped = [this] {
        jjpriceLable->setText("");
        rgValueText->setText("");
        tjrValueText->setText("");
    };
    // A null row means that no known code is chosen, and then only the price is emptied.
    m_code->shown = [this](const JjdmInfo* row) {
        if (!row) {
            jjpriceLable->setText("");
            return;
        }
        const RgMode m = mode();
        // The two arrays are parallel, so the position of the code gives its shares: with codes
        // {A, B} and shares {100, 250}, choosing B shows 250. The first match wins.
        if (m == RgMode::Withdrawal) {
            const std::string code = row->jjdm.value_or("");
            for (size_t i = 0; i < jjdmArray.size() && i < maxNumberArray.size(); ++i)
                if (jjdmArray[i] == code) {
                    maxMoneyLable->setText(maxNumberArray[i]);
                    break;
                }
        }
        // The cash products get their price from the answer to 146, so the label stays empty until
        // it arrives.
        if (cashMode()) {
            jjpriceLable->setText("");
            startanimate();
            // The two codes are copied into the closure, so it doesn't depend on row still being
            // valid when it runs.
            request([jjdm = row->jjdm.value_or(""), jjgsdm = row->jjgsdm.value_or("")](EGetData& hub, int16_t w,
                                                                                       uint64_t s) {
                hub.tradeSenders().sendTradeQueryDataJjdm(146, w, s, jjdm, jjgsdm);
            });
            return;
        }
        jjpriceLable->setText(netValue(*row));
    };
    m_code->next = [this] { rgValueText->becomeFirstResponder(); };
    m_code->heldCodes = [this] { return jjdmArray; };
    // The index must be valid for jjdmArray; only the state is bounds-checked. In the change mode
    // a description X with the state Y is listed as "X,Y", in the other modes as X alone.
    m_code->heldTitle = [this](size_t i) {
        auto jj = container(true);
        const std::string title = jj ? jj->GetJJDescribe(jjdmArray[i]) : jjdmArray[i];
        if (mode() != RgMode::Modification) return title;
        return title + "," + (i < cpztArray.size() ? cpztArray[i] : std::string());
    };

    answerFunds(maxMoneyLable);
    // The fund and product orders: risk steps, then the broker's words.
    for (RgMode m : {RgMode::Fund, RgMode::Product}) {
        // The row is a local reference, so the handlers capture copies of the texts they need
        // later.
        const fundtable::RgModeRow& row = fundtable::rgMode(m);
        answers(row.kind)
            .order()
            .risk(row.riskWindow, tradetext::fill(fundtable::kRgRiskQuestion, {m == RgMode::Product ? "产品" : "基金", "申购"}))
            .failing([this, refused = row.refused40](const ParseRecv& a) { return refusedText(a, refused); })
            .onSuccess([this, accepted = row.accepted](const ParseRecv& a) {
                result(tradetext::fundAccepted(broker(), a, accepted));
                cleanscreen();
                reloadData1();
                if (auto d = myDelegate.lock()) d->showrmbzc();
            });
    }
    // The cash-product orders: no risk steps; field 149 or the operation's own text.
    for (RgMode m : {RgMode::Registration, RgMode::Modification, RgMode::Withdrawal}) {
        const fundtable::RgModeRow& row = fundtable::rgMode(m);
        answers(row.kind)
            .order()
            .failing([word = row.cashWord](const ParseRecv& a) {
                return tradetext::fill(fundtable::kRgCashRefused, {word, a.psErrorData});
            })
            .onSuccess([this, accepted = row.accepted](const ParseRecv& a) {
                // The server's own text in field 149 wins; the text from the mode's row is used
                // only when that field is empty.
                const std::string said = a.getFieldData(0, 149);
                result(said.empty() ? accepted : said);
                cleanscreen();
                reloadData1();
                if (auto d = myDelegate.lock()) d->showrmbzc();
            });
    }
    answers(146).failing("%@", true).onSuccess([this](const ParseRecv& a) {
        jjpriceLable->setText(a.getFieldData(0, 394));
        // In the withdrawal mode this label holds the shares looked up from the 151 list, which
        // field 301 must not overwrite.
        if (mode() != RgMode::Withdrawal) maxMoneyLable->setText(a.getFieldData(0, 301));
    });
    // Failed answers go to cashList() as well, so that it empties the arrays and an old list is
    // not offered as the current one.
    for (int16_t kind : {int16_t{148}, int16_t{151}})
        answers(kind).background().onSuccess([this](const ParseRecv& a) { cashList(a); }).onFailure([this](const ParseRecv& a) {
            cashList(a);
        });
    // Once the notice is confirmed, the order is sent again after the alert. OnWltpAction() has
    // cleared m_briskflag by then, so the repeat carries WTNum 0.
    answers(159).failing("%@").onSuccess([this](const ParseRecv&) {
        afterAlert([](TradeForm& f) { f.sendAgain(); });
    });
    reload();
}

// Clears the arrays before it looks at the answer, so a failed or timed-out one leaves them empty.
// Each row then adds one entry to all three, which keeps equal indexes on the same product.
void RIvoduFundRGView::cashList(const ParseRecv& a) {
    jjdmArray.clear();
    maxNumberArray.clear();
    cpztArray.clear();
    if (!a.bsucflag || a.IsTimeOut()) return;
    for (int32_t r = 0; r < a.nrownum; ++r) {
        jjdmArray.push_back(a.getFieldData(r, 391));
        maxNumberArray.push_back(a.getFieldData(r, 201));
        cpztArray.push_back(a.getFieldData(r, 147));
    }
}

// ---- modes ----

RgMode RIvoduFundRGView::mode() const {
    // The order of the tests decides when several flags are set. Without blcflag the cash flags
    // don't count at all, and among them registration comes before change and change before
    // withdrawal.
    if (!blcflag) return RgMode::Fund;
    if (bcpdjflag) return RgMode::Registration;
    if (bcpxgflag) return RgMode::Modification;
    if (byyqxflag) return RgMode::Withdrawal;
    return RgMode::Product;
}

bool RIvoduFundRGView::cashMode() const {
    const RgMode m = mode();
    return m == RgMode::Registration || m == RgMode::Modification || m == RgMode::Withdrawal;
}

// Only the first number is used, as an on/off value; an unknown name changes nothing.
void RIvoduFundRGView::applySetting(std::string_view name, int a, int) {
    if (name == "ResetJjgs") return ResetJjgs(a != 0);
    if (name == "setBcpdjflag") return setBcpdjflag(a != 0);
    if (name == "setBcpxgflag") return setBcpxgflag(a != 0);
    if (name == "setByyqxflag") return setByyqxflag(a != 0);
}

// These setters leave the other flags alone. With blcflag and bcpdjflag on, setBcpxgflag(true)
// still gives Registration, so the host has to switch the earlier flag off. They update the code
// list but not the title or rows, which follow in onviewWillAppear().
void RIvoduFundRGView::setBcpdjflag(bool on) { bcpdjflag = on; applyMode(); }
void RIvoduFundRGView::setBcpxgflag(bool on) { bcpxgflag = on; applyMode(); }
void RIvoduFundRGView::setByyqxflag(bool on) { byyqxflag = on; applyMode(); }

void RIvoduFundRGView::ResetJjgs(bool product) {
    const bool changed = product != blcflag;
    blcflag = product;
    applyMode();
    // The rows are rebuilt only on a real change, while the code list is set again in either case.
    if (changed) reload();
}

void RIvoduFundRGView::applyMode() {
    using L = FundCodeCompletion::List;
    const RgMode m = mode();
    // The change and withdrawal modes share the last branch, the held list that heldCodes and
    // heldTitle supply.
    const L list = m == RgMode::Fund          ? L::Subscription
                   : m == RgMode::Product      ? L::All
                   : m == RgMode::Registration ? L::Purchase
                                               : L::Held;
    const auto family = blcflag ? FundCodeCompletion::Family::Product : FundCodeCompletion::Family::Fund;
    m_code->setMode(family, list);
}

// ---- host ----

void RIvoduFundRGView::onviewWillAppear(bool animated) {
    FundForm::onviewWillAppear(animated);
    setTitle(fundtable::rgMode(mode()).title);
    reload();
    reloadData1();
}

// The picked state and its label are both left alone, so ncfztindex still matches what is shown.
void RIvoduFundRGView::cleanscreen() {
    m_code->clear();
    for (auto* f : {jjdmText.get(), rgValueText.get(), tjrValueText.get()}) f->setText("");
    jjnameLable->setText("");
    jjpriceLable->setText("");
    FundForm::cleanscreen();
}

void RIvoduFundRGView::reloadData1() {
    const RgMode m = mode();
    // Kinds 148 and 151 refill the held products through cashList(); the other modes ask for the
    // funds shown in maxMoneyLable.
    const int16_t kind = m == RgMode::Modification ? 148 : m == RgMode::Withdrawal ? 151 : kFundsKind;
    request([kind](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryData(kind, w, s); });
}

// ---- rows ----

std::vector<FundForm::Row> RIvoduFundRGView::fundRows() {
    // The captions are taken by position, so the rows must keep the order of the mode's caption
    // list. The sixth row differs: the cash modes show a state to pick, the others the referrer
    // field.
    const fundtable::RgModeRow& m = fundtable::rgMode(mode());
    // The withdrawable shares are those of the chosen code; a new drawing starts without.
    if (m.mode == RgMode::Withdrawal) maxMoneyLable->setText("");
    std::vector<Row> rows;
    rows.push_back({m.captions[0], {jjdmText, m_dropDown}, nullptr});
    rows.push_back({m.captions[1], {jjnameLable}, [this] { selmorejj(); }});
    rows.push_back({m.captions[2], {jjpriceLable}, nullptr});
    rows.push_back({m.captions[3], {maxMoneyLable}, nullptr});
    rows.push_back({m.captions[4], {rgValueText, rgValuespin}, nullptr});
    if (cashMode())
        rows.push_back({m.captions[5], {cfztlabel}, [this] { openSecondPicker(); }});
    else
        rows.push_back({m.captions[5], {tjrValueText}, nullptr});
    return rows;
}

FundForm::Step RIvoduFundRGView::stepOf(CustomSpin& spin) {
    // A spin that isn't this form's own gets an empty step.
    if (&spin != rgValuespin.get()) return {};
    const fundtable::RgModeRow& m = fundtable::rgMode(mode());
    return {rgValueText.get(), m.step, m.decimals};
}

// ---- pickers ----

void RIvoduFundRGView::openSecondPicker() {
    const bool withdrawal = mode() == RgMode::Withdrawal;
    // Kind 1 marks this picker in pickerRows() and pickerTurned(); kind 0 is the code picker.
    openPicker(1, withdrawal ? "巨额取现方式选择" : "触发状态选择", ncfztindex, cfztlabel, 400);
}

std::vector<std::string> RIvoduFundRGView::pickerRows(int32_t kind) const {
    if (kind == 0) return m_code->pickerRows();
    const auto& list = mode() == RgMode::Withdrawal ? fundtable::kLargeWithdrawals : fundtable::kTriggerStates;
    return {list.begin(), list.end()};
}

void RIvoduFundRGView::pickerTurned(int32_t kind, int32_t row) {
    const auto rows = pickerRows(kind);
    // The row is checked against the list of the current mode: with two entries, rows 0 and 1 are
    // taken and -1 or 2 is ignored.
    if (kind != 1 || row < 0 || static_cast<size_t>(row) >= rows.size()) return;
    // Each turn takes effect at once.
    ncfztindex = row;
    cfztlabel->setText(rows[static_cast<size_t>(row)]);
}

// ---- submitting ----

void RIvoduFundRGView::submit() {
    const Tradeccf* c = ccf();
    // Without client settings the risk check is off. The flag is set before the checks, so
    // refuse() has to take it back.
    m_briskflag = c && c->m_bjyfxjs;
    const fundtable::RgModeRow& m = fundtable::rgMode(mode());
    auto refuse = [this](const char* text) {
        m_briskflag = false;
        alert(text, 0);
    };
    if (jjdmText->text().empty()) return refuse(blcflag ? fundtable::kNoProductCode : fundtable::kNoFundCode);
    const auto amount = fundamount::typed(rgValueText->text());
    if (!amount || *amount < 1) return refuse(m.noAmount);
    auto jj = container(blcflag);
    std::string account;
    if (auto acc = m_code->account()) account = acc->jjzh.value_or("");
    const std::string code = jjdmText->text(), name = jjnameLable->text(), value = rgValueText->text();
    // Going over the limit doesn't stop the order. Typing 500 against a shown 300 only adds a
    // warning to the fund and product texts; the cash texts don't use it.
    const bool over = *amount > fundamount::read(maxMoneyLable->text());
    std::string text;
    switch (m.mode) {
    case RgMode::Fund:
        text = tradetext::fill(fundtable::kRgFundConfirm,
                               {code, name, value, tradetext::fill(fundtable::kReferrerLine, {tjrValueText->text()}),
                                account, over ? fundtable::kRgFundWarning : ""});
        break;
    case RgMode::Product:
        text = tradetext::fill(fundtable::kRgProductConfirm,
                               {code, name, value, tjrValueText->text(), account, over ? fundtable::kRgProductWarning : ""});
        break;
    case RgMode::Registration:
    case RgMode::Modification:
        text = tradetext::fill(fundtable::kRgCashConfirm,
                               {m.mode == RgMode::Registration ? fundtable::kRgRegistrationWord : fundtable::kRgModificationWord,
                                code, name, value, cfztlabel->text()});
        break;
    case RgMode::Withdrawal:
        text = tradetext::fill(fundtable::kRgWithdrawConfirm, {"", code, name, value, cfztlabel->text()});
        break;
    }
    // The text and the order are both built now, from the same fields, so later edits can't make
    // the order differ from what the user confirmed.
    confirm(text, confirmedOrder(), kConfirmTag, "确认", "取消");
}

// Copies the fields into an order and returns a closure that sends it. A missing row or account
// leaves its code at the default.
TradeForm::Pending RIvoduFundRGView::confirmedOrder() const {
    const fundtable::RgModeRow& m = fundtable::rgMode(mode());
    TradeSenders::FundOrder o;
    o.jjCode = jjdmText->text();
    if (auto row = m_code->chosen()) o.jjGsdm = row->jjgsdm.value_or("");
    if (auto acc = m_code->account()) o.jjZhdm = acc->jjzh.value_or("");
    o.WTValue = rgValueText->text();
    o.SFFS = -1;
    // The picked index goes out only in the cash modes; a fund or product order gets 0 even if a
    // state was picked earlier.
    o.SHFS = cashMode() ? ncfztindex : 0;
    o.WTFlag = m.wtflag;
    o.tjr = tjrValueText->text();
    const int16_t kind = m.kind;
    return [kind, o](TradeForm& f) mutable {
        // The risk check is asked or not as the send stands (a repeat after the risk steps drops it).
        o.WTNum = f.m_briskflag ? 1 : 0;
        // The inner closure copies the order, so WTNum must be set before this line. If
        // sendOrder() returns false, the animation stops here unless m_btradeingflag is on.
        if (!f.sendOrder([kind, o](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataTjr(kind, w, s, o); }) &&
            !f.m_btradeingflag)
            f.stopanimate();
    };
}

bool RIvoduFundRGView::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    // The title of a risk notice goes with its confirmation (kind 159).
    if (parser && (kind == 24 || kind == 78)) m_strmessagetitle = parser->getFieldData(0, 1284);
    return FundForm::OnReceiveData(kind, parser);
}

// Levels 3 to 5 need a confirmation sent to the server before the order is repeated, while levels
// 1 and 2 only need the user's answer. Any other level just closes the notice state.
void RIvoduFundRGView::OnWltpAction(bool agreed, int32_t level) {
    jyhasoper();
    m_bpopupflag = false;
    if (level >= 3 && level <= 5) {
        if (!agreed) return;
        // Cleared before the request, because the repeat that follows the 159 answer reads this
        // flag.
        m_briskflag = false;
        const std::string message = m_strmessagetitle;
        request([level, message](EGetData& hub, int16_t w, uint64_t s) {
            // The level is sent with 8 added, so 3, 4 and 5 go out as 11, 12 and 13.
            hub.tradeSenders().sendTradeWTDataRisk(159, w, s, level + 8, message);
        });
    } else if (level == 1 || level == 2) {
        if (agreed)
            m_briskflag = false;
        else
            cancelButtonClick();
    }
}
