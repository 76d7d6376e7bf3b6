/*
 * Answers sandbox trade requests from state kept per fund account, with helpers that turn money
 * between integer thousandths and text. Answer finds or creates the account, brings its ledger to
 * the current day, then offers the request to the specialised desks in a fixed order, where the
 * first answer wins; what they leave falls to the bank, position, funds and password branches at
 * the end. One mutex guards accounts and desks: the public methods that use them lock it, the
 * private helpers do not.
 */
#include "tests/peers/trade/TradeAccountDesk.h"

#include <algorithm>
#include <cstdio>

#include "tests/peers/trade/WatchListCloud.h"

namespace peers {

std::string Money(int64_t thousandths) {
    // Rounds half away from zero: 1005 prints "1.01" and -1005 prints "-1.01". The sign comes from
    // the rounded cents, so -4 prints "0.00" without a minus.
    const int64_t cents = (thousandths + (thousandths >= 0 ? 5 : -5)) / 10;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>(std::llabs(cents) / 100),
                  static_cast<long long>(std::llabs(cents) % 100));
    return buf;
}

// Takes no sign, so a parsed amount is never negative. "12.5" gives whole 12 and frac 5, padded to
// 500, hence 12500; "5." gives 5000, while "" and "." give nothing.
std::optional<int64_t> ParseThousandths(const std::string& text) {
    int64_t whole = 0, frac = 0;
    int digits = 0, decimals = -1;
    for (char c : text) {
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        // Fifteen digits, counted on both sides of the point, keep whole * 1000 within int64_t. A
        // second point is also refused here.
        if (c < '0' || c > '9' || ++digits > 15) return std::nullopt;
        if (decimals < 0) {
            whole = whole * 10 + (c - '0');
        } else if (decimals < 3) {
            frac = frac * 10 + (c - '0');
            ++decimals;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    while (decimals > 0 && decimals < 3) frac *= 10, ++decimals;
    return whole * 1000 + frac;
}

namespace {

using desk::table;

}  // namespace

// Each \x01 ends its literal, because a hex digit written straight after it would join the escape.
std::string TradeRefusal(const std::string& number, const std::string& text) { return "-1\x01" + number + "\x01" + text; }

// Returns a copy, readable without the lock. An account that has made no request yet comes back as
// a default Account and is not stored.
TradeAccountDesk::Account TradeAccountDesk::Snapshot(const std::string& fundAccount) const {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(fundAccount.empty() ? last_ : fundAccount);
    return it == accounts_.end() ? Account() : it->second;
}

int64_t TradeAccountDesk::AssetsThousandths(const std::string& fundAccount) const {
    std::lock_guard lock(mutex_);
    const auto it = accounts_.find(fundAccount);
    return AssetsOf(it == accounts_.end() ? Account() : it->second, fundAccount);
}

// Takes no lock, because Answer calls it with the non-recursive mutex_ already held.
int64_t TradeAccountDesk::AssetsOf(const Account& account, const std::string& fundAccount) const {
    return account.ledger.cashThousandths + MarketValue(account.ledger) + funds_.ValueThousandths(fundAccount);
}

void TradeAccountDesk::SetClock(std::optional<int> minuteOfDay) {
    std::lock_guard lock(mutex_);
    book_.SetClock(minuteOfDay);
    pages_.SetClock(minuteOfDay);
}

void TradeAccountDesk::SetDay(std::optional<std::string> ymd) {
    std::lock_guard lock(mutex_);
    // Touches no ledger: each one moves to the new day at its account's next request, and a
    // Snapshot before that shows the old state.
    day_ = std::move(ymd);
}

TradeMarginDesk::Credit TradeAccountDesk::Credit(const std::string& fundAccount) const {
    std::lock_guard lock(mutex_);
    return margin_.Snapshot(fundAccount);
}

Ledger TradeAccountDesk::LinkedLedger(const std::string& fundAccount) const {
    std::lock_guard lock(mutex_);
    return margin_.Ordinary(fundAccount);
}

std::string TradeAccountDesk::FundOf(const TradeRequest& request) const {
    const std::string fund = RequestField(request.text, "F121");
    // The text "(null)" counts as a missing F121. The login then decides: 880000001 leads to
    // 88000001, and an unknown login serves as its own key.
    if (!fund.empty() && fund != "(null)") return fund;
    const std::string login = RequestField(request.text, "F120");
    return logins_->FundAccount(login).value_or(login);
}

TradeAnswer FundsAnswer(const std::string& currency, const Ledger& ledger) {
    return FundsAnswer(currency, ledger.cashThousandths, ledger.availableThousandths(),
                       ledger.cashThousandths + MarketValue(ledger));
}

TradeAnswer FundsAnswer(const std::string& currency, int64_t cash, int64_t available, int64_t assets) {
    return desk::table({{"N132", "币种"}, {"N300", "资金余额"}, {"N301", "可用资金"}, {"N302", "可取资金"}, {"N310", "总资产"}},
                       {{currency, Money(cash), Money(available), Money(available), Money(assets)}});
}

std::optional<TradeAnswer> TradeAccountDesk::Answer(const TradeRequest& request) {
    const std::string func = RequestField(request.text, "FuncID");
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    std::lock_guard lock(mutex_);
    // Set even when nothing answers the request, so Snapshot without an argument follows the last
    // request seen.
    last_ = FundOf(request);
    auto [at, added] = accounts_.try_emplace(last_);
    Account& a = at->second;
    // Requests naming neither account nor login share the entry under the empty key, which keeps
    // the default "10086".
    if (added && !last_.empty()) a.fundAccount = last_;
    // A futures account holds contracts (the futures desk keeps them), not the shares an ordinary
    // account starts with.
    if (added && logins_->Futures(a.fundAccount)) a.ledger.holdings.clear();
    TurnDay(a.ledger, day_ ? *day_ : LocalDay());
    if (logins_->Futures(a.fundAccount))
        if (auto answer = futures_.Answer(request, a.fundAccount)) return answer;
    // A request the futures desk leaves unanswered also comes down this chain. Moving a desk
    // changes who answers a request that two of them accept.
    if (auto answer = pages_.Answer(request, a.ledger)) return answer;
    if (logins_->Margin(a.fundAccount))
        if (auto answer = margin_.Answer(request, a.ledger, a.fundAccount)) return answer;
    if (auto answer = hk_.Answer(request, a.ledger, a.fundAccount)) return answer;
    if (auto answer = hkCash_.Answer(request, a.ledger, a.fundAccount, a.fundsPassword)) return answer;
    if (auto answer = book_.Answer(request, a.ledger)) return answer;
    if (auto answer = queries_.Answer(request, a.ledger, a.fundAccount)) return answer;
    if (auto answer = funds_.Answer(request, a.ledger, a.fundAccount)) return answer;
    if (auto answer = secondary_.Answer(request, a.ledger, a.fundAccount)) return answer;
    if (auto answer = tokens_.Answer(request, a.fundAccount)) return answer;
    const int64_t available = a.ledger.availableThousandths();
    // 922 is the bank list of a session without the bank-function flag; both list the same banks.
    if (func == "908" || func == "922") {
        // The password columns 2, 1 and 3 go with the checks below: bank password for money in,
        // funds password for money out, both for the balance.
        return table({{"N121", "资金账号"}, {"N1101", "银行代码"}, {"N1102", "银行名称"}, {"N1103", "银行账号"},
                      {"N132", "币种"}, {"N1120", "转入密码"}, {"N1121", "转出密码"}, {"N1123", "余额密码"},
                      {"N246", "主辅"}},
                     {{a.fundAccount, a.bankCode, a.bankName, a.bankAccount, "0", "2", "1", "3", "1"}});
    }
    if (func == "1114" || func == "502") {
        // Each holding with the shareholder code of its market (as the login desk lists them).
        // A Hong Kong account's rows name their currency in 125 too: a Hong Kong client adds the
        // rows' market values up by that field.
        const bool hongKong = std::any_of(a.ledger.holdings.begin(), a.ledger.holdings.end(),
                                          [](const Holding& h) { return h.setcode == 31; });
        std::vector<std::vector<std::string>> rows;
        for (const Holding& h : a.ledger.holdings) {
            const int64_t last = LatestPrice(h);
            const std::string holder = (h.setcode == 1 ? "A0" : "00") + a.fundAccount;
            const std::string currency = h.setcode == 31 ? "2" : "0";
            // Prices are thousandths per share: 200 shares at 10500 with a cost of 10000 give a
            // value of "2100.00" and a profit of "100.00".
            rows.push_back({h.code, h.name, std::to_string(h.quantity), std::to_string(h.sellable), holder, a.fundAccount,
                            Money(last * h.quantity), Money((last - h.costThousandths) * h.quantity), currency});
            // Keeps the row as wide as the column list, which gains N125 under the same condition.
            if (hongKong) rows.back().push_back(currency);
        }
        std::vector<std::pair<std::string, std::string>> columns{
            {"N140", "证券代码"}, {"N141", "证券名称"}, {"N200", "股份余额"}, {"N201", "可卖数量"}, {"N123", "股东代码"},
            {"N121", "资金账号"}, {"N205", "参考市值"}, {"N204", "浮动盈亏"}, {"N132", "币种"}};
        if (hongKong) columns.push_back({"N125", "货币代码"});
        return table(columns, rows);
    }
    // A fund bought moves cash into fund shares: the assets count both, so they stay whole.
    if (func == "504")
        return FundsAnswer("0", a.ledger.cashThousandths, a.ledger.availableThousandths(), AssetsOf(a, a.fundAccount));
    if (func == "900") {
        // The bank row's rules: money in asks the bank password, money out the funds password.
        const bool in = field("F1108") == "0";
        if (in ? field("F1104") != a.bankPassword : field("F135") != a.fundsPassword)
            return TradeAnswer{.text = TradeRefusal("-61", "密码错误")};
        const auto amount = ParseThousandths(field("F1107"));
        if (!amount || *amount <= 0) return TradeAnswer{.text = TradeRefusal("-62", "转账金额不正确")};
        // The references let one subtraction and one addition serve both directions; each refusal
        // returns before a balance changes.
        int64_t& from = in ? a.bankThousandths : a.ledger.cashThousandths;
        int64_t& to = in ? a.ledger.cashThousandths : a.bankThousandths;
        // Money out is limited by the available cash, not by the cash balance it is taken from.
        if (*amount > (in ? from : available)) return TradeAnswer{.text = TradeRefusal("-63", "可转金额不足")};
        from -= *amount;
        to += *amount;
        char serial[16];
        // The counter is shared by the accounts and moves only for accepted transfers: YZ000001,
        // then YZ000002.
        std::snprintf(serial, sizeof serial, "YZ%06d", ++serial_);
        return table({{"N1106", "流水号"}, {"N149", "信息"}}, {{serial, "转账已受理"}});
    }
    if (func == "904") {
        if (field("F1104") != a.bankPassword || field("F135") != a.fundsPassword)
            return TradeAnswer{.text = TradeRefusal("-61", "密码错误")};
        return table({{"N1109", "银行余额"}}, {{Money(a.bankThousandths)}});
    }
    if (func == "104" && field("F113") == "1")
        return table({{"N121", "银行代码"}, {"N302", "可转金额"}}, {{a.bankCode, Money(available)}});
    if (func == "106") {
        const std::string login = field("F120").empty() ? a.login : field("F120");
        // An unknown login has no password, and an empty optional differs from any string, so it
        // is refused even when F134 is empty.
        if (logins_->Password(login) != field("F134")) return TradeAnswer{.text = TradeRefusal("-71", "原登录密码错误")};
        // Here F135 is the old trade password, not the funds password as in 900. It is checked
        // only when F137 brings a new one, and before anything is stored, so a refusal changes
        // neither password.
        const std::string oldTrade = field("F135"), newTrade = field("F137");
        if (!newTrade.empty() && oldTrade != a.tradePassword)
            return TradeAnswer{.text = TradeRefusal("-72", "原交易密码错误")};
        // Stored by fund account, so other logins of the same account need the new password too.
        logins_->SetPassword(login, field("F136"));
        if (!newTrade.empty()) a.tradePassword = newTrade;
        return table({{"N149", "信息"}}, {{"密码已修改"}});
    }
    if (func == "2122") {
        // Any value other than "2", an empty one included, switches it off.
        a.tradePasswordOn = field("F1227") == "2";
        return table({{"N149", "信息"}}, {{"已提交"}});
    }
    // The account has still been created if new, and its day brought up to date.
    return std::nullopt;
}

}  // namespace peers
