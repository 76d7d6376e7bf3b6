// The bridge over the real core and engine, started with the shipped home (its engine
// configuration pointed at the live ports) against the sandbox broker on loopback.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testkit/PlatformFixture.h"
#include "taapi/TAPrintLog.h"
#include "tests/peers/sandbox/SandboxBroker.h"

namespace bridge_sandbox {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string, not
// an error.
inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects the answers in order of arrival, so tests wait for the list to grow. The second
// argument is dropped.
class Answers : public ns::Object {
public:
    void OnAnswer(const ns::Value& answer, const ns::Value&) { list.push_back(answer.dictionary()); }
    std::vector<ns::DictRef> list;
};

class BridgeSandboxFixture : public ns::test::PlatformFixture {
protected:
    // The broker starts first because its live ports go into the engine configuration, and the
    // core starts only after that file and PrepareHome's changes are in place.
    void SetUp() override {
        PlatformFixture::SetUp();
        TAPrintLogSetLevel(1);
        std::string error;
        ASSERT_TRUE(broker.start({}, &error)) << error;
        const fs::path root = tempDir();
        home = root / "home";
        fs::copy(fs::path(QOR_SOURCE_DIR) / "resources" / "home", home, fs::copy_options::recursive);
        // Only the copy in the temporary folder is changed; the shipped home stays as it is.
        const std::string engine = broker.pointEngineConfig(ReadFile(home / "syscfg/taapi.xml"));
        std::ofstream(home / "syscfg/taapi.xml", std::ios::binary | std::ios::trunc) << engine;
        PrepareHome();
        // A failed ASSERT in PrepareHome leaves that method alone, so SetUp has to stop here
        // itself.
        if (HasFatalFailure()) return;
        for (const char* dir : {"docs", "caches"}) fs::create_directories(root / dir);
        mgr.SetQsCfgPath((home / "syscfg/qscfg.ini").string());
        ASSERT_EQ(mgr.Start(home.string() + "/", (root / "docs").string() + "/", (root / "caches").string() + "/"), 0);
        bridge = std::make_shared<SessionMgrBridge>(mgr);
    }
    void TearDown() override {
        ns::NotificationCenter::defaultCenter().removeObserver(answers.get());
        // The bridge is null when SetUp stopped early. Otherwise its sessions quit before the
        // manager shuts down, and the broker stops last.
        if (bridge) {
            bridge->TPSerQuit();
            bridge->TPSer2Quit();
        }
        bridge.reset();
        mgr.Shutdown();
        broker.stop();
        loop.runUntilIdle();
        PlatformFixture::TearDown();
    }
    // A fixture's own changes to the copied home, before the core starts.
    virtual void PrepareHome() {}
    // Each call makes a new parameter over the same answers object, so answers of different
    // requests share one list.
    SessionCallParamRef Record() { return SessionCallParam::make(answers, "OnAnswer:Option:", &Answers::OnAnswer); }

    qor::peers::SandboxBroker broker;
    fs::path home;
    qor::mobile::SessionMgr mgr;
    std::shared_ptr<SessionMgrBridge> bridge;
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

}  // namespace bridge_sandbox
