#include "Classes/Model/ModelBase.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace model {

std::string vformat(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

int32_t intValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    bool clamped = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (!clamped) value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1) clamped = true;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

double doubleValue(std::string_view text) {
    std::string copy(text);
    const char* p = copy.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    // Only decimal forms count: "0x1A", "inf" and "nan" are not numbers to the screens.
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    if (!std::isdigit(static_cast<unsigned char>(*q)) && !(*q == '.' && std::isdigit(static_cast<unsigned char>(q[1]))))
        return 0.0;
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) return 0.0;
    char* end = nullptr;
    double v = std::strtod(p, &end);
    return end == p ? 0.0 : v;
}

}  // namespace model

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

namespace model {

void wipe(SecretBytes& bytes) {
    if (bytes && !bytes->empty()) explicit_bzero(bytes->data(), bytes->size());
    bytes.reset();
}

void wipe(Text& text) {
    if (text && !text->empty()) explicit_bzero(text->data(), text->size());
    text.reset();
}

namespace {
std::mutex g_clockLock;
bool g_testClock = false;
double g_testSeconds = 0;
}  // namespace

double now() {
    {
        std::lock_guard<std::mutex> lock(g_clockLock);
        if (g_testClock) return g_testSeconds;
    }
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double monotonicNow() {
    {
        std::lock_guard<std::mutex> lock(g_clockLock);
        if (g_testClock) return g_testSeconds;
    }
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void setTestClock(double seconds) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_testClock = true;
    g_testSeconds = seconds;
}

void advanceTestClock(double seconds) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_testSeconds += seconds;
}

void clearTestClock() {
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_testClock = false;
}

std::string localYmd(double seconds) {
    std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm {};
    localtime_r(&t, &tm);
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

}  // namespace model
