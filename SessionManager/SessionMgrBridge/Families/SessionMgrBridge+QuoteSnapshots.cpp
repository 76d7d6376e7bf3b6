// The quote-snapshot pairs: the single-security panel (4650) and the chosen columns of a list of
// securities (4651) or of a page of a ranked list (4652), which share one answer.
#include "SessionManager/SessionMgrBridge/Families/QuoteColumns.h"
#include "SessionManager/SessionMgrBridge/Families/QuotePairCodec.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"

namespace quote_pairs {

namespace {

// A longer list is refused as a whole, not cut. At the limit the record takes 24 + 24 * 80 = 1944
// bytes.
constexpr size_t kMaxSnapshotSecurities = 80;
// Bytes 0 to 4 of the head tell which blocks follow and byte 5 how many levels come after them.
constexpr size_t kHQInfoHeadSize = 96;
constexpr size_t kCombHeadSize = 26;
// The fixed part of an entry is the i16 market, 22 bytes of code and 44 bytes of name; the chosen
// columns follow it.
constexpr size_t kCombEntrySize = 68;

// A 4 x 4 table of i16 (row r, column c at at + 8r + 2c).
ns::Value AmountTable(const QuoteAnswer& a, size_t at) {
    auto rows = ns::Array::make();
    for (size_t r = 0; r < 4; ++r) {
        auto row = ns::Array::make();
        // Row 1, column 2 is read at at + 8 + 4 = at + 12; the whole table takes 32 bytes.
        for (size_t c = 0; c < 4; ++c) row->add(ns::Value(a.I16(at + 8 * r + 2 * c)));
        rows->add(ns::Value(row));
    }
    return ns::Value(rows);
}

}  // namespace

Record BuildCombHQ(const ns::Dictionary* request) {
    const ns::ArrayRef securities = request ? request->objectForKey("Secu").array() : nullptr;
    const size_t n = securities ? securities->count() : 0;
    // A null request or a missing Secu leaves n at 0 and returns here, before request is
    // dereferenced below.
    if (n < 1 || n > kMaxSnapshotSecurities) return std::nullopt;
    QuoteRecord record(24 + 24 * n, 4651);
    record.Put32(2, MaskOf(request->objectForKey("WantCol").array().get(), 1));
    record.Put32(6, MaskOf(request->objectForKey("WantCol2").array().get(), 2));
    record.Put16(22, static_cast<uint16_t>(n));
    WriteSecurities(record, 24, *securities);
    return record.take();
}

// Starts from the record the field table yields and adds the two column masks. A null request
// still gives a record, with the mask bytes left as MakeRecord made them.
Record BuildMultiHQ(const ns::Dictionary* request) {
    QuoteRecord record = MakeRecord(kMultiHQRequest, request);
    if (request) {
        record.Put32(25, MaskOf(request->objectForKey("WantCol").array().get(), 1));
        record.Put32(29, MaskOf(request->objectForKey("WantCol2").array().get(), 2));
    }
    return record.take();
}

Decoded DecodeHQInfo(const QuoteAnswer& a) {
    if (a.size() < kHQInfoHeadSize) return std::nullopt;
    auto result = ns::Dictionary::make();
    ReadFields(a, 0, kHQInfoHead, *result);
    // The blocks follow the head back to back, each present when its head byte is set; the fifth
    // is skipped.
    struct Block {
        // The bytes the block takes in the answer, which must be right even for a block nobody
        // reads, since the next one is found by it.
        size_t size;
        std::span<const AnswerField> fields;
        // Null marks a block that is stepped over without being read.
        const char* key;
    };
    // The order is that of the answer, and the index of a row is also the index of its head byte,
    // so rows can't be moved or left out.
    const Block blocks[] = {
        {120, kQuoteBlock, "HQInfo"}, {80, kExtBlock, "ExtInfo"}, {240, kStatBlock, "StatInfo"},
        {240, kCwBlock, "CwInfo"},    {240, {}, nullptr},
    };
    size_t p = kHQInfoHeadSize;
    for (size_t i = 0; i < std::size(blocks); ++i) {
        // An absent block takes no room, so p stays. With head bytes 1, 0, 1, 0, 0 the first block
        // lies at 96, StatInfo at 216 and the levels at 456.
        if (!a.U8(i)) continue;
        if (blocks[i].key) {
            auto block = ns::Dictionary::make();
            ReadFields(a, p, blocks[i].fields, *block);
            // The statistics block is known by the address of its field table. It alone carries
            // the two amount tables, which the flat field list does not cover.
            if (blocks[i].fields.data() == kStatBlock.data()) {
                block->setObject(AmountTable(a, p + 4), "Amo");
                block->setObject(AmountTable(a, p + 48), "AmoDay");
            }
            result->setObject(ns::Value(block), blocks[i].key);
        }
        p += blocks[i].size;
    }
    // The levels start wherever the last present block ended, so this must come after the loop.
    // BspInfo is left out when there are none.
    const ns::ArrayRef levels = ReadRecords(a, p, a.I8(5), 20, kBspLevel);
    if (levels->count() > 0) result->setObject(ns::Value(levels), "BspInfo");
    return ns::Value(result);
}

// Gives an array of rows whose first is the header and the others one security each, with values
// in the header's order.
Decoded DecodeCombHQ(const QuoteAnswer& a) {
    if (a.size() < kCombHeadSize) return std::nullopt;
    // The columns are worked out from the masks in the answer, not from the request, so one
    // decoder serves both 4651 and 4652 without remembering what was asked.
    const std::vector<const Column*> columns = ColumnsOf(a.U32(0), a.U32(4));
    auto rows = ns::Array::make();
    auto header = ns::Array::make();
    for (const char* name : {"ZQSETCODE", "ZQCODE", "ZQNAME"}) header->add(ns::Value(name));
    rows->add(ns::Value(header));
    // Every column takes four bytes, whether real or whole: three columns make an entry of 68 + 12
    // = 80 bytes.
    const size_t each = kCombEntrySize + 4 * columns.size();
    const size_t n = a.Fit(kCombHeadSize, each, a.I16(24));
    for (size_t i = 0; i < n; ++i) {
        const size_t p = kCombHeadSize + i * each;
        auto row = ns::Array::make();
        row->add(ns::Value(a.I16(p)));
        row->add(ns::Value(a.Text(p + 2, 22, ns::Encoding::GB18030).value_or("")));
        row->add(ns::Value(a.Text(p + 24, 44, ns::Encoding::GB18030).value_or("")));
        size_t at = p + kCombEntrySize;
        for (const Column* column : columns) {
            row->add(column->real ? ns::Value(a.F32(at)) : ns::Value(a.I32(at)));
            // The column names join the header along with the first entry, so an answer without
            // entries gives a header of just the three fixed names.
            if (i == 0) header->add(ns::Value(column->answer));
            at += 4;
        }
        rows->add(ns::Value(row));
    }
    return ns::Value(rows);
}

}  // namespace quote_pairs

