// The market-information pairs: a security's tip text (4668) and broker seats (4640), the
// market-change signals (4677), a block's definition (4632), the conditional search (4667), the
// trading-day date calculation (4666), the hot list (4664) and the option list (4660).
#include <algorithm>

#include "SessionManager/SessionMgrBridge/Families/QuotePairCodec.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Strings.h"

namespace quote_pairs {

namespace {

// Packs the market-information requests into byte records and unpacks their answers. A Get method
// sends what a builder made and names the On method for the answer; that one picks the decoder and
// what the caller gets when no bytes came. Plain pairs run on layout tables through BuildRecord
// and DecodeList, while the others add code for lists with a limit, parallel arrays or text of
// variable length. Fields that a builder computes are written after the layout's, so that they
// stand. A decoder that returns nullopt makes AnswerQuotePair report a format failure.
constexpr size_t kSeats = 80;
constexpr size_t kSeatHeadSize = 26;
constexpr uint32_t kMaxSignals = 200;
constexpr size_t kXmlBlockHeadSize = 27;
constexpr size_t kMaxConditions = 20;
constexpr size_t kMaxDays = 80;
constexpr size_t kOptionHeadSize = 4;
constexpr size_t kOptionTextRoom = 1023;

// Each byte as its own character (the list is ASCII; any other byte keeps its Latin-1 value).
std::string SingleByteText(std::string_view bytes) {
    std::string text;
    // The loop variable has to be unsigned: as a signed char, a byte from 0x80 up would be
    // negative and pass for ASCII.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else {
            // Such a byte becomes the two UTF-8 bytes of its character: 0xE9 gives 0xC3, 0xA9.
            text.push_back(static_cast<char>(0xC0 | c >> 6));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

}  // namespace

Record BuildMarketChange(const ns::Dictionary* request) {
    const ns::Value req = request ? request->objectForKey("REQ") : ns::Value();
    // "REQ" can replace the function number: 1 or more is used as given, while 0, a negative
    // number or a null request keeps the layout's. MakeRecord takes the number from the layout, so
    // the record is built by hand here.
    const uint16_t function = req.intValue() >= 1 ? static_cast<uint16_t>(req.shortValue()) : kMarketChangeRequest.function;
    QuoteRecord record(kMarketChangeRequest.size, function);
    WriteFields(record, request, kMarketChangeRequest.fields);
    return record.take();
}

Record BuildQQSearch(const ns::Dictionary* request) {
    QuoteRecord record = MakeRecord(kQQSearchRequest, request);
    // A missing "wantnum" asks for 500; a present 0 asks for 0.
    record.Put16(30, request && request->contains("wantnum")
                         ? static_cast<uint16_t>(request->objectForKey("wantnum").intValue())
                         : 500);
    const ns::ArrayRef items = request ? request->objectForKey("items").array() : nullptr;
    // Conditions past the 20th are dropped without an error. The count written is the one after
    // the cut, so it agrees with the entries that follow.
    const size_t m = items ? std::min(items->count(), kMaxConditions) : 0;
    // The conditions follow this count with 16 bytes each: the first at 34, the third at 66, and
    // twenty of them end before 354.
    record.Put16(32, static_cast<uint16_t>(m));
    for (size_t i = 0; i < m; ++i)
        WriteFields(record, items->objectAtIndex(i).dictionary().get(), kQQCondition, 34 + 16 * i);
    return record.take();
}

Record BuildCalcDate(const ns::Dictionary* request) {
    QuoteRecord record = MakeRecord(kCalcDateRequest, request);
    const ns::ArrayRef days = request ? request->objectForKey("day").array() : nullptr;
    // Days past the 80th are dropped, and the count below is the cut one. A list of 100 is thus
    // sent as 80, unlike the deep warnings, where too long a list stops the request.
    const size_t m = days ? std::min(days->count(), kMaxDays) : 0;
    record.Put16(12, static_cast<uint16_t>(m));
    // Two bytes a day behind the count: the first at 14, the 80th at 14 + 158 = 172.
    for (size_t i = 0; i < m; ++i) record.Put16(14 + 2 * i, static_cast<uint16_t>(days->objectAtIndex(i).shortValue()));
    return record.take();
}

Decoded DecodeTip(const QuoteAnswer& a) { return DecodeList(a, kTipAnswer); }

Decoded DecodeSeat(const QuoteAnswer& a) {
    // Only the 26 bytes of the head are demanded; the places behind it are not part of this check.
    if (a.size() < kSeatHeadSize) return std::nullopt;
    auto result = ns::Dictionary::make();
    ReadFields(a, 0, kSeatHead, *result);
    // Every one of the 80 places is given, whatever the two counts say.
    auto numbers = ns::Array::make(), names = ns::Array::make();
    for (size_t i = 0; i < kSeats; ++i) {
        // A place without readable text gets "" and is not skipped, so index i means the same seat
        // in both arrays.
        numbers->add(ns::Value(a.Text(kSeatHeadSize + 5 * i, 5, ns::Encoding::UTF8).value_or("")));
        // The names start behind all 80 numbers, at 26 + 400 = 426, and take 11 bytes each: the
        // second is at 437.
        names->add(ns::Value(a.Text(kSeatHeadSize + kSeats * 5 + 11 * i, 11, ns::Encoding::GB18030).value_or("")));
    }
    result->setObject(ns::Value(numbers), "SEATNO");
    result->setObject(ns::Value(names), "SEATSTR");
    return ns::Value(result);
}

Decoded DecodeMarketChange(const QuoteAnswer& a) {
    if (a.size() < kMarketChangeAnswer.head) return std::nullopt;
    auto result = ns::Dictionary::make();
    ReadFields(a, 0, kMarketChangeAnswer.fields, *result);
    const uint32_t announced = a.U32(24);
    // Above 200 the list is left out entirely, not cut to 200, and the caller gets the head's
    // fields without the list key. DecodeList has no such limit and reads a 16-bit count, so it
    // does not serve here.
    if (announced <= kMaxSignals)
        result->setObject(ns::Value(ReadRecords(a, kMarketChangeAnswer.recordsAt, announced,
                                                kMarketChangeAnswer.recordSize, kMarketChangeAnswer.record)),
                          kMarketChangeAnswer.listKey);
    return ns::Value(result);
}

Decoded DecodeXmlBlock(const QuoteAnswer& a) {
    if (a.size() < kXmlBlockHeadSize) return std::nullopt;
    auto result = ns::Dictionary::make();
    ReadFields(a, 0, kXmlBlockHead, *result);
    // The text is given only when the answer holds all of it.
    const uint32_t length = a.U32(23);
    // Holds has to come before the view is made, because a string_view does not check its length.
    // A length of 0 or a text cut short leaves "buf" out, and the answer still counts as decoded.
    if (length > 0 && a.Holds(kXmlBlockHeadSize, length)) {
        const std::string_view bytes(reinterpret_cast<const char*>(a.bytes().data()) + kXmlBlockHeadSize, length);
        const std::optional<std::string> text = ns::decode(bytes, ns::Encoding::GB18030);
        // Text that cannot be decoded, or decodes to nothing, also leaves the key out; a reader
        // tests for "buf" instead of for an empty string.
        if (text && !text->empty()) result->setObject(*text, "buf");
    }
    return ns::Value(result);
}

Decoded DecodeQQSearch(const QuoteAnswer& a) { return DecodeList(a, kQQSearchAnswer); }

Decoded DecodeCalcDate(const QuoteAnswer& a) { return DecodeList(a, kCalcDateAnswer); }

Decoded DecodeHot(const QuoteAnswer& a) {
    // OnGetHotInfoReceive lets answers without bytes through to here, so that the caller finds
    // "DATE" and "DATA" even then. An answer with some bytes but less than the head is still a
    // format failure.
    if (a.empty()) {
        auto result = ns::Dictionary::make();
        result->setObject(ns::Value(0), "DATE");
        result->setObject(ns::Value(ns::Array::make()), "DATA");
        return ns::Value(result);
    }
    return DecodeList(a, kHotAnswer);
}

Decoded DecodeOption(const QuoteAnswer& a) {
    // Besides rejecting a short answer, this keeps size() - kOptionHeadSize below from wrapping
    // round to a huge number.
    if (a.size() < kOptionHeadSize) return std::nullopt;
    auto options = ns::Array::make();
    // At most 1023 bytes of text, and never more than the answer holds.
    const size_t length = std::min<size_t>({static_cast<size_t>(std::max<int16_t>(a.I16(2), 0)),
                                            a.size() - kOptionHeadSize, kOptionTextRoom});
    const std::string_view text = length > 0 ? a.Field(kOptionHeadSize, length) : std::string_view();
    const std::vector<std::string> items = ns::str::split(SingleByteText(text), ",");
    // The pieces go in pairs, set code first: "1,600000,0,000001" gives 600000 with set code 1 and
    // 000001 with 0. A last piece without a partner is dropped by the k + 1 test.
    for (size_t k = 0; k + 1 < items.size(); k += 2) {
        // A pair with an empty code is passed over, and the step of 2 keeps the pairs behind it
        // aligned.
        if (items[k + 1].empty()) continue;
        auto option = ns::Dictionary::make();
        option->setObject(items[k + 1], "ZQCODE");
        // The inner Value holds the text and intValue() reads the number from it, so the set code
        // is stored as a number, not as a string.
        option->setObject(ns::Value(ns::Value(items[k]).intValue()), "ZQSETCODE");
        options->add(ns::Value(option));
    }
    return ns::Value(options);
}

}  // namespace quote_pairs

namespace qp = quote_pairs;

int64_t SessionMgrBridge::GetTipInfo(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                     SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kTipRequest, request.get()), target, useBridge, type,
                           "OnGetTipsRecive:Option:", &SessionMgrBridge::OnGetTipsRecive, ns::Value(cb));
}

