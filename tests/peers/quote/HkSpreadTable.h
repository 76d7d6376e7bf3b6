#pragma once
// The Hong Kong spread table: the price steps of a Hong Kong security by price band, from 0.001
// below 0.25 up to 5 above 5000. Prices are in thousandths of a Hong Kong dollar. The quote
// server's order book and the trade desk's asks and bids both stand on it, as a real market's do.

#include <cstdint>

namespace qor::peers::HkSpreadTable {

// The step at a price, going up from it or down to it.
int64_t Tick(int64_t thousandths, bool up);
// Whether a price is one of the table's.
bool OnTable(int64_t thousandths);
// The first table price at or above a price.
int64_t UpOntoTable(int64_t thousandths);
// The table price nearest a price (the lower one of two as near); at least the table's first step.
int64_t NearestOnTable(int64_t thousandths);

}  // namespace qor::peers::HkSpreadTable
