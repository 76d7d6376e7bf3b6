// The Foundation stand-in's hot paths: result dictionaries built and read per quote answer,
// texts formatted per grid cell, and the main loop's posts and timers.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Value.h"

namespace {

// The dictionary is made inside the timed loop, so its creation and release count along with the
// eight writes and eight lookups.
void BM_ResultDictionaryBuildAndRead(benchmark::State& state) {
  static const char* kKeys[] = {"RESULTSTAT", "NUM", "STOCK", "recvLen", "QUITFLAG", "isPatch", "CODE", "NAME"};
  for (auto _ : state) {
    auto d = ns::Dictionary::make();
    for (int i = 0; i < 8; ++i) d->setObject(ns::Value(i), kKeys[i]);
    int sum = 0;
    // Reading every value back gives 0 + 1 + ... + 7 = 28; the sum keeps the lookups from being
    // optimised away.
    for (const char* k : kKeys) sum += d->objectForKey(k).intValue();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ResultDictionaryBuildAndRead);

void BM_FormatGridCell(benchmark::State& state) {
  ns::Value name("贵州茅台");
  for (auto _ : state) {
    // The width in %8.2f pads 1688.50, seven characters, with one leading space; %% yields a
    // literal percent sign.
    auto s = ns::format("%@ %8.2f %2.0f%% %06d", name, 1688.5, 3.25, 600519);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FormatGridCell);

void BM_StringIntValue(benchmark::State& state) {
  ns::Value v("  -123456789");
  for (auto _ : state) benchmark::DoNotOptimize(v.intValue());
}
BENCHMARK(BM_StringIntValue);

void BM_Utf16Substring(benchmark::State& state) {
  const std::string text = "A股600519贵州茅台,收盘价1688.50";
  // Counted in UTF-16 units, "A股600519" fills 0 to 7, so start 8 and length 4 cover "贵州茅台"; in
  // UTF-8 bytes that name starts at 10.
  for (auto _ : state) benchmark::DoNotOptimize(ns::str::substring(text, {8, 4}));
}
BENCHMARK(BM_Utf16Substring);

void BM_RunLoopPostsPerPass(benchmark::State& state) {
  ns::RunLoop loop;
  const int n = static_cast<int>(state.range(0));
  int ran = 0;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) loop.post([&ran] { ++ran; });
    loop.runPass();
  }
  benchmark::DoNotOptimize(ran);
  // Counts posts, not passes, so the rates for 1 and 100 posts per pass compare directly.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RunLoopPostsPerPass)->Arg(1)->Arg(100);

}  // namespace
