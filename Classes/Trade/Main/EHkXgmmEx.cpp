#include "Classes/Trade/Main/EHkXgmmEx.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/EGetData.h"
#include "Classes/Net/ParseRecv.h"
#include "Classes/Net/TradeSenders.h"
#include "Classes/Shell/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"

using namespace xgmm;

namespace {

constexpr const char* kLabels[EHkXgmmEx::kRows] = {"旧登录密码 ", "新登录密码 ", "再输入一次 ", "旧交易密码 ",
                                                   "新交易密码 ", "再输入一次 ", ""};

// A revealed copy for one request, wiped when it goes out of scope.
struct Plain {
    explicit Plain(const sys::SecretString& s) : text(s.reveal()) {}
    ~Plain() { sys::wipe(text); }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;
    std::string text;
};

}  // namespace

EHkXgmmEx::EHkXgmmEx(const cg::Rect& frame, double leftBlank, double width)
    : HostedTradeView(frame), m_left(leftBlank), m_width(width) {}

std::shared_ptr<EHkXgmmEx> EHkXgmmEx::make(const cg::Rect& frame, double leftBlank, double width, int32_t,
                                           bool titleflag, std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<EHkXgmmEx>(frame, leftBlank, width);
    v->eGetData = std::move(hub);
    v->build(titleflag);
    return v;
}

void EHkXgmmEx::build(bool titleflag) {
    auto self = std::static_pointer_cast<EHkXgmmEx>(shared_from_this());
    for (auto& f : fields) {
        f = ui::make<KBCustomTextField>(cg::Rect(m_left, 3, m_width, 34));
        f->borderStyle = ui::TextField::BorderStyle::RoundedRect;
        f->keyboardType = 4;
        f->returnKeyType = 9;
        f->textAlignment = ui::TextAlignment::Center;
        f->secureTextEntry = true;
        f->nlimitlen = kLimit;
        f->autocorrectionType = 1;
        f->clearButtonMode = ui::TextField::ViewMode::WhileEditing;
        f->delegate = std::weak_ptr<ui::TextFieldDelegate>(self);
        f->kbDelegate = std::weak_ptr<KBCustomTextFieldDelegate>(self);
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

    auto picture = ui::make<ui::ImageView>(bounds());
    picture->setImage(QorNSExtendedData::QorimageNamed("xdbg.png"));
    // Plain white under the picture, so the form reads on a dark panel while the picture is missing.
    picture->setBackgroundColor(ui::Color::white());
    picture->setTag(1001);
    addSubview(picture);

    double y = 0;
    if (titleflag) {
        auto bar = ui::make<ui::NavigationBar>();
        bar->setFrame(cg::Rect(0, 0, bounds().width(), 40));
        bar->setTag(30);
        bar->barStyle = screen::client(eGetData).colorcfg.njybarstyle;
        addSubview(bar);
        auto hub = eGetData.lock();
        y = hub && hub->fiosversion < 7 ? 40 : 5;
    }
    mmtable = ui::make<ui::TableView>(cg::Rect(0, y, bounds().width(), bounds().height() - y),
                                      ui::TableView::Style::Grouped);
    mmtable->separatorStyle = 0;
    mmtable->scrollEnabled = false;
    mmtable->setBackgroundColor(ui::Color::clear());
    mmtable->dataSource = std::weak_ptr<ui::TableViewDataSource>(self);
    mmtable->setDelegate(self);
    addSubview(mmtable);

    m_busy = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    m_busy->setTag(1);
    addSubview(m_busy);
}

// ---- session ----

bool EHkXgmmEx::firstLogin() const { return screen::client(eGetData).bfirstloginflag; }
bool EHkXgmmEx::mustChangeFirst() const { return firstLogin() && screen::client(eGetData).m_bggflag; }

void EHkXgmmEx::mark() const {
    if (auto hub = eGetData.lock(); hub && hub->clientinfos) hub->clientinfos->jyhasoper();
}

Input EHkXgmmEx::input(const sys::SecretString& current) const {
    Input in;
    for (size_t i = 0; i < m_entries.size(); ++i) in.fields[i] = &m_entries[i].secret();
    in.currentLogin = &current;
    return in;
}

void EHkXgmmEx::cleanscreen() {
    for (size_t i = 0; i < m_entries.size(); ++i) m_entries[i].clear(*fields[i]);
}

// ---- rows ----

ui::TableViewCellRef EHkXgmmEx::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const std::string id = "xgmm" + std::to_string(path.row);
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
            if (!firstLogin()) {
                const bool on = screen::client(eGetData).m_bhkjymmzt;
                button(on ? "停用交易密码" : "启用交易密码", cg::Rect(m_left + 120, 4, 120, 35), kSwitchTag,
                       &EHkXgmmEx::DoSsJymm, "DoSsJymm", 15);
                button("取 消", cg::Rect(m_left + 260, 4, 100, 33), kCancelTag, &EHkXgmmEx::DoCancelXgmm,
                       "DoCancelXgmm", 17);
            }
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

// ---- fields ----

int EHkXgmmEx::fieldIndex(const ui::TextField& f) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].get() == &f) return static_cast<int>(i);
    return -1;
}

