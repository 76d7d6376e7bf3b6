/*
 * Keeps a WebKitGTK view in step with a ui::WebView. The view tree drives it through load(),
 * evaluate() and place(); WebKit's signals come back through static handlers that record state and
 * post the view's delegate calls to the main loop. place() decides whether the widget is shown,
 * replaced by a still picture, or scheduled for release, and loading or showing the page again
 * reopens it. Because callbacks and timers can arrive late, they check alive_ and, for releases
 * and pictures, a serial number. Calls that need an answer run a nested loop through waitFor(), so
 * the engine's state may have changed when they return.
 */
#include "platform/window/WebKitEngine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/foundation/Activity.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"
#include "platform/window/PageScriptMessages.h"

namespace ui::window {

namespace {

// The window module keeps the flag; the engine module is told where to read it.
bool (*gDisplayLost)() = nullptr;

// With no watcher set the display counts as present. Code that can run after a nested wait asks
// again, since the display may go while the loop turns.
bool displayGone() { return gDisplayLost ? gDisplayLost() : false; }

// Shared by all engines and read when a release is scheduled, so changing it leaves timers already
// running at their old length.
double gReleaseSeconds = WebKitEngine::kReleaseSeconds;

unsigned gPageProcessAnswers = 0;

// A reply the main loop waits for in a nested run, bounded in real time: the page's own process
// may hang, and the clock the loop runs on may be virtual.
template <class T>
struct Pending {
  // Set last by the answering callback, once value is filled. After waitFor() the caller must test
  // it, because the wait also ends on a timeout or a lost display.
  bool done = false;
  T value{};
};

template <class T>
void waitFor(const std::shared_ptr<Pending<T>>& p) {
  // Counted as work off the main thread, so a loop on virtual time waits in real time meanwhile.
  ns::Activity::Scope busy;
  // The limit is taken from steady_clock rather than ns::Date, so it runs out in real time even
  // when the loop's own date does not advance with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(WebKitEngine::kWaitSeconds);
  // The loop runs in slices of 0.01 s so that the three conditions are looked at again between
  // them; an answer that comes inside a slice is noticed when that slice ends.
  ns::RunLoop& loop = ns::RunLoop::main();
  while (!p->done && !displayGone() && std::chrono::steady_clock::now() < deadline)
    loop.runUntil(ns::Date::now() + 0.01);
}

// Starts from kUnknown with the error's own text and then narrows the code. The text is kept
// whichever branch matches, so an unlisted error still reaches the delegate with its message.
ns::URLError toURLError(const GError* error) {
  if (!error) return {ns::URLError::kUnknown, "unknown"};
  ns::URLError e{ns::URLError::kUnknown, error->message ? error->message : ""};
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) e.code = ns::URLError::kCancelled;
  else if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST))
    e.code = ns::URLError::kFileDoesNotExist;
  else if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL))
    e.code = ns::URLError::kUnsupportedURL;
  else if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CONNECTION_REFUSED)
    e.code = ns::URLError::kCannotConnectToHost;
  else if (error->domain == G_RESOLVER_ERROR) e.code = ns::URLError::kCannotFindHost;
  else if (error->domain == G_TLS_ERROR) e.code = ns::URLError::kSecureConnectionFailed;
  return e;
}

// Copies the pixels out, so the result does not depend on the surface, which the callers destroy
// afterwards. A null surface, one that is not an image, or one without data or size gives an empty
// image.
cg::Image imageOf(cairo_surface_t* s) {
  if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return {};
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  if (!data || w <= 0 || h <= 0) return {};
  // The width is widened to size_t before multiplying, so the product is not computed in int.
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  // In cairo's RGB24 the top byte of each pixel is undefined. It is filled with full alpha below:
  // 0x00336699 becomes 0xff336699. Without that the picture could come out transparent.
  const bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
  for (int y = 0; y < h; ++y) {
    // Rows are copied one at a time because cairo's stride may be wider than the pixels: at a
    // width of 3 the row holds 12 bytes of pixels, and any padding after them must not enter the
    // packed vector.
    std::memcpy(&px[static_cast<size_t>(y) * w], data + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
    if (opaque)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] |= 0xff000000u;
  }
  return cg::Image(w, h, std::move(px), "page");
}

}  // namespace

void WebKitEngine::watchDisplay(bool (*lost)()) { gDisplayLost = lost; }

