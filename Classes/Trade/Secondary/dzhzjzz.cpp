/*
 * Moves money between two of the customer's accounts. The settings choose and order the rows below
 * the two account rows, and drawing the balance row starts the first balance query of each
 * showing. Changes of the out account go through setOut, which keeps its label, the main-account
 * flag and the shown balance in step, and m_balanceOf ties a balance answer to the entry it was
 * asked for. submit runs refusal over the input, then confirms with a callback holding the
 * accounts and amount as they were at that moment; only the password is read at the send.
 */
#include "Classes/Trade/Secondary/dzhzjzz.h"

#include <algorithm>
#include <cstdlib>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Form/PlainCopy.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "platform/uikit/Font.h"

namespace {

// The row contents the settings order rows 2 onward by.
enum Content : int32_t { End = 0, CurrencyRow = 2, PasswordRow = 3, BalanceRow = 4, AmountRow = 5, WordsRow = 6, Buttons = 7 };

// An unset text reads as empty, which is what refusal tests for.
std::string valueOf(const Text& t) { return t ? *t : std::string(); }

}  // namespace

dzhzjzz::dzhzjzz(const cg::Rect& frame, double leftBlank, double width)
    : MultiAccountForm(frame, leftBlank, width, kTag) {}

std::shared_ptr<dzhzjzz> dzhzjzz::make(const cg::Rect& frame, double leftBlank, double width, int32_t, bool titleflag,
                                       std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<dzhzjzz>(frame, leftBlank, width);
    // The hub has to be set before build, which asks for the broker through it.
    v->setEGetData(std::move(hub));
    v->build(titleflag);
    return v;
}

void dzhzjzz::build(bool titleflag) {
    const veskdyhzz& s = settings();
    zczhLabel = makeAccountLabel(ui::Color(0, 0, 1, 1));
    zrzhLabel = makeAccountLabel(ui::Color(1, 0, 0, 1));
    bzLabel = valueLabel(ui::Color::black());
    bzLabel->setText(s.VESKDYHZZ_0004());
    kzjeLabel = valueLabel(ui::Color::black());
    dxjeLabel = valueLabel(ui::Color(0, 0, 1, 1), 20);
    zcmmText = makeSecretField(cg::Rect(m_left, 3, m_width, 34), 6, true);
    zcmmText->placeholder = s.VESKDYHZZ_0002(broker());
    zzjeText = makeField(cg::Rect(m_left, 3, m_width, 34), 13, KBCustomTextField::Decimal, 2, 2);
    zzjeText->placeholder = s.VESKDYHZZ_0029(broker());
    buildForm(titleflag, s.VESKDYHZZ_0001());
    answerTransfer(kKind, [this] {
        // The accounts are kept, so balanceChanged asks again for the same out account. That
        // amount is out of date once money has moved.
        cleanscreen2();
        balanceChanged();
    });
    // An answer for an account that is no longer the out account is not its amount.
    answers(kBalanceKind)
        .onSuccess([this](const ParseRecv& a) {
            if (m_balanceOf && m_balanceOf == m_pzcyhmx) kzjeLabel->setText(a.getFieldData(0, kBalanceField));
        })
        .onFailure([this](const ParseRecv& a) {
            // The error text takes the amount's place in the label, and only when the answer is
            // flagged for showing.
            if (a.btipflag && m_balanceOf && m_balanceOf == m_pzcyhmx) kzjeLabel->setText(a.psErrorData);
        });
}

bool dzhzjzz::passwordAsked() const { return settings().VESKDYHZZ_0005(); }

bool dzhzjzz::fieldShown(const KBCustomTextField& field) const {
    // Visibility has its own setting, apart from the one passwordAsked reads. The field also feeds
    // the balance query, so it can be of use when the transfer itself asks for no password.
    return &field != zcmmText.get() || settings().VESKDYHZZ_0010();
}

// ---- accounts ----

std::vector<std::shared_ptr<Yhxxmx>> dzhzjzz::rmbEntries() const {
    MultiYhxxInfo* info = accounts();
    if (!info || info->getRMBAccountNum() <= 0 || !info->multiRMByhmxs) return {};
    return *info->multiRMByhmxs;
}

