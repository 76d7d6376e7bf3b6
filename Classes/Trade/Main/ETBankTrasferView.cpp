#include "Classes/Trade/Main/ETBankTrasferView.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/EGetData.h"
#include "Classes/Net/ParseRecv.h"
#include "Classes/Net/TradeSenders.h"
#include "Classes/Shell/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/ImageView.h"

using banktransfer::Row;

namespace {

const std::vector<std::string> kMoneyTypes = {"人民币", "美元", "港币"};

std::shared_ptr<ui::Label> valueLabel(double left, double width, ui::Color colour, double fontSize = 17) {
    auto l = ui::make<ui::Label>(cg::Rect(left, 1, width, 40));
    l->setTextAlignment(ui::TextAlignment::Left);
    l->setTextColor(colour);
    l->setBackgroundColor(ui::Color::clear());
    l->setFont(ui::Font::systemFont(fontSize));
    return l;
}

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ETBankTrasferView::ETBankTrasferView(const cg::Rect& frame, double leftBlank, double width, bool titleflag,
                                     bool fullflag)
    : HostedTradeView(frame), m_bfullflag(fullflag), m_left(leftBlank), m_width(width), m_btitleflag(titleflag) {}

std::shared_ptr<ETBankTrasferView> ETBankTrasferView::make(const cg::Rect& frame, double leftBlank, double width,
                                                           int32_t style, bool titleflag, std::weak_ptr<EGetData> hub,
                                                           bool fullflag) {
    auto v = std::make_shared<ETBankTrasferView>(frame, leftBlank, width, titleflag, fullflag);
    v->eGetData = std::move(hub);
    v->build(style);
    return v;
}

void ETBankTrasferView::build(int32_t) {
    auto self = std::static_pointer_cast<ETBankTrasferView>(shared_from_this());
    const ui::Color blue{0, 0, 1, 1};
    zzfxLabel = valueLabel(m_left, m_width, blue);
    bankNameLabel1 = valueLabel(m_left, m_width, blue, m_bfullflag ? 13 : 11);
    zdkzLabel = valueLabel(m_left, m_width, blue);
    moneyTypeLabel = valueLabel(m_left, m_width, blue);
    moneyTypeLabel->setText(kMoneyTypes[0]);
    yhyeLabel = valueLabel(m_left, m_width, ui::Color{1, 0, 0, 1});

    auto field = [&](const char* placeholder, bool secure, int16_t limit) {
        auto f = ui::make<KBCustomTextField>(cg::Rect(m_left, 3, m_width, 34));
        f->borderStyle = ui::TextField::BorderStyle::RoundedRect;
        f->keyboardType = secure ? 4 : 2;
        f->returnKeyType = 9;
        f->textAlignment = ui::TextAlignment::Center;
        f->secureTextEntry = secure;
        f->nlimitlen = limit;
        f->autocorrectionType = 1;
        f->clearButtonMode = ui::TextField::ViewMode::WhileEditing;
        f->placeholder = placeholder;
        f->delegate = std::weak_ptr<ui::TextFieldDelegate>(self);
        f->kbDelegate = std::weak_ptr<KBCustomTextFieldDelegate>(self);
        return f;
    };
    bankPasswordText = field("银行账号或卡密码", true, 6);
    secPasswordText = field("资金账号密码", true, 6);
    moneyNumText = field("请输入金额", false, 13);

    auto picture = ui::make<ui::ImageView>(bounds());
    picture->setImage(QorNSExtendedData::QorimageNamed("xdbg.png"));
    // Plain white under the picture, so the form reads on a dark panel while the picture is missing.
    picture->setBackgroundColor(ui::Color::white());
    picture->setTag(kBackgroundTag);
    m_background = picture;
    addSubview(picture);

    double tableY = 0;
    if (m_btitleflag) {
        titleBar = ui::make<ui::NavigationBar>();
        titleBar->setFrame(cg::Rect(0, 0, bounds().width(), 40));
        titleBar->setTag(30);
        titleBar->barStyle = screen::client(eGetData).colorcfg.njybarstyle;
        m_titleItem.title = "转账";
        titleBar->pushNavigationItem(&m_titleItem);
        addSubview(titleBar);
        auto hub = eGetData.lock();
        tableY = hub && hub->fiosversion < 7 ? 40 : 5;
    }
    myTableView = ui::make<ui::TableView>(cg::Rect(0, tableY, bounds().width(), bounds().height() - tableY),
                                          ui::TableView::Style::Grouped);
    myTableView->separatorStyle = 0;
    myTableView->separatorColor = ui::Color::clear();
    myTableView->setBackgroundColor(ui::Color::clear());
    myTableView->scrollEnabled = false;
    myTableView->dataSource = std::weak_ptr<ui::TableViewDataSource>(self);
    myTableView->setDelegate(self);
    addSubview(myTableView);

    progressInd = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    progressInd->setFrame(cg::Rect(0, 0, 20, 20));
    progressInd->setTag(kBusyTag);
}

// ---- state read from the session ----

bool ETBankTrasferView::futures() const { return screen::client(eGetData).m_bqhflag; }

std::vector<std::shared_ptr<Yhxxmx>> ETBankTrasferView::banks() const {
    const ClientInfo& ci = screen::client(eGetData);
    if (!ci.yhxxs || !ci.yhxxs->yhmxs) return {};
    return *ci.yhxxs->yhmxs;
}

std::shared_ptr<Yhxxmx> ETBankTrasferView::currentBank() const {
    if (m_pyhmx) return m_pyhmx;
    auto list = banks();
    return list.empty() ? nullptr : list.front();
}

std::string ETBankTrasferView::bankText(const Yhxxmx& bank) const {
    const ClientInfo& ci = screen::client(eGetData);
    return bank.GetYhDesc(ci.tradeccf && ci.tradeccf->m_byhmcnoshowbz, ci.m_bxyjyflag);
}

std::shared_ptr<Yhxxmx> ETBankTrasferView::bankForLabel() const {
    const ClientInfo& ci = screen::client(eGetData);
    if (!ci.yhxxs) return nullptr;
    return ci.yhxxs->GetYhmxFromYhDesc(bankNameLabel1->text(), ci.tradeccf && ci.tradeccf->m_byhmcnoshowbz,
                                       ci.m_bxyjyflag);
}

int32_t ETBankTrasferView::currency() const {
    if (m_bselbz) {
        auto it = std::find(kMoneyTypes.begin(), kMoneyTypes.end(), moneyTypeLabel->text());
        return it == kMoneyTypes.end() ? 0 : static_cast<int32_t>(it - kMoneyTypes.begin());
    }
    auto bank = currentBank();
    return bank ? bank->nbz : 0;
}

banktransfer::Form ETBankTrasferView::form() const {
    auto bank = currentBank();
    banktransfer::Form f;
    f.hasBank = bank != nullptr;
    f.selzzfx = m_bselzzfx;
    f.tag = tag();
    if (bank) f.passwords = banktransfer::passwordRows(banktransfer::ruleOf(*bank, tag()));
    f.selbz = m_bselbz;
    f.haszdkz = m_bhaszdkz;
    f.buttons = m_bButtonshowflag;
    return f;
}

void ETBankTrasferView::mark() const {
    if (auto hub = eGetData.lock(); hub && hub->clientinfos) hub->clientinfos->jyhasoper();
}

// ---- the hosts ----

void ETBankTrasferView::onviewWillAppear(bool) {
    m_zzfxArray = {banktransfer::directionText(futures(), banktransfer::kIn),
                   banktransfer::directionText(futures(), banktransfer::kOut)};
    const ClientInfo& ci = screen::client(eGetData);
    m_bhaszdkz = ci.tradeccf && ci.tradeccf->m_byzzzzdkzc && !ci.m_bxyjyflag;
    if (m_bhaszdkz) QueryZdkz();
    m_bselbz = false;
    baddflag = true;
    m_bfirstyhyeflag = tag() == banktransfer::kBalance;
    if (titleBar) {
        const bool transfer = tag() == banktransfer::kIn || tag() == banktransfer::kOut;
        if (m_bfullflag)
            m_titleItem.title = "";
        else if (tag() == banktransfer::kBalance)
            m_titleItem.title = "银行余额";
        else if (m_bselzzfx && transfer)
            m_titleItem.title = futures() ? "银期转账" : "银证转账";
        else if (transfer)
            m_titleItem.title = banktransfer::directionText(futures(), tag());
        titleBar->setNeedsLayout();
    }
    reload();
}

void ETBankTrasferView::cleanscreen() {
    moneyNumText->setText("");
    m_bankPassword.clear(*bankPasswordText);
    m_fundsPassword.clear(*secPasswordText);
    yhyeLabel->setText("");
    zdkzLabel->setText("");
}

void ETBankTrasferView::wipeEntries() {
    m_bankPassword.clear(*bankPasswordText);
    m_fundsPassword.clear(*secPasswordText);
    moneyNumText->setText("");
}

void ETBankTrasferView::setKsqk(const std::string& amount) { moneyNumText->setText(amount); }

void ETBankTrasferView::clearFocus() {
    for (auto* f : {moneyNumText.get(), bankPasswordText.get(), secPasswordText.get()})
        if (f->isFirstResponder()) f->resignFirstResponder();
}

void ETBankTrasferView::reload() {
    m_rows = banktransfer::rows(form());
    myTableView->reloadData();
    layoutHeight();
}

void ETBankTrasferView::layoutHeight() {
    auto hub = eGetData.lock();
    const double extra = hub && hub->fiosversion < 7 ? 20 : 40;
    const cg::Rect t = myTableView->frame();
    const double h = static_cast<double>(m_rows.size()) * kRowHeight + extra;
    myTableView->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
    m_background->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
}

// ---- table ----

int ETBankTrasferView::numberOfRows(ui::TableView&, int) {
    m_bhassecpass = false;
    return static_cast<int>(m_rows.size());
}

ui::TableViewCellRef ETBankTrasferView::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const Row row = m_rows.at(static_cast<size_t>(path.row));
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "bank" + std::to_string(int(row)));
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    cell->textLabel()->setText(banktransfer::caption(row));
    auto add = [&](const ui::ViewRef& v) { cell->contentView()->addSubview(v); };
    switch (row) {
    case Row::Direction:
        zzfxLabel->setText(banktransfer::directionText(futures(), tag()));
        add(zzfxLabel);
        break;
    case Row::Bank: {
        auto bank = currentBank();
        bankNameLabel1->setText(bank ? bankText(*bank) : "");
        add(bankNameLabel1);
        if (bank && m_bfirstyhyeflag) {
            m_bfirstyhyeflag = false;
            if (!futures()) autoBalance();
        }
        break;
    }
    case Row::BankPassword: add(bankPasswordText); break;
    case Row::FundsPassword:
        m_bhassecpass = true;
        add(secPasswordText);
        break;
    case Row::Currency:
        if (auto bank = currentBank()) moneyTypeLabel->setText(bank->GetBzStr());
        add(moneyTypeLabel);
        break;
    case Row::Balance: add(yhyeLabel); break;
    case Row::MaxTransferable: add(zdkzLabel); break;
    case Row::AmountOut:
    case Row::AmountIn: add(moneyNumText); break;
    case Row::Buttons: {
        auto self = std::static_pointer_cast<ETBankTrasferView>(shared_from_this());
        const double centre = table.frame().midX();
        m_done = popup::pictureButton("确 定", cg::Rect(centre - 32 - 96, 1, 96, 39), kDoneTag);
        m_done->addTarget(ns::Action::method(self, "doneButtonClick", &ETBankTrasferView::doneButtonClick),
                          ui::TouchUpInside);
        m_done->setEnabled(!m_bbusy);
        m_cancel = popup::pictureButton("取 消", cg::Rect(centre + 32, 1, 96, 39), kCancelTag);
        m_cancel->addTarget(ns::Action::method(self, "cancelButtonClick", &ETBankTrasferView::cancelButtonClick),
                            ui::TouchUpInside);
        add(m_done);
        add(m_cancel);
        break;
    }
    }
    return cell;
}

