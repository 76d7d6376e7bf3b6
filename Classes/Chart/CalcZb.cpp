/*
 * Turns float series into moving averages, rolling sums, window extremes, deviations and counts.
 * The functions with an output y, apart from REF, find the first unmarked index with
 * GetMeanlessNum1 and work forward from there to n, while the in-place averages start at index 0
 * and take an explicit count. setM_nDataNum has to be called first, because with n at 0 the
 * functions bounded by it write nothing. A mark past the first valid index is calculated with like
 * any other number; only the sums behind SMA and SMA2 leave it out.
 */
#include "Classes/Chart/CalcZb.h"

#include <algorithm>
#include <cmath>

int CalcZb::dataNum(const ZbSeries& a) const {
    return std::max(0, std::min<int>(m_dataNum, static_cast<int>(a.size())));
}

int CalcZb::dataNum(const ZbSeries& a, const ZbSeries& b) const {
    return std::min(dataNum(a), dataNum(b));
}

int16_t CalcZb::GetMeanlessNum1(const ZbSeries& x, int16_t count) const {
    if (count <= 0) return 0;
    const int end = std::min<int>(count, static_cast<int>(x.size()));
    for (int i = 0; i < end; ++i)
        if (x[i] != kZbMissing) return static_cast<int16_t>(i);
    // This is count even when x is shorter, so callers can test the result against n to see that
    // nothing valid was found.
    return count;
}

int16_t CalcZb::GetMeanlessNum(std::span<const float> x, int16_t count) const {
    if (count <= 0) return 0;
    const int end = std::min<int>(count, static_cast<int>(x.size()));
    for (int i = 0; i < end; ++i)
        if (x[i] != kZbMissing) return static_cast<int16_t>(i);
    return count;
}

namespace {

// The sum of each full window x[i−N+1..i], i = N−1..c−1, summed afresh in bar order with marks
// left out. Thirty-two windows advance side by side (enough additions in flight to hide their
// latency), each lane adding its own values in its own order, so the sums are exactly those of
// summing one window after the other. A mark adds +0 rather than being skipped: a lane starts at
// +0 and so never holds −0, and adding +0 to anything else leaves it as it is. Adding always lets
// the lanes run as vector additions rather than a branch each.
std::vector<float> windowSums(const float* x, int c, int N) {
    // The caller has checked 1 <= N <= c, so there is at least one window and the size cannot
    // wrap.
    std::vector<float> sums(static_cast<size_t>(c - N + 1));
    constexpr int kLanes = 32;
    int first = 0;  // window ending at first + N − 1
    // Whole blocks only: with 100 windows this loop does 0..95 and the one after it the remaining
    // four.
    for (; first + kLanes <= c - N + 1; first += kLanes) {
        float lane[kLanes] = {};
        for (int k = 0; k < N; ++k) {
            const float* v = x + first + k;
            for (int l = 0; l < kLanes; ++l) lane[l] += v[l] == kZbMissing ? 0.0f : v[l];
        }
        for (int l = 0; l < kLanes; ++l) sums[first + l] = lane[l];
    }
    for (; first <= c - N; ++first) {
        float sum = 0;
        for (int k = 0; k < N; ++k)
            if (x[first + k] != kZbMissing) sum += x[first + k];
        sums[first] = sum;
    }
    return sums;
}

}  // namespace

// Full windows come from windowSums and partial ones from a running sum. kText decides only
// whether the full-window means are rounded.
template <bool kText>
void CalcZb::movingAverage(ZbSeries& x, int16_t count, int16_t N) const {
    if (N < 1 || count < 1 || N > count) return;
    const int c = std::min<int>(count, static_cast<int>(x.size()));
    // Tested again because x may be shorter than count, and windowSums needs one full window.
    if (N > c) return;
    const float divisor = N;
    // Every window reads the values as they were before the call: all full windows are summed
    // before the first entry is replaced.
    const std::vector<float> sums = windowSums(x.data(), c, N);
    // With N = 3, sums[0] covers bars 0..2 and lands in x[2].
    for (int i = N - 1; i < c; ++i) {
        const float mean = sums[i - N + 1] / divisor;
        x[i] = kText ? zbText(mean) : mean;
    }
    // The partial windows all start at bar 0, so one running sum in bar order gives each of them
    // exactly as summed afresh; entry i is read before it is replaced.
    float sum = 0;
    // The loop above began at N-1, so these entries still hold their input values.
    for (int i = 0; i <= N - 2; ++i) {
        if (x[i] != kZbMissing) sum += x[i];
        x[i] = zbText(sum / static_cast<float>(i + 1));
    }
}

