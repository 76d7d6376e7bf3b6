/*
 * Converts between instants and broken-down dates, either through the C library's process zone or
 * by shifting UTC by a fixed number of seconds.
 */
#include "platform/foundation/TimeZone.h"

#include <cmath>
#include <ctime>

namespace ns {

namespace {

DateComponents fromTm(const struct tm& tm) {
  DateComponents c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.weekday = tm.tm_wday + 1;
  return c;
}

struct tm toTm(const DateComponents& c) {
  struct tm tm {};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  // A negative flag makes mktime work out whether daylight saving applies at that date.
  tm.tm_isdst = -1;
  return tm;
}

}  // namespace

int TimeZone::secondsFromGMT(Date d) const {
  if (!local_) return offset_;
  time_t t = static_cast<time_t>(std::floor(d.timeIntervalSince1970()));
  struct tm tm {};
  localtime_r(&t, &tm);
  return static_cast<int>(tm.tm_gmtoff);
}

DateComponents TimeZone::components(Date d) const {
  // Rounds down, not toward zero: -0.5 becomes -1, the last second of 1969, instead of 0.
  time_t t = static_cast<time_t>(std::floor(d.timeIntervalSince1970()));
  struct tm tm {};
  if (local_) {
    localtime_r(&t, &tm);
  } else {
    t += offset_;
    gmtime_r(&t, &tm);
  }
  return fromTm(tm);
}

Date TimeZone::date(const DateComponents& c) const {
  struct tm tm = toTm(c);
  if (local_) return Date(static_cast<double>(mktime(&tm)));
  // timegm reads the fields as UTC, so the offset comes off: 08:00 at offset 28800 is 00:00 UTC.
  return Date(static_cast<double>(timegm(&tm) - offset_));
}

}  // namespace ns
