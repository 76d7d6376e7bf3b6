/*
 * Holds the process-wide application object and drives windows, alerts, pop-overs and touches from
 * the main thread. Touch calls funnel into dispatch, which lays out the views, lets a visible
 * alert or an outside tap on a pop-over swallow the sequence, and otherwise builds touches that
 * sendEvent delivers view by view. The touch state set at Began is used by the Moved, Ended and
 * Cancelled calls that follow, so a sequence has to start with Began. applicationMain installs the
 * application and delegate, routes SIGTERM into the main loop and runs that loop until terminate
 * stops it.
 */
#include "platform/uikit/Application.h"

#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/Environment.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Focus.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Loop.h"
#include "platform/uikit/Popover.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

extern char** environ;

namespace ui {

namespace {
// A function-local static is built on first call, so other code may ask for the application during
// static initialisation.
std::shared_ptr<Application>& instance() {
    static std::shared_ptr<Application> app;
    return app;
}

// Window points are screen points, and the alert container covers the screen.
cg::Point pointInAlert(const AlertView& alert, cg::Point windowPoint) {
    return {windowPoint.x - alert.frame().x(), windowPoint.y - alert.frame().y()};
}
}  // namespace

Application::Application() = default;
Application::~Application() = default;

Application& Application::shared() { return *sharedRef(); }

std::shared_ptr<Application> Application::sharedRef() {
    if (!instance()) instance() = std::make_shared<Application>();
    return instance();
}

void Application::install(std::shared_ptr<Application> app) {
    // Each installed application takes its orientation from the current environment; one made
    // lazily by sharedRef keeps the member's default.
    instance() = app ? std::move(app) : std::make_shared<Application>();
    instance()->orientation_ = static_cast<InterfaceOrientation>(ns::Environment::current().initialOrientation);
}

// ---- windows ----

void Application::addWindow(const std::shared_ptr<Window>& w) {
    // Windows are held weakly, so entries for destroyed ones are cleared out here. Adding a window
    // twice leaves one entry.
    std::erase_if(windows_, [](const std::weak_ptr<Window>& x) { return x.expired(); });
    for (const auto& x : windows_)
        if (x.lock() == w) return;
    windows_.push_back(w);
    detail::installViewPasses();
}

void Application::makeKey(Window* w) {
    // Locking the listed entry turns the raw pointer into a tracked reference. A window that was
    // never added leaves the key window unchanged.
    for (const auto& x : windows_)
        if (auto s = x.lock(); s.get() == w) keyWindow_ = s;
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (const auto& w : windows_)
        if (auto s = w.lock()) out.push_back(s);
    return out;
}

std::shared_ptr<Window> Application::keyWindow() const { return keyWindow_.lock(); }

void Application::updateViews() {
    assertMainThread();
    if (updating_) return;   // a drawRect that triggers a query does not recurse
    updating_ = true;
    detail::resignFocusLeftOffScreen();
    // Hierarchy changes made while drawing schedule another layout; a few rounds settle them.
    for (int round = 0; round < 4; ++round) {
        // Each pass takes a fresh list of strong references, so a window added or released by a
        // layout or drawing handler cannot disturb the iteration.
        for (const auto& w : windows()) w->runLayoutPass();
        for (const auto& w : windows()) w->runDisplayPass();
        bool again = false;
        for (const auto& w : windows()) again = again || w->needsLayout();
        if (!again) break;
    }
    // The alert container belongs to no window, so the loops above do not reach it and it needs
    // its own passes.
    if (alertContainer_) {
        alertContainer_->runLayoutPass();
        alertContainer_->runDisplayPass();
    }
    updating_ = false;
}

// ---- life cycle ----

void Application::terminate(int code) {
    terminated_ = true;
    exitCode_ = code;
    ns::RunLoop::main().stop();
}

void Application::resignActive() {
    if (delegate_) delegate_->willResignActive(*this);
}
void Application::becomeActive() {
    if (delegate_) delegate_->didBecomeActive(*this);
}
void Application::memoryWarning() {
    if (delegate_) delegate_->didReceiveMemoryWarning(*this);
    // Controllers hear of it too: the window roots and what they present.
    for (const auto& w : windows())
        for (ViewController* vc = w->rootViewController().get(); vc; vc = vc->presentedViewController().get())
            vc->didReceiveMemoryWarning();
}
// The delegate hears that it loses activity, then that it ends, and only then is the loop stopped,
// with exit code 0.
void Application::terminateFromSystem() {
    resignActive();
    if (delegate_) delegate_->willTerminate(*this);
    terminate(0);
}

bool Application::rotate(InterfaceOrientation o) {
    std::shared_ptr<Window> w = keyWindow();
    if (!w) return false;
    std::shared_ptr<ViewController> root = w->rootViewController();
    // The root has to agree in all three ways; one refusal leaves orientation and frames
    // untouched. Without a root controller nobody can refuse.
    if (root && (!root->shouldAutorotate() || !(root->supportedInterfaceOrientations() & orientationMask(o)) ||
                 !root->shouldAutorotateToInterfaceOrientation(o)))
        return false;
    const InterfaceOrientation from = orientation_;
    orientation_ = o;
    const cg::Rect screen = Screen::main().bounds();
    // Windows are resized first because the root view below takes its frame from the key window's
    // bounds.
    for (const auto& win : windows()) win->setFrame(screen);
    if (root && root->isViewLoaded()) root->view()->setFrame(w->bounds());
    // Collected before any callback runs, so a controller that presents or dismisses another while
    // being told does not change who is told.
    std::vector<ViewController*> chain;
    for (ViewController* vc = root.get(); vc; vc = vc->presentedViewController().get()) chain.push_back(vc);
    for (ViewController* vc : chain) {
        // The will calls get the new orientation and didRotate the old one. All three run back to
        // back; 0.4 is only the duration reported to the controller.
        vc->willRotate(o, 0.4);
        vc->willAnimateRotation(o, 0.4);
        vc->didRotate(from);
    }
    updateViews();
    return true;
}

bool Application::openURL(const std::string& address) {
    // Logged before the check, so refused addresses appear in openedURLs too.
    openedURLs_.push_back(address);
    const bool web = address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
    if (!web) {
        std::fprintf(stderr, "ui: refused to open a non-web address\n");
        return false;
    }
    // With outside opening off, a web address still counts as opened, though no process is
    // started.
    if (!opensExternally_) return true;
    // An argument vector, never a shell: the address cannot become a command.
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // Reaped on the main loop so no zombie stays behind.
    detail::afterDelay(5, [pid] { waitpid(pid, nullptr, WNOHANG); });
    return true;
}

// ---- alerts ----

View& Application::alertContainer() {
    // Made on first use, with the screen bounds of that moment.
    if (!alertContainer_) alertContainer_ = std::make_shared<View>(Screen::main().bounds());
    return *alertContainer_;
}

// Answering an alert does not take it out of alerts_ here; topAlert and pendingAlerts pick the
// open ones by visible().
void Application::showAlert(const std::shared_ptr<AlertView>& alert) {
    alerts_.push_back(alert);
    alertContainer().addSubview(alert);
}

std::shared_ptr<AlertView> Application::topAlert() const {
    // The list is in the order shown, so the first visible entry is the oldest: with A answered
    // and B and C open, B is returned.
    for (const auto& a : alerts_)
        if (a->visible()) return a;
    return nullptr;
}

std::vector<std::shared_ptr<AlertView>> Application::pendingAlerts() const {
    std::vector<std::shared_ptr<AlertView>> out;
    for (const auto& a : alerts_)
        if (a->visible()) out.push_back(a);
    return out;
}

// First in, first out: after 1 and then 0 were queued, the calls give 1, 0 and then -1.
int Application::takeScriptedAnswer() {
    if (scriptedAnswers_.empty()) return -1;
    const int a = scriptedAnswers_.front();
    scriptedAnswers_.erase(scriptedAnswers_.begin());
    return a;
}

// ---- pop-overs ----

void Application::popoverShown(const std::shared_ptr<PopoverController>& p) {
    // Showing a pop-over again keeps its single entry and its place in the list.
    if (std::find(popovers_.begin(), popovers_.end(), p) == popovers_.end()) popovers_.push_back(p);
}

void Application::popoverHidden(const PopoverController* p) {
    std::erase_if(popovers_, [p](const std::shared_ptr<PopoverController>& x) { return x.get() == p; });
}

std::vector<std::shared_ptr<PopoverController>> Application::popovers() const { return popovers_; }

void Application::tapOutsidePopovers() {
    // A copy, because a popoverHidden call during the loop erases from popovers_ and would
    // invalidate the iteration.
    const auto visible = popovers_;
    for (const auto& p : visible) p->dismissByOutsideTap();
}

void Application::removePresentation(const ViewController* presented) {
    std::erase_if(presentations_, [presented](const Presentation& p) {
        // Entries whose presented controller has already died are dropped along the way.
        auto s = p.presented.lock();
        return !s || s.get() == presented;
    });
}

// ---- touches ----

void Application::touchesBegan(const std::vector<cg::Point>& points, int tapCount) {
    dispatch(TouchPhase::Began, points, tapCount);
}
void Application::touchesMoved(const std::vector<cg::Point>& points) { dispatch(TouchPhase::Moved, points, 0); }
void Application::touchesEnded(const std::vector<cg::Point>& points) { dispatch(TouchPhase::Ended, points, 0); }
void Application::touchesCancelled() { dispatch(TouchPhase::Cancelled, {}, 0); }

// Turns one input call into one event. Began rebuilds the touch list; the later phases update it
// by index, so callers must keep the fingers in the same order throughout a sequence.
void Application::dispatch(TouchPhase phase, const std::vector<cg::Point>& points, int tapCount) {
    assertMainThread();
    std::shared_ptr<Window> window = keyWindow();
    if (!window) return;
    const double now = ns::Date::now().timeIntervalSince1970();
    if (phase == TouchPhase::Began) {
        // Brings layout up to date first, so the hit tests below see the current frames.
        updateViews();
        // Clears what an earlier sequence left behind if it never received its end or cancel.
        activeTouches_.clear();
        touchStarts_ = points;
        swallowing_ = false;
        touchedAlert_.reset();
        // An alert is modal: while one shows, a touch reaches only its buttons.
        if (std::shared_ptr<AlertView> alert = topAlert()) {
            swallowing_ = true;
            touchedAlert_ = alert;
            touchedAlertButton_ = points.empty() ? -1 : alert->buttonAt(pointInAlert(*alert, points.front()));
            return;
        }
        // A touch outside every visible pop-over closes them (when they agree) and reaches nothing.
        if (!popovers_.empty() && !points.empty()) {
            // The first finger alone decides. A pop-over whose container is not in a window cannot
            // count as touched.
            bool inside = false;
            for (const auto& p : popovers_)
                if (p->container() && p->container()->window() &&
                    p->container()->bounds().contains(p->container()->convertPointFromView(points.front(), nullptr)))
                    inside = true;
            if (!inside) {
                swallowing_ = true;
                tapOutsidePopovers();
                return;
            }
        }
        for (const cg::Point& p : points) {
            auto t = std::make_shared<Touch>();
            t->phase_ = TouchPhase::Began;
            t->tapCount_ = tapCount;
            t->timestamp_ = now;
            t->windowPoint_ = t->previousWindowPoint_ = p;
            t->window_ = window;
            // A finger that hits nothing still gets a touch, with no view, so later points keep
            // matching by index.
            if (View* hit = window->hitTest(window->convertFromSuperview(p), nullptr))
                t->view_ = std::static_pointer_cast<View>(hit->shared_from_this());
            activeTouches_.push_back(t);
        }
    } else {
        // The swallowing lasts for the whole sequence: moves are dropped, and only an end or a
        // cancel finishes it.
        if (swallowing_) {
            if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
                swallowing_ = false;
                std::shared_ptr<AlertView> alert = touchedAlert_.lock();
                // Cleared before the press, so whatever the button's handler does meets no
                // leftover touch state.
                touchedAlert_.reset();
                // The alert must still be showing and the finger must lift on the button it went
                // down on: down on 1 and up on 0 presses nothing. An end without points counts as
                // lifting in place.
                if (alert && alert->visible() && phase == TouchPhase::Ended && touchedAlertButton_ >= 0 &&
                    (points.empty() || alert->buttonAt(pointInAlert(*alert, points.front())) == touchedAlertButton_))
                    alert->press(touchedAlertButton_);
            }
            return;
        }
        // With fewer points than touches, the remaining ones take the new phase but stay put: two
        // touches and one point move only the first. A cancel brings no points, so no touch moves.
        for (size_t i = 0; i < activeTouches_.size(); ++i) {
            Touch& t = *activeTouches_[i];
            t.phase_ = phase;
            t.timestamp_ = now;
            t.previousWindowPoint_ = t.windowPoint_;
            if (i < points.size()) t.windowPoint_ = points[i];
        }
    }
    // A move or end without a preceding Began has no touches and is dropped.
    if (activeTouches_.empty()) return;
    Event e;
    e.timestamp_ = now;
    e.touches_ = activeTouches_;
    sendEvent(e);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) activeTouches_.clear();
}

