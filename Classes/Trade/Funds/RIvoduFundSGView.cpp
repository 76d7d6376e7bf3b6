/*
 * Runs a one-off fund purchase and two kinds of recurring plan in one form; two flags set by the
 * host decide the mode, and the matching fundtable row gives captions, titles and request kind.
 * build() wires the fields and answers, submit() checks the entries and shows a confirmation, and
 * the closure from confirmedOrder() sends it. The plan dates live in sDate and eDate, from which
 * both the labels and the hub's saved dates are written. SetXgInfo() turns the form into a change
 * of an existing plan, a state held in m_bxgzndt and three identifiers until cleanscreen() ends
 * it.
 */
#include "Classes/Trade/Funds/RIvoduFundSGView.h"

#include <cstdio>
#include <ctime>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/Funds/FundAmount.h"
#include "platform/foundation/RunLoop.h"

using fundtable::SgMode;

namespace {

// Breaks a date down in the device's time zone, dropping fractions of a second. localtime_r writes
// into the caller's struct, so no shared buffer is involved.
std::tm local(ns::Date d) {
    const std::time_t t = static_cast<std::time_t>(d.timeIntervalSince1970());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}
// "yyyy-MM-dd" and the integer yyyyMMdd of a date.
std::string dashed(ns::Date d) {
    const std::tm tm = local(d);
    char buf[40];  // room for any int the fields can hold, so the text is never cut
    // tm_year counts from 1900 and tm_mon from 0, so 124, 0 and 5 give "2024-01-05".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}
// The same day becomes 20240105. Later days give larger numbers, so submit() can compare two dates
// without their times of day.
int32_t ymd(ns::Date d) {
    const std::tm tm = local(d);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}
// "yyyyMMdd" as a date at noon, nothing for any other text.
std::optional<ns::Date> parseYmd(const std::string& text) {
    if (text.size() != 8) return std::nullopt;
    std::tm tm{};
    // The widths split the text by position: "20240105" gives 2024, 1 and 5, which are then moved
    // to the bases that tm uses.
    if (std::sscanf(text.c_str(), "%4d%2d%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3) return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // Noon keeps the result on the same day even if the clock is shifted by an hour, and tm_isdst
    // -1 lets mktime work out whether summer time applies.
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return ns::Date(static_cast<double>(t));
}

}  // namespace

// The style argument is accepted but not used.
std::shared_ptr<RIvoduFundSGView> RIvoduFundSGView::make(const cg::Rect& frame, double leftBlank, double width, int32_t,
                                       bool titleflag, std::weak_ptr<EGetData> hub) {
    return create<RIvoduFundSGView>(frame, leftBlank, width, titleflag, std::move(hub));
}

void RIvoduFundSGView::build() {
    buildTable();
    buildCodeRow(FundCodeCompletion::Family::Fund, FundCodeCompletion::List::Purchase);
    dqrqText = makeField(cg::Rect(m_left, 4, m_width - 80, 34), 2, KBCustomTextField::Digits, 4);
    dqrqText->textAlignment = ui::TextAlignment::Center;
    sgValueText = amountField();
    sgValueText->placeholder = "0.00";
    tjrValueText = referrerField();
    sgValuespin = spin();
    maxMoneyLable = valueLabel();
    kslabel = valueLabel();
    jslabel = valueLabel();
    kqrqlabel = valueLabel(ui::Color::black());
    // The unit label takes the last kSpinWidth points of the row, beside the narrower day field.
    kqrqlabel->setFrame(cg::Rect(m_left + m_width - kSpinWidth, 1, kSpinWidth, 40));
    kqrqlabel->setText(fundtable::kSgDayUnit);
    // Both dates start at the present moment, so an untouched form already passes the check that
    // the start is not after the end.
    sDate = eDate = ns::Date(model::now());
    saveDates();
    showDates();

    m_code->dropped = [this] {
        jjpriceLable->setText("");
        sgValueText->setText("");
        tjrValueText->setText("");
        dqrqText->setText("");
    };
    m_code->shown = [this](const JjdmInfo* row) { showThirdRow(row); };
    // The mode is read when the code is finished, so a plan goes on to the deduction day and a
    // purchase straight to the amount.
    m_code->next = [this] { (planMode() ? dqrqText : sgValueText)->becomeFirstResponder(); };

    answerFunds(maxMoneyLable);
    // All three modes are registered once, whatever the current one is; each handler keeps its own
    // mode and texts by value.
    for (SgMode m : {SgMode::Purchase, SgMode::FundPlan, SgMode::ProductPlan}) {
        const fundtable::SgModeRow& row = fundtable::sgMode(m);
        answers(row.kind)
            .order()
            .risk(row.riskWindow, tradetext::fill(fundtable::kSgRiskQuestion, {"申购"}))
            .shownIn(row.shownIn)
            .failing([this, refused = row.refused40](const ParseRecv& a) { return refusedText(a, refused); })
            .onSuccess([this, m, accepted = row.accepted, list = row.shownIn](const ParseRecv& a) {
                if (m == SgMode::Purchase) {
                    result(tradetext::fundAccepted(broker(), a, accepted));
                } else {
                    const std::string said = a.getFieldData(0, 149);
                    // The server's text in field 149 wins; otherwise the mode's text is completed
                    // with the contract number from field 146.
                    result(said.empty() ? tradetext::withContract(accepted, a.getFieldData(0, 146), list) : said);
                }
                // An accepted change goes to cell 82 and returns before the clearing below.
                if (m_bxgzndt && planMode()) {
                    if (auto d = myDelegate.lock()) d->showCell(82);
                    return;
                }
                // Only a purchase asks for the funds again. In a plan mode reloadData1() would
                // open the agreement window instead.
                if (!planMode()) reloadData1();
                cleanscreen();
                if (auto d = myDelegate.lock()) d->showrmbzc();
            });
    }
    reload();
}

// ---- modes ----

SgMode RIvoduFundSGView::mode() const {
    // The fund plan wins if both flags are set; with neither, the form is a purchase.
    if (bjjzndt) return SgMode::FundPlan;
    if (blczndt) return SgMode::ProductPlan;
    return SgMode::Purchase;
}

void RIvoduFundSGView::applySetting(std::string_view name, int a, int b) {
    // The two numbers are read differently: a counts as on for any non-zero value, b only when
    // positive, so -1 in b means off.
    if (name == "ResetJjgs:withlcflag") ResetJjgs(a != 0, b > 0);
}

void RIvoduFundSGView::ResetJjgs(bool fundPlan, bool productPlan) {
    const bool changed = fundPlan != bjjzndt || productPlan != blczndt;
    bjjzndt = fundPlan;
    blczndt = productPlan;
    // Setting the same mode again leaves the code list and the rows untouched.
    if (!changed) return;
    applyMode();
    reload();
}

void RIvoduFundSGView::applyMode() {
    using L = FundCodeCompletion::List;
    using F = FundCodeCompletion::Family;
    switch (mode()) {
    case SgMode::Purchase: m_code->setMode(F::Fund, L::Purchase); break;
    case SgMode::FundPlan: m_code->setMode(F::Fund, L::All); break;
    case SgMode::ProductPlan: m_code->setMode(F::Product, L::Plans); break;
    }
}

// A plan lists eight rows and a purchase six, so the plan modes have a row height of their own.
double RIvoduFundSGView::rowHeight() const { return planMode() ? kPlanRowHeight : kRowHeight; }

int32_t RIvoduFundSGView::returnCode() const { return fundtable::sgMode(mode()).cancelCell; }

// ---- host ----

void RIvoduFundSGView::onviewWillAppear(bool animated) {
    FundForm::onviewWillAppear(animated);
    const fundtable::SgModeRow& m = fundtable::sgMode(mode());
    // The change title shows only if SetXgInfo() ran before the form appears.
    setTitle(m_bxgzndt ? m.changeTitle : m.title);
    reloadData1();
}

void RIvoduFundSGView::reloadData1() {
    if (!planMode()) {
        request([](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryData(kFundsKind, w, s); });
        return;
    }
    // The plan agreement, once the form is in place.
    const int window = bjjzndt ? 2 : 3;
    // The timer holds a weak reference, so it neither keeps a closed form alive nor calls into
    // one.
    std::weak_ptr<RIvoduFundSGView> weak = std::static_pointer_cast<RIvoduFundSGView>(shared_from_this());
    // With a delay of zero the window opens from the main run loop after the current call has
    // returned, not in the middle of it.
    ns::RunLoop::main().scheduledTimer(0, ns::Action("popkhxywindow", [weak, window](const ns::Value&) {
                                           auto self = weak.lock();
                                           if (!self) return;
                                           if (auto shell = self->khxyDelegate.lock())
                                               shell->popkhxywindow(window, ns::Value(0));
                                       }),
                                       false);
}

void RIvoduFundSGView::cleanscreen() {
    m_code->clear();
    for (auto* f : {jjdmText.get(), sgValueText.get(), tjrValueText.get(), dqrqText.get()}) f->setText("");
    jjnameLable->setText("");
    jjpriceLable->setText("");
    // Dropping the flag and the three identifiers together makes the next order a new one instead
    // of a change to the old plan.
    m_bxgzndt = false;
    jjsgwtrq.clear();
    jjsgwtbh.clear();
    jjsglsh.clear();
    FundForm::cleanscreen();
}

// Loads an existing plan into the form. The three identifiers have no field on screen; they are
// kept only to be sent back with the change.
void RIvoduFundSGView::SetXgInfo(const std::string& jjdm, const std::string& jjmc, const std::string& ksrq,
                                 const std::string& zzrq, const std::string& dqrq, const std::string& sgje,
                                 const std::string& tjr, const std::string& wtrq, const std::string& wtbh,
                                 const std::string& lsh) {
    m_bxgzndt = true;
    jjdmText->setText(jjdm);
    jjnameLable->setText(jjmc);
    dqrqText->setText(dqrq);
    // Reading and formatting the amount again gives it two decimals, as the spin uses.
    sgValueText->setText(fundamount::format(fundamount::read(sgje), 2));
    tjrValueText->setText(tjr);
    jjsgwtrq = wtrq;
    jjsgwtbh = wtbh;
    jjsglsh = lsh;
    const auto start = parseYmd(ksrq), end = parseYmd(zzrq);
    // The dates are replaced only as a pair; if either text can't be read, both old dates stay.
    if (start && end) {
        sDate = *start;
        eDate = *end;
        saveDates();
        showDates();
    }
    // The plan's code chosen as a typed one is.
    m_code->ended();
    // If the code leads to no known row, the name handed in is put back so that the plan still
    // shows one.
    if (!m_code->chosen()) jjnameLable->setText(jjmc);
}

// The third row depends on the mode: the account number for a plan, the net value for a purchase.
// A null row empties it in both.
void RIvoduFundSGView::showThirdRow(const JjdmInfo* row) {
    if (!row) {
        jjpriceLable->setText("");
        return;
    }
    if (planMode()) {
        auto acc = m_code->account();
        jjpriceLable->setText(acc ? acc->jjzh.value_or("") : "");
        return;
    }
    jjpriceLable->setText(netValue(*row));
}

// ---- the agreement and risk windows ----

void RIvoduFundSGView::donekhxyBtnClick(int kind) {
    // Kinds 23 and 26 are left to the base class; for the others the form only comes back to the
    // front.
    if (kind == 23 || kind == 26) return FundForm::donekhxyBtnClick(kind);
    jyhasoper();
    if (ui::View* parent = superview()) parent->bringSubviewToFront(this);
}

void RIvoduFundSGView::cancelkhxyBtnClick(int kind) {
    jyhasoper();
    // Declining kind 23 keeps the user on the form, while declining another kind leaves it for
    // cell 82 or 65, depending on the mode.
    if (kind == 23) return;
    if (auto d = myDelegate.lock()) d->showCell(planMode() ? 82 : 65);
}

// ---- rows ----

std::vector<FundForm::Row> RIvoduFundSGView::fundRows() {
    // Captions are matched by position and the modes part after the third: captions[3] labels the
    // available money in a purchase but the start date in a plan.
    const fundtable::SgModeRow& m = fundtable::sgMode(mode());
    std::vector<Row> rows;
    rows.push_back({m.captions[0], {jjdmText, m_dropDown}, nullptr});
    rows.push_back({m.captions[1], {jjnameLable}, [this] { selmorejj(); }});
    rows.push_back({m.captions[2], {jjpriceLable}, nullptr});
    if (!planMode()) {
        rows.push_back({m.captions[3], {maxMoneyLable}, nullptr});
        rows.push_back({m.captions[4], {sgValueText, sgValuespin}, nullptr});
        rows.push_back({m.captions[5], {tjrValueText}, nullptr});
        return rows;
    }
    showDates();
    rows.push_back({m.captions[3], {kslabel}, [this] { openDatePicker(PickStart); }});
    rows.push_back({m.captions[4], {jslabel}, [this] { openDatePicker(PickEnd); }});
    rows.push_back({m.captions[5], {dqrqText, kqrqlabel}, nullptr});
    rows.push_back({m.captions[6], {sgValueText, sgValuespin}, nullptr});
    rows.push_back({m.captions[7], {tjrValueText}, nullptr});
    return rows;
}

FundForm::Step RIvoduFundSGView::stepOf(CustomSpin& spin) {
    // The step is the same in all three modes; any other spin gets an empty one.
    if (&spin != sgValuespin.get()) return {};
    return {sgValueText.get(), 100, 2};
}

bool RIvoduFundSGView::fieldShown(const KBCustomTextField& field) const {
    // The day field belongs only to the plan rows, so a purchase must treat it as hidden.
    return planMode() || &field != dqrqText.get();
}

bool RIvoduFundSGView::shouldBeginEditing(ui::TextField& field) {
    // A plan being changed keeps its code.
    if (&field == jjdmText.get() && m_bxgzndt && planMode()) {
        jyhasoper();
        return false;
    }
    return FundForm::shouldBeginEditing(field);
}

void RIvoduFundSGView::selmorejj() {
    // The name row is closed in the same way as the code field while a plan is being changed.
    if (m_bxgzndt && planMode()) return jyhasoper();
    FundForm::selmorejj();
}

std::vector<std::string> RIvoduFundSGView::pickerRows(int32_t kind) const {
    return kind == PickCode ? m_code->pickerRows() : std::vector<std::string>();
}

// ---- dates ----

void RIvoduFundSGView::showDates() {
    currentstartdate = dashed(sDate);
    currentenddate = dashed(eDate);
    kslabel->setText(currentstartdate);
    jslabel->setText(currentenddate);
}

void RIvoduFundSGView::saveDates() {
    auto hub = eGetData.lock();
    // Without a hub or its date record nothing is saved, and the dates live on in the form's own
    // members.
    if (!hub || !hub->saveDate) return;
    hub->saveDate->nStartDate = ymd(sDate);
    hub->saveDate->nEndDate = ymd(eDate);
}

void RIvoduFundSGView::openDatePicker(int32_t tag) {
    jyhasoper();
    auto service = myActionDelegate.lock();
    if (!service) return;
    // Remembered so that OnActionDateOk() can tell whether an answer belongs to the picker opened
    // last.
    pickindex = tag;
    service->popupActionSheet(kDatePickerSize, kDatePickerSize, std::static_pointer_cast<TradeForm>(shared_from_this()),
                              tag == PickStart ? kslabel : jslabel, tag == PickStart ? "开始日期选择" : "结束日期选择", 0,
                              tag, 2, tag == PickStart ? sDate : eDate, 1);
}

void RIvoduFundSGView::OnActionDateOk(int32_t kind, ns::Date date) {
    jyhasoper();
    // An answer for another picker is dropped. The order of the two dates isn't checked here, so
    // the user can set them one after the other; submit() compares them.
    if (kind != pickindex || (kind != PickStart && kind != PickEnd)) return;
    (kind == PickStart ? sDate : eDate) = date;
    showDates();
    saveDates();
}

// ---- submitting ----

void RIvoduFundSGView::submit() {
    const Tradeccf* c = ccf();
    const bool riskSwitch = c && c->m_bjyfxjs;
    // A purchase follows the client's risk switch alone; a plan also needs broker() to be 16.
    m_briskflag = planMode() ? (broker() == 16 && riskSwitch) : riskSwitch;
    auto refuse = [this](const char* text) {
        m_briskflag = false;
        alert(text, 0);
    };
    if (jjdmText->text().empty()) return refuse(blczndt ? fundtable::kNoProductCode : fundtable::kNoFundCode);
    if (planMode()) {
        if (kslabel->text().empty()) return refuse("请选择开始日期");
        if (jslabel->text().empty()) return refuse("请选择结束日期");
        // Whole days are compared, so a plan that starts and ends on the same day passes.
        if (ymd(sDate) > ymd(eDate)) return refuse("时间设置错误");
        // The send in confirmedOrder() is given no dates as arguments, so the hub's copy is
        // brought up to date before the order can go out.
        saveDates();
        // read() counts in thousandths: "15" becomes 15000 and, divided by 1000, day 15. Days 1
        // and 28 pass; 0 and 29 are refused.
        const int64_t day = fundamount::read(dqrqText->text()) / 1000;
        if (day < 1 || day > 28) return refuse("请输入每季扣款日期(1-28)");
    }
    const auto amount = fundamount::typed(sgValueText->text());
    if (!amount || *amount < 1) return refuse("请输入申购金额");
    std::string account;
    if (auto acc = m_code->account()) account = acc->jjzh.value_or("");
    const std::string code = jjdmText->text(), name = jjnameLable->text(), value = sgValueText->text();
    std::string text;
    if (!planMode()) {
        // Only a purchase has an available amount to compare with, and going over it adds a
        // warning without stopping the order.
        const bool over = *amount > fundamount::read(maxMoneyLable->text());
        text = tradetext::fill(fundtable::kSgPurchaseConfirm,
                               {code, name, value, tradetext::fill(fundtable::kReferrerLine, {tjrValueText->text()}),
                                account, over ? fundtable::kSgPurchaseWarning : ""});
    } else {
        text = tradetext::fill(bjjzndt ? fundtable::kSgFundPlanConfirm : fundtable::kSgProductPlanConfirm,
                               {code, name, account, kslabel->text(), jslabel->text(), dqrqText->text(), value});
    }
    // The closure is built together with the text, so both hold the same entries even if the
    // fields change afterwards.
    confirm(text, confirmedOrder(), kConfirmTag, "确认", "取消");
}

TradeForm::Pending RIvoduFundSGView::confirmedOrder() const {
    TradeSenders::FundOrder o;
    o.jjCode = jjdmText->text();
    if (auto row = m_code->chosen()) o.jjGsdm = row->jjgsdm.value_or("");
    if (auto acc = m_code->account()) o.jjZhdm = acc->jjzh.value_or("");
    o.WTValue = sgValueText->text();
    o.WTFlag = 1;
    o.tjr = tjrValueText->text();
    const bool plan = planMode();
    // WTNum has two uses: the deduction day in a plan, and the risk check's 1 or 0 in a purchase,
    // where it is set at send time.
    if (plan) o.WTNum = static_cast<int32_t>(fundamount::read(dqrqText->text()) / 1000);
    const int16_t kind = fundtable::sgMode(mode()).kind;
    const bool change = m_bxgzndt;
    // The identifiers stay empty for a new plan and are copied here, so a later cleanscreen()
    // doesn't take them from a change waiting to be sent.
    const std::string wtrq = change ? jjsgwtrq : "", wtbh = change ? jjsgwtbh : "", lsh = change ? jjsglsh : "";
    // The closure works on copies and on the form it is given, so a repeat sends the same entries
    // and only the risk choice can differ.
    return [=](TradeForm& f) mutable {
        // The risk check is asked or not as the send stands (a repeat after the risk question drops it).
        const bool risk = f.m_briskflag;
        Sender send;
        if (!plan) {
            // Must be set before the next closure copies the order.
            o.WTNum = risk ? 1 : 0;
            o.SFFS = -1;
            send = [o](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataTjr(24, w, s, o); };
        } else {
            send = [=](EGetData& hub, int16_t w, uint64_t s) {
                // The risk choice goes as a separate argument because WTNum already holds the day.
                hub.tradeSenders().sendTradeWTDataPlan(kind, w, s, o, change, wtrq, wtbh, lsh, risk);
            };
        }
        // If the send is refused and m_btradeingflag is off, the animation is stopped here; with
        // the flag on it keeps running.
        if (!f.sendOrder(send) && !f.m_btradeingflag) f.stopanimate();
    };
}
