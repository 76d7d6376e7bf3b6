// Doubles for the watch-list and cloud services: a core with a real user folder and
// "datacache.json" on disk, a recording stand-in for the other service, and helpers that answer
// the jobs a service sent.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CloudIx.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/LocalCfg/CCfgJson.h"
#include "formats/IXStdImplV2.h"
#include "platform/sys/TempFile.h"
#include "tests/SessionManager/Services/ServiceFakes.h"

namespace cloud_test {

namespace qm = qor::mobile;
namespace fs = std::filesystem;
using session_test::FakeClient;
using session_test::FakeSession;
using session_test::JobDouble;

class UserInfo : public service_test::FakeAppInfo {
public:
    const char* GetUserPath() override { return user.c_str(); }
    const char* GetTmpPath() override { return tmp.c_str(); }
    const char* GetMachineInfo() override { return machine.c_str(); }
    std::string user, tmp, machine = "2;secret-machine";
};

class CloudCore : public service_test::FakeAppCore {
public:
    CloudCore() {
        static int serial = 0;
        root = fs::temp_directory_path() / ("qor-cloud-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        fs::create_directories(root / "user");
        fs::create_directories(root / "tmp");
        info.user = (root / "user").string() + "/";
        info.tmp = (root / "tmp").string() + "/";
        tmp = info.tmp;
        files["datacache.json"] = std::make_unique<qm::CCfgJson>(qm::CfgType_Json, (root / "tmp" / "datacache.json").c_str(), false, false);
        files["datacache.json"]->LoadFromText("{}");
        session = std::make_unique<FakeSession>("TPSerSession");
        client = std::make_unique<FakeClient>(session.get());
        clients.push_back(std::make_unique<FakeClient>(session.get()));
    }
    ~CloudCore() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    qm::IAppInfo* GetAppInfo() override { return &info; }
    // A task's id is drawn as the task is queued: onCommand acts at that moment, as another
    // thread might.
    unsigned ExecCmd(int command, ...) override {
        if (onCommand) onCommand(command);
        return FakeAppCore::ExecCmd(command);
    }
    const char* GetDeviceName() override { return device.c_str(); }
    int GetQSID() override { return qsid; }
    qm::ILocalCfg* State() { return files["datacache.json"].get(); }
    std::string User(const std::string& name) const { return info.user + name; }
    void Write(const std::string& name, const std::string& bytes) const { std::ofstream(User(name), std::ios::binary) << bytes; }
    std::string Read(const std::string& name) const {
        std::string out;
        qm::LoadFileToBuffer(User(name).c_str(), out);
        return out;
    }
    std::vector<std::string> Messages() const { return info.notices; }

    fs::path root;
    UserInfo info;
    std::string device = "testdevice";
    int qsid = 0;
    std::unique_ptr<FakeSession> session;
    std::unique_ptr<FakeClient> client;
    std::function<void(int)> onCommand;
};

// "CloudSvc" as the watch-list service sees it: every command it gets, as "key:text:int:int:text".
class RecordingCloud : public qm::IDataService {
public:
    int SetValue(const char* key, ...) override {
        va_list args;
        va_start(args, key);
        const std::string k = key;
        std::string line = k;
        auto text = [&] { const char* t = va_arg(args, const char*); line += ":" + std::string(t ? t : ""); };
        auto number = [&] { line += ":" + std::to_string(va_arg(args, int)); };
        if (k == "SetPriInfo") text(), number(), number(), text();
        else if (k == "AddSyncTask" || k == "SetSyncDataKey") text(), number();
        else if (k == "PutSyncDataKey") text(), number(), text();
        else if (k == "SetRunFirstSync" || k == "SetDownTime") text();
        va_end(args);
        calls.push_back(line);
        return 0;
    }
    int GetValue(const char* key, ...) override {
        va_list args;
        va_start(args, key);
        if (std::string(key) == "AutoSyncPriData") *va_arg(args, int*) = autoSync;
        va_end(args);
        return 0;
    }
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    std::vector<std::string> calls;
    int autoSync = 0;
};

// Runs `step` in a child process whose files may not grow past `bytes` (as on a full disk or under
// a size limit); the child's exit code is 0 when the step answered true, 1 when false.
template <typename Step>
int WithFileSizeLimit(rlim_t bytes, Step step) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Runs `run` with every write from the k-th on kept from the disk, as a kill there would, then
// restarts the home from what its disk holds; whether the run reached its k-th write.
template <typename Run>
bool KilledAtWrite(int k, CloudCore& home, Run run) {
    static int left;
    left = k;
    sys::setWriteGateForTesting([](const std::string&) { return --left > 0; });
    run();
    sys::setWriteGateForTesting(nullptr);
    qm::CSelfStockDS::InvalidateCache();
    std::string state;
    qm::LoadFileToBuffer((home.root / "tmp" / "datacache.json").c_str(), state);
    home.State()->LoadFromText(state.empty() ? "{}" : state.c_str());
    return left <= 0;
}

// Tests of what lands while a merge runs: a write gate (a plain function) starts `act` on another
// thread at a write of the merge, and the merge goes on once the act is done or waits for the
// merge (CSelfStockDS::setFilesWaitForTesting reports it), so that no order depends on timing.
struct MidMerge {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool done = false, waiting = false;
    static inline std::atomic<bool> acted{false};
    static inline std::thread other;
    static inline std::function<void()> act;

