/*
 * Turns a fund request, picked out by its function number, into a table or a numbered refusal,
 * working from a fixed product catalogue and one FundLedger per fund account. Answer deals with
 * the lists, the holdings, the plan cancel and the account opening itself and hands what is left
 * to Order, which returns nullopt for a function it does not know. Order finishes its refusals and
 * the risk question before it changes cash or holdings, so a refused order leaves both as they
 * were. Amounts, shares and net values are integers in thousandths, so shares times net value is
 * divided by 1000 again.
 */
#include "tests/peers/trade/TradeFundBook.h"

#include <algorithm>
#include <cstdio>

#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradeQueryDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {
namespace {

// Companies: 99 and 97 sell funds, 98 wealth products (the broker's product companies).
struct Company {
    const char* code;
    const char* name;
};
constexpr Company kCompanies[] = {{"99", "华夏基金"}, {"97", "易方达基金"}, {"98", "沙盒理财"}};

// An unknown code gives an empty string rather than null, so callers can put the result straight
// into a row or test its first character.
const char* companyName(const std::string& code) {
    for (const Company& c : kCompanies)
        if (code == c.code) return c.name;
    return "";
}

// Callers build each row's cells in the same order as the columns; a column added in one place
// needs its cell at the same position in the other.
TradeAnswer table(const std::string& message, const std::vector<std::pair<std::string, std::string>>& columns,
                  const std::vector<std::vector<std::string>>& rows) {
    return TradeAnswer{.text = TradeTable(message, columns, rows)};
}

TradeAnswer refuse(const std::string& number, const std::string& text) {
    return TradeAnswer{.text = TradeRefusal(number, text)};
}

std::string nav(int64_t thousandths) { return TradeOrderBook::Price(thousandths, 3); }

// Shares bought with `amount` at `navValue`, to the hundredth of a share.
int64_t sharesFor(int64_t amount, int64_t navValue) {
    // A net value of zero or less would break the division, so it buys no shares.
    if (navValue <= 0) return 0;
    // Both factors are thousandths, hence the 1000 before the division; the last step drops the
    // third decimal. An amount of 100'000 (100.00) at 1'234 gives 81'037, cut to 81'030, which is
    // 81.03 shares.
    return (amount * 1000 / navValue) / 10 * 10;
}

}  // namespace

// The catalogue is built once and stays constant, so pointers into it remain valid while the
// program runs. The initialisers follow the field order of FundProduct; the last flag may be left
// out and is then false, which is why DQ0001 alone shows up as a plan product.
const std::vector<FundProduct>& TradeFundBook::Products() {
    static const std::vector<FundProduct> products{
        {"99", "000001", "华夏成长", 1'234, 0, 3, 100'000, false},
        {"99", "000002", "华夏债券", 1'050, 0, 2, 100'000, false},
        {"99", "000011", "华夏大盘精选", 2'310, 0, 5, 100'000, false},
        {"97", "110022", "易方达消费", 1'000, 1, 4, 1'000'000, false},
        {"97", "110011", "易方达中小盘", 2'500, 0, 3, 100'000, false},
        {"98", "LC0001", "稳健理财一号", 1'000, 0, 2, 1'000'000, true},
        {"98", "DQ0001", "定期理财", 1'000, 0, 2, 100'000, true, true},
    };
    return products;
}

// Compares the whole code and returns a pointer into the static catalogue, or null when the code
// is unknown or empty; callers test it before use.
const FundProduct* TradeFundBook::Find(const std::string& code) {
    for (const FundProduct& p : Products())
        if (code == p.code) return &p;
    return nullptr;
}

FundLedger TradeFundBook::Opening(const std::string& fundAccount) {
    // An account at the first fund company and at the product company; none yet at 97.
    FundLedger ledger;
    // The prefix tells the two kinds apart: fund account 123 gets F123 at company 99 and L123 at
    // 98. Company 97 is left out so that a missing account and the opening of one can both be
    // played through.
    ledger.accounts = {{"99", "F" + fundAccount}, {"98", "L" + fundAccount}};
    // 1'000 shares of 000001 and 5'000 of LC0001, in thousandths. At the catalogue's net values
    // they are worth 1'234'000 + 5'000'000 = 6'234'000 thousandths.
    ledger.holdings = {{"000001", 1'000'000, 0}, {"LC0001", 5'000'000, 0}};
    return ledger;
}

FundLedger& TradeFundBook::Of(const std::string& fundAccount) {
    // try_emplace leaves an existing ledger alone, so the opening state is filled in just once and
    // later orders are not overwritten. References to map elements stay valid when other accounts
    // are added.
    auto [it, added] = ledgers_.try_emplace(fundAccount);
    if (added) it->second = Opening(fundAccount);
    return it->second;
}

int64_t TradeFundBook::ValueThousandths(const std::string& fundAccount) const {
    const auto it = ledgers_.find(fundAccount);
    // The method is const, so an account not seen yet is valued from a temporary opening ledger
    // without being stored. The reference keeps that temporary alive to the end of the function.
    const FundLedger& ledger = it != ledgers_.end() ? it->second : Opening(fundAccount);
    int64_t value = 0;
    for (const FundHolding& h : ledger.holdings)
        if (const FundProduct* p = Find(h.code)) value += h.sharesThousandths * p->navThousandths / 1000;
    return value;
}

// The serial is raised before use, so the first number is JJ000001. It is shared by the accounts
// of this book, and each call uses up a number, so call it once per number needed.
std::string TradeFundBook::Contract() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "JJ%06d", ++serial_);
    return buf;
}


