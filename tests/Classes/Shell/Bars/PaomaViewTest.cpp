// The news ticker: the catalogue and title requests, the same-day running text with its spans,
// taps, the refresh period, and damaged or oversized answers.

#include <gtest/gtest.h>

#include "BarsTestSupport.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Shell/Bars/PaomaView.h"
#include "platform/uikit/Font.h"
#include "tests/peers/http/LoopbackHttpServer.h"
#include "tests/support/ScreenFixture.h"

namespace {

using barstest::catalogueAnswer;
using barstest::RecordingHost;
using barstest::title;
using barstest::titlesAnswer;

// Runs a PaomaView in the fixture's window against a scripted quote connection and a recording
// host. A test starts a load, takes the sent requests, queues an answer or a failure, and runs the
// loop before it looks at titles, label text and spans. Taps go through the window, and the host's
// call list tells which title the view found. The web test loads its document from a real loopback
// server instead.
class PaomaViewTest : public screentest::ScreenFixture {
protected:
    std::shared_ptr<PaomaView> makeTicker() {
        auto t = ui::make<PaomaView>(cg::Rect(0, 700, 1024, 31), ui::Color::black(), ui::Color::white(),
                                     ui::Font::systemFont(15), 40, hub);
        t->build();
        // The view holds the host weakly, so the fixture's own shared pointer has to keep it alive
        // for the whole test.
        t->theDelegate = std::weak_ptr<PaomaViewDelegate>(host);
        window->addSubview(t);
        return t;
    }
    // Taps the ticker where the running text holds position `p` (from the text's start).
    void tapTextAt(PaomaView& t, double p) {
        // Turns a place in the text into a place in the view by taking off the distance already
        // run and adding the view's offset. A failed range check leaves only this helper; the
        // calling test goes on.
        const double x = p - t.labelOrignPos() + t.offset();
        ASSERT_GT(x, 60);
        ASSERT_LT(x, 1024);
        ui::test::tapAt(t.convertPointToView(cg::Point{x, 15}, nullptr));
    }
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
};

TEST_F(PaomaViewTest, RunsTheTitlesOfTheFirstEntrysDayAndFindsTheTappedOne) {
    auto t = makeTicker();
    t->showPaoma();
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqID, 20);
    EXPECT_EQ(sent[0].reqNo, 4631);
    EXPECT_EQ(sent[0].target, 0);
    EXPECT_EQ(sent[0].port, 3005);
    EXPECT_EQ(sent[0].body, EGetData::getInfoTextDataReq(0, 0, 30000, "infoshop/zxinfo.xml"));

    quotes->answerNext(catalogueAnswer(R"(<?xml version="1.0" encoding="UTF-8"?>
<root><Nodes dir="infoshop/news/"><pmd url="pmd/ticker"/></Nodes></root>)"));
    loop.runUntilIdle();
    EXPECT_EQ(hub->info_dir, "infoshop/news/");
    sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqID, 27);
    EXPECT_EQ(sent[0].reqNo, 4630);
    EXPECT_EQ(sent[0].body, EGetData::getInfoTitleDataReq(2, 0, 10, "", 0, "", "pmd/ticker"));

    // The third title is dated 20260104, the first 20260105. It is dropped although a title of the
    // first day follows, so the filter skips a title and does not stop there.
    quotes->answerNext(titlesAnswer({title("央行开展逆回购", 20260105), title("沪指收涨", 20260105),
                                     title("隔夜美股", 20260104), title("北向资金净流入", 20260105)}));
    loop.runUntilIdle();
    EXPECT_EQ(t->titleArray(), (std::vector<std::string>{"央行开展逆回购", "沪指收涨", "北向资金净流入"}));
    EXPECT_EQ(t->contentArray().size(), 3u);
    // The gap stands before each title, the first included, and none follows the last.
    const std::string gap(23, ' ');
    EXPECT_EQ(t->showLabel()->text(), gap + "央行开展逆回购" + gap + "沪指收涨" + gap + "北向资金净流入");
    const auto& spans = t->labelLengthArray();
    ASSERT_EQ(spans.size(), 3u);
    const ui::Font font = ui::Font::systemFont(15);
    // The spans leave no holes: each covers its gap and its title and starts where the one before
    // ends. The widths must be measured in the ticker's own font, or the sums differ.
    EXPECT_EQ(spans[0].offset, 0);
    EXPECT_EQ(spans[0].length, ui::sizeWithFont(gap + "央行开展逆回购", font).width);
    EXPECT_EQ(spans[1].offset, spans[0].length);
    EXPECT_EQ(spans[2].offset, spans[1].offset + spans[1].length);

    // The text runs at 40 points a second; a tap in the gap before a title belongs to it.
    loop.advance(20);
    // 20 seconds at 40 points make 800; the leeway of 4.5 points is about 0.11 seconds of running.
    EXPECT_NEAR(t->labelOrignPos(), 800, 4.5);
    tapTextAt(*t, spans[1].offset + 3);
    EXPECT_EQ(host->lastIndex, 1);
    EXPECT_EQ(host->lastTitles.size(), 3u);
    tapTextAt(*t, spans[2].offset + spans[2].length - 2);
    EXPECT_EQ(host->lastIndex, 2);
    // Left of the text's start nothing is hit, yet the host hears of the tap.
    host->calls.clear();
    ui::test::tapAt(t->convertPointToView(cg::Point{150, 15}, nullptr));
    EXPECT_EQ(host->calls, std::vector<std::string>{"clickPaoma:-1"});

