// The file service's download answers, as the engine hands them to the download jobs. A loopback
// server answers the job's "QORDFS.DownLoad" or "QORDFS.DownLoadEX" call with the fragments of the
// input; the job takes the head (digest, size, blocks), writes the blocks into the local file and
// checks the digest. Input: byte 0 bit 0 the numbered download (DownLoadEX), bit 1 a side file
// left by an interrupted download, which is the next 72 bytes (the resume record) and stands beside
// a local file of 4096 bytes; then the answer fragments, each a 2-byte little-endian length and
// its body. With bit 2 the job is instead the pipelined upload (CTAJob_TFSUpLoadEx) of a local file
// of 5000 bytes: the fragments answer its calls one each in the order they come (the head, the
// blocks, the end), and the calls past them get the fake file service's own answers; with bits 2
// and 3 it is the chained upload (CTAJob_TFSUpLoad), whose every call is a job of its own that the
// client's job filter follows with the next, answered the same way. A job whose answers were cut
// short times out as soon as the server has been quiet a moment. Nothing may crash, and nothing
// is written outside the scratch folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz/FuzzInputs.h"
#include "fuzz/LiveJobs.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob_TFS.h"
#include "taapi/TAJob_TFSUpLoad.h"
#include "taapi/TAPeer.h"
#include "tests/peers/skep/FileService.h"
#include "tests/peers/skep/JobHandlers.h"
#include "tests/peers/skep/SkepFamilyServer.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace tfs_answers_fuzz {

// A family-11 client that is connected by hand, without the open job. It bears the INet client's
// class name, which the chained upload insists on.
class CTAClientMC : public CTAClient {
    RT_DECLARE_CLASS(CTAClientMC)
public:
    CTAClientMC() {
        m_nFamily = 11;
        m_nFamilyValue = 4;
        m_cHeadVersion = 11;
    }
};
RT_IMPLEMENT_CLASS(CTAClientMC, CTAClient)

}  // namespace tfs_answers_fuzz

namespace {

using FuzzFileClient = tfs_answers_fuzz::CTAClientMC;

// One engine, server and connected client for the whole run. It is shut down at exit before the
// statics its first job made, hence by an exit handler registered after that job.
struct FileLink {
    fuzz_inputs::ScratchFolder scratch{"qor_fuzz_tfs_"};
    peers::SkepFamilyServer server{peers::SkepFamily::F11};
    peers::JobHandlers handlers;
    // The file service answering the upload's calls past the input's answers, new for each
    // upload so that nothing of one stays for the next.
    struct Service {
        peers::FileService files;
        peers::JobHandlers handlers;
        Service() {
            files.Install(handlers);
            handlers.keepCalls = false;
        }
    };
    std::unique_ptr<Service> service;
    std::mutex mutex;
    peers::JobHandlers::Reply reply;
    // The upload's answers, one a call, and how many calls came.
    std::vector<std::string> uploadAnswers;
    size_t uploadCalls = 0;
    qor::taapi::Engine* facade = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
    FuzzFileClient* client = nullptr;
    bool ready = false;

