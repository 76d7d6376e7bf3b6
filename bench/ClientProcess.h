#pragma once
// The client as a process of its own, for the benchmarks that start it: starting it with a
// prepared home against the sandbox broker, waiting for a line of its output, stopping it, and
// reading what the kernel counts for it (memory, CPU time, threads) and for the web processes it
// started.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/TempFolder.h"

extern char** environ;

namespace bench_client {

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int out = -1;   // the child's standard output, or -1
};

// Starts `argv` with `env` added to this process's environment; its standard output comes back
// through a pipe when `capture`, else goes to /dev/null. Standard error goes to /dev/null.
inline Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool capture) {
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
inline bool waitForLine(int fd, const std::string& marker, double timeoutSeconds) {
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

inline void stop(Child& child) {
  if (child.pid > 0) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
  }
  if (child.out >= 0) close(child.out);
  child = Child{};
}

// A "Name:   value kB" line of /proc/<pid>/status, in KiB (or the count for Threads).
inline double statusField(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(name + ":", 0) == 0) return std::strtod(line.c_str() + name.size() + 1, nullptr);
  return 0;
}

// What a process's memory costs the machine, in KiB, from /proc/<pid>/smaps_rollup. The resident
// set (rss) counts in full every page the process maps, the pages of a library that other
// processes map too, and the clean pages of a file, which the kernel can drop and read again;
// the proportional set (pss) shares each page among the processes that map it, so the pss of all
// processes adds up to the memory in use. Anonymous memory (anon) and dirty pages (dirty: written,
// anonymous or shared) are what the kernel cannot drop without swap, whatever maps it.
struct Memory {
  double rss = 0;
  double pss = 0;
  double anon = 0;
  double dirty = 0;
  Memory& operator+=(const Memory& m) {
    rss += m.rss;
    pss += m.pss;
    anon += m.anon;
    dirty += m.dirty;
    return *this;
  }
};

// All zero once the process has gone.
inline Memory memoryOf(pid_t pid) {
  Memory m;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    const double kib = std::strtod(line.c_str() + colon + 1, nullptr);
    if (name == "Rss") m.rss = kib;
    else if (name == "Pss") m.pss = kib;
    else if (name == "Anonymous") m.anon = kib;
    else if (name == "Private_Dirty" || name == "Shared_Dirty") m.dirty += kib;
  }
  return m;
}

// The fields of /proc/<pid>/stat after the command's closing parenthesis (field 3 first).
inline std::vector<std::string> statFields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::vector<std::string> fields;
  if (const size_t close = text.rfind(')'); close != std::string::npos) {
    std::istringstream rest(text.substr(close + 2));
    for (std::string field; rest >> field;) fields.push_back(field);
  }
  return fields;
}

// User and system CPU seconds so far, all threads.
inline double cpuSeconds(pid_t pid) {
  const std::vector<std::string> f = statFields(pid);
  if (f.size() < 13) return 0;
  // utime and stime are the 14th and 15th fields of the line.
  const double ticks = std::strtod(f[11].c_str(), nullptr) + std::strtod(f[12].c_str(), nullptr);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The peak resident memory (KiB) and the CPU seconds so far of a running process.
inline std::pair<double, double> peakAndCpu(pid_t pid) { return {statusField(pid, "VmHWM"), cpuSeconds(pid)}; }

// The web engine's processes `parent` started (the pages' and the network one).
inline std::vector<pid_t> webProcessesOf(pid_t parent) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    if (command.rfind("WebKit", 0) != 0) continue;
    const std::vector<std::string> f = statFields(pid);
    if (f.size() > 1 && std::stol(f[1]) == parent) found.push_back(pid);
  }
  return found;
}

// The program the benchmarks start: $QOR_BENCH_CLIENT when set (another build's, to compare two
// builds in alternating runs on the same minutes), else the one built with them.
inline std::string clientProgram() {
  const char* other = std::getenv("QOR_BENCH_CLIENT");
  return other && *other ? std::string(other) : std::string(QOR_CLIENT);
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

// A home that has seen its first start (the disclaimer accepted), shared by a program's runs.
inline const std::string& preparedHome() {
  static bench_files::TempFolder folder("qor-start");
  static const bool prepared = [] {
    Child first = spawn({clientProgram(), "--headless", "--accept-disclaimer", "--exit-after", "30"},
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

}  // namespace bench_client
