// ISysRSManager: what core components ask of the resource manager: named heaps, size-classed
// message buffers and a registry of the threads they run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "clib/clibThread.h"
#include "clib/clibTypes.h"

class THeapList;
class CThdCtx;

// A registered thread: its descriptor (kind, name, owner, quit flag, handle) and what the thread
// services record about it. Shared between the manager's registry (weakly), the starter and the
// running thread, so whichever outlives the others finds it intact.
struct TThreadRecord {
    enum State { kCreated, kRunning, kIdle, kBusy, kEnded };

    int nKind = 0;
    std::string strName;  // at most 59 characters
    void* pOwner = nullptr;
    std::atomic<bool> bQuit{false};
    HANDLE hThread = nullptr;
    std::atomic<DWORD> dwThreadId{0};
    std::atomic<int> nState{kCreated};
    std::atomic<INT64> llLastTickMs{0};

    // Set when the thread's procedure has returned.
    void MarkEnded();
    // TRUE when the procedure returned within the milliseconds (-1: no limit).
    BOOL WaitEnded(int milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bEnded = false;
};

// A message buffer of a size class: class -1 is none, 10000 a plain heap block of any capacity.
struct TRSBuffer {
    int nClass = -1;
    BYTE* pBuffer = nullptr;
    int nCapacity = 0;
};

constexpr int kRSClassNone = -1;
constexpr int kRSClassPlain = 10000;

class ISysRSManager {
public:
    virtual ~ISysRSManager() = default;

    // --- named heaps (maxUnits -1: no limit)
    virtual THeapList* CreateHeapList(const char* name, DWORD flags1, DWORD flags2, int unitsPerBlock, int unitSize,
                                      int maxUnits) = 0;
    virtual void DestroyHeapList(THeapList* heap) = 0;
    // The heap serving a size class (1..4), NULL for another number.
    virtual THeapList* GetClassHeapList(int sizeClass) = 0;

    // --- message buffers
    // A buffer of the class and its capacity; NULL for class -1, 10000 or an unknown class, and
    // when the memory limit is reached.
    virtual BYTE* AllocBuffer(int sizeClass, int* capacity) = 0;
    // Frees it and sets class -1, no buffer, capacity 0.
    virtual void FreeBuffer(TRSBuffer& buffer) = 0;
    // Moves the buffer to another class keeping its first bytes; -1 frees it, 10000 makes it a
    // plain block (of the current capacity, at least keep bytes).
    virtual BOOL MoveBuffer(TRSBuffer& buffer, int sizeClass, int keep) = 0;
    // Makes the buffer hold at least size bytes, keeping its first keep bytes.
    virtual BOOL GrowBuffer(TRSBuffer& buffer, int size, int keep) = 0;
    // Moves the buffer to the smallest class holding length bytes (keeping them); TRUE when done
    // or not needed.
    virtual BOOL FitBuffer(TRSBuffer& buffer, int length) = 0;

    // --- threads
    // A record for a thread (not yet started); the registry lists it while the record lives.
    virtual std::shared_ptr<TThreadRecord> RegisterThread(int kind, const char* name, void* owner) = 0;
    // Starts proc(param) for a registered record, which keeps the handle.
    virtual BOOL StartThread(const std::shared_ptr<TThreadRecord>& record, PFN_CLIB_THREAD proc, void* param) = 0;
    // Register and start in one call; NULL when the thread could not start.
    virtual std::shared_ptr<TThreadRecord> CreateThread(int kind, const char* name, void* owner, PFN_CLIB_THREAD proc,
                                                        void* param) = 0;
    // Raises the quit flag and waits up to the milliseconds for the thread to end. TRUE when it
    // ended (it is joined); otherwise the thread is abandoned to finish on its own.
    virtual BOOL CloseThread(const std::shared_ptr<TThreadRecord>& record, int milliseconds) = 0;

    // --- called by a thread about itself
    virtual void ThreadBegin(CThdCtx& ctx) = 0;
    virtual void ThreadTick(CThdCtx& ctx) = 0;
    virtual void ThreadIdleOnTimeout(CThdCtx& ctx) = 0;
    // Before work; waits while the manager holds its threads paused.
    virtual void ThreadBusy(CThdCtx& ctx, int code, const char* text) = 0;
    virtual void ThreadIdle(CThdCtx& ctx) = 0;
    virtual void ThreadReportError(CThdCtx& ctx, int code) = 0;
    virtual void ThreadEnd(CThdCtx& ctx) = 0;
};

// The per-thread context an IO or timer thread makes at its start and passes to the thread
// services.
class CThdCtx {
public:
    CThdCtx(ISysRSManager* rsm, TThreadRecord* record, void* data) : m_pRSM(rsm), m_pRecord(record), m_pData(data) {}

    ISysRSManager* GetRSManager() const { return m_pRSM; }
    TThreadRecord* GetRecord() const { return m_pRecord; }
    void* GetData() const { return m_pData; }

private:
    ISysRSManager* m_pRSM;
    TThreadRecord* m_pRecord;
    void* m_pData;
};
