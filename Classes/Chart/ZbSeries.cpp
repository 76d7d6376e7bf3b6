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
constexpr float kSixDecimalsMove = 16.0f;
constexpr double kRoundToWhole = 4503599627370496.0;  // 2^52

}  // namespace

float zbText(float x) {
    const float ax = std::fabs(x);
    // From 16 on a float's spacing (2^-19 and up) is over twice the half-millionth the rounding
    // can move a value, so the float nearest the six-decimal value is x itself; NaN and the
    // infinities also come back as they are.
    if (!(ax < kSixDecimalsMove)) return x;
    // Below 16: ax · 10^6 has at most 38 significant bits, so the double product is exact, and
    // adding and taking away 2^52 rounds it to a whole number, ties to even, as "%f" does.
    const double rounded = (static_cast<double>(ax) * 1e6 + kRoundToWhole) - kRoundToWhole;
    // The six-decimal value R / 10^6 lies at least 2^-43 (relative) from any float midpoint, and
    // is none itself below 2^18; the product by the double nearest 10^-6 is within 2^-52 of it,
    // so it rounds to the same float as the exact quotient (checked on every float below 16).
    return std::copysign(static_cast<float>(rounded * 1e-6), x);
}

int32_t zbTextInt(float x) {
    if (!std::isfinite(x)) return 0;  // "nan" and "inf" hold no digits
    if (x >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    const float ax = std::fabs(x);
    const int64_t whole = ax < kWhole ? static_cast<int64_t>(micros(ax) / 1000000u) : static_cast<int64_t>(ax);
    return static_cast<int32_t>(x < 0 ? -whole : whole);
}
