// What the K-line painters and the cross-hair put into a recording context.
#include <cmath>

#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Chart/Views/DataFxtDrawView.h"
#include "Classes/Tools/ScreenSession.h"
#include "tests/Classes/Chart/Views/ChartViewFixture.h"
#include "platform/testkit/UiHarness.h"
#include "platform/uikit/Snapshot.h"
#include "tests/platform/graphics/IsolatedPaint.h"

namespace {

using charttest::ChartViewFixture;

// Fixture for tests that run the chart's painters into a recording context and then read back the
// strokes and fills it holds. Expectations are computed from the chart's own geometry (kLineRect,
// volRect, zbRect, dPer, m_dWidth) and the hub's colours, so a changed layout moves both sides
// together. Order matters in most tests: the bars go in through showAnalyse, then individual
// fields are overwritten, and only then does a painter run.
class KLinePaintersTest : public ChartViewFixture {
protected:
    // Takes a pointer to a member of the colour configuration and reads it through the hub on each
    // call, so a test names the entry and not a fixed colour value.
    cg::Color colour(_COLORREF tagEMBCLRCFG::*entry) { return screen::color(hub, entry).cgColor(); }
    cg::Color line(int k) { return EGetData::GetUIColor(hub->clientinfos->colorcfg.HQ_ZBCOLOR[k]).cgColor(); }

