#pragma once
// Indicators as a textbook (or any careful newcomer) writes them: double precision, running sums,
// no six-decimal steps, nothing from the chart's code. The agreement tests compare the chart with
// the ones whose formula is the textbook one; the benchmark times every one beside the chart.
// A value a formula does not define yet is NaN.
#include <array>
#include <vector>

#include "Classes/Model/QuoteModels.h"

namespace textbook {

using Line = std::vector<double>;
struct Lines {
    Line l1 = {}, l2 = {}, l3 = {}, l4 = {};
};

Line sma(const Line& x, int N);
// Classic exponential average: the mean of the first N values at N−1, then weight 2/(N+1).
Line ema(const Line& x, int N, int start = 0);
// Exponential average with weight 2/(N+1) seeded by the first value.
Line emaFromFirst(const Line& x, int N);

// Indicator `index` (the chart's list order) with parameters p.
Lines compute(int index, const std::vector<Analyse_Unit>& bars, const std::array<int, 4>& p);

}  // namespace textbook
