#pragma once
// The value lists the indicator primitives work on.
//
// A series holds one single-precision value per bar, index 0 the oldest bar. Where a formula
// stores a value "as text" it keeps the float that its "%f" text reads back as: the value rounded
// to six decimals. zbText gives that float without building the text, so the series stays a plain
// vector of floats while the results stay exactly those of the text round trip.
#include <cstdint>
#include <vector>

using ZbSeries = std::vector<float>;

// The mark of a bar without a value.
inline constexpr float kZbMissing = 7654321.0f;

// strtof of snprintf("%f", (double)x): x rounded to six decimals (ties to even, as the C library
// prints), read back to the nearest float. NaN and infinities come back unchanged.
float zbText(float x);

// The "%d"-style reading (intValue) of the "%f" text of x: the decimals dropped, values beyond the
// 32-bit range saturated, NaN and infinities 0.
int32_t zbTextInt(float x);
