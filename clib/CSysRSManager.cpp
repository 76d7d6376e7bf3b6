/*
 * Manages a process's heaps, message buffers, thread records and device figures. Buffers come from
 * size-class heaps made on first use, or from malloc when no class is large enough, and both are
 * tied to m_budget. The thread list holds its records weakly, and workers report into them through
 * CThdCtx. A daemon thread refreshes the device figures about once a second. Heaps, threads and
 * daemon have a mutex each: m_heapMutex, m_threadMutex and m_daemonMutex.
 */
#include "clib/CSysRSManager.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clib/XLog.h"
#include "clib/clibReportVerify.h"
#include "clib/clibTime.h"

namespace {

constexpr INT64 kMB = 1024 * 1024;
constexpr size_t kMaxThreadName = 59;
// The daemon answers a stop within microseconds; even a zero-second stop gives it this long.
constexpr int kStopGraceMs = 50;

// Wall-clock milliseconds, which can jump when the system time is set: 12 s and 345678 us give
// 12345.
INT64 nowMs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<INT64>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// The threads' report stamps, to the scheduler tick: workers stamp several times a call.
INT64 coarseNowMs() { return clibGetTimeMillisCoarse(); }

struct Launch {
    std::shared_ptr<TThreadRecord> record;
    PFN_CLIB_THREAD proc;
    void* param;
};

// Empties and frees the launch block before running proc, so nothing of it depends on proc
// returning. The local record keeps the thread's entry alive until MarkEnded is done, even if the
// caller has dropped its own.
DWORD runRegistered(void* arg) {
    Launch* launch = static_cast<Launch*>(arg);
    std::shared_ptr<TThreadRecord> record = std::move(launch->record);
    PFN_CLIB_THREAD proc = launch->proc;
    void* param = launch->param;
    delete launch;
    record->dwThreadId = clibGetCurrentThreadId();
    record->nState = TThreadRecord::kRunning;
    DWORD code = proc(param);
    record->MarkEnded();
    return code;
}

// "MemTotal:  16309588 kB" style lines of /proc/meminfo.
bool readMemInfo(UINT64& totalKB, UINT64& availableKB) {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return false;
    char line[256];
    bool haveTotal = false, haveAvailable = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long value;
        // sscanf returns 1 only if the label matched too, so other lines fall through both tests.
        if (std::sscanf(line, "MemTotal: %llu kB", &value) == 1) {
            totalKB = value;
            haveTotal = true;
        } else if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
            availableKB = value;
            haveAvailable = true;
        }
    }
    std::fclose(f);
    // A file lacking either line counts as a failure, and the caller then replaces both figures.
    return haveTotal && haveAvailable;
}

UINT64 processResidentKB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    int n = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    // The second field counts resident pages: 2500 pages of 4096 bytes give 10000 KB. Anything
    // unreadable gives 0.
    return n == 2 ? resident * static_cast<UINT64>(sysconf(_SC_PAGESIZE)) / 1024 : 0;
}

}  // namespace

CSysRSManager::CSysRSManager(const char* name) : m_name(name ? name : "") {
    // The hook captures this, so it must not be called once the manager is gone.
    m_budget.SetRefusalHook([this](INT64 bytes) {
        XLOG(XLOG_WARN, 0, "memory limit of %d MB reached: %lld bytes refused (%lld held)", m_nMemoryLimitMB.load(),
             static_cast<long long>(bytes), static_cast<long long>(m_budget.GetUsed()));
    });
    SetMemoryLimit(512);
    SetPeriMemoryLimit(1024);
}

CSysRSManager::~CSysRSManager() {
    {
        std::lock_guard<std::mutex> lock(m_daemonMutex);
        m_bDaemonStop = true;
    }
    m_daemonCond.notify_all();
    // The daemon uses this object's members, so it has to be finished before anything is torn
    // down.
    if (m_daemon.joinable()) m_daemon.join();
    for (THeapList*& heap : m_classHeaps) {
        THeapList::DestroyInstance(heap);
        heap = nullptr;
    }
    for (THeapList* heap : m_heaps) THeapList::DestroyInstance(heap);
}

