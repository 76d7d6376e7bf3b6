// A full screen of the view layer: a 1024 × 768 window holding 2,000 labelled views and a chart
// view stroking a 500-segment path. Reports the time of one full redraw to pixels (goal: under one
// 60 Hz frame, 16 ms), the same with the PNG written, and 10,000 hit tests.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "bench/TempFolder.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Snapshot.h"
#include "platform/uikit/Window.h"

namespace {

class PathView : public ui::View {
public:
    using View::View;
    void drawRect(const cg::Rect& r) override {
        cg::Context* ctx = ui::currentContext();
        ctx->setStrokeColor({1, 0.3, 0.3, 1});
        for (int i = 0; i <= 500; ++i) {
            const double x = r.width() * i / 500, y = r.height() * (0.5 + 0.4 * std::sin(i * 0.13));
            if (i == 0) ctx->moveTo(x, y); else ctx->addLineTo(x, y);
        }
        ctx->strokePath();
    }
};

struct Screen {
    std::shared_ptr<ui::Window> window;
    Screen() {
        ui::Application::install(nullptr);
        window = std::make_shared<ui::Window>(cg::Rect(0, 0, 1024, 768));
        window->setBackgroundColor(ui::Color::black());
        window->makeKeyAndVisible();
        // 50 columns × 40 rows of small cells, each a labelled view.
        for (int i = 0; i < 2000; ++i) {
            const double x = (i % 50) * 20.48, y = (i / 50) * 19.2;
            auto label = std::make_shared<ui::Label>(cg::Rect(x, y, 20, 18));
            label->setText(i % 3 ? "涨" : "12");
            label->setFont(ui::Font::systemFont(10));
            label->setTextColor(i % 2 ? ui::Color::red() : ui::Color::green());
            window->addSubview(label);
        }
        auto chart = std::make_shared<PathView>(cg::Rect(0, 0, 1024, 768));
        chart->setUserInteractionEnabled(false);
        window->addSubview(chart);
        ui::Application::shared().updateViews();
    }
};

// One frame into a reused bitmap, as a display would redraw.
void BM_FullRedraw(benchmark::State& state) {
    Screen screen;
    cg::BitmapContext frame(1024, 768, 1, true);
    for (auto _ : state) {
        frame.clearRect(cg::Rect(0, 0, 1024, 768));
        ui::renderFrame(*screen.window, frame);
    }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

// The same with a fresh bitmap and a copy of its pixels (a snapshot).
void BM_FullRedrawToImage(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        cg::Image img = ui::renderImage(*screen.window);
        benchmark::DoNotOptimize(img.pixels());
    }
}
BENCHMARK(BM_FullRedrawToImage)->Unit(benchmark::kMillisecond);

void BM_FullRedrawToPNG(benchmark::State& state) {
    Screen screen;
    bench_files::TempFolder folder("qor-bench-redraw");
    const std::string path = folder.path() + "/redraw.png";
    for (auto _ : state) benchmark::DoNotOptimize(ui::renderToPNG(*screen.window, path));
}
BENCHMARK(BM_FullRedrawToPNG)->Unit(benchmark::kMillisecond);

void BM_HitTest10k(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        unsigned seed = 12345;
        for (int i = 0; i < 10000; ++i) {
            seed = seed * 1103515245u + 12345u;
            const cg::Point p{static_cast<double>(seed % 1024), static_cast<double>((seed >> 10) % 768)};
            benchmark::DoNotOptimize(screen.window->hitTest(p, nullptr));
        }
    }
}
BENCHMARK(BM_HitTest10k)->Unit(benchmark::kMillisecond);

}  // namespace
