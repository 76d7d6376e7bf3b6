/*
 * Collects the customer's money into one account. The settings decide whether that account is
 * picked from a list or typed, and whether a password is asked; the rows, the visible fields and
 * the checks follow those two answers. submit reduces the input to a Target, refuses an empty one
 * and gives the confirmation a callback that sends it. The Target is fixed when the box is shown,
 * while the password is read from its field at the send.
 */
#include "Classes/Trade/Secondary/dzhzjgj.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Form/PlainCopy.h"
#include "Classes/Trade/Form/TradeTexts.h"

namespace {

// A missing text and the literal "(null)" both read as empty, so the emptiness checks in target
// and submit catch either.
std::string shownValue(const Text& t) { return t && *t != "(null)" ? *t : std::string(); }

}  // namespace

dzhzjgj::dzhzjgj(const cg::Rect& frame, double leftBlank, double width)
    : MultiAccountForm(frame, leftBlank, width, kTag) {}

std::shared_ptr<dzhzjgj> dzhzjgj::make(const cg::Rect& frame, double leftBlank, double width, int32_t, bool titleflag,
                                       std::weak_ptr<EGetData> hub) {
    // The form must be owned by a shared_ptr before build, since the button row calls
    // shared_from_this when it is drawn.
    auto v = std::make_shared<dzhzjgj>(frame, leftBlank, width);
    v->setEGetData(std::move(hub));
    v->build(titleflag);
    return v;
}

void dzhzjgj::build(bool titleflag) {
    const veskdyhzz& s = settings();
    // The controls are made before the rows are listed: formRows writes to gjzhLabel without a
    // null check.
    gjzhLabel = makeAccountLabel(ui::Color(0, 0, 1, 1));
    gjzhText = makeField(cg::Rect(m_left, 3, m_width, 34), 30, KBCustomTextField::Any, 2);
    gjzhText->placeholder = s.VESKDYHZZ_0050();
    zcmmText = makeSecretField(cg::Rect(m_left, 3, m_width, 34), 6, true);
    zcmmText->placeholder = s.VESKDYHZZ_0048();
    const double W = bounds().width();
    // The note is one sentence broken over two rows: the first line sits low in its row and the
    // second high in its own, so the two read as consecutive lines rather than two rows apart.
    auto tip = [&](double x, const std::string& line) {
        auto l = valueLabel(ui::Color(1, 0, 0, 1));
        l->setFrame(cg::Rect(x, 1, W - x, 40));
        l->setText(line);
        return l;
    };
    gjtipLabel = tip(10, s.VESKDYHZZ_0053());
    gjtipLabel2 = tip(5, s.VESKDYHZZ_0062());
    // Moving the labels towards each other by this much leaves them exactly one line height apart.
    // With rows of 43 and a line of 20 it is 11.5: the tops go from 1 to 12.5 and from 1 to -10.5,
    // so their distance shrinks from 43 to 20.
    const double closer = (m_geometry.rowHeight - gjtipLabel->font().lineHeight()) / 2;
    gjtipLabel->setFrame(gjtipLabel->frame().offsetBy(0, closer));
    gjtipLabel2->setFrame(gjtipLabel2->frame().offsetBy(0, -closer));
    buildForm(titleflag, s.VESKDYHZZ_0052());
    // The picked account is forgotten: the list's first entry shows again.
    answerTransfer(kKind, [this] {
        // Has to precede reload, because formRows falls back to the first entry only while
        // m_pgjyhmx is empty.
        cleanscreen();
        reload();
    });
}

bool dzhzjgj::picked() const { return settings().VESKDYHZZ_0055(); }
bool dzhzjgj::passwordAsked() const { return !settings().VESKDYHZZ_0054(); }
bool dzhzjgj::fieldShown(const KBCustomTextField& field) const {
    if (&field == zcmmText.get()) return passwordAsked();
    return &field != gjzhText.get() || !picked();
}

std::vector<std::shared_ptr<Yhxxmx>> dzhzjgj::mainEntries() const {
    MultiYhxxInfo* info = accounts();
    if (!info || info->getMainAccountNum() <= 0 || !info->multiMainyhmxs) return {};
    return *info->multiMainyhmxs;
}

