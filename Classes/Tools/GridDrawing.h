#pragma once
// The three drawing functions the grids and the login panel share. Coordinates in points; each
// draws into the given context and leaves its state as it found it.

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/Color.h"

namespace grid_drawing {

// The rectangle inset by half a point on each side, so that a one-point stroke falls on whole
// pixels: (x + 0.5, y + 0.5, w - 1, h - 1).
cg::Rect rectFor1PxStroke(const cg::Rect& r);
// A vertical gradient from `top` (stop 0) at the middle of the top edge to `bottom` (stop 1) at the
// middle of the bottom edge, clipped to `r`.
void drawLinearGradient(cg::Context& ctx, const ui::Color& top, const ui::Color& bottom, const cg::Rect& r);
// A one-point line with square caps from start + (0.5, 0.5) to end + (0.5, 0.5).
void draw1PxStroke(cg::Context& ctx, const ui::Color& color, cg::Point start, cg::Point end);

}  // namespace grid_drawing
