// The open job: scoring, direct, parallel and host-finder connects, the loader step, the forced choice of
// signal 1102 and the refusal of a second open while one is connecting.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "taapi/TAJob_Open.h"
#include "tests/support/RefusingPort.h"
#include "tests/taapi/Gate.h"
#include "tests/taapi/JobTestFamily.h"

namespace {

using peers::SkepFamily;
using peers::SkepFamilyServer;
using taapi_test::Gate;
using peers::SkepPacket;
using qor::taapi::IJob;
using taapi_test::EngineJobTest;
using taapi_test::ResultOf;

// Lower scores win. The load in percent is current x 100 / maximum, and 100 ms enter as 10. As the
// load climbs, its factor rises from 1 to 2 to 3 while the factor of the time drops from 9 to 8 to
// 7, so a fuller host must be much quicker to win.
TEST(TAOpenJobScore, ExamplesOfTheChoice) {
    struct Case {
        // Three adjustments packed by byte: the lowest is the bonus, the next the slack in ms, the
        // third the penalty. 0x320000 is thus a penalty of 50, which takes the 140 of the first
        // row to 70.
        uint32_t weight;
        INT64 ms;
        uint32_t current, maximum;
        uint32_t score;
    } cases[] = {
        {0, 100, 50, 100, 140},         // 50 + 9 x 10
        {0, 100, 85, 100, 250},         // 2 x 85 + 8 x 10
        {0, 100, 95, 100, 355},         // 3 x 95 + 7 x 10
        {0x0A00, 10, 50, 100, 50},      // a slack of 10 ms: as if it answered at once
        {0x320000, 100, 50, 100, 70},   // penalty 50 halves
        {0xC8, 100, 50, 100, 0},        // a bonus of 200 counts as 100
        {0, 0, 7, 0, 2100},             // a maximum of 0 counts as 1: load 700
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        // The third argument stays 0 in every row, so the differences come from the weight, the
        // delay and the load alone.
        EXPECT_EQ(CTAJob_Open::Score(c.weight, c.ms, 0, c.current, c.maximum), c.score);
    }
}

// n is the reach limit if one is set, otherwise half the candidates, and never below 3: 4
// candidates give 3, 8 give 4. While a time limit runs, more than n scored answers are needed.
// Without one, n are enough and waiting does not help, as the row with 2 scored after 100000 ms
// shows.
TEST(TAOpenJobScore, WhenParallelAnswersAreEnough) {
    struct Case {
        // With this set a single scored answer decides at 0 ms, although n would be 3 and the time
        // limit has not passed.
        bool justNet;
        int32_t timeLimit, reachLimit;
        size_t candidates, scored;
        INT64 sinceMs;
        bool decide;
    } cases[] = {
        {false, 8000, 0, 4, 3, 100, false},  // n = 3: one more is needed before the time limit
        {false, 8000, 0, 4, 4, 100, true},
        {false, 8000, 0, 8, 4, 100, false},  // n = 8 / 2
        {false, 8000, 0, 8, 5, 100, true},
        {false, 8000, 0, 4, 1, 8000, true},  // the time limit reached
        {false, 8000, 5, 8, 5, 100, false},  // a reach limit of 5
        {false, 8000, 5, 8, 6, 100, true},
        {false, 8000, 1, 4, 3, 100, false},  // a reach limit below 3 counts as 3
        {false, 0, 0, 4, 3, 0, true},        // without a time limit n scored suffice
        {false, 0, 0, 4, 2, 100000, false},
        {true, 8000, 0, 4, 1, 0, true},      // "JustNet"
    };
    for (const Case& c : cases) {
        // A fresh config for each row keeps the settings of one case out of the next.
        CTAEngineConfig config;
        config.bJustNet = c.justNet;
        config.nTimeLimit = c.timeLimit;
        config.nReachLimit = c.reachLimit;
        EXPECT_EQ(CTAJob_Open::EnoughAnswers(config, c.candidates, c.scored, c.sinceMs), c.decide)
            << c.timeLimit << "," << c.reachLimit << "," << c.candidates << "," << c.scored << "," << c.sinceMs;
    }
}

TEST(TAOpenJobScore, ConnectAddress) {
    CTAHost host;
    host.m_strAddr = "10.1.2.3";
    host.m_strAddrIPV6 = "fd00::5";
    // Without IPv6 the prefix is ignored, and so is the host's own IPv6 address.
    EXPECT_EQ(CTAJob_Open::ConnectAddress(host, false, "64:ff9b::"), "10.1.2.3");
    EXPECT_EQ(CTAJob_Open::ConnectAddress(host, true, ""), "fd00::5");
    // The prefix takes precedence over the host's own fd00::5. The four IPv4 bytes follow it in
    // hex: 10.1 becomes 0a01 and 2.3 becomes 0203.
    EXPECT_EQ(CTAJob_Open::ConnectAddress(host, true, "64:ff9b::"), "64:ff9b::0a01:0203");
}

// Loader answers "current/maximum" for the test family.
void AnswerLoad(SkepFamilyServer& s, const std::string& load, Gate* gate = nullptr) {
    // The handler runs after this function has returned, so it holds its own copy of the load. The
    // gate is held by pointer only and must outlive the requests that wait on it.
    s.On(taapi_test::kLoaderRequest, [load, gate](SkepFamilyServer::Conn& c, const SkepPacket& r) {
        // Waiting before the answer leaves the client with its request pending until the test
        // opens the gate.
        if (gate) gate->Wait();
        c.Answer(r, load);
    });
}

// Jobs from Open() have their result ready when Execute() returns. Jobs made with NewJob(...,
// false) are collected from the default queue with NextDefault(), so a test can look at the client
// while they still run. A job taken from that queue carries a reference of its own, which is why
// both the collected pointer and the created one are released.
class TAOpenJobTest : public EngineJobTest {
protected:
    IJob* Open(const char* cls = "CTAJob_Open") {
        IJob* job = NewJob(cls);
        // An ASSERT cannot be used in a function that returns a value, so a null job is reported
        // here but still handed to the caller.
        EXPECT_NE(job, nullptr);
        return job;
    }
    // Starts the engine with hosts on these ports and a balanced open job whose sweep is an hour
    // away, and waits (bounded) for that many loader answers.
    IJob* OpenInParallel(std::initializer_list<uint16_t> ports, int answers) {
        StartEngine(ConfigFor(ports));
        // The job must not hold up Execute(), because the loop below watches the answers while the
        // job is still connecting.
        IJob* job = NewJob("CTAJob_Open", false);
        job->Set("UseBalance", 1);
        job->Set("BalanceTimeout", 3600);
        job->Execute();
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (client->loaderAnswers.load() < answers && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The job is returned even if the five seconds ran out, so callers check loaderAnswers
        // themselves. They also own the release.
        return job;
    }
};

TEST_F(TAOpenJobTest, DirectConnectWithoutLoader) {
    StartEngine();
    // This drops the loader step: the client is established as soon as the connect succeeds, and
    // the server sees no request.
    client->haveBalance = FALSE;
    IJob* job = Open();
    job->Execute();
    auto r = ResultOf(job);
    EXPECT_EQ(r.type, 0u);
    EXPECT_EQ(r.info, "");
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_ESTABLISHED));
    EXPECT_EQ(client->GetHostId(), 1u);
    CSkepPeer* peer = client->GetPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetState(), SKEP_PEER_CONNECTED);
    peer->Release();
    EXPECT_TRUE(server.Requests().empty());  // no loader request
    // A finished job no longer counts as open, whether it succeeded or failed; the failure tests
    // below check the same.
    EXPECT_EQ(engine->OpenJobCount(), 0u);
    job->Release();

    // Open on an established client: refused without touching the connection.
    job = Open();
    job->Execute();
    EXPECT_EQ(ResultOf(job).code, 10004u);
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_ESTABLISHED));
    job->Release();
}

