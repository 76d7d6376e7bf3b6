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
    if (on && !r) recordings().push_back({&window, ChangeRecord::whole()});
    if (!on) detail::forgetWindow(&window);
}

ChangeRecord takeChanges(const Window& window) {
    ChangeRecord* r = recordOf(&window);
    if (!r) return ChangeRecord::whole();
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

namespace {

double area(const cg::Rect& r) { return r.isEmpty() ? 0 : r.width() * r.height(); }

// What a repainted part costs beyond its pixels (the walk down the tree to it), in pixels.
constexpr double kPartCost = 64 * 64;

}  // namespace

std::vector<cg::Rect> coalesceDamage(std::vector<cg::Rect> rects, size_t most) {
    std::erase_if(rects, [](const cg::Rect& r) { return r.isEmpty(); });
    if (rects.size() > kMaxCoalesced || (most <= 1 && rects.size() > 1)) {
        cg::Rect u = rects.front();
        for (const cg::Rect& r : rects) u = u.unionWith(r);
        return {u};
    }
    // A rectangle inside another (a label's old and new place, when it kept its place) goes first,
    // cheaply; then the pair whose bounding box adds the fewest pixels is joined, while that is
    // free or the parts are too many.
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = 0; j < rects.size(); ++j)
            if (i != j && rects[i].intersection(rects[j]) == rects[j]) {
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                if (j < i) --i;
                --j;
            }
    while (rects.size() > 1) {
        size_t bi = 0, bj = 0;
        double best = 0;
        bool found = false;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const double added = area(rects[i].unionWith(rects[j])) - area(rects[i]) - area(rects[j]);
                if (!found || added < best) {
                    found = true;
                    best = added;
                    bi = i;
                    bj = j;
                }
            }
        if (best > kPartCost && rects.size() <= most) break;
        rects[bi] = rects[bi].unionWith(rects[bj]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    return rects;
}

}  // namespace ui
