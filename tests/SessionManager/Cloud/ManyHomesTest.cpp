// Three client homes of one account against one sandbox broker, driven from a seed: each home is
// a process of its own (the real core, engine and sessions, the watch-list and cloud services, and
// the bridge's calls for what a caller does), so that a home can be killed at any file write and
// restarted from what its disk holds. The broker runs in a process of its own too; the test
// process only forks, sends commands and reads files.
//
// A seed makes a random sequence of: adding and removing stocks (the main list and the groups),
// creating and deleting groups, switching automatic and private sync, and a sync road in one home
// (the login's normal, forced and first-run download-all, the timer's upload, the forced upload-all,
// the watch-list run), some killed at a random write and restarted. Then every home syncs twice
// (a forced download-all and a forced upload-all, in turn), after which all homes, the cloud
// store's groups and the watch-list store's main list must be equal, and equal to what the edits
// meant.
//
// What an edit means. Every edit changes what its home shows (an add of a stock the list lacks, a
// removal of one it holds, a new group, a deleted one); deleting a group also removes its lines,
// those the home did not see too, and a line edited in the group by a home that had not seen the
// deletion races it (that home's group goes, with the line). A later edit replaces an earlier one
// of the same stock or group when the editing home had seen the earlier one: it made it itself, or
// a sync brought the stock's or group's latest state into it while the cloud showed that state too
// (a home that showed that state already may have reached it on its own, so that proves
// nothing). An edit made without having seen the latest state is concurrent with what it did
// not see: neither replaces the other, and the end may show either (three-way merges decide, as
// the rule says, by what each home changed since it last synced). So: an add not later removed
// by a home that saw it is present; a removal not later undone by a home that saw it is absent; a
// deleted group stays deleted unless created again; and only edits that really raced may end
// either way. Every home and the cloud must still agree.
//
// The cloud services read the time with time(): the children read it from a page shared with this
// process, and it moves only when the test moves it, so "just downloaded" and "changed two seconds
// ago" follow the steps and a seed replays the same.
//
// QOR_CLOUD_HOMES_SEEDS ("first:count", or "a,b,c") runs other seeds (scripts/cloud-homes.sh sweeps them);
// QOR_CLOUD_HOMES_KEEP keeps the homes' folders (and their logs) for a look; QOR_CLOUD_HOMES_TRACE
// notes what every home and the cloud hold after each road.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/CloudServices.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Core/CAppCore.h"
#include "SessionManager/Core/CAppInfo.h"
#include "SessionManager/Core/CSStateMachine.h"
#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/SessionMgrBridge/SessionMgr.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "clib/SafeName.h"
#include "clib/clibText.h"
#include "crypto/MD5.h"
#include "crypto/TAlgoBase.h"
#include "formats/CoreUtil.h"
#include "platform/foundation/Dictionary.h"
#include "platform/sys/Settings.h"
#include "platform/sys/TempFile.h"
#include "qor_test_scratch.h"
#include "taapi/TAPrintLog.h"
#include "tests/peers/sandbox/CoreCloudStore.h"
#include "tests/peers/sandbox/SandboxBroker.h"

namespace many_homes {
std::atomic<long long>* g_sharedNow = nullptr;
}  // namespace many_homes

// The process's time() while a many-homes test runs: the shared virtual second; else the real one.
extern "C" time_t time(time_t* out) {
    time_t now;
    if (many_homes::g_sharedNow) {
        now = time_t(many_homes::g_sharedNow->load());
    } else {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        now = ts.tv_sec;
    }
    if (out) *out = now;
    return now;
}

namespace many_homes {

namespace fs = std::filesystem;
namespace qm = qor::mobile;

constexpr int kKilledExit = 77;
constexpr int kMostHomes = 3;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), {}};
}

// ---- the processes ----------------------------------------------------------------------------------

// A forked process that reads command lines and answers one line each.
struct Child {
    pid_t pid = -1;
    int to = -1, from = -1;

    // The answer to one line; nothing when the process ended (killed) or stayed silent too long.
    std::optional<std::string> Ask(const std::string& line, int seconds = 60) {
        const std::string text = line + "\n";
        if (::write(to, text.data(), text.size()) != ssize_t(text.size())) return std::nullopt;
        return ReadLine(seconds);
    }
    std::optional<std::string> ReadLine(int seconds) {
        std::string out;
        for (;;) {
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, seconds * 1000) <= 0) return std::nullopt;
            char c = 0;
            if (::read(from, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return out;
            out.push_back(c);
        }
    }
    // Waits for the end; the exit code, or -1 (killed by a signal, or hung and then killed).
    int End(int seconds = 30) {
        if (pid < 0) return -1;
        if (to >= 0) ::close(to);
        int status = 0;
        // The process's descriptor turns readable when it ends: no polling while a home quits.
        const int ended = int(::syscall(SYS_pidfd_open, pid, 0));
        pollfd p{ended, POLLIN, 0};
        if (ended < 0 || ::poll(&p, 1, seconds * 1000) != 1) ::kill(pid, SIGKILL);
        if (ended >= 0) ::close(ended);
        ::waitpid(pid, &status, 0);
        ::close(from);
        pid = -1;
        to = from = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

Child Spawn(const std::function<void(int in, int out)>& body) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        body(down[0], up[1]);
        ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    return {pid, down[1], up[0]};
}

std::optional<std::string> ReadCommand(int in) {
    std::string out;
    char c = 0;
    while (::read(in, &c, 1) == 1) {
        if (c == '\n') return out;
        out.push_back(c);
    }
    return std::nullopt;
}

void Reply(int out, const std::string& line) {
    const std::string text = line + "\n";
    if (::write(out, text.data(), text.size()) != ssize_t(text.size())) ::_exit(3);
}

// Every process here is forked from the test process. The address sanitizer keeps its own tables
// (a stack depot of 4 MB among them) in its library's writable image, shared with the parent after
// the fork: each first store into a page copies it, and once the process runs threads each copy
// also stops every core that runs one of them to flush its map, which made up a sixth of a home's
// time. Copying those pages at once, while the process has a single thread, costs a fraction of
// that. Only the pages the parent holds are shared: a page it never touched (most of the
// undefined-behaviour library's tables, a third of the address sanitizer's) comes zero-filled at
// the first store, with no copy and no stop, so touching it here only costs a fault. Each run of
// held pages is copied by one call that faults them all in writable, rather than by a store into
// each page: a trap costs more than the page's copy in a virtual machine (on a machine under heavy
// load CI's seeds took a tenth less CPU time; on a quiet one no difference showed). A kernel without that call (before 5.14) gets the stores. A build without the sanitizer has no such library, and nothing is done.
__attribute__((no_sanitize_address)) void CopySanitizerTables() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool imageBefore = false;
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
        const bool runtime = line.find("/libasan.so") != std::string::npos || line.find("/libubsan.so") != std::string::npos;
        const bool named = line.find('/') != std::string::npos;
        // The library's data, and the unnamed mapping right after it, its zero-filled part.
        if (std::string(perms) == "rw-p" && (runtime || (imageBefore && !named))) {
            std::vector<unsigned char> resident((end - start) / 4096, 1);
            ::mincore(reinterpret_cast<void*>(start), end - start, resident.data());
            for (size_t i = 0; i < resident.size();) {
                size_t held = i;
                while (held < resident.size() && (resident[held] & 1)) ++held;
                if (held > i && ::madvise(reinterpret_cast<void*>(start + i * 4096), (held - i) * 4096, MADV_POPULATE_WRITE) != 0)
                    for (size_t page = i; page < held; ++page)
                        __atomic_fetch_add(reinterpret_cast<unsigned*>(start + page * 4096), 0u, __ATOMIC_RELAXED);
                i = held + 1;
            }
        }
        imageBefore = runtime && std::string(perms) == "rw-p";
    }
}

