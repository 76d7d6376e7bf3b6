// The program's start as a person sees it, each run a new process: `qor-client --version`, and the
// start to the main screen against the sandbox broker, headless and with the window (when DISPLAY
// names a display). Each reports the wall time of one start and, as counters, the peak resident
// memory (VmHWM) and the CPU time of the client process at that point. The home is prepared by one
// first start (the disclaimer accepted), so the runs measure the everyday start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/TempFolder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int out = -1;   // the child's standard output, or -1
};

// Starts `argv` with `env` added to this process's environment; its standard output comes back
// through a pipe when `capture`, else goes to /dev/null. Standard error goes to /dev/null.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool capture) {
  Child child;
  int fds[2] = {-1, -1};
  if (capture && pipe(fds) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  envText.insert(envText.end(), env.begin(), env.end());
  std::vector<char*> args, envs;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : envText) envs.push_back(const_cast<char*>(e.c_str()));
  envs.push_back(nullptr);
  if (posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), envs.data()) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (capture) {
    close(fds[1]);
    child.out = fds[0];
  }
  return child;
}

// Reads the child's output until a line holds `marker` or the output ends; whether it came.
bool waitForLine(int fd, const std::string& marker, double timeoutSeconds) {
  std::string seen;
  const auto end = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  char buf[4096];
  while (Clock::now() < end) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{0, 100000};
    if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find(marker) != std::string::npos) return true;
  }
  return false;
}

void stop(Child& child) {
  if (child.pid > 0) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
  }
  if (child.out >= 0) close(child.out);
  child = Child{};
}

// The peak resident memory (KiB) and the CPU seconds so far of a running process.
std::pair<double, double> peakAndCpu(pid_t pid) {
  double peak = 0, cpu = 0;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) peak = std::strtod(line.c_str() + 6, nullptr);
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
  if (const size_t close = text.rfind(')'); close != std::string::npos) {
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i)
      if (i >= 12) ticks += std::strtod(field.c_str(), nullptr);
    cpu = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return {peak, cpu};
}

// The sandbox broker for the whole run, started once.
class Sandbox {
 public:
  static Sandbox& shared() {
    static Sandbox s;
    return s;
  }
  bool ready() const { return ready_; }
  ~Sandbox() { stop(child_); }

 private:
  Sandbox() {
    child_ = spawn({QOR_SANDBOX}, {}, true);
    ready_ = child_.pid > 0 && waitForLine(child_.out, "ready", 20);
  }
  Child child_;
  bool ready_ = false;
};

// A home that has seen its first start, shared by the start benchmarks.
const std::string& preparedHome() {
  static bench_files::TempFolder folder("qor-start");
  static const bool prepared = [] {
    Child first = spawn({QOR_CLIENT, "--headless", "--accept-disclaimer", "--exit-after", "30"},
                        {"QOR_HOME=" + folder.path()}, true);
    const bool ok = waitForLine(first.out, "qor-client: main screen", 30);
    // Let the first start write what it keeps before it goes.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop(first);
    return ok;
  }();
  static const std::string none;
  return prepared ? folder.path() : none;
}

void BM_Version(benchmark::State& state) {
  long peak = 0;
  for (auto _ : state) {
    Child child = spawn({QOR_CLIENT, "--version"}, {}, false);
    if (child.pid <= 0) {
      state.SkipWithError("cannot start qor-client");
      return;
    }
    int status = 0;
    rusage usage{};
    wait4(child.pid, &status, 0, &usage);
    peak = std::max(peak, usage.ru_maxrss);
  }
  state.counters["peak_KiB"] = static_cast<double>(peak);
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
  double peak = 0, cpu = 0;
  for (auto _ : state) {
    std::vector<std::string> argv = {QOR_CLIENT, "--exit-after", "60"};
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
}

void BM_StartHeadless(benchmark::State& state) { startToMainScreen(state, false); }
void BM_StartWindow(benchmark::State& state) { startToMainScreen(state, true); }

}  // namespace

BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartHeadless)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StartWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
