#pragma once
// The broker's copy of a user's watch list, as the trade server keeps it: FuncID 350 answers when
// the list was last uploaded (field 1219), 346 stores an upload (the base64 payload F1227 and its
// raw length F132) and answers field 149, 348 hands the stored payload back (field 113 "1" for
// zlib and base64, field 1227 the payload). Other requests are not its business.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "tests/peers/trade/FakeTradeServer.h"

namespace peers {

class WatchListCloud {
public:
    // The answer for a watch-list request, nothing for any other request. Any thread.
    std::optional<TradeAnswer> Answer(const TradeRequest& request);

    // What was uploaded last ("" before any upload) and when.
    std::string Payload() const;
    std::string UploadedAt() const;
    // The time text an upload is stamped with (default: the wall clock, "%Y-%m-%d %H:%M:%S").
    std::function<std::string()> clock;

private:
    mutable std::mutex mutex_;
    std::string payload_, uploadedAt_;
};

// The value of `key` ("FuncID", "F1227") in a request text of "key=value&" pairs; "" when absent.
std::string RequestField(const std::string& text, const std::string& key);

}  // namespace peers
