// The client in its window against the sandbox broker, left alone and in use (needs DISPLAY, and
// xdotool for the use). Each run starts a new client on a home prepared by one first start.
//
// BM_IdleMainScreen: the share of one core the client takes on the main screen with nothing
// touched (the news ticker running, the quotes refreshing), measured over kIdleSeconds once the
// start has settled; counters cpu_percent (tick-based), cpu_percent_exact (the scheduler's run
// time of the threads) and threads.
//
// BM_MemoryAfterUse: a person's round through the bottom bar's tabs (the wealth and web pages
// among them, then back to the quotes), repeated kRounds times (QOR_BENCH_ROUNDS=n for a longer
// use: 125 rounds are 25 minutes); the client's proportional set just after each round
// (client_round<N>_pss_KiB) and the worst of them (client_worst_pss_KiB, the goal's figure: at
// most 120 MiB after every round, not only at rest) with the resident set, anonymous and dirty
// memory of that reading beside it (ClientProcess.h's Memory says what each counts), its web
// processes' after the first round and after the last (the trend), and both again after the pages
// that are no longer shown had time to be released. QOR_BENCH_SMAPS=<folder> also copies the
// client's /proc/<pid>/smaps there after each round (round<N>.smaps), for bench/smaps_by_file.py.
//
// BM_MemoryAfterTradeUse: the same, with each round first taking every sandbox account in turn as a
// person does: the login, the side panel's forms and lists (a code typed into the buy form), the
// quick order pop-up on both sides (A shares), the full-width trade screen's forms and lists of the
// account's kind, and the log-out. Each run has a copy of the prepared home of its own, so the
// mobile-number check comes as on a first login.
//
// The client reaches its main screen only where a non-loopback interface is up with an address
// (the launch's network check): in a loopback-only network namespace these runs fail waiting for
// it (docs/platform.md).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/ClientProcess.h"
#include "bench/TempFolder.h"

