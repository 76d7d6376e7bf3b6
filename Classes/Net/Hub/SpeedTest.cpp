/*
 * Finds the trade site that accepts a TCP connect soonest. EGetData::FindFastedJySite copies the
 * addresses out of the site list, gives each to a detached probe thread and starts a collector
 * thread; they meet in one shared SpeedRun, whose mutex guards the time slots and counters. The
 * collector posts the times to the main run loop, where finishSpeedTest stores them, picks the
 * index and tells the delegate. m_bfindbestjy stays set from the start of a search to that last
 * step, so searches do not overlap.
 */
#include "Classes/Net/Hub/SpeedTest.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Resolver.h"
#include "platform/sys/Socket.h"

namespace speed_test {

namespace {

// Steady time, so a change of the wall clock during a connect cannot distort a measured duration.
double realSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One connect attempt within `limit` seconds; its duration, or -1.
double attempt(int family, const std::string& address, int32_t port, double limit) {
    // The limit can arrive at zero or below when tcpProbe has used up its time on an earlier
    // attempt; the probe then fails without opening a socket.
    if (limit <= 0 || port <= 0 || port > 65535) return -1;
    sockaddr_storage addr = sys::numericAddress(address, static_cast<uint16_t>(port));
    if (addr.ss_family != family) return -1;
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sys::setNonBlocking(fd, true);
    const double start = realSeconds();
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sys::addressLength(addr)) == 0;
    // With a non-blocking socket EINPROGRESS only means the handshake is under way. A refused
    // connect also makes the socket writable, so the pending error has to be zero as well.
    if (!connected && errno == EINPROGRESS)
        connected = sys::pollWritable(fd, limit) == 1 && sys::pendingError(fd) == 0;
    const double elapsed = realSeconds() - start;
    ::close(fd);
    return connected ? elapsed : -1;
}

}  // namespace

double tcpProbe(const std::string& ip, int32_t port, double limit) {
    const double deadline = realSeconds() + limit;
    const std::string resolved = EComm::getProperIPWithAddress(ip, static_cast<uint16_t>(port));
    if (!resolved.empty() && resolved == ip) return attempt(AF_INET, ip, port, limit);
    if (!resolved.empty()) return attempt(AF_INET6, resolved, port, limit);
    const std::string synthesized = EComm::nat64Address(ip);
    if (!synthesized.empty()) {
        // Both fallbacks draw on one deadline taken before the name lookup: with a limit of 10, a
        // lookup and refused NAT64 connect that took 2 seconds leave 8 for the IPv4 attempt below.
        const double t = attempt(AF_INET6, synthesized, port, deadline - realSeconds());
        if (t >= 0) return t;
    }
    return attempt(AF_INET, ip, port, deadline - realSeconds());
}