// False while the page is released (web_ is null), after detach(), and once the display is lost.
// It is the gate before touching web_; a method that should revive a released page must call
// reopenPage() before asking.
bool WebKitEngine::live() const { return web_ && !detached_ && !displayGone(); }

// The view must already be held by a shared_ptr, as shared_from_this() needs one. The container
// and the context are kept as plain pointers with no reference taken, so they must outlive the
// engine's use of them, reopening included.
WebKitEngine::WebKitEngine(ui::WebView& view, GtkWidget* container, WebKitWebContext* context,
                           std::function<void*()> related, std::function<void(WindowPage*)> onGone, bool pageScripts)
    : view_(std::static_pointer_cast<ui::WebView>(view.shared_from_this())),
      rawView_(&view),
      container_(container),
      context_(context),
      related_(std::move(related)),
      onGone_(std::move(onGone)),
      alive_(std::make_shared<bool>(true)),
      pageScripts_(pageScripts) {
  openPage();
}

void WebKitEngine::openPage() {
  // Asked afresh at each opening, because the page it named last time may have been released
  // since. The pointer must really be a WebKitWebView, which is what livePage() returns. With
  // none, the shared context is used directly.
  WebKitWebView* related = related_ ? static_cast<WebKitWebView*>(related_()) : nullptr;
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  web_ = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings, nullptr))
                 : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings, nullptr));
  g_object_unref(settings);
  // A new widget has a floating reference; sinking it gives the engine one of its own. That keeps
  // web_ valid after gtk_widget_destroy() until the matching g_object_unref().
  g_object_ref_sink(web_);
  // The handlers get the bare engine pointer as their data, so they have to be disconnected before
  // the engine goes or lets go of the view.
  g_signal_connect(web_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(web_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(web_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(web_, "load-failed-with-tls-errors", G_CALLBACK(onTlsFailed), this);
  g_signal_connect(web_, "script-dialog", G_CALLBACK(onScriptDialog), this);
  gtk_layout_put(GTK_LAYOUT(container_), GTK_WIDGET(web_), 0, 0);
  gtk_widget_set_size_request(GTK_WIDGET(web_), 1, 1);
  // The new widget sits at 0,0 with size 1 by 1 and has not been shown. Resetting both fields to
  // match makes the next place() move, size and show it rather than take the old widget's state
  // for the new one's.
  placed_ = cg::Rect();
  shown_ = false;
}

void WebKitEngine::releasePage() {
  if (!live()) return;
  const char* uri = webkit_web_view_get_uri(web_);
  // Copied before the widget is destroyed, since the text belongs to the view.
  releasedAddress_ = uri ? uri : "";
  // A page that went on from the HTML text it was given is opened at its own address.
  if (html_ && !releasedAddress_.empty() && releasedAddress_ != htmlBaseAddress_ && releasedAddress_ != "about:blank")
    html_.reset();
  // Disconnected first, so that nothing emitted while the widget is torn down reaches the
  // handlers.
  g_signal_handlers_disconnect_by_data(web_, this);
  gtk_widget_destroy(GTK_WIDGET(web_));
  g_object_unref(web_);
  web_ = nullptr;
  released_ = true;
}

void WebKitEngine::reopenPage() {
  // Does nothing unless releasePage() ran before, which lets load(), loadHTML(), reload() and
  // place() call it freely.
  if (!released_ || detached_ || displayGone()) return;
  released_ = false;
  openPage();
  if (html_) {
    // Set again because onDecidePolicy() clears it after one use; otherwise the delegate would be
    // asked about HTML that code had supplied. A page reopened by address goes through the
    // delegate like another navigation.
    htmlBase_ = htmlBaseAddress_.empty() ? "about:blank" : htmlBaseAddress_;
    webkit_web_view_load_html(web_, html_->c_str(), htmlBaseAddress_.empty() ? nullptr : htmlBaseAddress_.c_str());
  } else if (!releasedAddress_.empty() && releasedAddress_ != "about:blank") {
    webkit_web_view_load_uri(web_, releasedAddress_.c_str());
  }
}

void WebKitEngine::setReleaseSeconds(double seconds) { gReleaseSeconds = seconds; }

void WebKitEngine::scheduleRelease() {
  // Timers are not cancelled but go stale. Leaving the screen makes the serial 1, say; coming back
  // makes it 2, and the first timer then finds 1 against 2 and does nothing, even if the page has
  // been hidden again meanwhile.
  const unsigned serial = ++hideSerial_;
  std::weak_ptr<bool> alive = alive_;
  ns::RunLoop::main().performAfter(gReleaseSeconds, ns::Action("ui.window.releasePage", [this, alive, serial](const ns::Value&) {
    // Tested before any member is read, since the captured engine pointer may no longer be valid
    // when the timer fires.
    auto a = alive.lock();
    if (a && *a && serial == hideSerial_ && !onScreen_) releasePage();
  }));
}

WebKitEngine::~WebKitEngine() {
  *alive_ = false;
  // The owner is told while web_ is still in place. After detach() the callback is empty, so an
  // owner that detached the engine is not called back.
  if (onGone_) onGone_(this);
  if (web_ && !displayGone()) {
    g_signal_handlers_disconnect_by_data(web_, this);
    // detach() has destroyed the widget already but left the engine's reference, so only the
    // reference is dropped in that case.
    if (!detached_) gtk_widget_destroy(GTK_WIDGET(web_));
    g_object_unref(web_);
  }
}

void WebKitEngine::detach() {
  if (detached_) return;
  detached_ = true;
  // Cleared so that the destructor does not report to an owner that has already let the engine go.
  onGone_ = nullptr;
  if (web_ && !displayGone()) {
    g_signal_handlers_disconnect_by_data(web_, this);
    gtk_widget_destroy(GTK_WIDGET(web_));
  }
}

void WebKitEngine::later(std::function<void(ui::WebView&)> fn) {
  // Both are checked because the view can outlive this engine. The locked view is held while fn
  // runs, so it cannot disappear halfway through a delegate call.
  std::weak_ptr<ui::WebView> weak = view_;
  std::weak_ptr<bool> alive = alive_;
  ns::RunLoop::main().post([weak, alive, fn = std::move(fn)] {
    auto v = weak.lock();
    auto a = alive.lock();
    if (v && a && *a) fn(*v);
  });
}

// ---- loading ----

void WebKitEngine::load(const ns::URLRequest& request) {
  // Comes before live(), which is false for a released page; in the other order a load on a
  // released page would be dropped.
  reopenPage();
  if (!live()) return;
  failed_ = false;
  // Both are forgotten so that the new address is put to the delegate even if it equals the old
  // HTML's base, and so that a later release brings back this address and not the old text.
  htmlBase_.reset();
  html_.reset();
  webkit_web_view_load_uri(web_, request.url.absoluteString().c_str());
}

void WebKitEngine::loadHTML(const std::string& html, const std::string& baseURL) {
  reopenPage();
  if (!live()) return;
  failed_ = false;
  // With no base WebKit reports the page as about:blank, so that is the address onDecidePolicy()
  // must recognise. htmlBaseAddress_ keeps the empty string, which becomes a null base when
  // loading.
  htmlBase_ = baseURL.empty() ? "about:blank" : baseURL;
  html_ = html;
  htmlBaseAddress_ = baseURL;
  webkit_web_view_load_html(web_, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
}

void WebKitEngine::reload() {
  // A released page's opening is its reload.
  if (released_) reopenPage();
  else if (live()) webkit_web_view_reload(web_);
}
void WebKitEngine::stop() {
  if (live()) webkit_web_view_stop_loading(web_);
}
void WebKitEngine::goBack() {
  if (live()) webkit_web_view_go_back(web_);
}
void WebKitEngine::goForward() {
  if (live()) webkit_web_view_go_forward(web_);
}
// A released page answers false, and so does a freshly reopened one: the history belonged to the
// destroyed web view and is not carried over.
bool WebKitEngine::canGoBack() const { return live() && webkit_web_view_can_go_back(web_); }
bool WebKitEngine::canGoForward() const { return live() && webkit_web_view_can_go_forward(web_); }
bool WebKitEngine::isLoading() const { return live() && webkit_web_view_is_loading(web_); }

gboolean WebKitEngine::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
  // Returning TRUE tells WebKit that the decision is taken here, now or later; FALSE leaves it to
  // the default handling.
  auto* self = static_cast<WebKitEngine*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A server's error answer for the page itself means the page could not be loaded: the pane
    // says so, rather than showing the server's bare error text as if it were the page.
    auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer);
    const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    // Only the page's own document counts: a 404 for an image inside it goes the default way.
    // Loads without an HTTP status give 0 and pass as well.
    if (status < 400 || !webkit_response_policy_decision_is_main_frame_main_resource(answer)) return FALSE;
    // failed_ holds back the finished report, and refusedAnswer_ tells onLoadFailed() that the
    // interruption caused by ignoring this answer has been reported.
    self->failed_ = self->refusedAnswer_ = true;
    webkit_policy_decision_ignore(decision);
    const int code = status == 404 || status == 410 ? ns::URLError::kFileDoesNotExist : ns::URLError::kUnknown;
    self->later([code, status](ui::WebView& v) {
      v.engineDidFail({code, "The server answered " + std::to_string(status) + "."});
    });
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string address = uri ? uri : "";
  // New windows never open: the page stays in its view.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // An HTML text loaded from code was not asked about in the stand-in either.
  if (self->htmlBase_ && address == *self->htmlBase_) {
    // Good for one navigation: a later link to the same address is put to the delegate.
    self->htmlBase_.reset();
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The number is taken over unchanged, so ui::NavigationType has to keep its values in WebKit's
  // order.
  const auto navType = static_cast<ui::NavigationType>(webkit_navigation_action_get_navigation_type(action));
  std::optional<ns::URL> url = ns::URL::parse(address);
  if (!url) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The delegate is asked on the next turn, outside the engine's dispatch.
  g_object_ref(decision);
  std::weak_ptr<bool> alive = self->alive_;
  std::weak_ptr<ui::WebView> weak = self->view_;
  // The navigation stays pending until this runs, and the reference taken above keeps the decision
  // alive until then. If the view or engine has gone, use is false and the navigation is refused.
  ns::RunLoop::main().post([decision, alive, weak, request = ns::URLRequest(*url), navType] {
    auto v = weak.lock();
    auto a = alive.lock();
    const bool use = v && a && *a && !displayGone() && v->engineShouldStart(request, navType);
    // Asked again because the delegate may have waited in a nested loop during which the display
    // was lost.
    if (!displayGone()) {
      if (use) webkit_policy_decision_use(decision);
      else webkit_policy_decision_ignore(decision);
      g_object_unref(decision);
    }
  });
  return TRUE;
}

void WebKitEngine::onLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebKitEngine*>(data);
  const char* uri = webkit_web_view_get_uri(web);
  const std::string address = uri ? uri : "";
  switch (event) {
  case WEBKIT_LOAD_STARTED: {
    // A new load starts clean; a failure left over from the previous one would suppress its
    // finished report.
    self->failed_ = self->refusedAnswer_ = false;
    std::optional<ns::URL> url = ns::URL::parse(address);
    self->later([url](ui::WebView& v) {
      if (url) v.engineDidStart(ns::URLRequest(*url));
    });
    break;
  }
  case WEBKIT_LOAD_FINISHED:
    // WebKit signals the finish after a failed load too, so without this test the view would hear
    // of a failure and then of success.
    if (!self->failed_) self->later([](ui::WebView& v) { v.engineDidFinish(); });
    break;
  default: break;
  }
}

gboolean WebKitEngine::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* self = static_cast<WebKitEngine*>(data);
  self->failed_ = true;
  // The load an error answer stopped was reported when the answer came.
  if (self->refusedAnswer_ && g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    // Cleared after one match, so a later interruption is reported as a failure of its own.
    self->refusedAnswer_ = false;
    return TRUE;
  }
  const ns::URLError e = toURLError(error);
  self->later([e](ui::WebView& v) { v.engineDidFail(e); });
  // TRUE keeps WebKit from putting its own error page in the view.
  return TRUE;
}

