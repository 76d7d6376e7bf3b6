// Where a frame may copy the pixels it already shows instead of painting them again: after a view
// whose drawing is kept as pixels (a rasterizing layer) moved along its rows by whole pixels and
// nothing else changed, the pixels over it are the last frame's, moved as far, wherever nothing
// is painted above the view and everything below it is one colour along each row (a plain
// background, a picture whose rows are each one colour). The news ticker's step is such a move:
// the window copies the strip over and paints only the slice the text moved into and the part
// under the ticker's cover and button.
#pragma once

#include <optional>

#include "platform/graphics/Geometry.h"

namespace ui {

class View;

// The part of `area` (window points of `root`, drawn at one pixel a point; the whole height of
// `area`, whole points across) where the frame after `moved`'s move paints each row as the same
// pixels moved along: nothing after `moved` in drawing order reaches it, and every view before
// `moved` that reaches `area` paints each row of `area` in one colour. Nullopt where that part
// would be empty, or where `moved` does not paint as kept pixels alone (no raster, subviews, a
// background, a border, a transform, a drawing still pending), or where a pending alert covers
// the window.
std::optional<cg::Rect> rowsCopyableAfterMove(const View& root, const View& moved, const cg::Rect& area);

// Whether the view's content (its drawRect recording or its own drawing) paints anything, not
// counting its background, border and subviews.
bool paintsContent(const View& v);
// Whether the view paints anything of its own (background, border, kept pixels or content; not
// its subviews): a plain container with a clear background lets what lies below it show.
bool paintsItself(const View& v);

}  // namespace ui