TEST_F(TAOpenJobTest, ParallelLoadersChooseTheLightestHost) {
    SkepFamilyServer busy(SkepFamily::F11);
    ASSERT_TRUE(busy.Start());
    AnswerLoad(server, "50/100");
    AnswerLoad(busy, "85/100");
    // The busy host comes first, so choosing host 2 shows that the load decided and not the order
    // in the configuration.
    StartEngine(ConfigFor({busy.Port(), server.Port()}));
    IJob* job = Open();
    job->Set("UseBalance", 1);
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u);
    EXPECT_EQ(client->GetHostId(), 2u);  // the second host, 50%
    EXPECT_EQ(client->loaderAnswers.load(), 2);
    const char* info = nullptr;
    job->Get("LoaderInfo", &info);
    ASSERT_NE(info, nullptr);
    std::string lines = info;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    // rfind with position 0 matches only at the start of the text, so this checks the prefix of
    // the first line.
    EXPECT_EQ(lines.rfind("1|0|0|0|", 0), 0u);
    EXPECT_NE(lines.find("|50|100|0|"), std::string::npos);
    EXPECT_NE(lines.find("|85|100|0|"), std::string::npos);
    EXPECT_EQ(dynamic_cast<CTAJob_Open*>(job)->GetTaskMode(), CTAJob_Open::kParallel);
    job->Release();
    busy.Stop();
}

