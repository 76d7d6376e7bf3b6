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

// The collector decides once every probe has finished or this many seconds have passed.
inline constexpr double kCollectSeconds = 4;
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

// One run: a result slot per site and the number of probes still running.
class SpeedRun {
public:
    explicit SpeedRun(size_t sites) : m_times(sites, -1.0), m_running(sites) {}
    // A probe's result; ignored once the run has been collected.
    void report(size_t site, double seconds);
    // Waits on the installed clock until every probe has reported or `seconds` have passed, closes
    // the run and returns the times (-1 for sites without an answer).
    std::vector<double> collect(double seconds);

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::vector<double> m_times;
    size_t m_running;
    bool m_closed = false;
};

}  // namespace speed_test
