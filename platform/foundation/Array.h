#pragma once
// NSArray / NSMutableArray: a shared list of values. Out-of-range indexes never raise: reads answer
// nil and writes answer false.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/foundation/Range.h"
#include "platform/foundation/Value.h"

namespace ns {

class Array {
 public:
  Array() = default;
  explicit Array(std::vector<Value> items) : items_(std::move(items)) {}

  static ArrayRef make() { return std::make_shared<Array>(); }
  static ArrayRef make(std::initializer_list<Value> items) { return std::make_shared<Array>(items); }
  static ArrayRef withCapacity(size_t) { return make(); }  // capacity hints are ignored

  size_t count() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Value objectAtIndex(size_t i) const { return i < items_.size() ? items_[i] : Value(); }
  Value operator[](size_t i) const { return objectAtIndex(i); }
  Value firstObject() const { return objectAtIndex(0); }
  Value lastObject() const { return items_.empty() ? Value() : items_.back(); }
  const std::vector<Value>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  void add(Value v) { items_.push_back(std::move(v)); }
  void addAll(const Array& other) { items_.insert(items_.end(), other.items_.begin(), other.items_.end()); }
  bool insert(Value v, size_t at);
  bool remove(size_t at);
  bool replace(size_t at, Value v);
  void removeAll() { items_.clear(); }
  void removeLast() { if (!items_.empty()) items_.pop_back(); }
  // Removes every element equal to `v`.
  void removeObject(const Value& v);

  bool contains(const Value& v) const { return indexOf(v) != kNotFound; }
  // kNotFound when absent.
  int64_t indexOf(const Value& v) const;
  // Stable sort by a comparator answering <0, 0, >0 (NSComparisonResult).
  void sort(const std::function<int(const Value&, const Value&)>& compare);

  bool isEqual(const Array& other) const;

 private:
  std::vector<Value> items_;
};

}  // namespace ns
