// UIWebView. Without an engine (headless runs, unit tests) it is a stand-in with no HTML engine: it
// records what it is asked to load and evaluate, keeps the history of address loads, and carries
// the page bridge: a page's navigation ("js-frame:...") goes through the delegate's shouldStartLoad
// exactly as a real page's would. Placeholder drawing shows the current address, or "(html)".
//
// In the window an engine factory is installed (platform/window: a real browser engine); every web
// view then gets an engine on its first load and the engine calls back through this view's
// delegate, script panels and history. Loads and scripts are recorded in both modes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/URLRequest.h"
#include "platform/graphics/Image.h"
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

// A real page engine behind one web view (installed by the window). Calls come on the main thread.
class WebEngine {
public:
    virtual ~WebEngine() = default;
    virtual void load(const ns::URLRequest& request) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
    // The script's result as text; "" for no value, an error or a time-out (a nested loop waits).
    virtual std::string evaluate(const std::string& script) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    // The page's own picture for snapshots (nested wait; empty when it cannot be had).
    virtual cg::Image snapshot() = 0;
    // While the page is kept off the screen under what is drawn above it, what it last showed:
    // the view draws it in the page's place. Empty otherwise.
    virtual cg::Image stillPicture() const { return {}; }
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
    // Recorded in order; "" unless an answer was scripted for that exact text. With an engine, the
    // page's answer, or "" when nothing is loaded (no page is opened for a script).
    std::string stringByEvaluatingJavaScript(const std::string& script);
    void reload();
    void stopLoading();
    // The page goes with all it holds (in the window the engine's page too); the address and the
    // history are forgotten, and the next load opens a new page.
    void closePage();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    const std::optional<ns::URLRequest>& request() const { return request_; }
    bool scalesPageToFit = false;
    int dataDetectorTypes = 0;
    std::weak_ptr<WebViewDelegate> delegate;

    // Script panels: route to the hooks the screens install (alert: nothing; confirm: NO without one).
    static void setScriptAlertHook(std::function<void(WebView&, const std::string&)> hook);
    static void setScriptConfirmHook(std::function<bool(WebView&, const std::string&)> hook);
    void scriptAlert(const std::string& message);
    bool scriptConfirm(const std::string& message);

    // ---- the engine (window mode) ----
    using EngineFactory = std::function<std::unique_ptr<WebEngine>(WebView&)>;
    // Null: no engine, the stand-in (the default).
    static void setEngineFactory(EngineFactory factory);
    WebEngine* engine() const { return engine_.get(); }
    // Page-bridge calls ("js-frame:") and file pages are accepted only from files inside these
    // folders (the unpacked page packages); by default the application's caches folder.
    static void setPackageFolders(std::vector<std::string> folders);
    static bool isInPackageFolders(const ns::URL& address);
    // The engine's reports: the page navigated (asks the delegate), started, finished or failed.
    bool engineShouldStart(const ns::URLRequest& request, NavigationType type);
    void engineDidStart(const ns::URLRequest& request);
    void engineDidFinish();
    void engineDidFail(const ns::URLError& error);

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
    WebEngine* ensureEngine();
    std::unique_ptr<WebEngine> engine_;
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
