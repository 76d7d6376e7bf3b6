#include "platform/window/DeviceWindow.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ChangeRecord.h"
#include "platform/uikit/MoveCopy.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Snapshot.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/Window.h"
#include "platform/window/MainContextSource.h"
#include "platform/window/WebPages.h"
#include "platform/window/WindowState.h"

// Xlib last: its macros (Bool, Status) would clash with names above.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

namespace ui::window {

namespace {

constexpr double kFrameSeconds = 0.016;   // one frame at most per 16 ms
constexpr double kWheelStep = 40;         // points a wheel click moves the content
constexpr double kDoubleTapSeconds = 0.3;
constexpr double kDoubleTapDistance = 10;
constexpr size_t kMaxDirtyRects = 12;     // beyond this the frame joins the nearest parts

double realNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

DeviceWindow::Impl* gCurrent = nullptr;

// The display's connection breaking is fatal to Xlib: the handler leaves through this jump to
// where the loop entered the toolkit, and the program goes on without a window.
sigjmp_buf gRecover;
bool gRecoverArmed = false;

void closeOnLostDisplay();

// Runs `call`; a lost display inside it lands back here. Nested guards (a nested loop inside a
// toolkit callback) each keep their own landing place.
void guarded(const std::function<void()>& call) {
  sigjmp_buf saved;
  std::memcpy(saved, gRecover, sizeof saved);
  const bool savedArmed = gRecoverArmed;
  gRecoverArmed = true;
  // The jump leaves Xlib's error handler, never a signal handler: the signal mask stays as it
  // is, and saving it would cost a system call at every guarded toolkit call (several a frame).
  if (sigsetjmp(gRecover, 0) == 0) call();
  else closeOnLostDisplay();
  std::memcpy(gRecover, saved, sizeof saved);
  gRecoverArmed = savedArmed;
}

int onDisplayLost(Display*) {
  markDisplayLost();
  if (gRecoverArmed) siglongjmp(gRecover, 1);
  std::fprintf(stderr, "qor: the display went away\n");
  std::_Exit(1);
}

cairo_t* makeSurface(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
  cairo_t* cr = cairo_create(s);
  cairo_surface_destroy(s);   // the cairo context keeps it
  return cr;
}

}  // namespace

// The window's state (Impl) holds these two, so they have the window's linkage rather than a
// file-local one.
namespace frame {

// cg drawing into the window's own image surface (points are pixels, y down), which the toolkit's
// draw handler shows without a copy.
class SurfaceContext final : public cg::Context {
 public:
  SurfaceContext(int w, int h)
      : Context(cg::Size{static_cast<double>(w), static_cast<double>(h)}, makeSurface(w, h), cg::AffineTransform()),
        width_(w),
        height_(h) {}
  cairo_surface_t* surface() const {
    cairo_surface_t* s = cairo_get_target(cairo());
    cairo_surface_flush(s);
    return s;
  }
  cg::Image image() const {
    cairo_surface_t* s = surface();
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<uint32_t> px(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
      std::memcpy(&px[static_cast<size_t>(y) * width_], data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(width_) * 4);
    return cg::Image(width_, height_, std::move(px), "window");
  }

 private:
  int width_, height_;
};

// What a view looked like in the last frame: where, and a digest of everything painted from it.
struct Seen {
  cg::Rect rect;    // what shows of it, cut by the clipping ancestors: what a change repaints
  cg::Rect whole;   // its whole rectangle: a move inside a clip changes only this
  uint64_t digest = 0;
  bool differsFrom(const Seen& o) const { return digest != o.digest || whole != o.whole || rect != o.rect; }
};

}  // namespace frame

namespace {

using frame::Seen;
using frame::SurfaceContext;

uint64_t mix(uint64_t h, double v) {
  uint64_t bits;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof bits);
  return (h ^ bits) * 0x100000001b3ull;
}

uint64_t digestOf(const View& v) {
  uint64_t h = 0xcbf29ce484222325ull;
  h = mix(h, static_cast<double>(displaySerial(v)));
  h = mix(h, v.alpha());
  const Color& bg = v.backgroundColor();
  for (double c : {bg.r(), bg.g(), bg.b(), bg.alpha()}) h = mix(h, c);
  const Layer& l = v.layer();
  h = mix(h, l.cornerRadius());
  h = mix(h, l.borderWidth());
  for (double c : {l.borderColor().r(), l.borderColor().g(), l.borderColor().b(), l.borderColor().alpha()}) h = mix(h, c);
  h = mix(h, (l.masksToBounds() ? 1 : 0) + (v.clipsToBounds() ? 2 : 0));
  const cg::AffineTransform& t = v.transform();
  for (double c : {t.a, t.b, t.c, t.d, t.tx, t.ty}) h = mix(h, c);
  h = mix(h, v.bounds().x());
  h = mix(h, v.bounds().y());
  h = mix(h, static_cast<double>(v.subviews().size()));
  return h;
}

bool shows(const View& v) { return !v.isHidden() && v.alpha() >= 0.01; }
bool clips(const View& v) { return v.clipsToBounds() || v.layer().masksToBounds(); }

// What a view shows of itself, in window points: its rectangle cut by the ancestors that clip,
// so a long text running inside a clipped strip (the news ticker) damages only the strip.
Seen seenOf(const View& v, const std::optional<cg::Rect>& clip) {
  const cg::Rect whole = v.convertRectToView(v.bounds(), nullptr);
  return Seen{clip ? whole.intersection(*clip) : whole, whole, digestOf(v)};
}

std::optional<cg::Rect> clipBelow(const View& v, const cg::Rect& whole, const std::optional<cg::Rect>& clip) {
  if (!clips(v)) return clip;
  return clip ? whole.intersection(*clip) : whole;
}

void collect(const View& v, const std::optional<cg::Rect>& clip, std::unordered_map<const View*, Seen>& out) {
  if (!shows(v)) return;
  const Seen& seen = out[&v] = seenOf(v, clip);
  const std::optional<cg::Rect> inner = clipBelow(v, seen.whole, clip);
  for (const ViewRef& c : v.subviews()) collect(*c, inner, out);
}

// Whether `v` or one of its subviews paints over some of `area` (window points).
bool paintsOver(const View& v, const std::optional<cg::Rect>& clip, const cg::Rect& area) {
  if (!shows(v)) return false;
  const Seen seen = seenOf(v, clip);
  // Sharing an edge is no cover: the bar right under a page leaves it shown.
  const bool meets = !seen.rect.intersection(area).isEmpty();
  if (!meets && clips(v)) return false;   // nothing below it reaches the area either
  if (meets && paintsItself(v)) return true;
  const std::optional<cg::Rect> inner = clipBelow(v, seen.whole, clip);
  for (const ViewRef& c : v.subviews())
    if (paintsOver(*c, inner, area)) return true;
  return false;
}

// Whether the window draws anything over the part of `page` inside it: any view after the page in
// drawing order (the later siblings of the page and of each of its ancestors, their subviews, and
// the page's own subviews), each cut by the views that clip it.
bool coveredAbove(const View& page, const View& root) {
  std::vector<const View*> chain;
  for (const View* v = &page; v; v = v->superview()) chain.push_back(v);
  if (chain.back() != &root) return false;
  std::reverse(chain.begin(), chain.end());
  const cg::Rect area = page.convertRectToView(page.bounds(), nullptr).intersection(root.bounds());
  if (area.isEmpty()) return false;
  std::optional<cg::Rect> clip;
  for (size_t i = 0; i < chain.size(); ++i) {
    const View& v = *chain[i];
    clip = clipBelow(v, v.convertRectToView(v.bounds(), nullptr), clip);
    const View* next = i + 1 < chain.size() ? chain[i + 1] : nullptr;
    bool above = next == nullptr;
    for (const ViewRef& c : v.subviews()) {
      if (above && paintsOver(*c, clip, area)) return true;
      above = above || c.get() == next;
    }
  }
  return false;
}

}  // namespace

struct DeviceWindow::Impl {
  GtkWidget* window = nullptr;
  // The device area: a layout, which clips its children and never asks for their size, so a web
  // page placed partly outside the device (a view parked off screen) cannot grow the window.
  GtkWidget* stage = nullptr;
  GtkWidget* area = nullptr;
  GtkWidget* turnItem = nullptr;
  GtkIMContext* im = nullptr;
  // The web engine, loaded with the first web view's page (WebPages.h); failing that, said once.
  std::unique_ptr<WebPages> pages;
  bool pagesFailed = false;
  std::unique_ptr<MainContextSource> source;
  std::unique_ptr<SurfaceContext> surface;
  cg::Size size;
  bool open = true;
  std::function<void(const std::string&)> onClosed;

