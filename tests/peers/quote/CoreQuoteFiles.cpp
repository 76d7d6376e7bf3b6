/*
 * Answers quote-file requests and rate requests from data held in memory. The two file answers cut
 * a zero-ended name out of the request and look it up in one table built on first use: one gives
 * length and digest, the other a slice by offset. Rates come from a constant table and are laid
 * out as a whole quote answer.
 */
#include "tests/peers/quote/CoreQuoteFiles.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "crypto/MD5.h"
#include "tests/peers/quote/LeRecord.h"

namespace qor::peers::CoreQuoteFiles {

namespace {

struct Rate {
    int16_t setcode;
    const char* code;
    float rate;
};
// Yuan per US dollar, Hong Kong dollars per US dollar and yuan per Hong Kong dollar.
constexpr Rate kRates[] = {{10, "111000", 7.12f}, {10, "111010", 7.82f}, {101, "HKDCNY", 0.9105f}, {38, "5_RMBHK", 0.9105f}};

// A request too short to hold the field reads as 0 rather than past its end.
uint32_t U32(const std::string& b, size_t at) {
    uint32_t v = 0;
    if (b.size() >= at + 4) std::memcpy(&v, b.data() + at, 4);
    return v;
}

std::string NameAt(const std::string& b, size_t at) {
    if (b.size() <= at) return {};
    const std::string field = b.substr(at, 100);
    return field.substr(0, field.find('\0'));
}

const std::map<std::string, std::string>& Files() {
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> f;
        // A table of the sandbox's markets, long enough to come in three pieces.
        std::string table;
        // Rows are added until the text reaches 70000 bytes; at 30000 bytes a piece that gives
        // 30000, 30000 and a rest of a little over 10000.
        for (int row = 0; table.size() < 70000; ++row)
            table += "row " + std::to_string(row) + ": market " + std::to_string(row % 48) + " sandbox quote table\r\n";
        f["hqcfg/markettable.txt"] = table;
        f["hqcfg/notice.txt"] = "The sandbox quote core serves this notice in one piece.\r\n";
        return f;
    }();
    return files;
}

}  // namespace

const std::string* file(const std::string& name) {
    auto it = Files().find(name);
    return it == Files().end() ? nullptr : &it->second;
}

std::string digest(const std::string& data) {
    char hex[33];
    MD5HexDigest(data.data(), data.size(), hex);
    return hex;
}

std::string infoAnswer(const std::string& request) {
    const std::string* data = file(NameAt(request, 6));
    if (!data) return std::string(1, '\0');
    LeRecord r;
    r.zeros(4).u32(uint32_t(data->size())).u8(0).bytes(digest(*data)).u8(0);
    const auto bytes = r.take();
    return std::string(bytes.begin(), bytes.end());
}

std::string pieceAnswer(const std::string& request) {
    // The name starts at 14 here, not at 6 as in infoAnswer, because the offset and the size come
    // before it.
    const std::string* data = file(NameAt(request, 14));
    const size_t offset = U32(request, 6), size = U32(request, 10);
    // An unknown name or an offset past the end gives an empty piece of length 0. The offset check
    // must come first, since substr throws beyond the end.
    const std::string piece = data && offset <= data->size() ? data->substr(offset, std::min<size_t>(size, 30000)) : "";
    LeRecord r;
    r.zeros(4).u32(uint32_t(piece.size())).bytes(piece);
    const auto bytes = r.take();
    return std::string(bytes.begin(), bytes.end());
}

std::optional<std::string> rateAnswer(int16_t setcode, const std::string& code) {
    for (const Rate& rate : kRates) {
        if (rate.setcode != setcode || code != rate.code) continue;
        LeRecord r;
        r.u8(1).zeros(7).i16(setcode).text(code, 22).text(code, 44).zeros(20);  // the 96-byte head
        // Three integers and five floats make 32 bytes, so the zeros after them fill the quote
        // block to 120.
        r.u32(0).u32(0).u32(1).f32(rate.rate).f32(rate.rate).f32(rate.rate).f32(rate.rate).f32(rate.rate);
        r.zeros(120 - 32);
        const auto bytes = r.take();
        return std::string(bytes.begin(), bytes.end());
    }
    return std::nullopt;
}

}  // namespace qor::peers::CoreQuoteFiles
