#pragma once
// Our side of a hot path and its anchor, timed in interleaved pairs inside one benchmark, so both
// see the same machine load; the median ratio of the pairs is the row's figure. On a shared
// machine absolute times wander, ratios of neighbouring runs much less.
//
// Register with ->Iterations(1): the pairs are the repetitions. Counters printed:
//   speed_x    median over the pairs of anchor time / our time (1 = as fast as the anchor)
//   speed_min  the worst pair's speed_x
//   time_x     median over the pairs of our time / anchor time (for rows whose goal is a cost)
//   ours_us, anchor_us   median time of one call of each side
// RunPairsWithFloor adds floor_x, over_floor_x and extra_us (see RunPairsImpl).
// Each side of a pair is a batch of calls long enough to be timed well; both sides get the same
// number of pairs and run their own calls alike (no fresh buffers on one side only).
//
// Work done on the calling thread alone is timed in that thread's CPU time, which other programs
// on a shared machine do not inflate; work that waits or runs on other threads (peers, disks) is
// timed on the wall clock.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

namespace bench_ratio {

constexpr int kPairs = 15;

enum class Clock { kThreadCpu, kWall };

inline double Now(Clock clock) {
    timespec ts{};
    clock_gettime(clock == Clock::kThreadCpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

template <typename Fn>
double SecondsFor(Fn& fn, int calls, Clock clock) {
    const double start = Now(clock);
    for (int i = 0; i < calls; ++i) fn();
    return Now(clock) - start;
}

// How many calls make a batch of about `batchSeconds`, judged from one warm call.
template <typename Fn>
int CallsPerBatch(Fn& fn, double batchSeconds, Clock clock) {
    fn();  // warm caches and pools
    const double one = std::max(SecondsFor(fn, 1, clock), 1e-9);
    return std::clamp(static_cast<int>(batchSeconds / one), 1, 1 << 20);
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct NoFloor {
    void operator()() const {}
};

// The pairs, with an optional third side timed in every pair: `floorExtra`, the least work the
// system's rules add to the anchor (say two thread hand-overs), so the row can also print the floor
// the rules allow:
//   floor_x        median of (anchor + extra) / anchor: the lowest time_x the rules leave
//   over_floor_x   median of ours / (anchor + extra): how far ours is above that floor
//   extra_us       median time of one extra call
// extraShare: the part of one extra call the floor counts (one hand-over of a two-way ping-pong: 0.5).
template <typename Ours, typename Anchor, typename Extra>
void RunPairsImpl(benchmark::State& state, Ours& ours, Anchor& anchor, Extra* floorExtra, Clock clock,
                  double batchSeconds, double extraShare = 1.0) {
    for (auto _ : state) {
        const int oursCalls = CallsPerBatch(ours, batchSeconds, clock);
        const int anchorCalls = CallsPerBatch(anchor, batchSeconds, clock);
        const int extraCalls = floorExtra ? CallsPerBatch(*floorExtra, batchSeconds, clock) : 0;
        std::vector<double> oursPer, anchorPer, extraPer, speed, cost, floor, overFloor;
        for (int pair = 0; pair < kPairs; ++pair) {
            double o, a;
            // Alternate which side goes first so neither always runs on the other's warm cache.
            if (pair % 2 == 0) {
                o = SecondsFor(ours, oursCalls, clock) / oursCalls;
                a = SecondsFor(anchor, anchorCalls, clock) / anchorCalls;
            } else {
                a = SecondsFor(anchor, anchorCalls, clock) / anchorCalls;
                o = SecondsFor(ours, oursCalls, clock) / oursCalls;
            }
            oursPer.push_back(o);
            anchorPer.push_back(a);
            speed.push_back(a / o);
            cost.push_back(o / a);
            if (floorExtra) {
                const double e = SecondsFor(*floorExtra, extraCalls, clock) / extraCalls * extraShare;
                extraPer.push_back(e);
                floor.push_back((a + e) / a);
                overFloor.push_back(o / (a + e));
            }
        }
        state.counters["speed_x"] = Median(speed);
        state.counters["speed_min"] = *std::min_element(speed.begin(), speed.end());
        state.counters["time_x"] = Median(cost);
        state.counters["ours_us"] = Median(oursPer) * 1e6;
        state.counters["anchor_us"] = Median(anchorPer) * 1e6;
        if (floorExtra) {
            state.counters["floor_x"] = Median(floor);
            state.counters["over_floor_x"] = Median(overFloor);
            state.counters["extra_us"] = Median(extraPer) * 1e6;
        }
    }
}

// The pairs for a side whose call holds untimed work (waiting for a peer's answer, putting a form
// back for the next call): each call of `ours` and `anchor` returns the seconds of its own timed
// part, read on its own clock. Same counters as RunPairs.
template <typename Ours, typename Anchor>
void RunSelfTimedPairs(benchmark::State& state, Ours ours, Anchor anchor, int calls) {
    for (auto _ : state) {
        ours();
        anchor();  // warm both
        std::vector<double> oursPer, anchorPer, speed, cost;
        auto batch = [calls](auto& fn) {
            double sum = 0;
            for (int i = 0; i < calls; ++i) sum += fn();
            return sum / calls;
        };
        for (int pair = 0; pair < kPairs; ++pair) {
            double o, a;
            if (pair % 2 == 0) {
                o = batch(ours);
                a = batch(anchor);
            } else {
                a = batch(anchor);
                o = batch(ours);
            }
            oursPer.push_back(o);
            anchorPer.push_back(a);
            speed.push_back(a / o);
            cost.push_back(o / a);
        }
        state.counters["speed_x"] = Median(speed);
        state.counters["speed_min"] = *std::min_element(speed.begin(), speed.end());
        state.counters["time_x"] = Median(cost);
        state.counters["ours_us"] = Median(oursPer) * 1e6;
        state.counters["anchor_us"] = Median(anchorPer) * 1e6;
    }
}

template <typename Ours, typename Anchor>
void RunPairs(benchmark::State& state, Ours ours, Anchor anchor, Clock clock = Clock::kThreadCpu,
              double batchSeconds = 0.02) {
    RunPairsImpl(state, ours, anchor, static_cast<NoFloor*>(nullptr), clock, batchSeconds);
}

template <typename Ours, typename Anchor, typename Extra>
void RunPairsWithFloor(benchmark::State& state, Ours ours, Anchor anchor, Extra floorExtra,
                       Clock clock = Clock::kThreadCpu, double batchSeconds = 0.02, double extraShare = 1.0) {
    RunPairsImpl(state, ours, anchor, &floorExtra, clock, batchSeconds, extraShare);
}

}  // namespace bench_ratio
