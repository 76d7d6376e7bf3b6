#pragma once
// What the window's code and the web engine's both need to know of the display, without the web
// engine's headers. Internal to platform/window.
#include <string>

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

}  // namespace ui::window
