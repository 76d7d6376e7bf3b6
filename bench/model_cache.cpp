// The keyed-archive cache at start-up sizes: saving and loading 5 000 fund codes, against a JSON
// serialisation of the same records (nlohmann), and the market rules per code as an order form
// calls them on each keystroke.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/localCache.h"
#include "bench/TempFolder.h"

namespace {

// Each benchmark first builds a Home, which points the model at a temporary folder and then sets
// up the cache. The three fund benchmarks work on the list generated here: one saves it
// repeatedly, one saves it once and loads it repeatedly, and one sends it through a JSON file in
// the same folder. Record i = 5 gets jjdm "100005", jjjz about 1.005 and njjjyzt 2. The rules
// benchmark needs no list and cycles through fixed codes.
std::shared_ptr<JjInfo> funds(int n) {
    auto info = std::make_shared<JjInfo>();
    info->jjdminfo = makeList<JjdmInfo>();
    for (int i = 0; i < n; ++i) {
        auto d = std::make_shared<JjdmInfo>();
        d->jjdm = std::to_string(100000 + i);
        d->jjmc = "华夏成长混合" + std::to_string(i);
        d->jjgsdm = "98";
        d->jjjyzt = "正常";
        d->jjjz = 1.0f + i * 0.001f;
        d->njjjyzt = i % 3;
        info->jjdminfo->push_back(d);
    }
    return info;
}

// Members are destroyed in reverse order, so the cache pointer is released before the temporary
// folder goes.
struct Home {
    Home() : folder("qor-bench") {
        // Set before the cache is obtained, so its set-up already runs with the temporary home in
        // place.
        model::setHomeDirectory(folder.path());
        cache = localCache::initmainInfo();
        cache->initloginInfo("BENCH");
        cache->initWithtoken("88880001");
    }
    bench_files::TempFolder folder;
    std::shared_ptr<localCache> cache;
};

void BM_SaveFundCodes(benchmark::State& state) {
    Home home;
    auto info = funds(5000);
    for (auto _ : state) home.cache->SaveJjxx(info);
}
BENCHMARK(BM_SaveFundCodes)->Unit(benchmark::kMillisecond);

void BM_LoadFundCodes(benchmark::State& state) {
    Home home;
    // Saved once outside the timing, to give the loop something to load.
    home.cache->SaveJjxx(funds(5000));
    for (auto _ : state) {
        // A fresh target per iteration keeps one load's result out of the next; its construction
        // and destruction are timed too.
        JjInfo target;
        benchmark::DoNotOptimize(home.cache->loadJjxx(target));
    }
}
BENCHMARK(BM_LoadFundCodes)->Unit(benchmark::kMillisecond);

void BM_JsonRoundTripFundCodes(benchmark::State& state) {
    Home home;
    auto info = funds(5000);
    const std::string file = home.folder.path() + "/jjxx.json";
    for (auto _ : state) {
        nlohmann::json rows = nlohmann::json::array();
        // The text fields are dereferenced, which relies on funds having set all four in every
        // record.
        for (const auto& d : *info->jjdminfo)
            rows.push_back({{"jjdm", *d->jjdm}, {"jjmc", *d->jjmc}, {"jjgsdm", *d->jjgsdm}, {"jjjyzt", *d->jjjyzt},
                            {"jjjz", d->jjjz}, {"njjjyzt", d->njjjyzt}});
        // The temporary stream closes at the end of this statement, so the text is flushed before
        // the file is opened for reading.
        std::ofstream(file) << rows.dump();
        std::ifstream in(file);
        auto back = nlohmann::json::parse(in);
        benchmark::DoNotOptimize(back.size());
    }
}
BENCHMARK(BM_JsonRoundTripFundCodes)->Unit(benchmark::kMillisecond);

void BM_MarketRulesPerCode(benchmark::State& state) {
    Home home;
    ClientInfo client;
    const char* codes[] = {"600000", "000001", "300750", "900901", "430001", "100115", "150001", "510050"};
    std::size_t i = 0;
    for (auto _ : state) {
        // The modulus must match the number of codes; each iteration handles one code, and the
        // ninth starts again at the first.
        const std::string code = codes[i++ % 8];
        benchmark::DoNotOptimize(client.GetScNoVESK_FromCode(code, -1));
        benchmark::DoNotOptimize(client.AutoChangeGddm(nullptr, code, false, -1));
    }
}
BENCHMARK(BM_MarketRulesPerCode);

}  // namespace
