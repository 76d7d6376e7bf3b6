// The engine's jobs against the fake SKEP server: a family-11 client with test request numbers for
// its loader, heartbeat and close requests, and a fixture with a started engine, one client and a
// server on loopback. Connect() gives the client an established peer without the open job.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPeer.h"
#include "tests/peers/skep/SkepFamilyServer.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace taapi_test {

enum : uint16_t {
    kLoaderRequest = 9900,
    kHeartbeatRequest = 9905,
    kCloseRequest = 9906,
    kBalanceRequest = 9930,
};

class LinkClient : public CTAClient {
    RT_DECLARE_CLASS(LinkClient)
public:
    LinkClient();
    ~LinkClient() override;

    SKEPTRANS* HeartBeatRequestBuilder(CTAPeer* peer, int user) override;
    BOOL HeartBeatAnswerHandler(CTAPeer* peer, SKEPMSG* answer) override;
    SKEPTRANS* CloseRequestBuilder(CTAPeer* peer, int user) override;
    BOOL CloseAnswerHandler(CTAPeer* peer, SKEPMSG* answer) override;
    SKEPTRANS* LoaderRequestBuilder(CTAPeer* peer, int user) override;
    BOOL LoaderAnswerHandler(CTAPeer* peer, SKEPMSG* answer, TAOpenCandidate* candidate) override;
    BOOL HaveBalance() override { return haveBalance; }
    // The host finder's probe: a short text request; the answer is the text "current/maximum".
    BOOL BalanceRequestBuilder(BYTE* body, int room, const IPADDR16& local, UINT64 mac, uint16_t* request,
                               int* length) override;
    BOOL BalanceAnswerHandler(const BYTE* body, int length, FINDINFO* info) override;

    std::atomic<int> heartbeatAnswers{0};
    std::atomic<int> closeAnswers{0};
    std::atomic<int> closeBuilds{0};
    std::atomic<int> loaderAnswers{0};
    bool failHeartbeatBuild = false;
    BOOL haveBalance = TRUE;
    // Clients of this class not yet destroyed: whether an engine let go of everything it made.
    static std::atomic<int> alive;
};

// The INet family's class name, for the jobs that insist on an INet client.
class CTAClientMC : public LinkClient {
    RT_DECLARE_CLASS(CTAClientMC)
};

// The server answers the host finder's probe with the load text "current/maximum" after a delay.
void AnswerBalance(peers::SkepFamilyServer& server, const std::string& load, int delayMs = 0);


class EngineJobTest : public ::testing::Test {
protected:
    EngineJobTest();
    ~EngineJobTest() override;
    // Engine configuration text with one cluster whose hosts are the given loopback ports;
    // extra is put inside "TAEngine".
    static std::string ConfigFor(std::initializer_list<uint16_t> ports, const std::string& extra = "");
    // Creates and starts the engine (once) with the server's port unless a text is given.
    void StartEngine(const std::string& xml = "");
    LinkClient* NewClient();
    // An established peer on the server for the client (waits for the connection).
    bool Connect(LinkClient* c);
    qor::taapi::IJob* NewJob(const char* cls, bool sync = true, LinkClient* c = nullptr);
    // The next job of the default queue within ms.
    qor::taapi::IJob* NextDefault(int ms = 3000);
    std::string log() const { return ReadFile(dir / "taapi.log"); }

    TempDir dir;
    // The class behind "CT_INET".
    const RTCLASS* clientClass = RTCLASS(LinkClient);
    peers::SkepFamilyServer server{peers::SkepFamily::F11};
    qor::taapi::Engine* facade = nullptr;
    CTAEngine* engine = nullptr;
    LinkClient* client = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
    qor::taapi::IJobQueue* defaultQueue = nullptr;
    std::atomic<int> notified{0};
};

}  // namespace taapi_test
