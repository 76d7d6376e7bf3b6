/*
 * Runs a caller's function on a POSIX thread and hands back a heap block as the handle. Creation
 * fills the block, the trampoline publishes the thread id and later the exit code in it, and join
 * or detach gives up the handle's reference.
 */
#include "clib/clibThread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <new>

namespace {

// Shared by the handle and the running thread; the last of the two frees it.
struct ThreadBlock {
    pthread_t thread{};
    PFN_CLIB_THREAD proc = nullptr;
    void* param = nullptr;
    // Needs no atomic: it is read only after pthread_join, which orders the thread's write before
    // it.
    DWORD exitCode = 0;
    std::atomic<DWORD> tid{0};
    std::atomic<int> refs{2};
    std::atomic<bool> started{false};

    void release() {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

void* trampoline(void* arg) {
    auto* block = static_cast<ThreadBlock*>(arg);
    block->tid = clibGetCurrentThreadId();
    block->started.store(true, std::memory_order_release);
    block->started.notify_all();
    block->exitCode = block->proc(block->param);
    block->release();
    return nullptr;
}

}  // namespace

DWORD clibGetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

HANDLE clibCreateThread(PFN_CLIB_THREAD proc, void* param, DWORD* threadId) {
    if (threadId) *threadId = 0;
    if (!proc) return nullptr;
    auto* block = new (std::nothrow) ThreadBlock;
    if (!block) return nullptr;
    block->proc = proc;
    block->param = param;
    if (pthread_create(&block->thread, nullptr, trampoline, block) != 0) {
        // No thread started, so neither reference was taken up and the block is deleted directly.
        delete block;
        return nullptr;
    }
    if (threadId) {
        // The id is stored before started is set, so waking here guarantees a filled tid.
        block->started.wait(false, std::memory_order_acquire);
        *threadId = block->tid;
    }
    return block;
}

BOOL clibJoinThread(HANDLE thread, DWORD* exitCode) {
    if (!thread) return FALSE;
    auto* block = static_cast<ThreadBlock*>(thread);
    if (pthread_join(block->thread, nullptr) != 0) return FALSE;
    // Must precede release, which may free the block.
    if (exitCode) *exitCode = block->exitCode;
    block->release();
    return TRUE;
}

void clibDetachThread(HANDLE thread) {
    if (!thread) return;
    auto* block = static_cast<ThreadBlock*>(thread);
    pthread_detach(block->thread);
    block->release();
}
