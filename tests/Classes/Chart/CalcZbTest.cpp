// The primitives on small series with exact results, including the entries they leave alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Classes/Chart/CalcZb.h"

namespace {

constexpr float M = kZbMissing;
// Differs from the mark and from the expected results, so an entry that still holds it was not
// written.
constexpr float U = -99.0f;  // what the caller put in an output before the call

CalcZb engine(int n) {
    CalcZb c;
    c.setM_nDataNum(static_cast<int16_t>(n));
    return c;
}

// A primitive applied to an input, with the output prefilled as the case says.
struct Case {
    std::string name;
    ZbSeries in;
    ZbSeries out;  // the output before the call (in-place primitives: ignored)
    std::function<void(const CalcZb&, ZbSeries& out, const ZbSeries& in)> run;
    ZbSeries expected;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // An empty prefill means the output starts as a copy of the input. That serves the
        // in-place primitives, and in the EXPMA cases an entry left alone shows its input value.
        ZbSeries out = c.out.empty() ? c.in : c.out;
        c.run(engine(static_cast<int>(c.in.size())), out, c.in);
        ASSERT_EQ(out.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], c.expected[i]) << c.name << " at " << i;
    }
}

// The count is separate from the series length, so a case can ask for fewer entries than it holds
// and check that the rest stay unchanged.
auto inPlace(void (CalcZb::*f)(ZbSeries&, int16_t, int16_t) const, int count, int N) {
    return [=](const CalcZb& c, ZbSeries& out, const ZbSeries&) {
        (c.*f)(out, static_cast<int16_t>(count), static_cast<int16_t>(N));
    };
}

auto outIn(void (CalcZb::*f)(ZbSeries&, const ZbSeries&, int16_t) const, int N) {
    return [=](const CalcZb& c, ZbSeries& out, const ZbSeries& in) { (c.*f)(out, in, static_cast<int16_t>(N)); };
}

}  // namespace

// In the marked SMA case entry 1 is 1 / 2 = 0.5 and entry 2 is (1 + 3) / 3, the mark adding
// nothing while the divisor stays 3. SMA results are expected at six decimals (1.333333), whereas
// SMA2 must give the float 4/3 itself. QLMEMA with N 3 has weight 0.5 after the mean: 4 and 8 give
// 6, then 6 and 10 give 8. EMA weighs by 1/N: (4 + 8) / 2 = 6, then (6 + 2) / 2 = 4.
TEST(CalcZb, AveragesInPlace) {
    runCases({
        {"SMA 3 with partial means", {1, 2, 3, 4}, {}, inPlace(&CalcZb::SMA, 4, 3), {1, 1.5f, 2, 3}},
        {"SMA leaves a mark out but divides by N",
         {1, M, 3, 4},
         {},
         inPlace(&CalcZb::SMA, 4, 3),
         {1, 0.5f, 1.333333f, 2.333333f}},
        {"SMA window longer than the count", {1, 2, 3}, {}, inPlace(&CalcZb::SMA, 3, 4), {1, 2, 3}},
        {"SMA window 0", {1, 2, 3}, {}, inPlace(&CalcZb::SMA, 3, 0), {1, 2, 3}},
        {"SMA only the counted entries", {1, 2, 3, 4}, {}, inPlace(&CalcZb::SMA, 2, 2), {1, 1.5f, 3, 4}},
        {"SMA2 keeps full windows unrounded", {1, 1, 2, 1}, {}, inPlace(&CalcZb::SMA2, 4, 3),
         {1, 1, 4.0f / 3, 4.0f / 3}},
        {"QLMEMA seeds with the mean, then weight 2/(N+1)",
         {2, 4, 6, 8, 10},
         {},
         inPlace(&CalcZb::QLMEMA, 5, 3),
         {2, 3, 4, 6, 8}},
        {"QLMEMA with fewer values than N changes nothing", {1.1f, 2.2f}, {}, inPlace(&CalcZb::QLMEMA, 2, 3),
         {1.1f, 2.2f}},
        {"QLMEMA with exactly N values stops after the mean", {1, 2, 6}, {}, inPlace(&CalcZb::QLMEMA, 3, 3),
         {1, 1.5f, 3}},
        {"EXPMEMA as text", {1, 1, 1, 2}, {}, inPlace(&CalcZb::EXPMEMA, 4, 2), {1, 1, 1, 1.666667f}},
        {"EMA Wilder-style", {4, 8, 2}, {}, inPlace(&CalcZb::EMA, 3, 2), {4, 6, 4}},
        {"EMA needs two values", {4}, {}, inPlace(&CalcZb::EMA, 1, 2), {4}},
    });
}

