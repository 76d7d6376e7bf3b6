// The web engine module's entry: the window finds it by name once the module is loaded (or, in a
// program that links the engine itself, calls it directly).
#include <dlfcn.h>

#include <filesystem>

#include "platform/window/PageScriptMessages.h"
#include "platform/window/WebKitEngine.h"
#include "platform/window/WebPages.h"

extern "C" __attribute__((visibility("default"))) ui::window::WebPages* qor_open_web_pages(bool (*displayLost)());

namespace {

// The folder of the module that evaluates our scripts in the web process, beside the file that
// holds this code; empty when it is not there.
std::string pageScriptsFolder() {
  Dl_info self{};
  if (!dladdr(reinterpret_cast<void*>(&qor_open_web_pages), &self) || !self.dli_fname) return {};
  const std::filesystem::path folder = std::filesystem::path(self.dli_fname).parent_path() / ui::window::kPageScriptsFolder;
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / ui::window::kPageScriptsFile, ec) ? folder.string() : std::string();
}

class KitPages final : public ui::window::WebPages {
 public:
  ~KitPages() override {
    if (context_) g_object_unref(context_);
  }

  std::unique_ptr<ui::window::WindowPage> open(ui::WebView& view, GtkWidget* container, std::function<void*()> related,
                                               std::function<void(ui::window::WindowPage*)> onGone) override {
    // Made with the first page: making it starts the engine's graphics (a software GL driver of
    // some fifty megabytes where no GPU is there), which a run without web pages never needs.
    if (!context_) {
      context_ = webkit_web_context_new_ephemeral();
      // Scripts evaluated through the module leave the client without a JavaScript engine of its
      // own; without the module they are evaluated as the engine does by itself.
      const std::string folder = pageScriptsFolder();
      pageScripts_ = !folder.empty();
      if (pageScripts_) webkit_web_context_set_web_extensions_directory(context_, folder.c_str());
    }
    return std::make_unique<ui::window::WebKitEngine>(view, container, context_, std::move(related), std::move(onGone),
                                                      pageScripts_);
  }

 private:
  WebKitWebContext* context_ = nullptr;
  bool pageScripts_ = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ui::window::WebPages* qor_open_web_pages(bool (*displayLost)()) {
  ui::window::WebKitEngine::watchDisplay(displayLost);
  return new KitPages;
}
