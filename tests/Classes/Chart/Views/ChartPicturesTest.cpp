// Pictures of the charts over the sandbox broker's data, for the eye: the K-line chart with each
// indicator pane, its cross-hair and settings panel, and minute charts of the mainland, Hong Kong
// and futures markets. Run with QOR_SNAPSHOT_DIR=<folder> to keep them.
#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Chart/Views/DataZbSettingView.h"
#include "Classes/Chart/Views/DataZstComponent.h"
#include "tests/Classes/Chart/Views/ChartViewFixture.h"
#include "tests/peers/quote/QuoteFixtures.h"

namespace {

using charttest::ChartViewFixture;
namespace fixtures = qor::peers::QuoteFixtures;

// SetUp gives the hub a session table entry for the index futures and a record for each indicator.
// Each test then fetches data through sandbox(), feeds it to chart components and collects them on
// a sheet, which is written at the end. The checks cover only that data arrived and a picture was
// written; what the charts look like is left to the viewer.
class ChartPicturesTest : public ChartViewFixture {
protected:
    void SetUp() override {
        ChartViewFixture::SetUp();
        usePangoMetrics();
        // The sandbox's index futures trade 09:15-11:30 and 13:00-15:15.
        for (int market : {47}) {
            auto t = std::make_shared<Timecfgmx>();
            t->theSetcode = market;
            t->pzdm = "";
            t->secNum = 2;
            t->allMinNum = 270;
            // Minutes since midnight, in pairs of open and close: 555 is 09:15, 690 is 11:30, 780
            // is 13:00 and 915 is 15:15. The two sessions of 135 minutes make the 270 above; the
            // slots left over repeat the last close.
            t->timeArray = std::make_shared<std::vector<std::string>>(
                std::vector<std::string>{"555", "690", "780", "915", "915", "915", "915", "915"});
            auto& list = *hub->clientinfos->timecfginfos->timecfgs;
            // The shipped entry for this market goes first, so that the list holds just one and a
            // lookup cannot find the old hours.
            std::erase_if(list, [&](const auto& e) { return e->theSetcode == market; });
            list.push_back(t);
        }
        // The row number is the indicator's zbIndex and the columns are its parameters 1 to 4,
        // with 0 where one is not used.
        const int16_t defaults[21][4] = {{12, 26, 9, 0}, {9, 3, 3, 0}, {6, 12, 24, 0}, {6, 12, 24, 0}, {10, 50, 10, 0},
                                         {12, 26, 9, 0}, {12, 6, 0, 0}, {12, 6, 0, 0}, {26, 10, 20, 40}, {14, 6, 0, 0},
                                         {26, 0, 0, 0}, {26, 6, 0, 0}, {12, 9, 0, 0}, {14, 9, 0, 0}, {10, 6, 0, 0},
                                         {14, 0, 0, 0}, {12, 6, 0, 0}, {20, 6, 0, 0}, {20, 0, 0, 0}, {6, 0, 0, 0},
                                         {4, 2, 2, 20}};
        // record() replaces by type, so these twenty-one leave the moving average record, type 22,
        // from the base fixture in place.
        for (int i = 0; i < 21; ++i) record(i, {defaults[i][0], defaults[i][1], defaults[i][2], defaults[i][3]});
    }