std::vector<RowForm::Row> dzhzjgj::formRows() {
    const auto all = allEntries();
    // Tried at each listing, so a form built while the account list was still empty gets its
    // default at a later reload. In typing mode nothing is chosen.
    if (!m_pgjyhmx && picked() && !all.empty()) {
        m_pgjyhmx = all.front();
        nselgjyhindex = 0;
    }
    gjzhLabel->setText(m_pgjyhmx ? describe(*m_pgjyhmx) : std::string());
    const veskdyhzz& s = settings();
    std::vector<Row> rows;
    if (picked())
        rows.push_back({s.VESKDYHZZ_0051(), {gjzhLabel}, [this] {
                            // The index is read at the tap, so the picker opens on the current
                            // choice although pickerChosen does not list the rows again.
                            openPicker(0, settings().VESKDYHZZ_0057(), nselgjyhindex, gjzhLabel, kPickerWidth);
                        }});
    else
        rows.push_back({s.VESKDYHZZ_0051(), {gjzhText}, nullptr});
    if (passwordAsked()) rows.push_back({s.VESKDYHZZ_0049(), {zcmmText}, nullptr});
    rows.push_back({"", {}, nullptr, true});
    rows.push_back({"", {gjtipLabel}, nullptr});
    rows.push_back({"", {gjtipLabel2}, nullptr});
    return rows;
}

std::vector<std::string> dzhzjgj::pickerRows(int32_t kind) const {
    std::vector<std::string> rows;
    if (kind != 0) return rows;
    // An entry whose nzzhbz is not 1 leaves a blank row, since pickerChosen uses the row number as
    // an index into mainEntries: flags 1, 0, 1 give three rows, and row 2 is still the third
    // entry.
    for (const auto& e : mainEntries()) rows.push_back(e && e->nzzhbz == 1 ? describe(*e) : std::string());
    return rows;
}

void dzhzjgj::pickerChosen(int32_t kind, int32_t row) {
    const auto list = mainEntries();
    // The list is fetched afresh and may differ from the one the picker showed. A negative row
    // turns into a huge size_t and fails the same bound.
    if (kind != 0 || size_t(row) >= list.size() || !list[size_t(row)]) return;
    m_pgjyhmx = list[size_t(row)];
    nselgjyhindex = row;
    gjzhLabel->setText(describe(*m_pgjyhmx));
}

void dzhzjgj::onviewWillAppear(bool animated) {
    MultiAccountForm::onviewWillAppear(animated);
    reload();
}

void dzhzjgj::cleanscreen() {
    gjzhText->setText("");
    clearSecret(*zcmmText);
    // The label keeps its old text until formRows next runs.
    m_pgjyhmx.reset();
    MultiAccountForm::cleanscreen();
}

dzhzjgj::Target dzhzjgj::target() const {
    Target t;
    if (!picked()) {
        // A typed account serves as both the text shown and the number sent, and the currency
        // stays 0.
        t.shown = t.account = gjzhText->text();
        return t;
    }
    // An entry without its bank code names no account.
    if (!m_pgjyhmx || shownValue(m_pgjyhmx->yhdm).empty()) return t;
    t.shown = shownValue(m_pgjyhmx->yhdm);
    t.account = shownValue(m_pgjyhmx->yh_zjzh);
    t.currency = m_pgjyhmx->nbz;
    return t;
}

void dzhzjgj::submit() {
    const veskdyhzz& s = settings();
    // The password check comes first, so with both inputs missing only the password message
    // appears.
    if (passwordAsked() && secretOf(*zcmmText).empty()) return (void)alert(s.VESKDYHZZ_0058(), 0);
    const Target t = target();
    // Collecting into no account would send an empty account number.
    if (t.shown.empty() || t.account.empty()) return (void)alert(kNoAccount, 0);
    const std::string format = s.VESKDYHZZ_0059(broker());
    // The values must match the placeholders of the format in number and order: broker 27's
    // wording takes the account alone, the others the currency name and then the account.
    const std::string message = broker() == 27 ? tradetext::fill(format, {t.shown})
                                               : tradetext::fill(format, {client().GetBzStr(t.currency), t.shown});
    confirm(message, confirmedSend(t), kConfirmTag, s.VESKDYHZZ_0042(), s.VESKDYHZZ_0043());
}

TradeForm::Pending dzhzjgj::confirmedSend(const Target& t) const {
    const bool asked = passwordAsked();
    // The target and the password setting are copied in, so a pick made after the box opens does
    // not alter what is sent.
    return [t, asked, this](TradeForm& f) {
        // The password is read as it is typed, at the send (it is not kept anywhere else).
        const bool sent = f.request([t, asked, this](EGetData& hub, int16_t window, uint64_t session) {
            static const sys::SecretString none;
            PlainCopy password(asked ? secretOf(*zcmmText) : none);
            hub.tradeSenders().SendTradeZjgj(kKind, window, session, t.account, password.text, t.currency);
        });
        // With no request under way no answer will come to end the animation, so it is stopped
        // here.
        if (!sent) f.stopanimate();
    };
}
