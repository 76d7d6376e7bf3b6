// The K-line chart in the device window: the frames after cross-hair moves and one-bar scrolls
// repaint only what changed (thin strips for the cross-hair, the caption's labels, the chart's
// drawing copied from kept pixels), and every one leaves the window pixel for pixel as a full
// repaint of the same state does, and as the chart drawn straight onto the window without kept
// pixels.
#include <gtest/gtest.h>

#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Chart/Views/DataFxtComponent.h"
#include "Classes/Chart/Views/DataFxtDrawView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ContentRaster.h"
#include "tests/Classes/Chart/Views/ChartHub.h"
#include "tests/platform/window/WindowFixture.h"

namespace {

class KLineWindowTest : public ui::window::test::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        hub = charttest::makeChartHub(QOR_SOURCE_DIR);
        chart = DataFxtComponent::make(cg::Rect(0, 0, 1024, 768), hub);
        chart->setFrame(cg::Rect(0, 0, 1024, 768));
        chart->showAnalyse(charttest::dayBars(320), charttest::chartQuote(1, "600000", 10));
        window->addSubview(chart);
        device->paintNow(true);
    }

    int tilesDrawn() const { return chart->layer().raster()->tilesDrawn() + chart->drawView->layer().raster()->tilesDrawn(); }
    double barX(int k) const { return chart->m_dWidth / 2 + chart->dPer * k; }
    double priceY() const { return chart->kLineRect.origin.y + chart->kLineRect.size.height / 2; }

    // The frame of what changed since the last one, against a full repaint of the window, and
    // against one with the chart's drawing painted directly rather than from kept pixels.
    void expectFrameAsFullRepaint(const std::string& step) {
        device->paintNow(false);
        const cg::Image frame = device->surfaceImage();
        device->paintNow(true);
        EXPECT_EQ(frame.differenceTo(device->surfaceImage()), 0) << step;
        for (ui::View* v : {static_cast<ui::View*>(chart.get()), static_cast<ui::View*>(chart->drawView.get())})
            v->layer().setShouldRasterize(false);
        device->paintNow(true);
        const cg::Image direct = device->surfaceImage();
        // Overlapping shapes composed in a transparent picture, then over what lies beneath, may
        // round a channel one level apart from the same shapes drawn straight on it.
        EXPECT_EQ(frame.differenceTo(direct, 1), 0) << step << ": kept pixels against direct drawing";
        EXPECT_LT(frame.differenceTo(direct), 1e-4) << step;
        for (ui::View* v : {static_cast<ui::View*>(chart.get()), static_cast<ui::View*>(chart->drawView.get())})
            v->layer().setShouldRasterize(true);
        device->paintNow(true);
        if (HasFailure()) frame.savePNG(ui::test::outputFolder() + "/kline-window-frame.png");
    }

    std::shared_ptr<EGetData> hub;   // the chart holds it weakly
    std::shared_ptr<DataFxtComponent> chart;
};

TEST_F(KLineWindowTest, CrossHairAndScrollFramesMatchAFullRepaint) {
    auto& app = ui::Application::shared();
    const double y = priceY();
    app.touchesBegan({{barX(10), y}});
    app.touchesEnded({{barX(10), y}});
    ASSERT_TRUE(chart->fxtCross->showFlag);
    expectFrameAsFullRepaint("cross-hair shown");

    // Moves of one bar, many bars, to both edges of the drawing and back: each a new bar, price
    // line and caption.
    app.touchesBegan({{barX(10), y}});
    for (double x : {barX(11), barX(40), 1.0, chart->drawWidth + 20.0, barX(25)}) {
        app.touchesMoved({{x, y}});
        const int drawn = tilesDrawn();
        device->paintNow(false);
        EXPECT_EQ(tilesDrawn(), drawn) << "a cross-hair move strokes nothing of the chart again";
        expectFrameAsFullRepaint("cross-hair at x " + std::to_string(x));
    }
    app.touchesEnded({{barX(25), y}});
    ASSERT_TRUE(chart->fxtCross->showFlag);
    ASSERT_TRUE(device->surfaceImage().savePNG(ui::test::outputFolder() + "/kline-window-cross-hair.png"));

    app.touchesBegan({{barX(25), y}});   // a tap without a move hides it
    app.touchesEnded({{barX(25), y}});
    ASSERT_FALSE(chart->fxtCross->showFlag);
    expectFrameAsFullRepaint("cross-hair hidden");

    // One-bar scrolls either way: the chart draws again and its kept pixels follow.
    const int left = chart->m_LeftNum;
    app.touchesBegan({{barX(30), y}});
    app.touchesMoved({{barX(31), y}});
    ASSERT_EQ(chart->m_LeftNum, left - 1);
    expectFrameAsFullRepaint("scrolled one bar");
    app.touchesMoved({{barX(30), y}});
    ASSERT_EQ(chart->m_LeftNum, left);
    expectFrameAsFullRepaint("scrolled back");
    app.touchesEnded({{barX(30), y}});
    expectFrameAsFullRepaint("scroll ended");
}

}  // namespace
