/*
 * Builds a seven-row table of password fields and buttons, checks the entries, sends one of three
 * requests and applies the answer to both the form and the session. A button press runs a local
 * check on the live secrets: a pass goes on to a sender, a weak password goes through a
 * confirmation whose answer resumes the chain at its next step. Senders read the fields when they
 * run, so the entries must stay in place until then. The first-login flags in the session's client
 * record decide which buttons and notes the rows carry, and a successful password change clears
 * one of them.
 */
#include "Classes/Trade/Main/EHkXgmmEx.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Trade/Form/PlainCopy.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"

using namespace xgmm;

namespace {

constexpr const char* kLabels[EHkXgmmEx::kRows] = {"旧登录密码 ", "新登录密码 ", "再输入一次 ", "旧交易密码 ",
                                                   "新交易密码 ", "再输入一次 ", ""};

}  // namespace

EHkXgmmEx::EHkXgmmEx(const cg::Rect& frame, double leftBlank, double width)
    : TradeForm(frame), m_left(leftBlank), m_width(width) {}

// Construction takes three steps because build calls shared_from_this, which works only once a
// shared_ptr owns the object, and reads the session through the hub. The hub must therefore be set
// before build runs.
std::shared_ptr<EHkXgmmEx> EHkXgmmEx::make(const cg::Rect& frame, double leftBlank, double width, int32_t,
                                           bool titleflag, std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<EHkXgmmEx>(frame, leftBlank, width);
    v->setEGetData(std::move(hub));
    v->build(titleflag);
    return v;
}

void EHkXgmmEx::build(bool titleflag) {
    auto self = std::static_pointer_cast<EHkXgmmEx>(shared_from_this());
    for (auto& f : fields) {
        f = makeSecretField(cg::Rect(m_left, 3, m_width, 34), kLimit, false);
        f->textAlignment = ui::TextAlignment::Center;
    }
    auto note = [&](const cg::Rect& r, const char* text) {
        auto t = ui::make<ui::TextView>(r);
        t->textAlignment = ui::TextAlignment::Left;
        t->textColor = ui::Color::black();
        t->setText(text);
        t->setBackgroundColor(ui::Color::clear());
        t->editable = false;
        return t;
    };
    logintext = note(cg::Rect(m_left + m_width, 0, m_width + 85, 42), "注: 可以单独修改登录密码,即不需要输入\r\n交易密码内容.");
    jytext = note(cg::Rect(m_left + m_width, 1, m_width + 75, 40), "注: 修改交易密码时需要同时更改登录密码.");

    addBackdrop(true);
    // Plain white under the picture, so the form reads on a dark panel while the picture is missing.
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());

    double y = 0;
    if (titleflag) {
        auto bar = ui::make<ui::NavigationBar>();
        bar->setFrame(cg::Rect(0, 0, bounds().width(), kTitleBarHeight));
        bar->setTag(kTitleBarTag);
        bar->barStyle = screen::client(eGetData).colorcfg.njybarstyle;
        addSubview(bar);
        auto hub = eGetData.lock();
        // The table starts below the title bar's offset: 40 points when the hub reports a system
        // version under 7, otherwise 5, which is also the value when the hub is gone. Without a
        // title bar it starts at 0.
        y = hub && hub->fiosversion < 7 ? 40 : 5;
    }
    mmtable = ui::make<ui::TableView>(cg::Rect(0, y, bounds().width(), bounds().height() - y),
                                      ui::TableView::Style::Grouped);
    mmtable->separatorStyle = 0;
    mmtable->scrollEnabled = false;
    mmtable->setBackgroundColor(ui::Color::clear());
    // The table gets the form as a weak data source. The form holds the table through mmtable, so
    // a strong pointer back would keep both alive.
    mmtable->dataSource = std::weak_ptr<ui::TableViewDataSource>(self);
    mmtable->setDelegate(self);
    addSubview(mmtable);

    // The server's refusals, when the answer asks for a tip: its error number and text.
    auto refused = [](const ParseRecv& a) { return "错误信息:" + a.psErrorNum + a.psErrorData; };
    for (int32_t kind : {134, 135, 136})
        answers(kind).failing(refused).onSuccess([this, kind](const ParseRecv&) { answered(kind); })
            .onFailure([this, kind](const ParseRecv&) {
                cleanscreen();
                // After a failed password change typing restarts at the old login password, since
                // every entry has just been cleared. The switch request (136) uses no field, so it
                // moves no focus.
                if (kind != 136) fields[OldLogin]->becomeFirstResponder();
            });
}

