/*
 * Runs real threads through the two thread layers: the plain create/join calls, then the class
 * that adds a stop event, an exit event and an optional entry in a resource manager's thread list.
 * The bodies in the anonymous namespace either poll for the stop or ignore it, so the tests cover
 * both a stop that succeeds and one that runs out of time.
 */
#include "clib/CLiteThread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "clib/CSysRSManager.h"
#include "clib/clibThread.h"

namespace {

DWORD pollUntilStopped(const CLiteThread::Self& self, void* param) {
    auto* loops = static_cast<std::atomic<int>*>(param);
    while (!self.WaitStop(5)) ++*loops;
    // The shared-stop test waits on the exit event before it calls Stop, so the body raises it
    // here itself.
    self.SignalExit();
    return 0;
}

// Set back to false before the thread starts; while it stays false, ignoresStop cannot return.
std::atomic<bool> g_release{false};

DWORD ignoresStop(const CLiteThread::Self&, void*) {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 0;
}

DWORD returnsParam(void* param) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(param)); }

}  // namespace

TEST(clibThread, CreateAndJoinGivesTheExitCode) {
    DWORD tid = 0;
    HANDLE h = clibCreateThread(returnsParam, reinterpret_cast<void*>(42), &tid);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(tid, 0u);
    EXPECT_NE(tid, clibGetCurrentThreadId());
    DWORD code = 0;
    EXPECT_TRUE(clibJoinThread(h, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(clibJoinThread(nullptr, &code));
    EXPECT_EQ(clibCreateThread(nullptr, nullptr, nullptr), nullptr);
}

TEST(CLiteThread, StopRaisesTheStopEventAndWaitsForExit) {
    CSysRSManager rsm;
    std::atomic<int> loops{0};
    CLiteThread thread(5, "DownFile", nullptr);
    ASSERT_TRUE(thread.Start(&rsm, pollUntilStopped, &loops));
    EXPECT_FALSE(thread.Start(&rsm, pollUntilStopped, &loops));  // already running
    auto threads = rsm.EnumThreads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].strName, "DownFile");
    EXPECT_EQ(threads[0].nKind, 5);
    EXPECT_TRUE(thread.Stop(&rsm, 2));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.GetExitEvent()->IsRaised());
    // It can run again after a stop.
    ASSERT_TRUE(thread.Start(&rsm, pollUntilStopped, &loops));
    // The stop is already raised when Stop is called, and Stop gets no manager, yet the thread
    // must still leave rsm's list.
    thread.SignalStop();
    EXPECT_TRUE(thread.Stop(nullptr, 2));
    EXPECT_TRUE(rsm.EnumThreads().empty());
}

TEST(CLiteThread, SharedStopEventStopsEveryThread) {
    auto stop = std::make_shared<CLiteThread::Event>();
    std::atomic<int> loops{0};
    CLiteThread a(1, "a", stop), b(1, "b", stop);
    ASSERT_TRUE(a.Start(nullptr, pollUntilStopped, &loops));
    ASSERT_TRUE(b.Start(nullptr, pollUntilStopped, &loops));
    stop->Raise();
    EXPECT_TRUE(a.GetExitEvent()->Wait(2000));
    EXPECT_TRUE(b.GetExitEvent()->Wait(2000));
    EXPECT_TRUE(a.Stop(nullptr, 1));
    EXPECT_TRUE(b.Stop(nullptr, 1));
}

TEST(CLiteThread, AThreadThatIgnoresStopIsAbandoned) {
    g_release = false;
    std::shared_ptr<CLiteThread::Event> exited;
    {
        CLiteThread stuck(2, std::string(80, 'n').c_str());
        // This shared reference keeps the event alive after stuck is destroyed, so it can still be
        // waited on below.
        exited = stuck.GetExitEvent();
        // The 80-character name is cut to 59.
        EXPECT_EQ(stuck.GetName().size(), 59u);
        ASSERT_TRUE(stuck.Start(nullptr, ignoresStop, nullptr));
        EXPECT_FALSE(stuck.Stop(nullptr, 0));
        EXPECT_FALSE(stuck.IsRunning());
    }
    g_release = true;  // the abandoned body ends after its owner is gone
    EXPECT_TRUE(exited->Wait(5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
