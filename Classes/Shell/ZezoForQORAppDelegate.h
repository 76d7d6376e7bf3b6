#pragma once
// The application delegate. It owns the long-lived objects of the screens' side (the window, the
// network monitor, the request hub with its two connections, the main screen and the session
// bridge) and runs the launch:
//
//   cache root and first-use test → image bundle unpacked (overwriting only when the marker image
//   does not load) → network watched
//   (after the disclaimer on the first use) → launch screen → home package unpacked in the
//   background when its version marker differs → core started and the account service logged in
//   (retried after 1, 11, 21, 31 seconds, then from 1 again)
//
// It also carries out the launch screen's chain steps (network check, initialisation, quote-site
// speed test, version check, patch download, hand-over to the main screen) and answers the
// launch alerts.
//
// Main thread, except the home-package task (a background queue) and the speed test's probes and
// waiter (threads of their own that only hand results back to the main loop).
//
// Files live in ZezoForQORAppDelegate.cpp (launch, core start, life cycle) and
// ZezoForQORAppDelegate+Chain.cpp (chain steps, speed test, version check, patch).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Net/Hub/SpeedTest.h"
#include "Classes/Shell/openningdelegate.h"
#include "platform/foundation/Action.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"

class EComm;
class EGetData;
class MainViewController;
class OpeningViewController;
class RIvoduComm;
class SessionMgrBridge;
class TradeSite;

