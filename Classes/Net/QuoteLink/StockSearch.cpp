// Stock search: the 13-byte request and the walk over the answer's variable-length entries.

#include "Classes/Net/QuoteLink/StockSearch.h"

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/QuoteBytes.h"
#include "Classes/Net/QuoteLink/QuoteRecord.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"

namespace quote {

namespace {

// Goes into the request as one byte. The decoder does not hold the answer to it: it walks as many
// entries as the answer announces.
constexpr uint8_t kMostMatches = 30;

// The text from `at` up to its zero byte within `block`; false when the block ends first.
bool zeroTerminated(std::string_view block, size_t& at, std::string_view& text) {
    // `at` moves only on success. An empty field still uses up its zero byte, and a start at the
    // very end of the block finds none and gives false.
    const size_t end = block.find('\0', at);
    if (end == std::string_view::npos) return false;
    text = block.substr(at, end - at);
    at = end + 1;
    return true;
}

}  // namespace

std::vector<StockInfo> decodeSearch(std::span<const uint8_t> answer, uint8_t& announced) {
    QuoteReader r(answer, 18);
    announced = r.u8();
    // Byte 19 is skipped; the block length stands at 20 and the block itself starts at 22.
    r.seek(20);
    const uint16_t length = r.u16();
    const std::string_view block = r.bytes(length);
    std::vector<StockInfo> out;
    out.reserve(announced);
    size_t at = 0;
    for (int i = 0; i < announced && at < block.size(); ++i) {
        const auto market = static_cast<uint8_t>(block[at++]);
        std::string_view code, name, spell;
        // A broken entry ends the walk, since the next one starts only where this one ends. `at`
        // never passes the block's end, so the subtraction cannot wrap.
        if (!zeroTerminated(block, at, code) || !zeroTerminated(block, at, name) ||
            !zeroTerminated(block, at, spell) || block.size() - at < 4)
            break;
        // `at` counts within the block, so 22 turns it into an offset in the whole answer.
        QuoteReader tail(std::span<const uint8_t>(answer.data() + 22 + at, 4));
        StockInfo& s = out.emplace_back();
        s.setcode = market;
        s.gpcode = utf8Text(code);
        s.gpname = EGetData::trim(name);
        s.gpspell = utf8Text(spell);
        s.nAddr = tail.i16();
        s.nHY = tail.i16();
        at += 4;
    }
    return out;
}

}  // namespace quote

namespace {

std::vector<uint8_t> searchBody(std::string_view typed, uint8_t marketFlags) {
    quote::QuoteWriter w;
    // The fields make up the fixed size: 6 + 5 + 1 + 1 = 13 bytes.
    w.text(quote::cutUtf8(typed, 6), 6).text("", 5).u8(quote::kMostMatches).u8(marketFlags);
    return w.take();
}

}  // namespace

std::vector<uint8_t> EGetData::getPYXGReq(std::string_view typed) const {
    // Only the first broker entry counts. With all three switches on the flags are 0x02 + 0x04 +
    // 0x08 + 0x10 = 0x1E; without settings they stay 0x02.
    uint8_t flags = 0x02;
    if (clientinfos && clientinfos->qsconfigs && !clientinfos->qsconfigs->jyconfigs.empty()) {
        const auto& broker = clientinfos->qsconfigs->jyconfigs.front();
        if (broker->showAB) flags |= 0x04;
        if (broker->showGG) flags |= 0x08;
        if (broker->showQH) flags |= 0x10;
    }
    return searchBody(typed, flags);
}

std::vector<uint8_t> EGetData::getPYXGWithMarketReq(std::string_view typed, int32_t marketId) {
    // At most one market bit is added: 1 gives 0x07, 2 gives 0x0B, 3 gives 0x13, and other ids
    // leave 0x03.
    uint8_t flags = 0x03;
    if (marketId == 1) flags |= 0x04;
    if (marketId == 2) flags |= 0x08;
    if (marketId == 3) flags |= 0x10;
    return searchBody(typed, flags);
}

bool EGetData::getPYXGAns(const HqResultData& data, ns::Dictionary& result) {
    uint8_t announced = 0;
    std::vector<StockInfo> found = quote::decodeSearch(answerBytes(data), announced);
    if (announced == 0) {
        result.setObject(std::string("0"), "NUM");
        return false;
    }
    result.setObject(std::to_string(data.resultStat), "RESULTSTAT");
    // The count of entries delivered, not announced: 5 announced with 3 whole ones gives "3". It
    // must be read before the next line moves the list away.
    result.setObject(std::to_string(found.size()), "NUM");
    result.setObject(boxedList(std::move(found)), "STOCK");
    return true;
}
