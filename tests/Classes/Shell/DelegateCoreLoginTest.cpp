// The launch's account-service login end to end: the delegate, the real bridge, the core and the
// engine against the sandbox broker's core server on loopback, with the shipped home.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DelegateTestSupport.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/peers/sandbox/SandboxBroker.h"

namespace {

namespace fs = std::filesystem;
using shelltest::DelegateFixture;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DelegateFixture, LaunchLogsInToTheSandboxCoreThroughTheRealBridge) {
    qor::peers::SandboxBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start({}, &error)) << error;

    // The bundle's home package is the shipped home, its engine configuration pointed at the
    // sandbox's ports.
    const std::string dir = makeShellBundle();
    shelltest::Entries home;
    const fs::path shipped = fs::path(QOR_SOURCE_DIR) / "resources" / "home";
    for (const auto& entry : fs::recursive_directory_iterator(shipped)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = fs::relative(entry.path(), shipped).generic_string();
        std::string bytes = ReadFile(entry.path());
        if (rel == "syscfg/taapi.xml") bytes = broker.pointEngineConfig(bytes);
        home.push_back({"home/" + rel, bytes});
    }
    ASSERT_TRUE(shelltest::writeZip(dir + "/home.zip", home));

    int loginOk = 0;
    auto observer = std::make_shared<ns::Object>();
    ns::NotificationCenter::defaultCenter().addObserver(observer, "MSG_TPSER_LOGIN_OK", nullptr,
                                                        [&](const ns::Notification&) { ++loginOk; });
    qor::mobile::SessionMgr core;
    auto real = std::make_shared<SessionMgrBridge>(core);
    delegate = makeDelegate();
    delegate->makeBridge = [real] { return std::static_pointer_cast<SessionMgrBridge>(real); };
    delegate->didFinishLaunching(app(), ns::Value());

    EXPECT_TRUE(loop.waitFor([&] { return loginOk > 0; }, 20));
    EXPECT_TRUE(core.IsStarted());
    ASSERT_NE(core.GetSession(SessionMgrBridge::kAccountServiceSession), nullptr);
    EXPECT_TRUE(core.IfLoginOnce(SessionMgrBridge::kAccountServiceSession));
    // The sandbox account reached the core's account-service client.
    std::vector<int> commands;
    for (const auto& r : broker.core().Requests()) commands.push_back(r.packet.cmd);
    const auto shake = std::find(commands.begin(), commands.end(), 9902);
    const auto call = std::find(commands.begin(), commands.end(), 9803);
    ASSERT_NE(call, commands.end());
    EXPECT_LT(shake, call);
    EXPECT_EQ(real->GetLoginRetData(SessionMgrBridge::kAccountServiceSession).value_or("").find("Q88000001") !=
                  std::string::npos,
              true);
    // Logged in: the delegate schedules no retry.
    loop.advance(40);
    EXPECT_EQ(loginOk, 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 9803), 1);

    ns::NotificationCenter::defaultCenter().removeObserver(observer.get());
    delegate.reset();
    real->TPSerQuit();
    real.reset();
    core.Shutdown();
    broker.stop();
}

}  // namespace