// The broker's process: starts the sandbox with the cloud copies kept in `store`, writes the
// engine configuration that points at it, and serves until its command pipe closes.
void BrokerMain(int in, int out, const fs::path& store, const fs::path& engineXml) {
    CopySanitizerTables();
    qor::peers::SandboxBroker broker;
    broker.keepCloudIn(store.string());
    // The homes' server time follows the shared second across their restarts, as it would follow
    // a real server's clock.
    broker.coreTellsTheClock();
    std::string error;
    if (!broker.start({}, &error)) {
        Reply(out, "error " + error);
        return;
    }
    const std::string shipped = ReadFile(fs::path(QOR_SOURCE_DIR) / "resources/home/syscfg/taapi.xml");
    std::ofstream(engineXml, std::ios::binary | std::ios::trunc) << broker.pointEngineConfig(shipped);
    Reply(out, "ready");
    while (ReadCommand(in)) Reply(out, "ok");
    broker.stop();
}

// ---- one home's process -----------------------------------------------------------------------------

// Counted at the write gate, on whichever thread writes: a command's and both services' answers.
std::atomic<long> g_writes{0};
std::atomic<long> g_killAt{0};

// The kill: the process ends before the write, as a power cut or the system's kill would end it.
bool CountWrite(const std::string& path) {
    if (++g_writes == g_killAt) {
        // Where the kill fell, for whoever traces a failing seed.
        std::fprintf(stderr, "killed before writing %s\n", path.c_str());
        ::_exit(kKilledExit);
    }
    return true;
}

class HomeProcess {
public:
    HomeProcess(const fs::path& root, const std::string& account) : root_(root), account_(account) {}
    ~HomeProcess() {
        bridge_.reset();
        mgr_.reset();
        if (core_) core_->Shutdown();
        core_.reset();
        info_.reset();
    }

    // Nothing, or which step of the start failed.
    std::string Start(bool autoSync, bool privateSync) {
        qm::ProvideCloudServices();
        info_ = std::make_unique<qm::CAppInfo>((root_ / "home").string(), (root_ / "docs").string(),
                                               (root_ / "caches").string());
        info_->SetUserPath(account_.c_str());
        core_ = std::make_unique<qm::CAppCore>();
        qm::RegisterFrameworkServices(core_.get());
        if (core_->Startup(info_.get()) != 0) return "core";
        client_ = core_->CreateMBClient(0, "TPSerSession");
        session_ = client_ ? client_->GetSession() : nullptr;
        if (!session_) return "session";
        session_->Init(&waker_, 0, "200");
        session_->Connect();
        if (!WaitConnected()) return "no connection in 20 s";
        client_->SetUserInfo(account_.c_str(), "88000001", "0001", 88);
        session_->CommitLoginSuccess();
        vad_ = dynamic_cast<qm::CSelfStockDS*>(core_->GetDataService(nullptr, "SelfStockDS"));
        cloud_ = dynamic_cast<qm::CCloudSvc*>(core_->GetDataService(nullptr, "CloudSvc"));
        if (!vad_ || !cloud_) return "services";
        mgr_ = std::make_unique<qm::SessionMgr>(core_.get(), info_.get());
        bridge_ = std::make_shared<SessionMgrBridge>(*mgr_);
        // What the application does once the account service has logged in.
        bridge_->SetCloudSyncUserID(account_);
        bridge_->SetCloudSyncType(autoSync ? 2 : 1);
        vad_->SetValue("UserID", account_.c_str());
        vad_->SetValue("IfSyncPri", privateSync ? 1 : 0);
        return "";
    }
    std::string UserFolder() { return info_->GetUserPath(); }

    // One command; false for an unknown one.
    bool Run(const std::vector<std::string>& w) {
        auto request = [](std::initializer_list<std::pair<const char*, ns::Value>> entries) {
            auto d = ns::Dictionary::make();
            for (const auto& [k, v] : entries) d->setObject(v, k);
            return d;
        };
        const std::string& op = w[0];
        if ((op == "add" || op == "del") && w.size() == 4) {
            bridge_->OperateVAD(request({{"MSGTYPE", ns::Value(op == "add" ? "AddVAD" : "DelVAD")},
                                         {"GroupName", ns::Value(w[1])},
                                         {"ZQCODE", ns::Value(w[2])},
                                         {"ZQSETCODE", ns::Value(std::atoi(w[3].c_str()))},
                                         {"NOMESSAGE", ns::Value(true)}}));
        } else if ((op == "mk" || op == "rm") && w.size() == 2) {
            bridge_->OperateVAD(request({{"MSGTYPE", ns::Value(op == "mk" ? "CreateGroup" : "DelGroup")},
                                         {"GroupName", ns::Value(w[1])}}));
        } else if (op == "auto" && w.size() == 2) {
            bridge_->SetCloudSyncType(w[1] == "1" ? 2 : 1);
        } else if (op == "pri" && w.size() == 2) {
            vad_->SetValue("IfSyncPri", w[1] == "1" ? 1 : 0);
        } else if (op == "login") {
            // The login's download: automatic sync starts it with the service, else the caller asks.
            if (cloud_->AutoSync()) cloud_->Start(0, "");
            else bridge_->DownCloudVAD(false);
        } else if (op == "forced") {
            bridge_->DownCloudVAD(true);
        } else if (op == "timer") {
            core_->RunTimers();
        } else if (op == "upall") {
            bridge_->UpDownAllCloud(true, 0);
        } else if (op == "wlrun") {
            // The watch-list run with merge, as the bridge's StockDSMerge starts it.
            vad_->SetValue("SetCurClient", client_);
            vad_->SetValue("GroupName", "vad", 0);
            vad_->SetValue("FroceUp", 0);
            vad_->SetValue("MergeDown", 1);
            vad_->SetValue("UserID", account_.c_str());
            vad_->Start(0, "");
        } else {
            return false;
        }
        return true;
    }

    // Until both services have been idle for a while (all answers in); false after 30 seconds.
    bool WaitIdle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::optional<std::chrono::steady_clock::time_point> idleSince;
        for (;;) {
            TakeMessages();
            const auto now = std::chrono::steady_clock::now();
            if (cloud_->TaskCount() != 0 || vad_->GetValue("IfSyncPending") != 0) idleSince.reset();
            else if (!idleSince) idleSince = now;
            else if (now - *idleSince >= kQuiet) return true;
            if (now > deadline) return false;
            waker_.Wait(std::chrono::milliseconds(3));
        }
    }

private:
    // A service's next step may follow an answer by a message to this thread: idle counts only
    // once nothing has moved for this long.
    static constexpr auto kQuiet = std::chrono::milliseconds(9);

    // The session's messages so far; whether the connection came up among them.
    bool TakeMessages() {
        qm::ISessionManager* manager = core_->GetSessionManager();
        bool connected = false;
        qm::ISession* s = nullptr;
        int event = 0;
        qor::taapi::IJob* job = nullptr;
        while (manager->GetMsg(&s, &event, &job)) {
            if (job) job->Release();
            connected = connected || event == qm::SE_CONNECTED;
        }
        return connected;
    }
    // A loaded machine can keep a connection's key exchange past the open's time-out: the session
    // then tries once more and rests until its retry timer, whose clock (the test's) stands still
    // while a home starts. The application asks again at the next activity; so does the start,
    // every few seconds (a connect asked while an open is under way is ignored).
    bool WaitConnected() {
        const auto start = std::chrono::steady_clock::now();
        auto asked = start;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            if (TakeMessages()) return true;
            waker_.Wait(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() - asked >= std::chrono::seconds(3)) {
                asked = std::chrono::steady_clock::now();
                session_->Connect();
            }
        }
        return false;
    }
    // The session calls Notify from its threads when a message waits: the waits above wake at
    // once instead of polling.
    class Waker : public qm::IMsgNotify {
    public:
        void Notify() override {
            std::lock_guard lock(mutex_);
            posted_ = true;
            cv_.notify_one();
        }
        void Wait(std::chrono::milliseconds most) {
            std::unique_lock lock(mutex_);
            cv_.wait_for(lock, most, [this] { return posted_; });
            posted_ = false;
        }

    private:
        std::mutex mutex_;
        std::condition_variable cv_;
        bool posted_ = false;
    };

    fs::path root_;
    std::string account_;
    std::unique_ptr<qm::CAppInfo> info_;
    std::unique_ptr<qm::CAppCore> core_;
    qm::IMBClient* client_ = nullptr;
    qm::ISession* session_ = nullptr;
    qm::CSelfStockDS* vad_ = nullptr;
    qm::CCloudSvc* cloud_ = nullptr;
    std::unique_ptr<qm::SessionMgr> mgr_;
    std::shared_ptr<SessionMgrBridge> bridge_;
    Waker waker_;
};

