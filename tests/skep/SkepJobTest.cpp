// Jobs complete once and are finished on their IO worker; the job queue hands them out.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "skep/SkepJob.h"
#include "skep/SockErrors.h"
#include "tests/skep/SkepTestPeer.h"

namespace {

using skeptest::ModelFixture;

// Drives jobs through completion, signals and time-outs and checks who still holds a reference at
// each point. TestJob records what the model's IO thread calls on it in atomics, which the test
// thread polls. The jobs live on the stack, so Destroy only sets a flag and a test has to wait
// until the other holders have let go before a job goes out of scope. The job queue takes a
// reference when a job is posted and hands it to whoever fetches the job.
class TestJob : public CSkepJob {
public:
    using CSkepJob::CSkepJob;
    void Destroy() override { destroyed = true; }  // the test owns the memory
    void OnSignal(BOOL cancelled, int code, uintptr_t p1, uintptr_t) override {
        lastCode = code;
        lastParam = p1;
        wasCancelled = cancelled;
        signalThread = std::this_thread::get_id();
        // Counted last: the tests wait on signals and then read the other fields, which must be
        // stored by then.
        signals++;
    }
    void OnTimeout() override { timeouts++; }
    std::atomic<int> signals{0}, timeouts{0};
    std::atomic<int> lastCode{0};
    std::atomic<uintptr_t> lastParam{0};
    std::atomic<bool> wasCancelled{false};
    std::atomic<std::thread::id> signalThread{};
    std::atomic<bool> destroyed{false};
};

TEST(SkepJob, FlagsRulesOfWaitableAndSelfOwnedJobs) {
    // When both flags are asked for, waitable wins and self-owned is dropped, so the job holds no
    // reference to itself.
    TestJob waitable(nullptr, 1, SKEPJOB_SELF_OWNED | SKEPJOB_WAITABLE, nullptr);
    EXPECT_EQ(waitable.GetFlags(), SKEPJOB_WAITABLE);
    EXPECT_EQ(waitable.GetRefCount(), 1);
    // The first argument names flags to remove, the second flags to add. Waitable is fixed at
    // construction: it can't be removed here, nor added below.
    waitable.ModifyFlags(SKEPJOB_WAITABLE, 0);
    EXPECT_EQ(waitable.GetFlags(), SKEPJOB_WAITABLE);

    TestJob plain(nullptr, 1, 0, nullptr);
    plain.ModifyFlags(0, SKEPJOB_SELF_OWNED | SKEPJOB_WAITABLE);
    EXPECT_EQ(plain.GetFlags(), SKEPJOB_SELF_OWNED);
    // A self-owned job keeps a reference to itself; removing the flag gives it back.
    EXPECT_EQ(plain.GetRefCount(), 2);
    plain.ModifyFlags(SKEPJOB_SELF_OWNED, 0);
    EXPECT_EQ(plain.GetRefCount(), 1);

    std::string longText(2000, 'e');
    plain.SetErrorInfo(3, 4, "%s", longText.c_str());
    // The text is cut to 1023 characters and stays terminated.
    EXPECT_EQ(std::strlen(plain.GetErrInfo()), 1023u);
}

TEST(SkepJob, ConcurrentCompletionsStoreOneResultAndFinishOnce) {
    ModelFixture fx;
    ASSERT_TRUE(fx.Start());
    CSkepJobQueue queue;
    fx.model->SetCompletionQueue(&queue);
    for (int round = 0; round < 20; round++) {
        TestJob job(fx.model, 1, SKEPJOB_WAITABLE, nullptr);
        std::atomic<bool> go{false};
        std::thread a([&] {
            // Both threads spin until go is set, so the two completions start as close together as
            // possible.
            while (!go) {}
            job.CompleteWithCode(1, "first");
        });
        std::thread b([&] {
            while (!go) {}
            job.CompleteFailed(2, "second");
        });
        go = true;
        a.join();
        b.join();
        ASSERT_TRUE(job.WaitFinished(5000));
        // The test and the queue hold one reference each. Waiting for that makes sure the IO
        // worker is done with the job before the round ends and its memory is reused.
        ASSERT_TRUE(skeptest::WaitFor([&] { return job.GetRefCount() <= 2; }));
        EXPECT_TRUE(job.GetErrCode() == 1 || job.GetErrCode() == 2);
        // Code and type have to come from the same call: 1 goes with 0 and 2 with the engine type.
        // A mix would mean both calls had stored something.
        EXPECT_EQ(job.GetErrType(), job.GetErrCode() == 1 ? 0 : SKEPJOB_ERRT_ENGINE);
        DWORD err = 0;
        CSkepJob* got = queue.GetQueuedCompletionJob(1000, &err);
        EXPECT_EQ(got, &job);
        // A second entry would mean the job had been finished twice.
        EXPECT_EQ(queue.GetQueuedCompletionJob(0, &err), nullptr);
        EXPECT_EQ(err, SOCKERR_TIMEOUT);
        // The fetched job carries the queue's reference, which now belongs to the test.
        if (got) got->Release();
    }
    // The queue is destroyed before the fixture, so the model must stop pointing to it first.
    fx.model->SetCompletionQueue(nullptr);
}

TEST(SkepJob, SignalsRunOnTheIoThreadAndCleanupCancelsTheRest) {
    ModelFixture fx;
    ASSERT_TRUE(fx.Start());
    TestJob job(fx.model, 1, 0, nullptr);
    ASSERT_TRUE(job.PostSignal(42, 7, 0));
    ASSERT_TRUE(skeptest::WaitFor([&] { return job.signals == 1; }));
    EXPECT_EQ(job.lastCode, 42);
    EXPECT_EQ(job.lastParam.load(), 7u);
    EXPECT_NE(job.signalThread.load(), std::this_thread::get_id());
    // The timed list holds one reference once the IO thread has let go of its own.
    ASSERT_TRUE(skeptest::WaitFor([&] { return job.GetRefCount() == 2; }));
    fx.model->Cleanup();              // the job still waits in the timed list: aborted and finished
    EXPECT_TRUE(job.IsFinished());
    // Only the test's own reference may be left, since the job goes out of scope before the
    // fixture does.
    EXPECT_EQ(job.GetRefCount(), 1);
}

TEST(SkepJob, JobsPastTheJobTimeOutAreSwept) {
    ModelFixture fx(1, true, 5);
    fx.model->SetJobTimeout(20);
    ASSERT_TRUE(fx.Start());
    TestJob job(fx.model, 1, 0, nullptr);
    // The signal brings the job into the timed list; a job that was only constructed is unknown to
    // the model.
    ASSERT_TRUE(job.PostSignal(1, 0, 0));
    ASSERT_TRUE(skeptest::WaitFor([&] { return job.timeouts == 1; }));
    ASSERT_TRUE(skeptest::WaitFor([&] { return job.GetRefCount() == 1; }));
    // More than twice the time-out of 20, so a job left in the list would be swept again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(job.timeouts, 1);
}

TEST(SkepJobQueue, ClosedWinsAndStaleSignalsTimeOut) {
    TestJob job(nullptr, 1, 0, nullptr);
    DWORD err = 0;
    {
        CSkepJobQueue q;
        q.PostQueuedCompletionJob(&job);
        EXPECT_EQ(job.GetRefCount(), 2);
        // Clear drops the queued references but leaves the wake-up count, so the next wait wakes
        // without a job and must go on waiting for the rest of its time.
        q.Clear();
        EXPECT_EQ(job.GetRefCount(), 1);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(q.GetQueuedCompletionJob(40, &err), nullptr);  // woken by the stale count
        EXPECT_EQ(err, SOCKERR_TIMEOUT);
        // 35 instead of 40 allows for coarse timers.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(35));
    }
    {
        CSkepJobQueue q;
        q.PostQueuedCompletionJob(&job);
        q.Close();
        // -1 waits without limit, yet a closed queue returns at once, and it reports closed even
        // though a job is still queued.
        EXPECT_EQ(q.GetQueuedCompletionJob(-1, &err), nullptr);
        EXPECT_EQ(err, SOCKERR_CLOSED_WAIT);
        // Closing is a lasting state and isn't used up by the first caller.
        EXPECT_EQ(q.GetQueuedCompletionJob(-1, &err), nullptr);
        EXPECT_EQ(err, SOCKERR_CLOSED_WAIT);
        q.PostQueuedCompletionJob(&job);  // ignored, no reference taken
        // The two are the test's reference and that of the job posted before Close, which the
        // queue gives up when it is destroyed.
        EXPECT_EQ(job.GetRefCount(), 2);
    }
    EXPECT_EQ(job.GetRefCount(), 1);
}

}  // namespace