    // Arms the gate for writes to targets ending in `target`, the first one only.
    static void Arm(std::string target, std::function<void()> what) {
        done = waiting = false;
        acted = false;
        suffix = std::move(target);
        act = std::move(what);
        qm::CSelfStockDS::setFilesWaitForTesting([] { Note(waiting); });
        sys::setWriteGateForTesting([](const std::string& path) {
            if (!path.ends_with(suffix) || acted.exchange(true)) return true;
            other = std::thread([] {
                act();
                Note(done);
            });
            std::unique_lock<std::mutex> wait(lock);
            changed.wait(wait, [] { return done || waiting; });
            return true;
        });
    }
    // Removes the gate and waits for the act; whether the gate met its write.
    static bool Disarm() {
        sys::setWriteGateForTesting(nullptr);
        if (other.joinable()) other.join();
        qm::CSelfStockDS::setFilesWaitForTesting(nullptr);
        return acted;
    }
    static void Note(bool& flag) {
        std::lock_guard<std::mutex> guard(lock);
        flag = true;
        changed.notify_all();
    }
    static inline std::string suffix;
};

// A one-row answer of a named function, written as the servers write it: fields in order.
inline std::string Answer(const std::string& function, int returnNo, const std::string& error,
                          const std::vector<std::pair<std::string, std::string>>& row) {
    constexpr DWORD kSpec = IXPKGOPT_CR | IXPKGOPT_LF | IXPKGOPT_DYNAMIC | IXPKGOPT_FIELDKEYS | (IXKIND_ANSWER << 4) | 2;
    CIXCommon set;
    if (!set.CreateStructAs(function.c_str(), nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, kSpec)) return {};
    set.InitBuffer();
    for (const auto& field : row) set.AddField(field.first.c_str());
    if (row.empty()) set.AddField("RESULT");
    for (const auto& field : row) set.AddItemValue(field.second.c_str());
    if (!row.empty()) set.AddEOL();
    set.SetReturn(returnNo, error.c_str(), row.empty() ? 0 : 1);
    return std::string(set.GetBuffer(), set.GetDataLen());
}

// An answer of several rows, all with the same fields.
inline std::string AnswerRows(const std::string& function, int returnNo, const std::string& error,
                              const std::vector<std::string>& keys, const std::vector<std::vector<std::string>>& rows) {
    constexpr DWORD kSpec = IXPKGOPT_CR | IXPKGOPT_LF | IXPKGOPT_DYNAMIC | IXPKGOPT_FIELDKEYS | (IXKIND_ANSWER << 4) | 2;
    CIXCommon set;
    if (!set.CreateStructAs(function.c_str(), nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, kSpec)) return {};
    set.InitBuffer();
    for (const auto& key : keys) set.AddField(key.c_str());
    for (const auto& row : rows) {
        for (const auto& value : row) set.AddItemValue(value.c_str());
        set.AddEOL();
    }
    set.SetReturn(returnNo, error.c_str(), int(rows.size()));
    return std::string(set.GetBuffer(), set.GetDataLen());
}

// The value of a field in a request the service wrote.
inline std::string RequestField(JobDouble* job, const char* key) {
    qm::IxAnswer set;
    std::string body = job->body();
    // Requests have no summary line; read them as the reader reads a request.
    if (!set.Load(job->Text("Name").c_str(), body.data(), body.size())) return "<unreadable>";
    return set.Field(1, key, 70000);
}

}  // namespace cloud_test
