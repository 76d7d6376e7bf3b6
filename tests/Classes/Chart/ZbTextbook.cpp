/*
 * Turns a run of bars into the lines of one indicator, chosen by number. compute unpacks the bars
 * into columns and passes them with the parameters to one function per formula; those build on a
 * few shared helpers for means, sums, extremes and exponential averages. Index i means the same
 * bar in every column and result line. The helpers differ in how they start: some give partial
 * values from bar 0, others NaN until a window is full, and that decides where a line begins. No
 * state outlives a call.
 */
#include "ZbTextbook.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace textbook {
namespace {

// Arithmetic carries NaN along, so a value computed from an undefined one is undefined too, with
// no separate flag.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The bars as columns, so that one helper can run over closes, highs or volumes alike. All five
// lines have length n.
struct Series {
    Line o, h, l, c, v;
    size_t n;
    explicit Series(const std::vector<Analyse_Unit>& bars) : n(bars.size()) {
        for (const auto& b : bars) {
            o.push_back(b.openp);
            h.push_back(b.highp);
            l.push_back(b.lowp);
            c.push_back(b.closep);
            v.push_back(b.volumn);
        }
    }
};

// A zero denominator gives 0. NaN does not equal 0, so an undefined input still comes out as NaN.
double div(double a, double b) { return b == 0 ? 0 : a / b; }

// Running mean over up to N values (partial at the start), as the chart's lines start.
Line runningMean(const Line& x, int N) {
    // The divisor grows to N and stays there: for N = 3 the values 2, 6, 2, 6 give 2, 4, 10/3,
    // 14/3. The input must be free of NaN, because one NaN would stay in the sum for good.
    Line out(x.size());
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sum += x[i];
        if (i >= static_cast<size_t>(N)) sum -= x[i - N];
        out[i] = sum / std::min<double>(N, i + 1);
    }
    return out;
}

// Sum of the last N values, partial at the start. With N of 0 or less nothing is ever subtracted,
// so the sum runs from the first bar.
Line rollingSum(const Line& x, int N) {
    Line out(x.size());
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sum += x[i];
        if (N > 0 && i >= static_cast<size_t>(N)) sum -= x[i - N];
        out[i] = sum;
    }
    return out;
}

// Monotonic-queue extreme of the last N values; NaN before a full window.
template <class Better>
Line rollingExtreme(const Line& x, int N, Better better) {
    Line out(x.size(), kNaN);
    // Holds indices, oldest and best value in front. A new value first drops those behind it that
    // it equals or beats, as they can never be the extreme again; of equal values the later stays,
    // since it leaves the window last.
    std::deque<size_t> q;
    for (size_t i = 0; i < x.size(); ++i) {
        while (!q.empty() && !better(x[q.back()], x[i])) q.pop_back();
        q.push_back(i);
        // One check is enough, because the window moves by one bar per step. With N = 3, index 0
        // leaves at i = 3. N must be at least 1.
        if (q.front() + N <= i) q.pop_front();
        if (i + 1 >= static_cast<size_t>(N)) out[i] = x[q.front()];
    }
    return out;
}
Line highest(const Line& x, int N) { return rollingExtreme(x, N, [](double a, double b) { return a > b; }); }
Line lowest(const Line& x, int N) { return rollingExtreme(x, N, [](double a, double b) { return a < b; }); }

// Moves a line N bars later; the first N entries are NaN, or all of them when the line is no
// longer than N.
Line shift(const Line& x, int N) {
    Line out(x.size(), kNaN);
    for (size_t i = N; i < x.size(); ++i) out[i] = x[i - N];
    return out;
}

Lines macd(const Series& s, const std::array<int, 4>& p) {
    const Line e1 = ema(s.c, p[0]), e2 = ema(s.c, p[1]);
    Lines r;
    r.l1.resize(s.n);
    for (size_t i = 0; i < s.n; ++i) r.l1[i] = e1[i] - e2[i];
    // The long average is first defined at p[1] - 1, so the signal is seeded from there and skips
    // the NaN before it. With 12, 26, 9 the difference starts at bar 25 and the signal at bar 33.
    r.l2 = ema(r.l1, p[2], p[1] - 1);
    r.l3.resize(s.n);
    for (size_t i = 0; i < s.n; ++i) r.l3[i] = 2 * (r.l1[i] - r.l2[i]);
    return r;
}