    // The sandbox's answer to a combined request for the security, decoded as the hub does.
    CombData sandbox(int16_t setcode, const std::string& code, uint32_t flags, int bars = 0) {
        // The hub builds the real request body and the fixture answers it, so both the encoding
        // and the decoding of the application are used.
        const auto body = hub->getCombDataReq(code, setcode, static_cast<int32_t>(flags), 4, 1, 0, bars, -1, 0);
        // The fixture returns the payload alone, while the decoder is given an answer in which it
        // starts at offset 18; the zero bytes fill that space.
        auto answer = std::vector<uint8_t>(18, 0);
        const auto payload = fixtures::answerCombData(body);
        answer.insert(answer.end(), payload.begin(), payload.end());
        return EGetData::decodeCombData(answer);
    }
};

// Flags 0x01 | 0x04 must bring both the quote and the day bars, which the assertions check before
// either is dereferenced.
TEST_F(ChartPicturesTest, KLineChartWithEachIndicator) {
    const CombData data = sandbox(1, "600519", 0x01 | 0x04, 120);
    ASSERT_TRUE(data.fxt && data.hq);
    ASSERT_EQ(data.fxt->size(), 120u);
    // Six sheets of four give 24 places for indicators 0 to 20, so the last sheet holds only
    // number 20. Two charts of 640 fit side by side in the width of 1340.
    for (int page = 0; page < 6; ++page) {
        screentest::SnapshotSheet sheet(1340);
        for (int k = 0; k < 4; ++k) {
            const int index = page * 4 + k;
            if (index > 20) break;
            auto c = DataFxtComponent::make(cg::Rect(0, 0, 640, 440), hub);
            c->setFrame(cg::Rect(0, 0, 640, 440));
            c->zbIndex = index;
            c->showAnalyse(*data.fxt, *data.hq);
            if (index == 0) {   // one chart with the cross-hair on a bar
                // The cross-hair is placed by hand, as no pointer event takes place. Cursor and
                // xPos must name the same bar, the one 30 slots right of the window's first.
                c->cursor = c->m_LeftNum + 30;
                // Half a bar's width past the slot's left edge is the middle of the body; yPos
                // then puts the cross on the close.
                c->fxtCross->xPos = c->m_dWidth / 2 + c->dPer * 30;
                c->fxtCross->yPos = c->getYPos(c->m_AnalyseData[c->cursor].closep, 1);
                c->fxtCross->showFlag = true;
            }
            sheet.add(std::string(kZbIndicators[index].title), c);
            if (k == 1) sheet.newRow();
        }
        const std::string path = sheet.write(*window, "kline_indicators_" + std::to_string(page));
        EXPECT_FALSE(path.empty());
    }
}

TEST_F(ChartPicturesTest, KLineChartPeriodsMarketsAndSettingsPanel) {
    screentest::SnapshotSheet sheet(1340);
    const std::pair<int16_t, const char*> securities[] = {{31, "00700"}, {47, "IF2606"}, {1, "999999"}};
    for (auto [setcode, code] : securities) {
        const CombData data = sandbox(setcode, code, 0x01 | 0x04, 120);
        auto c = DataFxtComponent::make(cg::Rect(0, 0, 640, 440), hub);
        c->setFrame(cg::Rect(0, 0, 640, 440));
        c->zbIndex = 1;
        c->showAnalyse(*data.fxt, *data.hq);
        sheet.add(*data.hq->gpname + " " + code, c);
    }
    const CombData data = sandbox(1, "600000", 0x01 | 0x04, 120);
    auto c = DataFxtComponent::make(cg::Rect(0, 0, 640, 600), hub);
    c->setFrame(cg::Rect(0, 0, 640, 600));
    c->showAnalyse(*data.fxt, *data.hq);
    // Opens the panel for type 0, MACD, whose record from SetUp holds 12, 26 and 9.
    c->openSettings(0);
    sheet.add("MACD参数调整", c);
    EXPECT_FALSE(sheet.write(*window, "kline_markets").empty());
}

TEST_F(ChartPicturesTest, MinuteChartsOfTheThreeMarketClasses) {
    screentest::SnapshotSheet sheet(1340);
    const std::pair<int16_t, const char*> securities[] = {{1, "600519"}, {1, "999999"}, {31, "00700"},
                                                         {27, "HSI"},    {47, "IF2606"}, {30, "AU2606"}};
    int n = 0;
    for (auto [setcode, code] : securities) {
        const CombData data = sandbox(setcode, code, 0x01 | 0x02);
        ASSERT_TRUE(data.zst && data.hq) << code;
        auto c = DataZstComponent::make(cg::Rect(0, 0, 640, 360), hub);
        c->hyTitleArray.assign(DataZstComponent::kIndustries.begin(), DataZstComponent::kIndustries.end());
        // The decoded answer is const, so the quote is copied before J_hy is set.
        SinHqInfo q = *data.hq;
        q.J_hy = 11;
        // The sandbox gives commodity futures the index futures' day; keep the minutes of the
        // shipped session table so the time axis tells the truth about the points.
        auto points = *data.zst;
        const int minutes = hub->getTimeDistanceWithMarketID(static_cast<uint8_t>(setcode), code);
        // Only a longer series is cut. Resizing a shorter one would append empty points, and a
        // result of 0 or less gives no length to cut to.
        if (minutes > 0 && points.size() > static_cast<size_t>(minutes)) points.resize(static_cast<size_t>(minutes));
        c->showMinute(points, q);
        sheet.add(*data.hq->gpname + " " + code, c);
        if (++n % 2 == 0) sheet.newRow();
    }
    EXPECT_FALSE(sheet.write(*window, "minute_charts").empty());
}

}  // namespace
