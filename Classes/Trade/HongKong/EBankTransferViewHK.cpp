/*
 * Lets a customer move money between a bank and a Hong Kong securities account, and activates the
 * link between the two when that is still to be done. Appearing on screen sends query 99; its
 * answer sets the current link (m_pyhmx) and customer record (m_ggkhmx), whose state leads to the
 * figures query (100), an activation prompt (102) or a notice. A submit passes the state check,
 * the password checks and the amount check in turn, then a confirmation, and goes out as kind 14
 * or 101. The activation flag sits on the shared hub and blocks submitting until the links are
 * asked again. The table's rows come from m_rows, which reload() rebuilds for the current link.
 */
#include "Classes/Trade/HongKong/EBankTransferViewHK.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Form/BankTransferRules.h"
#include "platform/foundation/RunLoop.h"

namespace {

using Row = EBankTransferViewHK::Row;

// The position in this list is the currency number that currency() returns and a request can
// carry: 人民币 is 0, 美元 1, 港币 2. Reordering the entries would change what is sent.
const std::vector<std::string> kMoneyTypes = {"人民币", "美元", "港币"};
constexpr const char* kHongKongDollar = "港币";
constexpr int32_t kLinkPosition = 64;   // the broker that names the link by its position (kind 101)

// Activation states of a link (GGKHxxmx::yhzt).
constexpr int32_t kNeither = 0, kSecuritiesOnly = 1, kBankOnly = 2, kBoth = 3;

constexpr const char* kNeedsActivation = "当前账户需要先激活证转银才能使用银证转账功能！";
constexpr const char* kFinishAtBank = "您已完成证券端确认，请通过网上银行进行下一步确认，以使用银证转账功能。谢谢！";
constexpr const char* kWaitForBank = "您已完成证券端确认，请等待15秒后使用银证转账功能。谢谢！";
constexpr const char* kActivationSent = "您已发送激活请求，请稍候再做银证操作";
constexpr const char* kNoCustomer = "未查到对应的客户资料，无法使用银证功能";
constexpr const char* kNoActivationNeeded = "当前账户不需要激活证转银";
constexpr const char* kNoBank = "没有对应的银行信息";

const char* caption(Row row) {
    switch (row) {
    case Row::Currency: return "选择币种 ";
    case Row::AccountBalance: return "户口结余 ";
    case Row::Transferable: return "可转金额 ";
    case Row::Amount: return "转账金额 ";
    case Row::Bank: return "选择银行 ";
    case Row::BankAccount: return "银行账户 ";
    case Row::BankPassword: return "银行密码 ";
    case Row::FundsPassword: return "资金密码 ";
    case Row::Buttons: return "";
    }
    return "";
}

std::string errorText(const ParseRecv& a) { return "错误信息:" + a.psErrorNum + "," + a.psErrorData; }

std::shared_ptr<ui::Label> valueLabel(double left, double width, ui::Color colour) {
    auto l = ui::make<ui::Label>(cg::Rect(left, 1, width, 40));
    l->setTextAlignment(ui::TextAlignment::Left);
    l->setTextColor(colour);
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

}  // namespace

EBankTransferViewHK::EBankTransferViewHK(const cg::Rect& frame, double leftBlank, double width)
    : TradeForm(frame), m_left(leftBlank), m_width(width) {
    // The tag is the form's mode: transfer in, transfer out or balance. It decides the password
    // rows, the direction sent and whether a submit asks for a balance, so a host that changes it
    // changes all three.
    setTag(banktransfer::kIn);
    m_bleftarrowflag = true;
}

std::shared_ptr<EBankTransferViewHK> EBankTransferViewHK::make(const cg::Rect& frame, double leftBlank, double width,
                                                               bool titleflag, std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<EBankTransferViewHK>(frame, leftBlank, width);
    v->setEGetData(std::move(hub));
    // Building waits until make_shared has returned, because shared_from_this, which cellForRow
    // uses for the button targets, has no owner to hand out inside the constructor.
    v->build(titleflag);
    return v;
}

void EBankTransferViewHK::build(bool titleflag) {
    const ui::Color black = ui::Color::black();
    // These labels and the fields below are created once and kept as members. cellForRow puts the
    // same views into new cells, so typed text and received figures outlive a table reload.
    moneyTypeLabel = valueLabel(m_left, m_width, black);
    moneyTypeLabel->setText(kMoneyTypes[0]);
    hkjyLabel = valueLabel(m_left, m_width, black);
    kzjeLabel = valueLabel(m_left, m_width, black);
    bankNameLabel = valueLabel(m_left, m_width, black);
    bankAccountLabel = valueLabel(m_left, m_width, black);
    yhyeLabel = valueLabel(m_left, m_width, ui::Color{1, 0, 0, 1});

    const cg::Rect fieldFrame(m_left, 3, m_width, 34);
    // The password fields first: their return key moves on to the amount, whose return key submits.
    bankPasswordText = makeSecretField(fieldFrame, 6, true);
    bankPasswordText->placeholder = "银行账号或卡密码";
    secPasswordText = makeSecretField(fieldFrame, 6, true);
    secPasswordText->placeholder = "证券资金账号密码";
    moneyNumText = makeField(fieldFrame, 13, KBCustomTextField::Decimal, 2, 2);
    moneyNumText->placeholder = "请输入金额";

    addBackdrop(true);
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());
    if (titleflag) addTitleBar("银证转账");
    myTableView = addRowTable(rowsTop(titleflag), ui::TableView::Style::Grouped);

