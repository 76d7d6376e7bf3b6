/*
 * Maintains a tree of views: geometry, parenthood, hit testing, loss of focus, and the passes that
 * lay out and draw. Changes mostly just set flags, on the view itself and as "below" marks on its
 * ancestors; runLayoutPass and runDisplayPass later follow those marks down and clear them.
 * Parents own children through shared pointers, while superview_ and window_ are raw, so
 * attaching, removing and destroying must keep both sides in agreement. Overridable hooks run in
 * the middle of this work and may reshape the tree, which is why the passes copy the child list
 * and check the parent again.
 */
#include "platform/uikit/View.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/ChangeRecord.h"
#include "platform/uikit/Focus.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Loop.h"
#include "platform/uikit/Snapshot.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace ui {

View::View(const cg::Rect& frame) { frame_ = frame.standardized(); }

View::~View() {
    detail::forgetDisplayed(*this);
    // A recognizer may outlive the view through another owner, so its raw back pointer is cleared,
    // unless it has since been given to a different view.
    for (const auto& g : gestures_)
        if (g->view_ == this) g->view_ = nullptr;
    // Children held elsewhere live on as detached trees and must not keep pointing at this parent
    // or its window.
    for (const ViewRef& v : subviews_) {
        v->superview_ = nullptr;
        v->setWindowRecursively(nullptr);
    }
}

cg::Rect View::frame() const {
    if (transform_.isIdentity()) return frame_;
    // The transform applies about the centre.
    const cg::Point c = frame_.center();
    // The rectangle is centred on zero so the transform turns it about its middle. A 100 by 50
    // view at (10, 20) has its centre at (60, 45); a quarter turn gives a frame of (35, -5) with
    // size 50 by 100.
    const cg::Rect local(-frame_.width() / 2, -frame_.height() / 2, frame_.width(), frame_.height());
    return transform_.apply(local).offsetBy(c.x, c.y);
}

void View::applyFrame(const cg::Rect& f) {
    const cg::Size old = frame_.size;
    frame_ = f;
    // A mere move needs no new layout or drawing of the view's own content. The old size has to be
    // read before frame_ is overwritten, because the children's masks work from the difference.
    if (old != f.size) {
        markLayout();
        markDisplay();
        if (autoresizesSubviews_) resizeSubviews(old);
    }
}

void View::setFrame(const cg::Rect& r) {
    const cg::Rect f = r.standardized();
    if (transform_.isIdentity()) {
        applyFrame(f);
    } else {
        // As on the platform the result is loosely defined; keep the size, move the centre.
        setCenter(f.center());
    }
    noteChanged("frame");
}

void View::setBounds(const cg::Rect& b) {
    // The size changes about a fixed centre: growing from 100 to 120 wide moves the frame's left
    // edge 10 points left.
    const cg::Point c = frame_.center();
    boundsOrigin_ = b.origin;
    const cg::Size size{std::fabs(b.width()), std::fabs(b.height())};
    applyFrame(cg::Rect(c.x - size.width / 2, c.y - size.height / 2, size.width, size.height));
    // applyFrame marks drawing just for a new size, so a change of the origin alone needs this
    // mark.
    markDisplay();
    noteChanged("bounds");
}

void View::setCenter(cg::Point c) {
    frame_.origin = {c.x - frame_.width() / 2, c.y - frame_.height() / 2};
    noteChanged("center");
}

void View::setTransform(const cg::AffineTransform& t) {
    transform_ = t;
    noteChanged("transform");
}

void View::setAlpha(double a) {
    alpha_ = a;
    noteChanged("alpha");
}

void View::setHidden(bool h) {
    // Both answers must be taken before hidden_ is written, because isOnScreen reads it.
    const bool showing = hidden_ && !h;
    const bool leaving = h && !hidden_ && isOnScreen();
    hidden_ = h;
    // The display pass left this subtree's pending drawing while it was hidden.
    if (showing) markPathForPending();
    noteChanged("hidden");
    if (leaving) dropFocusOffScreen();
}

bool View::isOnScreen() const {
    if (!window_) return false;
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_) return false;
    return true;
}