void Application::sendEvent(const Event& event) {
    // Deliver per view, in the order the touches began.
    std::vector<std::shared_ptr<View>> views;
    // Strong references keep a view alive if a handler removes it while others are still waiting
    // for delivery. A view under several fingers is listed once.
    for (const TouchRef& t : event.allTouches())
        if (auto v = t->view(); v && std::find(views.begin(), views.end(), v) == views.end()) views.push_back(v);
    for (const std::shared_ptr<View>& v : views) {
        const Touches mine = event.touchesForView(v.get());
        // dispatch gives all touches of an event the same phase, so the first one speaks for the
        // rest.
        switch (mine.front()->phase()) {
        case TouchPhase::Began: v->touchesBegan(mine, event); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: v->touchesMoved(mine, event); break;
        case TouchPhase::Cancelled: v->touchesCancelled(mine, event); break;
        case TouchPhase::Ended: {
            // A tap recogniser on the view or an ancestor takes a tap; the view is then cancelled.
            const Touch& t = *mine.front();
            double travel = 0;
            // Straight-line distance: a single finger going from (10, 10) to (13, 14) has
            // travelled 5 points.
            if (!touchStarts_.empty())
                travel = std::hypot(t.windowPoint_.x - touchStarts_.front().x, t.windowPoint_.y - touchStarts_.front().y);
            bool fired = false, cancelled = false;
            // Searches from the touched view outwards and stops at the first recogniser that
            // accepts, so an inner one wins over an ancestor's. A tap count of 0 is passed as 1.
            for (View* cur = v.get(); cur && !fired; cur = cur->superview()) {
                for (const auto& g : cur->gestureRecognizers()) {
                    if (g->touchSequenceEnded(t.tapCount() > 0 ? t.tapCount() : 1, travel)) {
                        fired = true;
                        cancelled = g->cancelsTouchesInView();
                        break;
                    }
                }
            }
            if (cancelled) v->touchesCancelled(mine, event);
            else v->touchesEnded(mine, event);
            break;
        }
        }
    }
}