    answers(99)
        .background()
        .onSuccess([this](const ParseRecv& a) { customInfo(a); })
        .onFailure([this](const ParseRecv& a) { customInfoFailed(errorText(a)); });
    // The figures of an activated link: field 300 is the account balance, field 471 the
    // transferable amount. The handler's reload() also writes the bank account back into its row,
    // which matters after cleanscreen() has emptied it.
    answers(100)
        .background()
        .failing([](const ParseRecv& a) { return errorText(a); }, true)
        .onSuccess([this](const ParseRecv& a) {
            hkjyLabel->setText(a.getFieldData(0, 300));
            kzjeLabel->setText(a.getFieldData(0, 471));
            reload();
            SetFocus();
        });
    answers(102)
        .failing([](const ParseRecv& a) { return errorText(a); }, true)
        .onSuccess([this](const ParseRecv&) {
            // state() still reads the record stored by the last 99 answer, so it tells how the
            // link stood before this activation. If the bank side was already done, both sides now
            // are and a short wait is enough; if neither was, the customer still has to confirm at
            // the bank. Both notices carry kActivatedTag, whose answer starts the reload timer.
            const int32_t s = state();
            if (s == kBankOnly) alert(kWaitForBank, kActivatedTag);
            if (s == kNeither) alert(kFinishAtBank, kActivatedTag);
        });
    // doYzzz1() sends one of these two kinds depending on the broker, so both need the same
    // handlers.
    for (const int16_t kind : {int16_t{14}, int16_t{101}}) {
        answers(kind)
            .shownIn(banktransfer::kTransferList)
            .failing([this](const ParseRecv& a) {
                return banktransfer::refusedText(screen::client(eGetData).m_nQsbs, false, a.psErrorData);
            })
            .onSuccess([this](const ParseRecv& a) { transferDone(a); });
    }
    answers(16)
        .onSuccess([this](const ParseRecv& a) { yhyeLabel->setText(a.getFieldData(0, 1109)); })
        .onFailure([this](const ParseRecv& a) {
            if (a.btipflag) yhyeLabel->setText(a.psErrorData);
        });
}

// ---- state read from the session ----

std::vector<std::shared_ptr<Yhxxmx>> EBankTransferViewHK::banks() const {
    const ClientInfo& ci = screen::client(eGetData);
    if (!ci.yhxxs || !ci.yhxxs->yhmxs) return {};
    return *ci.yhxxs->yhmxs;
}

// Looks the bank up by the name in the label, which cellForRow writes, and not through m_pyhmx. A
// transfer therefore follows the bank named on screen, and whatever empties that label also takes
// the bank away from a submit.
std::shared_ptr<Yhxxmx> EBankTransferViewHK::bankForLabel() const {
    const ClientInfo& ci = screen::client(eGetData);
    if (!ci.yhxxs) return nullptr;
    return ci.yhxxs->GetYhmxFromYhmc(bankNameLabel->text());
}