void ETBankTrasferView::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    mark();
    if (path.row < 0 || static_cast<size_t>(path.row) >= m_rows.size()) return;
    auto host = myActionDelegate.lock();
    if (!host) return;
    auto self = std::static_pointer_cast<actionDelegate1>(std::static_pointer_cast<ETBankTrasferView>(shared_from_this()));
    switch (m_rows[static_cast<size_t>(path.row)]) {
    case Row::Direction:
        pickIndex = PickDirection;
        host->popupActionSheet(300, 300, self, zzfxLabel, "转账方向选择", tag() == banktransfer::kOut ? 1 : 0,
                               pickIndex, 0, {}, m_bleftarrowflag);
        break;
    case Row::Bank:
        pickIndex = PickBank;
        host->popupActionSheet(500, 300, self, bankNameLabel1, "银行选择", nSelectyhIndex, pickIndex, 0, {},
                               m_bleftarrowflag);
        break;
    case Row::Currency:
        pickIndex = PickCurrency;
        host->popupActionSheet(300, 300, self, moneyTypeLabel, "币种选择", currency(), pickIndex, 0, {},
                               m_bleftarrowflag);
        break;
    default: break;
    }
}

// ---- choice lists ----

int ETBankTrasferView::numberOfRows(ui::PickerView&, int) {
    switch (pickIndex) {
    case PickBank: return static_cast<int>(banks().size());
    case PickCurrency: return static_cast<int>(kMoneyTypes.size());
    default: return static_cast<int>(m_zzfxArray.size());
    }
}