int64_t SessionMgrBridge::GetSeatInfo(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                      SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kSeatRequest, request.get()), target, useBridge, type,
                           "OnGetSeatInfoRecive:Option:", &SessionMgrBridge::OnGetSeatInfoRecive, ns::Value(cb));
}

int64_t SessionMgrBridge::GetMarketChange(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                          SessionCallParamRef cb) {
    // Goes through its own builder, because "REQ" may change the function number; SendQuoteRecord
    // reads that number from the record's first two bytes.
    return SendQuoteRecord(qp::BuildMarketChange(request.get()), target, useBridge, type,
                           "OnGetMarketChangeRecive:Option:", &SessionMgrBridge::OnGetMarketChangeRecive,
                           ns::Value(cb));
}

int64_t SessionMgrBridge::GetXmlBlockInfo(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                          SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kXmlBlockRequest, request.get()), target, useBridge, type,
                           "OnGetXmlBlockInfo:Option:", &SessionMgrBridge::OnGetXmlBlockInfo, ns::Value(cb));
}

int64_t SessionMgrBridge::GetQQSearchInfo(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                          SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildQQSearch(request.get()), target, useBridge, type, "OnGetQQSearchInfo:Option:",
                           &SessionMgrBridge::OnGetQQSearchInfo, ns::Value(cb));
}

