/*
 * Answers the money requests of one Hong Kong account by function code and returns nothing for the
 * rest, so the caller can offer them elsewhere. Bank links and new-issue applications are kept
 * here per fund account, while cash and holds live in the ledger passed in. Amounts stay integer
 * thousandths until Money formats them. A transfer needs the link activated first, and a change or
 * cancel needs an earlier application. The handlers finish their checks before touching any
 * balance, so a refused request leaves the money as it was.
 */
#include "tests/peers/trade/TradeHkCashDesk.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradeHkDesk.h"
#include "tests/peers/trade/TradeQueryDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {
namespace {

using desk::refuse;
using desk::table;

// The currency code as requests and answers carry it: reported in N132 of the bank list and
// required in F132 of a transfer.
constexpr const char* kHongKongDollar = "2";

// The new issue: HK$20.20 a share, by these quantities; HK$100.000 fee; financing tiers and rates.
constexpr int64_t kIpoPrice = 20'200;
// Keep these ascending: the 1158 answer reports the last one as the largest quantity that may be
// applied for.
constexpr std::array<int64_t, 4> kIpoQuantities{500, 1000, 2000, 5000};
constexpr int64_t kIpoFee = 100'000;
// Amount and rate pairs, matched by position with the quantity rows of the 1158 answer and shown
// only there; Apply does not read them.
constexpr std::array<std::pair<const char*, const char*>, 2> kIpoTiers{{{"100000", "3.5"}, {"500000", "4.2"}}};

// The payment deadline: three days from today, "YYYYMMDD".
std::string deadline() {
    const std::time_t then = std::time(nullptr) + 3 * 86400;
    std::tm local{};
    localtime_r(&then, &local);
    char ymd[16];
    std::strftime(ymd, sizeof ymd, "%Y%m%d", &local);
    return ymd;
}

}  // namespace

