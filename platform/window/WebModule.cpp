// The web engine module's entry: the window finds it by name once the module is loaded (or, in a
// program that links the engine itself, calls it directly).
#include "platform/window/WebKitEngine.h"
#include "platform/window/WebPages.h"

namespace {

class KitPages final : public ui::window::WebPages {
 public:
  ~KitPages() override {
    if (context_) g_object_unref(context_);
  }

  std::unique_ptr<ui::window::WindowPage> open(ui::WebView& view, GtkWidget* container, std::function<void*()> related,
                                               std::function<void(ui::window::WindowPage*)> onGone) override {
    // Made with the first page: making it starts the engine's graphics (a software GL driver of
    // some fifty megabytes where no GPU is there), which a run without web pages never needs.
    if (!context_) context_ = webkit_web_context_new_ephemeral();
    return std::make_unique<ui::window::WebKitEngine>(view, container, context_, std::move(related), std::move(onGone));
  }

 private:
  WebKitWebContext* context_ = nullptr;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ui::window::WebPages* qor_open_web_pages(bool (*displayLost)()) {
  ui::window::WebKitEngine::watchDisplay(displayLost);
  return new KitPages;
}