int64_t SessionMgrBridge::GetCalcDate(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                      SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildCalcDate(request.get()), target, useBridge, type, "OnGetCalcDate:Option:",
                           &SessionMgrBridge::OnGetCalcDate, ns::Value(cb));
}

int64_t SessionMgrBridge::GetHotInfo(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                     SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kHotRequest, request.get()), target, useBridge, type,
                           "OnGetHotInfoReceive:Option:", &SessionMgrBridge::OnGetHotInfoReceive, ns::Value(cb));
}

// The caller's request is not looked at: the record is built from the layout with a null request,
// so its contents make no difference.
int64_t SessionMgrBridge::GetOptionInfo(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type,
                                        SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kOptionRequest, nullptr), target, useBridge, type,
                           "OnGetOptionInfoReceive:Option:",
                           static_cast<QuoteAnswerMethod>(&SessionMgrBridge::OnGetOptionInfoReceive), ns::Value(cb));
}

void SessionMgrBridge::OnGetTipsRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyDictionary, qp::DecodeTip);
}

// Without bytes the caller gets an empty dictionary with no "SEATNO" or "SEATSTR"; the 80 places
// appear only when DecodeSeat has run.
void SessionMgrBridge::OnGetSeatInfoRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyDictionary, qp::DecodeSeat);
}

void SessionMgrBridge::OnGetMarketChangeRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyDictionary, qp::DecodeMarketChange);
}

void SessionMgrBridge::OnGetXmlBlockInfo(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyDictionary, qp::DecodeXmlBlock);
}

void SessionMgrBridge::OnGetQQSearchInfo(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyArray, qp::DecodeQQSearch);
}

void SessionMgrBridge::OnGetCalcDate(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyArray, qp::DecodeCalcDate);
}

// Decode, not EmptyDictionary, because the empty form of the hot list has keys of its own, which
// DecodeHot supplies.
void SessionMgrBridge::OnGetHotInfoReceive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::Decode, qp::DecodeHot);
}

// No bytes and a text without a full pair both give an empty array, but an answer of one to three
// bytes is a format failure.
void SessionMgrBridge::OnGetOptionInfoReceive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyArray, qp::DecodeOption);
}
