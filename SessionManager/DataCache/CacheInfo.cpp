/*
 * Derives a request's cache keys: a digest of its body joined with the target, plus the stock code
 * and market when the body yields them.
 */
#include "SessionManager/DataCache/CacheInfo.h"

#include <cstdlib>

#include "crypto/MD5.h"
#include "formats/CoreUtil.h"

namespace qor::mobile {

std::string CacheInfo::CodeKey() const {
    return stockCode + "," + std::to_string(market) + "," + std::to_string(target);
}

// The target is part of the key, so equal bodies sent to two targets are stored apart.
std::string CacheInfo::RequestKeyOf(const void* body, size_t len, int target) {
    char hex[33];
    MD5HexDigest(body, len, hex);
    return std::string(hex) + "_" + std::to_string(target);
}

CacheInfo CacheInfo::ForRequest(std::string functionKey, int target, const void* body, size_t len) {
    CacheInfo info;
    info.functionKey = std::move(functionKey);
    info.target = target;
    info.requestKey = RequestKeyOf(body, len, target);
    char code[33] = {};
    uint16_t market = 0;
    // A name without leading digits gives 0 here.
    unsigned reqNo = unsigned(std::strtoul(info.functionKey.c_str(), nullptr, 10));
    if (GetReqStockKey(reqNo, body, len, code, 32, &market)) {
        info.stockCode = code;
        info.market = int16_t(market);
    }
    return info;
}

}  // namespace qor::mobile
