/*
 * Drives an ETF order through chained queries and one confirmed send. A complete code asks for the
 * security, whose market selects the shareholder account in lookedUp, and the ETF query sent from
 * there fills the name, funds and limit. Changing the code or the operation empties these answers,
 * because they hold for one code and one operation only. Submitting checks the fields, shows them
 * in a box and sends the values captured at that moment; nSelectedStyle and m_gdmx are the state
 * that the queries, the texts and the order share.
 */
#include "Classes/Trade/Secondary/ETETFWTView.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"

namespace {

// Both templates take the same five texts in the order submit passes them: operation, code, name,
// quantity, account. A placeholder moved in one has to move in the other and in submit.
constexpr const char* kSubscribeConfirm =
    "请确认以下信息:\r\r操作类别: %@\rETF代码: %@ %@\r申购份额: %@份\r股东代码: %@\r\r(如果股东代码有误，请选择正确的股东代码.)\r\r\r\r\r\r";
constexpr const char* kRedeemConfirm =
    "请确认以下信息:\r\r操作类别: %@\rETF代码: %@ %@\r赎回数量: %@份\r股东代码: %@\r\r(如果股东代码有误，请选择正确的股东代码.)\r\r\r\r\r\r";
// The quantity travels as a signed 32-bit number.
constexpr long long kMostUnits = 2147483647LL;

// Empty text gives 0, and a number too large for the type stops at its maximum, so the comparison
// with kMostUnits still refuses it.
long long wholeOf(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

ETETFWTView::ETETFWTView(const cg::Rect& frame, double leftBlank, double width)
    : RowForm(frame, leftBlank, width, Geometry{40, 4, 33}) {}

std::shared_ptr<ETETFWTView> ETETFWTView::make(const cg::Rect& frame, double leftBlank, double width, int32_t, int32_t,
                                               bool titleflag, int32_t, std::weak_ptr<EGetData> hub) {
    // build needs shared_from_this, which works only once a shared_ptr owns the form, so it cannot
    // run from the constructor.
    auto v = std::make_shared<ETETFWTView>(frame, leftBlank, width);
    v->setEGetData(std::move(hub));
    v->build(titleflag);
    return v;
}

void ETETFWTView::build(bool titleflag) {
    auto self = std::static_pointer_cast<ETETFWTView>(shared_from_this());
    ETFStyleSeg = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"ETF申购", "ETF赎回"});
    ETFStyleSeg->setFrame(cg::Rect(m_left, 3, m_width, 35));
    ETFStyleSeg->setTag(kSegmentTag);
    ETFStyleSeg->setSelectedSegmentIndex(0);
    ETFStyleSeg->addTarget(ns::Action::method(self, "segmentAction", &ETETFWTView::segmentAction), ui::ValueChanged);
    gddmLabel = valueLabel(ui::Color(0, 0, 1, 1), 16);
    ETFCodeTextField = makeField(cg::Rect(m_left, 3, m_width - 100, 34), 6, KBCustomTextField::Digits, 4, 0);
    ETFCodeTextField->textAlignment = ui::TextAlignment::Center;
    ETFNameLabel = valueLabel(ui::Color::black(), 16);
    KYZJLabel = valueLabel(ui::Color::black(), 16, m_width - 40);
    auto unit = [&](const char* text) {
        auto l = valueLabel(ui::Color::black(), 16, 30);
        l->setFrame(cg::Rect(m_left + m_width - 30, 1, 30, 40));
        l->setText(text);
        return l;
    };
    KYZJUnitLabel = unit("元");
    sgsxLabel = valueLabel(ui::Color::black(), 16, m_width - 100);
    sgsxUnitLabel = unit("份");
    allBtn = ui::make<ui::Button>();
    allBtn->setFrame(cg::Rect(m_left + m_width - 90, 5, 55, 30));
    allBtn->setTitle("全部");
    allBtn->setTitleColor(ui::Color::black());
    allBtn->setBackgroundImage(QorNSExtendedData::QorimageNamed("tabbtn_normal.png"), ui::StateNormal);
    allBtn->setBackgroundImage(QorNSExtendedData::QorimageNamed("tabbtn_pressed.png"), ui::StateHighlighted);
    sgfeTextFiled = makeField(cg::Rect(m_left, 3, m_width - 100, 34), 12, KBCustomTextField::ShareCount, 4, 0);
    sgfeTextFiled->textAlignment = ui::TextAlignment::Center;
    sgfeSpin = CustomSpin::make(cg::Rect(m_left + m_width - 100, 4, 60, 32));
    // A weak reference, so the form and the spinner it owns do not keep each other alive.
    sgfeSpin->spinDelegate = std::weak_ptr<CustomSpinDelegate>(self);
    sgfeUnitLabel = unit("份");
    // formRows copies the control pointers, so every control has to be made before the rows are.
    buildRows(titleflag, "ETF申购赎回");

