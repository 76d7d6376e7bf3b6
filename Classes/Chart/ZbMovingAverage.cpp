// The indicators built from moving averages of the close: MACD, BIAS, DMA, TRIX, DPO and BOLL.
#include <array>

#include "Classes/Chart/ZbFormula.h"

// Subtracts the P2 average of the close from the P1 average, then smooths the difference over P3
// as the signal line. With P2 below 1 it returns before any row is written.
bool zbMACD(ZbPass& p) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, false);
    ZbSeries E1 = C, E2 = C;
    p.calc.QLMEMA(E1, p.n, p.P1);
    p.calc.QLMEMA(E2, p.n, p.P2);
    ZbSeries DIF(p.n);
    p.calc.SUB(E1, E2, p.n, DIF);
    // The signal line starts at the first full long average; without one there is nothing to show.
    if (p.P2 < 1) return false;
    const int first = p.P2 - 1;
    // Needs P2 no larger than n, which the clamping of the parameters ensures. With P2 = 26 the
    // signal starts at bar 25; bars 0 to 24 keep DEA equal to DIF, so their zb_3 is 0.
    ZbSeries X(DIF.begin() + first, DIF.end());
    p.calc.QLMEMA(X, static_cast<int16_t>(X.size()), p.P3);
    ZbSeries DEA = DIF;
    std::copy(X.begin(), X.end(), DEA.begin() + first);
    for (int i = 0; i < p.n; ++i) {
        zb_Unit& row = p.rows[i];
        row.zb_1 = DIF[i];
        row.zb_2 = DEA[i];
        row.zb_3 = (row.zb_1 - row.zb_2) * 2;
    }
    return true;
}

bool zbBIAS(ZbPass& p) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, false);
    std::array<ZbSeries, 3> A = {C, C, C};
    const int16_t lengths[3] = {p.P1, p.P2, p.P3};
    for (int k = 0; k < 3; ++k) p.calc.SMA2(A[k], p.n, lengths[k]);
    for (int i = 0; i < p.n; ++i) {
        zb_Unit& row = p.rows[i];
        // The distance of the close from its average in percent: 10.5 against 10 gives 5.
        row.zb_1 = zbFinite(zbDivide(C[i] - A[0][i], A[0][i]) * 100);
        row.zb_2 = zbFinite(zbDivide(C[i] - A[1][i], A[1][i]) * 100);
        row.zb_3 = zbFinite(zbDivide(C[i] - A[2][i], A[2][i]) * 100);
    }
    return true;
}

bool zbDMA(ZbPass& p) {
    ZbSeries M1 = zbBarSeries(p, &Analyse_Unit::closep, true);
    ZbSeries M2 = M1;
    p.calc.SMA(M1, p.n, p.P1);
    p.calc.SMA(M2, p.n, p.P2);
    zbLineAndAverage(p, p.P3, [&](int i) { return zbText(M1[i] - M2[i]); });
    return true;
}

bool zbTRIX(ZbPass& p) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, true);
    ZbSeries T = C;
    p.calc.EXPMA(T, C, p.P1);
    for (int pass = 0; pass < 2; ++pass) {
        // EXPMA writes into T, so each further pass reads from a copy. Together with the call
        // above, the close is smoothed three times.
        const ZbSeries input = T;
        p.calc.EXPMA(T, input, p.P1);
    }
    // Starting PT as T gives bar 0 itself as predecessor, so its change is 0.
    ZbSeries PT = T;
    p.calc.REF(PT, T, 1);
    zbLineAndAverage(p, p.P2, [&](int i) { return zbFinite(zbDivide(T[i] - PT[i], PT[i]) * 100); });
    return true;
}

bool zbDPO(ZbPass& p) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, true);
    ZbSeries M = C;
    p.calc.SMA(M, p.n, p.P1);
    ZbSeries RM = M;
    // The close is compared with an average from P1 / 2 + 1 bars back, in whole-number division:
    // P1 = 20 gives 11, and so does 21.
    p.calc.REF(RM, M, static_cast<int16_t>(p.P1 / 2 + 1));
    zbLineAndAverage(p, p.P2, [&](int i) { return zbText(C[i] - RM[i]); });
    return true;
}

bool zbBOLL(ZbPass& p) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, true);
    ZbSeries MID = C, SD = C;
    p.calc.SMA(MID, p.n, p.P1);
    p.calc.STD(SD, C, p.P1);
    for (int i = 0; i < p.n; ++i) {
        zb_Unit& row = p.rows[i];
        row.zb_1 = MID[i];
        // The bands lie two deviations either side of the average: 10 with a deviation of 0.5
        // gives 11 and 9.
        row.zb_2 = zbFinite(MID[i] + 2 * SD[i]);
        row.zb_3 = zbFinite(MID[i] - 2 * SD[i]);
    }
    return true;
}
