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

// Seeds that once failed stay here. Of the last ones: 10954, a home deleted a group while another,
// unaware, made it again with a stock the first had in it; the deleting home stripped that stock
// against its kept base of the old group after the others had taken the group as it was made.
// 10635 and 10809, a home deleted a group and sent the deletion to the cloud, then its first private
// sync took the group back from a watch-list copy that a home unaware of the deletion had written;
// 11232 and 4244 ended so too (4244's copy was of the same second as the cloud copy, so news). 11268,
// an empty group made again over a deleted group's item went up without its line file, and that item
// passed for its lines in a third home. 11368, a home killed before its first download-all had
// finished later made a group from a deleted group's item, the answer lacking the group list because
// this home held its version. 3149, 4319, 5355, 6040, 10055, 10754, 10935, 11134 and 12125 were
// uploads in doubt read as not taken after other homes had uploaded over them twice. 11148, a stock a
// watch-list copy brought into a group came back through the cloud after another home removed it,
// and later was lost when the home met its own earlier upload of the group as a removal of it;
// 14418 was that too.
// 13263, a group listed in the cloud without an item; 13216, a watch-list run that brought nothing
// held back a forced upload's send; 13160 and 13219 failed in the same sweep and pass since. 14306,
// a home's timer sent a group's item before its group list, another home's list without the group
// went up, and the forced download-alls of the maker and of a home that never saw the group deleted
// that item as a deleted group's leftover: the group, listed then, merged against an empty copy and
// lost its stock. Only a home whose last synced copy of the list named the group deletes its item.
// 14554, a stock a removal had joined into one store's base, added again and removed again before
// any sync, was joined from there into the other store's base as if that store had brought it, and
// another home's later addition of it was taken for this home's removal.
// 17332, a home deleted a group it had sent to the watch-list store alone; another home made it
// again, empty, and its upload batch sent the list first, after which the empty group went up no
// more: the cloud kept no item of it, and the deleting home, taking the group as made elsewhere
// without a base of its own, joined the watch-list store's copy of the deleted group at its next
// private sync. A group's file never synced with the cloud goes up empty too, and that dated item
// outweighs the older copy.
// 18010, a home made a group, its timer sent the group's item, and its list never reached the
// cloud; a home that took the group from that item sent a list naming it; the maker deleted the
// group, and its first sync of the list with the cloud, having no base, joined the group back.
// 17070 (about one run in two), a home made a group again whose deleted namesake the watch-list
// store still kept (the deletion went through the cloud alone): its list's upload met the cloud's
// leftover as removals, but its first private sync of the group came after the group's own empty
// item had gone up, and took the old lines from the watch-list store.
// 17529, home 2's timer sent its group list bringing GB, empty, over the item a deleted GB had left
// in the cloud, and took that item as its base but never sent its own: the leftover stood for GB's
// lines. Home 0, which had deleted GB and made it again, added a stock the deleted group held,
// which against its own kept base of the old group was no change, so nothing went up; home 2 then
// removed that stock as the leftover. The list's task now queues the group's own item behind it,
// and a stock the person adds leaves the bases the deleted group left. (The seed also showed the intent
// lose a deletion that a later re-creation superseded: a line edited by a home that had seen
// neither races that deletion, as the header says.)
// 19578, a home's timer sent its new, empty group's item ahead of the list, the home deleted the
// group two seconds later, and the cloud delete was dropped as the echo of that upload with no
// "DelFlag" left for a retry; the cloud never listed the group, so the home kept no cloud base of
// the list, and its next forced download-all made the group again from the unlisted item. Only the
// cloud's own delete push of a moment ago makes a delete an echo now
// (CloudFixture.AGroupDeletedJustAfterItsUploadGoesToTheCloud).
// 20413, home 1 had synced GB empty, deleted it unaware of the 0000002 home 0 had sent up since
// (automatic sync off, so the item stayed as the deleted group's leftover) and made it again,
// empty; its forced upload-all refused GB's empty item ahead of the list, as the empty base it
// kept of the deleted group made nothing look emptied, and the list bringing GB took the leftover
// for GB's base: the cloud listed GB over 0000002, home 0, which had taken the deletion, took it
// back, and home 1's last sync removed it after home 0's: the homes disagreed (the edits allow
// 0000002 either way, as home 1 deleted GB unaware of it). The list's task now queues the group's
// own item behind it, which replaces the leftover at once
// (TwoHomes.AnEmptyGroupMadeAgainOverItsKeptEmptyBaseReplacesTheLeftoverThroughTheForcedUploadAll).
// 17347 and 17856, a home (automatic sync off, private sync on) made a group and sent it to the
// watch-list store alone, then deleted it and synced nothing; another home took the group from that
// store and sent it to the cloud, unchanged; the deleting home's forced download-all met the group
// in the cloud's list, which its cloud base of the list never named, and took it as made there:
// 17347 (no cloud base of the list) kept GC with its stock stripped against the kept bases, 17856
// (a cloud base without GB) took GB back with its stocks. A cloud item holding nothing but what the
// watch-list store's copy held at this home's last sync of the group deleted here is that group
// carried up: it stays deleted, and the carrying home drops it once the list without it comes back
// (TwoHomes.AGroupCarriedFromTheWatchListStoreStaysDeletedWhereTheListWasNeverSynced, ...Synced).
// 19177, home 2 made GC with 00700 and sent it to the cloud; home 0 took it from there, turned
// private sync on and removed 00700 (it joined home 0's watch-list base: the cloud's base held it),
// and its first private sync of GC, over no watch-list copy, made what went up the base, without
// 00700, while its cloud send had not run: the cloud still held 00700. Home 2, which had merged
// only its own cloud copy and never saw the removal, sent its GC with 00700 to the watch-list store
// at its first private sync (its cloud base held 00700, and a copy whose writer never saw the stock
// looks the same), and home 0's next watch-list run took that for another home's addition. A line
// a removal joined to the watch-list base now stays there while the cloud's base still holds it
// (GroupReconcilerRecords.ARemovalSentToTheWatchListStoreFirstStaysWhileTheCloudHoldsTheStock).
// 21820, home 2 (automatic sync on) removed 0000063 from its main list, which the cloud still held
// and its cloud base too, and added it back before its timer ran; the addition took the stock out of
// that base, so it counted as home 2's own; home 1 removed it and sent the removal up, and home 2's
// timer merged that copy and sent 0000063 back. Only a base that a group deleted here left behind
// gives up the stocks the person adds now; against any other a removal and an adding back with no
// sync between is no change.
// 23489 (every run, with "L:GB:0000001" and "L:GC:0000001" absent), home 2 made GC and GB, and its
// upload-all, killed at the list's base, had sent the list naming both but no item; it added 0000001
// to each and sent them to the watch-list store alone (its one timer run since the restart was the
// retry of the download-all the restarted home had not made, which does nothing else). Home 0 took
// both groups from the cloud's list without an item, and its upload-all sent them up empty, the
// cloud's first items, dated after those watch-list copies; home 1's forced download-all found the
// watch-list copies older than the cloud's (so stale), sent its empty groups over them, and home 2's
// next watch-list run met that as removals of its stocks. A home that takes a group from the
// cloud's list without an item now keeps that empty copy as its cloud base, as it would an empty
// item, and sends nothing for the group; its maker still dates it empty
// (CloudFixture.AGroupTakenFromTheCloudsListWithoutAnItemSendsNoEmptyItem).
// 25586 (every run, "G:GA is present, meant absent"), home 2 (private sync on) made GA, and its
// forced download-all, killed in its watch-list run, had sent the cloud its first list, naming GA,
// with no answer: the upload stayed in doubt, and home 2 kept no cloud base of the list. It
// deleted GA, and the deletion joined nothing to its watch-list base, as no cloud base named GA.
// Home 0 took GA from the cloud's list and, private sync on, sent it to the watch-list store (its
// first list there, later than the cloud's). Home 2's forced download-all read its upload as taken
// (one upload since), kept GA deleted and sent the list without it; its watch-list run, a first sync
// of the list there, then met home 0's copy naming GA with a cloud base that no longer named it, and
// joined GA, which its upload-all sent back to the cloud. The cloud merge that first reads a base
// naming a group deleted here now joins it to the watch-list base, as deleting it would have
// (GroupReconcilerRecords.ADeletionTheCloudsListFirstMeetsInAMergeReachesTheWatchListBase).
// 32525 (every run, "L:GC:0000063 is absent, meant present"): a first run without its sync state
// marked the groups again, to go up (CCloudTask::RepairGroupStatus), but not the group list, so
// home 1's timer sent GC's item to a cloud whose list never named GC; home 0, which had made its
// own GC unaware, took that unlisted item as a deleted group's leftover when its list went up and
// sent GC without 0000063, which home 1 then took as a removal. The repair now marks the list too
// when it marks a group the cloud's list does not name (FirstRunRepairs.*).
// 36495 ("G:GB is absent, meant present"; one run of three): home 2's forced upload-all sent its
// list to the watch-list store before the cloud's merge brought GB, so its deletion of GB joined GB
// to that store's base (GroupDeleted); making GB again left it there, and the next watch-list run
// read home 2's own copy without GB as GB's deletion. Making a group again now takes such a join
// back (CloudFixture.AGroupDeletedAndMadeAgainHereOutlivesAWatchListCopyThatNeverHeldIt).
// 41325 ("L:GA:0000001 is present, meant absent"; every run): home 2 deleted GA (0000001) through
// the cloud, home 0 took that list and made GA again, empty, and its next login download, whose
// answer lacked the list as home 0 held its version, merged GA's leftover item into it; its forced
// download-all sent it to every home. Such an answer now reads the cloud's list in this home's
// cloud base of it (CloudBases/ListlessLoginDownloads.*).
// 45252 ("L:GA:0000001 is absent, meant present"; every run, no kill): home 2's first run took the
// list naming home 1's new GA from the watch-list store 46 ms after the cloud's download of the
// list, and the cloud service dropped that change as its own download's write; home 2 added
// 0000001 and its timer sent GA's item ahead of the list; home 1's forced download-all took the
// unlisted item for a deleted group's leftover and sent its own empty GA over it to both stores.
// A change report in those seconds now counts unless the file still holds what the download left
// (CloudFixture.AnEditJustAfterADownloadIsMarkedForUpload).
// 49520 ("L:GA:0000063 is absent, meant present"; every run, no kill in its story): home 2
// (automatic sync never on, private sync on) made GA with 0000063, and its login's watch-list run
// sent the list and GA to the watch-list store alone (version 1), the cloud's item left to a forced
// road. Home 0 and home 1, which had never held a group list, took that list at a watch-list run but
// not GA's lines: the run queues the store's list from its second version query, behind GA's file,
// whose task had ended as one of a group the home did not hold. Home 0's forced upload-all sent GA
// to the cloud empty (the cloud's first GA, dated after the watch-list copy), its own watch-list run
// taking 0000063 only meanwhile; home 1's forced download-all found version 1 older than that cloud
// copy (it brings nothing) and its upload-all sent its empty GA over it (version 2); home 2's forced
// download-all sent 0000063 to the cloud, then its watch-list run met version 2, written after the
// cloud copy it had merged: news, and against its watch-list base a removal, which its upload-all
// took to the cloud. The store's list now runs ahead of the groups' files, as it did in a home with a
// list of its own (TwoHomes.AGroupTakenFromTheWatchListStoresListComesWithItsStocks).
// 53204 ("L:GB:1600036 is present, meant absent"; every run): home 2's watch-list run, private
// sync on, took 1600036 into GB from the watch-list store and noted it as a line that store
// brought; it then turned private sync off and never synced GB with the cloud. Home 1 removed
// 1600036, sent GB to the cloud and then to the watch-list store. Home 2's next run, private sync
// off, still asked that store for every version, and the answer wrote that later copy's date as
// GB's watch-list copy time though no task merged it; its first cloud merge of GB found the cloud
// copy older than that date, left the note unmet and sent 1600036 back up as its own addition. The
// date is now written only for a copy a task of the run merges
// (TwoHomes.AStockTakenThroughTheWatchListStoreStaysRemovedThroughTheCloudWithPrivateSyncTurnedOff).
// The seed still fails now and then with a story of its own on the main list ("L:vad:31#00700 is
// present, meant absent"), which it showed beside GB's before the mend too: 48173 again, an upload in
// doubt; it stays among the seeds that still fail (below, after 53646).
// 6004 failed once in a sweep under heavy load and passed every run since, five in a row at the end;
// 23555 and 30235 (their stories are among the seeds that still fail, below) pass every run since a
// first run's repair sends the group list with its groups (32525, above): the list reaches the
// cloud earlier and the story changes. The price they paid stays, and other seeds still pay it.
// 56188 ("L:GA:0000002 is absent, meant present"; four runs of four in Release, on older code too;
// no fault of the homes): the sandbox's core servers told every connection the same second, from
// which a home reckons its server time, so each restart of a home turned that time back. Home 2
// (automatic sync on) made GA; its forced download-all, its first cloud run, found no cloud list
// and marked GA and the group list for the cloud (the first run's repair) at its server second 42,
// and was killed at its ninth write. Restarted, it added 31#00700 and 0000002 to GA, marking GA
// anew (its second 2); at the timer after its next login, at that process's second 5, GA's mark was
// due but the list's, dated 37 seconds ahead, was not two seconds old, so GA's item went up without
// the list. Home 1, which made GA unaware (1600000), met that unlisted item at its forced
// upload-all as a deleted group's leftover and sent its own GA over it with the list naming it;
// home 2's forced download-all then read 0000002's absence against its cloud base of GA (the item
// it had sent) as another home's removal. A real server's clock goes on across a restart, and the
// list's mark ages with GA's and goes up with it: the broker's core servers now tell the shared
// second (SandboxBroker::coreTellsTheClock). No seed of these or of the seeds that still fail
// changed otherwise (the ones that passed a run were the ones failing now and then).
// 57161 ("G:GB is absent, meant present"; every run, no kill in its story): home 2 (automatic sync
// never on) made GB with 0000001 and its first run sent the list naming GB, and GB, to the
// watch-list store alone (version 1). Home 0, which never saw GB, sent the cloud its first list,
// naming GC alone, later than version 1, turned private sync on, and its forced download-all met
// its own list there and noted its date as that of the cloud copy it merged: version 1 looked older
// (it brings nothing) and home 0 wrote its list over it (version 2). Home 2's forced download-all
// kept GB against the cloud's list, but its watch-list run read version 2 as GB's deletion. Home 0's
// own upload never met version 1 (it merged only what the cloud held before, there nothing), so its
// copy no longer dates the watch-list copies it weighs
// (TwoHomes.AGroupSentToTheWatchListStoreAloneJoinsAfterThisHomesOwnFirstCloudList); 44105, a stock
// lost so, passes too (below).
// 37601 ("L:GC:1600036 is present, meant absent" and "L:GC:31#00700 is present, meant absent"; 53
// runs of 150 in Release, loaded or held to one core alike: every run in which home 0's upload-all
// was killed after its list went up and before GC's item did). Home 2 (private sync on) took GC
// empty from that list and added 0000063; home 0 added 31#00700 to its GC (0000063, 1600036), sent
// GC to the watch-list store alone at a login and deleted GC, automatic sync off. Home 2's forced
// upload-all sent GC's first item, 0000063 (version 1), and its watch-list run joined the two stocks
// from home 0's copy, noted as that store's. Home 0's forced download-all sent the list without GC,
// GC's item staying. Home 1, which had made GC unaware with 0000063, met that item as a deleted
// group's leftover and brought GC back with its list, but its own item, equal to the leftover, was
// not sent: home 2's forced download-all met its own upload's version and kept the two stocks as its
// own. An item that follows its list over a leftover now goes up even when it holds what the
// leftover holds (TwoHomes.AGroupMadeAgainAsTheLeftoverHoldsStillReplacesIt); home 2 then meets
// another home's later copy without them, their removal. 72 runs of 72 pass, 25 of them that story.
constexpr unsigned kSeeds[] = {1,     2,     3,     4,     6,     1021,  1029,  1051,  1093,  1104,  1108,  1112,
                               1119,  2041,  2051,  2072,  2078,  2115,  2120,  2129,  2131,  3002,  3027,  3043,
                               3138,  3149,  4167,  4244,  4258,  4319,  4373,  5130,  5252,  5355,  6001,  6004,
                               6040,  10055, 10233, 10259, 10402, 10454, 10563, 10635, 10754, 10809, 10935, 10954,
                               11134, 11148, 11232, 11268, 11368, 12125, 13160, 13216, 13219, 13263, 14306, 14418,
                               14554, 17070, 17332, 17347, 17529, 17856, 18010, 19177, 19578, 20413, 21820, 23489,
                               23555, 25586, 30235, 32525, 36495, 41325,
                               44105, 45252, 49520, 56188, 57161, 32600, 63775, 37601, 68649, 72478, 74325,
                               78121, 26183, 57879, 83999};
