/*
 * Answers the named login calls with IX text, choosing the case by the call's name or its ending.
 * Each case reads the request's first row through LoginRequest, looks the account up in the shared
 * accounts and builds either a one-row answer or a refusal. An empty optional means the call is
 * not handled here, so the caller can try its next source.
 */
#include "tests/peers/sandbox/CoreTradeLogins.h"

#include <vector>

#include "clib/CodePage.h"
#include "formats/IXStdImplV2.h"

namespace qor::peers {
namespace {

// A field of the request's first row, by number or by key; "" when absent.
class LoginRequest {
public:
    // Trailing NULs are cut so that length counts the text alone, then one terminator is put back
    // outside it: "abc" plus two NULs gives length 3 in a buffer of 4.
    explicit LoginRequest(const std::string& body) : text_(body.begin(), body.end()) {
        while (!text_.empty() && text_.back() == '\0') text_.pop_back();
        const DWORD length = DWORD(text_.size());
        text_.push_back('\0');
        ok_ = set_.CreateStructToNodeRead("", text_.data(), length) && set_.SeekToRow(1);
    }
    std::string Field(WORD id) {
        // A body that did not parse reads as "" for every field, so callers need no check of their
        // own.
        std::vector<char> value(4096, '\0');
        return ok_ && set_.GetItemValueFromID(id, value.data(), DWORD(value.size())) ? value.data() : "";
    }
    std::string Key(const char* key) {
        std::vector<char> value(4096, '\0');
        return ok_ && set_.GetItemValueFromKey(key, value.data(), DWORD(value.size())) ? value.data() : "";
    }

private:
    std::vector<char> text_;
    CIXCommon set_;
    bool ok_ = false;
};

// IX answer text of one row, written from the format: header, summary, field tags, the row.
std::string Answer(const std::string& structName, const std::string& fields, const std::string& row) {
    return "IX,SPEC=2594,STRUCT=" + structName + "\r\n0||1|||\r\n" + fields + "\r\n" + row + "\r\n";
}

std::string Refusal(const std::string& structName) {
    std::string text;
    // The text goes from UTF-8 (65001) to GBK (936); the ASCII fallback reads the same in both.
    if (!clibConvertCodePage(65001, 936, ::peers::SandboxAccounts::kRefusalText, text)) text = "refused";
    return "IX,SPEC=2594,STRUCT=" + structName + "\r\n" + ::peers::SandboxAccounts::kRefusalNumber + "|" + text +
           "|0|||\r\n1,RESULT|\r\n";
}

bool EndsWith(const std::string& text, const char* end) {
    const std::string e = end;
    // Strictly longer, so "x:100" matches but a bare ":100" does not.
    return text.size() > e.size() && text.compare(text.size() - e.size(), e.size(), e) == 0;
}

}  // namespace

std::optional<std::string> CoreTradeLogins::Answer(const std::string& name, const std::string& body) const {
    // The quote session's guest check: a guest holds no account and no rights.
    if (name == "ACL.checkuser") {
        if (LoginRequest(body).Key("InputZH") != "guest") return std::nullopt;
        return "IX,SPEC=2594,STRUCT=ACL:checkuser\r\n0||1|||\r\n1,QORID|6,ZH|7,RightEx|\r\nguest|guest||\r\n";
    }
    if (EndsWith(name, ":login")) {
        LoginRequest request(body);
        const std::string user = request.Key("user_id");
        if (!accounts_->FundAccount(user)) return Refusal("0");
        // Qualified because the member Answer hides the free function of that name here.
        return qor::peers::Answer("0", "1,user_id|", user + "|");
    }
    if (EndsWith(name, ":100")) {
        LoginRequest request(body);
        const std::string account = request.Field(120);
        const std::optional<std::string> password = accounts_->Password(account);
        // An unknown account and a wrong password get the same refusal.
        if (!password || *password != request.Field(134)) return Refusal("100");
        return qor::peers::Answer("100", "120,ZJZH|1248,RELOGINTOKEN|", account + "|RT" + account + "|");
    }
    if (EndsWith(name, ":112")) {
        LoginRequest request(body);
        const std::string account = request.Field(120);
        if (!accounts_->Password(account)) return Refusal("112");
        return qor::peers::Answer("112", "120,ZJZH|", account + "|");
    }
    return std::nullopt;
}

}  // namespace qor::peers
