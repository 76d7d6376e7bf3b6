/*
 * Keeps a stack of view controllers and shows the top one under a 44-point bar, and lays out and
 * draws that bar and a toolbar. A push or pop changes the stack first; once the view is loaded,
 * show() then sends the appearance calls, hands the bar the navigation items of the whole stack,
 * and has placeContent() put the top controller's view in the content area. The bar takes its
 * title and custom views from the last item it was given. The toolbar computes the frames of its
 * items in one place and keeps its item views until the items change.
 */
#include "platform/uikit/Navigation.h"

#include "platform/graphics/Context.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Loop.h"

namespace ui {

// ---- bar ----

NavigationBar::NavigationBar() : View(cg::Rect(0, 0, 320, NavigationController::kBarHeight)) {}

// Takes off the views placed last time before placing the top item's, so the buttons of an item no
// longer on top do not linger. With no item the bar is left without custom views.
void NavigationBar::layoutSubviews() {
    // A view that has since moved to another parent is left there: the superview check keeps the
    // bar from pulling it out.
    for (const ViewRef& v : placed_)
        if (v->superview() == this) v->removeFromSuperview();
    placed_.clear();
    NavigationItem* item = topItem();
    if (!item) return;
    const cg::Rect b = bounds();
    auto place = [&](const ViewRef& v, double x) {
        if (!v) return;
        cg::Rect f = v->frame();
        // The view keeps its own size and is centred vertically: one 30 high on a bar 44 high sits
        // at y 7.
        f.origin = {x, (b.height() - f.height()) / 2};
        v->setFrame(f);
        insertSubviewAt(v, 0);
        placed_.push_back(v);
    };
    if (item->leftBarButtonItem && item->leftBarButtonItem->customView()) place(item->leftBarButtonItem->customView(), 5);
    if (item->rightBarButtonItem && item->rightBarButtonItem->customView()) {
        const ViewRef& v = item->rightBarButtonItem->customView();
        place(v, b.width() - v->frame().width() - 5);
    }
    if (item->titleView) {
        const ViewRef& v = item->titleView;
        place(v, (b.width() - v->frame().width()) / 2);
    }
}

// The fill is chosen in order: the background image, then nothing where the view has a background
// colour, then the bar tint, then black or near white by style. The title is painted last, over
// the fill, and is left out when a title view takes its place.
void NavigationBar::renderContent(cg::Context& ctx) const {
    const cg::Rect b = bounds();
    if (background_) {
        ctx.drawImageUpright(b, background_->cgImage());
    } else if (backgroundColor().alpha() == 0) {
        ctx.setFillColor((barTintColor.alpha() > 0 ? barTintColor : barStyle == 1 ? Color::black() : Color::white(0.97))
                             .cgColor());
        ctx.fillRect(b);
    }
    NavigationItem* item = topItem();
    if (item && !item->titleView && !item->title.empty())
        paintText(ctx, item->title, b, Font::boldSystemFont(17), titleColor, TextAlignment::Center, 1,
                  LineBreakMode::TruncateTail);
}

// Gives the item's title even while a title view is shown instead of it, and an empty string
// without an item.
std::string NavigationBar::displayedText() const {
    NavigationItem* item = topItem();
    return item ? item->title : "";
}

// ---- controller ----

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    // A null root leaves the stack empty. No view is loaded here; loadView() places the root's
    // view later.
    if (root) {
        root->setNavigationController(this);
        root->setParent(this);
        stack_.push_back(std::move(root));
    }
}

NavigationController::~NavigationController() {
    // The controllers are shared and may outlive this one, so their raw pointers back here are
    // cleared. The check spares a controller that another parent has taken over since.
    for (const auto& vc : stack_) {
        if (vc->navigationController() == this) vc->setNavigationController(nullptr);
        if (vc->parentViewController() == this) vc->setParent(nullptr);
    }
}

// Made on first use, so the bar can be styled before the view loads; loadView() then puts this
// same bar in place.
NavigationBar& NavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<NavigationBar>();
        bar_->setAutoresizingMask(FlexibleWidth);
    }
    return *bar_;
}

void NavigationController::loadView() {
    auto v = std::make_shared<View>(Screen::main().bounds());
    setView(v);
    content_ = std::make_shared<View>(v->bounds());
    content_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    v->addSubview(content_);
    NavigationBar& bar = navigationBar();
    bar.setFrame(cg::Rect(0, 0, v->bounds().width(), kBarHeight));
    // Added after the content view, so the bar lies above it.
    v->addSubview(bar_);
    std::vector<NavigationItem*> items;
    // Controllers pushed before the view loaded went through no show(), so the bar first learns of
    // their items here.
    for (const auto& vc : stack_) items.push_back(&vc->navigationItem());
    bar.setItems(items);
    placeContent();
}