  // Every view shown at the last frame; with the key window's record of changes, a frame looks
  // only at the views that changed since.
  std::unordered_map<const View*, Seen> seen;
  std::weak_ptr<Window> recorded;
  const void* seenAlert = nullptr;
  std::vector<cg::Rect> dirty;
  bool everything = true;
  double lastFrame = -1;   // real time of the last frame (the last look at the tree)
  guint pacing = 0;
  int frames = 0;
  int framesMoved = 0;
  cg::Rect lastDamage;
  // The one change of this frame when it is a view moved along its rows by whole points (the
  // news ticker's step): the frame may copy the pixels it showed instead of painting them.
  struct Move {
    const View* view = nullptr;
    double shift = 0;
    cg::Rect rect;   // what shows of the view before and after, together
  };
  std::optional<Move> move;

  std::vector<WindowPage*> engines;
  GC onWindowGC = nullptr;               // see windowTarget()
  Display* onWindowDisplay = nullptr;
  unsigned long onWindowId = 0;          // the X window it draws on: a window made anew gets a new one

  bool pressed = false;
  int tapCount = 0;
  double lastTapTime = -1;
  cg::Point lastTapPoint;

  // ---- frames ----
  // What the visible alert looks like (null without one). Alerts stand outside the window's tree
  // and its change record; they are small, so they are looked at whole.
  static const void* alertKey() {
    std::shared_ptr<AlertView> alert = Application::shared().topAlert();
    if (!alert) return nullptr;
    std::unordered_map<const View*, Seen> alertNow;
    collect(*alert, std::nullopt, alertNow);
    uint64_t alertDigest = 0;
    for (const auto& [v, s] : alertNow) alertDigest ^= s.digest + reinterpret_cast<uintptr_t>(v);
    return reinterpret_cast<const void*>(alertDigest ^ reinterpret_cast<uintptr_t>(alert.get()));
  }

  // Whether a frame would find anything to paint. A frame is neither painted nor scheduled
  // otherwise, so a screen where nothing changes never wakes the loop for frames.
  bool hasWork() {
    if (everything) return true;
    std::shared_ptr<Window> key = Application::shared().keyWindow();
    if (key != recorded.lock()) return true;
    if (key && (hasChanges(*key) || key->needsLayout() || key->layoutPendingBelow() || key->needsDisplay() ||
                key->displayPendingBelow()))
      return true;
    return alertKey() != seenAlert;
  }

