// How the targets over live links run a job to its end within an input without waiting out the
// engine's job time-out.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "skep/SkepJob.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob.h"

namespace fuzz_jobs {

// How long a server may be quiet, with a job still waiting, before the job times out.
inline constexpr std::chrono::milliseconds kQuiet{20};

// Runs a job of a synchronous queue (Execute returns when it has ended) and brings its time-out
// forward: once the server has handled a request for it and then stayed quiet for `quiet` (no
// request in hand, none handled since) while the job still waits, the job times out as the
// engine's sweep times it out, only sooner. An answer cut short (a fragment missing, a call
// answered under another number) otherwise holds its input for the job's time-out and the sweep
// that finds it, a second or more, where a whole answer takes milliseconds. `look`, when given,
// runs on the watcher's thread in place of its millisecond's sleep between two looks at the
// server, and must wait about as long itself.
template <typename Server>
void ExecuteTimedOutWhenQuiet(qor::taapi::IJob* job, const Server& server, const std::function<void()>& look = {},
                              std::chrono::milliseconds quiet = kQuiet) {
    auto* timed = dynamic_cast<CSkepJob*>(job);
    std::atomic<bool> ended{false};
    // Taken before the job starts: its request may be handled before the watcher runs.
    const int first = server.Handled();
    std::thread watcher([&] {
        int seen = first;
        auto quietSince = std::chrono::steady_clock::now();
        bool timedOut = false;
        while (!ended.load()) {
            if (look) look();
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int handled = server.Handled();
            const auto now = std::chrono::steady_clock::now();
            if (handled != seen || server.Handling() > 0) {
                seen = handled;
                quietSince = now;
            } else if (!timedOut && timed && seen != first && now - quietSince >= quiet) {
                timed->OnTimeout();
                timedOut = true;
            }
        }
    });
    job->Execute();
    ended = true;
    watcher.join();
}

// Waits (five seconds at most) until `done`, or until the server has handled a request since the
// wait began and then stayed quiet for `quiet`: what a client still waits for then will not come.
template <typename Server>
bool WaitUntilQuiet(const Server& server, const std::function<bool()>& done, std::chrono::milliseconds quiet = kQuiet) {
    const auto start = std::chrono::steady_clock::now();
    const int first = server.Handled();
    int seen = first;
    auto quietSince = start;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        const int handled = server.Handled();
        if (handled != seen || server.Handling() > 0) {
            seen = handled;
            quietSince = now;
        } else if ((seen != first && now - quietSince >= quiet) || now - start >= std::chrono::seconds(5)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Releases a finished job and waits until the engine has destroyed it, as
// taapi_test::ReleaseAndWaitGone does; a job still held after `quiet` is held by a request that
// waits for the rest of a pieced answer (a request that takes its answer in pieces stays on its
// connection until the pieces come or the connection ends): the server drops its connections,
// and the job goes with the request (a second at most). True when the connections were dropped.
template <typename Server>
bool ReleaseAndWaitGoneOrDrop(CTAEngine* engine, qor::taapi::IJob* job, Server& server,
                              std::chrono::milliseconds quiet = kQuiet) {
    auto* object = dynamic_cast<CTAJob*>(job);
    THeapList* pool = object && engine ? engine->JobPools().Find(object->GetRuntimeClass()) : nullptr;
    const int before = pool ? pool->GetUsedCount() : 0;
    job->Release();
    if (!pool) return false;
    const auto start = std::chrono::steady_clock::now();
    bool dropped = false;
    while (pool->GetUsedCount() >= before) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= std::chrono::seconds(1) + quiet) break;
        if (!dropped && waited >= quiet) {
            server.DropConnections();
            dropped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return dropped;
}

}  // namespace fuzz_jobs
