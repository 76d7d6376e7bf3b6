/*
 * Exercises the application object and its surroundings: launch and exit, animations, screen and
 * device facts, URL opening, toolbar layout and system notices. Time moves when a test advances
 * the fixture's loop, and touches come from the test helpers; the results are then read from what
 * the app recorded or from counters in small delegates. The launch test differs in that it runs
 * applicationMain with an application class of its own. Device profile and status bar orientation
 * are shared state, so a check made after a loop sees the last values set there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/Device.h"
#include "platform/testkit/UiHarness.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Navigation.h"

namespace ui {
namespace {

class AppTest : public test::UiFixture {};

// Ends the run from a delayed action, so applicationMain has finished launching and is running its
// loop when terminate arrives. The log shows that both stages happened, in order.
class Launch : public ApplicationDelegate {
public:
    std::vector<std::string> log;
    bool didFinishLaunching(Application& app, const ns::Value&) override {
        log.push_back("launched");
        // The launch chain's steps run on the loop; the last one ends the program.
        ns::RunLoop::main().performAfter(0.2, ns::Action("step", [&app, this](const ns::Value&) {
                                             log.push_back("step");
                                             app.terminate(3);
                                         }));
        return true;
    }
};

// An override has to pass the event on to the base class, which does the dispatching; without that
// call views would get no touches.
class ShellApp : public Application {
public:
    int events = 0;
    void sendEvent(const Event& e) override {
        ++events;   // inspect, then forward
        Application::sendEvent(e);
    }
};

TEST_F(AppTest, ApplicationMainRunsUntilTerminate) {
    // Declared outside the factory lambda so the test still holds the delegate, and can read its
    // log, after applicationMain has returned.
    std::shared_ptr<Launch> delegate;
    const int code = applicationMain(
        0, nullptr, [] { return std::make_shared<ShellApp>(); },
        [&] {
            delegate = std::make_shared<Launch>();
            return delegate;
        });
    // The argument given to terminate comes back as the return value of applicationMain.
    EXPECT_EQ(code, 3);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"launched", "step"}));
    EXPECT_NE(dynamic_cast<ShellApp*>(&app()), nullptr);
    // The subclass sees every event before the base dispatches it.
    auto w = make<Window>();
    w->makeKeyAndVisible();
    test::tapAt({5, 5});
    // One tap counts as two events, its start and its end.
    EXPECT_EQ(static_cast<ShellApp&>(app()).events, 2);
}

TEST_F(AppTest, AnimationsApplyAtOnceAndStopAfterTheirDuration) {
    auto v = make<View>(cg::Rect(0, 0, 10, 10));
    window->addSubview(v);
    std::vector<std::string> stops;
    auto target = make<View>();
    View::beginAnimations("paoma");
    View::setAnimationDuration(0.5);
    View::setAnimationRepeatCount(2);
    View::setAnimationDidStop(target, "animationDidStop:", [&](const std::string& name, bool finished) {
        stops.push_back(name + (finished ? " finished" : ""));
    });
    // Setters called between begin and commit take effect immediately and are also noted as
    // changes of the open animation, in call order: alpha first, then the centre.
    v->setAlpha(0);
    v->setCenter({100, 100});
    View::commitAnimations();
    EXPECT_EQ(v->alpha(), 0);   // at once
    ASSERT_EQ(app().animationLog().size(), 1u);
    const AnimationRecord& r = app().animationLog()[0];
    EXPECT_EQ(r.name, "paoma");
    EXPECT_EQ(r.duration, 0.5);
    ASSERT_EQ(r.changes.size(), 2u);
    EXPECT_EQ(r.changes[0].property, "alpha");
    // Two repeats of 0.5 last 1.0 in all. At 0.9 the stop callback must still be silent; the next
    // 0.1 reaches the end and fires it once.
    loop.advance(0.9);
    EXPECT_TRUE(stops.empty());
    loop.advance(0.1);
    EXPECT_EQ(stops, (std::vector<std::string>{"paoma finished"}));

    bool done = false;
    // The block form needs no begin or commit: the first closure makes the changes and the second
    // runs when the 0.3 is over.
    View::animate(0.3, [&] { v->setAlpha(1); }, [&](bool finished) { done = finished; });
    loop.advance(0.3);
    EXPECT_TRUE(done);

    Transition t;
    t.type = "push";
    t.subtype = "fromRight";
    t.duration = cg::f32(0.3);
    addAnimation(*v, t, "animation");
    ASSERT_EQ(v->layer().animations().size(), 1u);
    EXPECT_EQ(v->layer().animations()[0].subtype, "fromRight");
}

TEST_F(AppTest, ScreenBoundsFollowTheOrientationFromVersionEight) {
    // From major version 8 a landscape orientation swaps the sides to 1024 x 768, while 7.1
    // reports 768 x 1024 even in landscape. The 10.3.1 row also catches versions compared as text,
    // where "10" would sort before "8".
    struct Case {
        const char* version;
        InterfaceOrientation o;
        cg::Size size;
    } cases[] = {
        {"9.3", InterfaceOrientation::LandscapeRight, {1024, 768}},
        {"9.3", InterfaceOrientation::Portrait, {768, 1024}},
        {"7.1", InterfaceOrientation::LandscapeRight, {768, 1024}},
        {"10.3.1", InterfaceOrientation::LandscapeLeft, {1024, 768}},
    };
    for (const Case& c : cases) {
        sys::DeviceProfile profile;
        profile.systemVersion = c.version;
        sys::setDevice(profile);
        app().setStatusBarOrientation(c.o);
        EXPECT_EQ(Screen::main().bounds().size, c.size) << c.version;
    }
    // Reads the profile left by the last row: 10.3.1 becomes the number 10.3, with the third part
    // dropped.
    EXPECT_DOUBLE_EQ(Device::current().systemVersionNumber(), 10.3);
    EXPECT_EQ(Device::current().model(), "iPad");
    EXPECT_EQ(Device::current().userInterfaceIdiom(), 1);
}

TEST_F(AppTest, VendorIdentifierIsMadeOnceAndKept) {
    // With this mask a file created with default permissions would end up as 0644, so the 0600
    // expected below has to come from the code that writes it. The old mask is put back at once
    // because it applies to the whole process.
    const mode_t umask = ::umask(022);
    const std::string id = Device::current().identifierForVendor();
    ::umask(umask);
    EXPECT_EQ(id.size(), 36u);
    // In the 36-character UUID form, index 14 follows two groups of 8 and 4 digits and their
    // dashes. It holds the version digit, and 4 marks a random UUID.
    EXPECT_EQ(id[14], '4');
    EXPECT_EQ(Device::current().identifierForVendor(), id);
    // The trade login sends it: no one else on the machine may read it.
    struct stat st {};
    ASSERT_EQ(::stat(Device::identifierForVendorFile().c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link planted where the temporary file used to go is never written through; the
    // identifier is replaced by rename.
    const std::string prefs = ns::searchPath(ns::Directory::Library) + "/Preferences";
    const std::string outside = ns::homeDirectory() + "/outside";
    ASSERT_TRUE(ns::atomicWrite(outside, "keep"));
    // Removing the stored identifier forces the next call to create and save a new one, which is
    // when a temporary file could come into play.
    ASSERT_EQ(::unlink((prefs + "/identifierForVendor").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (prefs + "/identifierForVendor.tmp").c_str()), 0);
    const std::string fresh = Device::current().identifierForVendor();
    EXPECT_NE(fresh, id);
    // Had the save followed the link, this file would now hold the identifier instead of its old
    // text.
    EXPECT_EQ(ns::readFile(outside), "keep");
    EXPECT_EQ(Device::current().identifierForVendor(), fresh);
}

TEST_F(AppTest, OpenURLRecordsAndRefusesOtherSchemes) {
    // Opening outside the application is off in tests: only recorded.
    EXPECT_TRUE(app().openURL("https://127.0.0.1/notice"));
    EXPECT_FALSE(app().openURL("file:///etc/passwd"));
    EXPECT_FALSE(app().openURL("javascript:alert(1)"));
    // Refused addresses are recorded too: one accepted and two refused make three.
    EXPECT_EQ(app().openedURLs().size(), 3u);
}

TEST_F(AppTest, ToolbarLaysItemsOutLeftToRight) {
    auto bar = make<Toolbar>(cg::Rect(0, 0, 500, 44));
    auto fixed = make<BarButtonItem>(BarButtonItem::SystemItem::FixedSpace);
    fixed->width = 40;
    auto custom = make<BarButtonItem>(make<View>(cg::Rect(0, 0, 60, 30)));
    int pressed = 0;
    auto titled = make<BarButtonItem>("刷新", BarButtonItem::Style::Bordered, ns::Action("refresh", [&](const ns::Value&) { ++pressed; }));
    titled->width = 50;
    bar->setItems({fixed, make<BarButtonItem>(BarButtonItem::SystemItem::FlexibleSpace), custom, titled});
    // Frames can be asked for before the bar is in a window; it joins one further down, for the
    // tap.
    const std::vector<cg::Rect> f = bar->itemFrames();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].x(), 12);
    EXPECT_EQ(f[0].width(), 40);
    // The flexible space takes what is left: 500 − 2 × 12 margins − 40 − 60 − 50 − 2 gaps of 10.
    EXPECT_EQ(f[1].width(), 306);
    // One gap lies before the custom view, so it starts at 368 and ends at 428. After the second
    // gap the titled item runs from 438 to 488, which is 500 less the right margin.
    EXPECT_EQ(f[2].x(), 12 + 40 + 10 + 306);
    EXPECT_EQ(f[3].maxX(), 488);
    window->addSubview(bar);
    View* button = test::findOne(*bar, test::Query::byText("刷新"));
    ASSERT_NE(button, nullptr);
    test::tap(*button);
    EXPECT_EQ(pressed, 1);
}

TEST_F(AppTest, MemoryWarningReachesTheDelegateAndControllers) {
    class Delegate : public ApplicationDelegate {
    public:
        int warnings = 0, resigned = 0;
        bool didFinishLaunching(Application&, const ns::Value&) override { return true; }
        void didReceiveMemoryWarning(Application&) override { ++warnings; }
        void willResignActive(Application&) override { ++resigned; }
    };
    class Root : public ViewController {
    public:
        int warnings = 0;
        void didReceiveMemoryWarning() override { ++warnings; }
    };
    auto d = std::make_shared<Delegate>();
    app().setDelegate(d);
    auto root = make<Root>();
    window->setRootViewController(root);
    // A single warning has to reach both the application's delegate and the window's root
    // controller. Exact counts also catch a notice delivered twice.
    test::memoryWarning();
    test::resignActive();
    EXPECT_EQ(d->warnings, 1);
    EXPECT_EQ(root->warnings, 1);
    EXPECT_EQ(d->resigned, 1);
}

}  // namespace
}  // namespace ui
