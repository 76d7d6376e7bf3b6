#pragma once
// NSCalendar (Gregorian) in one time zone, the local one unless told otherwise.
#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

namespace ns {

class Calendar {
 public:
  explicit Calendar(TimeZone zone = TimeZone::local()) : zone_(zone) {}

  // 1 = Sunday ... 7 = Saturday.
  int weekday(Date d) const { return zone_.components(d).weekday; }
  DateComponents components(Date d) const { return zone_.components(d); }
  Date dateFrom(const DateComponents& c) const { return zone_.date(c); }
  // Midnight at the start of the day of `d`.
  Date startOfDay(Date d) const;

 private:
  TimeZone zone_;
};

}  // namespace ns
