// Time helpers of the core: wall-clock milliseconds, local dates as YYYYMMDD numbers, and the
// fixed text forms the logs and records use. Local means the process's time zone (TZ).
#pragma once

#include <ctime>

#include "clib/WinTypes.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Seconds × 1000 + microseconds / 1000 since 1970.
INT64 clibGetTimeMillis();
// The same clock as of the last scheduler tick (a few ms behind, never ahead): for stamps no
// time-out or interval is measured from. A read of the precise clock costs about a tenth of a
// microsecond on some virtual hosts (kvm-clock), this one a few nanoseconds.
INT64 clibGetTimeMillisCoarse();
// now - start when both are non-zero and now is later, else 0.
INT64 clibTimeElapsed(INT64 now, INT64 start);
// Processor time of the process in whole seconds.
long clibGetCpuSeconds();

// Local dates as YYYYMMDD.
int clibGetCurrentDate();
int clibTimeToDate(time_t t);
// date1 - date2 in days (so the later date first gives a positive count); 0 when either is not a
// valid YYYYMMDD date.
int clibDateDiffDays(int date1, int date2);
// The time value of a local date and seconds since its midnight; 0 for an invalid date.
time_t clibMakeTime(int yyyymmdd, int secondsOfDay);
struct tm clibLocalTime(time_t t);
void GetLocalTime(SYSTEMTIME* st);

// "HH:MM:SS.mmm" (12 characters) of the local time of day of ms.
int clibFormatTimeMillis(INT64 ms, char* out, int size);
// "%04d-%02d-%02d %02d:%02d:%02d" local.
int clibFormatDateTime(time_t t, char* out, int size);
// "%04d-%02d-%02d/%02d:%02d:%02d.%03d" local.
int clibFormatDateTimeMillis(INT64 ms, char* out, int size);
// "%04d-%02d-%02d" and "%02d:%02d:%02d" local.
int clibFormatDate(time_t t, char* out, int size);
int clibFormatTime(time_t t, char* out, int size);
// "YYYY-MM-DD HH:MM:SS" read as local time → seconds since 1970; 0 when the shape or a field is
// wrong.
time_t clibParseDateTime(const char* text);
