// The query view's filter bars above the grid (date range, bank, target-security category,
// currency), their pickers, and the date-range refresh with its checks.
#include <cmath>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Trade/Queries/RIvoduUserInfoView.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/uikit/Font.h"

namespace {

// In seconds, the unit in which the dates below are added and subtracted.
constexpr double kDay = 86400, kWeek = 604800;
// The longest range a Hong Kong account's list may ask, in days.
constexpr int kHongKongDays = 60;

// The same date in two forms: 5 March 2024 is "2024-03-05" on a button and the number 20240305 in
// the hub.
std::string shown(ns::Date d) { return ns::DateFormatter("yyyy-MM-dd").string(d); }
int32_t stored(ns::Date d) { return model::intValue(ns::DateFormatter("yyyyMMdd").string(d)); }

}  // namespace

// Asks the same four questions as buildBars, so a new kind of bar has to be added to both.
bool RIvoduUserInfoView::hasBar() const {
    const int32_t b = broker();
    return querytable::hasDateBar(WTtag, tag(), b) || querytable::hasBankBar(WTtag, tag(), b) ||
           querytable::hasCategoryBar(tag()) || querytable::hasCurrencyBar(tag(), b);
}

std::shared_ptr<ui::Label> RIvoduUserInfoView::barLabel(const std::string& text, double x, double width, int t) {
    auto l = ui::make<ui::Label>(cg::Rect(x, 3, width, 20));
    l->setText(text);
    l->setTag(t);
    l->setBackgroundColor(ui::Color::clear());
    l->setTextColor(ui::Color::white());
    l->setFont(ui::Font::systemFont(13));
    addSubview(l);
    return l;
}

std::shared_ptr<ui::Button> RIvoduUserInfoView::barButton(const std::string& title, double x, double width, int t,
                                                          void (RIvoduUserInfoView::*action)()) {
    auto b = popup::pictureButton(title, cg::Rect(x, 0, width, 24), t, 15);
    // shared_from_this needs a view already owned by a shared_ptr, so the bars cannot be built in
    // the constructor.
    auto self = std::static_pointer_cast<RIvoduUserInfoView>(shared_from_this());
    b->addTarget(ns::Action::method(self, "barButton", action), ui::TouchUpInside);
    addSubview(b);
    return b;
}

// The bars line up from left to right in this order: each starts at m_ntoolbarleft and moves it
// past its own right edge. Each init method has a flag, so a second call adds nothing.
void RIvoduUserInfoView::buildBars() {
    const int32_t b = broker();
    if (querytable::hasDateBar(WTtag, tag(), b)) initActionSheet();
    if (querytable::hasBankBar(WTtag, tag(), b)) initYhcombo();
    if (querytable::hasCategoryBar(tag())) InitBdzqCombo();
    if (querytable::hasCurrencyBar(tag(), b)) InitBzCombo();
}

void RIvoduUserInfoView::initActionSheet() {
    if (bdateflag) return;
    bdateflag = true;
    // From a left edge of 0 with width 100, the start button covers 66 to 166 and the end button
    // 234 to 334, so the next bar starts at 344.
    const double w = m_fullScreenFlag ? 110 : 100, x = m_ntoolbarleft;
    startLable = barLabel("开始日期", x + 4, 60, kStartLabelTag);
    startDate = barButton("", x + 66, w, kStartButtonTag, &RIvoduUserInfoView::btnClickStart);
    endLable = barLabel("截止日期", x + 72 + w, 60, kEndLabelTag);
    endDate = barButton("", x + 134 + w, w, kEndButtonTag, &RIvoduUserInfoView::btnClickEnd);
    m_ntoolbarleft = endDate->frame().maxX() + 10;
    fitDates();
}

