// The deep warnings (4663): recent market alerts on a list of securities, each turned into the
// texts and colour a screen lists, in a full or a short form chosen per request.
#include <cstdio>

#include "SessionManager/SessionMgrBridge/Families/DeepWarnRules.h"
#include "SessionManager/SessionMgrBridge/Families/QuotePairCodec.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Strings.h"

namespace quote_pairs {

namespace {

// Asks for the alerts on a list of securities and turns each 32-byte answer record into a
// dictionary. GetDeepWarn puts the caller's callback and the display settings into an option that
// goes out with the request, and "VESKFLAG" decides which of two answer methods will decode. That
// method takes the option apart through WarnOption and runs DecodeDeepWarn, which calls WarnRecord
// for the records and then adds the names that trail them. These methods keep nothing in the
// bridge, so what decoding needs from the request has to be in the option or in the choice of
// answer method.
constexpr size_t kMaxDeepWarnSecurities = 80;
constexpr size_t kWarnHeadSize = 2;
constexpr size_t kWarnRecordSize = 32;

// A null second selects the short text: 9 and 5 give "09:05", and with a second of 7 "09:05:07".
// The numbers come unchecked from the answer, so the buffer has room for three ints of full
// length.
std::string TimeText(int hour, int minute, const int* second) {
    char text[48];
    if (second) std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, *second);
    else std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

ns::DictRef WarnRecord(const QuoteAnswer& a, size_t at, const std::string& code, int decimals, bool shortForm) {
    const int hour = a.I8(at + 29);
    const int16_t minuteSecond = a.I16(at + 30);
    // Minute and second share one decimal number: 3507 is minute 35, second 7.
    const int minute = minuteSecond / 100, second = minuteSecond % 100;
    const WarnReading reading = ReadWarning(a, at, decimals);
    auto record = ns::Dictionary::make();
    // The two forms name the same readings differently: "WarnDes" and "Value" here are
    // "Description" and "BigVolDescription" in the full form. "Time" has seconds only here; the
    // full form puts them in "DetailTime".
    if (shortForm) {
        record->setObject(TimeText(hour, minute, &second), "Time");
        record->setObject(code, "Code");
        record->setObject(ns::Value(a.I16(at)), "SetCode");
        record->setObject(ns::Value(reading.color), "Color");
        record->setObject(reading.description, "WarnDes");
        record->setObject(reading.value, "Value");
        return record;
    }
    record->setObject(TimeText(hour, minute, nullptr), "Time");
    record->setObject(TimeText(hour, minute, &second), "DetailTime");
    record->setObject(ns::Value(a.I16(at + 9)), "WarnType");
    record->setObject(code, "Code");
    record->setObject(ns::Value(a.I16(at)), "SetCode");
    record->setObject(ns::Value(a.I16(at + 11)), "WarnID");
    record->setObject(ns::Value(reading.color), "Color");
    record->setObject(reading.description, "Description");
    record->setObject(reading.value, "BigVolDescription");
    // The key is absent when the reading has no finer type, so a reader has to test for it.
    if (reading.finerType) record->setObject(ns::Value(*reading.finerType), "WarnMoreType");
    return record;
}

}  // namespace

Record BuildDeepWarn(const ns::Dictionary* request) {
    const ns::ArrayRef securities = request ? request->objectForKey("Secu").array() : nullptr;
    const size_t n = securities ? securities->count() : 0;
    // A list of 81 is refused as a whole, not cut: without a record SendQuoteRecord returns 0 and
    // sends nothing.
    if (n > kMaxDeepWarnSecurities) return std::nullopt;
    // The securities start at offset 23 with 24 bytes each, so two make 23 + 48 = 71 bytes. An
    // empty list still gets 24.
    QuoteRecord record(n == 0 ? 24 : 23 + 24 * n, kDeepWarnRequest.function);
    WriteFields(record, request, kDeepWarnRequest.fields);
    const int32_t position = request ? request->objectForKey("POSTION").intValue() : 0;
    // Written after the layout's fields so that this value stands. A position below 1, or a null
    // request, goes out as -1; 1 and above go out unchanged.
    record.Put32(4, static_cast<uint32_t>(position < 1 ? -1 : position));
    record.Put16(21, static_cast<uint16_t>(n));
    if (securities) WriteSecurities(record, 23, *securities);
    return record.take();
}

// Only 0 to 4 decimals are taken as given; 5 or -1 falls back to 2, while 0 stays 0.
int WarnDecimals(const ns::Value& xsFlag) {
    const int32_t d = xsFlag.intValue();
    return d >= 0 && d <= 4 ? d : 2;
}

Decoded DecodeDeepWarn(const QuoteAnswer& a, int decimals, bool shortForm) {
    if (a.size() < kWarnHeadSize) return std::nullopt;
    auto records = ns::Array::make();
    // Both the loop and the start of the names are computed from n, so they have to use this same
    // number and not the announced count.
    const size_t n = a.Fit(kWarnHeadSize, kWarnRecordSize, a.I16(0));
    for (size_t i = 0; i < n; ++i) {
        const size_t at = kWarnHeadSize + i * kWarnRecordSize;
        // A record whose code is not text is left out; the others keep their places.
        const std::optional<std::string> code = a.Text(at + 2, 7, ns::Encoding::UTF8);
        if (!code) continue;
        records->add(ns::Value(WarnRecord(a, at, *code, decimals, shortForm)));
    }
    // The names follow the records, one a record, separated by ","; they are given only when
    // there are enough of them.
    const std::span<const uint8_t> rest = a.bytes().subspan(kWarnHeadSize + n * kWarnRecordSize);
    const std::optional<std::string> names =
        ns::decode(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()), ns::Encoding::GB18030);
    // Names that cannot be decoded cost only the "Name" entries; the alerts are still returned.
    if (names) {
        const std::vector<std::string> pieces = ns::str::split(*names, ",");
        if (pieces.size() >= records->count())
            for (size_t i = 0; i < records->count(); ++i) records->objectAtIndex(i).dictionary()->setObject(pieces[i], "Name");
    }
    return ns::Value(records);
}

}  // namespace quote_pairs

