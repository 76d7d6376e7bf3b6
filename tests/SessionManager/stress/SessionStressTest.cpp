// Drives the manager and its sessions from several threads at once: sessions created and
// destroyed by name, options that reconnect, jobs executed, completions routed on another thread,
// and the consumer draining. Under ThreadSanitizer a data race or a lock-order inversion between
// the manager lock, the session locks, the state-machine locks and the notifier locks fails it;
// without it, a deadlock hangs it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "SessionFixture.h"

using namespace qor::mobile;

namespace {

class SessionStress : public core_test::SessionTest {};

}  // namespace

TEST_F(SessionStress, ManagerAndSessionsFromManyThreads) {
    auto* main = Open("Main");
    LogIn(main);
    std::atomic<bool> stop{false};
    constexpr int kRounds = 300;

    std::thread churn([&] {
        for (int i = 0; i < kRounds; ++i) {
            const std::string name = "S" + std::to_string(i % 5);
            auto* s = static_cast<CQORSession*>(manager_->CreateSession(name.c_str(), true));
            s->Init(&notify_, 0, "1");
            s->Connect();
            manager_->DestroySession(name.c_str());
        }
    });
    std::thread options([&] {
        for (int i = 0; i < kRounds; ++i) {
            main->SetOpt("HostID", std::to_string(i % 3 + 1).c_str());
            main->SetOpt("UseBalance", 1);
            main->SetOpt("ClusterID", i % 2 ? "1" : "2");
            main->Activate();
        }
    });
    std::thread sender([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (qor::taapi::IJob* job = main->CreateJob("CTAJob_InetTQL", 5, nullptr)) {
                main->Execute(job);
                job->Release();
            }
        }
    });
    std::thread completer([&] {
        while (!stop) {
            for (core_test::EngineJobDouble* job : engine_.Take()) {
                // Opens succeed half of the time; everything else completes plainly.
                const bool fail = job->cls() == "CTAJob_OpenEx" && (reinterpret_cast<uintptr_t>(job) >> 4) % 2;
                engine_.Complete(job, fail ? 7 : 0, fail ? 10002 : 0, fail ? "refused" : "");
            }
            std::this_thread::yield();
        }
    });
    std::thread consumer([&] {
        while (!stop) {
            Drain();
            std::this_thread::yield();
        }
    });
    churn.join();
    options.join();
    sender.join();
    stop = true;
    completer.join();
    consumer.join();
    Drain();
    SUCCEED();
}
