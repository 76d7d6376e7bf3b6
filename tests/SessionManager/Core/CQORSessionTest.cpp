/*
 * Drives a session through its life against an engine double: connecting, logging in, executing
 * jobs, failing, resting and exiting. Nothing completes by itself. A test takes the jobs the
 * session has submitted, completes them with a chosen result, and then checks the state and the
 * events drained from the queue. Because Take and Drain also empty what they return, they are
 * often called just to clear earlier traffic before the step under test. Hooks that record their
 * calls show the order in which sends and results pass through them.
 */
#include <gtest/gtest.h>

#include "SessionFixture.h"

using namespace qor::mobile;
using core_test::EngineJobDouble;

namespace {

class Session : public core_test::SessionTest {};

// Writes each call with the hook's name into a log shared by several hooks, so one vector shows
// their relative order. The two flags make the hook claim a send or a result by returning 1. The
// log belongs to the test and must outlive the hook.
class RecordingHook : public CEventHookBase {
public:
    RecordingHook(const char* name, int type, std::vector<std::string>* log) : CEventHookBase(name, nullptr, type), log_(log) {}
    int OnSessionLoginSuccess(ISession*) override { return log_->push_back(std::string("login:") + GetHookName()), 0; }
    int OnSendBefore(ISession*, EventRecord*) override {
        log_->push_back(std::string("send:") + GetHookName());
        return takeSend ? 1 : 0;
    }
    int OnRecvAfter(ISession*, EventRecord*) override {
        log_->push_back(std::string("recv:") + GetHookName());
        return takeRecv ? 1 : 0;
    }
    bool takeSend = false;
    bool takeRecv = false;

private:
    std::vector<std::string>* log_;
};

// The cast holds because the fixture's engine makes its jobs as EngineJobDouble. The caller owns
// the returned reference.
EngineJobDouble* NewJob(CQORSession* s, const char* cls, int type) { return static_cast<EngineJobDouble*>(s->CreateJob(cls, type, nullptr)); }

}  // namespace

TEST_F(Session, ConnectLoginExecuteAndDeliver) {
    CQORSession* s = Open("Main");
    ASSERT_EQ(engine_.clientTypes, std::vector<std::string>{"CT_INET"});
    EXPECT_EQ(s->GetState(), SS_IDLE);

    // Before any login only jobs of type 2 go out; on an idle session a job starts connecting.
    EngineJobDouble* early = NewJob(s, "CTAJob_InetTQL", 0);
    EXPECT_EQ(s->Execute(early), 19);
    EngineJobDouble* login = NewJob(s, "CTAJob_InetTQL", 2);
    // 20 means the job was not sent but a connection was started; the caller has to execute it
    // again, as is done below once connected.
    EXPECT_EQ(s->Execute(login), 20);
    EXPECT_EQ(s->GetState(), SS_CONNECTING);
    auto opens = engine_.Take("CTAJob_OpenEx");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0]->Int("JobType"), 2);
    EXPECT_EQ(opens[0]->Int("UseBalance"), 1);
    // A second connect while connecting changes nothing.
    EXPECT_EQ(s->Connect(), 17);
    EXPECT_TRUE(engine_.Take("CTAJob_OpenEx").empty());

    // Set before the open completes, because the session takes over the host it reached at that
    // moment.
    static_cast<core_test::ClientDouble*>(s->GetClient())->hostId = 4;
    engine_.Complete(opens[0]);
    EXPECT_EQ(s->GetState(), SS_CONNECTED);
    EXPECT_TRUE(s->IsConnected());
    char host[8] = {};
    s->GetOpt("HostID", host, sizeof(host));
    EXPECT_STREQ(host, "4");
    EXPECT_EQ(Drain(), std::vector<int>{SE_CONNECTED});
    EXPECT_GE(notify_.count.load(), 1);

    EXPECT_EQ(s->Execute(login), 0);
    EXPECT_EQ(engine_.Take("CTAJob_InetTQL").size(), 1u);
    // Being connected is not enough: a job of another type than 2 is refused until
    // CommitLoginSuccess.
    EXPECT_EQ(s->Execute(early), 19);  // still no login

    std::vector<std::string> log;
    RecordingHook hook("h", 0, &log);
    s->AddSessionEventHook(&hook);
    s->CommitLoginSuccess();
    EXPECT_EQ(s->GetState(), SS_WORKING);
    EXPECT_EQ(log, std::vector<std::string>{"login:h"});
    auto timers = engine_.Take("CTAJob_Time");
    // Committing the login starts exactly one timer job.
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0]->Int("Time"), 3);

    EngineJobDouble* work = NewJob(s, "CTAJob_InetTQL", 5);
    EXPECT_EQ(s->Execute(work), 0);
    ASSERT_EQ(engine_.Take("CTAJob_InetTQL").size(), 1u);
    // Clears earlier events, so the next drain shows only the job's own result.
    Drain();
    engine_.Complete(work);
    EXPECT_EQ(Drain(), std::vector<int>{SE_JOB_RECEIVED});

    // A connection after a login is delivered as a reconnection.
    s->SetOpt("DisConnect");
    auto closes = engine_.Take("CTAJob_CloseEx");
    EXPECT_EQ(closes.size(), 1u);
    // The request only submits the close job; the state does not change before the engine reports
    // the end of the connection.
    EXPECT_EQ(s->GetState(), SS_WORKING);
    // The hook is a local variable, so the session must forget it before the test returns.
    s->RemoveSessionEventHook(&hook);
    for (EngineJobDouble* j : {early, login, work}) j->Release();
}