  void findDamage() {
    std::shared_ptr<Window> key = Application::shared().keyWindow();
    if (key != recorded.lock()) {
      if (auto old = recorded.lock()) recordChanges(*old, false);
      if (key) recordChanges(*key, true);
      recorded = key;
      everything = true;
    }
    // The visible alert dims the whole screen: any change to it repaints everything.
    const void* alert = alertKey();
    if (alert != seenAlert) everything = true;
    seenAlert = alert;
    ChangeRecord changes = key ? takeChanges(*key) : ChangeRecord::whole();
    move.reset();
    if (everything || changes.overflow) {
      std::unordered_map<const View*, Seen> now;
      if (key) collect(*key, std::nullopt, now);
      if (!everything) {
        for (const auto& [v, s] : now) {
          auto it = seen.find(v);
          if (it == seen.end()) dirty.push_back(s.rect);
          else if (it->second.differsFrom(s)) {
            dirty.push_back(it->second.rect);
            dirty.push_back(s.rect);
          }
        }
        for (const auto& [v, s] : seen)
          if (!now.count(v)) dirty.push_back(s.rect);
      }
      seen = std::move(now);
      return;
    }
    for (const View* v : changes.left) forget(v);
    std::optional<Seen> before;
    if (changes.left.empty() && changes.changed.size() == 1)
      if (auto it = seen.find(*changes.changed.begin()); it != seen.end()) before = it->second;
    for (const View* v : changes.changed) {
      if (v->window() != key.get()) continue;
      // A changed ancestor's look covers this one; else the path above says whether it shows
      // and what clips it.
      bool covered = false, visible = true;
      std::vector<const View*> path;
      for (const View* a = v->superview(); a && !covered; a = a->superview()) {
        covered = changes.changed.count(a) > 0;
        visible = visible && shows(*a);
        path.push_back(a);
      }
      if (covered) continue;
      std::optional<cg::Rect> clip;
      for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (clips(**it)) {
          const cg::Rect r = (*it)->convertRectToView((*it)->bounds(), nullptr);
          clip = clip ? r.intersection(*clip) : r;
        }
      refresh(*v, visible, clip);
    }
    if (before) noteMove(**changes.changed.begin(), *before);
  }

  // Whether the frame's one change was `v` moving along its rows by whole points, all else of it
  // as it was. What shows of it may grow or shrink as it runs into or out of its clip.
  void noteMove(const View& v, const Seen& before) {
    auto it = seen.find(&v);
    if (it == seen.end()) return;
    const Seen& now = it->second;
    const double shift = now.whole.x() - before.whole.x();
    if (now.digest != before.digest || now.whole.y() != before.whole.y() || now.whole.size != before.whole.size ||
        shift == 0 || shift != std::floor(shift) || !v.subviews().empty() || now.rect.isEmpty())
      return;
    move = Move{&v, shift, before.rect.isEmpty() ? now.rect : before.rect.unionWith(now.rect)};
  }

  void forget(const View* v) {
    auto it = seen.find(v);
    if (it == seen.end()) return;
    dirty.push_back(it->second.rect);
    seen.erase(it);
  }

  // Looks again at a changed view and its subtree against what the last frame showed.
  void refresh(const View& v, bool visible, const std::optional<cg::Rect>& clip) {
    visible = visible && shows(v);
    auto it = seen.find(&v);
    if (!visible) {
      // Nothing below a view that was not shown was shown either.
      if (it == seen.end()) return;
      forget(&v);
      for (const ViewRef& c : v.subviews()) refresh(*c, false, clip);
      return;
    }
    const Seen now = seenOf(v, clip);
    if (it == seen.end()) {
      dirty.push_back(now.rect);
      seen.emplace(&v, now);
    } else if (it->second.differsFrom(now)) {
      dirty.push_back(it->second.rect);
      dirty.push_back(now.rect);
      it->second = now;
    }
    const std::optional<cg::Rect> inner = clipBelow(v, now.whole, clip);
    for (const ViewRef& c : v.subviews()) refresh(*c, true, inner);
  }

  // After each loop pass: at most one frame per interval; the next due one comes from a timer.
  void endOfPass() {
    if (!open || pacing) return;
    Application::shared().updateViews();
    if (!hasWork()) return;
    const double wait = lastFrame < 0 ? 0 : lastFrame + kFrameSeconds - realNow();
    if (wait > 0) {
      pacing = g_timeout_add(static_cast<guint>(std::ceil(wait * 1000)), [](gpointer) -> gboolean {
        if (gCurrent) {
          gCurrent->pacing = 0;
          gCurrent->frame();
        }
        return G_SOURCE_REMOVE;
      }, nullptr);
      return;
    }
    frame();
  }

  void frame() {
    if (!open) return;
    lastFrame = realNow();   // a look at the tree counts as a frame for the pacing, painted or not
    Application::shared().updateViews();
    resizeIfTurned();
    findDamage();
    placeWebViews();
    if (everything || !dirty.empty()) paint();
  }

  void paint() {
    if (!open || !surface) return;
    std::shared_ptr<Window> key = Application::shared().keyWindow();
    const cg::Rect all(0, 0, size.width, size.height);
    std::vector<cg::Rect> rects;
    if (everything) {
      rects.push_back(all);
    } else {
      for (const cg::Rect& r : dirty) {
        const cg::Rect c = r.intersection(all);
        if (c.isEmpty()) continue;
        // Whole points, so no seam of half-painted pixels stays between frames.
        const double x0 = std::floor(c.minX()), y0 = std::floor(c.minY());
        rects.push_back(cg::Rect(x0, y0, std::ceil(c.maxX()) - x0, std::ceil(c.maxY()) - y0));
      }
      rects = coalesceDamage(std::move(rects), kMaxDirtyRects);
    }
    dirty.clear();
    const bool wasEverything = everything;
    everything = false;
    if (rects.empty()) return;
    std::vector<cg::Rect> painted = rects;
    if (!wasEverything && key && rects.size() == 1) painted = copyMoved(*key, rects.front());
    move.reset();
    cg::Rect damage = rects.front();
    for (const cg::Rect& r : rects) damage = damage.unionWith(r);
    for (const cg::Rect& r : painted) {
      surface->clearRect(r);
      if (key) renderFrame(*key, *surface, r);
    }
    if (!displayLost()) show(rects, wasEverything);
    lastDamage = damage;
    lastFrame = realNow();
    ++frames;
  }