    // The titles are fetched again after whole passes within five minutes; not the catalogue.
    const int32_t period = PaomaView::refreshPeriod(t->onePassTime(), true);
    EXPECT_EQ(t->updateTimer()->timeInterval(), period);
    // Empties the list of sent requests, so that the one found after the period can only come from
    // the timer.
    quotes->takeNew();
    loop.advance(period);
    sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqID, 27);
}

TEST_F(PaomaViewTest, RefreshPeriodIsWholePassesWithinFiveMinutes) {
    struct Case {
        double pass;
        bool offsetSet;
        int32_t period;
    };
    // At 25.3 seconds a pass, eleven passes take 278.3 and twelve 303.6, cut to 303: the period is
    // the first whole pass to reach 300. A pass of 301.7 is enough alone and gives 301. Without
    // the flag 25.3 gives the plain 300, yet a single longer pass still counts.
    for (const Case c : {Case{25.3, true, 303}, Case{301.7, true, 301}, Case{25.3, false, 300}, Case{301.7, false, 301},
                         Case{0.6, true, 300}, Case{0, true, 300}})
        EXPECT_EQ(PaomaView::refreshPeriod(c.pass, c.offsetSet), c.period) << c.pass;

    // After a restart and before the next titles arrive the period is five minutes.
    auto t = makeTicker();
    t->showPaoma();
    EXPECT_EQ(t->updateTimer()->timeInterval(), 300);
}

TEST_F(PaomaViewTest, NoTitlesShowTheNoDataTextAndATapFindsNone) {
    auto t = makeTicker();
    // A tap before any titles came only marks the trade activity.
    hub->clientinfos->m_nlastjyopertime = 0;
    ui::test::tapAt(t->convertPointToView(cg::Point{500, 15}, nullptr));
    EXPECT_TRUE(host->calls.empty());
    EXPECT_NE(hub->clientinfos->m_nlastjyopertime, 0);

    t->initURLFromServer();
    quotes->failNext(-1);
    loop.runUntilIdle();
    EXPECT_EQ(t->showLabel()->text(), "暂时无数据");
    ui::test::tapAt(t->convertPointToView(cg::Point{500, 15}, nullptr));
    // The failed load changes what a tap does: before it the host heard nothing, now it is told -1
    // with an empty title list.
    EXPECT_EQ(host->calls, std::vector<std::string>{"clickPaoma:-1"});
    EXPECT_TRUE(host->lastTitles.empty());
}

TEST_F(PaomaViewTest, DamagedCatalogueAndLongListsStayBounded) {
    auto t = makeTicker();
    // The directory set beforehand differs from the x in the damaged document, so a value taken
    // from a half-read tree would show.
    hub->info_dir = "infoshop/files/";
    t->getServerInfo();
    quotes->answerNext(catalogueAnswer("<root><Nodes dir=\"x\"><pmd url=\"y\"></root"));
    loop.runUntilIdle();
    EXPECT_EQ(hub->info_dir, "infoshop/files/");
    EXPECT_EQ(t->pdmUrl(), "");
    // The titles are still asked, with the category known so far.
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].reqID, 27);

    // All 5000 titles share one day, so the day filter drops none and only the limit can shorten
    // the list.
    std::vector<MineInfo> many;
    for (int i = 0; i < 5000; ++i) many.push_back(title("要闻" + std::to_string(i), 20260105));
    quotes->answerNext(titlesAnswer(std::move(many)));
    loop.runUntilIdle();
    EXPECT_EQ(t->titleArray().size(), PaomaView::kMaxTitles);
    EXPECT_EQ(t->labelLengthArray().size(), PaomaView::kMaxTitles);
}

TEST_F(PaomaViewTest, HideButtonAsksTheHost) {
    auto t = makeTicker();
    host->allowHide = false;
    ui::test::tap(*t->showBtn());
    EXPECT_EQ(host->calls, std::vector<std::string>{"HidePaoma"});
    EXPECT_EQ(t->alpha(), 1);
    host->allowHide = true;
    ui::test::tap(*t->showBtn());
    EXPECT_EQ(t->alpha(), 0);
}

TEST_F(PaomaViewTest, WebSourceTakesTheTitlesOfItsDocument) {
    qor::peers::LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    // The first title has a line break and spaces around it, which the expected list lacks: the
    // text is trimmed at both ends.
    server.route("/paoma.xml", qor::peers::LoopbackHttpServer::Response{
                                   200, {{"Content-Type", "text/xml"}},
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><list>"
                                   "<item><title>\n  两市成交破万亿 </title><content>news/1</content></item>"
                                   "<item><title>券商板块领涨</title><content>news/2</content></item></list>",
                                   0});
    auto t = PaomaView::initWithXmlURL(cg::Rect(0, 700, 1024, 31), server.base() + "/paoma.xml");
    window->addSubview(t);
    EXPECT_EQ(t->showLabel()->text(), "暂时无数据");
    t->initURLFromWeb();
    // The load goes over a real socket, so the test has to wait for the titles instead of stepping
    // the loop once.
    ASSERT_TRUE(loop.waitFor([&] { return !t->titleArray().empty(); }, 20));
    EXPECT_EQ(t->titleArray(), (std::vector<std::string>{"两市成交破万亿", "券商板块领涨"}));
    ASSERT_EQ(t->contentArray().size(), 2u);
    EXPECT_EQ(t->contentArray()[1].stringValue(), "news/2");
    EXPECT_EQ(server.requests().size(), 1u);

    // The hub's ticker has no address: nothing is loaded.
    auto hubTicker = makeTicker();
    hubTicker->initURLFromWeb();
    loop.runUntilIdle();
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
