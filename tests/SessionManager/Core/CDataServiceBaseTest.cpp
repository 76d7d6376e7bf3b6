/*
 * Exercises the service base class through a small subclass that records its success and failure
 * callbacks. Jobs go out through a fake client and session, and the tests play the engine by
 * passing an event record back to OnRecvAfter. A failure the subclass does not handle must return
 * to the session as a local notification, whose body is parsed again to check what a consumer
 * would read. Reference counts on the fakes show when the service takes and drops its client and
 * session.
 */
#include <gtest/gtest.h>

#include "tests/SessionManager/SessionDoubles.h"
#include "SessionManager/Core/CDataServiceBase.h"
#include "formats/IXStdImplV2.h"

using namespace qor::mobile;
using session_test::JobDouble;

namespace {

// Records each callback and lets the test choose the answer to a failure: with handlesFailure
// false, OnJobFail returns false and the base class goes on to notify locally.
class RateService : public CDataServiceBase {
public:
    RateService(IMBClient* client, bool handlesFailure)
        : CDataServiceBase(client, nullptr, "ExchangeRateSvc", 1), handles_(handlesFailure) {}
    const DataServiceInfo* GetServiceInfo() override { return nullptr; }
    void OnJobSuccess(qor::taapi::IJob*, const char*, const char* func, const BYTE* body, int length,
                      intptr_t value) override {
        // The body is copied by its length and needs no terminator; a null function name is stored
        // as an empty string.
        successes.push_back({func ? func : "", std::string(reinterpret_cast<const char*>(body), length), value});
    }
    bool OnJobFail(qor::taapi::IJob*, const char*, const char*, uint32_t type, const char* text,
                   intptr_t value) override {
        failures.push_back({std::to_string(type), text ? text : "", value});
        return handles_;
    }
    // Shared by both lists: a success stores function name and body in a and b, a failure stores
    // the error type as decimal text and the error text. The value is the one given to SendJob.
    struct Seen {
        std::string a, b;
        intptr_t value;
    };
    std::vector<Seen> successes, failures;

private:
    bool handles_;
};

// The IX answer of a local notification read back: content, content type, code and text.
struct LocalAnswer {
    std::string content, contentType, errText;
    // Stays at -99 when the body cannot be parsed, so a failed read cannot pass for code 0 or 7.
    int code = -99;
};

// Parses the job's body under the job's own name. If parsing fails, the defaults come back, so the
// caller's expectations fail instead of the helper.
LocalAnswer ReadLocalAnswer(JobDouble* job) {
    std::string body = job->body();
    LocalAnswer a;
    CIXCommon set;
    // The body's size counts its terminator, which the parser is not given.
    if (!set.CreateStructToNodeRead(job->Text("Name").c_str(), body.data(), static_cast<DWORD>(body.size() - 1)))
        return a;
    char value[256];
    a.code = set.GetReturnNo();
    a.errText = set.GetErrmsg(value, sizeof(value)) ? value : "";
    // "?" marks a missing key, which an empty string could not be told from.
    a.content = set.GetItemValueFromKey("Content", value, sizeof(value)) ? value : "?";
    a.contentType = set.GetItemValueFromKey("ContentType", value, sizeof(value)) ? value : "?";
    return a;
}

}  // namespace

TEST(DataServiceBase, CommandsAnswerAsDocumented) {
    session_test::FakeSession first, second;
    first.name = "A";
    second.name = "B";
    session_test::FakeClient a(&first), b(&second);
    {
        RateService svc(&a, false);
        EXPECT_EQ(svc.SetValue("SetAnsFormat", 3), 0);
        // A command the service does not know answers 1, for setting and getting alike.
        EXPECT_EQ(svc.SetValue("Unknown", 1), 1);
        EXPECT_EQ(svc.GetValue("Unknown"), 1);
        EXPECT_EQ(a.refs, 1);
        EXPECT_EQ(first.refs, 1);

        // Moving to another client hooks the new session; the old one keeps the hook.
        EXPECT_EQ(svc.SetValue("SetCurClient", static_cast<IMBClient*>(&b)), 0);
        EXPECT_EQ(svc.GetClient(), &b);
        EXPECT_EQ(svc.GetCurSession(), &second);
        ASSERT_EQ(second.hooks.size(), 1u);
        EXPECT_STREQ(second.hooks[0]->GetHookName(), "ExchangeRateSvc");
        // The service let go of both the old client and its session, although the hook it placed
        // stays behind.
        EXPECT_EQ(a.refs, 0);
        EXPECT_EQ(first.refs, 0);
        // The same client again only refreshes the session.
        EXPECT_EQ(svc.SetValue("SetCurClient", static_cast<IMBClient*>(&b)), 0);
        EXPECT_EQ(second.hooks.size(), 1u);
        EXPECT_EQ(b.refs, 1);
        // None detaches.
        EXPECT_EQ(svc.SetValue("SetCurClient", static_cast<IMBClient*>(nullptr)), 0);
        EXPECT_EQ(svc.GetClient(), nullptr);
        EXPECT_EQ(b.refs, 0);
        EXPECT_EQ(second.refs, 0);
    }
}

