/*
 * Shows a bank transfer or bank balance form whose rows depend on the chosen bank and mode, and
 * sends the matching requests. The view's own tag is the mode (in, out or balance): it feeds the
 * row list, the password rules and the captions, so a change of tag must be followed by reload. A
 * submit passes from the password checks to the amount check and then to a confirmation that
 * freezes what the user saw. The shown bank name also serves as a key, because most requests find
 * their bank through that label's text.
 */
#include "Classes/Trade/Main/ETBankTrasferView.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/ScreenSession.h"

using banktransfer::Row;

namespace {

const std::vector<std::string> kMoneyTypes = {"人民币", "美元", "港币"};
constexpr double kSmallestBankFont = 13;

std::shared_ptr<ui::Label> valueLabel(double left, double width, ui::Color colour, double fontSize = 17) {
    auto l = ui::make<ui::Label>(cg::Rect(left, 1, width, 40));
    l->setTextAlignment(ui::TextAlignment::Left);
    l->setTextColor(colour);
    l->setBackgroundColor(ui::Color::clear());
    l->setFont(ui::Font::systemFont(fontSize));
    return l;
}

}  // namespace

ETBankTrasferView::ETBankTrasferView(const cg::Rect& frame, double leftBlank, double width, bool titleflag,
                                     bool fullflag)
    : TradeForm(frame), m_bfullflag(fullflag), m_left(leftBlank), m_width(width), m_btitleflag(titleflag) {
    setTag(banktransfer::kIn);
    m_bleftarrowflag = true;
}

// The hub is set before build because build reads the title bar style from the session and
// registers answer rules that rely on it later.
std::shared_ptr<ETBankTrasferView> ETBankTrasferView::make(const cg::Rect& frame, double leftBlank, double width,
                                                           int32_t, bool titleflag, std::weak_ptr<EGetData> hub,
                                                           bool fullflag) {
    auto v = std::make_shared<ETBankTrasferView>(frame, leftBlank, width, titleflag, fullflag);
    v->setEGetData(std::move(hub));
    v->build();
    return v;
}

void ETBankTrasferView::build() {
    const ui::Color blue{0, 0, 1, 1};
    zzfxLabel = valueLabel(m_left, m_width, blue);
    // The bank's description is the longest value of the form: at the others' size, narrowed only
    // as far as its width needs, so it never reads smaller than the row captions beside it by much.
    bankNameLabel1 = valueLabel(m_left, m_width, blue);
    // Shrinking starts at the common size of 17 and stops at 13, so a description that is still
    // too wide at 13 is not narrowed further.
    bankNameLabel1->setAdjustsFontSizeToFitWidth(true);
    bankNameLabel1->setMinimumFontSize(kSmallestBankFont);
    zdkzLabel = valueLabel(m_left, m_width, blue);
    moneyTypeLabel = valueLabel(m_left, m_width, blue);
    moneyTypeLabel->setText(kMoneyTypes[0]);
    yhyeLabel = valueLabel(m_left, m_width, ui::Color{1, 0, 0, 1});

    const cg::Rect fieldFrame(m_left, 3, m_width, 34);
    bankPasswordText = makeSecretField(fieldFrame, 6, true);
    bankPasswordText->placeholder = "银行账号或卡密码";
    secPasswordText = makeSecretField(fieldFrame, 6, true);
    secPasswordText->placeholder = "资金账号密码";
    moneyNumText = makeField(fieldFrame, 13, KBCustomTextField::Decimal, 2, 2);
    moneyNumText->placeholder = "请输入金额";
    for (auto* f : {bankPasswordText.get(), secPasswordText.get(), moneyNumText.get()})
        f->textAlignment = ui::TextAlignment::Center;

    addBackdrop(true);
    // Plain white under the picture, so the form reads on a dark panel while the picture is missing.
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());

    if (m_btitleflag) {
        titleBar = ui::make<ui::NavigationBar>();
        titleBar->setFrame(cg::Rect(0, 0, bounds().width(), kTitleBarHeight));
        titleBar->setTag(kTitleBarTag);
        titleBar->barStyle = screen::client(eGetData).colorcfg.njybarstyle;
        m_titleItem.title = "转账";
        titleBar->pushNavigationItem(&m_titleItem);
        addSubview(titleBar);
    }
    myTableView = addRowTable(rowsTop(m_btitleflag), ui::TableView::Style::Grouped);

    answers(14)
        .shownIn(banktransfer::kTransferList)
        .failing([this](const ParseRecv& a) {
            return banktransfer::refusedText(screen::client(eGetData).m_nQsbs, futures(), a.psErrorData);
        })
        .onSuccess([this](const ParseRecv& a) {
            // The passwords and amount are wiped before the alert is raised, so they are gone
            // while the user reads it. The maximum is queried last because cleanscreen empties its
            // label, and a fresh figure has to arrive after that.
            wipeEntries();
            alert(banktransfer::acceptedText(screen::client(eGetData).m_nQsbs, a.getFieldData(0, 1106),
                                             a.getFieldData(0, 149)));
            cleanscreen();
            if (auto d = myDelegate.lock()) d->showrmbzc();
            if (m_bhaszdkz) QueryZdkz();
        });
    answers(16)
        .onSuccess([this](const ParseRecv& a) { yhyeLabel->setText(a.getFieldData(0, 1109)); })
        .onFailure([this](const ParseRecv& a) {
            // A failed balance query writes its error text into the balance row only when the
            // answer asks for a tip; otherwise the row keeps what it showed.
            if (a.btipflag) yhyeLabel->setText(a.psErrorData);
        });
    // The maximum transferable amount of the chosen bank: its row by bank code (field 121).
    answers(196)
        .background()
        .onSuccess([this](const ParseRecv& a) {
            // Starts at zero so that an answer without a row for the shown bank replaces an older
            // figure instead of leaving another bank's maximum on screen. The first matching row
            // wins.
            std::string amount = "0.00";
            if (auto bank = bankForLabel()) {
                for (int32_t r = 0; r < a.nrownum; ++r) {
                    if (a.getFieldData(r, 121) == bank->yhdm.value_or("")) {
                        amount = a.getFieldData(r, 302);
                        break;
                    }
                }
            }
            zdkzLabel->setText(amount);
        })
        .onFailure([this](const ParseRecv&) { zdkzLabel->setText("0.00"); });
}

