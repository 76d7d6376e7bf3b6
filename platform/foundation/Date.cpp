/*
 * Reads the current time from the installed clock on each call.
 */
#include "platform/foundation/Date.h"

#include "platform/sys/Clock.h"

namespace ns {

Date Date::now() { return Date(sys::clock().wallSeconds()); }

double Date::timeIntervalSinceNow() const { return t_ - sys::clock().wallSeconds(); }

}  // namespace ns