Lines kdj(const Series& s, const std::array<int, 4>& p) {
    const Line hh = highest(s.h, p[0]), ll = lowest(s.l, p[0]);
    const double m = p[1];
    Lines r{Line(s.n), Line(s.n), Line(s.n), Line(s.n)};
    for (size_t i = 0; i < s.n; ++i) {
        // Until the window fills, the bar's own range stands in, with 0 for a flat bar. A full but
        // flat window gives 50 instead.
        const double rsv = std::isnan(hh[i]) ? div(s.c[i] - s.l[i], s.h[i] - s.l[i]) * 100
                                             : (hh[i] == ll[i] ? 50 : (s.c[i] - ll[i]) * 100 / (hh[i] - ll[i]));
        r.l4[i] = rsv;
        r.l1[i] = i == 0 ? rsv : (rsv + (m - 1) * r.l1[i - 1]) / m;
        r.l2[i] = i == 0 ? rsv : (r.l1[i] + (m - 1) * r.l2[i - 1]) / m;
        // With m = 2 this is 2K − D: 37.5 and 56.25 give 18.75.
        r.l3[i] = m * r.l1[i] - (m - 1) * r.l2[i];
    }
    return r;
}

Lines rsi(const Series& s, const std::array<int, 4>& p) {
    Line gain(s.n), loss(s.n);
    for (size_t i = 1; i < s.n; ++i) {
        const double d = s.c[i] - s.c[i - 1];
        // A fall smaller than 0.01 stays on the gain side as a negative number: −0.005 goes to
        // gain, −0.02 becomes a loss of 0.02. Each change lands in just one of the two lines.
        gain[i] = d > -0.01 ? d : 0;
        loss[i] = d <= -0.01 ? -d : 0;
    }
    Lines r;
    Line* out[3] = {&r.l1, &r.l2, &r.l3};
    for (int k = 0; k < 3; ++k) {
        const Line a = ema(gain, p[k]), b = ema(loss, p[k]);
        out[k]->resize(s.n);
        for (size_t i = 0; i < s.n; ++i) (*out[k])[i] = div(a[i] * 100, a[i] + b[i]);
    }
    return r;
}

Lines bias(const Series& s, const std::array<int, 4>& p) {
    Lines r;
    Line* out[3] = {&r.l1, &r.l2, &r.l3};
    for (int k = 0; k < 3; ++k) {
        const Line m = sma(s.c, p[k]);
        out[k]->resize(s.n);
        for (size_t i = 0; i < s.n; ++i) (*out[k])[i] = (s.c[i] - m[i]) / m[i] * 100;
    }
    return r;
}

Lines dma(const Series& s, const std::array<int, 4>& p) {
    const Line a = runningMean(s.c, p[0]), b = runningMean(s.c, p[1]);
    Lines r{Line(s.n)};
    for (size_t i = 0; i < s.n; ++i) r.l1[i] = a[i] - b[i];
    // Both averages are defined from bar 0, so this running mean never meets a NaN.
    r.l2 = runningMean(r.l1, p[2]);
    return r;
}

Lines obv(const Series& s, const std::array<int, 4>& p) {
    Lines r{Line(s.n)};
    double total = 0;
    for (size_t i = 1; i < s.n; ++i) {
        const double d = s.c[i] - s.c[i - 1];
        // Changes within 0.01 either way leave the total as it is; larger ones add or subtract the
        // bar's whole volume.
        total += d > 0.01 ? s.v[i] : (d < -0.01 ? -s.v[i] : 0);
        r.l1[i] = total;
    }
    r.l2 = runningMean(r.l1, p[0]);
    return r;
}