namespace {

using namespace bench_client;

constexpr double kSettleSeconds = 8;
constexpr double kIdleSeconds = 20;
constexpr int kRounds = 5;
// A round's four taps, 3 s apart.
constexpr double kRoundSeconds = 12;
// Long enough for a page no longer shown to be released (30 s) and its memory handed back.
constexpr double kReleaseWaitSeconds = 40;
// The client's proportional set just after any round, no GPU.
constexpr double kGoalKiB = 120 * 1024;

// A tap in window pixels (the device area starts below the window's 25-pixel menu bar), landscape.
struct Tap {
  const char* what;
  int x, y;
};
// The bottom bar's tabs, as a person goes through them: the two web tabs, the news, then back to
// the watch list.
constexpr Tap kRound[] = {
    {"财富", 797, 757}, {"网页", 919, 757}, {"资讯", 736, 757}, {"自选", 492, 757},
};

// A step of the trade use: a tap (or a drag upwards from there), then the text typed (if any),
// then the wait for what it opens.
enum class Act { Tap, Type, TypeAndReturn, Retype, DragUp };
struct Step {
  const char* what;
  int x, y;
  Act act;
  const char* typed;
  double seconds;
};
// The first press of 交易 on a fresh home: the mobile-number check (the sandbox takes any number
// and code), then a communication password as the login's safety method, which the pop-up keeps
// for every later login (the drawn check code is for eyes). The login pop-up is then up.
constexpr Step kTradeGate[] = {
    {"交易", 675, 757, Act::Tap, nullptr, 6},          {"手机号码", 577, 430, Act::Type, "13800138000", 0.5},
    {"获取验证码", 577, 480, Act::Tap, nullptr, 3},    {"验证码", 577, 530, Act::Type, "123456", 0.5},
    {"确 定", 456, 579, Act::Tap, nullptr, 8},         {"安全方式", 445, 396, Act::Tap, nullptr, 4},
    {"通讯密码", 861, 420, Act::Tap, nullptr, 3},      {"the picker's button", 791, 525, Act::Tap, nullptr, 3},
};
// The login in the pop-up: 资金账号 keeps the last account, so it is emptied before the next is typed.
constexpr Step kLoginFields[] = {
    {"交易密码", 500, 352, Act::Type, "602815", 0.5},
    {"通讯密码", 500, 437, Act::Type, "135790", 0.5},
    {"确 定", 431, 533, Act::Tap, nullptr, 10},
};
constexpr Step kOpenLogin = {"交易", 675, 757, Act::Tap, nullptr, 4};
// 系统, then 退出交易 in its menu: the ranking shows, and the next 交易 opens the login.
constexpr Step kLogOut[] = {
    {"系统", 981, 756, Act::Tap, nullptr, 2},
    {"退出交易", 863, 441, Act::Tap, nullptr, 3},
};
// What a person takes of each sandbox account once logged in (the side panel shows its positions).
// The A-share account: the side panel's forms with a code typed into the buy form, the quick order
// turned to 卖出 and closed, the full-width screen's buy form and lists.
constexpr Step kAShareUse[] = {
    {"买入", 728, 681, Act::Tap, nullptr, 2},      {"证券代码", 845, 184, Act::Type, "600000", 3},
    {"卖出", 782, 681, Act::Tap, nullptr, 2},      {"撤单", 836, 681, Act::Tap, nullptr, 2},
    {"查询", 890, 681, Act::Tap, nullptr, 2},      {"转账", 944, 681, Act::Tap, nullptr, 2},
    {"闪电交易", 431, 66, Act::Tap, nullptr, 3},   {"卖出", 577, 220, Act::Tap, nullptr, 2},
    {"取消", 617, 569, Act::Tap, nullptr, 2},      {"+", 1003, 65, Act::Tap, nullptr, 3},
    {"买入", 889, 149, Act::Tap, nullptr, 2},      {"资金查询", 901, 311, Act::Tap, nullptr, 2},
    {"当日委托", 901, 394, Act::Tap, nullptr, 2},  {"历史成交", 901, 517, Act::Tap, nullptr, 3},
    {"−", 1003, 66, Act::Tap, nullptr, 2},
};
// The Hong Kong account: its buy form with 00700 (the code is taken on Return), the side panel's
// other forms (the bank transfer first offers the link's activation: not taken; the full-width
// screen opens on the side panel's last function, so the positions come last), the full-width
// screen's Hong Kong buy form and lists.
constexpr Step kHongKongUse[] = {
    {"买入", 728, 681, Act::Tap, nullptr, 2},     {"证券代码", 855, 147, Act::TypeAndReturn, "700", 3},
    {"卖出", 782, 681, Act::Tap, nullptr, 2},     {"撤单", 836, 681, Act::Tap, nullptr, 2},
    {"转账", 944, 681, Act::Tap, nullptr, 2},     {"the activation box's 取消", 579, 581, Act::Tap, nullptr, 2},
    {"查询", 890, 681, Act::Tap, nullptr, 2},     {"+", 1003, 65, Act::Tap, nullptr, 3},
    {"港股买入", 905, 148, Act::Tap, nullptr, 2}, {"股份查询", 901, 312, Act::Tap, nullptr, 2},
    {"当日委托", 901, 354, Act::Tap, nullptr, 2}, {"资金明细", 901, 394, Act::Tap, nullptr, 2},
    {"历史委托", 901, 435, Act::Tap, nullptr, 3}, {"−", 1003, 66, Act::Tap, nullptr, 2},
};
// The futures account: the side panel, then the full-width screen's menu dragged to its 期货 group,
// the futures buy form with a contract picked, and the fill lists.
constexpr Step kFuturesUse[] = {
    {"买入", 728, 681, Act::Tap, nullptr, 2},     {"查询", 890, 681, Act::Tap, nullptr, 2},
    {"+", 1003, 65, Act::Tap, nullptr, 3},        {"the menu", 905, 640, Act::DragUp, nullptr, 2},
    {"期货", 888, 598, Act::Tap, nullptr, 2},     {"期货买入", 901, 640, Act::Tap, nullptr, 3},
    {"the contract's 确定", 689, 544, Act::Tap, nullptr, 2},
    {"历史成交", 901, 188, Act::Tap, nullptr, 3}, {"成交汇总", 901, 229, Act::Tap, nullptr, 2},
    {"−", 1003, 66, Act::Tap, nullptr, 2},
};
// The margin account: the side panel's forms, the full-width screen's margin forms and lists.
constexpr Step kMarginUse[] = {
    {"买入", 728, 681, Act::Tap, nullptr, 2},     {"卖出", 782, 681, Act::Tap, nullptr, 2},
    {"撤单", 836, 681, Act::Tap, nullptr, 2},     {"查询", 890, 681, Act::Tap, nullptr, 2},
    {"+", 1003, 65, Act::Tap, nullptr, 3},        {"融资买入", 905, 148, Act::Tap, nullptr, 2},
    {"融券卖出", 905, 189, Act::Tap, nullptr, 2}, {"融资余额", 901, 353, Act::Tap, nullptr, 2},
    {"综合信息", 901, 435, Act::Tap, nullptr, 2}, {"担保品划转", 905, 518, Act::Tap, nullptr, 3},
    {"−", 1003, 66, Act::Tap, nullptr, 2},
};
struct AccountUse {
  const char* account;
  const Step* steps;
  size_t count;
};
// Every sandbox account in turn, each logged in and out again, as the sandbox's journeys take them.
constexpr AccountUse kAccounts[] = {
    {"88000001", kAShareUse, std::size(kAShareUse)},
    {"88090001", kHongKongUse, std::size(kHongKongUse)},
    {"88000004", kFuturesUse, std::size(kFuturesUse)},
    {"88000003", kMarginUse, std::size(kMarginUse)},
};

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

bool haveDisplay(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!(display && *display)) {
    state.SkipWithError("no DISPLAY: the window runs need a display");
    return false;
  }
  if (!Sandbox::shared().ready()) {
    state.SkipWithError("the sandbox did not start (its ports may be taken)");
    return false;
  }
  if (preparedHome().empty()) {
    state.SkipWithError("the first start did not reach the main screen");
    return false;
  }
  return true;
}