    // The security's market picks the shareholder account; then the ETF itself for the operation.
    answers(kInfoKind)
        .background()
        .onSuccess([this](const ParseRecv& a) {
            // With baddflag off the answer is dropped, and the ETF query that would follow is not
            // sent.
            if (!baddflag) return;
            m_setcode = int16_t(std::atoi(a.getFieldData(0, 100).c_str()));
            lookedUp();
        })
        .onFailure([this](const ParseRecv& a) {
            // A timeout ends the chain. Another failure goes on with -1 as the market, so the ETF
            // is still asked for when the security's own query was refused.
            if (!baddflag || a.IsTimeOut()) return;
            m_setcode = -1;
            lookedUp();
        });
    answers(kEtfKind).background().onSuccess([this](const ParseRecv& a) {
        if (!baddflag) return;
        const std::string name = a.getFieldData(0, 602);
        // An answer without a name is shown as a code that does not exist; the funds and the limit
        // are taken from it all the same.
        ETFNameLabel->setText(name.empty() ? "代码不存在" : name);
        KYZJLabel->setText(a.getFieldData(0, 301));
        // The most units the operation allows, where the broker tells it.
        sgsxLabel->setText(a.getFieldData(0, 211));
    });
    // The outcome shows even when the form was closed meanwhile: the person must learn it.
    answers(kOrderKind)
        .order()
        .failing([this](const ParseRecv& a) { return tradetext::orderRefused(broker(), false, a.psErrorData); })
        .onSuccess([this](const ParseRecv& a) {
            alert(tradetext::orderAccepted(broker(), a));
            // This empties the quantity, so submit refuses until one is entered again and the
            // accepted order is not left ready to repeat.
            cleanscreen();
            // The code stays for the next order: its name, the funds and the limit, which the order
            // changed, are asked again rather than left empty beside it.
            if (baddflag) QueryGpInfo();
            // The subscription moved money: the host's funds line asks again.
            if (auto host = myDelegate.lock()) host->showrmbzc();
        });
}

std::vector<RowForm::Row> ETETFWTView::formRows() {
    // The limit and quantity captions follow the operation at the time of the call, so
    // segmentAction sets nSelectedStyle before it reloads.
    const bool subscribe = nSelectedStyle == 0;
    return {{"选择操作 ", {ETFStyleSeg}, nullptr},
            {"股东代码 ", {gddmLabel}, [this] { openPicker(0, "股东代码选择", ngdIndex, gddmLabel); }},
            {"ETF 代码 ", {ETFCodeTextField}, nullptr},
            {"ETF 名称 ", {ETFNameLabel}, nullptr},
            {"可用资金 ", {KYZJLabel, KYZJUnitLabel}, nullptr},
            {subscribe ? "申购上限 " : "赎回上限 ", {sgsxLabel, allBtn, sgsxUnitLabel}, nullptr},
            {subscribe ? "申购份额 " : "赎回数量 ", {sgfeTextFiled, sgfeSpin, sgfeUnitLabel}, nullptr},
            {"", {}, nullptr, true}};
}

// ---- shareholder accounts ----

void ETETFWTView::useShareholder(const std::shared_ptr<GdmxInfo>& gd) {
    // Null is allowed: the label empties, inputAccount is skipped, and refusal later asks for a
    // shareholder. Passing m_gdmx itself, as submit does, is harmless because assigning a
    // shared_ptr to itself changes nothing.
    m_gdmx = gd;
    gddmLabel->setText(gd ? gd->GetGdDescribe() : std::string());
    if (gd) inputAccount(*gd);
}

std::vector<std::string> ETETFWTView::pickerRows(int32_t kind) const {
    return kind == 0 ? shareholderRows() : std::vector<std::string>();
}

