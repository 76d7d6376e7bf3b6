#include "platform/sys/TextConversion.h"

#include <iconv.h>

#include <cerrno>
#include <strings.h>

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
  Iconv cv(from, to, mode);
  return cv.convert(bytes);
}

}  // namespace sys
