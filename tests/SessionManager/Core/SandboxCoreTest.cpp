// The core started with the shipped home against the sandbox broker's core servers on loopback:
// the real engine, the shipped engine configuration (its core ports pointed at the sandbox's
// ephemeral ones) and the shipped certificate that pins the sandbox's server key.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "SessionManager/Core/CAppCore.h"
#include "SessionManager/Core/CAppInfo.h"
#include "SessionManager/Core/CQORSession.h"
#include "formats/IXStdImplV2.h"
#include "taapi/TAPrintLog.h"
#include "tests/peers/sandbox/SandboxBroker.h"
#include "qor_test_scratch.h"

namespace fs = std::filesystem;
using namespace qor::mobile;

namespace {

// Wakes the consumer when the manager's queue gets a message.
class Waker : public IMsgNotify {
public:
    void Notify() override {
        std::lock_guard<std::mutex> g(m_);
        ++count_;
        cv_.notify_all();
    }
    int WaitPast(int seen, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait_until(g, deadline, [&] { return count_ > seen; });
        return count_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
};

std::string ReadCoreFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SandboxCore : public ::testing::Test {
protected:
    void SetUp() override {
        TAPrintLogSetLevel(1);
        std::string error;
        ASSERT_TRUE(broker_.start({}, &error)) << error;
        root_ = qorTestScratch("sandbox_core_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // The home as the launch unpacks it from the shipped package.
        fs::copy(fs::path(QOR_SOURCE_DIR) / "resources" / "home", root_ / "home", fs::copy_options::recursive);
    }
    void TearDown() override {
        if (core_) core_->Shutdown();
        core_.reset();
        info_.reset();
        broker_.stop();
        fs::remove_all(root_);
    }

    // Points the shipped engine configuration's account-service cluster at a port, then starts the core.
    void StartCore(uint16_t accountPort = 0) {
        std::string xml = broker_.pointEngineConfig(ReadCoreFile(root_ / "home/syscfg/taapi.xml"));
        if (accountPort) {
            const std::string live = "Port=\"" + std::to_string(broker_.ports().core) + "\"";
            for (size_t at = xml.find(live); at != std::string::npos; at = xml.find(live, at + 1))
                xml.replace(at, live.size(), "Port=\"" + std::to_string(accountPort) + "\"");
        }
        std::ofstream(root_ / "home/syscfg/taapi.xml", std::ios::binary | std::ios::trunc) << xml;
        info_ = std::make_unique<CAppInfo>((root_ / "home").string(), (root_ / "docs").string(),
                                           (root_ / "caches").string());
        core_ = std::make_unique<CAppCore>();
        ASSERT_EQ(core_->Startup(info_.get()), 0);
        manager_ = core_->GetSessionManager();
    }

    // Takes the consumer's messages until the event arrives (its job, if any, is handed back);
    // false after 20 seconds without it.
    bool WaitFor(int wanted, qor::taapi::IJob** kept = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            ISession* s = nullptr;
            int event = 0;
            qor::taapi::IJob* job = nullptr;
            while (manager_->GetMsg(&s, &event, &job)) {
                events_.push_back(event);
                if (event == wanted && kept) {
                    *kept = job;
                    return true;
                }
                if (job) job->Release();
                if (event == wanted) return true;
            }
            seen_ = waker_.WaitPast(seen_, deadline);
        }
        return false;
    }

    // Sends the account service's user check (ACL.checkuser) on the session; the answer comes as
    // SE_JOB_RECEIVED.
    void ExecuteCheckUser(ISession* session) {
        const std::string request = "IX,SPEC=2322,STRUCT=ACL.checkuser\r\nLoginType|SSOMode|\r\n2|9|\r\n";
        qor::taapi::IJob* job = session->CreateJob("CTAJob_InetTQL", 6, nullptr);
        ASSERT_NE(job, nullptr);
        job->Set("Name", "ACL.checkuser");
        job->Set("Body", request.data(), static_cast<int>(request.size()));
        EXPECT_EQ(session->Execute(job), 0);
        job->Release();
    }

    ISession* OpenAccountSession() {
        ISession* session = manager_->CreateSession("TPSession", true);
        session->Init(&waker_, 0, "200");
        session->Connect();
        return session;
    }

    qor::peers::SandboxBroker broker_;
    fs::path root_;
    std::unique_ptr<CAppInfo> info_;
    std::unique_ptr<CAppCore> core_;
    ISessionManager* manager_ = nullptr;
    Waker waker_;
    int seen_ = 0;
    std::vector<int> events_;
};

}  // namespace

TEST_F(SandboxCore, ShippedHomeOpensASessionAndChecksTheUser) {
    StartCore();
    ISession* session = OpenAccountSession();
    ASSERT_TRUE(WaitFor(SE_CONNECTED));
    session->CommitLoginSuccess();

    ExecuteCheckUser(session);

    qor::taapi::IJob* answer = nullptr;
    ASSERT_TRUE(WaitFor(SE_JOB_RECEIVED, &answer));
    ASSERT_NE(answer, nullptr);
    uint32_t errType = 99;
    answer->Get("ErrType", &errType);
    EXPECT_EQ(errType, 0u);
    const BYTE* data = nullptr;
    int length = 0;
    answer->Get("Body", &data, &length);
    std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(std::max(length, 0)));
    answer->Release();

