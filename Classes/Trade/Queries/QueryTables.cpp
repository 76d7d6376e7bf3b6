/*
 * Answers the query view's questions about a request kind from constant tables and a few broker
 * rules: its title, the filter bars above its grid, whether its rows come from a cache, and which
 * columns they have. The view passes the group, kind and broker each time, and nothing here keeps
 * state. The spans handed out point into the constant arrays, so they stay valid for the whole
 * run. Picker rows are turned into texts and codes by position, so the order of those tables
 * matters.
 */
#include "Classes/Trade/Queries/QueryTables.h"

#include <algorithm>
#include <array>

namespace querytable {
namespace {

struct Title {
    int32_t group, kind;
    const char* text;
};

// Looked up by group and kind together: group 2 with kind 57 has its own title, while group 4 with
// kind 57 has no entry and gets the general one.
constexpr Title kTitles[] = {
    {2, 2, "股东列表"},        {2, 6, "资金股份"},       {2, 10, "资金查询"},     {2, 11, "当日成交"},
    {2, 12, "当日委托"},       {2, 15, "转账查询"},      {2, 57, "历史委托"},     {2, 58, "历史成交"},
    {2, 59, "成交汇总"},       {2, 60, "资金流水"},      {2, 61, "配号查询"},     {2, 115, "资金明细"},
    {2, 128, "交割单"},        {2, 140, "股份汇总"},     {2, 157, "内部划转流水"},
    {3, 17, "基金份额"},       {3, 18, "历史委托"},      {3, 19, "公司查询"},     {3, 20, "账号查询"},
    {3, 21, "代码查询"},       {3, 23, "当日成交"},      {3, 86, "风险测评"},     {3, 87, "当日委托"},
    {3, 90, "历史成交"},       {3, 91, "非交易当日委托"}, {3, 92, "非交易历史委托"}, {3, 143, "电子合同签约"},
    {3, 144, "电子合同流水"},
    {7, 70, "公司查询"},       {7, 71, "账号查询"},      {7, 72, "代码查询"},     {7, 73, "基金份额"},
    {7, 74, "历史委托"},       {7, 75, "成交查询"},      {7, 76, "当日委托"},
    {8162, 8120, "资金股份"},  {8162, 8121, "资金查询"}, {8162, 8122, "标的证券查询"}, {8162, 8124, "利息费用查询"},
    {8162, 8128, "融资合约查询"}, {8162, 8129, "融券合约查询"}, {8162, 8144, "融资买入"}, {8162, 8145, "融券卖出"},
    {8162, 8146, "买券还券"},  {8162, 8147, "现券还券"},  {8162, 8148, "现金还款"}, {8162, 8149, "卖券还款"},
    {8162, 8151, "当日委托"},  {8162, 8152, "当日成交"},  {8162, 8153, "历史委托"}, {8162, 8154, "资金流水"},
    {8162, 8155, "股份汇总"},  {8162, 8156, "成交汇总"},  {8162, 8158, "非交易划转查询"}, {8162, 8159, "融资余额查询"},
    {8162, 8160, "融券余额查询"}, {8162, 8161, "综合信息查询"}, {8162, 8164, "股东列表"}, {8162, 8180, "历史成交"},
};

// Unused places are filled with 0. The 8162 row already uses all ten, so another kind there needs
// a larger array.
struct Kinds {
    int32_t group;
    std::array<int32_t, 10> kinds;
};
// 0 ends a row.
constexpr Kinds kDateBars[] = {
    {2, {57, 58, 60, 61, 106, 127, 128, 157, 194}},
    {3, {18, 84, 90, 92}},
    {4, {34, 35, 36, 37, 57, 58, 59, 127}},
    {7, {74, 75}},
    {8162, {8128, 8129, 8153, 8154, 8158, 8180, 8181, 8188, 8189, 8193}},
};

constexpr const char* kShareholderColumns[] = {"股东代码", "股东姓名", "市场类别", "资金账号"};
constexpr const char* kFundCompanyColumns[] = {"基金公司代码", "基金公司名称"};
constexpr const char* kFundAccountColumns[] = {"基金公司代码", "基金公司名称", "基金账户", "客户名称", "身份证"};
constexpr const char* kFundCodeColumns[] = {"基金代码", "基金名称", "基金公司代码", "基金净值", "状态说明",
                                            "个人最低认购金额", "法人最低认购金额", "最低持有份额", "最高赎回份额"};
constexpr const char* kProductCompanyColumns[] = {"理财公司代码", "理财公司名称"};
constexpr const char* kProductAccountColumns[] = {"产品公司代码", "产品公司名称", "产品账户", "客户名称", "身份证"};
constexpr const char* kProductCodeColumns[] = {"产品代码", "产品名称", "产品公司代码", "产品净值", "状态说明",
                                               "个人最低认购金额", "法人最低认购金额", "最低持有份额", "最高赎回份额"};

// kWithdrawableColumn is the position of "可取" here, so a column added before it must move that
// constant too.
constexpr const char* kSummaryColumns[] = {"币种", "余额", "可用", "可取", "参考市值", "资产", "盈亏"};

constexpr MarginTitle kMarginTitles[] = {
    {377, "合同号", 0},          {122, "客户姓名", 0},        {126, "合同起始日期", 20},
    {127, "合同到期日期", 20},   {205, "证券市值", 0},        {1168, "融资余额", 0},
    {1164, "融券市值", 0},       {1172, "维持担保比例", 20},  {1173, "保证金可用余额", 20},
};

// The texts and kCurrencyCodes are read with the same row number, so the two arrays must keep the
// same order and the length kCurrencyRows.
constexpr const char* kCurrencies[] = {"人民币", "美元", "港币", "所有币种"};
constexpr int32_t kCurrencyCodes[] = {0, 1, 2, -1};
constexpr const char* kCategories[] = {"融资标的", "融券标的", "担保品标的"};

}  // namespace

std::string title(int32_t group, int32_t kind) {
    for (const Title& t : kTitles)
        if (t.group == group && t.kind == kind) return t.text;
    return "查询";
}

bool hasDateBar(int32_t group, int32_t kind, int32_t broker) {
    // Transfers are decided by broker before the table is read. Together with hasBankBar, broker
    // 64 gets only the dates, broker 50 gets dates and bank, and other brokers get only the bank.
    if (group == 2 && kind == 15) return broker == 64 || broker == 50;
    // Kind 0 would match the zero padding of a short row, so a match counts only when the kind is
    // not 0.
    for (const Kinds& k : kDateBars)
        if (k.group == group && std::find(k.kinds.begin(), k.kinds.end(), kind) != k.kinds.end()) return kind != 0;
    return false;
}

bool hasBankBar(int32_t group, int32_t kind, int32_t broker) { return group == 2 && kind == 15 && broker != 64; }
bool hasCategoryBar(int32_t kind) { return kind == 8122; }
// Kind 60 is also in group 2's date row, so for broker 50 that list has the date and currency bars
// side by side.
bool hasCurrencyBar(int32_t kind, int32_t broker) { return kind == 60 && broker == 50; }

// The group is not asked for, so a kind means the same cache in whatever group it is used.
// Anything but None means the rows come from the client's caches; for broker 50, kind 20 is not
// one of them.
Cached cached(int32_t kind, int32_t broker) {
    switch (kind) {
    case 2:
    case 8164: return Cached::Shareholders;
    case 19: return Cached::FundCompanies;
    case 20: return broker == 50 ? Cached::None : Cached::FundAccounts;
    case 21: return Cached::FundCodes;
    case 70: return Cached::ProductCompanies;
    case 71: return Cached::ProductAccounts;
    case 72: return Cached::ProductCodes;
    default: return Cached::None;
    }
}

std::span<const char* const> cachedColumns(Cached list) {
    // There is no default label, so a compiler that checks enum switches can report a new list
    // without columns. None leaves the switch and gets an empty span.
    switch (list) {
    case Cached::Shareholders: return kShareholderColumns;
    case Cached::FundCompanies: return kFundCompanyColumns;
    case Cached::FundAccounts: return kFundAccountColumns;
    case Cached::FundCodes: return kFundCodeColumns;
    case Cached::ProductCompanies: return kProductCompanyColumns;
    case Cached::ProductAccounts: return kProductAccountColumns;
    case Cached::ProductCodes: return kProductCodeColumns;
    case Cached::None: break;
    }
    return {};
}

std::span<const char* const> summaryColumns() { return kSummaryColumns; }
std::span<const MarginTitle> marginTitles() { return kMarginTitles; }

// The bounds check lets a caller pass a row of -1 or one past the end without reading outside the
// table.
std::string currencyText(int32_t row) { return row >= 0 && row < kCurrencyRows ? kCurrencies[row] : ""; }
int32_t currencyCode(int32_t row) { return row >= 0 && row < kCurrencyRows ? kCurrencyCodes[row] : -1; }
std::string categoryText(int32_t row) { return row >= 0 && row < kCategoryRows ? kCategories[row] : ""; }
// Row 0 and a row outside the table share the default, 69. Row 2 depends on the broker, which is
// why these codes are not a plain array.
int32_t categoryCode(int32_t row, int32_t broker) {
    switch (row) {
    case 1: return 70;
    case 2: return broker == 16 ? 74 : 0;
    default: return 69;
    }
}

}  // namespace querytable