// Accepts a null entry, which empties the label and clears the flag. Entries are compared by
// pointer, so setting the same one again keeps the balance already shown.
void dzhzjzz::setOut(const std::shared_ptr<Yhxxmx>& entry, int32_t row) {
    const bool changed = entry != m_pzcyhmx;
    m_pzcyhmx = entry;
    nselzcyhindex = row;
    // Derived from the entry, so it has to be worked out again whenever the out account changes;
    // confirmedSend passes it on with the request.
    m_bzzflag = broker() == 34 && entry && entry->nzzhbz == 1;
    zczhLabel->setText(entry ? describe(*entry) : std::string());
    if (changed) kzjeLabel->setText("");
}

void dzhzjzz::defaults() {
    const auto all = allEntries();
    // Both accounts start on the same first entry, so an untouched form is turned down by the out
    // == in check in refusal until one of them is changed.
    if (!m_pzcyhmx && !all.empty()) setOut(all.front(), 0);
    if (!m_pzryhmx && !all.empty()) {
        m_pzryhmx = all.front();
        nselzryhindex = 0;
    }
    // Written even when no default was needed, because cleanscreen drops the entries without
    // touching the labels.
    zczhLabel->setText(m_pzcyhmx ? describe(*m_pzcyhmx) : std::string());
    zrzhLabel->setText(m_pzryhmx ? describe(*m_pzryhmx) : std::string());
    // Either the settings fix the currency text or it follows the out account; with neither, the
    // label keeps what it had.
    if (settings().VESKDYHZZ_0013()) bzLabel->setText(settings().VESKDYHZZ_0004());
    else if (m_pzcyhmx) bzLabel->setText(m_pzcyhmx->GetBzStr());
}

std::vector<RowForm::Row> dzhzjzz::formRows() {
    defaults();
    const veskdyhzz& s = settings();
    std::vector<Row> rows{{s.VESKDYHZZ_0007(), {zczhLabel}, [this] {
                               openPicker(OutAccount, settings().VESKDYHZZ_0025(), nselzcyhindex, zczhLabel, kPickerWidth);
                           }},
                          {s.VESKDYHZZ_0008(), {zrzhLabel}, [this] {
                               openPicker(InAccount, settings().VESKDYHZZ_0026(), nselzryhindex, zrzhLabel, kPickerWidth);
                           }}};
    // Rows 0 and 1 are the accounts, so the settings are asked from row 2. End, or any code
    // without a case, finishes the list: codes 2, 5, 7, 0 give the currency, amount and button
    // rows, five rows in all with the accounts.
    for (int32_t r = 2; r <= 7; ++r) {
        switch (s.VESKDYHZZ_0020(r)) {
        case CurrencyRow:
            rows.push_back({s.VESKDYHZZ_0012(), {bzLabel}, [this] {
                                // The row is listed either way, but a tap opens the picker only
                                // where the settings let the currency be chosen.
                                if (settings().VESKDYHZZ_0027())
                                    openPicker(Currency, settings().VESKDYHZZ_0028(), GetBzIndex(bzLabel->text()), bzLabel,
                                               kPickerWidth);
                            }});
            break;
        case PasswordRow: rows.push_back({s.VESKDYHZZ_0014(broker()), {zcmmText}, nullptr}); break;
        case BalanceRow:
            rows.push_back({s.VESKDYHZZ_0015(), {kzjeLabel}, nullptr, false, [this] {
                                // Built before the form first shows, the row asks nothing yet.
                                if (!m_bfirstyhyeflag || !baddflag) return;
                                // Cleared before the query, and even if the query turns out not to
                                // be sent, so that drawing the row again does not ask a second
                                // time in the same showing.
                                m_bfirstyhyeflag = false;
                                autoqueryyhye();
                            }});
            break;
        case AmountRow: rows.push_back({s.VESKDYHZZ_0030(broker()), {zzjeText}, nullptr}); break;
        case WordsRow: rows.push_back({s.VESKDYHZZ_0017(), {dxjeLabel}, nullptr}); break;
        case Buttons: rows.push_back({"", {}, nullptr, true}); break;
        default: return rows;
        }
    }
    return rows;
}

int32_t dzhzjzz::GetBzIndex(const std::string& name) const {
    const auto names = settings().VESKDYHZZ_0003();
    const auto at = std::find(names.begin(), names.end(), name);
    // An unknown name gives 0, the same as the first name, so callers cannot tell the two apart.
    return at == names.end() ? 0 : int32_t(at - names.begin());
}

std::vector<std::string> dzhzjzz::pickerRows(int32_t kind) const {
    if (kind == Currency) return settings().VESKDYHZZ_0003();
    std::vector<std::string> rows;
    // Entries in another currency become blank rows rather than being left out, because
    // pickerChosen takes the row number as an index into rmbEntries.
    for (const auto& e : rmbEntries()) rows.push_back(e && e->nbz == 0 ? describe(*e) : std::string());
    return rows;
}

