/*
 * Runs a web view in one of two modes: calls go to a page engine when one exists, otherwise the
 * view simulates loading with its own history, loading flag and delegate calls. The simulated path
 * goes through start(), which asks the delegate, updates the state and leaves the callbacks to
 * later loop turns. loadSerial_ ties those turns to their load, so whatever replaces or stops a
 * load has to raise it. request_ is shared by both modes and also decides whether a page's bridge
 * calls are accepted. The engine factory, script hooks and package folders are held once for all
 * web views.
 */
#include "platform/uikit/WebView.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "platform/graphics/Context.h"
#include "platform/uikit/Label.h"
#include "platform/foundation/Home.h"
#include "platform/uikit/Loop.h"
#include "platform/uikit/Snapshot.h"

namespace ui {

namespace {
std::function<void(WebView&, const std::string&)>& alertHook() {
    static std::function<void(WebView&, const std::string&)> hook;
    return hook;
}
std::function<bool(WebView&, const std::string&)>& confirmHook() {
    static std::function<bool(WebView&, const std::string&)> hook;
    return hook;
}
bool isWeb(const ns::URL& u) { return u.scheme() == "http" || u.scheme() == "https"; }
WebView::EngineFactory& engineFactory() {
    static WebView::EngineFactory factory;
    return factory;
}
// Unset and empty differ: unset falls back to the caches folder, while an empty list accepts no
// file at all.
std::optional<std::vector<std::string>>& packageFolders() {
    static std::optional<std::vector<std::string>> folders;
    return folders;
}
// Resolves links and ".." so that paths can be compared as text. The tail of the path need not
// exist; an error gives "", which the caller treats as no match.
std::string canonical(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::string() : p.lexically_normal().string();
}
}  // namespace

void WebView::setEngineFactory(EngineFactory factory) { engineFactory() = std::move(factory); }

void WebView::setPackageFolders(std::vector<std::string> folders) { packageFolders() = std::move(folders); }

bool WebView::isInPackageFolders(const ns::URL& address) {
    if (address.scheme() != "file") return false;
    const std::string file = canonical(address.path());
    if (file.empty()) return false;
    const std::vector<std::string> folders =
        packageFolders() ? *packageFolders() : std::vector<std::string>{ns::searchPath(ns::Directory::Caches)};
    for (const std::string& f : folders) {
        std::string root = canonical(f);
        if (root.empty()) continue;
        // The closing slash makes the prefix test stop at a folder boundary: without it "/a/pkg"
        // would also match "/a/pkgs/x.html".
        if (root.back() != '/') root += '/';
        if (file.rfind(root, 0) == 0) return true;
    }
    return false;
}

WebEngine* WebView::ensureEngine() {
    // An engine is made once and kept until closePage, so a factory installed later does not
    // replace it. If the factory returns null, the caller goes on without an engine and the next
    // load tries again.
    if (!engine_ && engineFactory()) engine_ = engineFactory()(*this);
    return engine_.get();
}

bool WebView::canGoBack() const { return engine_ ? engine_->canGoBack() : historyIndex_ > 0; }
bool WebView::canGoForward() const {
    return engine_ ? engine_->canGoForward() : historyIndex_ + 1 < static_cast<int>(history_.size());
}
bool WebView::isLoading() const { return engine_ ? engine_->isLoading() : loading_; }

bool WebView::engineShouldStart(const ns::URLRequest& request, NavigationType type) {
    // Keeps the view alive for the whole call, since the delegate may drop the last other
    // reference to it.
    auto hold = shared_from_this();
    const ns::URL& u = request.url;
    // The page bridge answers only pages of the unpacked packages; a remote page's call never
    // reaches the screens. File pages come only from those folders too.
    if (u.scheme() == "js-frame" && !(request_ && isInPackageFolders(request_->url))) {
        std::fprintf(stderr, "ui: a page-bridge call from a page outside the packages was refused\n");
        return false;
    }
    if (u.scheme() == "file" && !isInPackageFolders(u)) {
        std::fprintf(stderr, "ui: a file page outside the packages was refused\n");
        return false;
    }
    if (auto d = delegate.lock(); d && !d->shouldStartLoad(*this, request, type)) return false;
    // A bridge address that the delegate has handled still gives false here, so the engine does
    // not try to open it as a page.
    return isWeb(u) || u.scheme() == "file";
}

void WebView::engineDidStart(const ns::URLRequest& request) {
    auto hold = shared_from_this();
    // Takes the address the engine reports, so links followed inside the page also move request_,
    // and later bridge calls are judged by the new page.
    request_ = request;
    showingHtml_ = false;
    setNeedsDisplay();
    if (auto d = delegate.lock()) d->didStartLoad(*this);
}

void WebView::engineDidFinish() {
    auto hold = shared_from_this();
    if (auto d = delegate.lock()) d->didFinishLoad(*this);
}

void WebView::engineDidFail(const ns::URLError& error) {
    auto hold = shared_from_this();
    if (auto d = delegate.lock()) d->didFailLoad(*this, error);
}

void WebView::setScriptAlertHook(std::function<void(WebView&, const std::string&)> hook) { alertHook() = std::move(hook); }
void WebView::setScriptConfirmHook(std::function<bool(WebView&, const std::string&)> hook) { confirmHook() = std::move(hook); }

void WebView::scriptAlert(const std::string& message) {
    if (alertHook()) alertHook()(*this, message);
}

bool WebView::scriptConfirm(const std::string& message) { return confirmHook() ? confirmHook()(*this, message) : false; }

// The result says whether the delegate agreed, not whether anything was loaded: a bridge address
// it allows returns true and leaves history and state untouched.
bool WebView::start(const ns::URLRequest& request, NavigationType type, bool pushHistory) {
    auto hold = shared_from_this();
    if (auto d = delegate.lock(); d && !d->shouldStartLoad(*this, request, type)) return false;
    const ns::URL& u = request.url;
    if (!isWeb(u) && u.scheme() != "file") return true;   // answered, nothing to load
    loads_.push_back({u.absoluteString(), std::nullopt});
    if (pushHistory) {
        // A new load drops the entries ahead of the current one: with A, B, C and index 0, loading
        // D leaves A, D and index 1. On an empty history the index is -1, so the erase starts at
        // begin().
        history_.erase(history_.begin() + (historyIndex_ + 1), history_.end());
        history_.push_back(request);
        historyIndex_ = static_cast<int>(history_.size()) - 1;
    }
    request_ = request;
    showingHtml_ = false;
    loading_ = true;
    setNeedsDisplay();
    // The turns below compare this number with the current one and give up if another load, a stop
    // or a close has come in between.
    const unsigned serial = ++loadSerial_;
    // Weak, so that a waiting turn does not keep a discarded view alive.
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
    const bool file = u.scheme() == "file";
    const std::string path = u.path();
    detail::nextTurn([weak, serial, file, path] {
        auto w = weak.lock();
        if (!w || w->loadSerial_ != serial || !w->loading_) return;
        if (auto d = w->delegate.lock()) d->didStartLoad(*w);
        if (!file) return;
        // The finish gets its own turn and repeats the checks, because the didStartLoad handler
        // may itself stop this load or start another.
        detail::nextTurn([weak, serial, path] {
            auto w2 = weak.lock();
            if (!w2 || w2->loadSerial_ != serial || !w2->loading_) return;
            struct stat st {};
            // Only the existence of the path is tested; the contents are not read. The result goes
            // out through the same two methods that end an http load by hand.
            if (::stat(path.c_str(), &st) == 0) w2->finishLoad();
            else w2->failLoad({ns::URLError::kFileDoesNotExist, "The requested file does not exist."});
        });
    });
    return true;
}

void WebView::loadRequest(const ns::URLRequest& request) {
    if (WebEngine* e = ensureEngine()) {
        // The engine asks the delegate when the navigation starts, as a page's own would.
        loads_.push_back({request.url.absoluteString(), std::nullopt});
        e->load(request);
        return;
    }
    start(request, NavigationType::Other, true);
}

void WebView::loadHTMLString(const std::string& html, const std::optional<ns::URL>& baseURL) {
    loads_.push_back({baseURL ? baseURL->absoluteString() : "", html});
    if (WebEngine* e = ensureEngine()) {
        // Set before the engine gets the text: the base address stands for the page, so bridge
        // calls from this HTML are accepted only if it lies in the package folders.
        if (baseURL) request_ = ns::URLRequest(*baseURL);
        else request_.reset();
        showingHtml_ = true;
        e->loadHTML(html, baseURL ? baseURL->absoluteString() : "");
        return;
    }
    showingHtml_ = true;
    loading_ = false;
    // Cancels the pending turns of an earlier address load, which would otherwise report to the
    // delegate for a page already replaced. The HTML itself is not added to the history.
    ++loadSerial_;
    setNeedsDisplay();
}

std::string WebView::stringByEvaluatingJavaScript(const std::string& script) {
    scripts_.push_back(script);
    if (engine_) return engine_->evaluate(script);
    // With an engine but nothing loaded there is no page to reach: opening an empty one for the
    // script would keep it, here and in the web process, until the view goes.
    if (engineFactory()) return "";
    auto it = answers_.find(script);
    return it == answers_.end() ? "" : it->second;
}

void WebView::reload() {
    if (engine_) return engine_->reload();
    // Goes through the delegate again but does not push, so the history and its index stay as they
    // were.
    if (request_) start(*request_, NavigationType::Reload, false);
}

void WebView::closePage() {
    // Destroys the engine; the next load asks the factory for a new one. The records in loads_ and
    // scripts_ and the scripted answers are kept.
    engine_.reset();
    request_.reset();
    history_.clear();
    historyIndex_ = -1;
    loading_ = showingHtml_ = false;
    ++loadSerial_;
    setNeedsDisplay();
}

void WebView::stopLoading() {
    if (engine_) return engine_->stop();
    // The delegate is not told. Raising the serial as well keeps an old turn from acting once a
    // later load sets loading_ again.
    loading_ = false;
    ++loadSerial_;
}

void WebView::goBack() {
    if (engine_) return engine_->goBack();
    if (!canGoBack()) return;
    --historyIndex_;
    // The index moves first and is put back if the delegate refuses. Nothing is pushed, so the
    // entries ahead survive for goForward: from index 2 an allowed step back gives 1, a refused
    // one leaves 2.
    if (!start(history_[historyIndex_], NavigationType::BackForward, false)) ++historyIndex_;
}

void WebView::goForward() {
    if (engine_) return engine_->goForward();
    if (!canGoForward()) return;
    ++historyIndex_;
    if (!start(history_[historyIndex_], NavigationType::BackForward, false)) --historyIndex_;
}

std::vector<std::string> WebView::history() const {
    std::vector<std::string> out;
    for (const ns::URLRequest& r : history_) out.push_back(r.url.absoluteString());
    return out;
}

bool WebView::simulateNavigation(const std::string& address, NavigationType type) {
    std::optional<ns::URL> u = ns::URL::parse(address);
    if (!u) return false;
    return start(ns::URLRequest(*u), type, true);
}

void WebView::finishLoad() {
    if (!loading_) return;
    // Cleared before the delegate is called: isLoading() is already false inside the callback, a
    // second finish does nothing, and a load started from the callback keeps its own flag.
    loading_ = false;
    auto hold = shared_from_this();
    if (auto d = delegate.lock()) d->didFinishLoad(*this);
}

void WebView::failLoad(const ns::URLError& error) {
    if (!loading_) return;
    loading_ = false;
    auto hold = shared_from_this();
    if (auto d = delegate.lock()) d->didFailLoad(*this, error);
}

std::string WebView::displayedText() const {
    // Tested first because request_ may hold the base address of the HTML or an earlier page.
    if (showingHtml_) return "(html)";
    return request_ ? request_->url.absoluteString() : "";
}

void WebView::renderContent(cg::Context& ctx) const {
    const cg::Rect b = bounds();
    if (engine_) {
        // The page's own picture; in the window the engine's widget covers the view otherwise.
        cg::Image page = isSnapshotting() ? engine_->snapshot() : cg::Image();
        if (page.isEmpty()) page = engine_->stillPicture();
        if (!page.isEmpty()) {
            // Drawn at the picture's own size from the top left corner, not stretched to the
            // bounds.
            ctx.drawImageUpright(cg::Rect(b.x(), b.y(), page.width(), page.height()), page);
            return;
        }
    }
    ctx.saveGState();
    ctx.setFillColor(Color::white(0.96).cgColor());
    ctx.fillRect(b);
    ctx.setStrokeColor(Color::white(0.7).cgColor());
    // A stroke is centred on its path, so the half-unit inset keeps a line one unit wide inside
    // the bounds.
    ctx.strokeRect(b.insetBy(0.5, 0.5));
    // Wrapping by character lets a long address without spaces break across lines.
    paintText(ctx, displayedText(), b.insetBy(8, 8), Font::systemFont(14), Color::gray(), TextAlignment::Center, 0,
              LineBreakMode::CharWrap);
    ctx.restoreGState();
}

}  // namespace ui
