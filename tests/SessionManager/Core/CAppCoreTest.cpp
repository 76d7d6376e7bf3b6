/*
 * Drives CAppCore from start-up to shut-down against real files in a scratch home. A fixture's
 * WriteConfig lays down the configuration, the core starts on it before the test body runs, and
 * the test compares getters and file contents with what was written. CoreStartup builds its own
 * core instead, because it needs a start-up that fails. The timer tests share the clock
 * core_test::g_now, move it by hand and put it back at the end, so that other tests see the time
 * they expect. The damaged-file tests also ask for saves, then check that the unreadable text is
 * still on disk.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "SessionFixture.h"
#include "qor_test_scratch.h"

namespace fs = std::filesystem;
using namespace qor::mobile;

namespace {

// Reads up to the end of the stream, zero bytes included. A file that cannot be opened also gives
// an empty string, so a test that cares about existence has to check it separately.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Cluster 200 with hosts 1 and 2 is the whole engine list. The cluster tests depend on this: host
// 9 is unknown, and cluster 300 is not listed at all.
constexpr char kEngineXml[] =
    "<Config><TAEngine><ClusterGroup><Cluster ID=\"200\"><Host ID=\"1\"/><Host ID=\"2\"/></Cluster>"
    "</ClusterGroup></TAEngine></Config>";

class CoreWithJson : public core_test::SessionTest {
protected:
    void WriteConfig() override {
        // A MaxLogSize of 0 does not reach the engine as 0: the start-up test expects 1073741824,
        // which is 1024 * 1024 * 1024.
        Write("syscfg.json", R"({"Public":{"LogLevel":3,"MaxLogSize":0,"MachInfo":1},"HQRightCtrl":0})");
        Write("syscfg/taapi.xml", kEngineXml);
        // The stored host 2 differs from the first host in the engine list, so reading back 2
        // shows that the cached choice was restored and not just the first entry taken.
        Write("tmp/datacache.json", R"({"TaapiSet":{"HostSet":{"200":{"DefHost":"2","Balance":0}}}})");
    }
};

class CoreWithIni : public core_test::SessionTest {
protected:
    void WriteConfig() override {
        // No syscfg.json is written here, and that absence is what sends start-up to the INI file.
        Write("syscfg/qscfg.ini", "[Public]\nLogLevel=2\nMaxLogSize=5000\nCfgEncrypt=0\nUserPath=users\n");
        Write("syscfg/taapi.xml", kEngineXml);
    }
};

// Returns the given code from Init without calling the base, so start-up meets a manager that
// exists but failed to initialise.
class ManagerFailing : public CQORSSManager {
public:
    ManagerFailing(IAppCore* core, int code) : CQORSSManager(core), code_(code) {}
    int Init(const char*) override { return code_; }

private:
    int code_;
};

class CoreFailing : public CAppCore {
public:
    explicit CoreFailing(int code) : code_(code) {}

protected:
    // Start-up gets its manager through this virtual call. The override takes effect only once
    // construction is over, so a call from the base constructor would not reach it.
    std::unique_ptr<ISessionManager> MakeSessionManager() override { return std::make_unique<ManagerFailing>(this, code_); }

private:
    int code_;
};

// Notes the clock value of each firing, so a test can compare exact times and not just counts.
// With killSelf it removes its own timer from inside the callback, which changes the timer set
// while the core is still in its pass.
class Tick : public IMBTimer {
public:
    Tick(CAppCore* core, bool killSelf) : core_(core), kill_(killSelf) {}
    void OnTimer(unsigned id) override {
        fired.push_back(core_test::g_now.load());
        if (kill_) core_->KillTimer(id);
    }
    std::vector<int64_t> fired;

private:
    CAppCore* core_;
    bool kill_;
};

}  // namespace

TEST_F(CoreWithJson, StartupReadsJsonAndWritesEngineLogSettings) {
    EXPECT_TRUE(core_->IsStarted());
    EXPECT_EQ(core_->GetMachInfoFlag(), 1);
    ILocalCfg* taapi = core_->GetTaapiCfg();
    char value[512] = {};
    // The engine level is derived, not copied: LogLevel 3 becomes 5 here, while LogLevel 2 in the
    // INI test becomes 0.
    EXPECT_STREQ(taapi->GetString("TAEngine/Log", "Level", value, sizeof(value), -1, 0), "5");
    EXPECT_EQ(taapi->GetInt("TAEngine/Log", "MaxSize", -1, 0), 1073741824);
    EXPECT_EQ(std::string(taapi->GetString("TAEngine/Log", "Path", value, sizeof(value), -1, 0)),
              H("log/") + "taapi.log");
    // Settings live in memory only: the file keeps its text.
    EXPECT_EQ(Read(H("syscfg/taapi.xml")), kEngineXml);
    EXPECT_TRUE(fs::exists(H("log/DataModule.log")));
    char host[8] = {};
    bool balance = true;
    // ASSERT stops the test here on failure, since host and balance would mean nothing without a
    // found cluster.
    ASSERT_TRUE(core_->GetClusterHost("200", host, sizeof(host), &balance));
    EXPECT_STREQ(host, "2");
    EXPECT_FALSE(balance);
}

TEST_F(CoreWithIni, StartupFallsBackToTheIniAndResolvesPaths) {
    EXPECT_TRUE(core_->IsStarted());
    EXPECT_EQ(core_->GetSystemCfg()->GetCfgType(), static_cast<uint32_t>(CfgType_INI));
    char value[16] = {};
    EXPECT_STREQ(core_->GetTaapiCfg()->GetString("TAEngine/Log", "Level", value, sizeof(value), -1, 0), "0");
    EXPECT_EQ(core_->GetTaapiCfg()->GetInt("TAEngine/Log", "MaxSize", -1, 0), 5000);
    // The relative UserPath "users" is resolved against the home folder and gains a closing slash.
    EXPECT_EQ(std::string(core_->GetUserRootPath()), H("users/"));
    // Command 2 returns a running number. Only the step of one is checked, so the start value may
    // change freely.
    const unsigned first = core_->ExecCmd(2);
    EXPECT_EQ(core_->ExecCmd(2), first + 1);
}

TEST(CoreStartup, ManagerFailureRunsShutdownAndReturnsItsCode) {
    const fs::path home = fs::path(qorTestScratch("core_fail"));
    fs::remove_all(home);
    // Both rounds use the same home, which is cleared only before the loop, so the second start-up
    // runs on whatever the first one left there. The core and its info are new each time.
    for (int code : {10, 11}) {
        CAppInfo info((home / "home").string(), (home / "docs").string(), (home / "caches").string());
        CoreFailing core(code);
        EXPECT_EQ(core.Startup(&info), code);
        EXPECT_FALSE(core.IsStarted());
        // After a failed start both getters must give null, so callers cannot reach half-built
        // parts through them.
        EXPECT_EQ(core.GetDataModel(), nullptr);
        EXPECT_EQ(core.GetSessionManager(), nullptr);
    }
    fs::remove_all(home);
}

TEST_F(CoreWithJson, TimersFireAfterTheirIntervalAndSurviveTheirOwnRemoval) {
    // The start time is kept because every expected firing is an offset from it and the clock has
    // to return to it at the end.
    const int64_t t = core_test::g_now.load();
    Tick every(core_.get(), false), once(core_.get(), true), threaded(core_.get(), false);
    // A timer fires once more than its interval has passed. With interval 2 set at t, t + 2 is too
    // early and t + 3 fires; counting restarts there, which gives t + 6 next.
    const unsigned a = core_->SetTimer(2, &every, true);
    // Interval 0 does not fire at t itself but at t + 1. The callback then kills the timer, so the
    // six later passes add nothing.
    const unsigned b = core_->SetTimer(0, &once, true);
    core_->SetTimer(1, &threaded, false);
    EXPECT_EQ(b, a + 1);
    for (int i = 1; i <= 7; ++i) {
        core_test::g_now = t + i;
        core_->RunTimers();
    }
    EXPECT_EQ(every.fired, (std::vector<int64_t>{t + 3, t + 6}));
    EXPECT_EQ(once.fired, (std::vector<int64_t>{t + 1}));
    EXPECT_TRUE(threaded.fired.empty());  // the main-thread pass leaves thread timers alone
    // The thread timer has been due since t + 2, but missed intervals are not made up: one pass at
    // t + 7 fires it once.
    core_->RunThreadTimers();
    EXPECT_EQ(threaded.fired.size(), 1u);
    core_->KillTimer(a);
    // A jump far past the interval shows that the killed timer is really gone and not merely
    // waiting for its turn.
    core_test::g_now = t + 100;
    core_->RunTimers();
    EXPECT_EQ(every.fired.size(), 2u);
    core_test::g_now = t;
}

TEST_F(CoreWithJson, ClusterHostsCheckedAgainstTheEngineAndPersistedOnceStarted) {
    // The cast to the concrete session is needed for the calls below and is valid only while
    // CreateSession builds a CQORSession.
    auto* s = static_cast<CQORSession*>(manager_->CreateSession("C200", true));
    s->Init(&notify_, 0, "200");
    char host[8] = {};
    s->GetOpt("HostID", host, sizeof(host));
    EXPECT_STREQ(host, "2");  // the restored host reached the new session

    core_->SetClusterHost("200", "", false);  // listed, no host, no balance: refused
    core_->SetClusterHost("200", "9", false);  // unknown host: refused
    bool balance = true;
    core_->GetClusterHost("200", host, sizeof(host), &balance);
    EXPECT_STREQ(host, "2");
    // The empty host refused above is accepted once balancing is on, as no fixed host is then
    // needed.
    core_->SetClusterHost("200", "", true);
    core_->GetClusterHost("200", host, sizeof(host), &balance);
    EXPECT_TRUE(balance);
    EXPECT_NE(Read(H("tmp/datacache.json")).find("\"Balance\""), std::string::npos);
    core_->SetClusterHost("300", "5", false);  // not listed: accepted, not written
    EXPECT_TRUE(core_->GetClusterHost("300", host, sizeof(host), &balance));
    EXPECT_EQ(Read(H("tmp/datacache.json")).find("\"300\""), std::string::npos);
    // An empty cluster ID finds nothing, even though two clusters are stored by now.
    EXPECT_FALSE(core_->GetClusterHost("", host, sizeof(host), &balance));
}

TEST_F(CoreWithJson, ClearCacheRemovesExactlyItsFiles) {
    // The comma makes both calls one loop body and fixes their order: the parent folder must exist
    // before the file is written.
    for (const char* f : {"tmp/a.zip", "tmp/B.ZIP", "tmp/keep.zipx", "tmp/HQFileInfo.json", "tmp/other.json",
                          "tmp/HQFileCache/x.dat", "tmp/HQFileCache/.hidden"})
        fs::create_directories(fs::path(H(f)).parent_path()), Write(f, "x");
    fs::create_directories(H("tmp/HQFileCache/sub"));
    core_->ClearCache();
    // The zip match ignores case, as B.ZIP shows, but needs the whole ending, so keep.zipx stays.
    // The data cache comes from the fixture and goes as well.
    for (const char* gone : {"tmp/a.zip", "tmp/B.ZIP", "tmp/HQFileInfo.json", "tmp/datacache.json",
                             "tmp/HQFileCache/x.dat", "tmp/HQFileCache/sub"})
        EXPECT_FALSE(fs::exists(H(gone))) << gone;
    // HQFileCache is emptied, not removed: its plain files and subfolders go, while the hidden
    // file and the folder itself remain.
    for (const char* kept : {"tmp/keep.zipx", "tmp/other.json", "tmp/HQFileCache/.hidden", "tmp/HQFileCache"})
        EXPECT_TRUE(fs::exists(H(kept))) << kept;
}

TEST_F(CoreWithJson, DeviceNameByMachineInformation) {
    Write("syscfg.json", R"({"Public":{"DeviceName":"plain","DeviceName_Android":""}})");
    // The core loaded its settings during start-up, so the rewritten file counts only after this
    // reload.
    core_->GetSystemCfg()->ReloadCfg(1);
    info_->SetMachineInfo("3;x;y");
    EXPECT_STREQ(core_->GetDeviceName(), "plain");  // Android key empty: falls back
}

namespace {

// Damaged configuration: start-up falls back to defaults and never writes over what it could not
// read.
class CoreWithDamagedFiles : public core_test::SessionTest {
protected:
    void WriteConfig() override {
        Write("syscfg.json", kBadJson);
        Write("syscfg/taapi.xml", "<Config><TAEngine><ClusterGroup>");
        // The text is 200000 brackets plus one control byte, hence the size of 200001 checked
        // later. The depth would exhaust the stack of a parser that recursed without a limit.
        Write("tmp/datacache.json", std::string(200000, '[') + "\x01");
    }
    // Cut off after a complete LogLevel entry. A whole file with level 3 gives engine level 5, yet
    // the test expects 0, so the readable part before the break is not used either.
    static constexpr char kBadJson[] = R"({"Public":{"LogLevel":3,)";
};

}  // namespace

TEST_F(CoreWithDamagedFiles, StartupUsesDefaultsAndKeepsTheFiles) {
    EXPECT_TRUE(core_->IsStarted());
    char value[16] = {};
    EXPECT_STREQ(core_->GetTaapiCfg()->GetString("TAEngine/Log", "Level", value, sizeof(value), -1, 0), "0");
    EXPECT_EQ(core_->GetMachInfoFlag(), 0);
    // The two setters and the two flushes give the core its chances to save. The comparisons below
    // show that none of them replaced the damaged text.
    manager_->SetBestHost(1, 2);
    core_->SetClusterHost("300", "5", false);
    core_->GetSystemCfg()->FlushCfg(1);
    core_->GetTaapiCfg()->FlushCfg(1);
    EXPECT_EQ(Read(H("syscfg.json")), kBadJson);
    EXPECT_EQ(Read(H("syscfg/taapi.xml")), "<Config><TAEngine><ClusterGroup>");
    EXPECT_EQ(Read(H("tmp/datacache.json")).size(), 200001u);
    int host = 0;
    EXPECT_EQ(manager_->GetBestHost(1, &host, false), 1);  // kept in memory all the same
}

namespace {

class CoreWithTimerThread : public core_test::SessionTest {
protected:
    // RunThreadTime is the setting under test: with 1, start-up creates the background thread,
    // which then reads the shared clock alongside the test.
    void WriteConfig() override { Write("syscfg.json", R"({"Public":{"RunThreadTime":1}})"); }
};

}  // namespace

TEST_F(CoreWithTimerThread, StartsTheTimerThreadAndStopsItAtShutdown) {
    EXPECT_TRUE(core_->HasTimerThread());
    core_->Shutdown();  // joins the thread; TearDown's second shut-down changes nothing
    EXPECT_FALSE(core_->IsStarted());
}

namespace {

// Records the thread and count of its firings, and lets the test wait for one.
class ThreadTick : public IMBTimer {
public:
    void OnTimer(unsigned) override {
        std::lock_guard<std::mutex> g(m_);
        thread = std::this_thread::get_id();
        ++count;
        cv_.notify_all();
    }
    bool WaitFired() {
        std::unique_lock<std::mutex> g(m_);
        // The predicate covers a firing that came before the wait began, as well as spurious
        // wake-ups. After five seconds without a firing the result is false, so a dead thread
        // fails the test and does not hang it.
        return cv_.wait_for(g, std::chrono::seconds(5), [&] { return count > 0; });
    }
    // Guards thread and count, which the timer thread writes while the test may be waiting on
    // them.
    std::mutex m_;
    std::condition_variable cv_;
    std::thread::id thread;
    int count = 0;
};

}  // namespace

TEST_F(CoreWithTimerThread, TheTimerThreadFiresThreadTimersOnItsOwnPass) {
    ThreadTick threaded, onMain;
    core_->SetTimer(1, &threaded, false);
    core_->SetTimer(1, &onMain, true);
    core_test::g_now += 2;  // both are due; only the thread's pass (once a second) takes its own
    ASSERT_TRUE(threaded.WaitFired());
    EXPECT_NE(threaded.thread, std::this_thread::get_id());
    EXPECT_EQ(onMain.count, 0);
    // The shut-down has to come before the two timer objects leave scope, because the running
    // thread could otherwise call one that no longer exists.
    core_->Shutdown();
    core_test::g_now -= 2;
}

namespace {

// One damaged file per case (beside the good ones the case does not replace): start-up goes on
// with defaults, never crashes on depth or size, and writes nothing over what it could not read.
struct DamagedFile {
    const char* name;
    const char* file;
    // A std::string and not a C string, because one case holds a zero byte in the middle.
    std::string text;
    bool removeJson;  // the INI fallback is read only without "syscfg.json"
    // An empty file holds nothing to lose and a well-formed one of another shape keeps its text
    // when written: both may be written, with this text still in them (empty: anything).
    const char* keptWhenWritten = nullptr;
};

// Repeats the opening part and never closes it. A depth of 100000 with the five characters of
// {"a": makes 500000 characters.
std::string Nested(const char* open, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    return text;
}

// The explicit length 5 keeps the bytes after the embedded zero. In the wrong-shape case the
// expected text has a space after the colon that the input lacks, so it matches only once the file
// has been written again with the odd entry preserved.
const DamagedFile kDamagedFiles[] = {
    {"EmptySyscfgJson", "syscfg.json", "", false},
    {"BinarySyscfgJson", "syscfg.json", std::string("\xff\xfe\0{\x01", 5), false},
    {"DeepSyscfgJson", "syscfg.json", Nested("{\"a\":", 100000), false},
    {"EmptyQscfgIni", "syscfg/qscfg.ini", "", true},
    {"BinaryQscfgIni", "syscfg/qscfg.ini", "[Public\n" + std::string(100000, '\xff') + "\nLogLevel=\x01\n", true},
    {"EmptyTaapiXml", "syscfg/taapi.xml", "", false, ""},
    {"DeepTaapiXml", "syscfg/taapi.xml", Nested("<a>", 100000), false},
    {"EmptyDatacacheJson", "tmp/datacache.json", "", false, ""},
    {"WrongShapeDatacacheJson", "tmp/datacache.json", R"({"TaapiSet":{"HostSet":[1,{"DefHost":7}]}})", false,
     R"("DefHost": 7)"},
};

class CoreWithADamagedFile : public core_test::SessionTest, public ::testing::WithParamInterface<DamagedFile> {
protected:
    void WriteConfig() override {
        if (!GetParam().removeJson) Write("syscfg.json", R"({"Public":{"LogLevel":1}})");
        Write("syscfg/taapi.xml", kEngineXml);
        // Comes last so that it replaces the good file of the same name; the other order would
        // repair the damage.
        Write(GetParam().file, GetParam().text);
    }
};

}  // namespace

TEST_P(CoreWithADamagedFile, StartsOnDefaultsAndLeavesTheFileAsItWas) {
    EXPECT_TRUE(core_->IsStarted());
    manager_->SetBestHost(1, 2);
    core_->SetClusterHost("300", "5", false);
    core_->GetSystemCfg()->FlushCfg(1);
    core_->GetTaapiCfg()->FlushCfg(1);
    if (GetParam().keptWhenWritten)
        EXPECT_NE(Read(H(GetParam().file)).find(GetParam().keptWhenWritten), std::string::npos);
    else
        EXPECT_EQ(Read(H(GetParam().file)), GetParam().text);
}

// The case name becomes part of the test name, so each must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Files, CoreWithADamagedFile, ::testing::ValuesIn(kDamagedFiles),
                         [](const auto& info) { return std::string(info.param.name); });