// Sets the range again for the current account. An end the user picked is kept, one not picked
// follows today's date, and a change of account forgets both picks. The hub and the buttons then
// get the same two dates.
void RIvoduUserInfoView::fitDates() {
    const ClientInfo* ci = clientInfo();
    const std::string account = ci ? ci->m_zjzh.value_or("") : "";
    if (account != m_datesAccount) {
        m_startPicked = m_endPicked = false;
        m_datesAccount = account;
    }
    const ns::Date now = ns::Date::now();
    const bool yesterday = broker() == 104;
    if (!m_startPicked) sDate = now - (yesterday ? kDay : kWeek);
    if (!m_endPicked) eDate = yesterday ? now - kDay : now;
    // Only whole days count: a range of 60 and a half days stays, while one of 61 days has its
    // start moved to 60 days before the end.
    if (ci && ci->m_bggflag && std::floor(eDate.timeIntervalSince(sDate) / kDay) > kHongKongDays)
        sDate = eDate - kHongKongDays * kDay;
    currentstartdate = shown(sDate);
    currentenddate = shown(eDate);
    if (auto hub = eGetData.lock(); hub && hub->saveDate) {
        hub->saveDate->nStartDate = stored(sDate);
        hub->saveDate->nEndDate = stored(eDate);
    }
    if (startDate) startDate->setTitle(currentstartdate, ui::StateNormal);
    if (endDate) endDate->setTitle(currentenddate, ui::StateNormal);
}

void RIvoduUserInfoView::initYhcombo() {
    if (byhflag) return;
    byhflag = true;
    const double x = m_ntoolbarleft;
    yhlabel = barLabel("银行 ", x + 4, 50, kBankLabelTag);
    yhselbut = barButton("", x + 45, 270, kBankButtonTag, &RIvoduUserInfoView::yhsel);
    // The button ends at 45 + 270 = 315, which leaves a gap of 10 before the next bar.
    m_ntoolbarleft += 325;
    nSelectyhIndex = 0;
    showBank();
    // Without a date bar fitDates does not run from buildBars, so the hub is given the last week
    // here. With one, the dates it has just stored must not be overwritten.
    if (!querytable::hasDateBar(WTtag, tag(), broker()))
        if (auto hub = eGetData.lock(); hub && hub->saveDate) {
            const ns::Date now = ns::Date::now();
            hub->saveDate->nStartDate = stored(now - kWeek);
            hub->saveDate->nEndDate = stored(now);
        }
}

void RIvoduUserInfoView::showBank() {
    auto hub = eGetData.lock();
    const ClientInfo* ci = clientInfo();
    std::string text, code;
    // The chosen row may lie outside the current account's bank list, or the list may be absent.
    // Text and code then both stay empty, which also clears the bank code in the hub.
    if (ci && ci->yhxxs && ci->yhxxs->yhmxs && nSelectyhIndex >= 0 && size_t(nSelectyhIndex) < ci->yhxxs->yhmxs->size()) {
        const auto& bank = (*ci->yhxxs->yhmxs)[size_t(nSelectyhIndex)];
        if (bank && bank->yhdm && bank->yhmc && !bank->yhdm->empty()) {
            code = *bank->yhdm;
            text = code + "  " + *bank->yhmc;
        }
    }
    if (yhselbut) yhselbut->setTitle(text, ui::StateNormal);
    if (hub && hub->inputSave) hub->inputSave->yhdm = code;
}

// Uses the bank bar's label, button and row index. One kind never asks for both bars, since the
// bank bar needs kind 15 and this one kind 8122.
void RIvoduUserInfoView::InitBdzqCombo() {
    if (m_bdzqflag) return;
    m_bdzqflag = true;
    const double x = m_ntoolbarleft;
    yhlabel = barLabel("类别 ", x + 4, 50, kBankLabelTag);
    yhselbut = barButton(querytable::categoryText(0), x + 55, 250, kBankButtonTag, &RIvoduUserInfoView::bdzqsel);
    m_ntoolbarleft += 315;
    nSelectyhIndex = 0;
    if (auto hub = eGetData.lock(); hub && hub->inputSave) hub->inputSave->nbdzqtype = querytable::categoryCode(0, broker());
}