// ---------------------------------------------------------------- configuration

BOOL CSysRSManager::SetUnitSize(int unit) {
    if (!CLIB_VERIFY(unit > 0 && unit <= (1 << 27))) return FALSE;
    std::lock_guard<std::mutex> lock(m_heapMutex);
    // All classes are checked before any heap is destroyed, so a refusal changes nothing. A buffer
    // in use must go back to the heap it came from, and its size would no longer match the class.
    for (THeapList* heap : m_classHeaps)
        if (heap && heap->GetUsedCount() > 0) return FALSE;
    for (THeapList*& heap : m_classHeaps) {
        THeapList::DestroyInstance(heap);
        heap = nullptr;
    }
    m_nUnitSize = unit;
    return TRUE;
}

int CSysRSManager::GetClassSize(int sizeClass) const {
    if (sizeClass < 1 || sizeClass > kClassCount) return 0;
    // Each class doubles the one before: with a unit of 1024, class 1 is 1024 bytes and class 3 is
    // 4096.
    return m_nUnitSize << (sizeClass - 1);
}

void CSysRSManager::SetThresholds(int first, int second) {
    std::fill(std::begin(m_thresholds[0]), std::end(m_thresholds[0]), first);
    std::fill(std::begin(m_thresholds[1]), std::end(m_thresholds[1]), second);
}

int CSysRSManager::GetThreshold(int group, int index) const {
    if (group < 0 || group > 1 || index < 0 || index >= kThresholdCount) return 0;
    return m_thresholds[group][index];
}

void CSysRSManager::SetMemoryLimit(int megabytes) {
    m_nMemoryLimitMB = megabytes;
    // The budget counts bytes, so 512 MB becomes 536870912; zero and negative limits are both
    // passed as 0.
    m_budget.SetLimit(megabytes > 0 ? megabytes * kMB : 0);
}

void CSysRSManager::SetPeriMemoryLimit(int megabytes) { m_nPeriMemoryLimitMB = megabytes; }

// ---------------------------------------------------------------- life and daemon

BOOL CSysRSManager::Initialize() {
    RefreshDeviceFigures();
    return TRUE;
}

// Returns TRUE at once if the daemon is running with no stop pending. A daemon that has ended
// stays joinable until it is joined, and assigning a new thread over a joinable one would
// terminate the process, so the old one is joined first.
BOOL CSysRSManager::StartDaemon() {
    std::unique_lock<std::mutex> lock(m_daemonMutex);
    if (m_daemon.joinable()) {
        if (!m_bDaemonEnded) {
            if (!m_bDaemonStop) return TRUE;
            // A stop is still pending; let the old daemon finish first.
            m_daemonCond.wait(lock, [this] { return m_bDaemonEnded; });
        }
        lock.unlock();
        m_daemon.join();
        lock.lock();
    }
    m_bDaemonStop = false;
    m_bDaemonEnded = false;
    try {
        // The new thread blocks on m_daemonMutex until this call releases it, so it sees m_daemon
        // and both flags settled.
        m_daemon = std::thread(&CSysRSManager::daemonLoop, this);
    } catch (...) {
        // No thread exists now, so the flag goes back to ended.
        m_bDaemonEnded = true;
        return FALSE;
    }
    return TRUE;
}

void CSysRSManager::daemonLoop() {
    pthread_setname_np(pthread_self(), "rsm-daemon");
    std::unique_lock<std::mutex> lock(m_daemonMutex);
    while (!m_bDaemonStop) {
        // RefreshDeviceFigures takes m_daemonMutex itself, and a std::mutex cannot be locked twice
        // by one thread.
        lock.unlock();
        RefreshDeviceFigures();
        lock.lock();
        // The wait doubles as the one-second interval; a stop request cuts it short.
        m_daemonCond.wait_for(lock, std::chrono::seconds(1), [this] { return m_bDaemonStop; });
    }
    m_bDaemonEnded = true;
    m_daemonCond.notify_all();
}

