// What changed in a window's view tree since the window was last painted. A window that paints
// itself asks for the record, so a frame where nothing changed looks at no view, and a frame
// after a small change (the news ticker's step) looks only at the views it touched.
#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace ui {

class View;
class Window;

struct ChangeRecord {
    // Views whose place, look or children changed: each is looked at again with its subtree.
    std::unordered_set<const View*> changed;
    // Views that left the window (never dereferenced: they may be gone): their last place is
    // painted again.
    std::unordered_set<const View*> left;
    // More was noted than is worth keeping: look at the whole tree instead.
    bool overflow = false;

    bool empty() const { return changed.empty() && left.empty() && !overflow; }
    // A record that sends the painter over the whole tree.
    static ChangeRecord whole() {
        ChangeRecord record;
        record.overflow = true;
        return record;
    }
};

// Starts or stops keeping `window`'s record. A window nobody paints keeps none.
void recordChanges(const Window& window, bool on);
// What was noted since the last call (or since recording started), and a fresh record.
ChangeRecord takeChanges(const Window& window);
// Whether anything was noted since the last take (true for a window that keeps no record).
bool hasChanges(const Window& window);

// The parts a frame repaints for the rectangles that changed: empty ones dropped, and neighbours
// joined where painting their bounding box costs no more than painting each (a repainted part
// costs its pixels and a walk of the tree), so a row of labels becomes one part, a repeated
// rectangle is painted once, and a thin column and a thin row that cross stay two parts. Past
// `most` parts, the pairs that add the fewest pixels are joined; a long list (more than
// kMaxCoalesced) is one bounding box at once.
inline constexpr size_t kMaxCoalesced = 64;
std::vector<cg::Rect> coalesceDamage(std::vector<cg::Rect> rects, size_t most);

namespace detail {
// Kept until this many views are noted between two frames; past it the record overflows.
inline constexpr size_t kMaxRecordedViews = 4096;
void noteChange(const View& view);                       // the view's own window, if recording
void noteLeft(const Window* window, const View& view);   // `view` is leaving `window`
void forgetWindow(const Window* window);                 // the window is going away
}  // namespace detail

}  // namespace ui
