// The six-decimal round trip without the text must give the very floats the text gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Classes/Chart/ZbSeries.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NumberText.h"

namespace {

float viaText(float x) { return std::strtof(ns::floatText(x).c_str(), nullptr); }

uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float fromBits(uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

void expectSameAsText(float x) {
    if (std::isnan(x)) {
        EXPECT_TRUE(std::isnan(zbText(x)));
        return;
    }
    ASSERT_EQ(bitsOf(zbText(x)), bitsOf(viaText(x))) << ns::floatText(x) << " from bits " << bitsOf(x);
    ASSERT_EQ(zbTextInt(x), ns::text::parseInt32(ns::floatText(x))) << ns::floatText(x);
}

}  // namespace

TEST(ZbText, MatchesTheTextRoundTripAcrossTheFloatRange) {
    // Every sign, every exponent, mantissas spread by a stride prime to 2^23.
    for (uint64_t b = 0; b <= 0xFFFFFFFFu; b += 16411) expectSameAsText(fromBits(static_cast<uint32_t>(b)));
}

TEST(ZbText, MatchesTheTextRoundTripOnPricesAndTies) {
    // Prices with up to seven decimals, where the sixth decimal is decided.
    for (int cents = 0; cents < 200000; cents += 7) {
        expectSameAsText(static_cast<float>(cents) / 100.0f);
        expectSameAsText(static_cast<float>(cents) * 0.0000013f);
        expectSameAsText(-static_cast<float>(cents) / 1000.0f);
    }
    // Exact halves of a millionth print to the even neighbour.
    const float ties[] = {0.0078125f, 0.0234375f, 1.0f / 64 + 1.0f / 128, 5.0000005f, -0.0078125f};
    for (float t : ties) expectSameAsText(t);
    EXPECT_EQ(zbText(0.0078125f), 0.007812f);
    EXPECT_EQ(zbText(0.0234375f), 0.023438f);
    // Values that round to zero keep their sign, as "-0.000000" reads back.
    EXPECT_TRUE(std::signbit(zbText(-0.0000001f)));
    // Whole numbers, the range ends and the non-numbers come back as they are.
    const float edges[] = {8388608.0f, 2147483520.0f, 2147483648.0f, 3.0e9f, -3.0e9f,
                           std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::quiet_NaN(), kZbMissing};
    for (float e : edges) expectSameAsText(e);
    EXPECT_EQ(zbTextInt(2500000000.0f), 2147483647);
    EXPECT_EQ(zbTextInt(-2500000000.0f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(zbTextInt(-12.9f), -12);
    EXPECT_EQ(zbTextInt(std::numeric_limits<float>::quiet_NaN()), 0);
}
