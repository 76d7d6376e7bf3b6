// The futures adapter's record writer: 100,000 order records (63 fields: texts, single
// characters, integers, doubles) to JSON array texts, beside nlohmann-json writing the same values
// into the same text. Goal: the writer at least as fast as the reference (ratio >= 1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ctp/CTPRecords.h"

namespace {

// Both benchmarks walk one shared set of generated records and turn each into its own JSON array
// text, so an iteration is a full pass over the set. The measured side hands a record and its
// field table to AppendRecordArray. The reference walks the same table, reads each field at its
// offset according to its kind, fills a JSON array and dumps it.
constexpr int kRecords = 100000;

// Filled on the first call and shared by reference afterwards; both benchmarks call it before
// their timed loop, so building the set is not measured.
const std::vector<ctp::OrderRecord>& Records() {
    static const std::vector<ctp::OrderRecord> records = [] {
        std::vector<ctp::OrderRecord> out(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            ctp::OrderRecord& o = out[static_cast<size_t>(i)];
            std::snprintf(o.BrokerID, sizeof o.BrokerID, "9999");
            std::snprintf(o.InvestorID, sizeof o.InvestorID, "0010%05d", i % 1000);
            std::snprintf(o.InstrumentID, sizeof o.InstrumentID, "rb27%02d", i % 12);
            std::snprintf(o.OrderRef, sizeof o.OrderRef, "%12d", i);
            std::snprintf(o.StatusMsg, sizeof o.StatusMsg, "全部成交报单已提交");
            // Minutes change fastest: i = 3725 gives 3725 % 60 = 5 and 62 % 60 = 2, so "09:05:02".
            std::snprintf(o.InsertTime, sizeof o.InsertTime, "09:%02d:%02d", i % 60, (i / 60) % 60);
            o.Direction = '0' + static_cast<char>(i % 2);
            o.OrderStatus = '0';
            o.LimitPrice = 3500.0 + (i % 400) * 0.5;
            // Records 0, 3, 6 and so on hold the largest finite double, the others zero, so the
            // number output meets both extremes.
            o.StopPrice = i % 3 ? 0.0 : 1.7976931348623157e308;
            o.VolumeTotalOriginal = i % 50 + 1;
            o.FrontID = 1;
            o.SessionID = 123456 + i;
        }
        return out;
    }();
    return records;
}

void BM_RecordWriter(benchmark::State& state) {
    const auto& records = Records();
    const auto& info = ctp::RecordTraits<ctp::OrderRecord>::info;
    std::string out;
    for (auto _ : state) {
        for (const ctp::OrderRecord& o : records) {
            // Clearing keeps the capacity, so later records reuse the buffer instead of allocating
            // again.
            out.clear();
            ctp::AppendRecordArray(out, info, &o);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordWriter)->Unit(benchmark::kMillisecond);

// The same fields, kinds and values through nlohmann-json (texts as strings, characters and
// integers as numbers, doubles as numbers), dumped to text.
void BM_NlohmannWriter(benchmark::State& state) {
    const auto& records = Records();
    const auto& info = ctp::RecordTraits<ctp::OrderRecord>::info;
    std::string out;
    for (auto _ : state) {
        for (const ctp::OrderRecord& o : records) {
            const char* bytes = reinterpret_cast<const char*>(&o);
            nlohmann::json array = nlohmann::json::array();
            for (const ctp::FieldInfo& f : info.fields) {
                const char* at = bytes + f.offset;
                // A kind with no case here would add no element, so a new FieldKind needs one for
                // both sides to write the same values.
                switch (f.kind) {
                    case ctp::FieldKind::Text:
                        // The length is capped at the field's width, so a text that fills its
                        // field without a terminator does not run into the next one.
                        array.push_back(std::string(at, strnlen(at, f.width)));
                        break;
                    case ctp::FieldKind::Char:
                        // Going through int makes the library write a number: '0' becomes 48.
                        array.push_back(static_cast<int>(static_cast<signed char>(*at)));
                        break;
                    case ctp::FieldKind::Int16: {
                        int16_t v;
                        // Copying the bytes out avoids relying on the field's alignment or on a
                        // cast pointer.
                        std::memcpy(&v, at, sizeof v);
                        array.push_back(v);
                        break;
                    }
                    case ctp::FieldKind::Int32: {
                        int32_t v;
                        std::memcpy(&v, at, sizeof v);
                        array.push_back(v);
                        break;
                    }
                    case ctp::FieldKind::Double: {
                        double v;
                        std::memcpy(&v, at, sizeof v);
                        array.push_back(v);
                        break;
                    }
                }
            }
            // Indent -1 gives compact text, false leaves non-ASCII characters unescaped, and
            // replace substitutes invalid UTF-8 where the default handler would throw.
            out = array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_NlohmannWriter)->Unit(benchmark::kMillisecond);

}  // namespace
