/*
 * Works out a security's limit-up or limit-down price from its previous close. CalcLimitPrice gets
 * a class from GetLimitBreedType by market and leading code digits, then takes 5% or 10%, or
 * returns 0 for no limit. The name is tested before the class, so an "ST" name gets 5% even in a
 * class that would otherwise return 0.
 */
#include "SessionManager/QuoteServices/LimitPrice.h"

#include <cstdlib>
#include <cstring>

namespace limit_price {

int16_t GetLimitBreedType(int16_t market, const char* code) {
    // A null code counts as empty, and each character is read only when the one before it is not
    // the terminator, so short codes are not overrun.
    const char* c = code ? code : "";
    const char c0 = c[0];
    const char c1 = c0 ? c[1] : 0;
    const char c2 = c1 ? c[2] : 0;
    if (market == 1) {
        switch (c0) {
        case '0': return std::atol(c) < 1000 ? 19 : 13;
        case '1': return (c1 == '2' || c1 == '3') ? 14 : 15;
        case '2': return 16;
        case '5': return c1 == '8' ? 12 : 17;
        case '6': return 11;
        case '7': return (c1 == '5' || c1 == '7') ? 13 : 19;
        case '9': return (c1 == '0' && c2 == '0') ? 18 : 19;
        default: return 19;
        }
    }
    if (market == 0) {
        switch (c0) {
        case '0':
            if (c1 == '3' || c1 == '8') return 1;
            if (c1 == '0') return (c2 == '2' || c2 == '3' || c2 == '4') ? 8 : 0;
            return 10;
        case '1':
            switch (c1) {
            case '0': return 2;
            case '1': return 3;
            case '2': return 4;
            case '3': return 5;
            case '5': case '6': case '7': case '8': return 6;
            default: return 10;
            }
        case '2': return 7;
        case '3': return c1 == '0' ? 9 : 10;
        case '4': case '8': return 21;
        default: return 10;
        }
    }
    return 10;
}

float CalcLimitPrice(const char* code, const char* name, int16_t market, bool up, int16_t precision,
                     float previousClose) {
    const int scale = precision == 3 ? 1000 : 100;
    const int16_t breed = GetLimitBreedType(market, code);
    const char* n = name ? name : "";
    if (n[0] == 'N') return 0;
    double ratio;
    if (n[0] == 'S' || std::strstr(n, "ST")) {
        // Market 0 code 123001 has class 4 and ends here with 0; 300750 has class 9 and goes on to
        // 10%.
        ratio = 0.05;
    } else if (breed <= 21 && ((breed >= 1 && breed <= 5) || (breed >= 12 && breed <= 16))) {
        return 0;
    } else {
        ratio = breed == 21 ? 0.05 : 0.1;
    }
    const double p = previousClose;
    if (up) {
        // The move is rounded before it is added, then the sum is rounded again. At scale 100 a
        // close of 10.03 moves by 100.3, cut to 100 after the 0.501 is added, which gives 11.03.
        const auto u = static_cast<int64_t>(p * ratio * scale + 0.5 + 0.001);
        const float v = (static_cast<float>(u) / static_cast<float>(scale) + previousClose) * static_cast<float>(scale);
        return static_cast<float>(static_cast<int64_t>(static_cast<double>(v) + 0.5 + 0.001)) / static_cast<float>(scale);
    }
    // The way down rounds once, on the finished price: 10.03 gives 902.7, then 903, so 9.03.
    const double down = ratio == 0.05 ? 0.95 : 0.9;
    return static_cast<float>(static_cast<int64_t>(p * down * scale + 0.5 + 0.001)) / static_cast<float>(scale);
}

}  // namespace limit_price