// ---- session ----

bool EHkXgmmEx::firstLogin() const { return screen::client(eGetData).bfirstloginflag; }
bool EHkXgmmEx::mustChangeFirst() const { return firstLogin() && screen::client(eGetData).m_bggflag; }

// Input holds pointers to the form's live secrets and to the caller's current password, not
// copies. It must not outlive either, so callers use it within one check. When the hub is gone the
// login rule keeps its default.
Input EHkXgmmEx::input(const sys::SecretString& current) const {
    Input in;
    for (size_t i = 0; i < fields.size(); ++i) in.fields[i] = &secretOf(*fields[i]);
    in.currentLogin = &current;
    if (auto hub = eGetData.lock()) in.login = login_rules::passwordRule(hub->brokerConfig().get());
    return in;
}

void EHkXgmmEx::cleanscreen() {
    clearSecrets();
    TradeForm::cleanscreen();
}

// ---- rows ----

ui::TableViewCellRef EHkXgmmEx::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const std::string id = "xgmm" + std::to_string(path.row);
    // Each row has its own reuse id, so a reused cell was built for this same row before. That is
    // why the buttons are looked up by tag and removed before new ones are added: otherwise every
    // reload would stack another set.
    ui::TableViewCellRef cell = table.dequeueReusableCell(id);
    if (!cell) {
        cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, id);
        cell->selectionStyle = 0;
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
        cell->setBackgroundColor(ui::Color::clear());
    }
    const int row = path.row;
    cell->textLabel()->setText(kLabels[row]);
    // The table may build a row's cell again (a new frame, a reload): the row's views move to it.
    {
        auto self = std::static_pointer_cast<EHkXgmmEx>(shared_from_this());
        ui::View& content = *cell->contentView();
        auto button = [&](const char* title, const cg::Rect& r, int tag, void (EHkXgmmEx::*action)(), const char* name,
                          double font) {
            if (ui::View* old = content.viewWithTag(tag)) old->removeFromSuperview();
            auto b = popup::pictureButton(title, r, tag, font);
            b->addTarget(ns::Action::method(self, name, action), ui::TouchUpInside);
            content.addSubview(b);
            return b;
        };
        if (row < kFieldCount) content.addSubview(fields[static_cast<size_t>(row)]);
        if (row == 1) {
            // During a first login the note about changing the login password alone is taken away,
            // matching row 2, which then gets no login-only button.
            if (!firstLogin()) content.addSubview(logintext);
            else logintext->removeFromSuperview();
        }
        if (row == 2) {
            if (ui::View* old = content.viewWithTag(kLoginOnlyTag)) old->removeFromSuperview();
            if (!firstLogin())
                button("确定更改", cg::Rect(m_left + m_width + 5, 4, 100, 35), kLoginOnlyTag, &EHkXgmmEx::DoXgloginmm,
                       "DoXgloginmm", 17);
        }
        if (row == 5) content.addSubview(jytext);
        if (row == 6) {
            for (int tag : {kChangeAllTag, kSwitchTag, kCancelTag})
                if (ui::View* old = content.viewWithTag(tag)) old->removeFromSuperview();
            button("确定更改", cg::Rect(m_left, 4, 100, 33), kChangeAllTag, &EHkXgmmEx::DoXgJymm, "DoXgJymm", 17);
            // Until the first login is over, row 6 offers nothing but the combined change. The
            // other two buttons appear when the table is reloaded after the flag has been cleared.
            if (!firstLogin()) {
                const bool on = screen::client(eGetData).m_bhkjymmzt;
                button(on ? "停用交易密码" : "启用交易密码", cg::Rect(m_left + 120, 4, 120, 35), kSwitchTag,
                       &EHkXgmmEx::DoSsJymm, "DoSsJymm", 15);
                button("取 消", cg::Rect(m_left + 260, 4, 100, 33), kCancelTag, &EHkXgmmEx::DoCancelXgmm,
                       "DoCancelXgmm", 17);
            }
            // The last row fits the table and the view tagged 1001 to the content, once per
            // request for it: 7 rows of 43 plus 40 give a height of 341. answered sets the flag
            // again before its reloads, so the fit is repeated then.
            if (m_bfirstflag) {
                m_bfirstflag = false;
                const cg::Rect t = mmtable->frame();
                const cg::Rect fitted(t.origin.x, t.origin.y, t.width(), kRows * kRowHeight + 40);
                if (ui::View* back = viewWithTag(1001)) back->setFrame(fitted);
                mmtable->setFrame(fitted);
            }
        }
    }
    return cell;
}