gboolean WebKitEngine::onTlsFailed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
  // Certificate checks stay on: an untrusted server fails the load.
  auto* self = static_cast<WebKitEngine*>(data);
  self->failed_ = true;
  self->later([](ui::WebView& v) {
    v.engineDidFail({ns::URLError::kServerCertificateUntrusted, "The certificate for this server is invalid."});
  });
  // TRUE ends the handling here; with FALSE WebKit would go on to emit load-failed and the view
  // would be told twice.
  return TRUE;
}

gboolean WebKitEngine::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<WebKitEngine*>(data);
  // Answered on the next turn, where the screens' hook may wait in a nested loop (the page waits).
  webkit_script_dialog_ref(dialog);
  std::weak_ptr<bool> alive = self->alive_;
  std::weak_ptr<ui::WebView> weak = self->view_;
  ns::RunLoop::main().post([dialog, alive, weak] {
    auto v = weak.lock();
    auto a = alive.lock();
    const std::string message = webkit_script_dialog_get_message(dialog) ? webkit_script_dialog_get_message(dialog) : "";
    if (v && a && *a) {
      switch (webkit_script_dialog_get_dialog_type(dialog)) {
      case WEBKIT_SCRIPT_DIALOG_ALERT: v->scriptAlert(message); break;
      case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
        const bool yes = v->scriptConfirm(message);
        // The confirm hook may have waited in a nested loop, so the display is checked once more
        // before the dialog is touched.
        if (!displayGone()) webkit_script_dialog_confirm_set_confirmed(dialog, yes);
        break;
      }
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        if (!displayGone()) webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        break;
      default: break;   // prompts are cancelled: no screen asks for one
      }
    }
    // Closed even when the view or engine has gone, because the page's script stays blocked until
    // the dialog is closed.
    if (!displayGone()) {
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    }
  });
  return TRUE;
}

