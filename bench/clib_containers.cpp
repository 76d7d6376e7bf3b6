// TClibStr and TClibMap against the standard types, in one run:
//   bench_clib_containers --benchmark_filter=.
// The goal is to stay within 1.5x of std::string and std::unordered_map.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "clib/TClibMap.h"
#include "clib/TClibStr.h"

namespace {

// Runs the same append, copy, insert and lookup loops once on the clib type and once on its
// standard counterpart, so the two rows of a pair differ only in the container. The map benchmarks
// share the key list of keyTexts, fetched before timing starts. Insert builds and destroys a map
// in every iteration, while lookup fills one map beforehand and only reads it.
constexpr int kKeys = 10000;

const std::vector<std::string>& keyTexts() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        // The step of 7 keeps the keys distinct, from SH600000 to SH669993, so a filled map holds
        // kKeys entries.
        for (int i = 0; i < kKeys; ++i) k.push_back("SH" + std::to_string(600000 + i * 7));
        return k;
    }();
    return keys;
}

void StrAppend_TClibStr(benchmark::State& state) {
    for (auto _ : state) {
        TClibStr s;
        // Seven characters a round make 7,000 in the end, starting from an empty string each
        // iteration, so the cost of growing is part of the figure.
        for (int i = 0; i < 1000; ++i) {
            s += "field=";
            s += 'x';
        }
        benchmark::DoNotOptimize(s.GetString());
    }
}
BENCHMARK(StrAppend_TClibStr);

void StrAppend_std(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < 1000; ++i) {
            s += "field=";
            s += 'x';
        }
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(StrAppend_std);

// Copies handed around and read, one in eight changed: the copy-on-write case.
void StrCopy_TClibStr(benchmark::State& state) {
    TClibStr source(std::string(static_cast<size_t>(state.range(0)), 'q').c_str());
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            TClibStr copy = source;
            // Hits i = 0, 8, ... 56, so 8 of the 64 copies are written to. The source has to keep
            // its text, as the next copy is taken from it.
            if ((i & 7) == 0) copy.SetAt(0, 'w');
            benchmark::DoNotOptimize(copy.GetString());
        }
    }
}
BENCHMARK(StrCopy_TClibStr)->Arg(16)->Arg(256);

void StrCopy_std(benchmark::State& state) {
    std::string source(static_cast<size_t>(state.range(0)), 'q');
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            // A std::string copy duplicates its characters at once, whether or not it is changed
            // later.
            std::string copy = source;
            if ((i & 7) == 0) copy[0] = 'w';
            benchmark::DoNotOptimize(copy.data());
        }
    }
}
BENCHMARK(StrCopy_std)->Arg(16)->Arg(256);

void MapInsert_TClibMap(benchmark::State& state) {
    const auto& keys = keyTexts();
    for (auto _ : state) {
        TClibMapSzToInt map(64);
        map.InitHashTable(16411);
        for (int i = 0; i < kKeys; ++i) map.SetAt(keys[static_cast<size_t>(i)].c_str(), i);
        benchmark::DoNotOptimize(map.GetCount());
    }
}
BENCHMARK(MapInsert_TClibMap);

void MapInsert_std(benchmark::State& state) {
    const auto& keys = keyTexts();
    for (auto _ : state) {
        std::unordered_map<std::string, int> map;
        // Room for 16,411 entries up front, so 10,000 inserts cause no rehash; the TClibMap side
        // gets the same number.
        map.reserve(16411);
        for (int i = 0; i < kKeys; ++i) map[keys[static_cast<size_t>(i)]] = i;
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(MapInsert_std);

void MapLookup_TClibMap(benchmark::State& state) {
    const auto& keys = keyTexts();
    TClibMapSzToInt map(64);
    map.InitHashTable(16411);
    for (int i = 0; i < kKeys; ++i) map.SetAt(keys[static_cast<size_t>(i)].c_str(), i);
    for (auto _ : state) {
        long sum = 0;
        for (const auto& k : keys) {
            // Every key was inserted, so each lookup should hit and the sum come to 0 + 1 + ... +
            // 9999 = 49,995,000, which fits even a 32-bit long.
            int v = 0;
            if (map.Lookup(k.c_str(), v)) sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(MapLookup_TClibMap);

void MapLookup_std(benchmark::State& state) {
    const auto& keys = keyTexts();
    std::unordered_map<std::string, int> map;
    map.reserve(16411);
    for (int i = 0; i < kKeys; ++i) map[keys[static_cast<size_t>(i)]] = i;
    for (auto _ : state) {
        long sum = 0;
        for (const auto& k : keys) {
            // The keys are already std::string, so find needs no temporary; the end check mirrors
            // the found test of the TClibMap loop.
            auto it = map.find(k);
            if (it != map.end()) sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(MapLookup_std);

}  // namespace