int32_t EBankTransferViewHK::currency() const {
    // Without m_bselbz the link's own currency counts, or 0 when there is no link. With it, the
    // label's place in kMoneyTypes counts: 港币 gives 2, and a text not in the list gives 0, the
    // same number as 人民币.
    if (!m_bselbz) return m_pyhmx ? m_pyhmx->nbz : 0;
    auto it = std::find(kMoneyTypes.begin(), kMoneyTypes.end(), moneyTypeLabel->text());
    return it == kMoneyTypes.end() ? 0 : static_cast<int32_t>(it - kMoneyTypes.begin());
}

int32_t EBankTransferViewHK::state() const {
    // -1 stands for no customer record or no state in it. It matches none of the four constants,
    // so checkCustomStatus() and submit() both do nothing for it.
    if (!m_ggkhmx || !m_ggkhmx->yhzt) return -1;
    return model::intValue(*m_ggkhmx->yhzt);
}

// The flag lives on the hub and not in the form, so another form on the same hub sees an
// activation that is still under way. A hub that is gone counts as nothing pending.
bool EBankTransferViewHK::activationPending() const {
    auto hub = eGetData.lock();
    return hub && hub->activationFlag;
}

void EBankTransferViewHK::setActivationFlag(bool on) const {
    if (auto hub = eGetData.lock()) hub->activationFlag = on;
}

// ---- the hosts ----

void EBankTransferViewHK::applySetting(std::string_view name, int a, int) {
    if (name == "setM_bselzzfx") m_bselzzfx = a != 0;
}

void EBankTransferViewHK::onviewWillAppear(bool animated) {
    TradeForm::onviewWillAppear(animated);
    // Draws the rows from what the session already holds while query 99 is under way. The next
    // call drops the link and the record but leaves the drawn rows standing.
    reload();
    requesetCustomInfo();
}

void EBankTransferViewHK::cleanscreen() {
    // The bank name is not emptied here, because bankForLabel() needs it for the next submit.
    wipeEntries();
    yhyeLabel->setText("");
    hkjyLabel->setText("");
    kzjeLabel->setText("");
    bankAccountLabel->setText("");
    TradeForm::cleanscreen();
}

void EBankTransferViewHK::cleandata() {
    m_pyhmx.reset();
    m_ggkhmx.reset();
}

void EBankTransferViewHK::wipeEntries() {
    clearSecrets();
    moneyNumText->setText("");
}

void EBankTransferViewHK::SetFocus() {
    // The amount row is missing while no link is known, and a field outside the table must not
    // take the keyboard.
    if (fieldShown(*moneyNumText)) moneyNumText->becomeFirstResponder();
}

void EBankTransferViewHK::requesetCustomInfo() {
    // A fresh start goes back to the first link. With reloadFlag off, the answer goes on to
    // checkCustomStatus(), which may prompt for activation or ask the figures.
    nSelectyhIndex = 0;
    m_pyhmx.reset();
    m_ggkhmx.reset();
    reloadFlag = false;
    dataReadyFlag = false;
    request([](EGetData& hub, int16_t window, uint64_t session) { hub.tradeSenders().sendTradeQueryData(99, window, session); });
}

void EBankTransferViewHK::reloadCustomInfo() {
    // Lifting the flag allows submits and activation again. nSelectyhIndex is kept, unlike in
    // requesetCustomInfo(), so the answer refreshes the link the user had chosen.
    setActivationFlag(false);
    m_pyhmx.reset();
    m_ggkhmx.reset();
    dataReadyFlag = false;
    // Makes customInfo() skip checkCustomStatus() once: the new state is stored without another
    // prompt straight after an activation.
    reloadFlag = true;
    request([](EGetData& hub, int16_t window, uint64_t session) { hub.tradeSenders().sendTradeQueryData(99, window, session); });
}

void EBankTransferViewHK::confirmActivation() {
    // The timer has just fired and does not repeat, so its handle is dropped without being
    // invalidated.
    m_reload.reset();
    reloadCustomInfo();
}

void EBankTransferViewHK::cancelActivation() {
    // Invalidated before the pointer is dropped, since m_reload is the form's handle on the timer.
    // Otherwise confirmActivation() could still run after the cancel.
    if (m_reload) m_reload->invalidate();
    m_reload.reset();
    setActivationFlag(false);
}

