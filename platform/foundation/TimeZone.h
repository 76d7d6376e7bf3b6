#pragma once
// NSTimeZone: the process's local zone (as set by TZ; tests use UTC+8) or a fixed offset.
#include "platform/foundation/Date.h"

namespace ns {

// Broken-down Gregorian date and time.
struct DateComponents {
  int year = 2000;
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 0;  // 1 = Sunday ... 7 = Saturday; ignored by dateFrom
};

class TimeZone {
 public:
  static TimeZone local() { return TimeZone(true, 0); }
  static TimeZone fixed(int offsetSeconds) { return TimeZone(false, offsetSeconds); }

  bool isLocal() const { return local_; }
  int secondsFromGMT(Date d) const;
  DateComponents components(Date d) const;
  // The date of the components in this zone (seconds taken whole).
  Date date(const DateComponents& c) const;

 private:
  TimeZone(bool local, int offset) : local_(local), offset_(offset) {}
  bool local_;
  int offset_;
};

}  // namespace ns
