#pragma once
// The image and data category every screen and the quote decoders use: a bounded byte copy out of
// a data object, and the process-wide image lookup that prefers the images the launch unpacked
// into the cache root over the application's own resources.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/foundation/Range.h"
#include "platform/uikit/Image.h"

namespace ns {
class Data;
}

namespace QorNSExtendedData {

// getQorBytes2:buf:range:. With `guard`, the first `range.length` bytes of `buf` are zeroed and
// nothing is copied unless the range lies inside `data`. Without it the caller guarantees the
// range (a range outside copies nothing rather than reading past the data). Stateless: any thread.
void getQorBytes2(std::span<const uint8_t> data, bool guard, void* buf, ns::Range range);
void getQorBytes2(const ns::Data& data, bool guard, void* buf, ns::Range range);

// "%@/Library/Caches/dazoved/qorBundle.bundle" under the home folder.
std::string unpackedImageFolder();

// QorimageNamed:. The cache, then the unpacked image folder, then the resources; found images are
// kept for the life of the process (until ReleaseDict), misses are not remembered. Main thread.
ui::ImageRef QorimageNamed(const std::string& name);

// ReleaseDict: empties and drops the cache; the next lookup loads from disk again.
void ReleaseDict();

// Entries in the cache, -1 while there is no cache (tests).
long cachedImageCount();

}  // namespace QorNSExtendedData