// The weight is 2/(N+1). N 3 gives 0.5, so 2, 4, 6 becomes 2, 3, 4.5. N 0 gives 2, which throws
// the result past the value: 2 x 2 - 1 = 3, then 2 x 3 - 3 = 3. In the case with too long a
// window, averaging would have made the last entry 3; the 4 shows that nothing was done.
TEST(CalcZb, ExponentialAverageFromTheFirstValidValue) {
    runCases({
        {"EXPMA N 3 halves toward each value", {2, 4, 6, 8}, {}, outIn(&CalcZb::EXPMA, 3), {2, 3, 4.5f, 6.25f}},
        {"EXPMA N 0 reflects", {1, 2, 3}, {}, outIn(&CalcZb::EXPMA, 0), {1, 3, 3}},
        {"EXPMA of a flat series stays flat", {10.37f, 10.37f, 10.37f}, {}, outIn(&CalcZb::EXPMA, 12),
         {10.37f, 10.37f, 10.37f}},
        {"EXPMA skips leading marks", {M, 2, 4}, {}, outIn(&CalcZb::EXPMA, 1), {M, 2, 4}},
        {"EXPMA too long a window", {M, 2, 4}, {}, outIn(&CalcZb::EXPMA, 3), {M, 2, 4}},
        {"EXPMA negative window", {1, 2}, {}, outIn(&CalcZb::EXPMA, -1), {1, 2}},
        {"EXPMA2 unrounded", {0, 1, 1}, {}, outIn(&CalcZb::EXPMA2, 2), {0, 2.0f / 3, (2 + 2.0f / 3) / 3}},
    });
}

// SUM writes partial sums before its window is full, and only leading marks are skipped: a later
// mark is added like a number, hence the expected M + 1.
TEST(CalcZb, ShiftsSumsAndDifferences) {
    runCases({
        {"REF 1 keeps entry 0", {1, 2, 3}, {U, U, U}, outIn(&CalcZb::REF, 1), {U, 1, 2}},
        {"REF n does nothing", {1, 2, 3}, {U, U, U}, outIn(&CalcZb::REF, 3), {U, U, U}},
        {"REF 0 copies", {1, 2, 3}, {U, U, U}, outIn(&CalcZb::REF, 0), {1, 2, 3}},
        {"SUM window 2", {1, 2, 3, 4}, {U, U, U, U}, outIn(&CalcZb::SUM, 2), {1, 3, 5, 7}},
        {"SUM window 0 is cumulative after leading marks", {M, M, 1, 2, 3}, {U, U, U, U, U},
         outIn(&CalcZb::SUM, 0), {U, U, 1, 3, 6}},
        {"SUM window beyond n is cumulative", {1, 2, 3}, {U, U, U}, outIn(&CalcZb::SUM, 9), {1, 3, 6}},
        {"SUM counts inner marks as numbers", {1, M, 1}, {U, U, U}, outIn(&CalcZb::SUM, 3), {1, M + 1, M + 2}},
        {"SUM all marks writes nothing", {M, M}, {U, U}, outIn(&CalcZb::SUM, 2), {U, U}},
    });
    // SUB takes two inputs and a count, which outIn cannot bind. The count of 2 leaves the third
    // entry as it was.
    ZbSeries r = {U, U, U};
    engine(3).SUB({5, 1, 2}, {1, 2, 2}, 2, r);
    EXPECT_EQ(r, (ZbSeries{4, -1, U}));
}

// Entries before the first full window stay unwritten, and so does the first valid entry even
// where the window is 1 or the whole series. In the rescan case the 9 leaves at entry 3, and the
// highest must be found again among 1, 2, 3.
TEST(CalcZb, HighestAndLowestOfAWindow) {
    runCases({
        {"HHV 3", {5, 1, 2, 7, 3}, {U, U, U, U, U}, outIn(&CalcZb::HHV, 3), {U, U, 5, 7, 7}},
        {"HHV rescans when the extreme leaves", {9, 1, 2, 3, 1}, {U, U, U, U, U}, outIn(&CalcZb::HHV, 3),
         {U, U, 9, 3, 3}},
        {"LLV 3", {5, 1, 2, 7, 3}, {U, U, U, U, U}, outIn(&CalcZb::LLV, 3), {U, U, 1, 1, 2}},
        {"HHV 1 from s+1", {5, 1, 2}, {U, U, U}, outIn(&CalcZb::HHV, 1), {U, 1, 2}},
        {"HHV 2", {5, 1, 2}, {U, U, U}, outIn(&CalcZb::HHV, 2), {U, 5, 2}},
        {"HHV whole series is the running highest", {3, 1, 4, 1, 5}, {U, U, U, U, U}, outIn(&CalcZb::HHV, 0),
         {U, 3, 4, 4, 5}},
        {"LLV window n", {3, 1, 4, 1, 5}, {U, U, U, U, U}, outIn(&CalcZb::LLV, 5), {U, 1, 1, 1, 1}},
        {"HHV window longer than the series", {3, 1}, {U, U}, outIn(&CalcZb::HHV, 3), {U, U}},
        {"HHV after leading marks", {M, 2, 1, 0}, {U, U, U, U}, outIn(&CalcZb::HHV, 2), {U, U, 2, 1}},
    });
}

