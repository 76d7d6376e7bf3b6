/*
 * Zeroes the clock fields in the zone's own components, so midnight is local.
 */
#include "platform/foundation/Calendar.h"

namespace ns {

Date Calendar::startOfDay(Date d) const {
  DateComponents c = zone_.components(d);
  c.hour = c.minute = c.second = 0;
  return zone_.date(c);
}

}  // namespace ns