bool EHkXgmmEx::shouldBeginEditing(ui::TextField&) {
    mark();
    return baddflag;
}

void EHkXgmmEx::didBeginEditing(ui::TextField&) { mark(); }

bool EHkXgmmEx::shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) {
    mark();
    const int i = fieldIndex(field);
    if (i < 0) return true;
    return m_entries[static_cast<size_t>(i)].edit(field, range16, replacement, kLimit);
}

bool EHkXgmmEx::shouldClear(ui::TextField& field) {
    if (const int i = fieldIndex(field); i >= 0) m_entries[static_cast<size_t>(i)].clear(field);
    return true;
}

bool EHkXgmmEx::shouldReturn(ui::TextField& field) {
    mark();
    const int i = fieldIndex(field);
    if (i >= 0 && i + 1 < kFieldCount) {
        fields[static_cast<size_t>(i + 1)]->becomeFirstResponder();
    } else {
        field.resignFirstResponder();
        DoXgJymm();
    }
    return true;
}

// ---- checks and requests ----

void EHkXgmmEx::alert(const std::string& message, int tag, bool delegated) {
    auto self = std::static_pointer_cast<EHkXgmmEx>(shared_from_this());
    popup::showAlert(message, delegated ? std::weak_ptr<ui::AlertViewDelegate>(self) : std::weak_ptr<ui::AlertViewDelegate>(),
                     tag);
}

void EHkXgmmEx::refuse(const Outcome& o) {
    if (o.kind == Outcome::ConfirmWeak) {
        auto self = std::static_pointer_cast<EHkXgmmEx>(shared_from_this());
        auto a = ui::make<ui::AlertView>(popup::kAlertTitle, o.message, std::weak_ptr<ui::AlertViewDelegate>(self),
                                         "确认", std::vector<std::string>{"取消"});
        a->setTag(o.alertTag);
        a->show();
        return;
    }
    if (o.emptied != NoField) m_entries[static_cast<size_t>(o.emptied)].clear(*fields[static_cast<size_t>(o.emptied)]);
    alert(o.message, 0, true);
    if (o.focus != NoField) fields[static_cast<size_t>(o.focus)]->becomeFirstResponder();
}

void EHkXgmmEx::DoXgloginmm() {
    mark();
    if (mustChangeFirst()) return alert(kChangeFirst, 0, false);
    if (m_bbusy) return;
    auto hub = eGetData.lock();
    const sys::SecretString current = hub ? hub->GetJymmString() : sys::SecretString();
    const Outcome o = checkLoginOnly(input(current));
    if (o.kind != Outcome::Send) return refuse(o);
    DoXgloginmm2();
}

void EHkXgmmEx::DoXgloginmm2() {
    auto hub = eGetData.lock();
    if (!hub || m_bbusy) return;
    startanimate();
    Plain oldLogin(m_entries[OldLogin].secret()), newLogin(m_entries[NewLogin].secret());
    hub->tradeSenders().sendTradePasswordData2(135, static_cast<int16_t>(windindex), hub->inputSave->sessionID,
                                               oldLogin.text, newLogin.text);
}

void EHkXgmmEx::DoXgJymm() {
    mark();
    if (m_bbusy) return;
    auto hub = eGetData.lock();
    const sys::SecretString current = hub ? hub->GetJymmString() : sys::SecretString();
    const Outcome o = checkCombined(input(current));
    if (o.kind != Outcome::Send) return refuse(o);
    DoXgJymm3();
}

void EHkXgmmEx::DoXgJymm2() {
    const Outcome o = tradeWeak(input(sys::SecretString()));
    if (o.kind != Outcome::Send) return refuse(o);
    DoXgJymm3();
}

