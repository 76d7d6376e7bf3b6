// The list, F10, search and information decoders over any bytes: none reads outside the answer,
// and every record they return was wholly present in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/F10Text.h"
#include "Classes/Net/QuoteLink/InfoText.h"
#include "Classes/Net/Hub/ParamFiles.h"
#include "Classes/Net/QuoteLink/QuoteLists.h"
#include "Classes/Net/QuoteLink/StockSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The answer buffer as the connection hands it over: header first, then the fuzzed payload.
    std::vector<uint8_t> answer(18, 0);
    answer.insert(answer.end(), data, data + size);
    const std::span<const uint8_t> bytes(answer);
    // The smallest record of each list: a code-list record of 157 bytes, a masked record of 16
    // (market, code and an 8-byte name), a sub-list record of 64.
    auto atMost = [&](size_t records, size_t smallest) {
        if (records * smallest > answer.size()) abort();
    };

    quote::ListPage page;
    quote::decodeRanking(bytes, page);
    atMost(page.rows.size(), 157);
    std::vector<SinHqInfo> rows;
    quote::decodeCodeList(bytes, rows);
    atMost(rows.size(), 157);
    for (uint8_t target : {0, 1}) {
        page = {};
        quote::decodeMaskRanking(bytes, target, page);
        atMost(page.rows.size(), 16);
    }
    page = {};
    quote::decodeSubList(bytes, page);
    atMost(page.rows.size(), 64);
    rows.clear();
    quote::decodeWatchList(bytes, rows);
    atMost(rows.size(), 16);

    atMost(quote::decodeF10Titles(bytes).size(), 100);
    if (Text text = quote::decodeF10Text(bytes); text && text->empty()) abort();
    uint8_t announced = 0;
    const auto found = quote::decodeSearch(bytes, announced);
    if (found.size() > announced) abort();
    atMost(found.size(), 8);
    const auto titles = quote::decodeInfoTitles(bytes);
    atMost(titles.titles.size(), 372);
    const auto article = quote::decodeInfoText(bytes);
    if (article.raw.size() > answer.size()) abort();

    std::vector<uint8_t> cleaned(data, data + size);
    EGetData::cleanHalfCharacter(cleaned.data(), static_cast<int>(cleaned.size()));
    (void)quote::scxxRowFromLine(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