// ---- checks and requests ----

void EHkXgmmEx::refuse(const Outcome& o) {
    // A weak password is a question, not a refusal: nothing is emptied and the outcome's tag tells
    // the answer handlers where to resume. For other outcomes the rules name the field to empty
    // and the field to focus, and NoField skips that step.
    if (o.kind == Outcome::ConfirmWeak) {
        confirm(o.message, o.alertTag, "确认", "取消");
        return;
    }
    if (o.emptied != NoField) clearSecret(*fields[static_cast<size_t>(o.emptied)]);
    alert(o.message, 0);
    if (o.focus != NoField) fields[static_cast<size_t>(o.focus)]->becomeFirstResponder();
}

TradeForm::Sender EHkXgmmEx::loginChange() {
    return [this](EGetData& hub, int16_t window, uint64_t session) {
        // The copies are locals of the sender, made when it runs and destroyed when it returns, so
        // the captured state holds no password text.
        PlainCopy oldLogin(secretOf(*fields[OldLogin])), newLogin(secretOf(*fields[NewLogin]));
        hub.tradeSenders().sendTradePasswordData2(135, window, session, oldLogin.text, newLogin.text);
    };
}

TradeForm::Sender EHkXgmmEx::bothChange() {
    return [this](EGetData& hub, int16_t window, uint64_t session) {
        PlainCopy oldLogin(secretOf(*fields[OldLogin])), newLogin(secretOf(*fields[NewLogin])),
            oldTrade(secretOf(*fields[OldTrade])), newTrade(secretOf(*fields[NewTrade]));
        hub.tradeSenders().sendTradePasswordData3(134, window, session, oldLogin.text, newLogin.text, oldTrade.text,
                                                  newTrade.text);
    };
}

void EHkXgmmEx::DoXgloginmm() {
    jyhasoper();
    if (mustChangeFirst()) return (void)alert(kChangeFirst, 0);
    if (!IsCanQueryOther()) return;
    auto hub = eGetData.lock();
    // The current password is kept in a named local because Input stores its address, and the
    // check needs it alive. A lost hub gives an empty secret.
    const sys::SecretString current = hub ? hub->GetJymmString() : sys::SecretString();
    const Outcome o = checkLoginOnly(input(current));
    if (o.kind != Outcome::Send) return refuse(o);
    DoXgloginmm2();
}

void EHkXgmmEx::DoXgloginmm2() { startRequest(loginChange()); }

void EHkXgmmEx::sendConfirmed() {
    if (!request(loginChange())) stopanimate();
}

// Has no first-login guard, unlike the other actions, because this is the change such an account
// is required to make. Example: both new passwords are weak, so checkCombined asks with tag 12; on
// yes DoXgJymm2 looks at the trade password and asks with tag 13; on yes DoXgJymm3 sends.
void EHkXgmmEx::DoXgJymm() {
    jyhasoper();
    if (!IsCanQueryOther()) return;
    auto hub = eGetData.lock();
    const sys::SecretString current = hub ? hub->GetJymmString() : sys::SecretString();
    const Outcome o = checkCombined(input(current));
    if (o.kind != Outcome::Send) return refuse(o);
    DoXgJymm3();
}

