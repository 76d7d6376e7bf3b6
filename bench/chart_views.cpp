// One repaint of the K-line chart (160 bars, MACD or KDJ in the indicator pane; volume averages,
// indicator, axis texts, caption and every painter) and of the minute chart (240 and 330 points:
// scales, texts and drawing), each into a 1024-point-wide bitmap, beside plain cairo drawing the
// same primitives (recorded once from the chart) into the same kind of surface. Goals: the charts'
// own drawing within 1.5 times the plain cairo, and a whole repaint under 4 ms.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Classes/Chart/Views/DataFxtComponent.h"
#include "Classes/Chart/Views/DataFxtDrawView.h"
#include "Classes/Chart/Views/DataZstComponent.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Context.h"
#include "tests/Classes/Chart/ChartFixture.h"
#include "tests/Classes/Chart/Views/ChartHub.h"

namespace {

// Times the K-line and minute charts in three ways: a repaint that recalculates and then draws,
// the drawing alone, and a plain cairo replay. Charts are built before the timed loop by
// klineChart or minuteChart, on one shared hub and generated data, so only repeated work is
// measured. For the replay, one paint goes into a recording context, PlainCairo turns its strokes
// and fills into a flat list, and draw sends that list to an image surface. Benchmarks of the same
// chart take the same arguments, so their rows can be compared one to one.
constexpr double kWidth = 1024, kHeight = 600;

std::shared_ptr<EGetData> makeHub() {
    // Built on the first call and kept until the program ends. The charts hold their hub weakly,
    // and klineChart returns only the chart, so a hub local to one benchmark would be gone before
    // the first paint.
    static std::shared_ptr<EGetData> hub = charttest::makeChartHub(QOR_SOURCE_DIR);
    return hub;
}

using charttest::chartQuote;
using charttest::dayBars;

// The primitives of a recording, drawn with cairo alone.
struct PlainCairo {
    // One stroke or fill with its own copy of path and style, so replaying needs neither the chart
    // nor the recording. For a fill, width and dash are placeholders that draw does not read.
    struct Shape {
        bool fill;
        std::vector<cg::Path::Element> elements;
        cg::Color color;
        double width, alpha;
        std::vector<double> dash;
        bool antialias;
    };
    std::vector<Shape> shapes;

