// The protocol families' calls on loopback:
//   INetNamedCall: a 64-byte named call (9803) on a "CT_INET" client against the fake INet server
//     (88 bytes out, 78 back).
//   FiveXHCall: a 5XH trade call under the session key against the fake gateway (161 bytes out,
//     83 back: HTTP head, binary head and Triple-DES units).
//   INetNamedCall_vsRawExecute, FiveXHCall_vsRawExecute: each paired with a RAW Execute sending as
//     many bytes (bench/RawJobs.h), in the same run; goal time_x <= 1.3.
//   TcLogin: a whole TC login against the fake trade-centre server (connection, server
//     information, keys, client check, dictionary information, the three account queries).
//   TcFunctionCall: one TC function call of a logged-in client (a one-row page), beside
//     RawRoundTrip/420 (about the call's request size each way).
//   TC50Call: the same call as an engine job over a "CT_5X" client, beside RawRoundTrip/420;
//     TC50Call_vsRawRoundTrip prints the pair's ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bench/HandOver.h"
#include "bench/LoopbackSockets.h"
#include "bench/PairedRatio.h"
#include "bench/RawJobs.h"
#include "bench/TempFolder.h"
#include "clib/Files.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"
#include "tcapi/TAClient5X.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcJob.h"
#include "tcapi/TcJobSteps.h"
#include "tcapi/TcPeer.h"
#include "tcapi/TcapiFamilies.h"
#include "tests/peers/proxy/FakeProxy.h"
#include "tests/peers/skep/FiveXHServer.h"
#include "tests/peers/skep/InetServer.h"
#include "tests/peers/skep/TcServer.h"
#include "tests/tcapi/TcLoginFixture.h"

namespace {

using namespace bench_sockets;
using qor::taapi::IJob;

// The core's work folder (device identifiers, the shared folder) for the whole run, removed at
// exit: an engine points the work folder at its own home, which goes with the engine, and what the
// next model wrote there would be left behind in TMPDIR.
void UseWorkFolder() {
    static bench_files::TempFolder work("qor-bench-work");
    clibSetWorkDir((work.path() + "/").c_str());
}

// An engine with one cluster on the port and one client of the type.
struct Engine {
    Engine(uint16_t port, const char* type) : folder("qor-bench-tcapi"), home(folder.path() + "/") {
        TcapiBindFamilies();
        std::string xml = "<Config><TAEngine><ClusterGroup><Cluster ID=\"1\" Name=\"main\"><Host ID=\"1\" Name=\"h\" "
                          "Addr=\"127.0.0.1\" Port=\"" + std::to_string(port) +
                          "\"/></Cluster></ClusterGroup></TAEngine></Config>";
        facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), home.c_str(), "");
        char message[128] = {};
        facade->StartupEx(message, sizeof(message));
        sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
        client = facade->CreateClient(type, 1);
    }
    ~Engine() {
        sync->Release();
        facade->ShutDown(1);
        facade->ClearupEx();
        if (client) client->Release();
        facade->Release();
        UseWorkFolder();
    }
    IJob* Job(const char* cls) { return facade->CreateJob(client, cls, 0, 0, nullptr, sync); }
    uint32_t Run(IJob* job) {
        job->Execute();
        uint32_t type = 0;
        job->Get("ErrType", &type);
        job->Release();
        return type;
    }
    bench_files::TempFolder folder;  // removed after the engine is gone
    std::string home;
    qor::taapi::Engine* facade = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
    qor::taapi::IClient* client = nullptr;
};

// Calls one after the other on a set-up `Calls` (InetCalls, FiveXHCalls, TC50Calls).
template <typename Calls>
void RunCalls(benchmark::State& state) {
    Calls calls;
    if (!calls.ok) state.SkipWithError("set-up failed");
    for (auto _ : state) {
        if (!calls.Call()) {
            state.SkipWithError("call failed");
            break;
        }
    }
}

// An engine over an open "CT_INET" client of the fake INet server, making 64-byte named calls
// answered with 64 bytes. The server leaves the enciphered requests unread, so its work is what an
// echo costs, as on the RAW anchor's server.
struct InetCalls {
    InetCalls() {
        TAPrintLogSetLevel(1);
        inet.decipherBodies = false;
        inet.On(9900, [](const peers::SkepPacket&) { return std::string(25, '\x01'); });
        inet.On(9803, [](const peers::SkepPacket&) { return std::string(64, 'q'); });
        inet.Start();
        e = std::make_unique<Engine>(inet.Port(), "CT_INET");
        ok = e->Run(e->Job("CTAJob_Open")) == 0 && Call();
    }
    bool Call() {
        IJob* job = e->Job("CTAJob_InetTQL");
        job->Set("Name", "svc.echo");
        job->Set("Body", body.data(), static_cast<int>(body.size()));
        return e->Run(job) == 0;
    }
    peers::InetServer inet;
    std::unique_ptr<Engine> e;
    const std::string body = std::string(64, 'q');
    bool ok = false;
};

