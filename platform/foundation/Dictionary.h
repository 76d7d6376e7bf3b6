#pragma once
// NSDictionary / NSMutableDictionary: a shared map from string or number keys to values.
//
// Iteration follows insertion order, and replacing a value keeps its key's place, so parsed JSON
// objects keep document order. Where callers want an order that does not depend on how the
// dictionary was filled, sortedKeys() gives keys in ascending order. Keys compare with isEqual
// (the number 1 and 1.0 are one key).
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace ns {

class Dictionary {
 public:
  using Entry = std::pair<Value, Value>;

  Dictionary() = default;
  static DictRef make() { return std::make_shared<Dictionary>(); }
  static DictRef make(std::initializer_list<Entry> entries);

  size_t count() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // nil when missing.
  Value objectForKey(const Value& key) const;
  Value operator[](const Value& key) const { return objectForKey(key); }
  bool contains(const Value& key) const { return find(key) >= 0; }
  // A nil value removes the key (setValue:forKey: semantics; setObject:nil would raise).
  void setObject(Value value, Value key);
  void removeObject(const Value& key);
  void removeAll();
  void addEntries(const Dictionary& other);

  std::vector<Value> allKeys() const;
  std::vector<Value> allValues() const;
  // Keys in ascending order: numbers by value before strings by UTF-16 order.
  std::vector<Value> sortedKeys() const;
  const std::vector<Entry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  // Stops when `fn` answers false.
  void enumerate(const std::function<bool(const Value& key, const Value& value)>& fn) const;

  bool isEqual(const Dictionary& other) const;

 private:
  ptrdiff_t find(const Value& key) const;
  void reindex();
  static size_t hashKey(const Value& key);

  std::vector<Entry> entries_;
  std::unordered_multimap<size_t, size_t> index_;  // key hash -> entry position
};

}  // namespace ns
