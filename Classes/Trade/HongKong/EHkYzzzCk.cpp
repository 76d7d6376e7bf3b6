#include "Classes/Trade/HongKong/EHkYzzzCk.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Tools/myActionViewController.h"
#include "Classes/Trade/Form/BankTransferRules.h"
#include "Classes/Trade/Form/FormLabels.h"
#include "Classes/Trade/HongKong/HkRules.h"
#include "Classes/Trade/Orders/OrderRules.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/uikit/ImageView.h"

namespace {

constexpr double kRowHeight = 43;
constexpr double kBarHeight = 40;
const ui::Color kBackground{0.816, 0.824, 0.847, 1};
}  // namespace

using formlabels::kValueColour;

std::shared_ptr<EHkYzzzCk> EHkYzzzCk::make(const cg::Rect& frame, double leftBlank, double width,
                                           std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<EHkYzzzCk>(frame, leftBlank, width);
    v->setEGetData(std::move(hub));
    v->build();
    return v;
}

EHkYzzzCk::EHkYzzzCk(const cg::Rect& frame, double leftBlank, double width)
    : RowForm(frame, leftBlank, width, Geometry{kRowHeight, 4, 33}) {}

std::shared_ptr<ui::Label> EHkYzzzCk::pickLabel() {
    auto l = valueLabel(kValueColour);
    l->setUserInteractionEnabled(false);
    return l;
}

void EHkYzzzCk::build() {
    m_bButtonshowflag = true;
    setBackgroundColor(kBackground);
    yhlabel = pickLabel();
    bzlabel = pickLabel();
    bzlabel->setText(std::string(hktable::kDepositCurrencies[0]));
    ckfslabel = pickLabel();
    ckfslabel->setText(std::string(hktable::kDepositMethods[0]));
    ckdate = pickLabel();
    cktime = pickLabel();
    // The amount goes out as money and the serial number inside the request text: each field
    // takes only what its value may hold.
    ckjetext = makeField(cg::Rect(m_left, 4, m_width, 35), 16, KBCustomTextField::Decimal, 2, 2);
    lshtext = makeField(cg::Rect(m_left, 4, m_width, 35), 32, KBCustomTextField::LettersDigits, 2);

    // The bar is always drawn, whatever the host says.
    auto bar = ui::make<ui::NavigationBar>();
    bar->setFrame(cg::Rect(0, 0, bounds().width(), kBarHeight));
    bar->setTag(kTitleBarTag);
    bar->barStyle = screen::client(eGetData).colorcfg.njybarstyle;
    auto backdrop = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("navibar4.png"));
    backdrop->setFrame(bar->bounds());
    backdrop->setAlpha(0.5);
    bar->addSubview(backdrop);
    auto title = ui::make<ui::Label>(cg::Rect(0, 0, bounds().width(), kBarHeight));
    title->setText(hktable::kDepositTitle);
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setBackgroundColor(ui::Color::clear());
    // A black bar shows its title in white.
    if (bar->barStyle == 1) title->setTextColor(ui::Color::white());
    bar->addSubview(title);
    addSubview(bar);
    myTableView = addRowTable(kBarHeight, ui::TableView::Style::Grouped);
    reload();

    // The account's Hong Kong bank links, when the session has none yet (the bank list of a Hong
    // Kong account comes with its links).
    answers(kLinksKind).background().onSuccess([this](const ParseRecv& a) {
        if (auto hub = eGetData.lock()) hub->getGGKHXXInfo(&a);
    });
    answers(kNoticeKind).failing(kRequestFailed, true).onSuccess([this](const ParseRecv& a) {
        const std::string number = a.getFieldData(0, 1106);
        alert(orderrules::format(hktable::kDepositTaken, {number}), kNoticeTakenTag);
        cleanscreen();
    });
}

std::vector<RowForm::Row> EHkYzzzCk::formRows() {
    using H = hktable::DepositRow;
    const auto& c = hktable::kDepositCaptions;
    auto tap = [this](Line l) { return [this, l] { openPickerOfRow(l); }; };
    return {
        {c[H::Bank], {yhlabel}, tap(Line::Bank), false},
        {c[H::Currency], {bzlabel}, tap(Line::Currency), false},
        {c[H::Amount], {ckjetext}, nullptr, false},
        {c[H::Method], {ckfslabel}, tap(Line::Method), false},
        {c[H::Serial], {lshtext}, nullptr, false},
        {c[H::Day], {ckdate}, tap(Line::Date), false},
        {c[H::Time], {cktime}, tap(Line::Time), false},
        {"", {}, nullptr, true},
    };
}

void EHkYzzzCk::onviewWillAppear(bool animated) {
    RowForm::onviewWillAppear(animated);
    if (banks().empty())
        request([](EGetData& hub, int16_t window, uint64_t session) { hub.tradeSenders().sendTradeQueryData(kLinksKind, window, session); });
}

void EHkYzzzCk::cleanscreen() {
    ckjetext->setText("");
    lshtext->setText("");
    ckdate->setText("");
    cktime->setText("");
    m_date.reset();
    m_ntimeindex = -1;
    RowForm::cleanscreen();
}

// ---- pickers ----

std::vector<std::shared_ptr<Yhxxmx>> EHkYzzzCk::banks() const {
    const ClientInfo& ci = client();
    if (!ci.yhxxs || !ci.yhxxs->yhmxs) return {};
    return *ci.yhxxs->yhmxs;
}

