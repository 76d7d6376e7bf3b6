// Property lists are read from the bundle, the home folder and files other programs write.
// Damage must read as "no property list", never crash; the program's own "--version" reads two
// keys of the bundle's Info.plist straight from the parsed nodes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/PlistParse.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto v = ns::PropertyList::parse(bytes);
  if (v) (void)ns::PropertyList::serialize(*v, ns::PropertyList::Format::Binary);
  if (ns::plist::Node root = ns::plist::parse(bytes)) {
    (void)ns::plist::stringForKey(root, "CFBundleShortVersionString");
    (void)ns::plist::stringForKey(root, "CFBundleVersion");
    ns::plist::release(root);
  }
  return 0;
}
