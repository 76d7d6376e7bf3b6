// Pictures of the main screen in both orientations, with index quotes and ticker titles in place,
// for the eye (the frames are asserted in the other tests).

#include <gtest/gtest.h>

#include "MainScreenTestSupport.h"
#include "platform/foundation/Data.h"

namespace {

using mainscreentest::MainScreenFixture;

// Plays the quote server for the main screen: answerStart works through the requests the screen
// has recorded and answers them in two passes, index quotes and ticker address first, then the
// ticker's titles. It answers only requests already waiting, so it has to be called after build().
class PictureTest : public MainScreenFixture {
protected:
    // Answers the start's index and ticker requests as a quote server would.
    void answerStart() {
        // The change is derived from the two prices, so a row cannot contradict itself: 3068.21
        // against 3050.12 gives a rise of 18.09, 9850.10 against 9876.54 a fall of 26.44, and the
        // 1 and 1 rows no change.
        auto q = [](const char* code, float now, float close) {
            SinHqInfo s;
            s.gpcode = code;
            s.nowP = now;
            s.closeP = close;
            s.zad = now - close;
            return s;
        };
        std::vector<SinHqInfo> rows{q("999999", 3068.21f, 3050.12f), q("999998", 1, 1), q("999997", 1, 1),
                                    q("399001", 9850.10f, 9876.54f), q("399002", 1, 1), q("399003", 1, 1),
                                    q("399005", 6012.00f, 6012.00f), q("399006", 1893.40f, 1890.33f)};
        // The size is read again on every turn, so a request sent while another is being answered
        // is still reached. Nothing in the body reads r once answer() has been called; keep it so,
        // because the list may have changed by then.
        for (size_t i = 0; i < quotes->requests().size(); ++i) {
            const auto& r = quotes->requests()[i];
            if (r.answered) continue;
            if (r.reqID == 12) {
                auto d = ns::Dictionary::make({{"RESULTSTAT", "1"}});
                // A copy goes out because more than one request may match; the titles below can be
                // moved since they are built anew for each.
                d->setObject(boxedList(std::vector<SinHqInfo>(rows)), "VAD");
                quotes->answer(i, ns::Value(d));
            } else if (r.reqID == 20) {
                auto d = ns::Dictionary::make({{"RESULTSTAT", "1"}});
                d->setObject(ns::Data::withString("<root><Nodes dir=\"infoshop/files/\"><pmd url=\"ticker\"/></Nodes></root>"),
                             "INFODATA");
                quotes->answer(i, ns::Value(d));
            }
        }
        // The titles are looked for only after the loop has run on the first answers.
        loop.runUntilIdle();
        for (size_t i = 0; i < quotes->requests().size(); ++i) {
            const auto& r = quotes->requests()[i];
            if (r.answered || r.reqID != 27) continue;
            std::vector<MineInfo> items;
            for (const char* t : {"央行开展1000亿元逆回购操作", "沪指收涨0.59%，两市成交额破万亿", "北向资金净流入52亿元"}) {
                MineInfo m;
                m.theTitle = t;
                m.time_ymd = 20260105;
                items.push_back(m);
            }
            auto d = ns::Dictionary::make({{"RESULTSTAT", "1"}});
            d->setObject(boxedList(std::move(items)), "INFOTITLE");
            quotes->answer(i, ns::Value(d));
        }
        loop.runUntilIdle();
        loop.advance(8);  // let the ticker's text run into view
    }
};

TEST_F(PictureTest, MainScreenInBothOrientations) {
    usePangoMetrics();
    build();
    answerStart();
    // Stops here if the index quotes never reached the bar, rather than drawing empty labels.
    ASSERT_FALSE(main->barView->leftView()->valueLabel(qorleftView::sh)->text().empty());
    const std::string landscape = ui::test::snapshot(*window, "main-landscape");
    EXPECT_FALSE(landscape.empty());
    window->setRootViewController(nullptr);

    build(ui::InterfaceOrientation::Portrait);
    answerStart();
    const std::string portrait = ui::test::snapshot(*window, "main-portrait");
    EXPECT_FALSE(portrait.empty());
    // The ranking's list in the portrait pop-over.
    main->funcItemClick(1);
    loop.runUntilIdle();
    std::vector<SinHqInfo> page;
    for (auto [code, name, now, close] : {std::tuple{"600519", "贵州茅台", 1725.5f, 1688.0f},
                                          std::tuple{"600036", "招商银行", 32.80f, 32.15f},
                                          std::tuple{"000001", "平安银行", 11.31f, 11.20f},
                                          std::tuple{"600000", "浦发银行", 9.92f, 10.00f}}) {
        SinHqInfo q;
        // Codes beginning with 6 get market 1, the others 0: 600519 gives 1, 000001 gives 0.
        q.setcode = code[0] == '6' ? 1 : 0;
        q.gpcode = std::string(code);
        q.gpname = std::string(name);
        // zaf is the change in percent of the close: 9.92 against 10.00 gives -0.8, the one
        // falling row among three rising ones.
        q.nowP = now, q.closeP = close, q.zad = now - close, q.zaf = (now - close) / close * 100;
        q.dataPre = 2;
        page.push_back(q);
    }
    for (size_t i = 0; i < quotes->requests().size(); ++i)
        if (quotes->requests()[i].reqNo == 4604 && !quotes->requests()[i].answered) {
            // TOTALNUM has to agree with the number of rows listed above.
            auto d = ns::Dictionary::make({{"RESULTSTAT", "1"}, {"TOTALNUM", "4"}});
            d->setObject(boxedList(std::vector<SinHqInfo>(page)), "Grid_ALL");
            quotes->answer(i, ns::Value(d));
        }
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::snapshot(*window, "main-portrait-ranking").empty());
}

}  // namespace
