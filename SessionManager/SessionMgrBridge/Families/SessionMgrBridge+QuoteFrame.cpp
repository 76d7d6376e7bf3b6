// The frame every quote pair shares: the hand-over of a request record with the bridge's own
// answer record, the answer's decoding into "KEY_DATA" and the call back; the generic record and
// head-and-list codecs; and the quote cache request, which answers from the core's request cache.
#include "SessionManager/SessionMgrBridge/AnswerFailures.h"
#include "SessionManager/SessionMgrBridge/Families/QuotePairCodec.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/RunLoop.h"

namespace quote_pairs {

// Carries a quote request to the core and its answer back to the caller. SendQuoteRecord wraps the
// caller's parameter in a callback record of the bridge's own; the answer method named there calls
// AnswerQuotePair, which replaces the bytes under "KEY_DATA" with the decoded value and then
// performs the caller's record. Builders and DecodeList work from layout tables, so a plain pair
// needs no codec code of its own. The cache request takes another path: it makes its answer itself
// and delivers it through the main run loop.
QuoteRecord MakeRecord(const RequestLayout& layout, const ns::Dictionary* request) {
    QuoteRecord record(layout.size, layout.function);
    WriteFields(record, request, layout.fields);
    return record;
}

// For requests that are complete once the layout is written; builders with more to add start from
// MakeRecord and call take() themselves.
Record BuildRecord(const RequestLayout& layout, const ns::Dictionary* request) {
    return MakeRecord(layout, request).take();
}

// The caller must have sized the record for 24 bytes a security, 2 for the set code and 22 for the
// code. An entry that is not a dictionary is not written but keeps its place, so the third always
// starts at at + 48.
void WriteSecurities(QuoteRecord& record, size_t at, const ns::Array& securities) {
    for (size_t i = 0; i < securities.count(); ++i) {
        const ns::DictRef entry = securities.objectAtIndex(i).dictionary();
        if (!entry) continue;
        record.Put16(at + 24 * i, static_cast<uint16_t>(entry->objectForKey("ZQSETCODE").intValue()));
        record.PutText(at + 24 * i + 2, 22, entry->objectForKey("ZQCODE").stringValue());
    }
}

Decoded DecodeList(const QuoteAnswer& answer, const AnswerLayout& layout) {
    if (answer.size() < layout.head) return std::nullopt;
    // The layout decides the result's form: record size 0 gives the head's fields alone, a list
    // without a key gives the bare array, and a list with a key gives the fields with the list
    // among them.
    ns::ArrayRef list = layout.recordSize == 0 ? nullptr
                                               : ReadRecords(answer, layout.recordsAt, answer.I16(layout.countAt),
                                                             layout.recordSize, layout.record);
    if (!layout.listKey && list) return ns::Value(list);
    auto result = ns::Dictionary::make();
    ReadFields(answer, 0, layout.fields, *result);
    if (list) result->setObject(ns::Value(list), layout.listKey);
    return ns::Value(result);
}

}  // namespace quote_pairs

int64_t SessionMgrBridge::SendQuoteRecord(std::optional<std::string> record, uint64_t target, uint64_t useBridge,
                                          int type, const char* selector, QuoteAnswerMethod method, ns::Value param) {
    // 0 tells the caller that nothing was sent. Two bytes are the least that can hold the function
    // number read below.
    if (!record || record->size() < 2) return 0;
    // The number is read low byte first: 0x37, 0x12 give 0x1237 = 4663. The casts to uint8_t keep
    // a byte from 0x80 up from being sign-extended into the high half.
    const uint16_t function =
        static_cast<uint16_t>(static_cast<uint8_t>((*record)[0]) | static_cast<uint8_t>((*record)[1]) << 8);
    auto own = SessionCallParam::makeWeak(self(), selector, method, std::move(param));
    return CallRedirectJob(function, target, useBridge, *record, type, own);
}

void SessionMgrBridge::AnswerQuotePair(const ns::Value& answer, const ns::Value& callerRecord, QuoteNoBytes noBytes,
                                       const QuoteDecode& decode) {
    if (ns::DictRef dict = answer.dictionary()) {
        // The span below only views these bytes, so this reference has to live until the decoder
        // has run.
        const ns::DataRef data = dict->objectForKey("KEY_DATA").data();
        const QuoteAnswer bytes(data ? std::span<const uint8_t>(data->bytes(), data->length())
                                     : std::span<const uint8_t>());
        // With Decode the decoder also gets the empty span and has to cope with it, as DecodeHot
        // does.
        if (!bytes.empty() || noBytes == QuoteNoBytes::Decode) {
            if (std::optional<ns::Value> decoded = decode(bytes)) {
                dict->setObject(std::move(*decoded), "KEY_DATA");
            } else {
                // Too short for its head: the caller sees the engine's format failure, not half a
                // decoding.
                SetFormatFailure(dict);
            }
        } else if (noBytes == QuoteNoBytes::EmptyDictionary) {
            dict->setObject(ns::Value(ns::Dictionary::make()), "KEY_DATA");
        } else if (noBytes == QuoteNoBytes::EmptyArray) {
            dict->setObject(ns::Value(ns::Array::make()), "KEY_DATA");
        }
    }
    // Reached on every path, also after a failed decoding or when the answer is no dictionary, so
    // the caller is not left waiting.
    if (auto caller = callerRecord.objectAs<SessionCallParam>()) caller->perform(answer);
}

int64_t SessionMgrBridge::GetHQCacheData(const ns::DictRef& request, SessionCallParamRef callback) {
    const ns::Value code = request ? request->objectForKey("ZQCODE") : ns::Value();
    auto value = [&](const char* key) { return request ? request->objectForKey(key).intValue() : 0; };
    const ns::DataRef cached =
        m_core.GetHQCacheData(code.stringValue().c_str(), value("ZQSETCODE"), value("TARGET"), value("FUNCID"));
    auto result = ns::Dictionary::make();
    // A miss is reported as 100 in both codes, with a text. A hit has 0 and the cached bytes as
    // they are, since this path runs no decoder.
    const int status = cached ? 0 : 100;
    result->setObject(ns::Value(status), "ERR_TYPE");
    result->setObject(ns::Value(status), "ERR_CODE");
    if (cached) result->setObject(ns::Value(cached), "KEY_DATA");
    else result->setObject(ns::Value("取缓存数据失败"), "ERR_INFO");
    auto record = ns::Array::make();
    record->add(ns::Value(callback));
    record->add(ns::Value(result));
    // Never inside this call: the caller learns of a hit the way it learns of a server answer.
    ns::RunLoop::main().performAfter(
        0, ns::Action::method(self(), "OnGetOptionInfoReceive:",
                              static_cast<void (SessionMgrBridge::*)(const ns::Value&)>(
                                  &SessionMgrBridge::OnGetOptionInfoReceive)),
        ns::Value(record));
    // Returned on a miss too: it says that an answer will come, not that the cache had one.
    return 1;
}

// Unpacks the [callback, result] pair queued by GetHQCacheData. A two-argument overload takes the
// option list's answers, so taking the address of either needs a cast to its signature.
void SessionMgrBridge::OnGetOptionInfoReceive(const ns::Value& record) {
    const ns::ArrayRef items = record.array();
    if (!items || items->count() < 2) return;
    if (auto caller = items->objectAtIndex(0).objectAs<SessionCallParam>()) caller->perform(items->objectAtIndex(1));
}
