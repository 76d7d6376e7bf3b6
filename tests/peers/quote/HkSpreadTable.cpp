/*
 * Each question about a price is settled by scanning one ascending list of price bands for the
 * first that holds it. A bound belongs to the band below it, except when Tick looks upwards.
 * NearestOnTable combines UpOntoTable and Tick to weigh the neighbours on both sides.
 */
#include "tests/peers/quote/HkSpreadTable.h"

#include <array>
#include <cstdint>

namespace qor::peers::HkSpreadTable {
namespace {

// Up to each bound (thousandths) prices step by the step.
struct Band {
    int64_t upTo, step;
};
constexpr std::array<Band, 11> kBands{{{250, 1},
                                       {500, 5},
                                       {10'000, 10},
                                       {20'000, 20},
                                       {100'000, 50},
                                       {200'000, 100},
                                       {500'000, 200},
                                       {1'000'000, 500},
                                       {2'000'000, 1000},
                                       {5'000'000, 2000},
                                       {INT64_MAX, 5000}}};

}  // namespace

// At 250 the step up is 5 but the step down is 1.
int64_t Tick(int64_t p, bool up) {
    for (const Band& b : kBands)
        if (up ? p < b.upTo : p <= b.upTo) return b.step;
    return kBands.back().step;
}

bool OnTable(int64_t p) {
    for (const Band& b : kBands)
        if (p <= b.upTo) return p > 0 && p % b.step == 0;
    return false;
}

// Bounds are multiples of their band's step, so rounding up never overshoots the band: 501 gives
// 510.
int64_t UpOntoTable(int64_t p) {
    for (const Band& b : kBands)
        if (p <= b.upTo) return (p + b.step - 1) / b.step * b.step;
    return p;
}

int64_t NearestOnTable(int64_t p) {
    if (p <= kBands.front().step) return kBands.front().step;
    const int64_t up = UpOntoTable(p);
    if (up == p) return p;
    // Stepping down keeps a bound in its lower band: 498 lies between 500 and 500 - 5 = 495, and
    // goes to 500.
    const int64_t down = up - Tick(up, false);
    return p - down <= up - p ? down : up;
}

}  // namespace qor::peers::HkSpreadTable
