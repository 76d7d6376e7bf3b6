/*
 * Reads and writes property lists by way of a temporary libplist tree, which parse and serialize
 * release before they return, whether or not the conversion worked.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PlistBridge.h"

namespace ns {

std::optional<Value> PropertyList::read(const std::string& path) {
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  return parse(*bytes);
}

std::optional<Value> PropertyList::parse(std::string_view bytes) {
  plist::Node root = plist::parse(bytes);
  if (!root) return std::nullopt;
  auto v = plist::toValue(root);
  plist::release(root);
  return v;
}

std::optional<std::string> PropertyList::serialize(const Value& v, Format format) {
  plist::Node root = plist::fromValue(v);
  if (!root) return std::nullopt;
  auto out = plist::serialize(root, format == Format::Binary);
  plist::release(root);
  return out;
}

bool PropertyList::write(const std::string& path, const Value& v, Format format) {
  auto bytes = serialize(v, format);
  // A value that cannot be serialized stops here, before the file at path is touched.
  return bytes && atomicWrite(path, *bytes);
}

}  // namespace ns