    FileLink() {
        for (const char* name : {"QORDFS.DownLoad", "QORDFS.DownLoadEX"})
            handlers.OnCall(name, [this](const peers::NamedCall&) {
                std::lock_guard<std::mutex> lock(mutex);
                return reply;
            });
        for (const char* name : {"QORDFS.UpLoadHead", "QORDFS.UpLoadBody", "QORDFS.UpLoadOver"})
            handlers.OnCall(name, [this](const peers::NamedCall& call) {
                std::lock_guard<std::mutex> lock(mutex);
                if (uploadCalls < uploadAnswers.size() || !service) {
                    peers::JobHandlers::Reply given;
                    given.fragments.push_back({"", uploadCalls < uploadAnswers.size() ? uploadAnswers[uploadCalls] : ""});
                    ++uploadCalls;
                    return given;
                }
                ++uploadCalls;
                return service->handlers.Dispatch(call);
            });
        server.keepRequests = false;
        // A connection made again after a drop gets a thread late in the run; no server thread is
        // alive at a leak check (see EndThreadsWhenIdle).
        server.EndThreadsWhenIdle(true);
        handlers.keepCalls = false;
        handlers.Install(server);
        if (!server.Start()) return;
        // An answer cut short leaves its job waiting until the time-out: two seconds, not the
        // default half minute.
        const std::string xml = "<Config><TAEngine><CoreTimeout JobTimeout=\"2000\"/><ClusterGroup><Cluster ID=\"1\" Name=\"main\"><Host ID=\"1\" "
                                "Name=\"h1\" Addr=\"127.0.0.1\" Port=\"" + std::to_string(server.Port()) +
                                "\"/></Cluster></ClusterGroup></TAEngine></Config>";
        facade = CTAEngine::CreateInstance(xml.c_str(), int(xml.size()), (scratch.dir.string() + "/").c_str(), "");
        CTAEngine* engine = facade->GetEngine();
        char message[128] = {};
        if (!engine->SetClientClass("CT_INET", RTCLASS(FuzzFileClient)) || !facade->StartupEx(message, sizeof message))
            return;
        sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
        client = dynamic_cast<FuzzFileClient*>(CTAClient::FromIClient(facade->CreateClient("CT_INET", 1)));
        ready = client && Connect();
    }
    // Connects the client by hand on a new peer: at the start, and again after the server dropped
    // the connection to let go of a job a request held.
    bool Connect() {
        CTAPeer* peer = facade->GetEngine()->CreatePeer(client);
        if (!peer) return false;
        auto* waiter = new taapi_test::ConnectWaiter();
        const bool connected = peer->ConnectPlain("fuzz", "127.0.0.1", server.Port(), 0, waiter) &&
                               waiter->done.WaitEvent(5000) && waiter->ok;
        waiter->Release();
        if (connected) {
            client->AttachPeer(peer);
            client->SetConnState(TACLIENT_ESTABLISHED);
        }
        peer->Release();
        dropped = false;
        return connected;
    }
    // Whether the server dropped the connection since the client connected.
    bool dropped = false;
    // Waits (five seconds at most) until the server serves no connection on a thread, and joins
    // the threads it ended.
    void EndServerThreads() {
        for (int waited = 0; waited < 50000 && server.ServingThreads() > 0; ++waited) usleep(100);
        server.JoinEndedConnections();
    }
    ~FileLink() {
        taapi_test::ReleaseEngine(facade, client, {sync});
        server.Stop();
    }
};

FileLink* fileLink = nullptr;

void writeFile(const std::filesystem::path& path, const void* bytes, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
}

// An upload of a local file, pipelined or chained, its calls answered by the input's fragments.
int tfsUpload(FileLink* link, const uint8_t* data, size_t size, bool chained) {
    const std::filesystem::path local = link->scratch.dir / "upload.bin";
    static const bool written = (writeFile(local, std::string(5000, 'u').data(), 5000), true);
    (void)written;
    std::vector<std::string> answers;
    for (size_t at = 1; at + 2 <= size && answers.size() < 64;) {
        const size_t n = std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
        answers.emplace_back(reinterpret_cast<const char*>(data) + at + 2, n);
        at += 2 + n;
    }
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->uploadAnswers = std::move(answers);
        link->uploadCalls = 0;
        link->service = std::make_unique<FileLink::Service>();
    }
    const char* cls = chained ? "CTAJob_TFSUpLoad" : "CTAJob_TFSUpLoadEx";
    qor::taapi::IJob* job = link->facade->CreateJob(link->client->ToIClient(), cls, 0, 0, nullptr, link->sync);
    if (!job) __builtin_trap();
    job->Set("TFSParam", "fuzz/up.bin", local.c_str(), 1);
    fuzz_jobs::ExecuteTimedOutWhenQuiet(job, link->server);
    CTAEngine* engine = link->facade->GetEngine();
    link->dropped = fuzz_jobs::ReleaseAndWaitGoneOrDrop(engine, job, link->server) || link->dropped;
    // The chain's last step is let go of by the thread that completed it, a moment after the head
    // job is delivered.
    if (THeapList* steps = chained ? engine->JobPools().Find(RTCLASS(CTAJob_TFSUpLoad)) : nullptr)
        for (int waited = 0; waited < 10000 && steps->GetUsedCount() > 0; ++waited) usleep(100);
    fuzz_inputs::WaitServerIdle(link->server);
    link->EndServerThreads();
    std::lock_guard<std::mutex> lock(link->mutex);
    link->service.reset();
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fileLink) fileLink = new FileLink();
    FileLink* link = fileLink;
    if (!link->ready || (link->dropped && !link->Connect())) __builtin_trap();
    if (size == 0) return 0;
    if (data[0] & 4) return tfsUpload(link, data, size, (data[0] & 8) != 0);
    const bool numbered = data[0] & 1;
    const bool resumed = (data[0] & 2) && numbered;
    size_t at = 1;
    const std::filesystem::path local = link->scratch.dir / "download.bin";
    std::error_code ec;
    std::filesystem::remove(local, ec);
    std::filesystem::remove(local.string() + ".cfg", ec);
    if (resumed) {
        if (size < at + TFSResumeRecord::kSize) return 0;
        writeFile(local.string() + ".cfg", data + at, TFSResumeRecord::kSize);
        writeFile(local, std::string(4096, 'r').data(), 4096);
        at += TFSResumeRecord::kSize;
    }
    peers::JobHandlers::Reply reply;
    while (at + 2 <= size && reply.fragments.size() < 64) {
        const size_t n = std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
        reply.fragments.push_back({"", std::string(reinterpret_cast<const char*>(data) + at + 2, n)});
        at += 2 + n;
    }
    if (reply.fragments.empty()) reply.errorCode = -1, reply.errorText = "no such file";
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->reply = std::move(reply);
    }
    qor::taapi::IJob* job = link->facade->CreateJob(link->client->ToIClient(),
                                                    numbered ? "CTAJob_TFSDownLoadEx" : "CTAJob_TFSDownLoad", 0, 0,
                                                    nullptr, link->sync);
    if (!job) __builtin_trap();
    job->Set("TFSParam", "fuzz/remote.bin", local.c_str());
    fuzz_jobs::ExecuteTimedOutWhenQuiet(job, link->server);
    // A download timed out with pieces of its answer still to come is held by its request until
    // they come or the connection ends: the server ends it, and the next input connects again.
    link->dropped = fuzz_jobs::ReleaseAndWaitGoneOrDrop(link->facade->GetEngine(), job, link->server) || link->dropped;
    fuzz_inputs::WaitServerIdle(link->server);
    link->EndServerThreads();
    static const bool dropAtExit = std::atexit([] {
        delete fileLink;
        fileLink = nullptr;
    }) == 0;
    (void)dropAtExit;
    return 0;
}
