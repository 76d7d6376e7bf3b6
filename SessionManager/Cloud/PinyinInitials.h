// Pinyin initials of a GBK (GB2312) text: each Chinese character becomes the capital letter its
// reading begins with, each ASCII character its upper-case form. Group codes are derived from
// group names with it.
#pragma once

#include <cstddef>

namespace qor::mobile {

// Writes the initials into out (outSize bytes, zero-filled first) and returns out. A text that is
// empty or not shorter than outSize gives an empty out. A character without an initial (outside
// the two GB2312 levels, or a lone lead byte at the end) gives "#"; in strict mode it makes the
// whole result empty, and the returned text is then a shared empty text.
const char* PinyinInitials(const char* text, char* out, size_t outSize, bool strict);

}  // namespace qor::mobile
