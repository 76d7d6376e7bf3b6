#pragma once
// What the client and its module in the web process (PageScripts.cpp) say to each other.

namespace ui::window {

// A script to evaluate in the page, as a string; the answer carries the value's text, also a
// string ("" for no value or an exception).
inline constexpr const char* kEvaluateMessage = "qor.evaluate";
// The module's folder beside the engine's module (or beside a program that links the engine), and
// its file: the web process loads every module in that folder, so it holds this one alone.
inline constexpr const char* kPageScriptsFolder = "web-process";
inline constexpr const char* kPageScriptsFile = "libqor-page-scripts.so";

}  // namespace ui::window
