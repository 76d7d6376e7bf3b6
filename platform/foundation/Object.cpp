/*
 * Builds an object's default description from its run-time class name and its address.
 */
#include "platform/foundation/Object.h"

#include <cstdio>

namespace ns {

std::string Object::description() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, ": %p>", static_cast<const void*>(this));
  std::string out(1, '<');
  out.append(className());
  out.append(buf);
  return out;
}

}  // namespace ns