namespace qp = quote_pairs;

int64_t SessionMgrBridge::GetHQInfo(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                    SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildRecord(qp::kHQInfoRequest, request.get()), target, useBridge, type,
                           "OnHQInfoRecive:Option:", &SessionMgrBridge::OnHQInfoRecive, ns::Value(cb));
}

int64_t SessionMgrBridge::GetCombHQ(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                    SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildCombHQ(request.get()), target, useBridge, type, "OnCombHQRecive:Option:",
                           &SessionMgrBridge::OnCombHQRecive, ns::Value(cb));
}

// Shares OnCombHQRecive with GetCombHQ because both answers have the same layout.
int64_t SessionMgrBridge::GetMultiHQ(const ns::DictRef& request, uint64_t target, uint64_t useBridge, int type,
                                     SessionCallParamRef cb) {
    return SendQuoteRecord(qp::BuildMultiHQ(request.get()), target, useBridge, type, "OnCombHQRecive:Option:",
                           &SessionMgrBridge::OnCombHQRecive, ns::Value(cb));
}

void SessionMgrBridge::OnHQInfoRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::LeaveAbsent, qp::DecodeHQInfo);
}

void SessionMgrBridge::OnCombHQRecive(const ns::Value& answer, const ns::Value& option) {
    AnswerQuotePair(answer, option, QuoteNoBytes::LeaveAbsent, qp::DecodeCombHQ);
}
