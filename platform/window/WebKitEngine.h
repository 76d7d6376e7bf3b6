#pragma once
// The web engine behind one ui::WebView in the window: a WebKitWebView placed over the view's
// frame. The page's navigations (its "js-frame:" bridge calls included) are decided by the view's
// delegate, and load reports, script panels and delegate calls run on the main loop's next turn,
// outside the toolkit's dispatch, so a delegate may evaluate scripts or wait in a nested loop.
// Internal to platform/window.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/WebView.h"

namespace ui::window {

// Set once the display has gone: no toolkit call may be made after that.
bool displayLost();
void markDisplayLost();

class WebKitEngine final : public ui::WebEngine {
 public:
  // `container` is the device area (a GtkLayout) over the window's drawing; `context` the shared
  // web context.
  // With `related` (another engine's page) the page runs in that page's web process: all pages
  // of the window share one process rather than each starting its own.
  WebKitEngine(ui::WebView& view, GtkWidget* container, WebKitWebContext* context, WebKitWebView* related,
               std::function<void(WebKitEngine*)> onGone);
  ~WebKitEngine() override;

  void load(const ns::URLRequest& request) override;
  void loadHTML(const std::string& html, const std::string& baseURL) override;
  std::string evaluate(const std::string& script) override;
  void reload() override;
  void stop() override;
  void goBack() override;
  void goForward() override;
  bool canGoBack() const override;
  bool canGoForward() const override;
  bool isLoading() const override;
  cg::Image snapshot() override;

  WebKitWebView* page() const { return live() ? web_ : nullptr; }
  // Follows the view: its frame in window points, shown when it and its ancestors are.
  void place(bool allowShow);
  // The window is going: the widget leaves it and the engine goes quiet.
  void detach();

  // Seconds a script evaluation or a page snapshot may take before it answers "" or nothing.
  static constexpr double kWaitSeconds = 2.0;

 private:
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
  static gboolean onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  bool live() const { return web_ && !detached_ && !displayLost(); }
  // Runs `fn` with the view on the main loop's next turn, unless the view has gone by then.
  void later(std::function<void(ui::WebView&)> fn);

  std::weak_ptr<ui::WebView> view_;
  ui::WebView* rawView_;
  GtkWidget* container_;
  WebKitWebView* web_ = nullptr;
  std::function<void(WebKitEngine*)> onGone_;
  std::shared_ptr<bool> alive_;
  bool detached_ = false, failed_ = false;
  std::optional<std::string> htmlBase_;   // the base of an HTML text being loaded from code
  cg::Rect placed_;
  bool shown_ = false;
};

}  // namespace ui::window
