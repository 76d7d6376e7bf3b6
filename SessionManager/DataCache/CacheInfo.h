// The keys under which the request cache files one request, and the bookkeeping of a request it
// let go to the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qor::mobile {

struct CacheInfo {
    std::string requestKey;   // MD5 hex of the body, "_", the target: "%s_%d"
    std::string functionKey;  // decimal "ReqNo" of a redirect, or the TQL name
    std::string stockCode;    // empty for requests without a stock key
    int16_t market = 0;
    uint32_t batchId = 0;
    int64_t startTime = 0;  // ms since 1970, when the request was intercepted
    int target = 0;

    // "%s,%d,%d" of stock code, market and target.
    std::string CodeKey() const;

    // The keys of a request body. The stock key is read only from quote requests of the numbers
    // that carry one; any other body gives an empty code and market 0.
    static CacheInfo ForRequest(std::string functionKey, int target, const void* body, size_t len);
    // "%s_%d" of the body's MD5 hex and the target.
    static std::string RequestKeyOf(const void* body, size_t len, int target);
};

}  // namespace qor::mobile
