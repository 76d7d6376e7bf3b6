#pragma once
// The local checks of the password change form (EHkXgmmEx), in the order the form runs them. The
// passwords stay in SecretStrings; the old login password is compared with the trade login's in
// constant time.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Classes/Trade/Login/LoginRules.h"
#include "platform/sys/SecretString.h"

namespace xgmm {

// The six fields, in the form's order.
enum Field : int32_t { OldLogin, NewLogin, LoginAgain, OldTrade, NewTrade, TradeAgain, kFieldCount, NoField = -1 };

struct Input {
    std::array<const sys::SecretString*, kFieldCount> fields{};
    const sys::SecretString* currentLogin = nullptr;   // the password of the current trade login
    // What the trade login's password field lets a person type: a new login password outside it
    // could not be typed at the next login.
    login_rules::PasswordRule login;
};

struct Outcome {
    enum Kind { Refuse, ConfirmWeak, Send } kind = Send;
    std::string message;         // the alert's text (Refuse and ConfirmWeak)
    Field focus = NoField;       // the field that takes the focus after a refusal
    Field emptied = NoField;     // a field emptied with the refusal
    int32_t alertTag = 0;        // the weak-password confirmation's tag (11, 12 or 13)
};

// At least one of the text's bytes is a digit and one an ASCII letter.
bool hasDigitsAndLetters(std::string_view text);
// Characters of a UTF-8 text.
size_t characters(std::string_view text);

// DoXgloginmm after its first-login and busy gates: the login password alone.
Outcome checkLoginOnly(const Input& in);
// DoXgJymm after its busy gate: login and trade password together, up to the login password's
// weak test (tag 12); DoXgJymm2's trade password test (tag 13) is tradeWeak().
Outcome checkCombined(const Input& in);
Outcome tradeWeak(const Input& in);

// Texts the form shows besides the checks.
inline constexpr const char* kChangeFirst = "请修改该账户交易密码!";

}  // namespace xgmm
