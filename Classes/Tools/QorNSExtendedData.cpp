#include "Classes/Tools/QorNSExtendedData.h"

#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/foundation/Data.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/ZipArchive.h"
#include "platform/uikit/Loop.h"

namespace QorNSExtendedData {

namespace {

using Cache = std::unordered_map<std::string, ui::ImageRef>;

// Never destroyed: the application delegate empties it when it goes, which may be during the
// process's exit, after function-local statics have been destroyed.
std::unique_ptr<Cache>& cache() {
    static auto* c = new std::unique_ptr<Cache>();
    return *c;
}

}  // namespace

void getQorBytes2(std::span<const uint8_t> data, bool guard, void* buf, ns::Range range) {
    if (range.length <= 0 || buf == nullptr) return;
    if (guard) std::memset(buf, 0, static_cast<size_t>(range.length));
    // The unguarded form trusts its caller; a range outside still copies nothing instead of
    // reading past the data, where the platform would have raised.
    if (!range.found() || !range.within(static_cast<int64_t>(data.size()))) return;
    std::memcpy(buf, data.data() + range.location, static_cast<size_t>(range.length));
}

void getQorBytes2(const ns::Data& data, bool guard, void* buf, ns::Range range) {
    getQorBytes2(std::span<const uint8_t>(data.bytes(), data.length()), guard, buf, range);
}

std::string unpackedImageFolder() { return ns::homeDirectory() + "/Library/Caches/dazoved/qorBundle.bundle"; }

ui::ImageRef QorimageNamed(const std::string& name) {
    ui::assertMainThread();
    auto& c = cache();
    if (c) {
        if (auto it = c->find(name); it != c->end()) return it->second;
    }
    ui::ImageRef image;
    // A name that would leave the folder is only looked up among the resources, which refuse it too.
    if (ns::ZipArchive::isSafeEntryName(name)) image = ui::Image::contentsOfFile(unpackedImageFolder() + "/" + name);
    if (!image) image = ui::Image::named(name);
    if (!c) {
        c = std::make_unique<Cache>();
        c->reserve(300);
    }
    if (image) c->emplace(name, image);
    return image;
}

void ReleaseDict() { cache().reset(); }

long cachedImageCount() { return cache() ? static_cast<long>(cache()->size()) : -1; }

}  // namespace QorNSExtendedData