// ---- scripts and pictures ----

unsigned WebKitEngine::scriptsAnsweredInThePageProcess() { return gPageProcessAnswers; }

// Asks the module in the page's process and waits for its text. A timeout, an exception in the
// script and an undefined value all give "", so the caller cannot tell them apart.
std::string WebKitEngine::evaluate(const std::string& script) {
  if (!live()) return "";
  // The message carries UTF-8 text only; anything else goes the engine's way, as it always did.
  if (!pageScripts_ || !g_utf8_validate(script.data(), static_cast<gssize>(script.size()), nullptr))
    return evaluateHere(script);
  struct Answer {
    std::string text;
    bool unhandled = false;   // no module in the page's process: evaluated here instead
  };
  auto pending = std::make_shared<Pending<Answer>>();
  // The callback owns this heap copy of the shared pointer and frees it. If the answer comes after
  // the wait has timed out, it still has a valid Pending to write to, though nobody reads it.
  auto* hold = new std::shared_ptr<Pending<Answer>>(pending);
  webkit_web_view_send_message_to_page(
      web_, webkit_user_message_new(kEvaluateMessage, g_variant_new_string(script.c_str())), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Pending<Answer>>> p(static_cast<std::shared_ptr<Pending<Answer>>*>(data));
        GError* error = nullptr;
        WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
        Answer answer;
        if (reply) {
          GVariant* value = webkit_user_message_get_parameters(reply);
          if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) answer.text = g_variant_get_string(value, nullptr);
          ++gPageProcessAnswers;
          g_object_unref(reply);
        }
        // g_error_matches() accepts a null error and returns false, so a normal reply leaves this
        // unset.
        answer.unhandled = g_error_matches(error, WEBKIT_USER_MESSAGE_ERROR, WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE);
        if (error) g_error_free(error);
        (*p)->value = std::move(answer);
        (*p)->done = true;
      },
      hold);
  waitFor(pending);
  // Not tried again the other way: the script may have run, or still be running, and a second
  // evaluation could repeat its effects.
  if (!pending->done) return "";
  if (pending->value.unhandled) {
    // The message was not handled, so the script has not run and can be evaluated here without
    // doing its work twice. This engine then skips the message for its later scripts.
    pageScripts_ = false;
    return live() ? evaluateHere(script) : "";
  }
  return pending->value.text;
}

