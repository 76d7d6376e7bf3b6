/*
 * Covers the trade screen with a password panel that the user can unlock, dismiss or quit from.
 * The text-field delegate methods pass edits to m_entry, and unlock compares that entry with the
 * session's password. A match clears the lock flags and calls unlockscreen on lockDelegate, while
 * a miss counts towards kTries. Running out of tries and confirming the quit question both go
 * through leave, which calls systemFunc before unlockscreen. Only a matching password clears the
 * lock flags here.
 */
#include "Classes/Trade/Main/LockScreen.h"

#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/uikit/Font.h"

// Building is a separate step because build calls shared_from_this, which needs an owning
// shared_ptr and so cannot run in the constructor.
std::shared_ptr<LockScreen> LockScreen::initWithFram(const cg::Rect& frame) {
    auto v = ui::make<LockScreen>(frame);
    v->build();
    return v;
}

void LockScreen::build() {
    auto self = std::static_pointer_cast<LockScreen>(shared_from_this());
    setBackgroundColor(ui::Color::black());
    auto backdrop = ui::make<ui::ImageView>(cg::Rect(0, 0, frame().width(), frame().height()));
    backdrop->setImage(QorNSExtendedData::QorimageNamed("xdbg.png"));
    backdrop->setTag(kBackgroundTag);
    addSubview(backdrop);

    panel = ui::make<ui::View>(cg::Rect(0, 0, kPanelWidth, kPanelHeight));
    panel->setBackgroundColor(ui::Color::white());
    addSubview(panel);
    prompt = ui::make<ui::Label>(cg::Rect(10, 0, kPanelWidth - 20, kRowHeight));
    prompt->setTextColor(ui::Color::red());
    prompt->setFont(ui::Font::systemFont(15));
    prompt->setTextAlignment(ui::TextAlignment::Center);
    prompt->setBackgroundColor(ui::Color::clear());
    panel->addSubview(prompt);

    passwordText = ui::make<KBCustomTextField>(cg::Rect(20, kRowHeight + 8, kPanelWidth - 40, 34));
    passwordText->borderStyle = ui::TextField::BorderStyle::RoundedRect;
    passwordText->keyboardType = 4;
    passwordText->returnKeyType = 9;
    passwordText->textAlignment = ui::TextAlignment::Center;
    passwordText->secureTextEntry = true;
    passwordText->nlimitlen = -1;
    passwordText->autocorrectionType = 1;
    passwordText->clearButtonMode = ui::TextField::ViewMode::WhileEditing;
    // Both delegates are weak: the view owns the field through its panel, and a strong pointer
    // back would keep the two alive for ever.
    passwordText->delegate = std::weak_ptr<ui::TextFieldDelegate>(self);
    passwordText->kbDelegate = std::weak_ptr<KBCustomTextFieldDelegate>(self);
    panel->addSubview(passwordText);

    auto button = [&](const char* title, double x, int tag, void (LockScreen::*action)()) {
        auto b = popup::pictureButton(title, cg::Rect(x, 2 * kRowHeight + 6, 80, 38), tag);
        b->addTarget(ns::Action::method(self, title, action), ui::TouchUpInside);
        panel->addSubview(b);
        return b;
    };
    // Each button is 80 wide, so starts at 20, 120 and 220 leave gaps of 20 between them.
    unlockButton = button("确 定", 20, kUnlockTag, &LockScreen::unlock);
    cancelButton = button("取 消", 120, kCancelTag, &LockScreen::onCancel);
    quitButton = button("退 出", 220, kQuitTag, &LockScreen::quitjy);
    // Moves the panel from the origin to its place and requests the layout pass that fills in the
    // prompt.
    setFrame(frame());
}

void LockScreen::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // Before build has made the panel there is nothing to place; build calls this again at its
    // end.
    if (!panel) return;
    if (auto backdrop = viewWithTag(kBackgroundTag)) backdrop->setFrame(cg::Rect(0, 0, frame.width(), frame.height()));
    // Centred across, but 35 above the middle: in a frame 100 taller than the panel, its top is at
    // 50 - 35 = 15.
    panel->setFrame(cg::Rect((frame.width() - kPanelWidth) / 2, (frame.height() - kPanelHeight) / 2 - 35, kPanelWidth,
                             kPanelHeight));
    setNeedsLayout();
}