void View::dropFocusOffScreen() { detail::noteFocusMayHaveLeft(*this); }

namespace detail {

namespace {
// One flag serves the whole program: noteFocusMayHaveLeft raises it and resignFocusLeftOffScreen
// takes it down.
bool& focusLeft() {
    static bool left = false;
    return left;
}
}  // namespace

// Records the loss without resigning anything here, so delegate code does not run in the middle of
// a change to the tree. It has to be called after the view is hidden or detached, or the responder
// still counts as on screen.
void noteFocusMayHaveLeft(const View& root) {
    auto* v = dynamic_cast<View*>(firstResponder());
    if (v && v->isDescendantOf(&root) && !v->isOnScreen()) focusLeft() = true;
}

void resignFocusLeftOffScreen() {
    // The flag is cleared before any delegate runs, so a loss noted during the resignation waits
    // for the next call.
    if (!std::exchange(focusLeft(), false)) return;
    auto* v = dynamic_cast<View*>(firstResponder());
    // A view put back on the screen in the meantime keeps its focus.
    if (!v || v->isOnScreen()) return;
    auto hold = v->shared_from_this();
    // Keys typed later belong to what is on the screen: a field gone from it takes none, even
    // one whose delegate would rather keep editing.
    if (!v->resignFirstResponder()) v->Responder::resignFirstResponder();
}

}  // namespace detail

void View::setBackgroundColor(const Color& c) {
    backgroundColor_ = c;
    noteChanged("backgroundColor");
}

void View::noteChanged(const char* property) {
    detail::noteAnimatedChange(this, property);
    detail::noteChange(*this);
}

void View::setNeedsLayout() { markLayout(); }

void View::setNeedsDisplay() {
    markDisplay();
    detail::noteChange(*this);
}

void View::markLayout() {
    needsLayout_ = true;
    // The walk stops at the first marked ancestor, trusting that the path above it is marked too.
    // That keeps repeated marking cheap. Where the chain may be broken, as when a subtree is
    // attached or a hidden view shown, markPathForPending mends it.
    for (View* p = superview_; p && !p->layoutBelow_; p = p->superview_) p->layoutBelow_ = true;
}

void View::markDisplay() {
    needsDisplay_ = true;
    for (View* p = superview_; p && !p->displayBelow_; p = p->superview_) p->displayBelow_ = true;
}

void View::markPathForPending() {
    // Reads this view's own flags without changing them, and marks the ancestors just for the kind
    // of work that is pending.
    const bool layout = needsLayout_ || layoutBelow_, display = needsDisplay_ || displayBelow_;
    for (View* p = superview_; p && layout && !p->layoutBelow_; p = p->superview_) p->layoutBelow_ = true;
    for (View* p = superview_; p && display && !p->displayBelow_; p = p->superview_) p->displayBelow_ = true;
}

