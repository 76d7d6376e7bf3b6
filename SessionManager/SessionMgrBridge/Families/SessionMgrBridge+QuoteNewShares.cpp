// The new-share subscription list (4659), the new-share counts packed into one quote column of a
// fixed security (a one-security 4651), and the symbol search (the raw command 10003).
#include <algorithm>
#include <iterator>

#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/Families/QuotePairCodec.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"

namespace quote_pairs {

namespace {

// This bit goes into the first column mask of the request, and DecodeXGNum looks for it again in
// the answer's first word, because it decides how long one entry is.
constexpr uint32_t kVolInStockBit = 1u << 22;
// The head ends with the i16 entry count at bytes 24 and 25, so the first entry starts at byte 26.
constexpr size_t kCountsHeadSize = 26;
constexpr size_t kSymbolTextSize = 50;
// Byte 0 holds the number of matches and bytes 2 and 3 the announced length of the list that
// follows.
constexpr size_t kSymbolHeadSize = 4;

// The filter bits of the symbol search, bit i from key i; bit 5 falls back to "FindMG" when
// "FindUS" is missing.
constexpr const char* kSymbolFilters[] = {"Restrict", "FindByClass", "FindSHSZ",     "FindHK",
                                          "FindQH",   "FindUS",      "FindALLOTHER", "CReserved"};

// The zero-terminated text at q within the list; nullopt when it runs past the list's end.
std::optional<std::string_view> ListText(std::string_view list, size_t q) {
    if (q >= list.size()) return std::nullopt;
    const size_t nul = list.find('\0', q);
    if (nul == std::string_view::npos) return std::nullopt;
    // The view leaves out the closing zero, so a caller must add one more to step past it. It
    // points into the answer's own bytes and must not outlive them.
    return list.substr(q, nul - q);
}

}  // namespace

// Works on the dictionary DecodeList made and counts on an array standing under the list key
// whenever that call succeeds. A failed decode is handed back untouched.
Decoded DecodeXGSG2(const QuoteAnswer& a) {
    Decoded decoded = DecodeList(a, kXGSG2Answer);
    if (!decoded) return decoded;
    // The list is given only when it holds an entry.
    ns::Dictionary& result = *decoded->dictionary();
    if (result.objectForKey(kXGSG2Answer.listKey).array()->count() == 0) result.removeObject(kXGSG2Answer.listKey);
    return decoded;
}

// Builds a 48-byte record: a head of 24 bytes and one security of 24. GetGG is the one key read,
// and a null request counts as GetGG not being 1.
Record BuildXGNum(const ns::Dictionary* request) {
    const bool shenzhen = request && request->objectForKey("GetGG").intValue() == 1;
    QuoteRecord record(48, 4651);
    record.Put32(2, kVolInStockBit);
    record.Put16(22, 1);
    // The market number here and the code below name one security together, so both must follow
    // the same flag: 0 goes with 399001 and 1 with 999999.
    record.Put16(24, shenzhen ? 0 : 1);
    record.PutText(26, 22, shenzhen ? "399001" : "999999");
    return record.take();
}

Decoded DecodeXGNum(const QuoteAnswer& a) {
    if (a.size() < kCountsHeadSize) return std::nullopt;
    auto result = ns::Dictionary::make();
    // The entry length comes from what the answer says it carries. Without the bit the entries are
    // taken as 68 bytes, the loop does not run and the caller gets an empty dictionary.
    const bool counts = a.U32(0) & kVolInStockBit;
    const size_t each = counts ? 72 : 68;
    const size_t n = a.Fit(kCountsHeadSize, each, a.I16(24));
    for (size_t i = 0; counts && i < n; ++i) {
        // Three counts share one decimal number: 12034005 gives 12 for SGSL, 34 for XGSL and 5 for
        // ZQSL's neighbour key ZQSL-less slot ZQSL.
        const int32_t v = a.I32(kCountsHeadSize + i * each + 68);
        result->setObject(ns::Value(v / 1000000), "SGSL");
        result->setObject(ns::Value(v % 1000000 / 1000), "XGSL");
        result->setObject(ns::Value(v % 1000), "ZQSL");
    }
    return ns::Value(result);
}

// Without a request or a Code key there is no record, and GetSymbol then returns 0 without
// sending.
Record BuildSymbol(const ns::Dictionary* request) {
    if (!request || !request->contains("Code")) return std::nullopt;
    const auto number = [&](const char* key) { return request->objectForKey(key).intValue(); };
    // The function number is 0 here, unlike in the 4651 records, because GetSymbol passes 10003 to
    // CallRaw itself.
    QuoteRecord record(107, 0);
    // The first 50 GBK bytes, even when that cuts a two-byte character in half.
    const std::string text = Utf8ToGbkString(request->objectForKey("Code").stringValue()).value_or("");
    record.PutText(0, kSymbolTextSize, text);
    record.Put32(51, static_cast<uint32_t>(number("Offset")));
    record.PutByte(55, static_cast<uint8_t>(number("WantCount")));
    uint8_t filters = 0;
    for (size_t bit = 0; bit < std::size(kSymbolFilters); ++bit) {
        // The fallback asks whether FindUS is present, not what it holds: a FindUS of 0 still
        // keeps FindMG from being read. The lowest bit of each number counts, so Restrict and
        // FindHK at 1 give 1 + 8 = 9.
        const char* key = bit == 5 && !request->contains("FindUS") ? "FindMG" : kSymbolFilters[bit];
        filters |= static_cast<uint8_t>((number(key) & 1) << bit);
    }
    record.PutByte(56, filters);
    // The market in byte 57 goes together with the 1 at offset 58; without UseSetCode neither is
    // written and SetCode is ignored.
    if (number("UseSetCode") > 0) {
        record.PutByte(57, static_cast<uint8_t>(number("SetCode")));
        record.Put32(58, 1);
    }
    if (number("GGFirst") > 0) record.Put32(62, 3);
    return record.take();
}

Decoded DecodeSymbol(const QuoteAnswer& a) {
    auto matches = ns::Array::make();
    if (a.size() < kSymbolHeadSize) return ns::Value(matches);
    // The list is what the answer holds of its announced length; no text is read past it.
    const std::span<const uint8_t> rest = a.bytes().subspan(kSymbolHeadSize);
    const std::string_view list(reinterpret_cast<const char*>(rest.data()), std::min<size_t>(a.U16(2), rest.size()));
    size_t q = 0;
    // An entry is a market byte, three zero-terminated texts and four more bytes. The loop ends at
    // the announced count or at the list's end, whichever comes first.
    for (unsigned k = a.U8(0); k > 0 && q < list.size(); --k) {
        const uint8_t market = static_cast<uint8_t>(list[q]);
        const std::optional<std::string_view> code = ListText(list, q + 1);
        const std::optional<std::string_view> name = code ? ListText(list, q + 2 + code->size()) : std::nullopt;
        const std::optional<std::string_view> third =
            name ? ListText(list, q + 3 + code->size() + name->size()) : std::nullopt;
        // An entry cut off in one of its texts is dropped and ends the walk, since the start of
        // the next one can't be known. The matches found before it are kept.
        if (!third) break;
        auto match = ns::Dictionary::make();
        match->setObject(ns::Value(ns::decode(*code, ns::Encoding::GB18030).value_or("")), "ZQCODE");
        match->setObject(ns::Value(ns::decode(*name, ns::Encoding::GB18030).value_or("")), "ZQNAME");
        match->setObject(ns::Value(static_cast<int32_t>(market)), "ZQSETCODE");
        match->setObject(ns::Value(market >= 2 ? 1 : 0), "TARGET");
        matches->add(ns::Value(match));
        // The first 4 stands for the market byte and the three zeros, the last 4 for the bytes
        // after the texts. Texts of 6, 8 and 4 bytes move q by 4 + 18 + 4 = 26.
        q += 4 + code->size() + name->size() + third->size() + 4;
    }
    return ns::Value(matches);
}

}  // namespace quote_pairs

