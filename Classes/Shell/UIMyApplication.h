#pragma once
// The application class: it notes every touch that begins so that, every 20 seconds, a touch
// counts as trade activity for the automatic trade lock while the user is logged in to trade.
// The mark lags the touch by up to one tick; a touch seen while logged out is consumed unmarked.

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/uikit/Application.h"

class ZezoForQORAppDelegate;

class UIMyApplication : public ui::Application {
public:
    static constexpr double kTouchCheckInterval = 20.0;

    // init: schedules the repeating touch check; it lives as long as the application.
    static std::shared_ptr<UIMyApplication> init();
    std::string className() const override { return "UIMyApplication"; }

    void sendEvent(const ui::Event& event) override;
    void OnTouchScreen();

    bool touchFlag() const { return m_btouchflag; }

private:
    bool m_btouchflag = false;
    std::weak_ptr<ZezoForQORAppDelegate> m_appdelegate;
    ns::TimerRef m_touchTimer;
};