namespace qp = quote_pairs;

int64_t SessionMgrBridge::GetDeepWarn(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                      SessionCallParamRef cb) {
    const auto value = [&](const char* key) { return request ? request->objectForKey(key) : ns::Value(); };
    // WarnOption reads this array by position, the callback at 0 and "XSFLAG" at 2, so the order
    // here and there must change together.
    auto option = ns::Array::make();
    option->add(ns::Value(cb));
    option->add(ns::Value(value("WANTNUM").intValue()));
    option->add(ns::Value(value("XSFLAG").intValue()));
    // The flag picks both the selector and the member pointer below; the two must name the same
    // method.
    const bool shortForm = value("VESKFLAG").boolValue();
    return SendQuoteRecord(qp::BuildDeepWarn(request.get()), target, useBridge, type,
                           shortForm ? "OnGetDeepWarnVESKRecive:Option:" : "OnGetDeepWarnRecive:Option:",
                           shortForm ? &SessionMgrBridge::OnGetDeepWarnVESKRecive : &SessionMgrBridge::OnGetDeepWarnRecive,
                           ns::Value(option));
}

namespace {

// The caller's record and the decimals from the option [record, "WANTNUM", "XSFLAG"]; nullopt
// for a shorter option, whose answer is dropped.
std::optional<std::pair<ns::Value, int>> WarnOption(const ns::Value& option) {
    const ns::ArrayRef items = option.array();
    if (!items || items->count() < 3) return std::nullopt;
    return std::pair{items->objectAtIndex(0), qp::WarnDecimals(items->objectAtIndex(2))};
}

}  // namespace

// AnswerQuotePair wants a decoder that takes only the bytes, so the decimals and the form are
// bound into the lambda.
void SessionMgrBridge::OnGetDeepWarnRecive(const ns::Value& answer, const ns::Value& option) {
    if (const auto o = WarnOption(option))
        AnswerQuotePair(answer, o->first, QuoteNoBytes::EmptyArray,
                        [d = o->second](const QuoteAnswer& a) { return qp::DecodeDeepWarn(a, d, false); });
}

void SessionMgrBridge::OnGetDeepWarnVESKRecive(const ns::Value& answer, const ns::Value& option) {
    if (const auto o = WarnOption(option))
        AnswerQuotePair(answer, o->first, QuoteNoBytes::EmptyArray,
                        [d = o->second](const QuoteAnswer& a) { return qp::DecodeDeepWarn(a, d, true); });
}