// ---- state read from the session ----

bool ETBankTrasferView::futures() const { return screen::client(eGetData).m_bqhflag; }

std::vector<std::shared_ptr<Yhxxmx>> ETBankTrasferView::banks() const {
    const ClientInfo& ci = screen::client(eGetData);
    if (!ci.yhxxs || !ci.yhxxs->yhmxs) return {};
    return *ci.yhxxs->yhmxs;
}

std::shared_ptr<Yhxxmx> ETBankTrasferView::currentBank() const {
    // The user's pick is held here by shared pointer. Until there is one, the first bank of the
    // session's list stands in, and an empty list gives null, which callers must check.
    if (m_pyhmx) return m_pyhmx;
    auto list = banks();
    return list.empty() ? nullptr : list.front();
}

std::string ETBankTrasferView::bankText(const Yhxxmx& bank) const {
    const ClientInfo& ci = screen::client(eGetData);
    return bank.GetYhDesc(ci.tradeccf && ci.tradeccf->m_byhmcnoshowbz, ci.m_bxyjyflag);
}

// Turns the shown description back into a bank record. The two flags must be the same as those
// bankText passes, or the text built there would not be found here. It depends on the bank row
// having been filled, since that is what sets the label.
std::shared_ptr<Yhxxmx> ETBankTrasferView::bankForLabel() const {
    const ClientInfo& ci = screen::client(eGetData);
    if (!ci.yhxxs) return nullptr;
    return ci.yhxxs->GetYhmxFromYhDesc(bankNameLabel1->text(), ci.tradeccf && ci.tradeccf->m_byhmcnoshowbz,
                                       ci.m_bxyjyflag);
}

int32_t ETBankTrasferView::currency() const {
    // With currency selection on, the code is the label's position in kMoneyTypes, so 港币 gives 2
    // and an unknown text gives 0. The order of that list is therefore part of the request. With
    // selection off the bank's own currency is used.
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
    // Without a bank no password rule can be worked out, so the form keeps its default password
    // rows.
    if (bank) f.passwords = banktransfer::passwordRows(banktransfer::ruleOf(*bank, tag()));
    f.selbz = m_bselbz;
    f.haszdkz = m_bhaszdkz;
    f.buttons = m_bButtonshowflag;
    return f;
}

