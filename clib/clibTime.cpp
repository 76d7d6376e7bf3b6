/*
 * Reads the system clocks and converts between time values, local calendar fields, YYYYMMDD
 * numbers and fixed text. Conversions to local time go through one localtime_r wrapper. In the
 * other direction, parsed text is checked and passed to clibMakeTime, where mktime applies the
 * time zone. Day differences use pure calendar arithmetic instead, so daylight-saving shifts can't
 * distort them.
 */
#include "clib/clibTime.h"

#include <sys/time.h>

#include <cctype>

#include "clib/clibText.h"

namespace {

// localtime_r fills the caller's own struct, so concurrent callers don't overwrite each other as
// they could with localtime's shared buffer.
struct tm localFields(time_t t) {
    struct tm fields {};
    localtime_r(&t, &fields);
    return fields;
}

bool validDate(int y, int m, int d) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays. Requiring y >= 1 also rejects zero and
    // negative YYYYMMDD numbers.
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date (no time zone involved).
long daysFromCivil(int y, int m, int d) {
    // January and February count as months of the previous year, which puts the leap day at the
    // end of the shifted year. 1970-01-01 becomes year 1969, with era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

INT64 clibGetTimeMillis() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<INT64>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

INT64 clibGetTimeMillisCoarse() {
    struct timespec ts;
    // Falls back to the precise clock, so callers still get a usable stamp.
    if (clock_gettime(CLOCK_REALTIME_COARSE, &ts) != 0) return clibGetTimeMillis();
    return static_cast<INT64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

INT64 clibTimeElapsed(INT64 now, INT64 start) {
    // Zero stands for a time not set, and a clock set back yields 0 rather than a negative
    // interval.
    return now && start && now > start ? now - start : 0;
}

long clibGetCpuSeconds() {
    struct timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
    return static_cast<long>(ts.tv_sec);
}

int clibTimeToDate(time_t t) {
    struct tm f = localFields(t);
    // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 give 20240305.
    return (f.tm_year + 1900) * 10000 + (f.tm_mon + 1) * 100 + f.tm_mday;
}

int clibGetCurrentDate() { return clibTimeToDate(time(nullptr)); }

int clibDateDiffDays(int date1, int date2) {
    int y1 = date1 / 10000, m1 = date1 / 100 % 100, d1 = date1 % 100;
    int y2 = date2 / 10000, m2 = date2 / 100 % 100, d2 = date2 % 100;
    // An invalid date gives the same 0 as two equal dates, so callers who must tell them apart
    // have to check first. 20240301 against 20240228 gives 2, across the leap day.
    if (!validDate(y1, m1, d1) || !validDate(y2, m2, d2)) return 0;
    return static_cast<int>(daysFromCivil(y1, m1, d1) - daysFromCivil(y2, m2, d2));
}

time_t clibMakeTime(int yyyymmdd, int secondsOfDay) {
    int y = yyyymmdd / 10000, m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
    if (!validDate(y, m, d)) return 0;
    struct tm f {};
    f.tm_year = y - 1900;
    f.tm_mon = m - 1;
    f.tm_mday = d;
    f.tm_sec = secondsOfDay;  // mktime normalises seconds past 59
    // A negative value makes mktime work out whether daylight saving applies on that date; 0 would
    // claim standard time and shift summer results by the offset.
    f.tm_isdst = -1;
    time_t t = mktime(&f);
    return t == static_cast<time_t>(-1) ? 0 : t;
}

struct tm clibLocalTime(time_t t) { return localFields(t); }

void GetLocalTime(SYSTEMTIME* st) {
    if (!st) return;
    // One clock reading supplies both the seconds and the milliseconds, so the two can't come from
    // different seconds.
    INT64 ms = clibGetTimeMillis();
    struct tm f = localFields(static_cast<time_t>(ms / 1000));
    st->wYear = static_cast<WORD>(f.tm_year + 1900);
    st->wMonth = static_cast<WORD>(f.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(f.tm_wday);
    st->wDay = static_cast<WORD>(f.tm_mday);
    st->wHour = static_cast<WORD>(f.tm_hour);
    st->wMinute = static_cast<WORD>(f.tm_min);
    st->wSecond = static_cast<WORD>(f.tm_sec);
    st->wMilliseconds = static_cast<WORD>(ms % 1000);
}

int clibFormatTimeMillis(INT64 ms, char* out, int size) {
    // Whole seconds select the local fields and the remainder is printed as is: 1234567 splits
    // into 1234 s and 567 ms.
    struct tm f = localFields(static_cast<time_t>(ms / 1000));
    return clibSnprintf(out, size, "%02d:%02d:%02d.%03d", f.tm_hour, f.tm_min, f.tm_sec,
                        static_cast<int>(ms % 1000));
}

int clibFormatDateTime(time_t t, char* out, int size) {
    struct tm f = localFields(t);
    return clibSnprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d", f.tm_year + 1900, f.tm_mon + 1,
                        f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
}

int clibFormatDateTimeMillis(INT64 ms, char* out, int size) {
    struct tm f = localFields(static_cast<time_t>(ms / 1000));
    return clibSnprintf(out, size, "%04d-%02d-%02d/%02d:%02d:%02d.%03d", f.tm_year + 1900,
                        f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec,
                        static_cast<int>(ms % 1000));
}

int clibFormatDate(time_t t, char* out, int size) {
    struct tm f = localFields(t);
    return clibSnprintf(out, size, "%04d-%02d-%02d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday);
}

int clibFormatTime(time_t t, char* out, int size) {
    struct tm f = localFields(t);
    return clibSnprintf(out, size, "%02d:%02d:%02d", f.tm_hour, f.tm_min, f.tm_sec);
}

time_t clibParseDateTime(const char* text) {
    // Exactly "DDDD-DD-DD DD:DD:DD": D a digit, the rest literal.
    static constexpr char kShape[] = "DDDD-DD-DD DD:DD:DD";
    if (!text) return 0;
    for (int i = 0; kShape[i]; ++i) {
        char c = text[i];
        // A text that is too short fails here, since its terminator is neither a digit nor a
        // separator, so the loop never reads beyond it. The cast keeps bytes above 0x7F from
        // reaching isdigit as negative values.
        if (kShape[i] == 'D' ? !isdigit(static_cast<unsigned char>(c)) : c != kShape[i]) return 0;
    }
    // Index 19 must be the terminator; trailing characters, even a blank, reject the text.
    if (text[sizeof kShape - 1] != '\0') return 0;
    auto num = [&](int at, int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) v = v * 10 + (text[at + i] - '0');
        return v;
    };
    int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    if (!validDate(y, mo, d) || h > 23 || mi > 59 || s > 59) return 0;
    // "2024-03-05 01:02:03" passes on 20240305 and 3723 seconds.
    return clibMakeTime(y * 10000 + mo * 100 + d, h * 3600 + mi * 60 + s);
}
