/*
 * Holds the mode rows of the subscription, purchase and redemption forms as compile-time tables
 * and hands them out by reference. rgMode, sgMode and shMode use the mode's enum value directly as
 * the row index, so table order and enum order must match. slotList maps a slot number to one of
 * the fixed choice lists, and texts turns such a list into picker rows.
 */
#include "Classes/Trade/Funds/FundTables.h"

namespace fundtable {
namespace {

// The first two rows set refused40 and leave cashWord null; the three cash rows do the reverse, so
// test the mode before using either pointer.
constexpr RgModeRow kRgModes[] = {
    {RgMode::Fund, "基金认购", 24, 22,
     {"基金代码 ", "基金名称 ", "基金净值 ", "可用资金 ", "认购金额 ", "推  荐 人 "}, "请输入认购金额",
     "基金认购已提交,合同号是%@", "基金认购请求处理失败,原因是:\r%@", nullptr, 0, 100, 2},
    {RgMode::Product, "参与理财", 78, 22,
     {"产品代码 ", "产品名称 ", "产品净值 ", "可用资金 ", "参与金额 ", "推  荐 人 "}, "请输入参与金额",
     "参与理财已提交,合同号是%@", "参与理财请求处理失败,原因是:\r%@", nullptr, 1, 100, 2},
    {RgMode::Registration, "现金增值计划签约", 147, -1,
     {"产品代码 ", "产品名称 ", "登记公司 ", "可取资金 ", "触发金额 ", "触发状态 "}, "请输入触发起点",
     "现金产品登记操作已提交", nullptr, "登记", 1, 100, 2},
    {RgMode::Modification, "现金增值计划修改", 150, -1,
     {"产品代码 ", "产品名称 ", "登记公司 ", "可取资金 ", "触发金额 ", "触发状态 "}, "请输入触发起点",
     "现金产品修改操作已提交", nullptr, "修改", 1, 100, 2},
    {RgMode::Withdrawal, "预约取款", 152, -1,
     {"产品代码 ", "产品名称 ", "登记公司 ", "可取份额 ", "预取份额 ", "巨额方式 "}, "请输入取现份额",
     "现金产品取现操作已提交", nullptr, "取现", 1, 10000, 0},
};

constexpr SgModeRow kSgModes[] = {
    {SgMode::Purchase, "基金申购", "基金申购", 24, 23, 65,
     {"基金代码 ", "基金名称 ", "基金净值 ", "可用资金 ", "申购金额 ", "推  荐 人 ", nullptr, nullptr},
     "基金申购已提交,合同号是%@", "基金申购请求处理失败,原因是:\r%@", "当日委托"},
    {SgMode::FundPlan, "定期定额开通", "定期定额修改", 82, 26, 82,
     {"基金代码 ", "基金名称 ", "基金账号 ", "开始日期 ", "结束日期 ", "扣款日期 ", "每期金额 ", "推  荐 人 "},
     "定时定额申请请求已提交,合同号是: %@", "基金定时定额请求处理失败,原因是:\r%@", "定期定额查询"},
    {SgMode::ProductPlan, "理财定额开通", "理财定额修改", 83, 26, 82,
     {"产品代码 ", "产品名称 ", "理财账号 ", "开始日期 ", "结束日期 ", "扣款日期 ", "每期金额 ", "推  荐 人 "},
     "定时定额申请请求已提交,合同号是: %@", "理财定时定额请求处理失败,原因是:\r%@", "定额开通查询"},
};

// The fund and product confirmations take five arguments, the cash one only two, so the argument
// list has to be chosen by mode as well.
constexpr ShModeRow kShModes[] = {
    {ShMode::Fund, "基金赎回", 17, 25, "基金赎回", "请输入赎回份额",
     "确认以下数据前,请仔细核对基金账号与基金代码是否匹配!\r\r操作类别: 基金赎回\r基金代码: %@\r基金名称: %@\r赎回份数: "
     "%@\r基金账户: %@\r\r%@\r\r\r\r"},
    {ShMode::Product, "退出理财", 73, 25, "退出理财", "请输入退出份额",
     "确认以下数据前,请仔细核对理财账号与理财产品代码是否匹配!\r\r操作类别: 退出理财\r产品代码: %@\r产品名称: "
     "%@\r退出份数: %@\r理财账户: %@\r\r%@\r\r\r\r"},
    {ShMode::Cash, "现金增值计划解约", 148, 149, "现金产品注销", "", kShCashConfirmHead},
};

}  // namespace

// No range check: RgMode::Withdrawal is 4 and reads the fifth row. A new mode needs its row at the
// same position.
const RgModeRow& rgMode(RgMode mode) { return kRgModes[static_cast<size_t>(mode)]; }
const SgModeRow& sgMode(SgMode mode) { return kSgModes[static_cast<size_t>(mode)]; }
const ShModeRow& shMode(ShMode mode) { return kShModes[static_cast<size_t>(mode)]; }

// The spans point at constants with static storage, so callers may keep them. Slot 2 has no list
// here and comes back empty.
std::span<const Choice> slotList(int slot) {
    switch (slot) {
    case 0: return kSexes;
    case 1: return kIdTypes;
    case 3: return kEducations;
    case 4: return kVocations;
    case 5: return kStatements;
    case 6: return kDividendChoices;
    case 7: return kPaymentChoices;
    case 8: return kOpeningFlags;
    default: return {};
    }
}

std::vector<std::string> texts(std::span<const Choice> list) {
    std::vector<std::string> out;
    for (const Choice& c : list) out.emplace_back(c.text);
    return out;
}

}  // namespace fundtable