// Negative seconds wait without limit, and 0 is raised to the 50 ms grace time. After a time-out
// the stop request stays set and the thread stays joinable, so a later StopDaemon, StartDaemon or
// the destructor can finish the job.
BOOL CSysRSManager::StopDaemon(int seconds) {
    std::unique_lock<std::mutex> lock(m_daemonMutex);
    if (!m_daemon.joinable()) return TRUE;
    m_bDaemonStop = true;
    m_daemonCond.notify_all();
    auto ended = [this] { return m_bDaemonEnded; };
    if (seconds < 0)
        m_daemonCond.wait(lock, ended);
    else if (!m_daemonCond.wait_for(lock, std::chrono::milliseconds(std::max(seconds * 1000, kStopGraceMs)), ended))
        return FALSE;
    lock.unlock();
    m_daemon.join();
    return TRUE;
}

BOOL CSysRSManager::IsDaemonRunning() const {
    std::lock_guard<std::mutex> lock(m_daemonMutex);
    // A daemon that has left its loop but is not yet joined does not count as running.
    return m_daemon.joinable() && !m_bDaemonEnded;
}

void CSysRSManager::RefreshDeviceFigures() {
    TDeviceFigures f;
    if (!readMemInfo(f.nTotalMemoryKB, f.nAvailableMemoryKB)) {
        struct sysinfo si;
        if (sysinfo(&si) == 0) {
            f.nTotalMemoryKB = static_cast<UINT64>(si.totalram) * si.mem_unit / 1024;
            // sysinfo counts in units of mem_unit bytes, hence the scaling. Free plus buffer
            // memory stands in for the available figure.
            f.nAvailableMemoryKB = static_cast<UINT64>(si.freeram + si.bufferram) * si.mem_unit / 1024;
        }
    }
    f.nProcessMemoryKB = processResidentKB();
    struct rusage ru;
    if (getrusage(RUSAGE_SELF, &ru) == 0)
        f.dCpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                        static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    f.nCpuCount = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    f.llUpdatedMs = nowMs();
    // The figures are gathered without the lock and published in one assignment, so readers never
    // see a half-updated set and do not wait for the system calls.
    std::lock_guard<std::mutex> lock(m_daemonMutex);
    m_figures = f;
}

TDeviceFigures CSysRSManager::GetDeviceFigures() const {
    std::lock_guard<std::mutex> lock(m_daemonMutex);
    return m_figures;
}

// ---------------------------------------------------------------- heaps

THeapList* CSysRSManager::CreateHeapList(const char* name, DWORD flags1, DWORD flags2, int unitsPerBlock,
                                         int unitSize, int maxUnits) {
    int blockLimit = 0;
    // Rounds up to whole blocks: 10 units at 4 per block make 3 blocks. The minimum of 1 keeps a
    // maxUnits of 0 from giving the same limit, 0, as a negative one.
    if (maxUnits >= 0 && unitsPerBlock > 0) blockLimit = std::max(1, (maxUnits + unitsPerBlock - 1) / unitsPerBlock);
    THeapList* heap =
        THeapList::CreateInstance(name, flags1, flags2, unitsPerBlock, unitSize, blockLimit, TRUE, &m_budget);
    if (!heap) return nullptr;
    std::lock_guard<std::mutex> lock(m_heapMutex);
    m_heaps.push_back(heap);
    return heap;
}

void CSysRSManager::DestroyHeapList(THeapList* heap) {
    if (!heap) return;
    {
        std::lock_guard<std::mutex> lock(m_heapMutex);
        auto it = std::find(m_heaps.begin(), m_heaps.end(), heap);
        // Class heaps are not in m_heaps, so they are turned away here as well; only lists from
        // CreateHeapList may be destroyed this way.
        if (!CLIB_VERIFY_TEXT(it != m_heaps.end(), "heap list not made by this resource manager")) return;
        m_heaps.erase(it);
    }
    // The list has already left m_heaps, so the destructor cannot destroy it a second time.
    THeapList::DestroyInstance(heap);
}

