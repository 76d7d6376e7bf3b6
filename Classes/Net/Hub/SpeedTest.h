#pragma once
// The trade-site speed test: before a trade login the hub times a TCP connect to every site of
// the saved trade site list at once and makes the fastest the site in use (EGetData::
// FindFastedJySite). This file holds the parts that do not need the hub: the probe, the choice
// and the shared state of one run.
//
// Threads: one probe thread per site and one collector thread. The probes never touch a site
// record: each writes its time into its own slot of a `SpeedRun` that the threads share, and the
// collector copies the slots once it stops waiting. A probe that is still connecting then finds
// the run closed and its time is dropped; it ends by itself within its connect limit. The result
// reaches the site records, the cache and the login screen on the main thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// What the trade login screen is told when the test has ended and the fastest site is saved as the
// site in use.
class asynclogindelegate {
public:
    virtual ~asynclogindelegate() = default;
    virtual void DoAfterFindBest() = 0;
};

namespace speed_test {

// The collector decides once every probe has finished, or at the first wake-up after this many
// whole seconds; the run's timer at kTimerSeconds makes sure that wake-up comes.
inline constexpr double kCollectSeconds = 4;
inline constexpr double kTimerSeconds = 10;
// A probe gives up a connect after this many seconds.
inline constexpr double kProbeLimitSeconds = 10;

// Seconds a TCP connect to the site took, or -1 when it failed or passed `limit` seconds.
using Probe = std::function<double(const std::string& ip, int32_t port, double limit)>;

// The connect of the quote link's address choice: IPv4 to a literal address; to the resolver's
// IPv6 address when it gives one; else to the NAT64 form of a dotted address, then IPv4.
double tcpProbe(const std::string& ip, int32_t port, double limit);

// The position of the smallest time that is not negative (ties keep the earlier site), or
// `current` when no site answered.
int32_t fastest(std::span<const double> times, int32_t current);

// One run, shared by the quote-site and the trade-site tests: a result slot per site, the probes
// still running and the wake-ups given (by each probe as it ends and by the run's timer).
class SpeedRun {
public:
    // The run starts now, counted in whole seconds of the installed clock.
    explicit SpeedRun(size_t sites);
    // A probe has started for the site.
    void start(size_t site);
    // A probe's result (-1: none); ignored once the run has been collected. Wakes the collector.
    void report(size_t site, double seconds);
    // The run's timer: wakes the collector.
    void wake();

    struct Result {
        std::vector<double> times;  // -1 for sites without an answer
        std::vector<bool> started;  // a probe was started for the site
    };
    // Waits until every probe has reported, or for the first wake-up once more than `wait` whole
    // seconds have passed since the start; a deadline one second past `timer` guards against a
    // timer that never fires. Closes the run.
    Result collect(double wait = kCollectSeconds, double timer = kTimerSeconds);

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    int64_t m_start;
    std::vector<double> m_times;
    std::vector<bool> m_started;
    size_t m_running;
    uint64_t m_wakeups = 0;
    // When the latest wake-up came: the wait is judged by it, not by when the collector gets to
    // run, which on a loaded machine (or a virtual clock moved meanwhile) can be much later.
    double m_wokenAt = -1;
    bool m_closed = false;
};

}  // namespace speed_test
