#pragma once
// The sandbox broker's Hong Kong money desk, for the Hong Kong account (88090001) only: its bank
// link and the transfers over it, and the new issue it offers.
//
// The link (汇丰银行) starts activated at the bank only (state 2): the securities side is
// activated through FuncID 2122 (with F417, the bank account), after which the link is active
// (state 3). The links answer FuncID 302, the balances 104 with F113=3 (F300 the cash, F471 what
// may leave), a transfer 900 (F1108 0 in, 1 out; Hong Kong dollars only): money in asks the bank
// password, money out the funds password, as the link's rules (1120, 1121) tell the form. It
// refuses a transfer over a link that is not active, a wrong password, an amount that is not
// above zero or more than the bank holds (in) or the account may draw (out), another currency.
//
// The new issue, 沙盒科技 (08888), is listed as the account's IPO (FuncID 1156) and described with
// its quantities and their amounts at HK$20.20 a share, the fees (HK$100.00 either way), the 90 %
// financing and its tiers (1158). An application (208) holds what the applicant pays (the amount
// and fee in cash; a tenth of the amount and the fee financed) and shows in the applications made
// (1116, with the financed amount, the ratio and the fee a cancel sends back); a change (210)
// replaces it and a cancel (212) gives back what it held. It refuses a code not offered, a
// quantity not offered, more than the account may draw, a second application, a change or
// cancel of none, and the cancel of a financed application, which the list marks not
// cancellable (F168 0).
//
// The account's funds (504) and the session's bank list (908, 922) are in Hong Kong dollars, the
// list naming the same link.
//
// Not thread-safe; the account desk serialises it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/TradeOrderBook.h"

namespace peers {

class TradeHkCashDesk {
public:
    static constexpr const char* kBankCode = "HSBC";
    static constexpr const char* kBankName = "汇丰银行";
    static constexpr const char* kBankAccount = "400-888123-001";
    static constexpr const char* kBankPassword = "654321";
    static constexpr const char* kNotActive = "银证关系未激活,不能转账";
    static constexpr const char* kAlreadyActive = "该银行账户证券端已激活";
    static constexpr const char* kWrongPassword = "密码错误";
    static constexpr const char* kBadAmount = "转账金额不正确";
    static constexpr const char* kTooMuch = "可转金额不足";
    static constexpr const char* kHongKongDollarsOnly = "只支持港币转账";
    static constexpr const char* kIpoCode = "08888";
    static constexpr const char* kIpoName = "沙盒科技";
    static constexpr const char* kNoSuchIpo = "没有该IPO";
    static constexpr const char* kNotOffered = "申请数量不在可申请数量之内";
    static constexpr const char* kAlreadyApplied = "该IPO已申请,请修改原申请";
    static constexpr const char* kNoApplication = "没有可修改的IPO申请";
    static constexpr const char* kNothingToCancel = "没有可撤销的IPO申请";
    static constexpr const char* kFinancedStays = "融资申购不能撤单!";

    // The answer for a Hong Kong money request of the Hong Kong account; nothing otherwise.
    std::optional<TradeAnswer> Answer(const TradeRequest& request, Ledger& ledger, const std::string& fundAccount,
                                      const std::string& fundsPassword);

private:
    struct Link {
        int state = 2;                         // 2 bank side only, 3 both
        int64_t bankThousandths = 200'000'000;  // HK$200,000.000 at the bank
    };
    struct Application {
        std::string number;
        int64_t quantity = 0, heldThousandths = 0;
        bool financed = false;
    };
    TradeAnswer Transfer(const TradeRequest& request, Ledger& ledger, Link& link, const std::string& fundsPassword);
    TradeAnswer Apply(const TradeRequest& request, Ledger& ledger, std::optional<Application>& made);
    TradeAnswer Cancel(const TradeRequest& request, Ledger& ledger, std::optional<Application>& made);

    std::map<std::string, Link> links_;
    std::map<std::string, std::optional<Application>> applications_;
    int serial_ = 0;
};

}  // namespace peers