void RIvoduUserInfoView::InitBzCombo() {
    if (m_bbzflag) return;
    m_bbzflag = true;
    const double x = m_ntoolbarleft;
    bzlabel = barLabel("币种 ", x + 4, 35, kCurrencyLabelTag);
    bzbut = barButton(querytable::currencyText(0), x + 40, 100, kCurrencyButtonTag, &RIvoduUserInfoView::bzsel);
    m_ntoolbarleft += 165;
    // Only the row is kept here. Unlike the bank and category, nothing goes to the hub when the
    // currency is chosen.
    nselectbzindex = 0;
}

// ---- pickers ----

void RIvoduUserInfoView::btnClickStart() { openDate(2); }
void RIvoduUserInfoView::btnClickEnd() { openDate(4); }

void RIvoduUserInfoView::openDate(int32_t which) {
    if (pagingBlocked()) return;
    jyhasoper();
    // The date sheet's answer has a picker kind and a date but not which end was meant, so nDate
    // remembers it: 2 for the start, 4 for the end.
    nDate = which;
    actionIndex = kDatePicker;
    auto service = myActionDelegate.lock();
    if (!service) return;
    service->popupActionSheet(300, 300, std::static_pointer_cast<TradeForm>(shared_from_this()), which == 2 ? startDate : endDate,
                              which == 2 ? "开始日期设置" : "截止日期设置", 0, kDatePicker, 1, which == 2 ? sDate : eDate,
                              m_bleftarrowflag ? 1 : 0);
}

void RIvoduUserInfoView::OnActionDateOk(int32_t kind, ns::Date date) {
    // An answer counts only while the date picker is the last one opened.
    if (kind != kDatePicker || actionIndex != kDatePicker) return;
    jyhasoper();
    // A range the list may not ask is refused before it is taken: the bar, the pickers and the
    // pages turned keep the range the rows answer.
    if (nDate == 2 || nDate == 4)
        if (const char* refused = dateRefusal(nDate == 2 ? date : sDate, nDate == 4 ? date : eDate))
            return refuseDates(refused);
    auto hub = eGetData.lock();
    // The pick belongs to the account now logged in. With the old account number left in
    // m_datesAccount, the next fitDates would see a change and throw this new pick away.
    if (const ClientInfo* ci = clientInfo(); ci && ci->m_zjzh.value_or("") != m_datesAccount) {
        m_startPicked = m_endPicked = false;
        m_datesAccount = ci->m_zjzh.value_or("");
    }
    if (nDate == 4) {
        m_endPicked = true;
        eDate = date;
        currentenddate = shown(date);
        if (endDate) endDate->setTitle(currentenddate, ui::StateNormal);
        if (hub && hub->saveDate) hub->saveDate->nEndDate = stored(date);
    } else if (nDate == 2) {
        m_startPicked = true;
        sDate = date;
        currentstartdate = shown(date);
        if (startDate) startDate->setTitle(currentstartdate, ui::StateNormal);
        if (hub && hub->saveDate) hub->saveDate->nStartDate = stored(date);
    }
    // The refresh checks the range again and writes both ends to the hub, including the one that
    // was not changed.
    refreshpageWithDate();
}

void RIvoduUserInfoView::yhsel() {
    // Set before the picker opens, because pickerChosen ignores a choice whose kind is not the one
    // noted here.
    actionIndex = kBankPicker;
    openPicker(kBankPicker, "银行选择", nSelectyhIndex, yhselbut, 500);
}

void RIvoduUserInfoView::bdzqsel() {
    actionIndex = kCategoryPicker;
    openPicker(kCategoryPicker, "标的证券类别选择", nSelectyhIndex, yhselbut);
}

void RIvoduUserInfoView::bzsel() {
    actionIndex = kCurrencyPicker;
    openPicker(kCurrencyPicker, "币种选择", nselectbzindex, bzbut);
}

