// The launch's account-service login end to end: the delegate, the real bridge, the core and the
// engine against the sandbox broker's core server on loopback, with the shipped home.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DelegateTestSupport.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/peers/sandbox/SandboxBroker.h"

namespace {

namespace fs = std::filesystem;
using shelltest::DelegateFixture;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shipped home as a package, its engine configuration pointed at the sandbox's ports.
shelltest::Entries ShippedHome(qor::peers::SandboxBroker& broker) {
    return shelltest::homePointedAt(broker, fs::path(QOR_SOURCE_DIR) / "resources" / "home", "home/");
}

// The launch with the real bridge and core against the sandbox broker, counting the logins.
class CoreLogin : public DelegateFixture {
protected:
    void SetUp() override {
        DelegateFixture::SetUp();
        std::string error;
        ASSERT_TRUE(broker.start({}, &error)) << error;
        ns::NotificationCenter::defaultCenter().addObserver(observer, "MSG_TPSER_LOGIN_OK", nullptr,
                                                            [this](const ns::Notification&) { ++loginOk; });
    }
    void TearDown() override {
        ns::NotificationCenter::defaultCenter().removeObserver(observer.get());
        delegate.reset();
        if (real) real->TPSerQuit();
        real.reset();
        core.Shutdown();
        broker.stop();
        DelegateFixture::TearDown();
    }
    void LaunchWithTheRealBridge() {
        real = std::make_shared<SessionMgrBridge>(core);
        delegate = makeDelegate();
        delegate->makeBridge = [r = real] { return std::static_pointer_cast<SessionMgrBridge>(r); };
        delegate->didFinishLaunching(app(), ns::Value());
    }

    // The home as a launch of this version unpacked it before: the next launch does not unpack it.
    static fs::path UnpackedEarlier(const shelltest::Entries& home) {
        const fs::path caches = ns::searchPath(ns::Directory::Caches);
        for (const auto& [name, bytes] : home) {
            fs::create_directories((caches / name).parent_path());
            std::ofstream(caches / name, std::ios::binary) << bytes;
        }
        std::ofstream(caches / "home/syscfg/version.plist", std::ios::binary)
            << "<plist><dict><key>CFBundleShortVersionString</key><string>3.09_1</string></dict></plist>";
        return caches;
    }

    qor::peers::SandboxBroker broker;
    int loginOk = 0;
    std::shared_ptr<ns::Object> observer = std::make_shared<ns::Object>();
    qor::mobile::SessionMgr core;
    std::shared_ptr<SessionMgrBridge> real;
};

TEST_F(CoreLogin, LaunchLogsInToTheSandboxCoreThroughTheRealBridge) {
    const std::string dir = makeShellBundle();
    ASSERT_TRUE(shelltest::writeZip(dir + "/home.zip", ShippedHome(broker)));
    LaunchWithTheRealBridge();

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
}

// A later launch of the same version does not unpack the home package; the core's shipped files
// damaged meanwhile (and a folder where its key file belongs) are mended, the user's own file is
// left, and the login goes through.
TEST_F(CoreLogin, DamagedCoreFilesAreRestoredAndTheLoginStillStarts) {
    const std::string dir = makeShellBundle();
    const shelltest::Entries home = ShippedHome(broker);
    ASSERT_TRUE(shelltest::writeZip(dir + "/home.zip", home));

    const fs::path caches = UnpackedEarlier(home);
    auto put = [&](const std::string& name, const std::string& bytes) {
        fs::create_directories((caches / name).parent_path());
        std::ofstream(caches / name, std::ios::binary) << bytes;
    };
    put("home/syscfg.json", "{\"Public\":");
    put("home/syscfg/taapi.xml", "");
    fs::remove(caches / "home/cert/QOR.pfx");
    fs::create_directories(caches / "home/cert/QOR.pfx/inner");
    fs::create_directories(caches / "home/200/inner");
    put("home/user/customsetting.plist", "<plist><dict><key>QSJC</key><string>MINE</string></dict></plist>");

    LaunchWithTheRealBridge();

    EXPECT_TRUE(loop.waitFor([&] { return loginOk > 0; }, 20));
    for (const auto& [name, bytes] : home) {
        if (name == "home/user/customsetting.plist") continue;
        EXPECT_EQ(ReadFile(caches / name), bytes) << name;
    }
    EXPECT_NE(ReadFile(caches / "home/user/customsetting.plist").find("MINE"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(caches / "home/200"));
}

// A key file damaged in content but of the right size is restored at launch, so the account
// service's login still goes through.
TEST_F(CoreLogin, AKeyDamagedInContentIsRestored) {
    const std::string dir = makeShellBundle();
    const shelltest::Entries home = ShippedHome(broker);
    ASSERT_TRUE(shelltest::writeZip(dir + "/home.zip", home));
    const fs::path caches = UnpackedEarlier(home);
    const std::string key = ReadFile(caches / "home/cert/QOR.pfx");
    ASSERT_GT(key.size(), 8u);
    std::ofstream(caches / "home/cert/QOR.pfx", std::ios::binary | std::ios::trunc) << std::string(key.size(), '\x5a');

    LaunchWithTheRealBridge();

    EXPECT_TRUE(loop.waitFor([&] { return loginOk > 0; }, 20));
    EXPECT_EQ(ReadFile(caches / "home/cert/QOR.pfx"), key);
}

}  // namespace
