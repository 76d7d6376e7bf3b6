/*
 * Runs the launch screen and paces the start-up chain. Each step sets the status text and bar
 * through showStatus, asks the delegate to do the work, and schedules the next step with after or
 * a timer. A false answer or a vanished delegate generally ends the chain by scheduling nothing,
 * and some steps wait for the delegate to call back. m_firstUse decides whether viewWillAppear
 * starts the chain or the accepted disclaimer does.
 */
#include "Classes/Shell/OpeningViewController.h"

#include <algorithm>

#include "Classes/Shell/UIMYProgressBar.h"
#include "Classes/Shell/popMzsmView.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"

using QorNSExtendedData::QorimageNamed;

namespace {

// Compared with the longer screen side, so it holds in both orientations.
constexpr double kLargeScreen = 1366;

bool isPortrait(ui::InterfaceOrientation o) {
    return o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown;
}

}  // namespace

std::shared_ptr<OpeningViewController> OpeningViewController::initWithOpenning(bool firstUse, double iosVersion) {
    auto vc = std::make_shared<OpeningViewController>();
    vc->m_openingView = ui::make<ui::ImageView>(cg::Rect{});
    vc->m_fiosversion = iosVersion;

    // This frame and the bar's are provisional; layout replaces them before the chain starts.
    vc->m_tipsLabel = ui::make<ui::Label>(cg::Rect{285, 600, 200, 40});
    vc->m_tipsLabel->setFont(ui::Font::systemFont(18));
    vc->m_tipsLabel->setText("");
    vc->m_tipsLabel->setTextColor(ui::Color::white());
    vc->m_tipsLabel->setBackgroundColor(ui::Color::clear());
    vc->m_tipsLabel->setTextAlignment(ui::TextAlignment::Center);

    vc->m_progressBar = UIMYProgressBar::initWithFrame({194, 580, 400, 30});
    vc->m_progressBar->setMinValue(0);
    // The steps move along this scale with 0, 2, 5, 7 and 9.
    vc->m_progressBar->setMaxValue(10);
    vc->m_progressBar->setCurrentValue(0);
    vc->m_progressBar->setLineColor(ui::Color::clear());
    vc->m_progressBar->setProgressColor(ui::Color::yellow());
    vc->m_progressBar->setProgressRemainingColor(ui::Color::clear());

    // Only a first use shows the disclaimer; an everyday start does not build it.
    if (firstUse) {
        vc->m_mzsmview = popMzsmView::init();
        vc->m_mzsmview->setMydelegate(std::static_pointer_cast<jjkhxyDelegate>(vc));
    }

    vc->m_firstUse = firstUse;
    const cg::Rect screen = ui::Screen::main().bounds();
    // Despite the names these are the shorter and the longer side, whatever the orientation at
    // launch: 1024 by 768 and 768 by 1024 both give height 768 and width 1024.
    vc->m_nscreenheight = static_cast<float>(std::min(screen.size.width, screen.size.height));
    vc->m_nscreenwidth = static_cast<float>(std::max(screen.size.width, screen.size.height));
    return vc;
}

void OpeningViewController::layout(ui::InterfaceOrientation o) {
    const float s = m_nscreenheight, l = m_nscreenwidth;
    const bool portrait = isPortrait(o);
    m_screenType = portrait ? ScreenType::Portrait : ScreenType::Landscape;
    // Turns the two sides into the width and height for the requested orientation, without asking
    // the screen again during a rotation.
    const float w = portrait ? s : l, h = portrait ? l : s;
    const bool large = l == kLargeScreen;

    m_openingView->setFrame({0, 0, w, h});
    // The large screen takes precedence over the version suffix. In portrait, a long side of 1366
    // gives Default-Portrait_P.png, a smaller screen below version 7 gives Default-Portrait_s.png,
    // and from 7 on Default-Portrait.png.
    std::string picture = portrait ? "Default-Portrait" : "Default-Landscape";
    if (large)
        picture += "_P";
    else if (m_fiosversion < 7)
        picture += "_s";
    m_openingView->setImage(QorimageNamed(picture + ".png"));

    // While the disclaimer is up only it is placed; the bar and label wait until donekhxyBtnClick
    // clears the flag and calls layout again. On the large screen in landscape, 1366 by 1024, it
    // lands at (328, 232.5).
    if (m_firstUse) {
        if (large)
            m_mzsmview->setFrame({(w - 710) / 2.0f, (h - 559) / 2.0f, 710, 559});
        else
            m_mzsmview->setFrame(portrait ? cg::Rect{29, 232, 710, 559} : cg::Rect{157, 104, 710, 559});
        return;
    }
    // The label's top touches the bar's bottom here: at 1366 by 1024 the bar is at (493, 499), 26
    // high, and the label at (583, 525).
    if (large) {
        m_progressBar->setFrame({(w - 380) / 2.0f, (h - 26) / 2.0f, 380, 26});
        m_tipsLabel->setFrame({(w - 200) / 2.0f, (h - 26) / 2.0f + 26, 200, 40});
    } else if (portrait) {
        m_progressBar->setFrame({194, 580, 380, 26});
        m_tipsLabel->setFrame({285, 600, 200, 40});
    } else {
        m_progressBar->setFrame({324, 480, 380, 26});
        m_tipsLabel->setFrame({414, 500, 200, 40});
    }
}

