// The window module's entry: the program finds it by name once the module is loaded.
#include "platform/window/DeviceWindow.h"
#include "platform/window/ProgramWindow.h"

namespace {

class ModuleWindow final : public ui::window::ProgramWindow {
 public:
  explicit ModuleWindow(std::unique_ptr<ui::window::DeviceWindow> window) : window_(std::move(window)) {}
  void setOnClosed(std::function<void(const std::string&)> fn) override { window_->setOnClosed(std::move(fn)); }

 private:
  std::unique_ptr<ui::window::DeviceWindow> window_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ui::window::ProgramWindow* qor_open_window(std::string* error) {
  std::string why;
  std::unique_ptr<ui::window::DeviceWindow> window = ui::window::DeviceWindow::open(why);
  if (!window) {
    if (error) *error = why;
    return nullptr;
  }
  return new ModuleWindow(std::move(window));
}
