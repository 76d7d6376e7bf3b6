// Property lists are read from the bundle, the home folder and files other programs write.
// Damage must read as "no property list", never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto v = ns::PropertyList::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (v) (void)ns::PropertyList::serialize(*v, ns::PropertyList::Format::Binary);
  return 0;
}