// AVEDEV at entry 2 has mean 2 and deviations 1, 0, 1, so 2/3. The eight STD values have mean 5
// and squared deviations adding up to 32; divided by 8, not 7, the root is 2. In the threshold
// case 0.00005 is counted at entry 0 but not taken off when it leaves the window, so the count
// stays 1.
TEST(CalcZb, DeviationsAndCounts) {
    runCases({
        {"AVEDEV 3", {1, 2, 3, 5}, {U, U, U, U}, outIn(&CalcZb::AVEDEV, 3), {U, U, 0.666667f, 1.111111f}},
        {"AVEDEV too few values after s", {M, M, 1, 2}, {U, U, U, U}, outIn(&CalcZb::AVEDEV, 3), {U, U, U, U}},
        {"STD population", {2, 4, 4, 4, 5, 5, 7, 9}, ZbSeries(8, U), outIn(&CalcZb::STD, 8),
         {U, U, U, U, U, U, U, 2}},
        {"STD rolling", {1, 3, 1, 1}, {U, U, U, U}, outIn(&CalcZb::STD, 2), {U, 1, 1, 0}},
        {"STD all marks", {M, M}, {U, U}, outIn(&CalcZb::STD, 1), {U, U}},
        {"COUNT 2", {1, 0, 1, 1}, {U, U, U, U}, outIn(&CalcZb::COUNT, 2), {1, 1, 1, 2}},
        // A small value counts in above 0.000001 but only counts out above 0.0001.
        {"COUNT asymmetric thresholds", {0.00005f, 0, 0}, {U, U, U}, outIn(&CalcZb::COUNT, 1), {1, 1, 1}},
        {"COUNT whole series", {M, 1, 0, 1}, {U, U, U, U}, outIn(&CalcZb::COUNT, 0), {U, 1, 1, 2}},
    });
}

TEST(CalcZb, LowAndHighOfTheStartWindow) {
    std::vector<Analyse_Unit> bars(4);
    // Each pair is high, then low. The lows fall from bar to bar, so a bar whose low is passed
    // over shows in the expected value.
    const float hl[4][2] = {{10, 9}, {11, 5}, {8, 4}, {12, 3}};
    for (int i = 0; i < 4; ++i) {
        bars[i].highp = hl[i][0];
        bars[i].lowp = hl[i][1];
    }
    const CalcZb c = engine(4);
    struct {
        int current, N;
        float low, high;
    } cases[] = {
        {1, 5, 9, 11},  // from bar 0; the bar that raised the high is not looked at for its low
        {2, 5, 4, 11},
        {2, 2, 4, 11},  // bars 1-2
        {3, 2, 4, 12},  // bars 2-3: bar 3's low of 3 is missed as it makes the new high
        {0, 0, 9, 10},
        {-1, 0, 9, 10},  // before the first bar: bar 0 alone
    };
    for (const auto& k : cases) {
        float low = U, high = U;
        c.LOW_HIGH(bars, static_cast<int16_t>(k.current), static_cast<int16_t>(k.N), &low, &high);
        EXPECT_EQ(low, k.low) << k.current << "/" << k.N;
        EXPECT_EQ(high, k.high) << k.current << "/" << k.N;
    }
    // One pair of variables goes through all three calls, so a write by any of them would show at
    // the end. Window -1 is refused for the current bar -1, which window 0 accepts above.
    float low = U, high = U;
    c.LOW_HIGH(bars, 4, 2, &low, &high);  // no such bar
    c.LOW_HIGH(bars, -1, -1, &low, &high);
    c.LOW_HIGH({}, -1, 0, &low, &high);
    EXPECT_EQ(low, U);
    EXPECT_EQ(high, U);
}

