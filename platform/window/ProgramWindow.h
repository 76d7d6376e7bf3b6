#pragma once
// The window as the program holds it. The window's code lives in a module (libqor-window.so, beside
// the program) that is loaded only when a display is there: a run without one never maps the
// toolkit. Nothing here includes the toolkit.
#include <functional>
#include <memory>
#include <string>

namespace ui::window {

class ProgramWindow {
 public:
  virtual ~ProgramWindow() = default;
  // Called once when the window closes: "closed" (the person) or "display lost".
  virtual void setOnClosed(std::function<void(const std::string& why)> fn) = 0;
};

// Loads the module from `folder` and opens the window on the display named by DISPLAY or
// WAYLAND_DISPLAY. Null with `error` set when the module cannot be loaded or there is no display.
// The module stays loaded for the rest of the run (the toolkit cannot be unloaded).
std::unique_ptr<ProgramWindow> openProgramWindow(const std::string& folder, std::string& error);

// The module's entry, by this name; the window it opens, or null with `error` set.
using OpenWindowEntry = ProgramWindow* (*)(std::string* error);
inline constexpr const char* kOpenWindowEntry = "qor_open_window";
inline constexpr const char* kWindowModuleFile = "libqor-window.so";

}  // namespace ui::window
