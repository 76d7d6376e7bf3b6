#pragma once
// What the 21 indicator formulas share: the values of one calculation pass, the helpers that
// build series from the bars, and the guarded quotient every formula divides with.
//
// A formula reads the bars 0 to n−1 and writes zb_1 to zb_4 of rows 0 to n−1 (only the fields
// its indicator uses). It returns false where its indicator stops the whole calculation (then the
// pane range is not searched).
#include <cmath>
#include <cstdint>
#include <vector>

#include "Classes/Chart/CalcZb.h"
#include "Classes/Model/QuoteModels.h"

struct ZbPass {
    const CalcZb& calc;
    const std::vector<Analyse_Unit>& bars;
    std::vector<zb_Unit>& rows;
    std::vector<int32_t>& positionArray;  // written by SAR only
    int16_t n;                             // bars computed, at least 1
    int16_t P1, P2, P3, P4;                // the parameters, already clamped to n−1
};

using ZbFormula = bool (*)(ZbPass&);

// One per indicator index, in index order.
bool zbMACD(ZbPass&);
bool zbKDJ(ZbPass&);
bool zbRSI(ZbPass&);
bool zbBIAS(ZbPass&);
bool zbDMA(ZbPass&);
bool zbOBV(ZbPass&);
bool zbROC(ZbPass&);
bool zbMTM(ZbPass&);
bool zbCR(ZbPass&);
bool zbDMI(ZbPass&);
bool zbBRAR(ZbPass&);
bool zbVR(ZbPass&);
bool zbTRIX(ZbPass&);
bool zbEMV(ZbPass&);
bool zbWR(ZbPass&);
bool zbCCI(ZbPass&);
bool zbPSY(ZbPass&);
bool zbDPO(ZbPass&);
bool zbBOLL(ZbPass&);
bool zbASI(ZbPass&);
bool zbSAR(ZbPass&);

// One field of bars 0 to n−1, as numbers or as text.
ZbSeries zbBarSeries(const ZbPass& pass, float Analyse_Unit::*field, bool text);
// Bars 0 to n−1 through f(bar), as text.
template <class F>
ZbSeries zbBarText(const ZbPass& pass, F f) {
    ZbSeries out(pass.n);
    for (int i = 0; i < pass.n; ++i) out[i] = zbText(f(pass.bars[i]));
    return out;
}

// Writes value(i) into zb_1 of every row, and the average over `length` of its six-decimal
// values into zb_2: the average line most indicators pair with their main line.
template <class F>
void zbLineAndAverage(ZbPass& pass, int16_t length, F value) {
    ZbSeries line(pass.n);
    for (int i = 0; i < pass.n; ++i) {
        const float v = value(i);
        pass.rows[i].zb_1 = v;
        line[i] = zbText(v);
    }
    pass.calc.SMA(line, pass.n, length);
    for (int i = 0; i < pass.n; ++i) pass.rows[i].zb_2 = line[i];
}

// A stored value is always an ordinary number: where a divisor is zero, or a result would not be
// finite, the value is 0.
inline float zbFinite(float v) { return std::isfinite(v) ? v : 0.0f; }
inline float zbDivide(float num, float den) { return den == 0.0f ? 0.0f : zbFinite(num / den); }
// A parameter that a formula divides by counts as at least 1 at that division.
inline float zbDivisor(int16_t p) { return p < 1 ? 1.0f : static_cast<float>(p); }
