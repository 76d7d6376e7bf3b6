// The quote grid's page: a 20-row page of the 20-column quote list rebuilt from its model (one cell
// view per cell and the filler row, texts and colours), then scrolled sideways over its columns
// and pulled for the next page, as each list answer and a person's browsing do. Goal: under 8 ms
// a page, fill and scroll together.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Classes/Quote/Lists/DataGridComponent.h"

namespace {

std::shared_ptr<DataGridComponentDataSource> page() {
    static const int kWidths[] = {82, 72, 72, 72, 72, 92, 72, 72, 72, 72, 72, 82, 72, 92, 92, 92, 92, 72, 72, 72};
    auto ds = std::make_shared<DataGridComponentDataSource>();
    for (int c = 0; c < 20; ++c) {
        ds->titles.push_back("列" + std::to_string(c));
        ds->columnWidth.push_back(std::to_string(kWidths[c]));
    }
    for (int r = 0; r < 20; ++r) {
        auto s = std::make_shared<SinHqInfo>();
        s->gpcode = std::to_string(600000 + r);
        s->gpname = "证券" + std::to_string(r);
        s->setcode = 1;
        s->closeP = 10;
        s->nowP = 9.5f + r * 0.05f;
        s->openP = 10.1f;
        s->maxP = 10.6f;
        s->minP = 9.4f;
        s->zad = s->nowP - s->closeP;
        s->zaf = s->zad * 10;
        s->zef = 12;
        s->volume = 123456.0f * (r + 1);
        s->amount = 2.5e8f;
        s->J_zgb = 2500000;
        s->ActiveCapital = 250000;
        s->J_zsz = 25000;
        s->liangbi = 1.2f;
        s->exchange = 0.8f;
        s->J_syl = 15.5f;
        s->inside = 5000;
        s->outside = 7000;
        s->dataPre = 2;
        ds->data.push_back(s);
    }
    return ds;
}

void BM_QuoteGridFillAndScrollPage(benchmark::State& state) {
    auto grid = DataGridComponent::make(cg::Rect(0, 0, 944, 798), page(), 0, {});
    grid->setFrame(cg::Rect(0, 0, 944, 798), false, 0);
    for (auto _ : state) {
        grid->clearLabel();
        grid->fillData();
        for (int step = 0; step < 4; ++step) grid->vRight->wheel(cg::Point{-150, 0});   // sideways over the columns
        grid->vLeft->wheel(cg::Point{0, -40});                                          // a pull for the next page
        benchmark::DoNotOptimize(grid->cellAt(19, 19));
    }
}
BENCHMARK(BM_QuoteGridFillAndScrollPage)->Unit(benchmark::kMillisecond);

// The fill alone, for telling the cell building from the scrolling.
void BM_QuoteGridFillPage(benchmark::State& state) {
    auto grid = DataGridComponent::make(cg::Rect(0, 0, 944, 798), page(), 0, {});
    grid->setFrame(cg::Rect(0, 0, 944, 798), false, 0);
    for (auto _ : state) {
        grid->clearLabel();
        grid->fillData();
        benchmark::DoNotOptimize(grid->cellAt(19, 19));
    }
}
BENCHMARK(BM_QuoteGridFillPage)->Unit(benchmark::kMillisecond);

}  // namespace
