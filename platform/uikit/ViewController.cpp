/*
 * Loads a controller's view on first use and runs modal presentation as a two-step affair: the
 * will-appear or will-disappear call comes at once, the did-call and completion on a later turn of
 * the loop. Presenter and presented are linked both ways, strongly downwards through presented_
 * and by a raw pointer back through presenting_, so both ends have to be cleared together.
 * Presenting and dismissing call shared_from_this, so the presenter must already be owned by a
 * shared_ptr.
 */
#include "platform/uikit/ViewController.h"

#include <cstdio>

#include "platform/uikit/Application.h"
#include "platform/uikit/Loop.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/Window.h"

namespace ui {

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // The view is shared and may outlive its controller. The back pointer is cleared only while it
    // still names this one, as another controller may have taken the view over.
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    // The controller it presents outlives it only through the application's records; it must not
    // point back at a controller that has gone.
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

ViewRef ViewController::view() {
    // loading_ stops recursion: a loadView that calls view() gets the current pointer, possibly
    // null, instead of starting again. A view set beforehand skips both loadView and viewDidLoad.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_) view_ = std::make_shared<View>(Screen::main().bounds());
        view_->setViewController(this);
        loading_ = false;
        // Runs after loading_ is cleared and the view is stored, so an override can call view()
        // freely.
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(ViewRef v) {
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    view_ = std::move(v);
    if (view_) view_->setViewController(this);
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::main().bounds())); }

void ViewController::setTitle(const std::string& t) {
    title_ = t;
    navigationItem().title = t;
}

NavigationItem& ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_unique<NavigationItem>();
    return *navigationItem_;
}

NavigationController* ViewController::navigationController() const {
    // The nearest controller wins, starting with this one and then going up the parents.
    for (const ViewController* vc = this; vc; vc = vc->parent_)
        if (vc->navigation_) return vc->navigation_;
    return nullptr;
}

Responder* ViewController::nextResponder() const {
    if (view_ && view_->superview()) return view_->superview();
    if (presenting_) return presenting_;
    return nullptr;
}

bool ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc) return false;
    if (presented_) {
        std::fprintf(stderr, "ui: %s already presents %s; presentation refused\n", className().c_str(),
                     presented_->className().c_str());
        return false;
    }
    Application& app = Application::shared();
    std::shared_ptr<Window> window = app.keyWindow();
    const cg::Rect screen = window ? window->bounds() : Screen::main().bounds();
    ViewRef content = vc->view();
    // The container: a plain view the presenting side may move, resize, fade and colour.
    cg::Rect frame = screen;
    if (vc->modalPresentationStyle == ModalPresentationStyle::FormSheet) {
        cg::Size s = vc->preferredContentSize;
        // One missing dimension replaces both: {300, 0} becomes 540 by 620. On a 768 by 1024
        // screen at the origin that is centred at x = 384 - 270 = 114, y = 512 - 310 = 202.
        if (s.width <= 0 || s.height <= 0) s = {540, 620};
        frame = cg::Rect(screen.midX() - s.width / 2, screen.midY() - s.height / 2, s.width, s.height);
    }
    auto container = std::make_shared<View>(frame);
    // Bounds, not frame: the content's position is relative to the container, which already
    // carries the offset on the screen.
    content->setFrame(container->bounds());
    content->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    container->addSubview(content);
    // Both links are set before viewWillAppear, so an override can already ask for its presenter.
    presented_ = vc;
    vc->presenting_ = this;
    vc->viewWillAppear(animated);
    if (window) window->addSubview(container);
    app.pushPresentation({std::static_pointer_cast<ViewController>(shared_from_this()), vc, container});
    std::weak_ptr<ViewController> weak = vc;
    detail::nextTurn([weak, animated, completion = std::move(completion)] {
        auto v = weak.lock();
        if (!v) return;
        v->viewDidAppear(animated);
        if (completion) completion();
    });
    return true;
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    // Sent to the presented controller, the presenter dismisses it.
    if (!presented_ && presenting_) {
        presenting_->dismissViewController(animated, std::move(completion));
        return;
    }
    if (!presented_) return;
    std::shared_ptr<ViewController> vc = presented_;
    vc->viewWillDisappear(animated);
    auto self = std::static_pointer_cast<ViewController>(shared_from_this());
    std::weak_ptr<ViewController> weakSelf = self;
    // The strong vc keeps the controller alive through its last callbacks, while the presenter may
    // go meanwhile. Until this turn presented_ stays set, so a new presentation is still refused.
    detail::nextTurn([weakSelf, vc, animated, completion = std::move(completion)] {
        // The isViewLoaded test keeps view() from loading a view merely to remove it.
        if (ViewRef v = vc->isViewLoaded() ? vc->view() : nullptr) {
            if (View* container = v->superview()) container->removeFromSuperview();
            v->removeFromSuperview();
        }
        vc->viewDidDisappear(animated);
        Application::shared().removePresentation(vc.get());
        if (auto s = weakSelf.lock(); s && s->presented_ == vc) s->presented_.reset();
        vc->presenting_ = nullptr;
        // Last, with the links already cleared, so the completion may present another controller
        // from the same presenter.
        if (completion) completion();
    });
}

}  // namespace ui