void View::resizeSubviews(cg::Size old) {
    const cg::Size now = frame_.size;
    const double dw = now.width - old.width, dh = now.height - old.height;
    for (const ViewRef& v : subviews_) {
        const int m = v->autoresizingMask_;
        // With no flexible bit set, the child keeps its frame whatever the parent does.
        if (!(m & (FlexibleLeftMargin | FlexibleWidth | FlexibleRightMargin | FlexibleTopMargin |
                   FlexibleHeight | FlexibleBottomMargin)))
            continue;
        cg::Rect f = v->frame_;
        // The change is shared among the flexible parts in proportion to their sizes, as the
        // platform does; with none flexible along an axis the view keeps its place.
        auto distribute = [](double& pos, double& size, double total, double delta, bool lead, bool mid, bool trail) {
            // Say the parent grows from 200 to 230 and the child has position 50 and size 100,
            // with the leading margin and size flexible. The weight is 150, so the margin gains 30
            // * 50 / 150 = 10 and the size 20, giving position 60 and size 120. The trailing space
            // stays 50.
            const double leadSpace = pos, trailSpace = total - pos - size;
            double weight = 0;
            if (lead) weight += leadSpace;
            if (mid) weight += size;
            if (trail) weight += trailSpace;
            const int count = int(lead) + int(mid) + int(trail);
            if (count == 0) return;
            double dLead = 0, dMid = 0;
            if (weight > 0) {
                if (lead) dLead = delta * leadSpace / weight;
                if (mid) dMid = delta * size / weight;
            } else {
                // Flexible parts adding up to zero or less give no proportions, so the change is
                // split evenly: 30 points over two parts is 15 each. A trailing share needs no
                // variable, being what the other two leave.
                if (lead) dLead = delta / count;
                if (mid) dMid = delta / count;
            }
            pos += dLead;
            size += dMid;
        };
        distribute(f.origin.x, f.size.width, old.width, dw, m & FlexibleLeftMargin, m & FlexibleWidth,
                   m & FlexibleRightMargin);
        distribute(f.origin.y, f.size.height, old.height, dh, m & FlexibleTopMargin, m & FlexibleHeight,
                   m & FlexibleBottomMargin);
        // Shrinking can carry a size below zero, as when a zero-width child with just a flexible
        // width is given -10.
        f.size.width = std::max(0.0, f.size.width);
        f.size.height = std::max(0.0, f.size.height);
        // applyFrame works on the untransformed rectangle, so a transformed child is resized too,
        // and a new size passes the masks on to its own children.
        v->applyFrame(f);
    }
}

// ---- coordinates ----

cg::Point View::convertToSuperview(cg::Point p) const {
    // With the bounds origin at (0, 20) and the frame at (100, 100), the point (5, 30) becomes
    // (105, 110).
    if (transform_.isIdentity())
        return {p.x - boundsOrigin_.x + frame_.origin.x, p.y - boundsOrigin_.y + frame_.origin.y};
    const cg::Point c = frame_.center();
    const cg::Point fromCentre{p.x - boundsOrigin_.x - frame_.width() / 2, p.y - boundsOrigin_.y - frame_.height() / 2};
    const cg::Point t = transform_.apply(fromCentre);
    return {c.x + t.x, c.y + t.y};
}

cg::Point View::convertFromSuperview(cg::Point p) const {
    if (transform_.isIdentity())
        return {p.x - frame_.origin.x + boundsOrigin_.x, p.y - frame_.origin.y + boundsOrigin_.y};
    const cg::Point c = frame_.center();
    // Undoes convertToSuperview in reverse: first to an offset from the centre, then the inverse
    // transform, then back to bounds coordinates.
    const cg::Point t = transform_.invert().apply(cg::Point{p.x - c.x, p.y - c.y});
    return {t.x + boundsOrigin_.x + frame_.width() / 2, t.y + boundsOrigin_.y + frame_.height() / 2};
}

namespace {
// Up to the top of the tree (the window, or the root of a detached tree).
cg::Point toRoot(const View* v, cg::Point p, const View** root) {
    const View* cur = v;
    while (cur->superview()) {
        p = cur->convertToSuperview(p);
        cur = cur->superview();
    }
    *root = cur;
    return p;
}
cg::Point fromRoot(const View* v, cg::Point p) {
    std::vector<const View*> chain;
    // Collected from the view upwards but applied from the outermost down, since each step expects
    // a point in its parent's coordinates. The root is left out because the point is already in
    // its coordinates.
    for (const View* cur = v; cur->superview(); cur = cur->superview()) chain.push_back(cur);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->convertFromSuperview(p);
    return p;
}
}  // namespace

cg::Point View::convertPointToView(cg::Point p, const View* view) const {
    const View* root = nullptr;
    const cg::Point r = toRoot(this, p, &root);
    if (!view) return r;
    // The point is read in the target's root coordinates, so both views have to share a root for
    // the result to hold.
    return fromRoot(view, r);
}

cg::Point View::convertPointFromView(cg::Point p, const View* view) const {
    if (!view) return fromRoot(this, p);
    // Goes through the root, and the inner call with a null view ends the recursion after one
    // step.
    return convertPointFromView(view->convertPointToView(p, nullptr), nullptr);
}

