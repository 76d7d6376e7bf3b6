// qor-client against the sandbox broker: the program runs its launch chain over loopback and
// reaches the main screen with the broker configuration loaded and a quote site chosen.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ShellTestSupport.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/ZipArchive.h"
#include "tests/peers/sandbox/SandboxBroker.h"
#include "tests/peers/trade/WatchListCloud.h"
#include "tests/platform/window/OwnDisplay.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Starts the program with `env` added to the environment (`env` wins over the inherited one), its
// standard output and error into the pipe whose reading end goes to `fd`.
bool spawnWithOutput(const std::vector<std::string>& args, const std::vector<std::string>& env, pid_t* pid, int* fd) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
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
    const int spawned = posix_spawn(pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    *fd = out[0];
    return true;
}

// Appends what the program wrote within a tenth of a second: 1 when it wrote, 0 when it did not, -1
// when its output ended.
int readSome(int fd, std::string& text) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return 0;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return -1;
    text.append(buf, static_cast<size_t>(n));
    return 1;
}

// Runs the program with `env` added to the environment; returns its output (standard output and
// error) up to the first line holding `until` (then the program is stopped), or all of it when it
// ends first.
std::string runUntilLine(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& until, double realTimeout) {
    pid_t pid = 0;
    int fd = -1;
    std::string text;
    if (!spawnWithOutput(args, env, &pid, &fd)) return text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeout);
    while (text.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        const int got = readSome(fd, text);
        if (got < 0) break;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(fd);
    return text;
}

// A copy of the built bundle in `dir`/bundle, its broker file pointed at the sandbox's ports.
void copyBundleFor(const qor::peers::SandboxBroker& broker, const fs::path& dir) {
    const auto& p = broker.ports();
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
    // The home package's engine configuration names the core servers: this sandbox's.
    const fs::path unpacked = dir / "home-package";
    ns::ZipArchive home;
    ASSERT_TRUE(home.open((dir / "bundle" / "home.zip").string()) && home.unzipAll(unpacked.string(), true));
    home.close();
    ASSERT_TRUE(shelltest::writeZip((dir / "bundle" / "home.zip").string(),
                                    shelltest::homePointedAt(broker, unpacked, "")));
}

// What a person at the window does next: once `ready` holds (it is given the program's output so
// far, and asked again at least every tenth of a second) and the screen has had two seconds to
// draw, `command` runs in a shell with the program's display. A step without a command ends the
// program as the system does (SIGTERM).
struct Step {
    std::function<bool(const std::string& output)> ready;
    std::string command;
};

Step afterLine(const std::string& line, std::string command) {
    return {[line](const std::string& out) { return out.find(line) != std::string::npos; }, std::move(command)};
}

Step thenDo(std::string command) {
    return {[](const std::string&) { return true; }, std::move(command)};
}

// Runs the program to its end (or kills it after `realTimeout` seconds), taking `steps` in turn.
// Returns the output; `status` gets the exit status, or -1 when the program was killed or ended by
// a signal, and `left` the steps never taken.
std::string runWithSteps(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         std::vector<Step> steps, double realTimeout, int* status, size_t* left) {
    std::string display;
    for (const auto& e : env)
        if (e.rfind("DISPLAY=", 0) == 0) display = e;
    pid_t pid = 0;
    int fd = -1;
    *left = steps.size();
    if (!spawnWithOutput(args, env, &pid, &fd)) return "";
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeout);
    bool killed = false;
    size_t at = 0;
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (readSome(fd, text) < 0) break;
        while (at < steps.size() && steps[at].ready(text)) {
            std::this_thread::sleep_for(std::chrono::seconds(2));  // the screen draws first
            const std::string& command = steps[at].command;
            if (command.empty()) {
                kill(pid, SIGTERM);
                text += "\n[step " + std::to_string(at) + ": ended]\n";
            } else {
                const int ran = std::system(("export " + display + "; " + command).c_str());
                text += "\n[step " + std::to_string(at) + " " + command + ": " + std::to_string(ran) + "]\n";
            }
            ++at;
        }
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(fd);
    *status = !killed && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    *left = steps.size() - at;
    return text;
}