// Needs a live web_, which evaluate() checks before each call. The length is passed along, so a
// script containing a zero byte, which fails the UTF-8 check there, arrives whole.
std::string WebKitEngine::evaluateHere(const std::string& script) {
  auto pending = std::make_shared<Pending<std::string>>();
  auto* hold = new std::shared_ptr<Pending<std::string>>(pending);
  webkit_web_view_evaluate_javascript(
      web_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Pending<std::string>>> p(static_cast<std::shared_ptr<Pending<std::string>>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::string text;
        if (value) {
          if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
            gchar* s = jsc_value_to_string(value);
            if (s) text = s;
            g_free(s);
          }
          g_object_unref(value);
        }
        if (error) g_error_free(error);
        (*p)->value = std::move(text);
        (*p)->done = true;
      },
      hold);
  waitFor(pending);
  return pending->done ? pending->value : std::string();
}

cg::Image WebKitEngine::snapshot() {
  // An unmapped page gives an empty image at once instead of waiting for a picture.
  if (!live() || !gtk_widget_get_mapped(GTK_WIDGET(web_))) return {};
  auto pending = std::make_shared<Pending<cg::Image>>();
  auto* hold = new std::shared_ptr<Pending<cg::Image>>(pending);
  webkit_web_view_get_snapshot(
      web_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Pending<cg::Image>>> p(static_cast<std::shared_ptr<Pending<cg::Image>>*>(data));
        cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (s) {
          (*p)->value = imageOf(s);
          cairo_surface_destroy(s);
        }
        (*p)->done = true;
      },
      hold);
  waitFor(pending);
  return pending->done ? pending->value : cg::Image();
}