cg::Rect View::convertRectToView(const cg::Rect& r, const View* view) const {
    const cg::Point a = convertPointToView(r.origin, view);
    const cg::Point b = convertPointToView({r.maxX(), r.maxY()}, view);
    // A transform may swap the two converted corners, so they are put in order again: x values of
    // 80 and 30 give a left edge of 30 and a width of 50.
    return cg::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

cg::Rect View::convertRectFromView(const cg::Rect& r, const View* view) const {
    const cg::Point a = convertPointFromView(r.origin, view);
    const cg::Point b = convertPointFromView({r.maxX(), r.maxY()}, view);
    return cg::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// ---- hierarchy ----

std::shared_ptr<View> View::superviewRef() const {
    return superview_ ? std::static_pointer_cast<View>(superview_->shared_from_this()) : nullptr;
}

Window* View::window() const { return window_; }

void View::setWindowRecursively(Window* w) {
    // A subtree staying in its window keeps its marks and gets no window hooks.
    if (window_ == w) return;
    willMoveToWindow(w);
    // The departure is noted while window_ still names the window being left.
    if (window_) detail::noteLeft(window_, *this);
    window_ = w;
    // The whole subtree lays out and draws again; the caller marks the path above it.
    needsLayout_ = needsDisplay_ = true;
    layoutBelow_ = displayBelow_ = !subviews_.empty();
    // willMoveToWindow reaches parents first; didMoveToWindow reaches children first, so a view
    // hears it once its whole subtree has the new pointer.
    for (const ViewRef& v : subviews_) v->setWindowRecursively(w);
    didMoveToWindow();
}

void View::detachChild(View* v) {
    // From the back: a view emptied of many subviews loses them last first (and a view is there
    // once), so each removal finds its entry at once and erases nothing behind it.
    auto it = std::find_if(subviews_.rbegin(), subviews_.rend(), [v](const ViewRef& s) { return s.get() == v; });
    // A reverse iterator's base lies one element further on, so it is advanced once to erase the
    // entry that was found.
    if (it != subviews_.rend()) subviews_.erase(std::next(it).base());
}

void View::attach(const ViewRef& v, size_t index) {
    assertMainThread();
    if (!v || v.get() == this) return;
    ViewRef keep = v;   // the old parent may hold the only reference
    const bool wasInWindow = v->window_ != nullptr;
    std::optional<size_t> was;   // its place among its siblings when it only moves among them
    // A move within the same parent skips the will-hooks, but didMoveToSuperview and didAddSubview
    // still run at the end.
    if (v->superview_ == this) {
        was = static_cast<size_t>(std::find(subviews_.begin(), subviews_.end(), v) - subviews_.begin());
        detachChild(v.get());
    } else {
        v->willMoveToSuperview(this);
        if (v->superview_) {
            v->superview_->willRemoveSubview(v.get());
            v->superview_->detachChild(v.get());
        }
        v->superview_ = this;
    }
    // The index counts the siblings without the moved view, as it has been detached by now.
    // Bringing the first of three to the front asks for 3 and is cut to 2.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    // window_ is null both for a window itself and for a detached tree; the cast yields the window
    // in the first case and null in the second.
    v->setWindowRecursively(window_ ? window_ : dynamic_cast<Window*>(this));
    if (wasInWindow) v->dropFocusOffScreen();
    // Set here as well because setWindowRecursively returns early when the window is unchanged.
    // Marks the view gathered elsewhere never reached these ancestors, so the path is marked too.
    v->needsLayout_ = true;
    v->markPathForPending();
    // A view placing its children in layoutSubviews does not schedule itself again.
    if (!inLayout_) markLayout();
    // A view moved in its siblings' drawing order keeps its look and place, which is all a frame
    // compares: drawn again, it has its area painted again, in the new order.
    if (was && *was != index) v->setNeedsDisplay();
    detail::noteChange(*v);
    v->didMoveToSuperview();
    didAddSubview(v.get());
}

void View::addSubview(const ViewRef& v) { attach(v, subviews_.size()); }
void View::insertSubviewAt(const ViewRef& v, size_t index) { attach(v, index); }

void View::insertSubviewAbove(const ViewRef& v, const View* sibling) {
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == sibling) {
            // Index after removal of v when it is already a child below the sibling.
            const bool below = v->superview_ == this &&
                               std::find(subviews_.begin(), subviews_.begin() + static_cast<std::ptrdiff_t>(i), v) !=
                                   subviews_.begin() + static_cast<std::ptrdiff_t>(i);
            // With A, B, C, moving A above C finds C at 2; taking A out shifts C to 1, so A
            // belongs at 2, which is i. A view from elsewhere shifts nothing and goes to i + 1.
            attach(v, below ? i : i + 1);
            return;
        }
    addSubview(v);
}

void View::insertSubviewBelow(const ViewRef& v, const View* sibling) {
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == sibling) {
            const bool below = v->superview_ == this &&
                               std::find(subviews_.begin(), subviews_.begin() + static_cast<std::ptrdiff_t>(i), v) !=
                                   subviews_.begin() + static_cast<std::ptrdiff_t>(i);
            // Moving A below C in A, B, C gives i - 1 = 1, between B and C once A has been taken
            // out.
            attach(v, below ? i - 1 : i);
            return;
        }
    addSubview(v);
}

