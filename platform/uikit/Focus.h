// The keyboard of a view that left the screen. A view leaving the window (removed, or moved under
// a view outside one) or hidden notes whether the first responder left with it; at the end of the
// loop pass, before layout, a first responder still off the screen resigns. Waiting for the end of
// the pass lets a table that rebuilds its rows put a field back before it loses the keyboard.
#pragma once

namespace ui {
class View;
}

namespace ui::detail {

// The first responder, if it lies inside `root`, left the screen with it.
void noteFocusMayHaveLeft(const View& root);
// Called by the view passes: resigns a first responder that left the screen and is not back.
void resignFocusLeftOffScreen();

}  // namespace ui::detail
