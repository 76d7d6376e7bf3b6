/*
 * Converts text between UTF-8, the form used in memory, and the byte encodings of files. UTF-8 and
 * ASCII are checked and copied here, while the others go through iconv. The file functions add
 * reading or writing around decode() and encode(), and a failure comes back as nullopt or false.
 */
#include "platform/foundation/Encoding.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Strings.h"
#include "platform/sys/TextConversion.h"

namespace ns {

namespace {

const char* iconvName(Encoding enc) {
  switch (enc) {
    case Encoding::GB18030: return "GB18030";
    case Encoding::UTF16BE: return "UTF-16BE";
    case Encoding::UTF16LE: return "UTF-16LE";
    case Encoding::UTF16: return "UTF-16";
    // UTF8 and ASCII have no name here because decode() and encode() handle them before asking for
    // one.
    default: return nullptr;
  }
}

}  // namespace

std::optional<Encoding> encodingFromCFNumber(uint32_t cf) {
  switch (cf) {
    case 0x0600: return Encoding::ASCII;
    case 0x08000100: return Encoding::UTF8;
    case 0x0632: return Encoding::GB18030;
    case 0x0100: return Encoding::UTF16;
    case 0x10000100: return Encoding::UTF16BE;
    case 0x14000100: return Encoding::UTF16LE;
    default: return std::nullopt;
  }
}

std::optional<std::string> decode(std::string_view bytes, Encoding enc) {
  switch (enc) {
    case Encoding::UTF8:
      if (!str::isValidUtf8(bytes)) return std::nullopt;
      return std::string(bytes);
    case Encoding::ASCII:
      for (unsigned char c : bytes)
        if (c >= 0x80) return std::nullopt;
      return std::string(bytes);
    default: return sys::Iconv::convert(iconvName(enc), "UTF-8", bytes);
  }
}

std::optional<std::string> decodeCString(std::string_view bytes, Encoding enc) {
  bool wide = enc == Encoding::UTF16 || enc == Encoding::UTF16BE || enc == Encoding::UTF16LE;
  size_t end = bytes.size();
  if (wide) {
    // Steps by whole units so that only an aligned zero pair ends the text: in 41 00 00 42 the two
    // zeros belong to different units and the text goes on.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (bytes[i] == 0 && bytes[i + 1] == 0) {
        end = i;
        break;
      }
  } else {
    auto nul = bytes.find('\0');
    if (nul != std::string_view::npos) end = nul;
  }
  return decode(bytes.substr(0, end), enc);
}

std::optional<std::string> encode(std::string_view utf8, Encoding enc) {
  if (!str::isValidUtf8(utf8)) return std::nullopt;
  switch (enc) {
    case Encoding::UTF8: return std::string(utf8);
    case Encoding::ASCII:
      for (unsigned char c : utf8)
        if (c >= 0x80) return std::nullopt;
      return std::string(utf8);
    case Encoding::UTF16: {
      auto body = sys::Iconv::convert("UTF-8", "UTF-16LE", utf8);
      if (!body) return std::nullopt;
      // UTF-16LE output carries no byte-order mark, so it is put in front here.
      return std::string("\xFF\xFE", 2) + *body;
    }
    default: return sys::Iconv::convert("UTF-8", iconvName(enc), utf8);
  }
}

std::optional<std::string> readText(const std::string& path, Encoding* detected) {
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  std::string_view b(*bytes);
  auto found = [&](Encoding e, std::optional<std::string> text) {
    // `detected` is left as it was when decoding fails.
    if (text && detected) *detected = e;
    return text;
  };
  // A marked UTF-8 file is also valid UTF-8, so this test must precede the general one or the mark
  // would stay in the text.
  if (b.substr(0, 3) == "\xEF\xBB\xBF") return found(Encoding::UTF8, decode(b.substr(3), Encoding::UTF8));
  if (b.substr(0, 2) == "\xFF\xFE") return found(Encoding::UTF16, decode(b.substr(2), Encoding::UTF16LE));
  if (b.substr(0, 2) == "\xFE\xFF") return found(Encoding::UTF16, decode(b.substr(2), Encoding::UTF16BE));
  // Tried before GB18030, since UTF-8 bytes can often be read as GB18030 too and would give wrong
  // characters.
  if (str::isValidUtf8(b)) return found(Encoding::UTF8, std::string(b));
  return found(Encoding::GB18030, decode(b, Encoding::GB18030));
}

std::optional<std::string> readText(const std::string& path, Encoding enc) {
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  return decode(*bytes, enc);
}

bool writeText(const std::string& path, std::string_view utf8, Encoding enc, bool atomically) {
  auto bytes = encode(utf8, enc);
  // Encoding comes first, so text the encoding cannot hold leaves an existing file untouched.
  if (!bytes) return false;
  return atomically ? atomicWrite(path, *bytes) : writeFileInPlace(path, *bytes);
}

}  // namespace ns