void EBankTransferViewHK::donekhxyBtnClick(int) {
    jyhasoper();
    SetFocus();
}

// ---- the links and their state ----

void EBankTransferViewHK::customInfo(const ParseRecv& a) {
    auto hub = eGetData.lock();
    const ClientInfo& ci = screen::client(eGetData);
    const auto index = static_cast<size_t>(nSelectyhIndex);
    // getGGKHXXInfo comes before the list checks, so the lists are looked at after it has handled
    // the answer. Link and customer record are paired by position: index 1 takes the second entry
    // of both lists, and if either has just one entry the answer is treated as no customer found.
    if (hub && hub->getGGKHXXInfo(&a) && ci.khxxs && ci.khxxs->size() > index && banks().size() > index) {
        m_pyhmx = banks()[index];
        m_ggkhmx = (*ci.khxxs)[index];
        reload();
        // Must be set before checkCustomStatus(), because showActivation() returns at once while
        // it is off.
        dataReadyFlag = true;
        if (!reloadFlag) checkCustomStatus();
        reloadFlag = false;
        return;
    }
    customInfoFailed(kNoCustomer);
}

void EBankTransferViewHK::customInfoFailed(const std::string& text) {
    // An answer that comes after the form has gone is dropped: nothing of it is on screen.
    if (!baddflag) return;
    // Used for a refused query as well as for an answer without a matching record. Either way the
    // user sees the text and the host is then given kCloseCode.
    popup::showAlert(text);
    if (auto host = myDelegate.lock()) host->showCell(kCloseCode);
}

void EBankTransferViewHK::checkCustomStatus() {
    switch (state()) {
    case kNeither:
    case kBankOnly:
        clearFocus();
        // While an activation is pending the prompt is held back, so that reopening the form or
        // picking a bank does not invite a second request.
        if (!activationPending()) showActivation();
        break;
    case kBoth:
        request([](EGetData& hub, int16_t window, uint64_t session) { hub.tradeSenders().sendTradeQueryData(100, window, session); });
        break;
    case kSecuritiesOnly: popup::showAlert(kFinishAtBank); break;
    default: break;
    }
}

void EBankTransferViewHK::showActivation() {
    if (!baddflag || !dataReadyFlag) return;
    const int32_t s = state();
    // The states let through are 0 and 2, and state() gives those only when m_ggkhmx is set, so
    // the text below can read the record. Any other state, -1 included, ends with the notice.
    if (s != kNeither && s != kBankOnly) {
        popup::showAlert(kNoActivationNeeded);
        return;
    }
    const std::string text = "银证功能证券端激活\r请确认以下信息:\r银行名称: " + model::describe(m_pyhmx->yhmc) +
                             "\r银行账户: " + model::describe(m_pyhmx->yhzh) + "\r账户名称: " +
                             model::describe(m_ggkhmx->khmc) + "\r账户状态: " + model::describe(m_ggkhmx->GetBzStr()) +
                             "\r证件类别: " + model::describe(m_ggkhmx->GetZJLBStr()) + "\r证件号码: " +
                             model::describe(m_ggkhmx->zjhm) + "\r\r\r\r\r\r\r\r\r";
    confirm(text, kActivationTag, "激活", "取消");
}

void EBankTransferViewHK::activationButtonClick() {
    jyhasoper();
    if (activationPending()) return void(popup::showAlert(kActivationSent));
    showActivation();
}

void EBankTransferViewHK::alertAnswered(int tag, int index) {
    if (tag == kActivationTag) {
        // Index 0 is the 激活 button; any other answer counts as a cancel. The request takes its
        // bank from m_pyhmx, the link whose details the box has just shown.
        if (index == 0) submitRequest(bankRequest(102));
        else cancelkhxyBtnClick(0);
    } else if (tag == kActivatedTag && index == 0) {
        // Set when the notice is answered, not when the request is accepted. From here submit()
        // and the activation button answer with kActivationSent until reloadCustomInfo() or
        // cancelActivation() clears it.
        setActivationFlag(true);
        // A second notice restarts the wait, so at most one reload timer is running.
        if (m_reload) m_reload->invalidate();
        // The weak pointer keeps the timer from holding the form alive; if the form has gone when
        // it fires, nothing is called.
        std::weak_ptr<EBankTransferViewHK> weak = std::static_pointer_cast<EBankTransferViewHK>(shared_from_this());
        m_reload = ns::RunLoop::main().scheduledTimer(
            kActivationDelay, ns::Action("confirmActivation", [weak](const ns::Value&) {
                if (auto f = weak.lock()) f->confirmActivation();
            }),
            false);
    }
}