void OpeningViewController::viewDidLoad() {
    layout(ui::Application::shared().statusBarOrientation());
    // Added first so that the picture lies beneath the disclaimer or the bar and label.
    view()->addSubview(m_openingView);
    if (m_firstUse) {
        view()->addSubview(m_mzsmview);
    } else {
        view()->addSubview(m_tipsLabel);
        view()->addSubview(m_progressBar);
    }
}

void OpeningViewController::willAnimateRotation(ui::InterfaceOrientation to, double) { layout(to); }

void OpeningViewController::viewWillAppear(bool) {
    if (m_firstUse) return;   // the disclaimer waits for the user
    showStatus(kTextNetCheck, 0, true, "start");
    after(kStepDelay, "doOpenningCheck", &OpeningViewController::doOpenningCheck);
}

// A negative progress leaves the bar where it is. The observer is optional and runs last, so it
// sees the new text and value.
void OpeningViewController::showStatus(const std::string& text, float progress, bool redraw, const char* step) {
    m_tipsLabel->setText(text);
    if (progress >= 0) m_progressBar->setCurrentValue(progress);
    if (redraw) m_progressBar->reSetTheTips();
    if (m_stepObserver) m_stepObserver(step);
}

void OpeningViewController::after(double delay, const char* name, void (OpeningViewController::*step)()) {
    // shared_from_this needs an object already owned by a shared_ptr, as initWithOpenning
    // provides. Going through the run loop also returns control to it between steps.
    auto self = std::static_pointer_cast<OpeningViewController>(shared_from_this());
    ns::RunLoop::main().performAfter(delay, ns::Action::method(self, name, step));
}

// ---- the chain ----

void OpeningViewController::doOpenningCheck() {
    auto d = openDelegate();
    // This is the delegate's doVersionCheck, not the later step of the same name in this class;
    // false stops the chain before any network check.
    if (!d || !d->doVersionCheck()) return;
    m_ncheckcount = 0;
    if (d->doNetCheck(0)) {
        networkFound();
        return;
    }
    // Check 0 has just failed, so the timer will run check 1.
    m_ncheckcount = 1;
    auto self = std::static_pointer_cast<OpeningViewController>(shared_from_this());
    m_checkTimer = ns::RunLoop::main().scheduledTimer(
        1.0, ns::Action::method(self, "doNetChecks", &OpeningViewController::doNetChecks), false);
}

// Repeats by setting a new one-second timer after each failure. It runs with counts 1 to 10 and
// stops when 10 fails, which with check 0 makes 11 tries over about ten seconds.
void OpeningViewController::doNetChecks() {
    auto d = openDelegate();
    if (!d) return;
    if (d->doNetCheck(m_ncheckcount)) {
        networkFound();
        return;
    }
    // Checks 0 to 10; after the last the delegate has shown the network alert.
    if (m_ncheckcount > 9) return;
    ++m_ncheckcount;
    auto self = std::static_pointer_cast<OpeningViewController>(shared_from_this());
    m_checkTimer = ns::RunLoop::main().scheduledTimer(
        1.0, ns::Action::method(self, "doNetChecks", &OpeningViewController::doNetChecks), false);
}

