#pragma once
// The watch-list service the watch-list panel offers the rest of the screens (quote panel,
// single-stock screen, quote detail panel, order forms): add, test and remove codes, and the
// request records of the list grouped by quote-server target, handed out in batches.
//
// A request record is 7 bytes: the market byte (or the market digit as a character for a mainland
// code) and six code bytes, zero-filled.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Classes/Model/QuoteModels.h"

using VadRecord = std::vector<uint8_t>;
// Key: the 8-bit server target; the map's order is the groups' enumeration order.
using VadGroups = std::map<uint8_t, std::vector<VadRecord>>;

class OperVADDelegate {
public:
    virtual ~OperVADDelegate() = default;
    virtual bool addStock(const std::string& code, int32_t setcode) = 0;
    virtual bool deleteStock(const std::string& code, int32_t setcode) = 0;
    virtual bool stockIsIn(const std::string& code, int32_t setcode) = 0;
    virtual const VadGroups& getVadDic() const = 0;
    // One entry per stored code, in list order, holding only market and code.
    virtual const std::vector<SinHqInfo>& getVadInfoArray() const = 0;
    virtual int32_t getVadNum() const = 0;
    // getStockCodeData5:num:startindex: — how many records of a batch of at most 14 from `start`.
    static int32_t getStockCodeData5(const std::vector<VadRecord>& records, int32_t n, int32_t start) {
        return batchCount(records, n, start, 14);
    }
    // getStockCodeData6:num:startindex: — that batch, concatenated; also kept in the requested record.
    virtual std::vector<uint8_t> getStockCodeData6(const std::vector<VadRecord>& records, int32_t n, int32_t start) = 0;
    virtual void ResetBak() = 0;
    virtual const std::vector<VadRecord>& GetVadDataBak2() const = 0;

    static int32_t batchCount(const std::vector<VadRecord>& records, int32_t n, int32_t start, int32_t limit) {
        const auto count = static_cast<int32_t>(records.size());
        if (n < 1 || start < 0 || start >= count) return 0;
        return std::min({n, limit, count - start});
    }
};
