/*
 * Turns request bodies of the list, company text, search and information kind into answer
 * payloads. Each answer function reads its parameters at fixed byte offsets, picks securities
 * through domain, fromEntries or find, cuts the list with page where the request asks for one, and
 * writes the fields in wire order into a LeRecord. The figures of a row come from snapshot, which
 * derives them anew from the security's minutes. Nothing is remembered between calls: the lists
 * hold pointers into constant tables, and a follow-up request finds its text again from the path
 * and offsets an earlier answer gave.
 */
#include "tests/peers/quote/QuoteListFixtures.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>

#include "platform/foundation/Encoding.h"
#include "tests/peers/quote/CompanyFigures.h"
#include "tests/peers/quote/LeRecord.h"

namespace qor::peers::QuoteFixtures {

namespace {

// A fixed text field of the request, cut at its first zero byte.
std::string textAt(std::span<const uint8_t> b, size_t at, size_t width) {
    // A body too short for the field gives an empty string, and one that ends inside it gives the
    // bytes that are there. Without a zero byte, find returns npos and the whole width is kept.
    if (at >= b.size()) return {};
    std::string s(reinterpret_cast<const char*>(b.data()) + at, std::min(width, b.size() - at));
    return s.substr(0, s.find('\0'));
}

// The day's change as a fraction of the previous close, so 10.00 to 10.50 gives 0.05. The close
// must not be zero: a NaN here would break the ordering that page sorts by.
float changeOf(const SandboxSecurity& s) {
    const Snapshot q = snapshot(s);
    return (q.now - s.close) / s.close;
}

// The list form of the full record: inside and outside volumes as whole numbers for every market.
void listRecord(LeRecord& r, const SandboxSecurity& s) {
    const Snapshot q = snapshot(s);
    // The name's width depends on the market, so a reader must look at the setcode before it can
    // find the prices behind the name.
    r.i16(s.setcode).text(s.code, 6).text(gbText(s.name), marketClass(s.setcode) == 100 ? 8 : 16);
    r.f32(q.close).f32(q.open).f32(q.high).f32(q.low).f32(q.now);
    r.i32(q.volume).f32(1.02f).f32(q.amount).i32(q.inside).i32(q.outside);
    // The latest price is the best ask, so its distance from the best bid is one price step. The
    // five levels are spaced by it: a bid of 9.99 under a price of 10.00 gives bids 9.99, 9.98,
    // 9.97 and so on, and asks 10.00, 10.01, 10.02.
    const float step = q.now - q.bid;
    for (int i = 0; i < 5; ++i) r.f32(q.bid - step * static_cast<float>(i));
    for (int i = 0; i < 5; ++i) r.i32(100 * (i + 3));
    for (int i = 0; i < 5; ++i) r.f32(q.ask + step * static_cast<float>(i));
    for (int i = 0; i < 5; ++i) r.i32(100 * (i + 2));
    r.u8(0);
    // The tail differs by market: capital fields for markets 0 and 1, open interest and market
    // value or settlement price for the rest.
    if (s.setcode < 2)
        capitalFields(r, s);
    else
        r.i32(120000).i32(kOpenInterest).i16(31).zeros(2).f32(marketValueOrSettlement(s)).zeros(4);
}

// The masked fields of a security in flag-bit order, bits 0 to `lastBit`.
void maskedFields(LeRecord& r, const SandboxSecurity& s, uint32_t flags, int lastBit) {
    const Snapshot q = snapshot(s);
    const CompanyFigures company = companyFigures(s);
    // Bits above lastBit write nothing, even when the request sets them. The callers echo the
    // flags unchanged in the header, so a reader has to apply the same limit to know a row's
    // length.
    for (int bit = 0; bit <= lastBit; ++bit) {
        // Fields are packed without gaps for the bits left out: flags 0x11 write the close and
        // then the latest price, eight bytes in all.
        if (!(flags & (1u << bit))) continue;
        switch (bit) {
        case 0: r.f32(q.close); break;
        case 1: r.f32(q.open); break;
        case 2: r.f32(q.high); break;
        case 3: r.f32(q.low); break;
        case 4: r.f32(q.now); break;
        case 5: r.i32(q.volume); break;
        case 6: r.f32(1.02f); break;
        case 7: r.f32(q.amount); break;
        case 8: r.i32(q.inside); break;
        case 9: r.i32(q.outside); break;
        case 10: r.f32(company.totalShares); break;
        case 11: r.f32(company.floatShares); break;
        case 12: r.f32(company.netProfit); break;
        case 13: r.f32(company.netAssets); break;
        // The one field that takes a single byte; the others take four, which matters when a row's
        // length is worked out from the flags.
        case 14: r.i8(4); break;
        case 15: r.f32(company.marketValue); break;
        case 16: r.f32(company.priceEarnings); break;
        case 17: r.f32(q.bid); break;
        case 18: r.f32(q.ask); break;
        case 19: r.i32(sandboxDay()); break;
        case 20: r.i32(150000); break;
        case 21: r.i32(120000); break;
        case 22: r.i32(kOpenInterest); break;
        // A bit without a figure still takes its four bytes, so the fields after it stay in place.
        default: r.zeros(4); break;
        }
    }
}

// The page of a sorted list: sort type 1 by change descending, 2 ascending, otherwise list order.
std::vector<const SandboxSecurity*> page(std::vector<const SandboxSecurity*> all, int16_t sortType, int16_t start,
                                         int16_t want) {
    // The list is taken by value because sorting reorders it. The sort is stable, so securities
    // with an equal change keep their list order and successive pages neither repeat nor lose a
    // row.
    if (sortType == 1 || sortType == 2)
        std::stable_sort(all.begin(), all.end(), [sortType](const SandboxSecurity* a, const SandboxSecurity* b) {
            return sortType == 1 ? changeOf(*a) > changeOf(*b) : changeOf(*a) < changeOf(*b);
        });
    // Negative values count as 0 and both ends are held to the list: of 50 rows, start 45 and want
    // 10 give the last 5, and start 60 gives an empty page.
    const size_t first = std::min(all.size(), static_cast<size_t>(std::max<int16_t>(start, 0)));
    const size_t count = std::min(all.size() - first, static_cast<size_t>(std::max<int16_t>(want, 0)));
    return {all.begin() + static_cast<ptrdiff_t>(first), all.begin() + static_cast<ptrdiff_t>(first + count)};
}

// The securities named by 7-byte entries, in order; unknown ones are left out.
std::vector<const SandboxSecurity*> fromEntries(std::span<const uint8_t> body, size_t at, int16_t count) {
    std::vector<const SandboxSecurity*> out;
    // The loop stops at the announced count or at the last complete entry, whichever comes first,
    // so a count larger than the body reads nothing past its end. A negative count gives an empty
    // list.
    for (int16_t i = 0; i < count && at + 7 <= body.size(); ++i, at += 7) {
        const uint8_t m = body[at];
        // The market byte may be an ASCII digit or the number itself: '1' becomes market 1, while
        // a byte of 31 stays 31.
        const int16_t setcode = m >= '0' && m <= '2' ? m - '0' : m;
        if (const auto* s = find(setcode, textAt(body, at + 1, 6))) out.push_back(s);
    }
    return out;
}

// Whether a masked ranking row carries the wide name: the request must have a positive target and
// the security must be in one of these markets.
bool byTarget(int16_t market, int32_t target) {
    static constexpr int16_t kMarkets[] = {27, 28, 29, 30, 31, 32, 47, 48, 49, 60, 71};
    return target > 0 && std::find(std::begin(kMarkets), std::end(kMarkets), market) != std::end(kMarkets);
}

struct Chapter {
    const char* title;
    std::string text;
};

// The order matters: f10Document joins the texts in this order and answerF10Titles adds up their
// lengths in the same order to get each chapter's offset.
std::vector<Chapter> chapters(const SandboxSecurity& s) {
    return {
        {"最新提示", s.name + "（" + s.code + "）最新提示\r\n今日无重大事项。\r\n"},
        {"公司概况", "公司名称：" + s.name + "\r\n上市市场：" + std::to_string(s.setcode) + "\r\n"},
        {"财务分析",
         "┌──────┬──────┐\r\n│项目  ｜2025年│\r\n├──────┼──────┤\r\n│每股收益│0.85  │\r\n"
         "└──────┴──────┘\r\n"},
    };
}

// Reads market and code back out of the path that answerF10Titles writes; null for another form or
// an unknown security.
const SandboxSecurity* securityOfPath(const std::string& path) {
    // "f10/<market>_<code>.txt"
    if (path.rfind("f10/", 0) != 0) return nullptr;
    // In "f10/1_600000.txt" the bar is at 5 and the dot at 12, so the code is the 6 characters
    // from position 6. atoi starts at position 4 and stops at the bar, giving market 1.
    const size_t bar = path.find('_'), dot = path.rfind(".txt");
    if (bar == std::string::npos || dot == std::string::npos || dot < bar) return nullptr;
    return find(static_cast<int16_t>(std::atoi(path.c_str() + 4)), path.substr(bar + 1, dot - bar - 1));
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes of non-ASCII text can be where char is signed.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Totals reported for the general news list and for one stock's notices. The items are made up
// from their number, so changing a total is enough to lengthen or shorten a list.
constexpr uint32_t kNewsTotal = 87;
constexpr uint32_t kStockNewsTotal = 5;

}  // namespace

Snapshot snapshot(const SandboxSecurity& s) {
    const auto day = minutes(s);
    Snapshot q{};
    q.close = s.close;
    // Starting from the previous close keeps the range valid for a day without minutes, and means
    // that high and low always enclose that close.
    q.high = q.low = s.close;
    int64_t volume = 0;
    for (const auto& m : day) {
        q.high = std::max(q.high, m.now);
        q.low = std::min(q.low, m.now);
        volume += m.volume;
    }
    q.now = day.empty() ? s.close : day.back().now;
    q.open = day.empty() ? s.close : day.front().now;
    // The sum is in shares and 64 bits wide; only the quoted volume is converted to the market's
    // unit. Amount, inside and outside below are taken from the shares: 1,000,000 shares give an
    // inside of 4000 and an outside of 5000.
    q.volume = quoteVolume(s, volume);
    q.amount = static_cast<float>(volume) * q.now;
    q.inside = static_cast<int32_t>(volume / 250);
    q.outside = static_cast<int32_t>(volume / 200);
    // The book is built at the last price, so this must come after the latest price is set.
    const Book levels = book(s, q.now);
    q.bid = levels.bids[0];
    q.ask = levels.asks[0];
    return q;
}

std::string spelling(const SandboxSecurity& s) {
    static const std::map<std::string, std::string> kSpell = {
        {"999999", "SZZS"}, {"399001", "SZCZ"}, {"399006", "CYBZ"}, {"600000", "PFYH"},  {"600036", "ZSYH"},
        {"600519", "GZMT"}, {"601318", "ZGPA"}, {"600887", "YLGF"}, {"601988", "ZGYH"},  {"510050", "50ETF"},
        {"000001", "PAYH"}, {"000002", "WKA"},  {"000858", "WLY"},  {"002415", "HKWS"},  {"300750", "NDSD"},
        {"159915", "CYETF"}, {"000651", "GLDQ"}, {"688981", "ZXGJ"}, {"HSI", "HSZS"},   {"00700", "TXKG"},
        {"00005", "HFKG"},  {"09988", "ALBB"},  {"01810", "XMJT"},  {"03690", "MT"},     {"IF300", "HS300ZS"},
        {"IF2606", "HSZL"}, {"TF2606", "WZZL"}, {"AU2606", "HJZL"}, {"M2609", "DPZL"},   {"CU2607", "HTZL"},
        {"SR2609", "BTZL"},
    };
    // A security without an entry is spelled by its code. Entries must be in capitals, because
    // answerSearch compares them with capitalised input and does not convert them.
    auto it = kSpell.find(s.code);
    return it == kSpell.end() ? s.code : it->second;
}

// The sector indexes of the sector page and the sector type each belongs to: the industries
// (10001, listed for every classification 10001-10003), concepts (10004), styles (10005) and
// regions (10006); 10000 lists them all.
namespace {
struct SandboxSector {
    SandboxSecurity index;
    int16_t type;
};
// Built once and never changed, which keeps the pointers that domain hands out to these indexes
// valid.
const std::vector<SandboxSector>& sectors() {
    // Market 0: the screens take "88" codes of market 0 for indexes.
    static const std::vector<SandboxSector> list = {
        {{0, "880301", "煤炭开采", 1520.30f, true}, 10001}, {{0, "880302", "电力", 2210.75f, true}, 10001},
        {{0, "880303", "石油", 1890.10f, true}, 10001},     {{0, "880304", "钢铁", 1102.55f, true}, 10001},
        {{0, "880305", "有色", 3015.60f, true}, 10001},     {{0, "880306", "银行", 1350.20f, true}, 10001},
        {{0, "880501", "人工智能", 2890.40f, true}, 10004}, {{0, "880502", "新能源车", 3120.85f, true}, 10004},
        {{0, "880503", "半导体", 2455.30f, true}, 10004},   {{0, "880801", "大盘价值", 1012.60f, true}, 10005},
        {{0, "880901", "上海板块", 1785.35f, true}, 10006},
    };
    return list;
}
}  // namespace

namespace {

// The mainland ranking domains by market and code prefix: 上证A股 0, 上证B股 1, 深证A股 2, 深证B股 3,
// the bonds 4 and 5, 沪深A股 6, 沪深B股 7, 科创板 8, 沪深基金 9, 所有股票 10, 中小板 12, 沪深权证 13 and
// 创业板 14. A domain lists the stocks (never an index) matching one of its rows.
struct DomainRow {
    int16_t domain, setcode;
    std::string_view prefix;
};
// A domain may have several rows, and matching one is enough. 688981 in market 1 matches "68" for
// domains 0, 6 and 10 and "688" for domain 8; 002415 in market 0 falls into 2, 6, 10 and 12.
constexpr DomainRow kMainlandDomains[] = {
    {0, 1, "60"},   {0, 1, "68"},   {1, 1, "900"},  {2, 0, "00"},   {2, 0, "30"},   {3, 0, "200"},
    {4, 1, "01"},   {4, 1, "11"},   {5, 0, "10"},   {5, 0, "11"},   {5, 0, "12"},   {6, 1, "60"},
    {6, 1, "68"},   {6, 0, "00"},   {6, 0, "30"},   {7, 1, "900"},  {7, 0, "200"},  {8, 1, "688"},
    {9, 1, "5"},    {9, 0, "15"},   {9, 0, "16"},   {10, 1, "60"},  {10, 1, "68"},  {10, 1, "900"},
    {10, 0, "00"},  {10, 0, "30"},  {10, 0, "200"}, {12, 0, "002"}, {12, 0, "003"}, {13, 1, "58"},
    {13, 0, "03"},  {14, 0, "300"}, {14, 0, "301"},
};

// Whether the security belongs to mainland domain `d`; nothing when `d` is not in the table.
std::optional<bool> inMainlandDomain(int16_t d, const SandboxSecurity& s) {
    // Domain 11 is the mainland's indexes. It is decided here because the table's rows never
    // accept an index.
    if (d == 11) return marketClass(s.setcode) == 100 && s.index;
    bool known = false;
    for (const DomainRow& row : kMainlandDomains) {
        if (row.domain != d) continue;
        known = true;
        if (!s.index && s.setcode == row.setcode && s.code.starts_with(row.prefix)) return true;
    }
    // A domain in the table without a matching row is a definite no; a domain missing from the
    // table gives nothing, so that the caller can use its own default.
    if (known) return false;
    return std::nullopt;
}

}  // namespace

std::vector<const SandboxSecurity*> domain(int16_t d) {
    std::vector<const SandboxSecurity*> out;
    if (d >= 10000 && d <= 10006) {
        // The three industry classifications share one list, so 10002 and 10003 are looked up as
        // 10001.
        const int16_t type = d >= 10001 && d <= 10003 ? 10001 : d;
        for (const auto& s : sectors())
            if (d == 10000 || s.type == type) out.push_back(&s.index);
        return out;
    }
    for (const auto& s : securities()) {
        // A sector's members (20000 + the sector's digits): the mainland stocks.
        if (d >= 20000) {
            // The sector's digits are not looked at: every sector has the same members.
            if (marketClass(s.setcode) == 100 && !s.index) out.push_back(&s);
            continue;
        }
        // Hong Kong by board: its indexes (27), main board (31, and 沪港通 71 its connected
        // stocks), growth board (48), warrants (32) and funds (49); the futures by exchange (28,
        // 29, 30, 47) and their main contracts (60); the mainland by its table; any other domain
        // ranks the whole mainland.
        const int cls = marketClass(s.setcode);
        // The default for a domain that neither the switch nor the mainland table knows.
        bool in = cls == 100;
        switch (d) {
        case 27: in = cls == 101 && s.index; break;
        case 31:
        case 32:
        case 48:
        // Indexes are kept out of the boards; they are listed under 27.
        case 49: in = s.setcode == d && !s.index; break;
        case 71: in = s.setcode == 31 && !s.index; break;
        case 28:
        case 29:
        case 30:
        case 47: in = s.setcode == d; break;
        case 60: in = cls == 102 && !s.index; break;
        default:
            // The condition asks whether the table knows the domain, not whether the security
            // belongs to it; that answer is the value inside. A known domain's "no" must therefore
            // still overwrite the default.
            if (auto mainland = inMainlandDomain(d, s)) in = *mainland;
            break;
        }
        if (in) out.push_back(&s);
    }
    return out;
}

// One request entry as fromEntries reads it: the market byte, then the code in six. Markets 0 to 2
// are written as digits, so market 1 becomes '1'.
std::vector<uint8_t> entry(int16_t setcode, std::string_view code) {
    LeRecord r;
    r.u8(setcode >= 0 && setcode <= 2 ? static_cast<uint8_t>('0' + setcode) : static_cast<uint8_t>(setcode));
    r.text(code, 6);
    return r.take();
}

std::vector<uint8_t> answerRanking(std::span<const uint8_t> body) {
    const auto all = domain(readAt<int16_t>(body, 2));
    // The request holds the start at 6, the number wanted at 8 and the sort type at 10, which is
    // not the order of page's arguments.
    const auto rows = page(all, readAt<int16_t>(body, 10), readAt<int16_t>(body, 6), readAt<int16_t>(body, 8));
    LeRecord r;
    // The header gives the rows in this page first and then the size of the whole domain, which a
    // client needs for paging.
    r.i16(static_cast<int16_t>(rows.size())).i16(static_cast<int16_t>(all.size()));
    for (const auto* s : rows) listRecord(r, *s);
    return r.take();
}

std::vector<uint8_t> answerMaskRanking(std::span<const uint8_t> body, int32_t target) {
    const auto all = domain(readAt<int16_t>(body, 2));
    const auto rows = page(all, readAt<int16_t>(body, 10), readAt<int16_t>(body, 6), readAt<int16_t>(body, 8));
    const auto flags = readAt<uint32_t>(body, 12);
    LeRecord r;
    r.i16(static_cast<int16_t>(rows.size())).i16(static_cast<int16_t>(all.size())).u32(flags);
    for (const auto* s : rows) {
        // Two separate rules shape a row: the name's width follows the market and the target, the
        // highest field bit follows the market class.
        const bool wide = byTarget(s->setcode, target);
        r.i16(s->setcode).text(s->code, 6).text(gbText(s->name), wide ? 16 : 8);
        maskedFields(r, *s, flags, marketClass(s->setcode) == 100 ? 18 : 23);
    }
    return r.take();
}

std::vector<uint8_t> answerSubList(std::span<const uint8_t> body) {
    // The four-byte code prefix moves the paging fields four bytes further on than in
    // answerRanking. An empty prefix keeps the whole domain.
    const std::string sub = textAt(body, 4, 4);
    std::vector<const SandboxSecurity*> all;
    for (const auto* s : domain(readAt<int16_t>(body, 2)))
        if (s->code.rfind(sub, 0) == 0) all.push_back(s);
    const auto rows = page(all, readAt<int16_t>(body, 14), readAt<int16_t>(body, 10), readAt<int16_t>(body, 12));
    LeRecord r;
    r.i16(static_cast<int16_t>(rows.size())).i16(static_cast<int16_t>(all.size())).zeros(4);
    for (const auto* s : rows) {
        const Snapshot q = snapshot(*s);
        // The widths are the other way round from listRecord: 16 for markets 0 and 1, 8 for the
        // rest.
        r.i16(s->setcode).text(s->code, 6).text(gbText(s->name), s->setcode > 1 ? 8 : 16);
        r.f32(q.close).f32(q.open).f32(q.high).f32(q.low).f32(q.now);
        r.i32(q.volume).i32(q.volume / 240).f32(q.amount).i32(q.inside).i32(q.outside).zeros(8);
    }
    return r.take();
}

std::vector<uint8_t> answerCodeList(std::span<const uint8_t> body) {
    // Unknown securities are dropped before the count is written, so the answer can hold fewer
    // rows than were asked for, and rows must be matched by market and code, not by position.
    const auto rows = fromEntries(body, 4, readAt<int16_t>(body, 2));
    LeRecord r;
    r.i16(static_cast<int16_t>(rows.size()));
    for (const auto* s : rows) listRecord(r, *s);
    return r.take();
}

std::vector<uint8_t> answerWatchList(std::span<const uint8_t> body) {
    const auto flags = readAt<uint32_t>(body, 4);
    const auto rows = fromEntries(body, 8, readAt<int16_t>(body, 2));
    LeRecord r;
    r.i16(static_cast<int16_t>(rows.size())).u32(flags);
    for (const auto* s : rows) {
        r.i16(s->setcode).text(s->code, 6).text(gbText(s->name), marketClass(s->setcode) == 100 ? 8 : 16);
        // The limit is bit 18 for every market here, so the futures fields from bit 19 on are not
        // sent even when the flags ask for them.
        maskedFields(r, *s, flags, 18);
    }
    return r.take();
}

std::string f10Document(const SandboxSecurity& s) {
    std::string doc;
    for (const auto& c : chapters(s)) doc += c.text;
    return doc;
}

std::vector<uint8_t> answerF10Titles(std::span<const uint8_t> body) {
    const SandboxSecurity* s = find(readAt<int16_t>(body, 2), textAt(body, 4, 6));
    LeRecord r;
    if (!s) {
        r.i16(0);
        return r.take();
    }
    const auto list = chapters(*s);
    const std::string path = "f10/" + std::to_string(s->setcode) + "_" + s->code + ".txt";
    r.i16(static_cast<int16_t>(list.size()));
    int32_t offset = 0;
    for (const auto& c : list) {
        // Lengths are measured on the GB18030 text because answerF10Text cuts that form. Lengths
        // of 40, 50 and 60 give offsets 0, 40 and 90. GB18030 keeps no state between characters,
        // so the chapters' lengths add up to the joined document's.
        const auto length = static_cast<int32_t>(gbText(c.text).size());
        r.text(gbText(c.title), 12).text(gbText(path), 80).i32(offset).i32(length);
        offset += length;
    }
    return r.take();
}

std::vector<uint8_t> answerF10Text(std::span<const uint8_t> body) {
    const SandboxSecurity* s = securityOfPath(textAt(body, 12, 80));
    const std::string doc = s ? gbText(f10Document(*s)) : std::string();
    const auto offset = static_cast<size_t>(std::max(readAt<int32_t>(body, 92), 0));
    // The cap keeps the piece's size within the 16-bit length field of the answer; a longer text
    // has to be fetched in several requests.
    const auto length = static_cast<size_t>(std::clamp(readAt<int32_t>(body, 96), 0, 32767));
    // The check is needed because substr throws when the offset lies beyond the end. An offset at
    // or past the end, or an unknown path, gives an empty piece.
    const std::string piece = offset < doc.size() ? doc.substr(offset, length) : std::string();
    LeRecord r;
    r.zeros(10).i16(static_cast<int16_t>(piece.size())).bytes(piece);
    return r.take();
}

std::vector<uint8_t> answerSearch(std::span<const uint8_t> body) {
    const std::string typed = upper(textAt(body, 0, 6));
    // The most rows wanted and the mask of markets. A body too short to hold them counts as 0,
    // which finds nothing.
    const uint8_t most = body.size() > 11 ? body[11] : 0;
    const uint8_t markets = body.size() > 12 ? body[12] : 0;
    // Rows vary in length, so they are collected apart: their count and total size have to be
    // written in front of them.
    LeRecord block;
    uint8_t n = 0;
    for (const auto& s : securities()) {
        // An empty text would be a prefix of every code, so it ends the search with no rows.
        if (n >= most || typed.empty()) break;
        const int cls = marketClass(s.setcode);
        const uint8_t bit = cls == 100 ? 0x04 : cls == 101 ? 0x08 : 0x10;
        if (!(markets & bit)) continue;
        const std::string spell = spelling(s);
        // Either the code or the spelling may start with the typed text: "pa" becomes "PA" and
        // finds a security spelled PAYH.
        if (upper(s.code).rfind(typed, 0) != 0 && spell.rfind(typed, 0) != 0) continue;
        block.u8(static_cast<uint8_t>(s.setcode)).bytes(s.code).u8(0).bytes(gbText(s.name)).u8(0).bytes(spell).u8(0);
        block.i16(s.setcode < 2 ? 11 : 31).i16(23);
        ++n;
    }
    LeRecord r;
    r.u8(n).u8(0).u16(static_cast<uint16_t>(block.size())).bytes(block.data());
    return r.take();
}

namespace {

// The headings of the sandbox's information tree: the title-list category each sends, its name.
struct Heading {
    const char* category;
    const char* name;
};
// infoTree puts the first three under its first level and the last three under its second by
// index, so adding or moving an entry means adjusting its loops too.
constexpr Heading kHeadings[] = {{"cjyw", "财经要闻"}, {"gsxw", "公司新闻"}, {"hgjj", "宏观经济"},
                                 {"hyyj", "行业研究"}, {"scpl", "市场评论"}, {"jjdt", "基金动态"}};
constexpr uint32_t kHeadingTotal = 12;

const Heading* headingOf(std::string_view category) {
    for (const Heading& h : kHeadings)
        if (category == h.category) return &h;
    return nullptr;
}

}  // namespace

std::string infoTree() {
    // The header names GB18030 although the string is built in UTF-8; answerInfoText converts it
    // before sending.
    std::string doc = "<?xml version=\"1.0\" encoding=\"GB18030\"?>\n<root><Nodes dir=\"infoshop/files/\"><hqzx>";
    doc += "<flevel title=\"资讯\">";
    for (int i = 0; i < 3; ++i)
        doc += std::string("<slevel title=\"") + kHeadings[i].name + "\" url=\"" + kHeadings[i].category + "\"/>";
    doc += "</flevel><flevel title=\"研究\">";
    for (int i = 3; i < 6; ++i)
        doc += std::string("<slevel title=\"") + kHeadings[i].name + "\" url=\"" + kHeadings[i].category + "\"/>";
    doc += "</flevel></hqzx></Nodes></root>\n";
    return doc;
}

std::string infoArticle(const std::string& fileName) {
    if (fileName == "infoshop/zxinfo.xml") return infoTree();
    // A location is the information folder and month, then the item's file name.
    const size_t slash = fileName.rfind('/');
    const std::string item = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash);
    const auto in = [&](std::string_view name) {
        // Matches the folder itself or its last part: "x/news" has size 6, so the comparison
        // starts at 1 and finds "/news", while "oldnews" does not match. The size check comes
        // first to keep the unsigned subtraction from wrapping.
        return folder == name || (folder.size() > name.size() && folder.compare(folder.size() - name.size() - 1, std::string::npos, "/" + std::string(name)) == 0);
    };
    if (in("news")) return "要闻" + item + "：市场今日平稳运行。";
    if (in("notice")) return "公告" + item + "：本公司董事会保证公告内容真实。";
    for (const Heading& h : kHeadings)
        if (in(h.category))
            return std::string(h.name) + item + "：今日沪深两市成交活跃，板块轮动加快，请投资者关注风险。";
    return {};
}

std::vector<uint8_t> answerInfoTitles(std::span<const uint8_t> body) {
    const auto start = std::max(readAt<int32_t>(body, 3), 0);
    const auto want = std::max<int32_t>(readAt<int16_t>(body, 7), 0);
    const SandboxSecurity* s = find(readAt<int16_t>(body, 9), textAt(body, 11, 11));
    // A known security takes precedence over the category, and with neither the request gets the
    // general news.
    const Heading* heading = s ? nullptr : headingOf(textAt(body, 33, 11));
    const uint32_t total = s ? kStockNewsTotal : heading ? kHeadingTotal : kNewsTotal;
    // The subtraction is done in 64 bits because an unsigned one would wrap for a start beyond the
    // total. With 87 items, start 80 and want 20 give 7, and start 100 gives 0. The wanted number
    // is at least 0, as clamp requires.
    const auto count = static_cast<int16_t>(std::clamp<int64_t>(int64_t{total} - start, 0, want));
    LeRecord r;
    r.u32(total).zeros(4).i16(count);
    for (int32_t i = start; i < start + count; ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string title = s ? s->name + "公告" + n : heading ? std::string(heading->name) + n : "市场要闻" + n;
        // The folder in front decides which text infoArticle returns, so these prefixes and its
        // folder names must stay the same.
        const std::string url = s ? "notice/" + s->code + "_" + n : heading ? std::string(heading->category) + "/" + n : "news/" + n;
        r.i32(1000 + i).i32(20260105 - i % 5).i32(93000 + i).text(gbText(title), 121).i32(s ? 3 : 2).i8(1).i8(0);
        r.text(gbText("证券时报"), 31).i8(0).text(url, 201);
    }
    return r.take();
}

std::vector<uint8_t> answerInfoText(std::span<const uint8_t> body) {
    const std::string text = gbText(infoArticle(textAt(body, 14, 100)));
    const auto want = static_cast<size_t>(std::max(readAt<int32_t>(body, 10), 0));
    LeRecord r;
    // Adding the character appends a real zero byte, which counts in the size sent. It goes on
    // before the cut, so a request for fewer bytes than the text gets no terminator. A missing
    // article stays at size 0.
    std::string bytes = text.empty() ? text : text + '\0';
    bytes = bytes.substr(0, want);
    r.zeros(4).u32(static_cast<uint32_t>(bytes.size())).bytes(bytes);
    return r.take();
}

}  // namespace qor::peers::QuoteFixtures
