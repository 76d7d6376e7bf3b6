// UINavigationController with its bar, items and bar buttons, and UIToolbar.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Action.h"
#include "platform/uikit/ViewController.h"

namespace ui {

class Image;
class Label;

// One entry of a bar, in one of three kinds set by the constructor: a custom view, a title with an
// action, or a system space. The toolbar shows all three; the navigation bar places only items
// with a custom view.
class BarButtonItem : public ns::Object {
public:
    enum class Style : int { Plain = 0, Bordered = 1, Done = 2 };
    enum class SystemItem : int { FlexibleSpace = 5, FixedSpace = 6 };

    explicit BarButtonItem(ViewRef customView) : customView_(std::move(customView)) {}
    BarButtonItem(std::string title, Style style, ns::Action action)
        : title_(std::move(title)), style_(style), action_(std::move(action)) {}
    // The only constructor that sets systemItem_; the other two leave it at -1, which is how the
    // toolbar tells a titled item from a space.
    explicit BarButtonItem(SystemItem item) : systemItem_(static_cast<int>(item)) {}
    std::string className() const override { return "BarButtonItem"; }

    const ViewRef& customView() const { return customView_; }
    const std::string& title() const { return title_; }
    Style style() const { return style_; }
    int systemItem() const { return systemItem_; }   // -1 when not a system item
    // Above zero it also replaces the measured title width of a titled item. A custom view goes by
    // its frame instead.
    double width = 0;                                 // fixed spaces
    // Copied to the toolbar button when that is made, so a later change shows once the items are
    // set again.
    int tag = 0;
    bool enabled = true;
    // The item's button was pressed: runs its action (a person's tap or the harness).
    void press() const {
        // Checked at the press, so switching an item off needs no new button.
        if (enabled) action_.invoke(ns::Value());
    }

private:
    ViewRef customView_;
    std::string title_;
    Style style_ = Style::Plain;
    ns::Action action_;
    int systemItem_ = -1;
};
using BarButtonItemRef = std::shared_ptr<BarButtonItem>;

// What one controller shows on the bar. The fields are plain and tell no one when they change; the
// bar reads the title as it paints and the views as it lays out.
class NavigationItem {
public:
    std::string title;
    ViewRef titleView;
    BarButtonItemRef leftBarButtonItem, rightBarButtonItem;
    bool hidesBackButton = false;
};

// Shows the last of its items. Any change to the list asks for a new layout, which swaps the
// custom views.
class NavigationBar : public View {
public:
    NavigationBar();
    std::string className() const override { return "NavigationBar"; }
    int barStyle = 0;   // 0 default, 1 black
    bool translucent = true;
    Color tintColor = Color::clear(), barTintColor = Color::clear();
    Color titleColor = Color::black();   // titleTextAttributes' foreground colour
    void setBackgroundImage(std::shared_ptr<const Image> image) { background_ = std::move(image); setNeedsDisplay(); }
    void pushNavigationItem(NavigationItem* item) { items_.push_back(item); setNeedsLayout(); }
    // Popping an empty list is harmless.
    void popNavigationItem() { if (!items_.empty()) items_.pop_back(); setNeedsLayout(); }
    const std::vector<NavigationItem*>& items() const { return items_; }
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back(); }
    void setItems(std::vector<NavigationItem*> items) { items_ = std::move(items); setNeedsLayout(); }
    void layoutSubviews() override;
    void renderContent(cg::Context& ctx) const override;
    std::string displayedText() const override;

private:
    // Not owned: each item must stay alive while it is listed. The navigation controller passes
    // pointers to the items of the controllers on its stack.
    std::vector<NavigationItem*> items_;
    std::shared_ptr<const Image> background_;
    std::vector<ViewRef> placed_;   // custom views of the top item placed on the bar
};

// Both calls default to doing nothing. willShow comes after the old controller's viewWillDisappear
// and before the new one's viewWillAppear; didShow comes on the next turn, after viewDidAppear.
// Changes made before the view is loaded call neither.
struct NavigationControllerDelegate {
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShow(class NavigationController&, ViewController&, bool animated) { (void)animated; }
    virtual void didShow(class NavigationController&, ViewController&, bool animated) { (void)animated; }
};

// Shares ownership of the controllers on its stack, while they point back to it with raw pointers
// that the destructor clears.
class NavigationController : public ViewController {
public:
    NavigationController() = default;
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;
    std::string className() const override { return "NavigationController"; }
    void loadView() override;

    void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
    std::shared_ptr<ViewController> popViewController(bool animated);
    void popToRootViewController(bool animated);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);
    std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    std::shared_ptr<ViewController> visibleViewController() const;
    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // Held weakly, so whoever sets the delegate must keep it alive.
    std::weak_ptr<NavigationControllerDelegate> delegate;

    static constexpr double kBarHeight = 44;

private:
    void show(const std::shared_ptr<ViewController>& incoming, const std::shared_ptr<ViewController>& outgoing,
              bool animated);
    // Fits the content area to the bar and puts the top controller's view in it. It can be
    // repeated: it takes out what was there before adding.
    void placeContent();
    // Root first, top last.
    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    // The area below the bar that holds the top controller's view; null until loadView() runs.
    ViewRef content_;
    bool barHidden_ = false;
};

// Lays its items out in a row, making a button for each titled one. Custom views keep their own
// height and are centred; other items take the height of the bar.
class Toolbar : public View {
public:
    Toolbar() = default;
    explicit Toolbar(const cg::Rect& frame) : View(frame) {}
    std::string className() const override { return "Toolbar"; }
    const std::vector<BarButtonItemRef>& items() const { return items_; }
    void setItems(std::vector<BarButtonItemRef> items, bool animated = false);
    int barStyle = 0;
    bool translucent = false;
    Color tintColor = Color::clear();
    cg::Size sizeThatFits(cg::Size size) const override { return {size.width, 44}; }
    void layoutSubviews() override;
    // Frames of the items in bar coordinates, laid out left to right (fixed spaces at their width,
    // flexible ones sharing what is left).
    std::vector<cg::Rect> itemFrames() const;
    void renderContent(cg::Context& ctx) const override;

private:
    std::vector<BarButtonItemRef> items_;
    std::vector<ViewRef> itemViews_;   // per item; null for spaces
    // Starts true so that the first layout builds the views; layoutSubviews() clears it.
    bool itemsChanged_ = true;
};

}  // namespace ui