Lines momentum(const Series& s, const std::array<int, 4>& p, bool rate) {
    Lines r{Line(s.n, 0.0)};  // undefined before bar P1; 0 keeps the average's sums finite
    for (size_t i = p[0]; i < s.n; ++i) {
        const double back = s.c[i - p[0]];
        r.l1[i] = rate ? (s.c[i] - back) / back * 100 : s.c[i] - back;
    }
    r.l2 = sma(r.l1, p[1]);
    return r;
}

Lines cr(const Series& s, const std::array<int, 4>& p) {
    Line up(s.n), down(s.n);
    for (size_t i = 0; i < s.n; ++i) {
        // Bar 0 has no predecessor and is measured against its own midpoint.
        const size_t prev = i == 0 ? 0 : i - 1;
        const double mid = (s.h[prev] + s.l[prev]) / 2;
        up[i] = std::max(s.h[i] - mid, 0.0);
        down[i] = std::max(mid - s.l[i], 0.0);
    }
    const Line su = rollingSum(up, p[0]), sd = rollingSum(down, p[0]);
    Lines r{Line(s.n)};
    for (size_t i = 0; i < s.n; ++i) r.l1[i] = div(su[i], sd[i]) * 100;
    const Line a1 = runningMean(r.l1, p[1]);
    r.l2 = shift(a1, 5);
    // The shifts come last: the second average is taken from the unshifted a1, since the NaN that
    // shift puts in front would spoil a running sum.
    r.l3 = shift(runningMean(a1, p[2]), 9);
    return r;
}

Lines dmi(const Series& s, const std::array<int, 4>& p) {
    Line tr(s.n), dp(s.n), dm(s.n);
    for (size_t i = 0; i < s.n; ++i) {
        // On bar 0 the first close serves as previous close, high and low.
        const double pc = i ? s.c[i - 1] : s.c[0], ph = i ? s.h[i - 1] : s.c[0], pl = i ? s.l[i - 1] : s.c[0];
        tr[i] = std::max({s.h[i] - s.l[i], std::fabs(s.h[i] - pc), std::fabs(pc - s.l[i])});
        const double hd = s.h[i] - ph, ld = pl - s.l[i];
        // Only the larger of the two moves counts, and only if positive. Equal moves leave both
        // lines at 0.
        dp[i] = hd > ld && hd > 0 ? hd : 0;
        dm[i] = ld > hd && ld > 0 ? ld : 0;
    }
    const auto smooth = [&](const Line& x, int N) {  // seeded by the running mean
        // The running mean supplies bars 0 to N − 1; from bar N on they are overwritten in order,
        // each from the one before, with weight 2/(N+1) for the new value.
        Line out = runningMean(x, N);
        for (size_t i = N; i < s.n; ++i) out[i] = (out[i - 1] * (N - 1) + 2 * x[i]) / (N + 1);
        return out;
    };
    const Line ts = smooth(tr, p[0]);
    // With 14 bars or fewer the two directional lines stay raw, while the true range is smoothed
    // in either case. The 14 does not follow p[0].
    if (s.n > 14) {
        dp = smooth(dp, p[0]);
        dm = smooth(dm, p[0]);
    }
    Lines r{Line(s.n), Line(s.n)};
    Line dx(s.n);
    for (size_t i = 0; i < s.n; ++i) {
        r.l1[i] = div(dp[i] * 100, ts[i]);
        r.l2[i] = div(dm[i] * 100, ts[i]);
        dx[i] = div(std::fabs(r.l2[i] - r.l1[i]), r.l1[i] + r.l2[i]) * 100;
    }
    r.l3 = smooth(dx, p[1]);
    r.l4 = smooth(r.l3, p[1]);
    return r;
}