THeapList* CSysRSManager::classHeap(int sizeClass) {
    if (sizeClass < 1 || sizeClass > kClassCount) return nullptr;
    // Held across lookup and creation, so two threads asking for the same class cannot both make
    // its heap.
    std::lock_guard<std::mutex> lock(m_heapMutex);
    THeapList*& heap = m_classHeaps[sizeClass - 1];
    if (!heap) {
        char name[32];
        std::snprintf(name, sizeof name, "RSCLASS%d", sizeClass);
        heap = THeapList::CreateInstance(name, 0, 1, 1, GetClassSize(sizeClass), 0, TRUE, &m_budget);
        if (heap) heap->SetSizeClass(sizeClass);
    }
    // When creation fails the slot stays null, and the next call tries again.
    return heap;
}

THeapList* CSysRSManager::GetClassHeapList(int sizeClass) { return classHeap(sizeClass); }

// ---------------------------------------------------------------- message buffers

int CSysRSManager::classFor(int size) const {
    // Takes the smallest class that holds the size: with a unit of 1024, 2048 bytes get class 2
    // and 2049 get class 3. Sizes above the largest class become plain blocks.
    for (int c = 1; c <= kClassCount; ++c)
        if (size <= GetClassSize(c)) return c;
    return kRSClassPlain;
}

BYTE* CSysRSManager::AllocBuffer(int sizeClass, int* capacity) {
    if (capacity) *capacity = 0;
    THeapList* heap = classHeap(sizeClass);
    if (!heap) return nullptr;
    auto* buffer = static_cast<BYTE*>(heap->Alloc());
    if (buffer && capacity) *capacity = GetClassSize(sizeClass);
    return buffer;
}

// nClass decides where the memory goes back to, and for a plain block nCapacity is the amount
// charged, so neither may be altered while the buffer is held.
void CSysRSManager::FreeBuffer(TRSBuffer& buffer) {
    if (buffer.pBuffer) {
        if (buffer.nClass == kRSClassPlain) {
            std::free(buffer.pBuffer);
            m_budget.Refund(buffer.nCapacity);
        } else if (THeapList* heap = classHeap(buffer.nClass)) {
            heap->Free(buffer.pBuffer);
        } else {
            CLIB_VERIFY_TEXT(false, "message buffer of an unknown size class");
        }
    }
    // Clearing the descriptor drops the stale pointer, so the caller can reuse it for a new
    // buffer.
    buffer = TRSBuffer();
}

// Gets the new block before giving up the old one, so a failure leaves the buffer and its contents
// as they were. The price is that both blocks are held for a moment.
BOOL CSysRSManager::MoveBuffer(TRSBuffer& buffer, int sizeClass, int keep) {
    if (sizeClass == kRSClassNone) {
        FreeBuffer(buffer);
        return TRUE;
    }
    keep = std::clamp(keep, 0, buffer.nCapacity);
    if (sizeClass == buffer.nClass && buffer.pBuffer) return TRUE;
    TRSBuffer moved;
    moved.nClass = sizeClass;
    if (sizeClass == kRSClassPlain) {
        // A plain block takes over the old capacity, with a minimum of one byte.
        moved.nCapacity = std::max(buffer.nCapacity, 1);
        if (!m_budget.Charge(moved.nCapacity)) return FALSE;
        moved.pBuffer = static_cast<BYTE*>(std::malloc(static_cast<size_t>(moved.nCapacity)));
        if (!moved.pBuffer) {
            m_budget.Refund(moved.nCapacity);
            return FALSE;
        }
    } else {
        moved.pBuffer = AllocBuffer(sizeClass, &moved.nCapacity);
        if (!moved.pBuffer) return FALSE;
    }
    // The new class may be smaller, so the copy is cut to what it can hold.
    keep = std::min(keep, moved.nCapacity);
    if (keep > 0) std::memcpy(moved.pBuffer, buffer.pBuffer, static_cast<size_t>(keep));
    FreeBuffer(buffer);
    buffer = moved;
    return TRUE;
}

