// The chart pairs: a day's minutes (4653), K-line bars (4654) and the shape-match search (4690),
// which hands a series of values to the server's shape-match plug-in.
#include "SessionManager/SessionMgrBridge/Families/QuotePairCodec.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"

namespace quote_pairs {

// Turns chart requests into byte records and the answers' bytes back into values. A Get method
// builds the record from the request dictionary and gives it to SendQuoteRecord together with the
// member that takes the answer and the caller's callback; that member then hands AnswerQuotePair
// the matching decoder. Minutes and bars run on layout tables alone. The shape search has its own
// builder, because its record grows by 4 bytes a value, and its own check before the shared list
// decoding.
Record BuildKeyLine(const ns::Dictionary* request) {
    const ns::ArrayRef values = request ? request->objectForKey("DATAS").array() : nullptr;
    const size_t n = values ? values->count() : 0;
    QuoteRecord record(kKeyLineRequest.size + 4 * n, kKeyLineRequest.function);
    record.PutText(2, 51, "ZerarErudo.dll");
    // The number at offset 53 grows with the series: three values give 58 + 12 = 70.
    record.Put32(53, static_cast<uint32_t>(58 + 4 * n));
    WriteFields(record, request, kKeyLineRequest.fields);
    // The series starts right behind the fixed part, in the 4 * n bytes added to the record's size
    // above; the third value lies at size + 8.
    for (size_t i = 0; i < n; ++i) record.PutFloat(kKeyLineRequest.size + 4 * i, values->objectAtIndex(i).floatValue());
    return record.take();
}

Decoded DecodeZST(const QuoteAnswer& a) { return DecodeList(a, kZSTAnswer); }

Decoded DecodeFXT(const QuoteAnswer& a) { return DecodeList(a, kFXTAnswer); }

Decoded DecodeKeyLine(const QuoteAnswer& a) {
    // Tested before the first value is read, and kept apart from "no results": a short answer ends
    // as a format failure.
    if (a.size() < kKeyLineAnswer.head) return std::nullopt;
    // A first value of 0 or below marks an answer without results, whatever follows.
    if (a.I32(0) <= 0) return ns::Value(ns::Array::make());
    return DecodeList(a, kKeyLineAnswer);
}

}  // namespace quote_pairs

namespace qp = quote_pairs;

int64_t SessionMgrBridge::GetZSTInfo(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                     SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kZSTRequest, request.get()), target, useBridge, type,
                           "OnGetZSTInfoRecive:Option:", &SessionMgrBridge::OnGetZSTInfoRecive, ns::Value(cb));
}

int64_t SessionMgrBridge::GetFXTInfo(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                     SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kFXTRequest, request.get()), target, useBridge, type,
                           "OnGetFXTInfoRecive:Option:", &SessionMgrBridge::OnGetFXTInfoRecive, ns::Value(cb));
}

int64_t SessionMgrBridge::GetKeyLine(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                     SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildKeyLine(request.get()), target, useBridge, type, "OnGetKeylineRecive:Option:",
                           &SessionMgrBridge::OnGetKeylineRecive, ns::Value(cb));
}

void SessionMgrBridge::OnGetZSTInfoRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyDictionary, qp::DecodeZST);
}

void SessionMgrBridge::OnGetFXTInfoRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyDictionary, qp::DecodeFXT);
}

// An answer without bytes gives the same empty array as one whose first value is 0 or below.
void SessionMgrBridge::OnGetKeylineRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyArray, qp::DecodeKeyLine);
}
