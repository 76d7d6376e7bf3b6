// One client home of the sandbox's account, as a test of homes that share it drives it: the real
// core, engine and sessions, the watch-list and cloud services, and each road of the sync.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CloudIx.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Core/CAppCore.h"
#include "SessionManager/Core/CAppInfo.h"
#include "SessionManager/Core/CQORSession.h"
#include "SessionManager/Core/ServiceRegistry.h"
#include "tests/peers/sandbox/SandboxBroker.h"

namespace cloud_homes {

namespace fs = std::filesystem;
namespace qm = qor::mobile;

constexpr const char* kAccount = "Q88000001";

class Waker : public qm::IMsgNotify {
public:
    void Notify() override {
        std::lock_guard<std::mutex> g(m_);
        ++count_;
        cv_.notify_all();
    }
    void Wait(std::chrono::milliseconds most) {
        std::unique_lock<std::mutex> g(m_);
        const int seen = count_;
        cv_.wait_for(g, most, [&] { return count_ > seen; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::set<std::string> Lines(const std::string& content) {
    const auto lines = qm::CompleteLines(content);
    return {lines.begin(), lines.end()};
}

// One client home: its own folders, core, account-service session and services.
class Home {
public:
    Home(const fs::path& root, const qor::peers::SandboxBroker& broker) : root_(root) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::copy(fs::path(QOR_SOURCE_DIR) / "resources" / "home", root_ / "home", fs::copy_options::recursive);
        const std::string xml = broker.pointEngineConfig(ReadFile(root_ / "home/syscfg/taapi.xml"));
        std::ofstream(root_ / "home/syscfg/taapi.xml", std::ios::binary | std::ios::trunc) << xml;
        info_ = std::make_unique<qm::CAppInfo>((root_ / "home").string(), (root_ / "docs").string(), (root_ / "caches").string());
        info_->SetUserPath(kAccount);
        core_ = std::make_unique<qm::CAppCore>();
        qm::RegisterFrameworkServices(core_.get());
    }
    ~Home() {
        if (core_) core_->Shutdown();
        core_.reset();
        info_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Starts the core and signs the account-service session in, as the start-up login leaves it.
    bool SignIn() {
        if (core_->Startup(info_.get()) != 0) return false;
        client_ = core_->CreateMBClient(0, "TPSerSession");
        session_ = client_ ? client_->GetSession() : nullptr;
        if (!session_) return false;
        session_->Init(&waker_, 0, "200");
        session_->Connect();
        if (!WaitFor([](int event, const std::string&) { return event == qm::SE_CONNECTED; })) return false;
        client_->SetUserInfo(kAccount, "88000001", "0001", 88);
        session_->CommitLoginSuccess();
        vad_ = dynamic_cast<qm::CSelfStockDS*>(core_->GetDataService(nullptr, "SelfStockDS"));
        cloud_ = dynamic_cast<qm::CCloudSvc*>(core_->GetDataService(nullptr, "CloudSvc"));
        if (!vad_ || !cloud_) return false;
        cloud_->SetValue("SetCurClient", client_);
        cloud_->SetValue("AnonyClient", 0);
        cloud_->SetValue("UserID", kAccount);
        vad_->SetValue("UserID", kAccount);
        return true;
    }

    // Runs the watch-list sync and waits for the end of the run.
    std::pair<int, std::string> Sync() {
        vad_->SetValue("SetCurClient", client_);
        EXPECT_EQ(vad_->Start(0, ""), 0);
        return WaitForLocal("Local:SelfStockDS");
    }

    // The cloud service's forced upload of everything, as its timer runs it after local changes:
    // the watch-list run uploads whatever the versions say; waits for both ends.
    void ForcedSync() {
        ASSERT_EQ(cloud_->SetValue("UpAllData", 1, 1), 0);
        std::set<std::string> ended;
        EXPECT_TRUE(WaitFor([&](int, const std::string& n) {
            if (n == "Local:SelfStockDS" || n == "Local:UpAllData") ended.insert(n);
            return ended.size() == 2;
        }));
    }
    // The cloud service's forced download of everything (groups and the group list), as a login
    // runs it, with the upload a manual-mode merge sends after it; waits for both ends.
    void ForcedDownloadAll() {
        ASSERT_EQ(cloud_->SetValue("DownAllData", 0, 1, "2,3,"), 0);
        std::set<std::string> ended;
        EXPECT_TRUE(WaitFor([&](int, const std::string& n) {
            if (n == "Local:CloudDownAll" || n == "Local:UpAllData") ended.insert(n);
            return ended.size() == 2;
        }));
    }
    // The cloud service's upload of the group list and every group.
    void UploadGroups() {
        ASSERT_EQ(cloud_->SetValue("UpAllData", 0, 1), 0);
        EXPECT_EQ(WaitForLocal("Local:UpAllData").first, 0);
    }
    // The automatic-sync timer's round, and the tasks it queued until they end.
    void Timer() {
        core_->RunTimers();
        Drain();
    }
    // Runs the tasks still queued (those a task queued behind itself) until they end.
    void Drain() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (cloud_->TaskCount() != 0 && std::chrono::steady_clock::now() < deadline) {
            qm::ISession* s = nullptr;
            int event = 0;
            qor::taapi::IJob* job = nullptr;
            while (core_->GetSessionManager()->GetMsg(&s, &event, &job))
                if (job) job->Release();
            waker_.Wait(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(cloud_->TaskCount(), 0u);
    }
    // The whole main list, as a JSON array of [market, code].
    void SetList(const char* json) { ASSERT_EQ(vad_->SetValue("SetAllVAD", "vad", json), 0); }

    // Takes the manager's messages until one matches; false after 20 seconds.
    template <typename Match>
    bool WaitFor(Match match) {
        qm::ISessionManager* manager = core_->GetSessionManager();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            qm::ISession* s = nullptr;
            int event = 0;
            qor::taapi::IJob* job = nullptr;
            while (manager->GetMsg(&s, &event, &job)) {
                const char* name = nullptr;
                if (job) job->Get("Name", &name);
                const std::string n = name ? name : "";
                bool found = match(event, n);
                if (found && job) {
                    uint32_t code = 0;
                    const BYTE* body = nullptr;
                    int length = 0;
                    job->Get("Body", &body, &length);
                    qm::IxAnswer set;
                    if (set.Load(n.c_str(), body, size_t(std::max(length, 0)))) last_ = {set.ReturnNo(), set.ErrorText()};
                    (void)code;
                }
                if (job) job->Release();
                if (found) return true;
            }
            waker_.Wait(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::pair<int, std::string> WaitForLocal(const std::string& name) {
        last_ = {-999, "no answer"};
        EXPECT_TRUE(WaitFor([&](int, const std::string& n) { return n == name; })) << name;
        return last_;
    }

    std::string Read(const std::string& name) {
        std::string out;
        qm::LoadFileToBuffer((std::string(info_->GetUserPath()) + name).c_str(), out);
        return out;
    }
    bool Has(const std::string& name) { return fs::exists(Path(name)); }
    std::string Path(const std::string& name) { return std::string(info_->GetUserPath()) + name; }
    qm::CSelfStockDS& vad() { return *vad_; }
    qm::CCloudSvc& cloud() { return *cloud_; }

private:
    fs::path root_;
    std::unique_ptr<qm::CAppInfo> info_;
    std::unique_ptr<qm::CAppCore> core_;
    qm::IMBClient* client_ = nullptr;
    qm::ISession* session_ = nullptr;
    qm::CSelfStockDS* vad_ = nullptr;
    qm::CCloudSvc* cloud_ = nullptr;
    Waker waker_;
    std::pair<int, std::string> last_;
};


}  // namespace cloud_homes
