/*
 * Converts Values to libplist nodes and back by recursion, and writes a node tree out as XML or
 * binary bytes. A conversion is all or nothing: one child that cannot be converted fails the whole
 * tree. Nodes made by fromValue belong to the caller, while toValue, items and serialize only
 * borrow theirs.
 */
#include "platform/foundation/PlistBridge.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"

namespace ns::plist {

Node fromValue(const Value& v) {
  switch (v.type()) {
    case Value::Type::String: return plist_new_string(v.stringPtr()->c_str());
    case Value::Type::Number: {
      const Number& n = *v.number();
      // Booleans are Numbers too, so this test comes first; further down they would be written as
      // integers.
      if (n.isBool()) return plist_new_bool(n.int64() != 0);
      if (n.isFloating()) return plist_new_real(n.doubleValue());
      // The 64 bits are passed on as unsigned: -1 goes in as 18446744073709551615, and the cast in
      // toValue turns it back into -1.
      return plist_new_uint(n.kind() == Number::Kind::UnsignedLongLong ? n.uint64() : static_cast<uint64_t>(n.int64()));
    }
    case Value::Type::Date: {
      double rel = v.date()->timeIntervalSince1970() - kMacEpoch;
      // floor, not truncation, keeps the microseconds from going negative: a quarter second before
      // 2001 is -0.25, stored as second -1 and 750000 microseconds. A NaN fails the range test
      // below as well.
      double sec = std::floor(rel);
      // libplist keeps whole seconds in 32 bits (1933 to 2069); a date outside cannot be written.
      if (!(sec >= INT32_MIN && sec <= INT32_MAX)) return nullptr;
      int32_t usec = static_cast<int32_t>(std::min(999999.0, std::floor((rel - sec) * 1e6)));
      return plist_new_date(static_cast<int32_t>(sec), usec);
    }
    case Value::Type::Data: {
      auto d = v.data();
      return plist_new_data(reinterpret_cast<const char*>(d->bytes()), d->length());
    }
    case Value::Type::Array: {
      plist_t a = plist_new_array();
      for (const auto& item : *v.array()) {
        plist_t child = fromValue(item);
        if (!child) {
          // Appending hands a child over to its container, so this also frees the children added
          // so far.
          plist_free(a);
          return nullptr;
        }
        plist_array_append_item(a, child);
      }
      return a;
    }
    case Value::Type::Dictionary: {
      plist_t d = plist_new_dict();
      for (const auto& [k, item] : *v.dictionary()) {
        plist_t child = fromValue(item);
        if (!child) {
          plist_free(d);
          return nullptr;
        }
        plist_dict_set_item(d, k.stringValue().c_str(), child);
      }
      return d;
    }
    default: return nullptr;
  }
}

std::optional<Value> toValue(Node n, int depth) {
  // The root is at depth 0, so an item inside 256 nested containers is still read, and one inside
  // 257 fails the tree.
  if (!n || depth > kMaxDepth) return std::nullopt;
  switch (plist_get_node_type(n)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(n, &b);
      return Value(Number::withBool(b != 0));
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(n, &u);
      return Value(Number::withLongLong(static_cast<int64_t>(u)));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(n, &d);
      return Value(Number::withDouble(d));
    }
    case PLIST_STRING: return Value(stringOf(n).value_or(std::string()));
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(n, &sec, &usec);
      return Value(Date(kMacEpoch + sec + usec / 1e6));
    }
    case PLIST_DATA: {
      char* p = nullptr;
      uint64_t len = 0;
      // libplist hands out an allocated copy, which has to be freed here.
      plist_get_data_val(n, &p, &len);
      auto d = Data::withBytes(p, static_cast<size_t>(len));
      std::free(p);
      return Value(d);
    }
    case PLIST_ARRAY: {
      auto a = Array::make();
      for (Node child : items(n)) {
        auto item = toValue(child, depth + 1);
        if (!item) return std::nullopt;
        a->add(std::move(*item));
      }
      return Value(a);
    }
    case PLIST_DICT: {
      auto d = Dictionary::make();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(n, &it);
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        // A null item marks the end. The key is a copy to be freed on each pass, and the iterator
        // has to be freed on both ways out of the loop.
        plist_dict_next_item(n, it, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        auto value = toValue(item, depth + 1);
        std::string k = key ? key : "";
        std::free(key);
        if (!value) {
          std::free(it);
          return std::nullopt;
        }
        d->setObject(std::move(*value), Value(std::move(k)));
      }
      std::free(it);
      return Value(d);
    }
    default: return std::nullopt;
  }
}

std::vector<Node> items(Node array) {
  std::vector<Node> out;
  if (!array || plist_get_node_type(array) != PLIST_ARRAY) return out;
  out.reserve(plist_array_get_size(array));
  plist_array_iter it = nullptr;
  plist_array_new_iter(array, &it);
  for (;;) {
    plist_t item = nullptr;
    plist_array_next_item(array, it, &item);
    if (!item) break;
    // These pointers still belong to the array and are valid only as long as it is.
    out.push_back(item);
  }
  std::free(it);
  return out;
}

std::optional<std::string> serialize(Node n, bool binary) {
  if (!n) return std::nullopt;
  char* out = nullptr;
  uint32_t len = 0;
  if (binary) {
    plist_to_bin(n, &out, &len);
  } else {
    plist_to_xml(n, &out, &len);
  }
  if (!out) return std::nullopt;
  // Built with the length, since binary output can hold NUL bytes; the buffer then goes back
  // through the function that matches its format.
  std::string s(out, len);
  if (binary) plist_to_bin_free(out);
  else plist_to_xml_free(out);
  return s;
}

}  // namespace ns::plist
