#include <gtest/gtest.h>

#include <vector>

#include "SessionManager/DataCache/CacheBatchState.h"
#include "SessionManager/DataCache/CacheMergeTable.h"

using namespace qor::mobile;

namespace {

struct Clock {
    int64_t ms = 1'700'000'000'000;
    std::function<int64_t()> fn() {
        return [this] { return ms; };
    }
};

TEST(CacheBatchState, NumbersCoverBurstsOfElevenDraws) {
    Clock clock;
    CacheBatchState state(clock.fn(), -1);
    clock.ms += 5000;  // the first draw starts a new number
    const uint32_t first = state.NewBatchID();
    EXPECT_EQ(first, 2u);
    for (int i = 1; i < 11; ++i) {
        clock.ms += 9;
        EXPECT_EQ(state.NewBatchID(), first) << i;
    }
    EXPECT_EQ(state.NewBatchID(), first + 1);  // the twelfth

    // Draws every 150 ms share a number eleven at a time, well past the first second.
    clock.ms += 5000;
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 23; ++i, clock.ms += 150) numbers.push_back(state.NewBatchID());
    EXPECT_EQ(numbers[0], numbers[10]);
    EXPECT_NE(numbers[10], numbers[11]);
    EXPECT_EQ(numbers[11], numbers[21]);
    EXPECT_NE(numbers[21], numbers[22]);

    // Draws 1100 ms apart each get their own.
    uint32_t last = state.NewBatchID();
    for (int i = 0; i < 3; ++i) {
        clock.ms += 1100;
        uint32_t next = state.NewBatchID();
        EXPECT_EQ(next, last + 1);
        last = next;
    }
}

TEST(CacheBatchState, CompletedPageGoesWithItsLastAnswerOrTheNextNumber) {
    Clock clock;
    CacheBatchState state(clock.fn(), 300);
    const uint32_t batch = state.NewBatchID();
    state.Add(batch, CacheBatchState::Count::Intercepted);
    state.Add(batch, CacheBatchState::Count::Sent);
    state.Add(batch, CacheBatchState::Count::Intercepted);
    state.Add(batch, CacheBatchState::Count::RefreshSent);
    state.Add(batch, CacheBatchState::Count::Merged);
    state.Add(batch, CacheBatchState::Count::FromStore);
    PageFrameInfo page;
    ASSERT_TRUE(state.Page(batch, &page));
    EXPECT_EQ(page.JobTotalNum, 2u);
    EXPECT_EQ(page.SendNum, 2u);
    EXPECT_EQ(page.CacheDirectRetNum, 1u);
    EXPECT_EQ(page.MergeReqNum, 1u);
    EXPECT_EQ(page.CacheTimeInRetNum, 1u);

    clock.ms += 100;
    state.CountAnswer(batch, clock.ms - 100);
    ASSERT_TRUE(state.Page(batch, &page));
    EXPECT_EQ(page.AllReqUseTime, 100u);
    state.CountAnswer(batch, clock.ms - 40);
    EXPECT_FALSE(state.Page(batch, nullptr));
    EXPECT_FALSE(state.CountAnswer(batch, clock.ms));  // no record: nothing counted

    // A record whose requests were all answered (none sent) goes when the next number is drawn.
    state.Add(batch, CacheBatchState::Count::FromStore);
    clock.ms += 2000;
    state.NewBatchID();
    EXPECT_FALSE(state.Page(batch, nullptr));
}

TEST(CacheBatchState, AverageAnswerTimeSwitchesWeakMode) {
    struct Case {
        int64_t setting;
        int64_t answerMs;
        int weakBefore;
        bool weakAfter;
        bool notable;
    } cases[] = {
        {300, 301, 0, true, true},     // above the threshold
        {300, 251, 1, true, true},     // between: stays; completes in weak mode
        {300, 251, 0, false, false},
        {300, 250, 1, false, true},    // 50 below: off, after the batch completed in weak mode
        {0, 301, 0, true, true},       // 0 reads as 300
        {-1, 100000, 1, false, true},  // no setting: never on, every answer turns it off
        {30, 20, 1, true, true},       // a small threshold does not wrap round
        {30, 31, 0, true, true},
    };
    for (const Case& c : cases) {
        Clock clock;
        CacheBatchState state(clock.fn(), c.setting);
        state.SetWeak(c.weakBefore);
        state.Add(7, CacheBatchState::Count::Sent);
        clock.ms += c.answerMs;
        EXPECT_EQ(state.CountAnswer(7, clock.ms - c.answerMs), c.notable) << c.setting << " " << c.answerMs;
        EXPECT_EQ(state.IsWeak(), c.weakAfter) << c.setting << " " << c.answerMs;
    }
}

// A job double that only needs an address.
struct NoJob : qor::taapi::IJob {
    int Execute() override { return 0; }
    BOOL Cancel() override { return TRUE; }
    void _release() override {}
    int _set(const char*, va_list) override { return 0; }
    void _get(const char*, va_list) override {}
};

TEST(CacheMergeTable, MergesWithinABatchUntilTheAnswer) {
    CacheMergeTable table;
    NoJob ja, jb, jc, jd;
    CacheMergeTable::Waiting a{&ja, nullptr}, b{&jb, nullptr}, c{&jc, nullptr}, d{&jd, nullptr};
    const std::string key1 = CacheMergeTable::KeyOf("abc_0", "4650", 1);
    EXPECT_EQ(key1, "abc_0_4650_1");
    EXPECT_FALSE(table.Merge(key1, 1, a, 0));  // first goes out
    EXPECT_TRUE(table.Merge(key1, 1, b, 0));
    EXPECT_TRUE(table.Merge(key1, 1, c, 0));
    EXPECT_FALSE(table.Merge(CacheMergeTable::KeyOf("abc_0", "4650", 2), 2, d, 0));  // other batch
    EXPECT_EQ(table.TakeWaiting(key1), (std::vector<CacheMergeTable::Waiting>{b, c}));
    EXPECT_TRUE(table.TakeWaiting(key1).empty());
    EXPECT_FALSE(table.Merge(key1, 1, a, 0));  // after the answer the next one goes out again
    EXPECT_TRUE(table.Merge(key1, 1, b, 0));
    EXPECT_EQ(table.TakeAll(), (std::vector<CacheMergeTable::Waiting>{b}));
}

}  // namespace
