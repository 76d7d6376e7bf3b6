/*
 * Translates between a page's script calls and the data of the trade link, in text functions that
 * share no state. An address is split by parseCall, its arguments, once the caller has parsed them
 * as JSON, become request text in requestText, and the parsed answer goes back through answerText.
 * Names, cells and error texts in an answer all pass through cell.
 */
#include "Classes/Views/Web/PageBridge.h"

#include <cstdio>

#include "Classes/Model/ModelBase.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Strings.h"

namespace pagebridge {
namespace {

// `from` must not be empty, or the search would match forever. It resumes behind the inserted
// text, so a replacement is never searched again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// Breaks are replaced before escaping. The other way round, a backslash followed by n would first
// have its backslash doubled, and breakLines would then leave a stray backslash before the "<br>".
std::string cell(std::string text) { return jsString(breakLines(std::move(text))); }

}  // namespace

std::optional<Call> parseCall(std::string_view address) {
    constexpr std::string_view kScheme = "js-frame:";
    const size_t at = address.find(kScheme);
    if (address.rfind("js-frame", 0) != 0 || at == std::string_view::npos) return std::nullopt;
    std::string_view rest = address.substr(at + kScheme.size());
    std::string_view parts[5];
    size_t n = 0;
    while (n < 5) {
        // The fifth part takes the whole rest, so ";;" inside the arguments survives:
        // "js-frame:Get_Ret;;7;;3;;528;;a;;b" gives callback 7, frame 3, function "528" and
        // arguments "a;;b". With only four parts the arguments stay empty.
        const size_t cut = n < 4 ? rest.find(";;") : std::string_view::npos;
        parts[n++] = rest.substr(0, cut);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 2);
    }
    if (n < 4) return std::nullopt;
    std::optional<std::string> arguments = ns::str::percentDecode(parts[4]);
    if (!arguments) return std::nullopt;
    Call call;
    call.name = std::string(parts[0]);
    call.callbackId = model::intValue(parts[1]);
    call.frameId = model::intValue(parts[2]);
    call.function = std::string(parts[3]);
    call.arguments = std::move(*arguments);
    return call;
}

std::string requestText(int32_t function, const ns::Value& arguments) {
    std::string text = "FuncID=" + std::to_string(function) + "&";
    const ns::ArrayRef elements = arguments.array();
    if (!elements) return text;
    for (const ns::Value& element : *elements) {
        const ns::DictRef members = element.dictionary();
        if (!members || members->count() == 0) continue;
        // For function 338 and the array [{"F113":"0"}] the result is "FuncID=338&F113=0&";
        // further members of the same object are ignored.
        const auto& [key, value] = members->entries().front();
        text += key.stringValue() + "=" + value.stringValue() + "&";
    }
    return text;
}

std::string jsString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a UTF-8 byte from 0x80 up could be negative as a plain char and would
        // then be taken for a control character below 0x20.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // The bytes E2 80 A8 and E2 80 A9 are the UTF-8 forms of the two separators, so three
            // bytes are consumed: two here and one by the loop.
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
            out += "<\\/";
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string breakLines(std::string text) {
    // The pairs come before their halves, so CR LF gives one "<br>" and not two. "<br>" holds no
    // backslash, CR or LF, so later passes leave it alone.
    for (std::string_view from : {std::string_view("\\r\\n"), std::string_view("\r\n"), std::string_view("\\r"),
                                  std::string_view("\r"), std::string_view("\\n"), std::string_view("\n")})
        replaceAll(text, from, "<br>");
    return text;
}

// One visible column 12 named "N" with one row "x" and an empty error text gives
// [{"F12":"0"},{"F12":"N","ErrorInfo":""},{"F12":"x"}]. Without columns only the ErrorInfo object
// remains.
std::string answerText(const ParseRecv& answer) {
    if (!answer.bsucflag) return "{\"Error\":" + cell(answer.psErrorData) + "}";
    const auto& columns = answer.sFieldColstr;
    std::string text = "[";
    if (!columns.empty()) {
        std::string flags;
        for (const auto& column : columns) {
            if (!column) continue;
            const int32_t id = column->m_dwFieldId;
            // 1 marks a column that is not visible; columns 168 and 660 get it whatever their
            // visibility.
            const int flag = id == 168 || id == 660 || !column->m_bvisible ? 1 : 0;
            flags += (flags.empty() ? "{\"F" : ",\"F") + std::to_string(id) + "\":\"" + std::to_string(flag) + "\"";
        }
        text += flags + "},";
    }
    std::string names;
    for (const auto& column : columns) {
        if (!column) continue;
        names += (names.empty() ? "{\"F" : ",\"F") + std::to_string(column->m_dwFieldId) +
                 "\":" + cell(column->m_sFieldName.value_or(""));
    }
    text += (names.empty() ? "{\"ErrorInfo\":" : names + ",\"ErrorInfo\":") + cell(answer.psErrorData) + "}";
    if (!columns.empty()) {
        for (int32_t row = 0; row < answer.nrownum; ++row) {
            std::string members;
            for (const auto& column : columns) {
                if (!column) continue;
                members += (members.empty() ? ",{\"F" : ",\"F") + std::to_string(column->m_dwFieldId) +
                           "\":" + cell(answer.getFieldData(row, column->m_dwFieldId));
            }
            text += members + "}";
        }
    }
    return text + "]";
}

}  // namespace pagebridge
