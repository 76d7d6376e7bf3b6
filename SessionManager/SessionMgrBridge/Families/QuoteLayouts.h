// The fixed layouts of the quote pairs' records and answers, as data. Offsets are those of the
// wire; every request record is zero-filled before its fields are written.
#pragma once

#include <cstdint>
#include <span>

#include "SessionManager/SessionMgrBridge/Families/QuoteFields.h"

namespace quote_pairs {

// A request record: its function number, size and the fields taken from the request dictionary.
struct RequestLayout {
    uint16_t function;
    uint16_t size;
    std::span<const RequestField> fields;
};

// An answer of a head and one list of records: the bytes the head must hold, its fields, the
// count (an i16 at `countAt`, or none when `recordSize` is 0), and the records. The result is a
// dictionary of the head's fields with the records under `listKey`, or the list itself when
// `listKey` is null.
struct AnswerLayout {
    uint16_t head;
    std::span<const AnswerField> fields;
    uint16_t countAt;
    uint16_t recordsAt;
    uint16_t recordSize;
    std::span<const AnswerField> record;
    const char* listKey;
};

// ---- snapshots ----
extern const RequestLayout kHQInfoRequest;     // 4650
extern const RequestLayout kMultiHQRequest;    // 4652 (the masks are written by the pair)
extern const std::span<const AnswerField> kHQInfoHead, kQuoteBlock, kExtBlock, kStatBlock, kCwBlock, kBspLevel;

// ---- ticks and order queues ----
extern const RequestLayout kTickRequest;       // 4655
extern const RequestLayout kTMGPXRequest;      // 4672
extern const RequestLayout kTMGTKRequest;      // 4673
extern const AnswerLayout kTickAnswer;         // the direction bytes are read by the pair
extern const std::span<const AnswerField> kTMGPXHead, kTMGPXLevel;
extern const AnswerLayout kTMGTKAnswer;

// ---- new shares ----
extern const RequestLayout kXGSG2Request;      // 4659
extern const AnswerLayout kXGSG2Answer;

// ---- deep warnings ----
// 4663: its size grows by 24 bytes a security from 23 (24 with none); "POSTION" is written by the
// pair.
extern const RequestLayout kDeepWarnRequest;

// ---- charts ----
extern const RequestLayout kZSTRequest;        // 4653
extern const RequestLayout kFXTRequest;        // 4654
extern const RequestLayout kKeyLineRequest;    // 4690 (plug-in name, length and values by the pair)
extern const AnswerLayout kZSTAnswer, kFXTAnswer, kKeyLineAnswer;

// ---- market information ----
extern const RequestLayout kTipRequest;        // 4668
extern const RequestLayout kSeatRequest;       // 4640
extern const RequestLayout kMarketChangeRequest;  // 4677 (or "REQ")
extern const RequestLayout kXmlBlockRequest;   // 4632
extern const RequestLayout kQQSearchRequest;   // 4667 (count, "wantnum" and conditions by the pair)
extern const std::span<const RequestField> kQQCondition;
extern const RequestLayout kCalcDateRequest;   // 4666 (day values by the pair)
extern const RequestLayout kHotRequest;        // 4664
extern const RequestLayout kOptionRequest;     // 4660
extern const AnswerLayout kTipAnswer, kMarketChangeAnswer, kQQSearchAnswer, kCalcDateAnswer, kHotAnswer;
extern const std::span<const AnswerField> kSeatHead, kXmlBlockHead;

}  // namespace quote_pairs
