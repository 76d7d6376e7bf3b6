#include "platform/uikit/ChangeRecord.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/uikit/Loop.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {

namespace {

struct Recording {
    const Window* window;
    ChangeRecord record;
};

// One or two windows record at a time, so a short list beats a map.
std::vector<Recording>& recordings() {
    static std::vector<Recording> list;
    return list;
}

ChangeRecord* recordOf(const Window* window) {
    for (Recording& r : recordings())
        if (r.window == window) return &r.record;
    return nullptr;
}

void overflowIfFull(ChangeRecord& r) {
    if (r.changed.size() + r.left.size() <= detail::kMaxRecordedViews) return;
    r.changed.clear();
    r.left.clear();
    r.overflow = true;
}

}  // namespace

void recordChanges(const Window& window, bool on) {
    assertMainThread();
    ChangeRecord* r = recordOf(&window);
    if (on && !r) recordings().push_back({&window, ChangeRecord{.overflow = true}});
    if (!on) detail::forgetWindow(&window);
}

ChangeRecord takeChanges(const Window& window) {
    ChangeRecord* r = recordOf(&window);
    if (!r) return ChangeRecord{.overflow = true};
    return std::exchange(*r, ChangeRecord{});
}

bool hasChanges(const Window& window) {
    const ChangeRecord* r = recordOf(&window);
    return !r || !r->empty();
}

namespace detail {

void noteChange(const View& view) {
    if (recordings().empty()) return;
    ChangeRecord* r = recordOf(view.window());
    if (!r || r->overflow) return;
    r->changed.insert(&view);
    overflowIfFull(*r);
}

void noteLeft(const Window* window, const View& view) {
    if (recordings().empty()) return;
    ChangeRecord* r = recordOf(window);
    if (!r || r->overflow) return;
    r->changed.erase(&view);
    r->left.insert(&view);
    overflowIfFull(*r);
}

void forgetWindow(const Window* window) {
    std::erase_if(recordings(), [window](const Recording& r) { return r.window == window; });
}

}  // namespace detail

}  // namespace ui