void View::bringSubviewToFront(const View* v) {
    for (const ViewRef& s : subviews_)
        if (s.get() == v) {
            // The loop's reference points into subviews_, which attach erases from and inserts
            // into, so a copy is passed on and the loop is left at once.
            ViewRef keep = s;
            attach(keep, subviews_.size());
            return;
        }
}

void View::sendSubviewToBack(const View* v) {
    for (const ViewRef& s : subviews_)
        if (s.get() == v) {
            ViewRef keep = s;
            attach(keep, 0);
            return;
        }
}

void View::exchangeSubviews(size_t a, size_t b) {
    if (a < subviews_.size() && b < subviews_.size()) {
        // Swaps in place without any hierarchy hooks; both views are marked for drawing because
        // their painting order has changed. An index out of range does nothing.
        std::swap(subviews_[a], subviews_[b]);
        subviews_[a]->setNeedsDisplay();
        subviews_[b]->setNeedsDisplay();
    }
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    // The parent's list may hold the last reference, and detachChild would then destroy this view
    // while the method is still running.
    ViewRef keep = std::static_pointer_cast<View>(shared_from_this());
    const bool wasInWindow = window_ != nullptr;
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    superview_ = nullptr;
    parent->detachChild(this);
    setWindowRecursively(nullptr);
    if (wasInWindow) {
        // Comes after the window pointers are cleared, since the focus check looks for a responder
        // that is no longer on screen.
        dropFocusOffScreen();
        ns::RunLoop::main().releaseFreedMemoryWhenQuiet();
    }
    didMoveToSuperview();
}

bool View::isDescendantOf(const View* v) const {
    // Starts at the view itself, so a view counts as its own descendant; the focus check and
    // endEditing count on this.
    for (const View* cur = this; cur; cur = cur->superview_)
        if (cur == v) return true;
    return false;
}

View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (const ViewRef& v : subviews_)
        if (View* found = v->viewWithTag(tag)) return found;
    return nullptr;
}

ViewRef View::viewWithTagRef(int tag) {
    View* v = viewWithTag(tag);
    return v ? std::static_pointer_cast<View>(v->shared_from_this()) : nullptr;
}

// ---- interaction ----

View* View::hitTest(cg::Point p, const Event* event) {
    if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_) return nullptr;
    // A point outside this view does not reach its children, even where a child sticks out over
    // the edge, unless pointInside is overridden.
    if (!pointInside(p, event)) return nullptr;
    // Front to back; an override that reshuffles the children is tolerated by re-checking the size.
    for (size_t i = subviews_.size(); i-- > 0;) {
        if (i >= subviews_.size()) continue;
        View* child = subviews_[i].get();
        if (View* hit = child->hitTest(child->convertFromSuperview(p), event)) return hit;
    }
    return this;
}

