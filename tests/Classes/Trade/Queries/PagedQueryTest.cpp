// The paging of the trade lists as plain values: page counts, page requests by broker, the clamp
// at the ends, the stale-answer check, the toolbar's label and the order-time sort.
#include "Classes/Trade/Queries/PagedQuery.h"

#include <gtest/gtest.h>

namespace {

TEST(PagedQueryTest, PageCountsFromTotalAndRows) {
    struct Case {
        bool converted;
        int32_t total, rows, pages;
    };
    // The page count rounds up: 40 rows at 16 a page fill two pages and leave 8 for a third, 32
    // split exactly into 2, and 17 spill one row onto a second page. An unconverted total gives 0
    // pages whatever the numbers.
    const Case cases[] = {
        {true, 40, 16, 3}, {true, 16, 16, 1}, {true, 32, 16, 2}, {true, 0, 0, 0}, {true, 17, 16, 2},
        // A total that equals its rows is one page, however many.
        {true, 7, 7, 1},   {true, 40, 40, 1}, {true, -2, 16, 0}, {false, 40, 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PagedQuery::pageCount(c.converted, c.total, c.rows), c.pages) << c.total << "/" << c.rows;
    PagedQuery q;
    q.refreshed(true, -3, 2);
    EXPECT_EQ(q.ntotalline, 0) << "a negative total is stored as 0";
}

TEST(PagedQueryTest, RefreshThenNextByBroker) {
    for (int32_t base : {1, 0}) {   // 0 is broker 50's start index
        PagedQuery q;
        // The page argument is the kind plus an offset for the action: 60 + 1004 for a refresh, 60
        // + 1002 for the next page. The total goes out as 48000 until an answer has reported the
        // real one.
        const paged::Request r = q.refresh(60, base);
        EXPECT_EQ(r.pageArgument, 1064);
        EXPECT_EQ(r.start, base);
        EXPECT_EQ(r.count, 16);
        EXPECT_EQ(r.total, 48000);
        EXPECT_EQ(r.position, "");
        q.refreshed(true, 40, 16);
        q.m_positionstr = "P16";
        auto next = q.turn(paged::Next, 60, base);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->pageArgument, 1062);
        EXPECT_EQ(next->start, base + 16);
        EXPECT_EQ(next->total, 40);
        EXPECT_EQ(next->position, "P16");
        // Each turn moves pageIndex at once, without waiting for an answer, so a second call
        // already asks for the third page.
        EXPECT_EQ(q.turn(paged::Next, 60, base)->start, base + 32);
    }
}

TEST(PagedQueryTest, TurnsPastTheEndsSendNothingAndClamp) {
    PagedQuery q;
    q.refresh(7, 1);
    q.refreshed(true, 40, 16);   // 3 pages
    EXPECT_FALSE(q.turn(paged::Previous, 7, 1)) << "previous on page 0";
    EXPECT_EQ(q.pageIndex, 0);
    // The index counts from 0, so 2 is the last of the three pages.
    q.pageIndex = 2;
    EXPECT_FALSE(q.turn(paged::Next, 7, 1)) << "next on the last page";
    EXPECT_EQ(q.pageIndex, 2);
    EXPECT_FALSE(q.turn(paged::Last, 7, 1));
    auto first = q.turn(paged::First, 7, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pageArgument, 1007);
    EXPECT_EQ(q.pageIndex, 0);
    // With no pages at all, a turn must leave the index at 0 rather than clamp it to -1.
    q.refreshed(true, 0, 0);
    q.pageIndex = 0;
    EXPECT_FALSE(q.turn(paged::Next, 7, 1));
    EXPECT_EQ(q.pageIndex, 0);
}

TEST(PagedQueryTest, AnAnswerOfAnotherKindOrModeIsStale) {
    PagedQuery q;
    q.refresh(7, 1);
    EXPECT_EQ(q.accept(1011, 7), paged::Refresh);
    EXPECT_FALSE(q.accept(1009, 7)) << "the next page of kind 7 was not asked";
    // 1011 still matches the refresh that was sent, but the kind passed in is now 12, so the
    // answer is refused.
    EXPECT_FALSE(q.accept(1011, 12)) << "the list has moved to today's orders";
    q.refreshed(true, 40, 16);
    q.turn(paged::Next, 7, 1);
    EXPECT_EQ(q.accept(1009, 7), paged::Next);
    EXPECT_FALSE(q.accept(1011, 7)) << "a late refresh answer after a page turn";
}

TEST(PagedQueryTest, LabelByButtonsAndArea) {
    // The zero-based index 1 prints as 2. The total is dropped only with three buttons and the
    // fifth argument false.
    EXPECT_EQ(paged::label(1, 5, 80, 3, false, false), "2/5");
    EXPECT_EQ(paged::label(1, 5, 80, 3, true, false), "2/5页,80条");
    EXPECT_EQ(paged::label(1, 5, 80, 2, false, false), "2/5页,80条");
    EXPECT_EQ(paged::label(0, 1, 7, 1, true, true), "           1/1页,7条");
    EXPECT_EQ(paged::label(0, 0, 0, 0, false, false), "");
    EXPECT_EQ(paged::labelWidth(1000, 1), 1000 - 180);
    EXPECT_EQ(paged::labelWidth(1000, 2), 1000 - 210);
    EXPECT_EQ(paged::labelWidth(1000, 4), 1000 - 350);
}

TEST(PagedQueryTest, RowsSortByOrderTimeLatestFirst) {
    // The result holds row indices, not times: 14:02:11 is row 1, so 1 comes first.
    EXPECT_EQ(paged::byTimeDescending({"09:30:05", "14:02:11", "10:15:00"}), (std::vector<int32_t>{1, 2, 0}));
    // Texts without a usable time sort after the real one and here keep their order, 0 before 2.
    EXPECT_EQ(paged::byTimeDescending({"", "09:00:00", "abc"}), (std::vector<int32_t>{1, 0, 2}));
    // A text of many digits cannot overflow the key.
    EXPECT_EQ(paged::byTimeDescending({"99999999999999999999999", "1"}).size(), 2u);
}

}  // namespace
