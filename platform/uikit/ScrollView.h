// UIScrollView. The content offset is the bounds origin. A drag (harness drag, the product's wheel)
// moves the offset by the finger travel, 1:1 in the opposite direction, beyond the content range
// when `bounces` (no damping); at the end, an offset outside the range returns to the nearest valid
// one with one didScroll between willBeginDecelerating and didEndDecelerating. With pagingEnabled
// the drag ends on the nearest whole page (multiples of the bounds' size) the same way.
#pragma once

#include "platform/uikit/View.h"

namespace ui {

class ScrollView;

struct ScrollViewDelegate {
    virtual ~ScrollViewDelegate() = default;
    virtual void didScroll(ScrollView&) {}
    virtual void willBeginDragging(ScrollView&) {}
    virtual void didEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
    virtual void willBeginDecelerating(ScrollView&) {}
    virtual void didEndDecelerating(ScrollView&) {}
    virtual void didEndScrollingAnimation(ScrollView&) {}
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

class ScrollView : public View {
public:
    ScrollView() { setClipsToBounds(true); }
    explicit ScrollView(const cg::Rect& frame) : View(frame) { setClipsToBounds(true); }
    std::string className() const override { return "ScrollView"; }

    cg::Size contentSize() const { return contentSize_; }
    virtual void setContentSize(cg::Size s) { contentSize_ = s; }
    cg::Point contentOffset() const { return bounds().origin; }
    // No animation; calls didScroll (and didEndScrollingAnimation on the next turn when animated).
    void setContentOffset(cg::Point p, bool animated = false);
    EdgeInsets contentInset;
    bool bounces = true, alwaysBounceVertical = false, alwaysBounceHorizontal = false;
    bool scrollEnabled = true, pagingEnabled = false;
    bool showsHorizontalScrollIndicator = true, showsVerticalScrollIndicator = true;
    bool scrollsToTop = true;
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    std::weak_ptr<ScrollViewDelegate> scrollDelegate;

    // The valid offsets: from (−left, −top) to the content's far edge less the bounds.
    cg::Point minimumOffset() const;
    cg::Point maximumOffset() const;

    // The product's mouse wheel: one drag of `travel` (finger travel, so a wheel turned down moves
    // the content up) under the drag rule, ended at once.
    void wheel(cg::Point travel);

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

protected:
    // Every offset change (tables build the rows coming into view here).
    virtual void offsetChanged() {}
    virtual void notifyDidScroll();

private:
    void moveOffset(cg::Point p);
    void dragBy(double dx, double dy);
    void endDrag();
    cg::Size contentSize_;
    bool dragging_ = false, decelerating_ = false, moved_ = false;
};

}  // namespace ui
