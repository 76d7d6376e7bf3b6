// The clock of the quote services: seconds since 1970 and the device's local calendar. The
// services read time only through it, so a test moves it by hand and fixes the time zone.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

namespace qor::mobile {

class QuoteClock {
public:
    virtual ~QuoteClock() = default;
    virtual int64_t Now() = 0;
    // Milliseconds since 1970, for the rules timed below a second (page requests, send windows).
    virtual int64_t NowMs() { return Now() * 1000; }
    // The device's local calendar fields of a time.
    virtual std::tm LocalTime(int64_t t) = 0;
    // yyyymmdd of a time in local time.
    int LocalDate(int64_t t);
};

// The system clock and time zone (shared, process-wide).
std::shared_ptr<QuoteClock> SystemQuoteClock();

// UTC calendar fields of a time (for the quote server's fixed UTC+8 rules).
std::tm UtcTime(int64_t t);

}  // namespace qor::mobile
