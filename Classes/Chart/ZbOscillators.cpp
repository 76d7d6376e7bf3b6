// The oscillators: KDJ, RSI, ROC, MTM, WR, CCI and PSY.
#include <cmath>

#include "Classes/Chart/ZbFormula.h"

// Places the close within the high-low range of the last P1 bars (zb_4), smooths that into zb_1
// and zb_1 into zb_2, and extrapolates zb_3 from the two. Each row needs the finished row before
// it, so the bars must run in ascending order.
bool zbKDJ(ZbPass& p) {
    const ZbSeries HS = zbBarSeries(p, &Analyse_Unit::highp, true);
    const ZbSeries LS = zbBarSeries(p, &Analyse_Unit::lowp, true);
    // The marks stay where the window is not yet full.
    ZbSeries HH(p.n, kZbMissing), LL(p.n, kZbMissing);
    p.calc.HHV(HH, HS, p.P1);
    p.calc.LLV(LL, LS, p.P1);
    const float older = p.P2 - 1, divisor = zbDivisor(p.P2);
    for (int i = 0; i < p.n; ++i) {
        const Analyse_Unit& bar = p.bars[i];
        float rsv;
        // A mark still in place means the window is not full, and the bar's own range is used
        // instead. A full but flat window gives the middle value 50, while a flat single bar gives
        // 0.
        if (HH[i] < kZbMissing && LL[i] < kZbMissing) {
            rsv = std::fabs(static_cast<double>(HH[i] - LL[i])) < 0.00001
                      ? 50.0f
                      : zbDivide((bar.closep - LL[i]) * 100, HH[i] - LL[i]);
        } else {
            const float range = bar.highp - bar.lowp;
            rsv = static_cast<double>(range) > 0.0001 ? zbDivide((bar.closep - bar.lowp) * 100, range) : 0.0f;
        }
        zb_Unit& row = p.rows[i];
        row.zb_4 = rsv;
        if (i == 0) {
            row.zb_1 = row.zb_2 = rsv;
        } else {
            const zb_Unit& prev = p.rows[i - 1];
            // The previous value weighs P2 − 1 parts against one new part. With P2 = 3, rsv = 80
            // and both previous values at 50, zb_1 is (80 + 100) / 3 = 60, zb_2 is (60 + 100) / 3
            // = 53.33 and zb_3 is 180 − 106.67 = 73.33.
            row.zb_1 = zbFinite((rsv + prev.zb_1 * older) / divisor);
            row.zb_2 = zbFinite((row.zb_1 + prev.zb_2 * older) / divisor);
        }
        row.zb_3 = zbFinite(static_cast<float>(p.P2) * row.zb_1 - older * row.zb_2);
    }
    return true;
}

bool zbRSI(ZbPass& p) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, false);
    // Bar 0 keeps its own close as predecessor, so it counts as no change.
    ZbSeries PC = C;
    p.calc.REF(PC, C, 1);
    ZbSeries G(p.n), S(p.n);
    for (int i = 0; i < p.n; ++i) {
        const float ch = C[i] - PC[i];
        const double d = ch;
        // A fall of less than 0.01 counts as a (negative) gain, not as a loss.
        G[i] = (d >= 0.01 || std::fabs(d) < 0.01) ? ch : 0.0f;
        S[i] = d <= -0.01 ? -ch : 0.0f;
    }
    const int16_t lengths[3] = {p.P1, p.P2, p.P3};
    float zb_Unit::*const fields[3] = {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3};
    for (int k = 0; k < 3; ++k) {
        // QLMEMA works in place, so each of the three lengths needs fresh copies of the gains and
        // losses.
        ZbSeries A = G, B = S;
        p.calc.QLMEMA(A, p.n, lengths[k]);
        p.calc.QLMEMA(B, p.n, lengths[k]);
        // The share of gains in all movement: averages of 0.3 and 0.1 give 75. Without any
        // movement the sum is 0 and so is the line.
        for (int i = 0; i < p.n; ++i) p.rows[i].*fields[k] = zbDivide(A[i] * 100, A[i] + B[i]);
    }
    return true;
}