void INetNamedCall(benchmark::State& state) { RunCalls<InetCalls>(state); }
BENCHMARK(INetNamedCall)->UseRealTime();

// An engine over a "CT_5XH" client of the fake gateway, keys exchanged, making one trade call. The
// gateway answers without deciphering the call and enciphers its answer once, so its work is what
// an echo costs, as on the RAW anchor's server; the client's own Triple-DES both ways stays.
struct FiveXHCalls {
    FiveXHCalls() {
        TAPrintLogSetLevel(1);
        gateway.cannedAnswer = "0|ok";
        gateway.Start();
        e = std::make_unique<Engine>(gateway.Port(), "CT_5XH");
        ok = e->Run(e->Job("CTAJob_Open")) == 0 && e->Run(e->Job("CTAJob_5xhSSLTouch")) == 0 &&
             e->Run(e->Job("CTAJob_5xhSSLShake")) == 0 && Call();
    }
    bool Call() {
        IJob* job = e->Job("CTAJob_5xHttp");
        job->Set("FuncType", 1);
        job->Set("FuncID", 2);
        job->Set("Body", "ACCOUNT=7", 9);
        return e->Run(job) == 0;
    }
    peers::FiveXHServer gateway{0};
    std::unique_ptr<Engine> e;
    bool ok = false;
};

void FiveXHCall(benchmark::State& state) { RunCalls<FiveXHCalls>(state); }
BENCHMARK(FiveXHCall)->UseRealTime();

// An engine over a "CT_5X" client logged in to the fake trade-centre server, calling function 908.
struct TC50Calls {
    TC50Calls() {
        TAPrintLogSetLevel(1);
        ixtest::UseFormatValueKey();
        {
            std::lock_guard lock(tc.infoMutex);
            tc_test::ScriptLogin(tc.script);
        }
        tc.On(3000, [](peers::TcServer::Conn& conn, const peers::SkepPacket& request) {
            conn.Answer(request, peers::TcU32(3) + peers::TcU32(50) + peers::TcU32(2));
        });
        tc.Start();
        e = std::make_unique<Engine>(tc.Port(), "CT_5X");
        if (auto* x = dynamic_cast<CTAClient5X*>(CTAClient::FromIClient(e->client)); x && x->GetTcModel())
            x->GetTcModel()->m_settings.bPeerOption = 0;
        IJob* login = e->Job("CTAJob_TC50_Login");
        login->Set("FuncID", 100);
        login->Set("ParamString", 120, "U1001", 0);
        login->Set("ParamString", 134, "secret-one", 1);
        ok = e->Run(e->Job("CTAJob_Open")) == 0 && e->Run(login) == 0;
    }
    bool Call() {
        IJob* job = e->Job("CTAJob_TC50_FuncCall");
        job->Set("FuncID", 908);
        return e->Run(job) == 0;
    }
    peers::TcServer tc{"wuxa417^862=#"};  // the engine peer's key deciphers the server information
    std::unique_ptr<Engine> e;
    bool ok = false;
};

void TC50Call(benchmark::State& state) { RunCalls<TC50Calls>(state); }
BENCHMARK(TC50Call)->UseRealTime();
// Fixed call counts, for instruction counts under callgrind (the difference of the two runs).
void TC50CallCounted(benchmark::State& state) { TC50Call(state); }
BENCHMARK(TC50CallCounted)->Iterations(300)->UseRealTime();
BENCHMARK(TC50CallCounted)->Iterations(1500)->UseRealTime();

// A started model, one client and the fake server with a whole login scripted.
struct TcBench {
    TcBench() {
        UseWorkFolder();
        TAPrintLogSetLevel(1);
        ixtest::UseFormatValueKey();
        home = folder.path() + "/";
        {
            std::lock_guard lock(server.infoMutex);
            tc_test::ScriptLogin(server.script);
        }
        server.Start();
        model = new CTcCliModel(home.c_str(), nullptr, nullptr, nullptr, 1, 14, 1);
        char text[256] = {};
        model->Startup(text, sizeof(text));
        model->SetSteps(&CTcJobSteps::Instance());
        model->m_settings.bPeerOption = 0;
        client = model->CreateClient(0);
        client->SetLoginIdentity(8, "U1001", "secret-one", "secret-zero");
    }
    ~TcBench() {
        Drop();
        model->ReleaseClient(client);
        model->Release();
    }
    bool Login() {
        peer = model->CreatePeer(0);
        client->AttachPeer(peer);
        client->SetState(TCSTATE_CREATED);
        if (!peer->ConnectPlain("tc", "127.0.0.1", server.Port(), 0, peer)) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (peer->GetState() != SKEP_PEER_CONNECTED) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        auto* job = new CTcJob(static_cast<BYTE>(0), 100, SKEPJOB_WAITABLE, nullptr, TCJOB_NO_EXECUTE);
        job->Reinit(model, TCJOB_LOGIN, SKEPJOB_WAITABLE, nullptr);
        job->BindClient(client);
        job->Execute();
        const bool ok = job->WaitFinished(10000) && job->GetErrType() == 0;
        job->Release();
        return ok;
    }
    void Drop() {
        if (!peer) return;
        client->AttachPeer(nullptr);
        peer->Close(2, 6, nullptr, TRUE);
        peer->Release();
        peer = nullptr;
    }
    bool Call() {
        auto* job = new CTcJob(client, 0, static_cast<BYTE>(0), static_cast<WORD>(908), SKEPJOB_WAITABLE, nullptr,
                               nullptr, TCJOB_SKIP_PRECHECK);
        const bool ok = job->WaitFinished(10000) && job->GetErrType() == 0;
        job->Release();
        return ok;
    }

