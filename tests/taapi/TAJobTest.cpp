// The job base, the origin job's state table, binary fragments, RAW, the link jobs and the time
// and null jobs, against the fake SKEP server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "clib/Interlocked.h"
#include "fuzz/FuzzInputs.h"
#include "fuzz/LiveJobs.h"
#include "taapi/TAJobLibrary.h"
#include "tests/taapi/Gate.h"
#include "tests/taapi/JobTestFamily.h"

namespace {

using peers::SkepFamilyServer;
using taapi_test::Gate;
using peers::SkepPacket;
using qor::taapi::IJob;
using taapi_test::BodyOf;
using taapi_test::EngineJobTest;
using taapi_test::ResultOf;

// A gate a server handler waits on until the test opens it (bounded).
std::string Fragment(const SkepPacket& request, const std::string& body, uint8_t fragment) {
    // The answer starts as a copy of the request, so it keeps the request's other fields, and only
    // the parts set below change. Encryption and compression are cleared so that the body goes out
    // as given. In these tests fragments 0 and 1 leave a job open and fragment 100 ends it.
    SkepPacket a = request;
    a.option.clear();
    a.body = body;
    a.fragment = fragment;
    a.crypt = 0;
    a.compress = 0;
    return peers::EncodeSkepAnswer(peers::SkepFamily::F11, a, {});
}

// Polls a condition that another thread will make true. The condition is tested before the
// deadline, so one that already holds returns at once, and a false return means it still did not
// hold after the given milliseconds.
template <typename Pred>
bool WaitFor(Pred pred, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Adds a builder for RAW jobs to the engine fixture. Jobs made with the synchronous queue are read
// right after Execute, the others are collected from the default queue through NextDefault.
class TAJobTest : public EngineJobTest {
protected:
    // The caller owns the returned reference and must Release it. The body is passed with its
    // length, so an empty one can be set too. Without the synchronous queue Execute does not wait,
    // and the job turns up on the default queue when it ends.
    IJob* Raw(const std::string& body, bool withSync = true, uint16_t cmd = 7001) {
        IJob* job = NewJob("CTAJob_RAW", withSync);
        EXPECT_NE(job, nullptr);
        job->Set("CmdNo", static_cast<int>(cmd));
        job->Set("Body", body.data(), static_cast<int>(body.size()));
        return job;
    }
};

TEST_F(TAJobTest, RawRequestRoundTripWithSynchronousQueue) {
    // The prefix shows that the body read back came from the server and is not the request's own
    // body.
    server.On(7001, [](SkepFamilyServer::Conn& c, const SkepPacket& r) { c.Answer(r, "re:" + r.body); });
    StartEngine();
    ASSERT_TRUE(Connect(client));
    IJob* job = Raw("ping");
    const char opt[] = "op";
    // The array holds three bytes with its closing zero. Passing 2 leaves the zero out, and the
    // server must see exactly "op".
    job->Set("Option", opt, 2);
    job->Execute();  // waits for the answer
    auto result = ResultOf(job);
    EXPECT_EQ(result.type, 0u);
    EXPECT_EQ(result.code, 0u);
    EXPECT_EQ(result.info, "");
    EXPECT_EQ(BodyOf(job), "re:ping");
    uint16_t last = 0;
    job->Get("LastCmdNo", &last);
    EXPECT_EQ(last, 7001);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].option, "op");
    EXPECT_EQ(requests[0].body, "ping");
    EXPECT_EQ(requests[0].crypt, 0);  // RAW sends without encryption
    const char* cls = nullptr;
    job->Get("ObjClsName", &cls);
    EXPECT_STREQ(cls, "CTAJob_RAW");
    job->Release();
}

