/*
 * Runs an engine against a loopback listener and a fake trader, and turns what comes back into
 * plain values for tests to compare. A test calls Open to get the trader interface started and its
 * front connected, usually LogIn next, then Start to issue a call. It answers through the fake,
 * and Finish takes the completed job off the queue and copies its result before letting the job
 * go. Counts of the fake's recorded calls, taken before a job executes, tell new activity from
 * old. Finish expects the next completed job to be its own, so jobs that complete earlier must be
 * taken off first.
 */
#include "tests/ctp/CtpClientFixture.h"
#include "tests/taapi/TaapiTestUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "formats/Json.h"
#include "taapi/TAPrintLog.h"

namespace ctp_test {

RT_IMPLEMENT_CLASS(RecordingPushJob, CTAOriginJob)

int RecordingPushJob::_set(const char* name, va_list args) {
    // The caller's argument list must match the option: one int, one string, or a pointer followed
    // by its length.
    if (std::strcmp(name, "PushType") == 0) {
        pushType = va_arg(args, int);
    } else if (std::strcmp(name, "PushCmdDesc") == 0) {
        const char* text = va_arg(args, const char*);
        // A null text is kept as an empty string, since a std::string can't be assigned from a
        // null pointer.
        command = text ? text : "";
    } else if (std::strcmp(name, "PushTQL") == 0) {
        // Only the pointer is kept, so the bytes can be read back only while the caller's buffer
        // lives.
        tql = va_arg(args, const BYTE*);
        tqlLength = va_arg(args, int);
    } else {
        // No argument has been read at this point, so the base class gets the list from its start.
        return CTAOriginJob::_set(name, args);
    }
    return 0;
}

// Mirrors _set with addresses to write to. The text handed out points into command and holds until
// command changes or the job is destroyed.
void RecordingPushJob::_get(const char* name, va_list args) {
    if (std::strcmp(name, "PushType") == 0) {
        *va_arg(args, int*) = pushType;
    } else if (std::strcmp(name, "PushCmdDesc") == 0) {
        *va_arg(args, const char**) = command.c_str();
    } else if (std::strcmp(name, "PushTQL") == 0) {
        *va_arg(args, const BYTE**) = tql;
        *va_arg(args, int*) = tqlLength;
    } else {
        CTAOriginJob::_get(name, args);
    }
}

JobResult ResultOf(qor::taapi::IJob* job) {
    JobResult r;
    const char* info = nullptr;
    job->Get("ErrType", &r.type);
    job->Get("ErrCode", &r.code);
    job->Get("ErrInfo", &info);
    r.info = taapi_test::FromGbk(info);
    // The job still owns the info and body it hands out, so both are copied here, before a caller
    // releases the job.
    const BYTE* body = nullptr;
    int length = 0;
    job->Get("Body", &body, &length);
    // Copying by length keeps zero bytes inside the body; a null body leaves the string empty.
    if (body) r.body.assign(reinterpret_cast<const char*>(body), static_cast<size_t>(length));
    return r;
}

std::vector<OperationCase> AllOperations() {
    using ctp::test::FakeTrader;
    // Log-in and log-out are spelled out by hand; the macro below appends the others from the
    // shared operation list, so an operation added there is picked up here too.
    std::vector<OperationCase> all = {
        {"UserLogin", &ctp::RecordTraits<ctp::UserLoginRecord>::info,
         [](FakeTrader& f, int32_t n, bool with) {
             f.answer(&CThostFtdcTraderSpi::OnRspUserLogin,
                      with ? std::optional(ctp::LoginAnswerRecord{}) : std::nullopt, std::nullopt, n, true);
         }},
        {"UserLogout", &ctp::RecordTraits<ctp::UserLogoutRecord>::info,
         [](FakeTrader& f, int32_t n, bool with) {
             f.answer(&CThostFtdcTraderSpi::OnRspUserLogout,
                      with ? std::optional(ctp::UserLogoutRecord{}) : std::nullopt, std::nullopt, n, true);
         }},
    };
// Derives both the name and the callback from one token: an Op of QryOrder gives "QryOrder" and
// OnRspQryOrder. The error record is left out and the last flag is set, so one answer completes
// the call.
#define CTP_TEST_OPERATION(Op, RequestT, AnswerT)                                                             \
    all.push_back({#Op, &ctp::RecordTraits<ctp::RequestT>::info, [](FakeTrader& f, int32_t n, bool with) {    \
                       f.answer(&CThostFtdcTraderSpi::OnRsp##Op, with ? std::optional(ctp::AnswerT{}) : std::nullopt, \
                                std::nullopt, n, true);                                                        \
                   }});
    CTP_REQUEST_OPERATIONS(CTP_TEST_OPERATION)
#undef CTP_TEST_OPERATION
    return all;
}