void NavigationController::placeContent() {
    // Before loading there is nothing to place; loadView() calls this again once the content view
    // and the bar exist.
    if (!isViewLoaded() || !content_) return;
    const cg::Rect b = viewIfLoaded()->bounds();
    const double top = barHidden_ ? 0 : kBarHeight;
    // The content starts below a visible bar: in a view 480 high it gets y 44 and height 436, and
    // the full height when the bar is hidden. It is sized before the top view, which copies its
    // bounds below.
    content_->setFrame(cg::Rect(0, top, b.width(), b.height() - top));
    if (bar_) bar_->setHidden(barHidden_);
    for (const ViewRef& v : content_->subviews()) v->removeFromSuperview();
    if (auto top = topViewController()) {
        ViewRef v = top->view();
        v->setFrame(content_->bounds());
        v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        content_->addSubview(v);
    }
}

// Callers change the stack before calling, because the bar items and the placed view are both read
// from it. Either controller may be null: there is no incoming one for an empty stack, and no
// outgoing one when nothing leaves the top.
void NavigationController::show(const std::shared_ptr<ViewController>& incoming,
                                const std::shared_ptr<ViewController>& outgoing, bool animated) {
    // The platform's order: the new view loads, will-disappear old, will-appear new; did-* on the
    // next turn.
    if (incoming) incoming->view();
    if (outgoing) outgoing->viewWillDisappear(animated);
    if (incoming) {
        if (auto d = delegate.lock()) d->willShow(*this, *incoming, animated);
        incoming->viewWillAppear(animated);
    }
    if (bar_) {
        std::vector<NavigationItem*> items;
        for (const auto& vc : stack_) items.push_back(&vc->navigationItem());
        bar_->setItems(items);
    }
    placeContent();
    // Weak references, so the queued call keeps neither the controllers nor this object alive and
    // skips what is gone by then.
    std::weak_ptr<ViewController> in = incoming, out = outgoing;
    // Needs this controller to be owned by a shared_ptr; shared_from_this() throws otherwise.
    std::weak_ptr<NavigationController> self = std::static_pointer_cast<NavigationController>(shared_from_this());
    detail::nextTurn([in, out, self, animated] {
        if (auto o = out.lock()) o->viewDidDisappear(animated);
        if (auto i = in.lock()) {
            i->viewDidAppear(animated);
            if (auto s = self.lock())
                if (auto d = s->delegate.lock()) d->didShow(*s, *i, animated);
        }
    });
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
    if (!vc) return;
    // Taken before the push, while the outgoing controller is still the top.
    std::shared_ptr<ViewController> old = topViewController();
    vc->setNavigationController(this);
    vc->setParent(this);
    stack_.push_back(vc);
    if (isViewLoaded()) show(vc, old, animated);
}

// The root stays: with fewer than two controllers nothing is popped and null is returned.
std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    if (stack_.size() < 2) return nullptr;
    std::shared_ptr<ViewController> old = stack_.back();
    stack_.pop_back();
    // The popped controller keeps its links to this one until show() returns, so its
    // viewWillDisappear can still reach the navigation controller.
    if (isViewLoaded()) show(topViewController(), old, animated);
    old->setNavigationController(nullptr);
    old->setParent(nullptr);
    return old;
}

void NavigationController::popToRootViewController(bool animated) {
    if (stack_.size() < 2) return;
    // Only the top controller was on screen, so it alone is passed on as outgoing; those between
    // it and the root leave without appearance calls.
    std::shared_ptr<ViewController> old = stack_.back();
    for (size_t i = 1; i < stack_.size(); ++i) {
        stack_[i]->setNavigationController(nullptr);
        stack_[i]->setParent(nullptr);
    }
    // The cut comes before show(), which must find the root on top.
    stack_.resize(1);
    if (isViewLoaded()) show(topViewController(), old, animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
    std::shared_ptr<ViewController> old = topViewController();
    stack_ = std::move(vcs);
    for (const auto& vc : stack_) {
        vc->setNavigationController(this);
        vc->setParent(this);
    }
    // With the same controller still on top there is no outgoing one, so it gets no disappear
    // calls, though the appear calls are sent again.
    if (isViewLoaded()) show(topViewController(), old == topViewController() ? nullptr : old, animated);
}

// Looks one level deep: what the top controller presents, but not what that one presents in turn.
std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    std::shared_ptr<ViewController> top = topViewController();
    return top && top->presentedViewController() ? top->presentedViewController() : top;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    // The flag is kept even before the view loads, and takes effect when loadView() places the
    // content.
    barHidden_ = hidden;
    placeContent();
}

