#include "tests/peers/trade/TradeHkCashDesk.h"

#include <cstdio>

#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradeHkDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {
namespace {

TradeAnswer table(const std::vector<std::pair<std::string, std::string>>& columns,
                  const std::vector<std::vector<std::string>>& rows) {
    return TradeAnswer{.text = TradeTable("", columns, rows)};
}

TradeAnswer refuse(const char* number, const char* text) { return TradeAnswer{.text = TradeRefusal(number, text)}; }

constexpr const char* kHongKongDollar = "2";

}  // namespace

std::optional<TradeAnswer> TradeHkCashDesk::Answer(const TradeRequest& request, Ledger& ledger,
                                                   const std::string& fundAccount, const std::string& fundsPassword) {
    if (fundAccount != TradeHkDesk::kHongKongAccount) return std::nullopt;
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    const std::string func = field("FuncID");
    Link& link = links_[fundAccount];
    if (func == "302") {
        // Money in asks the bank password, money out the funds password, the balance both.
        return table({{"N1101", "银行代码"}, {"N1102", "银行名称"}, {"N1103", "银行账号"}, {"N1120", "转入密码"},
                      {"N1121", "转出密码"}, {"N1123", "余额密码"}, {"N147", "账户状态"}, {"N122", "账户名称"},
                      {"N1130", "客户账号"}, {"N452", "证件类别"}, {"N454", "证件号码"}, {"N121", "资金账号"}},
                     {{kBankCode, kBankName, kBankAccount, "2", "1", "3", std::to_string(link.state), "沙盒港股客户",
                       fundAccount, "0", "H1234567", fundAccount}});
    }
    if (func == "104" && field("F113") == "3")
        return table({{"N300", "户口结余"}, {"N471", "可转金额"}},
                     {{Money(ledger.cashThousandths), Money(ledger.availableThousandths())}});
    if (func == "2122" && !field("F417").empty()) {
        if (field("F417") != kBankAccount || field("F426") != kBankCode) return refuse("-81", "银行账户不存在");
        if (link.state == 3) return refuse("-82", kAlreadyActive);
        link.state = 3;
        return table({{"N149", "信息"}}, {{"证券端激活成功"}});
    }
    if (func == "900") return Transfer(request, ledger, link, fundsPassword);
    return std::nullopt;
}

TradeAnswer TradeHkCashDesk::Transfer(const TradeRequest& request, Ledger& ledger, Link& link,
                                      const std::string& fundsPassword) {
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    if (field("F1103") != kBankAccount) return refuse("-81", "银行账户不存在");
    if (link.state != 3) return refuse("-83", kNotActive);
    if (field("F132") != kHongKongDollar) return refuse("-84", kHongKongDollarsOnly);
    const bool in = field("F1108") == "0";
    if (in ? field("F1104") != kBankPassword : field("F135") != fundsPassword) return refuse("-61", kWrongPassword);
    const auto amount = ParseThousandths(field("F1107"));
    if (!amount || *amount <= 0) return refuse("-62", kBadAmount);
    if (*amount > (in ? link.bankThousandths : ledger.availableThousandths())) return refuse("-63", kTooMuch);
    (in ? link.bankThousandths : ledger.cashThousandths) -= *amount;
    (in ? ledger.cashThousandths : link.bankThousandths) += *amount;
    char serial[16];
    std::snprintf(serial, sizeof serial, "HK%06d", ++serial_);
    return table({{"N1106", "流水号"}, {"N149", "信息"}}, {{serial, "转账已受理"}});
}

}  // namespace peers
