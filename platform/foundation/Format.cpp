/*
 * Expands a format string against an array of tagged arguments, and writes log lines. formatArgs()
 * walks the text once, rebuilds each conversion's flags, width and precision as a small printf
 * spec, and takes arguments strictly left to right. Integers are cut to the stated length first
 * and then printed by snprintf as one fixed wide type, so the spec and the C argument agree
 * whatever integer type the caller passed. The log functions share a mutex and an optional sink.
 */
#include "platform/foundation/Format.h"

#include <cassert>
#include <cstdio>
#include <mutex>

namespace ns {

namespace detail {

namespace {

using Kind = FormatArg::Kind;

bool isIntKind(Kind k) { return k == Kind::Int || k == Kind::UInt; }

void mismatch([[maybe_unused]] char conv) {
  // A string literal is never null, so its negation is false and the assert fires whenever it is
  // reached; with NDEBUG it vanishes and the caller carries on.
  assert(!"ns::format: argument does not match its conversion");
}

std::string describe(const FormatArg& a) {
  switch (a.kind) {
    case Kind::Value: return a.value->description();
    case Kind::OwnedValue: return a.owned.description();
    case Kind::Text: return std::string(a.text);
    case Kind::CString: return a.cstr ? a.cstr : "(null)";
    case Kind::Object: return a.object ? a.object->description() : "(null)";
    case Kind::None: return "(null)";
    case Kind::Int:
    case Kind::UInt:
    case Kind::Double:
    case Kind::Pointer: mismatch('@'); return "(null)";
  }
  return "(null)";
}

template <class... T>
void appendPrintf(std::string& out, const std::string& spec, T... v) {
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, spec.c_str(), v...);
  if (n < 0) return;
  // snprintf returns the full length without the NUL, so 127 characters still fit the buffer and
  // 128 need the second pass.
  if (static_cast<size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), v...);
  out.append(big.data(), static_cast<size_t>(n));
}

void appendUtf16Unit(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // For example, 0x4E2D takes this branch and becomes E4 B8 AD.
    out += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string formatArgs(std::string_view fmt, const FormatArg* args, size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16);
  size_t next = 0;
  static const FormatArg kMissing{};
  // Running out of arguments yields an empty one of kind None, so %d prints 0 and %@ prints (null)
  // with no read past the array.
  auto take = [&]() -> const FormatArg& { return next < count ? args[next++] : kMissing; };

  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // `start` keeps the position of the percent sign, so an unfinished or unknown conversion can
    // be copied whole.
    size_t start = i++;
    if (i >= fmt.size()) {
      out += '%';
      break;
    }
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    std::string spec = "%";
    while (i < fmt.size() && std::string_view("-+ #0'").find(fmt[i]) != std::string_view::npos) spec += fmt[i++];
    if (i < fmt.size() && fmt[i] == '*') {
      // A star takes its argument before the value does: "%*d" with 5 and 42 builds "%5lld" and
      // prints 42 after three spaces.
      spec += std::to_string(static_cast<int>(take().i));
      ++i;
    } else {
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') spec += fmt[i++];
    }
    if (i < fmt.size() && fmt[i] == '.') {
      spec += fmt[i++];
      if (i < fmt.size() && fmt[i] == '*') {
        spec += std::to_string(static_cast<int>(take().i));
        ++i;
      } else {
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') spec += fmt[i++];
      }
    }
    // Length: 0 = 32 bits, 1 = 16, 2 = 8, 3 = 64.
    int width = 0;
    while (i < fmt.size()) {
      char l = fmt[i];
      if (l == 'h') {
        // A second h narrows further, from 16 to 8 bits, while "ll" just sets 64 bits twice.
        width = width == 1 ? 2 : 1;
      } else if (l == 'l' || l == 'q' || l == 'z' || l == 't' || l == 'j' || l == 'L') {
        width = 3;
      } else {
        break;
      }
      ++i;
    }
    if (i >= fmt.size()) {
      out.append(fmt.substr(start));
      break;
    }
    char conv = fmt[i];
    switch (conv) {
      case '@': out += describe(take()); break;
      case 'd':
      case 'i': {
        const auto& a = take();
        if (!isIntKind(a.kind) && a.kind != Kind::None) mismatch(conv);
        int64_t v = a.kind == Kind::Double ? static_cast<int64_t>(a.d) : a.i;
        // The cut keeps the low bits and reads them as signed: 4294967297 under %d prints 1.
        if (width == 0) v = static_cast<int32_t>(v);
        else if (width == 1) v = static_cast<int16_t>(v);
        else if (width == 2) v = static_cast<int8_t>(v);
        appendPrintf(out, spec + "lld", static_cast<long long>(v));
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const auto& a = take();
        if (!isIntKind(a.kind) && a.kind != Kind::None) mismatch(conv);
        // Going through the unsigned types drops the sign extension: -1 under %u prints
        // 4294967295, and under %hhx prints ff.
        uint64_t v = static_cast<uint64_t>(a.i);
        if (width == 0) v = static_cast<uint32_t>(v);
        else if (width == 1) v = static_cast<uint16_t>(v);
        else if (width == 2) v = static_cast<uint8_t>(v);
        appendPrintf(out, spec + "ll" + conv, static_cast<unsigned long long>(v));
        break;
      }
      case 'c': {
        const auto& a = take();
        if (!isIntKind(a.kind) && a.kind != Kind::None) mismatch(conv);
        appendPrintf(out, spec + "c", static_cast<int>(static_cast<unsigned char>(a.i)));
        break;
      }
      case 'C': {
        const auto& a = take();
        if (!isIntKind(a.kind) && a.kind != Kind::None) mismatch(conv);
        appendUtf16Unit(out, static_cast<uint16_t>(a.i));
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        const auto& a = take();
        if (a.kind != Kind::Double && a.kind != Kind::None) mismatch(conv);
        double v = a.kind == Kind::Double ? a.d : static_cast<double>(a.i);
        appendPrintf(out, spec + conv, v);
        break;
      }
      case 's': {
        const auto& a = take();
        // Copied because a string_view need not end in NUL, which %s relies on.
        std::string text;
        if (a.kind == Kind::CString) text = a.cstr ? a.cstr : "(null)";
        else if (a.kind == Kind::Text) text = std::string(a.text);
        else if (a.kind == Kind::None) text = "(null)";
        else {
          mismatch(conv);
          text = describe(a);
        }
        appendPrintf(out, spec + "s", text.c_str());
        break;
      }
      case 'p': {
        const auto& a = take();
        const void* p = a.kind == Kind::Object ? static_cast<const void*>(a.object)
                        : a.kind == Kind::CString ? static_cast<const void*>(a.cstr)
                                                  : a.pointer;
        appendPrintf(out, spec + "p", p);
        break;
      }
      default:
        // Unknown conversions are copied as they stand.
        out.append(fmt.substr(start, i - start + 1));
        break;
    }
  }
  return out;
}

}  // namespace detail

std::string floatText(float x) { return format("%f", static_cast<double>(x)); }

namespace {
std::mutex logMutex;
void (*logSink)(std::string_view) = nullptr;
}  // namespace

void logLine(std::string_view line) {
  std::lock_guard lock(logMutex);
  // The line may lack a final NUL, so its length is passed as the precision.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  // The sink runs with logMutex held, so it must not call logLine() or setLogSink() itself.
  if (logSink) logSink(line);
}

void setLogSink(void (*sink)(std::string_view)) {
  // Waits for a line in progress, so the old sink is no longer running once this returns; null
  // turns the sink off.
  std::lock_guard lock(logMutex);
  logSink = sink;
}

}  // namespace ns
