// The process's answer to "does the X server take images through shared memory?": no.
//
// cairo's X backend asks this once per display connection and, when the answer is yes, uploads
// every image it draws onto a window or pixmap (the web pages' pixels as the toolkit draws them,
// the toolkit's own pictures) through a pool of SysV shared memory with the X server. The pool is
// sized at eight times the largest upload rounded up to a power of two (32 MiB for one page) and
// is kept for the life of the connection; its allocator places each upload at a different offset,
// so after a few rounds through the web pages some five megabytes of it were resident and stayed,
// the last of the window's goal (at most 120 MiB after any round of the tabs). The device area's
// own frames already go to the server in the request (DeviceWindow.cpp); with this answer cairo
// sends its images the same way (XPutImage, one copy into the connection instead of one into the
// pool) and keeps no pool.
//
// The definition stands in for the X extension library's: the dynamic loader searches an object
// before the libraries it needs, so cairo's reference binds here. In the program this lies in
// libqor-client.so, which exports it (cmake/ClientExports.cmake) and needs cairo, so it is bound
// as the application loads, long before the window module; in a program that links the window
// itself, in the program. Nothing else in the client's process asks; the web engine's own
// processes and the X server are untouched.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

extern "C" Bool XShmQueryExtension(Display*) { return False; }