// QOR_BENCH_ROUNDS when it is a sensible count, else kRounds.
int roundsOfUse() {
  const char* text = std::getenv("QOR_BENCH_ROUNDS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 && n <= 1000 ? n : kRounds;
}

// A client with its window on the main screen for at least `seconds`, or pid -1.
Child startWindowClient(double seconds = 600, const std::string& home = preparedHome()) {
  Child child = spawn({clientProgram(), "--exit-after", std::to_string(static_cast<int>(seconds))},
                      {"QOR_HOME=" + home}, true);
  if (child.pid > 0 && !waitForLine(child.out, "qor-client: main screen", 30)) stop(child);
  return child;
}

// The run time the scheduler counted for each thread of `pid` (nanoseconds, exact), by thread.
std::map<std::string, double> threadRunTimes(pid_t pid) {
  std::map<std::string, double> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) out[task.path().filename().string()] = ns;
  }
  return out;
}

// The share of a core the threads of `pid` ran between two readings, counted exactly; a thread
// that started between them counts from its start, one that ended is missed (the pool's workers
// wait a minute before they end, longer than a run).
double exactSeconds(const std::map<std::string, double>& before, const std::map<std::string, double>& after) {
  double ns = 0;
  for (const auto& [tid, t] : after) {
    auto it = before.find(tid);
    ns += t - (it == before.end() ? 0 : it->second);
  }
  return ns * 1e-9;
}