void dzhzjzz::pickerChosen(int32_t kind, int32_t row) {
    if (kind == Currency) {
        const auto names = settings().VESKDYHZZ_0003();
        bzLabel->setText(names[size_t(row)]);
        nselbzindex = row;
        return;
    }
    const auto list = rmbEntries();
    if (size_t(row) >= list.size() || !list[size_t(row)]) return;
    if (kind == OutAccount) {
        // Worked out before setOut, which overwrites m_pzcyhmx. Picking the same account again
        // therefore sends no new query.
        const bool changed = list[size_t(row)] != m_pzcyhmx;
        setOut(list[size_t(row)], row);
        if (changed) balanceChanged();
        return;
    }
    m_pzryhmx = list[size_t(row)];
    nselzryhindex = row;
    zrzhLabel->setText(describe(*m_pzryhmx));
}

void dzhzjzz::onviewWillAppear(bool animated) {
    MultiAccountForm::onviewWillAppear(animated);
    // The amount shown at an earlier showing may be spent since.
    kzjeLabel->setText("");
    // Raised before reload, because the balance row uses it up when it is drawn.
    m_bfirstyhyeflag = true;
    reload();
}

// ---- the transferable amount ----

std::shared_ptr<Yhxxmx> dzhzjzz::labelledOut() const {
    const MultiYhxxInfo* info = accounts();
    if (!info) return nullptr;
    const ClientInfo& ci = client();
    // The entry is matched by the label's text, so the two display flags passed here have to agree
    // with the wording the label was given. Both callers take a null result as nothing to ask.
    return info->GetYhmxFromYhDesc(zczhLabel->text(), ci.tradeccf && ci.tradeccf->m_byhmcnoshowbz, ci.m_bxyjyflag);
}

void dzhzjzz::balanceChanged() {
    kzjeLabel->setText("");
    if (settings().VESKDYHZZ_0011()) autoqueryyhye();
}

void dzhzjzz::autoqueryyhye() {
    const auto entry = labelledOut();
    if (!entry) return;
    // The query carries the bank password (the password field) and never the funds password: an
    // account that needs the bank password waits for it, one that needs the funds password is
    // not asked.
    if (entry->nyemmflag != 0 && entry->nyemmflag != 1 && secretOf(*zcmmText).empty()) return;
    // Together the two checks let nyemmflag 0 through at once and 2 only with a password typed; 1
    // and all other values are not asked.
    if (entry->nyemmflag != 0 && entry->nyemmflag != 2) return;
    afterAlert([](TradeForm& f) { static_cast<dzhzjzz&>(f).doYzzz1(); });
}

void dzhzjzz::doYzzz1() {
    // Looked up again, since this runs from afterAlert and the label may have changed since
    // autoqueryyhye checked it.
    const auto entry = labelledOut();
    if (!entry) return;
    TradeSenders::BankTransfer t;
    t.BankCode = valueOf(entry->yhdm);
    t.BankID = valueOf(entry->yhzh);
    t.MoneyType = settings().VESKDYHZZ_0013() ? 0 : GetBzIndex(bzLabel->text());
    // Recorded before the request goes out, so the answer handlers can match it however soon it
    // arrives.
    m_balanceOf = entry;
    startanimate();
    const bool sent = request([this, t](EGetData& hub, int16_t window, uint64_t session) {
        // The captured t never holds the password. It is put into this local copy at the send, and
        // the copy's password is wiped once the sender returns.
        TradeSenders::BankTransfer query = t;
        PlainCopy password(secretOf(*zcmmText));
        query.BankPassword = password.text;
        hub.tradeSenders().sendTradeBankData(kBalanceKind, window, session, query);
        sys::wipe(query.BankPassword);
    });
    if (!sent) stopanimate();
}

void dzhzjzz::cleanscreen2() {
    zzjeText->setText("");
    clearSecret(*zcmmText);
    dxjeLabel->setText("");
}

void dzhzjzz::cleanscreen() {
    cleanscreen2();
    // With the entry gone, the next defaults sees a change when it sets the first account again,
    // and setOut then empties the old balance.
    m_pzcyhmx.reset();
    m_pzryhmx.reset();
    m_bzzflag = false;
    MultiAccountForm::cleanscreen();
}

// ---- the amount in words ----