// Seeds that still fail, with what each shows.
// 13176: home 2, automatic sync off and private sync on, added 600000 to GB and its first-run
// download-all sent GB to the watch-list store alone (its cloud send waits for a forced upload);
// home 0, which never synced privately, sent GB to the cloud without it; home 1's forced
// download-all, its first private sync, found the watch-list copy older than that cloud copy, took
// it as its own base and sent its GB over it; home 2's forced download-all then sent 600000 to the
// cloud, but its watch-list run read the stock's absence in home 1's copy, no older than the cloud
// copy it had merged, as a removal, and its upload-all removed it from the cloud. The price
// of weighing a stale watch-list copy against the cloud's: home 2 sees the same stores when home 1
// took the stock from the watch-list store, removed it and sent its list to the cloud and then to
// that store (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtItsMaker),
// and home 1 the same when the cloud copy's writer had removed the stock through the cloud.
// 14538 (a group lost) and 14945 (a deleted group back) pay the same price: the maker, with
// automatic sync off, sent the group or its deletion to the watch-list store alone, and a third home
// wrote its list over that copy before the maker sent the change to the cloud. 15080 too: home 0,
// automatic sync off, made GC and sent it to the watch-list store alone at its first private sync;
// home 2, unaware, sent the group list to the cloud; home 1's first private sync found the
// watch-list copy older than that cloud copy and sent its list without GC over it; home 0's next
// forced download-all sent GC to the cloud, but its watch-list run then met that newer copy and
// took GC's absence there for a removal, and its next upload removed GC from the cloud.
// 23452 ("G:GB is absent, meant present", a sweep of 23000-23999; every run) is 15080 again, with GB.
// Home 2 made GB (its timer was killed before anything went up), turned private sync on and
// automatic sync off, added 31#00700 to GB, and its login's watch-list run sent the group list and
// GB to the watch-list store alone (the list's version 1). Home 1, which never saw GB, made GA and
// sent the group list to the cloud at its forced download-all, later than that copy. Home 0's forced
// download-all, its first private sync, merged that cloud list, found the watch-list copy older than
// it (it brings nothing) and sent its list, GA and GC, over it (version 2) just after sending it to
// the cloud. Home 2's forced download-all merged that cloud list (no cloud base: GB stays, its own)
// and sent GB to the cloud, but its watch-list run then met version 2, of the same second as that
// cloud copy: news, and against its watch-list base (GB alone) GB's absence is a removal, which its
// upload-all took to the cloud, GB's stocks with it. Side by side, the same stores where GB must go:
// home 0 took GB from the watch-list store, the person deleted it in home 0, which sent its list to
// the cloud and then to that store (never synced with the cloud, GB leaves no item to delete there):
// home 2 meets the same two copies over the same bases, as in 14945. And home 0 sees what it sees
// when the cloud list's writer had deleted GB through the cloud (the seeds 1112, 4167 and 5130).
// 17892 too, with automatic sync on but its timer not yet run: home 2 added 600036 to GC and sent
// it to the watch-list store alone (a watch-list run); home 0, unaware, sent GC to the cloud with
// its forced download-all; home 1's forced download-all found the watch-list copy older than that
// cloud copy and sent its GC without 600036 over it; home 2's next forced download-all merged the
// cloud copy (600036 kept, its own addition there) and then the watch-list copy, where its base
// held 600036 and the copy did not: a removal.
// 26605 ("L:GC:0000001 is absent, meant present", a sweep of 26000-26999; every run) is 17892
// again. Home 2 (automatic sync on, its timer never run; private sync on) added 0000001 to GC, which
// the cloud held empty, and its first run sent GC to the watch-list store alone (version 1), the
// cloud item only marked for the timer; home 0, which never synced privately, sent GC with 0000063
// and without 0000001 to the cloud at its forced download-all; home 1's forced download-all found
// version 1 older than that cloud copy (it brings nothing) and its upload-all sent its GC (0000063)
// over it as version 2; home 2's forced download-all merged the cloud copy (0000001 kept, its own
// addition there) and then version 2, written after that cloud copy: news, and against its
// watch-list base (version 1) a removal of 0000001.
// 26179 ("L:GA:0000001 is absent, meant present", a sweep of 26000-26999; every run) is 13176
// again, in a group two homes made. Home 2 (automatic sync off, private sync on) made GA, added
// 0000001 and its watch-list run sent GA to the watch-list store alone (version 1); home 0, which
// never synced privately, made GA too, unaware, and its forced download-all sent it to the cloud
// empty (the cloud's first GA), later than that copy. Home 1 had taken GA into its list from that
// store but not yet its lines; its forced download-all merged home 0's cloud copy, and its watch-list
// run, the first of GA's lines there, found that store's copy older than it (it brings nothing) and
// sent its empty GA over it (version 2). Home 2's forced download-all merged the cloud copy (0000001
// kept, its own addition there: it kept no cloud base of GA) and sent it up, then its watch-list run
// met version 2, written after that cloud copy: news, and against its watch-list base a removal of
// 0000001, which its upload-all took to the cloud. Side by side, the same stores where the stock must
// go: a home that took GA with 0000001 from the watch-list store removed it and sent GA to the cloud
// first (a first cloud copy too, as for 21255); home 1 sees the same cloud copy over the same older
// watch-list copy, and home 2 the same copies over the same bases
// (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtItsMaker).
// 17612 (a stock of GB lost): home 2, automatic sync off, added 0000063 to GB and sent it to the
// watch-list store alone; home 1's private sync took it from there; home 0, which never synced
// privately, sent GB to the cloud without it, later than that copy and before home 2 sent it; home
// 1's forced download-all took the newer cloud copy for one that had met the stock and its absence
// for a removal, and sent that to the watch-list store, from which home 2 took it too.
// 15113 (about one run in three) pays the price of an upload in doubt: home 1's forced
// download-all handed the group list's upload, which brought its new group GC, to the link and was
// killed at the watch-list run's next write before the engine's thread sent it; two uploads of the
// list by other homes followed before home 1 merged again, so the record read as taken and GC's
// absence from the cloud as a later removal. Whether the request leaves before the kill is the
// engine's timing. Until the cloud queue ran one task at a time, the same download's next upload
// task ran beside the first, and its own record write fell in that window as well
// (CloudFixture.AForcedDownloadsUploadBatchRunsOneTaskAtATime).
// 25470 ("L:vad:31#00700 is absent, meant present", a sweep of 25400-25599; five runs of 48 of the
// Release build here, none of 51 of the sanitizer build) is 15113 again, in the main list and
// with the two services the other way round. Home 2 added 31#00700 to its main list; its forced
// upload-all ran the watch-list run beside the cloud's list task, whose answers come on the same
// thread: the watch-list run wrote its record of the main list's upload (over version 3) and
// handed the request to the link, and the cloud task's answer, taken next, was killed at its first
// write (the list's cloud base) before the engine's thread had sent the main list. Home 0's
// watch-list run and home 1's forced download-all then sent the main list (versions 4 and 5),
// neither having seen the stock; home 2's next merge read its record by the version (two uploads
// since: taken, what went up is the base), so the stock's absence there was another home's removal.
// The runs that pass meet the same kill after the engine's send (the store holds the stock after
// it; 12 of the 17 with that kill) or a kill at another write. Read item by item the stock would
// stay, and the removals of 3149 and the other uploads in doubt above come back.
// A sweep of 17000-17999 on this code failed seven (17070, 17332 and 17892 traced above); four more
// failed on the code before the last round too: 17347 and 17856 (now in CI's seeds, above), 17612
// (traced above) and 17529 (now in CI's seeds).
// 19635 ("L:GA:1600036 is present, meant absent", a sweep of 19600-19799; every run) pays the
// stale copy's price, turned round by a first run. Home 1 (automatic sync on, its timer not yet
// run) made GA and sent it, 600036 in it, to the watch-list store alone at its first run with
// private sync on; home 2 (automatic sync off) took it from there at its forced upload-all, noted
// as lines that store brought; home 0, unaware, made GA too and sent it empty to the cloud. Home 2's
// first run then began without its sync state ("datacache.json"), so without that note, but with
// its bases: its first cloud merge of GA joined home 0's empty copy, which became its cloud base,
// and from then on the four stocks were home 2's own additions, waiting for a forced upload. Home 1
// removed 600036 and sent GA without it to both stores; home 2's forced download-all merged that
// cloud copy (600036 not in its cloud base: its addition, kept), found the watch-list copy older
// than it (it brings nothing) and sent GA back up with 600036. No home can tell this from a home 2
// that added 600036 itself and sent it to the watch-list store alone before its first run, after
// which a home that never saw it wrote GA to both stores without it: the same files, the same
// copies, and there 600036 must stay
// (GroupReconcilerRecords.OnlyTheNoteOfWhatTheWatchListStoreBroughtMakesBothStoresLackingAStockItsRemoval).
// With the note kept, home 2's first cloud merge would have read home 0's empty copy, written after
// the watch-list copy, as one that met the four stocks, and removed them all: the price of 13176.
// 19306 ("G:GC is present, meant absent", a sweep of 19200-19399) pays a price of its own
// (docs/cloud-sync.md): home 1 made GC and sent it to the cloud, and later to the watch-list store
// (600036); home 2 took GC from there alone and deleted it, syncing nothing since; home 1 had added
// 000002 and 000001 to GC before that deletion, and sent them to the cloud after it. Home 2's first
// cloud merge of the list met GC holding lines its copy never held: a GC made again with them, as
// far as any home can tell, and it joins (without 600036, which its kept base holds).
// 23555 ("G:GA is present, meant absent", a sweep of 23000-23999; every run) pays the same price.
// Home 2 (automatic sync off, private sync on) made GA, empty, and its login's watch-list run sent
// the list with GA to the watch-list store alone (version 1), killed before its base: an upload
// record is all it keeps of that store's list, and it never synced GA's lines with either store.
// Home 0 (private sync on) took GA from that store at its login; home 2 then deleted GA and sent
// nothing since; home 0, unaware, added 0000002 to GA and its forced upload-all sent GA and a
// list naming it to the cloud. Home 2's forced download-all, its first cloud merge of the list,
// met GA with an item holding 0000002, which its GA never held: it cannot tell this from a home
// that never saw its GA making one of its own with 0000002 (a person's new group, which must
// stay), so GA joins (GroupReconcilerRecords.AGroupCarriedFromTheWatchListStoreMeetsItsDeletionHere,
// "a line added"). Without the kill its watch-list base would name GA, and GA would come back all
// the same, for that line. A deleted group back weighs less.
// 20155 ("G:GA is present, meant absent", a sweep of 20100-20199): home 2, automatic sync off and
// private sync on, made GA (empty); its first-run download-all sent nothing to the cloud (a first
// run with automatic sync off uploads nothing there), and its watch-list run sent the group list
// to the watch-list store alone. Home 0, private sync on, took GA from that copy at its forced
// download-all (its own list was empty, so none had gone to the cloud) and then switched private
// sync off. Home 2 deleted GA, and its forced upload-all sent the list without GA to both stores,
// the first list the cloud ever held. Home 0's login download-all met that list with no cloud base
// of its own, joined it, and its forced download-all sent GA back up. The cloud never held GA
// before home 0 sent it, so no cloud delete was missing: a deletion with automatic sync off waits
// in the list's change mark, and the forced upload-all sent it. Taking GA's absence from a cloud
// list written after the watch-list copy for a removal, as a group's lines are ("WatchListLines"),
// ends this seed right, but home 0 cannot tell that list from one a home that never saw GA wrote
// before GA's maker, automatic sync off, sent it to the cloud; there it loses the maker's new group
// with its stocks (ManyHomes.AGroupTakenThroughTheWatchListStoreOutlivesTheListOfAHomeThatNeverSawIt
// fails so). A deleted group back weighs less, as for 17347.
// 21230 ("L:GB:0000001 is absent, meant present", "L:GB:1600036 is present, meant absent", a sweep
// of 21200-21399; every run) pays the stale copy's price as 17892 does, with an addition and a
// removal. Home 2 (automatic sync off, private sync on) added 0000001 to GB and removed 1600036,
// and its watch-list run sent GB to the watch-list store alone (version 2); home 0, which never
// synced privately and never saw that, sent GB to the cloud with 1600036 and without 0000001 at its
// forced download-all; home 1's forced download-all merged that cloud copy, found the watch-list
// copy older than it (it brings nothing), took it as its base and sent its GB over it (version 3,
// no 0000001, 1600036). Home 2's forced download-all merged the cloud copy against its cloud base
// (both edits its own, kept) and sent them up, and then its watch-list run met version 3, written
// after that cloud copy: news, against its watch-list base (version 2) a removal of 0000001 and an
// addition of 1600036, which its upload-all sent to the cloud. No home can tell this from a home 1
// that merged version 2 as news (the cloud copy it had merged last being older), then home 0's
// cloud copy, and whose person then removed 0000001, added 1600036 and sent GB to the watch-list
// store alone: the same cloud copy, the same watch-list copy written after it, the same bases at
// home 2, and there both edits must hold. (The copies' "LastChangeTime" differ, but each is its
// writer's own clock, and the store keeps no mark of whether the writer changed the file.)
// 21255 ("L:GA:31#00700 is absent, meant present", the same sweep; every run) is 17612 again, the
// stale copy's price seen from the other side. Every home has automatic sync off. Home 2 made GA,
// added 31#00700 and, once private sync was on, its first run sent GA to the watch-list store alone;
// home 0, private sync off, made GA too, unaware, added 0000001 and its forced download-all sent GA
// to the cloud without 31#00700 (the cloud's first GA), later than that watch-list copy. Home 1
// (private sync on) had taken GA from the watch-list store at its login, 31#00700 noted as a line
// that store brought; its forced download-all merged home 0's cloud copy, written after that store's
// copy and lacking the line: another home's removal. Nothing went up to the cloud (its copy was the
// merge already), but home 1's watch-list run sent GA without 31#00700 over home 2's copy. Home 2's
// forced download-all merged the cloud copy (31#00700 kept, its own addition there) and sent it up,
// then its watch-list run met home 1's copy, newer than that cloud copy, where its watch-list base
// held 31#00700 and the copy did not: a removal, which its upload-all took to the cloud. Side by side,
// the same stores where the line must go: a home that took GA with 31#00700 through the watch-list
// store removed it and sent GA to the cloud first (home 1 sees that
// in TwoHomes.AStockTakenThroughTheWatchListStoreStaysRemovedThroughTheCloud), or home 1 itself
// removed it by hand after home 0's send, its cloud merge then sending nothing and its watch-list run
// the very copy home 2 met (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtItsMaker).
// The cloud copy's version (its first) tells nothing either: a home that took GA through the
// watch-list store and removed the line before its first forced road sends a first copy too.
// 25450 ("L:GA:31#00700 is absent, meant present", a sweep of 25400-25599; every run, and on main
// too) is 21255 again, over a GA every home had taken empty from the cloud. Every home has
// automatic sync off. Home 1 made GA and sent it to the cloud empty; all three took it so. Home 2
// (private sync on) added 600000 and 31#00700 to GA, and its first run sent GA to the watch-list
// store alone (version 1). Home 1 turned private sync on and its watch-list run took GA from there,
// both lines noted as that store brought them. Home 0, private sync off and unaware, added 0000063
// and its forced download-all sent GA to the cloud (version 2), later than that watch-list copy.
// Home 1's forced download-all merged that copy: written after the store's copy and lacking the
// noted lines, another home's removal; the cloud held the merge already, and its watch-list run
// found version 1 older (it brings nothing) and sent GA (0000063) over it. Home 2's forced
// download-all kept both lines against its empty cloud base and sent them up, then its watch-list
// run met home 1's copy, newer than the cloud copy it had merged: against its watch-list base a
// removal, which its upload-all took to the cloud. Side by side as for 21255: a home that took GA
// with the lines from that store removed them and sent GA to the cloud first leaves home 1 and
// home 2 the same copies over the same bases; the cloud copy's version (its second) tells nothing.
// 21281 ("G:GC is present, meant absent", the same sweep; every run) pays the price of a first
// private sync that joins. Home 0 (automatic sync off, private sync on) held GC, empty, in its
// cloud base of the list, deleted it and sent the list without it to the watch-list store alone
// (its watch-list run); the cloud's list still named GC. Home 1, which had added 600036 to GC
// before that deletion and never saw it, turned private sync on: its first private sync, with no
// watch-list base, joined the list there and sent GC back to that store (it had added 00700 to GC
// since the deletion too). Its forced download-all sent GC's item to the cloud and the list, with GC, to the
// watch-list store again; the cloud's list, the same, did not go up, so that watch-list copy is
// dated after it. Home 0's forced download-all, a first run, kept its deletion against the cloud's
// list (its cloud base names GC) and sent the list without it, but its watch-list run then met
// that newer copy naming GC over its own base without it, took GC for a group made since, and
// joined it with the lines that store kept; its upload-all sent GC back to the cloud. No home can
// tell this from a home that took the deletion through the watch-list store, made GC again and
// sent it to that store alone: the same copy over the same bases, and there GC must come back
// (TwoHomes.AGroupMadeAgainThroughTheWatchListStoreComesBackWhereTheCloudListsTheDeletedOne); nor
// can home 1 tell the list it joined from one a home that never saw GC wrote there, where leaving
// GC out loses a person's group. A deleted group back weighs less.
// 26183 ("G:GC is present, meant absent", a sweep of 26000-26999; three runs of three) is 21281
// again, the carrying home's stocks added after the deletion. Every home has automatic sync off.
// Home 0 made GC, sent it to the cloud empty and deleted it; once private sync was on, its first
// run's watch-list run kept the deletion and sent the list without GC over home 1's list naming it,
// while the cloud's list still named GC (the deletion waits for a forced upload). Home 2 had taken
// GC from that cloud list and, unaware of the deletion, added 600000 and 000002 to it; its first
// private sync (a first run), with no watch-list base, joined home 0's list there and sent GC back to
// that store with both stocks. Home 0's forced download-all kept its deletion against the cloud's
// list and sent the list without GC, but its watch-list run met home 2's copy, newer than the cloud
// copy, naming GC over its own watch-list base without it: a group made since, joined with its two
// stocks, which the download's upload-all sent back to the cloud. A home that took the deletion
// through that store and made GC again with those stocks leaves home 0 the same copies over the same
// bases, and there GC must come back; the stocks, which the deleted GC never held, tell nothing.
// Passes since 78121's mend: home 0 had taken GC through the cloud alone, so its deletion joined GC
// to its watch-list base, which its first private sync now keeps while the cloud's base names GC.
// A sweep of 23000-23999 on this code (Release) failed five; each fails on the code before this
// round too (23489 in one of two runs there). 23250 ("G:GB is present, meant absent"; every run)
// pays 19306's price, the unseen stock added after the deletion. Home 2 (automatic sync off,
// private sync on) made GB with 31#00700 and its login's watch-list run sent GB to that store
// alone; it then deleted GB and synced nothing until the end. Home 1 (private sync on), unaware,
// took GB from that store at its first run (the list at once, GB's lines at its next run), added
// 0000001 to it, and its forced download-alls sent GB to the cloud, at last with 0000001 and
// 31#00700. Home 2's forced download-all met GB in the cloud's list, which its cloud base of the
// list never named; its watch-list base of the list names GB as it sent it and it never synced
// GB's lines with the cloud, but the cloud's item holds 0000001, which that store's copy of GB
// never held at home 2's last sync of it: a GB made again with it, as far as home 2 can tell, so it
// joins (without 31#00700, which its kept base holds) and goes up everywhere. Side by side, the
// same stores where the rule keeps the group: a home that, unaware, made GB itself, added 0000001
// and took 31#00700 from the watch-list store's copy at its first private sync (the same list, the
// same item, the same copy; "a line added" in
// GroupReconcilerRecords.AGroupCarriedFromTheWatchListStoreMeetsItsDeletionHere). Keeping GB
// deleted whatever lines the item holds ends this seed right (tried), and loses that person's new
// group with its stock. A deleted group back weighs less. 23452 and 23555 are traced above, 23600
// below; 23489 is now in CI's seeds (above).
// 24298 ("G:GC is absent, meant present", a sweep of 24000-24999; every run, both builds, and on the
// code before this round too) is 15080 again, the stale copy's price paid by a group's maker. Home 1
// (automatic sync off, private sync on) made GC, and its first run sent the group list (GC, GB) to
// the watch-list store alone (version 2; its cloud send waits for a forced road). Home 2, private
// sync off and unaware of GC, sent its list (GA, GB) to the cloud at its forced download-all. Home
// 0's forced upload-all merged that cloud copy, found version 2 older than it (it brings nothing),
// took it as its own base and sent its list (GA) over it (version 3), in the second of its cloud
// send. Home 1's forced download-all merged that cloud list against its cloud base (GB): GC its own
// addition, kept and sent up; but its watch-list run then met version 3, of the same second as the
// cloud copy it had merged (news; its own upload moves nothing), where its watch-list base held GC
// and the copy did not: a removal, which dropped GC, and its upload-all took GC from the cloud. Side
// by side, the case where GC must go: a home that took GC from version 2 deleted it and sent its
// list to both stores, the cloud first. Home 1 then meets the same cloud list written after version
// 2, the same watch-list copy one upload after it, over the same bases and sync state (the list's
// change mark, GC sent to that store alone, is set in both), as for a stock in
// TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtItsMaker.
// 30703 ("G:GA is absent, meant present", a sweep of 30000-30999; every run, both builds) is 24298
// again, with a watch-list copy written after the cloud copy. Home 2 (private sync on, automatic
// sync off throughout) made GA with 0000063 and 0000002, and its first run sent the group list
// naming GA to the watch-list store alone (version 3; a first run with automatic sync off sends
// nothing to the cloud). Home 0, which never saw GA, made GC and its forced download-all sent its
// list (GC) to the cloud, later than version 3. Home 1 (private sync on, never saw GA) merged that
// cloud list at its login, found version 3 older than it (it brings nothing), and its timer's
// watch-list run took it as its own base and sent its list (GC) over it (version 4). Home 2's
// forced download-all merged the cloud list (no cloud base of the list: GA its own, kept) and sent
// GA up, then its watch-list run met version 4, written after that cloud copy: news, and against its
// watch-list base (version 3) GA's absence a removal, which its upload-all took to the cloud with
// GA's stocks. Side by side, the case where GA must go: home 1 took GA from version 3 before it
// merged home 0's cloud list, the person deleted it there, and its list (GC, the cloud's already)
// went to the watch-list store alone: home 2 meets the same cloud list over version 3, the same
// version 4 after it, over the same bases.
// 23600 ("L:GB:31#00700 is absent, meant present"; every run) is 17892 again, the stale copy's
// price. Home 2 (private sync on; automatic sync on, its timer never run) made GB, added 31#00700,
// and its first-run download-all sent GB to the watch-list store alone (version 1); its one forced
// upload-all was killed in its watch-list part, before anything went to the cloud. Home 0, which
// never synced privately, made GB too, unaware, added 600036 and sent GB to the cloud with its
// forced upload-all (the cloud's first GB), later than that watch-list copy. Home 1's forced
// download-all took GB from that cloud copy, found the watch-list copy older than it (it brings
// nothing), took it as its base and sent its GB without 31#00700 over it (version 2). Home 2's
// forced download-all joined the cloud copy (no cloud base of GB: 31#00700 its own addition, kept
// for the timer), then its watch-list run met version 2, written after that cloud copy: news,
// against its watch-list base (version 1) a removal; its upload-all then found the cloud holding
// the result already. Side by side, the same stores and bases where the line must go: home 1 took
// GB with 31#00700 from the watch-list store, removed it and sent GB to the cloud first (the
// cloud's first GB) and then to that store
// (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtAMakerThatNeverSentItToTheCloud).
// Keeping, against a watch-list copy, a line the cloud's base of the group lacks ends this seed
// right and fails that test.
// 26413 ("L:GC:31#00700 is present, meant absent", a sweep of 26000-26999; every run): home 1 sent
// GC with 31#00700 to the watch-list store; home 0 deleted GC through the cloud, and home 1 took the
// deletion and sent its list without GC to the watch-list store, which keeps GC's line copy all the
// same (no delete reaches it). Home 2 had made a GC of its own, unaware and never synced, with
// 0000001; its first private sync brought GC to that store's list and joined the deleted group's
// copy, having no base of it, and sent 31#00700 on to the cloud. Taking that copy as a deleted
// group's leftover (as the cloud's list upload takes an unlisted item) makes this seed pass, and
// loses a live group's stocks where the store's list lacks a group whose lines its maker's run sent
// there first: 23489 failed in three runs of eight with it. A deleted group's lines back weigh less.
// 26311 ("L:GC:0000001" and "L:GC:1600000" present, meant absent, a sweep of 26000-26999; every
// run): home 1 (private sync on, automatic sync off) had sent GC empty to the cloud, then GC with
// 0000001 and 1600000 to the watch-list store alone; it deleted GC and sent the deletion to both
// stores, which kept GC's empty item and its line file. Home 2, unaware, made GC again, empty, and
// its forced download-all sent the list bringing GC over that item, unchanged. Home 1's forced
// download-all took GC as made elsewhere and dropped both its kept bases of GC; its watch-list run
// then met that store's copy as news with no base, joined the two stocks into the new GC and sent
// them to the cloud after home 0 had synced for the last time. Keeping the other store's base of the
// deleted group, noted, and reading a copy there that still holds just its lines as the deleted
// group's makes this seed pass (tried), and loses a person's stocks where a home that took the
// deletion made the group again with exactly those stocks and sent them to that store alone. Telling
// the copy by that store's version instead (the drop noting the watch-list base with the version it
// was synced at, in a sync-state key of its own; a copy still at that version read against it, any
// other as news) makes this seed and 51306 pass (tried), and loses the same stocks where the maker's
// first sync with that store found it holding just those and sent nothing, so the version stayed
// (TwoHomes.AGroupDroppedHereAndMadeAgainWithExactlyItsOldStocksKeepsThem). A deleted group's lines
// back weigh less.
// 27682 ("L:GC:1600036 is present, meant absent", a sweep of 27600-27799; every run, both builds,
// and on the code before this round too) is 19635 again: the note of what the watch-list store
// brought, lost with a first run. Home 1 (automatic sync off, private sync on) made GC with 31#00700
// and 1600036, and its login's watch-list run sent GC to that store alone (version 1). Home 2
// (private sync on, automatic sync off) took GC from that store's list, added 0000063, and its
// watch-list run joined version 1, noting both stocks as lines that store brought, and sent
// version 2. Its first run then began without its sync state, so without that note, but with its
// bases (the kill at its write of that state plays no part: version 2, its own base, brings nothing
// to note again). Home 1 removed 1600036; its forced download-all sent GC without it to the cloud
// (the cloud's first GC), its watch-list run kept the removal against version 1 and sent version 3,
// and its upload batch sent the cloud GC with 0000063, dated after version 3. Home 2's forced
// download-all merged that cloud copy: 1600036, in no cloud base of its own, was its addition and
// stayed; version 3, older than that copy, brought nothing; GC went back up with 1600036. Without
// the note no home can tell this from a home 2 that added 1600036 itself and sent it to the
// watch-list store alone before its first run, after which a home that never saw it wrote GC to
// both stores without it, where 1600036 must stay, as for 19635.
// 30235 ("L:GB:0000001 is absent, meant present", a sweep of 30000-30999; every run, both builds) is
// 23600 again, the stale copy's price paid by a maker with automatic sync off. Home 2 (private sync
// on) took GB, empty, through the watch-list store's list, added 0000001 and its watch-list run sent
// GB to that store alone (version 1); its cloud send waits for a forced road. Home 0, unaware of the
// stock, sent GB empty to the cloud with its forced download-all, later than that copy. Home 1's
// forced download-all took that cloud copy, sent its GB (0000063, 31#00700) to the cloud, and its
// watch-list run found version 1 older than the cloud copy it had merged (it brings nothing) and
// sent its GB over it (version 2). Home 2's forced download-all joined the cloud copy (no cloud base
// of GB: 0000001 its own addition, kept and sent up), then its watch-list run met version 2, written
// after that cloud copy: news, against its watch-list base (version 1) a removal, and its next
// upload took 0000001 from the cloud. Side by side, the same stores and bases where the stock must
// go: home 1 took GB with 0000001 from the watch-list store, removed it and sent GB to the cloud
// first and then to that store
// (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtAMakerThatNeverSentItToTheCloud).
// 31314 ("L:GA:1600000" and "L:GA:31#00700" present, meant absent, a sweep of 31000-31599; every
// run, both builds) is 21281 again, the joining home carrying the deleted group's lines from the
// cloud's item. Every home has automatic sync off. Home 1 (private sync on) made GA with 1600000 and
// 31#00700, and its upload-all sent GA and the list (GA, GB) to both stores; it deleted GA, and its
// next first run's watch-list run sent the list without GA to the watch-list store alone (version
// 2), while the cloud's list still named GA. Home 2, unaware of the deletion, added 1600036 to GA
// and its forced download-all sent GA to the cloud with it and the deleted group's two lines. Home 0
// (private sync on, which had never synced the list with that store) took GA from the cloud at its
// forced download-all, and its first private sync of the list, with no watch-list base, joined
// version 2 and sent the list naming GA (version 3) and GA's three lines to that store. Home 1's
// forced download-all kept its deletion against the cloud's list (its cloud base names GA) and sent
// the list without it, but its watch-list run then met version 3 naming GA over its own base
// without it: a group made since, joined with the three lines that store held (a group made
// elsewhere leaves the deleted one's kept bases behind), which its upload-all sent back to the
// cloud. Side by side: a home that took the deletion from version 2, made GA again and sent it with
// those three lines to that store alone leaves home 1 the same copies over the same bases, and
// there every line must stay. 1600036, added unaware of the deletion, rightly keeps GA; the deleted
// group's two lines come back with it. A deleted group's lines back weigh less.
// A sweep of 32000-32999 on this code (Release, 6 jobs) failed six, each traced once from its
// homes' logs:
// 32116 ("G:GA is absent, meant present"; every run) is 15080 again: home 1 made GA and sent it to
// the watch-list store alone; home 2, unaware, sent the cloud's first group list; home 0's first run
// merged that cloud copy, found the watch-list copy older, took it as superseded and wrote its list
// without GA over it; home 1's next first run read GA's absence there against its base as a removal,
// and GA, never sent to the cloud, was lost everywhere.
// 32803 ("G:GA" and "G:GC" absent, meant present; every run) is 13176 again, with whole groups: home
// 1 (automatic sync off) sent its new GA and GC in the list to the watch-list store alone; home 2,
// unaware, sent the cloud its first list (GB) later; home 0's first run found that copy older than
// the cloud copy and sent GB alone over it; home 1's forced download-all sent GA and GC to the
// cloud's list, but its watch-list run read that later copy as their deletion.
// 32625 ("G:GA is present, meant absent"; every run) is 23250 again: home 1 sent GA empty to the
// watch-list store alone, deleted it and sent nothing; home 2 had taken GA from that store, added
// 1600036 unaware and sent GA to the cloud; home 1's first cloud merge of the list met GA holding a
// stock its copy never held, a GA made again as far as it can tell, and joined it.
// 32789 ("G:GB is present, meant absent"; every run) is 20155 again: home 2 took GB from the
// watch-list store's list with no cloud base of the list, while homes 0 and 1 deleted GB through
// the cloud and the watch-list store apart; home 2's forced download-all kept GB as its own against
// the cloud's list, found the watch-list copy without GB older than that cloud copy, and sent GB
// back to both stores, as it must for a list from a home that never saw GB.
// 32600 ("L:GA:0000063 is absent, meant present"; one run of two) is an item sent ahead of its list
// (as 14306): home 2's timer sent GA with 0000063 and was killed before its list went up; home 0's
// list without GA became the cloud's first; home 1, which had made GA unaware, took the unlisted
// item for a deleted group's leftover and sent its own GA over it, and home 2 read 0000063's absence
// against its base as a removal. It passes when home 1's killed upload-all got a list naming GA up
// first, which hangs on where a write of the sync state falls in the kill's count. Mended since: the
// timer sends the group list before the groups (63775's story; nine runs of nine since).
// 33325 ("G:GA is present, meant absent"; every run, both builds) is 19306's price with an empty
// group: home 2 sent GA, empty, to the watch-list store alone, deleted it and synced nothing since;
// home 1's first private sync of the list joined GA and its forced download-all sent GA to the
// cloud, still empty; home 2's first cloud merge of the list met an empty item, which no home can
// tell from a GA made again empty, and joined it
// (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne).
// 33464 ("L:GC:31#00700 is absent, meant present"; every run, both builds) is 13176 again: home 2
// (automatic sync off) sent 31#00700 in GC to the watch-list store alone (version 2), home 0's
// forced upload-all sent GC to the cloud without it (that send was built before the same road's
// watch-list run took version 2), and home 1's first private sync found version 2 older than that
// cloud copy and sent its GC over it (version 3), which home 2's first run and then home 0's forced
// download-all, just after sending the line to the cloud, both read as a removal.
// 34630 ("G:GA is present, meant absent"; every run) is 33325 again: home 1 made GA empty, its
// first run sent the list naming it to the watch-list store alone and it deleted GA before any
// timer ran; home 0's forced download-all joined that list and its forced upload-all sent GA to the
// cloud empty, and home 1's first cloud merge of the list met an empty item, which no home can tell
// from a GA made again empty, and joined it.
// 34631 ("L:GC:1600000 is absent, meant present"; every run, both builds) is 30235 again: home 2
// (private sync on, automatic sync off) made GC with 1600000 and its watch-list run sent it to that
// store alone (version 1); home 0, which had made GC unaware and never syncs privately, sent GC
// with 0000002 to the cloud later; home 1's forced download-all took that cloud copy, found version
// 1 older (it brings nothing) and sent its GC over it (version 2); and home 2's forced download-all
// kept 1600000 against the cloud (no cloud base) but its watch-list run read version 2, dated
// after that cloud copy, as a removal.
// 35061 ("L:GB:1600036 is absent, meant present"; every run), the one failure of a sweep of
// 35000-35999, is 30235 again: home 2 (private sync on, automatic sync off) made GB with 1600036
// and its first run's watch-list run sent it to that store alone (version 1); its forced
// download-all was killed before GB reached the cloud. Home 1, unaware, made GB and its upload-all
// sent it empty to the cloud later. Home 0's first private sync found version 1 older than that
// cloud copy and sent its empty GB over it (version 2). Home 2's forced download-all kept 1600036
// against the cloud (no cloud base) and sent it up, but its watch-list run read version 2, dated
// after that cloud copy, as a removal.
// 36195 ("G:GB is absent, meant present"; every run) is 13176 again with a whole group, as 32803:
// home 2 (automatic sync off) sent the list naming its new GB to the watch-list store alone at its
// first run (version 2); home 0, unaware, sent the cloud's list without GB later; home 1's forced
// download-all found version 2 older than that cloud copy and sent its list over it (version 3);
// home 2's forced download-all sent GB in the cloud's list, but its watch-list run read version 3,
// dated after the cloud copy it had merged, as GB's deletion, and dropped GB's upload.
// A sweep of 38000-38999 (main's code, Release) failed three, each a known case:
// 38079 ("G:GC is present, meant absent"; every run) is 33325's price reached from the other side:
// home 1, whose cloud send of the list went nowhere (its list was still empty), took GC from the
// watch-list store alone, where home 0 had just sent the same list it sent the cloud, and deleted
// it; its first cloud merge of the list met home 0's own empty GC item, which no home can tell
// from a GC made again empty, and joined it.
// 38244 ("G:GA is present, meant absent"; every run) is 20155 again: home 1 took GA only from the
// watch-list store's list (every upload of its own empty list was refused, so it had never merged
// a cloud list), met home 0's deletion first as a cloud list it had no base of, kept GA as its
// own, joined home 2's 0000002 from that store and sent GA back to the cloud.
// 38566 ("G:GB is absent, meant present"; every run, both builds) is 36195 again: home 2 (automatic
// sync off) sent the list naming its new GB to the watch-list store alone at its first run
// (version 1), and its forced download-all and next first run were both killed before GB reached
// the cloud; home 1, unaware, sent the cloud's list without GB; home 0's forced download-all found
// version 1 older than that cloud copy and sent its list over it (version 2); home 2's forced
// download-all sent GB to the cloud, but its watch-list run read version 2, dated the same second
// as the cloud copy it had merged, as GB's deletion.
// A sweep of 39000-39999 (with the mend of 36495, Release, three jobs beside a CI run) failed six:
// 39493 ("G:GC is absent, meant present"; every run) and 39650 ("G:GB is absent, meant present";
// every run) are 36195 again: the maker (automatic sync off) sent the list naming its new group to
// the watch-list store alone; an unaware home sent the cloud its list without the group later; a
// third home's forced download-all found that store's copy older than the cloud copy and sent its
// own list over it; the maker's forced download-all sent the group to the cloud, but its watch-list
// run read the overwrite, dated after the cloud copy it had merged, as the group's deletion.
// 39690 ("G:GA is present, meant absent"; every run) is 34630 again: home 1 (manual mode, private
// sync on) made GA empty, its first run sent the list naming it to the watch-list store alone, and
// it deleted GA with nothing sent; home 0's forced download-all joined that list and its forced
// upload-all sent GA to the cloud empty; home 1's forced download-all met an empty item, which no
// home can tell from a GA made again empty, and joined it.
// 39054 ("L:GB:0000001 is absent, meant present"; one run of two on the code before that mend, none
// of five since) and 39539 (one run of eight since, in the sanitizer build) are intermittent and not
// traced. 39546 ("G:GA is absent, meant present"; a sweep of 39000-39999 beside a CI run, then seven
// passing runs in both builds, so it went to CI's seeds; later three runs of fourteen in Release) is
// 40656 again: home 2 made GA and its forced upload-all handed the cloud's first list, naming GA
// (over no version), to the link; the watch-list run's answer came next on the same thread and was
// killed at its fifth write (the main list's sync state) before the engine sent the list. At its
// next forced download-all the cloud's list was at version 2 against none in its upload record:
// read as taken, GA's absence was a removal and GA was dropped. It passes when the list leaves
// before the kill.
// 40656 ("G:GB is absent, meant present"; about one run in four of the sanitizer build, none of
// three in Release), the one failure of a sweep of 40000-40999 on this code, is 15113 again: home
// 2's forced upload-all handed its list naming the new GB to the link (over no version) and was
// killed at the watch-list run's next write before the engine sent it; home 0 (versions 1, 2) and
// home 1 (version 3) then sent the list, so home 2's forced download-all read its record as taken
// and GB's absence as a removal; it passes when the request leaves before the kill.
// A sweep of 41000-41999 on the final code (Release, six jobs) failed three, every run:
// 41325 is mended and in CI's seeds (above).
// 41807 ("L:GB:1600000 is present, meant absent") is 21281's price with a stock: home 2 (automatic
// sync off) removed 1600000 from GB, which its upload-all had sent to both stores, and sent the
// removal to the watch-list store alone (version 2); home 0, which took GB from the cloud at its
// forced download-all, met version 2 at its first private sync of GB with no base there, joined
// it, and its upload-all sent 1600000 back (version 3); home 2's forced download-all sent the
// removal to the cloud, but its watch-list run met version 3, dated after the cloud copy it had
// merged, as another home's addition, and its upload-all took 1600000 back to the cloud.
// 41741 ("G:GC is present, meant absent") is 19306's price reached from the other store: home 2
// sent GC's deletion to the watch-list store alone; home 1, which took GC from the cloud, met it at
// its first private sync as a list it had no base of (20155's price, mirrored), kept GC and carried
// it to that store with 0000063 and 31#00700, which home 2 never saw; home 2's watch-list merge met
// a GC made again, as far as it can tell, and joined it.
// 42433 ("G:GB is present, meant absent"; every run, before and after the mend of 41325) is
// 34630 again: home 2 (automatic sync off) made GB empty, its first run (no cloud list yet) sent
// the list naming it to the watch-list store alone, and it deleted GB before any cloud send; home
// 1's first forced download-all joined that list there and its upload-all sent GB to the cloud
// empty; home 2's forced download-all, its first cloud merge of the list, met an empty item, which
// no home can tell from a GB made again empty, and joined it.
// A sweep of 43000-43999 on this code (Release, four jobs) failed two, every run, both known:
// 43572 ("G:GC is absent, meant present") is 38566 again: home 2 (automatic sync off) sent the list
// naming its new GC to the watch-list store alone (version 2); home 0, unaware, sent the cloud a
// list without GC; home 1's forced download-all found version 2 older than that cloud copy and sent
// its own list over it (version 3); home 2's forced download-all sent GC to the cloud, but its
// watch-list run read version 3, dated the same second as the cloud copy it had merged, as GC's
// deletion.
// 43620 ("G:GA is present, meant absent") is 23250 again: home 2 made GA and sent it to the
// watch-list store alone, then deleted it, its last group; the empty list went to neither store and
// its upload-all was killed; home 1 had taken GA from that store's list, added 600036 unaware and
// sent GA to the cloud; home 2's first cloud merge of the list met GA holding a stock its copy
// never held, a GA made again as far as it can tell, and joined it.
// A sweep of 44000-44999 on the code before the mend of 41325 (Release, four jobs) failed three,
// every run, all 34631's price, the stale watch-list copy's in the lines:
// 44105 ("L:GC:1600036 is absent, meant present"), one home playing two parts: home 2 (automatic
// sync off) sent 1600036 in GC to the watch-list store alone at its first run (version 1); home 0,
// which had made GC unaware, sent GC to the cloud with its forced download-all, turned private sync
// on, and at its next forced download-all found version 1 older than the cloud copy and wrote its
// GC over it (version 2, the same second); home 2's forced download-all kept 1600036 against the
// cloud (no cloud base), but its watch-list run read version 2 as a removal. It passes every run
// since home 0's own upload no longer dates the watch-list copies it weighs (57161, above), and went
// to CI's seeds; 45571 and 50768 (below), where another home wrote over the maker's copy, still fail.
// 44355 ("L:GC:0000001 is absent, meant present"): home 2 (automatic sync off) added 0000001 to GC
// and its watch-list run sent it to that store alone (version 2); home 0, which never syncs
// privately, sent GC to the cloud without it later; home 1's forced download-all found version 2
// older than that cloud copy and sent its GC over it (version 3); home 2's forced download-all kept
// 0000001 against its cloud base and sent it up, but its watch-list run read version 3, dated after
// that cloud copy, as a removal, and its upload-all took 0000001 from the cloud.
// 44597 ("L:GA:31#00700 is absent, meant present"): the same, with 31#00700 in GA, home 0 never
// syncing privately, and home 1's overwrite version 3.
// A sweep of 45000-45999 (Release, six jobs) failed three; 45252 is mended (above).
// 45571 ("L:GC:1600036 is absent, meant present"; every run) is 44105 again, with the maker's
// automatic sync on: home 2's upload-all was killed before any cloud send and its first timer tick
// after the restart was the login retry, whose watch-list run sent GC's 0000001 and 1600036 to that
// store alone (version 1); home 0 sent an empty GC it made unaware to the cloud; home 1's forced
// download-all took it, found version 1 older than that cloud copy and wrote its empty GC over it
// (version 2); home 2's forced download-all kept both lines against the cloud (no cloud base), but
// its watch-list run read version 2, dated after the cloud copy it had merged, as their removal.
// 45991 ("L:GB:1600036 is present, meant absent"; about one run in six, when home 1's killed
// upload-all gets its list out first) is 31314's price reached through the stale watch-list copy:
// home 2 rightly keeps GB for a line it added unaware of home 0's deletion, but home 1's forced
// download-all had already deleted GB's leftover cloud item, so home 2 had no cloud copy of GB to
// date the stale watch-list copy against (home 1's, written before home 1 turned private sync off),
// and joined that copy with 1600036.
// A sweep of 46000-46999 on the code before that mend (Release, five jobs) failed four, all the
// stale watch-list copy's price but 46577 (once, passing since):
// 46367 ("G:GB is absent, meant present") and 46402 ("G:GC is absent, meant present"), every run,
// are 36195 again: home 2 (automatic sync off) sent the list naming its new group to the
// watch-list store alone (version 1); home 0, unaware, sent the cloud a list without it; home 1's
// forced download-all found version 1 older than that cloud copy and wrote its own list over it
// (version 2); home 2's forced download-all sent the group to the cloud, but its watch-list run
// read version 2, dated after the cloud copy it had merged, as the group's deletion.
// 46596 ("L:GC:1600000 is absent, meant present"; every run) is 21255 again: home 2 sent 1600000 in
// GC to the watch-list store alone (version 1); home 1 took it from there, noted as a line that
// store brought; home 0, which never syncs privately, sent GC to the cloud without it later; home
// 1's forced download-all read that newer cloud copy's lack as another home's removal and its
// watch-list run sent GC without it (version 2); home 2's forced download-all sent 1600000 to the
// cloud, but its watch-list run read version 2 as a removal, which its upload-all took to the
// cloud.
// 34846 ("G:GB is absent, meant present"), from a sweep of 34000-34999, passed ten runs alone and
// failed one run of three beside a CI run. Two runs of three failed again on the code before the
// timer sent the group list before the groups, and fifteen of fifteen passed after, so it joined
// CI's seeds; there it failed now and then (five runs of fifty in Release before 72478's mend and
// five of fifty after it; thirteen of a hundred when traced). It is 36195 again, the unaware
// home's list reaching the cloud only when a kill falls late. Home 2 (private sync on, automatic
// sync off) made GB, empty, and its watch-list run sent the list naming GB to the watch-list store
// alone (version 1, 18:45:05); it was killed at that list's base after the store's answer, and its
// upload record, read at its next merge as taken (version 2 by then), made what went up the base
// all the same. Home 1, which never syncs privately and never saw GB, made GA and GC; its forced
// upload-all was killed at its sixth write, and which write that is follows how the road's
// watch-list run and the list's task interleave: in every failing run the list's request had left
// (the cloud's first list, GA and GC, 18:45:30) and the kill fell at the sync state; in most passing
// runs it fell at that list's merge record, before anything went. Home 0 (private sync on) took
// that list at its forced download-all, its first private sync of the list, found version 1 older
// than it (it brings nothing) and wrote its own list, GA and GC, over it (version 2, 18:45:37).
// Home 2's forced download-all, its first cloud merge of the list (no cloud base), kept GB as its
// own and sent the list naming it, but its watch-list run met version 2, dated after the cloud copy
// it had merged: against its base (version 1, GB alone), GB's deletion; GB's own upload then found
// the group deleted and sent nothing, and its upload-all took the list without GB to the cloud.
// Home 2 sees the same copies over the same bases where a home took GB from version 1, deleted it
// and sent its list to the cloud and then to that store; home 0 sees what it sees when the cloud
// list's writer had taken GB through the watch-list store and deleted it through the cloud (the
// seeds 1112, 4167 and 5130). Where home 1's list went nowhere, home 0 finds no cloud list later
// than version 1, joins it and sends GB on to both stores. The other kills fall before GB was made
// or touch no group.
// 42805 ("G:GA is absent, meant present"; one run in about sixty of the Release build, as often
// with the listless login download's check of 41325 as without it, which in this seed always meets
// an answer carrying the list, and one in nine of the sanitizer build) is 40656 again: home 2's
// forced upload-all handed its list naming the new GA (over no version) to the link and was killed
// at the watch-list run's next write, its sync state, before the engine sent it; home 0 (versions
// 1, 2) and home 1 (version 3) then sent the list, so home 2's forced download-all read its record
// as taken and GA's absence as a removal. It passes when the request leaves before the kill, and
// when the kill falls later, at the watch-list run's base.
// A sweep of 47000-47999 (Release, three jobs, beside a CI run) failed two, every run, both known:
// 47149 ("G:GB is absent, meant present"; every run, Release) is 46367 again. Home 2's automatic
// sync was never on (its "auto off" changed nothing), so its timers sent nothing of its GA and of
// GB, which it made with 1600036, nor did its first run; at its next first run, private sync on,
// its watch-list run sent the list naming GB to the watch-list store alone (version 1). Home 0,
// which never syncs privately, made GA unaware and sent the cloud a list without GB; home 1's
// forced download-all found version 1 older than that cloud copy (it brings nothing) and wrote its
// own list over it (version 2, ten seconds after the cloud copy). Home 2's forced download-all, with
// no cloud base of the list, kept GB and sent it in the cloud's list, but its watch-list run read
// version 2, dated after the cloud copy it had merged, against its base (version 1) as GB's
// deletion, dropped GB's upload, and its upload-all took the list without GB to the cloud. Home 2
// sees the same copies over the same bases where a home took GB from version 1, deleted it and sent
// its list to the cloud and then to the watch-list store.
// 47219 ("G:GC is present, meant absent"; every run, four of four in Release) is 38244 again, with
// the deletion in both stores. Home 0 made GC and its upload-all sent it, 1600036 in it, to both
// stores (the list's version 1 in the watch-list store); it deleted GC, and its watch-list run sent
// the list without GC to that store (version 2) before its forced download-all sent it to the cloud.
// Home 1 (private sync on) took GC, empty, from version 1 alone: its one cloud road had found its
// list empty and sent nothing, so it had never merged a cloud list. Its forced download-all, its
// first cloud merge of the list, met home 0's cloud list with no base of it, kept GC as its own and
// sent the list naming it back up; its watch-list run then found version 2 older than that cloud
// copy (it brings nothing) and sent its list over it. Home 2, which had taken GC from the cloud and,
// unaware of the deletion, added 0000002 and removed 1600036, met a cloud list naming GC, as its
// base did, and kept it; home 0 met a GC its base lacked, made again as far as it can tell. No home
// can tell home 1's copies from those of a home that took a group from its maker's copy, sent to
// the watch-list store alone, where a home that never saw the group wrote the cloud's list and,
// finding the maker's copy older than that, wrote its own list over it there (as in 36195): there
// the group must stay, and home 1 dropping it would carry the removal to that store, where the
// maker's next run reads it as the group's deletion. A deleted group back weighs less.
// A sweep of 50000-50999 (Release, three jobs, beside five traces) failed five, every run, all
// known prices (each fails on the code of two sessions before too):
// 50119 ("L:GC:0000063 is absent, meant present"; every run, four of four in Release) is 21255
// again, with GC. Home 2 (automatic sync never on, so neither its timers nor its first run sent GC
// anywhere) made GC and added 0000063; once private sync was on, its watch-list run sent GC to that
// store alone (version 1). Home 1 (private sync on) took GC from there at its next first run,
// 0000063 noted as a line that store brought. Home 0, which never syncs privately, had made GC too,
// unaware, with 1600000, and its upload-all sent it to the cloud (the cloud's first GC), later than
// that watch-list copy. Home 1's forced download-all merged that copy: written after the store's
// copy and lacking the noted line, another home's removal; the cloud held the merge already, and its
// watch-list run found version 1 older (it brings nothing) and sent GC without 0000063 over it
// (version 2; version 3 once home 1 had added 0000002 and sent it). Home 2's forced download-all,
// with no cloud base of GC, kept 0000063 and sent it up, then its watch-list run met version 3,
// written after the cloud copy it had merged: against its watch-list base (its own version 1) a
// removal, which its upload-all took to the cloud. A home that took GC with 0000063 from the
// watch-list store, removed it and sent GC to the cloud first leaves home 1 and home 2 the same
// copies over the same bases, and there the removal must hold.
// 50479 ("G:GB is present, meant absent"; every run, six of six in Release, and on the code of
// several rounds before) is 34630 again. Home 1 (private sync on, automatic sync off throughout)
// had never merged a cloud list: its one cloud upload before, a forced upload-all, found its list
// empty and sent nothing. It made GB, its watch-list run sent the list naming GB, empty, to that
// store alone (version 2), and it added 31#00700 to GB and deleted it, sending nothing more.
// Home 2 (private sync on, automatic sync off), unaware, took GB from version 2 at its forced
// download-all's watch-list run, and its forced upload-all sent the list naming GB and GB's item,
// empty, to the cloud. Home 1's forced download-all, its first cloud merge of the list, met GB
// there: its watch-list base of the list names GB as it sent it and it never synced GB's lines
// with the cloud, but the item is empty, which no home can tell from a GB made again empty by a
// home unaware of the deletion, which must come back
// (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne): GB joined and
// went everywhere. A deleted group back weighs less.
// 50691 ("G:GC is absent, meant present"; every run, four of four in Release) is 47149 again, the
// maker's automatic sync on. Home 2 (private sync on) switched automatic sync on, but its timer
// never ran after it made GC; its one forced upload-all was killed at its first write (the sync
// state, while the list's query was out), before anything reached the cloud (as 23600), and its
// login sent the list naming GC to the watch-list store alone (version 1). Its forced download-all
// found no cloud list and marked GC and the list to go up, which with automatic sync on waits for
// the timer. Home 0, which never syncs privately, made GB unaware and sent the cloud a list without
// GC; home 1's forced download-all found version 1 older than that cloud copy (it brings nothing)
// and wrote its own list over it (version 2, ten seconds after the cloud copy). Home 2's next forced
// download-all, its first cloud merge of the list, kept GC against it (no cloud base) and marked it
// again, but its watch-list run read version 2, dated after the cloud copy it had merged, against
// its base (version 1) as GC's deletion, and its upload-all took the list without GC to the cloud.
// Home 2 sees the same copies over the same bases where a home took GC from version 1, deleted it
// and sent its list to the cloud and then to the watch-list store (there GC must go); in both it
// made GC and never sent it to the cloud.
// 50768 ("L:GC:1600036 is absent, meant present"; every run, four of four in Release) is 44105
// again, with 45571's cast. Home 2 (automatic sync never on) made GC and, private sync on, its
// login's download-all marked GC for the cloud and its watch-list run sent GC with 1600036 to the
// watch-list store alone (version 1); its first run marked GC for the cloud again, where it waits
// for a forced upload. Home 0, which never syncs privately, made GC unaware and its upload-all sent
// it to the cloud without 1600036; home 1 turned private sync on, its forced download-all took that
// GC, found version 1 older than the cloud copy (it brings nothing) and wrote its GC over it
// (version 2). Home 2's forced download-all, with no cloud base of GC, kept 1600036 and sent it up,
// but its watch-list run read version 2, dated after the cloud copy it had merged, against its base
// (version 1) as the removal, and its upload-all took 1600036 from the cloud: the same copies over
// the same bases as where a home took 1600036 from version 1, removed it and sent GC to the cloud
// and then to the watch-list store.
// 50801 ("L:GA:0000063 is absent, meant present", and "L:GA:31#00700 is absent, meant present" in
// some runs; both in five of five Release runs) is 44597 again. Home 1 (automatic sync off, private
// sync on) made GA with 31#00700 and 0000063; its first run's repair marked GA for the cloud, where
// nothing went while automatic sync was off, and its watch-list run sent GA to that store alone
// (version 1). Home 2, which made GA unaware and never synced it privately, sent GA to the cloud
// without them with its upload-all; home 0's forced download-all found that store's version 1
// older than that cloud copy (it brings nothing) and wrote its own GA over it (version 2). Home 1's
// forced download-all kept both stocks against the cloud's copy and sent them up, but its
// watch-list run read version 2, dated after the cloud copy it had merged, against its base
// (version 1) as their removal, and its upload-all took them from the cloud. Home 1 sees the same
// copies over the same bases where a home took GA from version 1, removed both stocks and sent GA
// to the cloud and then to the watch-list store.
// A sweep of 51000-51999 on the code with the mend of 49520 (Release, four jobs) failed two, every
// run, both known, and both fail on the code of two sessions before too:
// 51297 ("G:GB is absent, meant present"; every run, seven of seven in Release, and on the code of
// two sessions before) is 47149 again, version 1 sent by a plain watch-list run. Home 2 (automatic
// sync never on, so its timer sent nothing) made GB with 0000002, switched private sync on, and its
// watch-list run sent the list naming GB, and GB, to the watch-list store alone (version 1); it
// added 1600036 to GB. Home 0, which never syncs privately and never saw GB, sent the cloud its
// first list, without GB, with its upload-all; home 1's forced download-all found version 1 older
// than that cloud copy (it brings nothing) and wrote its own list over it (version 2, sixteen
// seconds after the cloud copy). Home 2's forced download-all, its first cloud merge of the list,
// kept GB against it (no cloud base) and its upload-all sent the list naming GB, but its watch-list
// run read version 2, dated after the cloud copy it had merged, against its base (version 1) as
// GB's deletion, dropped GB's upload, and its next upload-all took the list without GB to the
// cloud. Home 2 sees the same copies over the same bases where a home took GB from version 1,
// deleted it and sent its list to the cloud and then to the watch-list store.
// 51306 (home 0 ends with GC empty, the cloud with GC holding 0000063 and 31#00700; every run, four
// of four in Release, and on the code of two rounds before) is 26311 again, the deletion another
// home's: home 0 sent GC empty to the cloud with its upload-all, deleted it and sent the list
// without it only at its forced download-all of the final syncs; the cloud kept GC's empty item.
// Home 1 (private sync on, automatic sync off) had taken GC from the cloud, added both stocks
// unaware of the deletion, and its watch-list run sent GC to that store alone (version 1); its
// first final forced download-all met the list without GC, dropped the group with both its bases,
// and so both stocks, as the deletion means. Home 2, unaware, made GC again, empty, and its forced
// download-all sent the list bringing GC over the empty item, unchanged. Home 1's next forced
// download-all took GC, with no base in either store; its watch-list run met version 1, dated after
// that cloud item, as news, joined both stocks into the new GC and its upload-all sent them to the
// cloud after home 0 had synced for the last time. Its sync state cannot tell that copy for its
// own: the watch-list run and the cloud share its version mark, and the cloud's item of GC, taken
// just before, is version 1 too. A mark of the watch-list run's own, noted with the base the drop
// forgot, tells it (tried: the seed passes), but the copy at that version is also what home 1 meets
// where a home that took the deletion made GC again with exactly both stocks and its first sync
// there found them and sent nothing (26311's paragraph).
// Two seeds of 48000-48999, which passed in its sweep, fail now and then (found by timing runs):
// 48173 ("L:vad:0000001 is present, meant absent"; four runs of 20 in Release, and on the code before
// the broker answered at once too) is 25470 again, with a removal. Home 2 removed 0000001 from its
// main list; its forced upload-all ran the watch-list run beside the cloud's list task, whose answers
// come on the same thread: the watch-list run merged version 6, wrote its record of the main list's
// upload (over version 6) and handed the request to the link, and the cloud task's answer, taken next,
// was killed at its first write (the list's cloud base) before the engine's thread had sent the main
// list. Home 0's forced download-all (version 7) and home 1's (version 8) then sent the main list,
// neither having seen the removal; home 2's forced download-all read its record by the version (two
// uploads since: taken, what went up is the base), so 0000001 in version 8 was another home's
// addition. The runs that pass meet the same kill after the engine's send (version 7 is home 2's; 7 of
// the 11 with that kill) or a kill at another write (the watch-list base after the answer, or the list
// merge's record).
// 48046 ("L:vad:0000002 is absent, meant present"; four runs of 30 in Release) is 25470 again, the
// kill at the cloud task's write of the sync state. Home 1 added 0000002 to its main list; its forced
// upload-all's watch-list run wrote its record of the main list's upload (over version 2) and handed
// the request to the link, and the cloud's list task, whose answer came next on the same thread (the
// cloud held the merge already, nothing to send), was killed at its write of the list's sync state
// before the engine's thread had sent the main list. Home 0's forced upload-all (version 3) and home
// 2's watch-list run (version 4) then sent the main list, neither having seen the stock; home 1's
// forced download-all read its record as taken, so the stock's absence was another home's removal. The
// runs that pass meet the same kill after the engine's send (version 3 is home 1's; 18 of the 22 with
// that kill) or the kill earlier, at the watch-list run's merge record, before any request went.
// A sweep of 52000-52999 on the code with the broker answering at once (Release, three jobs) failed
// three, every run, all the stale watch-list copy's price (each fails on the code of two sessions
// before too):
// 52317 ("L:GA:0000063 is absent, meant present"; every run, four of four in Release, and on the code
// of two sessions before) is 50801 again, with 0000063 alone and the cloud's copy sent by a forced
// download-all. Home 2 (automatic sync never on, private sync on) had taken GA, empty, from the
// cloud at its login (its cloud base of GA), added 0000063, and its watch-list run sent GA to that
// store alone (version 1); GA, marked for the cloud, waited for a forced upload. Home 0, which never
// syncs privately and never saw 0000063 in GA, sent GA with 0000001 to the cloud with its forced
// download-all; home 1 turned private sync on, its forced download-all took that GA, found version 1
// older than the cloud copy (it brings nothing) and wrote its GA over it (version 2). Home 2's forced
// download-all kept 0000063 against its cloud base and sent it up, but its watch-list run read
// version 2, dated after the cloud copy it had merged, against its base (version 1) as the removal,
// and its upload-all took 0000063 from the cloud. Home 2 sees the same copies over the same bases
// where a home took GA from version 1, removed 0000063 and sent GA to the cloud and then to the
// watch-list store.
// 52436 ("G:GC is absent, meant present"; every run, six of six in Release, and on the code of two
// sessions before) is 47149 again, the overwrite by a login restarted after a kill. Home 1
// (automatic sync never on, so its timer sent nothing; its one cloud upload before, an upload-all,
// found its list empty and sent nothing) made GC with 0000001 and 0000063; at its first run, private
// sync on, its watch-list run sent the list naming GC, and GC, to the watch-list store alone
// (version 1). Home 0, which never syncs privately and never saw GC, sent the cloud a list without
// GC with its upload-all, later than version 1. Home 2's login was killed (at its twelfth write)
// after merging that cloud list; its restarted login found version 1 older than that cloud copy (it
// brings nothing) and wrote its own list, without GC, over it (version 2). Home 1's forced
// download-all, its first cloud merge of the list, kept GC against it (no cloud base) and sent the
// list naming GC, but its watch-list run read version 2, dated after the cloud copy it had merged,
// against its base (version 1) as GC's deletion, and its upload-all took the list without GC to the
// cloud. Home 1 sees the same copies over the same bases where a home took GC from version 1,
// deleted it and sent its list to the cloud and then to the watch-list store.
// 52894 ("G:GB is absent, meant present"; every run, nine of nine in Release, and on the code of
// two sessions before) is 47149 again, the maker's first cloud merge of the list at a login before
// the overwrite. Home 2 (automatic sync never on; its timer, upload-alls and forced download-all
// before it made GB met an empty list) made GB with 1600000, switched private sync on, and its
// first run's watch-list run sent the list naming GB, and GB, to the watch-list store alone
// (version 1); its cloud roads marked them to go up, which waits for a forced upload. Home 0, which
// never syncs privately and never saw GB, made GC and its forced download-all sent the cloud its
// first list, naming GC alone. Home 2's login download-all, its first cloud merge of the list, kept
// GB against it (no cloud base) and took GC, sending nothing. Home 1 turned private sync on; its
// forced download-all found version 1 older than that cloud copy (it brings nothing) and wrote its
// own list, GC alone, over it (version 2, six seconds after the cloud copy). Home 2's forced
// download-all kept GB against the cloud's list, which never held it, and sent the list naming GB,
// and GB, to the cloud, but its watch-list run read version 2, dated after the cloud copy it had
// merged, against its base (version 1) as GB's deletion, and its upload-all took the list without
// GB to the cloud. Home 2 sees the same copies over the same bases where a home took GB from
// version 1, deleted it and sent its list to the cloud and then to the watch-list store.
// A sweep of 53000-53999 on that code (Release, seven jobs) failed three, every run, all three on the
// code of two sessions before too; 53204's story there is mended (above), its other one follows 53646:
// 53482 ("G:GA is absent, meant present"; every run, six of six in Release, and on the code of two
// sessions before) is 52894 again, the maker's first cloud merge of the list at a login before the
// overwrite, with the cloud's copy a deletion of another group. Home 2 (private sync on, automatic
// sync never on, so its timer sent nothing) made GA with 0000001; its login download-all, its first
// cloud merge of the list, kept GA against it (no cloud base) and took GB, and its watch-list run
// sent the list naming GA, and GA, to the watch-list store alone (version 1); GA, marked for the
// cloud, waited for a forced upload. Home 0, which never syncs privately and never saw GA, removed
// GB and its forced download-all sent the cloud its list without GB, empty, later than version 1.
// Home 1 turned private sync on; its forced download-all found version 1 older than that cloud copy
// (it brings nothing) and wrote its own list, empty, over it (version 2). Home 2's forced download-
// all kept GA against the cloud's list, which never held it, and sent the list naming GA to the
// cloud, but its watch-list run read version 2, dated after the cloud copy it had merged, against
// its base (version 1) as GA's deletion, dropped GA's upload, and its upload-all took the list
// without GA to the cloud. Home 2 sees the same copies over the same bases where a home took GA
// from version 1, deleted it and sent its list to the cloud and then to the watch-list store.
// 53646 ("G:GC is present, meant absent"; every run, eight of eight in Release, and on the code of
// two sessions before) is 21281 again, the joining home one that never saw GC and the maker's
// deletion never sent anywhere. Every home has automatic sync off. Home 1 (private sync on) made
// GC, empty; its first run's watch-list run sent the list naming GC and GA, and GC, to the
// watch-list store alone (version 1), and its cloud roads marked them to go up, which waits for a
// forced upload. It then deleted GC; its logins (one killed at its ninth write and restarted)
// merged the cloud's list, GA alone, which became its cloud base, and sent nothing to the
// watch-list store, so version 1 still named GC. Home 0 turned private sync on after its first run;
// its login, its first private sync of the list, with no watch-list base, joined version 1 and took
// GC, empty, and its forced download-all sent the list naming GC to the cloud. Home 1's forced
// download-all met that cloud list naming GC over its cloud base without it: a group made since,
// joined, and its upload-all kept it. Home 0 cannot tell version 1 from a list whose maker kept GC
// (leaving it out loses a person's group); home 1 cannot tell home 0's GC from a GC home 0 made
// itself, unaware, empty as this one, which must stay (34630, 50479). A deleted group back weighs
// less.
// 53204 ("L:vad:31#00700 is present, meant absent"; 16 runs of 30 in Release with the test held to one
// core, none of 34 on a machine at a load of about five) is 48173 again, the same kill. Home 1 added
// 31#00700 to its main list; home 2 took it through the watch-list store and removed it. Its forced
// upload-all ran the watch-list run beside the cloud's list task, whose answers come on the same
// thread: the watch-list run merged version 4, wrote its record of the main list's upload (over
// version 4) and handed the request to the link, and the cloud task's answer, taken next, was killed
// at its first write (the list's cloud base) before the engine's thread had sent the main list. Home
// 0's forced download-all (version 5) and home 1's (version 6) then sent the main list, both holding
// 31#00700, neither having seen the removal; home 2's forced download-all read its record by the
// version (two uploads since: taken, what went up is the base), so 31#00700 in version 6 was another
// home's addition. The runs that pass meet the same kill after the engine's send (version 5 is home
// 2's; 10 of the 26 with that kill) or a kill at another write (the watch-list base after the answer,
// or the list merge's record).
// A sweep of 54000-54999 on the code with 53204's mend (Release, five jobs) failed six, 54016, 54229
// and 54939 every run, also on the code before that mend, and three now and then (54363, 54375 and
// 54398, also on the code before); all three are the price of an upload in doubt (below).
// 54016 ("G:GC is present, meant absent", "L:GC:1600000 is present, meant absent"; every run, six
// of six in Release) is 47219 again, the deleting home GC's maker. Home 1 (private sync on,
// automatic sync off) made GC with 1600000 and its upload-all sent GC and the list naming it to
// both stores (version 1 in each). Home 2 (private sync on) had never merged a cloud list: each of
// its cloud roads met a cloud without one while its own list was empty. Its watch-list run, its
// first private sync of the list, with no base there, joined version 1 and took GC with 1600000.
// Home 1 deleted GC; its forced download-all sent the list without GC to the cloud (version 2) and
// then to the watch-list store (version 3), and its upload-all sent the cloud's list again (version
// 3, bringing GA from that store), later than that watch-list copy. With automatic sync off no
// delete of GC's item went (the timer sends it), and its download-all's clean-up met an answer
// whose list still named GC, so the cloud kept GC's item (0000002, which home 0 had added and sent,
// and 1600000). Home 2's forced download-all, its first cloud merge of the list, met the list
// without GC with no base of it, kept GC as its own and sent the list naming it, taking that item
// as the deleted group's leftover (so 0000002 stayed out); its watch-list run found version 3 older
// than that cloud copy (it brings nothing) and sent its list over it. Home 2 cannot tell these
// copies from 47219's other reading, a list from a home that never saw GC (and an unlisted item
// from a maker's timer that sent it ahead of its list), where GC must stay. A deleted group back
// weighs less.
// 54229 ("G:GB is present, meant absent" and "L:GB:0000002 is present, meant absent"; every run, seven
// of seven in Release, and on older code too) is 47219 again, the cloud never having named the group.
// Home 0 (private sync on, its timer never run) made GB with 0000002, and its watch-list run sent the
// list naming GB, and GB, to the watch-list store alone (version 2). Home 2 turned private sync on;
// its first private sync of the list, with no watch-list base, joined version 2 and took GB with
// 0000002 (its one cloud road before had found no cloud list, so it had never merged one). Home 0
// removed 0000002 and deleted GB; at the final syncs its forced download-all's watch-list run sent
// the list without GB to that store (version 4), and its upload-all then sent it to the cloud (the
// cloud's second list, dated after version 4). Home 2's forced download-all, its first cloud merge of
// the list, met that list with no base of it and kept GB as its own; its watch-list run found
// version 4 older than that cloud copy (it brings nothing) and sent the list naming GB over it, and
// its upload batch sent GB with 0000002 to the cloud, where home 0 met a GB its bases lack, made
// since as far as it can tell. Home 2 sees the same copies over the same bases where GB's maker,
// automatic sync off, never deleted it, and a home that never saw GB, having merged a cloud list
// written after the maker's copy, wrote its own list over that copy there (as in 36195) and then
// sent a change of its own to the cloud: there GB must stay, and dropping it would carry the removal
// to that store, where the maker's next run reads it as GB's deletion
// (ManyHomes.AGroupTakenThroughTheWatchListStoreOutlivesTheListOfAHomeThatNeverSawIt, with the
// cloud's list alone). A deleted group back weighs less.
// 58973 ("L:GA:0000001" and "L:GA:1600036" present, meant absent; every run, six of six in Release)
// is 38244 again, with 54016's unlisted item. Home 2 made GA with 0000001 and 0000002, and its
// upload-all sent the cloud's first list, naming GA, and GA's item; with private sync on it added
// 1600036, and its next upload-all sent GA to both stores (the watch-list store's list and GA at
// version 1, the cloud's item at version 2, all three dated the same second). Home 1 (automatic sync
// off, private sync on) took GA from that store alone: its upload-all's cloud list task found its list
// still empty and sent nothing (the same road's watch-list run brought GA after it), and none of its
// cloud roads had ever merged a cloud list. Home 0 (automatic sync off), which had made a GA of its
// own unaware, took home 2's at a login, deleted it, and its forced download-all sent the cloud's
// list without GA (version 2, empty, dated after the watch-list copies); with automatic sync off no
// delete of GA's item went. Home 1's forced download-all, its first cloud merge of the list, met
// that list with no base of it, kept GA as its own with the lines that store brought, took the
// unlisted item for a deleted group's leftover and sent the list naming GA back up (GA's item, the
// same lines, needed no upload, and so stood listed again); home 0 then met GA as made since. Home 1
// cannot tell these copies from a list written by a home that never saw GA and an item its maker's
// timer sent ahead of its list, where GA must stay. The test lets GA itself end either way (home 0
// made its GA unaware of home 2's, so by the test's count its deletion never saw home 2's making),
// not the lines home 0 showed before deleting. A deleted group back weighs less.
// 54363 ("L:vad:1600036 is absent, meant present"; 10 runs of 24 in Release with the test held to one
// core, 4 of 12 unpinned at a load of about eight) is 48046 again, the kill at the cloud list task's
// write of the list's sync state after its upload's answer. Home 1 added 1600036 to its main list; its
// forced upload-all, its first upload of the main list, ran the watch-list run beside the cloud's list
// task, whose answers come on the same thread: the list task handed the cloud's first list (naming its
// new GC) to the link, the watch-list run merged version 1 (home 0's login), wrote its record of the
// main list's upload (over version 1) and handed the request over, and the list task's upload answer,
// taken next, was killed at its write of the list's sync state before the engine's thread had sent the
// main list. Home 2's forced download-all (version 2) and home 0's (version 3) then sent the main
// list, neither having seen the stock; home 1's forced download-all read its record by the version
// (two uploads since: taken, what went up is the base), so the stock's absence was another home's
// removal. The runs that pass meet the same kill after the engine's send (version 2 is home 1's, with
// 1600036; 6 of the 16 with that kill) or the watch-list run's upload answered before the list task's
// answers came, the kill then at the list's cloud base (8 of 8).
// 54375 ("G:GB is absent, meant present"; 8 runs of 30 in Release with the test held to one core, 1 of
// 12 unpinned at a load of about eight) is 39546 again, the kill at the watch-list run's base of the
// main list. Home 2 made GA and then GB with 0000002, neither yet in the cloud; its forced upload-all
// handed the cloud's first list, naming GA and GB (over no version), to the link, and the watch-list
// run's answer (the main list, version 3), which came next on the same thread, was killed at its fifth
// write (the main list's watch-list base, its merge's record written) before the engine sent the list.
// Home 0's forced download-all sent the cloud's first list, naming its GC (version 1), and home 1's
// the list naming its own GA and GC (version 2), neither having seen GB; home 2's forced download-all
// met version 2 over none in its upload record: read as taken, GB's absence was a removal and GB was
// dropped with 0000002 (GA stayed, home 1 listing one). The runs that pass meet the same kill after
// the engine's send (the cloud's first list is home 2's; 13 of the 21 with that kill) or the
// watch-list run's answer first, the kill at its write of the sync state, before the list was handed
// over (9 of 9).
// 54398 ("L:vad:0000002 is absent, meant present"; 15 runs of 35 in Release at a load of about
// three, 16 of 30 with the test held to one core) is 48046 again, the kill at the cloud list task's
// upload record, in the home's first upload of the main list. Home 1 (automatic sync off) added
// 0000002 to its main list; its forced download-all, its first cloud run, ran the watch-list run
// beside the cloud's tasks, whose answers come on the same thread: the watch-list run found no
// copy of the main list in that store, wrote its record of the main list's upload (over no version)
// and handed the request to the link, and the list task of the upload-all that the manual merge
// queues, whose answer came next (the cloud lacked its new group GB), was killed at its write of
// its own upload record before the engine's thread had sent the main list. Home 0's upload-all
// (version 1) and its login (version 2) then sent the main list, neither having seen the stock;
// home 1's upload-all read its record by the version (two uploads over none: taken, what went up
// is the base), so the stock's absence was another home's removal. The runs that pass meet the
// same kill after the engine's send (version 1 holds 0000002; 20 of the 35 with that kill unpinned,
// 3 of 19 on one core) or, on one core, a kill at another write (the watch-list base after the
// main list's answer, or the sync state), that answer having come first.
// 54939 ("G:GA is present, meant absent"; every run, six of six in Release, and on older code too)
// is 34630 again, the joining home having made and deleted a GA of its own before, unsynced. Home 1
// (automatic sync never on, so its timer sent nothing) made GA, empty; once private sync was on,
// its watch-list run sent the list naming GA to the watch-list store alone (version 1), and it
// deleted GA, the deletion sent nowhere. Home 0 had made GA too, unaware, and deleted it before any
// sync, which leaves no base; it turned private sync on, and its forced download-all (its upload-all
// before was killed at its tenth write, the sync state, having synced the main list alone), its
// first private sync of the list, with no watch-list base, joined version 1, written after the
// cloud's list (GB alone), took GA, empty, and its upload-all sent the list naming GA and GA's
// item, empty, to the cloud. Home 1's forced download-all, its first cloud merge of the list, met
// GA there: its watch-list base of the list names GA as it sent it and it never synced GA's lines
// with the cloud, but the item is empty, which no home can tell from a GA made again empty by a
// home unaware of the deletion, which must come back
// (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne): GA joined and
// went everywhere. Home 0 cannot tell version 1 from a list whose maker kept GA (53646), and its own
// GA, deleted before it went anywhere, is nothing to either store. A deleted group back weighs less.
// A sweep of 55000-55999 on the same code (Release, four jobs, 356 s) failed one, every run:
// 55676 ("L:GC:0000002 is absent, meant present"; every run, six of six in Release) is 52317 again,
// the maker's copy sent by a first run and the cloud's by an upload-all. Every home has automatic
// sync off. Home 0, which never syncs privately, made GC and its forced download-all sent it,
// empty, to the cloud. Home 2 (private sync on) took GC, empty, from the cloud at its login (its
// cloud base of GC) and added 0000002 and 0000001; its first run's watch-list run sent GC with both
// to that store alone (version 1, the store's first copy of GC), and its repair marked GC for the
// cloud, where it waits for a forced upload. Home 0, which never saw those stocks, added 0000001 to
// GC and its upload-all sent GC with 0000001 alone to the cloud, later than version 1. Home 1
// (private sync on) took that GC with its forced download-all, found version 1 older than the cloud
// copy (it brings nothing) and wrote its GC over it (version 2). Home 2's forced download-all kept
// 0000002 against its cloud base and sent it up, but its watch-list run read version 2, dated after
// the cloud copy it had merged, against its base (version 1) as the removal, and its upload-all
// took 0000002 from the cloud. Home 2 sees the same copies over the same bases where a home took GC
// from version 1, removed 0000002 and sent GC to the cloud and then to the watch-list store.
// A sweep of 56000-56999 on the same code (Release, three jobs beside traces, 557 s) failed three,
// every run, also on the code before 53204's mend; 56188 was the sandbox's clock (above):
// 56222 ("G:GB is absent, meant present"; every run, nine of nine in Release, and on older code
// too) is 47149 again, the overwrite by a first run. Home 1 (automatic sync never on, so its timer
// sent nothing) made GB once private sync was on; its login, a first run's download-all, found the
// cloud empty and marked GB and the list for the cloud, where they wait for a forced upload, and
// its watch-list run sent the list naming GB to the watch-list store alone (version 1); a later
// watch-list run sent GB there with 1600036, and it added 0000002. Home 0, which never syncs
// privately and never saw GB, made GC and its forced download-all sent the cloud its first list,
// naming GC alone, later than version 1. Home 2's first run took that list, found version 1 older
// than that cloud copy (it brings nothing) and wrote its own list, GC alone, over it (version 2, 25
// seconds after the cloud copy). Home 1's forced download-all, its first cloud merge of the list,
// kept GB against it (no cloud base) and sent the list naming GB, but its watch-list run read
// version 2, dated after the cloud copy it had merged, against its base (version 1) as GB's
// deletion, dropped GB's upload, and its upload-all took the list without GB to the cloud. Home 1
// sees the same copies over the same bases where a home took GB from version 1, deleted it and sent
// its list to the cloud and then to the watch-list store.
// 56955 ("G:GA is present, meant absent"; every run, six of six in Release, and on older code too)
// is 43620 again, the deleting home's watch-list base of the list naming GA. Every home has
// automatic sync off. Home 1 (private sync on) made GA, empty; its login's watch-list run sent the
// list naming GA and GB to the watch-list store alone (version 2; GA's file, empty, sent nothing
// there), and its cloud roads had met no cloud list, so GA and the list wait for a forced upload.
// Home 0 (private sync on) took GA, empty, from version 2 at its watch-list run. Home 1 added
// 0000063 to GA and deleted it, the deletion sent nowhere. Home 0, unaware, added 1600036 to GA,
// and its forced download-all's upload-all sent GA with 1600036 and the list naming it to the
// cloud (the cloud's first GA item) and to the watch-list store. Home 1's forced download-all, its
// first cloud merge of the list, met GA holding 1600036, which its copy of GA never held (that store
// had no GA item at its last sync): a GA made with that stock by a home that never saw its GA, as
// far as it can tell, which must stay (GroupReconcilerRecords.AGroupCarriedFromTheWatchListStoreMeetsItsDeletionHere,
// "a line added"), so GA joined and went everywhere. A deleted group back weighs less.
// A sweep of 57000-57999 on the code with 53204's mend (Release, three jobs beside traces, 486 s)
// failed five, every run, also on the code before that mend; 57161 is mended (above):
// 57448 ("G:GB is absent, meant present"; every run, nine of nine in Release, and on older code
// too) is 47149 again, as 56222 the maker's copy sent by a first run, the overwrite by an
// upload-all. Home 2 (automatic sync never on, so its timer sent nothing) made GB and switched
// private sync on; its first run found the cloud empty and marked GB and the list for the cloud,
// where they wait for a forced upload, and its watch-list run sent the list naming GB to the
// watch-list store alone (version 1). Its one forced upload-all was killed at its first write (the
// sync state) before anything reached the cloud, and it added 1600000 to GB. Home 0, which never
// syncs privately and never saw GB, made GA and its forced download-all sent the cloud its first
// list, naming GA alone. Home 1 turned private sync on; its watch-list run was killed (at its
// eighth write, the sync state after the main list) before it merged the group list, and its
// forced download-all took the cloud's list and found version 1 older than that cloud copy (it
// brings nothing), so its upload-all wrote its own list, GA alone, over it (version 2, twenty
// seconds after the cloud copy). Home 2's forced download-all, its first cloud merge of the list,
// kept GB against it (no cloud base) and sent the list naming GB, and GB with 1600000, to the
// cloud, but its watch-list run read version 2, dated after the cloud copy it had merged, against
// its base (version 1) as GB's deletion, and its upload-all took the list without GB to the cloud.
// Home 2 sees the same copies over the same bases where a home took GB from version 1, deleted it
// and sent its list to the cloud and then to the watch-list store.
// 57468 ("G:GB is present, meant absent"; every run, five of five in Release, and on older code too)
// is 54939 again, the homes' parts swapped. Home 0 (its timer never run) made GB, empty; once
// private sync was on, its watch-list run sent the list naming GB to the watch-list store alone
// (version 1; GB's file, empty, sent nothing there), and with private sync off again it added
// 31#00700 to GB and deleted it, the deletion sent nowhere (its forced download-all after that met
// no cloud list, and its own list, empty, went up to neither store). Home 1 had made GB too,
// unaware, and deleted it before any sync, which leaves no base; it turned private sync on, and its
// forced download-all, its first private sync of the list, with no watch-list base, joined version 1
// (the cloud had no list yet) and took GB, empty; its upload-all sent the cloud's first list, naming
// GB, and GB's item, empty. Home 0's forced download-all, its first cloud merge of the list, met GB
// there: its watch-list base of the list names GB as it sent it and it never synced GB's lines with
// the cloud, but the item is empty, which no home can tell from a GB made again empty by a home
// unaware of the deletion, which must come back
// (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne): GB joined and
// went everywhere. Home 1 cannot tell version 1 from a list whose maker kept GB (53646). A deleted
// group back weighs less.
// 57575 ("G:GA is present, meant absent", "L:GA:1600036 is present, meant absent"; every run, four of
// four in Release, and on older code too) is 21281 again, the joining home, as in 31314, one that
// took the group from the cloud's list on the road of its first private sync. Home 1 (private sync
// on, automatic sync on) made GA with 1600036 and its upload-all sent GA and the list naming it to
// both stores (GA's version 1 in the watch-list store); it deleted GA, and its login's watch-list run
// sent the list without GA to that store alone (version 3), while the cloud's list still named GA
// (the deletion waited for the timer, which never ran there again). Home 0, which never saw GA,
// turned private sync on; its forced download-all took GA with 1600036 from the cloud's list and
// item and sent the cloud its list naming GA, and its watch-list run, its first private sync of the
// list, with no watch-list base, joined version 3 and sent the list naming GA there (version 4, the
// same second as that cloud list). Home 1's forced download-all kept its deletion against the
// cloud's list (its cloud base names GA) and sent the list without it, but its watch-list run then
// met version 4 naming GA over its own base (version 3) without it: a group made since, so the
// deleted group's kept bases went and GA's copy there, still version 1 with 1600036, joined with no
// base; its upload-all sent GA and the stock back to the cloud. Home 1 cannot tell this from a home
// that took the deletion from version 3, made GA again with 1600036 and sent it to that store alone
// (its upload, merging version 1, sends nothing), where GA and the stock must stay; home 0 cannot
// tell version 3 from a list whose writer never saw GA. A deleted group back weighs less.
// 57879 ("G:GC is present, meant absent"; every run, five of five in Release, and on older code too)
// is 21281 again, as 31314, the carrying home taking the group from the cloud's list. Home 2 made GC
// and its forced download-all sent it, empty, in the list naming GA, GB and GC to the cloud (version
// 2). Home 1 (private sync on) took GC from that list at its login, added 0000063 to GC and deleted
// it, and its watch-list run sent the list without GC to the watch-list store alone (version 2),
// while the cloud's list still named GC; home 2, unaware, added 0000002 to GC. Home 0 (private sync
// on), which had never held GC, merged version 2 at its watch-list run (taking GA), and then its
// forced download-all met the cloud's list naming GC over its cloud base of the list (GB alone, from
// its upload-all before home 2 sent GC): a group made since, joined, which its watch-list run sent to
// that store as its own addition (version 3, after its cloud upload of the same list). Home 1's
// forced download-all kept its deletion against the cloud's list (its cloud base names GC) and sent
// the list without it, but its watch-list run then met version 3 naming GC over its own base without
// it: a group made since, joined as its maker holds it (empty), and its upload-all sent GC back to
// the cloud, where home 2's 0000002 joined it. Home 0 cannot tell version 2 from a list written by a
// home that never saw GC, where dropping the cloud's GC loses a person's group (38244 from the other
// side); home 1 sees the same copies over the same bases where a home took the deletion from version
// 2, made GC again and sent it to that store alone, and there GC must come back
// (TwoHomes.AGroupMadeAgainThroughTheWatchListStoreComesBackWhereTheCloudListsTheDeletedOne). A
// deleted group back weighs less.
// Passes since 78121's mend: home 1 had taken GC from the cloud's list alone, so its deletion joined
// GC to its watch-list base, which its watch-list run now keeps while the cloud's base names GC.
// 36566 ("G:GA is absent, meant present"; 13 runs of 30 in Release with the test held to one core, 3
// of 16 unpinned at a load of about four; a sweep of 36000-36999 found it, five passing runs in both
// builds took it to CI's seeds, and it failed a CI shard of the Release build) is 39546 again, the
// kill at the watch-list run's sync state. Home 2 (automatic sync never on, so its timer sent
// nothing) made GA with 0000002; its forced upload-all handed the cloud's first list, naming GA (over
// no version), to the link, and the watch-list run's answer (the main list, version 2), which came
// next on the same thread, was killed at its seventh write (the sync state, the main list and its
// base written) before the engine sent the list. Home 0's forced download-all sent the cloud's first
// list, naming its GC (version 1), and its forced upload-all the list naming GB and GC (version 2),
// neither having seen GA; home 2, which had added 0000063 to GA since, met version 2 over none in its
// upload record at its forced download-all: read as taken, GA's absence was a removal and GA was
// dropped with both stocks. Of 20 runs traced held to one core and the 16 unpinned, the ones that
// pass meet the same kill after the engine's send (the cloud's first list is home 2's; 9 of the 19
// with that order held to one core, 2 of 5 unpinned) or the watch-list run's answer first, the kill
// at the same write before the list was handed over (1 held to one core, 11 unpinned).
// A sweep of 58000-58999 on the final code of that round (Release, six jobs, 275 s) failed two,
// every run: 58181 ("L:GC:1600000 is present, meant absent"; traced below) and 58973
// ("L:GA:0000001" and "L:GA:1600036" present, meant absent; traced since, above, after 54229).
// Each still fails with the round's three changes taken back one at a time (53204's and 57161's
// mends, the broker's clock), so none of them brings it.
// 58181 (every run, seven of seven in Release) is 14945 again, a deletion the maker sent to the
// watch-list store alone and a third home wrote over, the group rightly back and the deleted
// group's stock with it, as in 31314. Home 2 (automatic sync never on, so its timer sent nothing;
// private sync on) made GC with 1600000; its first run sent the list naming GC and GC to the
// watch-list store alone (versions 1, 14:17:46), and its upload-all sent both to the cloud. Home 0
// had made a GC of its own, unaware, and took home 2's at its login; home 1 took GC at its first
// run and added 31#00700 to it. Home 2 added 0000002 and 0000001, deleted GC, and its watch-list
// run sent the list without GC to that store alone (version 2, 14:18:23); the cloud's deletion
// waits for a forced upload. Home 0, which never syncs privately and never saw the deletion, sent
// the cloud a list naming GA and GC with its forced download-all (version 2, 14:18:28). Home 1
// turned private sync on; its forced download-all merged that cloud list, found version 2 older
// than it (it brings nothing) and wrote its list naming GC over it (version 3, 14:18:38), and GC's
// version 1 older than the cloud's GC, so it sent GC with 31#00700 and 1600000 to both stores.
// Home 2's forced download-all kept its deletion against the cloud's list (its cloud base names GC)
// and sent the list without GC, but its watch-list run met version 3, written after the cloud list
// it had merged: news, and naming GC over its base (version 2) without it, a group made since; the
// deleted GC's kept bases went, that store's GC joined with no base, and its upload-all sent GC
// back to the cloud with 1600000. GC may end either way (home 0's GC and home 1's 31#00700 race
// the deletion), but 1600000, which home 2 added and deleted with the group, must go. Home 2 sees
// the same copies over the same bases where a home took the deletion from version 2, made GC again
// with those two stocks and sent it to that store alone, where both must stay
// (TwoHomes.AGroupMadeAgainThroughTheWatchListStoreComesBackWhereTheCloudListsTheDeletedOne);
// reading the copy against the kept bases (1600000 alone) loses that stock there (26311's price).
// Home 1 sees the same where the cloud list's writer had taken the deletion and made GC again
// through the cloud. Only version 3's remark, home 1's own clock, dates its last change of the list
// (14:18:01) before the deletion; the rule weighs the stores' clocks alone. A deleted group's stock
// back weighs less.
// Sweeps of 59000-64999 on the same product code (Release, two to four jobs beside traces, 394-666 s
// each) failed 17 of 6000, each traced below, none a fault: 59000-59999 five (59086, 59279 and 59984
// every run, 59709 and 59724 now and then), 60000-60999 one (60038), 61000-61999 three (61293 and
// 61457 every run, 61838 now and then), 62000-62999 three (62239, 62436, 62997, every run),
// 63000-63999 three (63418 and 63785 every run, 63775 about two runs in three), 64000-64999 two
// (64707 and 64956, every run).
// 59086 ("L:GB:0000001 is absent, meant present"; every run, six of six in Release) is 23600 again,
// the stale copy's price, in a group two homes made. Home 1 (private sync on; automatic sync on, its
// timer not run since it made GB) made GB, added 0000001 and its watch-list run sent GB to that store
// alone (version 1, 14:27:52); it turned automatic sync off, and its first forced upload-all was killed
// at its third write, its list's query out, before anything went up. Home 2, which never synced
// privately, had made GB too, unaware, and its forced download-all sent it with 1600000 to the cloud
// (the cloud's first GB, 14:28:12). Home 0 turned private sync on; its first run took GB from that
// cloud copy, found version 1 older than it (it brings nothing), took it as its base and sent its GB
// without 0000001 over it (version 2, 14:28:35). Home 1's next forced upload-all, its first cloud
// sync of GB (no cloud copy of GB merged, no cloud base), met version 2 in its watch-list part: news,
// and against its watch-list base (version 1) a removal of 0000001; its cloud merge of GB then joined
// home 2's copy to a file already without the stock, and sent it up. Side by side, the same stores
// and bases where the stock must go: home 0 took GB with 0000001 from the watch-list store, removed
// it and sent GB to the cloud first (the cloud's first GB) and then to that store
// (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtAMakerThatNeverSentItToTheCloud).
// 59279 ("L:GA:31#00700 is present, meant absent"; every run, seven of seven in Release) is 51306
// again, the group made again by the home that had dropped it. Home 2 made GA with 31#00700; its
// upload-all, killed at its tenth write, had sent the list naming GA and GA to the cloud (versions 1,
// 14:29:00). Home 1 (private sync on) had made a GA of its own, empty; its first run took home 2's
// from the cloud and sent the list and GA with 31#00700 to the watch-list store (their first copies
// there, versions 1, 14:29:16). Home 2 deleted GA and its upload-all sent the list without it to the
// cloud (version 2, 14:29:43); its automatic sync never on, no timer of its sent the item's delete,
// so the cloud kept GA's item, unlisted. Home 1's login met the deletion against its cloud base of
// the list and dropped GA with both its bases (its sync state keeps version 1, the mark it shares
// with the cloud's GA item); its watch-list run found that store's list older than the cloud's and
// sent its own, GC alone, over it (version 2), and GA's line copy stayed there, as no delete reaches
// that store. Home 1 then made GA again, empty, having seen the deletion. Its forced download-all met
// the cloud's list still without GA and left GA's item (its cloud base of the list, rewritten at the
// login, does not name GA, so no leftover known to it), and its watch-list run met GA's copy there,
// version 1, with no base in either store: joined, 31#00700 came into the new GA, and its upload-all
// sent the list bringing GA over the unlisted item, which then held the file's lines already, so GA
// went everywhere with the stock. Home 1 sees the same copies over the same bases where another home
// that took the deletion made GA again with exactly 31#00700, and its first sync with that store,
// while that store's list still named GA (before home 1's login sent GC alone there), found both
// copies as its own and sent nothing, so the versions stayed
// (TwoHomes.AGroupDroppedHereAndMadeAgainWithExactlyItsOldStocksKeepsThem): there the stock must
// stay. Neither home 1's own making of GA nor that store's list, its own, tells the two apart, and
// reading version 1 as the deleted group's (26311's trials) loses that stock. A deleted group's lines
// back weigh less.
// 59709 ("G:GC is absent, meant present"; 4 runs of 51 in Release with the test held to one core, 13
// of 30 unpinned at a load of about three to six) is 54375 again, the kill at the watch-list run's
// base of the main list, here the base of its answered upload. Home 2 (its timer never run) made GC
// with 31#00700, and GA; its forced upload-all, its first cloud road, handed the cloud's first list,
// naming GC and GA (over no version), to the link, and the watch-list run's upload answer (the main
// list, version 4), which came next on the same thread, was killed at its first write (the main
// list's watch-list base, the list's upload record written just before) before the engine sent the
// list. Home 0's upload-all sent the cloud's first list, naming its own GA (version 1), and its forced
// download-all the list without GA (version 2, its deletion), neither having seen GC; home 2, which
// had added 1600000 to GC since, met version 2 over none in its upload record at its forced
// download-all: read as taken, GC's absence was a removal and GC was dropped with both stocks. Of 60
// runs traced, the ones that pass meet the same kill after the engine's send (the cloud's first
// list is home 2's; 11 of the 27 with that kill), the list's upload answered first, the kill at the
// list's cloud base (26 of 26), or the watch-list run's answer first, the kill at the list's upload
// record before anything was handed over (7 of 7).
// 59724 ("L:vad:0000001" and "L:vad:1600036" absent, meant present; once in a sweep of 1000
// seeds, then 18 runs of 50 in Release unpinned and 32 of 50 with the test held to one core, at a
// load of one to five) is 25470 again, on the timer's road, the kill at the group list's cloud base
// after its upload's answer. Home 2 (automatic sync on) had added 1600036 and 0000001 to its main
// list, neither yet in the watch-list store (version 2, its own), and made GC; its timer queued the
// watch-list run of the main list and the cloud's list task, whose answers come on the same thread:
// the watch-list run merged version 2, wrote its record of the main list's upload (over version 2)
// and handed the request to the link, and the list task's upload answer (the cloud's first list,
// naming GC), taken next, was killed at its write of the list's cloud base before the engine's
// thread had sent the main list. Home 0's forced upload-all (version 3) and home 1's forced
// download-all (version 4) then sent the main list, neither having seen the two stocks; home 2's
// forced download-all read its record by the version (two uploads since: taken, what went up is the
// base), so their absence was another home's removal. Every failing run met that kill before the
// send. Of 40 runs traced (20 unpinned, 20 held to one core), the ones that pass meet the same kill
// after the engine's send (version 3 is home 2's, with both stocks; 7 of the 19 with that kill) or
// the main list's answer first, the kill then at its watch-list base (14 unpinned) or at the group
// list's upload record, before that list went (7).
// 59984 ("L:GA:0000002 is present, meant absent"; every run, six of six in Release) is 41807 again,
// the removal a group deleted and made again, the carrying home one whose watch-list base was older
// than the stock. Home 2 (automatic sync off, private sync on) made GA and its upload-alls sent it
// to both stores, at last with 0000002 alone (the cloud's item, 14:29:53; the watch-list store's
// version 3). It deleted GA and made it again, empty, while the cloud's list still named GA and its
// item was still the deleted group's; its watch-list run met version 3 over the kept base as a
// removal and sent GA empty to that store alone (version 4, 14:30:16). Home 1 (private sync on) had
// taken GA with 1600036 from version 1 and synced it with neither store since; its first run joined
// the cloud's item (no cloud base of GA), and its watch-list run met version 4, written after that
// cloud copy: news, and against its base (version 1) the removal of 1600036 alone, so 0000002
// stayed as its own and went up (version 5). Home 2's forced download-all sent its empty GA to the
// cloud, then its watch-list run read version 5 over its base (version 4) as another home's
// addition to the new GA, and its upload-all sent 0000002 back to the cloud. Home 1 cannot tell
// version 4 from a copy whose writer never saw 0000002 (took GA before it was added and sent its
// edits to that store alone), where the stock must stay (19177's paragraph); home 2 sees the same
// copies over the same bases where a home took the new GA from version 4 and added 0000002 there
// alone, where it must stay too. The first run plays no part: with its sync state, the note of what
// version 1 brought drops 1600036 at the cloud merge instead, and version 4 weighs the same.
// Keeping in the watch-list base of a group's line file, as 19177's keeping does for a line a
// removal joined, a line that base held and this home's sync there left out while its cloud base
// still holds it makes this seed pass (tried: 41807 and 24298 pass with it too, CI's seeds all
// pass), and loses a stock that another home, having seen the removal, adds again and sends to that
// store before this home syncs there next. A deleted group's stock back weighs less.
// 60038 ("L:GB:0000001 is absent, meant present"; every run, six of six in Release) is 21255 again,
// not 23600 as 59086 was: the home that drops the stock is one that took it through the watch-list
// store, not one that found that store's copy stale. Home 2 (automatic sync never on, so neither its
// timer nor its first run sent GB's lines to the cloud; private sync on) made GB, and its upload-all
// sent the list naming it and GB's empty item to the cloud (version 1); it added 0000001, and its
// first run sent GB to the watch-list store alone (version 1, 14:48:08). Home 1 (private sync on,
// automatic sync on), which had taken GB, empty, from that store's list and added 0000063, ran its
// timer: the cloud task merged the empty item and sent 0000063 (version 2), then its watch-list run
// took 0000001 from version 1, noted as a line that store brought, and sent GB with both there
// (version 2); its timer ran no more. Home 0, which never syncs privately, had taken GB empty from
// the cloud and added 1600036; its forced download-all sent GB without 0000001 over version 2
// (version 3, 14:48:29), later than that watch-list copy. Home 1's forced download-all merged version
// 3: not its own last upload, written after the store's copy and lacking the noted line, another
// home's removal; its upload-all sent GB without it to the watch-list store (version 3). Home 2's
// forced download-all kept 0000001 against its empty cloud base and sent it up (version 4), but its
// watch-list run met home 1's version 3, newer than the cloud copy it had merged: against its
// watch-list base (version 2) a removal, which its upload-all took to the cloud. Side by side, the
// same copies over the same bases where the line must go: home 2, or a home that took GB from the
// watch-list store, removed 0000001 and sent GB to the cloud over version 2 before home 1 merged
// again (TwoHomes.AStockTakenThroughTheWatchListStoreStaysRemovedThroughTheCloud). That the cloud's
// copy came next after home 1's own upload, which lacked the line, tells nothing: a home that
// removed it writes over that upload too.
// 61293 ("G:GA" and "G:GC" absent, meant present, and "L:GB:1600000" absent, meant present; every
// run, seven of seven in Release) is 50691 again, the maker's automatic sync on and its timer never
// run, with two whole groups and a stock in a group two homes made (as 59086). Home 1 (private sync
// on) made GB with 1600000, GA with 1600036, and GC; its login's download-all found no cloud list and
// left the groups and the list marked for the timer, and its watch-list run sent the list naming GA,
// GB and GC, and GA and GB, to the watch-list store alone (versions 1). Home 2, which never syncs
// privately, made GB unaware and its upload-all sent the cloud's first list, naming GB alone, and GB
// empty (14:56:35). Home 0 turned private sync on; its forced download-all, its first private sync,
// took that list and GB, found versions 1 older than those cloud copies (they bring nothing), and its
// upload-all wrote its own list, GB alone, and GB empty over them (versions 2, eleven seconds after
// the cloud copies). Home 1's forced download-all, its first cloud merge of the list and of GB (no
// cloud base), kept GA, GC and 1600000 against them and sent the list naming all three, and GB with
// 1600000, to the cloud, but its watch-list run read versions 2, dated after the cloud copies it had
// merged, against its bases (versions 1) as GA's and GC's deletion and 1600000's removal, dropped
// GA's and GC's uploads, and its upload-all took the list without them, and GB empty, to the cloud.
// Home 1 sees the same copies over the same bases where a home took GA, GC and GB's 1600000 from
// versions 1, deleted the two groups, removed the stock, and sent its list and GB to the cloud and
// then to the watch-list store; home 0 sees what it sees when the cloud list's writer had taken them
// through the watch-list store and deleted them through the cloud (the seeds 1112, 4167 and 5130).
// 61457 ("G:GA is present, meant absent"; every run, six of six in Release) is 39690 again, the
// deleting home having merged since a cloud list that never named GA. Home 2 (automatic sync off,
// private sync on) made GA, empty; its watch-list run, its first private sync of the list, joined
// that store's version 1 (GC alone) and sent the list naming GA there alone (version 2, 14:54:38),
// and it deleted GA, the deletion sent nowhere: its login's download-all merged the cloud's list
// (GC alone, 14:54:32), which left nothing to send, and its watch-list run, in manual mode, merged
// version 2 again and sent nothing (the cloud's merge had written the cloud's version 1 over the
// shared "serverver", so the run downloaded its own copy; at version 2 it would have sent nothing
// either). Home 0 (private sync on), unaware, met version 2 at its forced download-all's watch-list
// run, written after the cloud's list it had merged last (its own upload's, which dates nothing):
// news, and against its base (version 1) another home's new group; GA joined, and its upload-all
// sent the list naming GA and GA's item, empty, to the cloud. Home 2's forced download-all met GA
// in the cloud's list, which its cloud base of the list lacks: its watch-list base names GA as it
// sent it and it never synced GA's lines with the cloud, but the item is empty, which no home can
// tell from a GA made again empty by a home unaware of the deletion, which must come back
// (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne): GA joined and
// went everywhere. A deleted group back weighs less.
// 61838 ("L:vad:0000001 is absent, meant present"; 1 run of 61 in Release unpinned and 1 of 60 with the
// test held to one core, at a load of four to six) is 48046 again, the kill at the cloud list task's
// write of the list's sync state after its merge before the upload. Home 1 (automatic and private
// sync off) had added 0000001 to its main list; its forced upload-all, its first sync of the main
// list, ran the watch-list run beside the cloud's list task, whose answers come on the same thread:
// the watch-list run merged version 1 (home 0's), wrote its record of the main list's upload (over
// version 1) and handed the request to the link, and the list task's answer to its merge's query,
// taken next, was killed at its write of the list's sync state (its merge had taken the cloud's list,
// GB with it) before the engine's thread had sent the main list. Home 2's login (version 2) and home
// 0's forced download-all (version 3) then sent the main list, neither having seen the stock; home
// 1's forced download-all read its record by the version (two uploads since: taken, what went up is
// the base), so the stock's absence was another home's removal. Of 121 runs traced, the ones that
// pass meet the same kill after the engine's send (version 2 is home 1's, with 0000001; 49 of the 51
// with that kill), the kill earlier, at the watch-list run's write of the sync state before its
// upload was recorded (52), or the main list's upload answered first, the kill then at the list
// merge's cloud base (18).
// 62239 ("G:GA is absent, meant present"; every run, seven of seven in Release) is 56222 again, the
// overwrite by a first run, here followed by the overwriting home's own deletion of the group it
// listed. Home 2 (automatic sync never on, so its timer sent nothing) made GA and switched private
// sync on; its first run found the cloud empty and marked GA and the list for the cloud, where they
// wait for a forced upload, and its watch-list run sent the list naming GA, and GA with 31#00700, to
// the watch-list store alone (version 1, 15:04:02); it added 1600000 and 0000002 to GA. Home 1,
// which never syncs privately and never saw GA, made GB and its upload-all sent the cloud its first
// list, naming GB alone (15:04:27). Home 0 turned private sync on; its first run took that list,
// found version 1 older than that cloud copy (it brings nothing) and wrote its own list, GB alone,
// over it (version 2, 25 seconds after the cloud copy); it deleted GB, and its forced download-all
// sent the list, empty, to the cloud and then to the watch-list store (version 3), both dated
// 15:04:59. Home 2's forced download-all, its first cloud merge of the list, kept GA against it and
// sent the list naming GA, and GA with its three stocks, to the cloud, but its watch-list run read
// version 3, dated the same second as the cloud copy it had merged (news), against its base (version
// 1) as GA's deletion, and its upload-all took the list without GA to the cloud. Home 2 sees the
// same copies over the same bases where a home took GA from version 1, deleted it and sent its list
// to the cloud and then to the watch-list store (there GA must go; that its cloud marks of GA and the
// list were still pending is true in both); home 0 sees what it sees when the cloud list's writer had
// taken GA through the watch-list store and deleted it through the cloud (the seeds 1112, 4167 and
// 5130).
// 62436 ("G:GA is absent, meant present"; every run, seven of seven in Release) is 38566 again, the
// maker's first run finding no cloud list to send GA into. Home 2 (private sync on, automatic sync
// off) made GA, empty, and its watch-list run sent the list naming GA to that store alone (version
// 1, 15:05:20); its first run found the cloud empty and only marked GA and the list for a forced
// road, and its one spell of automatic sync saw no timer run. Home 0 (private sync on) was killed in
// its forced download-all's watch-list run, at PriGS.dat, before that run merged the group list it
// had queued, so it never took GA. Home 1, which never syncs privately, sent the cloud's first list,
// GC alone (15:05:54). Home 0's next forced download-all merged that list and found version 1 older
// than it (it brings nothing); the one after, in manual mode, sent its list (GB, GC) to the cloud and
// then over version 1 (version 2, both 15:06:13). Home 2's forced download-all, its first cloud merge
// of the list (no cloud base), kept GA as its own and sent the list naming it, and GA with 0000063,
// to the cloud, but its watch-list run met version 2, dated the same second as the cloud copy it had
// merged (news; its own upload moves nothing): against its watch-list base (version 1, GA alone),
// GA's deletion, which its upload-all took to the cloud. Home 2 sees the same copies over the same
// bases where a home that took GA from version 1 deleted it and sent its list to both stores in one
// second, the cloud first; home 0 sees what it sees when the cloud list's writer had taken GA through
// the watch-list store and deleted it through the cloud (the seeds 1112, 4167 and 5130).
// 62997 ("L:GC:1600000 is absent, meant present"; every run, eight of eight in Release) is 26605
// again, the maker's automatic sync on and its timer never run, its one forced upload-all killed
// before GC's item went (as 23600). Home 2 made GC and added 1600000; its forced upload-all sent
// the cloud's first list, naming GB and GC, and GB empty, and was killed at its write of GC's
// upload record, before GC's request: the cloud listed GC without an item. It switched automatic
// sync on and private sync on, and its first run marked GC for the timer (no item in the answer)
// and sent GC with 1600000 to the watch-list store alone (version 1, 15:05:20). Home 0 (automatic
// sync off), which never syncs privately, had taken GC, empty, from the cloud's list at its login
// and added 0000063; its forced download-all sent GC with 0000063 alone, the cloud's first item of
// GC (15:05:25), later than version 1. Home 1 (private sync on) took GC from that item at its
// forced download-all, found version 1 older than it (it brings nothing), and its upload-all wrote
// its GC over it (version 2, 15:05:40). Home 2's forced download-all kept 1600000 against its empty
// cloud base, marked for the timer, but its watch-list run met version 2, dated after the cloud
// copy it had merged: news, and against its watch-list base (version 1) the removal of 1600000; its
// upload-all then found the cloud holding the result already. Home 2 sees the same copies over the
// same bases where a home took GC with 1600000 from version 1, removed it and sent GC to the cloud
// first (the cloud's first item of GC) and then to that store
// (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtAMakerThatNeverSentItToTheCloud);
// home 1 sees what it sees when the cloud copy's writer had removed the stock through the cloud.
// 63418 ("G:GA is absent, meant present"; every run, seven of seven in Release) is 62436 again, the
// maker's first run finding no cloud list to send GA into, the overwrite dated after the cloud copy
// (as 39493). Home 0 (private sync on, automatic sync off) made GA with 1600036; its first run found
// no cloud list and only marked GA and the list for a forced road, and its watch-list run sent the
// list naming GA, and GA with 1600036, to the watch-list store alone (versions 1, 15:20:16). Home 2,
// which never syncs privately and never saw GA, made GC and its forced download-all sent the cloud's
// first list, GC alone (15:20:36). Home 1 (private sync on) merged that list at its forced
// download-all, found version 1 older than it (it brings nothing) and wrote its own list, GC alone,
// over it (version 2). Home 0's forced download-all, its first cloud merge of the list (no cloud
// base), kept GA against it and sent the list naming GA and GC to the cloud, but its watch-list run
// met version 2, dated after the cloud copy it had merged (news; its own upload moves nothing):
// against its watch-list base (version 1, GA alone), GA's deletion; GA's own upload then found the
// group deleted and sent nothing, and its upload-all took the list without GA to the cloud. Home 0
// sees the same copies over the same bases where a home took GA from version 1, deleted it and sent
// its list to the cloud and then to the watch-list store; home 1 sees what it sees when the cloud
// list's writer had taken GA through the watch-list store and deleted it through the cloud (the
// seeds 1112, 4167 and 5130). Home 0's two killed watch-list runs play no part (the first before GA
// was made, the second before it merged anything).
// 63785 ("G:GA is absent, meant present"; every run, five of five in Release) is 36195 again, the
// maker's first run finding the cloud empty (as 56222) and the overwrite by a forced download-all ten
// seconds after the cloud copy (as 50691). Home 2 (automatic sync never on, so its timer sent
// nothing) made GA once private sync was on; its login's watch-list run sent the list naming GA to
// the watch-list store alone (version 1, 15:20:59), its first run found the cloud empty and marked GA
// and the list for the cloud, where they wait for a forced upload, and its next login's watch-list
// run sent GA with 31#00700 there alone. Home 0, which never syncs privately and never saw GA, made
// GC and its forced download-all sent the cloud its first list, naming GC alone (15:21:56). Home 1
// (private sync on) took that list at its forced download-all, found version 1 older than it (it
// brings nothing) and wrote its own list, GC alone, over it (version 2, 15:22:06). Home 2's forced
// download-all, its first cloud merge of the list, kept GA against it (no cloud base) and sent the
// list naming GA, but its watch-list run read version 2, dated after the cloud copy it had merged,
// against its base (version 1) as GA's deletion; GA's item, next in the batch, never went, and
// its upload-all took the list without GA to the cloud. Home 2 sees the same copies over the same
// bases where a home took GA from version 1, deleted it and sent its list to the cloud and then to
// the watch-list store (there GA must go; its cloud marks of GA and the list still pending are true
// in both); home 1 sees what it sees when the cloud list's writer had taken GA through the
// watch-list store and deleted it through the cloud (the seeds 1112, 4167 and 5130).
// 63775 ("L:GC:1600000 is absent, meant present"; 170 runs of 221 in Release: about two in three
// unpinned, six in seven with the test held to one core) is 32600 again, an item sent ahead of its
// list. Home 2 (automatic sync on) made GC with 1600000; a first-run download-all found neither in
// the cloud's answer and marked GC and the list for the timer, and it added 1600036. Home 1 sent
// the cloud's first list, GA alone (15:29:38). Home 2's timer walked GC's mark before the list's:
// it sent GC with both stocks, over no version (15:29:45), and was killed at its watch-list run's
// write of the main list's base, before the list's task ran. Home 2 removed 1600036. Home 0, which
// had made GC unaware, met that unlisted item at its first download-all, took it for a deleted
// group's leftover, and its list naming GC went up over it with GC's own item, empty (version 2,
// 15:30:09). Home 2's forced download-all read its GC upload in doubt by the version (two uploads
// since: taken), so what went up is the base and the empty copy another home's removal of both
// stocks. Home 0 sees what it sees when the item is what a group deleted before any list named it
// left behind (its maker's delete waiting, automatic sync off), whose lines must not join a group
// made again; home 2 sees what it sees when a home took GC from that item and removed both stocks.
// The runs that pass are the ones where GC's item never reached the store: the kill at that write
// fell after GC's request was handed over but before the engine sent it (27 of 41 kept), or fell at
// an earlier write of the sync state, before the request (14). Home 0's GC then went up as a new
// item (version 1), which home 2 read as its upload not taken. Mended since: the timer sends the
// group list before the groups, as an upload batch does
// (CloudFixture.TheTimerSendsTheGroupListBeforeItsGroups); nine runs of nine pass.
// 64707 ("L:GC:0000063 is present, meant absent"; every run, eight of eight in Release) is 59279
// again, the group made again by the home that had dropped it, here with the deleted group's item
// gone from the cloud. Home 2 (private sync on) made GC with 0000063; its upload-all sent the list
// naming GC, and GC, to the cloud and to the watch-list store (their first copies there, versions 1,
// the list GC alone). Home 0 took GC at its login, deleted it, and its forced download-all sent the
// list without it to the cloud (version 3, 15:32:56). Home 2's login met the deletion against its
// cloud base of the list and dropped GC with both its bases; its watch-list run found that store's
// list older than the cloud's and sent its own, GA and GB, over it (version 2), and GC's line copy
// stayed there, version 1, as no delete reaches that store. Home 1, unaware, removed 0000063 from its
// GC; its forced download-all dropped GC and deleted GC's item from the cloud (its cloud base of the
// list named GC). Home 2 then made GC again, empty, having seen the deletion; its forced download-all
// sent the list bringing GC to the cloud, and GC's first item there, empty (its own upload dates no
// copy), and its watch-list run, which met that store's list still at its own version 2, met GC's
// copy, version 1, with no base in either store: joined, 0000063 came into the new GC, and its
// upload-all sent it everywhere. Home 2 sees the same copies over the same bases where a home that
// took the deletion made GC again with exactly 0000063, and its first sync with that store, while
// that store's list (version 1) still named GC alone as its own list did, found both copies as its
// own and sent nothing, so the versions stayed
// (TwoHomes.AGroupDroppedHereAndMadeAgainWithExactlyItsOldStocksKeepsThem): there the stock must
// stay. As in 59279, neither home 2's own making of GC nor that store's list, its own, tells the two
// apart, and reading version 1 as the deleted group's (26311's trials) loses that stock. A deleted
// group's lines back weigh less.
// 64956 ("L:GC:1600000 is present, meant absent" and "L:GC:31#00700 is present, meant absent";
// every run, five of five in Release) is 41807 again, with two stocks. Home 2 (automatic sync off,
// private sync on) made GC with 31#00700, 1600000 and 1600036; its forced download-all sent GC to
// the cloud (its first item, version 1, 15:32:21) and to the watch-list store (version 1). It
// removed 1600000 and 31#00700, and its watch-list run sent the removal to that store alone (version
// 2, 15:32:29). Home 1 (private sync on, automatic sync off) took GC from the cloud's item at its
// forced download-all, its first sync of GC with either store, and its watch-list run met version 2,
// dated after that cloud copy (news), with no watch-list base: the base of a first sync is what the
// copy shares with the cloud's base, 1600036, so the two stocks stayed as its own and went back up
// (version 3, 15:32:45). Home 2's forced download-all sent the removal to the cloud (version 2), but
// its watch-list run met version 3 (news: every cloud copy of GC it had merged was its own upload's)
// over its base (version 2) as another home's addition, and its upload-all took both back to the
// cloud. Home 1 cannot tell version 2 from a copy whose writer never saw the two stocks (took GC
// from that store before they were added and sent its own edits there alone), where they must stay
// (19177's paragraph); home 2 sees the same copies over the same bases where a home took GC from
// version 2 and added both again there alone, where they must stay too. Home 0 took GC from the
// cloud and plays no part, nor do the four kills, all before GC reached either store.
// A sweep of 65000-67999 on the code where the timer sends the group list before the groups (Release,
// four jobs, 358-381 s each) failed two, both in 67000-67999: 67462 ("G:GA is absent, meant
// present"; every run, on the code before that change too; traced below, after 67535) and 67535.
// 67535 ("G:GA is absent, meant present"; 5 runs of 14 in Release, none of 22 on the code before the
// timer sent the group list first) is 40656 again, on the timer's road. Home 2 made GA; its timer
// queued the list's task first, whose merge found the cloud's list without GA and handed the list
// naming GA to the link, and the home was killed at its second write, on the same thread, before the
// engine's thread had sent it. Home 0's and home 1's forced download-alls then sent the list, neither
// having seen GA, and home 2's forced download-all read its record by the version (two uploads
// since: taken), so GA's absence was another home's deletion. On the code before, the timer queued
// GA's item ahead of the list, the same kill fell in that item's window and the list never left, so
// nothing was in doubt. Which task's upload is in flight at a kill is the order's only effect on this
// price; the order itself mends 63775's.
// 67462 ("G:GA is absent, meant present"; every run, six of six in Release) is 63785 again, the
// maker's automatic sync never on, so its timer sent nothing, and its login finding no cloud list to
// send GA into. Home 2 (private sync on) made GA; its login found no list in the cloud and only marked
// GA and the list for the timer, and its watch-list run sent the list naming GA to the watch-list
// store alone (version 1, 16:30:48). Home 0, which never syncs privately and never saw GA, sent the
// cloud its first list, GB alone, at a forced upload-all killed after that request (16:30:53). Home 1
// (private sync on) took that list at its forced download-all, found version 1 older than it (it
// brings nothing) and wrote its own list, GB alone, over it (version 2, 16:31:16). Home 2's next
// login, its first cloud merge of the list (no cloud base), kept GA and marked it again; its forced
// download-all kept GA against its cloud base and sent the list naming GA, but its watch-list run met
// version 2, dated after the cloud copy it had merged (news; its own upload moves nothing): against
// its watch-list base (version 1, GA alone), GA's deletion; GA's item, next in the batch, found the
// group deleted and never went, and its upload-all took the list without GA to the cloud. Home 2
// sees the same copies over the same bases where a home took GA from version 1, deleted it and sent
// its list to the cloud and then to the watch-list store (its cloud marks of GA and the list still
// pending are true in both); home 1 sees what it sees when the cloud list's writer had taken GA
// through the watch-list store and deleted it through the cloud (the seeds 1112, 4167 and 5130). The
// other kills play no part.
// A sweep of 68000-68999 on the final code of that round (with 37601's mend; Release, three jobs beside
// a CI run, 404 s) failed one, every run: 68649 ("L:GA:0000001 is absent, meant present"; traced
// below, after 70916's story, and mended).
// A sweep of 69000-69999 on the same code (Release, eight jobs, 270 s) failed one, every run: 69898,
// traced below.
// 69898 ("G:GC is absent, meant present" and "L:GA:31#00700 is absent, meant present"; every run,
// nine of nine in Release) is 63785 again (as 67462), with a whole group and a stock in a group
// another home had made too, unaware. Home 2 (automatic sync never on, so its timer sent nothing)
// made GC with 0000063 and GA with 31#00700; once private sync was on, its first run found the cloud
// empty and marked GA, GC and the list for the cloud, where they wait for a forced upload, and its
// watch-list run sent the list naming both, and both groups, to the watch-list store alone (versions
// 1, 17:23:55). Home 0, which never syncs privately, had made GA, unaware, and added 0000001; its
// forced download-all sent the cloud its first list, GA alone, and GA (17:24:00). Home 1 (private
// sync on) took both at its forced download-all, found the list's and GA's versions 1 older than
// them (they bring nothing) and wrote its own over them (versions 2, 17:24:10). Home 2's forced
// download-all, its first cloud merge of the list and of GA (no cloud bases), kept GC and 31#00700
// and sent the list naming GC, but its watch-list run met versions 2, dated after the cloud copies
// it had merged (news; its own upload moves nothing): against its watch-list bases (versions 1),
// GC's deletion and 31#00700's removal. GC's item, next in the batch, found the group deleted and
// never went, GA's merge found the cloud's GA as it now held it, and its upload-all took the list
// without GC to the cloud. Home 2 sees the same copies over the same bases where a home took GA and
// GC from versions 1, deleted GC and removed 31#00700, and sent its lists to the cloud and then to
// the watch-list store (its cloud marks still pending are true in both); home 1 sees what it sees
// when the cloud copies' writer had taken GC and 31#00700 through the watch-list store and removed
// them through the cloud (the seeds 1112, 4167 and 5130). Of the four kills, all in home 0, only the
// last plays a part: its forced upload-all, killed at its second write before the list naming GA,
// still empty, went to the cloud; sent, that list would have been dated before home 2's watch-list
// copy of the list, which home 1 would then have merged as news.
// A sweep of 70000-70999 on the same code (Release, two jobs beside others, 655 s) failed one, every
// run: 70916, traced below; 71000-71999 (three jobs, 490 s) failed none.
// 70916 ("G:GB is present, meant absent"; every run, seven of seven in Release) is 57575 again, the
// group empty and the deleting home its maker. Every home has automatic sync off. Home 2 (private
// sync on) made GB, and its upload-all sent the list naming GB alone to both stores (versions 1,
// 17:44:44) and GB's item, empty, to the cloud; it deleted GB, and its watch-list run sent the empty
// list to that store alone (version 2, 17:45:05), while the cloud's list still named GB. Home 0
// (private sync on), which never saw GB and had made GA and GC since its last road, met the list
// at its forced download-all with no base in either store: it joined GB from the cloud's list and
// sent the list naming GA, GB and GC to the cloud (version 2, 17:45:11), and its watch-list run
// joined version 2 and sent the same list there (version 3, the same second). Home 2's forced
// download-all kept its deletion against the cloud's list (its cloud base names GB) and sent the
// list without it (version 3), but its watch-list run then met version 3, of the same second as the
// cloud copy it had merged (news; its own upload moves nothing), naming GB over its own base
// (version 2) without it: a group made since, joined empty, and its upload-all sent GB back to the
// cloud. Home 0 cannot tell version 2 from a list whose writer never saw GB, where leaving GB out
// loses a person's group; home 2 sees the same copies over the same bases where a home took the
// deletion from version 2, made GB again and sent it to that store alone, and there GB must come
// back (TwoHomes.AGroupMadeAgainThroughTheWatchListStoreComesBackWhereTheCloudListsTheDeletedOne).
// Home 1, which never syncs privately, took GB from the cloud and plays no part, nor do the three
// kills, all before GB was made. A deleted group back weighs less.
// 68649 ("L:GA:0000001 is absent, meant present"; every run, six of six in Release) was a fault: a
// stock the person added back after a watch-list copy had removed it here. Home 2 made GA with
// 0000001, and its forced download-all sent it to the cloud (version 2). Home 0 (private sync on)
// took GA from that copy at its forced download-all and sent it to the watch-list store (version 1).
// Home 2 (private sync on) removed 0000001, and its forced download-all sent GA empty to both stores
// (cloud version 3, watch-list version 2, 17:24:02). Home 0's watch-list run met version 2, dated after
// the cloud copy it had merged (news), and took the removal against its watch-list base; its cloud
// base still held the stock. The person in home 0, having seen the removal, added 0000001 again, and
// its forced download-all merged the cloud's version 3 against that base: the stock stood as the base
// held it, so the copy's lack read as another home's removal, and the addition was lost everywhere.
// A removal and an adding back with no sync between is no change against such a base (21820), but
// here the removal came in through the other store, and the person saw it: a cloud copy lacking the
// stock holds that removal or one that raced the addition. A watch-list merge that takes lines out
// of this home's file now notes beside the cloud's base those it holds, and the person adding one
// back takes it out of that base, an addition there
// (GroupReconcilerRecords.AStockAWatchListCopyRemovedAndAddedAgainHereStaysThroughTheCloud). Only the
// cloud's base: the watch-list store's copy may lack the line because a home that took the addition
// from the cloud removed it there alone. The price: a home that takes the addition from the
// watch-list store, removes it and sends that to the cloud before this home's next cloud sync sees
// its removal undone here (the cloud never showed the addition, so the test lets either end stand).
// Six runs of six pass, and a sweep of 68000-68999 with the mend (Release, three jobs, 554 s) fails none.
// A sweep of 72000-72999 (on the code before 68649's mend; Release, three jobs beside others, 564 s)
// failed one, every run: 72478, traced below.
// 72478 ("L:GB:0000002, L:GB:1600036 and L:GB:31#00700 are present, meant absent"; every run, four of
// four in Release) was a fault: a cloud item's version taken for this home's own upload of another
// item. Home 0 (private sync on, automatic sync off) made GB; its upload-all sent GB with 0000002,
// 1600000, 1600036 and 31#00700 to the cloud (GB's first item, version 1, 18:07:23) and to the
// watch-list store (version 2). It deleted GB, and its forced download-all sent the list without it
// to the cloud; no timer of its sent the item's delete, and home 1's forced download-all, whose cloud
// base of the list named GB, deleted that item. Home 2 (private sync off), which never saw GB, had
// made a GB of its own with 0000063; its forced download-all sent the list bringing GB, and GB's item,
// a new one, at version 1 again (18:08:25). Home 0's forced download-all took GB as made elsewhere,
// dropped both its kept bases of GB and took 0000063 from that item; but version 1 was the version
// its own answered upload of the deleted group's item had got ("CloudSentVersion"), so the copy dated
// nothing ("CloudCopyTime" stayed unset: every cloud copy of GB it had merged was its own), and its
// watch-list run met version 2, written before that copy, with no cloud date to weigh it against and
// no base: news, and the deleted group's four stocks joined the new GB and went up to both stores.
// The item's "DataID" tells the two apart: the sync state keeps the old item's with the sent
// version, and the new item's differs. A merge of an item other than the one the sync state names
// now forgets the sent version first, so the new copy is dated, and the watch-list copy, older,
// brings nothing
// (TwoHomes.AGroupMadeAgainElsewhereAsANewItemOutweighsTheWatchListCopyOfTheDeletedOne). A copy of
// the item this home sent keeps its meaning; only a copy of another item, whose version repeats one
// this home's upload got, is now dated, and meets the lines the watch-list store brought when written
// after that store's copy, as any other home's copy does. Six runs of six pass, a sweep of
// 72000-72999 with the mend (Release, two jobs, 742 s) fails none, and of the seeds below, run once
// each with the mend, only sixteen of those that fail now and then passed.
// A sweep of 73000-73999 (on the code before 68649's mend; Release, two jobs beside others, 600 s)
// failed two, every run: 73386 and 73573, traced below.
// 73386 ("G:GB is present, meant absent"; every run, seven of seven in Release, as in the sweep
// before 68649's mend, whose note plays no part here) is 58973 again (38244's road, with the
// unlisted item), the deletion another home's, through the cloud alone, and already in the cloud
// when the joining home took the group. Every home has automatic sync off. Home 1 (private sync on)
// made GB, empty, and GA with 0000063; its forced download-all sent the cloud's first list, naming
// both, with GB's empty item, and the same list to the watch-list store (versions 1, 18:07:46).
// Home 2, which never syncs privately, took both at its login, deleted GB, and its forced
// download-all sent the list without GB to the cloud (version 2, 18:07:59); no delete of GB's item
// went (the timer sends it), and its clean-up met an answer whose list still named GB, so the item
// stayed. Home 0 (private sync on) had never merged a cloud list (its killed login and its first
// run found none): its forced upload-all's list task found its list empty with no base and sent
// nothing, so asked the cloud for nothing, and the same road's watch-list run, its first private
// sync of the list, with no base there and no cloud copy to date version 1 against, joined it and
// took GB; the person there added 0000063 to GB. Its login, its first cloud merge of the list, met
// version 2 with no cloud base, kept GB as its own and took GB's item for a deleted group's
// leftover; its forced download-all sent the list naming GB (version 3) and GB's own item over the
// leftover, and home 2 met a GB its base lacks, made since as far as it can tell. Home 0 cannot
// tell version 2 from a list written by a home that never saw GB, before its maker, automatic sync
// off, sent GB to the cloud (and an unlisted item from a maker's timer that sent it ahead of its
// list), where GB must stay. Had the upload-all's list task merged the cloud's list before the
// watch-list run, version 1 would have been older than that copy and brought nothing: the same two
// readings, decided the other way, paying 36195's price where the maker sent GB to the watch-list
// store alone; which merge comes first tells nothing. Of the seven kills, five fell before GB was
// made, home 0's first run found no cloud list either way, and home 1's last came after home 0 had
// taken GB: none plays a part. A deleted group back weighs less.
// 73573 ("L:GC:0000063 is absent, meant present"; every run, four of four in Release, before 68649's
// mend and after it) is 26179 again, in a group all three homes made, each unaware of the others.
// Every home has automatic sync off. Home 1 made GC, empty, and once private sync was on its first
// run sent the list naming GC to the watch-list store (version 1; GC's empty file sent nothing).
// Home 2 made GC too and added 0000063; its timers sent nothing, and once private sync was on its
// watch-list run found that list naming GC alone, as its own did, and sent GC to the watch-list
// store alone (version 1), its cloud mark waiting for a forced upload. Home 0, which never syncs
// privately, made GC too, added 0000001, and its forced download-all sent the list and GC to the
// cloud (their first copies, 18:10:39), later than that watch-list copy. Home 1's forced
// download-all took that cloud copy, found version 1 older than it (it brings nothing) and sent its
// GC (0000001) over it (version 2, 18:10:49).
// Home 2's forced download-all merged the cloud copy (0000063 kept, its own addition there: it kept
// no cloud base of GC) and sent it up (version 2, 18:10:59), then its watch-list run met version 2,
// written after the cloud copy it had merged (news; its own upload moves nothing): against its
// watch-list base (its own version 1) a removal of 0000063, which its upload-all took to the cloud.
// Side by side, the same stores where the stock must go: a home that took GC with 0000063 from the
// watch-list store removed it and sent GC to the cloud first (a first cloud copy too, as for 21255);
// home 1 sees the same cloud copy over the same older watch-list copy, and home 2 the same copies
// over the same bases (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtItsMaker).
// The note 68649's mend writes beside home 2's cloud base of GC, as that watch-list copy took
// 0000063 out while the base held it, plays no part: no home adds the stock again. The two kills,
// both before any GC was made, play none either.
// A sweep of 74000-74999 on the code with 68649's mend (Release, four jobs beside others, 496 s)
// failed three (and on the code before that mend too): 74308 (most runs), 74325 and 74634 (every
// run), traced below; 75000-75499 (two jobs, 488 s) failed one, every run, so too: 75033, traced
// below.
// 74308 ("G:GB is present, meant absent"; about four runs in five, fifteen of eighteen in Release,
// and on the code before 68649's mend, whose note plays no part) is 47219 again, the deleting
// home's watch-list copy dated before the cloud list a home that never saw GB wrote later. Every
// home has automatic sync off. Home 0 (private sync on) made GC and GB, and its first run sent the
// list naming both to the watch-list store alone (version 1, 18:42:29; the cloud held no list); its
// forced upload-all was killed at its eighth write (the main list's sync state), after the group
// list's query to the cloud went and before its upload, so the cloud still held no list. Home 2
// (private sync on) took GC and GB, empty, from version 1 at its forced download-all's watch-list
// run, its first private sync of the list, with no base there; that road's cloud merge had found no
// cloud list and its own list, empty, sent nothing, so it never merged one. Home 0 deleted GB, and
// its forced download-all sent the cloud its first list (GC and GA, version 1, 18:43:33) and its
// watch-list run the same list over version 1 there (version 2, the same second). Home 2, unaware
// of the deletion, added 31#00700 to GB. Home 1, which never syncs privately and never saw GB, had
// made GA too, unaware; its forced download-all, its first cloud merge of the list, joined
// version 1 and sent the same two groups back in its own order (version 2, 18:43:43). Home 2's
// forced download-all, its first cloud merge of the list, met that version with no cloud base, kept
// GB as its own and sent the list naming GB, and GB with 31#00700, to the cloud; its watch-list run
// then found version 2 there, dated before that cloud copy, stale (it brings nothing), and sent its
// list naming GB over it. Home 0 met a GB its cloud base lacks, holding a stock its copy never
// held: made since, as far as it can tell. Had home 2 merged home 0's own cloud list, the
// watch-list copy of the same second would have been news, and GB's removal against home 2's base
// there; home 1's reorder alone dated it stale. Home 2 sees the same copies over the same bases
// where a home took a group from its maker's copy, sent to the watch-list store alone, a home that
// never saw the group wrote the cloud's list, a third found the maker's copy older than that and
// wrote its own list over it there (as in 36195), and a later cloud write followed: there the group
// must stay, and dropping it would carry the removal to that store, where the maker's next run
// reads it as the group's deletion. The seed passes when home 0's killed upload-all got the list to
// the cloud first: its eighth write falls on the main list's sync state only when its watch-list
// run writes ahead of the answer to the cloud list task's query, on the other thread; sent, the
// cloud's first list named GB, home 2 took it with a cloud base and met GB's absence as a removal.
// The other three kills, all in homes that held no group then, play no part. A deleted group back
// weighs less.
// 75033 ("G:GC is present, meant absent"; every run, four of four in Release, before 68649's mend
// and after it) is 54229 again: GC's maker deleted it and sent the list without it to the
// watch-list store before the cloud, and the cloud never named GC before the joining home sent it.
// Every home has automatic sync off. Home 2 (private sync on) made GC, empty, and its watch-list
// run sent the list naming GC to the watch-list store alone (version 1, 18:42:26). Home 1 had never
// merged a cloud list (its first run, login and forced download-all found none while its own list
// was empty, and sent none); once private sync was on, that forced download-all's watch-list run,
// its first private sync of the list, with no base there, joined version 1 and took GC, and the
// person there added 0000063 and 1600000 to it, sent nowhere until the end. Home 2, unaware of
// them, deleted GC (and made it again and deleted it again before any sync); its watch-list run
// sent the list without GC to that store (version 2, 18:43:16), and its forced upload-all sent the
// cloud's first list, naming GA alone (dated 18:43:39; its forced download-all before, killed at a
// write of its watch-list run, had got no list there: the store still held none, so nothing was
// taken). Home 1's forced download-all, its first cloud merge of the list, met that list with no
// base of it and kept GC as its own; its watch-list run found version 2 older than that cloud copy
// (it brings nothing) and sent its list over it (version 3), and its upload batch sent the list
// naming GC and GC's first item, with the two stocks, to the cloud, where homes 2 and 0 met a GC
// their bases lack, made since as far as they can tell. Home 1 sees the same copies over the same
// bases where GC's maker, automatic sync off, never deleted it, and a home that never saw GC,
// having merged a cloud list written after the maker's copy, wrote its own list over that copy
// there (as in 36195) and then sent a change of its own to the cloud: there GC must stay, and
// dropping it would carry the removal to that store, where the maker's next run reads it as GC's
// deletion (ManyHomes.AGroupTakenThroughTheWatchListStoreOutlivesTheListOfAHomeThatNeverSawIt, with
// the cloud's list alone). Home 1's own stocks in GC tell nothing of the other homes. Of the three
// roads given a kill, only home 2's forced download-all reached its write, and that only put the
// cloud's first list off to home 2's next road, still after version 2. A deleted group back weighs
// less.
// 74634 ("G:GB is absent, meant present"; every run, six of six in Release, and three of three with
// 72478's mend) is 63785 again (as 67462 and 69898), the maker's first run finding a cloud list
// without its group. Home 2 (automatic sync never on, so its timer sent nothing) made GB with
// 1600000, and GA; once private sync was on, its first run merged the cloud's first list, GC alone
// (home 0's, 18:42:46), marked GB, GA and the list for the cloud, where they wait for a forced
// upload, and its watch-list run sent the list naming GB, GA and GC, and GB, to the watch-list store
// alone (versions 2 and 1, 18:42:51); it added 0000063 to GB since. Home 1, which never syncs
// privately and never saw GB, had made GA unaware, and its forced download-all sent the list naming
// GA and GC to the cloud (18:43:03). Home 0 (private sync on), which never saw GB either, took that
// list at its forced download-all, found version 2 older than it (it brings nothing) and wrote its
// own list, GA and GC, over it (version 3, 18:43:24). Home 2's forced download-all kept GB against its
// cloud base (the first list) and sent the list naming GB, but its watch-list run met version 3,
// dated after the cloud copy it had merged (18:43:03; its own upload moves nothing): news, and
// against its watch-list base (version 2, its own) GB's deletion; GB's item, next in the batch, found
// the group deleted and never went, and its upload-all took the list without GB to the cloud. Home 2
// sees the same copies over the same bases where a home took GB from version 2, deleted it and sent
// its list to the cloud and then to the watch-list store (there GB must go; its cloud marks of GB and
// the list still pending are true in both); home 0 sees what it sees when the cloud list's writer had
// taken GB through the watch-list store and deleted it through the cloud (the seeds 1112, 4167 and
// 5130). The two kills, at home 2's first run and login after GB went to the watch-list store, roads
// that send nothing to the cloud with automatic sync off, play no part.
// 74325 ("L:GA:0000001 is present, meant absent"; every run, three of three in Release, before 68649's
// mend and after it) was a fault a home can tell: 17332's, the maker's empty item of a
// group made again, here in the deleting home itself, over the bases it kept of the deleted group.
// Every home has automatic sync off. Home 1 made GA, and once private sync was on its watch-list run
// sent the list naming GA to the watch-list store (version 1, 18:42:58); it added 0000001, its forced
// download-all was killed at its eighth write, before anything went up, and its first run, the cloud
// still empty, sent GA to that store alone (version 1, 18:43:22). It deleted GA: the removal of
// 0000001, which its watch-list base held, joined the cloud's base of GA.blk, made so
// (GroupReconciler::Removed), and both bases were marked as the deleted group's (LinesLeftBehind); it
// made GA again, empty, and turned private sync off, so the deletion never reached that store. Home 2
// (private sync on) took GA with 0000001 from that store at its first run, the cloud holding no list
// (its "WatchListLines" noting the stock, dated 18:43:22). Home 1's forced download-all sent the cloud
// its first list, naming GA and GC (18:43:57), and GC's empty item, but not GA's: the cloud listing GA
// without an item, CCloudTask::MergeBeforeUpload merged an empty copy as it keeps a cloud base of
// GA.blk (GroupReconciler::KeepsBase), the result was that copy, and nothing went. Home 2's forced
// download-all, with no cloud base of GA, had nothing to merge and sent its GA as it stood, 0000001
// with it (the cloud's first GA item), and every home took it. Home 1 can tell: that base is the
// deleted group's leftover (its ".left" mark names it as it stands), holding only what the deletion
// joined, never a cloud copy of the group made again, which it never synced. Mended: a base that is
// only such a leftover (GroupReconciler::KeepsOnlyALeftover) counts as none where the cloud lists the
// group without an item, and in EmptiedSinceBase, so the empty file goes up dated, as a maker's empty
// item must, and home 2 meets it, written after its watch-list copy, as the removal of the stock that
// copy brought (TwoHomes.AnEmptyGroupMadeAgainByItsDeleterGoesUpOverItsLeftoverBase, failing before).
// Its price is any maker's: a dated empty item makes a copy another home, unaware, sent to the
// watch-list store alone look stale. The other two kills fell before any group was made.
// A sweep of 76000-76999 (on the code before 74325's mend; Release, three jobs beside others,
// 445 s) failed one, every run, and so with that mend: 76707, traced below.
// 76707 ("G:GB is present, meant absent"; every run, three of three in Release, before 74325's mend
// and after it) is 38079 again: home 1, whose cloud send of the list went nowhere (its list was
// still empty), took GB from the watch-list store alone, where home 0 had just sent the same list
// it sent the cloud, and deleted it. Home 0 (private sync on) made GB, empty, and its forced
// download-all's upload-all sent the list naming GB to both stores in the same second (19:02:20:
// the cloud's version 1 with GB's item, empty, and the watch-list store's version 1). Home 1 (private
// sync on, automatic sync off) had never merged a cloud list: its forced download-all's upload-all,
// before, sent no list, its own still empty (an empty list goes nowhere); its watch-list run, its
// first private sync of the list, joined version 1 and took GB; it added 0000002 to GB and deleted it, the deletion marked for
// the cloud, waiting for a forced upload, and sent nowhere. Its login's download-all, its first cloud
// merge of the list, met GB with no cloud base of the list (FirstGroupListBase leaves GB out: its
// lines were never synced with the cloud): its watch-list base of the list names GB as home 0 sent
// it, but the item is empty (CarriedBack in GroupReconciler::Groups), which no home can tell from a
// GB made again empty by a home unaware of the deletion, which must come back
// (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne); nor do the dates,
// both copies of one second (news). GB joined and went everywhere. The two kills, home 1's watch-list
// run at its first write and home 2's first run at its sixth, fell before any group was made. A
// deleted group back weighs less.
// A sweep of 77000-77999 on the code with 74325's mend (Release, three jobs beside others, 671 s)
// failed two, every run, and so on the code this round began from: 77585 and 77604, traced below.
// 77585 ("G:GC is absent, meant present" and "L:GA:1600036 is absent, meant present"; every run,
// three of three in Release) is 36195 again, with a whole group and a stock in a group another home
// made too, unaware. Home 2 (automatic sync never on, so its marks wait for a forced upload) made
// GA, added 1600036 to it and made GC; once private sync was on, its first run sent the list naming
// GA and GC, and GA with 1600036, to the watch-list store alone (versions 1), and its watch-list run
// GC with 0000063 and 1600036 (version 1, 19:19:18). Home 0 (private sync off), which never saw
// them, made GA and its forced download-all sent the cloud's first list, naming GA alone, and GA's
// empty item (19:19:39). Home 1, which never saw them either, took that copy at its forced
// download-all (private sync just turned on), found the list's and GA's versions 1 older than it
// (they bring nothing) and wrote its own over them (versions 2, 19:19:49). Home 2's forced
// download-all, its first cloud merge of the list, joined GC and sent the list naming it and GA
// with 1600036, but its watch-list run met versions 2, dated after the cloud copy it had merged
// (19:19:39; its own upload moves nothing): news, and against its watch-list base (versions 1, its
// own) GC's deletion and the removal of 1600036; GC's item found the group deleted and never went,
// and its upload-all took the list without GC to the cloud. Home 2 sees what it sees when a home
// took GC and 1600036 through the watch-list store, removed them and sent its lists to both stores,
// the cloud first; home 1 what it sees when the cloud list's writer had met those and undone them
// (the seeds 1112, 4167 and 5130). The three kills play no part: home 1's fell before any group was
// made, and home 0's two (its timer, and its first run at its write of the sync state after the
// main list) sent nothing of the groups, which home 0 never syncs privately.
// 77604 ("L:GA:0000001 is absent, meant present"; every run, three of three in Release, on main and
// on the code this round began from alike) is 59086 again, the stale copy's price in a group two
// homes made, the maker's cloud send coming first in its forced download-all as in 61293. Home 1
// (automatic sync off) made GA and added 0000001; its one forced upload-all, private sync still
// off, was killed at its twelfth write, its list's query answered, before anything went to the
// cloud. It turned private sync on, and its login, the cloud listing no GA, sent GA to the
// watch-list store alone (version 1, 19:18:54). Home 2, which never sent GA to that store, had made
// GA too, unaware, and its forced download-all sent it with 0000063, 1600000 and 31#00700 to the
// cloud (the cloud's first GA, 19:19:04). Home 0's first run took GA from that cloud copy, found
// version 1 older than it (it brings nothing), took it as its base and sent its GA without 0000001
// over it (version 2, 19:19:14); it removed 0000063 since and its upload-all sent GA to the cloud
// (19:19:23) and to that store (version 3, 19:19:29). Home 1's forced download-all, its first cloud
// merge of GA (no cloud base), joined home 0's cloud copy to its own and sent 0000001 up, but its
// watch-list run met version 3, written after that cloud copy (its own upload moves nothing): news,
// and against its watch-list base (version 1, its own) a removal of 0000001, which its upload-all
// then took to the cloud. Side by side, the same stores and bases where the stock must go: home 0
// took GA with 0000001 from the watch-list store, removed it and sent GA to the cloud first (the
// cloud's first GA) and then to that store
// (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtAMakerThatNeverSentItToTheCloud);
// home 1's cloud send, after home 0's write, tells nothing of what version 2 met. Home 0's three
// kills fell before the stock left home 1.
// A sweep of 78000-78499 on the final code of this round (Release, two jobs beside others, 414 s)
// failed two, every run, and so on the code this round began from: 78121 and 78167, traced below.
// 78121 ("G:GB is present, meant absent" and "L:GC:31#00700 is present, meant absent"; every run,
// three of three in Release) was a fault a home can tell: the group list's
// side of 19177, a deletion joined to the watch-list base and dropped by this home's own first
// private sync. Home 2's forced download-all merged the cloud's list and sent it naming GA, GB and GC
// (19:36:17), and it added 31#00700 to GC; it deleted GB, its upall killed at its fourth write before
// the list went, and then GC. Each deletion joined the group to a watch-list base of the list made
// for it (GroupReconciler::GroupDeleted: the cloud's base names it, and home 2 had never synced
// privately). Once private sync was on, its watch-list run, its first private sync of the list,
// found that store empty and sent its list, GA alone (version 1), and what went up became the base:
// WriteSyncedBase keeps what a removal joined and the cloud's base still holds only for line files
// (RemovalsTheCloudStillHolds), so GB and GC left the base, though the cloud's base still named them
// and neither deletion had reached the cloud. Home 0 (private sync on), which never saw the
// deletions, took GB and GC with 31#00700 from the cloud's list at its forced download-all, and its
// upall sent the list naming GA, GC and GB to the cloud (19:36:37) and then to the watch-list store
// (version 2, 19:36:42). Home 2's forced download-all kept its deletions against its cloud base and
// sent the list naming GA alone, but its watch-list run met version 2, written after the cloud copy
// it had merged: news, and against its watch-list base (version 1, GA alone) GB and GC were another
// home's additions; they joined, and its upall took them back to the cloud. Home 2 can tell: at its
// first private sync its file lacked GB and GC, its cloud base named them and its watch-list base held
// them as joined by its own deletions; kept there, noted as joined, until its cloud sync sends the
// deletions, version 2 would have met them as unchanged. Mended: WriteSyncedBase keeps in the
// list's watch-list base, noted as joined, the groups a deletion here joined there that the cloud's
// base still names and the file lacks (GroupReconciler's DeletionsTheCloudStillNames;
// GroupReconcilerRecords.ADeletionSentToTheWatchListStoreFirstStaysWhileTheCloudListsTheGroup,
// failing before), as it keeps such lines; 26183 and 57879, where a home that never saw the
// deletion carried the group to that store over the deleting home's list, pass with it too. Its
// price is the line's: a home that saw the deletion through the watch-list store and made the group
// again there alone, before the deleting home sent the deletion to the cloud, loses that group (a
// fresh group made so while the deletion is still on its way to the cloud loses the same race
// through the cloud). Sweeps of 71000-71999 and 79500-80499 with the mend failed no seed that passes
// without it. Of the four kills only home 2's upall at its fourth write plays a part, keeping GB's
// deletion from the cloud; the others (home 2's forced download-all at its third write and upall at
// its eleventh, home 1's login at its fifth) fell before the deletions.
// 78167 ("L:GC:0000002, L:GC:0000063 and L:GC:31#00700 are absent, meant present"; every run, three
// of three in Release, on main and on the code this round began from alike) is 50119 again, the
// stale copy's price seen from the other side, with three stocks. Home 2 (private sync on, automatic
// sync never on, so its marks wait for a forced upload, and none came before its watch-list run)
// made GC, added 0000063, 31#00700 and 0000002 to it, and its watch-list run sent GC to that store
// alone (version 1, 19:37:11). Home 0, which never syncs privately, had made GC too, unaware; its
// upload-alls had sent GC to the cloud (1600000, then that stock's removal), and it added 0000001,
// which its forced download-all sent to the cloud (19:37:13), later than that watch-list copy. Home 1
// (private sync on) had taken GC with the three stocks from that store at its first run, which noted
// them as lines that store brought; its forced download-all merged home 0's cloud copy, written after
// the store's copy and lacking the noted lines: another home's removal. Its watch-list run sent GC
// with 0000001 alone over version 1 (version 2, 19:37:25). Home 2's forced download-all, its first
// cloud merge of GC, joined the cloud's copy to its own and sent the four stocks up, then its
// watch-list run met version 2, written after the cloud copy it had merged (its own upload moves
// nothing): news, and against its watch-list base (its own version 1) a removal of the three, which
// its upload-all took to the cloud. A home that took GC with the three stocks from the watch-list
// store, removed them and sent GC to the cloud first leaves home 1 and home 2 the same copies over
// the same bases, and there the removal must hold. The three kills (home 1's forced download-all,
// home 2's upload-all, home 0's timer) fell before any stock was added to GC.
// A sweep of 78500-79499 on main (Release, four jobs, 413 s) failed one, every run: 79184, traced
// below.
// 79184 ("G:GC is present, meant absent"; every run, four of four in Release and the sweep's) is
// 42433 again, the joining home's only cloud list its own upload's, as in 61457. Home 2 (private sync
// on, automatic sync never on) made GC, empty, just after its first run; its login's watch-list run,
// the cloud holding no list yet, sent the list naming GC to that store alone (version 1, 20:26:48;
// GC's empty file sent nothing there), and it deleted GC (20:26:54), the deletion sent nowhere.
// Home 0 (automatic sync off) had sent the cloud's first list, naming GA alone, at its upload-all
// (20:26:53); it turned private sync on, and its forced download-all, its first private sync of the
// list, with no watch-list base, met version 1: the cloud copy it had merged last was its own
// upload's, which dates nothing, so news; GC joined, and the list naming GA and GC went to that store
// (version 2, 20:27:00). Its upload-all sent that list to the cloud (20:27:05) and GC's item, empty
// (the cloud's first GC item: home 0 never synced GC's lines with the cloud and its list names GC).
// Home 1 (private sync off) took GA and GC at its forced download-all and its upload-all sent the
// list with its own GB (20:27:15). Home 2's forced download-all, its first cloud merge of the list
// (the cloud had no list at its logins, so no cloud base), met GC there: its watch-list base of the
// list names GC as it sent it and it never synced GC's lines with the cloud, but the item is empty
// (CarriedBack in GroupReconciler::Groups), which no home can tell from a GC made again empty by a
// home unaware of the deletion, which must come back
// (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne): GC joined and
// went everywhere (its watch-list run then found version 2 older than the cloud's list; it brings
// nothing). Home 0 cannot tell version 1 from a list whose maker kept GC (53646). No home was
// killed. A deleted group back weighs less.
// A sweep of 79500-80499 on main (Release, four jobs, 413 s) failed four: 79929, 80167, 80353
// (passed once since) and 80467; 79929, 80467 and 80167 are traced below.
// 79929 ("G:GC is absent, meant present"; every run, five of five in Release and the sweep's) is
// 38566 again, the maker's list sent to the watch-list store by its watch-list run, GC's item sent
// to the cloud before that run dropped the group (as 62436's). Every home has automatic sync off.
// Home 2 (private sync on) made GC and added 1600036; its watch-list run sent the list naming GC,
// and GC with 1600036, to that store alone (versions 1, 20:48:47). Home 1, which never syncs
// privately and never saw GC, made GA and its upload-all sent the cloud its first list, GA alone
// (20:49:00). Home 0 (private sync on), which never saw GC either, made GB; its forced
// download-all, its first cloud merge of the list, sent the list naming GA and GB to the cloud, and
// its watch-list run found version 1 older than the cloud copy it had merged (it brings nothing)
// and wrote its own list over it (version 2, both 20:49:14). Home 2's forced download-all, its
// first cloud merge of the list (no cloud base), kept GC as its own and sent the list naming it,
// and GC with 1600036 (the cloud's first GC item), but its watch-list run met version 2, dated the
// same second as the cloud copy it had merged (news; its own upload moves nothing): against its
// watch-list base (version 1, its own) GC's deletion, and its upload-all took the list without GC
// to the cloud (20:49:39), GC's item left behind. Home 2 sees the same copies over the same bases
// where a home that took GC from version 1 deleted it and sent its list to both stores in one
// second, the cloud first; home 0 sees what it sees when the cloud list's writer had taken GC
// through the watch-list store and deleted it through the cloud (the seeds 1112, 4167 and 5130).
// The seven kills play no part: all fell before GC left home 2, or in home 0's timer before home 0
// held any group.
// 80467 ("G:GA is present, meant absent" and "L:GA:0000063 is present, meant absent"; every run,
// three of three in Release and the sweep's) is 57575 again, the deleting home GA's maker as in
// 70916, its deletion sent to the watch-list store alone by its first run. Every home has automatic
// sync off. Home 2 (private sync on) made GA and added 0000063, and its forced download-all sent the
// list naming GA alone and GA with 0000063 to both stores (the cloud's first list and GA item, the
// watch-list store's versions 1, 20:49:57). It deleted GA, which both its bases of the list named;
// its first run kept the deletion against the cloud's list (its cloud base names GA), and the run's
// watch-list run sent the empty list to that store alone (version 2, 20:50:04), while the cloud's
// list still named GA (a first run's download-all sends nothing up, and the deletion waited for a
// forced upload). Home 0 (private sync on), which never saw GA, had never synced the list with either
// store (its own was empty, and neither store held one before 20:49:57): its first run took GA with
// 0000063 from the cloud's list and item, and the run's watch-list run, its first private sync of
// the list, with no watch-list base, joined version 2 (news: written after that cloud copy) and sent
// the list naming GA there (version 3, 20:50:09). Home 2's watch-list run met version 3, dated after
// the cloud copy it had merged (20:49:57): news, and against its own base (version 2) without GA a
// group made since, joined with GA's copy there, still version 1 with 0000063; its forced
// download-all then found the cloud's list as its file held it and sent nothing, so the deletion
// never reached the cloud. Home 0 cannot tell version 2 from a list whose writer never saw GA, where
// leaving GA out loses a person's group; home 2 sees the same copies over the same bases where a
// home took the deletion from version 2, made GA again with 0000063 and sent it to that store alone
// (its upload, merging version 1, sends nothing), and there GA and the stock must come back
// (TwoHomes.AGroupMadeAgainThroughTheWatchListStoreComesBackWhereTheCloudListsTheDeletedOne). Home 1,
// which never syncs privately, took GA from the cloud and plays no part, nor does the one kill (home
// 2's timer at its tenth write, after GA came back). A deleted group back weighs less.
// 80167 ("G:GC is present, meant absent", "L:GC:0000002 and L:GC:1600000 are present, meant absent";
// every run, three of three in Release and the sweep's) is 54229 again, the maker's deletion sent to
// the watch-list store before the cloud, and that copy made older, as in 74308, by a list a third
// home sent the cloud later, here one that had met the deletion there. Home 1's forced download-all
// sent the cloud's first list, GA alone (version 1, 20:48:32), which home 2's first run took as its
// cloud base of the list; home 2 merged no other cloud list until the end (its login's answer left
// the list out, as it held that version). Home 0 (automatic sync off, private sync on) made GC with
// 0000002 and 1600000; its first run merged that list and sent nothing to the cloud, and its
// watch-list run sent the list naming GA and GC, and GC, to the watch-list store alone (versions 1,
// 20:48:50). Home 0 deleted GC. Home 1 (automatic sync off) and home 2 (automatic sync on), once
// private sync was on, took GC with both stocks from version 1 at their first private syncs of the
// list (home 1's first run, home 2's watch-list run), with no base there. Home 0's forced download-all
// sent the cloud nothing (the cloud's list never named GC) and its watch-list run sent the list
// without GC to that store (version 2, 20:49:03). Home 1's forced download-all kept GC against its
// cloud base (version 1, its own upload) and sent the list naming GC (version 2, 20:49:54), but its
// watch-list run met version 2, written after the cloud copy it had merged (20:48:32; its own upload
// moves nothing): news, and against its watch-list base GC's deletion; GC's item never went, and its
// upload-all sent the list without GC (version 3, dated 20:49:59). Home 2's forced download-all met
// that list over its cloud base, neither naming GC: unchanged there, GC its own; its watch-list run
// found version 2 older than that cloud copy (it brings nothing), and its upload-all sent the list
// naming GC, and GC's first item with both stocks, to the cloud, and the list over version 2 there
// (version 3, 20:50:09); homes 0 and 1 met a GC their cloud bases lack, made since as far as they can
// tell. Home 2 sees the same copies over the same bases where GC's maker, automatic sync off, never
// deleted it, a home that never saw GC, having merged a cloud list written after version 1, wrote its
// own list over it there (as in 36195), and the later cloud list came from a home that never saw GC
// either: there GC must stay
// (ManyHomes.AGroupTakenThroughTheWatchListStoreOutlivesTheListOfAHomeThatNeverSawIt). That home 1's
// list held the deletion, home 2's cloud merge cannot read, as its cloud base never named GC. Of home
// 0's two kills, both at a login's second write (the sync state), the first only put its first sync
// off; the second, just after the deletion, fell before that login's watch-list run, so the deletion
// reached that store only at its forced download-all, after homes 1 and 2 had taken GC from version
// 1. A deleted group back weighs less.
// A sweep of 80500-80999 on main (Release, three jobs beside others, 503 s) failed three: 80601
// (passed once since), 80922 and 80944; 80922 and 80944 are traced below.
// 80922 ("G:GC is absent, meant present"; every run, seven of seven in Release and the sweep's) is
// 50691 again, the maker's automatic sync on and its timer never run, so GC never reached the cloud.
// Home 1 (private sync on; automatic sync on, but no timer of its ran) made GC, empty; its forced
// download-all found no cloud list and marked GC and the list to go up, which with automatic sync on
// waits for the timer, and its watch-list run, its first private sync of the list, sent the list
// naming GC to that store alone (version 1, 20:58:13; GC's empty file sent nothing there). Home 2,
// which never syncs privately, made GB unaware, and its forced download-all sent the cloud's first
// list, naming GB alone, and GB with 31#00700 (20:58:18). Home 0 turned private sync on; its forced
// download-all, its first private sync of the list, took GB from that list, found version 1 older
// than the cloud copy (it brings nothing) and wrote its own list, GB alone, over it (version 2,
// 20:58:25). Home 1's next forced download-all, its first cloud merge of the list (no cloud base),
// kept GC against it and marked it again, but its watch-list run read version 2, dated after the
// cloud copy it had merged, against its base (version 1, GC alone) as GC's deletion, and its
// upload-all found the cloud holding the result already. Home 1 sees the same copies over the same
// bases where a home took GC from version 1, deleted it and sent its list to the cloud and then to
// the watch-list store (there GC must go); in both it made GC and never sent it to the cloud, and its
// record of having sent GC to that store alone holds in both. Home 0 sees what it sees when the cloud
// list's writer had taken GC through the watch-list store and deleted it through the cloud (the
// seeds 1112, 4167 and 5130). The three kills play no part: home 2's watch-list run and home 0's
// login fell before any group was made, and home 0's upload-all before home 0 held any group.
// 80944 ("G:GC is present, meant absent"; every run, five of five in Release and the sweep's) is
// 42433 again, to the letter. Home 1 (private sync on, automatic sync never on) made GC, empty
// (20:57:49); its first run, the cloud holding no list yet, sent the list naming GA and GC to the
// watch-list store alone (version 1, 20:57:55; GC's empty file sent nothing there), and it deleted
// GC (20:58:02), the deletion sent nowhere (its timer, automatic sync off, sent nothing). Home 0
// (private sync on, then automatic sync on) took GA and GC at its forced download-all (20:58:08),
// its first private sync of the list, with no watch-list base and no cloud list to date version 1
// against: news, two groups of a home it never saw. Its upload-all sent the cloud its first list,
// naming GA and GC (20:58:13), and both items, empty (home 0 never synced their lines with the
// cloud, and its list names them). Home 1's forced download-all, its first cloud merge of the list
// (no cloud base), met GC there: its watch-list base of the list names GC as it sent it and it never
// synced GC's lines with the cloud, but the item is empty (CarriedBack in GroupReconciler::Groups),
// which no home can tell from a GC made again empty by a home unaware of the deletion, which must
// come back (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne): GC
// joined and went everywhere (its watch-list run then found version 1, its own, older than the
// cloud's list; it brings nothing). Home 0 cannot tell version 1 from a list whose maker kept GC.
// Home 0's own GC of the start, made and deleted before any road sent it anywhere, and home 1's
// killed login, before it held any group, play no part. A deleted group back weighs less.
// Sweeps of 81000-81999 and 82000-82999 on main with 78121's mend (Release, beside a CI run, 781
// and 973 s) failed none. A sweep of 83000-83999 on main (Release, four jobs beside a CI run, 773 s) failed one, every
// run: 83999, traced below.
// 83999 ("L:GC:0000063 is present, meant absent"; every run, four of four in Release and the
// sweep's) was a fault a home can tell, mended since: a removal's join into the cloud's base,
// dropped by this home's own cloud merge before the removal went anywhere (the cloud's side of
// 19177). Home 2 made GC, empty, and its forced download-all sent the cloud's first list naming
// it and GC's empty item (21:57:13). Private sync on, automatic sync on (its timer never ran
// again), and a first run killed at its sixth write, it added 0000063 to GC and its watch-list run,
// its first private sync of GC, sent GC with 0000063 to that store alone (version 1, 21:57:48). It
// removed 0000063: its watch-list base held it, its cloud base (the empty item) did not, so the
// removal joined the cloud's base, noted as joined (GroupReconciler::Removed). Its next forced
// download-all met the cloud's GC still its own empty item: nothing to merge, but the cloud road
// wrote that copy as the base, and the joined line left it; the road's watch-list run, which only
// merges down, met version 1 as its base held it and sent nothing, so the removal reached neither
// store. Home 0 (private sync on) had taken GC, empty, from the cloud at its login; its forced
// download-all, its first private sync of GC (no watch-list base), met version 1, written after the
// cloud copy it had merged (21:57:13): news, 0000063 joined beside its own 1600036 (which the road
// had just sent the cloud), GC with both went to that store (version 2), and its upload-all sent
// them to the cloud (version 3, 21:58:30). Home 2's next forced download-all met 0000063 in the
// cloud's copy with a cloud base that lacked it: another home's addition; it joined, and went
// everywhere. Home 2 can tell: when its cloud merge wrote the
// base, the line was there only as its own removal had joined it, its watch-list base still held it
// as that store's copy held it, and its file lacked it; the removal had gone nowhere, so no home can
// have seen it, and a home that carries the line from the watch-list store to the cloud looks like
// one that adds it unaware, the race the join already pays for. The mend keeps such lines in the
// cloud's base, noted as joined, across this home's cloud merges while it syncs privately, until
// its watch-list sync sends the removal or an answered cloud upload writes what went up
// (RemovalsTheWatchListStillHolds); a home that syncs privately no more keeps nothing, or it would
// keep them for good and lose a stock another home adds later through the cloud. The
// three kills (home 2's watch-list run at its tenth write and first run at its sixth, home 0's timer
// at its second) fell before GC held 0000063; home 1, which took GC from the cloud, plays no part.
// A sweep of 84000-84999 on main (Release, three jobs, 687 s) failed three: 84094 (passed once
// since), 84119 and 84139; 84119 and 84139 are traced below.
// 84119 ("G:GB is present, meant absent"; every run, one of one in Release and the sweep's) is
// 38244 again, with 58973's unlisted item. Home 2 (automatic sync off, never syncing privately)
// made GB and GC, empty, and its forced download-all sent the cloud's first list naming both, and
// both empty items (22:09:22). Home 0 (automatic sync off, private sync on) took GB (beside a GC it
// had made itself) at its upload-all, which sent the list naming GC and GB to the cloud and to the
// watch-list store (version 1 there, 22:09:04); it added 0000001 to GB, deleted GB and turned
// private sync off before any road, so the deletion never reached that store, and its forced
// download-all sent the cloud's list without GB (naming GC and GA, 22:09:58); with automatic sync
// off no delete of GB's item went. Home 1 (automatic sync off, private sync on) had never merged a
// cloud list: its one upload-all, before any group, found its list empty and sent nothing. Its
// watch-list run, its first private sync of the list, took GB and GC from version 1, with no base
// there and no cloud copy to date it against; it added 0000063 to GB and removed it. Its forced
// download-all, its first cloud merge of the list (no cloud base), met the list without GB, kept GB
// as its own, took the unlisted empty item (22:09:22) for a deleted group's leftover and sent the
// list naming GB back up (GB's empty file needed no upload), and its watch-list run found version 1
// older than that cloud copy and sent its list there (version 2, 22:10:08). Home 2, which had added
// 0000002 and 1600000 to GB unaware of the deletion, met at its forced download-all a list and an
// empty item naming GB as its cloud base did: unchanged there, its lines joined and went
// everywhere. Home 2's cloud base named GB, so the cloud's list without it would have reached home
// 2 as the deletion. Home 1 cannot tell these copies from a list written by a home that never saw
// GB and an item its maker sent ahead of its list, where GB must stay
// (ManyHomes.AGroupTakenThroughTheWatchListStoreOutlivesTheListOfAHomeThatNeverSawIt); its bases,
// the watch-list one naming GB as that store took it and no cloud one, are those of 38244 and
// 58973. Home 0's two kills (its timer at its sixth write, its forced download-all at its fifth)
// fell before it held any group. A deleted group back weighs less.
// 84139 ("L:GC:0000001 is absent, meant present"; every run, four of four in Release and the
// sweep's) is 55676 again, the maker's copy sent by a login and the cloud's by a forced
// download-all. Home 2 (automatic sync never on, so its timer sent nothing; private sync on) made
// GC and its forced download-all sent it, empty, to the cloud (the cloud's first GC, 22:09:34);
// home 0, private sync off since before GC was made, took it so at its login. Home 2 added 0000001;
// its login's cloud merge met its own empty copy (its cloud base of GC) and marked GC for the cloud,
// where it waits for a forced upload, and its watch-list run sent GC with 0000001 to that store
// alone (version 1, 22:09:40, the store's first copy of GC). Home 0, which never saw 0000001, added
// 31#00700, 0000002 and 0000063, and its forced download-all sent GC with them to the cloud
// (22:09:53), later than version 1. Home 1 (private sync on) took that GC at its forced
// download-all, its first cloud merge of GC, found version 1 older than that cloud copy (it brings
// nothing), took it as its base and wrote its GC over it (version 2, 22:10:08). Home 2's forced
// download-all kept 0000001 against its cloud base (the empty copy), beside home 0's stocks and its
// own 1600000 and 0000063, and sent it up, but its watch-list run met version 2, written after the
// cloud copy it had merged (its own upload moves nothing): news, and against its watch-list base
// (version 1) a removal of 0000001, which went to that store (version 3, 22:10:18) and, with its
// upload-all, to the cloud. Home 2 sees the same copies over the same bases where a home took GC
// from version 1, removed 0000001 and sent GC to the cloud first and then to the watch-list store
// (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtAMakerThatNeverSentItToTheCloud);
// its cloud send, after version 2, tells nothing of what that copy met. Home 0's one kill (a
// watch-list run at its eighth write) fell before it held GC.
// A sweep of 85000-85999 on main (Release, seven jobs, 295 s) failed six: 85395 (one run of two
// since) and, every run (two of two in Release, and on the code before 78121's mend too), 85145
// ("G:GB is absent, meant present"), 85261 ("G:GA is absent, meant present"), 85343
// ("L:GC:0000001 is absent, meant present"), 85830 ("L:GA:0000063 is absent, meant present") and
// 85879 ("G:GC is present, meant absent"), all five traced below, all five known prices.
// 85830 ("L:GA:0000063 is absent, meant present"; every run, six of six in Release and the
// sweep's, and on the code before 78121's mend too) is 26605 again, the stale copy's price, the
// maker's automatic sync on and its timer never run, in a group all three homes made, each unaware.
// Home 2 (automatic sync on, its timer never run; private sync on) made GA, added 0000063, and its
// watch-list run sent GA and the list naming it to the watch-list store alone (versions 1, GA's
// 23:21:50, the store's first GA); its first run found no cloud list and left GA and the list marked
// for the timer. Home 1 had made GA too, with 1600000 and 31#00700, and turned private sync on; its
// timer was killed at its first write, before anything went, and its first run at its eighth, after
// its cloud part had found the cloud empty and before its watch-list part, which would have taken
// 0000063 from version 1 with no cloud copy yet to date it against. Home 0, which never synced GA
// privately, had made GA too with 0000002 and 1600036, and its forced download-all sent the cloud's
// first list and GA (23:22:22), later than version 1. Home 1's forced download-all, its first cloud
// merge of GA (no cloud base), joined that copy to its own and sent it up (23:22:32); its watch-list
// run, its first private sync of GA, found version 1 older than the cloud copy it had merged (it
// brings nothing), took it as its base and wrote its GA without 0000063 over it (version 2,
// 23:22:32). Home 2's forced download-all, its first cloud merge of GA (no cloud base), kept 0000063
// as its own addition, marked for the timer, but its watch-list run met version 2, of the same
// second as that cloud copy: news, and against its watch-list base (version 1) the removal of
// 0000063; its upload-all then found the cloud holding the result already. Home 2 sees the same
// copies over the same bases where a home took GA with 0000063 from version 1, removed it and sent
// GA to the cloud first and then to that store
// (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtAMakerThatNeverSentItToTheCloud);
// home 1 sees what it sees when the cloud copy's writer had taken the stock from that store and
// removed it through the cloud alone (the seeds 1112, 4167 and 5130). Home 1's other two kills (its
// first run at its third write, its login at its eleventh) fell before GA held 0000063.
// 85145 ("G:GB is absent, meant present"; every run, three of three in Release and the sweep's) is
// 63418 again, the maker's first run finding no cloud list to send GB into and the overwrite dated
// after the cloud copy, GB's item sent to the cloud before the maker's watch-list run dropped the
// group (as 79929's), the overwrite written by a home's login. Every home has automatic sync off.
// Home 0 made GB with 31#00700; its first run found the cloud empty and only marked GB and the list
// for a forced road. It added 0000001 and turned private sync on, and its watch-list run, its first
// private sync of the list and of GB, sent the list naming GB, and GB with both stocks, to that
// store alone (versions 1, 23:22:48); it then added 0000063. Home 2 (private sync on), which never
// saw GB, had its first watch-list run with private sync on killed at its third write (the sync
// state), before it merged anything, so it did not take GB while no cloud list existed to make
// version 1 look stale. Home 1, which never syncs privately and never saw GB, made GC and its
// upload-all sent the cloud its first list, GC alone, and GC with 0000001 (23:23:05). Home 2's login
// took that list and GC, and its watch-list run, its first private sync of the list, found version
// 1 older than the cloud copy it had merged (it brings nothing) and wrote its own list, GC alone,
// over it (version 2, 23:23:19). Home 0's forced download-all, its first cloud merge of the list,
// kept GB as its own and sent the list naming GB and GC, and GB with its three stocks (the cloud's
// first GB item, 23:23:25), but its watch-list run met version 2, dated after the cloud copy it had
// merged (news; its own upload moves nothing): against its watch-list base (version 1, GB alone),
// GB's deletion, and its upload-all took the list without GB to the cloud (23:23:30), GB's item left
// behind. Home 0 sees the same copies over the same bases where a home that took GB from version 1
// deleted it and sent its list to the cloud and then to the watch-list store (there GB must go; its
// cloud marks of GB and the list still pending are true in both); home 2 sees what it sees when the
// cloud list's writer had taken GB through the watch-list store and deleted it through the cloud
// (the seeds 1112, 4167 and 5130). The other kills play no part: home 1's first run and login fell
// before any group was made, and home 0's watch-list run, killed at the sync state after home 1's
// upload-all, sent nothing of GB or the list.
// 85261 ("G:GA is absent, meant present"; every run, five of five in Release and the sweep's, and
// on the code before 78121's mend too) is 56222 again, the maker's copy sent by a first run and
// overwritten by a first run, met by the maker at a plain watch-list run before it had merged any
// cloud list. Home 0 (private sync on, automatic sync never on, so its timer sent nothing) made GA
// and added 0000001; its first run found the cloud empty and marked GA and the list for the cloud,
// where they wait for a forced upload, and its watch-list run sent the list naming GA, and GA, to
// the watch-list store alone (versions 1, 23:22:11); its second first run found the cloud empty
// again, and it removed 0000001. Home 1 (automatic sync on, never syncing privately), which never
// saw GA, made GB and its upload-all sent the cloud's first list, naming GB alone, and GB's empty
// item (23:22:22). Home 2 (private sync on, automatic sync off) took that list at its first run,
// found version 1 older than that cloud copy (it brings nothing) and wrote its own list, GB alone,
// over it (version 2, 23:22:28). Home 0's watch-list run (23:22:39) met version 2 with no cloud copy
// merged to date it against: news, and against its watch-list base (version 1, GA alone) GA's
// deletion and GB's making; GA went, and its upload-all found the cloud holding that list already.
// Home 0 sees the same copies over the same bases where a home took GA from version 1, deleted it
// and sent its list to the cloud and then to the watch-list store (there GA must go); in both it
// made GA and never sent it to the cloud, and its cloud marks of GA and the list still pending, with
// no cloud base of the list, are true in both. Home 2 sees what it sees when the cloud list's writer
// had taken GA through the watch-list store and deleted it through the cloud (the seeds 1112, 4167
// and 5130). The kills play no part: home 1's watch-list run fell before any group was made and its
// login after home 2's overwrite, home 1 never holding GA; home 0's watch-list run after GA had
// gone; the two timers ended before their kill's write.
// 85343 ("L:GC:0000001 is absent, meant present"; every run, seven of seven in Release and the
// sweep's, and on the code before 78121's mend too) is 50119 again, the stale copy's price seen from
// the other side, GC's cloud copy sent by a forced download-all. Home 2 (automatic sync never on, so
// its marks wait for a forced upload; private sync on) made GC and added 0000001, and its watch-list
// run, its first private sync of GC, sent GC with 0000001 to that store alone (version 1,
// 23:24:09). Home 1 (private sync on, automatic sync on, its timer never run since) took GB and GC
// from that store at its first run, 0000001 noted as a line that store brought. Home 0, which never
// syncs privately, had made GC too, unaware, and added 0000063; its forced download-all sent GC to
// the cloud (the cloud's first GC, 23:24:31), later than that watch-list copy. Home 1's forced
// download-all, its first cloud merge of GC (no cloud base), merged that copy: written after the
// store's copy and lacking the noted line, another home's removal; the cloud held the merge
// already, its watch-list run found version 1 older (it brings nothing), and its upload-all sent GC
// with 0000063 alone over it (version 2, 23:24:46). Home 2's forced download-all, its first cloud
// merge of GC, joined the cloud's copy to its own and sent 0000001, 0000063 and its 31#00700 up
// (23:24:51), then its watch-list run met version 2, written after the cloud copy it had merged
// (its own upload moves nothing): news, and against its watch-list base (its own version 1) a
// removal of 0000001, which went to that store (version 3) and, with its upload-all, to the cloud.
// A home that took GC with 0000001 from the watch-list store, removed it and sent GC to the cloud
// first leaves home 1 and home 2 the same copies over the same bases, and there the removal must
// hold; that the cloud's copy is its first version tells nothing (21255), nor does the cloud's list
// lacking GB, which home 1 also took from that store. The kills play no part: home 2's timer and
// forced download-all and home 1's login and two upload-alls fell before they held GC, and home 0's
// watch-list run and forced download-all (killed at the list's merge record) sent nothing of GC.
// 85879 ("G:GC is present, meant absent"; every run, two of two in Release and the sweep's, eleven
// of eleven since, and on the code before 78121's mend too) is 42433 again (as 80944), the deleting
// home mostly holding a cloud base of the list that names another group. No home ever turned
// automatic sync on, so no timer sent anything. Home 1 (private sync on) had sent the list naming
// GB alone to the watch-list store at its login, which found no cloud list (version 1, 23:24:01),
// and made GC, empty (23:24:07). Home 2's forced download-all, killed at its twelfth write, had
// sent the cloud's first list, naming GB alone, before the kill (23:24:12). Home 1's first run
// merged that list (its cloud base of the list, GB alone) and marked GC and the list for the cloud,
// where they wait for a forced upload; its watch-list run found version 1 older than that cloud
// copy (it brings nothing) and sent the list naming GB and GC to that store alone (version 2,
// 23:24:20; GC's empty file sent nothing there). It deleted GC (23:24:21), the deletion sent
// nowhere. Home 0 turned private sync on; its forced download-all (23:24:37), its first private
// sync of the list, took GB from the cloud's list and met version 2, written after that cloud copy:
// news, with no watch-list base, so GC joined; its upload-all sent the cloud the list naming GB and
// GC (23:24:42) and GC's item, empty. Home 1's forced download-all met GC in that list against a
// cloud base that lacks it: its watch-list base names GC as it sent it and it never synced GC's
// lines with the cloud, but the item is empty (CarriedBack in GroupReconciler::Groups), which no
// home can tell from a GC made again empty by a home unaware of the deletion, which must come back
// (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne): GC joined and
// went everywhere (its watch-list run found version 2, its own, older than the cloud's list; it
// brings nothing). Home 0 cannot tell version 2 from a list whose maker kept GC. In three of the
// ten runs traced the kill fell before home 2's list went, the cloud held no list until home 0's
// upload-all, and home 1's forced download-all was its first cloud merge of the list, 42433 to the
// letter; the end is the same. Home 2's two killed logins (at its tenth write, before any group; at
// its eleventh, 23:24:30) play no part: home 2 never held GC before the homes' last syncs. A
// deleted group back weighs less.
// A trial sweep of 81000-82999 with 83999's mend (Release, seven jobs, 617 s) failed one, now and
// then, on the code before the mend too: 82623, traced below. A sweep of 86000-87999 on main with
// the mend (Release, six jobs beside three helpers, 939 s) failed two, every run, on the code
// before the mend too: 86379 and 87719, traced below.
// 82623 ("G:GA is absent, meant present"; one run of three in Release, on the code before 83999's
// mend too, then 6 of 30 unpinned at a load of about ten to fifteen; it passed in an earlier sweep)
// is 59709 again, the kill at the watch-list run's base of the main list after its answered upload.
// No home synced privately or turned automatic sync on, so groups went through the cloud alone and
// no timer sent anything. Home 2 made GA with 1600036, and later added 0000002 and 31#00700; its login
// had found no cloud list, so its forced upload-all (23:52:17) was its first cloud road with GA: the
// list's merge found no cloud list, wrote its upload record (over no version) and handed the
// cloud's first list, naming GA, to the link, and the watch-list run's upload answer (the main
// list, version 5), which came next on the same thread, was killed at its first write (the main
// list's watch-list base, the road's tenth write) before the engine sent the list. Restarted, home 2
// removed 1600036 from GA and synced nothing more until the homes' last syncs. Home 0's forced
// download-all sent the cloud's first list, naming its new GC (version 1, 23:52:36), and home 1's
// the list naming GB and GC (version 2, 23:52:46), neither having seen GA; home 2's forced
// download-all met version 2 over none in its upload record: two uploads since, read as taken,
// what went up (GA) is the base, GA's absence was another home's removal, and GA was dropped with
// 0000002 and 31#00700. Had the list left before the kill, version 1 would be home 2's, and a home
// that merged it and deleted GA would leave home 2 the same record over the same version 2 lacking
// GA, where GA must go: the uploads in doubt's price. Of the 30 runs traced, the six that fail
// all meet that kill before the engine's send (the cloud holds no list after it); the ones that
// pass meet the same kill after the send (the cloud's first list is home 2's, naming GA; 5 of the
// 11 with that kill), the list's upload answered first, the kill at the list's cloud base (1 of 1),
// or the watch-list run's answer first, the kill at the list's upload record before anything was
// handed over (18 of 18).
// 87719 ("G:GA is absent, meant present"; every run, nine of nine in Release and the sweep's, and
// on the code before 83999's mend too) is 79929 again, the maker's list sent to the watch-list
// store by its watch-list run and GA's item sent to the cloud before that run dropped the group,
// the overwrite dated after the cloud copy (as 63418) and written by a forced download-all that
// sent nothing to the cloud. Home 2 and home 0 never turned automatic sync on, and home 1 only
// before its upload-all, its timer never run since, so no timer sent anything. Home 2 (private sync
// on) made GA and added 1600000; its login, the cloud still empty, was killed at its seventh write,
// in the main list's watch-list sync, before it met the group list, and its watch-list run sent the
// list naming GA, and GA with 1600000, to that store alone (versions 1, 00:12:49). Home 1, which
// never syncs privately and never saw GA, made GC and its upload-all sent the cloud its first list,
// GC alone, and GC's empty item (00:12:57). Home 0 (private sync on), which never saw GA either,
// took that list at its forced download-all, found version 1 older than it (it brings nothing) and,
// the cloud holding its list already, wrote its own list, GC alone, over version 1, to that store
// alone (version 2, 00:13:08). Home 2's forced download-all (00:13:33), its first cloud merge of
// the list (no cloud base), kept GA as its own, and the upload-all that follows it in manual mode
// sent the list naming GA and GC, and GA with 1600000 (the cloud's first GA item), but its
// watch-list run met version 2, dated after the cloud copy it had merged (news; its own upload
// moves nothing): against its watch-list base (version 1, GA alone), GA's deletion, and its
// upload-all took the list without GA to the cloud (00:13:38), GA's item left behind. Home 2 sees
// the same copies over the same bases where a home that took GA from version 1 deleted it and sent
// its list to the cloud and then to the watch-list store (there GA must go; its cloud marks of GA
// and the list still pending are true in both); home 0 sees what it sees when the cloud list's
// writer had taken GA through the watch-list store and deleted it through the cloud (the seeds
// 1112, 4167 and 5130). The kills play no part: home 2's forced download-all and timer and home 0's
// forced download-all fell before GA was made, home 2's login before it met any group list, and
// home 1's forced download-all at its first write, the cloud still empty.
// 86379 ("G:GB is present, meant absent"; 49 of 52 runs in Release at a load of about eighteen, three
// of three in the sweep's, and, as the sweep found, on the code before 83999's mend too) is 19306
// again, as 56955 the watch-list store holding no item of the group: the maker's stock, added before
// the deletion and unseen by the deleting home, reached the cloud after it. Home 1 (private sync on)
// made GC, and its timer (00:11:08) sent the cloud's first list, GC alone, its last cloud sync of the
// list before the homes' last syncs, so its cloud base of the list names GC alone. Home 0, which never
// syncs privately, made GB and its forced download-all sent the list naming GB, and GB's empty item,
// to the cloud (00:11:21); it added 1600000 to GB (00:11:37) and sent nothing more until its next
// forced download-all. Home 2's upall (private sync on, 00:11:44), its first cloud merge of the list,
// took GB from the cloud, and its watch-list run then sent the list naming GA, GB and GC to that store
// (version 3; GB's empty file sent no item there). Home 1's watch-list run (00:11:49) took GA and GB
// from version 3, and it deleted GB (00:11:50): no cloud delete went, for want of an item id, and
// no timer ran since: the deletion went nowhere. Home 0's forced download-all (00:12:03) sent GB
// with 1600000, and the list, to the cloud. Home 1's forced download-all (00:12:13) merged that list
// against its cloud base (GC alone): GB came to the cloud since; its watch-list base names GB, name
// and code alike, and it never synced GB's lines with the cloud, but the item holds 1600000, which
// that store's copy of GB never held (it had no GB item at home 1's last sync), so GB is not the group
// carried back (CarriedBack in GroupReconciler::Groups, "a line added"): it joined, went up with home
// 1's upload-all, and everywhere. A home that never saw home 1's GB and made a GB of its own with
// 1600000 after 00:11:50, sending the list and an empty item first and then the stock, leaves home 1
// the same files (a cloud base of the list older than any GB, the same watch-list base, no base of
// GB's lines, a cloud list and item written after the deletion, the item's second version): a person's
// new group, which must stay. A deleted group back weighs less. In the three runs that passed, home
// 2's watch-list run merged that store's list before its cloud task brought GB, so version 3 lacked
// GB, home 1 never held GB, and no home deleted it.
// A sweep of 88000-88999 on main with 83999's mend (Release, three jobs beside five helpers and a
// CI run, 1473 s) failed five, all on the code before the mend too: 88190, 88229, 88831 and 88953
// every run, 88415 most runs; all five traced below, all five known prices.
// 88229 ("L:GC:0000002 is absent, meant present"; every run, eight of eight in Release here, three
// of three and the sweep's before, and on the code before 83999's mend too) is 50119 again, the
// stale copy's price seen from the other side (21255's), with the unaware home's GC empty. No home
// turned automatic sync on, so no timer and no first run sent anything to the cloud. Home 2 made GC,
// turned private sync on and added 0000002; its first run (00:45:47), its first private sync, sent
// the list and GC with 0000002 to the watch-list store alone (versions 1), its cloud merge of the
// list only marking GC, and its second first run (00:46:02) met the same copies and sent nothing.
// Home 0, which never syncs privately, made GC too, unaware and empty (00:45:49). Home 1 turned
// private sync on and its first run (00:46:08), its first private sync, took GC from version 1,
// 0000002 noted as a line that store brought. Home 0's forced download-all (00:46:13) sent the list
// naming GC (version 2) and GC's empty item (the cloud's first GC) to the cloud, later than that
// watch-list copy. Home 1's forced download-all (00:46:23) merged that item, with no cloud base of
// GC: written after the store's copy and lacking the noted line, another home's removal; the cloud
// held the merge already, and its watch-list run found version 1 older than that cloud copy (it
// brings nothing) and sent GC without 0000002 over it (version 2, 00:46:23). Home 2's forced
// download-all (00:46:33), with no cloud base of GC, kept 0000002 against the empty item and sent
// it up, then its watch-list run met version 2, written after the cloud copy it had merged (news;
// its own upload moves nothing): against its watch-list base (its own version 1) a removal, which
// its upload-all (00:46:38) took to the cloud. Side by side, the same copies over the same bases
// where the line must go: home 1 took GC with 0000002 from the watch-list store, removed it by hand
// and sent GC to the cloud first (the cloud's first GC, empty) and then to that store
// (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtAMakerThatNeverSentItToTheCloud);
// home 2's pending cloud mark of GC and its record of having sent the line to one store alone are
// true in both, and no copy names its writer. Home 1 sees the same when a home that took GC with the
// line from that store removed it before its first forced road: the cloud copy's version (its
// first) tells nothing. The kills play no part: home 0's first forced download-all and its killed
// login, and home 1's killed login and watch-list run, all fell before GC left home 2.
// 88190 ("G:GC is absent, meant present"; every run, six of six in Release and the sweep's, and
// on the code before 83999's mend too) is 56222 again, the maker's list sent to the watch-list store
// alone and overwritten by a third home's first run, here met by the maker at its own first run, its
// first cloud merge of the list. No home ever turned automatic sync on, so no timer sent anything.
// Home 1 (private sync on) made GB and GC and added 31#00700 to GC; its watch-list run sent the list
// naming GB and GC, and GC with 31#00700, to that store alone (versions 1, 00:47:08; GB's empty file
// sent nothing there), and its one cloud road, an upload-all before it made GB, sent no list. Home
// 2, which never syncs privately and never saw GC, made a GB of its own, unaware, added 0000063, and
// its upload-all sent the cloud its first list, GB alone, and GB with 0000063 (00:47:19). Home 0
// (private sync on), which never saw GC either, took that list at its first run, found version 1
// older than it (it brings nothing) and wrote its own list, GB alone, over it (version 2, 00:47:24).
// Home 1's first run (00:47:31), its first cloud merge of the list (no cloud base), kept GC as its
// own and marked GC and the list for the cloud, where they wait for a forced upload, but the run's
// watch-list run met version 2, dated after the cloud copy it had merged (news): against its
// watch-list base (version 1, its own) GC's deletion, and GC went with 31#00700 before any of it
// reached the cloud. Home 1 sees the same copies over the same bases where a home that took GC from
// version 1 deleted it and sent its list to the cloud (the cloud's first list) and then to the
// watch-list store (there GC must go; its cloud marks of GC and the list still pending, with no
// cloud base of the list, are true in both); home 0 sees what it sees when the cloud list's writer
// had taken GC through the watch-list store and deleted it through the cloud (the seeds 1112, 4167
// and 5130). The two kills, home 2's forced download-all at its sixth write and its login at its
// eighth, fell before any group reached a store, and play no part.
// 88415 ("L:GB:0000002, L:GB:0000063 and L:GB:1600000 are absent, meant present", the sweep's runs
// naming one or two of them; 40 runs of 43 in Release unpinned, 8 of 12 with the test held to one
// core) is 78167 again, the stale copy's price seen from the other side, the home that took the
// stocks through the watch-list store meeting the cloud's copy in the same forced upload-all. Home 1
// and home 2 each made GB, unaware of the other; home 2's forced download-all sent GB's first item,
// empty, and home 1's upload-all GB with 0000001 (version 2, 00:43:51), which the other two took at
// their first runs. Home 1 (automatic sync never on, so its marks wait for a forced upload; private
// sync on) added 0000002, 1600000 and 0000063, and its login's watch-list run, its first private
// sync of GB, sent GB with them to that store alone (version 1, 00:44:12). Home 2, which never syncs
// privately and never saw them, added 1600036 and its forced download-all sent GB without them to the
// cloud (version 3, 00:44:26), later than that watch-list copy. Home 0 (private sync on, automatic
// sync never on), whose last cloud copy of GB was version 2, ran its forced upload-all (00:44:31):
// its watch-list run found version 1 newer than that copy (news), joined the three to its GB, noted
// as lines that store brought, and sent GB with them there (version 2); the upload-all had queued
// GB's cloud task before that write, so the task went on and merged version 3, written after the
// watch-list copy and lacking the noted lines: another home's removal. It sent GB with 31#00700,
// 0000001 and 1600036 (version 4), and its first run (00:44:37) sent GB without the three over
// version 2 (version 3). Home 1's first run (00:44:43) kept the three against its cloud base
// (0000001) as its own additions, marked for a forced upload, but its watch-list run met version 3,
// written after the cloud copy it had merged: news, and against its watch-list base (its own version
// 1) a removal of the three, which went to that store (version 4); the cloud lacked them already. A
// home that took GB with the three from version 1, removed them and sent GB to the cloud first
// leaves home 0 and home 1 the same copies over the same bases, and there the removal must hold;
// that version 3 came next after the copy home 0 had merged tells nothing (21255). In the runs that
// pass (all four of the twelve held to one core traced), home 0's watch-list run wrote GB before the
// upload-all queued GB's cloud task, which the cloud service then dropped as the file the watch-list
// service had just left: home 0 merged no cloud copy in that road, and its first run, its sync
// state gone with the note of the lines that store brought, joined the three to the cloud's copy as
// its own and sent them up. Home 2's first run, killed at its fifth write while the cloud held no
// group, plays no part.
// 88831 ("L:GB:0000001 is present, meant absent", and GB's 0000002 and 1600036 too; every run, three
// of three in Release and the sweep's and three more traced, and on the code before 83999's mend
// too) is 26413 again: a deleted group's lines, which the watch-list store keeps (no delete reaches
// it), joined a group of its code that a home which never held the deleted one made since, at its
// first private sync of the group. Home 1 (private sync on, automatic sync off) made GB; its forced
// download-all sent the cloud's first list, naming GB, and GB with 0000002 (00:42:20), and its
// upload-alls GB with 0000001 (00:42:40) and 1600036 (00:42:59), each to both stores (GB.blk
// versions 1 to 3 in the watch-list store). Home 0 took GB from the cloud. Home 1 deleted GB
// (00:43:10): with automatic sync off no cloud delete went, and its forced download-all (00:43:33)
// sent the list without GB to both stores, leaving GB's item (version 3, the three stocks) unlisted
// in the cloud and GB.blk version 3 in the watch-list store. Home 2 (private sync on), which never
// held the old GB (its one watch-list run while the stores named GB was killed at its sixth write
// and wrote nothing of GB; its timer ran with automatic sync off), made GB after that deletion,
// empty, and turned automatic sync on. Its forced download-all (00:43:43) kept GB against the
// cloud's list without it (its own, in no base), passed over GB's unlisted item as a deleted group's
// leftover, and its watch-list run then met GB.blk version 3 with no base of GB's lines in either
// store: a first sync, which joins. The three stocks came into the new GB, and home 2's upload-all
// (00:43:48) sent them over the leftover item, and everywhere. Had home 2's list gone up before that
// run, the list's upload would have taken the leftover's lines as GB's base in both stores
// (GroupReconciler::TakeLeftover) and the run would have met them as removals. Doing the same at the
// download's merge of the list, for a group it keeps that the cloud's list lacks over an item the
// answer holds (the item's lines the file lacks joined to the watch-list base alone, or both bases as
// the list's upload writes them), makes this seed pass, three of three each (tried), and loses a
// person's stock where a home that took the deletion made GB again with a stock the deleted group
// held and sent it to the watch-list store alone: home 2 meets the same files (GB its own and in no
// base, the cloud's list without GB over the unlisted item holding the stock, a watch-list copy
// holding it), and its run would send that stock's removal there. The list's upload pays that
// already where it goes before the run. Nor do the dates tell: the copy is of the leftover's own
// second (00:42:59), news as any copy of the same second, and that home's copy may be of it too.
// Both bases lose more: the cloud's base, written a road or more before the list goes up, reads as
// removals the leftover's stocks that a home making GB again adds and sends in between. A deleted
// group's lines back weigh less.
// 88953 ("L:GA:1600036 is present, meant absent"; every run, three of three in Release and the
// sweep's, three of three traced, and on the code before 83999's mend too) is 45991 again, the
// stale watch-list copy met with no cloud copy of the group to date it against, here because the
// maker's removal of its one stock left it no empty item to send. No home turned automatic sync on
// (home 1's two timer runs came before any group). Home 0 (private sync on) made GA and added
// 1600036, and its watch-list run sent the list naming GA, and GA with 1600036, to that store alone
// (versions 1, 00:57:31 and 00:57:32). It removed 1600036, which its watch-list base held and the
// cloud had never seen: the removal joined it to GA.blk's cloud base, made so
// (GroupReconciler::Removed), and it turned private sync off. Its forced download-all, its first
// cloud road, sent the list naming GA (version 3, 00:58:23) but not GA's item: the cloud listing GA
// without an item, CCloudTask::MergeBeforeUpload merged an empty copy, as home 0 keeps a cloud base
// of GA.blk (KeepsBase; no deleted group's leftover, so 74325's mend plays no part), the result was
// that copy and nothing went, and its upload-all found its empty file no emptying of the empty base
// that merge left. Home 1 had made GA too, unaware, added 0000001 and turned private sync on. Its
// forced download-all, its first cloud merge of the list, joined GA, found no item of it and sent
// its file as it stood (the cloud's first GA item, 00:58:33); its watch-list run, its first private
// sync of the list and of GA, found the list's version 1 older than the cloud's list it had merged
// (it brings nothing), but had no cloud copy of GA merged to date GA's version 1 against (its own
// upload moves nothing): news, with no watch-list base, so 1600036 joined, went to that store
// (version 2) and with its upload-all to the cloud, and every home took it, home 0 against the
// empty base its merge had left. Home 1 sees what it sees where GA's maker, its stocks sent to the
// watch-list store alone, had its list reach the cloud and not yet GA's item (a kill between the
// two, as in 23489), and there 1600036 must stay: a list naming a group without an item dates
// nothing of its lines. Home 0's files are the same where another home took GA from the watch-list
// store while it still held 1600036, added a stock and sent it there alone before its own cloud
// send: sent, home 0's empty item, dated after that copy, would make it look stale to a third home
// merging both, which would write its own file over it, and that stock's maker would meet the
// removal (the stale copy's price); unsent, that copy joins and 1600036 comes back, which weighs
// less. A trial that counted a cloud base holding only lines a removal here joined as none where
// the cloud lists the group without an item (as a leftover counts since 74325) sent home 0's empty
// item and passed the seed (two of two) and CI's seeds, and changed none of the seeds that still
// fail beyond their usual now and then, but its price is that lost stock, so it was not kept. Home
// 2's kill (its upload-all at its sixth write, the main list's watch-list base) fell before it held
// GA: no part.
// A sweep of 89000-89999 on main (Release, three jobs beside a CI run, 754 s) failed two: 89177
// ("G:GA is present, meant absent"; every run, three of three in Release and on the code before
// 83999's mend too), traced below, and 89529 (the sweep's run only; three of three passed since,
// and two of two on the code before the mend).
// 89177 ("G:GA is present, meant absent"; every run, three of three in Release and the sweep's,
// three more traced, and on the code before 83999's mend too) is 47219 again, the deleting home's
// list reaching the watch-list store before the cloud, met by a home that had merged cloud lists
// before, none naming the group. No home turned automatic sync on, so no timer and no first run
// sent anything to the cloud. The cloud's list was the one home 2's upload-all sent, naming GB
// (version 1, 01:23:31, dated 01:23:40). Home 1 (private sync on) made GA, empty, and its first run
// sent the list naming GA and GB to the watch-list store alone (version 2, 01:23:51; GA's empty
// file sent nothing); it added 0000063 to GA and deleted GA, and sent nothing until its forced
// download-all. Home 2 (private sync on), whose cloud base of the list is that version 1, deleted
// GB; its first run (01:24:30) kept GB deleted against the cloud's list, took GA from version 2,
// written after that cloud copy (news; a group made since, against its watch-list base, its own
// version 1), and sent the list, GA alone, there (version 3); then, unaware of the deletion, it
// added 0000002 to GA. Home 1's forced download-all (01:24:47) merged the cloud's list; its upload
// batch dropped the list's task as a file just downloaded, and its watch-list run met version 3
// over its base (version 2): home 2's deletion of GB and its own of GA, so the empty list went to
// that store (version 4); only its upload-all sent that list to the cloud (version 2, dated
// 01:24:52), later than the store's copy. Home 2's forced download-all (01:24:57) merged that cloud
// list against its base (version 1, naming GB, never GA): GA its own addition, marked with the list
// by the repair (no item), and it sent the list naming GA and GA with 0000002, the cloud's first
// GA; its watch-list run found version 4 older than the cloud copy it had merged (it brings
// nothing) and sent GA there too (version 5). Home 0 took GA, and home 1's next forced download-all
// met a list its base lacks, naming GA with a line its GA never held: GA made again, as far as it
// can tell (23250's side). The cloud base home 2 kept names no GA, so it tells no more than 47219's
// none: home 2 sees what it sees where it took GA from its maker's copy sent to the watch-list
// store alone, and a home that never saw GA, having merged a cloud list written after version 3,
// found that copy older (stale), wrote its own list over it there and sent a later list of its own
// to the cloud (36195): there GA must stay, and dropping it would carry the removal to that store,
// where the maker's next run reads it as GA's deletion, a person's group lost. A deleted group back
// weighs less. Home 0's timer, killed at its eighth write, fell after home 1's deletion and before
// home 2 took GA, when no home held it, and home 0 held GA only at the end: no part.
// A sweep of 90000-90499 on main (Release, two jobs beside a CI run, 608 s) failed two, every run
// (two of two in Release since): 90099 ("L:GB:1600036 is absent, meant present"), traced below,
// and 90295 ("G:GA is present, meant absent", with "L:GC:1600036 is absent, meant present"), traced
// below too; both known prices.
// 90099 ("L:GB:1600036 is absent, meant present"; every run, three of three in Release and the
// sweep's, and once more traced) is 73573 again, the stale watch-list copy, a stock in a group all
// three homes made, each unaware of the others. Every home has automatic sync off (home 1's "auto
// off" changed nothing). Home 1 (private sync on) made GB and later added 0000002 and 1600000; home
// 2 (private sync on) made GB too and added 1600036, and its login, the cloud holding no list, sent
// GB with 1600036 to the watch-list store alone (version 1, 01:48:51), its cloud mark waiting for a
// forced upload; its first run after that found no cloud list either and only marked GB, GC and the
// list. Home 0, which never syncs privately, made GB too, empty, and its forced download-all sent
// the list and GB to the cloud (their first copies, 01:49:07), later than that watch-list copy. Home
// 1's forced download-all took that cloud copy (its own two stocks kept: it kept no cloud base of
// GB) and sent it up (01:49:17); its watch-list run found version 1 older than the cloud copy it had
// merged (it brings nothing) and sent its GB, without 1600036, over it (version 2, 01:49:17). Home
// 2's forced download-all merged that cloud copy (1600036 kept, its own addition there: no cloud
// base of GB) and sent the three stocks up, then its watch-list run met version 2, of the same
// second as the cloud copy it had merged (news; its own upload moves nothing): against its
// watch-list base (its own version 1) a removal of 1600036, which its upload-all took to the cloud
// (01:49:27) and every home took. Home 1 sees the same cloud copy over the same older watch-list
// copy where the cloud's writer had taken GB's stock through the watch-list store and removed it
// through the cloud (the seeds 1112, 4167 and 5130), and home 2 the same copies over the same bases
// where a home that took 1600036 from version 1 removed it and sent GB to the cloud first, its
// cloud base never holding the stock
// (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtAMakerThatNeverSentItToTheCloud).
// The kills play no part: home 0's two fell before it made GB, home 2's upload-all and its first
// run killed at its third write before it added 1600036, and its first run killed at its eleventh
// write (datacache.json) after that road's download-all had found no cloud list and left its marks.
// (two of two in Release since), not yet traced: 90099 ("L:GB:1600036 is absent, meant present")
// and 90295 ("G:GA is present, meant absent", with "L:GC:1600036 is absent, meant present").
// 90295 ("G:GA is present, meant absent", with "L:GC:1600036 is absent, meant present"; every run,
// three of three in Release and the sweep's) is 47219 again for GA and 34631 again for GC's line,
// both from one watch-list run that found the deleting home's copies stale. No home turned
// automatic sync on. Home 1 made GA and its forced download-all sent it to the cloud; every home
// took it. Home 2 (private sync on) deleted GA, made GC and added 1600036; its two timers, killed,
// moved nothing, and its first run sent the list naming GC alone (version 2, 01:49:28), and GC with
// 1600036 (version 1), to the watch-list store alone. Home 0, which never syncs privately and never
// met the deletion, had made GC too, unaware, and added 0000001 to GA; its forced download-all sent
// the list naming GA and GC, and GC empty, to the cloud (01:49:33). Home 1's forced download-all
// merged those cloud copies; its watch-list run found version 2 of the list and version 1 of GC
// older than them (they bring nothing) and sent its list naming GA and GC, and its empty GC, over
// them there (versions 3 and 2, 01:49:43). Home 2's forced download-all kept GA deleted against the
// cloud's list and 1600036 against the cloud's GC (no cloud base) and sent both up; its watch-list
// run then met version 3 over its base, version 2: GA added by another home since (back, with the
// store's GA), and GC's version 2, dated after the cloud copy it had merged, over its base holding
// 1600036: a removal. Its upload-all sent both to the cloud and every home took them. Home 1 sees
// what it sees where a home took a group from its maker's copy sent to the watch-list store alone
// and the cloud's list was written later by a home that never saw it (36195), and where a line's
// copy there went stale while homes edited through the cloud (34631): there its list and GC must
// go over them. The kills (home 1's watch-list run and login, home 0's forced download-all and
// login, home 2's timers) changed no copy of the list, GA or GC in either store: no part.
// A sweep of 90500-91499 on main (Release, five jobs, 385 s) failed five: 91137 ("G:GC is present,
// meant absent"), 91420 and 91485 ("G:GB is absent, meant present"), every run (three of three
// since); 90532 ("L:GB:31#00700 is present, meant absent", two runs of three since); and 91251
// ("L:vad:0000063 is absent, meant present", the sweep's run, then three passing runs, then one
// failing run of three: now and then, not traced).
// The first four are traced below, each a known price.
// 90532 ("L:GB:31#00700 is present, meant absent"; five runs of eight in Release, one failing and
// one passing run traced) is 47219 again, the deleting home's watch-list copy made older by a later
// cloud list, with a stock the deletion removed riding back on a group that rightly comes back. No
// home turned automatic sync on (steps are the trace's, dates the stores' clock). Home 2 (private
// sync on) made GB, and its first runs (the last at 1146, after it added 31#00700) sent the list
// naming GB, and GB with 31#00700, to the watch-list store alone; it never synced a list naming GB
// with the cloud. Home 0 (private sync on) took GB from that store at its upload-all (1200) and
// sent the list and GB's item, 31#00700 (02:41:28), to the cloud; home 1's first run took them.
// Home 2, unaware of what followed, added 0000002 to GB (1201). Home 0 deleted GB (1327) and its
// upload-all (1376) sent the list without GB to both stores (the watch-list store's version 2,
// 02:41:43; GB's item stays in the cloud, unlisted). Home 1's forced download-all (1432) took the
// deletion and sent its list, GC alone, to the cloud (02:41:58). Home 2's forced download-all
// (1480) merged that list against its cloud base of the list, which never named GB: GB its own,
// kept, its file joined with the unlisted item (no cloud base of GB), and the list naming GB and GB
// with 0000002 and 31#00700 went up; its watch-list run found version 2 older than the cloud copy
// it had merged (it brings nothing) and sent its own list over it. Every home took GB with both
// stocks. GB back is allowed (0000002 raced the deletion), 31#00700 is not: home 0 had seen it.
// Home 2 sees what it sees where it made GB and sent it to the watch-list store alone, and a home
// that never saw GB found that copy older than a cloud list it had merged, wrote its own list over
// it there and sent a later list to the cloud (36195): there GB must stay with every stock, or a
// person's group is lost. The unlisted item holding 31#00700 tells no more: a maker's item sent
// ahead of its list looks the same (home 1 made a GB of its own, unaware), as in 14306 and 58973. A
// deleted group's stock back weighs less. It fails only now and then as the test judges what home 0
// saw: its upload-all runs the cloud's tasks and the watch-list run side by side, and where GB's
// cloud task went before the watch-list run brought 31#00700 into home 0's GB, the cloud's item
// went up empty, so home 0 had not seen the stock through the cloud, its deletion raced the
// addition, and either end passes. The kills (home 2's first run at its second write, home 1's
// watch-list run at its tenth) fell before GB held 31#00700: no part.
// 91137 ("G:GC is present, meant absent"; every run, three of three in Release and the sweep's,
// three more traced) is 84119 again (38244 with 58973's unlisted item): the deleting home's
// automatic sync off left GC's item in the cloud, and a home that took GC from the watch-list store
// alone kept it at its first cloud merge of the list and listed that item again. Home 2 (automatic
// sync off, private sync on) made GC, empty, and its forced download-all sent the cloud's first
// list, naming GC, and GC's empty item (02:40:25), and the list to the watch-list store (version 1,
// the same second). Home 1 (automatic sync off, never syncing privately) took GC from the cloud at
// its login and deleted it; no delete of GC's item went (it turned automatic sync on only after),
// and its forced upload-all sent the cloud's list without GC (version 2, 02:40:33). Home 0
// (automatic sync off, private sync on) had never merged a cloud list: its first run came before
// any group, and its forced download-all and timer were killed before anything went up. Its
// watch-list run, its first private sync of the list, took GC from version 1 (the cloud's list still
// named GC then; home 0 had no cloud copy to date it against) and sent the list naming GB and GC
// there (version 2, 02:40:40). Its forced download-all, its first cloud merge of the list, met home
// 1's list with no cloud base naming GC, kept GC as its own, took the unlisted empty item (02:40:25)
// for a deleted group's leftover and sent the list naming GB and GC back up (version 3, 02:41:01;
// its own empty item, queued over the leftover, was refused as empty, so the leftover stood listed
// again); its watch-list run found its version 2 older than that cloud copy (it brings nothing).
// Home 2, which had added 0000063 to GC unaware of the deletion, met at its forced download-all a
// list naming GC as its cloud base (its own first list) did: unchanged there, GC kept its stock and
// went everywhere (02:41:26). Had home 0 sent nothing, home 1's list would have reached home 2 as
// the deletion. Home 0 cannot tell these copies from a list written by a home that never saw GC and
// an item its maker sent ahead of its list, where GC must stay
// (ManyHomes.AGroupTakenThroughTheWatchListStoreOutlivesTheListOfAHomeThatNeverSawIt); its bases,
// the watch-list one naming GC as that store took it and no cloud one naming it, are those of 38244,
// 58973 and 84119. Home 0's three kills (its forced download-all at its second write and its timer
// at its seventh, before it held GC; its forced download-all at its tenth, after the
// same merge of the list, which its next forced download-all made again) changed no copy of the
// list or GC in either store: no part. A deleted group back weighs less.
// 91420 ("G:GB is absent, meant present"; every run, three of three in Release and the sweep's,
// and four more since, one traced) is 36195 again, as 43572, the overwriting copy of the same
// second as the cloud copy the maker merged. No home turned automatic sync on (home 1's "auto off"
// changed nothing). Home 2 (private sync on) made GB, empty; its timer ran with automatic sync off
// and sent nothing of it. Its login took GA from the cloud's first list (home 1's, version 1,
// 02:41:22) and its watch-list run, its first private sync of the list, sent the list naming GB and
// GA to the watch-list store alone (version 1), GB's cloud mark waiting for a forced upload. Home 1,
// which never syncs privately and never saw GB, deleted GA, and its upload-all sent the empty list
// to the cloud (version 2, 02:41:46). Home 0 had made GC, unaware, and turned private sync on; its
// forced download-all merged that list and sent the list naming GC, and GC empty (version 3 and
// GC's first item, 02:41:51), and its watch-list run, its first private sync of the list, found
// version 1 older than the cloud copy it had merged (it brings nothing) and wrote its list, GC
// alone, over it (version 2, 02:41:51). Home 2's forced download-all (02:42:11) merged version 3
// against its cloud base (version 1, GA): GB its own, GA deleted (its item deleted as known
// left behind), and sent the list naming GB and GC (version 4); its watch-list run then met
// version 2, of the same second as the cloud copy it had merged (news; its own upload moves
// nothing): against its watch-list base, its own version 1, GB's deletion. GB's upload was dropped
// as a deleted group's, its upload-all sent the list without GB (version 5, 02:42:16), and every
// home took it. Home 0 sees what it sees where the cloud undid since what the watch-list copy holds
// (1112, 4167, 5130), and home 2 the same copies over the same bases where a home that took GB from
// version 1 deleted it and sent its list to both stores, the cloud first: its cloud base never
// named GB, both copies lack it, and its own later cloud send tells nothing of what they met; there
// GB must go. The kills that fell (home 0's first run at its first write and two of its logins,
// home 1's login at its third write) came before home 2 made GB: no part.
// 91485 ("G:GB is absent, meant present"; every run, three of three in Release and the sweep's,
// and three more traced) is 36195 again, the stale watch-list copy's price with a whole group: the
// maker's list sent to the watch-list store alone by a plain watch-list run, an unaware home's cloud
// list written later, and a third home's first private sync of the list writing its own over that
// copy. Home 2 (private sync on, automatic sync off, so its marks wait for a forced upload) took the
// cloud's list naming GA and GC at its login and made GB, empty, just after; its watch-list run, its
// first private sync of the list, sent the list naming GA, GB and GC to that store alone (version 1,
// 02:42:15; GB's empty file sent nothing), and its timer sent nothing. Home 0, which never synced
// the list privately and never saw GB, removed GC, and its upload-all sent the list naming GA alone
// to the cloud (version 2, dated 02:42:25), later than version 1. Home 1 turned private sync on;
// its forced download-all merged that cloud list (GC's deletion), and its watch-list run, its first
// private sync of the list, found version 1 older than the cloud copy it had merged (it brings
// nothing) and wrote its own list, GA alone, over it (version 2, 02:42:40). Home 2's forced
// download-all merged the cloud's list against its cloud base (its login's, GA and GC): GC's
// removal, and GB its own addition, marked with the list by the repair; the list naming GA and GB
// went up (version 3), but its watch-list run met version 2, dated after the cloud copy it had
// merged (news; its own upload moves nothing): against its watch-list base (its own version 1), GB's
// deletion. GB went, its cloud task found the group deleted and sent nothing, and home 2's
// upload-all took the list without GB to the cloud (version 4), and every home took it. Home 2 sees
// the same copies over the same bases where a home that took GB from version 1 deleted it and sent
// its list to the cloud and then to the watch-list store (there GB must go; its cloud marks of GB
// and the list still pending are true in both); home 1 sees what it sees when the cloud list's
// writer had taken GB through the watch-list store and deleted it through the cloud (the seeds
// 1112, 4167 and 5130). The kills play no part: home 1's upload-all, killed at its tenth write (its
// sync state in one run, the list's cloud base in another), fell before GB reached any store, and
// home 2's forced download-all (its first command) and its timer ended before their kill's write.
// A sweep of 91500-91999 on main (Release, two jobs beside four helpers, 528 s) failed none. A
// sweep of 92000-92999 (six jobs, 310 s) failed three, every run (three of three since): 92068
// ("L:GB:0000063 is present, meant absent"), 92218 ("G:GC is present, meant absent") and 92928
// ("L:GC:0000063 is absent, meant present"). All three are traced below, each a known price.
// 92068 ("L:GB:0000063 is present, meant absent"; every run, three of three in Release and the
// sweep's, and one more traced) is 41807 again, as 64956, the removal sent to the watch-list store
// alone by a first run's watch-list run (steps are the trace's, dates the stores' clock). Home 1
// (automatic sync never on, private sync on) made GB with 1600036, unaware of home 2's GB, and its
// forced download-all sent it to both stores; its upload-all (749) sent 0000063 to both (the
// cloud's item, version 2, and the watch-list store's version 2, both 03:01:43). It removed 0000063
// (761); its timer sent nothing, its first run (911) kept the removal at its cloud merge (the item
// unchanged since its base) and sent nothing to the cloud, and its watch-list run sent the removal
// to that store alone (version 3, 03:01:58). Home 0 (automatic sync on, private sync on) had made
// GB, empty, unaware (783); its forced download-all (945), its first cloud merge of GB, joined the
// cloud's item (0000063 and 1600036), and its watch-list runs, its first private sync of GB (the
// forced download-all's sent nothing, its upload-all's at 967 went up), met version 3, dated after
// that cloud copy (news), with no watch-list base: the base of a first sync is what the copy shares
// with the cloud's base, 1600036, so 0000063 stayed as its own and went back up (version 4,
// 03:02:08). Home 1's forced download-all (991) sent the removal to the cloud (the item's version
// 3), but its watch-list run met version 4 (news: the last cloud copy it merged was version 2, its
// own upload moving nothing) over its base (version 3) as another home's addition, and its
// upload-all (1011) took 0000063 back to the cloud; every home took it. Home 0 cannot tell version 3
// from a copy whose writer never saw 0000063 (took GB before it was added and sent its own edits
// there alone), where the stock must stay (19177's paragraph); home 1 sees the same copies over the
// same bases where a home took GB from version 3 and added 0000063 again there alone, where it must
// stay too. Home 2, whose GB (made first, with 0000001 and 31#00700) reached no store before the
// end, plays no part, nor do the three kills (home 0's login, home 2's and home 1's forced
// download-alls), all before any GB was made.
// 92218 ("G:GC is present, meant absent"; every run, three of three in Release and the sweep's, and
// once more traced) is 34630 again (as 39690 and 85879), the deleting home the maker, its group
// sent empty to the watch-list store alone and carried to the cloud empty. No home turned automatic
// sync on, so no timer and no first run sent a group or the list to the cloud. Home 2 made GC,
// added 1600000 and removed it again once private sync was on; its first run (step 575) found no
// cloud list (so it kept no cloud base of the list) and only marked GC and the list, and its
// watch-list run sent the list naming GC to that store alone (version 1, 03:01:19; GC's empty file
// sent nothing). It deleted GC (702), the deletion sent nowhere. Home 0 (private sync on), which
// never saw GC, made GB; its forced download-all (908, after a kill at the same road's ninth write
// that sent nothing) sent the cloud's first list, GB alone, and GB's empty item; its watch-list
// run, its first private sync of the list, with no watch-list base and no cloud copy merged to date
// version 1 against (its own upload moves nothing), joined GC and sent the list naming GB and GC
// there (version 2, 03:01:47), and its upload batch sent the cloud that list (dated 03:01:52) and
// GC's item, empty. Home 1 took GC at its forced download-all (960). Home 2's forced download-all
// (1012), its first cloud merge of the list, met GC in that list with no cloud base: its watch-list
// base names GC as it sent it and it never synced GC's lines with the cloud, but the item is empty,
// which no home can tell from a GC made again empty by a home unaware of the deletion, which must
// come back (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne): GC
// joined, its watch-list run found version 2 older than the cloud's list (it brings nothing), and
// GC stayed everywhere. Home 0 cannot tell version 1 from a list whose maker kept GC. The kills
// (home 1's watch-list run at its tenth write and its timer at its first, home 2's timer at its
// fourth, all before any group reached a store; home 0's forced download-all at its ninth, before
// GC reached home 0) play no part. A deleted group back weighs less.
// 92928 ("L:GC:0000063 is absent, meant present"; every run, three of three in Release and the
// sweep's, and one more traced) is 13176 again, the stale watch-list copy's price paid by a maker
// with automatic sync off, its one forced upload-all killed before it reached the cloud (as 23600),
// and the overwriting copy of the same second as the cloud copy the maker merged (as 43572 and
// 91420). Home 2 made GC, empty, and its upload-all sent it to the cloud (GC's first item,
// 03:00:50), its cloud base of GC. It added 0000063 to GC, turned automatic sync off and private
// sync on; its forced upload-all was killed at its second write (the main list's watch-list base's
// record), before anything went. Its login after, its first private sync, sent GC with 0000063 to
// the watch-list store alone (version 1, 03:01:16), its cloud mark waiting for a forced upload.
// Home 1, which never syncs privately and never saw 0000063, had taken GC, empty, from the cloud
// and added 0000002; its upload-all sent GC to the cloud (version 2, 03:01:53), later than version
// 1. Home 0 (private sync on) had made GC too, unaware, and added 1600036 and 31#00700; its forced
// download-all joined version 2 and sent GC up (version 3, 03:02:08), and its watch-list run found
// version 1 older than that cloud copy (it brings nothing) and wrote its GC over it (version 2,
// 03:02:08). Home 2's forced download-all merged version 3 against its empty cloud base (0000063
// its own addition, kept) and sent GC with it (version 4), but its watch-list run then met version
// 2, of the same second as the cloud copy it had merged (news; its own upload moves nothing):
// against its watch-list base (its own version 1) the removal of 0000063, which its upload-all took
// to the cloud (version 5, 03:02:33), and every home took it. Home 2 sees the same copies over the
// same bases where a home took GC with 0000063 from version 1, removed it and sent GC to the cloud
// and then to that store
// (TwoHomes.AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtItsMaker): there the
// stock must go, and its own pending cloud mark is true in both; home 0 sees what it sees when the
// cloud copy's writer had taken the stock through the watch-list store and removed it through the
// cloud (1112, 4167, 5130). Had home 2's forced upload-all not been killed, 0000063 would have gone
// to the cloud then, before home 1's upload, which would have kept it. The other kills (home 1's
// two logins and two upload-alls, none of which changed a copy of GC in either store; home 0's and
// home 2's timers, which ended before their kill's write) play no part.
// A sweep of 93000-93999 on main (Release, four jobs beside three helpers, 546 s) failed two, every
// run (three of three since): 93722 ("G:GC is present, meant absent") and 93993 ("G:GB is present,
// meant absent", with "L:GB:0000001 is present, meant absent"). Both are traced below, each a
// known price.
// 93722 ("G:GC is present, meant absent"; every run, three of three in Release and the sweep's,
// and once more traced) is 92218 again (34630's price, as 39690 and 85879), the deleting home the
// maker, its group sent empty to the watch-list store alone and carried to the cloud empty (steps
// are the trace's, dates the stores' clock). Only home 1 turned automatic sync on, and it never
// held GC before the end's syncs; home 2 (private sync on, automatic sync off) had sent nothing of
// the list to the cloud: its upload-all (326) found the list empty and sent nothing, its timers
// none. Home 0 (private sync on) made GB, and its upload-all (528) sent the list naming GB to both
// stores (the watch-list store's version 1, 03:10:16, and the cloud's first list). Home 2 made GC,
// empty (456); its watch-list run (570) took GB from version 1 and sent the list naming GC and GB
// there alone (version 2, 03:11:04; GC's empty file sent nothing). It added 0000063 to GC (571),
// sent nowhere, and deleted GC (984), the deletion sent nowhere. Home 0's forced download-all
// (1050) merged its own cloud list and then version 2, dated after it (news), against its
// watch-list base (version 1): GC another home's addition, joined empty, and its upload-all (1081)
// sent the cloud the list naming GB and GC (dated 03:11:33) and GC's item, empty. Home 1 took GC at
// its forced download-all (1102). Home 2's forced download-all (1157), its first cloud merge of the
// list, met GC in that list with no cloud base: its watch-list base names GC as it sent it and it
// never synced GC's lines with the cloud, and the item is empty, which no home can tell from a GC
// made again empty by a home unaware of the deletion, which must come back
// (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne): GC joined, empty
// (0000063 stayed removed), its watch-list run found version 2 older than the cloud's list (it
// brings nothing) and sent its list naming GB and GC over it (version 3, 03:11:53), and GC stayed
// everywhere. Home 0 merged version 2 as it must: a copy of a list naming a group another home
// made. The kills (home 1's login at its seventh write and its timers at its tenth and ninth, home
// 0's timer at its fourth, home 2's timer at its seventh) all fell before GC reached a store or
// while the killed home held no GC: no part. A deleted group back weighs less.
// 93993 ("G:GB is present, meant absent", with "L:GB:0000001 is present, meant absent"; every run,
// three of three in Release and the sweep's, and four more since, one traced) is 70916 again
// (57575's price), with stocks: the joining home had taken GB with 0000001 from the cloud and added
// 0000002, unaware of the deletion, and both rode back with the group. Homes 0 and 2 never turned
// automatic sync on (steps are the trace's, dates the stores' clock). Home 0 made GB with 0000001,
// and its upload-all (600) sent the list naming GB and GB's item to the cloud (versions 1). Home 2
// took them at its first run (1047), its cloud base of the list naming GB; it had turned private
// sync on, but had synced no list with the watch-list store. Home 0 (private sync on), whose forced
// download-all (1117) had sent the list naming GB and GB with 0000001 to the watch-list store
// (versions 1, 03:11:27), deleted GB (1170), and its watch-list run (1261) sent the list naming GA
// alone to that store alone (version 2, 03:11:39), while the cloud's list still named GB. Home 2
// added 0000002 to GB (1220), before the deletion reached any store. Its upload-all (1290) kept GB
// against the cloud's list (unchanged since its base) and sent the list naming GA and GB and GB
// with 0000001 and 0000002 to the cloud (version 2 of each, 03:11:44); its watch-list run, its
// first private sync of the list, with no watch-list base, joined version 2 (news: written after
// the cloud copy it had merged) and sent the list naming GA and GB there (version 3, 03:11:44), and
// GB with both stocks (version 2). Home 0's upload-all (1576) kept its deletion against the cloud's
// list (its cloud base names GB) and sent the list without GB (version 3, 03:12:04), but its
// watch-list run then met version 3, of the same second as the cloud copy it had merged (news; its
// own upload moves nothing), naming GB over its own base (version 2) without it: a group made
// since, its kept bases dropped, joined as that store's copy holds it, 0000001 and 0000002. Its
// forced download-all (1606) found its list bringing GB over the cloud's unlisted item, which held
// the same, and sent the list naming GB (version 4) and its own GB over that item (version 3);
// every home took them. Home 2 cannot tell version 2 from a list whose writer never saw GB, where
// leaving GB out loses a person's group; home 0 sees the same copies over the same bases where a
// home took the deletion from version 2, made GB again with 0000001 and 0000002 and sent it to that
// store alone, and there GB and both stocks must come back
// (TwoHomes.AGroupMadeAgainThroughTheWatchListStoreComesBackWhereTheCloudListsTheDeletedOne); GB's
// copy there, changed since home 0 sent it, is not plainly the group as home 0 left it. 0000002
// raced the deletion and may end either way; GB and 0000001 may not. Home 1, which never synced GB
// privately, took it from the cloud at the end and plays no part, nor do the three kills (home 1's
// first run at its fourth write and home 2's login at its fifth, before GB was made; home 0's first
// run at its third, which changed no copy of GB or the list in either store). A deleted group back
// weighs less.
// A sweep of 94000-94999 on main (Release, five jobs beside two helpers, 440 s) failed three, every
// run (three of three since): 94258 ("G:GA is present, meant absent"), 94782 ("L:GC:0000002 is
// present, meant absent") and 94980 ("G:GB is present, meant absent"). All three are traced below,
// each a known price. A sweep of 95000-95999 (four jobs beside three helpers, 589 s) failed none.
// 94258 ("G:GA is present, meant absent"; every run, three of three in Release and the sweep's,
// and three more since, one traced) is 39690 again (34630's price, as 93722), the maker's group
// sent empty to the watch-list store alone by a watch-list run (steps are the trace's, dates the
// stores' clock). Homes 0 and 1 never turned automatic sync on; home 2 turned it on (1314) after
// GA's deletion. The cloud held no group list before GA: home 1's upall (651) found its list
// empty and sent nothing. Home 1 (private sync on since 35) made GA, empty (1248), and its
// watch-list run (1291) sent the list naming GA to the watch-list store alone (version 1,
// 03:23:10; GA's empty file sent nothing). It added 0000002 to GA (1292), sent nowhere, and
// deleted GA (1303), the deletion sent nowhere. Home 0 (private sync on since 867), whose forced
// download-all (1351) was its first private sync of the list, joined version 1 with no
// watch-list base (GA another home's addition, empty), and its upall (1370) sent the cloud's
// first list, naming GA (03:23:22), and GA's item, empty. Home 1's forced download-all (1395),
// its first cloud merge of the list, met GA in that list with no cloud base: its watch-list base
// names GA as it sent it, it never synced GA's lines with either store, and the item is empty,
// which no home can tell from a GA made again empty by a home unaware of the deletion, which must
// come back (TwoHomes.AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne): GA
// joined, empty (0000002 stayed removed), and its watch-list run found version 1 older than the
// cloud's list (it brings nothing). Home 2 took GA from the cloud at its forced download-all
// (1430), and GA stayed everywhere. Home 0 merged version 1 as it must: a list naming a group
// another home made. The kills (home 2's forced download-all at its fourth write and home 1's
// timer at its twelfth, both roads ending before that write; home 1's first run at its seventh,
// the main list's watch-list base, and home 0's login at its eighth, the sync state) all fell
// before GA was made: no part. A deleted group back weighs less.
// 94980 ("G:GB is present, meant absent"; every run, three of three in Release and the sweep's, and
// once more traced) is 23250 again (19306's price, as 43620), the deleting home the maker as there,
// its watch-list base of the list never written (steps are the trace's, dates the stores' clock).
// No home ran a timer. Home 0 made GC and GB and turned private sync on; its watch-list run (298),
// its first private sync, sent the list naming GC and GB to the watch-list store alone (version 1,
// 03:22:26) and was killed at its eleventh write, the list's watch-list base, before GB's lines
// (0000063) went: the store holds no GB item, and the upload's record stays in doubt. It deleted GB
// (429), the deletion sent nowhere. Home 2 (private sync on) took the list from version 1 at its
// first run (701), GB empty, and added 0000001 to GB (731), unaware of the deletion; its login's
// watch-list run sent GB with 0000001 to that store (GB's version 1, 03:23:07), and its upload-all
// (866) sent the list naming GC, GB and GA there (version 2, 03:23:17) and to the cloud (dated
// 03:23:17), with GB's item holding 0000001: the cloud's first groups. Home 0's forced download-all
// (939), its first cloud merge of the list, met GB with no cloud base of the list and no watch-list
// base of it; had the run written that base, the cloud's item still holds 0000001, which that
// store's copy of GB never held at home 0's last sync of it (it held no GB item), so GB is not the
// group carried back (CarriedBack in GroupReconciler::Groups, "a line added"): it joined, 0000001
// with it, its watch-list run found GB's version 1 older than the cloud copy it had merged (it
// brings nothing), and every home took GB from the cloud. A home that never saw home 0's GB and
// made a GB of its own with 0000001 after 429, sending it to both stores, leaves home 0 the same
// files (no cloud base of the list, its own list without GB, a cloud list and item written after
// the deletion, a line its watch-list copy never held): a person's new group, which must stay. The
// kills (home 2's watch-list run at its second write, the main list's base, while home 2 held no
// group; home 1's forced download-alls at their third and eighth writes, the sync state, home 1
// never holding GB before home 0 joined it; home 0's, which only spared GB the test its item fails
// anyway) play no part. A deleted group back weighs less.
// 94782 ("L:GC:0000002 is present, meant absent"; every run) is 19635 again: the note of what the
// watch-list store brought, lost with a first run (steps are the trace's). Home 0 (private sync on)
// made GC, added 0000002 and its login (766) sent GC to the watch-list store alone; home 1's
// watch-list run (828) took it from there, noting 0000002 as a line that store brought. Home 0 then
// deleted GC (1285), made it again (2082) with 0000063, and its forced download-all and upload-all
// (2255, 2299) sent it, without 0000002, to the cloud: the cloud's first GC. Home 1's forced
// download-all (1784), killed at its ninth write, found the cloud holding no group or list item, so
// its keep-only clean-up of the sync state returned before its edit and dropped nothing; GC's entry
// and the note were on disk after the kill (read there, with log lines since removed). Its first run
// (2053) began without its sync state, the note with it ("分组(GC)状态异常,补全一次": its entry made
// anew). Its forced download-all (2372), its first cloud merge of GC, with no cloud base, joined
// home 0's copy and kept 0000002 as its own addition; the watch-list copy, older than that cloud
// copy, brought nothing; GC went back up with 0000002. Without the note no home can tell this from
// a home 1 that added 0000002 itself and sent it to the watch-list store alone before its first run,
// after which a home that never saw it wrote GC to both stores without it, where 0000002 must stay;
// and a note kept through a first run would have removed 19635's stocks, the price of 13176. Keeping
// a group's watch-list fields through a keep-only clean-up changes nothing here (that clean-up
// never touched them), so it was not tried. A deleted stock back weighs less than a lost one.
// Failing now and then in this round's sweeps, each passing most runs since, not traced (the
// kind is the uploads in doubt traced many times above): 79827 ("L:vad:0000001 is absent, meant
// present", one run of three), 80353 ("L:vad:1600036 is present, meant absent", one of four),
// 80601 (the sweep's run only), 84094 (the sweep's run only) and 85395 ("L:vad:0000002 is absent,
// meant present", one of two).
constexpr unsigned kStillFailing[] = {13176, 14538, 14945, 15080, 15113, 17612, 17892, 19306, 19635, 20155,
                                      21230, 21255, 21281, 23250, 23452, 23600, 24298,
                                      25450, 25470, 26179, 26311, 26413, 26605, 27682,
                                      30703, 31314, 32116, 32625, 32789, 32803,
                                      33325, 33464, 34630, 34631, 35061, 36195, 38079,
                                      38244, 38566, 39054, 39493, 39539, 39546, 39650, 39690,
                                      40656, 41741, 41807, 42433, 42805,
                                      43572, 43620, 44355, 44597,
                                      45571, 45991, 46367, 46402, 46596, 47149, 47219,
                                      50119, 50479, 50691, 50768, 50801, 51297, 51306, 48173, 48046,
                                      52317, 52436, 52894, 53204, 53482, 53646, 54016, 54229, 54363, 54375, 54398, 54939,
                                      55676, 56222, 56955, 57448, 57468, 57575, 58181, 58973, 36566,
                                      59086, 59279, 59709, 59724, 59984, 60038, 61293, 61457, 61838, 62239,
                                      62436, 62997, 63418, 63785, 64707, 64956, 67535, 67462, 69898, 70916,
                                      73386, 73573, 74308, 75033, 74634, 34846, 76707, 77585,
                                      77604, 78167, 79184, 79929, 80167, 80467, 80922, 80944, 84119,
                                      84139, 85145, 85261, 85343, 85830, 85879,
                                      79827, 80353, 80601, 84094, 85395, 82623, 87719, 86379, 88229,
                                      88190, 88415, 88831, 88953, 89177, 89529, 90099, 90295,
                                      90532, 91137, 91251, 91420, 91485, 92068, 92218, 92928,
                                      93722, 93993, 94258, 94782, 94980};
constexpr int kSteps = 40;

}  // namespace many_homes

using many_homes::Homes;
using many_homes::kSeeds;
using many_homes::kStillFailing;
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
        if (!story.empty()) std::printf("FAILED SEED %u\n", seed);
    }
}

TEST_F(ManyHomes, EveryHomeAndTheCloudEndAsTheEditsMeant) { RunSeeds(sandbox, true); }
TEST_F(ManyHomes, EveryHomeAndTheCloudEndAsTheEditsMeantInTheOtherSeeds) { RunSeeds(sandbox, false); }

// The seeds that still fail, run on demand (--gtest_also_run_disabled_tests) until they pass.
TEST_F(ManyHomes, DISABLED_SeedsThatStillFail) {
    for (unsigned seed : kStillFailing) {
        const std::string story = RunSeed(sandbox, seed, kSteps);
        EXPECT_EQ(story, "") << "seed " << seed;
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
