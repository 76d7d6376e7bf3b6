#pragma once
// The fund forms' fixed data: each form's modes (titles, request kinds, row captions, check and
// answer texts), the confirmation formats, the small choice lists and the account-opening lists.
// Transcribed once here; the forms read them and never spell a text of their own.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fundtable {

// ---- shared ----
inline constexpr const char* kReferrerLine = "推  荐  人: %@\r";
inline constexpr const char* kNoFundCode = "请选择基金代码";
inline constexpr const char* kNoProductCode = "请选择产品代码";
inline constexpr const char* kFundCodeCaption = "基金代码 ";
inline constexpr const char* kProductCodeCaption = "产品代码 ";

// ---- subscription (RIvoduFundRGView) ----
enum class RgMode : uint8_t { Fund, Product, Registration, Modification, Withdrawal };
struct RgModeRow {
    RgMode mode;
    const char* title;
    int16_t kind;             // the order's request kind
    int riskWindow;           // the shell's risk window type, -1 for none
    const char* captions[6];  // rows 0-5
    const char* noAmount;     // the amount check
    const char* accepted;     // success without a server text (with the contract number for 24 and 78)
    const char* refused40;    // broker 40's failure text (24, 78)
    const char* cashWord;     // the cash-product operation word (147, 150, 152)
    int32_t wtflag;
    int64_t step;             // the stepper's step in whole units
    int decimals;             // the stepper's places
};
const RgModeRow& rgMode(RgMode mode);
inline constexpr const char* kRgFundConfirm =
    "确认以下数据前,请仔细核对基金账号与基金代码是否匹配!\r\r操作类别: 基金认购\r基金代码: %@\r基金名称: %@\r认购金额: "
    "%@\r%@基金账户: %@\r\r%@\r\r\r\r\r\r";
inline constexpr const char* kRgFundWarning = "认购金额大于可用资金,交易可能不会成功!";
inline constexpr const char* kRgProductConfirm =
    "确认以下数据前,请仔细核对理财账号与理财产品代码是否匹配!\r\r操作类别: 理财参与\r产品代码: %@\r产品名称: %@\r参与金额: "
    "%@\r推  荐  人: %@\r理财账户: %@\r\r%@\r\r\r";
inline constexpr const char* kRgProductWarning = "参与金额大于可用资金,交易可能不会成功!";
inline constexpr const char* kRgCashConfirm =
    "操作类型: %@\r产品代码: %@\r产品名称: %@\r触发起点: %@\r触发状态: %@\r\r\r\r\r\r\r\r\r\r";
inline constexpr const char* kRgWithdrawConfirm =
    "操作类型: %@\r产品代码: %@\r产品名称: %@\r取现份额: %@\r巨额方式: %@\r\r\r\r\r\r\r\r\r\r";
inline constexpr const char* kRgRegistrationWord = "现金产品登记";
inline constexpr const char* kRgModificationWord = "现金产品修改";
inline constexpr const char* kRgRiskQuestion = "该%@有风险，是否继续%@?";
inline constexpr const char* kRgCashRefused = "现金产品%@操作已提交,系统返回原因是:\r%@";
inline constexpr std::array<const char*, 2> kTriggerStates{"正常", "停止"};
inline constexpr std::array<const char*, 2> kLargeWithdrawals{"放弃超额部分", "超额部分顺延到下日"};

// ---- purchase and plans (RIvoduFundSGView) ----
enum class SgMode : uint8_t { Purchase, FundPlan, ProductPlan };
struct SgModeRow {
    SgMode mode;
    const char* title;        // opening a plan (the purchase has one title)
    const char* changeTitle;  // changing a plan
    int16_t kind;
    int riskWindow;
    int32_t cancelCell;       // showCell: of the cancel button and a refused agreement
    std::array<const char*, 8> captions;   // rows 0-7 (the purchase has 6)
    const char* accepted;
    const char* refused40;
    const char* shownIn;      // the list the request shows in (a plan in its plan list)
};
const SgModeRow& sgMode(SgMode mode);
inline constexpr const char* kSgPurchaseConfirm =
    "确认以下数据前,请仔细核对基金账号与基金代码是否匹配!\r\r操作类别: 基金申购\r基金代码: %@\r基金名称: %@\r申购金额: "
    "%@\r%@基金账户: %@\r\r%@\r\r\r\r\r\r\r";
inline constexpr const char* kSgPurchaseWarning = "申购金额大于可用资金,交易可能不会成功!";
inline constexpr const char* kSgFundPlanConfirm =
    "操作类别: 定期定投申购\r基金代码: %@\r基金名称: %@\r基金账户: %@\r开始日期: %@\r结束日期: %@\r扣款日期: 每月%@号\r每期金额: "
    "%@\r\r\r\r\r\r\r\r\r";
inline constexpr const char* kSgProductPlanConfirm =
    "操作类别: 定期定投申购\r产品代码: %@\r产品名称: %@\r理财账户: %@\r开始日期: %@\r结束日期: %@\r扣款日期: 每月%@号\r每期金额: "
    "%@\r\r\r\r\r\r\r\r\r";
