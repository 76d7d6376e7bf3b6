// The bridge's combined quote answer decoder (80 securities, both column masks full: 64 mask bits,
// of which the 46 that name a column carry a value) beside a memcpy of the same bytes, the floor
// of any decoder that must at least read them. Names in GBK Chinese, as the servers send them, and
// in ASCII, which skips the text decoder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "SessionManager/SessionMgrBridge/Families/QuoteColumns.h"
#include "SessionManager/SessionMgrBridge/Families/QuotePairCodec.h"
#include "bench/PairedRatio.h"
#include "platform/foundation/Encoding.h"

namespace {

constexpr int kSecurities = 80;

std::vector<uint8_t> CombinedAnswer(bool chinese) {
    const size_t columns = quote_pairs::ColumnsOf(0xFFFFFFFF, 0xFFFFFFFF).size();
    std::vector<uint8_t> a(26, 0);
    std::memset(a.data(), 0xFF, 8);
    a[24] = kSecurities;
    const std::string name = chinese ? ns::encode("浦发银行", ns::Encoding::GB18030).value_or("") : "PFYH";
    for (int i = 0; i < kSecurities; ++i) {
        const size_t at = a.size();
        a.resize(at + 68 + 4 * columns, 0);
        a[at] = 1;
        const std::string code = std::to_string(600000 + i);
        std::memcpy(&a[at + 2], code.data(), code.size());
        std::memcpy(&a[at + 24], name.data(), name.size());
        for (size_t c = 0; c < columns; ++c) {
            const float v = 10.0f + static_cast<float>(c + i);
            std::memcpy(&a[at + 68 + 4 * c], &v, 4);
        }
    }
    return a;
}

void BM_CombinedDecoder_vsMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> answer = CombinedAnswer(state.range(0) != 0);
    std::vector<uint8_t> copy(answer.size());
    bench_ratio::RunPairs(
        state, [&] { benchmark::DoNotOptimize(quote_pairs::DecodeCombHQ(QuoteAnswer(answer))); },
        [&] {
            std::memcpy(copy.data(), answer.data(), answer.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        });
    state.counters["bytes"] = static_cast<double>(answer.size());
}
BENCHMARK(BM_CombinedDecoder_vsMemcpy)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