std::optional<TradeAnswer> TradeFundBook::Answer(const TradeRequest& request, Ledger& ledger,
                                                 const std::string& fundAccount) {
    const std::string func = FunctionOf(request);
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    // The ledger is created here before the function is looked at, so even a request that ends in
    // nullopt leaves the account with its opening ledger.
    FundLedger& funds = Of(fundAccount);

    if (func == "544" || func == "2208" || func == "2214") {
        // 544 lists funds, 2208 wealth products, and 2214 the wealth products that are also
        // offered for plans. The rows are the same for the three; the column numbers differ
        // between funds and products.
        const bool products = func != "544", plans = func == "2214";
        std::vector<std::vector<std::string>> rows;
        for (const FundProduct& p : Products()) {
            if (p.product != products || (plans && !p.plan)) continue;
            rows.push_back({p.company, p.code, p.name, nav(p.navThousandths), std::to_string(p.state),
                            Money(p.minimumThousandths)});
        }
        if (products)
            return table("", {{"N393", "公司代码"}, {"N391", "产品代码"}, {"N392", "产品名称"}, {"N396", "净值"},
                              {"N395", "状态"}, {"N419", "最低金额"}},
                         rows);
        return table("", {{"N426", "公司代码"}, {"N402", "基金代码"}, {"N403", "基金名称"}, {"N406", "净值"},
                          {"N425", "状态"}, {"N419", "最低金额"}},
                     rows);
    }
    if (func == "540" || func == "2210") {
        // Company 98 is the one that sells wealth products, so its account goes to 2210 and the
        // others to 540.
        const bool products = func == "2210";
        std::vector<std::vector<std::string>> rows;
        for (const auto& [company, account] : funds.accounts)
            if ((company == "98") == products) rows.push_back({company, companyName(company), account});
        if (products) return table("", {{"N393", "公司代码"}, {"N394", "公司名称"}, {"N390", "理财账号"}}, rows);
        return table("", {{"N426", "公司代码"}, {"N401", "公司名称"}, {"N417", "基金账号"}}, rows);
    }
    if (func == "542") {
        std::vector<std::vector<std::string>> rows;
        for (const Company& c : kCompanies) rows.push_back({c.code, c.name});
        return table("", {{"N426", "公司代码"}, {"N401", "公司名称"}}, rows);
    }
    // The fund plans (2160, the cancel list's plan mode: one page holds them all) and the cancel of
    // one by its contract number (2132).
    if (func == "2160") {
        std::vector<std::vector<std::string>> rows;
        // The total number of plans is repeated in each row under N1289, so it is worked out once
        // before the loop.
        const std::string total = std::to_string(funds.plans.size());
        for (const FundPlan& plan : funds.plans) {
            const FundProduct* p = Find(plan.code);
            // One plan fills several columns twice: its contract number serves as N146 and N169,
            // and its start date as N142 and N126.
            rows.push_back({plan.code, p ? p->name : "", plan.company, plan.account, plan.contract, "0",
                            Money(plan.amountThousandths), std::to_string(plan.day), "0", plan.contract, plan.start,
                            plan.start, plan.end, total});
        }
        // Monthly plans (cycle 0) that run over their date range (condition 0).
        return table("", {{"N402", "基金代码"}, {"N403", "基金名称"}, {"N426", "公司代码"}, {"N417", "基金账号"},
                          {"N146", "合同号"}, {"N1228", "扣款周期"}, {"N405", "每期金额"}, {"N449", "扣款日"},
                          {"N234", "期满条件"}, {"N169", "流水号"}, {"N142", "委托日期"}, {"N126", "开始日期"},
                          {"N127", "结束日期"}, {"N1289", "总数"}},
                     rows);
    }
    if (func == "2132") {
        // Both the contract number and the fund code must match, so a right number sent with
        // another fund's code is refused as not found.
        const auto it = std::find_if(funds.plans.begin(), funds.plans.end(), [&](const FundPlan& plan) {
            return plan.contract == field("F146") && plan.code == field("F402");
        });
        if (it == funds.plans.end()) return refuse("-92", "定投协议不存在");
        funds.plans.erase(it);
        // The answer carries a fresh number for the cancel itself, not the number of the plan just
        // removed.
        return table("", {{"N146", "委托编号"}}, {{Contract()}});
    }
    // The holdings: funds (2106, and the paged 546 of the query lists) and products (2200).
    if (func == "2106" || func == "546" || func == "2200") {
        const bool products = func == "2200";
        std::vector<std::vector<std::string>> rows;
        for (const FundHolding& h : funds.holdings) {
            const FundProduct* p = Find(h.code);
            // A holding whose code is not in the catalogue has no net value to show and is
            // skipped, as are those of the other kind.
            if (!p || p->product != products) continue;
            const std::string shares = Money(h.sharesThousandths);
            const std::string value = Money(h.sharesThousandths * p->navThousandths / 1000);
            // Shares appear twice, as available and as total, because orders book at once and
            // nothing is held back. The account lookup uses operator[], which would add an empty
            // entry for a missing company; the opening holdings have their accounts, and Order
            // checks for one before booking.
            rows.push_back({h.code, p->name, shares, shares, std::to_string(h.dividendMode), p->company,
                            funds.accounts[p->company], nav(p->navThousandths), value});
        }
        if (products)
            return table("", {{"N391", "产品代码"}, {"N392", "产品名称"}, {"N201", "可用份额"}, {"N410", "份额"},
                              {"N475", "分红方式"}, {"N393", "公司代码"}, {"N390", "理财账号"}, {"N396", "净值"},
                              {"N205", "市值"}},
                         rows);
        return table("", {{"N402", "基金代码"}, {"N403", "基金名称"}, {"N410", "可赎份额"}, {"N404", "份额"},
                          {"N475", "分红方式"}, {"N426", "公司代码"}, {"N417", "基金账号"}, {"N406", "净值"},
                          {"N205", "市值"}},
                     rows);
    }
    // The sandbox has no cash-management products.
    if (func == "2216" || func == "2226")
        return table("", {{"N391", "产品代码"}, {"N201", "可用份额"}, {"N147", "状态"}}, {});
    if (func == "2218") {
        const FundProduct* p = Find(field("F402"));
        if (!p) return refuse("-81", kUnknownCode);
        return table("", {{"N394", "登记公司"}, {"N301", "可用资金"}},
                     {{companyName(p->company), Money(ledger.availableThousandths())}});
    }
    // 2118 is split by F113: 0 reads the contact record, 2 opens an account. With another value
    // the request reaches Order, which has no branch for it and returns nullopt. The record is one
    // fixed row, the same for each account, with its cells in column order.
    if (func == "2118" && field("F113") == "0") {
        return table("", {{"N122", "姓名"}, {"N950", "地址"}, {"N128", "电话"}, {"N129", "邮箱"}, {"N450", "开户标志"},
                          {"N454", "证件号码"}, {"N455", "手机"}, {"N456", "住宅电话"}, {"N463", "单位电话"},
                          {"N457", "传真"}, {"N458", "学历"}, {"N459", "年收入"}, {"N465", "职业"}, {"N467", "账单"},
                          {"N952", "性别"}, {"N953", "邮编"}, {"N417", "基金账号"}, {"N146", "编号"},
                          {"N452", "证件类型"}, {"N429", "标志"}, {"N408", "分红"}, {"N1223", "未验证"}},
                     {{"沙盒客户", "上海市浦东新区沙盒路1号", "021-88880000", "sandbox@example.com", "0",
                       "310101199001011234", "13800000000", "", "", "", "1", "200000", "0", "1", "0", "200120", "",
                       "", "0", "0", "0", "0"}});
    }
    if (func == "2118" && field("F113") == "2") {
        const std::string company = field("F426");
        // companyName returns an empty string for an unknown code, so this tests for its first
        // character.
        if (!*companyName(company)) return refuse("-82", "基金公司代码不存在");
        if (funds.accounts.count(company)) return refuse("-83", kAccountExists);
        // Accounts opened here include the company code, unlike those of the opening ledger: fund
        // account 123 at company 97 becomes F97123.
        funds.accounts[company] = (company == "98" ? "L" : "F") + company + fundAccount;
        return table("", {{"N146", "委托编号"}}, {{Contract()}});
    }
    return Order(request, ledger, funds);
}

