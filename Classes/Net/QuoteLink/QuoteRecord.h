#pragma once
// Pieces shared by the quote answer parsers: the full quote record and the derived change fields.

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/QuoteLink/QuoteBytes.h"

namespace quote {

// Reads one full quote record at the reader's offset into `hq` (level lists appended) and leaves
// the offset just past it (141 bytes after the name). Sets `zsflag` and `dataPre`. The single-stock
// record holds the quote date and time in place of the inside and outside volumes for markets 2 and
// above; a list record holds the two volumes, as whole numbers, for every market.
void readQuoteRecord(QuoteReader& r, SinHqInfo& hq, bool listRecord = false);
// The prices a full record carries after its name: close, open, high, low and last, then the
// volume, the volume ratio and the amount.
void readPrices(QuoteReader& r, SinHqInfo& hq);
// Five bid prices, bid volumes, ask prices and ask volumes, appended as texts.
void readLevels(QuoteReader& r, SinHqInfo& hq);
// Bytes of a full quote record of the market.
size_t quoteRecordSize(int16_t market);

// Short change rule: `zad` and `zaf` from the last price when it is above 0.01, else 0. A previous
// close of 0 or below gives 0 rather than an infinite rate.
void applyShortChange(SinHqInfo& hq);
// Turnover rate from the circulating capital; 0 for an index or without capital.
void applyTurnover(SinHqInfo& hq);
// (now - close) x 100 / close in single precision; 0 when the close is 0 or below.
float changeRate(float now, float close);
// Full change rule of the quote lists: change, rate and amplitude from the last price; before the
// first trade, from a matched first bid and ask (a pre-opening price) unless it is an index. All
// three are 0 when the previous close is 0 or below.
void applyFullChange(SinHqInfo& hq);

// A UTF-8 field (code, spelling) as it stands; "" when it is not UTF-8.
std::string utf8Text(std::string_view bytes);
// "%f" of a price: six decimals, rounded like printf.
std::string priceText(float v);
// A fixed GB18030 field decoded whole, zero bytes included; "" when it does not decode.
std::string gbWhole(std::string_view bytes);

}  // namespace quote
