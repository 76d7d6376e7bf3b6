#pragma once
// The web engine as the window holds it, without the engine's headers. The engine (WebKitGTK) is
// the largest part of the window's code to map and relocate, and most runs show no web page for a
// while or at all, so the program's window module does not link it: the engine lives in a module
// of its own (libqor-web.so, beside the window module) that the window loads when the first web
// view asks for a page. Programs that link the window themselves (the tests, the benchmarks) have
// the engine linked in, and the window uses that.
//
// Everything here is inline on purpose: each module keeps its own copy of these classes' tables,
// since neither sees the other's names.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/WebView.h"

namespace ui::window {

// One web view's page in the window.
class WindowPage : public ui::WebEngine {
 public:
  // Follows the view: its frame in window points, shown when it and its ancestors are, unless
  // something is drawn over it (`covered`); the view then draws the page's last picture.
  virtual void place(bool covered) = 0;
  virtual const ui::WebView& view() const = 0;
  // Where the page shows in window points; empty while it is hidden.
  virtual cg::Rect shownRect() const = 0;
  // The window is going: the page leaves it and goes quiet.
  virtual void detach() = 0;
  // The engine's own page object while the page is open (null otherwise), so that the next page
  // runs in the same web process.
  virtual void* livePage() const = 0;
};

// The engine's side: makes pages, and holds what they share (the web context, made with the
// first page) until it is destroyed, which the window does as it closes.
class WebPages {
 public:
  virtual ~WebPages() = default;
  // `container` is the device area the page's widget is put in; `related` gives another open page
  // (a livePage()) or null; `onGone` is called as the page is destroyed.
  virtual std::unique_ptr<WindowPage> open(ui::WebView& view, GtkWidget* container, std::function<void*()> related,
                                           std::function<void(WindowPage*)> onGone) = 0;
};

// The engine module's entry, by this name: the engine, told how to learn that the display has
// gone (the flag lives in the window module, whose names the engine module cannot see).
using OpenWebPagesEntry = WebPages* (*)(bool (*displayLost)());
inline constexpr const char* kOpenWebPagesEntry = "qor_open_web_pages";
inline constexpr const char* kWebModuleFile = "libqor-web.so";

// The engine: the one linked into this program if there is one, else the module beside the
// window module, loaded now (and kept for the rest of the run: the toolkit's types cannot be
// unloaded). Null with `error` set when the module cannot be loaded.
std::unique_ptr<WebPages> loadWebPages(std::string& error);

}  // namespace ui::window
