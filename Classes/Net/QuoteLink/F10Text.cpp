// F10 chapter list and chapter text: bodies, decoders, and the half-character cleaning of GB18030
// texts that a server cut in the middle of a character.

#include "Classes/Net/QuoteLink/F10Text.h"

#include <algorithm>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/QuoteBytes.h"
#include "Classes/Net/TradeLink/TradeFrame.h"
#include "platform/foundation/Encoding.h"

namespace quote {

namespace {

constexpr size_t kF10TitleRecord = 100;
// A 16-bit length at byte 28 ends exactly where the text starts, 28 + 2 = 30, so these two offsets
// move together.
constexpr size_t kTextLengthAt = 28;
constexpr size_t kTextAt = 30;

}  // namespace

// The count sits at byte 18, straight before the first record. A count below 1 gives an empty
// list. Each record is read as 12 + 80 + 4 + 4 = 100 bytes, which must stay equal to
// kF10TitleRecord or every later record would be read out of step.
std::vector<F10Title_Unit> decodeF10Titles(std::span<const uint8_t> answer) {
    QuoteReader r(answer, 18);
    const int16_t count = r.i16();
    std::vector<F10Title_Unit> titles;
    if (count < 1) return titles;
    const size_t present = r.records(count, kF10TitleRecord);
    titles.reserve(present);
    for (size_t i = 0; i < present; ++i) {
        F10Title_Unit& t = titles.emplace_back();
        t.sTitle = EGetData::trim(r.bytes(12));
        t.sFilePath = EGetData::trim(r.bytes(80));
        t.nOffset = r.i32();
        t.nLength = r.i32();
    }
    return titles;
}

// Both replacements take three bytes, as the characters they replace do, so the output has the
// length of the input and the reserve is enough.
std::string flattenBoxDrawing(std::string_view in) {
    static constexpr std::string_view kToBar[] = {"┼", "┬", "├", "┤", "┐", "┌", "└", "┴", "┘"};
    static constexpr std::string_view kToSpaces[] = {"｜", "│"};
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto lead = static_cast<uint8_t>(in[i]);
        // Every character replaced is three bytes long and starts with E2 or EF.
        if ((lead == 0xE2 || lead == 0xEF) && i + 3 <= in.size()) {
            const std::string_view ch = in.substr(i, 3);
            if (std::find(std::begin(kToBar), std::end(kToBar), ch) != std::end(kToBar)) {
                out += "─";
                i += 3;
                continue;
            }
            if (std::find(std::begin(kToSpaces), std::end(kToSpaces), ch) != std::end(kToSpaces)) {
                out += "   ";
                i += 3;
                continue;
            }
        }
        // Any other character passes through byte by byte and stays whole: UTF-8 continuation
        // bytes lie between 80 and BF, so none can be mistaken for the leads tested above.
        out.push_back(in[i++]);
    }
    return out;
}

Text decodeF10Text(std::span<const uint8_t> answer) {
    QuoteReader r(answer);
    const int16_t length = r.at<int16_t>(kTextLengthAt);
    // Signed on purpose: a 20-byte answer gives -10 and ends at the n < 1 test, where an unsigned
    // difference would wrap to a huge size. With a stated length of 500 and 330 bytes received, n
    // becomes 300.
    const int64_t present = static_cast<int64_t>(answer.size()) - static_cast<int64_t>(kTextAt);
    const auto n = static_cast<int16_t>(std::min<int64_t>(length, present));
    if (n < 1) return {};
    const std::string_view bytes(reinterpret_cast<const char*>(answer.data()) + kTextAt, static_cast<size_t>(n));
    auto text = ns::decode(bytes, ns::Encoding::GB18030);
    if (!text) {
        // The clean-up works through a writable pointer, so it gets a copy of the read-only
        // answer. The extra zero terminates the C string decoded next and is not counted in n.
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        copy.push_back(0);
        EGetData::cleanHalfCharacter(copy.data(), n);
        text = ns::decodeCString(std::string_view(reinterpret_cast<const char*>(copy.data()), copy.size()),
                                 ns::Encoding::GB18030);
    }
    if (!text || text->empty()) return {};
    return flattenBoxDrawing(*text);
}

}  // namespace quote

bool EGetData::cleanHalfCharacter(uint8_t* bytes, int length) { return trade_frame::cleanHalfCharacter(bytes, length); }

std::vector<uint8_t> EGetData::getF10CFGReq(const std::string& code, int16_t setcode) {
    quote::QuoteWriter w;
    w.u16(4611).i16(setcode).code(code).i16(0).i16(0);
    return w.take();
}

// The path field is 80 bytes wide, like the one decodeF10Titles reads. The value of which goes out
// three times, once after the code and twice at the end.
std::vector<uint8_t> EGetData::getF10TxtReq(const std::string& code, int16_t setcode, int16_t which,
                                            const std::string& path, int32_t offset, int32_t length) {
    quote::QuoteWriter w;
    w.u16(4612).i16(setcode).code(code).i16(which).text(path, 80).i32(offset).i32(length).i16(which).i16(which);
    return w.take();
}

void EGetData::getF10CFGAsn(const HqResultData& data) { f10title_data = quote::decodeF10Titles(answerBytes(data)); }

// The returned string is always empty; the decoded text is found in f10Txt_data, written on the
// calling thread.
std::string EGetData::getF10TxtAsn(const HqResultData& data) {
    f10Txt_data = quote::decodeF10Text(answerBytes(data));
    return {};
}
