// The futures gateway's readers on arbitrary bytes: a request body read into every request record
// (the first input byte picks the record), and gathered answer pieces joined into rows. A body
// either fills the record or is refused; nothing is read or written outside the record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ctp/CTACTP.h"
#include "ctp/CTPAnswerText.h"
#include "ctp/CTPRecords.h"
#include "ctp/stub/TraderRecords.h"

namespace {

struct Defaults : CTACTP {
    void GetBrokerID(char* b, int n) override { std::snprintf(b, static_cast<size_t>(n), "%s", "brk"); }
    void GetUserID(char* b, int n) override { std::snprintf(b, static_cast<size_t>(n), "%s", "usr"); }
    void GetInvestorID(char* b, int n) override { std::snprintf(b, static_cast<size_t>(n), "%s", "inv"); }
    void NextOrderRef(char* b, int n) override { std::snprintf(b, static_cast<size_t>(n), "%*d", 12, 7); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const auto& records = ctp::kAllRecords;
    const ctp::RecordInfo& info = records[data[0] % (sizeof(records) / sizeof(records[0]))];
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    Defaults defaults;
    // Guard bytes after the record: a write past it shows.
    std::vector<unsigned char> record(info.size + 64, 0xA5);
    JsonVariantPtr root = JsonVariantParse(body.c_str(), 936, 936);
    JsonVariantPtr request = ctp::RequestObject(root);
    if (ctp::ReadRequestRecord(info, record.data(), request, defaults)) {
        std::string out;
        ctp::AppendRecordArray(out, info, record.data());
    }
    for (size_t i = info.size; i < record.size(); ++i)
        if (record[i] != 0xA5) __builtin_trap();

    // The same bytes as gathered pieces and a final record, split at the first NUL.
    const std::string_view all(body);
    const size_t cut = all.find('\0');
    std::string rows;
    ctp::GatherRows(all.substr(0, cut), cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1), rows);
    return 0;
}
