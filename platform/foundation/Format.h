#pragma once
// stringWithFormat: with the Objective-C formatter's results.
//
//   %@        a Value, std::string, C text, Object (pointer or shared_ptr) or ns::nil; nil prints
//             "(null)". Width and precision are not supported on %@.
//   %d %i %u %x %X %o %c   32 bits (a wider argument is cut to its low 32 bits)
//   %ld %lld %qd %zd ...   64 bits;  %hd 16 bits;  %hhd 8 bits
//   %f %e %g %a            doubles (floats promoted); "%f" prints six decimals; rounding is
//                          snprintf's
//   %s                     a NUL-terminated UTF-8 text (std::string accepted); %% a percent sign
// Flags, width and precision as C, including "*". A conversion whose argument is of the wrong
// kind is a programming error: debug builds stop on it, release builds print what C would.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/foundation/Value.h"

namespace ns {

namespace detail {

struct FormatArg {
  enum class Kind : uint8_t { None, Int, UInt, Double, CString, Text, Value, OwnedValue, Object, Pointer };
  Kind kind = Kind::None;
  int64_t i = 0;
  double d = 0;
  std::string_view text;
  const char* cstr = nullptr;
  const ns::Value* value = nullptr;
  const ns::Object* object = nullptr;
  const void* pointer = nullptr;
  ns::Value owned;
};

template <class T>
FormatArg toArg(const T& v) {
  FormatArg a;
  if constexpr (std::is_enum_v<T>) {
    a.kind = FormatArg::Kind::Int;
    a.i = static_cast<int64_t>(v);
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_unsigned_v<T> && !std::is_same_v<T, bool>) {
      a.kind = FormatArg::Kind::UInt;
      a.i = static_cast<int64_t>(static_cast<uint64_t>(v));
    } else {
      a.kind = FormatArg::Kind::Int;
      a.i = static_cast<int64_t>(v);
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    a.kind = FormatArg::Kind::Double;
    a.d = static_cast<double>(v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    a.kind = FormatArg::Kind::Text;
    a.text = v;
  } else if constexpr (std::is_same_v<T, ns::Value>) {
    a.kind = FormatArg::Kind::Value;
    a.value = &v;
  } else if constexpr (std::is_same_v<T, ns::Nil> || std::is_same_v<T, std::nullptr_t>) {
    a.kind = FormatArg::Kind::Object;
  } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<ns::Object, std::remove_cv_t<std::remove_pointer_t<T>>>) {
    a.kind = FormatArg::Kind::Object;
    a.object = v;
  } else if constexpr (std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>) {
    a.kind = FormatArg::Kind::CString;
    a.cstr = v;
  } else if constexpr (std::is_pointer_v<T>) {
    a.kind = FormatArg::Kind::Pointer;
    a.pointer = static_cast<const void*>(v);
  } else {
    static_assert(sizeof(T) == 0, "ns::format: unsupported argument type");
  }
  return a;
}

template <class T>
FormatArg toArg(const std::shared_ptr<T>& p) {
  FormatArg a;
  if constexpr (std::is_base_of_v<ns::Object, T>) {
    a.kind = FormatArg::Kind::Object;
    a.object = p.get();
  } else {
    a.kind = FormatArg::Kind::OwnedValue;  // data, arrays and dictionaries
    a.owned = ns::Value(p);
  }
  return a;
}
inline FormatArg toArg(const char* s) {
  FormatArg a;
  a.kind = FormatArg::Kind::CString;
  a.cstr = s;
  return a;
}

std::string formatArgs(std::string_view fmt, const FormatArg* args, size_t count);

}  // namespace detail

template <class... A>
std::string format(std::string_view fmt, const A&... args) {
  const detail::FormatArg packed[] = {detail::toArg(args)..., detail::FormatArg{}};
  return detail::formatArgs(fmt, packed, sizeof...(A));
}

// "%f" of a float, the text series values pass through.
std::string floatText(float x);

// NSLog: one line to standard error and to the application log sink, if one is installed.
void logLine(std::string_view line);
template <class... A>
void log(std::string_view fmt, const A&... args) {
  logLine(format(fmt, args...));
}
void setLogSink(void (*sink)(std::string_view line));

}  // namespace ns
