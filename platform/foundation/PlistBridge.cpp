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
      if (n.isBool()) return plist_new_bool(n.int64() != 0);
      if (n.isFloating()) return plist_new_real(n.doubleValue());
      return plist_new_uint(n.kind() == Number::Kind::UnsignedLongLong ? n.uint64() : static_cast<uint64_t>(n.int64()));
    }
    case Value::Type::Date: {
      double rel = v.date()->timeIntervalSince1970() - kMacEpoch;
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

std::optional<std::string> stringOf(Node n) {
  if (!n || plist_get_node_type(n) != PLIST_STRING) return std::nullopt;
  uint64_t len = 0;
  const char* p = plist_get_string_ptr(n, &len);
  return p ? std::string(p, static_cast<size_t>(len)) : std::string();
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
    out.push_back(item);
  }
  std::free(it);
  return out;
}

namespace {

uint64_t readBigEndian(std::string_view b, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

// libplist aborts (an assertion in its getters) on a string or key holding a NUL character,
// which only a damaged file contains. Binary property lists are checked for that before
// libplist sees them: every string object of the offset table is read, with every length and
// offset checked against the bytes present. Anything this check cannot follow is refused.
bool binaryStringsAreClean(std::string_view b) {
  constexpr size_t kTrailer = 32;
  if (b.size() < 8 + kTrailer) return false;
  const size_t t = b.size() - kTrailer;
  const size_t offsetSize = static_cast<uint8_t>(b[t + 6]);
  const uint64_t objects = readBigEndian(b, t + 8, 8);
  const uint64_t tableAt = readBigEndian(b, t + 24, 8);
  if (offsetSize < 1 || offsetSize > 8 || tableAt < 8 || tableAt > t) return false;
  if (objects > (t - tableAt) / offsetSize) return false;
  for (uint64_t i = 0; i < objects; ++i) {
    uint64_t at = readBigEndian(b, static_cast<size_t>(tableAt + i * offsetSize), offsetSize);
    if (at < 8 || at >= tableAt) return false;
    const uint8_t marker = static_cast<uint8_t>(b[at]);
    const uint8_t type = marker >> 4;
    if (type != 0x5 && type != 0x6 && type != 0x7) continue;
    uint64_t count = marker & 0x0F;
    size_t body = static_cast<size_t>(at) + 1;
    if (count == 0x0F) {  // the length follows as an integer object
      if (body >= tableAt || (static_cast<uint8_t>(b[body]) >> 4) != 0x1) return false;
      size_t width = size_t{1} << (static_cast<uint8_t>(b[body]) & 0x0F);
      if (width > 8 || body + 1 + width > tableAt) return false;
      count = readBigEndian(b, body + 1, width);
      body += 1 + width;
    }
    const uint64_t unit = type == 0x6 ? 2 : 1;
    if (count > (tableAt - body) / unit) return false;
    for (uint64_t k = 0; k < count; ++k) {
      size_t p = body + static_cast<size_t>(k * unit);
      if (b[p] == '\0' && (unit == 1 || b[p + 1] == '\0')) return false;
    }
  }
  return true;
}

// libplist reads nested containers by recursion, so a deep enough document exhausts the stack
// before any of its own checks run. The depth is measured here first, without recursion, and
// deeper input is refused as damage.

// Elements of an XML property list: containers plus the "plist" element and a leaf.
bool xmlNestingWithin(std::string_view b, int limit) {
  int depth = 0;
  size_t at = 0;
  auto skipPast = [&](std::string_view end) {
    const size_t found = b.find(end, at);
    at = found == std::string_view::npos ? b.size() : found + end.size();
  };
  while ((at = b.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = b.substr(at);
    if (rest.starts_with("<!--")) {
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skipPast("]]>");
    } else if (rest.starts_with("<?")) {
      skipPast("?>");
    } else if (rest.starts_with("<!")) {
      skipPast(">");
    } else if (rest.starts_with("</")) {
      --depth;
      skipPast(">");
    } else {
      const size_t close = b.find('>', at);
      if (close == std::string_view::npos) break;
      if (b[close - 1] != '/' && ++depth > limit) return false;
      at = close + 1;
    }
  }
  return true;
}

// Containers of a binary property list along the deepest chain of references from the top
// object, and the nodes libplist would make of it: it makes a node for every reference, so an
// object shared by many containers counts once per reference (a small file of shared arrays
// could otherwise expand to billions of nodes). Each object is measured once, and a reference
// back into the chain being walked (a cycle) is refused. The offset table has been checked by
// binaryStringsAreClean.
bool binaryNestingWithin(std::string_view b, int limit, uint64_t maxNodes) {
  constexpr size_t kTrailer = 32;
  const size_t t = b.size() - kTrailer;
  const size_t offsetSize = static_cast<uint8_t>(b[t + 6]);
  const size_t refSize = static_cast<uint8_t>(b[t + 7]);
  const uint64_t objects = readBigEndian(b, t + 8, 8);
  const uint64_t top = readBigEndian(b, t + 16, 8);
  const uint64_t tableAt = readBigEndian(b, t + 24, 8);
  if (refSize < 1 || refSize > 8 || top >= objects) return false;
  struct Step {
    uint64_t object = 0;
    size_t first = 0;              // the object's references: [first, first + count * refSize)
    uint64_t count = 0, next = 0;
    bool container = false;
    int deepest = 0;               // the tallest child so far
    uint64_t nodes = 1;            // this node and its children's nodes so far
  };
  auto stepFor = [&](uint64_t i, Step& s) {
    s.object = i;
    const size_t at = static_cast<size_t>(readBigEndian(b, static_cast<size_t>(tableAt + i * offsetSize), offsetSize));
    const uint8_t type = static_cast<uint8_t>(b[at]) >> 4;
    s.container = type == 0xA || type == 0xC || type == 0xD;
    if (!s.container) return true;
    s.count = static_cast<uint8_t>(b[at]) & 0x0F;
    s.first = at + 1;
    if (s.count == 0x0F) {
      if (s.first >= tableAt || (static_cast<uint8_t>(b[s.first]) >> 4) != 0x1) return false;
      const size_t width = size_t{1} << (static_cast<uint8_t>(b[s.first]) & 0x0F);
      if (width > 8 || s.first + 1 + width > tableAt) return false;
      s.count = readBigEndian(b, s.first + 1, width);
      s.first += 1 + width;
    }
    if (type == 0xD) {  // keys, then values
      if (s.count > UINT64_MAX / 2) return false;
      s.count *= 2;
    }
    return s.count <= (tableAt - s.first) / refSize;
  };
  struct Measure {
    int height = -1;  // -1: not yet, -2: on the chain being walked
    uint64_t nodes = 0;
  };
  std::vector<Measure> measured(static_cast<size_t>(objects));
  std::vector<Step> chain;
  auto enter = [&](uint64_t i) {
    Step s;
    if (!stepFor(i, s) || static_cast<int>(chain.size()) > limit) return false;
    measured[static_cast<size_t>(i)].height = -2;
    chain.push_back(s);
    return true;
  };
  if (!enter(top)) return false;
  while (!chain.empty()) {
    Step& s = chain.back();
    if (s.next == s.count) {
      Measure m{s.container ? s.deepest + 1 : 0, s.nodes};
      measured[static_cast<size_t>(s.object)] = m;
      chain.pop_back();
      if (m.height > limit || m.nodes > maxNodes) return false;
      if (!chain.empty()) {
        chain.back().deepest = std::max(chain.back().deepest, m.height);
        chain.back().nodes += m.nodes;
      }
      continue;
    }
    const uint64_t child = readBigEndian(b, s.first + static_cast<size_t>(s.next++) * refSize, refSize);
    if (child >= objects) return false;
    const Measure known = measured[static_cast<size_t>(child)];
    if (known.height == -2) return false;
    if (known.height >= 0) {
      s.deepest = std::max(s.deepest, known.height);
      s.nodes += known.nodes;
      if (s.nodes > maxNodes) return false;
    } else if (!enter(child)) {
      return false;
    }
  }
  return true;
}

}  // namespace

Node parse(std::string_view bytes) {
  if (bytes.size() < 8 || bytes.size() > UINT32_MAX) return nullptr;
  plist_t root = nullptr;
  if (bytes.substr(0, 8) == "bplist00") {
    if (!binaryStringsAreClean(bytes) || !binaryNestingWithin(bytes, kMaxDepth, kMaxNodes)) return nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  } else {
    // A text property list never holds a NUL byte; one in a key would trip the same assertion.
    if (bytes.find('\0') != std::string_view::npos || !xmlNestingWithin(bytes, kMaxDepth + 2)) return nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  }
  return root;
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
  std::string s(out, len);
  if (binary) plist_to_bin_free(out);
  else plist_to_xml_free(out);
  return s;
}

void release(Node n) {
  if (n) plist_free(n);
}

}  // namespace ns::plist