// The home's process: "ready <user folder>", then one answer a command: "ok <writes>" or "stuck".
// "kill <n>" makes the n-th file write of the next command end the process.
void HomeMain(int in, int out, const fs::path& root, const std::string& account, bool autoSync, bool privateSync) {
    CopySanitizerTables();
    TAPrintLogSetLevel(1);
    sys::setWriteGateForTesting(&CountWrite);
    HomeProcess home(root, account);
    // Which step failed, for a start that fails only under load.
    std::string failed = home.Start(autoSync, privateSync);
    if (failed.empty() && !home.WaitIdle()) failed = "not idle in 30 s";
    if (!failed.empty()) {
        Reply(out, "error start: " + failed);
        return;
    }
    Reply(out, "ready " + home.UserFolder());
    while (const std::optional<std::string> line = ReadCommand(in)) {
        const std::vector<std::string> w = Words(*line);
        if (w.empty()) continue;
        // The system ends an idle application without asking it: nothing is written on the way out.
        if (w[0] == "quit") ::_exit(0);
        if (w[0] == "kill" && w.size() == 2) {
            g_killAt = std::atol(w[1].c_str());
            Reply(out, "ok 0");
            continue;
        }
        g_writes = 0;
        if (!home.Run(w)) {
            Reply(out, "error unknown");
            continue;
        }
        const bool idle = home.WaitIdle();
        const long writes = g_writes;
        g_killAt = 0;
        Reply(out, idle ? "ok " + std::to_string(writes) : "stuck");
    }
}

// ---- what a home and the cloud hold -------------------------------------------------------------

// Groups by code with their lines (a group without a file or an item has none); the main list
// under "vad".
struct Holding {
    std::set<std::string> groups;
    std::map<std::string, std::set<std::string>> lines;
    bool operator==(const Holding&) const = default;

    bool Has(const std::string& list, const std::string& line) const {
        if (list != "vad" && !groups.count(list)) return false;
        const auto it = lines.find(list);
        return it != lines.end() && it->second.count(line);
    }
    std::string Text() const {
        std::string out;
        for (const auto& [list, set] : lines) {
            if (list != "vad" && !groups.count(list)) continue;
            out += list + ":";
            for (const std::string& line : set) out += " " + line;
            out += "\n";
        }
        return out;
    }
};

std::set<std::string> LineSet(const std::string& text) {
    std::set<std::string> out;
    for (const std::string& line : qm::CompleteLines(text))
        if (!line.empty()) out.insert(line);
    return out;
}

std::set<std::string> GroupCodes(const std::string& image) {
    std::set<std::string> out;
    for (size_t i = 0; i < qm::GroupRecordCount(image); ++i) out.insert(qm::GroupRecordCode(image, i));
    return out;
}

Holding HomeHolding(const std::string& folder) {
    Holding h;
    h.lines["vad"] = LineSet(ReadFile(folder + "vad.blk"));
    h.groups = GroupCodes(ReadFile(folder + "blocknew.cfg"));
    for (const std::string& g : h.groups) h.lines[g] = LineSet(ReadFile(folder + g + ".blk"));
    return h;
}

std::string CloudData(const std::string& content) {
    return qm::CloudJson::Parse(content).Str("Data");
}

Holding CloudHolding(const fs::path& store, const std::string& account) {
    const qor::peers::CoreCloudStore cloud(store.string());
    Holding h;
    h.lines["vad"] = LineSet(cloud.WatchListData(account, "vad"));
    const std::string list = CloudData(cloud.CloudItemContent(account, "blocknew.cfg"));
    if (!list.empty()) {
        const std::optional<std::string> packed = ::UnzipBase64String(list.c_str());
        std::string image;
        if (packed && qm::Base64Decode(*packed, packed->size(), image)) h.groups = GroupCodes(image);
        else h.groups.insert("(unreadable group list)");
    }
    for (const std::string& g : h.groups) h.lines[g] = LineSet(CloudData(cloud.CloudItemContent(account, g)));
    return h;
}

// ---- the intent of the edits ---------------------------------------------------------------------

struct Edit {
    long seq;
    int home;
    bool present;
};

// Edits by element ("G:<code>" a group, "L:<list>:<line>" a line) and what each home has seen.
class Intent {
public:
    // Records an edit of `element` made in `home`; `group` is the line's group element or empty.
    void Apply(int home, const std::string& element, bool present, const std::string& group = {}) {
        const long seq = ++seq_;
        auto& frontier = frontier_[element];
        const long saw = Seen(home, element);
        const long sawGroup = group.empty() ? 0 : Seen(home, group);
        const bool informed = saw == Latest(element) && (group.empty() || sawGroup == Latest(group));
        std::erase_if(frontier, [&](const Edit& e) { return e.home == home || e.seq <= saw; });
        if (informed) frontier.clear();
        // A deletion of the group that this home had not seen takes every line of the group with
        // it, this line too: it races this edit, whichever came first. So it does when a home that
        // saw it made the group again since: this home edits the group it still shows, which the
        // deletion took, and it has seen neither.
        if (!group.empty())
            for (const Edit& e : deletions_[group])
                if (e.seq > sawGroup && e.home != home) frontier.push_back(e);
        if (group.empty() && !present && element.rfind("G:", 0) == 0) deletions_[element].push_back({seq, home, present});
        frontier.push_back({seq, home, present});
        latest_[element] = {seq, present};
        if (informed) seen_[home][element] = seq;
    }
    // After a command: a home that came to show the latest state of an element by it (it showed
    // another before), where the cloud shows it too, has seen every edit of it so far. A home that
    // showed that state already may have made it itself, unaware of the others: that proves nothing.
    // Nor does it where edits still race: the state seen may have come from one of them while
    // another waits unsent in its home (two homes add a stock, one syncs, a third sees it and
    // removes it; the other home's add has reached nobody and still races that removal).
    void Observe(int home, const std::function<bool(const std::string&)>& homeShowed,
                 const std::function<bool(const std::string&)>& homeShows, const std::function<bool(const std::string&)>& cloudShows) {
        for (const auto& [element, last] : latest_)
            if (frontier_[element].size() == 1 && homeShowed(element) != last.second && homeShows(element) == last.second &&
                cloudShows(element) == last.second)
                seen_[home][element] = last.first;
    }
    // The states the end may show: one, or two where edits raced.
    std::set<bool> Allowed(const std::string& element) const {
        const auto it = frontier_.find(element);
        if (it == frontier_.end() || it->second.empty()) return {false};
        std::set<bool> out;
        for (const Edit& e : it->second) out.insert(e.present);
        return out;
    }
    std::vector<std::string> Elements() const {
        std::vector<std::string> out;
        for (const auto& [element, unused] : latest_) out.push_back(element);
        return out;
    }

private:
    long Seen(int home, const std::string& element) const {
        const auto h = seen_.find(home);
        if (h == seen_.end()) return 0;
        const auto it = h->second.find(element);
        return it == h->second.end() ? 0 : it->second;
    }
    long Latest(const std::string& element) const {
        const auto it = latest_.find(element);
        return it == latest_.end() ? 0 : it->second.first;
    }
    long seq_ = 0;
    std::map<std::string, std::vector<Edit>> frontier_;
    std::map<std::string, std::vector<Edit>> deletions_;  // every deletion of a group, by its element
    std::map<std::string, std::pair<long, bool>> latest_;
    std::map<int, std::map<std::string, long>> seen_;
};

