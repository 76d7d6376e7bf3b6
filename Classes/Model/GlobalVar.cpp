#include "Classes/Model/GlobalVar.h"

#include <cmath>

#include "Classes/Model/QuoteModels.h"

namespace {

struct SpreadBand {
    double upTo;
    double step;
};

// The Hong Kong spread table; the last band has no upper bound.
constexpr SpreadBand kSpreadTable[] = {
    {0.25, 0.001}, {0.5, 0.005}, {10, 0.01},  {20, 0.02},   {100, 0.05}, {200, 0.1},
    {500, 0.2},    {1000, 0.5},  {2000, 1},   {5000, 2},    {INFINITY, 5},
};

// Prices arrive as single-precision values: a price within this distance of a bound is on it.
constexpr double kOnBound = 1e-5;

}  // namespace

float GlobalVar::GetUnitPrice(float price, int32_t direction) {
    const double p = price;
    for (const auto& band : kSpreadTable) {
        const bool onBound = std::fabs(p - band.upTo) < kOnBound;
        if (onBound) {
            if (direction == -1) continue;  // going up from the bound: the band above
            return static_cast<float>(band.step);
        }
        if (p < band.upTo) return static_cast<float>(band.step);
    }
    return 5.0f;
}

float GlobalVar::GetGGNextPrice(float price, int32_t direction) {
    if (direction != 1 && direction != -1) return price;
    const double step = GetUnitPrice(price, direction);
    const double next = direction == 1 ? double(price) - step : double(price) + step;
    // Keep the result on the table's 0.001 grid, free of single-precision drift.
    return static_cast<float>(std::round(next * 1000.0) / 1000.0);
}

namespace {

enum Side { kBuy, kSell, kNoSide };

// The texts by the change of open interest (rows) and the side (columns).
constexpr const char* kOpenAll = "双开";
constexpr const char* kCloseAll = "双平";
constexpr const char* kTickNature[3][3] = {
    {"多换", "空换", "换手"},  // no change: positions changed hands
    {"多开", "空开", "开仓"},  // more opened than closed
    {"空平", "多平", "平仓"},  // more closed than opened
};

}  // namespace

std::string GlobalVar::GetQHTickDescription(const TickInfo& tick, int32_t /*setcode*/) {
    const int32_t flag = tick.inOutFlag;
    const Side side = flag >= 10000 ? kSell : flag <= -10000 ? kNoSide : kBuy;
    const int64_t change = side == kSell ? int64_t{flag} - 20000 : side == kNoSide ? int64_t{flag} + 20000 : flag;
    const int64_t volume = tick.nowVol;
    if (volume > 0 && change >= volume) return kOpenAll;
    if (volume > 0 && change <= -volume) return kCloseAll;
    const int row = change == 0 ? 0 : change > 0 ? 1 : 2;
    return kTickNature[row][side];
}
