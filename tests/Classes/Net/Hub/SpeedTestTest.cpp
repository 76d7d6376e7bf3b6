// The trade-site speed test: the fastest site becomes the one in use, the test ends within its
// bound when no site answers, and no probe touches a site record or outlives its test.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "Classes/Model/ModelPaths.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/Hub/SpeedTest.h"
#include "platform/foundation/Thread.h"
#include "platform/sys/ClockVirtual.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/support/RefusingPort.h"

namespace {

class LoginScreen : public asynclogindelegate {
public:
    std::atomic<int> calls{0};
    bool onMain = true;
    void DoAfterFindBest() override {
        onMain = onMain && ns::Thread::isMainThread();
        ++calls;
    }
};

class SpeedTestTest : public ns::test::PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        model::setHomeDirectory(tempDir());
        hub = EGetData::initWithComm(nullptr, nullptr);
        hub->clientinfos = std::make_shared<ClientInfo>();
        hub->clientinfos->caches->initloginInfo("VESK");
        screen = std::make_shared<LoginScreen>();
        hub->setMyjyasyncdelegate(screen);
    }
    void TearDown() override {
        clock->advance(60);  // lets every sleeping probe end
        EXPECT_TRUE(ns::test::joinDetachedThreads(5)) << "a probe outlived its test";
        hub.reset();
        model::setHomeDirectory("");
        PlatformFixture::TearDown();
    }
    void sites(std::vector<int> ports, int32_t index) {
        auto list = std::make_shared<TradeSiteInfo>();
        list->tradesites = makeList<TradeSite>();
        for (int port : ports) {
            auto s = std::make_shared<TradeSite>();
            s->ip = "127.0.0.1";
            s->nport = port;
            list->tradesites->push_back(s);
        }
        list->nlastindex = index;
        hub->clientinfos->localjysites = list;
    }
    // A probe answering from a table of port -> seconds (missing ports fail at once).
    void probeTimes(std::map<int, double> times) {
        hub->jySiteProbe = [times](const std::string&, int32_t port, double) {
            auto it = times.find(port);
            return it == times.end() ? -1.0 : it->second;
        };
    }

    // Whether `count` threads come to sleep on the virtual clock until `deadline` (the probes run
    // on threads of their own, which a loaded machine may start late); the real-time bound only
    // keeps a probe that never sleeps from hanging the test.
    bool sleepersUntil(double deadline, size_t count = 1) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < giveUp) {
            const auto pending = clock->pendingDeadlines();
            if (size_t(std::count(pending.begin(), pending.end(), deadline)) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::shared_ptr<EGetData> hub;
    std::shared_ptr<LoginScreen> screen;
};

TEST_F(SpeedTestTest, FastestSiteBecomesTheSiteInUse) {
    sites({1001, 1002, 1003}, 0);
    probeTimes({{1001, 0.30}, {1002, 0.12}, {1003, 0.12}});
    EXPECT_TRUE(hub->FindFastedJySite());
    EXPECT_TRUE(hub->bfindbestjy());
    ASSERT_TRUE(loop.waitFor([&] { return screen->calls == 1; }));
    EXPECT_TRUE(screen->onMain);
    EXPECT_FALSE(hub->bfindbestjy());
    const auto& list = *hub->clientinfos->localjysites;
    EXPECT_EQ(list.nlastindex, 1) << "ties keep the earlier site";
    EXPECT_DOUBLE_EQ((*list.tradesites)[0]->ntime, 0.30);
    EXPECT_TRUE((*list.tradesites)[2]->bfindbest);
    TradeSiteInfo saved;
    ASSERT_TRUE(hub->clientinfos->caches->loadLocalJySite(saved));
    EXPECT_EQ(saved.nlastindex, 1);
    EXPECT_EQ(hub->GetJyLoginSite(false)->nport, 1002);
}

TEST_F(SpeedTestTest, SecondStartWhileRunningIsOneTest) {
    sites({1001}, 0);
    probeTimes({{1001, 0.05}});
    hub->FindFastedJySite();
    EXPECT_TRUE(hub->FindFastedJySite());
    ASSERT_TRUE(loop.waitFor([&] { return screen->calls >= 1; }));
    loop.runUntilIdle();
    EXPECT_EQ(screen->calls, 1);
    EXPECT_EQ(hub->clientinfos->localjysites->nlastindex, 0);
}

TEST_F(SpeedTestTest, EmptyListEndsAtOnce) {
    sites({}, 0);
    hub->FindFastedJySite();
    ASSERT_TRUE(loop.waitFor([&] { return screen->calls == 1; }));
    EXPECT_EQ(hub->clientinfos->localjysites->nlastindex, 0);
}

// The choice comes at the first wake-up after 4 s: a site that answers at 5 s is still chosen,
// while the other site has still not answered.
TEST_F(SpeedTestTest, SiteAnsweringAfterFourSecondsIsStillChosen) {
    sites({1001, 1002}, 0);
    hub->jySiteProbe = [](const std::string&, int32_t port, double) {
        // A site that fails at once would wake the collector whenever its thread happens to run:
        // after 4 s on a loaded machine, making the choice before the 5 s answer.
        ns::Thread::sleep(port == 1001 ? 6 : 5);
        return port == 1001 ? -1.0 : 5.0;
    };
    const double start = clock->wallSeconds();
    hub->FindFastedJySite();
    // The clock moves only once both probes sleep from the start: a probe thread that started late
    // would otherwise answer after the choice.
    ASSERT_TRUE(sleepersUntil(start + 5));
    ASSERT_TRUE(sleepersUntil(start + 6));
    loop.advance(4.5);
    EXPECT_EQ(screen->calls, 0);
    loop.advance(1);
    ASSERT_TRUE(loop.waitFor([&] { return screen->calls == 1; }));
    EXPECT_EQ(hub->clientinfos->localjysites->nlastindex, 1);
    EXPECT_DOUBLE_EQ((*hub->clientinfos->localjysites->tradesites)[1]->ntime, 5.0);
}

TEST_F(SpeedTestTest, UnreachableSitesEndAtTheTimerAndKeepTheIndex) {
    sites({1001, 1002}, 1);
    // Probes that hang past the test's timer; they outlive the collector's decision.
    std::atomic<int> finished{0};
    hub->jySiteProbe = [&finished](const std::string&, int32_t, double limit) {
        ns::Thread::sleep(limit + 2);
        ++finished;
        return -1.0;
    };
    auto list = hub->clientinfos->localjysites;
    const double start = clock->wallSeconds();
    hub->FindFastedJySite();
    // Both probes must be asleep from the start: one that began after the clock moved would
    // sleep past the end of the test.
    ASSERT_TRUE(sleepersUntil(start + speed_test::kProbeLimitSeconds + 2, 2));
    loop.advance(9.5);
    EXPECT_EQ(screen->calls, 0);
    loop.advance(1);
    ASSERT_TRUE(loop.waitFor([&] { return screen->calls == 1; }));
    EXPECT_EQ(list->nlastindex, 1);
    EXPECT_EQ((*list->tradesites)[0]->ntime, -1);
    EXPECT_EQ(finished, 0) << "the probes are still connecting";
    // A logout replaces the site records; the late probes never touch them.
    hub->clientinfos->localjysites.reset();
    list.reset();
    loop.advance(10);
    EXPECT_TRUE(ns::test::joinDetachedThreads(5));
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(screen->calls, 1);
}

// A wake-up is judged by when it came: an early answer that the collector gets to only after 4 s
// (a loaded machine) does not end the wait before the late site answers.
TEST_F(SpeedTestTest, AnEarlyAnswerTakenUpLateDoesNotEndTheWait) {
    speed_test::SpeedRun run(3);
    run.report(0, 0.2);   // at the start
    clock->advance(5);    // the collector has not run yet
    std::thread late([&] {
        // Answers once the collector waits (or, when it never does, after a while of real time).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (clock->waiterCount() == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        run.report(1, 5.0);
    });
    const auto result = run.collect(4, 10);
    late.join();
    EXPECT_EQ(result.times, (std::vector<double>{0.2, 5.0, -1}));
}

TEST(SpeedProbe, TimesALoopbackConnectAndFailsAClosedPort) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const int open = ntohs(addr.sin_port);
    const double t = speed_test::tcpProbe("127.0.0.1", open, 2);
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 2);
    ::close(listener);
    const qor::test::RefusingPort closed;
    ASSERT_NE(closed.number(), 0);
    EXPECT_EQ(speed_test::tcpProbe("127.0.0.1", closed.number(), 2), -1) << "nothing listens there";
    EXPECT_EQ(speed_test::tcpProbe("127.0.0.1", 0, 2), -1);
    EXPECT_EQ(speed_test::tcpProbe("", 80, 2), -1);
}

TEST(SpeedProbe, FastestChoice) {
    const double none[] = {-1, -1};
    EXPECT_EQ(speed_test::fastest(none, 1), 1);
    const double some[] = {-1, 0.5, 0.2, 0.2};
    EXPECT_EQ(speed_test::fastest(some, 0), 2);
    EXPECT_EQ(speed_test::fastest({}, 7), 7);
}

}  // namespace