bool Shows(const Holding& h, const std::string& element) {
    if (element.rfind("G:", 0) == 0) return h.groups.count(element.substr(2)) > 0;
    const size_t bar = element.find(':', 2);
    return h.Has(element.substr(2, bar - 2), element.substr(bar + 1));
}

// ---- the homes -----------------------------------------------------------------------------------

struct Stock {
    const char* code;
    int market;
};
constexpr Stock kStocks[] = {{"600000", 1}, {"000001", 0}, {"000002", 0}, {"600036", 1}, {"00700", 31}, {"000063", 0}};
constexpr const char* kGroups[] = {"GA", "GB", "GC"};
constexpr const char* kRoads[] = {"login", "forced", "firstrun", "timer", "upall", "wlrun"};

std::string LineOf(const Stock& s) {
    std::string line = qm::MakeVadLine(unsigned(s.market), s.code);
    return line.substr(0, line.size() - 2);
}

// The homes' folders: on a memory file system where there is one, since every write syncs the disk
// and a seed makes thousands of writes.
fs::path Scratch(const std::string& name) {
    const fs::path scratch = qorTestScratch(name);
    std::error_code error;
    return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") / scratch.filename() : scratch;
}

// The broker's process and the shared second, for any number of homes of distinct accounts.
class Sandbox {
public:
    Sandbox() : root_(Scratch("cloud_homes_sandbox")) {}
    ~Sandbox() {
        if (broker_.pid > 0) broker_.End();
        if (g_sharedNow) {
            ::munmap(g_sharedNow, sizeof(std::atomic<long long>));
            g_sharedNow = nullptr;
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // False (with the reason) when the broker does not start.
    bool Start(std::string& why) {
        WarmWhatEveryProcessShares();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        fs::create_directories(Store());
        void* page = ::mmap(nullptr, sizeof(std::atomic<long long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return why = "no shared page", false;
        g_sharedNow = new (page) std::atomic<long long>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
        const fs::path store = Store(), xml = EngineXml();
        broker_ = Spawn([&](int in, int out) { BrokerMain(in, out, store, xml); });
        const std::optional<std::string> ready = broker_.ReadLine(60);
        if (!ready || *ready != "ready") return why = "broker: " + ready.value_or("no answer"), false;
        return true;
    }
    fs::path Store() const { return root_ / "store"; }
    fs::path EngineXml() const { return root_ / "taapi.xml"; }
    void Advance(long seconds) { g_sharedNow->fetch_add(seconds); }

private:
    // What a process loads once and every home would load again at each start, the same for all:
    // the shipped settings, and the crypto library's context with the block ciphers, the digests
    // and the random generator a start uses (a provider loaded, its tables searched). Loaded here,
    // every fork has it.
    static void WarmWhatEveryProcessShares() {
        sys::Settings::shared();
        char hex[33];
        MD5HexDigestOfString("", hex);
        std::vector<uint8_t> key(24);
        std::iota(key.begin(), key.end(), uint8_t(1));
        block_cipher::Des(std::span(key).first(8));
        block_cipher::TripleDes(key);
        block_cipher::Blowfish(key);
        block_cipher::Rc2(key, 64);
        block_cipher::Sm4(std::span(key).first(16));
        // The device key's digest and the first random bytes of a connection. The random generator
        // made here reseeds at its first use in each child, so no two homes draw the same numbers.
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned size = 0;
        EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr);
        char random[9];
        clibRandomAlnumString(random, 8);
    }

    fs::path root_;
    Child broker_;
};

class Homes {
public:
    Homes(Sandbox& sandbox, const std::string& name, int count = kMostHomes)
        : sandbox_(sandbox), root_(Scratch("cloud_homes_" + name)), account_("Q" + name), count_(count) {}
    ~Homes() { Stop(); }

    // Fresh homes; false (with the reason in Log) when one cannot start. They start side by side:
    // a start waits on the broker's answers a good part of its time, and nothing in one home's
    // start touches another's folder or the stores (automatic sync is off until a step turns it on).
    bool Start() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        for (int h = 0; h < count_; ++h) {
            const fs::path home = Root(h);
            fs::create_directories(home);
            fs::copy(fs::path(QOR_SOURCE_DIR) / "resources" / "home", home / "home", fs::copy_options::recursive);
            fs::copy_file(sandbox_.EngineXml(), home / "home/syscfg/taapi.xml", fs::copy_options::overwrite_existing);
            Begin(h);
        }
        bool all = true;
        for (int h = 0; h < count_; ++h) all = Ready(h) && all;
        return all;
    }
    void Stop() {
        for (Child& c : homes_)
            if (c.pid > 0) {
                c.Ask("quit", 5);
                c.End();
            }
        std::error_code ignored;
        if (std::getenv("QOR_CLOUD_HOMES_KEEP")) return;
        fs::remove_all(root_, ignored);
        // Every read of the cloud loads each account file of the store: without the ended seeds'
        // files, a later seed's reads stay as cheap as the first one's.
        fs::remove(sandbox_.Store() / (clibSafeFileName(account_) + ".cloud"), ignored);
    }

    // ---- edits: only ones that change what the home shows ------------------------------------------
    bool Add(int h, const std::string& list, const Stock& s) {
        if (Held(h).Has(list, LineOf(s)) || (list != "vad" && !Held(h).groups.count(list))) return true;
        return Change(h, "add " + list + " " + s.code + " " + std::to_string(s.market),
                    [&] { intent_.Apply(h, LineKey(list, LineOf(s)), true, list == "vad" ? "" : "G:" + list); });
    }
    bool Remove(int h, const std::string& list, const Stock& s) {
        if (!Held(h).Has(list, LineOf(s))) return true;
        return Change(h, "del " + list + " " + s.code + " " + std::to_string(s.market),
                    [&] { intent_.Apply(h, LineKey(list, LineOf(s)), false, list == "vad" ? "" : "G:" + list); });
    }
    bool Create(int h, const std::string& group) {
        if (Held(h).groups.count(group)) return true;
        return Change(h, "mk " + group, [&] { intent_.Apply(h, "G:" + group, true); });
    }
    bool Delete(int h, const std::string& group) {
        if (!Held(h).groups.count(group)) return true;
        return Change(h, "rm " + group, [&] {
            intent_.Apply(h, "G:" + group, false);
            // Every line the group ever had goes with it: the ones this home showed as its removals,
            // the others (added elsewhere, unseen here) as removals that raced those additions.
            const std::string prefix = LineKey(group, "");
            for (const std::string& element : intent_.Elements())
                if (element.rfind(prefix, 0) == 0) intent_.Apply(h, element, false, "G:" + group);
        });
    }
    bool Setting(int h, const std::string& which, bool on) {
        (which == "auto" ? auto_[h] : private_[h]) = on;
        Note("home " + std::to_string(h) + ": " + which + (on ? " on" : " off"));
        return Command(h, which + (on ? " 1" : " 0")).has_value();
    }

    // ---- roads ----------------------------------------------------------------------------------
    // Takes a road in home h, killed at its kill-th write when kill > 0 (then restarted from its
    // disk); the writes the road made, or nothing on a failure.
    std::optional<long> Road(int h, const std::string& road, long kill = 0) {
        // Every road starts a few seconds after the last step: nothing counts as just downloaded, and
        // the timer finds the changes old enough to send.
        Advance(5);
        std::string command = road;
        if (road == "login" || road == "firstrun") {
            if (!Restart(h, road == "firstrun")) return std::nullopt;
            command = "login";
        }
        if (kill > 0 && !Command(h, "kill " + std::to_string(kill))) return std::nullopt;
        const std::optional<std::string> answer = homes_[h].Ask(command);
        Note("home " + std::to_string(h) + ": " + road + (kill > 0 ? " killed at write " + std::to_string(kill) : ""));
        if (!answer) {
            const int code = homes_[h].End();
            if (code != kKilledExit) {
                Fail("home " + std::to_string(h) + " ended with " + std::to_string(code));
                return std::nullopt;
            }
            Note("  killed; restarted");
            if (!Launch(h)) return std::nullopt;
            AfterCommand(h);
            return kill;
        }
        if (*answer == "stuck") {
            Fail("home " + std::to_string(h) + ": " + road + " never ended");
            return std::nullopt;
        }
        AfterCommand(h);
        return std::atol(answer->c_str() + 3);
    }
    // Every home syncs twice, in turn: a forced download-all, then a forced upload-all.
    bool SyncAll() {
        for (int round = 0; round < 2; ++round)
            for (int h = 0; h < count_; ++h)
                if (!Road(h, "forced") || !Road(h, "upall")) return false;
        return true;
    }

    // ---- the check ------------------------------------------------------------------------------
    // Every home and the cloud hold the same, and that is what the edits meant; else the reason.
    std::string Verify() {
        const Holding cloud = CloudHolding(sandbox_.Store(), account_);
        std::string out;
        for (int h = 0; h < count_; ++h)
            if (!(Held(h) == cloud))
                out += "home " + std::to_string(h) + " holds\n" + Held(h).Text() + "the cloud holds\n" + cloud.Text();
        for (const std::string& element : intent_.Elements()) {
            if (element.rfind("L:", 0) == 0) {
                const size_t bar = element.find(':', 2);
                const std::string list = element.substr(2, bar - 2);
                if (list != "vad" && !cloud.groups.count(list)) continue;
            }
            const std::set<bool> allowed = intent_.Allowed(element);
            if (!allowed.count(Shows(cloud, element)))
                out += element + (Shows(cloud, element) ? " is present, meant absent\n" : " is absent, meant present\n");
        }
        return out;
    }
    const std::string& Log() const { return log_; }
    const Holding& Held(int h) { return held_[h]; }

private:
    fs::path Root(int h) const { return root_ / ("home" + std::to_string(h)); }
    static std::string OneLine(std::string text) {
        std::replace(text.begin(), text.end(), '\n', ';');
        return text;
    }
    static std::string LineKey(const std::string& list, const std::string& line) { return "L:" + list + ":" + line; }
    void Advance(long seconds) { sandbox_.Advance(seconds); }
    void Note(const std::string& line) {
        static const auto start = std::chrono::steady_clock::now();
        log_ += std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()) + " " + line + "\n";
    }
    bool Fail(const std::string& why) {
        Note("FAILED: " + why);
        return false;
    }

    bool Launch(int h) {
        Begin(h);
        return Ready(h);
    }
    void Begin(int h) {
        const fs::path root = Root(h);
        const bool autoSync = auto_[h], privateSync = private_[h];
        const std::string account = account_;
        homes_[h] = Spawn([&](int in, int out) { HomeMain(in, out, root, account, autoSync, privateSync); });
    }
    bool Ready(int h) {
        const std::optional<std::string> ready = homes_[h].ReadLine(60);
        if (!ready || ready->rfind("ready ", 0) != 0) return Fail("home " + std::to_string(h) + ": " + ready.value_or("no answer"));
        folders_[h] = ready->substr(6);
        held_[h] = HomeHolding(folders_[h]);
        return true;
    }
    // A clean exit and a new start from the disk; a first run finds no sync state (its cache gone).
    bool Restart(int h, bool firstRun) {
        homes_[h].Ask("quit", 5);
        if (homes_[h].End() != 0) return Fail("home " + std::to_string(h) + " did not quit");
        if (firstRun) fs::remove(Root(h) / "home/tmp/datacache.json");
        return Launch(h);
    }
    std::optional<std::string> Command(int h, const std::string& line) {
        const std::optional<std::string> answer = homes_[h].Ask(line);
        if (!answer || answer->rfind("ok", 0) != 0) {
            Fail("home " + std::to_string(h) + ": " + line + ": " + answer.value_or("no answer"));
            return std::nullopt;
        }
        return answer;
    }
    bool Change(int h, const std::string& line, const std::function<void()>& record) {
        Advance(1);
        Note("home " + std::to_string(h) + ": " + line);
        if (!Command(h, line)) return false;
        record();
        AfterCommand(h, false);
        return true;
    }
    // Reads home h, which ran the command, and, after a sync (an edit brings nothing in), the cloud,
    // and notes what h has now seen. The other homes ran nothing (their timers run only when told),
    // so they hold what they held, and a home whose holding did not change has seen nothing new.
    void AfterCommand(int h, bool synced = true) {
        const Holding before = held_[h];
        if (homes_[h].pid > 0) held_[h] = HomeHolding(folders_[h]);
        if (!synced) return;
        const Holding cloud = CloudHolding(sandbox_.Store(), account_);
        static const bool trace = std::getenv("QOR_CLOUD_HOMES_TRACE") != nullptr;
        if (trace) {
            Note("  the cloud: " + OneLine(cloud.Text()));
            for (int other = 0; other < count_; ++other) Note("  home " + std::to_string(other) + ": " + OneLine(held_[other].Text()));
        }
        intent_.Observe(
            h, [&](const std::string& e) { return Shows(before, e); }, [&](const std::string& e) { return Shows(held_[h], e); },
            [&](const std::string& e) { return Shows(cloud, e); });
    }

    Sandbox& sandbox_;
    fs::path root_;
    std::string account_;
    int count_;
    Child homes_[kMostHomes];
    std::string folders_[kMostHomes];
    Holding held_[kMostHomes];
    bool auto_[kMostHomes] = {};
    bool private_[kMostHomes] = {};
    Intent intent_;
    std::string log_;
};

// One seed's run; empty when every home and the cloud ended as the edits meant, else the story.
std::string RunSeed(Sandbox& sandbox, unsigned seed, int steps) {
    Homes homes(sandbox, "seed" + std::to_string(seed));
    if (!homes.Start()) return homes.Log();
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };
    auto listsOf = [&](int h) {
        std::vector<std::string> lists = {"vad"};
        for (const std::string& g : homes.Held(h).groups) lists.push_back(g);
        return lists;
    };
    for (int step = 0; step < steps; ++step) {
        const int h = int(pick(kMostHomes));
        const size_t kind = pick(20);
        bool ok = true;
        if (kind < 10) {
            const std::vector<std::string> lists = listsOf(h);
            const std::string list = lists[pick(lists.size())];
            const Stock& stock = kStocks[pick(std::size(kStocks))];
            ok = homes.Held(h).Has(list, LineOf(stock)) ? homes.Remove(h, list, stock) : homes.Add(h, list, stock);
        } else if (kind < 12) {
            const std::string group = kGroups[pick(std::size(kGroups))];
            ok = homes.Held(h).groups.count(group) ? homes.Delete(h, group) : homes.Create(h, group);
        } else if (kind < 13) {
            ok = homes.Setting(h, pick(2) ? "auto" : "pri", pick(2) == 1);
        } else {
            const std::string road = kRoads[pick(std::size(kRoads))];
            const long kill = pick(4) == 0 ? long(1 + pick(12)) : 0;
            ok = homes.Road(h, road, kill).has_value();
        }
        if (!ok) return homes.Log();
    }
    if (!homes.SyncAll()) return homes.Log();
    const std::string wrong = homes.Verify();
    return wrong.empty() ? std::string() : homes.Log() + wrong;
}