class ZezoForQORAppDelegate : public ui::ApplicationDelegate,
                              public openningdelegate,
                              public ui::AlertViewDelegate {
public:
    // Tags of the launch alerts.
    static constexpr int kAlertNoNetwork = 0;
    static constexpr int kAlertForcedUpdate = 1;
    static constexpr int kAlertSiteUnavailable = 2;
    static constexpr int kAlertOptionalUpdate = 3;
    static constexpr int kAlertBrokenInstall = 4;
    static constexpr int kAlertUnwritableHome = 5;
    static constexpr int kAlertUnreadableSettings = 6;
    // Attempts at unpacking the image bundle before the launch gives up.
    static constexpr int kBundleUnzipAttempts = 3;
    static constexpr int kPatchPiece = 4096;
    // Times a short patch piece is asked for again before the launch goes on without the patch.
    static constexpr int kPatchRetries = 3;
    static constexpr double kSpeedTestLimit = 10.0;
    static constexpr double kSpeedTestWait = 4.0;

    // One quote request of the chain (version check or patch piece).
    struct QuoteRequest {
        int16_t reqID = 0, reqNo = 0, portNo = 0;
        uint8_t serverTarget = 0;
        std::vector<uint8_t> body;
        int32_t offset = 0, size = 0;   // patch pieces
    };
    // Connect time of one site in seconds, or nothing when it did not answer. Runs on a probe
    // thread; the default opens a TCP connection (IPv6, NAT64 or IPv4 as the address asks).
    using SiteProbe = std::function<std::optional<double>(const std::string& ip, int port)>;
    // The probe used when none is set.
    static SiteProbe defaultSiteProbe();

    ZezoForQORAppDelegate();
    ~ZezoForQORAppDelegate() override;
    std::string className() const override { return "ZezoForQORAppDelegate"; }
    static std::shared_ptr<ZezoForQORAppDelegate> sharedAppDelegate();

    // ---- seams set before the launch (tests and the program) ----
    // Makes the session bridge at core start (default: the bridge of this build).
    std::function<std::shared_ptr<SessionMgrBridge>()> makeBridge;
    // The probe of one quote site during the speed test.
    SiteProbe siteProbe;
    // Sends a chain request to the quote server (default: a GetDataOperation on the hub's queue).
    std::function<void(const QuoteRequest&, ns::Action answer)> sendQuoteRequest;
    // Told when the main screen took the window (the program's snapshot, end-to-end tests).
    std::function<void(bool checkVerFlag)> onMainView;
    // Told after every status or progress change of the launch screen.
    std::function<void(const std::string& step)> onLaunchStep;

    // ---- application life cycle ----
    bool didFinishLaunching(ui::Application& app, const ns::Value& options) override;
    void willResignActive(ui::Application& app) override;
    void didBecomeActive(ui::Application&) override {}
    void willTerminate(ui::Application& app) override;
    void didReceiveMemoryWarning(ui::Application& app) override;
    void clearAllUIWebViewData();
    void removeApplicationLibraryDirectoryWithDirectory(const std::string& name);
    bool shouldAutorotate() const { return true; }
    int supportedInterfaceOrientations() const { return 30; }

    // ---- launch and core start ----
    void OnOpenview();
    void OnUnZip();
    // restored: the shipped files of the core that were unpacked again (logged once the core's log is open).
    void OnUnZipOK(const std::vector<std::string>& restored = {});
    void LoginTP();
    void OnLogin(const ns::Value& result, const ns::Value& option);
    void StartNotify() override;
    void reachabilityChanged(const ns::Value& monitor);
    void reachabilityChanged();

    // ---- chain steps (openningdelegate) ----
    bool doVersionCheck() override;
    bool doNetCheck(int attempt) override;
    bool doInitPara() override;
    bool getCheckFastFlag() override;
    bool doHqHostFastCheck() override;
    bool doHqConn() override;
    bool getCheckVersion() override;
    bool getRefreshFile() override;
    bool gotoMainView(bool checkVerFlag) override;
    bool gotoMainView1(bool checkVerFlag) override { return gotoMainView(checkVerFlag); }
    std::string getCheckResult() override;
    void PopUpFxxy() override;

    // ---- speed test, version answer, patch ----
    void signallock();
    void doAfterFindBest();
    void dealTheSoftVer(const ns::Value& result);
    void getPatchReqInfo(int32_t offset, int32_t size);
    void dealThePatch(const ns::Value& result);

    // ---- alerts ----
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

    // ---- state ----
    const std::shared_ptr<ui::Window>& window() const { return m_window; }
    void setWindow(std::shared_ptr<ui::Window> w) { m_window = std::move(w); }
    const std::shared_ptr<EGetData>& mainGetdata() const { return m_mainGetdata; }
    const std::shared_ptr<EComm>& g_pEComm() const { return m_pEComm; }
    const std::shared_ptr<RIvoduComm>& g_TradeComm() const { return m_tradeComm; }
    const std::shared_ptr<MainViewController>& mainController() const { return m_mainController; }
    const std::shared_ptr<OpeningViewController>& openingController() const { return m_openingController; }
    const std::shared_ptr<SessionMgrBridge>& sessionmgrPro() const { return m_sessionmgrPro; }
    const std::shared_ptr<ns::Reachability>& hostReach() const { return m_hostReach; }
    int32_t nowStatus() const { return m_nowStatus; }
    bool bfirstuse() const { return m_bfirstuse; }
    bool bfindbestjy() const { return m_bfindbestjy; }
    bool installBroken() const { return m_installBroken; }
    double fiosversion() const { return m_fiosversion; }
    int32_t nOffset() const { return m_nOffset; }
    int32_t nRecvLen() const { return m_nRecvLen; }
    double loginRetryDelay() const { return m_loginDelay; }
    // "%@/Library/Caches/dazoved" under the home folder.
    static std::string cacheRoot();
    // Present under the cache root from the first launch until the disclaimer is accepted.
    static std::string firstUseMarker();
    // Written under the cache root when the disclaimer is accepted; the first use ends with it.
    static std::string acceptedMarker();
    // Whether this launch is a first use: until the disclaimer was accepted.
    static bool isFirstUse();
    // Unpacks the shipped image package (qorBundle.bundle.zip) under the cache root until its
    // marker image loads, at most kBundleUnzipAttempts times; false when it never does.
    static bool unpackImageBundle();
    // The speed-test report of the broker in use.
    std::string hqfastLogPath() const;

private:
    struct SpeedTest;
    std::shared_ptr<ZezoForQORAppDelegate> self();
    // The first folder the launch writes that cannot be made or written, or "".
    static std::string firstUnwritableFolder();
    void showAlert(int tag, const std::string& message, const std::string& cancel, std::vector<std::string> others);
    void send(const QuoteRequest& request, const char* answerName, void (ZezoForQORAppDelegate::*answer)(const ns::Value&));
    void finishSpeedTest(const std::shared_ptr<SpeedTest>& test, const speed_test::SpeedRun::Result& result);
    void finishPatch(bool complete);
    void loadUpdatedConfiguration();
    std::string brokerShortName() const;

    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<ns::Reachability> m_hostReach;
    int32_t m_nowStatus = 0;
    uint64_t m_reachChanges = 0;
    std::shared_ptr<MainViewController> m_mainController;
    std::shared_ptr<OpeningViewController> m_openingController;
    std::shared_ptr<EGetData> m_mainGetdata;
    std::shared_ptr<EComm> m_pEComm;
    std::shared_ptr<RIvoduComm> m_tradeComm;
    std::shared_ptr<SessionMgrBridge> m_sessionmgrPro;
    bool m_bfindbestjy = false;
    bool m_bfirstuse = true;
    bool m_installBroken = false;
    std::shared_ptr<SpeedTest> m_speedTest;
    int32_t m_nisPatch = 0;
    int32_t m_nOffset = 0;
    int32_t m_nRecvLen = 0;
    int32_t m_pieceOffset = 0, m_pieceSize = 0, m_pieceRetries = 0;
    double m_fiosversion = 0;
    double m_loginDelay = 1;
    ns::TimerRef m_speedTestTimer;
};