TEST_F(Session, PlainRetryLimitThenDormantAndShortLink) {
    CQORSession* s = Open("Retry");
    s->Connect();
    // Completes the pending open with error type 7. The first failure is not reported to the
    // consumer; it leads straight to another open.
    FinishOpen(7);
    EXPECT_EQ(s->GetState(), SS_CONNECTING);  // retried at once
    EXPECT_TRUE(Drain().empty());
    FinishOpen(7);
    // Second failure at the limit 2: reported, and the next ConnectIn gives up.
    EXPECT_EQ(Drain(), std::vector<int>{SE_CLOSED});
    EXPECT_EQ(s->GetState(), SS_DORMANT);
    EXPECT_TRUE(engine_.Take("CTAJob_OpenEx").empty());
    // It stays dormant until woken.
    s->Activate();
    EXPECT_EQ(s->GetState(), SS_CONNECTING);
    EXPECT_EQ(engine_.Take("CTAJob_OpenEx").size(), 1u);

    CQORSession* link = Open("Short");
    // Set before Connect, since the open job made there already carries the shorter time-outs.
    link->SetOpt("ShortLink");
    link->Connect();
    auto opens = engine_.Take("CTAJob_OpenEx");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0]->Int("JobTimeOut"), 4000);
    EXPECT_EQ(opens[0]->Int("BalanceTimeout"), 4000);
    engine_.Complete(opens[0], 7, 10002, "refused");
    EXPECT_EQ(Drain(), std::vector<int>{SE_CLOSED});
    // A short link gets no second try: one failure is reported and the session rests.
    EXPECT_EQ(link->GetState(), SS_DORMANT);
    EXPECT_TRUE(engine_.Take("CTAJob_OpenEx").empty());
}

// A failed open closes its connection, and the engine tells of the end of that connection as well
// as of the open's failure, in either order. Each open is one try: two connections, then rest.
TEST_F(Session, TheEndOfAFailedOpensConnectionIsNoSecondTry) {
    for (const bool endFirst : {true, false}) {
        SCOPED_TRACE(endFirst ? "the end before the open's failure" : "the end while the retry opens");
        CQORSession* s = Open(endFirst ? "EndFirst" : "EndAfter");
        // Plays the engine's report that a connection has ended, which is separate from the result
        // of the open job.
        auto connectionEnds = [&] {
            auto* closed = static_cast<EngineJobDouble*>(s->CreateJob("CTAJob_Closed", 0, nullptr));
            engine_.Complete(closed, 2, 6, "connection ended");
            closed->Release();
        };
        s->Connect();
        // If this end counted as a try, the first FinishOpen below would already be the second
        // failure and the session would be dormant instead of connecting.
        if (endFirst) connectionEnds();
        EXPECT_EQ(s->GetState(), SS_CONNECTING);
        FinishOpen(7);
        // In this order the retry is already open, and the late end of the first connection must
        // not be taken for the retry's failure.
        if (!endFirst) connectionEnds();
        EXPECT_EQ(s->GetState(), SS_CONNECTING);
        EXPECT_TRUE(Drain().empty());
        FinishOpen(7);
        EXPECT_EQ(Drain(), std::vector<int>{SE_CLOSED});
        EXPECT_EQ(s->GetState(), SS_DORMANT);
        EXPECT_TRUE(engine_.Take("CTAJob_OpenEx").empty());
    }
}

