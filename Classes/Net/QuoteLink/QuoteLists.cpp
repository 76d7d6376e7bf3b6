// Quote lists: request bodies of the rankings, sub lists and code lists, and the decoders of their
// answers (full, masked ranking, sub-list and masked watch-list records).

#include "Classes/Net/QuoteLink/QuoteLists.h"

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/QuoteRecord.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"

namespace quote {

namespace {

constexpr size_t kListHeader = 18;
// The fewest bytes a record of each kind takes (market, code and the narrower name; no masked
// field), which bounds what an answer's count may reserve.
constexpr size_t kSmallestFullRecord = 8 + 8 + 141;
constexpr size_t kSmallestMaskedRecord = 16;
constexpr size_t kSmallestSubRecord = 8 + 8 + 48;

std::string codeText(QuoteReader& r) { return utf8Text(r.bytes(6)); }

bool isMainland(int16_t market) { return EGetData::getMarketTypeFromSetCode(market) == 100; }

// Full records from `at` while they are wholly present, up to `count`.
void readFullRecords(std::span<const uint8_t> answer, size_t at, int16_t count, std::vector<SinHqInfo>& out) {
    if (count < 1) return;
    QuoteReader r(answer, at);
    out.reserve(out.size() + r.records(count, kSmallestFullRecord));
    for (int16_t i = 0; i < count; ++i) {
        if (!r.has(2) || !r.has(quoteRecordSize(r.at<int16_t>(r.pos())))) return;
        SinHqInfo& hq = out.emplace_back();
        readQuoteRecord(r, hq, true);
        applyTurnover(hq);
        applyFullChange(hq);
    }
}

// Field widths of the masked records, by flag bit.
constexpr uint8_t kMaskWidth[24] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 4, 4, 4, 4, 4, 4, 4, 4, 4};

size_t maskedFieldBytes(uint32_t flags, int lastBit) {
    size_t n = 0;
    for (int bit = 0; bit <= lastBit; ++bit)
        if (flags & (1u << bit)) n += kMaskWidth[bit];
    return n;
}

// The name of a masked ranking record on target 0: the bytes up to the first zero, keeping whole
// double-byte pairs and lone lead bytes before an ASCII byte, and dropping a lead byte that the
// field's end or a zero byte cuts off.
std::string pairedName(std::string_view field) {
    std::string copy;
    copy.reserve(field.size());
    for (size_t i = 0; i < field.size() && field[i] != '\0'; ++i) {
        const auto b = static_cast<uint8_t>(field[i]);
        if (b < 0x80) {
            copy.push_back(field[i]);
            continue;
        }
        const uint8_t next = i + 1 < field.size() ? static_cast<uint8_t>(field[i + 1]) : 0;
        if (next >= 0x80) {
            copy.append(field.substr(i, 2));
            ++i;
        } else if (next != 0) {
            copy.push_back(field[i]);
        }
    }
    return EGetData::trim(std::string_view(copy));
}

void appendLevel(TextListRef& levels, float price) {
    if (!levels) levels = std::make_shared<std::vector<std::string>>();
    levels->push_back(priceText(price));
}

// The masked fields of bits 0 to 18, in their wire order, which the caller has found present. The
// lists read a few bits their own way: a ranking reads the counts unsigned and keeps the half-year
// flag; a watch list reads the counts signed, passes over the flag and works out the turnover as
// soon as the float capital is in.
enum class MaskedList { Ranking, WatchList };
void readMaskedFields(QuoteReader& r, uint32_t flags, MaskedList list, SinHqInfo& hq) {
    const bool watch = list == MaskedList::WatchList;
    auto has = [flags](int bit) { return (flags & (1u << bit)) != 0; };
    auto count = [&r, watch] { return watch ? static_cast<float>(r.i32()) : static_cast<float>(r.u32()); };
    if (has(0)) hq.closeP = r.f32();
    if (has(1)) hq.openP = r.f32();
    if (has(2)) hq.maxP = r.f32();
    if (has(3)) hq.minP = r.f32();
    if (has(4)) hq.nowP = r.f32();
    if (has(5)) hq.volume = count();
    if (has(6)) hq.liangbi = r.f32();
    if (has(7)) hq.amount = r.f32();
    if (has(8)) hq.inside = count();
    if (has(9)) hq.outside = count();
    if (has(10)) hq.J_zgb = r.f32();
    if (has(11)) {
        hq.ActiveCapital = r.f32();
        if (watch) applyTurnover(hq);
    }
    if (has(12)) hq.J_jly = r.f32();
    if (has(13)) hq.J_jzc = r.f32();
    if (has(14)) {
        if (watch)
            r.skip(1);
        else
            hq.J_HalfYearFlag = r.i8();
    }
    if (has(15)) hq.J_zsz = r.f32();
    if (has(16)) hq.J_syl = r.f32();
    if (has(17)) appendLevel(hq.buyP, r.f32());
    if (has(18)) appendLevel(hq.sellP, r.f32());
}

}  // namespace

