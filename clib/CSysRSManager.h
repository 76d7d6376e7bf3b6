// CSysRSManager: the resource manager of the core. It owns the size-classed message buffers and
// named heaps (under one memory budget), keeps the registry of core threads with what each last
// reported, and runs a daemon thread that refreshes the device figures once a second.
//
// Size classes: SetUnitSize(u) makes classes 1..4 of u, 2u, 4u and 8u bytes. "MemoryLimit" caps
// the bytes held by the managed heaps and message buffers; an allocation past it fails. The
// peripheral limit and the thresholds are kept and reported only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clib/ISysRSManager.h"
#include "clib/THeapList.h"

struct TDeviceFigures {
    UINT64 nTotalMemoryKB = 0;      // physical memory
    UINT64 nAvailableMemoryKB = 0;  // memory available to new work
    UINT64 nProcessMemoryKB = 0;    // resident size of this process
    double dCpuSeconds = 0;         // processor time of this process
    int nCpuCount = 0;
    INT64 llUpdatedMs = 0;          // wall clock of the last refresh
};

struct TThreadInfo {
    int nKind;
    std::string strName;
    DWORD dwThreadId;
    int nState;
    INT64 llLastTickMs;
};

class CSysRSManager : public ISysRSManager {
public:
    static constexpr int kClassCount = 4;
    static constexpr int kThresholdCount = 5;

    explicit CSysRSManager(const char* name = nullptr);
    ~CSysRSManager() override;  // stops the daemon and frees every heap and buffer class
    CSysRSManager(const CSysRSManager&) = delete;
    CSysRSManager& operator=(const CSysRSManager&) = delete;

    const char* GetName() const { return m_name.c_str(); }

    // --- configuration
    // Ignored (FALSE) while buffers of the current classes are in use.
    BOOL SetUnitSize(int unit);
    int GetUnitSize() const { return m_nUnitSize; }
    // Bytes of a size class 1..4, 0 for another number.
    int GetClassSize(int sizeClass) const;
    // Fills the first group of thresholds with first and the second group with second.
    void SetThresholds(int first, int second);
    int GetThreshold(int group, int index) const;
    void SetMemoryLimit(int megabytes);      // default 512; 0 or less: no limit
    void SetPeriMemoryLimit(int megabytes);  // default 1024
    int GetMemoryLimit() const { return m_nMemoryLimitMB.load(); }
    int GetPeriMemoryLimit() const { return m_nPeriMemoryLimitMB; }
    // Bytes held now by the managed heaps and buffers, and allocations refused for the limit.
    INT64 GetMemoryUsed() const { return m_budget.GetUsed(); }
    int GetBudgetRefusals() const { return m_budget.GetRefusals(); }

    // --- life
    BOOL Initialize();
    // Starts the daemon with its one-second tick; TRUE when it runs (also when it already did).
    BOOL StartDaemon();
    // Stops the daemon waiting at most the seconds (never less than 50 ms, so a zero-second stop
    // still sees a responsive daemon end); TRUE when it ended in time (or did not run). A daemon
    // that did not answer is joined by the destructor.
    BOOL StopDaemon(int seconds);
    BOOL IsDaemonRunning() const;
    TDeviceFigures GetDeviceFigures() const;
    // Reads the figures now (the daemon does this every tick).
    void RefreshDeviceFigures();

    // Holds threads in ThreadBusy until released.
    void PauseThreads(BOOL bPause);
    std::vector<TThreadInfo> EnumThreads() const;

    // --- ISysRSManager
    THeapList* CreateHeapList(const char* name, DWORD flags1, DWORD flags2, int unitsPerBlock, int unitSize,
                              int maxUnits) override;
    void DestroyHeapList(THeapList* heap) override;
    THeapList* GetClassHeapList(int sizeClass) override;

    BYTE* AllocBuffer(int sizeClass, int* capacity) override;
    void FreeBuffer(TRSBuffer& buffer) override;
    BOOL MoveBuffer(TRSBuffer& buffer, int sizeClass, int keep) override;
    BOOL GrowBuffer(TRSBuffer& buffer, int size, int keep) override;
    BOOL FitBuffer(TRSBuffer& buffer, int length) override;

    std::shared_ptr<TThreadRecord> RegisterThread(int kind, const char* name, void* owner) override;
    BOOL StartThread(const std::shared_ptr<TThreadRecord>& record, PFN_CLIB_THREAD proc, void* param) override;
    std::shared_ptr<TThreadRecord> CreateThread(int kind, const char* name, void* owner, PFN_CLIB_THREAD proc,
                                                void* param) override;
    BOOL CloseThread(const std::shared_ptr<TThreadRecord>& record, int milliseconds) override;

    void ThreadBegin(CThdCtx& ctx) override;
    void ThreadTick(CThdCtx& ctx) override;
    void ThreadIdleOnTimeout(CThdCtx& ctx) override;
    void ThreadBusy(CThdCtx& ctx, int code, const char* text) override;
    void ThreadIdle(CThdCtx& ctx) override;
    void ThreadReportError(CThdCtx& ctx, int code) override;
    void ThreadEnd(CThdCtx& ctx) override;

private:
    THeapList* classHeap(int sizeClass);
    int classFor(int size) const;
    void daemonLoop();

    std::string m_name;
    THeapBudget m_budget;
    std::atomic<int> m_nMemoryLimitMB{0};
    int m_nPeriMemoryLimitMB = 1024;
    int m_thresholds[2][kThresholdCount] = {};

    mutable std::mutex m_heapMutex;
    int m_nUnitSize = 65536;
    THeapList* m_classHeaps[kClassCount] = {};
    std::vector<THeapList*> m_heaps;  // named heaps made by CreateHeapList

    mutable std::mutex m_threadMutex;
    std::condition_variable m_pauseCond;
    std::atomic<bool> m_bPaused{false};  // written under m_threadMutex
    std::vector<std::weak_ptr<TThreadRecord>> m_threads;

    mutable std::mutex m_daemonMutex;
    std::condition_variable m_daemonCond;
    std::thread m_daemon;
    bool m_bDaemonStop = false;
    bool m_bDaemonEnded = true;
    TDeviceFigures m_figures;
};