std::string ETBankTrasferView::titleForRow(ui::PickerView&, int row, int) {
    if (row < 0) return {};
    const auto r = static_cast<size_t>(row);
    if (pickIndex == PickBank) {
        auto list = banks();
        return r < list.size() ? bankText(*list[r]) : std::string();
    }
    const auto& list = pickIndex == PickCurrency ? kMoneyTypes : m_zzfxArray;
    return r < list.size() ? list[r] : std::string();
}

void ETBankTrasferView::didSelectRow(ui::PickerView& picker, int row, int component) {
    mark();
    m_selectedName = titleForRow(picker, row, component);
    if (pickIndex == PickBank) {
        auto list = banks();
        if (row >= 0 && static_cast<size_t>(row) < list.size()) {
            m_pyhmx = list[static_cast<size_t>(row)];
            nSelectyhIndex = row;
        } else {
            m_pyhmx.reset();
        }
    }
}

void ETBankTrasferView::OnActionOk(int32_t which) {
    mark();
    if (which != pickIndex) return;
    if (which == PickDirection) {
        zzfxLabel->setText(m_selectedName);
        const int32_t next = !m_zzfxArray.empty() && m_selectedName == m_zzfxArray.front() ? banktransfer::kIn
                                                                                            : banktransfer::kOut;
        if (next == banktransfer::kOut && m_bhaszdkz) QueryZdkz();
        if (next == tag()) return;
        setTag(next);
        reload();
    } else if (which == PickCurrency) {
        moneyTypeLabel->setText(m_selectedName);
    } else {
        const std::string text = m_pyhmx ? bankText(*m_pyhmx) : std::string();
        if (text == bankNameLabel1->text()) return;
        bankNameLabel1->setText(text);
        if (tag() == banktransfer::kBalance) yhyeLabel->setText("");
        if (tag() == banktransfer::kOut && m_bhaszdkz) QueryZdkz();
        reload();
    }
}

