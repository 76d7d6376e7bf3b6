#include "Classes/Chart/ZbSeries.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// |x| rounded to whole millionths, for finite |x| below 2^23 (where floats still have a fraction).
// x = m · 2^-k exactly, so x · 10^6 = m · 10^6 / 2^k with m < 2^24: the quotient and remainder of
// one 64-bit shift decide the rounding with no error.
uint64_t micros(float ax) {
    uint32_t bits;
    std::memcpy(&bits, &ax, sizeof bits);
    const int exponent = static_cast<int>((bits >> 23) & 0xFF);
    uint64_t mantissa = bits & 0x7FFFFF;
    int k;  // the power of two the mantissa is divided by
    if (exponent == 0) {
        k = 149;  // subnormal
    } else {
        mantissa |= 0x800000;
        k = 150 - exponent;
    }
    if (k <= 0) return mantissa * 1000000u << -k;  // not reached below 2^23, kept for safety
    if (k >= 64) return 0;  // below 2^-40: rounds to 0
    const uint64_t scaled = mantissa * 1000000u;  // below 2^44
    const uint64_t q = scaled >> k;
    const uint64_t r = scaled & ((uint64_t{1} << k) - 1);
    const uint64_t half = uint64_t{1} << (k - 1);
    // Without branches: on prices the rounding direction is a coin toss, which a branch mispredicts.
    return q + static_cast<uint64_t>((r > half) | ((r == half) & (q & 1)));
}

constexpr float kWhole = 8388608.0f;  // 2^23: from here on every float is a whole number

}  // namespace

float zbText(float x) {
    const float ax = std::fabs(x);
    if (!(ax < kWhole)) return x;  // whole numbers, infinities and NaN print and read back as they are
    // The six-decimal value is R / 10^6 with R exact in a double. The double quotient is within
    // 2^-53 of it, and a value with six decimals never lies that close to a float midpoint unless
    // it is one, so rounding the double to float gives the float nearest the decimal, as strtof.
    const double value = static_cast<double>(micros(ax)) / 1e6;
    return std::copysign(static_cast<float>(value), x);
}

int32_t zbTextInt(float x) {
    if (!std::isfinite(x)) return 0;  // "nan" and "inf" hold no digits
    if (x >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    const float ax = std::fabs(x);
    const int64_t whole = ax < kWhole ? static_cast<int64_t>(micros(ax) / 1000000u) : static_cast<int64_t>(ax);
    return static_cast<int32_t>(x < 0 ? -whole : whole);
}