  // A frame whose one change moved a view along its rows by whole pixels (the news ticker's
  // step) copies the pixels it showed across `part` by as much, where the view's pixels alone
  // move, and gives back what is still to be painted: the slice the view moved into, and the
  // columns where something lies over it. Anything else gives back `part` whole.
  std::vector<cg::Rect> copyMoved(Window& key, const cg::Rect& part) {
    std::optional<Move> m;
    m.swap(move);
    if (!m || !surface) return {part};
    // The part is the view's rectangle, out to whole pixels, and nothing else.
    const cg::Rect shown = m->rect.intersection(cg::Rect(0, 0, size.width, size.height));
    const double sx = std::floor(shown.minX()), sy = std::floor(shown.minY());
    if (shown.isEmpty() || cg::Rect(sx, sy, std::ceil(shown.maxX()) - sx, std::ceil(shown.maxY()) - sy) != part)
      return {part};
    const std::optional<cg::Rect> same = rowsCopyableAfterMove(key, *m->view, part);
    if (!same) return {part};
    // Columns whose new pixels are the old ones `shift` further back, both within `same`.
    const double x0 = m->shift > 0 ? same->minX() + m->shift : same->minX();
    const double x1 = m->shift > 0 ? same->maxX() : same->maxX() + m->shift;
    if (!(x1 > x0)) return {part};
    cairo_surface_t* s = surface->surface();
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    const int top = static_cast<int>(part.minY()), bottom = static_cast<int>(part.maxY());
    const int to = static_cast<int>(x0), from = static_cast<int>(x0 - m->shift), count = static_cast<int>(x1 - x0);
    if (!data || top < 0 || bottom > height || to < 0 || from < 0 || to + count > width || from + count > width)
      return {part};
    for (int y = top; y < bottom; ++y) {
      unsigned char* row = data + static_cast<size_t>(y) * stride;
      std::memmove(row + static_cast<size_t>(to) * 4, row + static_cast<size_t>(from) * 4, static_cast<size_t>(count) * 4);
    }
    cairo_surface_mark_dirty_rectangle(s, to, top, count, bottom - top);
    ++framesMoved;
    std::vector<cg::Rect> rest;
    if (x0 > part.minX()) rest.emplace_back(part.minX(), part.minY(), x0 - part.minX(), part.height());
    if (x1 < part.maxX()) rest.emplace_back(x1, part.minY(), part.maxX() - x1, part.height());
    return rest;
  }

  // Puts the repainted parts on the display. A part that no page covers goes straight to the
  // window: going through the toolkit's frame cycle would redraw the widgets above the area and
  // ask the display for its window manager on every frame (a round trip for each step of the
  // news ticker). Whole frames, and parts under a page, go through the toolkit, which knows what
  // lies above the area.
  void show(const std::vector<cg::Rect>& rects, bool whole) {
    if (!whole && paintOnWindow(rects)) return;
    for (const cg::Rect& r : rects)
      gtk_widget_queue_draw_area(area, static_cast<int>(r.x()), static_cast<int>(r.y()), static_cast<int>(r.width()),
                                 static_cast<int>(r.height()));
  }

  bool paintOnWindow(const std::vector<cg::Rect>& rects) {
    if (!gtk_widget_get_mapped(area)) return false;
    for (WindowPage* e : engines) {
      const cg::Rect page = e->shownRect();
      if (page.isEmpty()) continue;
      for (const cg::Rect& r : rects)
        if (page.intersects(r)) return false;
    }
    GdkWindow* top = gtk_widget_get_window(window);
    if (!windowTarget(top)) return false;
    // Where the area lies in the window's own pixels (past any decoration the toolkit draws).
    if (!gtk_widget_get_has_window(area)) return false;
    double ox = 0, oy = 0;
    GdkWindow* w = gtk_widget_get_window(area);
    for (; w && w != top; w = gdk_window_get_parent(w)) gdk_window_coords_to_parent(w, ox, oy, &ox, &oy);
    if (!w) return false;
    // The kept frame's pixels are premultiplied: their colour bytes sent as they are onto the
    // window, which has no alpha, show a part left transparent as the device's black and a
    // translucent one as its blend over black, as the toolkit's draw shows them. The pixels go
    // in the request itself, not through shared memory: a shared-memory copy asks the display
    // for an event when it is done, which would wake the loop a second time each step of the
    // news ticker. One request a part: one clip of several parts would send their whole
    // bounding box (a cross-hair's column and row would send the chart).
    if (!sendFrame(GDK_WINDOW_XDISPLAY(top), GDK_WINDOW_XID(top), rects, static_cast<int>(ox), static_cast<int>(oy)))
      return false;
    gdk_display_flush(gtk_widget_get_display(window));
    return true;
  }

  // Sends parts of the kept frame (device-area pixels) to `target`, `dx, dy` pixels further on.
  // False, with nothing sent, where the frame cannot be sent as it is or a part lies outside it.
  bool sendFrame(Display* x, Drawable target, const std::vector<cg::Rect>& rects, int dx, int dy) const {
    if (!onWindowGC || !surface) return false;
    cairo_surface_t* kept = surface->surface();
    XImage image{};
    image.width = cairo_image_surface_get_width(kept);
    image.height = cairo_image_surface_get_height(kept);
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(kept));
    const uint32_t probe = 1;
    image.byte_order = *reinterpret_cast<const unsigned char*>(&probe) == 1 ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = cairo_image_surface_get_stride(kept);
    image.bits_per_pixel = 32;
    image.red_mask = 0xff0000;
    image.green_mask = 0xff00;
    image.blue_mask = 0xff;
    if (!image.data || !XInitImage(&image)) return false;
    const cg::Rect all(0, 0, image.width, image.height);
    for (const cg::Rect& r : rects)
      if (r != r.intersection(all) || r.x() != std::floor(r.x()) || r.y() != std::floor(r.y()) ||
          r.width() != std::floor(r.width()) || r.height() != std::floor(r.height()))
        return false;
    for (const cg::Rect& r : rects) {
      if (r.isEmpty()) continue;
      const int x0 = static_cast<int>(r.x()), y0 = static_cast<int>(r.y());
      XPutImage(x, target, onWindowGC, &image, x0, y0, x0 + dx, y0 + dy, static_cast<unsigned>(r.width()),
                static_cast<unsigned>(r.height()));
    }
    return true;
  }

