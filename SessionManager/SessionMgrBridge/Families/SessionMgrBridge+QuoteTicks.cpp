// The tick list (4655), the price levels of the book (4672) and the volumes queued at one price
// (4673).
#include <algorithm>
#include <iterator>

#include "SessionManager/SessionMgrBridge/Families/QuotePairCodec.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"

namespace quote_pairs {

namespace {

// The head closes with two i16 counts, buy levels at 32 and sell levels at 34.
constexpr size_t kTMGPXHeadSize = 36;
constexpr size_t kTMGPXLevelSize = 11;

// Markets whose ticks carry two one-byte flags in place of the in/out direction.
bool HongKongTicks(uint16_t market) {
    // A market missing from this list has its ticks read with the in/out direction.
    constexpr uint16_t kMarkets[] = {22, 27, 31, 32, 43, 48, 49, 71};
    return std::find(std::begin(kMarkets), std::end(kMarkets), market) != std::end(kMarkets);
}

}  // namespace

// Lets DecodeList read the common fields, then goes back to the raw bytes for the two at offset 16
// of each record, whose meaning depends on the market.
Decoded DecodeTick(const QuoteAnswer& a) {
    Decoded decoded = DecodeList(a, kTickAnswer);
    if (!decoded) return decoded;
    // The market stands once at the start of the answer, so one choice holds for all its ticks.
    const bool hongKong = HongKongTicks(a.U16(0));
    const ns::ArrayRef ticks = decoded->dictionary()->objectForKey(kTickAnswer.listKey).array();
    for (size_t i = 0; i < ticks->count(); ++i) {
        // Entry i of the list is matched with record i of the answer. This holds as long as
        // DecodeList keeps the records in order and leaves none out.
        const size_t at = kTickAnswer.recordsAt + i * kTickAnswer.recordSize + 16;
        ns::Dictionary& tick = *ticks->objectAtIndex(i).dictionary();
        // All three keys are set for either kind of market, with 0 for those that don't apply.
        // Market 31 has two separate bytes read and inOutFlag at 0; market 1 has one i16 read and
        // both other flags at 0.
        tick.setObject(hongKong ? ns::Value(0) : ns::Value(a.I16(at)), "inOutFlag");
        tick.setObject(hongKong ? ns::Value(a.I8(at)) : ns::Value(0), "hkttFlag");
        tick.setObject(hongKong ? ns::Value(a.I8(at + 1)) : ns::Value(0), "hkInOutFlag");
    }
    return decoded;
}

Decoded DecodeTMGPX(const QuoteAnswer& a) {
    if (a.size() < kTMGPXHeadSize) return std::nullopt;
    auto result = ns::Dictionary::make();
    ReadFields(a, 0, kTMGPXHead, *result);
    // The sell levels follow the buy levels; both counts are cut to what the answer holds.
    const ns::ArrayRef buy = ReadRecords(a, kTMGPXHeadSize, a.I16(32), kTMGPXLevelSize, kTMGPXLevel);
    // The start is reckoned from the buy levels really read: five of them put the sell levels at
    // 36 + 5 * 11 = 91.
    const ns::ArrayRef sell = ReadRecords(a, kTMGPXHeadSize + buy->count() * kTMGPXLevelSize, a.I16(34),
                                          kTMGPXLevelSize, kTMGPXLevel);
    // Both lists are set even when empty, so a reader finds the two keys in every decoded answer.
    result->setObject(ns::Value(buy), "Buy");
    result->setObject(ns::Value(sell), "Sell");
    return ns::Value(result);
}

Decoded DecodeTMGTK(const QuoteAnswer& a) { return DecodeList(a, kTMGTKAnswer); }

}  // namespace quote_pairs

namespace qp = quote_pairs;

int64_t SessionMgrBridge::GetTickInfo(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                      SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kTickRequest, request.get()), target, useBridge, type,
                           "OnGetTickRecive:Option:", &SessionMgrBridge::OnGetTickRecive, ns::Value(cb));
}

int64_t SessionMgrBridge::GetTMGPX(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                   SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kTMGPXRequest, request.get()), target, useBridge, type,
                           "OnGetTMGPXRecive:Option:", &SessionMgrBridge::OnGetTMGPXRecive, ns::Value(cb));
}

int64_t SessionMgrBridge::GetTMGTK(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                   SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kTMGTKRequest, request.get()), target, useBridge, type,
                           "OnGetTMGTKRecive:Option:", &SessionMgrBridge::OnGetTMGTKRecive, ns::Value(cb));
}

// An answer without bytes is passed on with LeaveAbsent here, while the two handlers below ask for
// an empty dictionary.
void SessionMgrBridge::OnGetTickRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::LeaveAbsent, qp::DecodeTick);
}

void SessionMgrBridge::OnGetTMGPXRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyDictionary, qp::DecodeTMGPX);
}

void SessionMgrBridge::OnGetTMGTKRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::EmptyDictionary, qp::DecodeTMGTK);
}
