// The volume and sentiment indicators: OBV, CR, BRAR, VR and EMV.
#include <algorithm>
#include <cmath>

#include "Classes/Chart/ZbFormula.h"

namespace {

// A bar's volume as its integer text reads back.
float volumeValue(const Analyse_Unit& bar) { return static_cast<float>(bar.volumn); }

// PC begins as a copy of C because REF leaves the first row as the buffer held it. Bar 0 is thus
// compared with its own close and shows no change.
ZbSeries previousClose(const ZbPass& p, const ZbSeries& C) {
    ZbSeries PC = C;
    p.calc.REF(PC, C, 1);
    return PC;
}

}  // namespace

// Adds a bar's volume on a rise, subtracts it on a fall, and writes the running total and its
// average.
bool zbOBV(ZbPass& p) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, true);
    const ZbSeries PC = previousClose(p, C);
    ZbSeries SV(p.n);
    for (int i = 0; i < p.n; ++i) {
        const double d = C[i] - PC[i];
        const float v = volumeValue(p.bars[i]);
        // Moves of up to 0.01 count as flat. From a close of 10.00, a bar of volume 500 adds 500
        // at 10.02, 0 at 10.005 and -500 at 9.98.
        SV[i] = d > 0.01 ? v : (std::fabs(d) <= 0.01 ? 0.0f : -v);
    }
    ZbSeries OBV = SV;
    p.calc.SUM(OBV, SV, 0);
    // SMA overwrites its buffer, so the average works on a copy and OBV stays intact for zb_1.
    ZbSeries MAOBV = OBV;
    p.calc.SMA(MAOBV, p.n, p.P1);
    // Read back as 32-bit integers: the running total saturates rather than wraps.
    for (int i = 0; i < p.n; ++i) {
        p.rows[i].zb_1 = static_cast<float>(zbTextInt(OBV[i]));
        p.rows[i].zb_2 = static_cast<float>(zbTextInt(MAOBV[i]));
    }
    return true;
}

// Measures how far each bar reaches above and below the middle of the previous bar, then compares
// the two sums over P1 bars.
bool zbCR(ZbPass& p) {
    const ZbSeries HS = zbBarSeries(p, &Analyse_Unit::highp, true);
    const ZbSeries LS = zbBarSeries(p, &Analyse_Unit::lowp, true);
    const ZbSeries HL = zbBarText(p, [](const Analyse_Unit& b) { return b.highp + b.lowp; });
    ZbSeries PM = HL;
    p.calc.REF(PM, HL, 1);
    ZbSeries UP(p.n), DN(p.n);
    for (int i = 0; i < p.n; ++i) {
        // PM holds the previous bar's high plus low. With 11 and 9 the middle is 10, so a bar from
        // 9.5 to 12 gives UP 2 and DN 0.5.
        const float mid = zbText(PM[i] * 0.5f);
        UP[i] = zbText(std::max(HS[i] - mid, 0.0f));
        DN[i] = zbText(std::max(mid - LS[i], 0.0f));
    }
    ZbSeries SUP = UP, SDN = DN;
    p.calc.SUM(SUP, UP, p.P1);
    p.calc.SUM(SDN, DN, p.P1);
    ZbSeries A(p.n);
    for (int i = 0; i < p.n; ++i) {
        const float cr = zbDivide(SUP[i], SDN[i]) * 100;
        p.rows[i].zb_1 = zbFinite(cr);
        // The averages start from the value rounded to six decimals, while zb_1 keeps the
        // unrounded one.
        A[i] = zbText(zbFinite(cr));
    }
    // The averages are shifted into PM, whose first rows keep the previous bars' H + L (and, for the
    // second average, the first average's values): those rows show what the buffer held.
    p.calc.SMA(A, p.n, p.P2);
    p.calc.REF(PM, A, 5);
    for (int i = 0; i < p.n; ++i) p.rows[i].zb_2 = PM[i];
    // A already holds the P2 average, so this smooths that average again rather than the original
    // line.
    p.calc.SMA(A, p.n, p.P3);
    p.calc.REF(PM, A, 9);
    for (int i = 0; i < p.n; ++i) p.rows[i].zb_3 = PM[i];
    return true;
}