// Dispatches on the function code. The link and the application are taken by reference from their
// maps, so whatever the handlers change is stored without a write back.
std::optional<TradeAnswer> TradeHkCashDesk::Answer(const TradeRequest& request, Ledger& ledger,
                                                   const std::string& fundAccount, const std::string& fundsPassword) {
    // Tested before the maps are indexed, since indexing would create a link for an account that
    // has none.
    if (fundAccount != TradeHkDesk::kHongKongAccount) return std::nullopt;
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    const std::string func = FunctionOf(request);
    // The first request creates the link with its defaults: state 2 and HK$200,000.000 at the
    // bank.
    Link& link = links_[fundAccount];
    if (func == "302") {
        // Money in asks the bank password, money out the funds password, the balance both.
        return table({{"N1101", "银行代码"}, {"N1102", "银行名称"}, {"N1103", "银行账号"}, {"N1120", "转入密码"},
                      {"N1121", "转出密码"}, {"N1123", "余额密码"}, {"N147", "账户状态"}, {"N122", "账户名称"},
                      {"N1130", "客户账号"}, {"N452", "证件类别"}, {"N454", "证件号码"}, {"N121", "资金账号"}},
                     {{kBankCode, kBankName, kBankAccount, "2", "1", "3", std::to_string(link.state), "沙盒港股客户",
                       fundAccount, "0", "H1234567", fundAccount}});
    }
    // The session's bank list: the same link, in Hong Kong dollars.
    if (func == "908" || func == "922")
        return table({{"N121", "资金账号"}, {"N1101", "银行代码"}, {"N1102", "银行名称"}, {"N1103", "银行账号"},
                      {"N132", "币种"}, {"N1120", "转入密码"}, {"N1121", "转出密码"}, {"N1123", "余额密码"},
                      {"N246", "主辅"}},
                     {{fundAccount, kBankCode, kBankName, kBankAccount, kHongKongDollar, "2", "1", "3", "1"}});
    // The funds by currency: the account holds Hong Kong dollars.
    if (func == "504") return FundsAnswer(kHongKongDollar, ledger);
    // Only the F113=3 form of 104 is answered here; other forms fall through to the empty result
    // at the end.
    if (func == "104" && field("F113") == "3")
        return table({{"N300", "户口结余"}, {"N471", "可转金额"}},
                     {{Money(ledger.cashThousandths), Money(ledger.availableThousandths())}});
    // A 2122 without F417 is not an activation and is passed on unanswered.
    if (func == "2122" && !field("F417").empty()) {
        if (field("F417") != kBankAccount || field("F426") != kBankCode) return refuse("-81", "银行账户不存在");
        // State moves from 2 to 3 once and nothing here moves it back, so a repeated activation is
        // refused.
        if (link.state == 3) return refuse("-82", kAlreadyActive);
        link.state = 3;
        return table({{"N149", "信息"}}, {{"证券端激活成功"}});
    }
    if (func == "900") return Transfer(request, ledger, link, fundsPassword);
    // An empty optional means no application is standing; there is room for one per account.
    auto& made = applications_[fundAccount];
    if (func == "1156")
        return PagedTable(request, {{"N140", "证券代码"}, {"N141", "证券名称"}, {"N145", "发行价"}, {"N183", "缴款截止"}},
                          {{kIpoCode, kIpoName, Money(kIpoPrice), deadline()}});
    if (func == "1116") {
        std::vector<std::vector<std::string>> rows;
        if (made) {
            // Example: 1,000 shares make 20,200,000 thousandths. Financed, the row shows a loan of
            // 18,180,000 and a hold of 2,120,000, which is the remaining tenth plus the fee.
            const int64_t amount = made->quantity * kIpoPrice;
            // A financed application holds the broker's loan: it may be changed but never cancelled.
            rows.push_back({kIpoCode, kIpoName, std::to_string(made->quantity), made->number, made->financed ? "0" : "1", "1",
                            made->financed ? "1" : "0", Money(made->heldThousandths),
                            Money(made->financed ? amount - amount / 10 : 0), made->financed ? "90" : "0",
                            Money(kIpoFee)});
        }
        // Without an application the rows are empty, and the answer is a table of headings, not a
        // refusal.
        return PagedTable(request, {{"N140", "证券代码"}, {"N141", "证券名称"}, {"N172", "申请数量"}, {"N155", "申请编号"},
                                    {"N168", "撤单标志"}, {"N239", "改单标志"}, {"N234", "申购方式"}, {"N300", "冻结金额"},
                                    {"N1168", "融资金额"}, {"N1186", "融资比例"}, {"N212", "手续费"}},
                          rows);
    }
    if (func == "1158") {
        if (field("F140") != kIpoCode) return refuse("-91", kNoSuchIpo);
        std::vector<std::vector<std::string>> rows;
        for (size_t i = 0; i < kIpoQuantities.size(); ++i) {
            std::vector<std::string> row(14);
            // Only the first row carries the facts common to the issue. It must keep 14 entries,
            // because positions 10 to 13 are written by index just below.
            if (i == 0)
                row = {"", "", Money(ledger.availableThousandths()), std::to_string(kIpoQuantities.back()), "1", kIpoName,
                       Money(kIpoFee), Money(kIpoFee), "90", deadline(), "", "", "", ""};
            row[10] = std::to_string(kIpoQuantities[i]);
            // For example, 500 shares at 20,200 give 10,100,000 thousandths.
            row[11] = Money(kIpoQuantities[i] * kIpoPrice);
            // There are fewer tiers than quantities, so the later rows leave their tier columns
            // blank.
            if (i < kIpoTiers.size()) {
                row[12] = kIpoTiers[i].first;
                row[13] = kIpoTiers[i].second;
            }
            rows.push_back(row);
        }
        return table({{"N149", "公司链接"}, {"N1201", "招股章程"}, {"N301", "可用资金"}, {"N211", "最多申请"},
                      {"N730", "有效倍数"}, {"N141", "证券名称"}, {"N1183", "现金申购费用"}, {"N1192", "融资申购费用"},
                      {"N1186", "融资比例"}, {"N183", "缴款截止"}, {"N192", "申请数量"}, {"N322", "金额"}, {"N182", "融资额"},
                      {"N1185", "利率"}},
                     rows);
    }
    if (func == "208" || func == "210") return Apply(request, ledger, made);
    if (func == "212") return Cancel(request, ledger, made);
    return std::nullopt;
}