void BM_IdleMainScreen(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  double worst = 0, worstExact = 0, threads = 0;
  for (auto _ : state) {
    Child client = startWindowClient();
    if (client.pid <= 0) {
      state.SkipWithError("the main screen did not come within 30 s");
      return;
    }
    sleepFor(kSettleSeconds);
    const double before = cpuSeconds(client.pid);
    const std::map<std::string, double> runBefore = threadRunTimes(client.pid);
    const auto begin = Clock::now();
    sleepFor(kIdleSeconds);
    const double used = cpuSeconds(client.pid) - before;
    const double exact = exactSeconds(runBefore, threadRunTimes(client.pid));
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    threads = statusField(client.pid, "Threads");
    stop(client);
    state.SetIterationTime(seconds);
    worst = std::max(worst, 100 * used / seconds);
    worstExact = std::max(worstExact, 100 * exact / seconds);
  }
  // The kernel's tick-based user and system times (what /proc/<pid>/stat gives), and the
  // scheduler's exact run time of the same threads, which the ticks only estimate: a client that
  // wakes ten times a second for well under a tick can be charged more (docs/platform.md).
  state.counters["cpu_percent"] = worst;
  state.counters["cpu_percent_exact"] = worstExact;
  state.counters["threads"] = threads;
}

// The client's window, found by its process; 0 when xdotool does not find it.
std::string windowOf(pid_t pid) {
  const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null | head -n1";
  std::string id;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[64] = {};
    if (fgets(buf, sizeof buf, p)) id = buf;
    pclose(p);
  }
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

