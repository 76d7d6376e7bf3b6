/*
 * Keeps a root controller's view filling the window and ties the window to the shared application.
 * Swapping roots takes the old view out before the new one goes in, and makeKeyAndVisible
 * registers the window before it becomes key and shows.
 */
#include "platform/uikit/Window.h"

#include "platform/uikit/Application.h"
#include "platform/uikit/ChangeRecord.h"
#include "platform/uikit/Loop.h"
#include "platform/uikit/ViewController.h"

namespace ui {

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const cg::Rect& frame) : View(frame) { window_ = this; }

// Before the base destructor lets the children leave: their notes must find no record then.
Window::~Window() { detail::forgetWindow(this); }

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (vc == root_) return;
    // The local keeps the old controller alive through its callbacks, during which root_ already
    // names the new one.
    std::shared_ptr<ViewController> old = std::move(root_);
    root_ = std::move(vc);
    if (old && old->isViewLoaded()) {
        old->viewWillDisappear(false);
        old->view()->removeFromSuperview();
        old->viewDidDisappear(false);
    }
    if (root_) {
        ViewRef v = root_->view();
        v->setFrame(bounds());
        root_->viewWillAppear(false);
        // Index 0 puts the root's view behind any subviews added straight to the window.
        insertSubviewAt(v, 0);
        // Weak, so the queued call neither prolongs the controller's life nor runs once it is
        // gone.
        std::weak_ptr<ViewController> weak = root_;
        detail::nextTurn([weak] {
            if (auto r = weak.lock()) r->viewDidAppear(false);
        });
    }
}

void Window::makeKeyAndVisible() {
    // Needs a window already owned by a shared_ptr; otherwise shared_from_this throws.
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    Application::shared().addWindow(self);
    Application::shared().makeKey(this);
    setHidden(false);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

Responder* Window::nextResponder() const { return &Application::shared(); }

}  // namespace ui