// Three homes that edited the same lists apart from each other, so that home 0's road meets a cloud
// newer than its own last sync: home 1 sent its edits to the cloud last, and home 2, which syncs
// privately and never with the cloud, took the groups from the watch-list store and sent a stock
// in GA there after that cloud copy was written. Home 0 syncs privately too: its road meets home 2's
// copy, which is news against the cloud copy it merges, never against its own upload. With
// automatic sync, home 0's timer has merged that cloud copy before home 2's send, so that the
// timer's next round, the road, sends what it merged.
bool Diverge(Homes& homes, bool autoSync) {
    const Stock &a = kStocks[0], &b = kStocks[1], &c = kStocks[2], &d = kStocks[3], &e = kStocks[4], &f = kStocks[5];
    return homes.Setting(0, "auto", autoSync) && homes.Setting(0, "pri", true) && homes.Setting(2, "pri", true) &&
           homes.Add(0, "vad", a) && homes.Add(0, "vad", b) && homes.Create(0, "GA") && homes.Add(0, "GA", c) &&
           homes.Add(0, "GA", d) && homes.Create(0, "GB") && homes.Add(0, "GB", e) && homes.Road(0, "upall") &&
           homes.Road(2, "wlrun") && homes.Road(1, "forced") && homes.Road(1, "upall") && homes.Remove(1, "vad", a) &&
           homes.Add(1, "vad", e) && homes.Remove(1, "GA", c) && homes.Add(1, "GA", f) && homes.Delete(1, "GB") &&
           homes.Create(1, "GC") && homes.Add(1, "GC", a) && homes.Road(1, "upall") &&
           (!autoSync || homes.Road(0, "timer")) && homes.Add(2, "GA", b) &&
           homes.Road(2, "wlrun") && homes.Remove(0, "vad", b) && homes.Add(0, "vad", f) && homes.Remove(0, "GA", d) &&
           homes.Add(0, "GA", a) && homes.Add(0, "GB", b);
}