// ---- fields ----

bool ETBankTrasferView::shouldBeginEditing(ui::TextField&) { return baddflag; }

void ETBankTrasferView::didBeginEditing(ui::TextField& field) {
    mark();
    textIndex = &field == bankPasswordText.get() ? BankPassword : &field == secPasswordText.get() ? FundsPassword : Amount;
}

bool ETBankTrasferView::shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) {
    mark();
    if (!baddflag) return false;
    if (&field == moneyNumText.get())
        return moneyNumText->CheckEditContent(range16, replacement, KBCustomTextField::Decimal, 2);
    // Passwords: digits only, at most six; the secret takes the edit and the field shows masks.
    if (!allDigits(replacement)) return false;
    SecretEntry& entry = &field == bankPasswordText.get() ? m_bankPassword : m_fundsPassword;
    return entry.edit(field, range16, replacement, static_cast<KBCustomTextField&>(field).nlimitlen);
}

bool ETBankTrasferView::shouldClear(ui::TextField& field) {
    if (&field == bankPasswordText.get()) m_bankPassword.clear(field);
    if (&field == secPasswordText.get()) m_fundsPassword.clear(field);
    return true;
}

bool ETBankTrasferView::shouldReturn(ui::TextField& field) {
    mark();
    if (&field == bankPasswordText.get()) {
        (m_bhassecpass ? secPasswordText : moneyNumText)->becomeFirstResponder();
    } else if (&field == secPasswordText.get()) {
        moneyNumText->becomeFirstResponder();
    } else {
        field.resignFirstResponder();
        // The return key submits like the button, and like it only when nothing is under way.
        submit();
    }
    return true;
}

