// Snapshots: a view or window composited with cairo — background colours, layer borders and corner
// radius, images, labels and controls, each view's drawRect recording, pop-overs and, over a
// window, the pending alert — honouring hidden, alpha, transform and clipping.
#pragma once

#include <string>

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

}  // namespace ui