TEST_F(Session, DormantJobsFailInPlaceOrWaitInTheCache) {
    CQORSession* s = Open("Cache");
    LogIn(s);
    engine_.Take();
    s->SetOpt("TODisCon");
    EXPECT_EQ(s->GetState(), SS_DORMANT);
    EXPECT_EQ(engine_.Take("CTAJob_CloseEx").size(), 1u);

    EngineJobDouble* lost = NewJob(s, "CTAJob_InetTQL", 5);
    // The call answers 0 although the job was never sent. The failure is written into the job
    // itself and delivered like a normal result, so the consumer has one place to handle it.
    EXPECT_EQ(s->Execute(lost), 0);
    EXPECT_EQ(lost->Int("ErrType"), 100);
    EXPECT_EQ(lost->Int("ErrCode"), 20000);
    EXPECT_EQ(lost->Text("ErrInfo"), "系统重连中,请稍后!");
    EXPECT_EQ(Drain(), std::vector<int>{SE_JOB_RECEIVED});
    EXPECT_EQ(s->GetState(), SS_CONNECTING);  // and it reconnects

    FinishOpen();
    EXPECT_EQ(Drain(), std::vector<int>{SE_RECONNECTED});
    // With the cache on, a job that cannot go out yet is kept instead of failed, and the login
    // commit sends it.
    s->SetOpt("UseJobCache", 1);
    EngineJobDouble* kept = NewJob(s, "CTAJob_InetTQL", 5);
    EXPECT_EQ(s->Execute(kept), 0);  // connected, login not committed: queued
    EXPECT_TRUE(engine_.Take("CTAJob_InetTQL").empty());
    s->CommitLoginSuccess();
    auto sent = engine_.Take("CTAJob_InetTQL");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], kept);
    // Played once.
    s->CommitLoginSuccess();
    EXPECT_TRUE(engine_.Take("CTAJob_InetTQL").empty());
    lost->Release();
    kept->Release();
}

TEST_F(Session, HooksInTypeOrderAndTimeOutsPutTheSessionToRest) {
    CQORSession* s = Open("Hooks");
    std::vector<std::string> log;
    // Types 0, 2 and 1, added below in the order a, c, b, so a list kept in order of adding would
    // give a different log.
    RecordingHook a("a", 0, &log), c("c", 2, &log), b("b", 1, &log);
    for (RecordingHook* h : {&a, &c, &b}) s->AddSessionEventHook(h);
    s->AddSessionEventHook(&a);  // once only
    LogIn(s);
    engine_.Take();
    // Drops the login entries, so the log below holds only the job's calls.
    log.clear();

    EngineJobDouble* job = NewJob(s, "CTAJob_InetTQL", 5);
    s->Execute(job);
    engine_.Complete(job);
    // Sends pass the hooks by rising type and results by falling type, so the hook nearest the
    // engine on the way out is also the first on the way back. The single "a" entries show that
    // adding it twice had no effect.
    EXPECT_EQ(log, (std::vector<std::string>{"send:a", "send:b", "send:c", "recv:c", "recv:b", "recv:a"}));

    // A receive hook that takes the result keeps it from the consumer; a send hook keeps the job.
    log.clear();
    Drain();
    // Results come in the order c, b, a, so once b takes this one, a is not called.
    b.takeRecv = true;
    engine_.Take();
    s->Execute(job);
    engine_.Complete(job);
    EXPECT_EQ(log, (std::vector<std::string>{"send:a", "send:b", "send:c", "recv:c", "recv:b"}));
    EXPECT_TRUE(Drain().empty());
    b.takeRecv = false;
    a.takeSend = true;
    engine_.Take();
    // A taken send still answers 0 to the caller, though the engine receives nothing.
    EXPECT_EQ(s->Execute(job), 0);
    EXPECT_TRUE(engine_.Take("CTAJob_InetTQL").empty());
    a.takeSend = false;

    // Seven time-outs in a row and one success: still working; eight in a row: dormant.
    for (int i = 0; i < 7; ++i) engine_.Complete(job, 7, 10001, "作业已超时");
    // One success sets the count of time-outs back to zero. Without that, the first of the eight
    // below would already be the eighth in a row and the later ones would reach a resting session.
    engine_.Complete(job);
    EXPECT_EQ(s->GetState(), SS_WORKING);
    for (int i = 0; i < 8; ++i) engine_.Complete(job, 7, 10001, "作业已超时");
    EXPECT_EQ(s->GetState(), SS_DORMANT);
    for (RecordingHook* h : {&a, &b, &c}) s->RemoveSessionEventHook(h);
    job->Release();
}