// Moves money either way between the bank side of the link and the ledger's cash. The account,
// link state, currency, password and amount are checked in that order, and the first failure
// decides the answer.
TradeAnswer TradeHkCashDesk::Transfer(const TradeRequest& request, Ledger& ledger, Link& link,
                                      const std::string& fundsPassword) {
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    if (field("F1103") != kBankAccount) return refuse("-81", "银行账户不存在");
    if (link.state != 3) return refuse("-83", kNotActive);
    if (field("F132") != kHongKongDollar) return refuse("-84", kHongKongDollarsOnly);
    // Any value other than 0 is handled as money out.
    const bool in = field("F1108") == "0";
    if (in ? field("F1104") != kBankPassword : field("F135") != fundsPassword) return refuse("-61", kWrongPassword);
    const auto amount = ParseThousandths(field("F1107"));
    if (!amount || *amount <= 0) return refuse("-62", kBadAmount);
    // Exactly the limit is allowed: HK$200,000.000 in from a fresh link empties the bank side. The
    // same amount is then taken from one side and added to the other, so their sum is unchanged.
    if (*amount > (in ? link.bankThousandths : ledger.availableThousandths())) return refuse("-63", kTooMuch);
    (in ? link.bankThousandths : ledger.cashThousandths) -= *amount;
    (in ? ledger.cashThousandths : link.bankThousandths) += *amount;
    char serial[16];
    // The counter is shared with the application numbers, so a transfer made after a first
    // application IPO0001 is HK000002.
    std::snprintf(serial, sizeof serial, "HK%06d", ++serial_);
    return table({{"N1106", "流水号"}, {"N149", "信息"}}, {{serial, "转账已受理"}});
}

TradeAnswer TradeHkCashDesk::Cancel(const TradeRequest& request, Ledger& ledger, std::optional<Application>& made) {
    // Both the application number and the issue code must match the standing application.
    if (!made || RequestField(request.text, "F146") != made->number || RequestField(request.text, "F140") != kIpoCode)
        return refuse("-95", kNothingToCancel);
    if (made->financed) return refuse("-96", kFinancedStays);
    // Release the hold before the reset, which destroys the record of how much was held.
    ledger.heldThousandths -= made->heldThousandths;
    made.reset();
    return table({{"N149", "信息"}}, {{"IPO申请已撤销"}});
}

// Serves both a new application (208) and a change (210); a change replaces quantity, financing
// and hold together but keeps the number.
TradeAnswer TradeHkCashDesk::Apply(const TradeRequest& request, Ledger& ledger, std::optional<Application>& made) {
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    const bool change = field("FuncID") == "210";
    if (field("F140") != kIpoCode) return refuse("-91", kNoSuchIpo);
    if (change && (!made || field("F146") != made->number)) return refuse("-93", kNoApplication);
    if (!change && made) return refuse("-94", kAlreadyApplied);
    const std::string quantityText = field("F144");
    int64_t quantity = 0;
    // The text must equal an offered quantity exactly, so 0500 or 700 leaves quantity at zero and
    // is refused.
    for (const int64_t q : kIpoQuantities)
        if (quantityText == std::to_string(q)) quantity = q;
    if (quantity == 0) return refuse("-92", kNotOffered);
    const bool financed = field("F130") == "1";
    const int64_t amount = quantity * kIpoPrice;
    // For 2,000 shares the amount is 40,400,000 thousandths: 40,500,000 is held in cash, or
    // 4,140,000 when financed. The fee is added whole either way.
    const int64_t pay = (financed ? amount / 10 : amount) + kIpoFee;
    // A change is judged as if the old hold were already returned. Going from 500 to 1,000 shares
    // in cash swaps 10,200,000 for 20,300,000 and adds 10,100,000; going down makes the difference
    // negative and releases money.
    const int64_t freed = made ? made->heldThousandths : 0;
    if (pay > ledger.availableThousandths() + freed) return refuse("-51", TradeOrderBook::kNoMoney);
    ledger.heldThousandths += pay - freed;
    char number[16];
    // A change reads its old number back from behind the three-letter prefix; only a new
    // application advances the counter.
    std::snprintf(number, sizeof number, "IPO%04d", made ? std::atoi(made->number.c_str() + 3) : ++serial_);
    made = Application{number, quantity, pay, financed};
    return table({{"N625", "受理标志"}, {"N149", "信息"}, {"N146", "申请编号"}}, {{"Y", "申请已受理", number}});
}

}  // namespace peers