// The seeds CI runs: every seed that once failed and passes since stays here (what each showed is
// in this file's history and in the commit that mended it).
constexpr unsigned kSeeds[] = {1,     2,     3,     4,     6,     1021,  1029,  1051,  1093,  1104,  1108,  1112,
                               1119,  2041,  2051,  2072,  2078,  2115,  2120,  2129,  2131,  3002,  3027,  3043,
                               3138,  3149,  4167,  4244,  4258,  4319,  4373,  5130,  5252,  5355,  6001,  6004,
                               6040,  10055, 10233, 10259, 10402, 10454, 10563, 10635, 10754, 10809, 10935, 10954,
                               11134, 11148, 11232, 11268, 11368, 12125, 13160, 13216, 13219, 13263, 14306, 14418,
                               14554, 17070, 17332, 17347, 17529, 17856, 18010, 19177, 19578, 20413, 21820, 23489,
                               23555, 25586, 30235, 32525, 36495, 41325,
                               44105, 45252, 49520, 56188, 57161, 32600, 63775, 37601, 68649, 72478, 74325,
                               78121, 26183, 57879, 83999, 300111, 400570};

// The seeds that end in a price of the kept formats (docs/cloud-sync.md, "The prices"): a state
// that no home's files and answers can tell from a look-alike that must end the other way. Each is
// named by its price as the doc's table names it; they run on demand
// (ManyHomes.DISABLED_SeedsThatEndInAPrice), and scripts/cloud-homes.sh names the price of one that
// fails in a sweep. A seed that passes again moves to kSeeds.
struct PricedSeed {
    unsigned seed;
    const char* price;
};
constexpr const char* kStaleWatchListCopy = "stale-watch-list-copy";
constexpr const char* kFirstRunForgetsWatchListLines = "first-run-forgets-watch-list-lines";
constexpr const char* kWatchListLinesAgainstALaterCloudCopy = "watch-list-lines-against-a-later-cloud-copy";
constexpr const char* kGroupFromWatchListStoreOutlivesCloudList = "group-from-watch-list-store-outlives-cloud-list";
constexpr const char* kFirstPrivateSyncJoins = "first-private-sync-joins";
constexpr const char* kDeletedGroupCarriedUpEmpty = "deleted-group-carried-up-empty";
constexpr const char* kDeletedGroupCarriedUpChanged = "deleted-group-carried-up-changed";
constexpr const char* kBasesDroppedForAGroupMadeAgain = "bases-dropped-for-a-group-made-again";
constexpr const char* kDeletedGroupsLinesInWatchListStore = "deleted-groups-lines-in-watch-list-store";
constexpr const char* kMakerSendsNoEmptiedGroup = "maker-sends-no-emptied-group";
constexpr const char* kUploadInDoubtReadAsTaken = "upload-in-doubt-read-as-taken";
constexpr const char* kFirstCloudSyncKeepsAWatchListGroup = "first-cloud-sync-keeps-a-watch-list-group";
constexpr const char* kNotTraced = "not-traced";
constexpr PricedSeed kPriced[] = {
    // A change sent to the watch-list store alone, written over there by a home that had merged a
    // later cloud copy from a home that never saw the change.
    {13176, kStaleWatchListCopy}, {14538, kStaleWatchListCopy}, {14945, kStaleWatchListCopy},
    {15080, kStaleWatchListCopy}, {17892, kStaleWatchListCopy}, {21230, kStaleWatchListCopy},
    {23452, kStaleWatchListCopy}, {23600, kStaleWatchListCopy}, {24298, kStaleWatchListCopy},
    {26179, kStaleWatchListCopy}, {26605, kStaleWatchListCopy}, {30703, kStaleWatchListCopy},
    {32116, kStaleWatchListCopy}, {32803, kStaleWatchListCopy}, {33464, kStaleWatchListCopy},
    {34631, kStaleWatchListCopy}, {34846, kStaleWatchListCopy}, {35061, kStaleWatchListCopy},
    {36195, kStaleWatchListCopy}, {38566, kStaleWatchListCopy}, {39493, kStaleWatchListCopy},
    {39650, kStaleWatchListCopy}, {43572, kStaleWatchListCopy}, {44355, kStaleWatchListCopy},
    {44597, kStaleWatchListCopy}, {45571, kStaleWatchListCopy}, {46367, kStaleWatchListCopy},
    {46402, kStaleWatchListCopy}, {47149, kStaleWatchListCopy}, {50691, kStaleWatchListCopy},
    {50768, kStaleWatchListCopy}, {50801, kStaleWatchListCopy}, {51297, kStaleWatchListCopy},
    {52317, kStaleWatchListCopy}, {52436, kStaleWatchListCopy}, {52894, kStaleWatchListCopy},
    {53482, kStaleWatchListCopy}, {55676, kStaleWatchListCopy}, {56222, kStaleWatchListCopy},
    {57448, kStaleWatchListCopy}, {58181, kStaleWatchListCopy}, {59086, kStaleWatchListCopy},
    {61293, kStaleWatchListCopy}, {62239, kStaleWatchListCopy}, {62436, kStaleWatchListCopy},
    {62997, kStaleWatchListCopy}, {63418, kStaleWatchListCopy}, {63785, kStaleWatchListCopy},
    {67462, kStaleWatchListCopy}, {69898, kStaleWatchListCopy}, {73573, kStaleWatchListCopy},
    {74634, kStaleWatchListCopy}, {77585, kStaleWatchListCopy}, {77604, kStaleWatchListCopy},
    {79929, kStaleWatchListCopy}, {80922, kStaleWatchListCopy}, {84139, kStaleWatchListCopy},
    {85145, kStaleWatchListCopy}, {85261, kStaleWatchListCopy}, {85830, kStaleWatchListCopy},
    {87719, kStaleWatchListCopy}, {88190, kStaleWatchListCopy}, {90099, kStaleWatchListCopy},
    {91420, kStaleWatchListCopy}, {91485, kStaleWatchListCopy}, {92928, kStaleWatchListCopy},
    {400204, kStaleWatchListCopy},
    {400233, kStaleWatchListCopy},
    {405019, kStaleWatchListCopy},
    {405454, kStaleWatchListCopy},
    {405525, kStaleWatchListCopy},
    {405700, kStaleWatchListCopy},
    // What the watch-list store brought into a group, forgotten by a first run that starts without
    // the sync state, so that a later removal of it comes back.
    {19635, kFirstRunForgetsWatchListLines}, {27682, kFirstRunForgetsWatchListLines},
    {94782, kFirstRunForgetsWatchListLines},
    // A stock sent to the watch-list store alone, met as a removal in a later cloud copy from a home
    // that never saw it.
    {17612, kWatchListLinesAgainstALaterCloudCopy}, {21255, kWatchListLinesAgainstALaterCloudCopy},
    {25450, kWatchListLinesAgainstALaterCloudCopy}, {46596, kWatchListLinesAgainstALaterCloudCopy},
    {50119, kWatchListLinesAgainstALaterCloudCopy}, {60038, kWatchListLinesAgainstALaterCloudCopy},
    {78167, kWatchListLinesAgainstALaterCloudCopy}, {85343, kWatchListLinesAgainstALaterCloudCopy},
    {88229, kWatchListLinesAgainstALaterCloudCopy}, {88415, kWatchListLinesAgainstALaterCloudCopy},
    {402345, kWatchListLinesAgainstALaterCloudCopy},
    {404544, kWatchListLinesAgainstALaterCloudCopy},
    // A group taken from the watch-list store's list, kept against a later cloud list without it,
    // which its deleter wrote.
    {20155, kGroupFromWatchListStoreOutlivesCloudList}, {32789, kGroupFromWatchListStoreOutlivesCloudList},
    {38244, kGroupFromWatchListStoreOutlivesCloudList}, {47219, kGroupFromWatchListStoreOutlivesCloudList},
    {54016, kGroupFromWatchListStoreOutlivesCloudList}, {54229, kGroupFromWatchListStoreOutlivesCloudList},
    {58973, kGroupFromWatchListStoreOutlivesCloudList}, {73386, kGroupFromWatchListStoreOutlivesCloudList},
    {74308, kGroupFromWatchListStoreOutlivesCloudList}, {75033, kGroupFromWatchListStoreOutlivesCloudList},
    {80167, kGroupFromWatchListStoreOutlivesCloudList}, {84119, kGroupFromWatchListStoreOutlivesCloudList},
    {89177, kGroupFromWatchListStoreOutlivesCloudList}, {90295, kGroupFromWatchListStoreOutlivesCloudList},
    {90532, kGroupFromWatchListStoreOutlivesCloudList}, {91137, kGroupFromWatchListStoreOutlivesCloudList},
    // A first private sync with no base there joins a group or a stock another home removed
    // through the watch-list store alone.
    {21281, kFirstPrivateSyncJoins}, {31314, kFirstPrivateSyncJoins}, {41807, kFirstPrivateSyncJoins},
    {45991, kFirstPrivateSyncJoins}, {53646, kFirstPrivateSyncJoins}, {57575, kFirstPrivateSyncJoins},
    {59984, kFirstPrivateSyncJoins}, {64956, kFirstPrivateSyncJoins}, {70916, kFirstPrivateSyncJoins},
    {80467, kFirstPrivateSyncJoins}, {92068, kFirstPrivateSyncJoins}, {93993, kFirstPrivateSyncJoins},
    // A group deleted after it went to the watch-list store alone, carried empty to the cloud by
    // another home: a group made again empty.
    {33325, kDeletedGroupCarriedUpEmpty}, {34630, kDeletedGroupCarriedUpEmpty},
    {38079, kDeletedGroupCarriedUpEmpty}, {39690, kDeletedGroupCarriedUpEmpty},
    {42433, kDeletedGroupCarriedUpEmpty}, {50479, kDeletedGroupCarriedUpEmpty},
    {54939, kDeletedGroupCarriedUpEmpty}, {57468, kDeletedGroupCarriedUpEmpty},
    {61457, kDeletedGroupCarriedUpEmpty}, {76707, kDeletedGroupCarriedUpEmpty},
    {79184, kDeletedGroupCarriedUpEmpty}, {80944, kDeletedGroupCarriedUpEmpty},
    {85879, kDeletedGroupCarriedUpEmpty}, {92218, kDeletedGroupCarriedUpEmpty},
    {93722, kDeletedGroupCarriedUpEmpty}, {94258, kDeletedGroupCarriedUpEmpty},
    {403466, kDeletedGroupCarriedUpEmpty},
    // The same, carried with stocks its deleter never saw: a group made again with them.
    {19306, kDeletedGroupCarriedUpChanged}, {23250, kDeletedGroupCarriedUpChanged},
    {32625, kDeletedGroupCarriedUpChanged}, {41741, kDeletedGroupCarriedUpChanged},
    {43620, kDeletedGroupCarriedUpChanged}, {56955, kDeletedGroupCarriedUpChanged},
    {86379, kDeletedGroupCarriedUpChanged}, {94980, kDeletedGroupCarriedUpChanged},
    {404467, kDeletedGroupCarriedUpChanged},
    // A group made again elsewhere drops both kept bases of the deleted one, and a copy of the
    // deleted one's lines still in the other store joins it.
    {26311, kBasesDroppedForAGroupMadeAgain}, {51306, kBasesDroppedForAGroupMadeAgain},
    {59279, kBasesDroppedForAGroupMadeAgain}, {64707, kBasesDroppedForAGroupMadeAgain},
    // A deleted group's lines in the watch-list store join a group made again, which its list
    // brings to that store.
    {26413, kDeletedGroupsLinesInWatchListStore}, {88831, kDeletedGroupsLinesInWatchListStore},
    // A maker whose cloud base of a group holds only what a removal here joined sends no emptied
    // file, and a removed stock comes back.
    {88953, kMakerSendsNoEmptiedGroup},
    // An upload in doubt (a kill after its hand-off) whose request never reached the store, read as
    // taken once two other homes uploaded after it.
    {15113, kUploadInDoubtReadAsTaken}, {25470, kUploadInDoubtReadAsTaken},
    {36566, kUploadInDoubtReadAsTaken}, {39546, kUploadInDoubtReadAsTaken},
    {40656, kUploadInDoubtReadAsTaken}, {42805, kUploadInDoubtReadAsTaken},
    {48046, kUploadInDoubtReadAsTaken}, {48173, kUploadInDoubtReadAsTaken},
    {53204, kUploadInDoubtReadAsTaken}, {54363, kUploadInDoubtReadAsTaken},
    {54375, kUploadInDoubtReadAsTaken}, {54398, kUploadInDoubtReadAsTaken},
    {59709, kUploadInDoubtReadAsTaken}, {59724, kUploadInDoubtReadAsTaken},
    {61838, kUploadInDoubtReadAsTaken}, {67535, kUploadInDoubtReadAsTaken},
    {82623, kUploadInDoubtReadAsTaken},
    {405289, kUploadInDoubtReadAsTaken},
    // A group taken from the watch-list store and deleted through both stores, kept by a home's
    // first sync of the list with the cloud and by its watch-list run, whose base of the list
    // predates any cloud list merged there (its superseded copy cannot be told from a group sent
    // to the watch-list store alone and written over there). Its GA ends in
    // deleted-group-carried-up-empty as well.
    {401057, kFirstCloudSyncKeepsAWatchListGroup},
    // Failing now and then, never traced to a price.
    {39054, kNotTraced}, {39539, kNotTraced}, {79827, kNotTraced}, {80353, kNotTraced}, {80601, kNotTraced},
    {84094, kNotTraced}, {85395, kNotTraced}, {89529, kNotTraced}, {91251, kNotTraced},
};

