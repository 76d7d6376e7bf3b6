// UIViewController: a lazily loaded view, appearance calls, rotation and modal presentation.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Device.h"
#include "platform/uikit/View.h"

namespace ui {

class NavigationController;
class NavigationItem;

enum class ModalTransitionStyle : int { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };
enum class ModalPresentationStyle : int { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3, Custom = 4 };

class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;
    std::string className() const override { return "ViewController"; }

    // The first access loads it: loadView, then viewDidLoad.
    ViewRef view();
    View* viewIfLoaded() const { return view_.get(); }
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(ViewRef v);
    // Default: a plain view the size of the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewDidUnload() {}
    virtual void didReceiveMemoryWarning() {}

    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& t);
    NavigationItem& navigationItem();
    NavigationController* navigationController() const;
    ViewController* parentViewController() const { return parent_; }

    ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;
    cg::Size preferredContentSize{0, 0};

    // Rotation.
    virtual bool shouldAutorotate() const { return true; }
    virtual int supportedInterfaceOrientations() const { return 30; }
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const { (void)o; return true; }
    virtual void willRotate(InterfaceOrientation to, double duration) { (void)to; (void)duration; }
    virtual void willAnimateRotation(InterfaceOrientation to, double duration) { (void)to; (void)duration; }
    virtual void didRotate(InterfaceOrientation from) { (void)from; }

    // Presentation: the presented view goes into a container view the presenter's side may move,
    // resize, fade and colour. viewDidAppear and the completion follow on the next turn.
    // Refused (false) while this controller already presents one.
    bool presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                               std::function<void()> completion = {});
    bool presentModalViewController(std::shared_ptr<ViewController> vc, bool animated) {
        return presentViewController(std::move(vc), animated);
    }
    // Sent to the presenter or the presented controller.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    void dismissModalViewController(bool animated) { dismissViewController(animated); }
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    ViewController* presentingViewController() const { return presenting_; }

    Responder* nextResponder() const override;

    // ---- for containers ----
    void setParent(ViewController* p) { parent_ = p; }
    void setNavigationController(NavigationController* n) { navigation_ = n; }

private:
    ViewRef view_;
    std::string title_;
    std::unique_ptr<NavigationItem> navigationItem_;
    NavigationController* navigation_ = nullptr;
    ViewController* parent_ = nullptr;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    bool loading_ = false;
};

using ViewControllerRef = std::shared_ptr<ViewController>;

}  // namespace ui