// ---- table ----

void EBankTransferViewHK::reload() {
    // With no link chosen the first known bank stands in. If the session has none, m_rows stays
    // empty and the table shows no rows.
    if (!m_pyhmx) {
        const auto list = banks();
        if (!list.empty()) m_pyhmx = list.front();
    }
    // m_rows is what cellForRow, didSelectRow and fieldShown() all read, so it has to be complete
    // before reloadData() is called.
    m_rows.clear();
    if (m_pyhmx) {
        m_rows = {Row::Currency, Row::AccountBalance, Row::Transferable, Row::Amount, Row::Bank, Row::BankAccount};
        // Whether a password is needed depends on the bank's rule and on the form's mode, so the
        // table has 7 rows with no password, 8 with one and 9 with both.
        const banktransfer::Passwords need = banktransfer::passwordRows(banktransfer::ruleOf(*m_pyhmx, tag()));
        if (need.bank) m_rows.push_back(Row::BankPassword);
        if (need.funds) m_rows.push_back(Row::FundsPassword);
        m_rows.push_back(Row::Buttons);
    }
    // Sets the currency back to 港币 on each reload, replacing the 人民币 that build() put there. With
    // m_bselbz on, currency() therefore gives 2.
    moneyTypeLabel->setText(kHongKongDollar);
    myTableView->reloadData();
    const cg::Rect t = myTableView->frame();
    // The table is made as tall as its rows plus 40 points, and the backdrop follows it. With both
    // passwords that is 9 * kRowHeight + 40.
    const double h = static_cast<double>(m_rows.size()) * kRowHeight + 40;
    myTableView->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
}

ui::TableViewCellRef EBankTransferViewHK::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const Row row = m_rows.at(static_cast<size_t>(path.row));
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "hkbank" + std::to_string(int(row)));
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    cell->textLabel()->setText(caption(row));
    auto add = [&](const ui::ViewRef& v) { cell->contentView()->addSubview(v); };
    switch (row) {
    case Row::Currency: add(moneyTypeLabel); break;
    case Row::AccountBalance: add(hkjyLabel); break;
    case Row::Transferable: add(kzjeLabel); break;
    case Row::Amount: add(moneyNumText); break;
    case Row::Bank:
        // This also feeds bankForLabel(): the name written here is the one a submit later looks
        // up.
        bankNameLabel->setText(m_pyhmx ? m_pyhmx->yhmc.value_or("") : "");
        add(bankNameLabel);
        break;
    case Row::BankAccount:
        bankAccountLabel->setText(m_pyhmx ? m_pyhmx->yhzh.value_or("") : "");
        add(bankAccountLabel);
        break;
    case Row::BankPassword: add(bankPasswordText); break;
    case Row::FundsPassword: add(secPasswordText); break;
    case Row::Buttons: {
        // With the flag off the row keeps its place in m_rows but stays empty.
        if (!m_bButtonshowflag) break;
        auto self = std::static_pointer_cast<EBankTransferViewHK>(shared_from_this());
        auto form = std::static_pointer_cast<TradeForm>(self);
        // The three buttons are 80 points wide and start 100 apart, so they span 280 points from
        // x. In a table 320 wide starting at 0, midX is 160, x is 10 and the last button ends at
        // 290.
        const double x = table.frame().midX() - 150;
        auto done = popup::pictureButton("确 定", cg::Rect(x, 4, 80, 39), kDoneTag);
        done->addTarget(ns::Action::method(form, "doneButtonClick", &TradeForm::doneButtonClick), ui::TouchUpInside);
        setConfirmButton(done);
        auto cancel = popup::pictureButton("取 消", cg::Rect(x + 100, 4, 80, 38), kCancelTag);
        cancel->addTarget(ns::Action::method(form, "cancelButtonClick", &TradeForm::cancelButtonClick), ui::TouchUpInside);
        auto activate = popup::pictureButton("激 活", cg::Rect(x + 200, 4, 80, 38), kActivateTag);
        activate->addTarget(ns::Action::method(self, "activationButtonClick", &EBankTransferViewHK::activationButtonClick),
                            ui::TouchUpInside);
        for (const auto& b : {done, cancel, activate}) add(b);
        break;
    }
    }
    return cell;
}

