/*
 * Edits and searches a vector of values by position or by Value::isEqual. The editing methods
 * check the index first and leave the list unchanged when they answer false.
 */
#include "platform/foundation/Array.h"

#include <algorithm>

namespace ns {

bool Array::insert(Value v, size_t at) {
  // The index may equal the count, which appends: in a list of 3, index 3 is accepted and 4 is
  // refused.
  if (at > items_.size()) return false;
  items_.insert(items_.begin() + static_cast<ptrdiff_t>(at), std::move(v));
  return true;
}

bool Array::remove(size_t at) {
  if (at >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<ptrdiff_t>(at));
  return true;
}

bool Array::replace(size_t at, Value v) {
  if (at >= items_.size()) return false;
  items_[at] = std::move(v);
  return true;
}

void Array::removeObject(const Value& v) {
  std::erase_if(items_, [&](const Value& x) { return x.isEqual(v); });
}

int64_t Array::indexOf(const Value& v) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].isEqual(v)) return static_cast<int64_t>(i);
  return kNotFound;
}

void Array::sort(const std::function<int(const Value&, const Value&)>& compare) {
  // The comparator must order consistently, as std::stable_sort requires; elements that compare as
  // 0 keep their order.
  std::stable_sort(items_.begin(), items_.end(),
                   [&](const Value& a, const Value& b) { return compare(a, b) < 0; });
}

bool Array::isEqual(const Array& other) const {
  // Equal counts are checked first, so the loop can index both lists with one counter.
  if (items_.size() != other.items_.size()) return false;
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].isEqual(other.items_[i])) return false;
  return true;
}

}  // namespace ns