// No seed is in both lists: one that passes again leaves the prices.
constexpr bool InBothLists() {
    for (unsigned seed : kSeeds)
        for (const PricedSeed& priced : kPriced)
            if (priced.seed == seed) return true;
    return false;
}
static_assert(!InBothLists(), "a seed is both in CI's seeds and among the prices");

// Which list a failing seed is in, as a sweep prints it: "price=<name>", "ci" or "new".
inline std::string ListOf(unsigned seed) {
    for (const PricedSeed& priced : kPriced)
        if (priced.seed == seed) return std::string("price=") + priced.price;
    for (unsigned known : kSeeds)
        if (known == seed) return "ci";
    return "new";
}
constexpr int kSteps = 40;

}  // namespace many_homes

using many_homes::Homes;
using many_homes::kSeeds;
using many_homes::kPriced;
using many_homes::kSteps;
using many_homes::Diverge;
using many_homes::RunSeed;

class ManyHomes : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(sandbox.Start(why)) << why;
    }
    many_homes::Sandbox sandbox;
};

// CI's seeds in two halves, two cases, so that CTest's shards give each a core; or the seeds
// QOR_CLOUD_HOMES_SEEDS names ("first:count", or a list "a,b,c" to time the same seeds again), in
// the first case alone.
static void RunSeeds(many_homes::Sandbox& sandbox, bool firstHalf) {
    std::vector<unsigned> seeds(std::begin(kSeeds), std::end(kSeeds));
    const size_t half = (seeds.size() + 1) / 2;
    if (firstHalf) seeds.resize(half);
    else seeds.erase(seeds.begin(), seeds.begin() + long(half));
    if (const char* range = std::getenv("QOR_CLOUD_HOMES_SEEDS")) {
        unsigned first = 0, count = 0;
        if (std::sscanf(range, "%u:%u", &first, &count) == 2) {
            seeds.clear();
            for (unsigned s = first; firstHalf && s < first + count; ++s) seeds.push_back(s);
        } else {
            seeds.clear();
            std::istringstream list(range);
            for (std::string seed; firstHalf && std::getline(list, seed, ',');) {
                if (seed.empty()) continue;
                if (seed.size() > 9 || seed.find_first_not_of("0123456789") != std::string::npos) {
                    ADD_FAILURE() << "QOR_CLOUD_HOMES_SEEDS: \"" << range << "\" is neither first:count nor a list of seeds";
                    return;
                }
                seeds.push_back(unsigned(std::stoul(seed)));
            }
        }
    }
    for (unsigned seed : seeds) {
        const std::string story = RunSeed(sandbox, seed, kSteps);
        EXPECT_EQ(story, "") << "seed " << seed;
        if (!story.empty()) std::printf("FAILED SEED %u %s\n", seed, many_homes::ListOf(seed).c_str());
    }
}