bool View::pointInside(cg::Point p, const Event*) const { return bounds().contains(p); }

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> g) {
    if (!g) return;
    g->view_ = this;
    gestures_.push_back(std::move(g));
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    std::erase_if(gestures_, [g](const std::shared_ptr<GestureRecognizer>& x) { return x.get() == g; });
}

Responder* View::nextResponder() const {
    // The controller comes before the superview in the responder chain.
    if (viewController_) return viewController_;
    return superview_;
}

// ---- layout and display ----

void View::layoutIfNeeded() { runLayoutPass(); }

void View::sizeToFit() {
    const cg::Size s = sizeThatFits(bounds().size);
    setFrame(cg::Rect(frame_.origin, s));
}

bool View::endEditing(bool force) {
    Responder* fr = firstResponder();
    auto* v = dynamic_cast<View*>(fr);
    // Having nothing to resign counts as success; otherwise the answer is the responder's own, so
    // a text field whose delegate refuses gives false.
    if (!v || !v->isDescendantOf(this)) return true;
    (void)force;
    return v->resignFirstResponder();
}

void View::runLayoutPass() {
    if (!needsLayout_ && !layoutBelow_) return;
    layoutBelow_ = false;
    if (needsLayout_) {
        // Cleared before layoutSubviews so that a request made inside it survives for a later
        // pass. inLayout_ tells attach that children are being placed by their parent.
        needsLayout_ = false;
        inLayout_ = true;
        layoutSubviews();
        inLayout_ = false;
    }
    // Layout code may add or remove siblings, so the loop runs on a copy that keeps them alive,
    // and the parent check skips those that have left.
    const std::vector<ViewRef> children = subviews_;
    for (const ViewRef& v : children)
        if (v->superview_ == this && (v->needsLayout_ || v->layoutBelow_)) v->runLayoutPass();
    // Layout asked for below while the pass ran keeps the mark; otherwise the subtree is clean.
    layoutBelow_ = std::any_of(subviews_.begin(), subviews_.end(),
                               [](const ViewRef& v) { return v->needsLayout_ || v->layoutBelow_; });
}

// Reached when a class does not override it, or calls the base; clearing the flag spares later
// passes from making a recording.
void View::drawRect(const cg::Rect&) { customDrawing_ = false; }

void View::renderContent(cg::Context&) const {}

void View::runDisplayPass() {
    // A hidden view returns with its marks intact, which setHidden uses when the view is shown
    // again.
    if (hidden_ || (!needsDisplay_ && !displayBelow_)) return;
    displayBelow_ = false;
    // An empty view keeps needsDisplay_ set until it gets a size, yet its children are still
    // visited below.
    if (needsDisplay_ && frame_.width() > 0 && frame_.height() > 0) {
        // Cleared before drawing, so a setNeedsDisplay made inside drawRect is kept.
        needsDisplay_ = false;
        detail::noteDisplayed(*this);
        if (customDrawing_) {
            std::unique_ptr<cg::Context> ctx = cg::Context::makeRecording(frame_.size);
            {
                // The inner block ends the scoped context before the recording is moved out of
                // ctx.
                ScopedContext scoped(*ctx);
                drawRect(bounds());
            }
            // Checked again because the base drawRect may just have cleared it, in which case an
            // earlier recording is dropped too.
            if (customDrawing_) recording_ = std::make_shared<cg::Recording>(std::move(*ctx->recording()));
            else recording_.reset();
        }
    }
    const std::vector<ViewRef> children = subviews_;
    for (const ViewRef& v : children)
        if (v->superview_ == this && (v->needsDisplay_ || v->displayBelow_)) v->runDisplayPass();
    // Drawing asked for below while the pass ran keeps the mark. A hidden view's or an empty
    // one's waits without it: showing the view, or giving it a size, marks the path again.
    displayBelow_ = std::any_of(subviews_.begin(), subviews_.end(), [](const ViewRef& v) {
        // An empty child's own mark does not count, but its displayBelow_ does, since its children
        // may have a size and still need drawing.
        return !v->hidden_ && (v->displayBelow_ || (v->needsDisplay_ && v->frame_.width() > 0 && v->frame_.height() > 0));
    });
}

}  // namespace ui