void CalcZb::SMA(ZbSeries& x, int16_t count, int16_t N) const { movingAverage<true>(x, count, N); }

void CalcZb::SMA2(ZbSeries& x, int16_t count, int16_t N) const { movingAverage<false>(x, count, N); }

void CalcZb::QLMEMA(ZbSeries& x, int16_t count, int16_t N) const {
    if (count < 1 || N < 1) return;
    // Limiting the count to N makes x[N-1] the seed and leaves x[N] onward as raw input for the
    // recursion. With count below N, SMA sees N > count and changes nothing.
    SMA(x, std::min(count, N), N);
    if (static_cast<int>(x.size()) < N + 1 || N >= count) return;
    const int c = std::min<int>(count, static_cast<int>(x.size()));
    const float a = 2.0f / static_cast<float>(N + 1);
    const float b = 1.0f - a;
    // x[i - 1] is already smoothed while x[i] is still input, so the loop must run forwards. N = 9
    // gives a = 0.2 and b = 0.8.
    for (int i = N; i < c; ++i) x[i] = a * x[i] + b * x[i - 1];
}

void CalcZb::EXPMEMA(ZbSeries& x, int16_t count, int16_t N) const {
    if (N < 1) return;
    SMA(x, std::min(count, N), N);
    if (N >= count) return;
    const int c = std::min<int>(count, static_cast<int>(x.size()));
    const float older = N - 1, divisor = N + 1;
    // With N = 3, a previous average of 10 and a new value of 14 give (10*2 + 2*14) / 4 = 12. The
    // rounded result feeds the next step.
    for (int i = N; i < c; ++i) x[i] = zbText((x[i - 1] * older + 2.0f * x[i]) / divisor);
}

// The recursion reads the previous y, so rounding with kText carries into later entries, whereas
// the unrounded form passes on the full float.
template <bool kText>
void CalcZb::expma(ZbSeries& y, const ZbSeries& x, int16_t N) const {
    const int n = dataNum(y, x);
    const int s = GetMeanlessNum1(y, m_dataNum);
    // With N = 0 the test s + N > n would let s = n through, so s is also checked by itself before
    // y[s] is written.
    if (N < 0 || s + N > n || s >= n) return;
    const float older = N - 1, divisor = N + 1;
    y[s] = x[s];
    for (int i = s + 1; i < n; ++i) {
        const float v = (2.0f * x[i] + older * y[i - 1]) / divisor;
        y[i] = kText ? zbText(v) : v;
    }
}

void CalcZb::EXPMA(ZbSeries& y, const ZbSeries& x, int16_t N) const { expma<true>(y, x, N); }

void CalcZb::EXPMA2(ZbSeries& y, const ZbSeries& x, int16_t N) const { expma<false>(y, x, N); }

void CalcZb::EMA(ZbSeries& x, int16_t count, int16_t N) const {
    if (count < 2 || N < 1) return;
    const int c = std::min<int>(count, static_cast<int>(x.size()));
    const float older = N - 1, divisor = N;
    // x[0] stays as the seed. With N = 3, 6 followed by 9 becomes (6*2 + 9) / 3 = 7.
    for (int i = 1; i < c; ++i) x[i] = zbText((x[i - 1] * older + x[i]) / divisor);
}