void ETETFWTView::pickerChosen(int32_t kind, int32_t row) {
    if (kind != 0) return;
    const auto list = shareholders();
    // The list is fetched anew and not kept from when the picker opened, so the row is checked
    // against its present size and the entry against null.
    if (row < 0 || size_t(row) >= list.size() || !list[size_t(row)]) return (void)gddmLabel->setText("");
    ngdIndex = row;
    useShareholder(list[size_t(row)]);
}

void ETETFWTView::onviewWillAppear(bool animated) {
    RowForm::onviewWillAppear(animated);
    const auto list = shareholders();
    if (!list.empty()) {
        // The index and the account move together, so the picker opens on the account the form
        // uses.
        ngdIndex = 0;
        useShareholder(list.front());
    }
    reload();
}

void ETETFWTView::emptyAnswers() {
    ETFNameLabel->setText("");
    KYZJLabel->setText("");
    sgsxLabel->setText("");
    // The quantity goes with the answers, so an amount typed for one code is not submitted for
    // another.
    sgfeTextFiled->setText("");
}

void ETETFWTView::cleanscreen() {
    emptyAnswers();
    RowForm::cleanscreen();
}

// ---- the code ----

TradeForm::FieldCheck ETETFWTView::fieldCheck(const KBCustomTextField& field) const {
    if (&field == ETFCodeTextField.get()) return {KBCustomTextField::Digits, 0};
    return {KBCustomTextField::ShareCount, 0};
}

void ETETFWTView::fieldEdited(KBCustomTextField& field, ns::Range, const std::string& replacement) {
    if (&field != ETFCodeTextField.get()) return;
    // The edit has not reached the field yet: typing the last digit of "510050" finds five
    // characters here. QueryGpInfo drops a code that is not six long, so the lookup has to wait
    // until the field holds the new text.
    const size_t before = field.text().size();
    // The first character typed into an empty field has no answers to remove.
    if (before > 0) emptyAnswers();
    // The sixth digit: the lookup starts half a second later.
    if (before == 5 && replacement.size() == 1) {
        // The timer holds the form weakly, so a form released within the half second is not kept
        // alive and the lookup is simply skipped.
        std::weak_ptr<ETETFWTView> weak = std::static_pointer_cast<ETETFWTView>(shared_from_this());
        ns::RunLoop::main().scheduledTimer(0.5, ns::Action("endGpEditing", [weak](const ns::Value&) {
                                               if (auto v = weak.lock()) v->endGpEditing();
                                           }),
                                           false);
    }
}

void ETETFWTView::fieldCleared(KBCustomTextField& field) {
    if (&field == ETFCodeTextField.get()) emptyAnswers();
}

void ETETFWTView::fieldEnded(KBCustomTextField& field) {
    if (&field != ETFCodeTextField.get()) return;
    // Five digits are left as typed, and six need no padding; only one to four go on.
    const std::string code = field.text();
    // A short code is the number it spells, written with six digits ("510" is "000510").
    if (code.empty() || code.size() > 4) return;
    char padded[16];
    std::snprintf(padded, sizeof padded, "%06d", std::atoi(code.c_str()));
    field.setText(padded);
    // Has to follow setText, since the query reads the field and accepts six digits only.
    QueryGpInfo();
}

// A six-digit code is asked for here, and fieldEnded then leaves it alone. A code of up to four
// digits fails the length check here and is padded and asked for by fieldEnded once the editing
// ends.
void ETETFWTView::endGpEditing() {
    QueryGpInfo();
    ETFCodeTextField->resignFirstResponder();
}

bool ETETFWTView::shouldReturn(ui::TextField& field) {
    jyhasoper();
    field.resignFirstResponder();
    if (&field == ETFCodeTextField.get()) {
        endGpEditing();
        return true;
    }
    // From a field other than the code, the return key does the same as the done button.
    doneButtonClick();
    return true;
}

// Starts the chain: the answer to kInfoKind leads to lookedUp, which sends the second query.
// Called with an incomplete code it does nothing, so callers need not check the length.
void ETETFWTView::QueryGpInfo() {
    const std::string code = ETFCodeTextField->text();
    if (code.size() != 6) return;
    request([code](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeWTData(kInfoKind, window, session, code, "0", 0, 0);
    });
}