    explicit PlainCairo(const cg::Recording& r) {
        // Ops that are neither Stroke nor Fill add no shape, so the "primitives" counter counts
        // strokes and fills only. The order of the recording is kept, because later shapes paint
        // over earlier ones.
        for (const auto& op : r.ops()) {
            if (const auto* s = std::get_if<cg::rec::Stroke>(&op))
                shapes.push_back({false, s->path.elements(), s->color, s->width, s->alpha, s->dash.lengths, s->antialias});
            else if (const auto* f = std::get_if<cg::rec::Fill>(&op))
                shapes.push_back({true, f->path.elements(), f->color, 1, f->alpha, {}, f->antialias});
        }
    }
    void draw(cairo_t* cr) const {
        for (const Shape& s : shapes) {
            // The colour's own alpha and the alpha recorded with the op multiply: 0.5 and 0.5 give
            // 0.25.
            cairo_set_source_rgba(cr, s.color.r, s.color.g, s.color.b, s.color.a * s.alpha);
            cairo_set_antialias(cr, s.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
            cairo_new_path(cr);
            for (const auto& e : s.elements) {
                switch (e.op) {
                case cg::Path::Op::Move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
                case cg::Path::Op::Line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
                // A curve uses three points, the two control points and then the end; a move or a
                // line uses only p[0], and a close uses none.
                case cg::Path::Op::Curve: cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
                case cg::Path::Op::Close: cairo_close_path(cr); break;
                }
            }
            if (s.fill) {
                cairo_fill(cr);
            } else {
                cairo_set_line_width(cr, s.width);
                // Set for every stroke, since cairo keeps the dash from one stroke to the next. An
                // empty list passes a count of 0, which turns dashing off, so a solid line after a
                // dashed one stays solid.
                cairo_set_dash(cr, s.dash.data(), static_cast<int>(s.dash.size()), 0);
                cairo_stroke(cr);
            }
        }
    }
};

// Builds a chart ready to paint, with `indicator` as its zbIndex. The index is set before the bars
// are shown; the count of 160 bars is set after showAnalyse, and calData and calIt run once it is
// in place.
std::shared_ptr<DataFxtComponent> klineChart(int indicator) {
    auto c = DataFxtComponent::make(cg::Rect(0, 0, kWidth, kHeight), makeHub());
    c->setFrame(cg::Rect(0, 0, kWidth, kHeight));
    c->zbIndex = indicator;
    c->showAnalyse(dayBars(160), chartQuote(1, "600000", 10));
    c->m_DrawNum = 160;
    c->calData();
    c->calIt();
    return c;
}

// The whole repaint: averages, indicator, axis texts, caption, frames, grid and every painter.
void BM_KLineRepaint(benchmark::State& state) {
    auto c = klineChart(static_cast<int>(state.range(0)));
    // One bitmap serves all iterations, so its allocation is not timed and each repaint goes over
    // the one before.
    cg::BitmapContext ctx(static_cast<int>(kWidth), static_cast<int>(kHeight), 1, true);
    for (auto _ : state) {
        c->drawPass(ctx);
        c->drawView->paint(ctx);
    }
}
BENCHMARK(BM_KLineRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The chart's drawing alone (the values computed once): frames, grid and painters through cg.
void BM_KLineDrawing(benchmark::State& state) {
    auto c = klineChart(static_cast<int>(state.range(0)));
    cg::BitmapContext ctx(static_cast<int>(kWidth), static_cast<int>(kHeight), 1, true);
    c->drawPass(ctx);   // computes once
    // Cleared only after the pass above has computed the values; the painters in the loop draw
    // from those.
    c->dataFlag = false;
    for (auto _ : state) {
        c->drawPass(ctx);   // frames and grid only now
        c->drawView->paint(ctx);
    }
}
BENCHMARK(BM_KLineDrawing)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_KLinePlainCairo(benchmark::State& state) {
    auto c = klineChart(static_cast<int>(state.range(0)));
    // Same size as the bitmap of the other two K-line benchmarks, and painted in the same order:
    // the pass first, then the draw view.
    auto rec = cg::Context::makeRecording(cg::Size{kWidth, kHeight});
    c->drawPass(*rec);
    c->drawView->paint(*rec);
    const PlainCairo plain(*rec->recording());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth), static_cast<int>(kHeight));
    cairo_t* cr = cairo_create(surface);
    // Only the replay is timed; making the recording and copying its paths are done by now.
    for (auto _ : state) plain.draw(cr);
    state.counters["primitives"] = static_cast<double>(plain.shapes.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_KLinePlainCairo)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::shared_ptr<DataZstComponent> minuteChart(int points) {
    auto c = DataZstComponent::make(cg::Rect(0, 0, kWidth, 400), makeHub());
    // 240 points: a mainland day; 330: a Hong Kong day.
    const bool hk = points > 240;
    // A made-up day that is the same on every run, from a fixed seed and unsigned arithmetic that
    // wraps at 32 bits. A price step lies between -0.1 % and +0.1 %. In the first round s becomes
    // 1032213998, the remainder 70 gives a factor of 0.99907, so the price goes from 10 to about
    // 9.9907 and the volume is 2105.
    std::vector<Minute_Unit> day(points);
    float price = 10;
    uint32_t s = 11;
    for (int i = 0; i < points; ++i) {
        s = s * 1664525u + 1013904223u;
        price *= 1 + (static_cast<float>((s >> 8) % 2001) - 1000) / 1e6f;
        // Minutes run on without a gap: 240 points end at 810 and 330 at 900, well inside an
        // int16_t.
        day[i].minute = static_cast<int16_t>(571 + i);
        day[i].now = price;
        day[i].average = 10;
        day[i].nowvol = 100 + static_cast<int>((s >> 12) % 5000);
    }
    c->showMinute(day, chartQuote(hk ? 31 : 1, hk ? "00700" : "600000", 10));
    return c;
}

void BM_MinuteRepaint(benchmark::State& state) {
    auto c = minuteChart(static_cast<int>(state.range(0)));
    cg::BitmapContext ctx(static_cast<int>(kWidth), 400, 1, true);
    for (auto _ : state) {
        c->calIt();
        c->paint(ctx);
    }
}
BENCHMARK(BM_MinuteRepaint)->Arg(240)->Arg(330)->Unit(benchmark::kMicrosecond);

// Without calIt in the loop, paint works from what showMinute left in the chart, so the gap to
// BM_MinuteRepaint is the cost of calIt.
void BM_MinuteDrawing(benchmark::State& state) {
    auto c = minuteChart(static_cast<int>(state.range(0)));
    cg::BitmapContext ctx(static_cast<int>(kWidth), 400, 1, true);
    for (auto _ : state) c->paint(ctx);
}
BENCHMARK(BM_MinuteDrawing)->Arg(240)->Arg(330)->Unit(benchmark::kMicrosecond);

void BM_MinutePlainCairo(benchmark::State& state) {
    auto c = minuteChart(static_cast<int>(state.range(0)));
    auto rec = cg::Context::makeRecording(cg::Size{kWidth, 400});
    // Recorded without a calIt first, as in BM_MinuteDrawing, so both draw from the same chart
    // state.
    c->paint(*rec);
    const PlainCairo plain(*rec->recording());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth), 400);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) plain.draw(cr);
    state.counters["primitives"] = static_cast<double>(plain.shapes.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_MinutePlainCairo)->Arg(240)->Arg(330)->Unit(benchmark::kMicrosecond);

}  // namespace