void CalcZb::REF(ZbSeries& y, const ZbSeries& x, int16_t N) const {
    // n is not cut to the series here; each index is checked against both sizes in the loop
    // instead.
    const int n = m_dataNum;
    if (N < 0 || N >= n) return;
    // Backwards, so that a series shifted within itself reads values not yet moved.
    for (int i = n - N - 1; i >= 0; --i)
        if (i + N < static_cast<int>(y.size()) && i < static_cast<int>(x.size())) y[i + N] = x[i];
}

void CalcZb::SUM(ZbSeries& y, const ZbSeries& x, int16_t N) const {
    const int n = dataNum(y, x);
    // W is below 1 only when n is 0. A window as long as n never slides, which makes the sum
    // cumulative.
    const int W = N > 0 ? std::min<int>(N, n) : n;
    const int s = GetMeanlessNum1(x, static_cast<int16_t>(n));
    if (W < 1 || s >= n) return;
    float sum = 0;
    int i = s;
    for (; i < n && i < s + W; ++i) {
        sum += x[i];
        y[i] = zbText(sum);
    }
    for (; i < n; ++i) {
        // The value leaving the window is read from x, so y must be a separate series once the
        // window slides. With N = 3, inputs 1, 2, 3, 4 give 1, 3, 6 and then 6 + 4 - 1 = 9. The
        // unrounded sum is carried on.
        sum = sum + x[i] - x[i - W];
        y[i] = zbText(sum);
    }
}

void CalcZb::SUB(const ZbSeries& a, const ZbSeries& b, int16_t count, ZbSeries& result) const {
    const int c = std::min({static_cast<int>(count), static_cast<int>(a.size()), static_cast<int>(b.size()),
                            static_cast<int>(result.size())});
    for (int i = 0; i < c; ++i) result[i] = a[i] - b[i];
}

// Keeps d, the index of the current extreme, and rescans a window only when d has dropped out of
// it. x is read again during a rescan, so y must not be the same series. y[s] is never written,
// and a window larger than n writes nothing.
template <bool kHigh>
void CalcZb::extreme(ZbSeries& y, const ZbSeries& x, int16_t window) const {
    const int n = dataNum(y, x);
    const int N = window <= 0 ? n : window;
    const int s = GetMeanlessNum1(x, static_cast<int16_t>(n));
    if (s >= n) return;
    // Letting an equal later value win keeps d inside the window longer and puts off the next
    // rescan.
    const auto better = [&](int i, int d) { return kHigh ? x[i] >= x[d] : x[i] <= x[d]; };
    int d = s;
    // Brings d up to date for the bars before the first full window; with N below 3 there are none
    // after s.
    if (N >= 3 && s + 1 < n) {
        for (int i = s + 1; i <= s + N - 2 && i < n; ++i) {
            if (better(i, d)) d = i;
            if (N == n) y[i] = x[d];
        }
    }
    for (int i = s + std::max(N - 1, 1); i < n; ++i) {
        if (i - d < N) {
            if (better(i, d)) d = i;
        } else {
            // For the highest of 3 over 5, 4, 3, 2, d is 0 at bar 2 and y[2] = 5. At bar 3 the
            // distance is 3, so bars 1..3 are rescanned and y[3] = 4.
            d = i - N + 1;
            for (int j = d + 1; j <= i; ++j)
                if (better(j, d)) d = j;
        }
        y[i] = x[d];
    }
}

void CalcZb::HHV(ZbSeries& y, const ZbSeries& x, int16_t N) const { extreme<true>(y, x, N); }

void CalcZb::LLV(ZbSeries& y, const ZbSeries& x, int16_t N) const { extreme<false>(y, x, N); }