namespace qp = quote_pairs;

int64_t SessionMgrBridge::GetXGSG2(uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kXGSG2Request, nullptr), target, useBridge, type,
                           "OnXGSG2Recive:Option:", &SessionMgrBridge::OnXGSG2Recive, ns::Value(cb));
}

int64_t SessionMgrBridge::GetXGNum(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                   SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildXGNum(request.get()), target, useBridge, type, "OnGetXGNumRecive:Option:",
                           &SessionMgrBridge::OnGetXGNumRecive, ns::Value(cb));
}

// Target and bridge choice are accepted but not used, as this request goes out by CallRaw and not
// by SendQuoteRecord.
int64_t SessionMgrBridge::GetSymbol(const ns::DictRef& request, uint64_t, uint64_t, int type, SessionCallParamRef cb) {
    const qp::Record record = qp::BuildSymbol(request.get());
    if (!record) return 0;
    auto own = SessionCallParam::makeWeak(self(), "OnFindSymbolRecive:Option:", &SessionMgrBridge::OnFindSymbolRecive,
                                          ns::Value(cb));
    return CallRaw(10003, "", *record, type, own);
}

void SessionMgrBridge::OnXGSG2Recive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::LeaveAbsent, qp::DecodeXGSG2);
}

void SessionMgrBridge::OnGetXGNumRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyDictionary, qp::DecodeXGNum);
}

void SessionMgrBridge::OnFindSymbolRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyArray, qp::DecodeSymbol);
}
