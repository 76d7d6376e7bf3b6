#pragma once
// Shared price helpers of the order forms.

#include <cstdint>

class GlobalVar {
public:
    // The step of the Hong Kong spread table at `price`: 0.001 up to 0.25, 0.005 up to 0.5, 0.01 up
    // to 10, 0.02 up to 20, 0.05 up to 100, 0.1 up to 200, 0.2 up to 500, 0.5 up to 1000, 1 up to
    // 2000, 2 up to 5000, 5 above. At a band's upper bound the step of the band below applies when
    // going down (direction 1) and the step of the band above when going up (direction -1).
    static float GetUnitPrice(float price, int32_t direction);
    // The next price on the spread table: one step down for direction 1, one step up for -1; any
    // other direction gives the price unchanged.
    static float GetGGNextPrice(float price, int32_t direction);
};
