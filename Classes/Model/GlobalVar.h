#pragma once
// Shared price helpers of the order forms.

#include <cstdint>
#include <string>

class TickInfo;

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

    // GetQHTickDescription:theSetcode: — the nature of a futures tick. A futures tick's inOutFlag
    // carries the side of the trade and the change of open interest d in one 16-bit value:
    //   -9999 ..  9999   active buy,  d = flag
    //   10000 and above  active sell, d = flag - 20000
    //  -10000 and below  no side,     d = flag + 20000
    // (the ranges the tick lists colour by). With the tick's volume v: d >= v "双开", d <= -v
    // "双平" (v > 0); d = 0 "多换" / "空换" / "换手"; 0 < d < v "多开" / "空开" / "开仓";
    // -v < d < 0 "空平" / "多平" / "平仓" (buy / sell / no side). Every futures market reads alike.
    static std::string GetQHTickDescription(const TickInfo& tick, int32_t setcode);
};
