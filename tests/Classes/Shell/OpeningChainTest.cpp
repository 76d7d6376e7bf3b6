// The launch screen's chain on virtual time, against a scripted delegate.

#include <gtest/gtest.h>

#include <map>

#include "Classes/Shell/OpeningViewController.h"
#include "Classes/Shell/UIMYProgressBar.h"
#include "Classes/Shell/popMzsmView.h"
#include "ShellTestSupport.h"
#include "platform/foundation/Environment.h"
#include "platform/sys/ClockVirtual.h"

namespace {

using shelltest::ShellFixture;
using OVC = OpeningViewController;

// Answers the chain's questions from the fields a test sets and logs most of its requests by name
// in calls. Network checks go into lists of their own, so an empty calls list means that the chain
// got no further than the network. doVersionCheck, getCheckFastFlag, doHqConn, getCheckResult and
// PopUpFxxy leave no entry, so a test cannot see them asked.
struct ScriptedDelegate : openningdelegate {
    std::vector<std::string> calls;
    std::vector<int> netAttempts;
    std::vector<double> netTimes;
    // With 2, for example, attempts 0 and 1 answer NO and attempt 2 answers YES.
    int networkFromAttempt = 0;   // doNetCheck answers YES from this attempt on; -1 never
    bool fastWanted = false, fastStarted = false;
    int startNotify = 0;
    std::function<double()> now;

    void note(const std::string& c) { calls.push_back(c); }
    bool doVersionCheck() override { return true; }
    bool doNetCheck(int attempt) override {
        netAttempts.push_back(attempt);
        netTimes.push_back(sys::clock().monotonicSeconds());
        return networkFromAttempt >= 0 && attempt >= networkFromAttempt;
    }
    bool doInitPara() override { note("doInitPara"); return true; }
    bool getCheckFastFlag() override { return fastWanted; }
    // The answer picks the branch: true leaves the next move to the delegate, false makes the
    // chain go on to the version check by itself.
    bool doHqHostFastCheck() override { note("doHqHostFastCheck"); return fastStarted; }
    bool doHqConn() override { return true; }
    bool getCheckVersion() override { note("getCheckVersion"); return true; }
    bool getRefreshFile() override { note("getRefreshFile"); return true; }
    bool gotoMainView(bool) override { note("gotoMainView"); return true; }
    bool gotoMainView1(bool) override { note("gotoMainView1"); return true; }
    std::string getCheckResult() override { return ""; }
    void StartNotify() override { ++startNotify; note("StartNotify"); }
    void PopUpFxxy() override {}
};

class OpeningChain : public ShellFixture {
public:
    // One entry for each call of the step observer, with the seconds counted from the start of
    // that controller. The value and the drawn width are kept apart because the patch step changes
    // the first without the second.
    struct Step {
        double at;
        std::string text;
        float progress;
        double fill;   // the bar's picture: width of the filled part
    };

protected:
    // The delegate and the observer are set before the controller goes into the window, because
    // the first step comes at time 0 and would otherwise be missed. A test that needs another
    // delegate or a bundle has to put it in place before this call.
    void start(bool firstUse = false) {
        vc = OVC::initWithOpenning(firstUse, 9.3);
        vc->setOpenDelegate(delegate);
        const double t0 = clock->monotonicSeconds();
        // The lambda reads the fixture's vc through this instead of holding the shared pointer, so
        // the controller does not keep itself alive through its own observer. The text, value and
        // width are taken at the moment of the step, before a later step overwrites them.
        vc->setStepObserver([this, t0](const std::string&) {
            steps.push_back({clock->monotonicSeconds() - t0, vc->tipsLabel()->text(), vc->progressBar()->currentValue(),
                             vc->progressBar()->tipView()->frame().width()});
        });
        window->setRootViewController(vc);
        loop.runUntilIdle();
    }

    std::shared_ptr<ScriptedDelegate> delegate = std::make_shared<ScriptedDelegate>();
    std::shared_ptr<OVC> vc;
    std::vector<Step> steps;
};

// A wrong count ends this helper before an index can run past the end, but the calling test goes
// on. Times get a small tolerance because they are sums of 0.2; progress values are small whole
// numbers and compare exactly.
void expectSteps(const std::vector<OpeningChain::Step>& got,
                 const std::vector<std::tuple<double, std::string, float>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].at, std::get<0>(want[i]), 1e-6) << i;
        EXPECT_EQ(got[i].text, std::get<1>(want[i])) << i;
        EXPECT_EQ(got[i].progress, std::get<2>(want[i])) << i;
    }
}

