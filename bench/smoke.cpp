/*
 * Times qor::parseVersionArg on the literal "--version", with DoNotOptimize keeping the otherwise
 * unused result alive.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "app/version.h"

static void BM_ParseVersionArg(benchmark::State& state) {
    const char* arg = "--version";
    for (auto _ : state) benchmark::DoNotOptimize(qor::parseVersionArg(arg, std::strlen(arg)));
}
BENCHMARK(BM_ParseVersionArg);
