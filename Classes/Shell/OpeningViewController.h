#pragma once
// The launch screen: the start picture, the disclaimer on the first use and otherwise a progress
// bar with a status text, and the start-up chain, one step every 0.2 second, carried out by the
// application delegate through `openningdelegate`:
//
//   network check (every second, at most 11 times) → initialisation → optional quote-site speed
//   test → version check → optional patch download → main screen
//
// Each step schedules the next on the main run loop; a stop (no network, a forced update, a patch
// that fails) leaves the screen with its last text until the user answers the alert.

#include <memory>
#include <string>

#include "Classes/Views/Popups/popGgHqView.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "Classes/Shell/openningdelegate.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ViewController.h"

class UIMYProgressBar;
class popMzsmView;
class EGetData;

class OpeningViewController : public ui::ViewController, public jjkhxyDelegate, public HkRealHqDelegate {
public:
    // Status texts of the chain, in the order they appear.
    static constexpr const char* kTextNetCheck = "正在检查网络状态.....";
    static constexpr const char* kTextInit = "正在初始化.....";
    static constexpr const char* kTextFastCheck = "正在检测服务器.....";
    static constexpr const char* kTextConnect = "正在连接服务器.....";
    static constexpr const char* kTextVersion = "正在检查版本.....";
    static constexpr const char* kTextPatch = "正在更新配置文件.....";
    static constexpr const char* kTextHkSource = "请选择港股行情源.....";
    static constexpr double kStepDelay = 0.2;

    enum class ScreenType : int { Portrait = 1, Landscape = 2 };

    // initWithOpenning:ios: (first-use flag, system version).
    static std::shared_ptr<OpeningViewController> initWithOpenning(bool firstUse, double iosVersion);
    OpeningViewController() = default;
    std::string className() const override { return "OpeningViewController"; }

    void setOpenDelegate(std::weak_ptr<openningdelegate> d) { m_openDelegate = std::move(d); }
    std::shared_ptr<openningdelegate> openDelegate() const { return m_openDelegate.lock(); }
    bool m_bfirstuse() const { return m_firstUse; }
    ScreenType screenType() const { return m_screenType; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willAnimateRotation(ui::InterfaceOrientation to, double duration) override;

    // ---- chain steps ----
    void doOpenningCheck();
    void doNetChecks();
    void doInit();
    void doFastHostCheck();
    void doVersionCheck();
    void doFileUpdate();
    void doFileRefresh();
    // Not used by the chain itself.
    void doGotoMainview();
    void showCheckResult();
    void doHQHostConn();

    // ---- jjkhxyDelegate ----
    void popkhxywindow(int kind, const ns::Value& param) override { (void)kind; (void)param; }
    void donekhxyBtnClick(int kind) override;
    void cancelkhxyBtnClick(int kind) override;

    // ---- HkRealHqDelegate ----
    void DoAfterRealHq() override;
    void ShowRealGg(bool flag) override;

    // ---- what tests and the program look at ----
    const std::shared_ptr<ui::Label>& tipsLabel() const { return m_tipsLabel; }
    const std::shared_ptr<UIMYProgressBar>& progressBar() const { return m_progressBar; }
    // Null unless the start is a first use.
    const std::shared_ptr<popMzsmView>& mzsmView() const { return m_mzsmview; }
    const std::shared_ptr<ui::ImageView>& openingView() const { return m_openingView; }
    int checkCount() const { return m_ncheckcount; }
    // Called after every status or progress change (the program takes a snapshot there).
    void setStepObserver(std::function<void(const std::string& step)> fn) { m_stepObserver = std::move(fn); }

private:
    void layout(ui::InterfaceOrientation o);
    void showStatus(const std::string& text, float progress, bool redraw, const char* step);
    void after(double delay, const char* name, void (OpeningViewController::*step)());
    void networkFound();

    std::shared_ptr<ui::ImageView> m_openingView;
    std::shared_ptr<ui::Label> m_tipsLabel;
    std::shared_ptr<UIMYProgressBar> m_progressBar;
    std::shared_ptr<popMzsmView> m_mzsmview;
    // The Hong Kong real-time quote login's slot; no step of the chain fills it.
    std::shared_ptr<popGgHqView> m_ggrealview;
    std::weak_ptr<openningdelegate> m_openDelegate;
    ScreenType m_screenType = ScreenType::Landscape;
    bool m_firstUse = false;
    bool m_bverflag = false;
    double m_fiosversion = 0;
    int m_ncheckcount = 0;
    float m_nscreenwidth = 0, m_nscreenheight = 0;
    ns::TimerRef m_checkTimer;
    std::function<void(const std::string&)> m_stepObserver;
};