// Request buffers are recycled from a shared heap, and a plain RAW request is built without
// clearing its body area: each call must still carry exactly its own option and body, and a
// call that succeeds reports no error text even where the host set one before.
TEST_F(TAJobTest, RawCallsCarryOnlyTheirOwnBytesAndText) {
    server.On(7001, [](SkepFamilyServer::Conn& c, const SkepPacket& r) { c.Answer(r, "re:" + r.body); });
    StartEngine();
    ASSERT_TRUE(Connect(client));
    // The long case runs first on purpose: 6000 times L and 200 times O fill the buffers, so a
    // later short request that sent stale bytes would show them at the server.
    const std::string longBody(6000, 'L');
    const std::string longOption(200, 'O');
    struct Case {
        const char* name;
        // The reference may bind to the temporaries in the table, because brace initialization of
        // an aggregate extends their life to that of the array.
        const std::string& option;
        std::string body;
    } cases[] = {
        {"long", longOption, longBody},
        {"short, no option", std::string(), "ab"},
        {"empty body", std::string(), ""},
        {"short option", std::string("op"), "xyz"},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IJob* job = Raw(c.body);
        // Without an option the setter is not called at all, so this case covers a request whose
        // option area the host left alone.
        if (!c.option.empty()) job->Set("Option", c.option.data(), static_cast<int>(c.option.size()));
        job->Set("ErrInfo", "left by the host");
        job->Execute();
        auto result = ResultOf(job);
        EXPECT_EQ(result.type, 0u);
        EXPECT_EQ(result.info, "");
        EXPECT_EQ(BodyOf(job), "re:" + c.body);
        job->Release();
        auto requests = server.Requests();
        // The server's list grows over the whole test. Checking its size first proves that this
        // job sent exactly one request, so back() below is the one it sent.
        ASSERT_EQ(requests.size(), ++sent);
        EXPECT_EQ(requests.back().option, c.option);
        EXPECT_EQ(requests.back().body, c.body);
    }
}

// The order of the cases matters. The first needs a client that has not connected yet, the second
// connects it, and the part after the loop uses that same connection until the server drops it.
TEST_F(TAJobTest, StateTableFailures) {
    server.On(7002, [](SkepFamilyServer::Conn& c, const SkepPacket& r) { c.Error(r, 123, "refused here"); });
    server.On(7003, [](SkepFamilyServer::Conn& c, const SkepPacket&) { c.Close(); });
    StartEngine();

    struct Case {
        const char* name;
        uint16_t cmd;
        bool connect;
        // Type 7 goes with a result made on the client's side, here 10005 for the missing
        // connection. Type 4 goes with an error answer, whose code 123 and text come through
        // unchanged.
        uint32_t type;
        uint32_t code;
        const char* info;
    } cases[] = {
        {"no peer", 7001, false, 7, 10005, "连接未建立"},
        {"error answer", 7002, true, 4, 123, "refused here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.connect) {
            ASSERT_TRUE(Connect(client));
        }
        IJob* job = Raw("x", true, c.cmd);
        job->Execute();
        auto r = ResultOf(job);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.info, c.info);
        job->Release();
    }
    // The server drops the connection: the transport's failure, typed and coded by the link.
    IJob* job = Raw("x", true, 7003);
    job->Execute();
    auto r = ResultOf(job);
    // The exact type and code depend on how the link notices the loss, so the test rules out
    // success (0) and the local type 7, then rebuilds the expected text from the values the job
    // reported.
    EXPECT_NE(r.type, 0u);
    EXPECT_NE(r.type, 7u);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "通讯错误或者客户机错误(%d:%d)。", r.type, r.code);
    EXPECT_EQ(r.info, expected);
    job->Release();
}

