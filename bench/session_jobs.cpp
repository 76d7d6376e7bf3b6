// The job road of the core: a 64-byte named call (9803) executed through a logged-in session,
// completed by the engine, routed by the session manager, passed through the session's delivery
// and taken by the consumer from the manager's queue; beside the same call on the engine alone
// through its synchronous queue (EngineCall). Goal: SessionCall within 1.3x of EngineCall.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "SessionManager/Core/CAppCore.h"
#include "SessionManager/Core/CAppInfo.h"
#include "SessionManager/Core/CQORSession.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"
#include "tcapi/TcapiFamilies.h"
#include "tests/peers/skep/InetServer.h"

namespace {

using namespace qor::mobile;

class Waker : public IMsgNotify {
public:
    void Notify() override {
        std::lock_guard<std::mutex> g(m_);
        ++count_;
        cv_.notify_all();
    }
    // Waits for a notification after the given count; the new count.
    int WaitPast(int seen) {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait_for(g, std::chrono::seconds(5), [&] { return count_ > seen; });
        return count_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
};

std::string Home() {
    char pattern[] = "/tmp/session-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return made ? made : "/tmp/session-bench";
}

std::string EngineXml(uint16_t port) {
    return "<Config><TAEngine><ClusterGroup><Cluster ID=\"1\" Name=\"main\"><Host ID=\"1\" Name=\"h\" "
           "Addr=\"127.0.0.1\" Port=\"" + std::to_string(port) + "\"/></Cluster></ClusterGroup></TAEngine></Config>";
}

void StartServer(peers::InetServer& inet) {
    inet.On(9900, [](const peers::SkepPacket&) { return std::string(25, '\x01'); });
    inet.On(9803, [](const peers::SkepPacket& p) { return p.body; });
    inet.Start();
}

// Takes the consumer's messages until one of the event arrives.
bool WaitFor(ISessionManager* manager, Waker& waker, int& seen, int wanted) {
    for (int round = 0; round < 100; ++round) {
        ISession* s = nullptr;
        int event = 0;
        qor::taapi::IJob* job = nullptr;
        while (manager->GetMsg(&s, &event, &job)) {
            if (job) job->Release();
            if (event == wanted) return true;
        }
        seen = waker.WaitPast(seen);
    }
    return false;
}

void SessionCall(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    peers::InetServer inet;
    StartServer(inet);
    const std::string home = Home();
    std::filesystem::create_directories(home + "/home/syscfg");
    std::ofstream(home + "/home/syscfg/taapi.xml") << EngineXml(inet.Port());
    {
        CAppInfo info(home + "/home", home + "/docs", home + "/caches");
        CAppCore core;
        if (core.Startup(&info) != 0) {
            state.SkipWithError("core start-up failed");
            return;
        }
        Waker waker;
        int seen = 0;
        ISessionManager* manager = core.GetSessionManager();
        ISession* session = manager->CreateSession("Bench", true);
        session->SetOpt("OpenJobName", "CTAJob_Open");
        session->Init(&waker, 0, "1");
        session->Connect();
        if (!WaitFor(manager, waker, seen, SE_CONNECTED)) state.SkipWithError("no connection");
        session->CommitLoginSuccess();
        const std::string body(64, 'q');
        for (auto _ : state) {
            qor::taapi::IJob* job = session->CreateJob("CTAJob_InetTQL", 5, nullptr);
            job->Set("Name", "svc.echo");
            job->Set("Body", body.data(), static_cast<int>(body.size()));
            session->Execute(job);
            job->Release();
            if (!WaitFor(manager, waker, seen, SE_JOB_RECEIVED)) state.SkipWithError("no answer");
        }
        core.Shutdown();
    }
    std::filesystem::remove_all(home);
}
BENCHMARK(SessionCall)->UseRealTime();

void EngineCall(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    TcapiBindFamilies();
    peers::InetServer inet;
    StartServer(inet);
    const std::string home = Home() + "/";
    const std::string xml = EngineXml(inet.Port());
    qor::taapi::Engine* facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), home.c_str(), "");
    char message[128] = {};
    facade->StartupEx(message, sizeof(message));
    qor::taapi::IJobQueue* sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
    qor::taapi::IClient* client = facade->CreateClient("CT_INET", 1);
    auto run = [&](qor::taapi::IJob* job) {
        job->Execute();
        uint32_t type = 0;
        job->Get("ErrType", &type);
        job->Release();
        return type;
    };
    if (run(facade->CreateJob(client, "CTAJob_Open", 0, 0, nullptr, sync)) != 0) state.SkipWithError("open failed");
    const std::string body(64, 'q');
    for (auto _ : state) {
        qor::taapi::IJob* job = facade->CreateJob(client, "CTAJob_InetTQL", 0, 0, nullptr, sync);
        job->Set("Name", "svc.echo");
        job->Set("Body", body.data(), static_cast<int>(body.size()));
        if (run(job) != 0) state.SkipWithError("call failed");
    }
    sync->Release();
    facade->ShutDown(1);
    facade->ClearupEx();
    client->Release();
    facade->Release();
    std::filesystem::remove_all(home);
}
BENCHMARK(EngineCall)->UseRealTime();

}  // namespace
