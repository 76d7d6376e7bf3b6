/*
 * Runs the password checks one by one and returns the first that fails, with its message and the
 * field to focus. A default Outcome means every check passed and the change may be sent. The order
 * decides which message a person sees: empty fields come first, then the form of the new
 * passwords, then the comparisons, and the weak test last, because it asks for a confirmation and
 * does not refuse.
 */
#include "Classes/Trade/Main/PasswordChangeRules.h"

#include <optional>
#include <string>

#include "Classes/Net/Hub/EGetData.h"

namespace xgmm {
namespace {

// A null field reads as empty. The view points into the SecretString's own bytes, so it must not
// outlive that string.
std::string_view text(const Input& in, Field f) {
    const sys::SecretString* s = in.fields[static_cast<size_t>(f)];
    return s ? s->reveal() : std::string_view();
}
bool empty(const Input& in, Field f) { return text(in, f).empty(); }

Outcome refuse(const char* message, Field focus, Field emptied = NoField) {
    return {Outcome::Refuse, message, focus, emptied, 0};
}

bool badLength(std::string_view t) {
    // Counts characters, not bytes, and both ends are allowed: 8 and 16 pass, 7 and 17 fail.
    const size_t n = characters(t);
    return n < 8 || n > 16;
}

bool weak(std::string_view t) {
    // The hub's test reads a C text; the revealed bytes end in NUL.
    return EGetData::IsWeakPassword(t.data());
}

bool sameAsLogin(const Input& in) {
    const sys::SecretString* old = in.fields[OldLogin];
    // A missing password on either side counts as a mismatch, so the change is refused when no
    // current login password is known.
    return old && in.currentLogin && in.currentLogin->equals(*old);
}

bool same(const Input& in, Field a, Field b) {
    const sys::SecretString* x = in.fields[static_cast<size_t>(a)];
    const sys::SecretString* y = in.fields[static_cast<size_t>(b)];
    return x && y && x->equals(*y);
}

// The refusal of a new login password the login's field would not take, before anything is sent.
std::optional<Outcome> unusableAtLogin(const Input& in) {
    const std::string why = login_rules::loginWouldRefuse(text(in, NewLogin), in.login, "新登录密码");
    // An empty reason means the login field would take the password; otherwise the reason itself
    // becomes the alert's text.
    if (why.empty()) return std::nullopt;
    return Outcome{Outcome::Refuse, why, NewLogin, NoField, 0};
}

}  // namespace

bool hasDigitsAndLetters(std::string_view t) {
    bool digit = false, letter = false;
    // The first N bytes, N the number of characters: other characters count as neither.
    const size_t n = characters(t);
    for (size_t i = 0; i < n && i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') digit = true;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letter = true;
    }
    return digit && letter;
}

size_t characters(std::string_view t) {
    size_t n = 0;
    for (unsigned char c : t)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

Outcome checkLoginOnly(const Input& in) {
    if (empty(in, OldLogin)) return refuse("请输入旧登录密码", OldLogin);
    if (empty(in, NewLogin)) return refuse("请输入新登录密码", NewLogin);
    if (empty(in, LoginAgain)) return refuse("请确认新登录密码", LoginAgain);
    if (badLength(text(in, NewLogin))) return refuse("新登录密码最少8位,最多16位", NewLogin);
    if (!hasDigitsAndLetters(text(in, NewLogin))) return refuse("新登录密码必须同时包含数字和字母!", NewLogin);
    if (auto o = unusableAtLogin(in)) return *o;
    if (!sameAsLogin(in)) return refuse("旧登录密码不正确,请重新输入!", OldLogin, OldLogin);
    if (!same(in, NewLogin, LoginAgain)) return refuse("两次输入的新登录密码不一致,请重新输入!", LoginAgain);
    // Reached after every refusal has been passed, so a confirmed password needs no further check
    // here.
    if (weak(text(in, NewLogin))) return {Outcome::ConfirmWeak, "新登录密码过于简单或太有规律!\n\n确认要修改吗?", NoField, NoField, 11};
    return {};
}

Outcome checkCombined(const Input& in) {
    if (empty(in, OldLogin)) return refuse("请输入旧登录密码", OldLogin);
    if (empty(in, NewLogin)) return refuse("请输入新登录密码", NewLogin);
    if (empty(in, LoginAgain)) return refuse("请确认新登录密码", LoginAgain);
    if (empty(in, OldTrade)) return refuse("请输入旧交易密码", OldTrade);
    if (empty(in, NewTrade)) return refuse("请输入新交易密码", NewTrade);
    if (empty(in, TradeAgain)) return refuse("请确认新交易密码", TradeAgain);
    if (badLength(text(in, NewLogin))) return refuse("新登录密码最少8位,最多16位", NewLogin);
    if (!hasDigitsAndLetters(text(in, NewLogin))) return refuse("新登录密码必须同时包含数字和字母!", NewLogin);
    if (auto o = unusableAtLogin(in)) return *o;
    if (badLength(text(in, NewTrade))) return refuse("新交易密码最少8位,最多16位", NewTrade);
    if (!hasDigitsAndLetters(text(in, NewTrade))) return refuse("新交易密码必须同时包含数字和字母!", NewTrade);
    if (!sameAsLogin(in)) return refuse("旧登录密码不正确,请重新输入!", OldLogin, OldTrade);
    if (!same(in, NewLogin, LoginAgain)) return refuse("两次输入的新登录密码不一致,请重新输入!", LoginAgain);
    if (!same(in, NewTrade, TradeAgain)) return refuse("两次输入的新交易密码不一致,请重新输入!", TradeAgain);
    if (weak(text(in, NewLogin))) return {Outcome::ConfirmWeak, "新登录密码过于简单或太有规律!\n\n确认要修改吗?", NoField, NoField, 12};
    // One question at a time: if both new passwords are weak, tag 12 comes back first and the
    // trade password is still untested. It must then go through tradeWeak() once the first
    // question is confirmed.
    return tradeWeak(in);
}

Outcome tradeWeak(const Input& in) {
    if (weak(text(in, NewTrade))) return {Outcome::ConfirmWeak, "新交易密码过于简单或太有规律!\n\n确认要修改吗?", NoField, NoField, 13};
    return {};
}

}  // namespace xgmm