// Only the mean is rolled forward. The deviations are summed again for every window, since each
// depends on the new mean, so the work grows with n times N.
template <bool kDeviation>
void CalcZb::windowSpread(ZbSeries& y, const ZbSeries& x, int16_t N) const {
    const int n = dataNum(y, x);
    const int s = GetMeanlessNum1(x, static_cast<int16_t>(n));
    if (N < 1 || s + N > n) return;
    const float divisor = N;
    float mean = 0;
    for (int j = s; j < s + N; ++j) mean += x[j] / divisor;
    for (int i = s + N - 1; i < n; ++i) {
        // The first window uses the mean seeded above. With N = 2 and values 1, 3, 5 the mean is
        // 2, then 2 + (5 - 1) / 2 = 4.
        if (i >= s + N) mean = mean + (x[i] - x[i - N]) / divisor;
        float acc = 0;
        for (int k = i - N + 1; k <= i; ++k) {
            const float diff = x[k] - mean;
            acc += kDeviation ? diff * diff : std::fabs(diff);
        }
        y[i] = zbText(kDeviation ? std::sqrt(acc / divisor) : acc / divisor);
    }
}

void CalcZb::AVEDEV(ZbSeries& y, const ZbSeries& x, int16_t N) const { windowSpread<false>(y, x, N); }

void CalcZb::STD(ZbSeries& y, const ZbSeries& x, int16_t N) const { windowSpread<true>(y, x, N); }

void CalcZb::COUNT(ZbSeries& y, const ZbSeries& x, int16_t window) const {
    const int n = dataNum(y, x);
    const int N = window <= 0 ? n : window;
    const int s = GetMeanlessNum1(x, static_cast<int16_t>(n));
    if (N < 1 || s >= n) return;
    int c = 0;
    int i = s;
    // The window is still filling, so nothing leaves it yet. With N = 3, inputs 1, 0, 1, 1 give 1,
    // 1, 2 here; the next loop drops the first 1, adds the last and stores 2.
    for (; i < n && i - s < N; ++i) {
        if (static_cast<double>(x[i]) > 0.000001) ++c;
        y[i] = static_cast<float>(c);
    }
    for (; i < n; ++i) {
        if (static_cast<double>(x[i - N]) > 0.0001 && c > 0) --c;
        if (static_cast<double>(x[i]) > 0.000001) ++c;
        y[i] = static_cast<float>(c);
    }
}

void CalcZb::LOW_HIGH(const std::vector<Analyse_Unit>& bars, int16_t current, int16_t N, float* theLow,
                      float* theHigh) const {
    if (current >= static_cast<int>(bars.size()) || !theLow || !theHigh) return;
    // A current index below N starts at bar 0, also one before the first bar (-1 with N = 0).
    const int first = current >= N ? std::min<int>(current - N + 1, current) : 0;
    // With no bars and a negative current, first can be 0 although there is no bar 0, so the upper
    // bound matters too.
    if (first < 0 || first >= static_cast<int>(bars.size())) return;
    float high = bars[first].highp, low = bars[first].lowp;
    for (int j = first + 1; j <= current; ++j) {
        if (bars[j].highp > high)
            high = bars[j].highp;
        else if (bars[j].lowp < low)
            low = bars[j].lowp;
    }
    *theLow = low;
    *theHigh = high;
}

void CalcZb::SET_NULL(std::span<float> x, int16_t from, int16_t num) const {
    const int count = std::min<int>(num, m_dataNum);
    if (count <= 0 || from < 0 || from >= static_cast<int>(x.size())) return;
    // The end is computed as int, so from + count cannot overflow 16 bits.
    const int end = std::min<int>(from + count, static_cast<int>(x.size()));
    std::fill(x.begin() + from, x.begin() + end, kZbMissing);
}

void CalcZb::Dma(ZbSeries& y, const ZbSeries& x, const ZbSeries& a) const {
    const int n = std::min(dataNum(y, x), dataNum(a));
    const int s = GetMeanlessNum1(x, static_cast<int16_t>(n));
    if (s >= n) return;
    y[s] = x[s];
    // A factor of 0.25 with x = 8 and a previous y of 4 gives 2 + 3 = 5. A factor clearly above 1
    // would give the previous value a negative weight, so x is taken alone.
    for (int i = s + 1; i < n; ++i)
        y[i] = a[i] < 1.00001f ? zbText(a[i] * x[i] + (1.0f - a[i]) * y[i - 1]) : zbText(x[i]);
}
