// The quote maintenance service's hot paths:
//   PushMerge/N          one push merged into a stock holding N ticks (quote, tick, minute and
//                        K-line derivations, notices) beside MemcpyHeld/N, a copy of the bytes the
//                        stock holds; the per-merge time must not grow with N.
//   PushMerge_vsMemcpy/N the same in pairs with the copy (goal: speed_x >= 0.1 at 1,000 ticks).
//   PushMerge_Flatness   merges into a stock of 10,000 ticks in pairs with merges into one of
//                        1,000 (goal: time_x near 1, no growth with the ticks held).
//   PageAllSplit         the eight answers cut from a 30 KB full data, beside MemcpyFullData;
//   PageAllSplit_vsMemcpy in pairs with the copy (goal: speed_x >= 0.3).
//   LocalAnswer_vsMemcpy a repeated 4650 answered from the kept quote through the send hook, in
//                        pairs with a copy of the kept answer (PairedRatio.h).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "SessionManager/QuoteServices/CHQDataMaintainSvr.h"
#include "SessionManager/QuoteServices/CMaintainData.h"
#include "SessionManager/QuoteServices/PageAllSplit.h"
#include "bench/PairedRatio.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace {

using namespace quote_test;

struct Desk {
    Desk() {
        core.tmp = home.path().string() + "/";
        std::filesystem::create_directories(home.path() / "syscfg");
        std::ofstream(home.path() / "syscfg" / "timecfg.ini") << "";  // the default day
        core.system = service_test::MemoryCfg(R"({"Public":{"UseHQDataMaintain":1},"HQ":{"HQMaintainMode":2}})");
        clock->SetLocal(20261214, 10, 30);
        service = std::make_unique<qm::CHQDataMaintainSvr>(&client, &core, clock);
    }
    // A fresh stock holding `ticks` ticks, its quote, a day's minutes and 30 K-line bars.
    std::shared_ptr<qm::CMaintainData> Stock(int ticks) {
        service->SetValue("UnSubscribeStock", "600000", 1);
        service->SetValue("SubscribeStock", "600000", 1, 0);
        auto stock = service->FindMaintainData("600000,1");
        const Bytes quote = HQInfoAnswer("600000", 1, {});
        stock->GetNewHq(HQInfoRequest("600000", 1).vec(), quote.vec().data() + 8, quote.vec().data() + 96,
                        quote.vec().data(), quote.size(), 4650);
        const Bytes zst = ZSTAnswer("600000", 1, 60);
        stock->SetZST(ZSTRequest("600000", 1).vec(), zst.vec().data(), zst.size());
        const Bytes tick = TickAnswer("600000", 1, ticks);
        stock->SetTick(TickRequest("600000", 1).vec(), tick.vec().data(), tick.size());
        const Bytes fxt = FXTAnswer("600000", 1, 30);
        stock->SetFXT(FXTRequest("600000", 1).vec(), fxt.vec().data(), fxt.size());
        volume = 1000;
        return stock;
    }
    Bytes NextPush() {
        Quote q;
        q.volume = ++volume;
        q.now = 10 + float(volume % 7) * 0.01f;
        return PushRecord("600000", 1, q);
    }
    TempDir home;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    TimerCore core;
    DrainSession session;
    service_test::FakeClient client{&session};
    std::unique_ptr<qm::CHQDataMaintainSvr> service;
    uint32_t volume = 1000;
};

void PushMerge(benchmark::State& state) {
    Desk desk;
    const int ticks = int(state.range(0));
    auto stock = desk.Stock(ticks);
    int merged = 0;
    for (auto _ : state) {
        // Every 64 merges the stock starts again from its N ticks, so N is what it holds.
        if (++merged % 64 == 0) {
            state.PauseTiming();
            stock = desk.Stock(ticks);
            state.ResumeTiming();
        }
        const Bytes push = desk.NextPush();
        stock->OnPushHQ(push.vec().data(), push.size(), 111);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PushMerge)->Arg(1000)->Arg(10000);

void MemcpyHeld(benchmark::State& state) {
    const int ticks = int(state.range(0));
    const std::vector<uint8_t> held = [&] {
        std::vector<uint8_t> all = HQInfoAnswer("600000", 1, {}).vec();
        for (const Bytes& b : {TickAnswer("600000", 1, ticks), ZSTAnswer("600000", 1, 60), FXTAnswer("600000", 1, 30)})
            all.insert(all.end(), b.vec().begin(), b.vec().end());
        return all;
    }();
    std::vector<uint8_t> copy(held.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), held.data(), held.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(held.size()));
}
BENCHMARK(MemcpyHeld)->Arg(1000)->Arg(10000);

// Merges in runs of 63 from a fresh stock of `ticks` ticks, timed per merge; the stock and the
// pushes are made outside the timed part.
struct MergeRun {
    explicit MergeRun(int ticks) : ticks(ticks) {}
    double operator()() {
        auto stock = desk.Stock(ticks);
        std::vector<Bytes> pushes;
        for (int i = 0; i < kRun; ++i) pushes.push_back(desk.NextPush());
        const double start = bench_ratio::Now(bench_ratio::Clock::kThreadCpu);
        for (const Bytes& push : pushes) stock->OnPushHQ(push.vec().data(), push.size(), 111);
        return (bench_ratio::Now(bench_ratio::Clock::kThreadCpu) - start) / kRun;
    }
    static constexpr int kRun = 63;
    Desk desk;
    int ticks;
};

