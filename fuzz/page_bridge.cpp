// The web page bridge over any page text: the "js-frame:" call, its JSON arguments made into a
// trade request, and the answer texts written back into the page. Whatever comes in, a string
// literal built for the page must stay one literal: quoted at both ends, with no raw line break,
// quote, backslash pair broken, U+2028/U+2029 or "</" inside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Views/Web/PageBridge.h"
#include "platform/foundation/JSON.h"

namespace {

void checkLiteral(const std::string& literal) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') std::abort();
    const std::string_view body(literal.data() + 1, literal.size() - 2);
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\\') {
            if (++i == body.size()) std::abort();  // a trailing backslash would eat the closing quote
            continue;
        }
        if (c == '"' || c == '\n' || c == '\r') std::abort();
    }
    if (body.find("</") != std::string_view::npos) std::abort();
    if (body.find("\xE2\x80\xA8") != std::string_view::npos || body.find("\xE2\x80\xA9") != std::string_view::npos)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    checkLiteral(pagebridge::jsString(text));
    (void)pagebridge::breakLines(text);
    for (const std::string& address : {text, "js-frame:" + text}) {
        const auto call = pagebridge::parseCall(address);
        if (!call) continue;
        checkLiteral(pagebridge::jsString(call->arguments));
        if (auto args = ns::JSON::parse(call->arguments)) (void)pagebridge::requestText(6001, *args);
    }

    // The text as a trade answer, then as the page's Get_Ret text.
    ParseRecv answer;
    answer.parseText(text);
    (void)pagebridge::answerText(answer);
    return 0;
}
