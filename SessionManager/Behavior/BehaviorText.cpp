/*
 * Converts between epoch seconds and local time text, and builds or cuts the small strings that
 * the behaviour records need. Date and Time share Local for the zone conversion, DateTime joins
 * their results, and ParseDateTime is the way back. The JSON helpers append to a string the caller
 * owns, so the caller writes the braces and sets the member order.
 */
#include "SessionManager/Behavior/BehaviorText.h"

#include <cstdio>
#include <ctime>

#include "formats/JsonVariant.h"
#include "platform/foundation/Date.h"

namespace qor::mobile::behavior_text {

namespace {

std::tm Local(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    // localtime_r fills the caller's own struct, so threads do not share a result buffer.
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

int64_t Now() { return static_cast<int64_t>(ns::Date::now().timeIntervalSince1970()); }

std::string Date(int64_t seconds) {
    const std::tm tm = Local(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

std::string Time(int64_t seconds) {
    const std::tm tm = Local(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string DateTime(int64_t seconds) { return Date(seconds) + " " + Time(seconds); }

int64_t ParseDateTime(const std::string& text) {
    std::tm tm{};
    char tail = 0;
    // A seventh match means there is text after the seconds, so only exactly six is accepted.
    // Empty text fails here too.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &tail) != 6)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // -1 lets mktime work out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    const time_t t = std::mktime(&tm);
    return t < 0 ? 0 : static_cast<int64_t>(t);
}

std::string Without(std::string_view text, char drop) {
    std::string out;
    for (char c : text)
        if (c != drop) out.push_back(c);
    return out;
}

void Member(std::string& json, const char* key, const std::string& text, bool first) {
    if (!first) json.push_back(',');
    JsonVariantAppendQuoted(json, key, std::char_traits<char>::length(key));
    json.push_back(':');
    JsonVariantAppendQuoted(json, text.data(), text.size());
}

void Member(std::string& json, const char* key, int64_t number, bool first) {
    if (!first) json.push_back(',');
    JsonVariantAppendQuoted(json, key, std::char_traits<char>::length(key));
    json.push_back(':');
    json += std::to_string(number);
}

std::string EscapeLike(std::string_view text) {
    std::string out;
    for (char c : text) {
        // "a_b%" becomes "a\_b\%".
        if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// For "a;b;c" and n = 2 the loop moves start to 2 and the result is "b". Too few fields give an
// empty text.
std::string Field(const std::string& text, int n, size_t size) {
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const size_t next = text.find(';', start);
        if (next == std::string::npos) return {};
        start = next + 1;
    }
    const size_t end = text.find(';', start);
    return text.substr(start, std::min(size, (end == std::string::npos ? text.size() : end) - start));
}

}  // namespace qor::mobile::behavior_text