// A copy of the bytes a stock of `ticks` ticks holds, timed per copy in runs as long as a merge run.
struct HeldCopy {
    explicit HeldCopy(int ticks) {
        held = HQInfoAnswer("600000", 1, {}).vec();
        for (const Bytes& b : {TickAnswer("600000", 1, ticks), ZSTAnswer("600000", 1, 60), FXTAnswer("600000", 1, 30)})
            held.insert(held.end(), b.vec().begin(), b.vec().end());
        copy.resize(held.size());
    }
    double operator()() {
        const double start = bench_ratio::Now(bench_ratio::Clock::kThreadCpu);
        for (int i = 0; i < MergeRun::kRun; ++i) {
            std::memcpy(copy.data(), held.data(), held.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        return (bench_ratio::Now(bench_ratio::Clock::kThreadCpu) - start) / MergeRun::kRun;
    }
    std::vector<uint8_t> held, copy;
};

void PushMerge_vsMemcpy(benchmark::State& state) {
    MergeRun merges(int(state.range(0)));
    HeldCopy copies(int(state.range(0)));
    bench_ratio::RunSelfTimedPairs(state, std::ref(merges), std::ref(copies), 20);
}
BENCHMARK(PushMerge_vsMemcpy)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void PushMerge_Flatness(benchmark::State& state) {
    MergeRun large(10000), small(1000);
    bench_ratio::RunSelfTimedPairs(state, std::ref(large), std::ref(small), 20);
}
BENCHMARK(PushMerge_Flatness)->Iterations(1)->Unit(benchmark::kMillisecond);

// About 30 KB: the quote, levels, a day of minutes, 1,000 ticks and 240 K-line bars.
std::vector<uint8_t> FullData() {
    static constexpr size_t kUnit[12] = {1, 1, 1, 1, 1, 20, 1, 18, 16, 18, 36, 14};
    const size_t counts[12] = {120, 80, 240, 240, 240, 10, 0, 240, 0, 1000, 240, 0};
    Bytes b(252);
    b.u16(0, 1).text(2, "600000").text(24, "NAME");
    size_t at = 252;
    for (size_t k = 0; k < 12; ++k) {
        b.u32(88 + 4 * k, uint32_t(counts[k]));
        b.fill(at, counts[k] * kUnit[k], uint8_t(k));
        at += counts[k] * kUnit[k];
    }
    return b.vec();
}

void PageAllSplit(benchmark::State& state) {
    const std::vector<uint8_t> full = FullData();
    std::vector<uint8_t> answer;
    answer.reserve(full.size());
    for (auto _ : state) {
        qm::PageAllView view;
        qm::LocatePageAll(full.data(), full.size(), &view);
        for (int reqNo : {4650, 4651, 4653, 4654, 4655, 4668, 4669, 4670}) {
            qm::SplitPageAll(reqNo, view, answer);
            benchmark::DoNotOptimize(answer.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(full.size()));
}
BENCHMARK(PageAllSplit);

void MemcpyFullData(benchmark::State& state) {
    const std::vector<uint8_t> full = FullData();
    std::vector<uint8_t> copy(full.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), full.data(), full.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(full.size()));
}
BENCHMARK(MemcpyFullData);

void PageAllSplit_vsMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> full = FullData();
    std::vector<uint8_t> answer, copy(full.size());
    answer.reserve(full.size());
    bench_ratio::RunPairs(
        state,
        [&] {
            qm::PageAllView view;
            qm::LocatePageAll(full.data(), full.size(), &view);
            for (int reqNo : {4650, 4651, 4653, 4654, 4655, 4668, 4669, 4670}) {
                qm::SplitPageAll(reqNo, view, answer);
                benchmark::DoNotOptimize(answer.data());
            }
        },
        [&] {
            std::memcpy(copy.data(), full.data(), full.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        });
}
BENCHMARK(PageAllSplit_vsMemcpy)->Iterations(1)->Unit(benchmark::kMillisecond);

void LocalAnswer_vsMemcpy(benchmark::State& state) {
    Desk desk;
    auto stock = desk.Stock(1000);
    const std::vector<uint8_t> request = HQInfoRequest("600000", 1).vec();
    QuoteJob* job = QuoteJob::Redirect(4650, request);
    std::vector<uint8_t> held;
    stock->BuildHQInfoAns(held);
    std::vector<uint8_t> copy(held.size());
    bench_ratio::RunPairs(
        state,
        [&] {
            job->body() = request;
            qm::EventRecord event{qm::kEventJobSend, &desk.session, job};
            benchmark::DoNotOptimize(desk.service->OnSendBefore(&desk.session, &event));
        },
        [&] {
            std::memcpy(copy.data(), held.data(), held.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        });
    job->Release();
}
BENCHMARK(LocalAnswer_vsMemcpy)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
