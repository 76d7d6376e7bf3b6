/*
 * Sets up an in-process engine against a local server and runs synchronous RAW jobs on one open
 * client. RawJobs starts the server, gives its port to Engine, then opens the client and checks a
 * first job; after that, Run repeats the same job without reading its outcome. Teardown goes the
 * other way: client, queue, engine, server.
 */
#include "bench/RawJobs.h"

using qor::taapi::IJob;

namespace bench_raw {

BenchClient::BenchClient() {
    m_nFamily = 11;
    m_nFamilyValue = 4;
    m_cHeadVersion = 11;
    m_bHaveBalance = false;
}
RT_IMPLEMENT_CLASS(BenchClient, CTAClient)

Engine::Engine(uint16_t port, const std::string& extra, const char* clientType)
    : folder("taapi-bench"), home(folder.path() + "/"), type(clientType) {
    // The extra text goes in unescaped, so it must be well-formed XML that may stand inside
    // TAEngine.
    std::string xml = "<Config><TAEngine>" + extra +
                      "<ClusterGroup><Cluster ID=\"1\" Name=\"main\"><Host ID=\"1\" Name=\"h\" "
                      "Addr=\"127.0.0.1\" Port=\"" +
                      std::to_string(port) + "\"/></Cluster></ClusterGroup></TAEngine></Config>";
    facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), home.c_str(), "");
    engine = facade->GetEngine();
    // The class is bound to the type before the engine starts and before NewClient creates a
    // client of that type.
    classSet = engine->SetClientClass(type.c_str(), RTCLASS(BenchClient));
    char message[128] = {};
    facade->StartupEx(message, sizeof(message));
    sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
}

Engine::~Engine() {
    sync->Release();
    facade->ShutDown(1);
    facade->ClearupEx();
    facade->Release();
}

// The caller releases the client through ToIClient(), as ~RawJobs does.
CTAClient* Engine::NewClient() { return CTAClient::FromIClient(facade->CreateClient(type.c_str(), 1)); }

uint32_t Engine::Run(CTAClient* client, const char* cls, void (*setup)(IJob*, void*), void* data) {
    IJob* job = facade->CreateJob(client->ToIClient(), cls, 0, 0, nullptr, sync);
    // setup fills in the job between its creation and Execute; data reaches it unchanged.
    if (setup) setup(job, data);
    job->Execute();
    uint32_t errType = 0;
    // The error type has to be fetched before Release gives the job up.
    job->Get("ErrType", &errType);
    job->Release();
    return errType;
}

RawJobs::RawJobs(size_t bodySize, const char* clientType)
    : server(peers::SkepFamily::F11), started(server.Start()), e(server.Port(), "", clientType),
      body(bodySize, 'r') {
    // On this return client stays null and ok false.
    if (!e.classSet) return;
    client = e.NewClient();
    // One checked call first; the timed calls skip reading the outcome, as a caller that only
    // waits for the job would.
    auto setBody = [](IJob* job, void* self) {
        const std::string& b = static_cast<RawJobs*>(self)->body;
        job->Set("CmdNo", 7001);
        job->Set("Body", b.data(), static_cast<int>(b.size()));
    };
    ok = client && e.Open(client) && e.Run(client, "CTAJob_RAW", setBody, this) == 0;
}

RawJobs::~RawJobs() {
    // This runs before the member e is destroyed, so the client is released while its engine is
    // still up.
    if (client) client->ToIClient()->Release();
}

void RawJobs::Run() {
    // Needs a non-null client, so check ok before calling.
    IJob* job = e.facade->CreateJob(client->ToIClient(), "CTAJob_RAW", 0, 0, nullptr, e.sync);
    job->Set("CmdNo", 7001);
    job->Set("Body", body.data(), static_cast<int>(body.size()));
    job->Execute();
    job->Release();
}

}  // namespace bench_raw
