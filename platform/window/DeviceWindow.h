#pragma once
// The emulated device's screen as a window a person uses (GTK 3). It shows the application's key
// window, painted by cg from the same view tree and display pass as the snapshots: after each loop
// pass the views whose geometry, appearance or drawing changed since the last frame mark their old
// and new rectangles dirty, and only those are repainted, one frame at most per 16 ms.
//
// Input: mouse press, drag and release become touches through ui::Application's dispatch; the
// wheel scrolls the scroll view under the pointer; keys go through GTK's input-method context to
// the first responder (Chinese input methods commit whole texts), with Backspace, Return and Tab
// acting as on the device keyboard. Ctrl+R and the "Device" menu's "Turn" entry turn the device.
//
// While the window is open, every ui::WebView is backed by the web engine (WebKitGTK), placed over
// its view's frame. No screen code includes this header's toolkit: only the program does.
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace ui::window {

class DeviceWindow {
 public:
  // Opens the display named by DISPLAY or WAYLAND_DISPLAY and the window; serves the toolkit from
  // ns::RunLoop::main(). Null with `error` set when there is no display. One window at a time.
  static std::unique_ptr<DeviceWindow> open(std::string& error);
  ~DeviceWindow();
  DeviceWindow(const DeviceWindow&) = delete;
  DeviceWindow& operator=(const DeviceWindow&) = delete;

  // False once the person closed the window or the display went away; the program goes on
  // without a window then (web views answer "" and load nothing).
  bool isOpen() const;
  // Called once when the window closes: "closed" (the person) or "display lost".
  void setOnClosed(std::function<void(const std::string& why)> fn);

  // Turns the device to the next orientation the root controller accepts (the key and the menu).
  bool turn();

  // The window's size on the display, the menu bar included: the device's size whatever views
  // lie outside it.
  cg::Size windowSize() const;
  // Frames painted so far and the part of the window the last one repainted (window points).
  int framesPainted() const;
  // Frames that copied the pixels of a view moved along its rows instead of painting them.
  int framesMoved() const;
  cg::Rect lastDamage() const;
  // Paints what is dirty now, ignoring the frame pacing; `everything` repaints the whole window.
  void paintNow(bool everything = false);
  // The window's own surface (the cg drawing, without the web engine's pages).
  cg::Image surfaceImage() const;
  // What the display shows of the device area now, read back from it (opaque pixels).
  cg::Image shownImage() const;
  // The same of `part` only (device pixels, out to whole ones), its top left at 0, 0. The whole
  // area is megabytes through the display's connection, a second or more on a busy machine: a
  // wait that looks at a few pixels reads those, or its looking starves the loop it waits on.
  cg::Image shownImage(const cg::Rect& part) const;

  // ---- a person's input, put into the toolkit's event queue (tests drive the window with these;
  // the display's own events take the same handlers) ----
  void pointerPress(cg::Point p);
  void pointerMove(cg::Point p);
  void pointerRelease(cg::Point p);
  // Wheel clicks at `p`: positive dy scrolls down (the content moves up).
  void wheel(cg::Point p, double dx, double dy);
  // Key presses and releases of each character of `ascii`, through the input-method context.
  void typeKeys(const std::string& ascii);
  // A named key ("BackSpace", "Return", "Tab", "Left", "r" with control for the turn key).
  void pressKey(const std::string& name, bool control = false);
  // What an input method commits after composing (a Chinese text).
  void commitText(const std::string& text);
  // Activates the menu's "Turn" entry.
  void activateTurnMenu();

  struct Impl;

 private:
  DeviceWindow();
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::window
