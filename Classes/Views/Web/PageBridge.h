#pragma once
// The page bridge's texts: reading a page's "js-frame:" call, building the trade request a page
// asks for, and writing the answers the native side evaluates in the page.
//
// Everything that comes from outside (answer cells, error texts, account codes) reaches the page
// as a JavaScript string literal: quotes, backslashes, control characters, U+2028, U+2029 and
// "</" are escaped, so a value can never end the literal or the script. A plain value comes out
// exactly as it went in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class ParseRecv;

namespace pagebridge {

// One call of a page: "js-frame:<name>;;<callback>;;<frame>;;<function>;;<arguments>".
struct Call {
    std::string name;
    int32_t callbackId = 0;
    int32_t frameId = 0;
    std::string function;   // "Openurl", "YZZZ", "changefxcp" or a number
    std::string arguments;  // percent-decoded UTF-8
};

// The call of a "js-frame:" address; nullopt for another address, fewer than four parts, or
// arguments that do not decode to UTF-8.
std::optional<Call> parseCall(std::string_view address);

// The trade request text of a page: "FuncID=<function>&" and "<key>=<value>&" for the first
// member of each object of the argument array (an element without members adds nothing).
std::string requestText(int32_t function, const ns::Value& arguments);

// A JavaScript string literal of `text` (with its quotes).
std::string jsString(std::string_view text);
// Line breaks become "<br>": "\r\n" and CR LF, then "\r" and CR, then "\n" and LF (the escaped
// two-character forms as well as the characters).
std::string breakLines(std::string text);

// The answer text a page's Get_Ret receives: the column flags, the column names with
// "ErrorInfo", then the rows; or {"Error":"..."} for a failed answer.
std::string answerText(const ParseRecv& answer);

}  // namespace pagebridge
