/*
 * Keeps the entries in a vector, in insertion order, beside a hash index that holds positions in
 * that vector. Lookups, replacements and removals go through find(), which narrows by hash and
 * confirms with isEqual. The index must describe the vector exactly, so whatever adds, moves or
 * drops an entry updates both.
 */
#include "platform/foundation/Dictionary.h"

#include <algorithm>

#include "platform/foundation/Strings.h"

namespace ns {

DictRef Dictionary::make(std::initializer_list<Entry> entries) {
  auto d = make();
  for (const auto& [k, v] : entries) d->setObject(v, k);
  return d;
}

// Equal keys must hash alike, so numbers hash by their double value: 1 and 1.0 land in one group.
// Different keys may share a hash, which find() settles with isEqual.
size_t Dictionary::hashKey(const Value& key) {
  if (const auto* s = key.stringPtr()) return std::hash<std::string>()(*s);
  if (const auto* n = key.number()) return std::hash<double>()(n->doubleValue());
  return static_cast<size_t>(key.type());
}

ptrdiff_t Dictionary::find(const Value& key) const {
  auto [first, last] = index_.equal_range(hashKey(key));
  for (auto it = first; it != last; ++it)
    if (entries_[it->second].first.isEqual(key)) return static_cast<ptrdiff_t>(it->second);
  return -1;
}

void Dictionary::reindex() {
  index_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(hashKey(entries_[i].first), i);
}

Value Dictionary::objectForKey(const Value& key) const {
  auto i = find(key);
  return i < 0 ? Value() : entries_[static_cast<size_t>(i)].second;
}

void Dictionary::setObject(Value value, Value key) {
  if (value.isNil()) {
    removeObject(key);
    return;
  }
  if (key.isNil()) return;
  auto i = find(key);
  if (i >= 0) {
    entries_[static_cast<size_t>(i)].second = std::move(value);
    return;
  }
  // The new entry's position is the size before it is appended, and the hash is taken before the
  // key is moved away.
  index_.emplace(hashKey(key), entries_.size());
  entries_.emplace_back(std::move(key), std::move(value));
}

void Dictionary::removeObject(const Value& key) {
  auto i = find(key);
  if (i < 0) return;
  entries_.erase(entries_.begin() + i);
  // Erasing shifts later entries down by one, so their stored positions are stale: with entries 0,
  // 1 and 2, removing 1 turns 2 into 1.
  reindex();
}

void Dictionary::removeAll() {
  entries_.clear();
  index_.clear();
}

void Dictionary::addEntries(const Dictionary& other) {
  for (const auto& [k, v] : other.entries_) setObject(v, k);
}

std::vector<Value> Dictionary::allKeys() const {
  std::vector<Value> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

std::vector<Value> Dictionary::allValues() const {
  std::vector<Value> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.second);
  return out;
}

std::vector<Value> Dictionary::sortedKeys() const {
  auto keys = allKeys();
  std::stable_sort(keys.begin(), keys.end(), [](const Value& a, const Value& b) {
    if (a.isNumber() != b.isNumber()) return a.isNumber();
    if (a.isNumber()) return a.number()->compare(*b.number()) < 0;
    return str::compare(a.stringValue(), b.stringValue()) < 0;
  });
  return keys;
}

void Dictionary::enumerate(const std::function<bool(const Value&, const Value&)>& fn) const {
  // A snapshot, so the callback may change the dictionary.
  auto copy = entries_;
  for (const auto& [k, v] : copy)
    if (!fn(k, v)) return;
}

bool Dictionary::isEqual(const Dictionary& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  // With equal counts and distinct keys, finding each key in the other with an equal value is
  // enough; order does not matter.
  for (const auto& [k, v] : entries_) {
    auto i = other.find(k);
    if (i < 0 || !other.entries_[static_cast<size_t>(i)].second.isEqual(v)) return false;
  }
  return true;
}

}  // namespace ns