void EHkXgmmEx::DoXgJymm2() {
    // Only the trade password's strength is still open here, so an empty current login is passed.
    // The temporary lives until the end of this full expression, long enough for the check.
    const Outcome o = tradeWeak(input(sys::SecretString()));
    if (o.kind != Outcome::Send) return refuse(o);
    DoXgJymm3();
}

void EHkXgmmEx::DoXgJymm3() { startRequest(bothChange()); }

void EHkXgmmEx::DoSsJymm() {
    jyhasoper();
    if (mustChangeFirst()) return (void)alert(kChangeFirst, 0);
    // The state before the change goes out; the button turns only with the server's answer.
    const bool on = screen::client(eGetData).m_bhkjymmzt;
    startRequest([on](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradePasswordData4(136, window, session, on);
    });
}

void EHkXgmmEx::DoCancelXgmm() {
    if (mustChangeFirst()) {
        jyhasoper();
        alert(kChangeFirst, 0);
        return;
    }
    cleanscreen();
    cancelButtonClick();
}

void EHkXgmmEx::alertAnswered(int tag, int index) {
    // The closing alert is tested before the button index, so whichever button dismisses it closes
    // the form. For the confirmations only index 0 goes on, and the next step waits for afterAlert
    // because it may raise another alert.
    if (tag == kClosingTag) {
        if (auto d = myDelegate.lock()) d->showCell(kCloseCode);
        return;
    }
    if (index != 0) return;
    if (tag == kBothWeakTag) afterAlert([](TradeForm& f) { static_cast<EHkXgmmEx&>(f).DoXgJymm2(); });
    if (tag == kTradeWeakTag) afterAlert([](TradeForm& f) { static_cast<EHkXgmmEx&>(f).DoXgJymm3(); });
}

TradeForm::AlertGrowth EHkXgmmEx::alertGrowth() const {
    AlertGrowth g;
    g.confirmHeightMz = g.confirmHeight;
    return g;
}

// ---- answers ----

void EHkXgmmEx::answered(int32_t kind) {
    auto hub = eGetData.lock();
    ClientInfo* ci = hub ? hub->clientinfos.get() : nullptr;
    if (kind == 136) {
        // The old state is read before it is flipped, as it picks the message. Example: with the
        // switch on, the alert reports the disabling, the flag becomes false, and the reload
        // rebuilds the button with the enabling caption.
        const bool wasOn = ci && ci->m_bhkjymmzt;
        alert(wasOn ? "交易密码停用已经提交!" : "交易密码启用已经提交!", kAnswerTag);
        if (ci) ci->m_bhkjymmzt = !wasOn;
        cleanscreen();
        m_bfirstflag = true;
        mmtable->reloadData();
        return;
    }
    // Remembered before the flag is cleared, since the alert tag and the reload below depend on
    // it. Clearing it also makes mustChangeFirst false, which unlocks the other actions.
    const bool wasFirst = ci && ci->bfirstloginflag;
    if (ci) ci->bfirstloginflag = false;
    // The trade login's password becomes the new one, so the next change checks against it.
    if (hub) hub->EncryptJymm(secretOf(*fields[NewLogin]).reveal());
    if (kind == 135)
        alert("登录密码已经更改,请记住新登录密码!", kAnswerTag);
    else
        alert("登录密码和交易密码已经更改,请记住新登录密码和新交易密码!", wasFirst ? kClosingTag : kAnswerTag);
    // Must come after EncryptJymm, which still needs the new login password from its field; this
    // call wipes the fields.
    cleanscreen();
    if (kind == 134 && wasFirst) {
        m_bfirstflag = true;
        mmtable->reloadData();
    }
    fields[OldLogin]->becomeFirstResponder();
}
