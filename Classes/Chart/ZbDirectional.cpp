// Directional movement, swing index and stop-and-reverse: DMI, ASI and SAR.
#include <algorithm>
#include <cmath>

#include "Classes/Chart/ZbFormula.h"

// Turns the bar-to-bar moves of high and low into two directional lines (zb_1, zb_2), the smoothed
// gap between them (zb_3) and that gap smoothed once more (zb_4).
bool zbDMI(ZbPass& p) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, true);
    const ZbSeries HS = zbBarSeries(p, &Analyse_Unit::highp, true);
    const ZbSeries LS = zbBarSeries(p, &Analyse_Unit::lowp, true);
    // B starts as a copy of the closes because bar 0 has no predecessor: REF leaves its entry
    // alone, so the true range there is measured against its own close.
    ZbSeries B = C;
    p.calc.REF(B, C, 1);
    ZbSeries TR(p.n);
    for (int i = 0; i < p.n; ++i)
        TR[i] = zbText(std::max({HS[i] - LS[i], std::fabs(HS[i] - B[i]), std::fabs(B[i] - LS[i])}));
    if (p.n > p.P1) p.calc.EXPMEMA(TR, p.calc.m_nDataNum(), p.P1);
    const ZbSeries& TS = TR;

    // B becomes the previous high, then the previous low; bar 0 keeps its own close for both.
    ZbSeries HD(p.n), LD(p.n);
    p.calc.REF(B, HS, 1);
    for (int i = 0; i < p.n; ++i) HD[i] = zbText(HS[i] - B[i]);
    p.calc.REF(B, LS, 1);
    for (int i = 0; i < p.n; ++i) LD[i] = zbText(B[i] - LS[i]);
    ZbSeries DP(p.n), DM(p.n);
    // Only the larger of the two moves counts, and only if it is positive. A high going from 10 to
    // 10.5 with a low going from 9.8 to 9.5 gives HD 0.5 and LD 0.3, so DP is 0.5 and DM is 0.
    // Equal moves give 0 for both.
    for (int i = 0; i < p.n; ++i) {
        DP[i] = (HD[i] > LD[i] && HD[i] > 0) ? HD[i] : 0.0f;
        DM[i] = (LD[i] > HD[i] && LD[i] > 0) ? LD[i] : 0.0f;
    }
    // The movements are smoothed only from 15 bars on, whatever P1 is.
    if (p.n > 14) {
        p.calc.EXPMEMA(DP, p.n, p.P1);
        p.calc.EXPMEMA(DM, p.n, p.P1);
    }
    ZbSeries DX(p.n);
    for (int i = 0; i < p.n; ++i) {
        zb_Unit& row = p.rows[i];
        row.zb_1 = zbDivide(DP[i] * 100, TS[i]);
        row.zb_2 = zbDivide(DM[i] * 100, TS[i]);
        // The gap is taken relative to the sum: lines of 30 and 10 give 20 / 40 · 100 = 50. Where
        // both lines are 0, zbDivide makes it 0.
        DX[i] = zbText(zbFinite(zbDivide(std::fabs(row.zb_2 - row.zb_1), row.zb_1 + row.zb_2) * 100));
    }
    p.calc.EXPMEMA(DX, p.n, p.P2);
    ZbSeries ADXR = DX;
    if (p.P2 < p.n) p.calc.EXPMEMA(ADXR, p.n, p.P2);
    for (int i = 0; i < p.n; ++i) {
        p.rows[i].zb_3 = DX[i];
        p.rows[i].zb_4 = ADXR[i];
    }
    return true;
}