std::optional<TradeAnswer> TradeFundBook::Order(const TradeRequest& request, Ledger& ledger, FundLedger& funds) {
    const std::string func = FunctionOf(request);
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    // The pointer leads into the holdings vector, so it must not be used after an erase or
    // push_back on it; look the holding up again instead.
    auto holding = [&](const std::string& code) -> FundHolding* {
        for (FundHolding& h : funds.holdings)
            if (h.code == code) return &h;
        return nullptr;
    };
    auto accepted = [&] { return table("", {{"N146", "合同号"}, {"N149", "信息"}}, {{Contract(), ""}}); };
    // A fund above the account's level asks its question until the order says it was confirmed.
    auto riskQuestion = [&](const FundProduct& p) -> std::optional<TradeAnswer> {
        // The question is put only when F1223 is 1 and the product's risk lies above the
        // account's, equal levels passing. With the default tolerance of 3, 000011 (5) and 110022
        // (4) ask, while 000001 (3) does not. The callers return the question before booking, so
        // the order can be sent again unchanged but for that field.
        if (field("F1223") != "1" || p.risk <= funds.risk) return std::nullopt;
        char text[160];
        std::snprintf(text, sizeof text, "%s的风险等级为R%d,高于您的风险承受能力(R%d),是否继续?", p.name, p.risk,
                      funds.risk);
        return table("", {{"N1223", "风险"}, {"N149", "提示"}, {"N1284", "标题"}}, {{"1", text, "风险提示"}});
    };
    // F417 is optional: when it is empty any account at the product's company will do, otherwise
    // it must be that very account.
    auto accountAt = [&](const FundProduct& p) {
        auto it = funds.accounts.find(p.company);
        return it != funds.accounts.end() && (field("F417").empty() || field("F417") == it->second);
    };

    if (func == "2100") {
        const FundProduct* p = Find(field("F402"));
        if (!p) return refuse("-81", kUnknownCode);
        if (!accountAt(*p)) return refuse("-84", kNoAccount);
        // Redemption reads shares from F404, while the buying branch below reads money from F405.
        // The trade state and the minimum amount are checked for buying only.
        if (request.kind == 25 || field("F400") == "2") {
            const auto shares = ParseThousandths(field("F404"));
            FundHolding* h = holding(p->code);
            if (!shares || *shares <= 0) return refuse("-85", kBadAmount);
            if (!h || h->sharesThousandths < *shares) return refuse("-86", kNoShares);
            h->sharesThousandths -= *shares;
            ledger.cashThousandths += *shares * p->navThousandths / 1000;
            // An emptied holding is removed so that it no longer shows in the lists. The erase
            // compares with the catalogue's code, not with h, because h points into the vector
            // being changed.
            if (h->sharesThousandths == 0)
                std::erase_if(funds.holdings, [&](const FundHolding& x) { return x.code == p->code; });
            return accepted();
        }
        // Subscription (kind 24 with F400 0) in the offer period; purchases (24 with F400 1) and
        // product participations (78) while open.
        const bool subscription = request.kind == 24 && field("F400") == "0";
        // A subscription needs state 1 and any other buying order state 0. So 110022 accepts kind
        // 24 with F400 0 and refuses a purchase, and the other products do the reverse.
        if (p->state != (subscription ? 1 : 0)) return refuse("-87", kNotOpen);
        const auto amount = ParseThousandths(field("F405"));
        if (!amount || *amount <= 0) return refuse("-85", kBadAmount);
        if (*amount < p->minimumThousandths) return refuse("-88", kBelowMinimum);
        if (*amount > ledger.availableThousandths()) return refuse("-89", kNoMoney);
        if (auto question = riskQuestion(*p)) return question;
        // The full amount is paid although the shares are rounded down: 100.00 spent on 000001
        // books 81.03 shares.
        ledger.cashThousandths -= *amount;
        if (FundHolding* h = holding(p->code))
            h->sharesThousandths += sharesFor(*amount, p->navThousandths);
        else
            funds.holdings.push_back({p->code, sharesFor(*amount, p->navThousandths), 0});
        return accepted();
    }
    if (func == "2114") {
        FundHolding* h = holding(field("F402"));
        if (!h) return refuse("-86", kNoShares);
        // Only 1 selects cash; any other value, a missing one included, sets reinvestment.
        h->dividendMode = field("F408") == "1" ? 1 : 0;
        return accepted();
    }
    if (func == "2104") {
        const FundProduct* out = Find(field("F402"));
        const FundProduct* in = Find(field("F407"));
        if (!out || !in) return refuse("-81", kUnknownCode);
        // The codes are C strings, so one side is made a std::string to compare the text instead
        // of the pointers.
        if (std::string(out->company) != in->company) return refuse("-90", kOtherCompany);
        if (!accountAt(*out)) return refuse("-84", kNoAccount);
        // In a conversion F405 holds shares, not money as in 2100 and 2130.
        const auto shares = ParseThousandths(field("F405"));
        FundHolding* h = holding(out->code);
        if (!shares || *shares <= 0) return refuse("-85", kBadAmount);
        if (!h || h->sharesThousandths < *shares) return refuse("-86", kNoShares);
        if (auto question = riskQuestion(*in)) return question;
        h->sharesThousandths -= *shares;
        // The value moves between funds without passing through cash. 100 shares of 000001 are
        // worth 100'000 * 1'234 / 1000 = 123'400, which buys 117'520 thousandths of 000002 at
        // 1'050. The target is looked up after the erase, since that can shift the elements.
        const int64_t value = *shares * out->navThousandths / 1000;
        if (h->sharesThousandths == 0)
            std::erase_if(funds.holdings, [&](const FundHolding& x) { return x.code == out->code; });
        if (FundHolding* target = holding(in->code))
            target->sharesThousandths += sharesFor(value, in->navThousandths);
        else
            funds.holdings.push_back({in->code, sharesFor(value, in->navThousandths), 0});
        return accepted();
    }
    if (func == "2130") {
        const FundProduct* p = Find(field("F402"));
        if (!p) return refuse("-81", kUnknownCode);
        if (!accountAt(*p)) return refuse("-84", kNoAccount);
        // atoi gives 0 for a text without a number, which the range check refuses. Days stop at 28
        // because each month has that day.
        const int day = std::atoi(field("F449").c_str());
        if (day < 1 || day > 28) return refuse("-91", kBadDay);
        const auto amount = ParseThousandths(field("F405"));
        if (!amount || *amount <= 0) return refuse("-85", kBadAmount);
        if (*amount < p->minimumThousandths) return refuse("-88", kBelowMinimum);
        if (auto question = riskQuestion(*p)) return question;
        // The plan is built in full before it is known whether it is new or a change. No cash
        // moves here; the ledger only records the plan.
        FundPlan plan{Contract(), p->code, p->company, funds.accounts[p->company], field("F126"), field("F127"), day,
                      *amount};
        if (field("F113") == "1") {
            auto it = std::find_if(funds.plans.begin(), funds.plans.end(),
                                   [&](const FundPlan& x) { return x.contract == field("F146"); });
            if (it == funds.plans.end()) return refuse("-92", "定投协议不存在");
            // A change replaces the whole plan but keeps its old contract number, so the number
            // drawn above is dropped and the series can have gaps.
            plan.contract = it->contract;
            *it = plan;
        } else {
            funds.plans.push_back(plan);
        }
        return table("", {{"N146", "合同号"}, {"N149", "信息"}}, {{plan.contract, ""}});
    }
    // A risk notice confirmed.
    if (func == "170") return table("", {{"N149", "信息"}}, {{""}});
    return std::nullopt;
}

}  // namespace peers
