// The quote answer decoders over any bytes: the combined single-stock answer, history minutes and
// tick pages never read outside the answer, and every record they return was wholly present.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/Array.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The answer buffer as the connection hands it over: header first, then the fuzzed payload.
    std::vector<uint8_t> answer(18, 0);
    answer.insert(answer.end(), data, data + size);
    std::span<const uint8_t> bytes(answer);

    CombData comb = EGetData::decodeCombData(bytes);
    if (comb.zst && comb.zst->size() * 14 > answer.size()) abort();
    if (comb.fxt && comb.fxt->size() * 32 > answer.size()) abort();
    if (comb.tick && comb.tick->size() * 12 > answer.size()) abort();
    if (comb.gbbq && comb.gbbq->size() * 21 > answer.size()) abort();

    SinHqInfo snapshot;
    snapshot.closeP = 10;
    snapshot.zsflag = size % 2;
    float pclose = 0;
    std::vector<Minute_Unit> minutes;
    EGetData::decodeHisMinutes(bytes, snapshot, pclose, minutes);
    if (minutes.size() > 32767) abort();

    HqResultData result;
    result.resultStat = 1;
    result.resultData = std::make_shared<std::vector<uint8_t>>(answer);
    ns::Array ticks;
    (void)EGetData::getTIckDaraAnsEx(ticks, result);
    if (ticks.count() == 0 || (ticks.count() - 1) * 12 > answer.size()) abort();

    ns::Dictionary dict;
    EGetData::initWithComm(nullptr, nullptr)->getCombDataAns(result, dict);
    if (!dict.contains("RESULTSTAT") || !dict.contains("FLAG")) abort();
    return 0;
}
