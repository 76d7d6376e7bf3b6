#pragma once
// The sandbox broker's secondary services against one account: the investor risk questionnaire
// (its questions, FuncID 138, and the answers, 136, judged and scored into a risk level; a
// questionnaire answered only in part, or with an option a question does not have, is refused)
// and the ETF subscriptions and redemptions (the ETF query, 3002, and the order, 3000) of the funds
// the quote server lists (510050, 159915) at their last price, in whole creation units: a
// subscription takes the money and adds the units to the holdings, a redemption the reverse; and
// the customer's two fund accounts of the multi-bank list (922 without a direction): the main one
// (the login's, with its ledger's cash) and an assistant one (the main number and "2", with cash of
// its own), between which money moves (134) and into either of which all of it is collected (132).
// Not thread-safe; the account desk serialises the calls.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/TradeOrderBook.h"

namespace peers {

class TradeSecondaryDesk {
public:
    static constexpr const char* kIncomplete = "测评答案不完整,请重新测评";
    static constexpr const char* kNotAnEtf = "该代码不是ETF";
    static constexpr const char* kNotAUnit = "申赎份额必须为最小申赎单位1000份的整数倍";
    static constexpr const char* kNoUnits = "可赎回份额不足";
    static constexpr int64_t kCreationUnit = 1000;
    static constexpr const char* kNotOurs = "资金账号不存在";
    static constexpr const char* kSameAccount = "转出账号与转入账号相同";
    static constexpr const char* kBadAmount = "转账金额不正确";
    static constexpr const char* kTooLittle = "可转金额不足";
    static constexpr int64_t kAssistantCash = 20'000'000;   // 20,000.000
    static std::string AssistantOf(const std::string& fundAccount) { return fundAccount + "2"; }
    // The assistant account's cash of a customer.
    int64_t AssistantCash(const std::string& fundAccount) const;

    struct Question {
        const char* text;
        std::vector<const char*> options;
    };
    static const std::vector<Question>& Questionnaire();
    // The risk level of an answer text ("0;2;1;"); nothing when it does not answer every question
    // with one of its options.
    static std::optional<std::string> LevelOf(const std::string& answers);

    std::optional<TradeAnswer> Answer(const TradeRequest& request, Ledger& ledger, const std::string& fundAccount);

private:
    std::optional<TradeAnswer> EtfOrder(const TradeRequest& request, Ledger& ledger);
    std::optional<TradeAnswer> Transfer(const TradeRequest& request, Ledger& ledger, const std::string& fundAccount);
    std::optional<TradeAnswer> Collect(const TradeRequest& request, Ledger& ledger, const std::string& fundAccount);
    int64_t& assistant(const std::string& fundAccount);
    int serial_ = 0;
    std::map<std::string, int64_t> assistantCash_;   // by the main fund account
};

}  // namespace peers
