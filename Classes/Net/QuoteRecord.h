#pragma once
// Pieces shared by the quote answer parsers: the full quote record and the derived change fields.

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/QuoteBytes.h"

namespace quote {

// Reads one full quote record at the reader's offset into `hq` (level lists appended) and leaves
// the offset just past it (141 bytes after the name). Sets `zsflag` and `dataPre`.
void readQuoteRecord(QuoteReader& r, SinHqInfo& hq);

// Short change rule: `zad` and `zaf` from the last price when it is above 0.01, else 0. A previous
// close of 0 or below gives 0 rather than an infinite rate.
void applyShortChange(SinHqInfo& hq);
// Turnover rate from the circulating capital; 0 for an index or without capital.
void applyTurnover(SinHqInfo& hq);
// (now - close) x 100 / close in single precision; 0 when the close is 0 or below.
float changeRate(float now, float close);

}  // namespace quote
