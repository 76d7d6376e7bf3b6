// A started engine with one "CT_CTP" client over the scriptable trader fake, for the adapter's
// tests. The client's cluster names one host on a loopback listener, so the open job's probe
// connects; pushes are made as jobs of a recording pushing class. Jobs that the tests start go to
// the engine's default queue, where Next() picks them up.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ctp/CTAClientCTP.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAOriginJob.h"
#include "tests/peers/ctp/FakeTrader.h"

namespace ctp_test {

// Stands for the engine's pushing job: keeps the push options it is given.
class RecordingPushJob : public CTAOriginJob {
    RT_DECLARE_CLASS(RecordingPushJob)
public:
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    int pushType = 0;
    std::string command;
    const BYTE* tql = nullptr;
    int tqlLength = 0;
};

struct JobResult {
    uint32_t type = 0xFFFF;
    uint32_t code = 0;
    std::string info;
    std::string body;
};
JobResult ResultOf(qor::taapi::IJob* job);

// Every operation a call may name, with its request record and a way to answer it: a zeroed
// answer record or none, with the last flag.
struct OperationCase {
    const char* name;
    const ctp::RecordInfo* info;
    std::function<void(ctp::test::FakeTrader&, int32_t number, bool withRecord)> answer;
};
std::vector<OperationCase> AllOperations();

// An answer or push text taken apart.
struct AnswerParts {
    bool ok = false;
    int32_t error = 0;
    std::string text;
    int32_t count = -1;
    std::vector<std::string> header;
    std::vector<std::string> rows;  // each a compact JSON array
    size_t elements = 0;
    std::string raw;  // the text itself (reading it back trims the texts of rows)
};
AnswerParts Parse(const std::string& answer);
// The number of elements of a compact JSON array text.
int CountOf(const std::string& array);

class CtpClientTest : public ::testing::Test {
protected:
    CtpClientTest();
    ~CtpClientTest() override;

    // Runs the open job to the interface's start; with connect the front then reports connected.
    // Returns the open job's result; an open job still waiting for its front is kept in
    // waitingOpen (type 0xFFFF).
    JobResult Open(bool connect = true);
    // Starts a "JSON://CTP." call and waits until the fake saw a request or the job finished.
    qor::taapi::IJob* Start(const std::string& operation, const std::string& body,
                            const std::string& prefix = "JSON://CTP.");
    // The next finished job of the default queue (the caller releases it), null after ms.
    qor::taapi::IJob* Next(int ms = 30000);
    // Starts a call and returns its result once it finished (for calls that fail at once).
    JobResult Run(const std::string& operation, const std::string& body);
    // The result of a started call once it finished; releases the job.
    JobResult Finish(qor::taapi::IJob* job);
    // The last request the fake recorded.
    ctp::test::TraderCall LastRequest();
    size_t RequestCount();
    // A log-in answer that makes the client's FrontID, SessionID and counter known.
    void LogIn(int32_t frontId = 7, int32_t sessionId = 9, const char* maxOrderRef = "0");
    // The front goes away with nothing pending; the client's closed notice is taken off the queue.
    void Disconnect();
    // Waits until nothing is queued on the fake and the engine delivered what was completed.
    void Settle() { fake.drain(); }

    std::string home;
    int listener = -1;
    uint16_t port = 0;
    ctp::test::FakeTrader fake;
    qor::taapi::Engine* facade = nullptr;
    CTAEngine* engine = nullptr;
    CTAClientCTP* client = nullptr;
    qor::taapi::IJobQueue* queue = nullptr;
    qor::taapi::IJob* waitingOpen = nullptr;
};

}  // namespace ctp_test
