// The daily price limits of a mainland security from its previous close: the limit breed of the
// market and code, and the limit-up and limit-down prices at the quote precision.
#pragma once

#include <cstdint>

namespace limit_price {

// The limit breed of a code of market 1 (Shanghai), 0 (Shenzhen) or another market.
int16_t GetLimitBreedType(int16_t market, const char* code);
// 0 when the security has no limit (a new listing "N...", bonds and the like).
float CalcLimitPrice(const char* code, const char* name, int16_t market, bool up, int16_t precision,
                     float previousClose);

}  // namespace limit_price
