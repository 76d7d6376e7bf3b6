/*
 * Follows engine completions through the session manager: the job's class name and push type
 * select an event, the event runs on the session, and what is left for the consumer is queued.
 * Drain reads the manager's common queue, while GetMsg reads a session's own queue when its push
 * tag is set. The tests also cover the session registry by name and by engine client, and what
 * becomes of queued messages after a stop or a destroy.
 */
#include <gtest/gtest.h>

#include "SessionFixture.h"

using namespace qor::mobile;
using core_test::EngineJobDouble;

namespace {

class SessionManager : public core_test::SessionTest {};

}  // namespace

// The push type matters only for the pushing classes: 102 there means a kick-out, whereas
// CTAJob_InetTQL with 102 is still an ordinary received job.
TEST(SessionManagerRouting, ClassNamesToEvents) {
    const struct {
        const char* cls;
        uint32_t push;
        uint32_t event;
    } cases[] = {
        {"CTAJob_Time", 0, SE_TIMER},          {"CTAJob_OpenEx", 0, SE_OPEN_DONE},
        {"CTAJob_Open", 0, SE_OPEN_DONE},      {"CTAJob_Closed", 0, SE_CLOSED},
        {"CTAJob_CloseEx", 0, SE_NONE},        {"CTAJob_Close", 0, SE_NONE},
        {"CTAJob_PushingX7ByRoute", 102, SE_KICKOUT}, {"CTAJob_PushingX7ByRoam", 103, SE_PUSH},
        {"CTAJob_PushingX7ByChain", 102, SE_KICKOUT}, {"CTAJob_InetTQL", 102, SE_JOB_RECEIVED},
    };
    for (const auto& c : cases) EXPECT_EQ(CQORSSManager::EventOfJob(c.cls, c.push), c.event) << c.cls;
}

TEST_F(SessionManager, RegistryStopAndDestroy) {
    ISession* a = manager_->CreateSession("A", true);
    EXPECT_EQ(manager_->CreateSession("A", true), a);
    EXPECT_EQ(manager_->GetSession("A"), a);
    auto* s = static_cast<CQORSession*>(a);
    s->Init(&notify_, 0, "1");
    EXPECT_EQ(manager_->GetSessionByClient(s->GetClient()), a);
    LogIn(s);
    engine_.Take();

    // A push of type 102 reaches the session as a kick-out, others as pushes, both of type 5.
    auto* push = static_cast<EngineJobDouble*>(s->CreateJob("CTAJob_PushingX7ByRoute", 0, nullptr));
    push->Set("PushType", 103);
    engine_.Complete(push);
    // The job was created with type 0; routing it as a push rewrote the type to 5.
    EXPECT_EQ(push->Int("JobType"), 5);
    EXPECT_EQ(Drain(), std::vector<int>{SE_PUSH});
    auto* closeEx = static_cast<EngineJobDouble*>(s->CreateJob("CTAJob_CloseEx", 0, nullptr));
    // This class maps to SE_NONE, so nothing is delivered and the session keeps working.
    engine_.Complete(closeEx);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(s->GetState(), SS_WORKING);

    // After Stop completions stay in the queue.
    manager_->Stop();
    engine_.Complete(push);
    EXPECT_EQ(engine_.defaultQueue.Size(), 1u);
    EXPECT_TRUE(Drain().empty());
    int error = 0;
    // Taking the job out hands over a reference, which is released at once. It also leaves the
    // engine queue empty for the steps below.
    engine_.defaultQueue.GetCompletedJob(0, &error)->Release();

    // Messages of a destroyed session are released, not handed out.
    manager_->PostMsg(a, SE_PUSH, push);
    manager_->DestroySession("A");
    EXPECT_EQ(manager_->GetSession("A"), nullptr);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(manager_->QueuedMessages(), 0u);
    manager_->DestroySession("A");  // unknown: only logged
    push->Release();
    closeEx->Release();
}

TEST_F(SessionManager, KickOutDeliversThePushAndCloses) {
    auto* s = static_cast<CQORSession*>(manager_->CreateSession("K", true));
    s->Init(&notify_, 0, "1");
    // Set before the login, so the login's own messages also go to the session's queue and must be
    // emptied before the kick-out is tested.
    s->SetOpt("PushQueueTag", 1);
    LogIn(s);
    int event = 0;
    qor::taapi::IJob* job = nullptr;
    while (s->GetMsg(&event, &job)) job->Release();
    engine_.Take();
    auto* push = static_cast<EngineJobDouble*>(s->CreateJob("CTAJob_PushingX7ByChain", 0, nullptr));
    push->Set("PushType", 102);
    engine_.Complete(push);
    EXPECT_EQ(s->GetState(), SS_IDLE);
    EXPECT_EQ(engine_.Take("CTAJob_CloseEx").size(), 1u);
    // GetMsg answers 1 with a message and 0 when the queue is empty; whoever receives the job
    // releases it.
    ASSERT_EQ(s->GetMsg(&event, &job), 1);
    EXPECT_EQ(event, static_cast<int>(SE_KICKOUT));
    job->Release();
    EXPECT_EQ(s->GetMsg(&event, &job), 0);
    EXPECT_TRUE(Drain().empty());  // tag 1: the session's own queue
    push->Release();
}
