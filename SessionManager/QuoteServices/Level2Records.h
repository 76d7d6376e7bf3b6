// The level-2 adapter's record work: the binary quote records built from the outside level-2
// source's JSON (quote push, order queue, ticks) and the held server answers refreshed from the
// latest push. Every builder sizes and zero-fills its record; every reader checks the lengths of
// the records it is given before it writes into them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct JsonVariant;

namespace qor::mobile::l2 {

// An index of the level-2 source's markets: Shanghai codes beginning "8" or outside 1000..989999,
// Shenzhen codes beginning "39". (Not the bridge's index rule of the same name.)
bool IsIndexCode(const char* code, int market);

// The price-decimals class an AttachInfo carries at byte 44 (PriceDecimalsTable, first match).
struct PriceDecimalsRow {
    enum class Rule : uint8_t { NoCode, Index, Prefix, PrefixAtMost };
    uint8_t markets;  // bit 0 market 0, bit 1 market 1; 0xFF any market
    Rule rule;
    const char* prefix;
    int32_t atMost;  // PrefixAtMost: the code's number may not exceed it
    uint8_t result;
};
extern const std::array<PriceDecimalsRow, 14> PriceDecimalsTable;
int GetPriceDecimals(int market, const char* code);

// Where ApplyPushToCombHQ takes the value of a bit of field mask 1.
struct CombPushSource {
    enum class From : uint8_t { Push, HQInfo, ExtInfo };
    uint8_t bit;
    From from;
    uint8_t offset;
};
extern const std::array<CombPushSource, 12> CombPushTable;

// PushHQ (99 + 20 x levels bytes) from the source's quote JSON. `roundVolumes`: level volumes get
// 0.5 added before they are cut to integers.
std::vector<uint8_t> BuildPushHQFromJson(JsonVariant* quote, const std::string& code, int market, int levels,
                                         bool roundVolumes);
// QueueRecord (242 bytes) from the source's queue JSON and its quote object (may be null).
std::vector<uint8_t> BuildQueueFromJson(JsonVariant* data, JsonVariant* quote, const std::string& code, int market);
// TickAns from the source's tick array (newest first) for a 4655 request (46 bytes).
std::vector<uint8_t> BuildTickAnsFromJson(JsonVariant* ticks, const uint8_t* request, size_t requestLength);

// Lays the push over a held 4650 answer; `averages` (may be null) brings the four average fields.
void ApplyPushToHQInfoAns(std::vector<uint8_t>& answer, const std::vector<uint8_t>& push, JsonVariant* averages);
// Lays the push and the held 4650 answer over a held single-stock 4651 answer.
void ApplyPushToCombHQ(std::vector<uint8_t>& comb, const std::vector<uint8_t>& push,
                       const std::vector<uint8_t>& hqInfoAns);

}  // namespace qor::mobile::l2
