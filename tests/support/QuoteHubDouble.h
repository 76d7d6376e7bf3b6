#pragma once
// A stand-in for the quote side of the request hub: it takes the place of the hub's operation
// queue (EGetData::setOperationSink), records every quote operation a screen adds and lets the
// test complete each one with the result dictionary its decoder would have made. The result
// reaches the screen's action on the main loop, as a real answer does; nothing runs on a worker
// and nothing touches the network.
//
//   QuoteHubDouble quotes(hub);
//   tap(button);                                   // the screen adds its operation
//   ASSERT_EQ(quotes.requests().size(), 1u);
//   EXPECT_EQ(quotes.requests()[0].reqID, 12);
//   quotes.answerNext({{"RESULTSTAT", "1"}, {"NUM", 3}});
//   loop.runUntilIdle();                           // the action runs
//
// Prefer the real hub against tests/peers/quote's fake server where the decoder itself matters.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "platform/foundation/Dictionary.h"

namespace screentest {

// One recorded operation. `code` and `setcode` are the "sendzqdm"/"sendsetcode" tag (SetGpInfo)
// as it was when the operation was added.
struct QuoteRequest {
    int16_t reqID = 0;
    int16_t reqNo = 0;
    uint8_t target = 0;
    int16_t port = 0;
    std::vector<uint8_t> body;
    std::vector<uint8_t> entries;  // watch-list entries of the Ex forms
    std::string code;
    int16_t setcode = 0;
    std::string action;            // the selector text of the action, "dealTheSoftVer:"
    bool answered = false;
    std::shared_ptr<GetDataOperation> operation;
};

class QuoteHubDouble {
public:
    // Installs itself as the hub's operation sink until destroyed.
    explicit QuoteHubDouble(std::shared_ptr<EGetData> hub);
    ~QuoteHubDouble();
    QuoteHubDouble(const QuoteHubDouble&) = delete;
    QuoteHubDouble& operator=(const QuoteHubDouble&) = delete;

    const std::vector<QuoteRequest>& requests() const { return requests_; }
    // Recorded operations not completed yet.
    size_t pending() const;
    // The operations recorded since the last call (all are kept in requests()).
    std::vector<QuoteRequest> takeNew();

    // Completes request `index` (of requests()) with `result` on the main loop. A request can be
    // completed once; a second answer fails the test.
    void answer(size_t index, ns::Value result);
    // Completes the oldest request not yet completed; fails the test when there is none.
    void answerNext(ns::Value result);
    void answerNext(std::initializer_list<ns::Dictionary::Entry> result) {
        answerNext(ns::Value(ns::Dictionary::make(result)));
    }
    // A failed exchange as the operation reports it: {"RESULTSTAT": status}.
    void failNext(int status = -1);

    // Drops the record (the sink stays).
    void clear() { requests_.clear(); taken_ = 0; }

private:
    std::shared_ptr<EGetData> hub_;
    std::vector<QuoteRequest> requests_;
    size_t taken_ = 0;
};

}  // namespace screentest