void EBankTransferViewHK::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    jyhasoper();
    if (path.row < 0 || static_cast<size_t>(path.row) >= m_rows.size()) return;
    // Choosing another bank is possible only while m_bselzzfx is on, which a host switches through
    // applySetting().
    if (m_rows[static_cast<size_t>(path.row)] == Row::Bank && m_bselzzfx)
        openPicker(0, "银行选择", nSelectyhIndex, bankNameLabel);
}

std::vector<std::string> EBankTransferViewHK::pickerRows(int32_t) const {
    std::vector<std::string> names;
    // A missing bank still gives an empty row, so that a row number stays the same as the index in
    // banks(), which pickerChosen() relies on.
    for (const auto& bank : banks()) names.push_back(bank ? bank->yhmc.value_or("") : "");
    return names;
}

void EBankTransferViewHK::pickerChosen(int32_t, int32_t row) {
    const auto list = banks();
    // A negative row turns into a huge unsigned number here, so the single size check below
    // refuses it too. Picking the bank already shown changes nothing and sends nothing.
    const auto at = static_cast<size_t>(row);
    if (at >= list.size() || list[at]->yhmc.value_or("") == bankNameLabel->text()) return;
    const ClientInfo& ci = screen::client(eGetData);
    m_pyhmx = list[at];
    nSelectyhIndex = row;
    // The customer list may be shorter than the bank list. The record is then null, state() gives
    // -1 and the status check below is skipped.
    m_ggkhmx = ci.khxxs && at < ci.khxxs->size() ? (*ci.khxxs)[at] : nullptr;
    if (tag() == banktransfer::kBalance) yhyeLabel->setText("");
    reload();
    if (m_ggkhmx) checkCustomStatus();
}

bool EBankTransferViewHK::fieldShown(const KBCustomTextField& field) const {
    // A field that is neither of the two password fields counts as the amount, so a new field
    // needs a branch of its own here.
    const Row row = &field == bankPasswordText.get()  ? Row::BankPassword
                    : &field == secPasswordText.get() ? Row::FundsPassword
                                                      : Row::Amount;
    return std::find(m_rows.begin(), m_rows.end(), row) != m_rows.end();
}

// ---- submitting ----

void EBankTransferViewHK::submit() {
    // The button and the amount's return key alike: a transfer goes out only on an activated link.
    if (activationPending()) return void(popup::showAlert(kActivationSent));
    // State -1, a link without a record or without a state, falls to the default: nothing is sent
    // and nothing is shown.
    switch (state()) {
    case kBoth: return doYzzz();
    case kNeither:
    case kBankOnly: return void(popup::showAlert(kNeedsActivation));
    case kSecuritiesOnly: return void(popup::showAlert(kFinishAtBank));
    default: return;
    }
}

void EBankTransferViewHK::doYzzz() {
    auto bank = bankForLabel();
    if (!bank) return void(alert(kNoBank, 0));
    // The same rule that reload() uses for the password rows, so that a password is demanded where
    // its row is laid out. The first one missing gets the alert and the keyboard, and the submit
    // stops there.
    const banktransfer::Passwords need = banktransfer::passwordRows(banktransfer::ruleOf(*bank, tag()));
    if (need.bank && secretOf(*bankPasswordText).empty()) {
        alert("请输入银行密码", 0);
        bankPasswordText->becomeFirstResponder();
        return;
    }
    if (need.funds && secretOf(*secPasswordText).empty()) {
        alert("请输入资金密码", 0);
        secPasswordText->becomeFirstResponder();
        return;
    }
    afterAlert([](TradeForm& f) { static_cast<EBankTransferViewHK&>(f).doYzzz1(); });
}