// Common way out of both check methods, so the chain goes on the same way whichever try succeeded.
void OpeningViewController::networkFound() {
    showStatus(kTextInit, 2, true, "init");
    after(kStepDelay, "doInit", &OpeningViewController::doInit);
}

void OpeningViewController::doInit() {
    auto d = openDelegate();
    if (!d || !d->doInitPara()) return;
    // With the flag set the speed test comes next; without it the chain goes straight to the
    // version check, and -1 keeps the bar at 2 meanwhile.
    if (d->getCheckFastFlag()) {
        showStatus(kTextFastCheck, 5, true, "fastcheck");
        after(kStepDelay, "doFastHostCheck", &OpeningViewController::doFastHostCheck);
    } else {
        showStatus(kTextConnect, -1, false, "connect");
        after(kStepDelay, "doVersionCheck", &OpeningViewController::doVersionCheck);
    }
}

void OpeningViewController::doFastHostCheck() {
    auto d = openDelegate();
    if (!d) return;
    // True means the test is running and nothing is scheduled here; scheduling doVersionCheck as
    // well would run it twice. False means there is nothing to wait for, so the chain moves on by
    // itself.
    if (d->doHqHostFastCheck()) {
        // The delegate calls doVersionCheck when the test has ended.
        m_progressBar->setCurrentValue(7);
        m_progressBar->reSetTheTips();
        if (m_stepObserver) m_stepObserver("fasttest");
    } else {
        after(kStepDelay, "doVersionCheck", &OpeningViewController::doVersionCheck);
    }
}

void OpeningViewController::doVersionCheck() {
    showStatus(kTextVersion, 7, true, "version");
    // Nothing is scheduled after this: the start goes on only when it is called back, for instance
    // through doFileUpdate.
    if (auto d = openDelegate()) d->getCheckVersion();
}

void OpeningViewController::doFileUpdate() {
    // The bar's value becomes 9, but reSetTheTips is not called for this step.
    showStatus(kTextPatch, 9, false, "patch");
    after(kStepDelay, "doFileRefresh", &OpeningViewController::doFileRefresh);
}

void OpeningViewController::doFileRefresh() {
    if (auto d = openDelegate()) d->getRefreshFile();
}

void OpeningViewController::doGotoMainview() {
    if (auto d = openDelegate()) d->gotoMainView(true);
}

void OpeningViewController::showCheckResult() {
    // Goes to the main screen after 20 seconds, not the usual 0.2.
    after(20, "doGotoMainview", &OpeningViewController::doGotoMainview);
}

void OpeningViewController::doHQHostConn() {
    auto d = openDelegate();
    // Moves on only if the connection succeeds; otherwise the screen stays as it is.
    if (d && d->doHqConn()) d->gotoMainView(true);
}

// ---- answers of the pop-ups ----

void OpeningViewController::donekhxyBtnClick(int) {
    // Must be cleared before layout runs below, which would otherwise place the disclaimer and
    // return without positioning the label and bar.
    m_firstUse = false;
    if (m_mzsmview) m_mzsmview->removeFromSuperview();
    view()->addSubview(m_tipsLabel);
    view()->addSubview(m_progressBar);
    layout(ui::Application::shared().statusBarOrientation());
    showStatus(kTextNetCheck, 0, true, "start");
    if (auto d = openDelegate()) d->StartNotify();
    // From here the chain is the same as the one viewWillAppear starts on an everyday launch.
    after(kStepDelay, "doOpenningCheck", &OpeningViewController::doOpenningCheck);
}

// Declining the disclaimer ends the application.
void OpeningViewController::cancelkhxyBtnClick(int) { ui::Application::shared().terminate(1); }

void OpeningViewController::DoAfterRealHq() {
    // Passes on the flag that ShowRealGg stored, or false if that was never called.
    if (auto d = openDelegate()) d->gotoMainView1(m_bverflag);
}

void OpeningViewController::ShowRealGg(bool flag) {
    // Kept until DoAfterRealHq hands it to the delegate; the bar does not move meanwhile.
    m_bverflag = flag;
    showStatus(kTextHkSource, -1, false, "hksource");
}