void decodeRanking(std::span<const uint8_t> answer, ListPage& page) {
    QuoteReader r(answer, kListHeader);
    const int16_t count = r.i16();
    page.total = r.i16();
    readFullRecords(answer, 22, count, page.rows);
}

void decodeCodeList(std::span<const uint8_t> answer, std::vector<SinHqInfo>& out) {
    QuoteReader r(answer, kListHeader);
    readFullRecords(answer, 20, r.i16(), out);
}

void decodeMaskRanking(std::span<const uint8_t> answer, uint8_t keyboardTarget, ListPage& page) {
    QuoteReader r(answer, kListHeader);
    const int16_t count = r.i16();
    page.total = r.i16();
    const uint32_t flags = r.u32();
    if (count < 1) return;
    page.rows.reserve(r.records(count, kSmallestMaskedRecord));
    for (int16_t i = 0; i < count; ++i) {
        if (!r.has(2)) return;
        const auto market = r.at<int16_t>(r.pos());
        const bool byTarget = EGetData::getTargetFromMaketID(market, keyboardTarget) != 0;
        const bool mainland = isMainland(market);
        const size_t size = 8 + (byTarget ? 16 : 8) + maskedFieldBytes(flags, mainland ? 18 : 23);
        if (!r.has(size)) return;

        SinHqInfo& hq = page.rows.emplace_back();
        hq.setcode = r.i16();
        hq.gpcode = codeText(r);
        const std::string_view code(*hq.gpcode);
        if (byTarget) {
            hq.gpname = gbWhole(r.bytes(16));
            hq.dataPre = EGetData::getDataPreEx(code, market);
        } else {
            hq.gpname = pairedName(r.bytes(8));
            hq.dataPre = EGetData::getDataPre(code, market);
        }
        hq.zsflag = EGetData::testZS(hq.gpcode, market);
        readMaskedFields(r, flags, MaskedList::Ranking, hq);
        auto has = [flags](int bit) { return (flags & (1u << bit)) != 0; };
        if (!mainland) {
            if (has(19)) hq.hqdate = r.i32();
            if (has(20)) hq.hqtime = r.i32();
            if (has(21)) hq.preVolInstock = r.i32();
            if (has(22)) hq.volInstock = r.i32();
            if (has(23)) r.skip(4);
        }
        hq.zaf = changeRate(hq.nowP, hq.closeP);
    }
}

void decodeSubList(std::span<const uint8_t> answer, ListPage& page) {
    QuoteReader r(answer, kListHeader);
    const int16_t count = r.i16();
    page.total = r.i16();
    r.seek(26);
    if (count < 1) return;
    page.rows.reserve(r.records(count, kSmallestSubRecord));
    for (int16_t i = 0; i < count; ++i) {
        if (!r.has(2)) return;
        const auto market = r.at<int16_t>(r.pos());
        // The name field is the wide one for the two mainland markets here, unlike every other list.
        const size_t nameWidth = market > 1 ? 8 : 16;
        if (!r.has(8 + nameWidth + 48)) return;
        SinHqInfo& hq = page.rows.emplace_back();
        hq.setcode = r.i16();
        hq.gpcode = codeText(r);
        hq.gpname = gbWhole(r.bytes(nameWidth));
        hq.zsflag = EGetData::testZS(hq.gpcode, market);
        hq.dataPre = EGetData::quoteDecimals(*hq.gpcode, market);
        hq.closeP = r.f32();
        hq.openP = r.f32();
        hq.maxP = r.f32();
        hq.minP = r.f32();
        hq.nowP = r.f32();
        hq.volume = static_cast<float>(r.u32());
        hq.nowVol = r.i32();
        hq.amount = r.f32();
        hq.inside = static_cast<float>(r.u32());
        hq.outside = static_cast<float>(r.u32());
        r.skip(8);
        hq.zaf = changeRate(hq.nowP, hq.closeP);
    }
}

void decodeWatchList(std::span<const uint8_t> answer, std::vector<SinHqInfo>& out) {
    QuoteReader r(answer, kListHeader);
    const int16_t count = r.i16();
    const uint32_t flags = r.u32();
    if (count < 1) return;
    out.reserve(out.size() + r.records(count, kSmallestMaskedRecord));
    for (int16_t i = 0; i < count; ++i) {
        if (!r.has(2)) return;
        const auto market = r.at<int16_t>(r.pos());
        const size_t nameWidth = isMainland(market) ? 8 : 16;
        if (!r.has(8 + nameWidth + maskedFieldBytes(flags, 18))) return;

        SinHqInfo& hq = out.emplace_back();
        hq.setcode = r.i16();
        hq.gpcode = codeText(r);
        hq.gpname = EGetData::trim(r.bytes(nameWidth));
        hq.zsflag = EGetData::testZS(hq.gpcode, market);
        hq.dataPre = EGetData::quoteDecimals(*hq.gpcode, market);
        readMaskedFields(r, flags, MaskedList::WatchList, hq);
        // The short rule that would follow the last price is always overwritten by the full rule,
        // which gives the same amplitude, so only the full rule runs.
        applyFullChange(hq);
    }
}

}  // namespace quote

