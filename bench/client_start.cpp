// The program's start as a person sees it, each run a new process: `qor-client --version`, and the
// start to the main screen against the sandbox broker, headless and with the window (when DISPLAY
// names a display). Each reports the wall time of one start and, as counters, the peak resident
// memory (VmHWM) and the CPU time of the client process at that point. The home is prepared by one
// first start (the disclaimer accepted), so the runs measure the everyday start. Each figure is
// printed beside its goal (the goal_ counters).
//
// The client reaches its main screen only where a non-loopback interface is up with an address
// (the launch's network check): in a loopback-only network namespace these runs fail waiting for
// it (docs/platform.md).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/ClientProcess.h"

namespace {

using namespace bench_client;

// The goals of docs/platform.md, in the counters' units.
constexpr double kMiB = 1024;
struct Goal {
  double peakKiB, cpuSeconds;   // 0: none
};
constexpr Goal kVersionGoal{10 * kMiB, 0.030};
constexpr Goal kHeadlessGoal{40 * kMiB, 0.3};
constexpr Goal kWindowGoal{120 * kMiB, 0};

void reportGoal(benchmark::State& state, const Goal& goal) {
  state.counters["goal_peak_KiB"] = goal.peakKiB;
  if (goal.cpuSeconds > 0) state.counters["goal_cpu_s"] = goal.cpuSeconds;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

void BM_Version(benchmark::State& state) {
  long peak = 0;
  double cpu = 0, cpuLeast = 1e9, cpuMost = 0;
  for (auto _ : state) {
    Child child = spawn({clientProgram(), "--version"}, {}, false);
    if (child.pid <= 0) {
      state.SkipWithError("cannot start qor-client");
      return;
    }
    int status = 0;
    rusage usage{};
    wait4(child.pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("qor-client --version failed");
      return;
    }
    peak = std::max(peak, usage.ru_maxrss);
    const double run = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    cpuLeast = std::min(cpuLeast, run);
    cpuMost = std::max(cpuMost, run);
    cpu += run;
  }
  state.counters["peak_KiB"] = static_cast<double>(peak);
  // The mean, with the spread beside it: one start this short is at the mercy of the machine's
  // other work.
  state.counters["cpu_s"] = state.iterations() ? cpu / static_cast<double>(state.iterations()) : 0;
  state.counters["cpu_min_s"] = state.iterations() ? cpuLeast : 0;
  state.counters["cpu_max_s"] = cpuMost;
  reportGoal(state, kVersionGoal);
}

void startToMainScreen(benchmark::State& state, bool window) {
  const char* display = std::getenv("DISPLAY");
  if (window && !(display && *display)) {
    state.SkipWithError("no DISPLAY: the window start needs a display");
    return;
  }
  if (!Sandbox::shared().ready()) {
    state.SkipWithError("the sandbox did not start (its ports may be taken)");
    return;
  }
  const std::string home = preparedHome();
  if (home.empty()) {
    state.SkipWithError("the first start did not reach the main screen");
    return;
  }
  // An everyday window start finds what earlier window starts kept in the home (the decoded
  // pictures of the first frame): one untimed window start leaves it there.
  if (window) {
    Child first = spawn({clientProgram(), "--exit-after", "60"}, {"QOR_HOME=" + home}, true);
    const bool reached = first.pid > 0 && waitForLine(first.out, "qor-client: main screen", 30);
    if (reached) std::this_thread::sleep_for(std::chrono::seconds(2));
    stop(first);
  }
  double peak = 0, cpu = 0;
  for (auto _ : state) {
    std::vector<std::string> argv = {clientProgram(), "--exit-after", "60"};
    if (!window) argv.insert(argv.begin() + 1, "--headless");
    const auto begin = Clock::now();
    Child child = spawn(argv, {"QOR_HOME=" + home}, true);
    const bool reached = child.pid > 0 && waitForLine(child.out, "qor-client: main screen", 30);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const auto [p, c] = reached ? peakAndCpu(child.pid) : std::pair<double, double>{0, 0};
    stop(child);
    if (!reached) {
      state.SkipWithError("the main screen did not come within 30 s");
      return;
    }
    state.SetIterationTime(seconds);
    peak = std::max(peak, p);
    cpu = std::max(cpu, c);
  }
  state.counters["peak_KiB"] = peak;
  state.counters["cpu_s"] = cpu;
  reportGoal(state, window ? kWindowGoal : kHeadlessGoal);
}

void BM_StartHeadless(benchmark::State& state) { startToMainScreen(state, false); }
void BM_StartWindow(benchmark::State& state) { startToMainScreen(state, true); }

}  // namespace

BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartHeadless)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StartWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