  // Whether the window takes the kept frame's pixels as they are (an X window of 24-bit true
  // colour, red, green and blue bytes where the frame keeps them), with a drawing context made
  // for it; where not (pixels with alpha, another layout, not X) the toolkit's draw serves.
  bool windowTarget(GdkWindow* top) {
    if (!top || !gdk_window_is_viewable(top) || !GDK_IS_X11_WINDOW(top)) return false;
    GdkVisual* visual = gdk_window_get_visual(top);
    if (!visual || gdk_visual_get_depth(visual) != 24 || gdk_visual_get_visual_type(visual) != GDK_VISUAL_TRUE_COLOR)
      return false;
    guint32 red = 0, green = 0, blue = 0;
    gdk_visual_get_red_pixel_details(visual, &red, nullptr, nullptr);
    gdk_visual_get_green_pixel_details(visual, &green, nullptr, nullptr);
    gdk_visual_get_blue_pixel_details(visual, &blue, nullptr, nullptr);
    if (red != 0xff0000 || green != 0xff00 || blue != 0xff) return false;
    if (!onWindowGC || onWindowId != GDK_WINDOW_XID(top)) {
      dropWindowGC();
      onWindowGC = XCreateGC(GDK_WINDOW_XDISPLAY(top), GDK_WINDOW_XID(top), 0, nullptr);
      onWindowId = GDK_WINDOW_XID(top);
      onWindowDisplay = GDK_WINDOW_XDISPLAY(top);
    }
    return onWindowGC != nullptr;
  }

  void dropWindowGC() {
    if (onWindowGC) XFreeGC(onWindowDisplay, onWindowGC);
    onWindowGC = nullptr;
  }

