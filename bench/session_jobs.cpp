// The job road of the core: a job executed through a logged-in session, completed by the engine,
// routed by the session manager, passed through the session's delivery and taken by the consumer
// from the manager's queue, beside the same job on the engine alone through its synchronous queue.
// Both talk to the same fake core server on loopback.
//
//   SessionCall / EngineCall: a 64-byte named call (9803) each way.
//   SessionRaw_vsEngineRaw: paired ratio (PairedRatio.h) of a 64-byte RAW job through the session
//     against the engine's own RAW round trip. Goal: time_x <= 1.3.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "PairedRatio.h"
#include "TempFolder.h"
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

constexpr uint32_t kRawCommand = 7001;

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

std::string EngineXml(uint16_t port) {
    return "<Config><TAEngine><ClusterGroup><Cluster ID=\"1\" Name=\"main\"><Host ID=\"1\" Name=\"h\" "
           "Addr=\"127.0.0.1\" Port=\"" + std::to_string(port) + "\"/></Cluster></ClusterGroup></TAEngine></Config>";
}

// The fake core server: loader probe, named calls and RAW commands echo their body.
struct CoreServer {
    CoreServer() {
        inet.On(9900, [](const peers::SkepPacket&) { return std::string(25, '\x01'); });
        inet.On(9803, [](const peers::SkepPacket& p) { return p.body; });
        inet.On(kRawCommand, [](const peers::SkepPacket& p) { return p.body; });
        inet.Start();
    }
    peers::InetServer inet;
};

// A started core with one logged-in session on the server (plain open, no key exchange, as the
// engine side below).
struct SessionRoad {
    explicit SessionRoad(uint16_t port) {
        std::filesystem::create_directories(folder.path() + "/home/syscfg");
        std::ofstream(folder.path() + "/home/syscfg/taapi.xml") << EngineXml(port);
        info = std::make_unique<CAppInfo>(folder.path() + "/home", folder.path() + "/docs", folder.path() + "/caches");
        if (core.Startup(info.get()) != 0) return;
        manager = core.GetSessionManager();
        session = manager->CreateSession("Bench", true);
        session->SetOpt("OpenJobName", "CTAJob_Open");
        session->Init(&waker, 0, "1");
        session->Connect();
        if (!WaitFor(SE_CONNECTED)) return;
        session->CommitLoginSuccess();
        ready = true;
    }
    ~SessionRoad() { core.Shutdown(); }

    // Takes the consumer's messages until one of the event arrives.
    bool WaitFor(int wanted) {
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
    // One job through the session and back to the consumer.
    bool Run(const char* cls, const std::function<void(qor::taapi::IJob*)>& setup) {
        qor::taapi::IJob* job = session->CreateJob(cls, 5, nullptr);
        setup(job);
        session->Execute(job);
        job->Release();
        return WaitFor(SE_JOB_RECEIVED);
    }

    bench_files::TempFolder folder{"session-bench"};
    std::unique_ptr<CAppInfo> info;
    CAppCore core;
    ISessionManager* manager = nullptr;
    ISession* session = nullptr;
    Waker waker;
    int seen = 0;
    bool ready = false;
};

// The engine alone with an open client, running jobs on its synchronous queue.
struct EngineRoad {
    explicit EngineRoad(uint16_t port) {
        TcapiBindFamilies();
        const std::string home = folder.path() + "/";
        const std::string xml = EngineXml(port);
        facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), home.c_str(), "");
        char message[128] = {};
        facade->StartupEx(message, sizeof(message));
        sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
        client = facade->CreateClient("CT_INET", 1);
        ready = Run("CTAJob_Open", [](qor::taapi::IJob*) {}) == 0;
    }
    ~EngineRoad() {
        sync->Release();
        facade->ShutDown(1);
        facade->ClearupEx();
        client->Release();
        facade->Release();
    }
    // One job executed synchronously; its error type.
    uint32_t Run(const char* cls, const std::function<void(qor::taapi::IJob*)>& setup) {
        qor::taapi::IJob* job = facade->CreateJob(client, cls, 0, 0, nullptr, sync);
        setup(job);
        job->Execute();
        uint32_t type = 0;
        job->Get("ErrType", &type);
        job->Release();
        return type;
    }

    bench_files::TempFolder folder{"session-bench"};
    qor::taapi::Engine* facade = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
    qor::taapi::IClient* client = nullptr;
    bool ready = false;
};

const std::string kBody(64, 'q');

void NamedCall(qor::taapi::IJob* job) {
    job->Set("Name", "svc.echo");
    job->Set("Body", kBody.data(), static_cast<int>(kBody.size()));
}

void RawCall(qor::taapi::IJob* job) {
    job->Set("CmdNo", kRawCommand);
    job->Set("Body", kBody.data(), static_cast<int>(kBody.size()));
}

void SessionCall(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    CoreServer server;
    SessionRoad road(server.inet.Port());
    if (!road.ready) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state)
        if (!road.Run("CTAJob_InetTQL", NamedCall)) {
            state.SkipWithError("no answer");
            break;
        }
}
BENCHMARK(SessionCall)->UseRealTime();

void EngineCall(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    CoreServer server;
    EngineRoad road(server.inet.Port());
    if (!road.ready) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state)
        if (road.Run("CTAJob_InetTQL", NamedCall) != 0) {
            state.SkipWithError("call failed");
            break;
        }
}
BENCHMARK(EngineCall)->UseRealTime();

void SessionRaw_vsEngineRaw(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    CoreServer server;
    SessionRoad session(server.inet.Port());
    EngineRoad engine(server.inet.Port());
    if (!session.ready || !engine.ready) {
        state.SkipWithError("no session or no open client");
        return;
    }
    bool ok = true;
    bench_ratio::RunPairs(
        state, [&] { ok = session.Run("CTAJob_RAW", RawCall) && ok; },
        [&] { ok = engine.Run("CTAJob_RAW", RawCall) == 0 && ok; }, bench_ratio::Clock::kWall);
    if (!ok) state.SkipWithError("a job failed");
}
BENCHMARK(SessionRaw_vsEngineRaw)->Iterations(1)->UseRealTime();

}  // namespace