void ETBankTrasferView::onviewWillAppear(bool) {
    m_zzfxArray = {banktransfer::directionText(futures(), banktransfer::kIn),
                   banktransfer::directionText(futures(), banktransfer::kOut)};
    const ClientInfo& ci = screen::client(eGetData);
    // The maximum transferable row needs the broker settings to allow it and m_bxyjyflag to be
    // off. This is settled before reload, because form() passes it on to the row list.
    m_bhaszdkz = ci.tradeccf && ci.tradeccf->m_byzzzzdkzc && !ci.m_bxyjyflag;
    if (m_bhaszdkz) QueryZdkz();
    m_bselbz = false;
    baddflag = true;
    // Arms one automatic balance query for this appearance. The bank row's cell uses it up, as the
    // bank is known by then.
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

// Clears the results as well as the entries, while wipeEntries leaves the balance and maximum on
// screen. Cancelling needs only the latter.
void ETBankTrasferView::cleanscreen() {
    wipeEntries();
    yhyeLabel->setText("");
    zdkzLabel->setText("");
    TradeForm::cleanscreen();
}

void ETBankTrasferView::wipeEntries() {
    clearSecrets();
    moneyNumText->setText("");
}

void ETBankTrasferView::setKsqk(const std::string& amount) { moneyNumText->setText(amount); }

void ETBankTrasferView::reload() {
    // The row list is replaced before the table asks for its cells, since both the row count and
    // the cells are read from it. The height comes last because it depends on the new count.
    m_rows = banktransfer::rows(form());
    myTableView->reloadData();
    layoutHeight();
}

void ETBankTrasferView::layoutHeight() {
    auto hub = eGetData.lock();
    // Extra room below the rows: 20 on a system version under 7, else 40, also when the hub is
    // gone. Five rows on a newer system thus take five row heights plus 40, and the backdrop gets
    // the same frame.
    const double extra = hub && hub->fiosversion < 7 ? 20 : 40;
    const cg::Rect t = myTableView->frame();
    const double h = static_cast<double>(m_rows.size()) * kRowHeight + extra;
    myTableView->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(cg::Rect(t.origin.x, t.origin.y, t.width(), h));
}

// ---- table ----

int ETBankTrasferView::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(m_rows.size());
}

ui::TableViewCellRef ETBankTrasferView::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const Row row = m_rows.at(static_cast<size_t>(path.row));
    // A new cell is made on each call instead of reusing one, because the same index can stand for
    // a different row after a mode or bank change. The labels and fields are members and move into
    // the new cell with their contents.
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
            // Disarmed before the call, so later reloads do not send the query again. If there is
            // no bank yet the flag stays set and the next build of this row tries again.
            m_bfirstyhyeflag = false;
            if (!futures()) autoBalance();
        }
        break;
    }
    case Row::BankPassword: add(bankPasswordText); break;
    case Row::FundsPassword: add(secPasswordText); break;
    case Row::Currency:
        // Building this row puts the bank's own currency back into the label, whatever was shown
        // before.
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
        // The two buttons sit 32 points either side of the table's centre. With the centre at 160,
        // confirm spans 32 to 128 and cancel 192 to 288.
        auto done = popup::pictureButton("确 定", cg::Rect(centre - 32 - 96, 1, 96, 39), kDoneTag);
        done->addTarget(ns::Action::method(std::static_pointer_cast<TradeForm>(self), "doneButtonClick",
                                           &TradeForm::doneButtonClick),
                        ui::TouchUpInside);
        // The buttons are rebuilt with their cell, so the frame has to be given the new confirm
        // button each time.
        setConfirmButton(done);
        auto cancel = popup::pictureButton("取 消", cg::Rect(centre + 32, 1, 96, 39), kCancelTag);
        cancel->addTarget(ns::Action::method(self, "cancelButtonClick", &ETBankTrasferView::cancelTapped),
                          ui::TouchUpInside);
        add(done);
        add(cancel);
        break;
    }
    }
    return cell;
}

