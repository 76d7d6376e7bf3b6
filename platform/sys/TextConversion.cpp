#include "platform/sys/TextConversion.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>

namespace sys {

namespace {
const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// A decoder of these learns the byte order from the first mark it meets and keeps it for the rest
// of its life: glibc's reset to the initial state does not forget it. A converter from one of
// them is opened for each conversion.
bool learnsByteOrder(std::string_view name) {
  name = name.substr(0, name.find('/'));
  for (const char* sensing : {"UTF-16", "UTF16", "UTF-32", "UTF32", "UNICODE"})
    if (name.size() == strlen(sensing) && strncasecmp(name.data(), sensing, name.size()) == 0) return true;
  return false;
}
}  // namespace

Iconv::Iconv(std::string_view from, std::string_view to, Mode mode)
    : cd_(kInvalid), mode_(mode), fromUtf8_(false) {
  std::string f(from), t(to);
  fromUtf8_ = strcasecmp(f.c_str(), "UTF-8") == 0 || strcasecmp(f.c_str(), "UTF8") == 0;
  cd_ = iconv_open(t.c_str(), f.c_str());
}

Iconv::~Iconv() {
  if (cd_ != kInvalid) iconv_close(static_cast<iconv_t>(cd_));
}

bool Iconv::isValid() const { return cd_ != kInvalid; }

std::optional<std::string> Iconv::convert(std::string_view bytes) {
  if (cd_ == kInvalid) return std::nullopt;
  auto cd = static_cast<iconv_t>(cd_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.resize(bytes.size() * 4 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  for (;;) {
    size_t r = inLeft ? iconv(cd, &in, &inLeft, &dst, &outLeft) : iconv(cd, nullptr, nullptr, &dst, &outLeft);
    if (r != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // EILSEQ (invalid or unmappable) or EINVAL (incomplete at the end).
    if (mode_ == Mode::Strict || inLeft == 0) {
      if (mode_ == Mode::Strict) return std::nullopt;
      break;
    }
    size_t skip = fromUtf8_ ? utf8SequenceLength(static_cast<unsigned char>(*in)) : 1;
    if (skip > inLeft) skip = inLeft;
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

std::optional<std::string> Iconv::convert(std::string_view from, std::string_view to,
                                          std::string_view bytes, Mode mode) {
  // Opening a converter costs more than most conversions (glibc loads and sets up its tables), and
  // a converter holds a shift state, so it is not shared between threads: each thread keeps one
  // per pair of names, opened on first use and closed when the thread ends. Every conversion
  // starts from the initial state, so a cached converter converts as a fresh one. The names are
  // the callers' own constants; the bound only keeps a caller that made names up from growing it.
  if (learnsByteOrder(from)) {
    Iconv cv(from, to, mode);
    return cv.convert(bytes);
  }
  static constexpr size_t kMaxOpen = 32;
  thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Iconv>> open;
  auto key = std::make_pair(std::string(from), std::string(to));
  auto it = open.find(key);
  if (it == open.end()) {
    if (open.size() >= kMaxOpen) open.clear();
    it = open.emplace(std::move(key), std::make_unique<Iconv>(from, to, mode)).first;
  }
  Iconv& cv = *it->second;
  cv.mode_ = mode;
  return cv.convert(bytes);
}

}  // namespace sys
