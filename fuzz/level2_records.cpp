// The level-2 adapter's records on arbitrary input, as the outside source and the held answers
// bring them: a quote, queue and tick JSON document (members "quote", "queue", "ticks", "avg")
// built into binary records, and the push laid over held 4650 and 4651 answers of any bytes.
// Input: a byte of levels, then three parts each a 2-byte length and its bytes (the tick
// request, the held 4650 answer, the held 4651 answer), then the JSON text. Every record has the
// size its layout gives, and a held answer keeps its size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SessionManager/QuoteServices/Level2Records.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"

namespace l2 = qor::mobile::l2;

namespace {

std::vector<uint8_t> Part(const uint8_t*& at, const uint8_t* end) {
    if (end - at < 2) return {};
    const size_t length = std::min<size_t>(at[0] | (at[1] << 8), static_cast<size_t>(end - at - 2));
    std::vector<uint8_t> part(at + 2, at + 2 + length);
    at += 2 + length;
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t* at = data + 1;
    const uint8_t* end = data + size;
    const int levels = data[0] % 12;
    const std::vector<uint8_t> request = Part(at, end);
    std::vector<uint8_t> held = Part(at, end);
    std::vector<uint8_t> comb = Part(at, end);
    const std::string text(reinterpret_cast<const char*>(at), static_cast<size_t>(end - at));
    JsonVariantPtr root = JsonVariantParseBuffer(text.data(), static_cast<int>(text.size()), 936, 936);
    // Each member comes with a reference of its own.
    JsonVariantPtr quote = root ? JsonVariantGetMember(root, "quote", 0) : nullptr;
    JsonVariantPtr queue = root ? JsonVariantGetMember(root, "queue", 0) : nullptr;
    JsonVariantPtr ticks = root ? JsonVariantGetMember(root, "ticks", 0) : nullptr;
    JsonVariantPtr averages = root ? JsonVariantGetMember(root, "avg", 0) : nullptr;

    const std::string code = text.substr(0, 8);
    const std::vector<uint8_t> push = l2::BuildPushHQFromJson(quote, code, data[0] & 1, levels, data[0] & 2);
    if (push.size() != qor::mobile::hqrec::pushhq::kFirstLevel + 20 * size_t(levels)) __builtin_trap();
    if (l2::BuildQueueFromJson(queue, quote, code, 1).size() != qor::mobile::hqrec::queue::kSize) __builtin_trap();
    l2::BuildTickAnsFromJson(ticks, request.empty() ? nullptr : request.data(), request.size());

    const size_t heldSize = held.size(), combSize = comb.size();
    l2::ApplyPushToHQInfoAns(held, push, averages);
    l2::ApplyPushToCombHQ(comb, push, held);
    if (held.size() != heldSize || comb.size() != combSize) __builtin_trap();
    return 0;
}
