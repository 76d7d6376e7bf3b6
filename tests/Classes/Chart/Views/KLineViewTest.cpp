// The K-line chart's layout, drawing pass, axis texts, price marks and caption.
#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Tools/ScreenSession.h"
#include "tests/Classes/Chart/Views/ChartViewFixture.h"

namespace {

using charttest::ChartViewFixture;

// The fixture draws by hand: pass() runs drawPass into a recording context of the chart's size and
// returns it, so a test can read back each stroke's path, dash and alpha without comparing pixels.
class KLineViewTest : public ChartViewFixture {
protected:
    std::unique_ptr<cg::Context> pass(DataFxtComponent& c) {
        auto ctx = cg::Context::makeRecording(cg::Size{c.bounds().size.width, c.bounds().size.height});
        c.drawPass(*ctx);
        return ctx;
    }
};

TEST_F(KLineViewTest, PaneRectanglesAndThePassBeforeData) {
    auto c = chart(800, 600);
    // With t = 20 and d = 17 the unit is (600 − 80 − 17) / 10 = 50.3. The price pane takes six
    // units, the other two panes t plus two units each, so the stack ends at 462.4 + 120.6 = 583
    // and leaves exactly d below it.
    const float t = 20, d = 17, u = (600 - 4 * t - d) / 10;
    EXPECT_FLOAT_EQ(c->m_fPerUnitHeight, u);
    EXPECT_EQ(c->kLineRect, cg::Rect(2, 2 * t, 742 - 2, 6 * u));
    EXPECT_EQ(c->volRect, cg::Rect(2, 2 * t + 6 * u, 740, t + 2 * u));
    EXPECT_EQ(c->zbRect, cg::Rect(2, 3 * t + 8 * u, 740, t + 2 * u));
    EXPECT_EQ(c->InfoRect, cg::Rect(2, 1, 800 - 60, t));
    EXPECT_EQ(c->periodButton->frame(), cg::Rect(800 - 138, 3, 44, 30));
    // Set back from 742 by its own width of 51, the button ends flush with the panes' right edge.
    EXPECT_EQ(c->fqButton->frame(), cg::Rect(742 - 51, c->volRect.origin.y, 51, t));
    EXPECT_EQ(c->axisArray[7]->frame(), cg::Rect(744, c->volRect.origin.y + t + 2 * u - 18, 52, 20));

    auto ctx = pass(*c);
    const auto strokes = ctx->recording()->strokes();
    ASSERT_EQ(strokes.size(), 4u);   // three open frames, then the dashed grid
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(strokes[i]->dash.lengths.empty());
        EXPECT_FALSE(strokes[i]->antialias);
        EXPECT_EQ(strokes[i]->path.boundingBox().minX(), 2);   // no left edge
    }
    EXPECT_EQ(strokes[3]->dash.lengths, (std::vector<double>{2, 2}));
    EXPECT_EQ(strokes[3]->path.points().size(), 18u);   // 5 + 2 + 2 lines
    EXPECT_EQ(strokes[3]->alpha, hub->clientinfos->colorcfg.HQ_FXTHERIALPHA);

    c->m_bdrawrightflag = true;
    // The frame is set again at its old size so that the layout is worked out with the flag on;
    // the panes then start at 3 instead of 2 to make room for the left edge.
    c->setFrame(cg::Rect(0, 0, 800, 600));
    EXPECT_EQ(c->kLineRect.origin.x, 3);
    auto closed = pass(*c);
    const auto frame = closed->recording()->strokes()[0]->path.points();
    EXPECT_EQ(frame.size(), 8u);
    EXPECT_EQ(frame.back().x, 0);   // the left edge at x 0
}