TEST_F(OpeningChain, LaterLaunchWithoutSpeedTestReachesTheVersionCheck) {
    start();
    EXPECT_FALSE(vc->mzsmView());   // no disclaimer is built for a start that never shows it
    loop.advance(1);
    // Each text appears one delay of 0.2 s before its work is done: the text at 0.2 belongs to the
    // doInitPara call at 0.4. The advance of 1 s therefore also covers the version request that
    // follows the step at 0.6.
    expectSteps(steps, {{0, OVC::kTextNetCheck, 0},
                        {0.2, OVC::kTextInit, 2},
                        {0.4, OVC::kTextConnect, 2},
                        {0.6, OVC::kTextVersion, 7}});
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"doInitPara", "getCheckVersion"}));
    EXPECT_EQ(delegate->netAttempts, std::vector<int>{0});
    // The bar is 380 wide and its scale ends at 10, so a value of 2 fills 76.
    EXPECT_NEAR(steps[1].fill, 380 * 0.2f, 1e-3);   // redrawn at each change
}

TEST_F(OpeningChain, SpeedTestStartedOrNot) {
    for (bool started : {true, false}) {
        SCOPED_TRACE(started);
        // Both rounds share one fixture, so the log and the delegate must be fresh before start()
        // hands the delegate to a new controller.
        steps.clear();
        delegate = std::make_shared<ScriptedDelegate>();
        delegate->fastWanted = true;
        delegate->fastStarted = started;
        start();
        loop.advance(1.5);
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps[2].text, OVC::kTextFastCheck);
        EXPECT_EQ(steps[2].progress, 5);
        if (started) {
            // The delegate calls doVersionCheck once the test has ended.
            ASSERT_EQ(steps.size(), 4u);
            // The bar moves to 7 while the speed test's text stays, and getCheckVersion is not
            // asked for. Without a speed test under way the chain needs one more delay, which puts
            // its version step at 0.8.
            EXPECT_NEAR(steps[3].at, 0.6, 1e-6);
            EXPECT_EQ(steps[3].progress, 7);
            EXPECT_EQ(steps[3].text, OVC::kTextFastCheck);
            EXPECT_EQ(delegate->calls.back(), "doHqHostFastCheck");
        } else {
            ASSERT_EQ(steps.size(), 4u);
            EXPECT_NEAR(steps[3].at, 0.8, 1e-6);
            EXPECT_EQ(steps[3].text, OVC::kTextVersion);
            EXPECT_EQ(delegate->calls.back(), "getCheckVersion");
        }
    }
}

TEST_F(OpeningChain, NetworkChecksEveryFirstSecondElevenTimesThenRetriesFromZero) {
    delegate->networkFromAttempt = -1;
    const double t0 = clock->monotonicSeconds();
    start();
    loop.advance(30);
    // The checks fall at 0.2, 1.2 and so on up to 10.2. Running on to 30 s shows that no twelfth
    // one follows.
    ASSERT_EQ(delegate->netAttempts.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(delegate->netAttempts[i], i);
        EXPECT_NEAR(delegate->netTimes[i] - t0, 0.2 + i, 1e-6);
    }
    EXPECT_TRUE(delegate->calls.empty());

    // "重试": the whole chain again from check 0; the network is there now.
    delegate->networkFromAttempt = 0;
    vc->doOpenningCheck();
    // No time has passed since the call, so the retry makes its first check at once, unlike a
    // launch, which waits 0.2 s. doInitPara then follows after a single delay.
    EXPECT_EQ(delegate->netAttempts.back(), 0);
    loop.advance(0.2);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"doInitPara"});
}

TEST_F(OpeningChain, NetworkFoundAtTheThirdCheck) {
    delegate->networkFromAttempt = 2;
    start();
    // Checks at 0.2 and 1.2 fail without adding a step, and the one at 2.2 succeeds. Stopping at
    // 2.3 lands between the new text and its work at 2.4; the further 0.15 s passes that point.
    loop.advance(2.3);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_NEAR(steps[1].at, 2.2, 1e-6);
    EXPECT_EQ(steps[1].text, OVC::kTextInit);
    EXPECT_TRUE(delegate->calls.empty());
    loop.advance(0.15);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"doInitPara"});
}

TEST_F(OpeningChain, PatchStepSetsNineWithoutRedrawing) {
    start();
    loop.advance(1);
    vc->doFileUpdate();
    EXPECT_EQ(steps.back().text, OVC::kTextPatch);
    EXPECT_EQ(steps.back().progress, 9);
    // The drawn part still shows the 7 of the version step, 266 wide, although the value is
    // already 9.
    EXPECT_NEAR(steps.back().fill, 380 * 0.7f, 1e-3);
    loop.advance(0.2);
    EXPECT_EQ(delegate->calls.back(), "getRefreshFile");
}

