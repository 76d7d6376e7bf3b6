/*
 * Small helpers for the models: formatting, number parsing, wiping of texts, clock access and
 * local dates.
 */
#include "Classes/Model/ModelBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/foundation/NumberText.h"
#include "platform/sys/Clock.h"

namespace model {

std::string vformat(const char* fmt, va_list args) {
    va_list copy;
    // The first vsnprintf uses up its argument list, so it gets the copy and args stays fresh for
    // a second pass.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    // A result of 255 bytes still fits; 256 does not, as the terminator needs a byte too.
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

int32_t intValue(std::string_view text) { return ns::text::parseInt32(text); }

double doubleValue(std::string_view text) { return ns::text::parseDouble(text); }

void wipe(Text& text) {
    // Zeroed before reset frees the buffer, with explicit_bzero because a plain memset there could
    // be optimized away.
    if (text && !text->empty()) explicit_bzero(text->data(), text->size());
    text.reset();
}

double now() { return sys::clock().wallSeconds(); }

double monotonicNow() { return sys::clock().monotonicSeconds(); }

std::string localYmd(double seconds) {
    // Floor rounds down before 1970 too: -0.5 becomes -1, where a bare cast would give 0.
    std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

}  // namespace model
