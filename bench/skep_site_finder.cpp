// Wall time of a 20-site search on loopback, five sites slow (100 ms before they answer) and the
// other fifteen at once; fifteen answers are enough and the grace period is 50 ms, so the slow
// probes are left to SafeDestroy. Arguments: throttle off (0) or on (1).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "skep/WebSiteFinder.h"
#include "tests/peers/skep/ProbeServer.h"

namespace {

class BenchFinder : public CWebSiteFinder {
public:
    BenchFinder() {
        m_strMethod = "GET";
        m_strPath = "/";
        m_nGracePeriod = 50;
        m_nConnectTimeout = 2;
        m_nRecvTimeout = 2;
    }
    void Destroy() override { delete this; }
    int WantAckNum() override { return 15; }
    uint32_t Metric(const SITEINFO&, const FINDINFO& f) override { return static_cast<uint32_t>(f.nDelay); }
    int ParseAnswer(const char*, int length, FINDINFO* f) override {
        f->nMax = 100;
        f->nCur = 1;
        return length > 0;
    }
};

void TwentySites(benchmark::State& state) {
    peers::ProbeServer fast;
    peers::ProbeScript slowScript;
    slowScript.delayMs = 100;
    peers::ProbeServer slow(slowScript);
    if (!fast.Start() || !slow.Start()) {
        state.SkipWithError("no loopback port");
        return;
    }
    int found = 0;
    for (auto _ : state) {
        auto* finder = new BenchFinder;
        finder->m_bThrottle = static_cast<BYTE>(state.range(0));
        for (int i = 0; i < 20; i++) finder->AddSite("127.0.0.1", i % 4 == 3 ? slow.Port() : fast.Port(), 0, 0);
        TClibStr trace;
        found += finder->FindNearSite(trace) >= 0;
        finder->SafeDestroy();
    }
    state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(TwentySites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
