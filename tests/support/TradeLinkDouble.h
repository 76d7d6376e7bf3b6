#pragma once
// A stand-in for the trade link under the request hub: it takes the sealed frames of the hub's
// senders (EGetData::setTradeFrameSink), opens each under the current trade key into its request
// text and fields, and answers with ParseRecv objects the test scripts, time-outs included. The
// answer goes through the trade link's receiver registry on the main loop, so the screen's
// OnReceiveData runs as it does for a real answer.
//
//   TradeLinkDouble trades(hub);
//   trades.script(182, TradeLinkDouble::table({1249}, {{"13800000000"}}));   // before the tap
//   tap(button);
//   loop.runUntilIdle();
//   EXPECT_EQ(trades.requests()[0].field("FuncID"), "528");
//
// Requests without a scripted answer wait until answerNext()/timeOutNext(). Heartbeats (kind 0)
// are recorded but never answered. The key exchange (kinds 183 and 184) is answered at once as the
// trade site does (tests/peers/trade/TradeKeyDesk) and listed in keyExchanges(), not in requests(),
// unless the test scripts an answer for that kind. Prefer the real link against tests/peers/trade's fake server
// where framing, cipher or reconnection matter.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"

namespace screentest {

struct TradeRequest {
    int16_t kind = 0;
    int16_t window = 0;
    uint64_t session = 0;
    std::string text;                          // the request text, UTF-8 (GB18030 pieces decoded)
    std::map<std::string, std::string> fields; // "FuncID", "F113", ... in the text's key=value pairs
    bool answered = false;
    // The value of `key`, "" when the text has none.
    std::string field(const std::string& key) const;
};

class TradeLinkDouble {
public:
    // Installs itself as the hub's frame sink until destroyed. The hub must have a trade link
    // (for its receiver registry).
    explicit TradeLinkDouble(std::shared_ptr<EGetData> hub);
    ~TradeLinkDouble();
    TradeLinkDouble(const TradeLinkDouble&) = delete;
    TradeLinkDouble& operator=(const TradeLinkDouble&) = delete;

    const std::vector<TradeRequest>& requests() const { return requests_; }
    const std::vector<TradeRequest>& keyExchanges() const { return keyExchanges_; }
    // Requests of one kind, in order.
    std::vector<TradeRequest> requestsOf(int16_t kind) const;
    // The kinds of the requests, in the order they were sent.
    std::vector<int16_t> kinds() const;

    // The next request of `kind` is answered with `answer` on the main loop as soon as it is sent.
    void script(int16_t kind, std::shared_ptr<ParseRecv> answer);
    void scriptTimeOut(int16_t kind) { script(kind, timeOut()); }
    // Answers the oldest unanswered request (heartbeats aside) on the main loop; fails the test
    // when none waits.
    void answerNext(std::shared_ptr<ParseRecv> answer);
    void timeOutNext() { answerNext(timeOut()); }

    // ---- answers ----
    // A successful answer whose columns are `fields` and whose rows hold the cells, parsed from
    // the text the trade server sends.
    static std::shared_ptr<ParseRecv> table(const std::vector<int>& fields,
                                            const std::vector<std::vector<std::string>>& rows,
                                            const std::string& message = "ok");
    // The server's refusal: status -1 with its number and text.
    static std::shared_ptr<ParseRecv> failed(const std::string& number, const std::string& text);
    // An answer from its status text ("I\x01" "0\x01" "type=..."), as the site writes it.
    static std::shared_ptr<ParseRecv> status(const std::string& text);
    // The key text the last key exchange answered by the double agreed ("" before any).
    const std::string& agreedKey() const { return agreedKey_; }
    // The link's own answer when none came in time ("T" "-100").
    static std::shared_ptr<ParseRecv> timeOut();

private:
    void deliver(const TradeRequest& request, std::shared_ptr<ParseRecv> answer);

    std::shared_ptr<EGetData> hub_;
    std::vector<TradeRequest> requests_, keyExchanges_;
    std::string agreedKey_;
    std::map<int16_t, std::deque<std::shared_ptr<ParseRecv>>> scripted_;
};

}  // namespace screentest
