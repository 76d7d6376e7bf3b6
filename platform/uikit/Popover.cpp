/*
 * Shows a content controller's view in a container that is placed beside an anchor rectangle in
 * the key window. The container is made once and kept through every showing: presenting positions
 * it and adds it to the window, and dismissing takes it out. size_ feeds both the container's
 * frame and the placement arithmetic, while visible_ keeps the appearance and disappearance calls
 * in pairs. A tap outside asks the delegate first and then runs the same dismiss that code calls
 * directly.
 */
#include "platform/uikit/Popover.h"

#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"

namespace ui {

PopoverController::PopoverController(std::shared_ptr<ViewController> content) {
    // Must exist before setContentViewController runs, which reads its bounds and adds the content
    // view to it.
    container_ = std::make_shared<View>(cg::Rect(0, 0, size_.width, size_.height));
    setContentViewController(std::move(content));
}

PopoverController::~PopoverController() {
    if (container_) container_->removeFromSuperview();
}

void PopoverController::setContentViewController(std::shared_ptr<ViewController> vc) {
    // Checking isViewLoaded first avoids building the outgoing controller's view only to remove
    // it.
    if (content_ && content_->isViewLoaded()) content_->view()->removeFromSuperview();
    content_ = std::move(vc);
    if (!content_) return;
    // Both sides must be positive, otherwise the size already held stays, 320 by 480 at first.
    if (content_->preferredContentSize.width > 0 && content_->preferredContentSize.height > 0)
        size_ = content_->preferredContentSize;
    // The content view goes into the container at once, before any presentation.
    ViewRef v = content_->view();
    v->setFrame(container_->bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    container_->addSubview(v);
}

void PopoverController::setPopoverContentSize(cg::Size s, bool) {
    size_ = s;
    // A visible pop-over is resized in place with its origin kept; a hidden one gets the new size
    // when it is next presented.
    if (visible_) {
        cg::Rect f = container_->frame();
        f.size = s;
        container_->setFrame(f);
    }
}

void PopoverController::presentFromRect(const cg::Rect& rect, View* view, int arrows, bool) {
    Application& app = Application::shared();
    std::shared_ptr<Window> window = app.keyWindow();
    if (!window) return;
    anchor_ = view ? view->convertRectToView(rect, nullptr) : rect;
    arrows_ = arrows;
    presentingView_ = view ? std::static_pointer_cast<View>(view->shared_from_this()) : nullptr;
    // Beside the anchor on the side the arrows allow, kept on the screen.
    const cg::Rect screen = window->bounds();
    constexpr double arrow = 13;
    // The default place is below the anchor and centred on it. An arrow names the pop-over's own
    // edge, so ArrowUp means below the anchor and ArrowLeft means to its right.
    double x = anchor_.midX() - size_.width / 2, y = anchor_.maxY() + arrow;
    if (!(arrows & ArrowUp) && (arrows & ArrowDown)) y = anchor_.minY() - arrow - size_.height;
    else if (!(arrows & (ArrowUp | ArrowDown)) && (arrows & ArrowLeft)) {
        x = anchor_.maxX() + arrow;
        y = anchor_.midY() - size_.height / 2;
    } else if (!(arrows & (ArrowUp | ArrowDown)) && (arrows & ArrowRight)) {
        x = anchor_.minX() - arrow - size_.width;
        y = anchor_.midY() - size_.height / 2;
    } else if ((arrows & ArrowDown) && y + size_.height > screen.maxY()) {
        // Both up and down are allowed but below does not fit. With an anchor from 700 to 740, a
        // height of 480 and a screen of 1024, 753 + 480 passes the edge, so y becomes 700 - 13 -
        // 480 = 207.
        y = anchor_.minY() - arrow - size_.height;
    }
    const EdgeInsets& m = popoverLayoutMargins;
    // The outer max lets the left and top margins win when there is too little room for both
    // sides.
    x = std::max(m.left, std::min(x, screen.width() - m.right - size_.width));
    y = std::max(m.top, std::min(y, screen.height() - m.bottom - size_.height));
    // A pop-over larger than the room the margins leave still starts on the screen.
    x = std::clamp(x, 0.0, std::max(0.0, screen.width() - size_.width));
    y = std::clamp(y, 0.0, std::max(0.0, screen.height() - size_.height));
    container_->setFrame(cg::Rect(x, y, size_.width, size_.height));
    container_->setBackgroundColor(backgroundColor);
    window->addSubview(container_);
    // Read before visible_ is set, so that moving a visible pop-over does not repeat
    // viewWillAppear.
    const bool wasVisible = visible_;
    visible_ = true;
    app.popoverShown(std::static_pointer_cast<PopoverController>(shared_from_this()));
    if (!wasVisible) content_->viewWillAppear(false);
}

void PopoverController::dismiss(bool) {
    if (!visible_) return;
    // Cleared before the calls below, so a dismiss made from one of them returns at once.
    visible_ = false;
    container_->removeFromSuperview();
    Application::shared().popoverHidden(this);
    if (content_) {
        content_->viewWillDisappear(false);
        content_->viewDidDisappear(false);
    }
}

bool PopoverController::dismissByOutsideTap() {
    if (!visible_) return false;
    // Keeps this object alive if the delegate drops the last other reference during its callbacks.
    auto self = std::static_pointer_cast<PopoverController>(shared_from_this());
    auto d = delegate.lock();
    // Without a delegate the tap dismisses unasked.
    if (d && !d->shouldDismissPopover(*this)) return false;
    dismiss(true);
    if (d) d->didDismissPopover(*this);
    return true;
}

}  // namespace ui
