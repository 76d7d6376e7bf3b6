/*
 * Turns the gateway's answer bytes into small result structs and leaves acting on them to the
 * caller. CheckHead judges the binary head, Text cuts out the text behind it, and ReadTouch,
 * ReadShake or ReadCall then splits that text, depending on which request was answered. The
 * functions share no state, and malformed input shows up as false, an empty string or a kind in
 * the result.
 */
#include "tcapi/Answers5XH.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace xh_answer {
namespace {

// Lets the scan formats be written with "|": "%c|%d" and the separator ";" give "%c;%d".
std::string WithSeparator(const char* format, char separator) {
    std::string text(format);
    for (char& c : text) {
        if (c == '|') c = separator;
    }
    return text;
}

// The key fields of a touch answer: "name=value" pairs joined by "&", names of four characters.
TouchKey ReadKeyFields(const std::string& fields) {
    TouchKey key;
    size_t at = 0;
    // The comparison includes size() so that the last field, which has no "&" behind it, is read
    // too. For "type=2&pkey=ab" (14 characters) at goes 0, 7, 15 and the loop ends.
    while (at <= fields.size()) {
        size_t end = fields.find('&', at);
        if (end == std::string::npos) end = fields.size();
        const std::string field = fields.substr(at, end - at);
        // Needs at least one character of value, so "type=" keeps the default. Unknown names are
        // skipped, and of a repeated name the last one counts.
        if (field.size() > 5 && field[4] == '=') {
            const std::string name = field.substr(0, 4), value = field.substr(5);
            if (name == "type") key.bits = std::atoi(value.c_str());
            else if (name == "pkey") key.key = value;
            else if (name == "spki") key.type = std::atoi(value.c_str());
        }
        at = end + 1;
    }
    return key;
}

}  // namespace

Head CheckHead(const BYTE* body, int length, int minimum, int maximum, bool unsupportedFlag) {
    // The separate test against 4 keeps body[3] readable even when the caller's minimum is
    // smaller.
    if (!body || length < minimum || length > maximum || length < 4) return Head::kBadSize;
    if (body[0] != 0) return Head::kNotGateway;
    if (unsupportedFlag && body[3] == 1) return Head::kUnsupported;
    return Head::kGood;
}

std::string RawText(const BYTE* body, int length) {
    if (!body || length <= 0) return {};
    return std::string(reinterpret_cast<const char*>(body), ::strnlen(reinterpret_cast<const char*>(body),
                                                                      static_cast<size_t>(length)));
}

std::string Text(const BYTE* body, int length) {
    if (!body || length <= kBinaryHead) return {};
    return RawText(body + kBinaryHead, length - kBinaryHead);
}

bool ReadTouch(const std::string& text, TouchKey* key) {
    const size_t first = text.find('|');
    const size_t second = first == std::string::npos ? std::string::npos : text.find('|', first + 1);
    // A first separator at index 1 means exactly one character stands before it, and it is tested
    // first so that text[0] exists. The second field must be exactly "0"; "00" is refused. On
    // failure *key is left alone.
    if (first != 1 || text[0] != 'I' || second == std::string::npos || text.substr(first + 1, second - first - 1) != "0")
        return false;
    *key = ReadKeyFields(text.substr(second + 1));
    return true;
}

Shake ReadShake(const std::string& text, char separator) {
    Shake shake;
    char code = 0;
    int number = -1;
    // A field as wide as the whole text, so any word fits.
    std::vector<char> rest(text.size() + 2, 0);
    char format[64];
    if (std::sscanf(text.c_str(), WithSeparator("%c|%d", separator).c_str(), &code, &number) == 2 && code == 'I' &&
        number == 0) {
        // The width keeps the scan inside rest: a text of 10 characters gives "%11s" and a buffer
        // of 12, which leaves room for the zero. A good code without a key stays kBadFormat.
        std::snprintf(format, sizeof format, "%s%%%zus", WithSeparator("%c|%d|Key=", separator).c_str(), text.size() + 1);
        if (std::sscanf(text.c_str(), format, &code, &number, rest.data()) != 3) return shake;
        shake.kind = Shake::kKey;
        shake.key = rest.data();
        return shake;
    }
    // Whatever is not "I" with 0 counts as a refusal, even an empty text, which leaves code -1 and
    // no words.
    std::snprintf(format, sizeof format, "%s%%%zus", WithSeparator("%c|%d|", separator).c_str(), text.size() + 1);
    std::sscanf(text.c_str(), format, &code, &number, rest.data());
    shake.kind = Shake::kRefused;
    shake.code = number;
    shake.text = rest.data();
    return shake;
}

Call ReadCall(const std::string& line, char separator) {
    Call call;
    if (!line.empty() && line[0] == '0') {
        call.kind = Call::kResult;
        return call;
    }
    char code = 0;
    int number = 0;
    // "E|12|no access" gives code 12 and the text "no access", spaces included. Without a second
    // separator the text is empty, and without a number the answer stays kBadFormat.
    if (std::sscanf(line.c_str(), WithSeparator("%c|%d", separator).c_str(), &code, &number) == 2) {
        // The text is what follows the second separator.
        size_t at = line.find(separator);
        // npos is passed through because npos + 1 wraps to 0 and would search from the start.
        at = at == std::string::npos ? at : line.find(separator, at + 1);
        call.kind = Call::kRefused;
        call.code = number;
        call.text = at == std::string::npos ? "" : line.substr(at + 1);
        return call;
    }
    return call;
}

}  // namespace xh_answer
