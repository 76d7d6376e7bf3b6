/*
 * Gives the quote services system time and calendar fields. SystemQuoteClock creates one
 * SystemClock on first use and hands that same object to every caller. LocalDate goes through the
 * virtual LocalTime, so a replacement clock also decides the date.
 */
#include "SessionManager/QuoteServices/QuoteClock.h"

#include <time.h>

namespace qor::mobile {

namespace {

class SystemClock : public QuoteClock {
public:
    int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }
    int64_t NowMs() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
    std::tm LocalTime(int64_t t) override {
        const time_t value = static_cast<time_t>(t);
        std::tm fields{};
        localtime_r(&value, &fields);
        return fields;
    }
};

}  // namespace

int QuoteClock::LocalDate(int64_t t) {
    const std::tm f = LocalTime(t);
    // tm_year counts from 1900 and tm_mon from 0, so the fields 124, 2 and 5 give 20240305.
    return (f.tm_year + 1900) * 10000 + (f.tm_mon + 1) * 100 + f.tm_mday;
}

std::shared_ptr<QuoteClock> SystemQuoteClock() {
    static const std::shared_ptr<QuoteClock> clock = std::make_shared<SystemClock>();
    return clock;
}

std::tm UtcTime(int64_t t) {
    const time_t value = static_cast<time_t>(t);
    std::tm fields{};
    gmtime_r(&value, &fields);
    return fields;
}

}  // namespace qor::mobile
