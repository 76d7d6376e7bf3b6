/*
 * Copies bytes in and out of an owned vector and moves them to and from files through the
 * AtomicFile functions. Range checks come before any pointer arithmetic, so a refused call changes
 * nothing.
 */
#include "platform/foundation/Data.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/foundation/AtomicFile.h"

namespace ns {

DataRef Data::withBytes(const void* p, size_t n) {
  auto d = std::make_shared<Data>();
  d->append(p, n);
  return d;
}

std::optional<DataRef> Data::contentsOfFile(const std::string& path) {
  auto bytes = readFile(path);
  // An unreadable file gives nullopt, while an empty one gives an empty Data.
  if (!bytes) return std::nullopt;
  return withString(*bytes);
}

void Data::append(const void* p, size_t n) {
  if (n == 0) return;
  auto* b = static_cast<const uint8_t*>(p);
  bytes_.insert(bytes_.end(), b, b + n);
}

bool Data::getBytes(void* dst, Range r) const {
  if (!r.within(static_cast<int64_t>(bytes_.size()))) return false;
  if (r.length) std::memcpy(dst, bytes_.data() + r.location, static_cast<size_t>(r.length));
  return true;
}

std::optional<DataRef> Data::subdata(Range r) const {
  if (!r.within(static_cast<int64_t>(bytes_.size()))) return std::nullopt;
  // The result is a copy; later changes to either buffer do not show in the other.
  return withBytes(bytes_.data() + r.location, static_cast<size_t>(r.length));
}

bool Data::replaceBytes(Range r, const void* p, size_t n) {
  if (!r.within(static_cast<int64_t>(bytes_.size()))) return false;
  auto* b = static_cast<const uint8_t*>(p);
  auto first = bytes_.begin() + r.location;
  bytes_.erase(first, first + r.length);
  // The position is taken from begin() again because erase invalidated `first`. The length may
  // change: replacing 2 of 5 bytes with 4 leaves 7.
  bytes_.insert(bytes_.begin() + r.location, b, b + n);
  return true;
}

bool Data::writeToFile(const std::string& path, bool atomically) const {
  return atomically ? atomicWrite(path, view()) : writeFileInPlace(path, view());
}

}  // namespace ns
