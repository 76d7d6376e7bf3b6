// UIView: a node of the headless view tree. Geometry in points, origin top-left; a view's frame is
// in its superview's bounds coordinates, and the bounds origin offsets the children (a child at
// frame origin p appears at p − bounds.origin), which grids use as a scroll offset.
//
// Views are shared objects (make them with ui::make<T>(...)); a parent owns its subviews, a child
// knows its parent weakly. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Responder.h"

namespace cg {
class Context;
class Recording;
}

namespace ui {

class View;
class Window;
class ViewController;
class GestureRecognizer;
using ViewRef = std::shared_ptr<View>;

// Creates a view (or any ns::Object) held by a shared pointer, as every view must be.
template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// UIViewAutoresizing bits.
enum Autoresizing : int {
    FlexibleLeftMargin = 1, FlexibleWidth = 2, FlexibleRightMargin = 4,
    FlexibleTopMargin = 8, FlexibleHeight = 16, FlexibleBottomMargin = 32,
};

enum class ContentMode : int {
    ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Redraw = 3, Center = 4, Top = 5, Bottom = 6,
    Left = 7, Right = 8, TopLeft = 9, TopRight = 10, BottomLeft = 11, BottomRight = 12,
};

class View : public Responder {
public:
    View() = default;
    explicit View(const cg::Rect& frame);
    ~View() override;
    std::string className() const override { return "View"; }

    // ---- geometry ----
    cg::Rect frame() const;   // the transformed bounding box when a transform is set
    virtual void setFrame(const cg::Rect& frame);
    cg::Rect bounds() const { return cg::Rect(boundsOrigin_, frame_.size); }
    virtual void setBounds(const cg::Rect& bounds);
    cg::Point center() const { return frame_.center(); }
    void setCenter(cg::Point c);
    const cg::AffineTransform& transform() const { return transform_; }
    void setTransform(const cg::AffineTransform& t);

    cg::Point convertPointToView(cg::Point p, const View* view) const;     // null view: window
    cg::Point convertPointFromView(cg::Point p, const View* view) const;
    cg::Rect convertRectToView(const cg::Rect& r, const View* view) const;
    cg::Rect convertRectFromView(const cg::Rect& r, const View* view) const;
    cg::Point convertToSuperview(cg::Point p) const;     // own bounds → superview bounds
    cg::Point convertFromSuperview(cg::Point p) const;

    // ---- appearance ----
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    bool isHidden() const { return hidden_; }
    // Hiding a view takes the keyboard from a first responder inside it, as leaving the window does.
    void setHidden(bool h);
    // In a window, with neither the view nor a view above it hidden.
    bool isOnScreen() const;
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    const Color& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(const Color& c);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool c) { clipsToBounds_ = c; setNeedsDisplay(); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; setNeedsDisplay(); }
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // ---- hierarchy ----
    const std::vector<ViewRef>& subviews() const { return subviews_; }   // back to front
    View* superview() const { return superview_; }
    std::shared_ptr<View> superviewRef() const;
    Window* window() const;
    // Adding a child that is already a subview moves it to the front; one with another parent moves.
    void addSubview(const ViewRef& v);
    void insertSubviewAt(const ViewRef& v, size_t index);
    void insertSubviewAbove(const ViewRef& v, const View* sibling);
    void insertSubviewBelow(const ViewRef& v, const View* sibling);
    void bringSubviewToFront(const View* v);
    void sendSubviewToBack(const View* v);
    void exchangeSubviews(size_t a, size_t b);
    // A view leaving the window (removed, or moved under a view outside one) takes the first
    // responder inside it along: it resigns once the view is off the screen, so its delegate
    // hears the end of the editing with the view no longer shown.
    virtual void removeFromSuperview();
    bool isDescendantOf(const View* v) const;
    // Depth-first: the receiver, then each subview's tree in order.
    View* viewWithTag(int tag);
    ViewRef viewWithTagRef(int tag);