// ---- applicationMain ----

int applicationMain(int, char**, std::function<std::shared_ptr<Application>()> makeApp,
                    std::function<std::shared_ptr<ApplicationDelegate>()> makeDelegate) {
    // Comes before the delegate is made, so code in makeDelegate that asks for the shared
    // application gets this one.
    Application::install(makeApp ? makeApp() : nullptr);
    std::shared_ptr<Application> app = Application::sharedRef();
    app->setDelegate(makeDelegate ? makeDelegate() : nullptr);
    detail::installViewPasses();

    // SIGTERM arrives as a readable descriptor on the main loop, never inside a signal handler.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    // The signal has to be blocked for the descriptor to receive it; otherwise its default action
    // would end the process at once.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int sfd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    ns::WatchRef watch;
    if (sfd >= 0) {
        watch = ns::RunLoop::main().watch(sfd, ns::Events::Read, [sfd, app](ns::Events) {
            signalfd_siginfo info;
            // Reads until nothing is left, which the non-blocking flag makes possible; an unread
            // signal would keep the descriptor readable and wake the watch again.
            while (read(sfd, &info, sizeof info) == sizeof info) {
            }
            app->terminateFromSystem();
        });
    }

    if (auto d = app->delegate()) d->didFinishLaunching(*app, ns::Value());
    // A delegate may terminate during launch, before the loop runs; the flag then skips the run
    // and the exit code is returned directly.
    if (!app->isTerminated()) ns::RunLoop::main().run();
    // The watch goes before the descriptor is closed, so the loop does not watch a closed or
    // reused number.
    watch.reset();
    if (sfd >= 0) close(sfd);
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);
    return app->exitCode();
}

}  // namespace ui