Lines brar(const Series& s, const std::array<int, 4>& p) {
    Line bu(s.n), bd(s.n), au(s.n), ad(s.n);
    for (size_t i = 0; i < s.n; ++i) {
        const double pc = i ? s.c[i - 1] : s.c[0];
        bu[i] = std::max(s.h[i] - pc, 0.0);
        bd[i] = std::max(pc - s.l[i], 0.0);
        au[i] = s.h[i] - s.o[i];
        ad[i] = s.o[i] - s.l[i];
    }
    const Line sbu = rollingSum(bu, p[0]), sbd = rollingSum(bd, p[0]), sau = rollingSum(au, p[0]),
               sad = rollingSum(ad, p[0]);
    Lines r{Line(s.n), Line(s.n)};
    for (size_t i = 0; i < s.n; ++i) {
        // Adding and subtracting in a rolling sum can leave a rounding residue where the sum is
        // really zero, so a small threshold is tested here instead of zero.
        r.l1[i] = sbd[i] > 0.001 ? sbu[i] / sbd[i] * 100 : 0;
        r.l2[i] = sad[i] > 0.001 ? sau[i] / sad[i] * 100 : 0;
    }
    return r;
}

Lines vr(const Series& s, const std::array<int, 4>& p) {
    Line uv(s.n), dv(s.n), fv(s.n);
    for (size_t i = 0; i < s.n; ++i) {
        // The nested choice below picks one of three lines to receive the bar's volume. Bar 0 is
        // compared with its own close and so counts as unchanged.
        const double pc = i ? s.c[i - 1] : s.c[0];
        (s.c[i] > pc ? uv : s.c[i] < pc ? dv : fv)[i] = s.v[i];
    }
    const Line u = rollingSum(uv, p[0]), d = rollingSum(dv, p[0]), f = rollingSum(fv, p[0]);
    Lines r{Line(s.n)};
    // Unchanged volume counts half on each side; both are doubled to avoid the fraction. Up 100,
    // down 50, flat 20 give 220 · 100 / 120 = 183.3.
    for (size_t i = 0; i < s.n; ++i) r.l1[i] = div((2 * u[i] + f[i]) * 100, 2 * d[i] + f[i]);
    r.l2 = runningMean(r.l1, p[1]);
    return r;
}

Lines trix(const Series& s, const std::array<int, 4>& p) {
    // Seeding by the first value defines all three passes from bar 0, so the rate of change can
    // start at bar 1.
    const Line t = emaFromFirst(emaFromFirst(emaFromFirst(s.c, p[0]), p[0]), p[0]);
    Lines r{Line(s.n)};
    for (size_t i = 1; i < s.n; ++i) r.l1[i] = (t[i] - t[i - 1]) / t[i - 1] * 100;
    r.l2 = runningMean(r.l1, p[1]);
    return r;
}

Lines emv(const Series& s, const std::array<int, 4>& p) {
    const Line mv = runningMean(s.v, p[0]);
    Line range(s.n);
    for (size_t i = 0; i < s.n; ++i) range[i] = s.h[i] - s.l[i];
    const Line mr = runningMean(range, p[0]);
    Line raw(s.n);
    for (size_t i = 1; i < s.n; ++i) {
        const double hl = s.h[i] + s.l[i], phl = s.h[i - 1] + s.l[i - 1];
        // The midpoint's move in percent, scaled by mean volume over the bar's volume and by its
        // range over the mean range. A zero in any denominator makes the term 0.
        raw[i] = div(div((hl - phl) * 100, hl) * div(mv[i], s.v[i]) * range[i], mr[i]);
    }
    Lines r;
    r.l1 = runningMean(raw, p[0]);
    r.l2 = runningMean(r.l1, p[1]);
    return r;
}

Lines wr(const Series& s, const std::array<int, 4>& p) {
    Lines r;
    Line* out[2] = {&r.l1, &r.l2};
    for (int k = 0; k < 2; ++k) {
        const Line hh = highest(s.h, p[k]), ll = lowest(s.l, p[k]);
        out[k]->resize(s.n);
        // 0 with the close at the window's high, 100 at its low. NaN before the window fills,
        // carried over from hh and ll.
        for (size_t i = 0; i < s.n; ++i) (*out[k])[i] = (hh[i] - s.c[i]) * 100 / (hh[i] - ll[i]);
    }
    return r;
}

