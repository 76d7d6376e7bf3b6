#pragma once
// The trade password change form of the full-width trade screen: the current password, the new one
// and the new one again (digits only, at most 8 for a Hong Kong account and 6 for any other, and
// one the trade login's password field can take), one request (kind 13), and after a change the
// trade login's stored password is the new one and the person may log in again through the main
// screen. A letter typed into the new password is kept for the check, which refuses it in words;
// a change whose answer was lost keeps the old password and says the new one may be in force.
//
// The three entries live in the frame's SecretStrings (the fields show masks), are revealed only
// into wiped copies while the request is built, are emptied after every answer with a message and
// on cleanscreen, and are never logged.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Trade/Login/LoginRules.h"
#include "Classes/Trade/Secondary/RowForm.h"

class EGetData;
class SystemMenuDelegate;

class RIvoduPasswordView : public RowForm {
public:
    static constexpr int32_t kKind = 13;
    static constexpr int kChangedTag = 113, kRefusedTag = 112;
    static constexpr int16_t kHongKongLimit = 8, kLimit = 6;
    // What the current-password field may hold: the trade login's store.
    static constexpr int16_t kCurrentLimit = 100;
    static constexpr int32_t kCloseCode = 7002;

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:
    static std::shared_ptr<RIvoduPasswordView> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                                    bool titleflag, std::weak_ptr<EGetData> hub);
    RIvoduPasswordView(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "RIvoduPasswordView"; }

    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;

    // The first check the three entries fail, in the form's order; empty when all pass. The new
    // password is the one the trade login reads next: `login` is that login's rule.
    static std::string refusal(std::string_view current, std::string_view fresh, std::string_view again,
                               const login_rules::PasswordRule& login = {});
    // The line over the fields: what the form takes under the login's rule (`limit` the form's own).
    static std::string hint(int16_t limit, const login_rules::PasswordRule& login);

    std::shared_ptr<ui::Label> showTipsLabel;
    std::shared_ptr<KBCustomTextField> oldPasswordText, newPasswordText, newPasswordConfirmText;
    // The main screen: "重新登录" logs the trade out (2) and opens the trade login (0).
    std::weak_ptr<SystemMenuDelegate> m_sysdelegate;
    bool m_btitleflag = false;

protected:
    std::vector<Row> formRows() override;
    void submit() override;
    int32_t returnCode() const override { return kCloseCode; }
    void alertAnswered(int tag, int index) override;
    bool isConfirmTag(int) const override { return false; }
    bool isResultTag(int) const override { return false; }

private:
    void build(bool titleflag);
    void send();
};
