#include "Classes/Trade/Main/FundsLine.h"

#include <array>
#include <cstdio>
#include <initializer_list>

#include "Classes/Net/ParseRecv.h"

namespace fundsline {
namespace {

bool has(const st_zjgfinfo& r, int32_t bz) { return bz >= 0 && bz < 3 && r.bvalueflag[static_cast<size_t>(bz)]; }

// "名 %.Nf" pieces joined by one space; N is 3 for US dollars, else 2.
std::string figures(std::initializer_list<std::pair<const char*, double>> items, int32_t bz) {
    std::string out;
    char buf[64];
    for (const auto& [name, value] : items) {
        std::snprintf(buf, sizeof buf, bz == kUSD ? "%.3f" : "%.2f", value);
        if (!out.empty()) out += ' ';
        out += name;
        out += ' ';
        out += buf;
    }
    return out;
}

}  // namespace

int32_t startCurrency(const Account& account) { return account.hk ? kHKD : kRMB; }

int32_t firstAnswerCurrency(const st_zjgfinfo& record, const Account& account) {
    const std::array<int32_t, 3> order = account.hk ? std::array{kHKD, kUSD, kRMB} : std::array{kRMB, kHKD, kUSD};
    for (int32_t bz : order)
        if (has(record, bz)) return bz;
    return order[0];
}

std::optional<int32_t> nextCurrency(const st_zjgfinfo& record, const Account& account, int32_t from) {
    // Hong Kong accounts cycle HKD → USD → RMB, others RMB → USD → HKD; each step falls back to
    // the third currency.
    static constexpr std::array<std::array<int32_t, 2>, 3> kHk = {{{kHKD, kUSD}, {kRMB, kHKD}, {kUSD, kRMB}}};
    static constexpr std::array<std::array<int32_t, 2>, 3> kOther = {{{kUSD, kHKD}, {kHKD, kRMB}, {kRMB, kUSD}}};
    if (from < 0 || from > 2) return std::nullopt;
    for (int32_t bz : (account.hk ? kHk : kOther)[static_cast<size_t>(from)])
        if (has(record, bz)) return bz;
    return std::nullopt;
}

Line text(const st_zjgfinfo& r, const Account& account, int32_t bz, bool fromSwitch) {
    if (bz < 0 || bz > 2) bz = kRMB;
    const auto i = static_cast<size_t>(bz);
    if (account.broker == 64) {
        if (fromSwitch)
            return {figures({{"可用", r.keyong[i]}, {"可取", r.kqzj[i]}, {"参考市值", r.zsz[i]}, {"资产", r.zzc[i]}}, bz),
                    Colour::Profit};
        return {figures({{"可用", r.keyong[i]},
                         {"可取", r.kqzj[i]},
                         {"参考市值", r.zsz[i]},
                         {"资产", r.zzc[i]},
                         {"盈亏", r.fdyk[i]}},
                        bz),
                Colour::Profit};
    }
    if (account.broker == 104 && !fromSwitch)
        return {figures({{"余额", r.ye[i]}, {"可用", r.keyong[i]}, {"资产", r.zzc[i]}}, bz), Colour::Black};
    if (account.broker == 16 && account.hk) {
        std::string t = "承上结余 " + ConvertBigMoney2(r.csjy[i]) + " 可用资金 " + ConvertBigMoney2(r.zmjy[i]) +
                        " 总购买力 " + ConvertBigMoney2(r.keyong[i]) + " 信用额 " + ConvertBigMoney2(r.xyzj[i]) +
                        " 按揭价值 " + ConvertBigMoney2(r.ajjz[i]) + " 冻结现金 " + ConvertBigMoney2(r.djzj[i]) +
                        " 前收总市值 " + ConvertBigMoney2(r.zrzsz[i]) + " 当前总市值 " + ConvertBigMoney2(r.zsz[i]) +
                        " 借货价值 " + ConvertBigMoney2(r.jhjz[i]) + " 孖展上限额度 " + ConvertBigMoney2(r.mzlimit[i]);
        return {std::move(t), Colour::MarketValue};
    }
    if (account.broker == 16 && account.margin)
        return {figures({{"余额", r.ye[i]},
                         {"可用", r.keyong[i]},
                         {"参考市值", r.zsz[i]},
                         {"资产", r.zzc[i]},
                         {"盈亏", r.fdyk[i]}},
                        bz),
                Colour::Profit};
    return {figures({{"余额", r.ye[i]},
                     {"可用", r.keyong[i]},
                     {"可取", r.kqzj[i]},
                     {"参考市值", r.zsz[i]},
                     {"资产", r.zzc[i]},
                     {"盈亏", r.fdyk[i]}},
                    bz),
            Colour::Profit};
}

}  // namespace fundsline