TEST_F(TAJobTest, CancelTimeOutAndTheFirstResultStays) {
    // The gate holds back the answers, so the first job can end only by the cancel and the second
    // only by its time-out.
    Gate gate;
    server.On(7004, [&](SkepFamilyServer::Conn& c, const SkepPacket& r) {
        gate.Wait();
        c.Answer(r, "late");
    });
    StartEngine();
    ASSERT_TRUE(Connect(client));

    IJob* cancelled = Raw("a", false, 7004);
    cancelled->Execute();
    // Waiting for the request at the server makes sure the cancel meets a job that is already sent
    // and waiting for its answer.
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() >= 1; }));
    cancelled->Cancel();
    IJob* done = NextDefault();
    ASSERT_EQ(done, cancelled);
    // This gives back the reference that came with the job from the queue. The one from Raw is
    // still held, so the result can be read afterwards.
    done->Release();
    auto r = ResultOf(cancelled);
    EXPECT_EQ(r.type, 7u);
    EXPECT_EQ(r.code, 10000u);
    EXPECT_EQ(r.info, "作业已取消");

    // Past its own time-out the job gets signal 1002 from the engine's sweep.
    IJob* slow = Raw("b", false, 7004);
    slow->Set("JobTimeOut", 200u);
    slow->Execute();
    // The time-out is noticed by a periodic sweep and not at the exact moment, so the wait is much
    // longer than for the other jobs.
    done = NextDefault(5000);
    ASSERT_EQ(done, slow);
    done->Release();
    r = ResultOf(slow);
    EXPECT_EQ(r.code, 10001u);
    EXPECT_EQ(r.info, "作业已超时");

    // Answers and a cancel after completion change nothing.
    gate.Open();
    cancelled->Cancel();
    // The opened gate lets the held answers go out. A second completion would put a job on the
    // default queue again, so an empty queue after 300 ms and the unchanged codes 10000 and 10001
    // show that the first result stands.
    EXPECT_EQ(NextDefault(300), nullptr);
    EXPECT_EQ(ResultOf(cancelled).code, 10000u);
    EXPECT_EQ(ResultOf(slow).code, 10001u);
    cancelled->Release();
    slow->Release();
}

// While one Execute waits on the synchronous queue, a second one on it is turned away with type 7
// and code 10006 and does not wait its turn.
TEST_F(TAJobTest, SecondSynchronousExecuteIsRefusedAtOnce) {
    Gate gate;
    server.On(7005, [&](SkepFamilyServer::Conn& c, const SkepPacket& r) {
        gate.Wait();
        c.Answer(r, "first");
    });
    StartEngine();
    ASSERT_TRUE(Connect(client));
    IJob* first = Raw("1", true, 7005);
    // Execute blocks until the answer comes, so the first job needs its own thread while this one
    // tries the second job.
    std::thread caller([&] { first->Execute(); });
    // Once the request has reached the server, the first job is known to occupy the queue. Without
    // this wait the second job could get there first.
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() >= 1; }));
    IJob* second = Raw("2", true, 7005);
    second->Execute();  // returns at once
    auto r = ResultOf(second);
    EXPECT_EQ(r.type, 7u);
    EXPECT_EQ(r.code, 10006u);
    EXPECT_EQ(r.info, "不允许该操作。");
    // The gate must open before the join, since the caller's Execute is still waiting for the
    // answer that the gate holds back.
    gate.Open();
    caller.join();
    EXPECT_EQ(BodyOf(first), "first");
    first->Release();
    second->Release();
}

// The data pointer is the one registered with JobNotify. The counter is atomic because a test
// polls it while callbacks may still run.
void CountProgress(IJob*, void* data) { ++*static_cast<std::atomic<int>*>(data); }

// A RAW job that counts the engine's completion hook.
class WatchedRaw : public CTAJob_RAW {
    // The declare and implement macros give the class the runtime information that RTCLASS hands
    // to AddJobClass, which lets CreateJob make it by name.
    RT_DECLARE_CLASS(WatchedRaw)
public:
    void OnComplete() override { ++completions; }
    // The counter is static so that it adds up over several jobs and can be read without casting
    // an IJob back. The test sets it to zero before use.
    static std::atomic<int> completions;
};
std::atomic<int> WatchedRaw::completions{0};
RT_IMPLEMENT_CLASS(WatchedRaw, CTAJob_RAW)

TEST_F(TAJobTest, AnAsynchronousQueueRunsJobAfterJobAndTheCompletionHookRuns) {
    server.On(7001, [](SkepFamilyServer::Conn& c, const SkepPacket& r) { c.Answer(r, "re:" + r.body); });
    StartEngine();
    ASSERT_TRUE(engine->AddJobClass("WatchedRaw", RTCLASS(WatchedRaw)));
    ASSERT_TRUE(Connect(client));
    // Jobs created with this queue are collected from it with GetCompletedJob, not from the
    // default queue.
    qor::taapi::IJobQueue* async = facade->CreateJobQueue("Async", nullptr, nullptr, FALSE, FALSE);
    WatchedRaw::completions = 0;
    // Each round takes its finished job before the next one starts, so the same queue serves n0,
    // n1 and n2 in turn.
    for (int i = 0; i < 3; ++i) {
        IJob* job = facade->CreateJob(client->ToIClient(), "WatchedRaw", 0, 0, nullptr, async);
        ASSERT_NE(job, nullptr);
        job->Set("CmdNo", 7001);
        const std::string body = "n" + std::to_string(i);
        job->Set("Body", body.data(), static_cast<int>(body.size()));
        EXPECT_TRUE(job->Execute()) << i;  // returns at once
        int error = 0;
        IJob* done = async->GetCompletedJob(3000, &error);
        ASSERT_EQ(done, job) << i;
        EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
        EXPECT_EQ(BodyOf(job), "re:" + body);
        // Two references end here, the one the queue handed out and the one CreateJob returned.
        done->Release();
        job->Release();
    }
    EXPECT_EQ(WatchedRaw::completions.load(), 3);
    async->Release();
}

