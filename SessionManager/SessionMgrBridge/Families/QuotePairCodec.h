// The two halves of every quote pair without the bridge around them: the request record a request
// dictionary makes, and the object an answer's bytes make for "KEY_DATA". The bridge's methods
// (SessionMgrBridge+QuotePairs.cpp and the family files) hand the records to the core and call
// these on the answers.
//
// A builder answers nullopt when nothing may be sent. A decoder answers nullopt when the answer is
// shorter than the head it must hold; records that an answer's counts promise beyond its end are
// not read (the counts are cut to what the bytes hold).
#pragma once

#include <optional>
#include <string>

#include "SessionManager/SessionMgrBridge/Families/QuoteAnswer.h"
#include "SessionManager/SessionMgrBridge/Families/QuoteLayouts.h"
#include "platform/foundation/Dictionary.h"

namespace quote_pairs {

using Record = std::optional<std::string>;
using Decoded = std::optional<ns::Value>;

// The record of a fixed layout, to finish or as it is.
QuoteRecord MakeRecord(const RequestLayout& layout, const ns::Dictionary* request);
Record BuildRecord(const RequestLayout& layout, const ns::Dictionary* request);
// The securities of a "Secu" list as 24-byte entries from `at`: the u16 market of "ZQSETCODE",
// then 22 bytes of "ZQCODE".
void WriteSecurities(QuoteRecord& record, size_t at, const ns::Array& securities);
// The head's fields and the list of a head-and-list answer.
Decoded DecodeList(const QuoteAnswer& answer, const AnswerLayout& layout);

// ---- snapshots (4650, 4651, 4652) ----
Record BuildCombHQ(const ns::Dictionary* request);  // 1 to 80 "Secu" entries
Record BuildMultiHQ(const ns::Dictionary* request);
Decoded DecodeHQInfo(const QuoteAnswer& answer);
Decoded DecodeCombHQ(const QuoteAnswer& answer);

// ---- ticks and order queues (4655, 4672, 4673) ----
Decoded DecodeTick(const QuoteAnswer& answer);
Decoded DecodeTMGPX(const QuoteAnswer& answer);
Decoded DecodeTMGTK(const QuoteAnswer& answer);

// ---- new shares and symbol search (4659, 4651 counts, 10003) ----
Record BuildXGNum(const ns::Dictionary* request);
Record BuildSymbol(const ns::Dictionary* request);  // nullopt without "Code"
Decoded DecodeXGSG2(const QuoteAnswer& answer);
Decoded DecodeXGNum(const QuoteAnswer& answer);
Decoded DecodeSymbol(const QuoteAnswer& answer);

// ---- deep warnings (4663) ----
Record BuildDeepWarn(const ns::Dictionary* request);  // at most 80 "Secu" entries
// The decimals as the answer's option carries them: 0 to 4, anything else 2.
int WarnDecimals(const ns::Value& xsFlag);
Decoded DecodeDeepWarn(const QuoteAnswer& answer, int decimals, bool shortForm);

// ---- charts (4653, 4654, 4690) ----
Record BuildKeyLine(const ns::Dictionary* request);
Decoded DecodeZST(const QuoteAnswer& answer);
Decoded DecodeFXT(const QuoteAnswer& answer);
Decoded DecodeKeyLine(const QuoteAnswer& answer);

// ---- market information (4668, 4640, 4677, 4632, 4667, 4666, 4664, 4660) ----
Record BuildMarketChange(const ns::Dictionary* request);
Record BuildQQSearch(const ns::Dictionary* request);
Record BuildCalcDate(const ns::Dictionary* request);
Decoded DecodeTip(const QuoteAnswer& answer);
Decoded DecodeSeat(const QuoteAnswer& answer);
Decoded DecodeMarketChange(const QuoteAnswer& answer);
Decoded DecodeXmlBlock(const QuoteAnswer& answer);
Decoded DecodeQQSearch(const QuoteAnswer& answer);
Decoded DecodeCalcDate(const QuoteAnswer& answer);
Decoded DecodeHot(const QuoteAnswer& answer);  // an empty answer gives "DATE" 0 and an empty "DATA"
Decoded DecodeOption(const QuoteAnswer& answer);

}  // namespace quote_pairs
