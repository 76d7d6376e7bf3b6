// The application on the platform layer, libqor-client.so, run by the qor-client program in its
// own process (launcher.cpp). The launch chain runs against the broker sites of the bundle's
// configuration, with the application home under $QOR_HOME.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Shell/OpeningViewController.h"
#include "Classes/Shell/UIMyApplication.h"
#include "Classes/Shell/ZezoForQORAppDelegate.h"
#include "Classes/Shell/popMzsmView.h"
#include "SessionManager/SessionMgrBridge/SessionMgr.h"
#include "app/options.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DecodedPictures.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/Snapshot.h"
#ifdef QOR_WITH_WINDOW
#include <filesystem>

#include "platform/window/ProgramWindow.h"
#endif

namespace {

// Writes "<dir>/NN-<step>.png" of the key window.
class Snapshots {
public:
    explicit Snapshots(std::string dir) : m_dir(std::move(dir)) {}
    void take(const std::string& step) {
        if (m_dir.empty()) return;
        auto window = ui::Application::shared().keyWindow();
        if (!window) return;
        char name[32];
        std::snprintf(name, sizeof name, "%02d-", ++m_count);
        const std::string path = m_dir + "/" + name + step + ".png";
        ui::Application::shared().updateViews();
        if (!ui::renderToPNG(*window, path)) std::fprintf(stderr, "qor-client: cannot write %s\n", path.c_str());
    }

private:
    std::string m_dir;
    int m_count = 0;
};

// The person's part of the first use when nobody sits at the screen: a tap on the check box, then
// one on the agree button, through the same touch path as a finger.
void acceptDisclaimer() {
    auto delegate = ZezoForQORAppDelegate::sharedAppDelegate();
    if (!delegate || !delegate->openingController() || !delegate->openingController()->m_bfirstuse()) return;
    const auto& pop = delegate->openingController()->mzsmView();
    ui::Application& app = ui::Application::shared();
    auto tap = [&app](cg::Point p) {
        app.touchesBegan({p});
        app.touchesEnded({p});
    };
    tap(pop->convertPointToView({24, 525}, nullptr));
    tap(pop->convertPointToView({355, 525}, nullptr));
}

#ifdef QOR_WITH_WINDOW
// Where the program lies: the window module is beside it.
std::string programFolder(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    return self.parent_path().string();
}
#endif

std::string siteText(const std::shared_ptr<EGetData>& hub) {
    if (!hub) return "none";
    auto site = hub->GetHqLoginSite(true);
    if (!site) return "none";
    return site->sname.value_or("") + " " + site->ip.value_or("") + ":" + std::to_string(site->nport);
}

}  // namespace

extern "C" int qor_client_main(int argc, char** argv) {
    const qor::Options options = qor::parseOptions(argc, argv);
    const std::string bundle = qor::bundleFolder(QOR_BUNDLE_DIR);
    if (const std::optional<int> status = qor::answerAlone(options, bundle)) return *status;
    ns::Bundle::main().setResourcePath(bundle);
    // The settings' defaults come with the bundle, wherever the build's folder lies.
    sys::Settings::useBundle(bundle);
    // The pictures a frame decodes are kept decoded for the next start.
    cg::decoded::setFolder(ns::searchPath(ns::Directory::Caches) + "/decoded-pictures");
    if (!options.snapshotDir.empty()) ns::FileManager::defaultManager().createDirectory(options.snapshotDir, true);
    auto snapshots = std::make_shared<Snapshots>(options.snapshotDir);

    // A person at a display gets the window; without one (or with --headless) the program runs as
    // before, which is what --snapshot and --exit-after were made for.
#ifdef QOR_WITH_WINDOW
    std::unique_ptr<ui::window::ProgramWindow> window;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!options.headless && ((display && *display) || (wayland && *wayland))) {
        std::string error;
        // A loaded X server may refuse a first connection: one more try a second later.
        for (int attempt = 0; attempt < 2 && !window; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::seconds(1));
            window = ui::window::openProgramWindow(programFolder(argv[0]), error);
        }
        if (window) {
            window->setOnClosed([](const std::string& why) {
                // Closing the window ends the program; a lost display leaves it running headless.
                if (why == "closed") ui::Application::shared().terminateFromSystem();
            });
        } else {
            std::fprintf(stderr, "qor-client: %s; running headless, without a window.%s\n", error.c_str(),
                         options.acceptDisclaimer
                             ? ""
                             : " A first start waits at the disclaimer: start again with a working display, or"
                               " with --accept-disclaimer to accept it without one.");
        }
    }
#endif

    const int status = ui::applicationMain(
        argc, argv, [] { return UIMyApplication::init(); },
        [&options, snapshots]() -> std::shared_ptr<ui::ApplicationDelegate> {
            auto delegate = std::make_shared<ZezoForQORAppDelegate>();
            std::weak_ptr<ZezoForQORAppDelegate> weak = delegate;
            delegate->onLaunchStep = [snapshots](const std::string& step) { snapshots->take(step); };
            delegate->onMainView = [weak, snapshots](bool checkVerFlag) {
                auto d = weak.lock();
                if (!d) return;
                const auto& hub = d->mainGetdata();
                const ClientInfo* ci = hub ? hub->clientinfos.get() : nullptr;
                const bool configured = ci && ci->qsconfigs && !ci->qsconfigs->jyconfigs.empty();
                std::printf("qor-client: main screen; version check %s; broker %s; quote site %s\n",
                            checkVerFlag ? "passed" : "failed",
                            configured ? ci->qsconfigs->jyconfigs.front()->qsjc.value_or("?").c_str() : "none",
                            siteText(hub).c_str());
                std::fflush(stdout);
                // The main screen draws on the next pass.
                ns::RunLoop::main().post([snapshots] { snapshots->take("main"); });
            };
            // The first use waits for the disclaimer: show what the user sees first.
            ns::RunLoop::main().performAfter(0.3, ns::Action("disclaimerSnapshot", [snapshots](const ns::Value&) {
                auto d = ZezoForQORAppDelegate::sharedAppDelegate();
                if (d && d->openingController() && d->openingController()->m_bfirstuse()) snapshots->take("disclaimer");
            }));
            if (options.acceptDisclaimer) {
                ns::RunLoop::main().performAfter(0.5, ns::Action("acceptDisclaimer", [](const ns::Value&) { acceptDisclaimer(); }));
            }
            if (options.exitAfter) {
                ns::RunLoop::main().performAfter(*options.exitAfter, ns::Action("exitAfter", [snapshots](const ns::Value&) {
                    snapshots->take("end");
                    ui::Application::shared().terminateFromSystem();
                }));
            }
            return delegate;
        });
    // The application and its delegate go while the services they use still exist.
    ui::Application::install(nullptr);
#ifdef QOR_WITH_WINDOW
    window.reset();
#endif
    // The core stops its engine and sessions while everything they use still exists.
    qor::mobile::SessionMgr::Instance().Shutdown();
    return status;
}
