// Engine jobs made through the class pools next to plain new and delete of the same class.
//   PoolCreateRelease: CreateJob by class name (table look-up, pool unit, zero fill, construction
//     and second-stage construction) and Release back to the pool.
//   NewDelete: the class's own create and delete on the general heap.
#include <benchmark/benchmark.h>

#include "bench/TempFolder.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "tests/taapi/TestFamily.h"

namespace {

using taapi_test::TestClient;
using taapi_test::TestJob;

struct EngineFixture {
    EngineFixture() : home("qor-bench-pools") {
        facade = CTAEngine::CreateInstance(nullptr, 0, home.path().c_str(), "");
        engine = facade->GetEngine();
        engine->RegisterClient(RTCLASS(TestClient));
        engine->AddJobClass("TestJob", RTCLASS(TestJob));
        client = engine->CreateClientObject(RTCLASS(TestClient));
    }
    ~EngineFixture() {
        client->CSkepClient::Release(nullptr, 0);
        facade->Release();
    }
    bench_files::TempFolder home;
    qor::taapi::Engine* facade;
    CTAEngine* engine;
    CTAClient* client;
};

void PoolCreateRelease(benchmark::State& state) {
    EngineFixture f;
    for (auto _ : state) {
        qor::taapi::IJob* job = f.facade->CreateJob(f.client->ToIClient(), "TestJob", 1, 0, nullptr, nullptr);
        benchmark::DoNotOptimize(job);
        job->Release();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PoolCreateRelease);

void NewDelete(benchmark::State& state) {
    const RTCLASS* cls = RTCLASS(TestJob);
    for (auto _ : state) {
        CRTObject* job = cls->create();
        benchmark::DoNotOptimize(job);
        cls->destroy(job);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NewDelete);

}  // namespace
