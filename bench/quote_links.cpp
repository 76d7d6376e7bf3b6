// The per-job cost of the quote session's send and answer hooks:
//   MoreLinkHooks_vsQueue  one quote job through the multi-link service's send window (queued,
//                          popped, executed, answered, timed into the ring), in pairs with a bare
//                          queue push and pop of the same job (PairedRatio.h).
//   PartitionPass_vsQueue  one job the page partition lets pass (another stock while a page
//                          waits for its full data), in pairs with the same bare queue.
#include <benchmark/benchmark.h>

#include <deque>

#include "SessionManager/QuoteServices/CMoreLinkSvc.h"
#include "SessionManager/QuoteServices/CPageReqPartitionSvc.h"
#include "bench/PairedRatio.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace {

using namespace quote_test;

struct Rig {
    explicit Rig(const char* config) {
        core.system = service_test::MemoryCfg(config);
        core.sessions.byName["HQSession"] = &session;
        job = QuoteJob::Redirect(4650, HQInfoRequest("000001", 0).vec());
    }
    ~Rig() { job->Release(); }
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    TimerCore core;
    DrainSession session;
    QuoteJob* job;
    std::deque<qor::taapi::IJob*> queue;
};

// The anchor: the job into a queue and out again, with the reference the queue would hold.
void BarePushPop(Rig& rig) {
    rig.job->Set("AddRef");
    rig.queue.push_back(rig.job);
    qor::taapi::IJob* out = rig.queue.front();
    rig.queue.pop_front();
    benchmark::DoNotOptimize(out);
    out->Release();
}

void MoreLinkHooks_vsQueue(benchmark::State& state) {
    Rig rig(R"({"HQ":{"UseReqLimit":1}})");
    qm::CMoreLinkSvc service(nullptr, &rig.core, rig.clock);
    qm::EventRecord send{qm::kEventJobSend, &rig.session, rig.job};
    qm::EventRecord answer{qm::kEventJobReceived, &rig.session, rig.job};
    bench_ratio::RunPairs(
        state,
        [&] {
            benchmark::DoNotOptimize(service.OnSendBefore(&rig.session, &send));
            rig.clock->AdvanceMs(40);
            benchmark::DoNotOptimize(service.OnJobAnswer(&rig.session, &answer));
        },
        [&] { BarePushPop(rig); });
}
BENCHMARK(MoreLinkHooks_vsQueue)->Iterations(1);

void PartitionPass_vsQueue(benchmark::State& state) {
    Rig rig(R"({"HQ":{"UsePageAllHQ":1}})");
    qm::CPageReqPartitionSvc service(nullptr, &rig.core, rig.clock);
    service.SetValue("OneStockStart", "600000", 1, 0, "");
    qm::EventRecord send{qm::kEventJobSend, &rig.session, rig.job};
    bench_ratio::RunPairs(
        state, [&] { benchmark::DoNotOptimize(service.OnSendBefore(&rig.session, &send)); },
        [&] { BarePushPop(rig); });
}
BENCHMARK(PartitionPass_vsQueue)->Iterations(1);

}  // namespace