void dzhzjzz::showWords(const std::string& amount) {
    if (amount.empty()) return (void)dxjeLabel->setText("");
    const std::string words = settings().VESKDYHZZ_0031(std::strtod(amount.c_str(), nullptr));
    // The largest size from 20 down to 8 at which the words fit the label, else 7.
    double size = 7;
    // Tries 20, 19 and so on down to 8 and stops at the first size narrower than the label; 7 is
    // used without measuring. Each call starts from 20 again, so the text grows back when the
    // amount gets shorter.
    for (double s = 20; s >= 8; --s)
        if (ui::sizeWithFont(words, ui::Font::systemFont(s)).width < dxjeLabel->frame().width()) {
            size = s;
            break;
        }
    dxjeLabel->setFont(ui::Font::systemFont(size));
    dxjeLabel->setText(words);
}

void dzhzjzz::fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
    if (&field != zzjeText.get() || !settings().VESKDYHZZ_0016()) return;
    // The field still holds the text from before the edit, so the result is put together here.
    // With "125", a range at 1 of length 1 and the replacement "3", the words are written for
    // "135".
    std::string after = field.text();
    // The amount field holds ASCII only, so its UTF-16 range is a byte range.
    const size_t at = std::min(size_t(range16.location), after.size());
    // Position and length are both cut to the text, so a range past the end appends instead of
    // making replace throw.
    after.replace(at, std::min(size_t(range16.length), after.size() - at), replacement);
    showWords(after);
}

void dzhzjzz::fieldCleared(KBCustomTextField& field) {
    if (&field == zzjeText.get()) dxjeLabel->setText("");
}

// ---- submitting ----

std::string dzhzjzz::refusal(const Entry& e, bool passwordTyped, const std::string& amount) const {
    const veskdyhzz& s = settings();
    if (!e.out) return s.VESKDYHZZ_0032();
    if (!e.in) return s.VESKDYHZZ_0033();
    if (e.out == e.in) return s.VESKDYHZZ_0034();
    if (valueOf(e.out->yhzh).empty()) return s.VESKDYHZZ_0035();
    if (valueOf(e.in->yhzh).empty()) return s.VESKDYHZZ_0036();
    if (passwordAsked() && !passwordTyped) return s.VESKDYHZZ_0037(broker());
    // The negated comparison also refuses a NaN. Text that does not start with a number converts
    // to 0 and is refused like "0.00".
    if (amount.empty() || !(std::strtod(amount.c_str(), nullptr) > 0)) return s.VESKDYHZZ_0038();
    return {};
}

void dzhzjzz::submit() {
    const std::string amount = zzjeText->text();
    // An empty result guarantees that both entries exist, which the confirmation text below relies
    // on when it reads them.
    const std::string refused =
        refusal({m_pzcyhmx.get(), m_pzryhmx.get()}, !secretOf(*zcmmText).empty(), amount);
    if (!refused.empty()) return (void)alert(refused, 0);
    const veskdyhzz& s = settings();
    confirm(tradetext::fill(s.VESKDYHZZ_0044(broker()),
                            {valueOf(m_pzcyhmx->yhdm), amount, m_pzcyhmx->GetBzStr2(), valueOf(m_pzryhmx->yhdm)}),
            confirmedSend(), kConfirmTag, s.VESKDYHZZ_0042(), s.VESKDYHZZ_0043());
}

TradeForm::Pending dzhzjzz::confirmedSend() const {
    // Without both accounts the callback sends nothing and only ends the animation.
    if (!m_pzcyhmx || !m_pzryhmx) return [](TradeForm& f) { f.stopanimate(); };
    // Copied now, so the request matches the text the user confirmed even if a field or a choice
    // changes while the box is open.
    const std::string from = valueOf(m_pzcyhmx->yh_zjzh), to = valueOf(m_pzryhmx->yh_zjzh), amount = zzjeText->text();
    const int32_t currency = m_pzcyhmx->nbz;
    const bool mainOut = m_bzzflag, asked = passwordAsked();
    return [=, this](TradeForm& f) {
        // The password is read as it is typed, at the send (it is not kept anywhere else).
        const bool sent = f.request([=, this](EGetData& hub, int16_t window, uint64_t session) {
            static const sys::SecretString none;
            PlainCopy password(asked ? secretOf(*zcmmText) : none);
            hub.tradeSenders().SendTradeZjzhjzz(kKind, window, session, from, password.text, to, amount, currency, mainOut);
        });
        // A request that was not sent brings no answer, so nothing else would end the animation.
        if (!sent) f.stopanimate();
    };
}