    virtual void didAddSubview(View*) {}
    virtual void willRemoveSubview(View*) {}
    virtual void willMoveToSuperview(View*) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window*) {}
    virtual void didMoveToWindow() {}

    // ---- interaction ----
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool e) { multipleTouchEnabled_ = e; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }
    // Front to back; hidden, alpha < 0.01 and interaction-off views (with their subtrees) are skipped.
    virtual View* hitTest(cg::Point p, const Event* event);
    virtual bool pointInside(cg::Point p, const Event* event) const;
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }
    Responder* nextResponder() const override;

    // ---- layout ----
    int autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(int m) { autoresizingMask_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual cg::Size sizeThatFits(cg::Size size) const { (void)size; return bounds().size; }
    void sizeToFit();
    // Resigns a first responder inside this view.
    bool endEditing(bool force);

    // ---- display ----
    // Custom drawing into ui::currentContext() (a recording), called by the display pass.
    virtual void drawRect(const cg::Rect& rect);
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // The last drawRect recording (null until drawn, or when the view does no custom drawing).
    const cg::Recording* recording() const { return recording_.get(); }
    // The same, for a holder that compares it with the view's next drawing.
    std::shared_ptr<const cg::Recording> sharedRecording() const { return recording_; }
    // What the view paints itself before its drawRect recording (labels, buttons, controls);
    // used by snapshots. Coordinates are the view's bounds.
    virtual void renderContent(cg::Context& ctx) const;
    // Plain text the view shows (label, button title, field); "" for most views. For finding views.
    virtual std::string displayedText() const { return {}; }

    // ---- animations (class-level, block-less) ----
    static void beginAnimations(const std::string& name, void* context = nullptr);
    static void setAnimationDuration(double seconds);
    static void setAnimationCurve(int curve);
    static void setAnimationDelay(double seconds);
    static void setAnimationRepeatCount(double count);
    static void setAnimationRepeatAutoreverses(bool on);
    static void setAnimationBeginsFromCurrentState(bool on);
    static void setAnimationTransition(int transition, View* view, bool cache);
    // setAnimationDelegate: + setAnimationDidStopSelector: as one weak action.
    static void setAnimationDidStop(std::weak_ptr<ns::Object> delegate, std::string selector,
                                    std::function<void(const std::string& name, bool finished)> fn);
    static void commitAnimations();
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {});

    // ---- for the layer's own passes ----
    void setViewController(ViewController* vc) { viewController_ = vc; }
    ViewController* viewController() const { return viewController_; }
    // Both passes go down only where something is pending: a view that needs layout or display
    // marks its ancestors, so a tree where nothing changed costs one look at its root.
    void runLayoutPass();    // this subtree, parents first
    void runDisplayPass();   // this subtree's visible views with pending display
    bool layoutPendingBelow() const { return layoutBelow_; }
    bool displayPendingBelow() const { return displayBelow_; }

protected:
    // Called when the bounds size changes: applies the children's autoresizing masks.
    virtual void resizeSubviews(cg::Size oldSize);
    void noteChanged(const char* property);

private:
    friend class Window;
    void attach(const ViewRef& v, size_t index);
    void detachChild(View* v);
    void setWindowRecursively(Window* w);
    // A first responder inside this subtree that is no longer on the screen resigns.
    void dropFocusOffScreen();
    void applyFrame(const cg::Rect& untransformed);
    // Sets the view's own pending layout or display and marks the path up to the root.
    void markLayout();
    void markDisplay();
    // Marks the ancestors of a view whose subtree holds pending work (after it moves or shows).
    void markPathForPending();

    cg::Rect frame_;            // untransformed frame: origin and bounds size
    cg::Point boundsOrigin_;
    cg::AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false, opaque_ = true, clipsToBounds_ = false;
    Color backgroundColor_ = Color::clear();
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    Layer layer_{*this};
    int tag_ = 0;
    int autoresizingMask_ = 0;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true, needsDisplay_ = true, inLayout_ = false;
    // Something in the subtree below needs layout or display. A hidden view keeps its own mark
    // while its parent's is cleared; showing it marks the path again.
    bool layoutBelow_ = false, displayBelow_ = false;
    bool customDrawing_ = true;   // cleared when the base drawRect runs: nothing to record then

protected:
    bool userInteractionEnabled_ = true;

private:
    bool multipleTouchEnabled_ = false, exclusiveTouch_ = false;
    std::vector<ViewRef> subviews_;
    View* superview_ = nullptr;
    Window* window_ = nullptr;
    ViewController* viewController_ = nullptr;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    std::shared_ptr<cg::Recording> recording_;
};

}  // namespace ui