// Times of {-1, 0.08, 0.05, 0.05} give 2: the -1 is skipped and the strict comparison keeps the
// earlier of the equal ones. An empty span returns `current`.
int32_t fastest(std::span<const double> times, int32_t current) {
    int32_t best = current;
    double fastestTime = 10000;
    for (size_t i = 0; i < times.size(); ++i) {
        if (times[i] >= 0 && times[i] < fastestTime) {
            fastestTime = times[i];
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

SpeedRun::SpeedRun(size_t sites)
    : m_start(static_cast<int64_t>(sys::clock().wallSeconds())), m_times(sites, -1.0), m_started(sites, false),
      m_running(sites) {}

// Only marks the site. m_running already counts every site from the constructor on, so a site that
// never reports keeps the collector waiting for the timer or the guard deadline.
void SpeedRun::start(size_t site) {
    std::lock_guard lock(m_mutex);
    if (site < m_started.size()) m_started[site] = true;
}

void SpeedRun::report(size_t site, double seconds) {
    {
        std::lock_guard lock(m_mutex);
        // Checked under the same lock that collect closes the run with, so a late time can never
        // change a result already copied.
        if (m_closed) return;
        if (site < m_times.size()) m_times[site] = seconds;
        if (m_running > 0) --m_running;
        // The counter lets the collector tell a real wake-up from a spurious one.
        ++m_wakeups;
        m_wokenAt = sys::clock().wallSeconds();
    }
    m_changed.notify_all();
}

void SpeedRun::wake() {
    {
        std::lock_guard lock(m_mutex);
        ++m_wakeups;
        m_wokenAt = sys::clock().wallSeconds();
    }
    m_changed.notify_all();
}

SpeedRun::Result SpeedRun::collect(double wait, double timer) {
    std::unique_lock lock(m_mutex);
    while (m_running > 0) {
        const double at = m_wokenAt >= 0 ? m_wokenAt : sys::clock().wallSeconds();
        // Both sides are whole seconds: for a start at 100.7, m_start is 100, and with a wait of 4
        // a wake-up at 104.9 gives 4 and waits on, while one at 105.0 gives 5 and ends the wait.
        if (static_cast<int64_t>(at) - m_start > static_cast<int64_t>(wait)) break;
        const uint64_t seen = m_wakeups;
        // The extra second makes up for the truncated start: a run begun at 100.7 has its
        // 10-second timer due at about 110.7, still ahead of the deadline at 111.
        sys::clock().waitUntil(m_changed, lock, static_cast<double>(m_start) + timer + 1,
                               [&] { return m_wakeups != seen; });
        if (m_wakeups == seen) break;  // the guard deadline: the timer never came
    }
    m_closed = true;
    return {m_times, m_started};
}

}  // namespace speed_test

// ---- the hub's side -------------------------------------------------------------------------------

bool EGetData::FindFastedJySite() {
    if (m_bfindbestjy) return true;
    m_bfindbestjy = true;
    auto list = clientinfos ? clientinfos->localjysites : nullptr;
    std::vector<std::pair<std::string, int32_t>> addresses;
    if (list && list->tradesites) {
        for (const auto& site : *list->tradesites) {
            site->bfindbest = false;
            site->ntime = -1;
            addresses.emplace_back(model::describe(site->ip), site->nport);
        }
    }
    auto run = std::make_shared<speed_test::SpeedRun>(addresses.size());
    std::weak_ptr<EGetData> weak = std::static_pointer_cast<EGetData>(shared_from_this());
    const size_t sites = addresses.size();
    // The collector may run before any probe exists, because the run was built with the full site
    // count. With no sites it returns at once, and finishSpeedTest still clears the flag and tells
    // the delegate. The hub is held weakly, so a running test does not keep it alive.
    ns::Thread::detach("jysite-collect", [run, weak, list, sites] {
        auto times = run->collect().times;
        ns::RunLoop::main().post([weak, list, sites, times = std::move(times)] {
            if (auto hub = weak.lock()) hub->finishSpeedTest(list, sites, times);
        });
    });
    const speed_test::Probe probe = jySiteProbe ? jySiteProbe : speed_test::Probe(speed_test::tcpProbe);
    for (size_t i = 0; i < addresses.size(); ++i) {
        run->start(i);
        ns::Thread::detach("jysite-" + std::to_string(i), [run, probe, i, address = addresses[i]] {
            run->report(i, probe(address.first, address.second, speed_test::kProbeLimitSeconds));
        });
    }
    ns::RunLoop::main().scheduledTimer(speed_test::kTimerSeconds, ns::Action("signallock", [run](const ns::Value&) {
                                           run->wake();
                                       }),
                                       false);
    return true;
}

void EGetData::finishSpeedTest(const std::shared_ptr<TradeSiteInfo>& list, size_t sites, const std::vector<double>& times) {
    // The list may have changed size during the test; times are matched to sites by position, so
    // they are then dropped.
    if (list && list->tradesites && list->tradesites->size() == sites) {
        for (size_t i = 0; i < sites; ++i) {
            auto& site = (*list->tradesites)[i];
            site->bfindbest = true;
            site->ntime = times[i];
        }
        list->nlastindex = speed_test::fastest(times, list->nlastindex);
        // Saved only while this is still the hub's own list; a list replaced during the test must
        // not overwrite the new one in the cache.
        if (clientinfos && clientinfos->localjysites == list && clientinfos->caches)
            clientinfos->caches->SaveLocalJySite(list);
    }
    // Cleared before the delegate is told, so that a search started from DoAfterFindBest is not
    // turned away as already running.
    m_bfindbestjy = false;
    doAfterFindBest();
}

void EGetData::doAfterFindBest() {
    if (auto d = myjyasyncdelegate.lock()) d->DoAfterFindBest();
}