void ETBankTrasferView::focus(Text which) {
    (which == BankPassword ? bankPasswordText : which == FundsPassword ? secPasswordText : moneyNumText)
        ->becomeFirstResponder();
}

// ---- submitting ----

void ETBankTrasferView::doneButtonClick() {
    mark();
    submit();
}

void ETBankTrasferView::cancelButtonClick() {
    mark();
    wipeEntries();
    if (auto d = myDelegate.lock()) d->showCell(tag());
}

void ETBankTrasferView::submit() {
    if (m_bbusy) return;
    auto bank = bankForLabel();
    if (!bank) {
        box("没有对应的银行信息");
        return;
    }
    const banktransfer::Passwords need = banktransfer::passwordRows(banktransfer::ruleOf(*bank, tag()));
    if (need.bank && m_bankPassword.empty()) {
        box("请输入银行密码");
        focus(BankPassword);
        return;
    }
    if (need.funds && m_fundsPassword.empty()) {
        box("请输入资金密码");
        focus(FundsPassword);
        return;
    }
    auto self = std::static_pointer_cast<ETBankTrasferView>(shared_from_this());
    ns::RunLoop::main().scheduledTimer(0, ns::Action::method(self, "submitStep2", &ETBankTrasferView::submitStep2),
                                       false);
}

void ETBankTrasferView::submitStep2() {
    if (m_bbusy) return;
    auto bank = bankForLabel();
    if (tag() == banktransfer::kBalance) {
        if (bank) sendBalance();
        return;
    }
    if (!banktransfer::amount(moneyNumText->text())) {
        box("请输入转账金额");
        focus(Amount);
        return;
    }
    if (!bank) return;
    const std::string word = EGetData::GetBzDesc(m_bselbz ? moneyTypeLabel->text() : bank->GetBzStr());
    const std::string text = banktransfer::confirmation(futures(), tag(), bank->yhmc.value_or(""),
                                                        moneyNumText->text(), word);
    auto self = std::static_pointer_cast<ETBankTrasferView>(shared_from_this());
    auto alert = ui::make<ui::AlertView>(popup::kAlertTitle, text, std::weak_ptr<ui::AlertViewDelegate>(self), "确认",
                                         std::vector<std::string>{"取消"});
    alert->setTag(kConfirmBoxTag);
    m_alertarr.push_back(alert);
    alert->show();
}

void ETBankTrasferView::clickedButtonAtIndex(ui::AlertView& alert, int index) {
    mark();
    std::erase_if(m_alertarr, [&](const auto& a) { return a.get() == &alert; });
    if (alert.tag() == kConfirmBoxTag && index == 0) {
        // A transfer already under way (a second box confirmed) sends nothing more.
        if (m_bbusy) return;
        if (!bankForLabel()) {
            box("没有对应的银行信息");
            stopBusy();
            return;
        }
        sendTransfer();
        return;
    }
    stopBusy();
}

void ETBankTrasferView::box(const std::string& text, int tag) {
    auto self = std::static_pointer_cast<ETBankTrasferView>(shared_from_this());
    auto alert = popup::showAlert(text, std::weak_ptr<ui::AlertViewDelegate>(self), tag);
    if (tag == kAnswerBoxTag) m_alertarr.push_back(alert);
}

void ETBankTrasferView::startBusy() {
    progressInd->setFrame(cg::Rect(bounds().width() / 2 - 20, bounds().height() / 2 - 20, 20, 20));
    if (progressInd->superview() != this) addSubview(progressInd);
    bringSubviewToFront(progressInd.get());
    m_bbusy = true;
    progressInd->startAnimating();
    if (m_done) m_done->setEnabled(false);
}

void ETBankTrasferView::stopBusy() {
    if (!m_bbusy) return;
    m_bbusy = false;
    progressInd->stopAnimating();
    if (m_done) m_done->setEnabled(true);
}

// ---- requests ----

