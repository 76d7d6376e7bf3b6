#pragma once
// The leak checker's suppressions: libraries whose caches and type systems live until exit by
// design (fontconfig's configuration and pattern caches, the text engine, and the window's toolkit
// and web engine with their type systems). Not leaks of ours.
//
// The sanitizer runtime asks the program for them (__lsan_default_suppressions) before any library
// the program loads later can answer, so both the test programs and the client's launcher hand
// this list over.
namespace sys {

inline constexpr const char kLeakSuppressions[] =
    "leak:libfontconfig.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
    "leak:libgio-2.0.so\nleak:libpango\nleak:libharfbuzz.so\nleak:libcairo\nleak:libwebkit2gtk-4.1.so\n"
    "leak:libjavascriptcoregtk-4.1.so\nleak:libatk\nleak:libdbus\nleak:libX11.so\nleak:libepoxy.so\n"
    "leak:libgdk_pixbuf\nleak:libsoup-3.0.so\nleak:libxkbcommon.so\nleak:libffi.so\n";

}  // namespace sys
