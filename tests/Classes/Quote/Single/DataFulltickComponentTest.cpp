// The full tick list: rows per height, the page requests and their starts, the next-page scroll,
// the refresh that appends or reloads, stale answers, the texts it draws and its gestures.

#include "Classes/Quote/Single/DataFulltickComponent.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "tests/support/ScreenFixture.h"

namespace {

// The single-stock screen as the list sees it.
struct Host : DetailTickDelegate {
    std::string code = "600036";
    int16_t setcode = 1;
    bool closeKnown = true, sameStock = true;
    int dismissed = 0;
    std::weak_ptr<DataFulltickComponent> panel;
    void dismissFullTick() override { ++dismissed; }
    std::string getgpcode() const override { return code; }
    int32_t getgpsetcode() const override { return setcode; }
    std::string getgpname() const override { return "招商银行"; }
    bool IsCurrinfoclosep() const override { return closeKnown; }
    bool IsCurrinfogpcodenil() const override { return false; }
    bool IsSameGpcode() const override { return sameStock; }
    void SetTickDetailInfo() override {
        if (auto p = panel.lock()) p->closep = 32.15f, p->dataPre = 2, p->mySetcode = setcode;
    }
};

// Ticks from minute 570 on, one a minute, with the start and total texts the decoder appends.
ns::Value ticks(int count, int start, int total, int firstMinute = 570) {
    std::vector<TickInfo> list;
    for (int i = 0; i < count; ++i) {
        TickInfo t;
        t.minute = firstMinute + i;
        t.nowPrice = 32.15f + 0.01f * static_cast<float>(i % 7) - 0.03f;
        t.nowVol = 100 + 97 * i % 700;
        t.inOutFlag = i % 2;
        list.push_back(t);
    }
    auto array = boxedList(std::move(list));
    array->add(ns::Value(std::to_string(start)));
    array->add(ns::Value(std::to_string(total)));
    auto d = ns::Dictionary::make({{"RESULTSTAT", "1"}});
    d->setObject(array, "TICK");
    return ns::Value(d);
}

// The start and count words of a 4608 request body: code (6 bytes) ... start, count at the end.
std::pair<int16_t, int16_t> startAndCount(const std::vector<uint8_t>& body) {
    const size_t n = body.size();
    return {static_cast<int16_t>(body[n - 4] | body[n - 3] << 8), static_cast<int16_t>(body[n - 2] | body[n - 1] << 8)};
}

class DataFulltickComponentTest : public screentest::ScreenFixture {
protected:
    void open(double h = 500) {
        panel = DataFulltickComponent::make(cg::Rect(0, 0, 820, h), hub);
        panel->setFrame(cg::Rect(0, 0, 820, h));
        host->panel = panel;
        panel->myDelegate = host;
        window->addSubview(panel);
        loop.runUntilIdle();
    }
    // The request sent last: id and (start, count).
    std::pair<int16_t, std::pair<int16_t, int16_t>> sent() {
        loop.runUntilIdle();
        auto fresh = quotes->takeNew();
        EXPECT_EQ(fresh.size(), 1u);
        if (fresh.empty()) return {};
        EXPECT_EQ(fresh.back().reqNo, 4608);
        EXPECT_EQ(fresh.back().port, 3005);
        return {fresh.back().reqID, startAndCount(fresh.back().body)};
    }
    void answer(ns::Value v) {
        quotes->answerNext(std::move(v));
        loop.runUntilIdle();
    }
    // Opens on the last page of a day of `total` ticks.
    void openOnLastPage(int total) {
        open();
        panel->m_bfirstflag = true;
        panel->endpage();
        sent();
        const int P = panel->pageSize();
        answer(ticks(std::min(P, total), std::max(0, total - P), total));
    }

    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<DataFulltickComponent> panel;
};

TEST_F(DataFulltickComponentTest, RowsPerColumnFollowTheHeight) {
    struct Case {
        double height;
        int32_t rows;
    };
    for (const Case c : {Case{500, 22}, Case{515, 23}, Case{510, 22}, Case{61, 0}})
        EXPECT_EQ(DataFulltickComponent::rowsFor(c.height), c.rows) << c.height;
    open(500);
    EXPECT_EQ(panel->pageSize(), 66);
    panel->setBfullscreen(true);
    EXPECT_EQ(panel->pageSize(), 88);
}

TEST_F(DataFulltickComponentTest, PagesAskFromTheirStartsAndTakeTheAnswer) {
    openOnLastPage(200);
    EXPECT_TRUE(panel->endPageFlag);
    EXPECT_EQ(panel->nstartxh, 134);
    EXPECT_EQ(panel->ncurpagenum, 66);
    EXPECT_EQ(panel->pageLine(), "当前135-200笔/共200笔     (双击 返回 上下滑 翻页)");
    EXPECT_FALSE(panel->m_bfirstflag);

    panel->previouspage();
    EXPECT_EQ(sent(), (std::pair<int16_t, std::pair<int16_t, int16_t>>{15, {68, 66}}));
    answer(ticks(66, 68, 200));
    EXPECT_EQ(panel->nstartxh, 68);
    EXPECT_FALSE(panel->endPageFlag);
    panel->firstpage();
    EXPECT_EQ(sent(), (std::pair<int16_t, std::pair<int16_t, int16_t>>{13, {0, 66}}));
    answer(ticks(66, 0, 200));
    EXPECT_EQ(panel->nstartxh, 0);
    // At the start of the day the first and previous pages send nothing.
    panel->firstpage();
    panel->previouspage();
    loop.runUntilIdle();
    EXPECT_TRUE(quotes->takeNew().empty());
    panel->nextpage();
    EXPECT_EQ(sent(), (std::pair<int16_t, std::pair<int16_t, int16_t>>{14, {66, 66}}));
    answer(ticks(66, 66, 200));
    EXPECT_EQ(panel->nstartxh, 66);
    EXPECT_EQ(panel->ncurpagenum, 66);
}

TEST_F(DataFulltickComponentTest, NextPageScrollsByWhatCameAndClampsAnOversizedAnswer) {
    openOnLastPage(200);
    // A short answer scrolls: the page keeps P ticks, the start moves by the new ones.
    panel->nextpage();
    EXPECT_EQ(sent().second, (std::pair<int16_t, int16_t>{200, 66}));
    answer(ticks(10, 200, 210, 900));
    EXPECT_EQ(panel->ncurpagenum, 66);
    EXPECT_EQ(panel->nstartxh, 144);
    EXPECT_EQ(panel->shownTicks().back().minute, 909);
    EXPECT_TRUE(panel->endPageFlag);
    // An empty answer at the end of the day leaves the page.
    panel->nextpage();
    sent();
    answer(ticks(0, 210, 210));
    EXPECT_EQ(panel->nstartxh, 144);
    // More ticks than asked for: only the newest page is taken, nothing past the list is removed.
    panel->nextpage();
    sent();
    answer(ticks(100, 210, 310, 1000));
    EXPECT_EQ(panel->ncurpagenum, 66);
    EXPECT_EQ(panel->shownTicks().front().minute, 1034);
    EXPECT_EQ(panel->nstartxh, 210);
}

TEST_F(DataFulltickComponentTest, RefreshAppendsOnTheLastPageOrReloadsIt) {
    openOnLastPage(200);
    panel->refreshPage();
    EXPECT_EQ(sent(), (std::pair<int16_t, std::pair<int16_t, int16_t>>{14, {200, 66}}));
    answer(ticks(3, 200, 203, 900));
    EXPECT_EQ(panel->ntotalline, 203u);
    EXPECT_EQ(panel->leftTickNum, 3);
    EXPECT_EQ(panel->nstartxh, 137);
    EXPECT_EQ(panel->shownTicks().size(), 66u);
    EXPECT_EQ(panel->shownTicks().back().minute, 902);
    // A refresh that does not continue the page reloads the last page.
    panel->refreshPage();
    sent();
    answer(ticks(2, 150, 205));
    EXPECT_EQ(sent().first, DataFulltickComponent::LastPage);
    answer(ticks(66, 139, 205));
    // Away from the last page only the total follows.
    panel->previouspage();
    sent();
    answer(ticks(66, 73, 205));
    panel->refreshPage();
    sent();
    answer(ticks(4, 205, 209));
    EXPECT_EQ(panel->ntotalline, 209u);
    EXPECT_EQ(panel->nstartxh, 73);
}

// Pages curl (3 up, 4 down) as they change; broker 104 turns the page without the curl except on
// a reload of the last page after the first one.
TEST_F(DataFulltickComponentTest, PageCurlsByBroker) {
    struct Case {
        int16_t broker;
        std::vector<int> first, previous, next, lastAgain;
    };
    const Case cases[] = {{0, {4}, {4}, {3}, {3}}, {104, {}, {}, {}, {3}}};
    for (const Case& c : cases) {
        hub->clientinfos->m_nQsbs = c.broker;
        openOnLastPage(200);
        // Turns a page and answers it; the transitions the panel committed meanwhile.
        auto turn = [&](void (DataFulltickComponent::*action)(), ns::Value reply) {
            const auto& log = ui::Application::shared().animationLog();
            const size_t from = log.size();
            ((*panel).*action)();
            sent();
            answer(std::move(reply));
            std::vector<int> out;
            for (size_t i = from; i < log.size(); ++i)
                if (log[i].transitionView == panel.get()) out.push_back(log[i].transition);
            return out;
        };
        EXPECT_EQ(turn(&DataFulltickComponent::previouspage, ticks(66, 68, 200)), c.previous) << c.broker;
        EXPECT_EQ(turn(&DataFulltickComponent::firstpage, ticks(66, 0, 200)), c.first) << c.broker;
        EXPECT_EQ(turn(&DataFulltickComponent::nextpage, ticks(66, 66, 200)), c.next) << c.broker;
        EXPECT_EQ(turn(&DataFulltickComponent::endpage, ticks(66, 134, 200)), c.lastAgain) << c.broker;
        panel->removeFromSuperview();
    }
}

TEST_F(DataFulltickComponentTest, AnswersForAnotherStockOrFailuresChangeNothing) {
    openOnLastPage(200);
    host->sameStock = false;
    panel->previouspage();
    sent();
    answer(ticks(66, 68, 200));
    EXPECT_EQ(panel->nstartxh, 134);
    host->sameStock = true;
    host->closeKnown = false;
    panel->previouspage();
    sent();
    answer(ticks(66, 68, 200));
    EXPECT_EQ(panel->nstartxh, 134);
    host->closeKnown = true;
    panel->previouspage();
    sent();
    quotes->failNext(0);
    loop.runUntilIdle();
    EXPECT_EQ(panel->nstartxh, 134);
    EXPECT_TRUE(panel->IsCanQueryOther());
}

TEST_F(DataFulltickComponentTest, TextsOfTimesAndVolumes) {
    struct TimeCase {
        int32_t minute;
        const char* text;
    };
    for (const TimeCase c : {TimeCase{570, "09:30"}, TimeCase{545, "09:05"}, TimeCase{600, "10:00"},
                             TimeCase{781, "13:01"}, TimeCase{899, "14:59"}})
        EXPECT_EQ(DataFulltickComponent::getTimeFromMinute(c.minute), c.text) << c.minute;
    struct VolumeCase {
        int32_t volume;
        int16_t cls;
        bool index;
        const char* text;
    };
    const VolumeCase cases[] = {
        {499, 100, false, "499"},       {100, 100, true, "10000"},     {150, 100, true, "1万"},
        {2000000, 100, true, "2.0亿"},   {50000, 101, true, "50000"},   {150000, 101, true, "15万"},
        {50000, 101, false, "5万"},      {15000, 102, true, "1.5万"},   {15000, 102, false, "1万"},
        {200000000, 102, false, "2.0亿"},
    };
    for (const VolumeCase& c : cases)
        EXPECT_EQ(DataFulltickComponent::volumeText(c.volume, c.cls, c.index), c.text) << c.volume << "/" << c.cls;
    open();
    EXPECT_EQ(panel->pageLine(), "");
    panel->ntotalline = 40;
    EXPECT_EQ(panel->pageLine(), "共40笔   (双击 返回 上下滑 翻页)");
}

TEST_F(DataFulltickComponentTest, SwipesPageAndADoubleTapCloses) {
    openOnLastPage(200);
    ui::test::drag(*panel, {300, 150}, {300, 300});  // down: the previous page
    EXPECT_EQ(sent().first, DataFulltickComponent::PreviousPage);
    answer(ticks(66, 68, 200));
    ui::test::drag(*panel, {300, 300}, {300, 150});  // up: the next page
    EXPECT_EQ(sent().first, DataFulltickComponent::NextPage);
    answer(ticks(66, 134, 200));
    ui::test::doubleTap(*panel);
    EXPECT_EQ(host->dismissed, 1);
}

TEST_F(DataFulltickComponentTest, DrawsTheLastPage) {
    usePangoMetrics();
    openOnLastPage(200);
    EXPECT_FALSE(ui::test::snapshot(*panel, "tick_detail").empty());
}

}  // namespace
