// The device window: a full repaint of the launch screen and of a 2,000-label screen into the
// window's surface (goal: under 16 ms, one 60 Hz frame), and the time from a click put into the
// toolkit's queue to the frame that shows the pressed button. Needs a display (DISPLAY, e.g.
// `xvfb-run -a -s "-screen 0 1280x1100x24" bench_window_repaint`); without one each case is skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Classes/Shell/OpeningViewController.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"
#include "platform/window/DeviceWindow.h"

namespace {

struct Screen {
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::window::DeviceWindow> device;
    std::string error;
    Screen() {
        ui::Application::install(nullptr);
        window = std::make_shared<ui::Window>(cg::Rect(0, 0, 1024, 768));
        window->setBackgroundColor(ui::Color::black());
        window->makeKeyAndVisible();
        device = ui::window::DeviceWindow::open(error);
    }
    ~Screen() {
        device.reset();
        window.reset();
        ui::Application::install(nullptr);
    }
    void turns(double seconds) {
        const ns::Date until = ns::Date::now() + seconds;
        while (ns::Date::now() < until) ns::RunLoop::main().runUntil(until);
    }
};

void fullRepaints(benchmark::State& state, Screen& s) {
    if (!s.device) {
        state.SkipWithError(("no window: " + s.error).c_str());
        return;
    }
    s.turns(0.2);
    for (auto _ : state) s.device->paintNow(true);
}

void BM_WindowRepaintLaunchScreen(benchmark::State& state) {
    Screen s;
    s.window->setRootViewController(OpeningViewController::initWithOpenning(false, 9.3));
    fullRepaints(state, s);
}
BENCHMARK(BM_WindowRepaintLaunchScreen)->Unit(benchmark::kMillisecond);

void BM_WindowRepaint2000Labels(benchmark::State& state) {
    Screen s;
    for (int i = 0; i < 2000; ++i) {
        auto label = std::make_shared<ui::Label>(cg::Rect((i % 50) * 20.48, (i / 50) * 19.2, 20, 18));
        label->setText(i % 3 ? "涨" : "12");
        label->setFont(ui::Font::systemFont(10));
        label->setTextColor(i % 2 ? ui::Color::red() : ui::Color::green());
        s.window->addSubview(label);
    }
    fullRepaints(state, s);
}
BENCHMARK(BM_WindowRepaint2000Labels)->Unit(benchmark::kMillisecond);

// Press and release on a button, through the toolkit's queue, until the frame that shows it.
void BM_WindowClickToFrame(benchmark::State& state) {
    Screen s;
    if (!s.device) {
        state.SkipWithError(("no window: " + s.error).c_str());
        return;
    }
    auto button = ui::Button::withType(ui::Button::Type::System);
    button->setTitle("买入");
    button->setFrame(cg::Rect(100, 100, 160, 60));
    int clicks = 0;
    button->addTarget(ns::Action("buy", [&](const ns::Value&) { ++clicks; }), ui::TouchUpInside);
    s.window->addSubview(button);
    s.turns(0.2);
    for (auto _ : state) {
        const int before = s.device->framesPainted();
        const int clicked = clicks;
        s.device->pointerPress({180, 130});
        s.device->pointerRelease({180, 130});
        while (clicks == clicked || s.device->framesPainted() == before)
            ns::RunLoop::main().runUntil(ns::Date::now() + 0.001);
        state.PauseTiming();
        s.turns(0.02);   // the next click starts a fresh frame interval
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowClickToFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