void ETBankTrasferView::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    jyhasoper();
    if (path.row < 0 || static_cast<size_t>(path.row) >= m_rows.size()) return;
    switch (m_rows[static_cast<size_t>(path.row)]) {
    case Row::Direction:
        // The preselected index follows the order of m_zzfxArray, in first and out second;
        // pickerChosen maps row 0 back to the in mode by the same order.
        openPicker(PickDirection, "转账方向选择", tag() == banktransfer::kOut ? 1 : 0, zzfxLabel);
        break;
    case Row::Bank: openPicker(PickBank, "银行选择", nSelectyhIndex, bankNameLabel1, kBankPickerWidth); break;
    case Row::Currency: openPicker(PickCurrency, "币种选择", currency(), moneyTypeLabel); break;
    default: break;
    }
}

// ---- choice lists ----

std::vector<std::string> ETBankTrasferView::pickerRows(int32_t kind) const {
    switch (kind) {
    case PickBank: {
        std::vector<std::string> texts;
        for (const auto& bank : banks()) texts.push_back(bankText(*bank));
        return texts;
    }
    case PickCurrency: return kMoneyTypes;
    default: return m_zzfxArray;
    }
}

void ETBankTrasferView::pickerChosen(int32_t kind, int32_t row) {
    const auto at = static_cast<size_t>(row);
    if (kind == PickDirection) {
        zzfxLabel->setText(m_zzfxArray.at(at));
        const int32_t next = row == 0 ? banktransfer::kIn : banktransfer::kOut;
        if (next == banktransfer::kOut && m_bhaszdkz) QueryZdkz();
        // Choosing the current direction again stops here, after any refresh of the maximum, so
        // the rows are not rebuilt for nothing.
        if (next == tag()) return;
        setTag(next);
        reload();
    } else if (kind == PickCurrency) {
        moneyTypeLabel->setText(kMoneyTypes.at(at));
    } else {
        // The row indexes the same banks() order that pickerRows listed. at() throws if the
        // session's list has become shorter since the picker opened.
        m_pyhmx = banks().at(at);
        nSelectyhIndex = row;
        const std::string text = bankText(*m_pyhmx);
        // The same bank again changes nothing.
        if (text == bankNameLabel1->text()) return;
        // The label has to change before the query and the reload, because QueryZdkz and its
        // answer find the bank by this text. In balance mode the old figure is cleared first, as
        // it belongs to the previous bank.
        bankNameLabel1->setText(text);
        if (tag() == banktransfer::kBalance) yhyeLabel->setText("");
        if (tag() == banktransfer::kOut && m_bhaszdkz) QueryZdkz();
        reload();
    }
}

// ---- fields ----

bool ETBankTrasferView::fieldShown(const KBCustomTextField& field) const {
    auto has = [&](Row r) { return std::find(m_rows.begin(), m_rows.end(), r) != m_rows.end(); };
    if (&field == bankPasswordText.get()) return has(Row::BankPassword);
    if (&field == secPasswordText.get()) return has(Row::FundsPassword);
    // Whatever is not one of the two password fields is taken to be the amount field, which is
    // shown in both transfer directions.
    return has(Row::AmountIn) || has(Row::AmountOut);
}

// ---- submitting ----

void ETBankTrasferView::cancelTapped() {
    wipeEntries();
    cancelButtonClick();
}

void ETBankTrasferView::submit() {
    auto bank = bankForLabel();
    if (!bank) {
        alert("没有对应的银行信息");
        return;
    }
    // Which passwords are required depends on both the bank and the mode, so they are worked out
    // again at each submit. Only required ones are tested for being empty; a hidden field never
    // blocks the form.
    const banktransfer::Passwords need = banktransfer::passwordRows(banktransfer::ruleOf(*bank, tag()));
    if (need.bank && secretOf(*bankPasswordText).empty()) {
        alert("请输入银行密码");
        bankPasswordText->becomeFirstResponder();
        return;
    }
    if (need.funds && secretOf(*secPasswordText).empty()) {
        alert("请输入资金密码");
        secPasswordText->becomeFirstResponder();
        return;
    }
    afterAlert([](TradeForm& f) { static_cast<ETBankTrasferView&>(f).checkAmountAndConfirm(); });
}

