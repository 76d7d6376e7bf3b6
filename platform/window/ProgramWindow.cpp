#include "platform/window/ProgramWindow.h"

#include <dlfcn.h>

namespace ui::window {

std::unique_ptr<ProgramWindow> openProgramWindow(const std::string& folder, std::string& error) {
  const std::string path = folder + "/" + kWindowModuleFile;
  // Once loaded it stays: a second window of the run finds it mapped already.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    error = "cannot load the window module " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  auto open = reinterpret_cast<OpenWindowEntry>(dlsym(module, kOpenWindowEntry));
  if (!open) {
    error = "the window module " + path + " has no entry " + kOpenWindowEntry;
    return nullptr;
  }
  return std::unique_ptr<ProgramWindow>(open(&error));
}

}  // namespace ui::window
