#include "platform/window/WindowState.h"

#include <cstdlib>
#include <filesystem>

namespace ui::window {

namespace {
bool gDisplayLost = false;
}  // namespace

bool displayLost() { return gDisplayLost; }
void markDisplayLost() { gDisplayLost = true; }

bool chooseWebRendering(const std::string& driFolder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(driFolder, ec))
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  // Buffers in shared memory instead of GPU buffers; and a render device named, so the engine
  // does not open the GL driver to ask for one. The name leads nowhere on purpose: there is no
  // device, and the page process, failing to open it, draws with the CPU as it would anyway.
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  ::setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", (driFolder + "/no-render-node").c_str(), 0);
  return false;
}

}  // namespace ui::window