TEST_F(TAOpenJobTest, SignalForcesTheChoiceAndASecondOpenIsRefused) {
    SkepFamilyServer slow(SkepFamily::F11);
    SkepFamilyServer quick(SkepFamily::F11);
    ASSERT_TRUE(slow.Start());
    ASSERT_TRUE(quick.Start());
    Gate gate;
    AnswerLoad(server, "10/100");
    AnswerLoad(quick, "60/100");
    // The held-back host reports the lowest load of the three, so the choice of another one shows
    // that its answer was not awaited.
    AnswerLoad(slow, "0/100", &gate);
    StartEngine(ConfigFor({server.Port(), quick.Port(), slow.Port()}));
    IJob* job = Open();
    job->Set("UseBalance", 1);
    // Execute() returns only when this job is over, so it needs a thread of its own while the test
    // watches the client and sends the signal.
    std::thread caller([&] { job->Execute(); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (client->loaderAnswers.load() < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(client->loaderAnswers.load(), 2);
    // Two of three answered: not enough to decide before the time limit.
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_CONNECTING));

    // The second open goes to the default queue, so its refusal can be collected while the first
    // job is still running.
    IJob* second = NewJob("CTAJob_Open", false);
    second->Execute();
    IJob* refused = NextDefault();
    ASSERT_EQ(refused, second);
    refused->Release();
    EXPECT_EQ(ResultOf(second).code, 10004u);
    EXPECT_EQ(ResultOf(second).info, "正在建立连接");
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_CONNECTING));  // the first goes on
    second->Release();

    dynamic_cast<CTAOriginJob*>(job)->PostSignal(TAJOB_SIGNAL_BALANCE, 0, 0);
    // Joining before the gate opens proves that the signal ended the job without the slow host.
    // The gate must still open before slow is stopped, as a handler is waiting on it.
    caller.join();
    gate.Open();
    EXPECT_EQ(ResultOf(job).type, 0u);
    EXPECT_EQ(client->GetHostId(), 1u);  // 10% beats 60%
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_ESTABLISHED));
    job->Release();
    slow.Stop();
    quick.Stop();
}