inline constexpr const char* kSgRiskQuestion = "该基金有风险，是否继续%@?";
inline constexpr const char* kSgDayUnit = " 号/月";

// ---- the holdings forms ----
inline constexpr std::array<const char*, 2> kDividendModes{"红利转投", "现金分红"};
inline constexpr const char* kDivFundConfirm =
    "确认以下数据前,请仔细核对基金账号与基金代码是否匹配!\r\r操作类别: 基金分红设置\r基金代码: %@\r基金名称: %@\r分红方式: "
    "%@\r基金账户: %@\r\r\r\r\r\r\r";
inline constexpr const char* kDivProductConfirm =
    "确认以下数据前,请仔细核对理财账号与理财产品代码是否匹配!\r\r操作类别: 理财分红设置\r产品代码: %@\r产品名称: %@\r分红方式: "
    "%@\r理财账户: %@\r\r\r\r\r\r";

enum class ShMode : uint8_t { Fund, Product, Cash };
struct ShModeRow {
    ShMode mode;
    const char* title;
    int16_t holdingsKind;     // after the funds query (the cash mode sends it alone)
    int16_t kind;             // the order
    const char* word;         // "基金赎回" / "退出理财"
    const char* noShares;
    const char* confirm;
};
const ShModeRow& shMode(ShMode mode);
inline constexpr std::array<const char*, 2> kLargeRedemptions{"未赎回部分自动撤销", "未赎回部分自动顺延"};
inline constexpr const char* kShWarning = "赎回份额大于已有份额,交易可能不会成功!";
inline constexpr const char* kShCashConfirmHead = "操作类别: 现金产品注销\r产品代码: %@\r产品名称: %@";
inline constexpr const char* kShAccepted = "此次%@委托发送成功,委托编号:%@";
// Broker 32 adds the notices on the registration agency's confirmation and on checking it.
inline constexpr const char* kBroker32Notice =
    "\r\r本次委托已受理,本公司受理的所有基金委托均以基金注册登记机构的确认结果为准。\r\r"
    "请于两个工作日后查询基金公司的确认情况,资金到账日期请在基金成交查询菜单中查询。";
inline constexpr const char* kZhBroker32Notice =
    "\r\r本次委托已受理,本公司受理的所有基金委托均以基金注册登记机构的确认结果为准。\r\r"
    "请于两个工作日后查询基金公司的确认情况。";
// A refused cash-product termination. Its own word, where the original said "登记" (registration).
inline constexpr const char* kShCashRefused = "现金产品注销操作已提交,系统返回原因是:\r%@";
inline constexpr const char* kShCashAccepted = "现金产品注销操作已提交";

inline constexpr const char* kZhConfirm =
    "确认以下数据前,请仔细核对基金账号与基金代码是否匹配!\r\r操作类别: 基金转换\r转换基金: %@\r目标基金: %@\r转换份额: "
    "%@\r基金账户: %@\r\r\r\r\r\r\r";

// ---- account opening ----
struct Choice {
    const char* text;
    const char* code;
};
inline constexpr std::array<Choice, 2> kSexes{{{"男", "0"}, {"女", "1"}}};
inline constexpr std::array<Choice, 4> kIdTypes{{{"身份证", "0"}, {"护照", "1"}, {"军官证", "2"}, {"其他", "3"}}};
inline constexpr std::array<Choice, 7> kEducations{{{"01-研究生", "1"},
                                                     {"02-本科", "2"},
                                                     {"03-专科", "3"},
                                                     {"04-高中", "4"},
                                                     {"05-初中", "5"},
                                                     {"06-小学", "6"},
                                                     {"07-其他", "7"}}};
inline constexpr std::array<Choice, 5> kVocations{
    {{"01-工程师", "1"}, {"02-公务员", "2"}, {"03-学生", "3"}, {"04-待业", "4"}, {"05-其他", "5"}}};
inline constexpr std::array<Choice, 5> kStatements{
    {{"不寄送", "1"}, {"按月寄送", "2"}, {"按季寄送", "3"}, {"半年寄送", "4"}, {"按年寄送", "5"}}};
inline constexpr std::array<Choice, 2> kOpeningFlags{{{"首次开设TA账号", "0"}, {"已经其他渠道开户", "1"}}};
// The older form's two extra lists (shown and picked, not sent).
inline constexpr std::array<Choice, 2> kDividendChoices{{{"红利转股", "0"}, {"现金分红", "1"}}};
inline constexpr std::array<Choice, 2> kPaymentChoices{{{"取消", "0"}, {"顺延", "1"}}};
inline constexpr const char* kNoShareholder = "请选择股东代码(可不填)";

// The list of a slot (0 sex, 1 ID type, 3 education, 4 vocation, 5 statement, 6 dividend, 7 payment,
// 8 opening flag); empty for the others.
std::span<const Choice> slotList(int slot);
// The texts of a list, in its order.
std::vector<std::string> texts(std::span<const Choice> list);

}  // namespace fundtable