Lines cci(const Series& s, const std::array<int, 4>& p) {
    Line tp(s.n);
    for (size_t i = 0; i < s.n; ++i) tp[i] = (s.h[i] + s.l[i] + s.c[i]) / 3;
    const Line m = sma(tp, p[0]);
    Lines r{Line(s.n, kNaN)};
    for (size_t i = p[0] - 1; i < s.n; ++i) {
        double dev = 0;
        // Each term is measured from the mean at bar i, not from the mean at its own bar k, so the
        // sum cannot be rolled forward and is rebuilt for each bar.
        for (size_t k = i + 1 - p[0]; k <= i; ++k) dev += std::fabs(tp[k] - m[i]);
        dev /= p[0];
        r.l1[i] = (tp[i] - m[i]) / (0.015 * dev);
    }
    return r;
}

Lines psy(const Series& s, const std::array<int, 4>& p) {
    Line up(s.n);
    for (size_t i = 1; i < s.n; ++i) up[i] = s.c[i] - s.c[i - 1] > 0.0001 ? 1 : 0;
    const Line count = rollingSum(up, p[0]);
    Lines r{Line(s.n)};
    // Divides by the full window even while it is filling: three rises in the first four bars of a
    // 12-bar window give 25, not 75.
    for (size_t i = 0; i < s.n; ++i) r.l1[i] = count[i] / p[0] * 100;
    r.l2 = runningMean(r.l1, p[1]);
    return r;
}

Lines dpo(const Series& s, const std::array<int, 4>& p) {
    const Line m = runningMean(s.c, p[0]);
    // A window of 20 looks 11 bars back; bars 0 to 10 use their own average.
    const int back = p[0] / 2 + 1;
    Lines r{Line(s.n)};
    for (size_t i = 0; i < s.n; ++i) r.l1[i] = s.c[i] - m[i < static_cast<size_t>(back) ? i : i - back];
    r.l2 = runningMean(r.l1, p[1]);
    return r;
}

Lines boll(const Series& s, const std::array<int, 4>& p) {
    const Line mid = sma(s.c, p[0]);
    Lines r{mid, Line(s.n, kNaN), Line(s.n, kNaN)};
    for (size_t i = p[0] - 1; i < s.n; ++i) {
        double var = 0;
        for (size_t k = i + 1 - p[0]; k <= i; ++k) var += (s.c[k] - mid[i]) * (s.c[k] - mid[i]);
        // Population deviation, dividing by N: closes 3, 1, 3, 1 have mean 2 and deviation 1, so
        // the bands are 4 and 0.
        const double sd = std::sqrt(var / p[0]);
        r.l2[i] = mid[i] + 2 * sd;
        r.l3[i] = mid[i] - 2 * sd;
    }
    return r;
}

Lines asi(const Series& s, const std::array<int, 4>& p) {
    Lines r{Line(s.n)};
    for (size_t i = 1; i < s.n; ++i) {
        const double pc = s.c[i - 1], po = s.o[i - 1], pl = s.l[i - 1];
        // The largest of a, b and c picks the range formula below. With previous open 9, low 8,
        // close 10 and a bar of high 12, low 9: a = 2, b = 1, c = 4, d = 1, so range = 4.25.
        const double a = std::fabs(s.h[i] - pc), b = std::fabs(s.l[i] - pc), c = std::fabs(s.h[i] - pl),
                     d = std::fabs(pc - po);
        const double k = std::max(a, b);
        double range;
        if (a >= b && a >= c)
            range = a + b / 2 + d / 4;
        else if (b >= a && b >= c)
            range = b + a / 2 + d / 4;
        else
            range = c + d / 4;
        const double x = (s.c[i] - pc) + (s.c[i] - s.o[i]) / 2 + (pc - po);
        // Accumulates from 0 at bar 0; a zero range adds nothing. p[0] serves both as divisor here
        // and as the averaging window below.
        r.l1[i] = r.l1[i - 1] + (range == 0 ? 0 : x * 50 / range * k / p[0]);
    }
    r.l2 = runningMean(r.l1, p[0]);
    return r;
}

