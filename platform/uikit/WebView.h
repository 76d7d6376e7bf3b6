// UIWebView stand-in: no HTML engine. It records what it is asked to load and evaluate, keeps the
// history of address loads, and carries the page bridge: a page's navigation ("js-frame:...") goes
// through the delegate's shouldStartLoad exactly as a real page's would. Placeholder drawing shows
// the current address, or "(html)".
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/foundation/URLRequest.h"
#include "platform/uikit/View.h"

namespace ui {

class WebView;

enum class NavigationType : int { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = 5 };

struct WebViewDelegate {
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoad(WebView&, const ns::URLRequest&, NavigationType) { return true; }
    virtual void didStartLoad(WebView&) {}
    virtual void didFinishLoad(WebView&) {}
    virtual void didFailLoad(WebView&, const ns::URLError&) {}
};

class WebView : public View {
public:
    WebView() = default;
    explicit WebView(const cg::Rect& frame) : View(frame) {}
    std::string className() const override { return "WebView"; }

    struct Load {
        std::string address;   // the request's address, or the base address of an HTML text
        std::optional<std::string> html;
    };

    // http, https and file addresses. Asks the delegate (type Other); YES records the load, pushes
    // it on the history and calls didStartLoad on the next turn; a file address then finishes on the
    // turn after (an http load waits for finishLoad/failLoad).
    void loadRequest(const ns::URLRequest& request);
    void loadHTMLString(const std::string& html, const std::optional<ns::URL>& baseURL = std::nullopt);
    // Recorded in order; "" unless an answer was scripted for that exact text.
    std::string stringByEvaluatingJavaScript(const std::string& script);
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const { return historyIndex_ > 0; }
    bool canGoForward() const { return historyIndex_ + 1 < static_cast<int>(history_.size()); }
    bool isLoading() const { return loading_; }
    const std::optional<ns::URLRequest>& request() const { return request_; }
    bool scalesPageToFit = false;
    int dataDetectorTypes = 0;
    std::weak_ptr<WebViewDelegate> delegate;

    // Script panels: route to the hooks the screens install (alert: nothing; confirm: NO without one).
    static void setScriptAlertHook(std::function<void(WebView&, const std::string&)> hook);
    static void setScriptConfirmHook(std::function<bool(WebView&, const std::string&)> hook);
    void scriptAlert(const std::string& message);
    bool scriptConfirm(const std::string& message);

    // ---- what tests read and do ----
    const std::vector<Load>& loads() const { return loads_; }
    const std::vector<std::string>& scripts() const { return scripts_; }
    std::vector<std::string> history() const;
    // A page navigating to `address`: asks shouldStartLoad and answers it; a refused or non-web
    // address loads nothing.
    bool simulateNavigation(const std::string& address, NavigationType type = NavigationType::LinkClicked);
    void finishLoad();
    void failLoad(const ns::URLError& error);
    void answerScript(const std::string& script, std::string value) { answers_[script] = std::move(value); }

    void renderContent(cg::Context& ctx) const override;
    std::string displayedText() const override;

private:
    bool start(const ns::URLRequest& request, NavigationType type, bool pushHistory);
    std::vector<Load> loads_;
    std::vector<std::string> scripts_;
    std::map<std::string, std::string> answers_;
    std::vector<ns::URLRequest> history_;
    int historyIndex_ = -1;
    std::optional<ns::URLRequest> request_;
    bool loading_ = false, showingHtml_ = false;
    unsigned loadSerial_ = 0;
};

}  // namespace ui
