// Snapshots: a view or window composited with cairo — background colours, layer borders and corner
// radius, images, labels and controls, each view's drawRect recording, pop-overs and, over a
// window, the pending alert — honouring hidden, alpha, transform and clipping.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace cg {
class Context;
}

namespace ui {

class View;

// The subtree of `view` with the view's bounds at the image's origin; `scale` pixels per point.
cg::Image renderImage(View& view, double scale = 1);
bool renderToPNG(View& view, const std::string& path, double scale = 1);
// Paints `view` and its subtree into `ctx`, whose CTM maps the view's superview coordinates.
void renderView(const View& view, cg::Context& ctx);
// A frame: runs the pending layout and display passes, then paints the subtree with the view's
// bounds at `ctx`'s origin (and, over a window, the visible alert). Reusing one bitmap context
// frame after frame avoids a fresh surface each time.
void renderFrame(View& view, cg::Context& ctx);
// As renderFrame, painting only what meets `dirty` (in `ctx`'s user space, which for a window is
// window points): views wholly outside it are skipped, which keeps a window's partial repaint cheap.
void renderFrame(View& view, cg::Context& ctx, const cg::Rect& dirty);
// True while a snapshot image is being made (web views then paint their pages' own pictures).
bool isSnapshotting();
// Changes each time the display pass takes the view's pending display, unique across views (0
// before the first): a window repaints the views whose serial moved since its last frame.
uint64_t displaySerial(const View& view);

namespace detail {
void noteDisplayed(const View& view);   // the display pass
void forgetDisplayed(const View& view);   // a view going away
}  // namespace detail

}  // namespace ui