TEST_F(TAJobTest, FragmentsInTwoDeliveriesCompleteOnTheSecond) {
    Gate gate;
    std::atomic<int> progress{0};
    server.On(7006, [&](SkepFamilyServer::Conn& c, const SkepPacket& r) {
        // Both fragments go out in one send, so the job has to split them itself and count the
        // empty one as a fragment of its own.
        c.Raw(Fragment(r, "0123456789", 0) + Fragment(r, "", 1));
        gate.Wait();
        c.Raw(Fragment(r, "abcde", 100));
    });
    StartEngine();
    ASSERT_TRUE(Connect(client));
    IJob* job = Raw("q", false, 7006);
    // This makes the job keep the length of each fragment. The test after this one leaves it out
    // and finds none.
    job->Set("FragList", 1);
    job->Set("JobNotify", &CountProgress, &progress);
    // With null data CountProgress would write through a null pointer, so the test could not pass
    // if this registration replaced the first or were added to it.
    job->Set("JobNotify", &CountProgress, nullptr);  // a second callback is ignored
    job->Execute();
    // Two callbacks prove that the first delivery has been worked through. Only then does the
    // quiet 200 ms below mean that the job is still waiting, not that the data has yet to arrive.
    ASSERT_TRUE(WaitFor([&] { return progress.load() == 2; }));
    EXPECT_EQ(NextDefault(200), nullptr);  // not complete after the first delivery
    gate.Open();
    IJob* done = NextDefault();
    ASSERT_EQ(done, job);
    done->Release();
    EXPECT_EQ(ResultOf(job).type, 0u);
    EXPECT_EQ(progress.load(), 3);  // once per fragment, the empty one too
    EXPECT_EQ(BodyOf(job), "0123456789abcde");
    // The length starts at -1 so that the 0 read for the empty fragment is known to have been
    // written. The lengths 10, 0 and 5 add up to the 15 bytes of the joined body.
    int count = 0, length = -1, frag = 0;
    job->Get("FragCount", &count);
    EXPECT_EQ(count, 3);
    job->Get("FragDataLen", 1, &length);
    EXPECT_EQ(length, 0);
    job->Get("FragDataLen", 2, &length);
    EXPECT_EQ(length, 5);
    job->Get("FragNo", &frag);
    EXPECT_EQ(frag, 100);
    job->Release();
}

TEST_F(TAJobTest, RawWithoutFragListKeepsNoLengths) {
    server.On(7007, [&](SkepFamilyServer::Conn& c, const SkepPacket& r) {
        c.Raw(Fragment(r, "ab", 0) + Fragment(r, "cd", 100));
    });
    StartEngine();
    ASSERT_TRUE(Connect(client));
    IJob* job = Raw("", true, 7007);
    job->Execute();
    // Both start at -1 to tell a written value from an untouched one: the count is written as 0,
    // while the length stays -1 because there is no entry to report. The body is still joined from
    // both fragments.
    int count = -1, length = -1;
    job->Get("FragCount", &count);
    job->Get("FragDataLen", 0, &length);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(BodyOf(job), "abcd");
    EXPECT_EQ(server.Requests().at(0).body, "");
    job->Release();
}