bool tap(const std::string& window, const Tap& t) {
  const std::string command = "xdotool mousemove --window " + window + " " + std::to_string(t.x) + " " +
                              std::to_string(t.y) + " click 1 >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void xdotool(const std::string& args) { std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

void take(const std::string& window, const Step& s) {
  if (s.act == Act::DragUp) {
    // A finger's drag: down, up the screen in small moves, then lifted.
    const std::string at = "mousemove --window " + window + " " + std::to_string(s.x) + " ";
    xdotool(at + std::to_string(s.y) + " mousedown 1");
    for (int y = s.y - 40; y >= s.y - 440; y -= 40) {
      xdotool(at + std::to_string(y));
      sleepFor(0.05);
    }
    xdotool("mouseup 1");
  } else {
    tap(window, Tap{s.what, s.x, s.y});
  }
  if (s.act == Act::Retype) {
    sleepFor(0.5);
    xdotool("key --repeat 12 BackSpace");
  }
  if (s.typed) {
    sleepFor(0.5);
    xdotool("type " + std::string(s.typed));
  }
  if (s.act == Act::TypeAndReturn) xdotool("key Return");
  sleepFor(s.seconds);
}

// Logs in as `account` from the login pop-up, takes its screens and logs out again.
void useAccount(const std::string& window, const AccountUse& use, bool popUpIsUp) {
  if (!popUpIsUp) take(window, kOpenLogin);
  take(window, Step{"资金账号", 500, 309, Act::Retype, use.account, 0.5});
  for (const Step& s : kLoginFields) take(window, s);
  for (size_t i = 0; i < use.count; ++i) take(window, use.steps[i]);
  for (const Step& s : kLogOut) take(window, s);
}

double stepSeconds(const Step& s) { return s.seconds + (s.typed ? 0.5 : 0) + (s.act == Act::Retype ? 0.5 : 0); }

Memory webMemory(pid_t client, size_t* count) {
  const std::vector<pid_t> web = webProcessesOf(client);
  *count = web.size();
  Memory sum;
  for (pid_t p : web) sum += memoryOf(p);
  return sum;
}

// A copy of the client's mappings as they are now, where QOR_BENCH_SMAPS names a folder.
void keepSmaps(pid_t pid, const std::string& name) {
  const char* folder = std::getenv("QOR_BENCH_SMAPS");
  if (!(folder && *folder)) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::ofstream out(std::filesystem::path(folder) / (name + ".smaps"));
  out << in.rdbuf();
}

// `m` as counters "<prefix>_rss_KiB", "<prefix>_pss_KiB" ...
void report(benchmark::State& state, const std::string& prefix, const Memory& m) {
  state.counters[prefix + "_rss_KiB"] = m.rss;
  state.counters[prefix + "_pss_KiB"] = m.pss;
  state.counters[prefix + "_anon_KiB"] = m.anon;
  state.counters[prefix + "_dirty_KiB"] = m.dirty;
}

// The rounds of use, with the trade screens when `trade` (a login first), and the figures.
void memoryAfterRounds(benchmark::State& state, bool trade) {
  if (!haveDisplay(state)) return;
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    state.SkipWithError("xdotool is not installed");
    return;
  }
  const int rounds = roundsOfUse();
  double roundSeconds = kRoundSeconds;
  if (trade)
    for (const AccountUse& use : kAccounts) {
      roundSeconds += stepSeconds(kOpenLogin) + 1 + stepSeconds(kLogOut[0]) + stepSeconds(kLogOut[1]);
      for (const Step& s : kLoginFields) roundSeconds += stepSeconds(s);
      for (size_t i = 0; i < use.count; ++i) roundSeconds += stepSeconds(use.steps[i]);
    }
  for (auto _ : state) {
    bench_files::TempFolder own("qor-trade-use");
    std::string home = preparedHome();
    if (trade) {
      std::error_code ec;
      std::filesystem::copy(home, own.path(), std::filesystem::copy_options::recursive, ec);
      if (ec) {
        state.SkipWithError("the prepared home could not be copied");
        return;
      }
      home = own.path();
    }
    // The run stops the client itself; the client's own end only has to come after, whatever the
    // taps cost on a loaded machine.
    Child client = startWindowClient(std::max(600.0, 2 * (rounds * roundSeconds + kReleaseWaitSeconds + 60)), home);
    if (client.pid <= 0) {
      state.SkipWithError("the main screen did not come within 30 s");
      return;
    }
    const std::string window = windowOf(client.pid);
    if (window.empty()) {
      stop(client);
      state.SkipWithError("xdotool found no window of the client");
      return;
    }
    if (trade)
      for (const Step& s : kTradeGate) take(window, s);
    const auto begin = Clock::now();
    size_t pages = 0;
    Memory worst;
    for (int round = 0; round < rounds; ++round) {
      // The trade accounts first: the gate before the rounds left the first login's pop-up up.
      if (trade)
        for (const AccountUse& use : kAccounts) useAccount(window, use, round == 0 && &use == kAccounts);
      for (const Tap& t : kRound) {
        tap(window, t);
        sleepFor(kRoundSeconds / std::size(kRound));
      }
      const Memory now = memoryOf(client.pid);
      keepSmaps(client.pid, "round" + std::to_string(round + 1));
      state.counters["client_round" + std::to_string(round + 1) + "_pss_KiB"] = now.pss;
      if (now.pss > worst.pss) worst = now;
      if (round == 0) {
        report(state, "client_first", now);
        report(state, "web_first", webMemory(client.pid, &pages));
      }
    }
    report(state, "client_worst", worst);
    state.counters["goal_worst_pss_KiB"] = kGoalKiB;
    report(state, "web_last", webMemory(client.pid, &pages));
    state.counters["web_processes"] = static_cast<double>(pages);
    state.counters["threads"] = statusField(client.pid, "Threads");
    sleepFor(kReleaseWaitSeconds);
    report(state, "client_released", memoryOf(client.pid));
    keepSmaps(client.pid, "released");
    report(state, "web_released", webMemory(client.pid, &pages));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    stop(client);
  }
}

void BM_MemoryAfterUse(benchmark::State& state) { memoryAfterRounds(state, false); }
void BM_MemoryAfterTradeUse(benchmark::State& state) { memoryAfterRounds(state, true); }

}  // namespace

BENCHMARK(BM_IdleMainScreen)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_MemoryAfterUse)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_MemoryAfterTradeUse)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