TEST_F(KLineViewTest, VolumeUnitThresholds) {
    struct Case {
        int maxVol;
        const char* unit;
        const char* top;
    };
    // The rows sit on a threshold or just below one. The top text is the maximum divided by the
    // unit and rounded to a whole number: 9999999 / 100 = 99999.99 reads 100000, while 10000000
    // moves to the next unit and reads 10000.
    const Case cases[] = {
        {100000000, "X1万", "10000"}, {99999000, "X1000", "99999"}, {10000000, "X1000", "10000"},
        {9999999, "X100", "100000"},  {1000000, "X100", "10000"},   {999999, "X10", "100000"},
        {99999, "", "99999"},
    };
    auto c = chart();
    c->showAnalyse(days(5), quote(1, "600000"));
    for (const Case& k : cases) {
        // Writing the maximum straight into the field tests the choice of unit alone, without bars
        // that would have to add up to it.
        c->m_MaxVol = k.maxVol;
        c->drawAxis();
        EXPECT_EQ(c->axisArray[7]->text(), k.unit) << k.maxVol;
        EXPECT_EQ(c->axisArray[5]->text(), k.top) << k.maxVol;
    }
}

TEST_F(KLineViewTest, IndicatorAxisTexts) {
    auto c = chart();
    c->showAnalyse(days(5), quote(1, "600000"));
    const auto axis = [&] {
        c->drawAxis();
        return std::vector<std::string>{c->axisArray[8]->text(), c->axisArray[9]->text(), c->axisArray[10]->text()};
    };
    using V = std::vector<std::string>;
    c->zbIndex = 0;
    // The middle text is the midpoint of the range, 0 here because the two ends mirror each other.
    // The minus sign costs a decimal one digit earlier: 1234.56 keeps two, its negative is cut to
    // -1234.6, and from 12345.67 on both signs show one.
    for (auto [range, want] : {std::pair<float, V>{123.45f, {"123.45", "0.00", "-123.45"}},
                               {1234.56f, {"1234.56", "0.00", "-1234.6"}},
                               {12345.67f, {"12345.7", "0.00", "-12345.7"}}}) {
        c->m_MaxZb = range;
        c->m_MinZb = -range;
        EXPECT_EQ(axis(), want) << range;
    }
    // Indicator 5 shortens large values: 250000000 is 250 millions, 5000000 is 500.00
    // ten-thousands, and 999999 is still written out in full.
    c->zbIndex = 5;
    c->m_MaxZb = 250000000;
    c->m_MinZb = static_cast<float>(999999 * 2 - 250000000);
    EXPECT_EQ(axis()[0], "250百万");
    c->m_MaxZb = 5000000;
    EXPECT_EQ(axis()[0], "500.00万");
    c->m_MaxZb = 999999;
    c->m_MinZb = -5000000;
    EXPECT_EQ(axis()[0], "999999.00");
    EXPECT_EQ(axis()[2], "-5000000.00");   // negative values keep the plain form
}

TEST_F(KLineViewTest, DateLabelsAndPriceMarks) {
    auto c = chart();
    auto bars = days(60);
    // Bars 10 and 59 are the ends of the window set below, so their dates are the ones the two
    // labels must show. July and January also prove the leading zero, which printing 706 as a
    // number would lose.
    bars[10].date = 20150706;
    bars[59].date = 20150107;
    bars[59].highp = 50;   // the highest bar at the right edge, near the pane's top
    c->showAnalyse(bars, quote(1, "600000"));
    c->m_LeftNum = 10;
    // calIt runs again after m_LeftNum changes, so that the price range and labels belong to the
    // new window before the marks are placed.
    c->calIt();
    c->drawMaxMinPrice();
    EXPECT_EQ(c->minDate->text(), "0706");
    EXPECT_EQ(c->maxDate->text(), "0107");
    // A mark at the last bar would run out of the pane, so it is held 81 short of the right edge,
    // and at the pane's top rather than above it.
    EXPECT_EQ(c->maxMark->frame().origin.x, c->kLineRect.origin.x + c->kLineRect.size.width - 81);
    EXPECT_EQ(c->maxMark->frame().origin.y, c->kLineRect.origin.y);
    EXPECT_EQ(c->maxMark->text(), "50.00");
}