    // Runs one painter of the chart's drawing view into a fresh recording.
    template <class F>
    std::unique_ptr<cg::Context> paint(DataFxtComponent& c, F painter) {
        // The recording has the component's own size, so recorded coordinates can be compared
        // directly with the component's rectangles.
        auto ctx = cg::Context::makeRecording(cg::Size{c.bounds().size.width, c.bounds().size.height});
        // The painter reads its data through m_pparent. shared_from_this returns a base pointer
        // here, hence the cast back to the component type.
        c.drawView->m_pparent = std::static_pointer_cast<DataFxtComponent>(c.shared_from_this());
        // Paint records nothing while this flag is false, so the helper raises it on every call. A
        // test of the unset flag has to call the view's paint directly.
        c.drawView->dataFlag = true;
        painter(*c.drawView, *ctx);
        return ctx;
    }
    std::unique_ptr<cg::Context> paintAll(DataFxtComponent& c) {
        return paint(c, [](DataFxtDrawView& v, cg::Context& ctx) { v.paint(ctx); });
    }
};

TEST_F(KLinePaintersTest, CandleFormsByOpenAgainstClose) {
    auto c = chart();
    std::vector<Analyse_Unit> bars(3);
    // One open and close pair per candle form: 10 to 11 rises, 11 to 10 falls, 10.5 to 10.5 is
    // unchanged. The shared high of 11.5 and low of 9.5 lie outside every body, so each candle has
    // wicks.
    const float oc[3][2] = {{10, 11}, {11, 10}, {10.5f, 10.5f}};
    for (int i = 0; i < 3; ++i) {
        bars[i].openp = oc[i][0];
        bars[i].closep = oc[i][1];
        bars[i].highp = 11.5f;
        bars[i].lowp = 9.5f;
        bars[i].volumn = 1000;
    }
    c->showAnalyse(bars, quote(1, "600000"));
    auto ctx = paint(*c, [](DataFxtDrawView& v, cg::Context& g) { v.drawKLine(g); });
    const auto strokes = ctx->recording()->strokes();
    const auto fills = ctx->recording()->fills();
    // The candles come first, one stroke each, so indices 0 to 2 match the bars. The bound is a
    // minimum because later strokes are not the subject here.
    ASSERT_GE(strokes.size(), 3u);
    // Centre of the first candle. The centre of bar i is x0 + i × dPer, which is why the second
    // wick is expected one dPer to the right.
    const float x0 = static_cast<float>(c->kLineRect.origin.x) + c->m_dWidth / 2;
    // Rising: hollow body (a closed rectangle) and two wicks in the rising colour.
    EXPECT_EQ(strokes[0]->color, colour(&tagEMBCLRCFG::HQ_KPCOLOR));
    // The box around body and wicks is exactly one candle width, so the wicks add nothing
    // sideways; its top is the y of the high, 11.5, not of the close.
    EXPECT_EQ(strokes[0]->path.boundingBox().size.width, c->m_dWidth);
    EXPECT_NEAR(strokes[0]->path.boundingBox().origin.y, c->getYPos(11.5f, 1), 1e-3);
    // Falling: one wick, then the filled body.
    EXPECT_EQ(strokes[1]->color, colour(&tagEMBCLRCFG::HQ_KNCOLOR2));
    EXPECT_EQ(strokes[1]->path.points().size(), 2u);
    EXPECT_NEAR(strokes[1]->path.points()[0].x, x0 + c->dPer, 1e-3);
    // Exactly one fill for three bars: the rising body stays hollow and the unchanged bar has no
    // body at all.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0]->color, colour(&tagEMBCLRCFG::HQ_KNCOLOR2));
    // y grows downwards, so the lower price 10 has the larger y and the difference is a positive
    // height.
    EXPECT_NEAR(fills[0]->path.boundingBox().size.height, c->getYPos(10, 1) - c->getYPos(11, 1), 1e-3);
    // Unchanged: a tick across the body and the wick, in the level colour.
    EXPECT_EQ(strokes[2]->color, colour(&tagEMBCLRCFG::HQ_LEVELCOLOR));
    const auto tick = strokes[2]->path.points();
    // Four points are two separate segments: points 0 and 1 form the horizontal tick, points 2 and
    // 3 the wick.
    ASSERT_EQ(tick.size(), 4u);
    EXPECT_NEAR(tick[1].x - tick[0].x, c->m_dWidth, 1e-3);
    EXPECT_EQ(tick[0].y, tick[1].y);
}

TEST_F(KLinePaintersTest, DotMarketsShowSquaresAtTheClose) {
    for (int market : {33, 34, 38, 56, 57, 58}) EXPECT_TRUE(DataFxtDrawView::IsDotLine(market)) << market;
    EXPECT_FALSE(DataFxtDrawView::IsDotLine(1));
    auto c = chart();
    c->showAnalyse(days(5), quote(33, "X"));
    auto ctx = paint(*c, [](DataFxtDrawView& v, cg::Context& g) { v.drawKLine(g); });
    const auto fills = ctx->recording()->fills();
    // One fill for each of the five bars and no more, so no candle body is drawn besides the
    // squares.
    ASSERT_EQ(fills.size(), 5u);
    const cg::Rect box = fills[0]->path.boundingBox();
    EXPECT_EQ(box.size, (cg::Size{4, 4}));
    // The square is centred on the close, so its top edge lies 2 above that price's y.
    EXPECT_NEAR(box.midY(), c->getYPos(c->m_AnalyseData[0].closep, 1), 1e-3);
}

TEST_F(KLinePaintersTest, AverageLinesStartAtTheirPeriodAndVolumeBarsKeepAMinimumHeight) {
    auto c = chart();
    // Only the first period is set, to 10; the zeros leave the other averages out of the picture.
    record(22, {10, 0, 0, 0});
    c->showAnalyse(days(20), quote(1, "600000"));
    // The window is forced to all 20 bars before the two calculations run, so that what they
    // derive belongs to this window and series index equals column index.
    c->m_LeftNum = 0;
    c->m_DrawNum = 20;
    c->calDataEx();
    c->calIt();
    auto ctx = paint(*c, [](DataFxtDrawView& v, cg::Context& g) { v.drawKLine(g); });
    std::vector<const cg::rec::Stroke*> ma;
    // Candles and averages share one recording, so the average is picked out by its colour. Each
    // of its segments is a separate stroke.
    for (const auto* s : ctx->recording()->strokes())
        if (s->color == line(0)) ma.push_back(s);
    ASSERT_EQ(ma.size(), 9u);   // series 10 .. 19: nine segments
    // The first point belongs to index 10, so it lies ten columns right of the first candle's
    // centre.
    EXPECT_NEAR(ma[0]->path.points()[0].x, c->kLineRect.origin.x + c->m_dWidth / 2 + c->dPer * 10, 1e-3);

    // A scaled height of 0.5 is drawn 1.5 high: a rectangle of 0.5.
    auto v = chart();
    std::vector<Analyse_Unit> bars = days(3);
    bars[0].volumn = 100000;
    bars[1].volumn = 0;
    v->showAnalyse(bars, quote(1, "600000"));
    // Scale and volume are written after showAnalyse so that loading cannot replace them. The
    // height is volume / m_MaxVol × 2 × m_fPerUnitHeight, which makes 25000 of 100000 come out at
    // 0.5.
    v->m_MaxVol = 100000;
    v->m_fPerUnitHeight = 1;
    v->m_AnalyseData[2].volumn = 25000;   // 0.25 × 2 units = 0.5
    auto vctx = paint(*v, [](DataFxtDrawView& d, cg::Context& g) { d.drawVol(g); });
    std::vector<cg::Rect> boxes;
    for (const auto* s : vctx->recording()->strokes())
        if (s->path.points().size() >= 4) boxes.push_back(s->path.boundingBox());
    // Bars 0 and 2 remain, so boxes[1] is the small third bar and not the empty second one.
    ASSERT_EQ(boxes.size(), 2u);   // no bar for volume 0
    EXPECT_NEAR(boxes[1].size.height, 0.5, 1e-4);
    // With h raised to 1.5 the rectangle starts at bottom − 2.5 and is 0.5 high, so it ends at
    // bottom − 2.
    EXPECT_NEAR(boxes[1].maxY(), v->volRect.maxY() - 2, 1e-4);   // from bottom − h − 1, h − 1 high

    // A maximum of 0 would be the divisor of the height. The painter has to leave out the
    // rectangles, whatever volumes the bars still carry.
    v->m_MaxVol = 0;
    auto none = paint(*v, [](DataFxtDrawView& d, cg::Context& g) { d.drawVol(g); });
    for (const auto* s : none->recording()->strokes()) EXPECT_LT(s->path.points().size(), 4u);
}

TEST_F(KLinePaintersTest, IndicatorScaleModes) {
    auto c = chart();
    c->showAnalyse(days(5), quote(1, "600000"));
    c->m_fPerUnitHeight = 10;
    // An empty range, where maximum equals minimum, gives a fixed result that ignores the value: 2
    // units of 10 in mode 2 and 3 units in mode 1.
    c->m_MaxZb = c->m_MinZb = 5;
    // getZBYPos is called without the paint helper, so the parent has to be set by hand.
    c->drawView->m_pparent = c;
    EXPECT_FLOAT_EQ(c->drawView->getZBYPos(123, 2), 20);
    EXPECT_FLOAT_EQ(c->drawView->getZBYPos(-7, 1), 30);
    c->m_MaxZb = 10;
    c->m_MinZb = -10;
    // The range −10 to 10 spreads over two units, 20 in all: 0 lies halfway and gives 10, and the
    // minimum in mode 2 gives 0.
    EXPECT_FLOAT_EQ(c->drawView->getZBYPos(0, 1), 10);
    EXPECT_FLOAT_EQ(c->drawView->getZBYPos(-10, 2), 0);
    // NaN passes through unchanged, so a caller can still recognise a missing value. An unknown
    // mode such as 7 yields 0.
    EXPECT_TRUE(std::isnan(c->drawView->getZBYPos(NAN, 2)));
    EXPECT_EQ(c->drawView->getZBYPos(3, 7), 0);
}

// The dashed reference lines by indicator and pane range.
TEST_F(KLinePaintersTest, ReferenceLinesPerIndicator) {
    struct Case {
        int index;
        float max, min;
        // Values of the expected lines in drawing order, since the vectors are compared element by
        // element; empty means no dashed line.
        std::vector<float> lines;
    };
    // Pairs of rows probe the conditions. Indicator 16 draws 75 and 25 for 20..80 but nothing for
    // 30..70. Indicator 6 draws none of its three lines for −6..8, although 0 and 6.5 lie inside.
    // Indicator 11 draws nothing when its maximum is exactly 400.
    const Case cases[] = {
        {15, 150, -150, {0, 100, -100}}, {15, 90, 10, {}}, {16, 70, 30, {}}, {16, 80, 20, {75, 25}},
        {6, 8, -8, {-6.5f, 0, 6.5f}},    {6, 8, -6, {}},   {7, 120, 80, {100}}, {10, 500, 30, {400, 40}},
        {11, 400, 50, {}},               {12, 460, 60, {400}}, {13, 1, -1, {0}}, {17, 1, 0.5f, {}},
        {1, 150, -150, {}},
    };
    for (const Case& k : cases) {
        auto c = chart();
        c->showAnalyse(days(30), quote(1, "600000"));
        c->calVol();
        // Indicator and range are set last, after loading and calVol, so that the painter sees the
        // range of the case and not one worked out from the bars.
        c->zbIndex = k.index;
        c->m_MaxZb = k.max;
        c->m_MinZb = k.min;
        auto ctx = paint(*c, [](DataFxtDrawView& v, cg::Context& g) { v.drawZb(g); });
        std::vector<float> ys;
        for (const auto* s : ctx->recording()->strokes())
            if (!s->dash.lengths.empty()) ys.push_back(static_cast<float>(s->path.points()[0].y));
        std::vector<float> want;
        const float B = static_cast<float>(c->zbRect.maxY()), top = static_cast<float>(c->zbRect.origin.y) + c->titleHeight;
        // The pane maps the range onto two units above its bottom: 75 in 20..80 lies 55/60 of the
        // way up. The result is kept below the title and at least 2 above the bottom. The
        // comparison is exact, so this expression must round just as the painter does; even
        // reordering the factors could break it.
        for (float v : k.lines) want.push_back(std::clamp(B - c->m_fPerUnitHeight * 2 * (v - k.min) / (k.max - k.min), top, B - 2));
        EXPECT_EQ(ys, want) << "indicator " << k.index << " range " << k.min << ".." << k.max;
        // Every case builds its own chart, so the old one leaves the window before the next
        // arrives.
        c->removeFromSuperview();
    }
}

TEST_F(KLinePaintersTest, MacdBarsSarDotsAndEmptyPanes) {
    auto c = chart();
    c->showAnalyse(days(30), quote(1, "600000"));
    c->calVol();
    c->zbIndex = 0;
    c->m_MaxZb = 1;
    c->m_MinZb = -1;
    // Even bars get exactly 0 and odd bars 0.5, which puts the boundary value and a plain positive
    // value side by side.
    for (int i = 0; i < 30; ++i) c->m_ZbData[i].zb_3 = i % 2 ? 0.5f : 0;
    auto ctx = paint(*c, [](DataFxtDrawView& v, cg::Context& g) { v.drawZb(g); });
    std::vector<const cg::rec::Stroke*> bars;
    for (const auto* s : ctx->recording()->strokes())
        if (s->path.points().size() == 2 && s->path.points()[0].x == s->path.points()[1].x) bars.push_back(s);
    ASSERT_EQ(bars.size(), 30u);
    EXPECT_EQ(bars[0]->color, colour(&tagEMBCLRCFG::HQ_KNCOLOR2));   // exactly 0 falls
    EXPECT_EQ(bars[1]->color, colour(&tagEMBCLRCFG::HQ_KPCOLOR));
    // In −1..1 the zero level is the middle of two units, so the bar starts one unit above the
    // pane's bottom.
    EXPECT_FLOAT_EQ(static_cast<float>(bars[0]->path.points()[0].y), static_cast<float>(c->zbRect.maxY()) - c->m_fPerUnitHeight);

    // SAR: bars for every bar, dots from the window's fifth bar, green on 1 and red on 0.
    c->zbIndex = 20;
    c->positionArray.assign(30, 0);
    c->positionArray[c->m_LeftNum + 5] = 1;
    c->positionArray[c->m_LeftNum + 6] = 7;   // neither: the previous dot's colour
    auto sar = paint(*c, [](DataFxtDrawView& v, cg::Context& g) { v.drawZb(g); });
    const auto dots = sar->recording()->fills();
    // Dot k belongs to bar m_LeftNum + 4 + k. So dots[0] has the value 0 and is red, dots[1] has 1
    // and is green, and dots[2] has 7 and stays green.
    ASSERT_EQ(dots.size(), static_cast<size_t>(c->m_DrawNum - 4));
    EXPECT_EQ(dots[0]->color, (cg::Color{1, 0, 0, 1}));
    EXPECT_EQ(dots[1]->color, (cg::Color{0, 1, 0, 1}));
    EXPECT_EQ(dots[2]->color, (cg::Color{0, 1, 0, 1}));
    EXPECT_NEAR(dots[0]->path.boundingBox().midX(), c->zbRect.origin.x + c->m_dWidth / 2 + c->dPer * 4, 1e-3);

    // Index 21 lies just past the last indicator, 20, and must leave the recording completely
    // empty.
    c->zbIndex = 21;
    EXPECT_TRUE(paint(*c, [](DataFxtDrawView& v, cg::Context& g) { v.drawZb(g); })->recording()->empty());
    c->zbIndex = 0;
    c->m_DrawNum = 1;   // one bar: no line, but the histogram's bar
    auto one = paint(*c, [](DataFxtDrawView& v, cg::Context& g) { v.drawZb(g); });
    EXPECT_EQ(one->recording()->strokes().size(), 1u);
    // The paint helper would set this flag again, so the context is made here and the view is
    // painted directly.
    c->drawView->dataFlag = false;
    auto ctxOff = cg::Context::makeRecording(cg::Size{800, 600});
    c->drawView->paint(*ctxOff);
    EXPECT_TRUE(ctxOff->recording()->empty());
}

// The whole pass into pixels, as a repaint paints it (whole, or inside a partial repaint's clip
// off the pixel grid), matches each primitive painted alone: the chart's pixels do not depend on
// what cairo state the bitmap context keeps between primitives.
TEST_F(KLinePaintersTest, RepaintPixelsMatchEachPrimitivePaintedAlone) {
    struct Case {
        int indicator;
        // When set, drawing is limited to a rectangle with fractional edges, so pixels on its
        // border are only partly covered.
        bool clipped;
    };
    for (const Case k : {Case{0, false}, Case{1, true}, Case{20, false}}) {
        SCOPED_TRACE(k.indicator);
        auto c = chart(320, 240);
        c->zbIndex = k.indicator;
        c->showAnalyse(days(60), quote(1, "600000"));
        // This test paints without the helper, so it links the view to its chart itself.
        c->drawView->m_pparent = std::static_pointer_cast<DataFxtComponent>(c->shared_from_this());
        // Both contexts run this same sequence, clip first, then the chart's own pass, then the
        // drawing view on top. Any difference then comes from the way of painting and not from the
        // content.
        const auto repaint = [&](cg::Context& ctx) {
            if (k.clipped) ctx.clipToRect(cg::Rect(30.5, 10.25, 200, 215.5));
            c->drawPass(ctx);
            c->drawView->paint(ctx);
        };
        cg::BitmapContext direct(320, 240, 1, true);
        repaint(direct);
        auto recording = cg::Context::makeRecording(cg::Size{320, 240});
        repaint(*recording);
        // Two blank images would also match, so the recording must first prove that there is
        // plenty to compare.
        ASSERT_GT(recording->recording()->strokes().size(), 100u);
        const cg::Image pixels = direct.makeImage();
        // The tolerance is zero: one differing pixel fails the case. As this is an EXPECT, the
        // picture below is still written for inspection.
        EXPECT_EQ(pixels.differenceTo(cgtest::paintEachAlone(*recording->recording(), 320, 240)), 0);
        pixels.savePNG(ui::test::outputFolder() + "/kline_repaint_" + std::to_string(k.indicator) + ".png");
    }
}

TEST_F(KLinePaintersTest, CrossHairStyles) {
    auto cross = ui::make<CrossView>(cg::Rect(0, 0, 600, 400), 50.0f, hub);
    cross->titleHeight = 20;
    cross->rightblank = 55;
    // Paints the cross-hair and returns its lines as point pairs. Stepping by two points lets one
    // stroke hold several separate segments; width and colour are checked on the way.
    const auto segments = [&] {
        auto ctx = cg::Context::makeRecording(cg::Size{600, 400});
        cross->paint(*ctx);
        std::vector<std::vector<cg::Point>> out;
        for (const auto* s : ctx->recording()->strokes()) {
            EXPECT_EQ(s->width, 0.8);
            EXPECT_EQ(s->color, colour(&tagEMBCLRCFG::HQ_CROSSCOLOR));
            const auto pts = s->path.points();
            for (size_t i = 0; i + 1 < pts.size(); i += 2) out.push_back({pts[i], pts[i + 1]});
        }
        return out;
    };
    cross->typeFlag = 1;
    cross->xPos = 100;
    cross->yPos = 50;
    EXPECT_TRUE(segments().empty());   // hidden
    cross->showFlag = true;
    using P = std::vector<cg::Point>;
    // The vertical line is broken from 220 to 240, a gap as high as the title. The horizontal one
    // ends at 600 − 55 = 545.
    EXPECT_EQ(segments(), (std::vector<P>{{{100, 20}, {100, 220}}, {{100, 240}, {100, 340}}, {{3, 50}, {545, 50}}}));
    cross->yPos = 230;   // between the panes: no horizontal line
    EXPECT_EQ(segments().size(), 2u);
    // The right end follows the current frame: 500 − 55 = 445. The horizontal line is drawn last,
    // so back() finds it.
    cross->setFrame(cg::Rect(0, 0, 500, 400));
    cross->yPos = 50;
    EXPECT_EQ(segments().back(), (P{{3, 50}, {445, 50}}));

    cross->typeFlag = 2;
    cross->topRect = cg::Rect(2, 40, 400, 180);
    cross->midRect = cg::Rect(2, 220, 400, 80);
    cross->btmRect = cg::Rect(2, 300, 400, 80);
    cross->xPos = 10;
    cross->yPos = 260;
    // Here x is relative to the panes, so 10 is drawn at 2 + 10 = 12, while y is used as given.
    // The lower two panes skip 20 for their titles, and each part stops 1 before its pane's end,
    // as in 220 + 20 = 240 to 299. The horizontal line runs to 2 + 500 − 55 = 447, past the panes'
    // edge at 402.
    EXPECT_EQ(segments(), (std::vector<P>{{{12, 40}, {12, 219}}, {{12, 240}, {12, 299}}, {{12, 320}, {12, 379}},
                                          {{2, 260}, {447, 260}}}));
    // A style other than 1 or 2 draws nothing, even while showFlag is set.
    cross->typeFlag = 3;
    EXPECT_TRUE(segments().empty());
}

// On screen the cross-hair shows through thin strips: what they show is, pixel for pixel, the
// overlay's lines painted whole, wherever the lines fall inside a pixel and in both styles.
TEST_F(KLinePaintersTest, CrossHairStripsShowTheWholeLines) {
    usePangoMetrics();
    auto cross = ui::make<CrossView>(cg::Rect(0, 0, 600, 400), 50.0f, hub);
    cross->titleHeight = 20;
    cross->rightblank = 55;
    cross->topRect = cg::Rect(2, 40, 400, 180);
    cross->midRect = cg::Rect(2, 220, 400, 80);
    cross->btmRect = cg::Rect(2, 300, 400, 80);
    cross->showFlag = true;
    window->addSubview(cross);
    // Whole, fractional and border positions for both styles. In style 2 an x of −1.7 plus the
    // panes' origin of 2 lands at 0.3, inside the first pixel column.
    const struct {
        int style;
        float x, y;
    } places[] = {{1, 100, 50}, {1, 100.5f, 50.25f}, {1, 0.3f, 219.9f}, {1, 597.6f, 130.75f},
                  {2, 10, 260}, {2, 10.6f, 260.4f}, {2, 402.2f, 41.5f}, {2, -1.7f, 399.6f}};
    for (const auto& p : places) {
        cross->typeFlag = p.style;
        cross->xPos = p.x;
        cross->yPos = p.y;
        // Changing the fields alone does not move the strips. refreshShow has to be called, and
        // the loop run until idle, before the view is rendered.
        cross->refreshShow();
        loop.runUntilIdle();
        // The reference is the overlay's own paint into a bitmap of the same size, with no strips
        // involved.
        cg::BitmapContext whole(600, 400, 1, true);
        cross->paint(whole);
        EXPECT_EQ(ui::renderImage(*cross).differenceTo(whole.makeImage()), 0) << p.style << " at " << p.x << ", " << p.y;
    }
    cross->showFlag = false;   // hidden: nothing shows
    cross->refreshShow();
    loop.runUntilIdle();
    EXPECT_EQ(ui::renderImage(*cross).differenceTo(cg::BitmapContext(600, 400, 1, true).makeImage()), 0);
}

}  // namespace