void EBankTransferViewHK::doYzzz1() {
    if (!IsCanQueryOther()) return;
    auto bank = bankForLabel();
    // A balance query moves no money, so it goes out without an amount or a confirmation.
    if (tag() == banktransfer::kBalance) {
        if (bank) submitRequest(bankRequest(16));
        return;
    }
    if (!banktransfer::amount(moneyNumText->text())) {
        alert("请输入转账金额", 0);
        moneyNumText->becomeFirstResponder();
        return;
    }
    if (!bank) return;
    // The transfer the box names: its bank (and link position), amount, direction and currency as shown.
    const Transfer confirmed{bank, *banktransfer::amount(moneyNumText->text()), tag() == banktransfer::kIn ? 0 : 1, currency(),
                             nSelectyhIndex};
    const int16_t kind = screen::client(eGetData).m_nQsbs == kLinkPosition ? 101 : 14;
    confirm(banktransfer::confirmation(false, tag(), bank->yhmc.value_or(""), moneyNumText->text(),
                                       EGetData::GetBzDesc(moneyTypeLabel->text())),
            [confirmed, kind](TradeForm& f) {
                if (!f.request(static_cast<EBankTransferViewHK&>(f).bankRequest(kind, confirmed))) f.stopanimate();
            },
            kConfirmTag, "确认", "取消");
}

void EBankTransferViewHK::transferDone(const ParseRecv& a) {
    // The passwords and the amount go first, before the result is shown, so an accepted transfer
    // cannot be repeated from entries left in the fields.
    wipeEntries();
    alert(banktransfer::acceptedText(screen::client(eGetData).m_nQsbs, a.getFieldData(0, 1106), a.getFieldData(0, 149)));
    cleanscreen();
    // The form stays for the next transfer: its balance, transferable money and bank account are
    // asked again, as they now stand, rather than left empty.
    request([](EGetData& hub, int16_t window, uint64_t session) { hub.tradeSenders().sendTradeQueryData(100, window, session); });
    if (auto host = myDelegate.lock()) host->showrmbzc();
}

TradeForm::AlertGrowth EBankTransferViewHK::alertGrowth() const {
    AlertGrowth g;
    g.confirmHeight = g.confirmHeightMz = 0;
    g.colourByMode = false;
    return g;
}

TradeForm::Sender EBankTransferViewHK::bankRequest(int16_t kind, std::optional<Transfer> confirmed) {
    return [this, kind, confirmed](EGetData& hub, int16_t window, uint64_t session) {
        // The bank has three sources: the confirmed transfer, the current link for an activation
        // (102), and otherwise the name on screen. The lambda runs when the request is sent, so
        // whatever is not in `confirmed` is read from the form at that moment.
        auto bank = confirmed ? confirmed->bank : kind == 102 ? m_pyhmx : bankForLabel();
        if (!bank) return;
        TradeSenders::BankTransfer t;
        // Without a confirmed transfer, a balance query (16) carries 0 whatever the mode, while an
        // activation (102) carries 1 unless the form is set to transfer in.
        t.TransferType = confirmed ? confirmed->direction : tag() == banktransfer::kIn || kind == 16 ? 0 : 1;
        if (confirmed) t.MoneyNum = confirmed->amount;
        t.SecPassword.assign(secretOf(*secPasswordText).reveal());
        t.BankCode = bank->yhdm.value_or("");
        t.BankPassword.assign(secretOf(*bankPasswordText).reveal());
        t.BankID = bank->yhzh.value_or("");
        // The link-position requests name the link by its place in the lists instead of a currency.
        const int32_t position = confirmed ? confirmed->position : nSelectyhIndex;
        // For a confirmed transfer in 港币 (2) on the second link (position 1), kind 101 sends 1 and
        // kind 14 sends 2. The same member thus has two meanings, and the kind decides which one
        // holds.
        t.MoneyType = kind == 101 || kind == 102 ? position : confirmed ? confirmed->currency : currency();
        hub.tradeSenders().sendTradeBankData(kind, window, session, t);
        // Overwrites the password copies in t after the send, so they do not linger in released
        // memory. Nothing may use t's passwords after this point.
        sys::wipe(t.SecPassword);
        sys::wipe(t.BankPassword);
    };
}