namespace {

// ROC and MTM: a value against the close P1 bars back, then its average over P2.
template <class F>
void momentum(ZbPass& p, F value) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, true);
    ZbSeries R = C;
    p.calc.REF(R, C, p.P1);
    zbLineAndAverage(p, p.P2, [&](int i) { return value(C[i], R[i]); });
}

}  // namespace

bool zbROC(ZbPass& p) {
    // The change in percent of the older close: 11 against 10 gives 10, and an older close of 0
    // gives 0.
    momentum(p, [](float c, float r) { return zbDivide((c - r) * 100, r); });
    return true;
}

bool zbMTM(ZbPass& p) {
    momentum(p, [](float c, float r) { return zbFinite(c - r); });
    return true;
}

bool zbWR(ZbPass& p) {
    const ZbSeries HS = zbBarSeries(p, &Analyse_Unit::highp, true);
    const ZbSeries LS = zbBarSeries(p, &Analyse_Unit::lowp, true);
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, true);
    ZbSeries HH1 = HS, LL1 = LS, HH2 = HS, LL2 = LS;
    p.calc.HHV(HH1, HS, p.P1);
    p.calc.LLV(LL1, LS, p.P1);
    p.calc.HHV(HH2, HS, p.P2);
    p.calc.LLV(LL2, LS, p.P2);
    for (int i = 0; i < p.n; ++i) {
        zb_Unit& row = p.rows[i];
        if (std::fabs(static_cast<double>(HH1[i] - LL1[i])) < 0.0001) {
            row.zb_1 = row.zb_2 = 0;
        } else {
            // Measures down from the top of the window, so a close at the high gives 0 and one at
            // the low 100. A high of 12, a low of 10 and a close of 11.5 give 25.
            row.zb_1 = zbDivide((HH1[i] - C[i]) * 100, HH1[i] - LL1[i]);
            row.zb_2 = zbDivide((HH2[i] - C[i]) * 100, HH2[i] - LL2[i]);
        }
    }
    return true;
}

bool zbCCI(ZbPass& p) {
    const ZbSeries TP = zbBarText(p, [](const Analyse_Unit& b) { return (b.closep + b.lowp + b.highp) / 3; });
    ZbSeries MA = TP, AD = TP;
    p.calc.SMA(MA, p.n, p.P1);
    p.calc.AVEDEV(AD, TP, p.P1);
    for (int i = 0; i < p.n; ++i) {
        const double den = static_cast<double>(AD[i]) * 0.015;
        // The distance from the average in units of 0.015 mean deviations: 10.3 against 10 with a
        // deviation of 0.2 gives 0.3 / 0.003 = 100. A deviation of 0 would divide by zero, so it
        // gives 0.
        p.rows[i].zb_1 = den == 0 ? 0.0f : zbFinite(static_cast<float>(static_cast<double>(TP[i] - MA[i]) / den));
    }
    return true;
}

bool zbPSY(ZbPass& p) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, true);
    ZbSeries PC = C;
    p.calc.REF(PC, C, 1);
    ZbSeries UP(p.n);
    // Bar 0 is compared with itself and never counts as a rise; the margin keeps rounding noise
    // from counting as one.
    for (int i = 0; i < p.n; ++i) UP[i] = static_cast<double>(C[i] - PC[i]) > 0.0001 ? 1.0f : 0.0f;
    ZbSeries CNT = UP;
    p.calc.COUNT(CNT, UP, p.P1);
    const float divisor = zbDivisor(p.P1);
    // The share of rising bars in percent: 9 out of 12 gives 75.
    zbLineAndAverage(p, p.P2, [&](int i) { return CNT[i] / divisor * 100; });
    return true;
}
