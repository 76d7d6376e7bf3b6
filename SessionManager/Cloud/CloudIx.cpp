/*
 * Writes one-row requests and reads answers through a CIXCommon set working beside a byte buffer
 * the object owns, and masks requests for logging. A request is constructed, filled with Set and
 * closed by Finish; an answer needs a successful Load before Field finds any row. In both classes
 * the buffer is declared before the set, so it is destroyed later and outlives the object that was
 * given its address.
 */
#include "SessionManager/Cloud/CloudIx.h"

#include <algorithm>
#include <cstring>

#include "formats/IXStdImplV2.h"

namespace qor::mobile {
namespace {

constexpr DWORD kRequestSpec =
    IXPKGOPT_CR | IXPKGOPT_LF | IXPKGOPT_DYNAMIC | IXPKGOPT_FIELDKEYS | (IXKIND_REQUEST << 4) | 2;

}  // namespace

// One zeroed byte more than `room` is allocated but not offered to the set, so a NUL stays behind
// the longest text. If the setup fails, ok_ stays false, Set refuses values and Finish returns an
// empty text.
IxRequest::IxRequest(const char* function, size_t room) : buffer_(room + 1, '\0'), set_(std::make_unique<CIXCommon>()) {
    ok_ = set_->CreateStructAs(function, buffer_.data(), 0, DWORD(room), IXSTRUCTOPT_WRITE, kRequestSpec) &&
          set_->InitBuffer();
}

// Defined here because the header only forward-declares CIXCommon, and unique_ptr needs the
// complete type to delete it.
IxRequest::~IxRequest() = default;

bool IxRequest::Set(const char* key, const std::string& value) {
    return ok_ && set_->SetItemValue(key, value.c_str()) != FALSE;
}

std::string IxRequest::Finish() {
    if (!ok_ || !set_->AddEOL() || !set_->SetEOR()) return {};
    return std::string(set_->GetBuffer(), set_->GetDataLen());
}

IxAnswer::IxAnswer() : set_(std::make_unique<CIXCommon>()) {}
IxAnswer::~IxAnswer() = default;

bool IxAnswer::Load(const char* function, const void* bytes, size_t length) {
    if (!bytes || length == 0) return false;
    const char* text = static_cast<const char*>(bytes);
    // Bodies may count their terminating NUL.
    while (length > 0 && text[length - 1] == '\0') --length;
    // A body made of nothing but NULs counts as empty.
    if (length == 0) return false;
    text_.assign(text, text + length);
    text_.push_back('\0');
    const bool loaded = length >= 2 && text[0] == '[' && text[1] == '['
                            ? set_->LoadFromJSONMIX(FALSE, function, text_.data(), DWORD(length))
                            : set_->CreateStructToNodeRead(function, text_.data(), DWORD(length));
    if (!loaded) return false;
    // Read only after a successful parse: on a fresh object a failed Load leaves ReturnNo at -1
    // and Rows at 0.
    returnNo_ = set_->GetReturnNo();
    char message[256] = {};
    error_ = set_->GetErrmsg(message, sizeof message) ? message : "";
    rows_ = set_->GetRowNum();
    total_ = set_->GetTotalReturn();
    return true;
}

std::string IxAnswer::Field(int row, const char* key, size_t room) {
    if (row < 1 || row > rows_ || !set_->SeekToRow(DWORD(row))) return {};
    std::vector<char> value(room + 1, '\0');
    return set_->GetItemValueFromKey(key, value.data(), DWORD(value.size())) ? value.data() : "";
}

std::string MaskRequestForLog(const std::string& request) {
    // Keys in the tag line and values in the data row line up column by column.
    static const char* const kMasked[] = {"QORID", "OID", "MachineInfo", "DeviceName", "CustID", "Token"};
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = request.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(request.substr(start, at + 1 - start));
    if (start < request.size()) lines.push_back(request.substr(start));
    auto split = [](const std::string& line) {
        std::vector<std::string> cells;
        size_t s = 0;
        for (size_t at; (at = line.find('|', s)) != std::string::npos; s = at + 1) cells.push_back(line.substr(s, at - s));
        return cells;
    };
    // The first line holding a masked key is taken as the tag line, and the lines below it are
    // masked at the same columns: "QORID|Market|" over "88|1|" gives "***|1|".
    for (size_t tag = 0; tag + 1 < lines.size(); ++tag) {
        std::vector<std::string> keys = split(lines[tag]);
        std::vector<size_t> hidden;
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string& k = keys[i];
            // A tag cell may carry a prefix before a comma: "7,Token" is compared as "Token".
            const std::string name = k.find(',') != std::string::npos ? k.substr(k.find(',') + 1) : k;
            for (const char* m : kMasked)
                if (name == m) hidden.push_back(i);
        }
        if (hidden.empty()) continue;
        for (size_t row = tag + 1; row < lines.size(); ++row) {
            std::vector<std::string> cells = split(lines[row]);
            std::string out;
            // Empty values stay empty, so the log still shows that nothing was set.
            for (size_t i = 0; i < cells.size(); ++i)
                out += (std::find(hidden.begin(), hidden.end(), i) != hidden.end() && !cells[i].empty() ? "***" : cells[i]) + "|";
            // split drops what follows the last bar; it is put back here, line end included. A
            // line without a bar passes unchanged.
            const size_t tail = lines[row].rfind('|');
            lines[row] = out + (tail == std::string::npos ? lines[row] : lines[row].substr(tail + 1));
        }
        break;
    }
    std::string joined;
    for (const std::string& l : lines) joined += l;
    return joined;
}

}  // namespace qor::mobile