std::vector<std::string> RIvoduUserInfoView::pickerRows(int32_t kind) const {
    std::vector<std::string> rows;
    if (kind == kCategoryPicker)
        for (int32_t i = 0; i < querytable::kCategoryRows; ++i) rows.push_back(querytable::categoryText(i));
    if (kind == kCurrencyPicker)
        for (int32_t i = 0; i < querytable::kCurrencyRows; ++i) rows.push_back(querytable::currencyText(i));
    // A null bank still gives an empty row. Leaving it out would shift the rows after it, and
    // showBank would then take the wrong bank for the chosen row.
    if (kind == kBankPicker)
        if (const ClientInfo* ci = clientInfo(); ci && ci->yhxxs && ci->yhxxs->yhmxs)
            for (const auto& bank : *ci->yhxxs->yhmxs)
                rows.push_back(bank ? bank->yhdm.value_or("") + "  " + bank->yhmc.value_or("") : "");
    return rows;
}

// Takes over the chosen row, updates the button and the hub where the filter has a field there,
// then asks for page 0 again. An unknown kind returns before the refresh.
void RIvoduUserInfoView::pickerChosen(int32_t kind, int32_t row) {
    if (kind != actionIndex) return;
    auto hub = eGetData.lock();
    if (kind == kBankPicker) {
        nSelectyhIndex = row;
        showBank();
    } else if (kind == kCategoryPicker) {
        nSelectyhIndex = row;
        // The code is stored, not the row: row 1 gives 70, and row 2 gives 74 for broker 16 and 0
        // for others.
        if (hub && hub->inputSave) hub->inputSave->nbdzqtype = querytable::categoryCode(row, broker());
        if (yhselbut) yhselbut->setTitle(querytable::categoryText(row), ui::StateNormal);
    } else if (kind == kCurrencyPicker) {
        nselectbzindex = row;
        if (bzbut) bzbut->setTitle(querytable::currencyText(row), ui::StateNormal);
    } else {
        return;
    }
    refreshpage();
}

// ---- the date-range refresh ----

void RIvoduUserInfoView::refuseDates(const char* text) {
    // A list refused before its first answer has no titles of its own yet: the grid's titles are
    // those of the list shown before, which must not stand over this one.
    if (grid && ds->titles.empty()) grid->clearLabel();
    // A refusal sends no request, so no answer would come to reveal the list. The host is told
    // here instead, before the alert.
    revealOnce();
    alert(text, 0);
    stopanimate();
}

// Returns the alert text, or nullptr for a range that may be asked. It changes nothing, so a
// picked date can be tried before it is stored.
const char* RIvoduUserInfoView::dateRefusal(ns::Date start, ns::Date end) const {
    // Compares instants, not calendar days, so two equal dates are refused. The day count below is
    // therefore never negative.
    if (!(start < end)) return querytable::kBadRange;
    const ClientInfo* ci = clientInfo();
    // The part of a day is dropped: 60 days and 23 hours count as 60 and pass, 61 days are
    // refused.
    if (ci && ci->m_bggflag && std::floor(end.timeIntervalSince(start) / kDay) > kHongKongDays) return querytable::kSixtyDays;
    return nullptr;
}

void RIvoduUserInfoView::refreshpageWithDate() {
    if (pagingBlocked()) return;
    if (const char* refused = dateRefusal(sDate, eDate)) return refuseDates(refused);
    const int32_t start = stored(sDate), end = stored(eDate);
    auto hub = eGetData.lock();
    // Stored before refreshpage, so the hub already holds the new range when the request goes out
    // on a later turn of the main loop.
    if (hub && hub->saveDate) {
        hub->saveDate->nStartDate = start;
        hub->saveDate->nEndDate = end;
    }
    if (startDate) startDate->setTitle(currentstartdate = shown(sDate), ui::StateNormal);
    if (endDate) endDate->setTitle(currentenddate = shown(eDate), ui::StateNormal);
    refreshpage();
}