    bench_files::TempFolder folder{"tc-bench"};
    std::string home;
    peers::TcServer server;
    CTcCliModel* model = nullptr;
    CTcClient* client = nullptr;
    CTcPeer* peer = nullptr;
};

void TcLogin(benchmark::State& state) {
    TcBench b;
    for (auto _ : state) {
        if (!b.Login()) {
            state.SkipWithError("login failed");
            break;
        }
        state.PauseTiming();
        b.Drop();
        state.ResumeTiming();
    }
}
BENCHMARK(TcLogin)->UseRealTime()->Unit(benchmark::kMillisecond);

void TcFunctionCall(benchmark::State& state) {
    TcBench b;
    if (!b.Login()) state.SkipWithError("login failed");
    for (auto _ : state) {
        if (!b.Call()) {
            state.SkipWithError("call failed");
            break;
        }
    }
}
BENCHMARK(TcFunctionCall)->UseRealTime();

void RawRoundTrip(benchmark::State& state) {
    peers::EchoServer echo;
    echo.Start();
    int s = ConnectTo(echo.Port());
    std::string frame(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        WriteFull(s, frame.data(), frame.size());
        ReadFull(s, frame.data(), frame.size());
    }
    ::close(s);
}
BENCHMARK(RawRoundTrip)->Arg(88)->Arg(161)->Arg(420)->UseRealTime();

// Paired ratio (PairedRatio.h, wall clock): one TC50 call against one raw round trip of 420 bytes;
// floor_x is that round trip plus the two thread hand-overs the engine's rules add (HandOver.h).
void TC50Call_vsRawRoundTrip(benchmark::State& state) {
    TC50Calls calls;
    if (!calls.ok) {
        state.SkipWithError("login failed");
        return;
    }
    peers::EchoServer echo;
    echo.Start();
    int s = ConnectTo(echo.Port());
    std::string frame(420, 'x');
    bench_handover::PingPong handOvers;
    bench_ratio::RunPairsWithFloor(
        state, [&] { calls.Call(); },
        [&] {
            WriteFull(s, frame.data(), frame.size());
            ReadFull(s, frame.data(), frame.size());
        },
        [&] { handOvers.Run(); },
        bench_ratio::Clock::kWall);
    ::close(s);
}
BENCHMARK(TC50Call_vsRawRoundTrip)->Iterations(1)->UseRealTime();

}  // namespace

namespace {

// The RAW anchor's client type: every family this program binds keeps its own type, so the bench
// client takes one that none of them uses.
constexpr const char* kRawClientType = "CT_CTP";

// Paired ratio (PairedRatio.h, wall clock): a family's call against RAW Execute with the same bytes
// on the wire each way, in the same run. Both are synchronous engine jobs with the same hand-overs,
// so time_x is what the family's job adds to a RAW job.
template <typename Calls>
void CallVsRawExecute(benchmark::State& state, size_t rawBody) {
    Calls calls;
    bench_raw::RawJobs raw(rawBody, kRawClientType);
    if (!calls.ok || !raw.ok) {
        state.SkipWithError(!calls.ok ? "call set-up failed" : "RAW set-up failed");
        return;
    }
    bench_ratio::RunPairs(
        state, [&] { calls.Call(); }, [&] { raw.Run(); }, bench_ratio::Clock::kWall);
}

// The named call is 142 bytes each way (head, option area, 64-byte body): RAW's head is 14 bytes.
void INetNamedCall_vsRawExecute(benchmark::State& state) { CallVsRawExecute<InetCalls>(state, 88 - 14); }
BENCHMARK(INetNamedCall_vsRawExecute)->Iterations(1)->UseRealTime();

// The trade call is 260 bytes each way (HTTP head, binary head, one 48-byte cipher run).
void FiveXHCall_vsRawExecute(benchmark::State& state) { CallVsRawExecute<FiveXHCalls>(state, 161 - 14); }
BENCHMARK(FiveXHCall_vsRawExecute)->Iterations(1)->UseRealTime();

}  // namespace