// ---- toolbar ----

void Toolbar::setItems(std::vector<BarButtonItemRef> items, bool) {
    items_ = std::move(items);
    // Tells layoutSubviews() to rebuild the item views rather than just move them.
    itemsChanged_ = true;
    setNeedsLayout();
    setNeedsDisplay();
}

// Two passes: the first adds up the fixed widths, margins and gaps, the second places the items.
// On a bar 320 wide, a 50-wide view, a flexible space and a 60-wide view need 24 + 50 + 10 + 60 =
// 144, so the space gets 176. The frames start at 12, 72 and 248, and the last ends at 308, one
// margin short of the edge.
std::vector<cg::Rect> Toolbar::itemFrames() const {
    const cg::Rect b = bounds();
    constexpr double margin = 12, gap = 10;
    std::vector<double> widths(items_.size(), 0);
    double fixed = margin * 2;
    int flexible = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const BarButtonItem& it = *items_[i];
        // A flexible space adds no gap of its own, here or in the placing loop; the two must agree
        // or the row would miss the right margin.
        if (it.systemItem() == static_cast<int>(BarButtonItem::SystemItem::FlexibleSpace)) {
            ++flexible;
            continue;
        }
        if (it.systemItem() == static_cast<int>(BarButtonItem::SystemItem::FixedSpace)) widths[i] = it.width;
        else if (it.customView()) widths[i] = it.customView()->frame().width();
        else widths[i] = it.width > 0 ? it.width : sizeWithFont(it.title(), Font::systemFont(17)).width;
        fixed += widths[i];
        if (i + 1 < items_.size()) fixed += gap;
    }
    // Items too wide for the bar leave flexible spaces at zero width rather than a negative one,
    // and the row then runs past the right edge.
    const double share = flexible > 0 ? std::max(0.0, (b.width() - fixed) / flexible) : 0;
    std::vector<cg::Rect> out;
    double x = margin;
    for (size_t i = 0; i < items_.size(); ++i) {
        const bool flex = items_[i]->systemItem() == static_cast<int>(BarButtonItem::SystemItem::FlexibleSpace);
        const double w = flex ? share : widths[i];
        const double h = items_[i]->customView() ? items_[i]->customView()->frame().height() : b.height();
        out.emplace_back(x, (b.height() - h) / 2, w, h);
        x += w + (flex ? 0 : gap);
    }
    return out;
}

void Toolbar::layoutSubviews() {
    const std::vector<cg::Rect> frames = itemFrames();
    // With the same items only the frames change, as on a resize, so the buttons already made are
    // kept.
    if (!itemsChanged_) {
        for (size_t i = 0; i < items_.size() && i < itemViews_.size(); ++i)
            if (itemViews_[i]) itemViews_[i]->setFrame(frames[i]);
        return;
    }
    itemsChanged_ = false;
    for (const ViewRef& v : itemViews_)
        if (v && v->superview() == this) v->removeFromSuperview();
    // One slot per item, so an index means the same in the items, the frames and the views; spaces
    // keep their null.
    itemViews_.assign(items_.size(), nullptr);
    for (size_t i = 0; i < items_.size(); ++i) {
        ViewRef v = items_[i]->customView();
        if (!v && items_[i]->systemItem() < 0) {
            // A titled item shows as a plain button that runs the item's action.
            auto button = Button::withType(Button::Type::System);
            button->setTitle(items_[i]->title());
            button->setTag(items_[i]->tag);
            // The button holds its item weakly, so a press after the item is gone does nothing.
            std::weak_ptr<BarButtonItem> item = items_[i];
            button->addTarget(ns::Action(items_[i]->title(), [item](const ns::Value&) {
                                  if (auto it = item.lock()) it->press();
                              }),
                              TouchUpInside);
            v = button;
        }
        if (!v) continue;
        v->setFrame(frames[i]);
        addSubview(v);
        itemViews_[i] = v;
    }
}

// Paints only where no background colour is set; styles 1 and 2 both give black.
void Toolbar::renderContent(cg::Context& ctx) const {
    if (backgroundColor().alpha() > 0) return;
    ctx.setFillColor((barStyle == 1 || barStyle == 2 ? Color::black() : Color::white(0.97)).cgColor());
    ctx.fillRect(bounds());
}

}  // namespace ui
