#include "Classes/Trade/Secondary/RIvoduPasswordView.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Trade/Form/PlainCopy.h"
#include "platform/uikit/Font.h"

std::string RIvoduPasswordView::hint(int16_t limit, const login_rules::PasswordRule& login) {
    // The form takes digits only: a login that takes letters only leaves no new password to set.
    if (login.characters == 2) return "交易登录的密码只能输入字母,无法更改";
    const int shown = login.maxLength > 0 ? std::min<int>(limit, login.maxLength) : limit;
    char text[96];
    std::snprintf(text, sizeof text, "您最多可以设置%i位新密码,只允许0－9", shown);
    return text;
}

RIvoduPasswordView::RIvoduPasswordView(const cg::Rect& frame, double leftBlank, double width)
    : RowForm(frame, leftBlank, width, Geometry{}) {}

std::shared_ptr<RIvoduPasswordView> RIvoduPasswordView::make(const cg::Rect& frame, double leftBlank, double width,
                                                             int32_t, bool titleflag, std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<RIvoduPasswordView>(frame, leftBlank, width);
    v->setEGetData(std::move(hub));
    v->build(titleflag);
    return v;
}

void RIvoduPasswordView::build(bool titleflag) {
    m_btitleflag = titleflag;
    showTipsLabel = ui::make<ui::Label>(cg::Rect(5, 1, 335, 40));
    showTipsLabel->setTextAlignment(ui::TextAlignment::Center);
    showTipsLabel->setTextColor(ui::Color(0, 0, 1, 1));
    showTipsLabel->setBackgroundColor(ui::Color::clear());
    showTipsLabel->setText(hint(kLimit, {}));
    const cg::Rect field(m_left, 3, m_width, 34);
    // The current password is checked by the server only: any characters, up to the store's size.
    oldPasswordText = makeSecretField(field, kCurrentLimit, false);
    // The new password takes any key within its limit: a letter is refused by the check with its
    // own words ("只允许输入0-9"), not dropped unseen from a masked field.
    newPasswordText = makeSecretField(field, kLimit, false);
    newPasswordConfirmText = makeSecretField(field, kLimit, false);
    for (const auto& f : {oldPasswordText, newPasswordText, newPasswordConfirmText})
        f->textAlignment = ui::TextAlignment::Center;
    buildRows(titleflag, "修改密码");

    answers(kKind)
        .failing([](const ParseRecv& a) { return "错误信息:" + a.psErrorNum + a.psErrorData; })
        .onSuccess([this](const ParseRecv&) {
            // The login keeps the new password, enciphered, for later requests and the lock screen.
            if (auto hub = eGetData.lock()) hub->EncryptJymm(secretOf(*newPasswordText).reveal());
            confirm("交易密码已经更改,请记住新交易密码!\n是否重新登录?", kChangedTag, "重新登录", "取消");
            cleanscreen();
        })
        .onFailure([this](const ParseRecv& a) {
            // A refusal without a message leaves the entries as typed.
            if (a.btipflag) cleanscreen();
        });
}

std::vector<RowForm::Row> RIvoduPasswordView::formRows() {
    return {{"", {showTipsLabel}, nullptr},
            {"当前交易密码 ", {oldPasswordText}, nullptr},
            {"新的交易密码 ", {newPasswordText}, nullptr},
            {"确认新的密码 ", {newPasswordConfirmText}, nullptr},
            {"", {}, nullptr, true}};
}

void RIvoduPasswordView::onviewWillAppear(bool animated) {
    RowForm::onviewWillAppear(animated);
    const int16_t limit = client().m_bggflag ? kHongKongLimit : kLimit;
    auto hub = eGetData.lock();
    showTipsLabel->setText(hint(limit, login_rules::passwordRule(hub ? hub->brokerConfig().get() : nullptr)));
    newPasswordText->nlimitlen = limit;
    newPasswordConfirmText->nlimitlen = limit;
    reload();
}

void RIvoduPasswordView::cleanscreen() {
    clearSecrets();
    RowForm::cleanscreen();
}

std::string RIvoduPasswordView::refusal(std::string_view current, std::string_view fresh, std::string_view again,
                                        const login_rules::PasswordRule& login) {
    if (current.empty()) return "请输入当前交易密码";
    if (fresh.empty()) return "请输入新交易密码";
    if (!std::all_of(fresh.begin(), fresh.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "新交易密码只允许输入0-9!";
    // After the change the login reads this password: one it cannot take would lock the account out.
    if (std::string why = login_rules::loginWouldRefuse(fresh, login, "新交易密码"); !why.empty()) return why;
    if (again.empty()) return "请确认新交易密码";
    if (fresh != again) return "两次输入的新交易密码不一致，请重新输入!";
    return {};
}

void RIvoduPasswordView::submit() {
    const sys::SecretString &current = secretOf(*oldPasswordText), &fresh = secretOf(*newPasswordText),
                            &again = secretOf(*newPasswordConfirmText);
    // The entries are compared only here, through their revealed views; no copy is made.
    auto hub = eGetData.lock();
    const login_rules::PasswordRule login = login_rules::passwordRule(hub ? hub->brokerConfig().get() : nullptr);
    const std::string refused = refusal(current.reveal(), fresh.reveal(), again.reveal(), login);
    if (!refused.empty()) return (void)alert(refused, 0);
    // Busy at once, so a second tap or return key sends nothing; the request leaves on the next turn.
    startanimate();
    afterAlert([](TradeForm& f) { static_cast<RIvoduPasswordView&>(f).send(); });
}

void RIvoduPasswordView::send() {
    const bool sent = request([this](EGetData& hub, int16_t window, uint64_t session) {
        PlainCopy current(secretOf(*oldPasswordText)), fresh(secretOf(*newPasswordText));
        hub.tradeSenders().sendTradePasswordData(kKind, window, session, current.text, fresh.text);
    });
    if (!sent) stopanimate();
}

void RIvoduPasswordView::alertAnswered(int tag, int index) {
    if (tag != kChangedTag || index != 0) return;
    auto main = m_sysdelegate.lock();
    if (!main) return;
    // Log out and log in again, over the trade tab.
    main->showSystemFunc(6);
}
