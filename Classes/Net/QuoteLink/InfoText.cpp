// Information titles and texts: request bodies and answer decoders.

#include "Classes/Net/QuoteLink/InfoText.h"

#include <algorithm>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/QuoteBytes.h"
#include "Classes/Net/QuoteLink/QuoteRecord.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Encoding.h"

namespace quote {

namespace {
// Sum of the field widths that decodeInfoTitles reads per record: 12 + 121 + 4 + 1 + 1 + 31 + 1 +
// 201 = 372. Changing a read there means changing this too, or the record count goes wrong.
constexpr size_t kInfoTitleRecord = 372;
}

InfoTitles decodeInfoTitles(std::span<const uint8_t> answer) {
    QuoteReader r(answer, 18);
    InfoTitles out;
    out.total = r.u32();
    // These four bytes are passed over unread; the count follows at offset 26 and the first record
    // at 28.
    r.skip(4);
    out.count = r.i16();
    // A zero or negative count is still handed back as announced, with no titles.
    if (out.count < 1) return out;
    // Bounds both the reservation and the loop by the bytes there are: a count of 5 with 800 bytes
    // left gives 800 / 372 = 2 records, so no field below reads past the end.
    const size_t present = r.records(out.count, kInfoTitleRecord);
    out.titles.reserve(present);
    for (size_t i = 0; i < present; ++i) {
        MineInfo& m = out.titles.emplace_back();
        m.rec_ID = r.i32();
        m.time_ymd = r.i32();
        m.theTime = r.i32();
        // Title and source are fixed fields taken whole, as the information views expect.
        m.theTitle = gbWhole(r.bytes(121));
        m.type_id = r.i32();
        m.show_id = r.i8();
        m.proc_id = r.i8();
        m.infoSrc = gbWhole(r.bytes(31));
        m.info_format = r.i8();
        m.infoURL = EGetData::trim(r.bytes(201));
    }
    return out;
}

InfoArticle decodeInfoText(std::span<const uint8_t> answer) {
    QuoteReader r(answer, 22);
    InfoArticle out;
    out.length = r.u32();
    // A view into the answer, not a copy, so it must not outlive that buffer. It is shorter than
    // `length` when the answer is cut short.
    out.raw = r.bytes(out.length);
    // Only the decoded text stops at the first zero byte; `raw` keeps what follows it.
    const size_t nul = out.raw.find('\0');
    if (nul != std::string_view::npos) {
        out.text = ns::decode(out.raw.substr(0, nul), ns::Encoding::GB18030).value_or("");
        return out;
    }
    auto text = ns::decode(out.raw, ns::Encoding::GB18030);
    // A text cut in the middle of its last character decodes without that byte.
    if ((!text || text->empty()) && !out.raw.empty())
        text = ns::decode(out.raw.substr(0, out.raw.size() - 1), ns::Encoding::GB18030);
    out.text = text.value_or("");
    return out;
}

}  // namespace quote

std::vector<uint8_t> EGetData::getInfoTitleDataReq(uint8_t kind, int32_t startx, int16_t wantnum,
                                                   std::string_view gpcode, int16_t setcode, std::string_view hyStr,
                                                   std::string_view flStr) {
    quote::QuoteWriter w;
    // The fixed part takes 2 + 1 + 4 + 2 + 2 = 11 bytes, and the text fields 33 + 30, which makes
    // a 74-byte body.
    w.u16(4630).u8(kind).i32(startx).i16(wantnum).i16(setcode);
    w.text(gpcode, 11).text(hyStr, 11).text(flStr, 11).text("", 30);
    return w.take();
}

std::vector<uint8_t> EGetData::getInfoTextDataReq(int32_t first, int32_t startx, int32_t wantnum,
                                                  std::string_view fileName) {
    quote::QuoteWriter w;
    // 2 + 3 * 4 + 100 = 114 bytes, whatever the length of the name.
    w.u16(4631).i32(first).i32(startx).i32(wantnum).text(fileName, 100);
    return w.take();
}

void EGetData::getInfoTitleDataAns(const HqResultData& data, ns::Dictionary& result) {
    quote::InfoTitles titles = quote::decodeInfoTitles(answerBytes(data));
    result.setObject(std::to_string(data.resultStat), "RESULTSTAT");
    // The cast makes the text signed: a total of 0xFFFFFFFF is stored as "-1".
    result.setObject(std::to_string(static_cast<int32_t>(titles.total)), "TOTALNUM");
    result.setObject(std::to_string(titles.count), "TITLENUM");
    // Tests the announced count, not the decoded records, so a truncated answer can store an empty
    // list, while a count below 1 leaves INFOTITLE unset.
    if (titles.count >= 1) result.setObject(boxedList(std::move(titles.titles)), "INFOTITLE");
}

void EGetData::getInfoTextDataAns(const HqResultData& data, ns::Dictionary& result) {
    quote::InfoArticle article = quote::decodeInfoText(answerBytes(data));
    result.setObject(std::to_string(data.resultStat), "RESULTSTAT");
    result.setObject(std::to_string(static_cast<int32_t>(article.length)), "TOTALNUM");
    // The undecoded bytes go in beside the text, so INFODATA has content even where INFOTEXT came
    // out empty because decoding failed.
    result.setObject(ns::Data::withString(article.raw), "INFODATA");
    result.setObject(std::move(article.text), "INFOTEXT");
}