  // The kept frame over the device's black, within `cr`'s clip.
  void showSurface(cairo_t* cr) {
    if (sendToToolkit(cr)) return;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, surface->surface(), 0, 0);
    cairo_paint(cr);
  }

  // The toolkit's draw of the area, sent as the direct parts are where the toolkit draws into an
  // X drawable of the window's kind at whole pixels: cairo would copy the frame through a pool of
  // shared memory that stays in the client after the first whole frame (three megabytes).
  bool sendToToolkit(cairo_t* cr) {
    cairo_surface_t* target = cairo_get_target(cr);
    GdkWindow* top = gtk_widget_get_window(window);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB || cairo_xlib_surface_get_depth(target) != 24 ||
        !windowTarget(top) || cairo_xlib_surface_get_display(target) != onWindowDisplay)
      return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    const double dx = m.x0 + offsetX, dy = m.y0 + offsetY;
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || dx != std::floor(dx) || dy != std::floor(dy)) return false;
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    std::vector<cg::Rect> parts;
    if (clip->status == CAIRO_STATUS_SUCCESS)
      for (int i = 0; i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        parts.emplace_back(r.x, r.y, r.width, r.height);
      }
    const bool whole = clip->status == CAIRO_STATUS_SUCCESS;
    cairo_rectangle_list_destroy(clip);
    cairo_surface_flush(target);
    if (!whole || !sendFrame(cairo_xlib_surface_get_display(target), cairo_xlib_surface_get_drawable(target), parts,
                             static_cast<int>(dx), static_cast<int>(dy)))
      return false;
    cairo_surface_mark_dirty(target);
    return true;
  }

  void resizeIfTurned() {
    std::shared_ptr<Window> key = Application::shared().keyWindow();
    const cg::Size want = key ? key->bounds().size : cg::Size{1024, 768};
    if (surface && want == size) return;
    size = want;
    surface = std::make_unique<SurfaceContext>(static_cast<int>(size.width), static_cast<int>(size.height));
    everything = true;
    gtk_widget_set_size_request(area, static_cast<int>(size.width), static_cast<int>(size.height));
    gtk_widget_set_size_request(stage, static_cast<int>(size.width), static_cast<int>(size.height));
    gtk_window_resize(GTK_WINDOW(window), 1, 1);   // shrinks to the content after a turn
  }

  void placeWebViews() {
    // A web page's widget would cover what is drawn over it: the alert hides every page, and a
    // pop-up or a box drawn over a page hides that one.
    const bool alert = Application::shared().topAlert() != nullptr;
    std::shared_ptr<Window> key = Application::shared().keyWindow();
    const std::vector<WindowPage*> list = engines;
    for (WindowPage* e : list) e->place(alert || (key && coveredAbove(e->view(), *key)));
  }

  // ---- input ----
  static cg::Point pointOf(double x, double y) { return {x, y}; }

  void press(cg::Point p) {
    gtk_widget_grab_focus(area);
    const double now = realNow();
    if (lastTapTime >= 0 && now - lastTapTime < kDoubleTapSeconds &&
        std::hypot(p.x - lastTapPoint.x, p.y - lastTapPoint.y) < kDoubleTapDistance)
      ++tapCount;
    else
      tapCount = 1;
    pressed = true;
    Application::shared().touchesBegan({p}, tapCount);
  }

  void release(cg::Point p) {
    if (!pressed) return;
    pressed = false;
    lastTapTime = realNow();
    lastTapPoint = p;
    Application::shared().touchesEnded({p});
  }

  void scroll(cg::Point p, double dx, double dy) {
    std::shared_ptr<Window> key = Application::shared().keyWindow();
    if (!key) return;
    Application::shared().updateViews();
    for (View* v = key->hitTest(key->convertFromSuperview(p), nullptr); v; v = v->superview()) {
      if (auto* sv = dynamic_cast<ScrollView*>(v)) {
        // Finger travel opposite to the wheel: turning it down brings later content up.
        sv->wheel({-dx * kWheelStep, -dy * kWheelStep});
        return;
      }
    }
  }

  // While an alert is up it takes the keyboard, as it takes the touches: nothing typed reaches the
  // field behind it.
  static TextField* focusedField() {
    if (Application::shared().topAlert()) return nullptr;
    return dynamic_cast<TextField*>(firstResponder());
  }

  void commit(const std::string& text) {
    if (TextField* f = focusedField()) {
      auto hold = f->shared_from_this();
      f->insertText(text);
    }
  }

  // Tab: the next text field of the window in tree order, as a hardware keyboard moves on.
  void focusNextField() {
    std::shared_ptr<Window> key = Application::shared().keyWindow();
    if (!key) return;
    std::vector<TextField*> fields;
    std::function<void(View&)> walk = [&](View& v) {
      if (v.isHidden() || v.alpha() < 0.01) return;
      if (auto* f = dynamic_cast<TextField*>(&v); f && f->isEnabled()) fields.push_back(f);
      for (const ViewRef& c : v.subviews()) walk(*c);
    };
    walk(*key);
    if (fields.empty()) return;
    TextField* cur = focusedField();
    auto it = std::find(fields.begin(), fields.end(), cur);
    TextField* next = (it == fields.end() || it + 1 == fields.end()) ? fields.front() : *(it + 1);
    if (next != cur) next->becomeFirstResponder();
  }

  bool key(GdkEventKey* e) {
    if (gtk_im_context_filter_keypress(im, e)) return true;
    if (e->type != GDK_KEY_PRESS) return false;
    TextField* f = focusedField();
    switch (e->keyval) {
    case GDK_KEY_BackSpace:
      if (f) f->deleteBackward();
      return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      if (f) f->returnKey();
      return true;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      if (!Application::shared().topAlert()) focusNextField();
      return true;
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_Up:
    case GDK_KEY_Down:
      // The insertion point stays at the end of the text, as the screens' edit checks assume.
      return true;
    default: return false;
    }
  }

  // The input method's candidate window follows the field being edited.
  void placeInputMethod() {
    TextField* f = focusedField();
    if (!f || !f->window()) return;
    const cg::Rect r = f->convertRectToView(f->bounds(), nullptr);
    GdkRectangle area{static_cast<int>(r.x()), static_cast<int>(r.y()), static_cast<int>(r.width()),
                      static_cast<int>(r.height())};
    gtk_im_context_set_cursor_location(im, &area);
  }

  bool turn() {
    Application& app = Application::shared();
    using O = InterfaceOrientation;
    // Landscape right, portrait, landscape left, upside down: the first one the screen accepts.
    const O order[] = {O::LandscapeRight, O::Portrait, O::LandscapeLeft, O::PortraitUpsideDown};
    size_t at = 0;
    for (size_t i = 0; i < 4; ++i)
      if (order[i] == app.statusBarOrientation()) at = i;
    for (size_t step = 1; step < 4; ++step)
      if (app.rotate(order[(at + step) % 4])) {
        endOfPass();
        return true;
      }
    return false;
  }

  void closeDown(const std::string& why) {
    if (!open) return;
    open = false;
    if (why == "display lost") {
      std::fprintf(stderr, "qor: the display went away; going on without a window\n");
      if (source) source->abandon();
    }
    WebView::setEngineFactory(nullptr);
    if (onClosed) {
      auto fn = onClosed;
      fn(why);
    }
  }

  // ---- signal handlers ----
  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->surface) return FALSE;
    self->showSurface(cr);
    return TRUE;
  }
  static gboolean onButton(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (e->button != 1) return FALSE;
    if (e->type == GDK_BUTTON_PRESS) self->press(pointOf(e->x, e->y));
    else if (e->type == GDK_BUTTON_RELEASE) self->release(pointOf(e->x, e->y));
    return TRUE;   // double and triple presses are counted from the single ones
  }
  static gboolean onMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->pressed) Application::shared().touchesMoved({pointOf(e->x, e->y)});
    return TRUE;
  }
  static gboolean onScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    double dx = 0, dy = 0;
    switch (e->direction) {
    case GDK_SCROLL_UP: dy = -1; break;
    case GDK_SCROLL_DOWN: dy = 1; break;
    case GDK_SCROLL_LEFT: dx = -1; break;
    case GDK_SCROLL_RIGHT: dx = 1; break;
    case GDK_SCROLL_SMOOTH: dx = e->delta_x; dy = e->delta_y; break;
    }
    self->scroll(pointOf(e->x, e->y), dx, dy);
    return TRUE;
  }
  static gboolean onKey(GtkWidget*, GdkEventKey* e, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->placeInputMethod();
    return self->key(e) ? TRUE : FALSE;
  }
  static void onCommit(GtkIMContext*, gchar* text, gpointer data) {
    if (text) static_cast<Impl*>(data)->commit(text);
  }
  static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    gtk_im_context_focus_in(static_cast<Impl*>(data)->im);
    return FALSE;
  }
  static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
    gtk_im_context_focus_out(static_cast<Impl*>(data)->im);
    return FALSE;
  }
  static void onRealize(GtkWidget* w, gpointer data) {
    gtk_im_context_set_client_window(static_cast<Impl*>(data)->im, gtk_widget_get_window(w));
  }
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Impl*>(data)->closeDown("closed");
    return TRUE;   // the window stays until the program ends
  }
  static void onTurn(GtkMenuItem*, gpointer data) { static_cast<Impl*>(data)->turn(); }

  // ---- synthetic input ----
  GdkWindow* areaWindow() const { return gtk_widget_get_window(area); }

  void putButton(GdkEventType type, cg::Point p) {
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(areaWindow()));
    e->button.x = p.x;
    e->button.y = p.y;
    e->button.button = 1;
    e->button.time = GDK_CURRENT_TIME;
    e->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    gdk_event_set_device(e, pointerDevice());
    gdk_event_put(e);
    gdk_event_free(e);
  }

  GdkDevice* pointerDevice() const {
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  }
  GdkDevice* keyboardDevice() const {
    return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
  }

  void putKey(guint keyval, bool control, bool press) {
    GdkEvent* e = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    e->key.keyval = keyval;
    e->key.state = control ? GDK_CONTROL_MASK : 0;
    e->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) &&
        n > 0) {
      e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      e->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gunichar c = gdk_keyval_to_unicode(keyval);
    char buf[8] = {};
    if (c && !control) g_unichar_to_utf8(c, buf);
    e->key.string = g_strdup(buf);
    e->key.length = static_cast<gint>(std::strlen(buf));
    gdk_event_set_device(e, keyboardDevice());
    gdk_event_put(e);
    gdk_event_free(e);
  }
};

