#include "tests/peers/trade/SandboxAccounts.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/peers/trade/TradeFuturesDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {
namespace {

struct Account {
    std::string_view login;  // F120 of the login
    std::string_view fund;   // the fund account of the answer
    std::string_view name;
    bool hongKong, margin, futures;
};

constexpr std::array<Account, 5> kAccounts{{
    {"88000001", "88000001", "沙盒客户", false, false, false},
    {"880000001", "88000001", "沙盒客户", false, false, false},
    {"88090001", "88090001", "沙盒港股客户", true, false, false},
    {"88000003", "88000003", "沙盒信用客户", false, true, false},
    {"88000004", "88000004", "沙盒期货客户", false, false, true},
}};

const Account* find(const std::string& login) {
    for (const Account& a : kAccounts)
        if (a.login == login) return &a;
    return nullptr;
}

TradeAnswer refusal() {
    return {.text = std::string("-1\x01") + SandboxAccounts::kRefusalNumber + "\x01" + SandboxAccounts::kRefusalText};
}

}  // namespace

std::optional<TradeAnswer> SandboxAccounts::Answer(const TradeRequest& request) {
    const std::string func = RequestField(request.text, "FuncID");
    if (func == "100") {
        const Account* a = find(RequestField(request.text, "F120"));
        if (!a || Password(std::string(a->login)) != RequestField(request.text, "F134")) return refusal();
        TradeAnswer answer;
        std::vector<std::pair<std::string, std::string>> columns{{"N120", "资金账号"}, {"N122", "客户姓名"},
                                                                 {"N580", "港股"},    {"N281", "信用"},
                                                                 {"N500", "期货"},    {"N411", "开放式基金"}};
        std::vector<std::vector<std::string>> rows{{std::string(a->fund), std::string(a->name), a->hongKong ? "1" : "0",
                                                    a->margin ? "1" : "0", a->futures ? "1" : "0",
                                                    a->hongKong || a->futures ? "0" : "1"}};
        // The Hong Kong account trades on margin (孖展): its fund account is listed again as such,
        // and once more as the ordinary account that its holdings and funds belong to.
        if (a->hongKong) {
            columns.push_back({"N1224", "账户角色"});
            rows[0].push_back("1");
            rows.push_back({std::string(a->fund), std::string(a->name), "1", "1", "0", "0", "0"});
            rows.push_back({std::string(a->fund), std::string(a->name), "1", "0", "0", "0", "0"});
        }
        answer.text = TradeTable("登录成功", columns, rows);
        answer.session = nextSession_++;
        return answer;
    }
    if (func == "1122") {
        const std::string fund = RequestField(request.text, "F121");
        const std::string account = fund.empty() ? RequestField(request.text, "F120") : fund;
        const Account* a = find(account);
        // The shareholder codes of a credit account's linked ordinary account are the margin desk's.
        if (a && a->margin && !RequestField(request.text, "F298").empty()) return std::nullopt;
        if (!a) return TradeAnswer{.text = TradeTable("", {}, {})};
        const std::string digits(a->fund);
        // A futures account trades under one trading code per exchange.
        if (a->futures) return TradeFuturesDesk::TradingCodes(digits, std::string(a->name));
        // A credit account trades under its credit shareholder codes (F281 1); the ordinary codes
        // are those of its linked ordinary account, which the margin desk answers (F298).
        if (a->margin)
            return TradeAnswer{.text = TradeTable("", {{"N123", "股东代码"}, {"N124", "股东姓名"}, {"N125", "类别"}, {"N121", "资金账号"}, {"N281", "信用"}},
                                                  {{"E0" + digits, std::string(a->name), "1", digits, "1"},
                                                   {"06" + digits, std::string(a->name), "0", digits, "1"}})};
        return TradeAnswer{.text = TradeTable("", {{"N123", "股东代码"}, {"N124", "股东姓名"}, {"N125", "类别"}, {"N121", "资金账号"}},
                                              // Shanghai A (1), Shenzhen A (0) and Shenzhen B (2), as
                                              // the security classes of the shipped scinfo2.ini ask.
                                              {{"A0" + digits, std::string(a->name), "1", digits},
                                               {"00" + digits, std::string(a->name), "0", digits},
                                               {"20" + digits, std::string(a->name), "2", digits}})};
    }
    return std::nullopt;
}

std::optional<std::string> SandboxAccounts::Password(const std::string& login) const {
    const Account* a = find(login);
    if (!a) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = changed_.find(std::string(a->fund));
    return it == changed_.end() ? std::string(kPassword) : it->second;
}

std::optional<std::string> SandboxAccounts::FundAccount(const std::string& login) const {
    const Account* a = find(login);
    if (!a) return std::nullopt;
    return std::string(a->fund);
}

bool SandboxAccounts::Futures(const std::string& fundAccount) const {
    for (const Account& a : kAccounts)
        if (a.fund == fundAccount) return a.futures;
    return false;
}

bool SandboxAccounts::Margin(const std::string& fundAccount) const {
    for (const Account& a : kAccounts)
        if (a.fund == fundAccount) return a.margin;
    return false;
}

bool SandboxAccounts::SetPassword(const std::string& login, const std::string& password) {
    const Account* a = find(login);
    if (!a) return false;
    std::lock_guard lock(mutex_);
    changed_[std::string(a->fund)] = password;
    return true;
}

}  // namespace peers