std::string EHkYzzzCk::bankText(int32_t row) const {
    const auto list = banks();
    if (row < 0 || size_t(row) >= list.size() || !list[size_t(row)]) return {};
    const ClientInfo& ci = client();
    const bool hide = ci.tradeccf && ci.tradeccf->m_byhmcnoshowbz;
    return list[size_t(row)]->GetYhDesc(hide, ci.m_bxyjyflag);
}

std::vector<std::string> EHkYzzzCk::pickerRows(int32_t kind) const {
    std::vector<std::string> rows;
    switch (kind) {
        case PickBank:
            for (size_t i = 0; i < banks().size(); ++i) rows.push_back(bankText(int32_t(i)));
            break;
        case PickCurrency:
            for (auto t : hktable::kDepositCurrencies) rows.emplace_back(t);
            break;
        case PickMethod:
            for (auto t : hktable::kDepositMethods) rows.emplace_back(t);
            break;
        case PickTime:
            for (int m = 0; m < 24 * 60; m += hktable::kDepositTimeStep) {
                char t[16];
                std::snprintf(t, sizeof t, "%02d:%02d", m / 60, m % 60);
                rows.emplace_back(t);
            }
            break;
        default: break;
    }
    return rows;
}

void EHkYzzzCk::openPickerOfRow(Line line) {
    jyhasoper();
    clearFocus();
    switch (line) {
        case Line::Bank: openPicker(PickBank, "存款银行选择", m_nyhindex, yhlabel); break;
        case Line::Currency: openPicker(PickCurrency, "存款币种选择", m_nbzindex, bzlabel); break;
        case Line::Method: openPicker(PickMethod, "存款方式选择", m_nckfsindex, ckfslabel); break;
        case Line::Time: openPicker(PickTime, "存入时间选择", std::max(m_ntimeindex, 0), cktime); break;
        case Line::Date: {
            auto service = myActionDelegate.lock();
            if (!service) return;
            pickindex = PickDate;
            service->popupActionSheet(kPickerSize, kPickerSize, std::static_pointer_cast<TradeForm>(shared_from_this()),
                                      ckdate, "存入日期选择", 0, PickDate, myActionViewController::PastDate,
                                      m_date.value_or(ns::Date::now()), 1);
            return;
        }
        default: return;
    }
    // OK without a turn of the wheel changes nothing.
    nselectindex = -1;
}

void EHkYzzzCk::pickerChosen(int32_t kind, int32_t row) {
    switch (kind) {
        case PickMethod:
            m_nckfsindex = row;
            ckfslabel->setText(std::string(hktable::kDepositMethods[size_t(row)]));
            break;
        case PickCurrency:
            m_nbzindex = row;
            bzlabel->setText(std::string(hktable::kDepositCurrencies[size_t(row)]));
            break;
        case PickBank:
            m_nyhindex = row;
            yhlabel->setText(bankText(row));
            break;
        case PickTime:
            m_ntimeindex = row;
            cktime->setText(pickerRows(PickTime)[size_t(row)]);
            break;
        default: break;
    }
}

void EHkYzzzCk::OnActionDateOk(int32_t kind, ns::Date date) {
    jyhasoper();
    if (kind != PickDate || pickindex != PickDate) return;
    m_date = date;
    ckdate->setText(ns::DateFormatter("yyyy-MM-dd").string(date));
}

// ---- the notice ----

void EHkYzzzCk::submit() {
    clearFocus();
    auto refuse = [this](const char* text, const std::shared_ptr<KBCustomTextField>& focus = nullptr) {
        alert(text);
        if (focus) focus->becomeFirstResponder();
    };
    if (yhlabel->text().empty() || bankText(m_nyhindex).empty()) return refuse(hktable::kDepositNoBank);
    if (!banktransfer::amount(ckjetext->text())) return refuse(hktable::kDepositNoAmount, ckjetext);
    if (lshtext->text().empty()) return refuse(hktable::kDepositNoSerial, lshtext);
    if (!m_date) return refuse(hktable::kDepositNoDay);
    if (m_ntimeindex < 0) return refuse(hktable::kDepositNoTime);
    confirm(orderrules::format(hktable::kDepositConfirm,
                               {hkrules::trimmed(yhlabel->text()), hkrules::trimmed(bzlabel->text()), ckjetext->text(),
                                hkrules::trimmed(ckfslabel->text()), lshtext->text(), ckdate->text(), cktime->text()}));
}

void EHkYzzzCk::sendConfirmed() {
    const auto list = banks();
    const auto amount = banktransfer::amount(ckjetext->text());
    if (size_t(m_nyhindex) >= list.size() || !list[size_t(m_nyhindex)] || !amount || !m_date) return stopanimate();
    const Yhxxmx& bank = *list[size_t(m_nyhindex)];
    TradeSenders::DepositNotice n;
    n.BankCode = bank.yhdm.value_or("");
    n.BankID = bank.yhzh.value_or("");
    n.Currency = m_nbzindex;
    n.Method = m_nckfsindex;
    n.Amount = *amount;
    n.Serial = lshtext->text();
    n.Day = ns::DateFormatter("yyyyMMdd").string(*m_date);
    n.Time = cktime->text();
    if (!request([n](EGetData& hub, int16_t window, uint64_t session) {
            hub.tradeSenders().sendTradeDepositNotice(kNoticeKind, window, session, n);
        }))
        stopanimate();
}

void EHkYzzzCk::alertAnswered(int, int) {}