TEST(DataServiceBase, PendingJobsAnsweredOnceAndFailedSendsForgotten) {
    session_test::FakeSession session;
    session_test::FakeClient client(&session);
    RateService svc(&client, false);

    // The test keeps its own reference to the job and releases it at the end, so the job outlives
    // its pending entry.
    auto* ok = new JobDouble();
    ok->Set("Name", "VESK.1040");
    ok->Set("Body", "abc", 3);
    ASSERT_EQ(svc.SendJob(ok, 42), 0);
    EXPECT_EQ(svc.PendingCount(), 1u);
    EventRecord event{kEventJobReceived, &session, ok};
    EXPECT_EQ(svc.OnRecvAfter(&session, &event), 1);
    // Not this service's any more.
    EXPECT_EQ(svc.OnRecvAfter(&session, &event), 0);
    ASSERT_EQ(svc.successes.size(), 1u);
    EXPECT_EQ(svc.successes[0].a, "VESK.1040");
    EXPECT_EQ(svc.successes[0].b, "abc");
    EXPECT_EQ(svc.successes[0].value, 42);

    // The fake session now refuses to execute. SendJob must pass on the 19 and drop the job from
    // the pending list, since no answer will ever come for it.
    session.executeResult = 19;
    auto* refused = new JobDouble();
    EXPECT_EQ(svc.SendJob(refused, 1), 19);
    EXPECT_EQ(svc.PendingCount(), 0u);
    ok->Release();
    refused->Release();
}

TEST(DataServiceBase, UnhandledFailureBecomesALocalNotification) {
    session_test::FakeSession session;
    session.state = 5;
    session_test::FakeClient client(&session);
    RateService svc(&client, false);

    auto* job = new JobDouble();
    job->Set("Name", "VESK.1040");
    // The 7 is followed through: it is handed to OnJobFail as the type, then appears as ErrType
    // and ErrCode of the notification and as the return number inside its body.
    job->Set("ErrType", 7u);
    job->Set("ErrInfo", "作业已超时");
    ASSERT_EQ(svc.SendJob(job, 5), 0);
    EventRecord event{kEventJobReceived, &session, job};
    EXPECT_EQ(svc.OnRecvAfter(&session, &event), 1);
    ASSERT_EQ(svc.failures.size(), 1u);
    EXPECT_EQ(svc.failures[0].b, "作业已超时");

    ASSERT_EQ(session.received.size(), 1u);
    JobDouble* local = session.received[0];
    EXPECT_EQ(local->Text("Name"), "Local:ExchangeRateSvc");
    EXPECT_EQ(local->Int("JobType"), 5);
    EXPECT_EQ(local->Int("ErrType"), 7);
    EXPECT_EQ(local->Int("ErrCode"), 7);
    EXPECT_EQ(local->Text("ErrInfo"), "作业已超时");
    const LocalAnswer answer = ReadLocalAnswer(local);
    // A failure has no content of its own, so the notification carries an empty JSON object with
    // content type "0".
    EXPECT_EQ(answer.content, "{}");
    EXPECT_EQ(answer.contentType, "0");
    EXPECT_EQ(answer.code, 7);
    EXPECT_EQ(answer.errText, "作业已超时");
    job->Release();
}

TEST(DataServiceBase, LocalNotificationBodyReadsBackAndNeedsAClient) {
    session_test::FakeSession session;
    session_test::FakeClient client(&session);
    {
        RateService svc(&client, true);
        svc.NotifyLocal(R"({"rate":7.1})", "Rates", "1", 0, "", false);
        ASSERT_EQ(session.received.size(), 1u);
        JobDouble* local = session.received[0];
        EXPECT_EQ(local->Text("Name"), "Local:Rates");
        EXPECT_EQ(local->Text("ErrInfo"), "");
        const LocalAnswer answer = ReadLocalAnswer(local);
        EXPECT_EQ(answer.content, R"({"rate":7.1})");
        EXPECT_EQ(answer.contentType, "1");
        EXPECT_EQ(answer.code, 0);
        // The body's length counts the terminator.
        EXPECT_EQ(local->body().back(), '\0');
    }
    // Without a client there is no session to receive the notification: the call does nothing and
    // the count stays at the one from the block above.
    RateService detached(nullptr, true);
    detached.NotifyLocal("{}", nullptr, "0", 0, "", false);
    EXPECT_EQ(session.received.size(), 1u);
}
