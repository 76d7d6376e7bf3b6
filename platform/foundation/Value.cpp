/*
 * Converts, prints, compares and copies dynamically typed values. A numeric read goes to the
 * stored Number if there is one, else parses a stored string, else gives zero; inside Number, the
 * kind decides which union member is read. Printing, equality and copying switch on the type,
 * which is the variant's index, and containers hand the work to their own classes or recurse.
 * Constructors turn null pointers into nil, and the container branches rely on that when they
 * dereference without a check.
 */
#include "platform/foundation/Value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <locale.h>

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NumberText.h"

namespace ns {

// ---- Number --------------------------------------------------------------------------------

Number Number::withUnsignedLongLong(uint64_t v) {
  // The constructor can only set i_, so the real value is stored afterwards. Kind and member must
  // agree, because readers choose the member by kind alone.
  Number n(Kind::UnsignedLongLong, 0);
  n.u_ = v;
  return n;
}

Number Number::withFloat(float v) {
  Number n(Kind::Float, 0);
  // Widening to double is exact, so description() can narrow it back to the same float.
  n.d_ = static_cast<double>(v);
  return n;
}

Number Number::withDouble(double v) {
  Number n(Kind::Double, 0);
  n.d_ = v;
  return n;
}

int64_t Number::int64() const {
  switch (kind_) {
    case Kind::Float:
    case Kind::Double: return text::clampToInt64(d_);
    // Values above INT64_MAX wrap instead of clamping: UINT64_MAX reads as -1.
    case Kind::UnsignedLongLong: return static_cast<int64_t>(u_);
    default: return i_;
  }
}

uint64_t Number::uint64() const {
  switch (kind_) {
    case Kind::Float:
    case Kind::Double:
      // NaN and anything above -1 up to zero give 0. From -1 down, the value passes through a
      // signed integer and wraps, so -1.0 gives UINT64_MAX; casting a negative double straight to
      // unsigned would be undefined.
      if (std::isnan(d_) || d_ <= 0) return d_ <= -1 ? static_cast<uint64_t>(text::clampToInt64(d_)) : 0;
      // As a double this literal rounds to 2^64, the first value the cast below could not
      // represent.
      if (d_ >= 18446744073709551615.0) return UINT64_MAX;
      return static_cast<uint64_t>(d_);
    case Kind::UnsignedLongLong: return u_;
    default: return static_cast<uint64_t>(i_);
  }
}

double Number::doubleValue() const {
  switch (kind_) {
    case Kind::Float:
    case Kind::Double: return d_;
    case Kind::UnsignedLongLong: return static_cast<double>(u_);
    default: return static_cast<double>(i_);
  }
}

std::string Number::description() const {
  switch (kind_) {
    case Kind::Float: return text::shortestFloat(static_cast<float>(d_));
    case Kind::Double: return text::shortestDouble(d_);
    case Kind::UnsignedLongLong: return std::to_string(u_);
    default: return std::to_string(i_);
  }
}

int Number::compare(const Number& o) const {
  if (!isFloating() && !o.isFloating()) {
    bool au = kind_ == Kind::UnsignedLongLong, bu = o.kind_ == Kind::UnsignedLongLong;
    if (au || bu) {
      // Compare through the sign first so no value wraps.
      if (!au && i_ < 0) return -1;
      if (!bu && o.i_ < 0) return 1;
      // Any signed operand is non-negative by now, so the casts keep its value. Without the two
      // checks above, -1 would compare as 18446744073709551615.
      uint64_t a = au ? u_ : static_cast<uint64_t>(i_), b = bu ? o.u_ : static_cast<uint64_t>(o.i_);
      return a < b ? -1 : a > b ? 1 : 0;
    }
    return i_ < o.i_ ? -1 : i_ > o.i_ ? 1 : 0;
  }
  // One floating side is enough to bring both to double. Kinds play no part in the result, so
  // true, 1 and 1.0 are all equal.
  double a = doubleValue(), b = o.doubleValue();
  return a < b ? -1 : a > b ? 1 : 0;
}

bool Number::isEqual(const Number& o) const { return compare(o) == 0; }

// ---- Value ---------------------------------------------------------------------------------

Value::Value(DataRef d) {
  // A null pointer leaves the variant in its first state, so the value is nil and not an empty
  // Data.
  if (d) v_ = std::move(d);
}
Value::Value(ArrayRef a) {
  if (a) v_ = std::move(a);
}
Value::Value(DictRef d) {
  if (d) v_ = std::move(d);
}

int64_t Value::longLongValue() const {
  if (const auto* n = number()) return n->int64();
  if (const auto* s = stringPtr()) return text::parseInt64(*s);
  return 0;
}

int64_t Value::integerValue() const { return longLongValue(); }

int32_t Value::intValue() const {
  // Keeps the low 32 bits without clamping: the number 4294967297 gives 1. Strings take the 32-bit
  // parser instead.
  if (const auto* n = number()) return static_cast<int32_t>(n->int64());
  if (const auto* s = stringPtr()) return text::parseInt32(*s);
  return 0;
}

uint64_t Value::unsignedLongLongValue() const {
  if (const auto* n = number()) return n->uint64();
  // A negative parse result wraps to the top of the unsigned range.
  if (const auto* s = stringPtr()) return static_cast<uint64_t>(text::parseInt64(*s));
  return 0;
}

// Narrowing drops the high bits, so 65537 gives 1.
int16_t Value::shortValue() const { return static_cast<int16_t>(longLongValue()); }
int8_t Value::charValue() const { return static_cast<int8_t>(longLongValue()); }

double Value::doubleValue() const {
  if (const auto* n = number()) return n->doubleValue();
  if (const auto* s = stringPtr()) return text::parseDouble(*s);
  return 0;
}

float Value::floatValue() const { return static_cast<float>(doubleValue()); }

bool Value::boolValue() const {
  // Floats are tested as doubles because truncation would make 0.5 false.
  if (const auto* n = number()) return n->isFloating() ? n->doubleValue() != 0 : n->uint64() != 0;
  if (const auto* s = stringPtr()) return text::parseBool(*s);
  return false;
}

std::string Value::description() const {
  switch (type()) {
    case Type::Nil: return "(null)";
    case Type::Null: return "<null>";
    case Type::Number: return number()->description();
    case Type::String: return *stringPtr();
    case Type::Date: {
      // Rounds down, where a plain cast would go toward zero: half a second before 1970 prints as
      // 23:59:59 on 31 December 1969.
      time_t t = static_cast<time_t>(std::floor(std::get<Date>(v_).timeIntervalSince1970()));
      struct tm tm {};
      gmtime_r(&t, &tm);
      char buf[64];
      std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
      return buf;
    }
    case Type::Data:
    case Type::Array:
    case Type::Dictionary: return text::plistDescription(*this, 0);
    case Type::Object: return object()->description();
  }
  // Reached when the index matches no case, as in a variant left valueless by an exception.
  return {};
}

std::string Value::stringValue() const {
  if (const auto* s = stringPtr()) return *s;
  if (const auto* n = number()) return n->description();
  // Nil, null, dates and containers give an empty string here, unlike in description().
  return {};
}

std::optional<std::string> Value::string() const {
  if (const auto* s = stringPtr()) return *s;
  return std::nullopt;
}

std::optional<Date> Value::date() const {
  if (const auto* d = std::get_if<Date>(&v_)) return *d;
  return std::nullopt;
}

DataRef Value::data() const {
  if (const auto* d = std::get_if<DataRef>(&v_)) return *d;
  return nullptr;
}
ArrayRef Value::array() const {
  if (const auto* a = std::get_if<ArrayRef>(&v_)) return *a;
  return nullptr;
}
DictRef Value::dictionary() const {
  if (const auto* d = std::get_if<DictRef>(&v_)) return *d;
  return nullptr;
}
ObjectRef Value::object() const {
  if (const auto* o = std::get_if<ObjectRef>(&v_)) return *o;
  return nullptr;
}

bool Value::isEqual(const Value& other) const {
  // The number 1 and the string "1" are therefore unequal. The cases below also depend on this
  // check when they dereference the other side's pointer.
  if (type() != other.type()) return false;
  switch (type()) {
    case Type::Nil:
    case Type::Null: return true;
    case Type::Number: return number()->isEqual(*other.number());
    case Type::String: return *stringPtr() == *other.stringPtr();
    case Type::Date: return *date() == *other.date();
    case Type::Data: {
      auto a = data(), b = other.data();
      // Two holders of one object are equal without a call into its comparison.
      return a == b || a->isEqual(*b);
    }
    case Type::Array: {
      auto a = array(), b = other.array();
      return a == b || a->isEqual(*b);
    }
    case Type::Dictionary: {
      auto a = dictionary(), b = other.dictionary();
      return a == b || a->isEqual(*b);
    }
    case Type::Object: {
      auto a = object(), b = other.object();
      return a == b || a->isEqual(*b);
    }
  }
  return false;
}

Value Value::copy() const {
  switch (type()) {
    case Type::Data: return std::make_shared<Data>(*data());
    case Type::Array: return std::make_shared<Array>(*array());
    case Type::Dictionary: return std::make_shared<Dictionary>(*dictionary());
    default: return *this;
  }
}

Value Value::deepCopy() const {
  switch (type()) {
    case Type::Data: return std::make_shared<Data>(*data());
    case Type::Array: {
      auto out = Array::make();
      // Each nested container is rebuilt in turn, so the structure must not contain itself or the
      // recursion would not end.
      for (const auto& v : *array()) out->add(v.deepCopy());
      return out;
    }
    case Type::Dictionary: {
      auto out = Dictionary::make();
      for (const auto& [k, v] : *dictionary()) out->setObject(v.deepCopy(), k);
      return out;
    }
    case Type::Object: {
      auto o = object();
      // A null result means the object offers no copy of its own, and the same instance is then
      // shared.
      if (auto c = o->deepCopy()) return Value(c);
      return *this;
    }
    // Strings, numbers and dates are held by value, so the returned Value is already independent.
    default: return *this;
  }
}

}  // namespace ns
