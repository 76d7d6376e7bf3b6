/*
 * Copies one bar field into a series, rounded to six decimals if text.
 */
#include "Classes/Chart/ZbFormula.h"

ZbSeries zbBarSeries(const ZbPass& pass, float Analyse_Unit::*field, bool text) {
    ZbSeries out(pass.n);
    for (int i = 0; i < pass.n; ++i) {
        const float v = pass.bars[i].*field;
        out[i] = text ? zbText(v) : v;
    }
    return out;
}