AnswerParts Parse(const std::string& answer) {
    AnswerParts parts;
    parts.raw = answer;
    JsonVariantPtr root = JsonVariantParse(answer.c_str(), 936, 936);
    // Returning early leaves ok false with raw filled in, so a failing test can still show the
    // text.
    if (JsonVariantGetType(root) != JT_ARRAY || JsonVariantGetCount(root) < 3) return parts;
    parts.elements = static_cast<size_t>(JsonVariantGetCount(root));
    JsonVariantPtr status = JsonVariantGetElement(root, 0, 0);
    JsonVariantPtr header = JsonVariantGetElement(root, 1, 0);
    // The status must have exactly five elements, though only the first three are read.
    if (JsonVariantGetCount(status) != 5) return parts;
    parts.error = JsonVariantAsInteger(JsonVariantPtr(JsonVariantGetElement(status, 0, 0)));
    parts.text = JsonVariantAsStr(JsonVariantPtr(JsonVariantGetElement(status, 1, 0)), 0);
    parts.count = JsonVariantAsInteger(JsonVariantPtr(JsonVariantGetElement(status, 2, 0)));
    for (int i = 0; i < JsonVariantGetCount(header); ++i)
        parts.header.push_back(JsonVariantAsStr(JsonVariantPtr(JsonVariantGetElement(header, i, 0)), 0));
    std::string text;
    // Rows start at index 3. An answer of five elements gives two rows, from indexes 3 and 4; the
    // element at index 2 is only counted.
    for (int i = 3; i < JsonVariantGetCount(root); ++i) {
        JsonVariantToString(JsonVariantPtr(JsonVariantGetElement(root, i, 0)), 1, text);
        parts.rows.push_back(text);
    }
    parts.ok = true;
    return parts;
}

int CountOf(const std::string& array) {
    JsonVariantPtr root = JsonVariantParse(array.c_str(), 936, 936);
    // -1 marks text that is no array, which keeps it apart from an empty array's 0.
    return JsonVariantGetType(root) == JT_ARRAY ? JsonVariantGetCount(root) : -1;
}

namespace {
// Polls up to 3000 times at 10 ms, about 30 seconds, and returns false on timeout. Open and Start
// ignore that result and carry on, so a timeout shows in what they do next.
template <class Done>
bool WaitFor(Done done) {
    // Generous: a loaded machine may take seconds to run an engine job.
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checks once more, because the condition may have come true during the last sleep.
    return done();
}
}  // namespace

CtpClientTest::CtpClientTest() {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/ctp-test-XXXXXX";
    home = std::string(::mkdtemp(pattern)) + "/";
    TAPrintLogClose();
    TAPrintLogOpen((home + "taapi.log").c_str(), 5, FALSE, 1 << 24);

    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the system pick a free one, so test processes running side
    // by side don't collide. getsockname then reads the chosen port back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 16);
    // Nothing accepts on this socket: the system completes connections into the listen backlog,
    // which is enough for a probe that only connects.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);

    CTAClientCTP::Register();
    // Built only now because the host entry needs the port found above.
    const std::string xml = "<Config><TAEngine><ClusterGroup><Cluster ID=\"1\" Name=\"futures\">"
                            "<Host ID=\"4\" Name=\"front\" Addr=\"127.0.0.1\" Port=\"" +
                            std::to_string(port) + "\"/></Cluster></ClusterGroup></TAEngine></Config>";
    facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), home.c_str(), "");
    engine = facade->GetEngine();
    // Named before the engine starts, so that the pushes it makes use the recording class.
    engine->AddJobClass("CTAJob_PushingX7ByChain", RTCLASS(RecordingPushJob));
    char message[128] = {};
    // A constructor can't use the ASSERT macros, since they return from the function, so set-up
    // failures are reported and construction goes on.
    EXPECT_TRUE(facade->StartupEx(message, sizeof message)) << message;
    queue = facade->QueryJobQueue(nullptr);
    client = dynamic_cast<CTAClientCTP*>(engine->CreateClient("CT_CTP", 1));
    EXPECT_NE(client, nullptr);
    client->Set("LoginID", "acct9");
}

CtpClientTest::~CtpClientTest() {
    // Lets callbacks still queued on the fake finish before the client they reach is torn down.
    fake.drain();
    if (waitingOpen) {
        // The session closes a client it gives up on, which lets go of the waiting open job.
        qor::taapi::IJob* close = facade->CreateJob(client->ToIClient(), "CTAJob_Close", 0, 0, nullptr, nullptr);
        close->Execute();
        // Two jobs may complete here, the close and the open it lets go. These releases are for
        // the queue's hand-over; the references from CreateJob are released separately.
        for (int i = 0; i < 2; ++i) {
            if (qor::taapi::IJob* done = Next()) done->Release();
        }
        close->Release();
    }
    if (queue) queue->Release();
    facade->ShutDown(1);
    facade->ClearupEx();
    if (waitingOpen) waitingOpen->Release();
    // The qualified name calls CSkepClient's own Release, without virtual dispatch.
    if (client) client->CSkepClient::Release(nullptr, 0);
    facade->Release();
    CTAClientCTP::Unregister();
    ::close(listener);
    TAPrintLogClose();
    std::error_code ec;
    // The error_code form doesn't throw when removal fails, which matters in a destructor.
    std::filesystem::remove_all(home, ec);
}

