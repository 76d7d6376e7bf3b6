/*
 * Checks formatting, parsing and date arithmetic against one known moment, and the clock functions
 * against each other. The expected texts are local time, so the fixture fixes the zone before each
 * test. Parsing and date building return 0 for input that is no real date or time.
 */
#include "clib/clibTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A fixed zone without daylight saving, from the POSIX TZ form (no zone database needed).
class ClibTime : public ::testing::Test {
protected:
    void SetUp() override {
        // POSIX counts the offset westwards, so "CST-8" lies eight hours ahead of UTC. The C
        // library takes up the change with tzset.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
};

constexpr time_t k20240229_1705 = 1709197500;  // 2024-02-29 17:05:00 +08:00

TEST_F(ClibTime, FormatsInLocalTime) {
    char out[32];
    EXPECT_EQ(19, clibFormatDateTime(k20240229_1705, out, sizeof out));
    EXPECT_STREQ("2024-02-29 17:05:00", out);
    clibFormatDate(k20240229_1705, out, sizeof out);
    EXPECT_STREQ("2024-02-29", out);
    clibFormatTime(k20240229_1705, out, sizeof out);
    EXPECT_STREQ("17:05:00", out);
    INT64 ms = static_cast<INT64>(k20240229_1705) * 1000 + 7;
    EXPECT_EQ(12, clibFormatTimeMillis(ms, out, sizeof out));
    EXPECT_STREQ("17:05:00.007", out);
    clibFormatDateTimeMillis(ms, out, sizeof out);
    EXPECT_STREQ("2024-02-29/17:05:00.007", out);
    // Eleven bytes hold ten characters and the terminator, which cuts the text right after the
    // date.
    clibFormatDateTime(k20240229_1705, out, 11);
    EXPECT_STREQ("2024-02-29", out);
}

TEST_F(ClibTime, DatesAsNumbers) {
    EXPECT_EQ(20240229, clibTimeToDate(k20240229_1705));
    // The second argument is the seconds since midnight. 2023 was no leap year, so its 29 February
    // gives 0.
    EXPECT_EQ(k20240229_1705, clibMakeTime(20240229, 17 * 3600 + 5 * 60));
    EXPECT_EQ(0, clibMakeTime(20230229, 0));
    EXPECT_EQ(1, clibDateDiffDays(20240301, 20240229));
    // The result is the first date minus the second, and 2024 has 366 days.
    EXPECT_EQ(-366, clibDateDiffDays(20240101, 20250101));
    EXPECT_EQ(0, clibDateDiffDays(20241301, 20240101));
    int today = clibGetCurrentDate();
    EXPECT_EQ(clibTimeToDate(time(nullptr)), today);
    struct tm f = clibLocalTime(k20240229_1705);
    EXPECT_EQ(17, f.tm_hour);
}

TEST_F(ClibTime, ParsesOnlyTheExactShape) {
    EXPECT_EQ(k20240229_1705, clibParseDateTime("2024-02-29 17:05:00"));
    for (const char* bad : {"2024-02-29 17:05", "2024-02-30 00:00:00", "2024/02/29 17:05:00",
                            "2024-02-29 24:00:00", "2024-02-29 17:05:00 ", "", "x"})
        EXPECT_EQ(0, clibParseDateTime(bad)) << bad;
    EXPECT_EQ(0, clibParseDateTime(nullptr));
}

TEST_F(ClibTime, ElapsedAndClocks) {
    EXPECT_EQ(5, clibTimeElapsed(15, 10));
    // A start later than the end gives 0, not a negative time, and so does a 0 in either place.
    EXPECT_EQ(0, clibTimeElapsed(10, 15));
    EXPECT_EQ(0, clibTimeElapsed(0, 10));
    EXPECT_EQ(0, clibTimeElapsed(10, 0));
    INT64 ms = clibGetTimeMillis();
    // The two clocks are read one after the other, so a second may turn between them.
    EXPECT_LE(std::llabs(ms / 1000 - time(nullptr)), 1);
    // The coarse clock is the same wall clock in the same unit, behind by at most a tick.
    const INT64 coarse = clibGetTimeMillisCoarse();
    // Read after the coarse clock, this sets its upper limit; the earlier ms less 50 sets the
    // lower one.
    const INT64 after = clibGetTimeMillis();
    EXPECT_LE(coarse, after);
    EXPECT_GE(coarse, ms - 50);
    SYSTEMTIME st;
    GetLocalTime(&st);
    EXPECT_LT(st.wHour, 24);
    EXPECT_GE(st.wYear, 2024);
    EXPECT_GE(clibGetCpuSeconds(), 0);
}

}  // namespace