// A buffer that is already large enough is returned untouched. Otherwise only the first keep bytes
// are carried over, and the bytes after them have no defined content.
BOOL CSysRSManager::GrowBuffer(TRSBuffer& buffer, int size, int keep) {
    if (buffer.pBuffer && buffer.nCapacity >= size) return TRUE;
    if (size <= 0) size = 1;
    int target = classFor(size);
    if (target != kRSClassPlain) return MoveBuffer(buffer, target, keep);
    // A plain block of exactly the size asked.
    keep = std::clamp(keep, 0, buffer.nCapacity);
    // Done here and not by MoveBuffer, whose plain block would get the old capacity, which is too
    // small. The budget is charged first and refunded if malloc fails.
    if (!m_budget.Charge(size)) return FALSE;
    auto* block = static_cast<BYTE*>(std::malloc(static_cast<size_t>(size)));
    if (!block) {
        m_budget.Refund(size);
        return FALSE;
    }
    if (keep > 0) std::memcpy(block, buffer.pBuffer, static_cast<size_t>(keep));
    FreeBuffer(buffer);
    buffer.nClass = kRSClassPlain;
    buffer.pBuffer = block;
    buffer.nCapacity = size;
    return TRUE;
}

// Brings the buffer to the smallest class that holds length, in either direction. With a unit of
// 1024, 1500 bytes in a class 4 buffer (8192) move to class 2 (2048). If that move fails the
// result is FALSE, but the larger buffer and its data remain.
BOOL CSysRSManager::FitBuffer(TRSBuffer& buffer, int length) {
    if (length < 0) length = 0;
    if (!buffer.pBuffer) return length == 0 ? TRUE : GrowBuffer(buffer, length, 0);
    if (buffer.nCapacity < length) return GrowBuffer(buffer, length, buffer.nCapacity);
    int target = classFor(std::max(length, 1));
    // A plain target means no class can hold length, and the present block already does.
    if (target == buffer.nClass || target == kRSClassPlain) return TRUE;
    return MoveBuffer(buffer, target, length);
}

// ---------------------------------------------------------------- threads

std::shared_ptr<TThreadRecord> CSysRSManager::RegisterThread(int kind, const char* name, void* owner) {
    auto record = std::make_shared<TThreadRecord>();
    record->nKind = kind;
    record->strName = std::string(name ? name : "").substr(0, kMaxThreadName);
    record->pOwner = owner;
    std::lock_guard<std::mutex> lock(m_threadMutex);
    // Entries whose record is gone are cleared out at each registration, which keeps the list from
    // growing with threads long finished.
    std::erase_if(m_threads, [](const std::weak_ptr<TThreadRecord>& w) { return w.expired(); });
    m_threads.push_back(record);
    return record;
}

// A record that already has a handle is refused, so one record cannot drive two threads at once.
// On success runRegistered frees the launch block.
BOOL CSysRSManager::StartThread(const std::shared_ptr<TThreadRecord>& record, PFN_CLIB_THREAD proc, void* param) {
    if (!record || !proc || record->hThread) return FALSE;
    auto* launch = new Launch{record, proc, param};
    HANDLE h = clibCreateThread(runRegistered, launch, nullptr);
    if (!h) {
        delete launch;
        return FALSE;
    }
    record->hThread = h;
    return TRUE;
}

std::shared_ptr<TThreadRecord> CSysRSManager::CreateThread(int kind, const char* name, void* owner,
                                                           PFN_CLIB_THREAD proc, void* param) {
    auto record = RegisterThread(kind, name, owner);
    // On failure the only strong reference to the record ends here, and its list entry expires
    // with it.
    if (!StartThread(record, proc, param)) return nullptr;
    return record;
}