void EHkXgmmEx::DoXgJymm3() {
    auto hub = eGetData.lock();
    if (!hub || m_bbusy) return;
    startanimate();
    Plain oldLogin(m_entries[OldLogin].secret()), newLogin(m_entries[NewLogin].secret()),
        oldTrade(m_entries[OldTrade].secret()), newTrade(m_entries[NewTrade].secret());
    hub->tradeSenders().sendTradePasswordData3(134, static_cast<int16_t>(windindex), hub->inputSave->sessionID,
                                               oldLogin.text, newLogin.text, oldTrade.text, newTrade.text);
}

void EHkXgmmEx::DoSsJymm() {
    mark();
    if (mustChangeFirst()) return alert(kChangeFirst, 0, false);
    auto hub = eGetData.lock();
    if (!hub || m_bbusy) return;
    startanimate();
    hub->tradeSenders().sendTradePasswordData4(136, static_cast<int16_t>(windindex), hub->inputSave->sessionID,
                                               screen::client(eGetData).m_bhkjymmzt);
}

void EHkXgmmEx::DoCancelXgmm() {
    mark();
    if (mustChangeFirst()) return alert(kChangeFirst, 0, false);
    cleanscreen();
    if (auto d = myDelegate.lock()) d->showCell(134);
}

void EHkXgmmEx::after(const char* name, void (EHkXgmmEx::*step)()) {
    auto self = std::static_pointer_cast<EHkXgmmEx>(shared_from_this());
    ns::RunLoop::main().scheduledTimer(0, ns::Action::method(self, name, step), false);
}

void EHkXgmmEx::clickedButtonAtIndex(ui::AlertView& a, int index) {
    mark();
    switch (a.tag()) {
    case 11:
        if (index == 0) after("DoXgloginmm2", &EHkXgmmEx::DoXgloginmm2);
        break;
    case 12:
        if (index == 0) after("DoXgJymm2", &EHkXgmmEx::DoXgJymm2);
        break;
    case 13:
        if (index == 0) after("DoXgJymm3", &EHkXgmmEx::DoXgJymm3);
        break;
    case kClosingTag:
        if (auto d = myDelegate.lock()) d->showCell(134);
        break;
    default: break;
    }
}

void EHkXgmmEx::startanimate() {
    m_bbusy = true;
    const cg::Rect b = bounds();
    m_busy->setFrame(cg::Rect(b.width() / 2 - 20, b.origin.y + b.height() / 2 - 20, 20, 20));
    bringSubviewToFront(m_busy.get());
    m_busy->startAnimating();
}

void EHkXgmmEx::stopanimate() {
    m_bbusy = false;
    m_busy->stopAnimating();
}

// ---- answers ----

bool EHkXgmmEx::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    auto hub = eGetData.lock();
    if (!parser || !hub) return true;
    if (kind != 134 && kind != 135 && kind != 136) return true;
    if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    ClientInfo* ci = hub->clientinfos.get();
    const auto failed = [&] {
        if (parser->btipflag) alert("错误信息:" + parser->psErrorNum + parser->psErrorData, kAnswerTag, true);
        cleanscreen();
        stopanimate();
    };
    if (!parser->bsucflag) {
        failed();
        if (kind != 136) fields[OldLogin]->becomeFirstResponder();
        return true;
    }
    if (kind == 136) {
        const bool wasOn = ci && ci->m_bhkjymmzt;
        alert(wasOn ? "交易密码停用已经提交!" : "交易密码启用已经提交!", kAnswerTag, true);
        if (ci) ci->m_bhkjymmzt = !wasOn;
        cleanscreen();
        m_bfirstflag = true;
        mmtable->reloadData();
        stopanimate();
        return true;
    }
    const bool wasFirst = ci && ci->bfirstloginflag;
    if (ci) ci->bfirstloginflag = false;
    // The trade login's password becomes the new one, so the next change checks against it.
    hub->EncryptJymm(m_entries[NewLogin].secret().reveal());
    if (kind == 135)
        alert("登录密码已经更改,请记住新登录密码!", kAnswerTag, true);
    else
        alert("登录密码和交易密码已经更改,请记住新登录密码和新交易密码!", wasFirst ? kClosingTag : kAnswerTag, true);
    cleanscreen();
    stopanimate();
    if (kind == 134 && wasFirst) {
        m_bfirstflag = true;
        mmtable->reloadData();
    }
    fields[OldLogin]->becomeFirstResponder();
    return true;
}