// ---- hub builders and parsers ---------------------------------------------------------------------

namespace {

// A code-list text: its bytes as they stand, a text of at most 5 characters zero-filled to 6.
void appendEntryText(quote::QuoteWriter& w, std::string_view text) {
    if (quote::cutUtf8(text, 5).size() == text.size())
        w.code(text);
    else
        w.raw(text);
}

std::string_view asText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void addRows(ns::Array& list, std::vector<SinHqInfo>&& rows) {
    for (auto& hq : rows) list.add(boxed(std::move(hq)));
}

}  // namespace

std::vector<uint8_t> EGetData::getMultiCurrStockDataReqEx(int16_t domain, int16_t coltType, int16_t startXH,
                                                          int16_t wantNum, int16_t sortType) {
    quote::QuoteWriter w;
    w.u16(4604).i16(domain).i16(coltType).i16(startXH).i16(wantNum).i16(sortType);
    return w.take();
}

std::vector<uint8_t> EGetData::getMultiMaskCurrStockDataReq(int16_t domain, int16_t coltType, int16_t startXH,
                                                            int16_t wantNum, int16_t sortType, uint32_t flags) {
    quote::QuoteWriter w;
    w.u16(4619).i16(domain).i16(coltType).i16(startXH).i16(wantNum).i16(sortType).u32(flags);
    return w.take();
}

std::vector<uint8_t> EGetData::getMultiHqSubDataReq(int16_t domain, std::string_view subCode, int16_t coltType,
                                                    int16_t startXH, int16_t wantNum, int16_t sortType) {
    quote::QuoteWriter w;
    w.u16(4621).i16(domain).text(quote::cutUtf8(subCode, 3), 4);
    w.i16(coltType).i16(startXH).i16(wantNum).i16(sortType);
    return w.take();
}

std::vector<uint8_t> EGetData::getCombHQReq(std::string_view entries, int16_t wantNum) {
    quote::QuoteWriter w;
    w.u16(4603).i16(wantNum);
    appendEntryText(w, entries);
    return w.take();
}

std::vector<uint8_t> EGetData::getCombHQReqEx(std::span<const uint8_t> entries, int16_t wantNum) {
    quote::QuoteWriter w;
    w.u16(4603).i16(wantNum).raw(asText(entries));
    return w.take();
}

std::vector<uint8_t> EGetData::getCombHQMaskReqEx(std::span<const uint8_t> entries, uint32_t flags, int16_t wantNum) {
    quote::QuoteWriter w;
    w.u16(4618).i16(wantNum).u32(flags).raw(asText(entries));
    return w.take();
}

std::vector<uint8_t> EGetData::getCombHQMaskReq(std::string_view entries, uint32_t flags, int16_t wantNum) {
    quote::QuoteWriter w;
    w.u16(4618).i16(wantNum).u32(flags);
    appendEntryText(w, entries);
    return w.take();
}

void EGetData::getMultiCurrStockDataAsn(ns::Array& list, int16_t& total, const HqResultData& data) {
    list.removeAll();
    quote::ListPage page;
    quote::decodeRanking(answerBytes(data), page);
    total = page.total;
    addRows(list, std::move(page.rows));
}

void EGetData::getMultiMaskCurrStockDataAsn(ns::Array& list, int16_t& total, const HqResultData& data) const {
    list.removeAll();
    quote::ListPage page;
    quote::decodeMaskRanking(answerBytes(data), btTatget.load(), page);
    total = page.total;
    addRows(list, std::move(page.rows));
}

void EGetData::getMultiHqSubDataAns(ns::Array& list, int16_t& total, const HqResultData& data) {
    list.removeAll();
    quote::ListPage page;
    quote::decodeSubList(answerBytes(data), page);
    total = page.total;
    addRows(list, std::move(page.rows));
}

void EGetData::getCombHQAns(ns::Array& list, const HqResultData& data) {
    std::vector<SinHqInfo> rows;
    quote::decodeCodeList(answerBytes(data), rows);
    addRows(list, std::move(rows));
}

void EGetData::getCombHQMaskAns(ns::Array& list, const HqResultData& data) {
    std::vector<SinHqInfo> rows;
    quote::decodeWatchList(answerBytes(data), rows);
    addRows(list, std::move(rows));
}
