#include "clib/CSysRSManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "clib/XLog.h"

// Ruling B10: classes u, 2u, 4u, 8u; thresholds and the peripheral limit are kept only.
TEST(CSysRSManager, UnitSizeMakesFourDoublingClasses) {
    CSysRSManager rsm;
    EXPECT_TRUE(rsm.SetUnitSize(65536));
    struct Case { int sizeClass, bytes; };
    const Case cases[] = {{0, 0}, {1, 65536}, {2, 131072}, {3, 262144}, {4, 524288}, {5, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(rsm.GetClassSize(c.sizeClass), c.bytes) << c.sizeClass;
    rsm.SetThresholds(0, 10000);
    EXPECT_EQ(rsm.GetThreshold(0, 4), 0);
    EXPECT_EQ(rsm.GetThreshold(1, 0), 10000);
    EXPECT_EQ(rsm.GetMemoryLimit(), 512);
    EXPECT_EQ(rsm.GetPeriMemoryLimit(), 1024);
}

TEST(CSysRSManager, MessageBuffersMoveGrowAndFit) {
    CSysRSManager rsm;
    rsm.SetUnitSize(64);
    int capacity = -1;
    EXPECT_EQ(rsm.AllocBuffer(kRSClassNone, &capacity), nullptr);
    EXPECT_EQ(rsm.AllocBuffer(kRSClassPlain, &capacity), nullptr);
    EXPECT_EQ(capacity, 0);

    TRSBuffer b;
    b.pBuffer = rsm.AllocBuffer(1, &b.nCapacity);
    b.nClass = 1;
    ASSERT_NE(b.pBuffer, nullptr);
    EXPECT_EQ(b.nCapacity, 64);
    std::memcpy(b.pBuffer, "0123456789", 10);

    EXPECT_TRUE(rsm.GrowBuffer(b, 100, 10));  // class 2 (128)
    EXPECT_EQ(b.nClass, 2);
    EXPECT_EQ(b.nCapacity, 128);
    EXPECT_EQ(0, std::memcmp(b.pBuffer, "0123456789", 10));
    EXPECT_TRUE(rsm.GrowBuffer(b, 50, 10));  // already large enough
    EXPECT_EQ(b.nClass, 2);

    EXPECT_TRUE(rsm.GrowBuffer(b, 1000, 10));  // past class 4 (512): a plain block
    EXPECT_EQ(b.nClass, kRSClassPlain);
    EXPECT_EQ(b.nCapacity, 1000);
    EXPECT_EQ(0, std::memcmp(b.pBuffer, "0123456789", 10));

    EXPECT_TRUE(rsm.FitBuffer(b, 10));  // back to the smallest class
    EXPECT_EQ(b.nClass, 1);
    EXPECT_EQ(0, std::memcmp(b.pBuffer, "0123456789", 10));
    EXPECT_TRUE(rsm.FitBuffer(b, 10));  // nothing to do

    EXPECT_TRUE(rsm.MoveBuffer(b, 4, 4));
    EXPECT_EQ(b.nCapacity, 512);
    EXPECT_EQ(0, std::memcmp(b.pBuffer, "0123", 4));
    EXPECT_FALSE(rsm.SetUnitSize(128));  // classes in use
    EXPECT_TRUE(rsm.MoveBuffer(b, kRSClassNone, 0));
    EXPECT_EQ(b.pBuffer, nullptr);
    EXPECT_EQ(b.nClass, kRSClassNone);
    EXPECT_EQ(b.nCapacity, 0);
    EXPECT_EQ(rsm.GetMemoryUsed(), 64 + 128 + 512);  // pooled class units stay held
    EXPECT_TRUE(rsm.SetUnitSize(128));
    EXPECT_EQ(rsm.GetMemoryUsed(), 0);
}

// Ruling B10: an allocation past "MemoryLimit" fails with one WARN line.
TEST(CSysRSManager, MemoryLimitRefusesAllocations) {
    auto dir = std::filesystem::temp_directory_path() / ("rsm_log_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(InitGlobalXLog(XLOG_NOTICE, (dir.string() + "/").c_str(), "DataModule.log", FALSE, 0));
    CSysRSManager rsm;
    rsm.SetMemoryLimit(1);
    rsm.SetUnitSize(512 * 1024);
    int capacity;
    BYTE* first = rsm.AllocBuffer(1, &capacity);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(rsm.AllocBuffer(2, &capacity), nullptr);  // 512 KB + 1 MB would pass 1 MB
    EXPECT_EQ(capacity, 0);
    EXPECT_EQ(rsm.GetBudgetRefusals(), 1);
    TRSBuffer big;
    EXPECT_FALSE(rsm.GrowBuffer(big, 4 * 1024 * 1024, 0));
    THeapList* heap = rsm.CreateHeapList("SKEPHEAP", 0, 0, 64, 16384, -1);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->Alloc(), nullptr);  // a 1 MB block does not fit either
    rsm.DestroyHeapList(heap);
    rsm.DestroyHeapList(nullptr);

    clibGetGlobalXLog().Close();
    std::ifstream in(dir / "DataModule.log");
    std::stringstream text;
    text << in.rdbuf();
    size_t warnings = 0;
    for (size_t at = text.str().find("[WARN]"); at != std::string::npos; at = text.str().find("[WARN]", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 3u);  // one per refused allocation
    EXPECT_NE(text.str().find("memory limit of 1 MB reached"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(CSysRSManager, NamedHeapListHonoursItsMaximum) {
    CSysRSManager rsm;
    THeapList* heap = rsm.CreateHeapList("SKEPIO", 0, 0, 64, 256, 64);
    ASSERT_NE(heap, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_NE(heap->Alloc(), nullptr);
    EXPECT_EQ(heap->Alloc(), nullptr);
    int sizeClass = 0;
    EXPECT_EQ(heap->Alloc(&sizeClass), nullptr);
    EXPECT_EQ(sizeClass, -1);
    void* unit = rsm.GetClassHeapList(4)->Alloc(&sizeClass);
    EXPECT_EQ(sizeClass, 4);
    rsm.GetClassHeapList(4)->Free(unit);
    EXPECT_EQ(rsm.GetClassHeapList(7), nullptr);
}

TEST(CSysRSManager, DaemonStartsStopsAndReadsDeviceFigures) {
    CSysRSManager rsm("engine");
    EXPECT_TRUE(rsm.Initialize());
    TDeviceFigures f = rsm.GetDeviceFigures();
    EXPECT_GT(f.nTotalMemoryKB, 0u);
    EXPECT_GT(f.nAvailableMemoryKB, 0u);
    EXPECT_LE(f.nAvailableMemoryKB, f.nTotalMemoryKB);
    EXPECT_GT(f.nProcessMemoryKB, 0u);
    EXPECT_GT(f.nCpuCount, 0);
    EXPECT_TRUE(rsm.StartDaemon());
    EXPECT_TRUE(rsm.StartDaemon());
    EXPECT_TRUE(rsm.IsDaemonRunning());
    // The stop returns as soon as the daemon has ended; the bound only keeps a hung daemon from
    // hanging the test.
    EXPECT_TRUE(rsm.StopDaemon(30));
    EXPECT_FALSE(rsm.IsDaemonRunning());
    EXPECT_TRUE(rsm.StopDaemon(0)) << "nothing left to stop";
    // A zero-second stop may or may not see a busy daemon end; either way the stop holds and a
    // new start waits for the old daemon rather than running two.
    EXPECT_TRUE(rsm.StartDaemon());
    rsm.StopDaemon(0);
    EXPECT_TRUE(rsm.StartDaemon());
    EXPECT_TRUE(rsm.IsDaemonRunning());  // the destructor stops this one
}

namespace {

struct Worker {
    CSysRSManager* rsm;
    std::shared_ptr<TThreadRecord> record;
    std::atomic<int> busyEntered{0};
};

DWORD workerBody(void* param) {
    auto* w = static_cast<Worker*>(param);
    while (!w->record) std::this_thread::yield();
    CThdCtx ctx(w->rsm, w->record.get(), nullptr);
    w->rsm->ThreadBegin(ctx);
    while (!w->record->bQuit) {
        w->rsm->ThreadTick(ctx);
        w->rsm->ThreadBusy(ctx, 0, "work");
        ++w->busyEntered;
        w->rsm->ThreadIdle(ctx);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    w->rsm->ThreadReportError(ctx, 0);
    w->rsm->ThreadEnd(ctx);
    return 0;
}

}  // namespace

TEST(CSysRSManager, ThreadRegistryAndPause) {
    CSysRSManager rsm;
    Worker w{&rsm, nullptr};
    auto record = rsm.RegisterThread(3, "SKEP-IO", &w);
    ASSERT_TRUE(rsm.StartThread(record, workerBody, &w));
    w.record = record;
    while (w.busyEntered < 3) std::this_thread::yield();

    rsm.PauseThreads(TRUE);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int held = w.busyEntered;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_LE(w.busyEntered, held + 1);  // at most the round already past the gate
    auto threads = rsm.EnumThreads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].strName, "SKEP-IO");
    EXPECT_NE(threads[0].dwThreadId, 0u);
    EXPECT_GT(threads[0].llLastTickMs, 0);

    EXPECT_TRUE(rsm.CloseThread(record, 2000));  // the quit flag releases a paused thread too
    EXPECT_EQ(record->nState, TThreadRecord::kEnded);
    rsm.PauseThreads(FALSE);
    record.reset();
    w.record.reset();
    EXPECT_TRUE(rsm.EnumThreads().empty());
}
