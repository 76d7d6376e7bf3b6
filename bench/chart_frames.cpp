// What a person feels on the K-line chart: the frame after a cross-hair move and after a one-bar
// scroll, each from the touch to the repainted part on the window, with the chart at 1024 x 768 in
// the device window (320 day bars, MACD), beside a full repaint of the chart (its whole drawing
// done again and its whole area repainted) in interleaved pairs of thread CPU time (time_x = the
// frame / the full repaint; ours_us is the frame). Goals: a cross-hair frame under 1 ms, a one-bar
// scroll under 2.5 ms. Needs a display (DISPLAY, e.g. `xvfb-run -a -s "-screen 0 1280x1100x24"
// bench_chart_frames`); without one each case is skipped.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Classes/Chart/Views/DataFxtComponent.h"
#include "Classes/Chart/Views/DataFxtDrawView.h"
#include "bench/PairedRatio.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"
#include "platform/window/DeviceWindow.h"
#include "tests/Classes/Chart/Views/ChartHub.h"

namespace {

struct KLineWindow {
    std::shared_ptr<EGetData> hub = charttest::makeChartHub(QOR_SOURCE_DIR);   // the chart holds it weakly
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::window::DeviceWindow> device;
    std::shared_ptr<DataFxtComponent> chart;
    std::string error;

    KLineWindow() {
        ui::Application::install(nullptr);
        window = std::make_shared<ui::Window>(cg::Rect(0, 0, 1024, 768));
        window->makeKeyAndVisible();
        chart = DataFxtComponent::make(cg::Rect(0, 0, 1024, 768), hub);
        chart->setFrame(cg::Rect(0, 0, 1024, 768));
        chart->showAnalyse(charttest::dayBars(320), charttest::chartQuote(1, "600000", 10));
        window->addSubview(chart);
        device = ui::window::DeviceWindow::open(error);
        if (device) device->paintNow(true);
    }
    ~KLineWindow() {
        device.reset();
        chart.reset();
        window.reset();
        ui::Application::install(nullptr);
    }
    // The x of bar `k` of the window on screen, and a y inside the price pane.
    double barX(int k) const { return chart->m_dWidth / 2 + chart->dPer * k; }
    double priceY() const { return chart->kLineRect.origin.y + chart->kLineRect.size.height / 2; }
    // The chart's whole drawing done again and its whole area repainted.
    void fullRepaint() {
        chart->setNeedsDisplay();
        chart->drawView->drawTheView();
        device->paintNow(false);
    }
};

// `touch` (a move and what it changes) and the frame after it, in pairs with a full repaint;
// `down` puts the finger down first and answers where, for lifting it at the end.
template <class Down, class Touch>
void pairedWithFullRepaint(benchmark::State& state, Down down, Touch touch) {
    KLineWindow w;
    if (!w.device) {
        state.SkipWithError(("no window: " + w.error).c_str());
        return;
    }
    auto& app = ui::Application::shared();
    const double y = w.priceY();
    const double x = down(w, app, y);
    const auto frame = [&] {
        touch(w, app, y);
        w.device->paintNow(false);
    };
    bench_ratio::RunPairs(state, frame, [&] { w.fullRepaint(); });
    app.touchesEnded({{x, y}});
}

void BM_KLineCrossHairFrame(benchmark::State& state) {
    int step = 0;
    pairedWithFullRepaint(
        state,
        [](KLineWindow& w, ui::Application& app, double y) {
            app.touchesBegan({{w.barX(10), y}});   // a tap shows the cross-hair
            app.touchesEnded({{w.barX(10), y}});
            app.touchesBegan({{w.barX(10), y}});
            w.device->paintNow(false);
            return w.barX(10);
        },
        // Back and forth over 40 bars, one bar a move: each move a new bar, price and caption.
        [&step](KLineWindow& w, ui::Application& app, double y) {
            const int k = step % 80 < 40 ? step % 80 : 80 - step % 80;
            ++step;
            app.touchesMoved({{w.barX(10 + k), y}});
        });
}
BENCHMARK(BM_KLineCrossHairFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KLineScrollFrame(benchmark::State& state) {
    bool right = false;
    pairedWithFullRepaint(
        state,
        [](KLineWindow& w, ui::Application& app, double y) {
            app.touchesBegan({{w.barX(30), y}});
            return w.barX(30);
        },
        // One bar a move, back and forth, so the window of bars never reaches either end.
        [&right](KLineWindow& w, ui::Application& app, double y) {
            right = !right;
            app.touchesMoved({{w.barX(right ? 31 : 30), y}});
        });
}
BENCHMARK(BM_KLineScrollFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