namespace {
void closeOnLostDisplay() {
  markDisplayLost();
  if (gCurrent) gCurrent->closeDown("display lost");
}
}  // namespace

// ---- DeviceWindow ----

DeviceWindow::DeviceWindow() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<DeviceWindow> DeviceWindow::open(std::string& error) {
  if (gCurrent) {
    error = "a window is already open";
    return nullptr;
  }
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wl || !*wl)) {
    error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  if (displayLost()) {
    error = "the display went away earlier in this run";
    return nullptr;
  }
  // The window draws with cairo; GDK would otherwise load the GL driver at display open only to
  // pick GL-capable visuals (some fifty megabytes with the software driver). A GDK_GL the person
  // set is kept.
  ::setenv("GDK_GL", "disable", 0);
  chooseWebRendering();
  if (!gtk_init_check(nullptr, nullptr)) {
    error = std::string("cannot open the display ") + (x && *x ? x : wl);
    return nullptr;
  }
  GdkDisplay* display = gdk_display_get_default();
  if (!display) {
    error = "cannot open the display";
    return nullptr;
  }
  if (GDK_IS_X11_DISPLAY(display)) XSetIOErrorHandler(onDisplayLost);

  std::unique_ptr<DeviceWindow> w(new DeviceWindow);
  Impl& d = *w->impl_;
  d.source = std::make_unique<MainContextSource>();
  d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(d.window), "qor-client");
  gtk_window_set_resizable(GTK_WINDOW(d.window), FALSE);
  g_signal_connect(d.window, "delete-event", G_CALLBACK(Impl::onDelete), &d);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(d.window), box);

  // The "Device" menu: "Turn" (Ctrl+R) goes through the orientation path.
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(d.window), accel);
  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* deviceItem = gtk_menu_item_new_with_label("Device");
  GtkWidget* menu = gtk_menu_new();
  d.turnItem = gtk_menu_item_new_with_label("Turn");
  gtk_widget_add_accelerator(d.turnItem, "activate", accel, GDK_KEY_r, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
  g_signal_connect(d.turnItem, "activate", G_CALLBACK(Impl::onTurn), &d);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), d.turnItem);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(deviceItem), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), deviceItem);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);

  d.stage = gtk_layout_new(nullptr, nullptr);
  gtk_box_pack_start(GTK_BOX(box), d.stage, FALSE, FALSE, 0);
  d.area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(d.area, TRUE);
  gtk_widget_add_events(d.area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK |
                                    GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  gtk_layout_put(GTK_LAYOUT(d.stage), d.area, 0, 0);
  g_signal_connect(d.area, "draw", G_CALLBACK(Impl::onDraw), &d);
  g_signal_connect(d.area, "button-press-event", G_CALLBACK(Impl::onButton), &d);
  g_signal_connect(d.area, "button-release-event", G_CALLBACK(Impl::onButton), &d);
  g_signal_connect(d.area, "motion-notify-event", G_CALLBACK(Impl::onMotion), &d);
  g_signal_connect(d.area, "scroll-event", G_CALLBACK(Impl::onScroll), &d);
  g_signal_connect(d.area, "key-press-event", G_CALLBACK(Impl::onKey), &d);
  g_signal_connect(d.area, "key-release-event", G_CALLBACK(Impl::onKey), &d);
  g_signal_connect(d.area, "focus-in-event", G_CALLBACK(Impl::onFocusIn), &d);
  g_signal_connect(d.area, "focus-out-event", G_CALLBACK(Impl::onFocusOut), &d);
  g_signal_connect(d.area, "realize", G_CALLBACK(Impl::onRealize), &d);

  d.im = gtk_im_multicontext_new();
  g_signal_connect(d.im, "commit", G_CALLBACK(Impl::onCommit), &d);

  gCurrent = &d;
  d.resizeIfTurned();
  gtk_widget_show_all(d.window);
  gtk_widget_grab_focus(d.area);

  WebView::setEngineFactory([](WebView& view) -> std::unique_ptr<WebEngine> {
    if (!gCurrent || !gCurrent->open) return nullptr;
    Impl* host = gCurrent;
    if (!host->pages) {
      if (host->pagesFailed) return nullptr;
      std::string why;
      host->pages = loadWebPages(why);
      if (!host->pages) {
        host->pagesFailed = true;
        std::fprintf(stderr, "qor-client: web pages stay empty: %s\n", why.c_str());
        return nullptr;
      }
    }
    // Every page shares the web process of the first page still open.
    auto related = [host]() -> void* {
      for (WindowPage* e : host->engines)
        if (void* page = e->livePage()) return page;
      return nullptr;
    };
    auto engine = host->pages->open(view, host->stage, related, [host](WindowPage* e) { std::erase(host->engines, e); });
    host->engines.push_back(engine.get());
    return engine;
  });

  static const bool hooked = [] {
    ns::RunLoop::main().addEndOfPassHook([] {
      // A broken display connection surfaces in any toolkit call; the jump lands in the guard
      // and the program continues headless.
      if (gCurrent && gCurrent->open) guarded([] { gCurrent->endOfPass(); });
    });
    return true;
  }();
  (void)hooked;
  d.source->setGuard(guarded);
  return w;
}

