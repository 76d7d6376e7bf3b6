// UIWindow: the root of a view tree shown on the screen.
#pragma once

#include "platform/uikit/View.h"

namespace ui {

class Window : public View {
public:
    Window();   // the screen's bounds
    explicit Window(const cg::Rect& frame);
    ~Window() override;
    std::string className() const override { return "Window"; }

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // The controller's view fills the window; the previous root's view leaves it.
    void setRootViewController(std::shared_ptr<ViewController> vc);
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    Responder* nextResponder() const override;

private:
    std::shared_ptr<ViewController> root_;
};

}  // namespace ui
