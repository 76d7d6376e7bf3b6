// UIApplication and its delegate. The application keeps what a person would see on top of the
// windows — alerts, pop-overs, opened links, the animation log — where tests (and a person's
// driver) read and answer them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Responder.h"

namespace ui {

class Application;
class Window;
class View;
class AlertView;
class ActionSheet;
class PopoverController;
class ViewController;

struct ApplicationDelegate : ns::Object {
    std::string className() const override { return "ApplicationDelegate"; }
    virtual bool didFinishLaunching(Application& app, const ns::Value& options) = 0;
    virtual void willResignActive(Application&) {}
    virtual void didBecomeActive(Application&) {}
    virtual void willTerminate(Application&) {}
    virtual void didReceiveMemoryWarning(Application&) {}
};

// One modal presentation: who presents whom and the container the presented view sits in.
struct Presentation {
    std::weak_ptr<ViewController> presenter, presented;
    std::shared_ptr<View> container;
};

class Application : public Responder {
public:
    Application();
    ~Application() override;
    std::string className() const override { return "Application"; }

    // The application object (a default one is made on first use when none was installed).
    static Application& shared();
    static std::shared_ptr<Application> sharedRef();
    // Makes `app` the application (applicationMain, fixtures); null installs a fresh default one.
    static void install(std::shared_ptr<Application> app);

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }

    // Overridable (the shell inspects every event, then forwards to the base, which dispatches).
    virtual void sendEvent(const Event& event);

    InterfaceOrientation statusBarOrientation() const { return orientation_; }
    void setStatusBarOrientation(InterfaceOrientation o) { orientation_ = o; }
    // Rotation to `o` when the root controller allows it (harness and product key binding).
    bool rotate(InterfaceOrientation o);

    // Recorded always; http and https addresses are handed to xdg-open only when opening outside
    // is enabled (the product), others are refused.
    bool openURL(const std::string& address);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    void setOpensURLsExternally(bool on) { opensExternally_ = on; }

    bool networkActivityIndicatorVisible = false;

    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const;

    // Replaces exit(): stops the main loop; applicationMain returns the code.
    void terminate(int exitCode);
    bool isTerminated() const { return terminated_; }
    int exitCode() const { return exitCode_; }

    // Life cycle, from the harness or the window system.
    void resignActive();
    void becomeActive();
    void memoryWarning();
    void terminateFromSystem();   // SIGTERM: resign, willTerminate, stop

    // Alerts and action sheets in the order shown; the visible one is the oldest unanswered.
    const std::vector<std::shared_ptr<AlertView>>& alerts() const { return alerts_; }
    std::shared_ptr<AlertView> topAlert() const;
    std::vector<std::shared_ptr<AlertView>> pendingAlerts() const;
    const std::vector<std::shared_ptr<ActionSheet>>& actionSheets() const { return actionSheets_; }
    // Scripted answers given when the next alerts are shown (nested runs, e.g. a script confirm).
    void answerNextAlert(int buttonIndex) { scriptedAnswers_.push_back(buttonIndex); }
    // The container pending alerts sit in (not part of any window).
    View& alertContainer();

    std::vector<std::shared_ptr<PopoverController>> popovers() const;   // visible ones
    // A tap outside every visible pop-over: asks each whether to dismiss.
    void tapOutsidePopovers();

    const std::vector<AnimationRecord>& animationLog() const { return animationLog_; }
    const std::vector<Presentation>& presentations() const { return presentations_; }

    // Layout and display passes of every window (end of each loop pass, and before hit tests,
    // snapshots and harness queries).
    void updateViews();

    // Touch input in window coordinates of the key window (harness and window system). Each call
    // is one event for all the fingers given. The responder chain's handlers stay callable beside
    // them: the application ends every chain.
    using Responder::touchesBegan;
    using Responder::touchesMoved;
    using Responder::touchesEnded;
    using Responder::touchesCancelled;
    void touchesBegan(const std::vector<cg::Point>& points, int tapCount = 1);
    void touchesMoved(const std::vector<cg::Point>& points);
    void touchesEnded(const std::vector<cg::Point>& points);
    void touchesCancelled();

    // ---- for the layer's own classes ----
    void addWindow(const std::shared_ptr<Window>& w);
    void makeKey(Window* w);
    void showAlert(const std::shared_ptr<AlertView>& alert);
    void showActionSheet(const std::shared_ptr<ActionSheet>& sheet) { actionSheets_.push_back(sheet); }
    void popoverShown(const std::shared_ptr<PopoverController>& p);
    void popoverHidden(const PopoverController* p);
    void recordAnimation(AnimationRecord r) { animationLog_.push_back(std::move(r)); }
    void pushPresentation(Presentation p) { presentations_.push_back(std::move(p)); }
    void removePresentation(const ViewController* presented);
    int takeScriptedAnswer();   // -1 when none queued

private:
    void dispatch(TouchPhase phase, const std::vector<cg::Point>& points, int tapCount);

    std::shared_ptr<ApplicationDelegate> delegate_;
    InterfaceOrientation orientation_ = InterfaceOrientation::LandscapeRight;
    std::vector<std::string> openedURLs_;
    bool opensExternally_ = false;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    bool terminated_ = false;
    int exitCode_ = 0;
    std::vector<std::shared_ptr<AlertView>> alerts_;
    std::vector<std::shared_ptr<ActionSheet>> actionSheets_;
    std::vector<int> scriptedAnswers_;
    std::shared_ptr<View> alertContainer_;
    std::vector<std::shared_ptr<PopoverController>> popovers_;
    std::vector<AnimationRecord> animationLog_;
    std::vector<Presentation> presentations_;
    Touches activeTouches_;
    std::vector<cg::Point> touchStarts_;
    bool swallowing_ = false;   // the current sequence closed pop-overs, or met an alert, and reaches no view
    // The alert showing when the current sequence began, and its button under the first touch
    // (-1: none); the button is pressed when the touch ends on it.
    std::weak_ptr<AlertView> touchedAlert_;
    int touchedAlertButton_ = -1;
    bool updating_ = false;
};

// Makes the application, then the delegate, calls didFinishLaunching, runs the main loop until
// terminate and returns the exit code.
int applicationMain(int argc, char** argv, std::function<std::shared_ptr<Application>()> makeApp,
                    std::function<std::shared_ptr<ApplicationDelegate>()> makeDelegate);

}  // namespace ui
