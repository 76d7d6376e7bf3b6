// IX record sets: building and reading 10,000 rows of 20 columns, plain and enciphered, next to a
// plain std::string "|" join and split of the same values (the floor any IX text must approach).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

std::string Build(bool secure) {
    static std::vector<char> buffer(16 << 20);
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
    return std::string(set.GetBuffer(), set.GetDataLen());
}

void BM_IXBuild(benchmark::State& state) {
    Key();
    const bool secure = state.range(0) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(Build(secure));
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_IXBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IXRead(benchmark::State& state) {
    Key();
    const bool secure = state.range(0) != 0;
    std::string text = Build(secure);
    for (auto _ : state) {
        CIXCommon set;
        set.CreateStructToNodeRead("bench", text.data(), static_cast<DWORD>(text.size()));
        char out[64];
        size_t total = 0;
        while (set.HasMoreData()) {
            for (int c = 0; c < kCols; ++c)
                if (set.GetItemValueByIndex(c, out, sizeof(out), secure)) total += out[0];
            set.SeekToNextRow();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_IXRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: values joined with "|" (no escaping) and split back.
void BM_PlainJoin(benchmark::State& state) {
    const auto& values = Values();
    for (auto _ : state) {
        std::string text;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                text += values[static_cast<size_t>(r * kCols + c)];
                text += '|';
            }
            text += "\r\n";
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_PlainJoin)->Unit(benchmark::kMillisecond);

void BM_PlainSplit(benchmark::State& state) {
    std::string text;
    const auto& values = Values();
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) text += values[static_cast<size_t>(r * kCols + c)] + '|';
        text += "\r\n";
    }
    for (auto _ : state) {
        std::vector<std::string> fields;
        fields.reserve(kCols);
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
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_PlainSplit)->Unit(benchmark::kMillisecond);

}  // namespace