// Keeps a running sum of each bar's swing, starting from 0 at bar 0, and pairs it with its average
// over P1.
bool zbASI(ZbPass& p) {
    ZbSeries ASI(p.n);
    ASI[0] = 0;
    const float divisor = zbDivisor(p.P1);
    for (int i = 1; i < p.n; ++i) {
        const Analyse_Unit& bar = p.bars[i];
        const Analyse_Unit& prev = p.bars[i - 1];
        const float a = std::fabs(bar.highp - prev.closep);
        const float b = std::fabs(bar.lowp - prev.closep);
        const float c = std::fabs(bar.highp - prev.lowp);
        const float d = std::fabs(prev.closep - prev.openp);
        const float K = a > b ? a : b;
        const float M = K > c ? K : c;
        float R;
        // M is a copy of a, b or c, so these comparisons find which distance was the largest; on a
        // tie a comes before b, and b before c. With a = 0.5, b = 0.2, c = 0.4 and d = 0.4, R is
        // 0.5 + 0.1 + 0.1 = 0.7.
        if (std::fabs(static_cast<double>(M - a)) < 0.000001)
            R = a + b / 2 + d / 4;
        else if (std::fabs(static_cast<double>(M - b)) < 0.000001)
            R = b + a / 2 + d / 4;
        else
            R = c + d / 4;
        const float X = (bar.closep - prev.closep) + (bar.closep - bar.openp) / 2 + (prev.closep - prev.openp);
        // Bars without movement make R about 0 and add nothing. With X = 0.7, R = 0.7, K = 0.5 and
        // P1 = 10 the swing is 0.7 · 50 / 0.7 · 0.5 / 10 = 2.5.
        const float SI = std::fabs(static_cast<double>(R)) < 0.000001 ? 0.0f : zbFinite(X * 50 / R * K / divisor);
        ASI[i] = zbText(zbFinite(ASI[i - 1] + SI));
    }
    // The sums go into the rows first, because SMA then overwrites ASI with its averages.
    for (int i = 0; i < p.n; ++i) p.rows[i].zb_1 = ASI[i];
    p.calc.SMA(ASI, p.n, p.P1);
    for (int i = 0; i < p.n; ++i) p.rows[i].zb_2 = ASI[i];
    return true;
}

// Follows the trend with a stop value per bar. S carries the six-decimal stop from one bar to the
// next, the rows get it unrounded, and positionArray gets one entry per bar, 0 for rising and 1
// for falling.
bool zbSAR(ZbPass& p) {
    p.positionArray.clear();
    ZbSeries S = zbBarSeries(p, &Analyse_Unit::closep, true);
    if (p.P1 > p.n) return false;
    float low = 0, high = 0;
    p.calc.LOW_HIGH(p.bars, static_cast<int16_t>(p.P1 - 1), p.P1, &low, &high);
    if (p.P1 >= 1) {
        // This is the only entry of the start window the loop reads back: it is PS for the first
        // bar after the window.
        S[p.P1 - 1] = zbText(low);
        for (int i = 0; i < p.P1; ++i) {
            p.rows[i].zb_1 = high;
            p.positionArray.push_back(0);
        }
    } else {
        // Without a start window bar 0 still gets its entry, so that entry i belongs to bar i. Its
        // stop value is its close, and so is the row's.
        p.rows[0].zb_1 = S[0];
        p.positionArray.push_back(0);
    }
    // The parameters are hundredths: 2, 2 and 20 mean a factor that starts at 0.02, grows by 0.02
    // and stops at 0.2.
    const float af0 = static_cast<float>(p.P2) / 100, step = static_cast<float>(p.P3) / 100,
                limit = static_cast<float>(p.P4) / 100;
    bool rising = true;
    float ep = p.bars[0].highp, af = af0;
    // Starting at 1 or later keeps the reads of bar i − 1 in range when P1 is 0.
    for (int i = std::max<int>(p.P1, 1); i < p.n; ++i) {
        const float H = p.bars[i].highp, L = p.bars[i].lowp;
        const float PH = p.bars[i - 1].highp, PL = p.bars[i - 1].lowp;
        const float PS = S[i - 1];
        float sar;
        if (!rising) {
            if (static_cast<double>(H - PS) > 0.00001) {
                sar = std::min(std::min(L, PL), PS + af0 * (H - ep));
                // A high above the falling stop turns the trend, so the factor and the extreme
                // start over from this bar.
                rising = true;
                af = af0;
                ep = H;
            } else {
                if (static_cast<double>(L - ep) < -0.00001) {
                    ep = L;
                    af = std::min(af + step, limit);
                }
                sar = std::max(std::max(H, PH), PS + af * (ep - PS));
            }
        } else {
            if (static_cast<double>(L - PS) < -0.00001) {
                sar = std::max(std::max(H, PH), ep + af0 * (L - ep));
                rising = false;
                af = af0;
                ep = L;
            } else {
                // A new high moves the extreme and the factor before the stop is computed. With PS
                // = 10, ep = 11, af = 0.02, step = 0.02 and H = 11.5, af becomes 0.04 and the stop
                // 10 + 0.04 · 1.5 = 10.06, unless one of the last two lows is lower.
                if (static_cast<double>(H - ep) > 0.00001) {
                    ep = H;
                    af = std::min(af + step, limit);
                }
                sar = std::min(std::min(L, PL), PS + af * (ep - PS));
            }
        }
        sar = zbFinite(sar);
        S[i] = zbText(sar);
        p.positionArray.push_back(rising ? 0 : 1);
        p.rows[i].zb_1 = sar;
    }
    return true;
}
