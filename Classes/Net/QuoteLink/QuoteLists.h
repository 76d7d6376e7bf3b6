#pragma once
// Decoders of the quote lists: rankings (4604), masked rankings (4619), sub lists (4621), code
// lists (4603) and masked watch lists (4618). Each takes the answer buffer as the connection hands
// it over (18-byte answer header first) and yields one snapshot per security.
//
// Counts come from the server and are not trusted: a decoder stops at the first record that is
// not wholly present, so a short answer yields fewer records, never records made of missing bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "Classes/Model/QuoteModels.h"

namespace quote {

struct ListPage {
    int16_t total = 0;  // rows of the whole ranking (paged lists only)
    std::vector<SinHqInfo> rows;
};

// Full list records: 157 bytes for a mainland security, 165 otherwise.
void decodeRanking(std::span<const uint8_t> answer, ListPage& page);          // 4604
void decodeCodeList(std::span<const uint8_t> answer, std::vector<SinHqInfo>& out);  // 4603
// Masked ranking records. The name and the decimal places follow the server target of the
// record's market, `keyboardTarget` being the hub's keyboard target.
void decodeMaskRanking(std::span<const uint8_t> answer, uint8_t keyboardTarget, ListPage& page);  // 4619
void decodeSubList(std::span<const uint8_t> answer, ListPage& page);           // 4621
// Masked watch-list records (flag bits 0 to 18).
void decodeWatchList(std::span<const uint8_t> answer, std::vector<SinHqInfo>& out);  // 4618

}  // namespace quote