TEST_F(KLineViewTest, CaptionTexts) {
    auto c = chart(800, 600);
    std::vector<Analyse_Unit> bars = days(3);
    // The change is measured from the previous bar's close: (10.50 − 10.00) / 10.00 = 5.00%.
    bars[1].closep = 10.00f;
    bars[2].date = 20240315;
    bars[2].time = 635;
    bars[2].closep = 10.50f;
    bars[2].volumn = 1000000;
    SinHqInfo q = quote(1, "600000");
    // ActiveCapital counts in ten-thousands: 1000000 / (5000 × 10000) gives the 2.00% turnover
    // expected below. The VOL text shows the same volume divided by 100.
    q.ActiveCapital = 5000;
    c->showAnalyse(bars, q);
    c->calVol();
    c->drawCaption();
    EXPECT_EQ(c->lDate->text(), "20240315");
    EXPECT_EQ(c->lZaf->text(), "5.00%");
    EXPECT_EQ(c->lZaf->textColor(), screen::color(hub, &tagEMBCLRCFG::HQ_KPCOLOR));
    EXPECT_EQ(c->preMa5->text(), "日线 ");
    EXPECT_EQ(c->vol1->text(), "VOL 10000.00");
    EXPECT_EQ(c->vol4->text(), "换手 2.00%");
    EXPECT_EQ(c->pMA10->frame().origin.x, c->pMA5->frame().maxX() + 5);

    // Period 0 shows month, day and time instead of the full date; the bar's time counts minutes
    // from midnight, so 635 is 10:35.
    c->periodIndex = 0;
    c->drawCaption();
    EXPECT_EQ(c->lDate->text(), "03/15 10:35");

    // Cross-hair positions of the date label: held inside the drawing width.
    c->fxtCross->showFlag = true;
    c->fxtCross->xPos = 10;
    c->drawCaption();
    EXPECT_EQ(c->lDate->frame().origin.x, c->kLineRect.origin.x + 0);
    EXPECT_EQ(c->lDate->alpha(), 1);
    EXPECT_EQ(c->minDate->alpha(), 0);
    c->fxtCross->xPos = 740;
    c->drawCaption();
    EXPECT_EQ(c->lDate->frame().origin.x, c->kLineRect.origin.x + c->drawWidth - 95);

    // Futures show the open interest, an index nothing; 121500 reads as the quote panel's 持仓 does.
    for (auto [amount, want] : {std::pair<float, const char*>{123456, "持仓量 12.3万"},
                                {121500, "持仓量 12.2万"},
                                {99000, "持仓量 99000"}}) {
        auto f = chart();
        auto fb = days(3);
        fb[2].amount = amount;
        f->showAnalyse(fb, quote(47, "IF2606"));
        f->calVol();
        f->drawCaption();
        EXPECT_EQ(f->vol4->text(), want);
    }
    auto i = chart();
    i->showAnalyse(days(3), quote(1, "999999", 3000, true));
    i->calVol();
    i->drawCaption();
    EXPECT_EQ(i->vol4->text(), "");

    // Indicator titles from the settings records.
    record(7, {12, 6});
    c->zbIndex = 7;
    // The value is cut, not rounded, so 25.7 reads 25. The third label must come out empty, as
    // this title has no text for it.
    c->m_ZbData[2].zb_1 = 25.7f;
    c->drawCaption();
    EXPECT_EQ(c->prezb->text(), "MTM(12,6) ");
    EXPECT_EQ(c->zb1->text(), "MTM 25");
    EXPECT_EQ(c->zb3->text(), "");
    record(4, {10, 50, 10});
    c->zbIndex = 4;
    c->drawCaption();
    EXPECT_EQ(c->prezb->text(), "DMA(10,50,10) ");
    // Only the name is compared, because the number after it depends on the generated bars.
    EXPECT_EQ(c->zb2->text().substr(0, 4), "AMA ");
}

}  // namespace
