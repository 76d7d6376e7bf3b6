/*
 * Derives version numbers from the device's version text and holds the one shared configuration,
 * which reset() restores in place, so references to it stay valid.
 */
#include "platform/foundation/Environment.h"

#include "platform/foundation/NumberText.h"
#include "platform/sys/Device.h"

namespace ns {

double Environment::systemVersionNumber() const { return text::parseDouble(sys::productVersion()); }

double Environment::foundationVersionNumber() const { return systemVersionNumber() < 7 ? 993.0 : 1047.20; }

Environment& Environment::current() {
  static Environment env;
  return env;
}

void Environment::reset() {
  current() = Environment();
  sys::setDevice({});
}

}  // namespace ns
