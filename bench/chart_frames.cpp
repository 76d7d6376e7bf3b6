// What a person feels on the K-line chart: the frame after a cross-hair move and after a one-bar
// scroll, each from the touch to the repainted part on the window, with the chart at 1024 x 768 in
// the device window (320 day bars, MACD), beside a full repaint of the chart (its whole drawing
// done again and its whole area repainted) in interleaved pairs of thread CPU time (time_x = the
// frame / the full repaint; ours_us is the frame). Goals: a cross-hair frame under 1 ms, a one-bar
// scroll under 2.5 ms.
//
// BM_KLineWorstFrameOfProcesses starts this program again as fresh processes, each of which opens
// the chart and scrolls, moves the cross-hair and repaints it as a person would, and reports the
// dearest frame of all of them: a frame that faults in fresh memory costs its time only in some
// runs of a whole program, which a median in one warm process never shows. Goal: none over 16 ms.
// QOR_BENCH_EACH_FRAME=1 with --benchmark_filter=BM_KLineFramesOfAFreshProcess prints every frame
// of one such process to standard error.
//
// Needs a display (DISPLAY, e.g. `xvfb-run -a -s "-screen 0 1280x1100x24" bench_chart_frames`);
// without one each case is skipped.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Chart/Views/DataFxtComponent.h"
#include "Classes/Chart/Views/DataFxtDrawView.h"
#include "bench/PairedRatio.h"
#include "platform/foundation/RunLoop.h"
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
    // The chart's whole drawing done again and its whole area repainted. Drawing the same again
    // would keep the kept pixels, so every other call paints the chart a trace less opaque, which
    // the kept pixels cannot stand for.
    void fullRepaint() {
        faint = !faint;
        chart->setAlpha(faint ? 0.999 : 1);
        chart->setNeedsDisplay();
        chart->drawView->drawTheView();
        device->paintNow(false);
    }
    bool faint = false;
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

// The frames of one fresh process, as a person makes them after the chart opens: one-bar scrolls
// either way, a scroll of many bars, cross-hair moves and full repaints. Each frame's thread CPU
// time (faults included) and its minor page faults.
struct FrameCost {
    double cpuMs = 0;
    long faults = 0;
};

FrameCost costOf(const std::function<void()>& frame) {
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    const double start = bench_ratio::Now(bench_ratio::Clock::kThreadCpu);
    frame();
    const double cpu = bench_ratio::Now(bench_ratio::Clock::kThreadCpu) - start;
    getrusage(RUSAGE_THREAD, &after);
    const FrameCost cost{cpu * 1e3, after.ru_minflt - before.ru_minflt};
    if (std::getenv("QOR_BENCH_EACH_FRAME")) std::fprintf(stderr, "frame %.2f ms, %ld faults\n", cost.cpuMs, cost.faults);
    return cost;
}

void BM_KLineFramesOfAFreshProcess(benchmark::State& state) {
    for (auto _ : state) {
        KLineWindow w;
        if (!w.device) {
            state.SkipWithError(("no window: " + w.error).c_str());
            return;
        }
        // The window shows its first frame through the toolkit, as the program's does, before
        // a person touches the chart.
        const ns::Date shown = ns::Date::now() + 0.5;
        while (ns::Date::now() < shown) ns::RunLoop::main().runUntil(shown);
        auto& app = ui::Application::shared();
        const double y = w.priceY();
        FrameCost worstScroll, worstOther, worstFull;
        const auto keep = [](FrameCost& worst, FrameCost c) {
            if (c.cpuMs > worst.cpuMs) worst.cpuMs = c.cpuMs;
            worst.faults = std::max(worst.faults, c.faults);
        };
        const auto moved = [&](double x) {
            app.touchesMoved({{x, y}});
            w.device->paintNow(false);
        };
        app.touchesBegan({{w.barX(30), y}});
        for (int i = 0; i < 20; ++i) keep(worstScroll, costOf([&] { moved(w.barX(i % 2 ? 30 : 31)); }));
        keep(worstOther, costOf([&] { moved(w.barX(60)); }));   // many bars at once
        keep(worstOther, costOf([&] { moved(w.barX(30)); }));
        app.touchesEnded({{w.barX(30), y}});
        app.touchesBegan({{w.barX(10), y}});   // a tap shows the cross-hair
        app.touchesEnded({{w.barX(10), y}});
        app.touchesBegan({{w.barX(10), y}});
        for (int k = 0; k < 20; ++k) keep(worstOther, costOf([&] { moved(w.barX(10 + k)); }));
        app.touchesEnded({{w.barX(29), y}});
        for (int i = 0; i < 5; ++i) keep(worstFull, costOf([&] { w.fullRepaint(); }));
        state.counters["scroll_worst_ms"] = worstScroll.cpuMs;
        state.counters["other_worst_ms"] = worstOther.cpuMs;
        state.counters["full_worst_ms"] = worstFull.cpuMs;
        state.counters["faults_worst"] = static_cast<double>(std::max({worstScroll.faults, worstOther.faults, worstFull.faults}));
    }
}
BENCHMARK(BM_KLineFramesOfAFreshProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

// A counter of the JSON that a child run prints, or -1.
double counterIn(const std::string& json, const std::string& name) {
    const size_t at = json.find("\"" + name + "\": ");
    return at == std::string::npos ? -1 : std::strtod(json.c_str() + at + name.size() + 4, nullptr);
}

// This program again with `filter`, its JSON report read to the end (empty when it did not start).
std::string runChild(const std::string& filter) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string self = "/proc/self/exe", filterArg = "--benchmark_filter=" + filter, format = "--benchmark_format=json";
    char* argv[] = {self.data(), filterArg.data(), format.data(), nullptr};
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; started && (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    if (started) waitpid(pid, nullptr, 0);
    return out;
}

// The worst frame over fresh processes (QOR_BENCH_PROCESSES, default 12), one after another:
// worst_ms of every frame, scroll_worst_ms of the one-bar scrolls, others_worst_ms of the cross-hair
// moves and the long scroll, and the anchor, the full repaints of the same processes (time_x = the
// worst one-bar scroll / the worst full repaint).
void BM_KLineWorstFrameOfProcesses(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display");
        return;
    }
    const char* env = std::getenv("QOR_BENCH_PROCESSES");
    const int processes = std::clamp(env ? std::atoi(env) : 12, 1, 200);
    for (auto _ : state) {
        double scroll = 0, other = 0, full = 0, faults = 0;
        int ran = 0;
        for (int i = 0; i < processes; ++i) {
            const std::string json = runChild("^BM_KLineFramesOfAFreshProcess/");
            const double s = counterIn(json, "scroll_worst_ms");
            if (s < 0) continue;
            ++ran;
            scroll = std::max(scroll, s);
            other = std::max(other, counterIn(json, "other_worst_ms"));
            full = std::max(full, counterIn(json, "full_worst_ms"));
            faults = std::max(faults, counterIn(json, "faults_worst"));
        }
        if (ran == 0) {
            state.SkipWithError("no child run reported its frames");
            return;
        }
        state.counters["processes"] = ran;
        state.counters["scroll_worst_ms"] = scroll;
        state.counters["others_worst_ms"] = other;
        state.counters["full_worst_ms"] = full;
        state.counters["worst_ms"] = std::max({scroll, other, full});
        state.counters["goal_ms"] = 16;
        state.counters["time_x"] = full > 0 ? scroll / full : 0;
        state.counters["faults_worst"] = faults;
    }
}
BENCHMARK(BM_KLineWorstFrameOfProcesses)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
