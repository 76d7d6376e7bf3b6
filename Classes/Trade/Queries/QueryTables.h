#pragma once
// The account query view's fixed tables as data: the titles of the query kinds by group, which
// kinds have a date range, a bank, a category or a currency bar, which lists come from the
// client's reference caches and their columns, the funds summary's columns, the margin account's
// column titles, the currency and category rows and the pickers. Read by RIvoduUserInfoView.

#include <cstdint>
#include <span>
#include <string>

namespace querytable {

// GetQueryTitle: the kind's name in its group, "查询" for a kind without one.
std::string title(int32_t group, int32_t kind);

bool hasDateBar(int32_t group, int32_t kind, int32_t broker);     // IsLscx
bool hasBankBar(int32_t group, int32_t kind, int32_t broker);     // IsYhCombo
bool hasCategoryBar(int32_t kind);                                // IsBdzqCx
bool hasCurrencyBar(int32_t kind, int32_t broker);                // IsBzsel

// The lists served from the client's reference caches.
enum class Cached : uint8_t { None, Shareholders, FundCompanies, FundAccounts, FundCodes, ProductCompanies, ProductAccounts, ProductCodes };
Cached cached(int32_t kind, int32_t broker);
// The columns a cached list shows.
std::span<const char* const> cachedColumns(Cached list);

// The funds summary's columns (kinds 10 and 8121); without "可取" for broker 16's margin account.
std::span<const char* const> summaryColumns();
constexpr size_t kWithdrawableColumn = 3;

// The margin account's titles of kind 8161 by field id, and how much wider the column gets.
struct MarginTitle {
    int32_t field;
    const char* title;
    int32_t widen;
};
std::span<const MarginTitle> marginTitles();

// Currency rows ("人民币" 0, "美元" 1, "港币" 2, "所有币种" -1) and target-security category rows
// ("融资标的" 69, "融券标的" 70, "担保品标的" 74 for broker 16, else 0); a row outside the table
// gives "" and -1 (currency) or 69 (category).
std::string currencyText(int32_t row);
int32_t currencyCode(int32_t row);
constexpr int32_t kCurrencyRows = 4;
std::string categoryText(int32_t row);
int32_t categoryCode(int32_t row, int32_t broker);
constexpr int32_t kCategoryRows = 3;

// The alerts of the view.
inline constexpr const char* kBadRange = "时间设置错误";
inline constexpr const char* kSixtyDays = "允许查询间隔最大时间为60天";
inline constexpr const char* kCashAccount = "本功能为孖展提供孖展相关信息查询\r现金账户请使用《资金明细查询》";

}  // namespace querytable
