#pragma once
// The engine's RAW Execute as an anchor: a synchronous CTAJob_RAW on an open client of the engine's
// own family (11) against the fake family-11 server, which echoes the body. The protocol families'
// calls are measured against it, so what they add above a RAW job is their own work.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/TempFolder.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "tests/peers/skep/SkepFamilyServer.h"

namespace bench_raw {

// A client of family 11 with head version 11 and no balance step.
class BenchClient : public CTAClient {
    RT_DECLARE_CLASS(BenchClient)
public:
    BenchClient();
};

// An engine with one cluster on the port whose clients of `clientType` are bench clients, started,
// with a synchronous job queue. `extra` goes into the engine's configuration before the clusters.
struct Engine {
    explicit Engine(uint16_t port, const std::string& extra = "", const char* clientType = "CT_INET");
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    CTAClient* NewClient();
    // Runs a job synchronously; its error type.
    uint32_t Run(CTAClient* client, const char* cls, void (*setup)(qor::taapi::IJob*, void*) = nullptr,
                 void* data = nullptr);
    bool Open(CTAClient* client) { return Run(client, "CTAJob_Open") == 0; }

    bench_files::TempFolder folder;
    std::string home;
    std::string type;
    bool classSet = false;  // the bench client took the type (a family bound to it first keeps it)
    qor::taapi::Engine* facade = nullptr;
    CTAEngine* engine = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
};

// RAW jobs with a body of `bodySize` bytes (a 14-byte head goes in front of it each way).
struct RawJobs {
    explicit RawJobs(size_t bodySize = 64, const char* clientType = "CT_INET");
    ~RawJobs();
    RawJobs(const RawJobs&) = delete;
    RawJobs& operator=(const RawJobs&) = delete;

    // One RAW job, executed and released.
    void Run();

    peers::SkepFamilyServer server;
    bool started;
    Engine e;
    CTAClient* client = nullptr;
    bool ok = false;  // the client is open and a first RAW job succeeded
    const std::string body;
};

}  // namespace bench_raw