void ETBankTrasferView::sendTransfer() {
    auto hub = eGetData.lock();
    auto bank = bankForLabel();
    auto amount = banktransfer::amount(moneyNumText->text());
    if (!hub || !bank || !amount) return;
    startBusy();
    TradeSenders::BankTransfer t;
    t.SecPassword.assign(m_fundsPassword.secret().reveal());
    t.TransferType = tag() == banktransfer::kOut ? 1 : 0;
    t.BankCode = bank->yhdm.value_or("");
    t.BankPassword.assign(m_bankPassword.secret().reveal());
    t.MoneyNum = *amount;
    t.BankID = bank->yhzh.value_or("");
    t.MoneyType = currency();
    hub->tradeSenders().sendTradeBankDataZjzh(14, static_cast<int16_t>(windindex), hub->inputSave->sessionID, t,
                                              bank->yh_zjzh.value_or(""));
    sys::wipe(t.SecPassword);
    sys::wipe(t.BankPassword);
}

void ETBankTrasferView::sendBalance() {
    auto hub = eGetData.lock();
    auto bank = bankForLabel();
    if (!hub || !bank) return;
    startBusy();
    TradeSenders::BankTransfer t;
    t.SecPassword.assign(m_fundsPassword.secret().reveal());
    t.BankCode = bank->yhdm.value_or("");
    t.BankPassword.assign(m_bankPassword.secret().reveal());
    t.BankID = bank->yhzh.value_or("");
    t.MoneyType = currency();
    hub->tradeSenders().sendTradeBankDataZjzh(16, static_cast<int16_t>(windindex), hub->inputSave->sessionID, t,
                                              bank->yh_zjzh.value_or(""));
    sys::wipe(t.SecPassword);
    sys::wipe(t.BankPassword);
}

void ETBankTrasferView::QueryZdkz() {
    auto hub = eGetData.lock();
    if (!hub || !bankForLabel()) return;
    hub->tradeSenders().sendTradeQueryDataBz(196, static_cast<int16_t>(windindex), hub->inputSave->sessionID,
                                             currency());
}

void ETBankTrasferView::autoBalance() {
    if (tag() != banktransfer::kBalance || m_bbusy) return;
    auto bank = currentBank();
    if (!bank) return;
    const banktransfer::Passwords need = banktransfer::passwordRows(bank->nyemmflag);
    if ((need.bank && m_bankPassword.empty()) || (need.funds && m_fundsPassword.empty())) return;
    auto self = std::static_pointer_cast<ETBankTrasferView>(shared_from_this());
    ns::RunLoop::main().scheduledTimer(0, ns::Action(self, "autoBalance", [weak = std::weak_ptr(self)](const ns::Value&) {
                                           if (auto v = weak.lock(); v && !v->m_bbusy) v->sendBalance();
                                       }),
                                       false);
}

// ---- answers ----

bool ETBankTrasferView::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    auto hub = eGetData.lock();
    if (!parser || !hub) return true;
    if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    const ClientInfo& ci = screen::client(eGetData);
    switch (kind) {
    case 14:
        if (parser->bsucflag) {
            wipeEntries();
            box(banktransfer::acceptedText(ci.m_nQsbs, parser->getFieldData(0, 1106), parser->getFieldData(0, 149)));
            cleanscreen();
            if (auto d = myDelegate.lock()) d->showrmbzc();
            if (m_bhaszdkz) QueryZdkz();
        } else if (parser->btipflag) {
            box(banktransfer::refusedText(ci.m_nQsbs, futures(), parser->psErrorData));
        }
        stopBusy();
        break;
    case 16:
        if (parser->bsucflag)
            yhyeLabel->setText(parser->getFieldData(0, 1109));
        else if (parser->btipflag)
            yhyeLabel->setText(parser->psErrorData);
        stopBusy();
        break;
    case 196: {
        std::string amount = "0.00";
        auto bank = bankForLabel();
        if (bank && parser->bsucflag) {
            for (int32_t r = 0; r < parser->nrownum; ++r) {
                if (parser->getFieldData(r, 121) == bank->yhdm.value_or("")) {
                    amount = parser->getFieldData(r, 302);
                    break;
                }
            }
        }
        zdkzLabel->setText(amount);
        break;
    }
    default: break;
    }
    return true;
}