TEST(EndToEnd, ClientReachesTheMainScreenAgainstTheSandboxBroker) {
    qor::peers::SandboxBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start({}, &error)) << error;
    const auto& p = broker.ports();

    const fs::path dir = fs::path(::testing::TempDir()) / ("qor-e2e-" + std::to_string(getpid()));
    ASSERT_NO_FATAL_FAILURE(copyBundleFor(broker, dir));
    // The program runs from a folder outside the source tree, as an installed build does: all it
    // reads of the build's own files comes from its bundle (the settings' defaults too).
    const fs::path program = dir / "program";
    fs::create_directories(program);
    for (const char* file : {"qor-client", "libqor-client.so"}) {
        std::error_code linked;
        fs::create_hard_link(fs::path(QOR_BINARY_DIR) / "app" / file, program / file, linked);
        if (linked) fs::copy_file(fs::path(QOR_BINARY_DIR) / "app" / file, program / file);
    }

    const std::string out = runUntilLine(
        {(program / "qor-client").string(), "--accept-disclaimer", "--snapshot", (dir / "snap").string(),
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

// The application lends the system libraries loaded after it (with its names global) none of its
// instances of the standard library's templates: it exports its entry and what the window module
// takes from it. Every name the module leaves to it is there, and so is the X extension question
// it answers for cairo (no shared-memory pool; platform/window/NoSharedMemoryPool.cpp).
TEST(EndToEnd, TheApplicationExportsItsEntryAndTheWindowsNamesOnly) {
    auto names = [](const std::string& args) {
        std::set<std::string> out;
        FILE* pipe = ::popen(("nm -D --format=posix " + args + " 2>/dev/null").c_str(), "r");
        if (!pipe) return out;
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string text = line;
            const std::string name = text.substr(0, text.find_first_of(" @"));
            const size_t type = text.find(' ');
            if (type != std::string::npos && type + 1 < text.size()) out.insert(std::string(1, text[type + 1]) + name);
        }
        ::pclose(pipe);
        return out;
    };
    const std::string app = std::string(QOR_BINARY_DIR) + "/app/libqor-client.so";
    const std::set<std::string> exported = names("--defined-only " + app);
    ASSERT_FALSE(exported.empty()) << "nm cannot read " << app;
    EXPECT_TRUE(exported.count("Tqor_client_main"));
    std::set<std::string> exportedNames;
    for (const std::string& e : exported) {
        exportedNames.insert(e.substr(1));
        // Code of the standard library and the runtime stays the library's own.
        for (const char* prefix : {"_ZSt", "_ZNSt", "_ZNKSt", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx", "_Znw", "_Zdl"})
            EXPECT_NE(e.rfind(std::string(1, e[0]) + prefix, 0), 0u) << e;
    }
    EXPECT_LT(exported.size(), 1000u);
#ifdef QOR_APP_HAS_WINDOW
    EXPECT_TRUE(exported.count("TXShmQueryExtension"));
    for (const char* module : {"libqor-window.so", "libqor-web.so"}) {
        const std::set<std::string> undefined = names("--undefined-only " + std::string(QOR_BINARY_DIR) + "/app/" + module);
        EXPECT_FALSE(undefined.empty()) << "nm cannot read " << module;
        for (const std::string& u : undefined) {
            const std::string name = u.substr(1);
            if (name.rfind("_ZN2ui", 0) == 0 || name.rfind("_ZN2ns", 0) == 0 || name.rfind("_ZN2cg", 0) == 0) {
                EXPECT_TRUE(exportedNames.count(name)) << module << ": " << name;
            }
        }
    }
#endif
}

#ifdef QOR_APP_HAS_WINDOW
// The libraries a module names for the loader to map with it.
std::vector<std::string> neededBy(const std::string& module) {
    std::vector<std::string> out;
    FILE* pipe = ::popen(("objdump -p " + module + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream words(line);
        std::string tag, name;
        if (words >> tag >> name && tag == "NEEDED") out.push_back(name);
    }
    ::pclose(pipe);
    return out;
}

// A window start maps the window module and what it needs; the web engine (WebKitGTK and
// JavaScriptCore, most of a start's relocations) comes only with the first web page, through the
// engine's own module.
TEST(EndToEnd, TheWindowModuleLeavesTheWebEngineToItsOwnModule) {
    const std::string dir = std::string(QOR_BINARY_DIR) + "/app/";
    const std::vector<std::string> window = neededBy(dir + "libqor-window.so");
    ASSERT_FALSE(window.empty()) << "objdump cannot read the window module";
    for (const std::string& lib : window) {
        EXPECT_EQ(lib.find("webkit"), std::string::npos) << lib;
        EXPECT_EQ(lib.find("javascriptcore"), std::string::npos) << lib;
    }
    const std::vector<std::string> web = neededBy(dir + "libqor-web.so");
    EXPECT_TRUE(std::any_of(web.begin(), web.end(), [](const std::string& lib) { return lib.rfind("libwebkit2gtk", 0) == 0; }))
        << "the web engine's module does not link the engine";
}
#endif

#ifdef QOR_APP_HAS_WINDOW
// Whether a trade site of the sandbox has had a request that `match` accepts.
bool tradeSiteGot(qor::peers::SandboxBroker& broker, const std::function<bool(const peers::TradeRequest&)>& match) {
    for (int site = 0; site < 2; ++site)
        for (const peers::TradeRequest& request : broker.trade(site).Requests())
            if (match(request)) return true;
    return false;
}

// The program with its window under the sanitizers, on an Xvfb display of its own,
// as a person uses it: the web page tab (the web engine runs), back to the watch list, then the
// trade tab, the mobile-number check, the trade login and the buy form, which asks the sandbox
// about the code typed into it.
// The run ends as the system ends it, the leak check's report comes and nothing is reported (the
// system libraries' lifelong caches are suppressed; a sanitizer's error, such as the web engine
// landing in the application's instrumented code, ends it with 1). Places are where the window
// (1280 wide) puts them.
TEST(EndToEnd, AWindowRunThatLogsInAndOpensTheBuyFormEndsWithTheLeakCheck) {
    const char* xvfb = std::getenv("QOR_TEST_XVFB");
    if (!xvfb || !*xvfb) GTEST_SKIP() << "no Xvfb for window tests (QOR_TEST_XVFB)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    // A display of the test's own: no window of another test lies under a point it presses.
    const qor_test::OwnDisplay own;
    ASSERT_FALSE(own.name().empty()) << "Xvfb did not start";
    const char* display = own.name().c_str();
    qor::peers::SandboxBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start({}, &error)) << error;
    const fs::path dir = fs::path(::testing::TempDir()) / ("qor-window-e2e-" + std::to_string(getpid()));
    ASSERT_NO_FATAL_FAILURE(copyBundleFor(broker, dir));

    auto loggedIn = [&broker](const std::string&) {
        return tradeSiteGot(broker, [](const peers::TradeRequest& r) {
            return peers::RequestField(r.text, "FuncID") == "100" && peers::RequestField(r.text, "F120") == "88000001";
        });
    };
    // The form's quote of the code (kind 4) once its sixth digit is typed.
    auto formAsked = [&broker](const std::string&) {
        return tradeSiteGot(broker, [](const peers::TradeRequest& r) {
            return r.kind == 4 && r.text.find("600000") != std::string::npos;
        });
    };
    int status = -1;
    size_t left = 0;
    const std::string out = runWithSteps(
        {std::string(QOR_BINARY_DIR) + "/app/qor-client", "--accept-disclaimer", "--exit-after", "200"},
        {"QOR_HOME=" + (dir / "home").string(), "QOR_RESOURCES=" + (dir / "bundle").string(),
         "DISPLAY=" + std::string(display), "WAYLAND_DISPLAY="},
        {afterLine("qor-client: main screen", "xdotool mousemove 919 757 click 1"),  // 网页
         thenDo("sleep 6; xdotool mousemove 492 757 click 1"),                      // back to 自选
         thenDo("sleep 2; xdotool mousemove 675 757 click 1"),                      // 交易
         // The mobile-number check: a number, 获取验证码, the code (the sandbox takes any), 确 定.
         // Each step first gives a loaded machine's window time to open what the last one asked.
         thenDo("sleep 6; xdotool mousemove 577 430 click 1; sleep 0.5; xdotool type 13800138000; sleep 0.5;"
                " xdotool mousemove 577 480 click 1; sleep 3; xdotool mousemove 577 530 click 1; sleep 0.5;"
                " xdotool type 123456; sleep 0.5; xdotool mousemove 456 579 click 1"),
         // The login: 安全方式 set to 通讯密码 (the drawn check code is for eyes), then the account,
         // its password and a communication password, and 确 定.
         thenDo("sleep 8; xdotool mousemove 445 396 click 1; sleep 4; xdotool mousemove 861 420 click 1; sleep 3;"
                " xdotool mousemove 791 525 click 1; sleep 3;"
                " xdotool mousemove 500 309 click 1; sleep 0.5; xdotool type 88000001; sleep 0.5;"
                " xdotool mousemove 500 352 click 1; sleep 0.5; xdotool type 602815; sleep 0.5;"
                " xdotool mousemove 500 437 click 1; sleep 0.5; xdotool type 135790; sleep 0.5;"
                " xdotool mousemove 431 533 click 1"),
         // The side panel's 买入, then the code in 证券代码.
         {loggedIn, "sleep 2; xdotool mousemove 728 681 click 1; sleep 2; xdotool mousemove 845 184 click 1;"
                    " sleep 0.5; xdotool type 600000"},
         {formAsked, ""}},
        210, &status, &left);
    ASSERT_NE(out.find("qor-client: main screen"), std::string::npos) << out;
    EXPECT_TRUE(loggedIn(out)) << out;
    EXPECT_TRUE(formAsked(out)) << out;
    EXPECT_EQ(left, 0u) << out;
    EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
    EXPECT_EQ(out.find("Tracer caught signal"), std::string::npos) << out;
    EXPECT_EQ(out.find("LeakSanitizer has encountered a fatal error"), std::string::npos) << out;
    EXPECT_EQ(status, 0) << out;
    fs::remove_all(dir);
}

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
