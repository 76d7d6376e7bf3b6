// The protocol families against the fake servers: a started engine whose families come from this
// library, the INet-style server of packet type 11 on loopback, and helpers to wait for a client's
// steps and read the requests the server saw.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "tcapi/TcapiFamilies.h"
#include "tests/peers/skep/InetServer.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace tcapi_test {

// The load answer of requests 9900: capacity at 1, current load at 5, 25 bytes in all.
std::string LoadAnswer(uint32_t capacity, uint32_t current, size_t size = 25);
// Little-endian helpers for hand-built fixtures.
std::string U16(uint32_t v);
std::string U32(uint32_t v);
// A length-prefixed block (16-bit length) and an address in its 16-byte wire form.
std::string Block(const std::string& bytes);
std::string Ip16(const char* text);
using taapi_test::BodyOf;
using taapi_test::JobResult;
using taapi_test::ResultOf;
std::string ClassOf(qor::taapi::IJob* job);

// Polls the condition every few milliseconds for up to ms (network round trips, not timers).
bool WaitFor(const std::function<bool()>& done, int ms = 15000);

class FamilyTest : public ::testing::Test {
protected:
    FamilyTest();
    ~FamilyTest() override;

    // Starts the engine (its one cluster on the port, extra inside "TAEngine") and makes the
    // client of the type; port 0 starts the packet-11 server and takes its port.
    void Start(const char* type, const std::string& extra = "", uint16_t port = 0);
    CTAClient* NewClient(const char* type);
    // The commands the server saw and the engine log's lines that match, for failure messages.
    std::string Diagnose(const char* pattern = "StepConnect");
    // Ends the engine and its client, so a test can start another.
    void TearDownEngine();
    std::vector<uint16_t> Commands();
    // Requests of one command, in order.
    std::vector<peers::SkepPacket> RequestsOf(uint16_t cmd);
    qor::taapi::IJob* NewJob(const char* cls, CTAClient* c = nullptr, bool sync = true);
    // The next job of the engine's default queue within ms, null when none.
    qor::taapi::IJob* NextDefault(int ms);

    taapi_test::TempDir dir;
    peers::InetServer inet;
    qor::taapi::Engine* facade = nullptr;
    CTAEngine* engine = nullptr;
    CTAClient* client = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
    qor::taapi::IJobQueue* defaultQueue = nullptr;
};

}  // namespace tcapi_test