// Sets bQuit, which releases a thread held by a pause, then waits for the end. It joins a thread
// that ended and detaches one that did not, so the handle is given up either way and a repeated
// call returns TRUE without waiting.
BOOL CSysRSManager::CloseThread(const std::shared_ptr<TThreadRecord>& record, int milliseconds) {
    if (!record) return FALSE;
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);  // a thread held in ThreadBusy must see it
        record->bQuit = true;
    }
    m_pauseCond.notify_all();
    if (!record->hThread) return TRUE;
    BOOL ended = record->WaitEnded(milliseconds);
    if (ended)
        clibJoinThread(record->hThread, nullptr);
    else
        clibDetachThread(record->hThread);
    record->hThread = nullptr;
    return ended;
}

std::vector<TThreadInfo> CSysRSManager::EnumThreads() const {
    std::vector<TThreadInfo> out;
    std::lock_guard<std::mutex> lock(m_threadMutex);
    for (const auto& w : m_threads)
        if (auto r = w.lock())
            out.push_back({r->nKind, r->strName, r->dwThreadId.load(), r->nState.load(), r->llLastTickMs.load()});
    return out;
}

void CSysRSManager::PauseThreads(BOOL bPause) {
    {
        // The flag changes under the mutex, so a worker that has just tested it in ThreadBusy
        // cannot fall asleep after the notification and miss it. A pause takes hold at a worker's
        // next ThreadBusy call; work in progress is not interrupted.
        std::lock_guard<std::mutex> lock(m_threadMutex);
        m_bPaused = bPause != FALSE;
    }
    m_pauseCond.notify_all();
}

// Like the other reporting calls, it does nothing for a context without a record.
void CSysRSManager::ThreadBegin(CThdCtx& ctx) {
    if (TThreadRecord* r = ctx.GetRecord()) {
        r->dwThreadId = clibGetCurrentThreadId();
        r->nState = TThreadRecord::kRunning;
        r->llLastTickMs = coarseNowMs();
    }
}

void CSysRSManager::ThreadTick(CThdCtx& ctx) {
    if (TThreadRecord* r = ctx.GetRecord()) r->llLastTickMs = coarseNowMs();
}

void CSysRSManager::ThreadIdleOnTimeout(CThdCtx& ctx) {
    if (TThreadRecord* r = ctx.GetRecord()) {
        r->nState = TThreadRecord::kIdle;
        r->llLastTickMs = coarseNowMs();
    }
}

void CSysRSManager::ThreadBusy(CThdCtx& ctx, int, const char*) {
    TThreadRecord* r = ctx.GetRecord();
    // Workers pass here several times a call; only a pause needs the lock. A pause set just after
    // the look lets this pass go by, as one set just after the lock would.
    if (m_bPaused.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> lock(m_threadMutex);
        // Lets the thread go when the pause ends or its record is told to quit; without the second
        // test CloseThread could wait on a paused thread in vain. A thread without a record waits
        // for the end of the pause.
        m_pauseCond.wait(lock, [&] { return !m_bPaused.load(std::memory_order_relaxed) || (r && r->bQuit); });
    }
    if (r) {
        r->nState = TThreadRecord::kBusy;
        r->llLastTickMs = coarseNowMs();
    }
}

void CSysRSManager::ThreadIdle(CThdCtx& ctx) {
    // Unlike ThreadIdleOnTimeout, this leaves the time stamp alone, so it still shows the last
    // earlier report.
    if (TThreadRecord* r = ctx.GetRecord()) r->nState = TThreadRecord::kIdle;
}

void CSysRSManager::ThreadReportError(CThdCtx&, int) {}

void CSysRSManager::ThreadEnd(CThdCtx& ctx) {
    // Only the state changes here, as the thread is still running; runRegistered calls MarkEnded
    // after proc returns.
    if (TThreadRecord* r = ctx.GetRecord()) r->nState = TThreadRecord::kEnded;
}
