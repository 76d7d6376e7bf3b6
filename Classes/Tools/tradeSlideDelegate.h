#pragma once
// What a view tells its host on a horizontal swipe: an order form in the trade pop-up (1 buy to
// sell, 2 sell to buy) or the history minute chart (1 the day before, 2 the day after).

#include <cstdint>

class tradeSlideDelegate {
public:
    virtual ~tradeSlideDelegate() = default;
    // dealTheDirection: — 1 a swipe to the right, 2 to the left.
    virtual void dealTheDirection(int32_t direction) = 0;
};
