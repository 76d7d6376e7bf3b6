// The main screen as the delegate of its four web views.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Shell/MainScreen/MainViewController.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/Strings.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/Application.h"

// Has to run for a new quote page address: the earlier acceptance is dropped and a running probe
// is cancelled, so its answer does not count for the new page.
void MainViewController::armQuotePageProbe(const std::string& address) {
    m_bhttps = address.find("https://") != std::string::npos;
    m_authenticated = false;
    if (m_probe) m_probe->cancel();
    m_probe.reset();
}

// Holds back only aastockview, and only while an https address has not been accepted. The first
// request starts a probe and is refused; once accepted, the same request is loaded again and
// passes the first test.
bool MainViewController::shouldStartLoad(ui::WebView& view, const ns::URLRequest& request, ui::NavigationType) {
    if (m_authenticated || !m_bhttps || &view != aastockview.get()) return true;
    // While a probe is running, further requests are refused and no second probe starts.
    if (m_probe) return false;
    // The probe may answer after the screen is gone, so the callback holds it weakly.
    std::weak_ptr<MainViewController> weak = self();
    m_probe = TrustProbe::start(request, [weak, request](bool accepted) {
        auto me = weak.lock();
        if (!me) return;
        me->m_probe.reset();
        if (!accepted) return;
        // Must be set before loadRequest, or the repeated request would be held back again.
        me->m_authenticated = true;
        if (me->m_eGetData && me->m_eGetData->clientinfos) me->m_eGetData->clientinfos->baastockloginflag = true;
        me->aastockview->loadRequest(request);
    });
    return false;
}

// Screen 11 uses webViews only once a load has finished; at its start there is no match and the
// buttons stay as they were.
void MainViewController::updateWebButtons(bool finished) {
    ui::WebView* web = m_funcIndex == 7 || (finished && m_funcIndex == 11) ? webViews.get()
                       : m_funcIndex == 9                                    ? wealthTextView->webView.get()
                       : m_funcIndex == 10                                   ? serviceTextView->webView.get()
                                                                             : nullptr;
    if (!web) return;
    backBtn->setEnabled(web->canGoBack());
    forwardBtn->setEnabled(web->canGoForward());
}

// aastockview is left out, so m_webPanes hears nothing of its loads.
bool MainViewController::isWebPane(const ui::WebView& view) const {
    return &view == webViews.get() || &view == wealthTextView->webView.get() || &view == serviceTextView->webView.get();
}

void MainViewController::didStartLoad(ui::WebView& view) {
    ui::Application::shared().networkActivityIndicatorVisible = true;
    if (isWebPane(view)) m_webPanes.started(view);
    updateWebButtons(false);
}

void MainViewController::didFinishLoad(ui::WebView& view) {
    ui::Application::shared().networkActivityIndicatorVisible = false;
    if (isWebPane(view)) m_webPanes.finished(view);
    updateWebButtons(true);
}

// The back and forward buttons are not updated here and keep the state set when the load started.
void MainViewController::didFailLoad(ui::WebView& view, const ns::URLError& error) {
    ui::Application::shared().networkActivityIndicatorVisible = false;
    if (isWebPane(view)) m_webPanes.failed(view, error);
}

// The wealth panel's own page (its view answers its web view) takes the same loading sign.
void MainViewController::wealthPageStarted(ui::WebView& view) { m_webPanes.started(view); }
// These three handlers touch neither the network indicator nor the navigation buttons.
void MainViewController::wealthPageFinished(ui::WebView& view) { m_webPanes.finished(view); }
void MainViewController::wealthPageFailed(ui::WebView& view, const ns::URLError& error) {
    m_webPanes.failed(view, error);
}
