#include "platform/window/WebPages.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/window/WindowState.h"

// Defined where the engine is linked into the program; the program's window module leaves it
// undefined and loads the engine's module instead.
extern "C" ui::window::WebPages* qor_open_web_pages(bool (*displayLost)()) __attribute__((weak));

namespace ui::window {

std::unique_ptr<WebPages> loadWebPages(std::string& error) {
  OpenWebPagesEntry open = &qor_open_web_pages;
  if (!open) {
    // The engine's module lies beside this one.
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&loadWebPages), &self) || !self.dli_fname) {
      error = "cannot tell where the window module lies";
      return nullptr;
    }
    const std::string path = (std::filesystem::path(self.dli_fname).parent_path() / kWebModuleFile).string();
    // Once loaded it stays: the toolkit's types it registers cannot be unregistered.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      error = "cannot load the web engine module " + path + ": " + (why ? why : "unknown error");
      return nullptr;
    }
    open = reinterpret_cast<OpenWebPagesEntry>(dlsym(module, kOpenWebPagesEntry));
    if (!open) {
      error = "the web engine module " + path + " has no entry " + kOpenWebPagesEntry;
      return nullptr;
    }
  }
  std::unique_ptr<WebPages> pages(open(&displayLost));
  if (!pages) error = "the web engine did not start";
  return pages;
}

}  // namespace ui::window
