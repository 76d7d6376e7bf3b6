// A started core whose session manager runs on the engine double: sessions are real, the engine
// is scripted, and the consumer's side is the manager's queue and a counting notifier.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FakeEngine.h"
#include "SessionManager/Core/CAppCore.h"
#include "SessionManager/Core/CAppInfo.h"
#include "SessionManager/Core/CQORSSManager.h"
#include "SessionManager/Core/CQORSession.h"
#include "qor_test_scratch.h"

namespace core_test {

// The count is atomic, so a test may read it while another thread is calling Notify().
class CountingNotify : public qor::mobile::IMsgNotify {
public:
    void Notify() override { ++count; }
    std::atomic<int> count{0};
};

class ManagerOnDouble : public qor::mobile::CQORSSManager {
public:
    ManagerOnDouble(qor::mobile::IAppCore* core, EngineDouble* engine) : CQORSSManager(core), engine_(engine) {}
    // The argument is ignored: starting this manager means attaching the double, and the result of
    // AttachEngine() becomes the result of Init().
    int Init(const char*) override { return AttachEngine(engine_); }

private:
    EngineDouble* engine_;
};

class CoreOnDouble : public qor::mobile::CAppCore {
public:
    explicit CoreOnDouble(EngineDouble* engine) : engine_(engine) {}
    int initResult = 0;

protected:
    std::unique_ptr<qor::mobile::ISessionManager> MakeSessionManager() override {
        return std::make_unique<ManagerOnDouble>(this, engine_);
    }

private:
    // Not owned. The fixture declares its engine before its core, so the engine is destroyed after
    // it.
    EngineDouble* engine_;
};

// Virtual seconds for the sessions' rules.
inline std::atomic<int64_t> g_now{1'700'000'000};
// A plain function over a global, because SetClock() is given a function and not an object.
// SetUp() does not reset g_now, so a test that moves it should reckon from its current value.
inline int64_t VirtualNow() { return g_now.load(); }

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = qorTestScratch("sess_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_ / "home" / "syscfg");
        std::filesystem::create_directories(home_ / "home" / "tmp");
        // Runs once the folders exist and before Startup(), so an override can use Write() to
        // place files that the starting core will find.
        WriteConfig();
        qor::mobile::CQORSession::SetClock(VirtualNow);
        info_ = std::make_unique<qor::mobile::CAppInfo>((home_ / "home").string(), (home_ / "docs").string(),
                                                        (home_ / "caches").string());
        core_ = std::make_unique<CoreOnDouble>(&engine_);
        core_->SetClock(VirtualNow);
        // If this fails, the test body is skipped but TearDown() still runs; manager_ is then
        // still null.
        ASSERT_EQ(core_->Startup(info_.get()), 0);
        manager_ = static_cast<qor::mobile::CQORSSManager*>(core_->GetSessionManager());
    }
    void TearDown() override {
        core_->Shutdown();
        core_.reset();
        // The session clock is static and would outlast this test, so it is put back once the core
        // is gone.
        qor::mobile::CQORSession::SetClock(nullptr);
        std::filesystem::remove_all(home_);
    }
    virtual void WriteConfig() {}
    // A file under the core's home folder.
    std::string H(const std::string& rel) const { return (home_ / "home" / rel).string(); }
    // The temporary stream closes at the end of the statement, so the text is in the file on
    // return.
    void Write(const std::string& rel, const std::string& text) const { std::ofstream(H(rel)) << text; }

    // A session initialised on cluster "1" with the counting notifier.
    qor::mobile::CQORSession* Open(const char* name, int connOptions = 0) {
        auto* s = static_cast<qor::mobile::CQORSession*>(manager_->CreateSession(name, true));
        EXPECT_EQ(s->Init(&notify_, connOptions, "1"), 1);
        return s;
    }
    // Completes the session's pending open job.
    void FinishOpen(uint32_t errType = 0, uint32_t hostId = 2) {
        // Exactly one open job must be pending. FinishOpen() completes it without error, while
        // FinishOpen(5) completes it with type 5, code 10002 and the text "refused".
        auto opens = engine_.Take("CTAJob_OpenEx");
        ASSERT_EQ(opens.size(), 1u);
        last_client_host_ = hostId;
        if (auto* c = ClientOf(opens[0])) c->hostId = hostId;
        engine_.Complete(opens[0], errType, errType ? 10002 : 0, errType ? "refused" : "");
    }
    ClientDouble* ClientOf(EngineJobDouble* job) {
        qor::taapi::IClient* c = nullptr;
        job->Get("Client", &c);
        return static_cast<ClientDouble*>(c);
    }
    // Every message the consumer would take now, as events.
    std::vector<int> Drain() {
        std::vector<int> events;
        qor::mobile::ISession* s = nullptr;
        int event = 0;
        qor::taapi::IJob* job = nullptr;
        // The reader owns a reference to each job it is handed, so each one is released here.
        while (manager_->GetMsg(&s, &event, &job)) {
            events.push_back(event);
            if (job) job->Release();
        }
        return events;
    }
    // Connect and log in: the session reaches SS_WORKING.
    void LogIn(qor::mobile::CQORSession* s) {
        // Connect() comes first because FinishOpen() needs its open job. The final Drain() empties
        // the queue, so a test sees just its own messages; notify_.count is not reset.
        s->Connect();
        FinishOpen();
        s->CommitLoginSuccess();
        Drain();
    }

    std::filesystem::path home_;
    EngineDouble engine_;
    CountingNotify notify_;
    std::unique_ptr<qor::mobile::CAppInfo> info_;
    std::unique_ptr<CoreOnDouble> core_;
    qor::mobile::CQORSSManager* manager_ = nullptr;
    uint32_t last_client_host_ = 0;
};

}  // namespace core_test
