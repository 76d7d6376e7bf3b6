// UIPopoverController. The content controller's view sits at once in a container view sized to the
// content size; presenting places the container above the window and lists the pop-over in
// Application::popovers().
#pragma once

#include <memory>

#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ViewController.h"

namespace ui {

class PopoverController;

struct PopoverControllerDelegate {
    virtual ~PopoverControllerDelegate() = default;
    virtual bool shouldDismissPopover(PopoverController&) { return true; }
    virtual void didDismissPopover(PopoverController&) {}
};

enum PopoverArrow : int { ArrowUp = 1, ArrowDown = 2, ArrowLeft = 4, ArrowRight = 8, ArrowAny = 15 };

class PopoverController : public ns::Object {
public:
    explicit PopoverController(std::shared_ptr<ViewController> content);
    ~PopoverController() override;
    std::string className() const override { return "PopoverController"; }

    const std::shared_ptr<ViewController>& contentViewController() const { return content_; }
    void setContentViewController(std::shared_ptr<ViewController> vc);
    cg::Size popoverContentSize() const { return size_; }
    void setPopoverContentSize(cg::Size s, bool animated = false);
    Color backgroundColor = Color::white();
    std::weak_ptr<PopoverControllerDelegate> delegate;
    // The window's edges the pop-over keeps clear of (a screen's bars), as far as it fits.
    EdgeInsets popoverLayoutMargins;

    // `rect` in `view`'s coordinates; presenting a visible pop-over again moves it.
    void presentFromRect(const cg::Rect& rect, View* view, int arrows, bool animated);
    // From code: neither delegate method is called.
    void dismiss(bool animated);
    bool isPopoverVisible() const { return visible_; }

    // What tests read.
    const ViewRef& container() const { return container_; }
    cg::Rect anchorRect() const { return anchor_; }   // window coordinates
    int arrows() const { return arrows_; }
    View* presentingView() const { return presentingView_.lock().get(); }

    // A tap outside: asks the delegate; YES dismisses and tells it. True when dismissed.
    bool dismissByOutsideTap();

private:
    std::shared_ptr<ViewController> content_;
    ViewRef container_;
    cg::Size size_{320, 480};
    cg::Rect anchor_;
    int arrows_ = ArrowAny;
    bool visible_ = false;
    std::weak_ptr<View> presentingView_;
};

}  // namespace ui
