#pragma once
// The sandbox broker's deposit notices of the Hong Kong account (FuncID 912): money the customer
// says was paid in at the bank, to be matched by the broker's cash desk later, so a notice moves
// no money. A notice is taken when it names the account's bank link (code and account), a
// currency and a way of paying in the form lists, an amount above zero, a serial number the
// account has not given before, and a day that is not after today (yyyyMMdd) with a time of day
// (HH:mm); anything else is refused with the broker's reason. A taken notice is answered with its
// number (1106). Not thread-safe; the account desk serialises it.

#include <cstdint>
#include <set>
#include <string>

#include "tests/peers/trade/FakeTradeServer.h"

namespace peers {

class TradeHkDepositDesk {
public:
    static constexpr const char* kWrongBank = "存款银行不是本账户的银行";
    static constexpr const char* kBadCurrency = "不支持的存款币种";
    static constexpr const char* kBadMethod = "不支持的存款方式";
    static constexpr const char* kBadAmount = "存款金额不正确";
    static constexpr const char* kNoSerial = "请提供银行流水号";
    static constexpr const char* kSerialKnown = "该流水号已登记";
    static constexpr const char* kBadDay = "存入日期不正确";
    static constexpr const char* kFutureDay = "存入日期不能晚于今天";
    static constexpr const char* kBadTime = "存入时间不正确";

    // The answer to a notice naming `bankCode` and `bankAccount` as the account's link.
    TradeAnswer Notice(const TradeRequest& request, const std::string& bankCode, const std::string& bankAccount);
    int taken() const { return serial_; }
    // The local day `days` from today, "yyyyMMdd".
    static std::string LocalDay(int days = 0);

private:
    std::set<std::string> serials_;
    int serial_ = 0;
};

}  // namespace peers