// Expects at least max(p[0], 1) bars, as the seed reads that many. Bars before start stay NaN.
Lines sar(const Series& s, const std::array<int, 4>& p) {
    Lines r{Line(s.n, kNaN)};
    const int start = std::max(p[0], 1);
    double low = s.l[0], high = s.h[0];
    for (int i = 1; i < start; ++i) {
        high = std::max(high, s.h[i]);
        low = std::min(low, s.l[i]);
    }
    const double af0 = p[1] / 100.0, step = p[2] / 100.0, limit = p[3] / 100.0;
    double stop = low, ep = s.h[0], af = af0;
    bool rising = true;
    for (size_t i = start; i < s.n; ++i) {
        const double h = s.h[i], l = s.l[i], ph = s.h[i - 1], pl = s.l[i - 1];
        if (rising && l < stop) {
            rising = false;
            // The new stop is worked out from the extreme of the trend just ended, so it must come
            // before ep is replaced.
            stop = std::max({h, ph, ep + af0 * (l - ep)});
            af = af0;
            ep = l;
        } else if (!rising && h > stop) {
            rising = true;
            stop = std::min({l, pl, stop + af0 * (h - ep)});
            af = af0;
            ep = h;
        } else {
            // Only a new extreme raises the factor, up to the limit, and this happens before the
            // stop moves, so the bar's own extreme already counts.
            if (rising ? h > ep : l < ep) {
                ep = rising ? h : l;
                af = std::min(af + step, limit);
            }
            stop = rising ? std::min({l, pl, stop + af * (ep - stop)}) : std::max({h, ph, stop + af * (ep - stop)});
        }
        r.l1[i] = stop;
    }
    return r;
}

}  // namespace

// NaN until N values are in, unlike runningMean. A NaN in the input would stay in the sum, so
// callers pass defined values.
Line sma(const Line& x, int N) {
    Line out(x.size(), kNaN);
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sum += x[i];
        if (i >= static_cast<size_t>(N)) sum -= x[i - N];
        if (i + 1 >= static_cast<size_t>(N)) out[i] = sum / N;
    }
    return out;
}

Line ema(const Line& x, int N, int start) {
    Line out(x.size(), kNaN);
    // Too few values for a seed leave the whole line NaN.
    if (static_cast<size_t>(start + N) > x.size()) return out;
    double seed = 0;
    // Reads nothing before start, so leading NaN there does no harm. For N = 3 the values 1, 2, 3,
    // 5 give a seed of 2 at index 2, then 0.5 · 5 + 0.5 · 2 = 3.5.
    for (int i = start; i < start + N; ++i) seed += x[i];
    out[start + N - 1] = seed / N;
    const double a = 2.0 / (N + 1);
    for (size_t i = start + N; i < x.size(); ++i) out[i] = a * x[i] + (1 - a) * out[i - 1];
    return out;
}

Line emaFromFirst(const Line& x, int N) {
    Line out(x.size());
    const double a = 2.0 / (N + 1);
    for (size_t i = 0; i < x.size(); ++i) out[i] = i == 0 ? x[0] : a * x[i] + (1 - a) * out[i - 1];
    return out;
}

// Lines that a formula does not fill stay empty vectors, and an unknown index returns all four
// empty, so check the size before indexing.
Lines compute(int index, const std::vector<Analyse_Unit>& bars, const std::array<int, 4>& p) {
    const Series s(bars);
    switch (index) {
        case 0: return macd(s, p);
        case 1: return kdj(s, p);
        case 2: return rsi(s, p);
        case 3: return bias(s, p);
        case 4: return dma(s, p);
        case 5: return obv(s, p);
        case 6: return momentum(s, p, true);
        case 7: return momentum(s, p, false);
        case 8: return cr(s, p);
        case 9: return dmi(s, p);
        case 10: return brar(s, p);
        case 11: return vr(s, p);
        case 12: return trix(s, p);
        case 13: return emv(s, p);
        case 14: return wr(s, p);
        case 15: return cci(s, p);
        case 16: return psy(s, p);
        case 17: return dpo(s, p);
        case 18: return boll(s, p);
        case 19: return asi(s, p);
        case 20: return sar(s, p);
        default: return {};
    }
}

}  // namespace textbook