bool zbBRAR(ZbPass& p) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, true);
    const ZbSeries H = zbBarSeries(p, &Analyse_Unit::highp, true);
    const ZbSeries L = zbBarSeries(p, &Analyse_Unit::lowp, true);
    const ZbSeries O = zbBarSeries(p, &Analyse_Unit::openp, true);
    const ZbSeries PC = previousClose(p, C);
    ZbSeries BU(p.n), BD(p.n), AU(p.n), AD(p.n);
    for (int i = 0; i < p.n; ++i) {
        // The previous close may lie outside the bar's range after a gap, hence the floor at 0.
        BU[i] = zbText(std::max(H[i] - PC[i], 0.0f));
        BD[i] = zbText(std::max(PC[i] - L[i], 0.0f));
        AU[i] = zbText(H[i] - O[i]);
        AD[i] = zbText(O[i] - L[i]);
    }
    ZbSeries up = BU, down = BD;
    p.calc.SUM(up, BU, p.P1);
    p.calc.SUM(down, BD, p.P1);
    // A down sum of 0.001 or less shows 0 instead of a huge quotient. Sums of 3 and 2 give 150.
    for (int i = 0; i < p.n; ++i)
        p.rows[i].zb_1 = static_cast<double>(down[i]) > 0.001 ? zbFinite(up[i] / down[i] * 100) : 0.0f;
    // The buffers up and down are reused here, so zb_1 must be written first.
    p.calc.SUM(up, AU, p.P1);
    p.calc.SUM(down, AD, p.P1);
    for (int i = 0; i < p.n; ++i)
        p.rows[i].zb_2 = static_cast<double>(down[i]) > 0.001 ? zbFinite(up[i] / down[i] * 100) : 0.0f;
    return true;
}

bool zbVR(ZbPass& p) {
    const ZbSeries C = zbBarSeries(p, &Analyse_Unit::closep, true);
    const ZbSeries PC = previousClose(p, C);
    ZbSeries UV(p.n), DV(p.n), FV(p.n);
    for (int i = 0; i < p.n; ++i) {
        const float v = volumeValue(p.bars[i]);
        // Exactly one of the three lists receives the volume when both closes are numbers.
        // Equality is exact here, without the 0.01 tolerance of zbOBV.
        UV[i] = C[i] > PC[i] ? v : 0.0f;
        DV[i] = C[i] < PC[i] ? v : 0.0f;
        FV[i] = C[i] == PC[i] ? v : 0.0f;
    }
    ZbSeries UVS = UV, DVS = DV, FVS = FV;
    p.calc.SUM(UVS, UV, p.P1);
    p.calc.SUM(DVS, DV, p.P1);
    p.calc.SUM(FVS, FV, p.P1);
    // Flat volume weighs half as much as rising or falling volume. Sums of 300 up, 100 down and 50
    // flat give 65000 / 250 = 260.
    zbLineAndAverage(p, p.P2, [&](int i) { return zbDivide((2 * UVS[i] + FVS[i]) * 100, 2 * DVS[i] + FVS[i]); });
    return true;
}

bool zbEMV(ZbPass& p) {
    const ZbSeries VF = zbBarText(p, volumeValue);
    const ZbSeries HL = zbBarText(p, [](const Analyse_Unit& b) { return b.highp + b.lowp; });
    const ZbSeries HR = zbBarText(p, [](const Analyse_Unit& b) { return b.highp - b.lowp; });
    ZbSeries MV = VF;
    p.calc.SMA(MV, p.n, p.P1);
    ZbSeries PHL = HL;
    p.calc.REF(PHL, HL, 1);
    ZbSeries MHR = HR;
    p.calc.SMA(MHR, p.n, p.P1);
    ZbSeries RAW(p.n);
    for (int i = 0; i < p.n; ++i) {
        const float vol = zbText(zbDivide(MV[i], static_cast<float>(zbTextInt(VF[i]))));
        const float mid = zbText(zbDivide((HL[i] - PHL[i]) * 100, HL[i]));
        // A 5 percent rise of the middle, a volume ratio of 2, a range of 0.5 and an average range
        // of 0.25 give 5 * 2 * 0.5 / 0.25 = 20.
        RAW[i] = zbText(zbDivide(mid * vol * HR[i], MHR[i]));
    }
    p.calc.SMA(RAW, p.n, p.P1);
    for (int i = 0; i < p.n; ++i) p.rows[i].zb_1 = RAW[i];
    // RAW was smoothed in place, so zb_2 averages zb_1, whose rows must be stored before this
    // call.
    p.calc.SMA(RAW, p.n, p.P2);
    for (int i = 0; i < p.n; ++i) p.rows[i].zb_2 = RAW[i];
    return true;
}
