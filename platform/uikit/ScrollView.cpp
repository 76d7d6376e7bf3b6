/*
 * Scrolls by moving the origin of the view's bounds. The offset changes made here go through
 * moveOffset, which runs the offsetChanged hook before notifyDidScroll tells the delegate. Touch
 * moves and the wheel share dragBy and endDrag, with dragging_ set from the first movement until
 * the end. moved_ records that a touch became a drag, in which case its end settles the offset and
 * is not passed to the base handler.
 */
#include "platform/uikit/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Loop.h"

namespace ui {

void ScrollView::notifyDidScroll() {
    if (auto d = scrollDelegate.lock()) d->didScroll(*this);
}

cg::Point ScrollView::minimumOffset() const { return {-contentInset.left, -contentInset.top}; }

// Never less than the minimum, which std::clamp requires. Without insets, content 300 high in
// bounds of 480 gives max(0, -180) = 0, and content 1000 high gives 520.
cg::Point ScrollView::maximumOffset() const {
    const cg::Point lo = minimumOffset();
    const cg::Rect b = bounds();
    return {std::max(lo.x, contentSize_.width + contentInset.right - b.width()),
            std::max(lo.y, contentSize_.height + contentInset.bottom - b.height())};
}

void ScrollView::moveOffset(cg::Point p) {
    cg::Rect b = bounds();
    b.origin = p;
    setBounds(b);
    offsetChanged();
}

void ScrollView::setContentOffset(cg::Point p, bool animated) {
    moveOffset(p);
    notifyDidScroll();
    if (animated) {
        std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
        detail::nextTurn([weak, this] {
            // The view may be destroyed before the next turn, so the weak pointer is tested before
            // any member is touched.
            if (!weak.lock()) return;
            if (auto d = scrollDelegate.lock()) d->didEndScrollingAnimation(*this);
        });
    }
}

void ScrollView::touchesBegan(const Touches& touches, const Event& event) {
    moved_ = false;
    View::touchesBegan(touches, event);
}

void ScrollView::touchesMoved(const Touches& touches, const Event& event) {
    if (!scrollEnabled || touches.empty()) {
        View::touchesMoved(touches, event);
        return;
    }
    const Touch& t = *touches.front();
    moved_ = true;
    // Travel is measured in window points because the view's own coordinates shift with each
    // offset change.
    dragBy(t.windowPoint_.x - t.previousWindowPoint_.x, t.windowPoint_.y - t.previousWindowPoint_.y);
}

void ScrollView::wheel(cg::Point travel) {
    if (!scrollEnabled) return;
    // Delegate calls in dragBy could release the last reference before endDrag runs.
    auto hold = shared_from_this();
    dragBy(travel.x, travel.y);
    endDrag();
}

void ScrollView::dragBy(double dx, double dy) {
    if (!dragging_) {
        dragging_ = true;
        if (auto d = scrollDelegate.lock()) d->willBeginDragging(*this);
    }
    const cg::Rect b = bounds();
    const bool horizontal = contentSize_.width > b.width() || alwaysBounceHorizontal;
    // Vertical is also the fallback when neither axis has anything to scroll, so small content can
    // still be pulled.
    const bool vertical = contentSize_.height > b.height() || alwaysBounceVertical || !horizontal;
    cg::Point p = contentOffset();
    if (horizontal) p.x -= dx;
    if (vertical) p.y -= dy;
    if (!bounces) {
        const cg::Point lo = minimumOffset(), hi = maximumOffset();
        p = {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
    }
    moveOffset(p);
    notifyDidScroll();
}

void ScrollView::endDrag() {
    if (!dragging_) return;
    dragging_ = false;
    const cg::Point p = contentOffset(), lo = minimumOffset(), hi = maximumOffset();
    cg::Point target = p;
    if (pagingEnabled) {
        // Paging: the drag settles on the nearest whole page (a page is the bounds' size).
        const cg::Size page = bounds().size;
        // With pages 320 wide, an offset of 500 is 1.56 pages and rounds to 640, while 150 goes
        // back to 0.
        if (page.width > 0) target.x = std::round(p.x / page.width) * page.width;
        if (page.height > 0) target.y = std::round(p.y / page.height) * page.height;
    }
    const cg::Point valid{std::clamp(target.x, lo.x, hi.x), std::clamp(target.y, lo.y, hi.y)};
    // Also true for an offset within range that lies between two pages, so paging settles through
    // the same steps.
    const bool outside = valid != p;
    auto hold = shared_from_this();
    if (auto d = scrollDelegate.lock()) d->didEndDragging(*this, outside);
    if (!outside) return;
    decelerating_ = true;
    if (auto d = scrollDelegate.lock()) d->willBeginDecelerating(*this);
    moveOffset(valid);
    notifyDidScroll();
    // Cleared after didScroll but before didEndDecelerating, so the delegate sees isDecelerating
    // as true in the first and false in the second.
    decelerating_ = false;
    if (auto d = scrollDelegate.lock()) d->didEndDecelerating(*this);
}

void ScrollView::touchesEnded(const Touches& touches, const Event& event) {
    if (moved_) {
        moved_ = false;
        endDrag();
        return;
    }
    View::touchesEnded(touches, event);
}

void ScrollView::touchesCancelled(const Touches& touches, const Event& event) {
    // A cancelled drag settles like a finished one, so the offset is not left out of range.
    if (moved_) {
        moved_ = false;
        endDrag();
        return;
    }
    View::touchesCancelled(touches, event);
}

}  // namespace ui
