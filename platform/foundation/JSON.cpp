/*
 * Converts between JSON text and Value trees, with an nlohmann tree as the step between. Reading
 * scans the raw bytes for nesting depth, parses them, then copies the tree into Values
 * recursively. Writing builds the tree recursively and dumps it as text. One depth limit bounds
 * the recursion in both directions.
 */
#include "platform/foundation/JSON.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NumberText.h"

namespace ns {

namespace {

using Json = nlohmann::ordered_json;
constexpr int kMaxDepth = 512;

// nlohmann's parser recurses once per nesting level; refuse documents that would nest deeper
// than any real answer before handing them over.
bool nestingWithinLimit(std::string_view s) {
  // Brackets inside strings do not count, so "[[" in quotes adds nothing. Mismatched or surplus
  // closing brackets pass here and are left for the parser to reject. The limit also bounds the
  // recursion of fromJson.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      // Step over the escaped character, or the quote in \" would end the string early.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

Value fromJson(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return Value(null);
    case Json::value_t::boolean: return Value(Number::withBool(j.get<bool>()));
    case Json::value_t::number_integer: return Value(Number::withLongLong(j.get<int64_t>()));
    // The parser gives non-negative integers this type. 5 becomes a signed 64-bit number, while
    // 9223372036854775808 does not fit one and stays unsigned.
    case Json::value_t::number_unsigned: {
      uint64_t u = j.get<uint64_t>();
      return u > static_cast<uint64_t>(INT64_MAX) ? Value(Number::withUnsignedLongLong(u))
                                                  : Value(Number::withLongLong(static_cast<int64_t>(u)));
    }
    case Json::value_t::number_float: return Value(Number::withDouble(j.get<double>()));
    case Json::value_t::string: return Value(j.get_ref<const std::string&>());
    case Json::value_t::array: {
      auto a = Array::make();
      for (const auto& item : j) a->add(fromJson(item));
      return Value(a);
    }
    case Json::value_t::object: {
      auto d = Dictionary::make();
      for (auto it = j.begin(); it != j.end(); ++it) d->setObject(fromJson(it.value()), Value(it.key()));
      return Value(d);
    }
    default: return Value();
  }
}

// Stops at the first value JSON cannot hold; `out` may then be half built, so a false result means
// it must be dropped. The root has depth 0.
bool toJson(const Value& v, Json& out, int depth) {
  if (depth > kMaxDepth) return false;
  switch (v.type()) {
    case Value::Type::Null: out = nullptr; return true;
    case Value::Type::String: out = *v.stringPtr(); return true;
    case Value::Type::Number: {
      const Number& n = *v.number();
      switch (n.kind()) {
        case Number::Kind::Bool: out = n.int64() != 0; break;
        // Widening 0.1f directly would print as 0.10000000149011612; going through its shortest
        // text gives the double 0.1.
        case Number::Kind::Float: out = text::parseDouble(text::shortestFloat(static_cast<float>(n.doubleValue()))); break;
        case Number::Kind::Double: out = n.doubleValue(); break;
        case Number::Kind::UnsignedLongLong: out = n.uint64(); break;
        default: out = n.int64(); break;
      }
      return true;
    }
    case Value::Type::Array: {
      out = Json::array();
      for (const auto& item : *v.array()) {
        Json child;
        if (!toJson(item, child, depth + 1)) return false;
        out.push_back(std::move(child));
      }
      return true;
    }
    case Value::Type::Dictionary: {
      out = Json::object();
      for (const auto& [k, item] : *v.dictionary()) {
        if (!k.isString()) return false;
        Json child;
        if (!toJson(item, child, depth + 1)) return false;
        out[*k.stringPtr()] = std::move(child);
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace

std::optional<Value> JSON::parse(std::string_view bytes) {
  if (!nestingWithinLimit(bytes)) return std::nullopt;
  // With exceptions off, damaged text comes back as a discarded value, tested next.
  Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return fromJson(j);
}

std::optional<std::string> JSON::write(const Value& v, Style style) {
  Json j;
  if (!toJson(v, j, 0)) return std::nullopt;
  // An indent of -1 keeps everything on one line. The replace handler swaps invalid UTF-8 for
  // U+FFFD, where the default handler would throw.
  return j.dump(style == Style::Pretty ? 2 : -1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

}  // namespace ns