TEST_F(TAJobTest, JobOptionsAlongTheChain) {
    StartEngine();
    // The job is never executed, so the test needs no connection and looks at the options alone.
    IJob* job = NewJob("CTAJob_RAW", false);
    // The flags are not reached through IJob, so the test casts to the origin job that keeps them.
    auto* origin = dynamic_cast<CTAOriginJob*>(job);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->RequestFlags(), SKEP_REQ_PROGRESS | SKEP_REQ_PLAIN);
    job->Set("Composite", "yes");  // only an upper-case "Y" sets a flag
    job->Set("Compress", "Y");
    job->Set("NoEncrypt", nullptr);
    // A value other than "Y", null included, clears its flag and does not merely leave it. From
    // progress and plain, the three calls above end with the compress flag alone.
    EXPECT_EQ(origin->RequestFlags(), SKEP_REQ_COMPRESS);

    job->Set("Option", "abc", 3);
    job->Set("Option", "zz", 0);  // an empty area keeps the earlier one
    const BYTE* option = nullptr;
    int length = 0;
    job->Get("Option", &option, &length);
    // The area is a pointer with a length, so it is compared over three bytes and not read as
    // zero-terminated text.
    ASSERT_EQ(length, 3);
    EXPECT_EQ(std::memcmp(option, "abc", 3), 0);

    int frag = -1;
    job->Get("FragNo", &frag);
    // Before an answer has come the fragment number reads 0, and the -1 shows that it was written.
    EXPECT_EQ(frag, 0);
    job->Set("JobDataString", "tag");
    const char* data = nullptr;
    job->Get("JobDataString", &data);
    EXPECT_STREQ(data, "tag");
    job->Set("JobType", 42u);
    int type = 0;
    job->Get("JobType", &type);
    EXPECT_EQ(type, 42);

    // Error text is cut to fit: of these 2000 characters 1023 are kept.
    std::string longText(2000, 'e');
    job->Set("ErrInfo", longText.c_str());
    EXPECT_EQ(ResultOf(job).info.size(), 1023u);
    job->Set("ErrCode", 9u);
    job->Set("ErrType", 4u);
    EXPECT_EQ(ResultOf(job).code, 9u);
    EXPECT_EQ(ResultOf(job).type, 4u);

    qor::taapi::IClient* owner = nullptr;
    job->Get("Client", &owner);
    EXPECT_EQ(owner, client->ToIClient());
    qor::taapi::IEngine* e = nullptr;
    job->Get("Engine", &e);
    EXPECT_EQ(e, facade);

    job->Set("NoSuchOption", 1);
    // A name that a class does not know is passed up to its base, and the end of that chain logs
    // it. The second search starts one character further on, so it would find a repeat from
    // another level.
    std::string text = log();
    size_t at = text.find("NoSuchOption");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find("NoSuchOption", at + 1), std::string::npos);  // logged once, by CTAJob
    EXPECT_NE(text.find("CTAJob::_set, 0x"), std::string::npos);
    job->Release();
}

TEST_F(TAJobTest, HeartbeatReleasesItsBeatOnEveryEnd) {
    server.On(taapi_test::kHeartbeatRequest, [](SkepFamilyServer::Conn& c, const SkepPacket& r) {
        // The answer depends on the body, so a beat that carried something else would stay
        // unanswered and the test would fail.
        if (r.body == "beat") c.Answer(r, "alive");
    });
    server.On(7008, [](SkepFamilyServer::Conn&, const SkepPacket&) {});
    StartEngine();
    ASSERT_TRUE(Connect(client));
    // GetPeer hands out a counted reference, released at the end, which keeps the counter readable
    // through all three endings.
    CSkepPeer* peer = client->GetPeer();
    ASSERT_NE(peer, nullptr);

    // Answered.
    InterlockedExchange(&peer->m_nHeartbeatInFlight, 1);
    // The test creates the job directly, so it raises the in-flight counter itself beforehand.
    // However the beat ends, the counter must be back at 0.
    IJob* beat = NewJob("CTAJob_HeartBeat", false);
    beat->Execute();
    IJob* done = NextDefault();
    ASSERT_EQ(done, beat);
    done->Release();
    EXPECT_EQ(ResultOf(beat).type, 0u);
    EXPECT_EQ(client->heartbeatAnswers.load(), 1);
    EXPECT_EQ(peer->m_nHeartbeatInFlight, 0);
    beat->Release();

    // Unanswered and cancelled: the counter drops all the same, so the next beat can go.
    server.On(taapi_test::kHeartbeatRequest, [](SkepFamilyServer::Conn&, const SkepPacket&) {});
    InterlockedExchange(&peer->m_nHeartbeatInFlight, 1);
    beat = NewJob("CTAJob_HeartBeat", false);
    beat->Execute();
    // The answered beat was the first request, so a count of two means that this one has arrived
    // and is open when it is cancelled.
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() >= 2; }));
    beat->Cancel();
    done = NextDefault();
    ASSERT_EQ(done, beat);
    done->Release();
    beat->Release();
    // After a cancel the counter may drop a little later than the job appears on the queue, so it
    // is polled here.
    EXPECT_TRUE(WaitFor([&] { return peer->m_nHeartbeatInFlight == 0; }));

    // A failed build ends the job too.
    client->failHeartbeatBuild = true;
    InterlockedExchange(&peer->m_nHeartbeatInFlight, 1);
    beat = NewJob("CTAJob_HeartBeat", false);
    beat->Execute();
    done = NextDefault();
    ASSERT_EQ(done, beat);
    done->Release();
    // The request could not be built, yet the job still completes on the default queue, with code
    // 10002.
    EXPECT_EQ(ResultOf(beat).code, 10002u);
    beat->Release();
    EXPECT_TRUE(WaitFor([&] { return peer->m_nHeartbeatInFlight == 0; }));
    peer->Release();
}