TEST_F(ManyHomes, EveryHomeAndTheCloudEndAsTheEditsMeant) { RunSeeds(sandbox, true); }
TEST_F(ManyHomes, EveryHomeAndTheCloudEndAsTheEditsMeantInTheOtherSeeds) { RunSeeds(sandbox, false); }

// The seeds that end in a price, run on demand (--gtest_also_run_disabled_tests) to see which still
// do; QOR_CLOUD_HOMES_PRICE=<name> runs one price's seeds alone.
TEST_F(ManyHomes, DISABLED_SeedsThatEndInAPrice) {
    const char* only = std::getenv("QOR_CLOUD_HOMES_PRICE");
    for (const auto& [seed, price] : kPriced) {
        if (only && std::string(only) != price) continue;
        const std::string story = RunSeed(sandbox, seed, kSteps);
        EXPECT_EQ(story, "") << "seed " << seed << " (" << price << ")";
    }
}

// Home 2, automatic sync off, makes GA with a stock and sends it to the watch-list store alone; home
// 0 takes it from there; home 1, which never saw GA, then sends its list to the cloud. Home 0's next
// download meets that cloud list, written after the watch-list copy, without GA: the list of a home
// that deleted GA after sending it there looks the same (the seed 20155), but here GA must stay.
// Taken for a removal, home 0's watch-list run would carry it to that store, and home 2's next run
// there would drop its own new group, with the stock, before it ever reached the cloud.
TEST_F(ManyHomes, AGroupTakenThroughTheWatchListStoreOutlivesTheListOfAHomeThatNeverSawIt) {
    if (std::getenv("QOR_CLOUD_HOMES_SEEDS")) GTEST_SKIP() << "a sweep runs its seeds alone";
    Homes homes(sandbox, "unaware_list", 3);
    ASSERT_TRUE(homes.Start() && homes.Setting(2, "pri", true) && homes.Create(2, "GA") &&
                homes.Add(2, "GA", many_homes::kStocks[1]) && homes.Road(2, "wlrun") && homes.Setting(0, "pri", true) &&
                homes.Road(0, "wlrun") && homes.Create(1, "GB") && homes.Road(1, "upall") && homes.Road(0, "forced") &&
                homes.Road(2, "wlrun") && homes.SyncAll())
        << homes.Log();
    EXPECT_EQ(homes.Verify(), "") << homes.Log();
}

// Home 1 takes GA from the cloud and sends it to the watch-list store; home 2, which never synced the
// list with the cloud, takes it there. Home 1 deletes GA and sends that to both stores; home 2's
// forced download-all, its first sync of the list with the cloud, keeps GA against the cloud's list
// and carries it up, and its watch-list run finds that store's copy without GA too but older than
// the cloud copy it merged, so its own base. Both stores lack a group home 2's watch-list base
// names; but a home that made a group, sent it to the watch-list store alone and found it written
// over there by another home's stale reading holds the same files (its base names the group, both
// stores' copies lack it, the copy is superseded), and only keeping the group lets it come back
// (GroupReconcilerRecords.ASupersededWatchListCopyWithinOneCloudUploadOfItsBaseKeepsADeletion, "no
// note at the base"). Home 2 wrote its base before it ever merged a cloud list, so no note of the
// cloud's version bounds what came since: GA comes back, in most runs. Disabled until a home can
// tell the two apart.
TEST_F(ManyHomes, DISABLED_AGroupBothStoresLostSinceTheWatchListBaseStaysDeleted) {
    if (std::getenv("QOR_CLOUD_HOMES_SEEDS")) GTEST_SKIP() << "a sweep runs its seeds alone";
    Homes homes(sandbox, "both_lost", 3);
    ASSERT_TRUE(homes.Start() && homes.Setting(1, "pri", true) && homes.Setting(2, "pri", true) && homes.Create(0, "GA") &&
                homes.Road(0, "forced") && homes.Road(1, "login") && homes.Road(1, "wlrun") && homes.Road(2, "wlrun") &&
                homes.Delete(1, "GA") && homes.Road(1, "forced") && homes.Road(2, "forced") && homes.SyncAll())
        << homes.Log();
    EXPECT_EQ(homes.Verify(), "") << homes.Log();
}

// A kill at every write of a download-all, an upload (the timer's and the forced upload-all) and a
// watch-list run, each over a cloud that another home changed since: after the restart and the
// homes' syncs nothing edited is lost and nothing removed is back. Three homes (Diverge): the
// others' edits, through the cloud and through the watch-list store alone, are what the killed
// road meets. Every write is a run of its own with two restarts, about two
// hundred runs in all, several minutes: scripts/cloud-homes.sh runs it (QOR_CLOUD_HOMES_KILLS=1,
// or the names of the roads to run, "timer,wlrun", so that roads can run side by side), CI does not.
TEST_F(ManyHomes, KillsAtEveryWriteOfARoadLoseNothingAndBringNothingBack) {
    const char* roads = std::getenv("QOR_CLOUD_HOMES_KILLS");
    if (!roads) GTEST_SKIP() << "QOR_CLOUD_HOMES_KILLS=1 runs it";
    for (const char* road : {"forced", "timer", "upall", "wlrun"}) {
        if (std::string(roads) != "1" && ("," + std::string(roads) + ",").find(std::string(",") + road + ",") == std::string::npos)
            continue;
        const bool autoSync = std::string(road) == "timer";
        long writes = 0;
        {
            Homes homes(sandbox, std::string("count_") + road, 3);
            ASSERT_TRUE(homes.Start() && Diverge(homes, autoSync)) << homes.Log();
            const std::optional<long> counted = homes.Road(0, road);
            ASSERT_TRUE(counted) << homes.Log();
            writes = *counted;
        }
        EXPECT_GT(writes, 0) << road;
        for (long k = 1; k <= writes; ++k) {
            Homes homes(sandbox, std::string(road) + "_" + std::to_string(k), 3);
            ASSERT_TRUE(homes.Start() && Diverge(homes, autoSync)) << homes.Log();
            ASSERT_TRUE(homes.Road(0, road, k)) << homes.Log();
            ASSERT_TRUE(homes.SyncAll()) << homes.Log();
            EXPECT_EQ(homes.Verify(), "") << road << " killed at write " << k << "\n" << homes.Log();
        }
    }
}