TEST_F(Session, OptionsWhileAnOpenIsPending) {
    CQORSession* s = Open("Opts");
    char text[32] = {};
    // Zero is not accepted as a value: the option reads back as 60.
    s->SetOpt("LazyTimeOut", 0);
    s->GetOpt("LazyTimeOut", text, sizeof(text));
    EXPECT_STREQ(text, "60");
    s->GetOpt("ServerNow", text, sizeof(text));
    EXPECT_EQ(std::atoll(text), core_test::g_now.load());
    // A name the session has no meaning for is stored as text and can be read back.
    s->SetOpt("Anything", "kept");
    s->GetOpt("Anything", text, sizeof(text));
    EXPECT_STREQ(text, "kept");
    // For an option never set, GetOpt leaves the caller's buffer alone, so callers should fill it
    // with a default first.
    std::strcpy(text, "untouched");
    s->GetOpt("Unknown", text, sizeof(text));
    EXPECT_STREQ(text, "untouched");

    s->Connect();  // the open is pending
    // While an open is pending the change is only remembered: both the option and the engine
    // client still show cluster 1.
    s->SetOpt("ClusterID", "9");
    s->GetOpt("ClusterID", text, sizeof(text));
    EXPECT_STREQ(text, "1");
    EXPECT_EQ(static_cast<core_test::ClientDouble*>(s->GetClient())->cluster, 1);
    // The open completes: the session switches and reconnects to the new cluster.
    FinishOpen();
    s->GetOpt("ClusterID", text, sizeof(text));
    EXPECT_STREQ(text, "9");
    EXPECT_EQ(static_cast<core_test::ClientDouble*>(s->GetClient())->cluster, 9);

    // The same host id posts nothing; a new one reconnects.
    s->SetOpt("HostID", "3");
    // Clears whatever the first "3" submitted, so the check below sees only the effect of
    // repeating it.
    engine_.Take();
    const int state = s->GetState();
    s->SetOpt("HostID", "3");
    EXPECT_EQ(s->GetState(), state);
    EXPECT_TRUE(engine_.Take().empty());

    EXPECT_EQ(s->SetLastError(1, "abc"), 1);
    // The text is stored in brackets, and the code passed in is also the return value.
    EXPECT_EQ(s->GetLastErrorText(), "[abc]");
    // Code 0 does not overwrite the last error text.
    s->SetLastError(0, "x");
    EXPECT_EQ(s->GetLastErrorText(), "[abc]");
}

TEST_F(Session, ExitDeliversCompletionOnlyAfterALogin) {
    CQORSession* fresh = Open("Fresh");
    // The extra reference keeps the session valid, so its state can be read after Exit.
    fresh->AddRef();
    EXPECT_EQ(fresh->Exit(0), 0);
    EXPECT_EQ(fresh->GetState(), SS_EXITING);
    // This session never logged in, so its exit gives the consumer nothing to see.
    EXPECT_TRUE(Drain().empty());
    fresh->Release();

    CQORSession* s = Open("Used");
    LogIn(s);
    s->ExitStart();
    EXPECT_EQ(s->GetState(), SS_EXITING);
    EXPECT_EQ(Drain(), std::vector<int>{SE_EXIT_START});
}

TEST_F(Session, BackgroundSessionDeliversNothing) {
    CQORSession* bg = Open("Main_BG", 0x80);
    EXPECT_TRUE(bg->IsBackground());
    bg->Connect();
    FinishOpen();
    // The open succeeded, yet even the connected event is kept from the consumer.
    EXPECT_TRUE(Drain().empty());
    // It recorded the host it reached and closed itself.
    int host = 0;
    // The answer 1 says a host is known; the number itself comes back through the pointer.
    EXPECT_EQ(manager_->GetBestHost(1, &host, false), 1);
    EXPECT_EQ(host, 2);
    EXPECT_EQ(engine_.Take("CTAJob_CloseEx").size(), 1u);
}

TEST_F(Session, OpenJobThatCannotBeMadeDoesNotWedgeTheSession) {
    CQORSession* s = Open("NoOpen");
    // The engine double now fails to create this class of job, so the connect attempt has nothing
    // to submit.
    engine_.refuseJobs["CTAJob_OpenEx"] = true;
    s->Connect();
    // The session must not stay in CONNECTING here: with no open pending, no completion would ever
    // move it on, and another Connect would be turned away.
    EXPECT_EQ(s->GetState(), SS_DORMANT);
    engine_.refuseJobs.clear();
    s->Activate();
    // Once jobs can be made again, waking the session is enough to get a fresh open.
    EXPECT_EQ(s->GetState(), SS_CONNECTING);
    EXPECT_EQ(engine_.Take("CTAJob_OpenEx").size(), 1u);
}
