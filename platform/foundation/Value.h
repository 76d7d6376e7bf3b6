#pragma once
// One value type for what Foundation spreads over NSNumber, NSString, NSData, NSArray,
// NSDictionary, NSNull, NSDate and model objects.
//
// Strings, numbers and dates are held by value. Data, arrays, dictionaries and objects are
// reference types (shared and mutable): two holders of one list see each other's changes, as two
// Objective-C owners of one NSMutableArray do; copy() and deepCopy() make new containers.
//
// A default-constructed Value is nil. Every accessor answers for every kind and never throws:
// nil answers 0, NO and "" ("(null)" from description()), Null answers 0 and "<null>", so ported
// code keeps the behaviour of messages to nil while saying so explicitly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"

namespace ns {

class Data;
class Array;
class Dictionary;
using DataRef = std::shared_ptr<Data>;
using ArrayRef = std::shared_ptr<Array>;
using DictRef = std::shared_ptr<Dictionary>;

// NSNull.
struct Null {
  friend constexpr bool operator==(Null, Null) { return true; }
};
inline constexpr Null null{};

// The explicit nil, for "%@" arguments and for readability.
struct Nil {};
inline constexpr Nil nil{};

// NSNumber: a kind and a value. The kinds keep iOS's distinctions that callers see (bool is
// written as true/false in JSON and as "1"/"0" in texts).
class Number {
 public:
  enum class Kind : uint8_t { Bool, Char, Short, Int, LongLong, UnsignedLongLong, Float, Double };

  constexpr Number() : kind_(Kind::Int), i_(0) {}
  static constexpr Number withBool(bool v) { return Number(Kind::Bool, int64_t{v}); }
  static constexpr Number withChar(int8_t v) { return Number(Kind::Char, int64_t{v}); }
  static constexpr Number withShort(int16_t v) { return Number(Kind::Short, int64_t{v}); }
  static constexpr Number withInt(int32_t v) { return Number(Kind::Int, int64_t{v}); }
  static constexpr Number withLongLong(int64_t v) { return Number(Kind::LongLong, v); }
  static Number withUnsignedLongLong(uint64_t v);
  static Number withFloat(float v);
  static Number withDouble(double v);

  Kind kind() const { return kind_; }
  bool isFloating() const { return kind_ == Kind::Float || kind_ == Kind::Double; }
  bool isBool() const { return kind_ == Kind::Bool; }

  int64_t int64() const;     // truncated toward zero, clamped
  uint64_t uint64() const;   // C conversion of the integer value; floats truncated and clamped
  double doubleValue() const;
  std::string description() const;
  bool isEqual(const Number& o) const;
  // -1/0/1 by numeric value.
  int compare(const Number& o) const;

 private:
  constexpr Number(Kind k, int64_t v) : kind_(k), i_(v) {}
  Kind kind_;
  union {
    int64_t i_;
    uint64_t u_;
    double d_;
  };
};

class Value {
 public:
  enum class Type : uint8_t { Nil, Null, Number, String, Date, Data, Array, Dictionary, Object };

  Value() = default;
  Value(Nil) {}
  Value(Null v) : v_(v) {}
  Value(Number n) : v_(n) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(s ? Storage(std::string(s)) : Storage()) {}
  Value(Date d) : v_(d) {}
  Value(DataRef d);
  Value(ArrayRef a);
  Value(DictRef d);
  template <class T>
    requires std::is_base_of_v<Object, T>
  Value(std::shared_ptr<T> o) : v_(o ? Storage(ObjectRef(std::move(o))) : Storage()) {}
  // Numbers: bool, char kinds, short, int, 64-bit and floating types map to their NSNumber kinds.
  template <class T>
    requires(std::is_arithmetic_v<T>)
  Value(T n) : v_(numberOf(n)) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNil() const { return type() == Type::Nil; }
  bool isNull() const { return type() == Type::Null; }
  bool isNumber() const { return type() == Type::Number; }
  bool isString() const { return type() == Type::String; }
  bool isDate() const { return type() == Type::Date; }
  bool isData() const { return type() == Type::Data; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }
  bool isObject() const { return type() == Type::Object; }
  explicit operator bool() const { return !isNil(); }

  // NSString / NSNumber accessors (see the file comment for nil and Null).
  int32_t intValue() const;
  int64_t integerValue() const;
  int64_t longLongValue() const;
  uint64_t unsignedLongLongValue() const;
  int16_t shortValue() const;
  int8_t charValue() const;
  float floatValue() const;
  double doubleValue() const;
  bool boolValue() const;

  // The text "%@" prints.
  std::string description() const;
  // The string for strings, the description for numbers, "" for anything else.
  std::string stringValue() const;

  // Typed views; empty, null or nullopt when the value is of another kind.
  std::optional<std::string> string() const;
  const std::string* stringPtr() const { return std::get_if<std::string>(&v_); }
  const Number* number() const { return std::get_if<Number>(&v_); }
  std::optional<Date> date() const;
  DataRef data() const;
  ArrayRef array() const;
  DictRef dictionary() const;
  ObjectRef object() const;
  template <class T>
  std::shared_ptr<T> objectAs() const {
    return std::dynamic_pointer_cast<T>(object());
  }

  bool isEqual(const Value& other) const;
  friend bool operator==(const Value& a, const Value& b) { return a.isEqual(b); }

  // Shallow: a new container holding the same elements; other kinds are returned as they are.
  Value copy() const;
  Value mutableCopy() const { return copy(); }
  // Containers and data copied recursively; objects shared unless they implement deepCopy().
  Value deepCopy() const;

 private:
  using Storage = std::variant<std::monostate, Null, Number, std::string, Date, DataRef, ArrayRef,
                               DictRef, ObjectRef>;
  template <class T>
  static Number numberOf(T n) {
    if constexpr (std::is_same_v<T, bool>) return Number::withBool(n);
    else if constexpr (std::is_floating_point_v<T>) {
      if constexpr (sizeof(T) == sizeof(float)) return Number::withFloat(n);
      else return Number::withDouble(static_cast<double>(n));
    } else if constexpr (sizeof(T) == 1) return Number::withChar(static_cast<int8_t>(n));
    else if constexpr (sizeof(T) == 2 && std::is_signed_v<T>) return Number::withShort(n);
    else if constexpr (sizeof(T) <= 4 && std::is_signed_v<T>) return Number::withInt(n);
    else if constexpr (sizeof(T) <= 4 || std::is_signed_v<T>) return Number::withLongLong(static_cast<int64_t>(n));
    else return Number::withUnsignedLongLong(static_cast<uint64_t>(n));
  }

  Storage v_;
};

}  // namespace ns
