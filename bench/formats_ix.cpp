// IX record sets: building and reading 10,000 rows of 20 columns, plain and enciphered, next to a
// plain std::string "|" join and split of the same values (the floor any IX text must approach).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/PairedRatio.h"
#include "formats/IXStdImplV2.h"
#include "formats/ixfunc.h"

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 20;

const std::vector<std::string>& Values() {
    static const std::vector<std::string> values = [] {
        std::vector<std::string> v;
        for (int i = 0; i < kRows * kCols; ++i) v.push_back(std::to_string(i * 7919 % 100000) + (i % 5 ? "" : " x"));
        return v;
    }();
    return values;
}

void Key() {
    static const char kKey[] = "?@*KQmvb73Jx52^";
    IXSetValueKey(kKey, sizeof(kKey));
}

// Builds the answer set into the caller's buffer, as a server answer is built; gives its length.
size_t BuildInto(std::vector<char>& buffer, bool secure) {
    CIXCommon set;
    set.CreateStructAs("bench", buffer.data(), 0, static_cast<DWORD>(buffer.size()), IXSTRUCTOPT_WRITE, 0x822);
    set.InitBuffer();
    for (int c = 0; c < kCols; ++c) set.AddField(std::to_string(c + 1).c_str());
    const auto& values = Values();
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) set.AddItemValue(values[static_cast<size_t>(r * kCols + c)].c_str(), secure);
        set.AddEOL();
    }
    set.SetReturn(0, "", kRows);
    return set.GetDataLen();
}

// The floor: values joined with "|" (no escaping) into a reused string.
void PlainJoin(std::string& text) {
    const auto& values = Values();
    text.clear();
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            text += values[static_cast<size_t>(r * kCols + c)];
            text += '|';
        }
        text += "\r\n";
    }
}

size_t ReadSet(std::vector<char>& buffer, size_t len, bool secure) {
    CIXCommon set;
    set.CreateStructToNodeRead("bench", buffer.data(), static_cast<DWORD>(len));
    char out[64];
    size_t total = 0;
    while (set.HasMoreData()) {
        for (int c = 0; c < kCols; ++c)
            if (set.GetItemValueByIndex(c, out, sizeof(out), secure)) total += static_cast<size_t>(out[0]);
        set.SeekToNextRow();
    }
    return total;
}

// The floor: the joined text split back into field strings.
size_t PlainSplit(const std::string& text, std::vector<std::string>& fields) {
    size_t total = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        fields.clear();
        for (size_t p = pos; p < end;) {
            const size_t bar = text.find('|', p);
            fields.emplace_back(text, p, bar - p);
            p = bar + 1;
        }
        for (const std::string& f : fields) total += f.empty() ? 0 : static_cast<size_t>(f[0]);
        pos = end + 2;
    }
    return total;
}

// Paired ratios (PairedRatio.h) against the plain join and split; the goals are for plain values
// (argument 0), enciphered values (1) are shown against the same floor.
void BM_IXBuild_vsJoin(benchmark::State& state) {
    Key();
    const bool secure = state.range(0) != 0;
    std::vector<char> buffer(16 << 20);
    std::string text;
    bench_ratio::RunPairs(
        state, [&] { benchmark::DoNotOptimize(BuildInto(buffer, secure)); },
        [&] {
            PlainJoin(text);
            benchmark::DoNotOptimize(text.data());
        });
}
BENCHMARK(BM_IXBuild_vsJoin)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IXRead_vsSplit(benchmark::State& state) {
    Key();
    const bool secure = state.range(0) != 0;
    std::vector<char> buffer(16 << 20);
    const size_t len = BuildInto(buffer, secure);
    std::string text;
    PlainJoin(text);
    std::vector<std::string> fields;
    fields.reserve(kCols);
    bench_ratio::RunPairs(
        state, [&] { benchmark::DoNotOptimize(ReadSet(buffer, len, secure)); },
        [&] { benchmark::DoNotOptimize(PlainSplit(text, fields)); });
}
BENCHMARK(BM_IXRead_vsSplit)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