void ETETFWTView::lookedUp() {
    const std::string code = ETFCodeTextField->text();
    // The account in use and the market go in, and the result replaces the account, even when it
    // is null. Without a hub or its client data the present account stays.
    if (auto hub = eGetData.lock(); hub && hub->clientinfos)
        useShareholder(hub->clientinfos->AutoChangeGddm(m_gdmx, code, false, m_setcode));
    TradeSenders::OrderRow row;
    row.gpCode = code;
    // The operation travels as text, "0" for a subscription and "1" for a redemption, so the
    // answer fits only the operation chosen now.
    row.mmbzs = std::to_string(nSelectedStyle);
    request([row](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeWTDataWtbhs(kEtfKind, window, session, row);
    });
}

void ETETFWTView::segmentAction() {
    jyhasoper();
    // A segmented control without a selection reports -1, which counts as the first segment here.
    nSelectedStyle = int16_t(std::max(0, ETFStyleSeg->selectedSegmentIndex()));
    cleanscreen();
    reload();
    // The name and the funds again, for the new operation.
    QueryGpInfo();
}

void ETETFWTView::OnSpinClicked(CustomSpin& spin, bool up) {
    jyhasoper();
    if (&spin != sgfeSpin.get()) return;
    // From 250 a step up gives 350. From 100 a step down gives 0, shown as an empty field; from 50
    // it would give -50, so the text stays as it is.
    const long long value = wholeOf(sgfeTextFiled->text()) + (up ? kStep : -kStep);
    if (value < 0) return;
    if (value == 0) {
        sgfeTextFiled->setText("");
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%lli", value);
        sgfeTextFiled->setText(text);
    }
    sgfeTextFiled->becomeFirstResponder();
}

// ---- submitting ----

std::string ETETFWTView::refusal(const std::string& code, const std::string& quantity, bool hasShareholder) {
    // The first failing check decides the message, in the order code, quantity, account; submit
    // tests the code and quantity again to pick the field to focus.
    if (code.empty()) return "请输入股票";
    if (code.size() < 6) return "请输入完整的股票代码";
    const long long units = wholeOf(quantity);
    if (quantity.empty() || units == 0) return "请输入委托数量";
    // confirmedSend narrows the quantity to 32 bits, so this bound must hold before it: 2147483647
    // passes and 2147483648 is refused.
    if (units > kMostUnits) return "委托数量超出范围,请重新输入";
    if (!hasShareholder) return "请选择对应的股东!";
    return {};
}

void ETETFWTView::submit() {
    const std::string code = ETFCodeTextField->text(), quantity = sgfeTextFiled->text();
    const std::string refused = refusal(code, quantity, m_gdmx != nullptr);
    if (!refused.empty()) {
        alert(refused, 0);
        // The cursor goes to the field at fault. A missing shareholder has no text field, so then
        // only the message shows.
        if (code.size() < 6) ETFCodeTextField->becomeFirstResponder();
        else if (wholeOf(quantity) == 0 || wholeOf(quantity) > kMostUnits) sgfeTextFiled->becomeFirstResponder();
        return;
    }
    useShareholder(m_gdmx);
    const bool subscribe = nSelectedStyle == 0;
    // m_gdmx can be dereferenced here because refusal has turned away a form without a
    // shareholder.
    confirm(tradetext::fill(subscribe ? kSubscribeConfirm : kRedeemConfirm,
                            {operationName(), code, ETFNameLabel->text(), quantity, m_gdmx->GetGdDescribe()}),
            confirmedSend(), kConfirmTag, subscribe ? "确认申购" : "确认赎回", "取消");
}

TradeForm::Pending ETETFWTView::confirmedSend() const {
    const std::shared_ptr<GdmxInfo> gd = m_gdmx;
    const std::string code = ETFCodeTextField->text();
    // The cast loses nothing as long as refusal has accepted the quantity, so call this only after
    // that check.
    const int32_t units = int32_t(wholeOf(sgfeTextFiled->text()));
    const int32_t operation = nSelectedStyle;
    return [gd, code, units, operation](TradeForm& f) {
        // A late lookup answer may have switched the account while the box was open; the one the
        // person confirmed is put back before the order goes out.
        static_cast<ETETFWTView&>(f).useShareholder(gd);
        const bool sent = f.sendOrder([code, units, operation](EGetData& hub, int16_t window, uint64_t session) {
            hub.tradeSenders().sendTradeWTDataWtfs(kOrderKind, window, session, code, "0.0", units, operation, true, 0);
        });
        // With nothing sent no answer will arrive to end the waiting state, so the animation is
        // stopped here.
        if (!sent) f.stopanimate();
    };
}