    CIXCommon set;
    ASSERT_TRUE(set.CreateStructToNodeRead("ACL:checkuser", text.data(), static_cast<DWORD>(text.size())));
    EXPECT_EQ(set.GetReturnNo(), 0);
    char value[64] = {};
    EXPECT_STREQ(set.GetItemValueFromKey("QORID", value, sizeof(value)), "Q88000001");
    EXPECT_STREQ(set.GetItemValueFromKey("QSID", value, sizeof(value)), "88");

    // The exchange went through the signed touch and the key shake before the call.
    std::vector<int> commands;
    for (const auto& r : broker_.core().Requests()) commands.push_back(r.packet.cmd);
    const auto touch = std::find(commands.begin(), commands.end(), 9901);
    const auto shake = std::find(commands.begin(), commands.end(), 9902);
    const auto call = std::find(commands.begin(), commands.end(), 9803);
    ASSERT_NE(call, commands.end());
    EXPECT_LT(touch, shake);
    EXPECT_LT(shake, call);
}

TEST_F(SandboxCore, ServerWithAnotherKeyIsRefusedAndTheSessionRests) {
    // Same server, its own fresh key: the pinned certificate does not verify it.
    peers::InetServer rogue;
    ASSERT_TRUE(rogue.Start(0));
    StartCore(rogue.Port());
    OpenAccountSession();
    ASSERT_TRUE(WaitFor(SE_CLOSED));
    EXPECT_EQ(std::count(events_.begin(), events_.end(), SE_CONNECTED), 0);
    for (const auto& r : rogue.Requests()) {
        EXPECT_NE(r.packet.cmd, 9902) << "key shake after a refused server key";
        EXPECT_NE(r.packet.cmd, 9803);
    }
}

// A certificate with one bit changed still reads as a key but no longer verifies the sandbox's
// server key: the refusal is said on stderr and in the core log, not only ended silently.
TEST_F(SandboxCore, AKeyRefusalIsSaidOnStderrAndInTheCoreLog) {
    const fs::path cert = root_ / "home/cert/QOR.pfx";
    std::string key = ReadCoreFile(cert);
    ASSERT_EQ(key.size(), 260u);
    key[4 + 60] = static_cast<char>(key[4 + 60] ^ 0x10);  // inside the modulus
    std::ofstream(cert, std::ios::binary | std::ios::trunc) << key;
    StartCore();
    ::testing::internal::CaptureStderr();
    OpenAccountSession();
    const bool closed = WaitFor(SE_CLOSED);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(closed);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), SE_CONNECTED), 0);
    EXPECT_NE(said.find("qor: the TPSession session could not connect to cluster 200: the server's key does not "
                        "verify against the shipped certificate (10015)"),
              std::string::npos)
        << said;
    const std::string log = ReadCoreFile(root_ / "home/log/DataModule.log");
    EXPECT_NE(log.find("服务器密钥与本地证书校验不符(ErrCode=10015) ClusterID=200"), std::string::npos) << log;
}

