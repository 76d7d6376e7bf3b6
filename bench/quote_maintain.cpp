// The quote maintenance service's hot paths:
//   PushMerge/N          one push merged into a stock holding N ticks (quote, tick, minute and
//                        K-line derivations, notices) beside MemcpyHeld/N, a copy of the bytes the
//                        stock holds; the per-merge time must not grow with N.
//   PageAllSplit         the eight answers cut from a 30 KB full data, beside MemcpyFullData.
//   LocalAnswer_vsMemcpy a repeated 4650 answered from the kept quote through the send hook, in
//                        pairs with a copy of the kept answer (PairedRatio.h).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>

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