qor::taapi::IJob* CtpClientTest::Next(int ms) {
    int error = 0;
    return queue->GetCompletedJob(ms, &error);
}

JobResult CtpClientTest::Finish(qor::taapi::IJob* job) {
    // The job is released twice, once for the queue's hand-over and once for the caller's
    // reference from CreateJob. On timeout the result keeps its default type 0xFFFF and only the
    // caller's reference is released.
    qor::taapi::IJob* done = Next();
    EXPECT_EQ(done, job);
    JobResult r = done ? ResultOf(done) : JobResult{};
    if (done) done->Release();
    job->Release();
    return r;
}

JobResult CtpClientTest::Open(bool connect) {
    qor::taapi::IJob* job = facade->CreateJob(client->ToIClient(), "CTAJob_Open", 0, 0, nullptr, nullptr);
    // Without this count, a "Start" left from an earlier Open would end the wait below at once.
    const size_t before = fake.calls().size();
    job->Execute();
    // Until the interface started, or the job ended without one: a front reported any earlier
    // reaches no callback object, and right after "Create" the object may not be live yet.
    auto* origin = dynamic_cast<CTAOriginJob*>(job);
    WaitFor([&] {
        auto names = fake.callNames();
        return (names.size() > before && names.back() == "Start") || origin->IsCompleted();
    });
    // Without connect, the job stays pending and the destructor finishes it. If no interface is
    // live, the job has ended by itself and goes straight to Finish.
    if (fake.hasLiveObject() && !connect) {
        waitingOpen = job;
        return {};
    }
    if (connect && fake.hasLiveObject()) fake.frontConnected();
    return Finish(job);
}

qor::taapi::IJob* CtpClientTest::Start(const std::string& operation, const std::string& body,
                                       const std::string& prefix) {
    qor::taapi::IJob* job = facade->CreateJob(client->ToIClient(), "CTAJob_InetTJS", 0, 0, nullptr, nullptr);
    const std::string name = prefix + operation;
    job->Set("Name", name.c_str());
    // An empty body leaves the option unset instead of setting it to zero length.
    if (!body.empty()) job->Set("Body", body.data(), static_cast<int>(body.size()));
    // Taken before Execute, because the request may be recorded while Execute is still running.
    const size_t before = RequestCount();
    job->Execute();
    auto* origin = dynamic_cast<CTAOriginJob*>(job);
    // A call refused before it reaches the fake makes no request, so completion ends the wait as
    // well.
    WaitFor([&] { return RequestCount() > before || origin->IsCompleted(); });
    return job;
}

JobResult CtpClientTest::Run(const std::string& operation, const std::string& body) {
    // Nothing answers between the two steps, so a call that needs an answer must have one scripted
    // on the fake beforehand.
    return Finish(Start(operation, body));
}

size_t CtpClientTest::RequestCount() {
    size_t n = 0;
    // rfind from position 0 is a prefix test: "ReqUserLogin" adds one, while "RegisterSpi" adds
    // nothing.
    for (const auto& call : fake.calls()) n += call.op.rfind("Req", 0) == 0;
    return n;
}

ctp::test::TraderCall CtpClientTest::LastRequest() {
    auto calls = fake.calls();
    // Searches from the newest call backwards; with no request recorded the result is a default
    // call.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->op.rfind("Req", 0) == 0) return *it;
    }
    return {};
}

void CtpClientTest::Disconnect() {
    fake.frontDisconnected(0);
    // Waits for the closed notice, so that a later Finish doesn't take it for its own job.
    if (qor::taapi::IJob* closed = Next()) closed->Release();
}

void CtpClientTest::LogIn(int32_t frontId, int32_t sessionId, const char* maxOrderRef) {
    qor::taapi::IJob* job = Start("UserLogin", "[{}]");
    // Zeroed first, so fields not set below are empty. maxOrderRef must fit its field with the
    // terminator, as strcpy checks no length.
    ctp::LoginAnswerRecord answer{};
    std::strcpy(answer.BrokerID, "b1");
    std::strcpy(answer.UserID, "u1");
    std::strcpy(answer.MaxOrderRef, maxOrderRef);
    answer.FrontID = frontId;
    answer.SessionID = sessionId;
    // The answer carries the recorded request's number, which ties it to this call; Start has
    // already waited for that request.
    fake.answer(&CThostFtdcTraderSpi::OnRspUserLogin, std::optional(answer), std::nullopt,
                LastRequest().requestId, true);
    JobResult r = Finish(job);
    EXPECT_EQ(r.type, 0u);
}

}  // namespace ctp_test