TEST_F(OpeningChain, FirstUseWaitsForTheDisclaimer) {
    makeShellBundle();
    start(true);
    // Five seconds are far more than the chain needs to begin, so the empty lists show that it is
    // held back and not just slow.
    loop.advance(5);
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(delegate->netAttempts.empty());
    EXPECT_TRUE(vc->mzsmView()->superview());
    EXPECT_FALSE(vc->progressBar()->superview());
    // Centred on 1024 by 768: (1024 - 710) / 2 is 157, and (768 - 559) / 2 is 104.5, cut to 104.
    EXPECT_EQ(vc->mzsmView()->frame(), (cg::Rect{157, 104, 710, 559}));

    ui::test::tap(*ui::test::findOne(*window, ui::test::Query::byText("我同意免责声明")));
    ui::test::tap(*vc->mzsmView()->tyButton());
    EXPECT_FALSE(vc->mzsmView()->superview());
    EXPECT_EQ(delegate->startNotify, 1);
    // The first step is set within the tap itself; the network check comes one delay later, as in
    // a later launch.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].text, OVC::kTextNetCheck);
    EXPECT_EQ(vc->progressBar()->frame(), (cg::Rect{324, 480, 380, 26}));
    loop.advance(0.2);
    EXPECT_EQ(delegate->netAttempts, std::vector<int>{0});
}

TEST_F(OpeningChain, RotationPlacesTheDisclaimerOrTheBarAgain) {
    makeShellBundle();
    start(true);
    ASSERT_TRUE(ui::test::rotate(ui::InterfaceOrientation::Portrait));
    EXPECT_EQ(vc->mzsmView()->frame(), (cg::Rect{29, 232, 710, 559}));
    EXPECT_EQ(vc->screenType(), OVC::ScreenType::Portrait);
    // Called directly in place of the taps, while the screen is upright, so the bar first appears
    // at its portrait place and the next rotation has to move it.
    vc->donekhxyBtnClick(6);
    EXPECT_EQ(vc->progressBar()->frame(), (cg::Rect{194, 580, 380, 26}));
    ASSERT_TRUE(ui::test::rotate(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(vc->progressBar()->frame(), (cg::Rect{324, 480, 380, 26}));
    EXPECT_EQ(vc->tipsLabel()->frame(), (cg::Rect{414, 500, 200, 40}));
}

TEST_F(OpeningChain, LayoutByScreenOrientationAndVersion) {
    struct Case {
        double w, h;
        ui::InterfaceOrientation o;
        double version;
        int pictureWidth;
        cg::Rect bar, label;
    };
    // Each start picture has its own width, so the one chosen is visible.
    const std::map<std::string, int> pictures = {
        {"Default-Landscape.png", 11}, {"Default-Portrait.png", 12}, {"Default-Landscape_s.png", 13},
        {"Default-Portrait_s.png", 14}, {"Default-Landscape_P.png", 15}, {"Default-Portrait_P.png", 16}};
    shelltest::Entries files;
    for (const auto& [name, width] : pictures) files.push_back({name, shelltest::pngBytes(width, 1, 0xFF000000u)});
    makeBundle(files);
    using O = ui::InterfaceOrientation;
    // On the 1024 by 768 screen the version chooses between the plain and the _s pictures. On the
    // 1366 by 1024 screen the _P pictures are used with 6.1 as well as 9.3, so size goes before
    // version. Upside down counts as portrait.
    const Case cases[] = {
        {1024, 768, O::LandscapeRight, 9.3, 11, {324, 480, 380, 26}, {414, 500, 200, 40}},
        {1024, 768, O::Portrait, 9.3, 12, {194, 580, 380, 26}, {285, 600, 200, 40}},
        {1024, 768, O::LandscapeLeft, 6.1, 13, {324, 480, 380, 26}, {414, 500, 200, 40}},
        {1366, 1024, O::LandscapeRight, 6.1, 15, {493, 499, 380, 26}, {583, 525, 200, 40}},
        {1366, 1024, O::PortraitUpsideDown, 9.3, 16, {322, 670, 380, 26}, {412, 696, 200, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pictureWidth);
        QorNSExtendedData::ReleaseDict();
        // The size keeps its landscape order in the portrait cases too; the status bar alone tells
        // the orientation. Both must be set before the controller is made, as it goes into no
        // window here that could lay it out again.
        ns::Environment::current().screenWidth = c.w;
        ns::Environment::current().screenHeight = c.h;
        ui::Application::shared().setStatusBarOrientation(c.o);
        auto v = OVC::initWithOpenning(false, c.version);
        // Called for its effect: asking for the view builds it, and the picture, bar and label are
        // read right after.
        v->view();
        EXPECT_EQ(v->screenType(), ui::isLandscape(c.o) ? OVC::ScreenType::Landscape : OVC::ScreenType::Portrait);
        ASSERT_TRUE(v->openingView()->image());
        EXPECT_EQ(v->openingView()->image()->size().width, c.pictureWidth);
        EXPECT_EQ(v->progressBar()->frame(), c.bar);
        EXPECT_EQ(v->tipsLabel()->frame(), c.label);
    }
}

}  // namespace
