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

// Where `driFolder` holds no GPU render node, tells the web engine (through the environment it
// reads when it starts) to draw pages into shared memory and not to look for a render device:
// finding out would start the software GL driver in this process (its LLVM alone some forty
// megabytes resident) for no gain. Settings the person made are kept. Call before the first web
// context is made. Whether a render node was found.
bool chooseWebRendering(const std::string& driFolder = "/dev/dri");

class WebKitEngine final : public ui::WebEngine {
 public:
  // `container` is the device area (a GtkLayout) over the window's drawing; `context` the shared
  // web context.
  // `related` names another engine's open page, if any: the page runs in that page's web
  // process, so all pages of the window share one process rather than each starting its own.
  WebKitEngine(ui::WebView& view, GtkWidget* container, WebKitWebContext* context,
               std::function<WebKitWebView*()> related, std::function<void(WebKitEngine*)> onGone);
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
  // Follows the view: its frame in window points, shown when it and its ancestors are, unless
  // something is drawn over it (`covered`: the alert, a pop-up or a box over the page); the view
  // then draws the page's last picture in its place. A page off its screen for kReleaseSeconds
  // after being shown is released, and opened again when its screen shows it.
  void place(bool covered);
  const ui::WebView& view() const { return *rawView_; }
  bool released() const { return released_; }
  // Where the page shows in window points; empty while it is hidden.
  cg::Rect shownRect() const { return shown_ ? placed_ : cg::Rect(); }
  // The window is going: the widget leaves it and the engine goes quiet.
  void detach();

  // Seconds a script evaluation or a page snapshot may take before it answers "" or nothing.
  static constexpr double kWaitSeconds = 2.0;
  // How long a page that is no longer shown keeps its web view. A page a person switches away
  // from and back to within this time keeps its state; after it, its memory is handed back.
  static constexpr double kReleaseSeconds = 30.0;
  // Tests shorten it (they run on the real clock).
  static void setReleaseSeconds(double seconds);

 private:
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
  static gboolean onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  bool live() const { return web_ && !detached_ && !displayLost(); }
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
  std::function<WebKitWebView*()> related_;
  WebKitWebView* web_ = nullptr;
  // What the page shows, to load again after a release: the last HTML text loaded from code
  // with its base (while the page stays on it), else the page's address.
  std::optional<std::string> html_;
  std::string htmlBaseAddress_;
  std::string releasedAddress_;
  bool released_ = false, everShown_ = false;
  unsigned hideSerial_ = 0;
  std::function<void(WebKitEngine*)> onGone_;
  std::shared_ptr<bool> alive_;
  bool detached_ = false, failed_ = false;
  bool refusedAnswer_ = false;   // the page's own answer was an error, reported already
  std::optional<std::string> htmlBase_;   // the base of an HTML text being loaded from code
  cg::Rect placed_;
  bool shown_ = false;
  bool onScreen_ = false;   // its screen shows it, covered or not
  cg::Image picture_;
  unsigned pictureSerial_ = 0;
};

}  // namespace ui::window