// ---- placement ----

void WebKitEngine::place(bool covered) {
  if (detached_ || displayGone()) return;
  ui::WebView& v = *rawView_;
  // Whether the page's screen shows it; it is then kept off the screen only while something is
  // drawn over it.
  bool onScreen = v.window() && v.window() == ui::Application::shared().keyWindow().get();
  // Climbs to the root, since one hidden or nearly transparent ancestor is enough to take the page
  // off the screen.
  for (const ui::View* cur = &v; onScreen && cur; cur = cur->superview())
    if (cur->isHidden() || cur->alpha() < 0.01) onScreen = false;
  if (onScreen) reopenPage();
  if (!live()) return;
  const cg::Rect r = v.convertRectToView(v.bounds(), nullptr);
  // GTK places widgets in whole pixels: x 10.4 becomes 10, and a width of 0.4 becomes 0, which
  // counts as off the screen below.
  const cg::Rect px(std::round(r.x()), std::round(r.y()), std::round(r.width()), std::round(r.height()));
  if (onScreen && (px.width() < 1 || px.height() < 1)) onScreen = false;
  // The toolkit puts the page's widget above all that is drawn, so what the view tree draws over
  // the page (a pop-up, a box, a screen) would lie under it, neither seen nor answered: while
  // anything covers it the page leaves the screen and the view draws its last picture instead.
  const bool visible = onScreen && !covered;
  GtkWidget* w = GTK_WIDGET(web_);
  // A hidden page is not moved. If its view moves meanwhile, placed_ still has the old frame, so
  // the widget is put right here just before it is shown.
  if (visible && px != placed_) {
    gtk_layout_move(GTK_LAYOUT(container_), w, static_cast<int>(px.x()), static_cast<int>(px.y()));
    gtk_widget_set_size_request(w, static_cast<int>(px.width()), static_cast<int>(px.height()));
    placed_ = px;
  }
  if (visible != shown_) {
    // Must come before the hide, as keepPicture() gives up on an unmapped widget. A page whose
    // whole screen has gone needs no picture.
    if (!visible && onScreen) keepPicture();
    if (visible) gtk_widget_show(w);
    else gtk_widget_hide(w);
    shown_ = visible;
    if (visible) {
      everShown_ = true;
      dropPicture();
    }
  }
  // A page covered for a while stays on its screen and keeps its state; one whose screen has gone
  // is released.
  if (onScreen != onScreen_) {
    onScreen_ = onScreen;
    if (onScreen) ++hideSerial_;   // a release planned while off the screen is off
    // Only a page a person has seen: one opened hidden may be working for its screen.
    else if (everShown_) scheduleRelease();
  }
}

void WebKitEngine::keepPicture() {
  if (!gtk_widget_get_mapped(GTK_WIDGET(web_))) return;
  // Asked before the page leaves the screen; the web process answers from its own drawing.
  struct Ask {
    WebKitEngine* engine;
    std::weak_ptr<bool> alive;
    unsigned serial;
  };
  // The answer comes later, without a nested wait. Hiding makes the serial 1, showing makes it 2
  // through dropPicture(), and hiding again makes it 3; a late answer to request 1 is then
  // discarded.
  const unsigned serial = ++pictureSerial_;
  webkit_web_view_get_snapshot(
      web_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
        cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        cg::Image image = imageOf(s);
        if (s) cairo_surface_destroy(s);
        // Checked before the engine pointer is used, which may be stale by now.
        auto alive = ask->alive.lock();
        WebKitEngine* e = ask->engine;
        // A page shown again, or hidden again since, has no use for this one.
        if (!alive || !*alive || e->shown_ || ask->serial != e->pictureSerial_ || image.isEmpty()) return;
        e->picture_ = std::move(image);
        e->rawView_->setNeedsDisplay();
      },
      new Ask{this, alive_, serial});
}

void WebKitEngine::dropPicture() {
  // Raised even when there is no picture, because one may still be on its way and must not arrive
  // after the page is back.
  ++pictureSerial_;
  if (picture_.isEmpty()) return;
  picture_ = cg::Image();
  rawView_->setNeedsDisplay();
}

}  // namespace ui::window
