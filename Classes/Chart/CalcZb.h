#pragma once
// CalcZb: the series functions the K-line chart builds its indicators from.
//
// Every primitive works in single precision on series of floats (ZbSeries.h) and writes its
// result into a series the caller supplies: a separate output or the input itself. Results that
// the functions below call "text" are rounded to six decimals (zbText); "numbers" are stored as
// computed. Entries a primitive does not write keep what the caller put there, which is why
// callers usually hand in a copy of the input as the output.
//
// n is m_nDataNum, the series length of the primitives that run to the end; the others take an
// explicit count. s is the first valid index of the input: the first value that is not the mark
// kZbMissing. Windows, counts and indices are 16-bit, as the chart keeps them. A series shorter
// than the count or n is only read and written up to its own length.
//
// One instance serves one chart, on the chart's thread; it keeps nothing between calls but n.
#include <cstdint>
#include <span>
#include <vector>

#include "Classes/Chart/ZbSeries.h"
#include "Classes/Model/QuoteModels.h"

class CalcZb {
public:
    int16_t m_nDataNum() const { return m_dataNum; }
    void setM_nDataNum(int16_t num) { m_dataNum = num; }

    // The first index below count whose value is not the mark; count when all are marks; 0 when
    // count is 0 or less.
    int16_t GetMeanlessNum1(const ZbSeries& x, int16_t count) const;
    // The same over a plain float array.
    int16_t GetMeanlessNum(std::span<const float> x, int16_t count) const;

    // Simple average of the last N in place: x[i] for i ≥ N−1 is the mean of x[i−N+1..i] (marks
    // left out of the sum, the divisor stays N), earlier entries the mean of x[0..i]. Text. Nothing
    // when N < 1, count < 1 or N > count.
    void SMA(ZbSeries& x, int16_t count, int16_t N) const;
    // As SMA, but the full-window means are numbers (the partial means stay text).
    void SMA2(ZbSeries& x, int16_t count, int16_t N) const;
    // Exponential average with weight 2/(N+1), seeded at x[N−1] by the mean of the first N values
    // (earlier entries: partial means, text); the rest as numbers. Nothing at all changes when
    // fewer than N values are given.
    void QLMEMA(ZbSeries& x, int16_t count, int16_t N) const;
    // The same average, every value as text.
    void EXPMEMA(ZbSeries& x, int16_t count, int16_t N) const;
    // Exponential average seeded by the first valid value of y (the caller hands in y as a copy of
    // x): y[i] = (2·x[i] + (N−1)·y[i−1]) / (N+1) to n, as text. Nothing when N < 0 or s + N > n.
    void EXPMA(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    // As EXPMA, results as numbers.
    void EXPMA2(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    // Wilder-style smoothing in place over count values: x[i] = (x[i−1]·(N−1) + x[i]) / N, text.
    // Nothing when count < 2 or N < 1.
    void EMA(ZbSeries& x, int16_t count, int16_t N) const;
    // y[i+N] = x[i]; y[0..N−1] keep. Nothing when N < 0 or N ≥ n.
    void REF(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    // Rolling sum of the last N from s on (cumulative when N ≤ 0), the sum carried as a float,
    // each entry stored as text.
    void SUM(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    // result[i] = a[i] − b[i] as numbers for i below count.
    void SUB(const ZbSeries& a, const ZbSeries& b, int16_t count, ZbSeries& result) const;
    // Highest (lowest) of the last N: written from s + max(N−1, 1) on; a window of the whole series
    // (N ≤ 0 or N = n) also writes the running extreme from s+1. Equal values take the later one.
    void HHV(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    void LLV(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    // Mean absolute deviation and population standard deviation of the last N, from s+N−1 on, the
    // window mean carried as a float. Text. Nothing when N < 1 or s + N > n.
    void AVEDEV(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    void STD(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    // How many of the last N are above 0.000001 (a value leaving the window counts when above
    // 0.0001), as whole numbers. N ≤ 0 means n.
    void COUNT(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    // Lowest low and highest high of the bars from current - N + 1 (bar `current` alone when N is 0)
    // to `current`, or from bar 0 when `current` is below N: a `current` before the first bar then
    // gives bar 0's low and high. A bar that raises the high is not looked at for the low. Nothing
    // is written when `current` is past the last bar or the window starts before bar 0.
    void LOW_HIGH(const std::vector<Analyse_Unit>& bars, int16_t current, int16_t N, float* theLow,
                  float* theHigh) const;
    // Fills num values of x from `from` with the mark (num clamped to n and to the array).
    void SET_NULL(std::span<float> x, int16_t from, int16_t num) const;
    // Dynamic average: y[i] = A[i]·x[i] + (1 − A[i])·y[i−1] when A[i] < 1.00001, else x[i], from s
    // (y[s] = x[s]) to n, as text; entries before s keep.
    void Dma(ZbSeries& y, const ZbSeries& x, const ZbSeries& a) const;

private:
    template <bool kHigh>
    void extreme(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    template <bool kText>
    void movingAverage(ZbSeries& x, int16_t count, int16_t N) const;
    template <bool kText>
    void expma(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    template <bool kDeviation>
    void windowSpread(ZbSeries& y, const ZbSeries& x, int16_t N) const;
    // n, but never beyond the series given.
    int dataNum(const ZbSeries& a) const;
    int dataNum(const ZbSeries& a, const ZbSeries& b) const;

    int16_t m_dataNum = 0;
};