TEST(CalcZb, MarksAndTheSmallerHelpers) {
    const CalcZb c = engine(3);
    EXPECT_EQ(c.GetMeanlessNum1({M, M, 3}, 3), 2);
    EXPECT_EQ(c.GetMeanlessNum1({M, M}, 2), 2);
    EXPECT_EQ(c.GetMeanlessNum1({1}, 0), 0);
    const float plain[] = {M, 4};
    EXPECT_EQ(c.GetMeanlessNum(plain, 2), 1);
    ZbSeries nulls = {1, 2, 3, 4, 5};
    // The end is inclusive even after clamping: entries 1, 2 and 3 are marked although n is 3. The
    // next call starts behind its end and changes nothing.
    c.SET_NULL(nulls, 1, 9);  // clamped to n = 3
    EXPECT_EQ(nulls, (ZbSeries{1, M, M, M, 5}));
    c.SET_NULL(nulls, 4, 0);
    EXPECT_EQ(nulls[4], 5);
    ZbSeries dma = {U, U, U};
    // The first valid value is taken whole whatever its weight, so entry 1 is 4 despite weight 0.
    // Entry 2 is then 0.5 x 8 + 0.5 x 4 = 6.
    c.Dma(dma, {M, 4, 8}, {0, 0, 0.5f});
    EXPECT_EQ(dma, (ZbSeries{U, 4, 6}));
    c.Dma(dma, {2, 4, 8}, {0, 2, 0.5f});  // a weight of 1.00001 or more takes the value itself
    EXPECT_EQ(dma, (ZbSeries{2, 4, 6}));
}

TEST(CalcZb, NeverReachesPastTheSeries) {
    // n larger than the series handed in, as a caller mistake: the primitives stop at the end.
    const CalcZb c = engine(50);
    ZbSeries x = {1, 2, 3}, y = {U, U, U};
    c.SUM(y, x, 2);
    c.HHV(y, x, 2);
    c.LLV(y, x, 0);
    c.STD(y, x, 2);
    c.AVEDEV(y, x, 2);
    c.COUNT(y, x, 2);
    c.REF(y, x, 1);
    c.EXPMA(y, x, 1);
    // The in-place primitives get the excessive length as their count too, so neither limit
    // matches the three entries.
    c.SMA(x, 50, 2);
    c.QLMEMA(x, 50, 2);
    c.EXPMEMA(x, 50, 2);
    EXPECT_EQ(y.size(), 3u);
    for (float v : y) EXPECT_TRUE(std::isfinite(v));
}

// Long series take the side-by-side window sums: each full window must equal the window summed
// on its own in bar order, marks left out, however the windows fall into groups.
TEST(CalcZb, FullWindowsOfALongSeriesSumInBarOrder) {
    ZbSeries in(150);
    uint32_t s = 5;
    for (size_t i = 0; i < in.size(); ++i) {
        // Unsigned overflow wraps by definition, so every run builds the same series. Magnitudes
        // from 0.001 to ten million make float sums depend on the order of addition, which is what
        // lets exact equality detect a different order. About 3 in 16 draws become marks.
        s = s * 1664525u + 1013904223u;
        const float magnitude[] = {1e7f, 3.25f, 1e-3f, -0.0f};
        in[i] = (s >> 28) < 3 ? M : magnitude[(s >> 8) % 4] * static_cast<float>((s >> 12) % 1000) / 7.0f;
        if ((s >> 20) % 17 == 0) in[i] = -0.0f;
    }
    // Window 1 checks every entry on its own, 150 has just one full window, and the others fall
    // between.
    for (int N : {1, 5, 33, 70, 150}) {
        ZbSeries out = in;
        engine(static_cast<int>(in.size())).SMA2(out, static_cast<int16_t>(in.size()), static_cast<int16_t>(N));
        for (size_t i = static_cast<size_t>(N) - 1; i < in.size(); ++i) {
            // Starting from plain 0 matters for the sign: 0 plus -0.0 is 0, so a window holding
            // only -0.0 must come out positive. The signs are compared separately because equality
            // treats both zeros as the same.
            float sum = 0;
            for (size_t k = i + 1 - static_cast<size_t>(N); k <= i; ++k)
                if (in[k] != M) sum += in[k];
            const float want = sum / static_cast<float>(N);
            EXPECT_EQ(std::signbit(out[i]), std::signbit(want)) << "N " << N << " at " << i;
            EXPECT_EQ(out[i], want) << "N " << N << " at " << i;
        }
    }
}
