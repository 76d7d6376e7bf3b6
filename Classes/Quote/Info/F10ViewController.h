#pragma once
// The F10 screen: a modal navigation controller with one content controller that holds an F10
// panel (style 1) for the stock shown on the single-stock screen. It loads the title list (4611)
// when its view loads; the panel loads the first title's text. The main screen closes it.

#include <memory>
#include <optional>
#include <string>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Info/DataF10Component.h"
#include "platform/uikit/Navigation.h"

// The main screen as the F10 and related-news screens reach it.
class F10ViewDelegate {
public:
    virtual ~F10ViewDelegate() = default;
    virtual void f10returnViewController() = 0;
    virtual void willAnimateRotationToInterfaceOrientation1(ui::InterfaceOrientation to, double duration) {
        (void)to;
        (void)duration;
    }
};

// The frame of a modal screen's content under the 64-point bar, for an orientation.
cg::Rect modalContentFrame(ui::InterfaceOrientation to, double shorter, double longer);

class F10ViewController : public ui::NavigationController {
public:
    // initDIY:theCode:theSetcode:gpName:
    static std::shared_ptr<F10ViewController> initDIY(std::weak_ptr<EGetData> hub, const std::string& code,
                                                      int32_t setcode, const std::optional<std::string>& name);
    std::string className() const override { return "F10ViewController"; }

    void viewDidLoad() override;
    void getTheF10();
    void cancelClick();
    void willAnimateRotation(ui::InterfaceOrientation to, double duration) override;

    std::weak_ptr<EGetData> eGetData;
    std::string gpcode;
    int32_t setcode = 0;
    std::shared_ptr<DataF10Component> f10;
    std::shared_ptr<ui::ViewController> aView;
    std::weak_ptr<F10ViewDelegate> myDelegate;
    float nscreenheight = 0, nscreenwidth = 0;
};
