// A core, session and client double for the upgrade service: the temporary and home folders on
// disk, "datacache.json" in memory, the raw pieces and version answers fed back as the session's
// answers, and the local notifications read back from what the service handed the session.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SessionManager/Upgrade/CUpgradeService.h"
#include "SessionManager/Upgrade/UpgradePieces.h"
#include "clib/CSysRSManager.h"
#include "crypto/MD5.h"
#include "formats/IXStdImplV2.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/SessionManager/Services/ServiceFakes.h"
#include "tests/SessionManager/SessionMgrBridge/BridgeFakes.h"
#include "tests/peers/sandbox/SandboxUpgrade.h"

namespace upgrade_test {

namespace fs = std::filesystem;
namespace qm = qor::mobile;
using qor::peers::SandboxUpgrade;

// The engine as far as the upgrade service reaches it: the configuration text it is handed.
class EngineStub : public qor::taapi::IEngine {
public:
    void _release() override {}
    // The values passed under "ConfigXml" are a text pointer and then its length, and they must be
    // read in that order. The length bounds the copy, so the text needs no terminator. Other names
    // leave their arguments unread and still return 0.
    int _set(const char* name, va_list args) override {
        if (std::string(name) == "ConfigXml") {
            const char* text = va_arg(args, const char*);
            const int length = va_arg(args, int);
            configXml.assign(text, size_t(length));
        }
        return 0;
    }
    void _get(const char*, va_list) override {}
    BOOL StartupEx(char*, int) override { return TRUE; }
    void ShutDown(int) override {}
    int ClearupEx() override { return 0; }
    qor::taapi::IClient* QueryClient(const char*) override { return nullptr; }
    qor::taapi::IClient* CreateClient(const char*, int) override { return nullptr; }
    qor::taapi::IJob* CreateJob(qor::taapi::IClient*, const char*, int, DWORD, void*, qor::taapi::IJobQueue*) override {
        return nullptr;
    }
    qor::taapi::IJobQueue* QueryJobQueue(const char*) override { return nullptr; }
    qor::taapi::IJobQueue* CreateJobQueue(const char*, qor::taapi::PFN_JOB_NOTIFY, void*, BOOL, BOOL) override {
        return nullptr;
    }
    CTARpcUserInfo* CreateRpcUser(const char*, const char*, const char*, const char*, const char*, const char*, int,
                                  const char*, UINT64) override {
        return nullptr;
    }
    void RemoveRpcUser(unsigned) override {}
    void ClearRpcUser() override {}
    std::string configXml;
};

// A session manager whose engine is the stub above.
class EngineManager : public bridge_test::ManagerStub {
public:
    qor::taapi::IEngine* GetEngine() override { return &engine; }
    EngineStub engine;
};

// What the service learns about its surroundings. The device name and net type come back in the
// version request, and the word "reloaded" in the engine configuration is what a test looks for in
// the stub engine's text.
class UpgradeCore : public service_test::FakeAppCore {
public:
    qm::ISessionManager* GetSessionManager() override { return &manager; }
    qm::ILocalCfg* GetTaapiCfg() override { return taapi.get(); }
    EngineManager manager;
    std::unique_ptr<qm::CCfgJson> taapi = service_test::MemoryCfg("{\"Engine\":\"reloaded\"}");
    const char* GetDeviceName() override { return device.c_str(); }
    int GetNetType() override { return 1; }
    ISysRSManager* GetRSManager() override { return &rsm; }
    const char* GetRootPath() override { return home.c_str(); }
    std::string device = "PadLinux";
    std::string home;
    CSysRSManager rsm;
};

struct Notice {
    std::string name;     // "UPDS_Done", "UpgradeService", ...
    std::string content;  // the JSON content
    int code = 0;
    std::string text;
};

// A missing file reads as an empty string, so tests that care about absence ask fs::exists
// instead.
inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class UpgradeFixture : public ns::test::PlatformFixture {
protected:
    // Both folder strings end in a slash and both folders exist before the service is built. The
    // cache entry is put in place here too, because Cache() dereferences it unchecked.
    void SetUp() override {
        PlatformFixture::SetUp();
        base = fs::path(tempDir());
        core.tmp = (base / "tmp").string() + "/";
        core.home = (base / "home").string() + "/";
        fs::create_directories(base / "tmp");
        fs::create_directories(base / "home");
        core.files["datacache.json"] = service_test::MemoryCfg("{}");
        MakeService("{}");
    }
    // The service goes first, so whatever is still queued on the loop runs without it, and the
    // platform is torn down last.
    void TearDown() override {
        service.reset();
        loop.runUntilIdle();
        PlatformFixture::TearDown();
    }
    // The old service is destroyed before the system configuration is replaced, so it cannot meet
    // the new one halfway.
    void MakeService(const char* systemCfg) {
        service.reset();
        core.system = service_test::MemoryCfg(systemCfg);
        service = std::make_unique<qm::CUpgradeService>(&client, &core);
    }
    qm::ILocalCfg& Cache() { return *core.files["datacache.json"]; }
    // The flags pick the mode: single fetches the file named by module, query alone asks for the
    // version list, and neither fetches "upgrade.json". The result is Run's: 0 when started, 1
    // while another run is going.
    int Start(bool single, const char* module, bool query) {
        service->SetValue("Param", single ? 1 : 0, module, "3.09");
        service->SetValue("ExpandParam", query ? 1 : 0, 0);
        return service->Run(0, "", 0);
    }
    session_test::JobDouble* Last() { return session.executed.empty() ? nullptr : session.executed.back(); }
    // Answers the last job sent with the body (or fails it with an error type).
    void Answer(const std::string& body, int errType = 0) {
        session_test::JobDouble* job = Last();
        ASSERT_NE(job, nullptr);
        // The answer overwrites the request in the same job, so anything needed from the request
        // has to be read before this. Answer(PieceAnswer(file)) works because the argument is
        // evaluated first.
        job->body() = body;
        if (errType) job->Set("ErrType", errType);
        qm::EventRecord record{qm::kEventJobReceived, &session, job};
        service->OnRecvAfter(&session, &record);
    }
    // The start offset the last piece request asks for.
    uint32_t RequestedStart() {
        const std::string& request = Last()->body();
        uint32_t start = 0;
        // The offset is stored low byte first at 48 to 51, so the loop starts at the top byte. For
        // 61440 the bytes are 00 F0 00 00, giving 0, 0, 0xF0, then 0xF000. The cast keeps bytes
        // above 0x7F from turning negative.
        for (int i = 3; i >= 0; --i) start = (start << 8) | uint8_t(request[48 + size_t(i)]);
        return start;
    }
    // The raw answer to the last piece request, as the sandbox's upgrade server gives it.
    std::string PieceAnswer(const std::string& file) {
        const std::string& request = Last()->body();
        // The package is published under the name in the request itself, which starts at byte 16
        // and ends at its NUL, so the server finds it whatever file the service asked for.
        server.publish({{.name = "piece", .fileName = std::string(request.c_str() + 16), .bytes = file}});
        return server.answerPiece(request);
    }
    // Answers the piece requests for the file named until the service asks for another one.
    void ServePieces(const std::string& name, const std::string& file) {
        // The bound keeps a service that repeats itself from hanging the test; 1000 pieces of
        // 61440 bytes are far more than the tests serve.
        for (int guard = 0; guard < 1000; ++guard) {
            session_test::JobDouble* job = Last();
            // "answered" is the fixture's own mark. Finding it on the last job means the service
            // sent nothing after the previous answer, so the file is finished or given up.
            if (!job || job->cls() != "CTAJob_RAW" || !job->Text("answered").empty()) return;
            // The name field holds 31 characters and a NUL, so a longer name is compared by its
            // first 31.
            if (std::string(job->body().c_str() + 16) != name.substr(0, 31)) return;
            job->Set("answered", "1");
            Answer(PieceAnswer(file));
        }
    }
    void ClearNotices() {
        // The jobs are released before the pointers are dropped. Lists returned earlier by
        // Notices() hold copies and stay valid.
        for (session_test::JobDouble* job : session.received) job->Release();
        session.received.clear();
    }
    std::vector<Notice> Notices() {
        std::vector<Notice> out;
        for (session_test::JobDouble* job : session.received) {
            Notice n;
            // Cuts a six-character prefix off the job name; a shorter name would throw.
            n.name = job->Text("Name").substr(6);
            n.code = job->Int("ErrCode");
            n.text = job->Text("ErrInfo");
            // The parser takes a writable buffer, so it gets a terminated copy, while the size
            // passed leaves the added NUL out.
            std::vector<char> text(job->body().begin(), job->body().end());
            text.push_back('\0');
            CIXCommon ix;
            // A body that does not parse or has no row still yields a notice, with empty content.
            if (ix.CreateStructToNodeRead(job->Text("Name").c_str(), text.data(), DWORD(job->body().size())) &&
                ix.SeekToRow(1)) {
                char content[4096] = {};
                ix.GetItemValueFromKey("Content", content, sizeof content);
                n.content = content;
            }
            out.push_back(n);
        }
        return out;
    }
    std::vector<std::string> NoticeNames() {
        std::vector<std::string> names;
        for (const Notice& n : Notices()) names.push_back(n.name);
        return names;
    }
    // An absent key and an empty value both come back as "", and numbers come back as text, such
    // as "0".
    std::string State(const std::string& member, const char* key) {
        char value[256] = {};
        Cache().GetString(("Upgrade/" + member).c_str(), key, "", value, sizeof value, -1, 0);
        return value;
    }

    fs::path base;
    UpgradeCore core;
    session_test::FakeSession session{"TPSerSession"};
    session_test::FakeClient client{&session};
    // Declared after the core and the client it points to, so it would be destroyed before them
    // even without TearDown.
    std::unique_ptr<qm::CUpgradeService> service;
    SandboxUpgrade server;
};

}  // namespace upgrade_test