void ETBankTrasferView::checkAmountAndConfirm() {
    if (!IsCanQueryOther()) return;
    auto bank = bankForLabel();
    // A balance query moves no money, so it goes out without an amount or a confirmation. The bank
    // is looked up again because this step runs later than submit's own check.
    if (tag() == banktransfer::kBalance) {
        if (bank) startRequest(bankRequest(16));
        return;
    }
    // amount() yields nothing for text it does not accept. Passing this test is what allows the
    // result to be dereferenced below, where the same text is parsed again.
    if (!banktransfer::amount(moneyNumText->text())) {
        alert("请输入转账金额");
        moneyNumText->becomeFirstResponder();
        return;
    }
    if (!bank) return;
    const std::string word = EGetData::GetBzDesc(m_bselbz ? moneyTypeLabel->text() : bank->GetBzStr());
    // The transfer the box names: its bank, amount, direction and currency as shown.
    const Transfer confirmed{bank, *banktransfer::amount(moneyNumText->text()), tag() == banktransfer::kOut ? 1 : 0, currency()};
    // The handler captures the transfer by value, so changing the bank, direction, currency or
    // amount while the box is open cannot alter what gets sent. The passwords are not captured;
    // they are read from their fields at sending time.
    confirm(banktransfer::confirmation(futures(), tag(), bank->yhmc.value_or(""), moneyNumText->text(), word),
            [confirmed](TradeForm& f) {
                // When request reports that nothing was sent, the busy indicator is stopped here.
                if (!f.request(static_cast<ETBankTrasferView&>(f).bankRequest(14, confirmed))) f.stopanimate();
            },
            kConfirmTag, "确认", "取消");
}

TradeForm::AlertGrowth ETBankTrasferView::alertGrowth() const {
    AlertGrowth g;
    // Both confirmation heights add nothing, and colouring by mode is off, so transfer boxes keep
    // their plain size and look.
    g.confirmHeight = g.confirmHeightMz = 0;
    g.colourByMode = false;
    return g;
}

// ---- requests ----

TradeForm::Sender ETBankTrasferView::bankRequest(int16_t kind, std::optional<Transfer> confirmed) {
    return [this, kind, confirmed](EGetData& hub, int16_t window, uint64_t session) {
        // A confirmed transfer brings its own bank; a balance query resolves the bank from the
        // label when it is sent. If none is found the sender returns before any password has been
        // copied.
        auto bank = confirmed ? confirmed->bank : bankForLabel();
        if (!bank) return;
        TradeSenders::BankTransfer t;
        if (confirmed) {
            t.TransferType = confirmed->direction;
            t.MoneyNum = confirmed->amount;
        }
        t.SecPassword.assign(secretOf(*secPasswordText).reveal());
        t.BankCode = bank->yhdm.value_or("");
        t.BankPassword.assign(secretOf(*bankPasswordText).reveal());
        t.BankID = bank->yhzh.value_or("");
        t.MoneyType = confirmed ? confirmed->currency : currency();
        hub.tradeSenders().sendTradeBankDataZjzh(kind, window, session, t, bank->yh_zjzh.value_or(""));
        // The request structure holds its own password copies, so they are wiped as soon as the
        // send call returns. The field secrets remain until the form is cleared.
        sys::wipe(t.SecPassword);
        sys::wipe(t.BankPassword);
    };
}

void ETBankTrasferView::QueryZdkz() {
    // Without a bank behind the label there is no row to pick from the answer, so no query is
    // sent. The request itself carries only the currency; the bank is matched when the answer
    // arrives.
    if (!bankForLabel()) return;
    request([this](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeQueryDataBz(196, window, session, currency());
    });
}

void ETBankTrasferView::autoBalance() {
    if (tag() != banktransfer::kBalance || !IsCanQueryOther()) return;
    auto bank = currentBank();
    if (!bank) return;
    // Uses the bank's nyemmflag directly. If a password it requires is still empty, the automatic
    // query is dropped silently, and the user can type it and submit instead.
    const banktransfer::Passwords need = banktransfer::passwordRows(bank->nyemmflag);
    if ((need.bank && secretOf(*bankPasswordText).empty()) || (need.funds && secretOf(*secPasswordText).empty()))
        return;
    // Deferred through afterAlert because this is called while the table is still building a cell;
    // the sender looks up the bank label when it runs.
    afterAlert([](TradeForm& f) { f.startRequest(static_cast<ETBankTrasferView&>(f).bankRequest(16)); });
}