// The prompt is chosen here rather than in build because it depends on the account, and
// initWithFram is given no hub. A change of account shows at the next layout.
void LockScreen::layoutSubviews() {
    if (!prompt) return;
    auto hub = eGetData.lock();
    const bool hk = hub && hub->clientinfos && hub->clientinfos->m_bggflag;
    prompt->setText(hk ? "交易界面已锁定,请输入登录密码解锁" : "交易界面已锁定,请输入交易密码解锁");
}

void LockScreen::mark() const {
    if (auto hub = eGetData.lock(); hub && hub->clientinfos) hub->clientinfos->jyhasoper();
}

void LockScreen::SetPassFocus() { passwordText->SetTextFocus(); }

void LockScreen::clearEntry() { m_entry.clear(*passwordText); }

// Buttons are added in the order given, and clickedButtonAtIndex relies on that order to recognise
// 是 as index 0.
void LockScreen::alert(const std::string& message, int tag, std::vector<std::string> buttons) {
    auto self = std::static_pointer_cast<LockScreen>(shared_from_this());
    auto a = ui::make<ui::AlertView>(popup::kAlertTitle, message, std::weak_ptr<ui::AlertViewDelegate>(self), "",
                                     std::vector<std::string>{});
    for (auto& b : buttons) a->addButton(std::move(b));
    a->setTag(tag);
    a->show();
}

// Resets the count so that a later lock starts with all its tries. The entry is cleared whether or
// not a host has set systemFunc.
void LockScreen::leave(int32_t systemFunction) {
    m_nerrcount = 0;
    if (systemFunc) systemFunc(systemFunction);
    clearEntry();
    passwordText->resignFirstResponder();
    if (auto d = lockDelegate.lock()) d->unlockscreen();
}

void LockScreen::unlock() {
    auto hub = eGetData.lock();
    if (!hub) return;
    // The same password whatever the prompt says; compared without revealing either side's length
    // through the time taken beyond the lengths themselves.
    if (hub->GetJymmString().equals(m_entry.secret())) {
        m_nerrcount = 0;
        clearEntry();
        if (hub->clientinfos) hub->clientinfos->m_blocking = false;
        const int32_t index = hub->m_nlastzhindex;
        // The index is checked against the number of accounts before zhinfo is read, and only the
        // account at that index is released.
        if (hub->multizhlogin && index >= 0 && index < hub->multizhlogin->multizhnum())
            hub->multizhlogin->zhinfo[static_cast<size_t>(index)]->blockflag = false;
        passwordText->resignFirstResponder();
        mark();
        if (auto d = lockDelegate.lock()) d->unlockscreen();
        return;
    }
    // With a kTries of 5, misses one to four report 4, 3, 2 and 1 tries left, and the fifth falls
    // through to leave. The count is raised before the message is built, so the number shown
    // excludes the try just used.
    if (m_nerrcount < kTries - 1) {
        ++m_nerrcount;
        char text[128];
        std::snprintf(text, sizeof text, "密码输入错误,请重新输入(您还有%i次尝试机会)!", kTries - m_nerrcount);
        alert(text, 0, {"确认"});
        clearEntry();
        return;
    }
    // leave runs first, so the entry is gone and the host is told without waiting for the alert to
    // be confirmed.
    leave(6);
    alert("您输入密码的错误次数超过5次,请重新登录!", kTooManyTag, {"确认"});
}

// The count of misses is kept, so dismissing the panel and coming back does not give fresh tries.
void LockScreen::onCancel() {
    clearEntry();
    if (auto d = lockDelegate.lock()) d->listdismiss();
}

void LockScreen::quitjy() { alert("你确定要退出交易系统吗?", kQuitQuestionTag, {"是", "否"}); }

void LockScreen::clickedButtonAtIndex(ui::AlertView& a, int index) {
    // 否 and the buttons of the other alerts do nothing beyond closing their box.
    if (a.tag() == kQuitQuestionTag && index == 0) leave(2);
}

// The entry decides through its return value whether the field applies the edit itself, so field
// and entry must not be changed separately.
bool LockScreen::shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) {
    return m_entry.edit(field, range16, replacement, -1);
}

// Returns false because m_entry.clear is given the field and handles it; the field's own clearing
// is not wanted on top.
bool LockScreen::shouldClear(ui::TextField& field) {
    m_entry.clear(field);
    return false;
}

// The return key does the same as the unlock button, after giving up the keyboard.
bool LockScreen::shouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    unlock();
    return false;
}