TEST_F(TAJobTest, CloseJobs) {
    // Counts the close requests that reach the server, which tells a close with a request from one
    // without.
    std::atomic<int> closes{0};
    server.On(taapi_test::kCloseRequest, [&](SkepFamilyServer::Conn& c, const SkepPacket& r) {
        ++closes;
        c.Answer(r, "ok");
    });
    StartEngine();

    // No peer, no close flag: done at once.
    IJob* job = NewJob("CTAJob_Close");
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u);
    job->Release();

    // No close flag: the peer is closed without a request.
    ASSERT_TRUE(Connect(client));
    // The reference keeps the peer alive after the job has closed it, so its state can still be
    // read.
    CSkepPeer* peer = client->GetPeer();
    job = NewJob("CTAJob_Close");
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u);
    EXPECT_EQ(closes.load(), 0);
    // The job may finish before the link has changed its state, so the state is polled.
    EXPECT_TRUE(WaitFor([&] { return peer->GetState() != SKEP_PEER_CONNECTED; }));
    peer->Release();
    job->Release();

    // With the close flag the family's close request goes first.
    client->DetachPeer();
    ASSERT_TRUE(Connect(client));
    peer = client->GetPeer();
    // The flag is set after connecting and before the job runs, because the job looks at it to
    // decide whether a request goes out first.
    client->SetCloseFlag();
    job = NewJob("CTAJob_Close");
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u);
    EXPECT_EQ(closes.load(), 1);
    EXPECT_EQ(client->closeAnswers.load(), 1);
    EXPECT_TRUE(WaitFor([&] { return peer->GetState() != SKEP_PEER_CONNECTED; }));
    peer->Release();
    job->Release();

    client->DetachPeer();
    ASSERT_TRUE(Connect(client));
    peer = client->GetPeer();
    job = NewJob("CTAJob_CloseEx");
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u);
    EXPECT_TRUE(WaitFor([&] { return peer->GetState() != SKEP_PEER_CONNECTED; }));
    peer->Release();
    job->Release();
}

TEST_F(TAJobTest, ClosingNoticeLeavesTheClientIdle) {
    StartEngine();
    // Connection state, route and close flag are put in place by hand, so the test can see each of
    // them reset without a real link.
    client->SetConnState(TACLIENT_ESTABLISHED);
    client->StoreRoute("k", "v", 1);
    client->SetCloseFlag();
    IJob* job = NewJob("CTAJob_Closed", false);
    // The notice is not started with Execute. Calling OnAnswer directly, without peer or packet,
    // plays the part of its arrival and puts the job on the default queue.
    dynamic_cast<CTAOriginJob*>(job)->OnAnswer(nullptr, nullptr);
    IJob* done = NextDefault();
    ASSERT_EQ(done, job);
    done->Release();
    EXPECT_EQ(ResultOf(job).type, 0u);
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_IDLE));
    EXPECT_EQ(client->RouteCount(), 0u);
    EXPECT_FALSE(client->GetCloseFlag());
    job->Release();
}

