#pragma once
// The main screen controller, as far as the launch hands over to it: created with the request hub
// (initWithPara:), it becomes the hub's refresh target and learns whether the launch's version
// check succeeded. This stand-in shows the broker's name and the chosen quote site until the main
// screen itself is built in its place under the same name.

#include <memory>
#include <string>

#include "Classes/Net/EGetData.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ViewController.h"

class MainViewController : public ui::ViewController, public RefreshDelegate {
public:
    // initWithPara: — loads the view inside, as the real controller's construction does.
    static std::shared_ptr<MainViewController> initWithPara(std::shared_ptr<EGetData> hub);
    std::string className() const override { return "MainViewController"; }

    void viewDidLoad() override;
    void doAllRefresh() override {}

    bool checkVerFlag() const { return m_checkVerFlag; }
    void setCheckVerFlag(bool flag) { m_checkVerFlag = flag; }
    // The trade lock of the resign-active path; nothing to lock yet.
    void lockScreen() {}
    const ns::TimerRef& refreshTimer() const { return m_refreshTimer; }
    void setRefreshTimer(ns::TimerRef timer) { m_refreshTimer = std::move(timer); }
    const std::shared_ptr<EGetData>& hub() const { return m_hub; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return m_statusLabel; }

private:
    std::shared_ptr<EGetData> m_hub;
    bool m_checkVerFlag = false;
    ns::TimerRef m_refreshTimer;
    std::shared_ptr<ui::Label> m_statusLabel;
};
