// qor-client against the sandbox broker: the program runs its launch chain over loopback and
// reaches the main screen with the broker configuration loaded and a quote site chosen.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Encoding.h"
#include "tests/peers/sandbox/SandboxBroker.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Runs the program with `env` added to the environment; returns its output (standard output and
// error) up to the first line holding `until` (then the program is stopped), or all of it when it
// ends first.
std::string runUntilLine(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& until, double realTimeout) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // `env` wins over the inherited environment.
    std::vector<std::string> envText = env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool overridden = false;
        for (const auto& mine : env) overridden = overridden || mine.rfind(name, 0) == 0;
        if (!overridden) envText.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeout);
        while (text.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    close(out[0]);
    return text;
}

TEST(EndToEnd, ClientReachesTheMainScreenAgainstTheSandboxBroker) {
    qor::peers::SandboxBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start({}, &error)) << error;
    const auto& p = broker.ports();

    // The built bundle, with the broker file pointed at the sandbox's ephemeral ports.
    const fs::path dir = fs::path(::testing::TempDir()) / ("qor-e2e-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bundle");
    for (const auto& entry : fs::directory_iterator(fs::path(QOR_BINARY_DIR) / "bundle"))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / "bundle" / entry.path().filename());
    std::string broker_file = ns::readFile((dir / "bundle" / "rIvodu.xml").string()).value_or("");
    ASSERT_FALSE(broker_file.empty());
    const std::pair<const char*, uint16_t> ports[] = {
        {"\"27101\"", p.quote1}, {"\"27102\"", p.quote2}, {"\"27111\"", p.trade1}, {"\"27112\"", p.trade2},
        {"\"27113\"", p.tradeHk}};
    for (const auto& [shipped, actual] : ports)
        broker_file = replaceAll(broker_file, shipped, "\"" + std::to_string(actual) + "\"");
    ns::atomicWrite((dir / "bundle" / "rIvodu.xml").string(), broker_file);

    const std::string out = runUntilLine(
        {std::string(QOR_BINARY_DIR) + "/app/qor-client", "--accept-disclaimer", "--snapshot", (dir / "snap").string(),
         "--exit-after", "60"},
        {"QOR_HOME=" + (dir / "home").string(), "QOR_RESOURCES=" + (dir / "bundle").string()}, "main screen", 30);
    ASSERT_NE(out.find("qor-client: main screen"), std::string::npos) << out;
    EXPECT_NE(out.find("broker VESK"), std::string::npos) << out;
    const bool onSandbox = out.find(":" + std::to_string(p.quote1) + "\n") != std::string::npos ||
                           out.find(":" + std::to_string(p.quote2) + "\n") != std::string::npos;
    EXPECT_TRUE(onSandbox) << out;

    // The speed test timed both sandbox sites.
    const auto report = ns::readText((dir / "home/Library/Caches/dazoved/VESK/T0002/hqcache/hqfast.log").string(),
                                     ns::Encoding::GB18030);
    ASSERT_TRUE(report);
    EXPECT_NE(report->find("(127.0.0.1:" + std::to_string(p.quote1) + ")"), std::string::npos) << *report;
    EXPECT_NE(report->find("(127.0.0.1:" + std::to_string(p.quote2) + ")"), std::string::npos) << *report;
    EXPECT_TRUE(fs::exists(dir / "snap" / "01-disclaimer.png"));

    // The first start put the broker's product list where the futures pickers read it, in their
    // encoding.
    const auto products = ns::readText(
        (dir / "home/Library/Caches/dazoved/VESK/T0002/iPadpatch/code2name.ini").string(), ns::Encoding::GB18030);
    ASSERT_TRUE(products);
    EXPECT_EQ(products->substr(0, products->find('\n')), "RB,螺纹钢,QS,,1,0");
    fs::remove_all(dir);
}

#ifdef QOR_APP_HAS_WINDOW
// A display that cannot be opened: the program tries twice, then says it runs headless and how a
// first start gets past the disclaimer.
TEST(EndToEnd, WithoutAWorkingDisplayTheProgramSaysItRunsHeadlessAndWhatToDo) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("qor-nodisplay-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const std::string out =
        runUntilLine({std::string(QOR_BINARY_DIR) + "/app/qor-client", "--exit-after", "5"},
                     {"QOR_HOME=" + (dir / "home").string(), "DISPLAY=:97", "WAYLAND_DISPLAY="}, "running headless", 30);
    EXPECT_NE(out.find("cannot open the display :97; running headless"), std::string::npos) << out;
    EXPECT_NE(out.find("--accept-disclaimer"), std::string::npos) << out;
    fs::remove_all(dir);
}
#endif

}  // namespace