DeviceWindow::~DeviceWindow() {
  Impl& d = *impl_;
  if (gCurrent == &d) gCurrent = nullptr;
  WebView::setEngineFactory(nullptr);
  const std::vector<WindowPage*> list = d.engines;
  for (WindowPage* e : list) e->detach();
  d.engines.clear();
  if (displayLost()) {
    // Nothing of the toolkit may be touched any more; what it held goes with the process. The
    // engine stays reachable, so the leak check does not count what was left on purpose.
    static auto* const abandoned = new std::vector<WebPages*>;
    abandoned->push_back(d.pages.release());
    d.source->abandon();
    return;
  }
  if (d.pacing) g_source_remove(d.pacing);
  d.dropWindowGC();
  if (d.window) gtk_widget_destroy(d.window);
  if (d.im) g_object_unref(d.im);
  d.pages.reset();
  // Let the toolkit finish the destruction before the loop stops serving it.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

bool DeviceWindow::isOpen() const { return impl_->open; }
void DeviceWindow::setOnClosed(std::function<void(const std::string&)> fn) { impl_->onClosed = std::move(fn); }
bool DeviceWindow::turn() { return impl_->turn(); }
cg::Size DeviceWindow::windowSize() const {
  int width = 0, height = 0;
  if (impl_->window) gtk_window_get_size(GTK_WINDOW(impl_->window), &width, &height);
  return {double(width), double(height)};
}

int DeviceWindow::framesPainted() const { return impl_->frames; }
int DeviceWindow::framesMoved() const { return impl_->framesMoved; }
cg::Rect DeviceWindow::lastDamage() const { return impl_->lastDamage; }

void DeviceWindow::paintNow(bool everything) {
  Impl& d = *impl_;
  if (!d.open) return;
  if (everything) d.everything = true;
  d.frame();
}

cg::Image DeviceWindow::surfaceImage() const {
  return impl_->surface ? impl_->surface->image() : cg::Image();
}

cg::Image DeviceWindow::shownImage() const {
  return shownImage(cg::Rect(0, 0, impl_->size.width, impl_->size.height));
}

cg::Image DeviceWindow::shownImage(const cg::Rect& part) const {
  const Impl& d = *impl_;
  GdkWindow* w = d.area ? gtk_widget_get_window(d.area) : nullptr;
  if (!d.open || displayLost() || !w || !d.surface) return cg::Image();
  const cg::Rect cut = part.intersection(cg::Rect(0, 0, d.size.width, d.size.height));
  if (cut.isEmpty()) return cg::Image();
  const int x0 = static_cast<int>(std::floor(cut.minX())), y0 = static_cast<int>(std::floor(cut.minY()));
  const int width = static_cast<int>(std::ceil(cut.maxX())) - x0, height = static_cast<int>(std::ceil(cut.maxY())) - y0;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(w, x0, y0, width, height);
  if (!shot) return cg::Image();
  const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* bytes = gdk_pixbuf_read_pixels(shot);
  std::vector<uint32_t> px(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const guchar* p = bytes + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * channels;
      px[static_cast<size_t>(y) * width + x] = 0xff000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
  g_object_unref(shot);
  return cg::Image(width, height, std::move(px), "shown");
}

void DeviceWindow::pointerPress(cg::Point p) { impl_->putButton(GDK_BUTTON_PRESS, p); }
void DeviceWindow::pointerRelease(cg::Point p) { impl_->putButton(GDK_BUTTON_RELEASE, p); }

void DeviceWindow::pointerMove(cg::Point p) {
  GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
  e->motion.window = GDK_WINDOW(g_object_ref(impl_->areaWindow()));
  e->motion.x = p.x;
  e->motion.y = p.y;
  e->motion.state = GDK_BUTTON1_MASK;
  e->motion.time = GDK_CURRENT_TIME;
  gdk_event_set_device(e, impl_->pointerDevice());
  gdk_event_put(e);
  gdk_event_free(e);
}

void DeviceWindow::wheel(cg::Point p, double dx, double dy) {
  GdkEvent* e = gdk_event_new(GDK_SCROLL);
  e->scroll.window = GDK_WINDOW(g_object_ref(impl_->areaWindow()));
  e->scroll.x = p.x;
  e->scroll.y = p.y;
  e->scroll.direction = GDK_SCROLL_SMOOTH;
  e->scroll.delta_x = dx;
  e->scroll.delta_y = dy;
  e->scroll.time = GDK_CURRENT_TIME;
  gdk_event_set_device(e, impl_->pointerDevice());
  gdk_event_put(e);
  gdk_event_free(e);
}

void DeviceWindow::typeKeys(const std::string& ascii) {
  for (char c : ascii) {
    const guint keyval = gdk_unicode_to_keyval(static_cast<unsigned char>(c));
    impl_->putKey(keyval, false, true);
    impl_->putKey(keyval, false, false);
  }
}

void DeviceWindow::pressKey(const std::string& name, bool control) {
  const guint keyval = gdk_keyval_from_name(name.c_str());
  impl_->putKey(keyval, control, true);
  impl_->putKey(keyval, control, false);
}

void DeviceWindow::commitText(const std::string& text) {
  // Queued behind the key events already put, as an input method's commit follows its keys.
  struct Commit {
    GtkIMContext* im;
    std::string text;
  };
  auto* c = new Commit{GTK_IM_CONTEXT(g_object_ref(impl_->im)), text};
  g_idle_add([](gpointer data) -> gboolean {
    std::unique_ptr<Commit> c(static_cast<Commit*>(data));
    if (!displayLost()) {
      g_signal_emit_by_name(c->im, "commit", c->text.c_str());
      g_object_unref(c->im);
    }
    return G_SOURCE_REMOVE;
  }, c);
}

void DeviceWindow::activateTurnMenu() { gtk_menu_item_activate(GTK_MENU_ITEM(impl_->turnItem)); }

}  // namespace ui::window