TEST_F(TAOpenJobTest, FinderModeConnectsOnlyTheChosenHost) {
    SkepFamilyServer heavy(SkepFamily::F11);
    SkepFamilyServer slow(SkepFamily::F11);
    ASSERT_TRUE(heavy.Start());
    ASSERT_TRUE(slow.Start());
    taapi_test::AnswerBalance(heavy, "95/100");
    taapi_test::AnswerBalance(server, "50/100");
    taapi_test::AnswerBalance(slow, "10/100", 200);
    // Only this host gets a loader handler: the balance probes go to all three, the loader request
    // just to the chosen one.
    AnswerLoad(server, "50/100");
    StartEngine(ConfigFor({heavy.Port(), server.Port(), slow.Port()}, "<Balance UseMT=\"1\"/>"));
    IJob* job = Open();
    job->Set("UseBalance", 1);
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
    auto* open = dynamic_cast<CTAJob_Open*>(job);
    EXPECT_EQ(open->GetTaskMode(), CTAJob_Open::kFinder);
    EXPECT_EQ(open->CandidateCount(), 4u);  // three probed sites and the connection
    EXPECT_EQ(client->GetHostId(), 2u);
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_ESTABLISHED));
    EXPECT_EQ(client->loaderAnswers.load(), 1);
    // The others were probed, never connected for a loader request.
    for (SkepFamilyServer* s : {&heavy, &slow}) {
        auto requests = s->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].cmd, taapi_test::kBalanceRequest);
    }
    auto requests = server.Requests();
    // The probe and the loader request both reach the chosen host, in that order.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].cmd, taapi_test::kLoaderRequest);
    const char* info = nullptr;
    job->Get("LoaderInfo", &info);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info).rfind("2|0|0|0|", 0), 0u);
    EXPECT_NE(log().find("FindNearSite::1,"), std::string::npos);
    job->Release();
    heavy.Stop();
    slow.Stop();
}

TEST_F(TAOpenJobTest, FinderModeWithoutAnswersFails) {
    qor::test::RefusingPort gone;
    const uint16_t port = gone.number();
    ASSERT_NE(port, 0);
    // The same refusing port twice gives the finder two candidates, neither of which can answer.
    StartEngine(ConfigFor({port, port}, "<Balance UseMT=\"1\"/>"));
    IJob* job = Open();
    job->Set("UseBalance", 1);
    job->Execute();
    auto r = ResultOf(job);
    EXPECT_EQ(r.type, 7u);
    EXPECT_EQ(r.code, 10009u);
    EXPECT_EQ(r.info, "网络故障,查找最快主站失败(LZ)");
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_IDLE));
    EXPECT_EQ(engine->OpenJobCount(), 0u);
    job->Release();
}

// With one host and no balancing the failure of the connect itself is passed on, not the 10009 of
// a failed search. Only non-zero values are checked, not a particular code.
TEST_F(TAOpenJobTest, UnreachableHostGivesItsOwnFailure) {
    qor::test::RefusingPort gone;
    const uint16_t port = gone.number();
    ASSERT_NE(port, 0);
    StartEngine(ConfigFor({port}));
    IJob* job = Open();
    job->Execute();
    auto r = ResultOf(job);
    EXPECT_NE(r.type, 0u);
    EXPECT_NE(r.code, 0u);
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_IDLE));
    job->Release();
}

TEST_F(TAOpenJobTest, ConnectsThatFailAtOnceEndTheJobAtOnce) {
    // The balance sweep is an hour away: only the job's own choice can end it in time.
    StartEngine();
    struct Case {
        bool balance;
        int hosts;
        uint32_t code;
    } cases[] = {{false, 1, SKEPERR_NOT_CONNECTED}, {true, 2, 10009}};
    for (const Case& c : cases) {
        IJob* job = NewJob("CTAJob_Open", false);
        job->Set("BalanceTimeout", 3600);
        if (c.balance) job->Set("UseBalance", 1);
        // A TCP connect to the broadcast address is rejected without waiting for a remote answer.
        // The differing ports keep the two custom hosts apart.
        for (int i = 0; i < c.hosts; ++i) job->Set("UseCustomHost", "nowhere", "255.255.255.255", 9000 + i, 0);
        job->Execute();
        IJob* done = NextDefault();
        ASSERT_EQ(done, job) << c.hosts;
        done->Release();
        EXPECT_EQ(ResultOf(job).code, c.code) << ResultOf(job).info;
        // The next case opens the same client again, which would be refused with 10004 if the
        // client were not idle.
        EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_IDLE));
        EXPECT_EQ(engine->OpenJobCount(), 0u);
        job->Release();
    }
}