TEST_F(SandboxCore, ServerDroppingEveryConnectionGetsTwoTriesThenTheSessionRests) {
    peers::InetServer dropping;
    dropping.OnReply(9901, [](const peers::SkepPacket&) {
        peers::InetServer::Reply reply;
        reply.drop = true;
        return reply;
    });
    ASSERT_TRUE(dropping.Start(0));
    // An open on a dropped connection fails at its job time-out: a short one keeps the test short.
    std::string xml = ReadCoreFile(root_ / "home/syscfg/taapi.xml");
    const std::string timeout = "JobTimeout=\"15000\"";
    ASSERT_NE(xml.find(timeout), std::string::npos);
    xml.replace(xml.find(timeout), timeout.size(), "JobTimeout=\"1000\"");
    std::ofstream(root_ / "home/syscfg/taapi.xml", std::ios::binary | std::ios::trunc) << xml;
    StartCore(dropping.Port());
    OpenAccountSession();
    ASSERT_TRUE(WaitFor(SE_CLOSED));
    const int tries = dropping.Connections();
    EXPECT_GE(tries, 1);
    EXPECT_LE(tries, 2);
    // Resting means no reconnecting: a busy loop would open many connections in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(dropping.Connections(), tries);
}

TEST_F(SandboxCore, DestroyedSessionHeldByAServiceLetsGoOfTheEngineAtShutDown) {
    StartCore();
    ISession* session = OpenAccountSession();
    ASSERT_TRUE(WaitFor(SE_CONNECTED));
    // A data service of the session's client keeps the session after the session is destroyed.
    session->AddRef();
    manager_->DestroySession("TPSession");
    // The engine and its pools go with the core; the service lets go of the session afterwards.
    core_->Shutdown();
    session->Release();
}

namespace {

// Holds the hand-over of an answer on its IO thread until the core's shutdown has taken the
// sessions away from their manager (the sessions' exit has begun; the engine, which waits for this
// thread, stops next), then looks the session's client up in the core, as a service handed a late
// answer does.
class LateAnswerHook : public IEventHook {
public:
    LateAnswerHook(CAppCore* core, ISessionManager* manager) : core_(core), manager_(manager) {}
    const char* GetHookName() override { return "late answer"; }
    int GetHookType() override { return 0; }
    int OnSessionLoginSuccess(ISession*) override { return 0; }
    int OnSessionAbort(ISession*) override { return 0; }
    int OnSessionExit(ISession*) override { return 0; }
    int OnSendBefore(ISession*, EventRecord*) override { return 0; }
    int OnRecvAfter(ISession* session, EventRecord* event) override {
        if (event->type != SE_JOB_RECEIVED) return 0;
        {
            std::lock_guard<std::mutex> g(m_);
            if (held_) return 0;
            held_ = true;
        }
        cv_.notify_all();
        // Polled: no event marks the moment. Bounded only so that a shutdown that never gets there
        // fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (manager_->GetSession("TPSession") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool shuttingDown = manager_->GetSession("TPSession") == nullptr;
        core_->FindMBClientBySession(session);
        std::lock_guard<std::mutex> g(m_);
        shutdownFirst_ = shuttingDown;
        lookedUp_ = true;
        return 0;
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::seconds(20), [&] { return held_; });
    }
    bool LookedUp() {
        std::lock_guard<std::mutex> g(m_);
        return lookedUp_;
    }
    bool ShutdownCameFirst() {
        std::lock_guard<std::mutex> g(m_);
        return shutdownFirst_;
    }

private:
    CAppCore* core_;
    ISessionManager* manager_;
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false, lookedUp_ = false, shutdownFirst_ = false;
};

}  // namespace

// The engine's shutdown waits for its IO threads; one of them handing an answer to a service that
// looks its client up in the core must not find the core's lock held by the shutdown.
TEST_F(SandboxCore, ShutdownRacingALateAnswerThatLooksUpItsClientEnds) {
    StartCore();
    ISession* session = OpenAccountSession();
    ASSERT_TRUE(WaitFor(SE_CONNECTED));
    session->CommitLoginSuccess();
    LateAnswerHook hook(core_.get(), manager_);
    core_->RegisterEventHook(&hook);

    ExecuteCheckUser(session);
    ASSERT_TRUE(hook.WaitHeld());

    core_->Shutdown();
    EXPECT_TRUE(hook.ShutdownCameFirst()) << "the answer was let go before the shutdown began";
    EXPECT_TRUE(hook.LookedUp());
}
