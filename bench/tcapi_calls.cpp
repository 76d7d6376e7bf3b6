// The protocol families' calls on loopback, each beside a raw round trip of the same bytes on a
// blocking socket (goal: a call within 2x of its raw round trip):
//   INetNamedCall: a 64-byte named call (9803) on a "CT_INET" client against the fake INet server,
//     beside RawRoundTrip/142 (head, option area and body each way).
//   FiveXHCall: a 5XH trade call under the session key against the fake gateway, beside
//     RawRoundTrip/260 (HTTP head, binary head and one 48-byte cipher run).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "bench/LoopbackSockets.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"
#include "tcapi/TcapiFamilies.h"
#include "tests/peers/proxy/FakeProxy.h"
#include "tests/peers/skep/FiveXHServer.h"
#include "tests/peers/skep/InetServer.h"

namespace {

using namespace bench_sockets;
using qor::taapi::IJob;

std::string TempFolder() {
    char pattern[] = "/tmp/tcapi-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return std::string(made ? made : "/tmp") + "/";
}

// An engine with one cluster on the port and one client of the type.
struct Engine {
    Engine(uint16_t port, const char* type) : home(TempFolder()) {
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
    }
    IJob* Job(const char* cls) { return facade->CreateJob(client, cls, 0, 0, nullptr, sync); }
    uint32_t Run(IJob* job) {
        job->Execute();
        uint32_t type = 0;
        job->Get("ErrType", &type);
        job->Release();
        return type;
    }
    std::string home;
    qor::taapi::Engine* facade = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
    qor::taapi::IClient* client = nullptr;
};

void INetNamedCall(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    peers::InetServer inet;
    inet.On(9900, [](const peers::SkepPacket&) { return std::string(25, '\x01'); });
    inet.On(9803, [](const peers::SkepPacket& p) { return p.body; });
    inet.Start();
    Engine e(inet.Port(), "CT_INET");
    if (e.Run(e.Job("CTAJob_Open")) != 0) state.SkipWithError("open failed");
    const std::string body(64, 'q');
    for (auto _ : state) {
        IJob* job = e.Job("CTAJob_InetTQL");
        job->Set("Name", "svc.echo");
        job->Set("Body", body.data(), static_cast<int>(body.size()));
        if (e.Run(job) != 0) state.SkipWithError("call failed");
    }
}
BENCHMARK(INetNamedCall)->UseRealTime();

void FiveXHCall(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    peers::FiveXHServer gateway(0);
    gateway.Start();
    Engine e(gateway.Port(), "CT_5XH");
    if (e.Run(e.Job("CTAJob_Open")) != 0 || e.Run(e.Job("CTAJob_5xhSSLTouch")) != 0 ||
        e.Run(e.Job("CTAJob_5xhSSLShake")) != 0)
        state.SkipWithError("key exchange failed");
    for (auto _ : state) {
        IJob* job = e.Job("CTAJob_5xHttp");
        job->Set("FuncType", 1);
        job->Set("FuncID", 2);
        job->Set("Body", "ACCOUNT=7", 9);
        if (e.Run(job) != 0) state.SkipWithError("call failed");
    }
}
BENCHMARK(FiveXHCall)->UseRealTime();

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
BENCHMARK(RawRoundTrip)->Arg(142)->Arg(260)->UseRealTime();

}  // namespace