TEST_F(TAOpenJobTest, ParallelChoiceWaitsForMoreThanTheReachLimit) {
    SkepFamilyServer a(SkepFamily::F11), b(SkepFamily::F11), late(SkepFamily::F11);
    for (SkepFamilyServer* s : {&a, &b, &late}) ASSERT_TRUE(s->Start());
    Gate gate;
    // Loads far apart, so the order of the scores does not hang on a busy machine's delays.
    AnswerLoad(server, "70/100");
    AnswerLoad(a, "10/100");
    AnswerLoad(b, "75/100");
    AnswerLoad(late, "1/100", &gate);
    IJob* job = OpenInParallel({server.Port(), a.Port(), b.Port(), late.Port()}, 3);
    ASSERT_EQ(client->loaderAnswers.load(), 3);
    // Three of four scored is n, not more than n: the late host is still awaited.
    EXPECT_EQ(NextDefault(200), nullptr);
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_CONNECTING));
    // The fourth answer makes the count exceed n = 3, so the job now decides without a signal or
    // the sweep.
    gate.Open();
    IJob* done = NextDefault();
    ASSERT_EQ(done, job);
    done->Release();
    EXPECT_EQ(ResultOf(job).type, 0u);
    EXPECT_EQ(client->loaderAnswers.load(), 4);
    const char* info = nullptr;
    job->Get("LoaderInfo", &info);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::count(info, info + std::strlen(info), '\n'), 4);  // the late answer was scored too
    // The late host was held for at least 200 ms, so by the score rule it comes to about 1 + 9 x
    // 20 = 181, while a 10% answer within a few ms stays near 10.
    EXPECT_EQ(client->GetHostId(), 2u);  // 10% and quick beats 1% after the wait
    job->Release();
    for (SkepFamilyServer* s : {&a, &b, &late}) s->Stop();
}

TEST_F(TAOpenJobTest, ARefusingHostIsNotAnAnswer) {
    SkepFamilyServer a(SkepFamily::F11), b(SkepFamily::F11);
    for (SkepFamilyServer* s : {&a, &b}) ASSERT_TRUE(s->Start());
    qor::test::RefusingPort gone;
    const uint16_t refused = gone.number();
    ASSERT_NE(refused, 0);
    AnswerLoad(server, "70/100");
    AnswerLoad(a, "10/100");
    AnswerLoad(b, "75/100");
    // The refusing port counts as a candidate: n stays 3 for four hosts, and the refusal does not
    // make up the missing fourth answer.
    IJob* job = OpenInParallel({server.Port(), a.Port(), refused, b.Port()}, 3);
    ASSERT_EQ(client->loaderAnswers.load(), 3);
    // Every attempt is over, but three scored answers are not more than n: the time limit decides.
    EXPECT_EQ(NextDefault(300), nullptr);
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_CONNECTING));
    // The signal takes the place of the sweep, which is an hour away, and makes the job choose
    // among the three scored hosts.
    dynamic_cast<CTAOriginJob*>(job)->PostSignal(TAJOB_SIGNAL_BALANCE, 0, 0);
    IJob* done = NextDefault();
    ASSERT_EQ(done, job);
    done->Release();
    EXPECT_EQ(ResultOf(job).type, 0u);
    EXPECT_EQ(client->GetHostId(), 2u);
    job->Release();
    for (SkepFamilyServer* s : {&a, &b}) s->Stop();
}

TEST_F(TAOpenJobTest, CustomHostsReplaceTheCluster) {
    SkepFamilyServer other(SkepFamily::F11);
    ASSERT_TRUE(other.Start());
    AnswerLoad(other, "1/100");
    StartEngine();
    IJob* job = Open();
    job->Set("UseCustomHost", "zero", "127.0.0.1", 0, 0);  // port 0: no host
    job->Set("UseCustomHost", "mine", "127.0.0.1", static_cast<int>(other.Port()), 0);
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u);
    // The entry with port 0 takes no id, so the second custom host becomes host 1.
    EXPECT_EQ(client->GetHostId(), 1u);
    // The single request is the loader step, which runs here even though UseBalance is not set.
    // The configured server stays untouched.
    EXPECT_EQ(other.Requests().size(), 1u);
    EXPECT_TRUE(server.Requests().empty());
    job->Release();
    other.Stop();
}

}  // namespace
