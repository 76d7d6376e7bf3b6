// How the targets over live links run a job to its end within an input without waiting out the
// engine's job time-out.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "skep/SkepJob.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob.h"

namespace fuzz_jobs {

// How long the server and this process must both have been still, with a job still waiting,
// before the job times out. Stillness is seen, not guessed from the clock (see Stillness), so the
// window only has to outlast a look that falls between a thread's waking and its state showing it.
inline constexpr std::chrono::milliseconds kQuiet{3};

// The pause between two looks at the server and the process.
inline constexpr std::chrono::microseconds kLook{100};

// Whether every thread of this process but the caller is asleep: waiting for an event, a lock or
// a time, none running, ready to run or in the disk's hands (state S in /proc/self/task/<id>/stat).
// A thread that bytes or a lock's release wake is ready to run from that moment, on a loaded
// machine long before it is given a processor; a clock alone would take its wait for the end of
// what it serves. A thread that has ended and not yet been joined counts as asleep.
inline bool OthersAsleep() {
    const long self = ::syscall(SYS_gettid);
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return false;
    bool asleep = true;
    while (const dirent* entry = ::readdir(tasks)) {
        const long id = std::atol(entry->d_name);
        if (id <= 0 || id == self) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", id);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;  // ended between the listing and the look
        char stat[512];
        const ssize_t got = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (got <= 0) continue;
        stat[got] = '\0';
        // "id (name) state ...": the name may hold spaces and brackets, the state follows the last.
        const char* end = std::strrchr(stat, ')');
        const char state = end && end[1] == ' ' ? end[2] : 'R';
        if (state != 'S' && state != 'Z' && state != 'X') {
            asleep = false;
            break;
        }
    }
    ::closedir(tasks);
    return asleep;
}

// Watches a server and this process for stillness: the server has no request in hand and has
// handled none since the last look, and every other thread of the process sleeps. Nothing a client
// of the server still waits for comes then, bar what a clock brings (the engine's time-outs).
template <typename Server>
class Stillness {
public:
    // Taken before the work that makes the request starts: its request may be handled before the
    // first look.
    explicit Stillness(const Server& server)
        : server_(server), first_(server.Handled()), seen_(first_), since_(std::chrono::steady_clock::now()) {}

    // True once the server has handled a request since this began and then it and the process
    // have been still for `quiet`, look after look.
    bool Still(std::chrono::milliseconds quiet = kQuiet) {
        const auto now = std::chrono::steady_clock::now();
        const int handled = server_.Handled();
        if (handled != seen_ || server_.Handling() > 0) {
            seen_ = handled;
            since_ = now;
            return false;
        }
        if (seen_ == first_ || now - since_ < quiet) return false;
        // The threads are looked at once the server has been still long enough, not at every
        // look: a look at each costs more than the wait.
        if (!OthersAsleep()) {
            since_ = now;
            return false;
        }
        return true;
    }

private:
    const Server& server_;
    const int first_;
    int seen_;
    std::chrono::steady_clock::time_point since_;
};

// The thread that watches the jobs the inputs run: one for the whole run. A thread made and ended
// for each input cost more under the sanitizers (its stack's pages, the allocator's caches, the
// processors' address caches flushed when it goes) than the input's answer itself.
class Watcher {
public:
    static Watcher& Shared() {
        // Never destroyed: its thread waits for work until the process ends.
        static Watcher* const shared = new Watcher();
        return *shared;
    }
    // Runs the task on the watcher's thread and returns at once; Wait waits for its end.
    void Start(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        task_ = std::move(task);
        done_ = false;
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return done_; });
    }

private:
    Watcher() { std::thread([this] { Loop(); }).detach(); }
    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return static_cast<bool>(task_); });
            std::function<void()> task = std::move(task_);
            task_ = nullptr;
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            done_ = true;
            changed_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    bool done_ = true;
};

// Runs a job of a synchronous queue (Execute returns when it has ended) and brings its time-out
// forward: once the server has handled a request for it and then it and the process have stayed
// still for `quiet` (Stillness) while the job still waits, the job times out as the engine's sweep
// times it out, only sooner. An answer cut short (a fragment missing, a call answered under another
// number) otherwise holds its input for the job's time-out and the sweep that finds it, a second or
// more, where a whole answer takes milliseconds. `look`, when given, runs on the watcher's thread
// in place of its pause between two looks, and must wait about as long itself.
template <typename Server>
void ExecuteTimedOutWhenQuiet(qor::taapi::IJob* job, const Server& server, const std::function<void()>& look = {},
                              std::chrono::milliseconds quiet = kQuiet) {
    auto* timed = dynamic_cast<CSkepJob*>(job);
    std::mutex mutex;
    std::condition_variable endedOrLook;
    bool ended = false;
    Stillness<Server> still(server);
    Watcher& watcher = Watcher::Shared();
    watcher.Start([&] {
        bool timedOut = false;
        std::unique_lock lock(mutex);
        while (!ended) {
            if (look) {
                lock.unlock();
                look();
                lock.lock();
            } else {
                endedOrLook.wait_for(lock, kLook, [&] { return ended; });
            }
            if (ended) break;
            lock.unlock();
            if (!timedOut && timed && still.Still(quiet)) {
                timed->OnTimeout();
                timedOut = true;
            }
            lock.lock();
        }
    });
    job->Execute();
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    endedOrLook.notify_all();
    watcher.Wait();
}

// Waits (five seconds at most) until `done`, or until the server has handled a request since the
// wait began and then it and the process have stayed still for `quiet`: what a client still waits
// for then will not come.
template <typename Server>
bool WaitUntilQuiet(const Server& server, const std::function<bool()>& done, std::chrono::milliseconds quiet = kQuiet) {
    const auto start = std::chrono::steady_clock::now();
    Stillness<Server> still(server);
    while (!done()) {
        if (still.Still(quiet) || std::chrono::steady_clock::now() - start >= std::chrono::seconds(5)) return done();
        std::this_thread::sleep_for(kLook);
    }
    return true;
}

// Releases a finished job and waits until the engine has destroyed it, as
// taapi_test::ReleaseAndWaitGone does; a job still held once the process has been still for
// `quiet` is held by a request that waits for the rest of a pieced answer (a request that takes its
// answer in pieces stays on its connection until the pieces come or the connection ends): the
// server drops its connections, and the job goes with the request (a second at most). True when
// the connections were dropped.
template <typename Server>
bool ReleaseAndWaitGoneOrDrop(CTAEngine* engine, qor::taapi::IJob* job, Server& server,
                              std::chrono::milliseconds quiet = kQuiet) {
    auto* object = dynamic_cast<CTAJob*>(job);
    THeapList* pool = object && engine ? engine->JobPools().Find(object->GetRuntimeClass()) : nullptr;
    const int before = pool ? pool->GetUsedCount() : 0;
    job->Release();
    if (!pool) return false;
    const auto start = std::chrono::steady_clock::now();
    auto stillSince = start;
    bool dropped = false;
    while (pool->GetUsedCount() >= before) {
        const auto now = std::chrono::steady_clock::now();
        if (now - start >= std::chrono::seconds(1) + quiet) break;
        // The server has handled the job's request already: only the process's own stillness
        // counts here.
        if (server.Handling() > 0 || !OthersAsleep()) stillSince = now;
        if (!dropped && now - stillSince >= quiet) {
            server.DropConnections();
            dropped = true;
        }
        std::this_thread::sleep_for(kLook);
    }
    return dropped;
}

}  // namespace fuzz_jobs