// A push of an answer that matched no request may wait on the default queue before a client's
// closing notice: taking the notice must take it too, and stop at the notice.
TEST_F(TAJobTest, TakingTheClosingNoticeTakesWhatCameBeforeIt) {
    StartEngine();
    // The jobs hold references to the client, so the count before they exist is the one that must
    // come back at the end.
    const LONG refs = client->GetRefCount();
    auto deliver = [&](const char* cls) {
        IJob* job = NewJob(cls, false);
        dynamic_cast<CTAOriginJob*>(job)->OnAnswer(nullptr, nullptr);
        return job;
    };
    // A braced list is evaluated from left to right, so the queue holds push, notice, push in that
    // order. Taking the notice must remove the first two and leave the third.
    IJob* made[] = {deliver("CTAJob_Pushing"), deliver("CTAJob_Closed"), deliver("CTAJob_Pushing")};

    fuzz_inputs::TakeClosingNotice(defaultQueue);
    IJob* left = NextDefault(1000);
    // A plain expectation lets the test go on after a failure, so the jobs below are still
    // released.
    EXPECT_EQ(left, made[2]);
    if (left) left->Release();
    EXPECT_EQ(NextDefault(0), nullptr);
    for (IJob* job : made) job->Release();
    // The engine's thread may still hold the client for a moment after the last job went.
    EXPECT_TRUE(WaitFor([&] { return client->GetRefCount() == refs; })) << client->GetRefCount() << " against " << refs;
}

TEST_F(TAJobTest, TimeAndNullJobs) {
    StartEngine();
    IJob* null = NewJob("CTAJob_Null", false);
    null->Set("StringData", "event");
    null->Execute();
    IJob* done = NextDefault(100);
    ASSERT_EQ(done, null);
    done->Release();
    auto r = ResultOf(null);
    // A null job has nothing to send and ends with type 7 but code 0 and no text, so the type
    // alone does not mean that something failed.
    EXPECT_EQ(r.type, 7u);
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.info, "");
    const char* data = nullptr;
    null->Get("StringData", &data);
    EXPECT_STREQ(data, "event");
    EXPECT_GE(notified.load(), 1);
    null->Release();

    IJob* later = NewJob("CTAJob_Time", false);
    // The long time keeps this job waiting for the whole test, so the list must shrink from two to
    // one when the other job fires.
    later->Set("Time", 3600);
    later->Execute();
    IJob* now = NewJob("CTAJob_Time", false);
    now->Set("Time", 0);
    now->Execute();
    EXPECT_EQ(engine->TimedJobCount(), 2u);
    done = NextDefault(3000);  // the next one-second tick
    ASSERT_EQ(done, now);
    done->Release();
    EXPECT_EQ(ResultOf(now).type, 0u);
    EXPECT_EQ(engine->TimedJobCount(), 1u);
    now->Release();
    later->Release();
}

}  // namespace

// The fuzz targets over live links time a job out early only when no other thread of the process
// can still move: a thread that runs is seen, and one that waits is not.
TEST(FuzzLiveJobs, OthersAsleepSeesAThreadThatRunsAndNotOneThatWaits) {
    std::atomic<bool> spin{true};
    std::mutex mutex;
    std::condition_variable woken;
    bool stop = false;
    std::thread other([&] {
        // The empty loop keeps the thread running until the flag drops, which gives the first
        // check a thread that is not asleep.
        while (spin.load()) {
        }
        std::unique_lock lock(mutex);
        woken.wait(lock, [&] { return stop; });
    });
    EXPECT_FALSE(fuzz_jobs::OthersAsleep());
    spin = false;
    // Clearing the flag does not put the thread to sleep at once. It still has to take the lock
    // and reach the wait, so the result is polled.
    EXPECT_TRUE(WaitFor([] { return fuzz_jobs::OthersAsleep(); }));
    {
        // The flag changes under the mutex that the waiting thread uses for its test, so the
        // wake-up cannot fall between that test and the sleep.
        std::lock_guard lock(mutex);
        stop = true;
    }
    woken.notify_all();
    other.join();
}
