#pragma once
// The web engine behind one ui::WebView in the window: a WebKitWebView placed over the view's
// frame. The page's navigations (its "js-frame:" bridge calls included) are decided by the view's
// delegate, and load reports, script panels and delegate calls run on the main loop's next turn,
// outside the toolkit's dispatch, so a delegate may evaluate scripts or wait in a nested loop.
// Internal to platform/window; the program maps it only with the first web view (WebPages.h).
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/WebView.h"
#include "platform/window/WebPages.h"
#include "platform/window/WindowState.h"

namespace ui::window {

class WebKitEngine final : public WindowPage {
 public:
  // `container` is the device area (a GtkLayout) over the window's drawing; `context` the shared
  // web context.
  // `related` names another engine's open page, if any: the page runs in that page's web
  // process, so all pages of the window share one process rather than each starting its own.
  // `pageScripts`: the context's web processes load the module that evaluates scripts for us
  // (PageScripts.cpp), so evaluate() asks it rather than the engine's own evaluation.
  WebKitEngine(ui::WebView& view, GtkWidget* container, WebKitWebContext* context, std::function<void*()> related,
               std::function<void(WindowPage*)> onGone, bool pageScripts = false);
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
  cg::Image stillPicture() const override { return shown_ ? cg::Image() : picture_; }

  WebKitWebView* page() const { return live() ? web_ : nullptr; }
  void* livePage() const override { return page(); }
  // Covered: the alert, a pop-up or a box over the page. A page off its screen for
  // kReleaseSeconds after being shown is released, and opened again when its screen shows it.
  void place(bool covered) override;
  const ui::WebView& view() const override { return *rawView_; }
  bool released() const { return released_; }
  cg::Rect shownRect() const override { return shown_ ? placed_ : cg::Rect(); }
  // The widget leaves the window and the engine goes quiet.
  void detach() override;

  // How many script values the web process's module has answered in this run; the tests read it
  // to tell which way the scripts went.
  static unsigned scriptsAnsweredInThePageProcess();

  // Seconds a script evaluation or a page snapshot may take before it answers "" or nothing.
  static constexpr double kWaitSeconds = 2.0;
  // How long a page that is no longer shown keeps its web view. A page a person switches away
  // from and back to within this time keeps its state; after it, its memory is handed back.
  static constexpr double kReleaseSeconds = 30.0;
  // Tests shorten it (they run on the real clock).
  static void setReleaseSeconds(double seconds);
  // How the engine learns that the display has gone; the window's own flag unless set.
  static void watchDisplay(bool (*displayLost)());

 private:
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
  static gboolean onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  bool live() const;
  // The engine's own evaluation: its answer starts a JavaScript engine in this process.
  std::string evaluateHere(const std::string& script);
  void openPage();
  // Drops the web view, keeping what it showed so that showing it again loads that once more.
  void releasePage();
  void reopenPage();
  void scheduleRelease();
  // The page's picture, asked as it leaves the screen under a cover, and dropped when it shows.
  void keepPicture();
  void dropPicture();
  // Runs `fn` with the view on the main loop's next turn, unless the view has gone by then.
  void later(std::function<void(ui::WebView&)> fn);

  std::weak_ptr<ui::WebView> view_;
  ui::WebView* rawView_;
  GtkWidget* container_;
  WebKitWebContext* context_;
  std::function<void*()> related_;
  WebKitWebView* web_ = nullptr;
  // What the page shows, to load again after a release: the last HTML text loaded from code
  // with its base (while the page stays on it), else the page's address.
  std::optional<std::string> html_;
  std::string htmlBaseAddress_;
  std::string releasedAddress_;
  bool released_ = false, everShown_ = false;
  unsigned hideSerial_ = 0;
  std::function<void(WindowPage*)> onGone_;
  std::shared_ptr<bool> alive_;
  bool detached_ = false, failed_ = false;
  bool refusedAnswer_ = false;   // the page's own answer was an error, reported already
  bool pageScripts_;
  std::optional<std::string> htmlBase_;   // the base of an HTML text being loaded from code
  cg::Rect placed_;
  bool shown_ = false;
  bool onScreen_ = false;   // its screen shows it, covered or not
  cg::Image picture_;
  unsigned pictureSerial_ = 0;
};

}  // namespace ui::window
