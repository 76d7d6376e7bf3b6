// Doubles for the bridge's tests: a job that records the options set on it and answers the ones a
// handler reads, a session that records its options (with values) and hands out queued messages,
// and a started core that makes such sessions by session name.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/SessionManager/Services/ServiceFakes.h"

namespace bridge_test {

namespace qm = qor::mobile;

// An engine job: Set is recorded as "key=value,value"; Get answers the fields below.
class BridgeJob : public qor::taapi::IJob {
public:
    explicit BridgeJob(std::string c) : cls(std::move(c)) {}
    int Execute() override { return 0; }
    BOOL Cancel() override { return TRUE; }
    void _release() override {
        if (--refs == 0) delete this;
    }
    // Each branch pulls exactly the arguments its option carries, then the shared tail records
    // them as one text. Only the name, job data text, body and option also land in fields; setting
    // "ErrType", for example, adds an entry to `sets` but leaves what `_get` answers unchanged.
    int _set(const char* name, va_list args) override {
        const std::string key = name;
        std::string value;
        if (key == "AddRef") {
            ++refs;
            // Leaving early keeps reference counting out of `sets`, so tests can compare that list
            // with just the options a caller set.
            return 0;
        }
        if (key == "Name" || key == "JobDataString") {
            // The text is copied into a string, so it must not be null.
            value = va_arg(args, const char*);
            if (key == "Name") this->name = value;
            else jobDataString = value;
        } else if (key == "Body" || key == "Option") {
            const char* data = va_arg(args, const char*);
            const int length = va_arg(args, int);
            // The length governs the copy, so bytes with embedded zeros survive in both the field
            // and the `sets` entry. It must not be negative, because the conversion to `size_t`
            // would turn it into a huge count.
            value.assign(data, size_t(length));
            if (key == "Body") body = value;
            else option = value;
        } else if (key == "ParamString") {
            // Each argument is pulled in its own statement because the operands of one `+` chain
            // have no fixed evaluation order. Setting 3, "a" and 1 records "ParamString=3,a,1".
            value = std::to_string(va_arg(args, int));
            value += std::string(",") + va_arg(args, const char*);
            value += "," + std::to_string(va_arg(args, int));
        } else if (key == "TransRang") {
            value = std::to_string(va_arg(args, int));
            value += "," + std::to_string(va_arg(args, int));
        } else if (key == "TFSParam") {
            value = va_arg(args, const char*);
            value += std::string(",") + va_arg(args, const char*);
            // The class of the job decides how many arguments there are: this one class passes a
            // third, an integer, and reading it for another class would run past the arguments
            // given.
            if (cls == "CTAJob_TFSUpLoadEx") value += "," + std::to_string(va_arg(args, int));
        } else {
            // Every remaining option is taken as a single integer, so a new option that carries
            // text needs its own branch above.
            value = std::to_string(va_arg(args, int));
        }
        sets.push_back(key + "=" + value);
        return 0;
    }
    // A name without a branch leaves the caller's outputs as they were. Text and byte pointers
    // refer to the job's own fields and stay good only while the job lives and the field is
    // unchanged.
    void _get(const char* key, va_list args) override {
        const std::string k = key;
        if (k == "ObjClsName") *va_arg(args, const char**) = cls.c_str();
        else if (k == "JobType") *va_arg(args, int*) = jobType;
        else if (k == "JobData") *va_arg(args, void**) = reinterpret_cast<void*>(uintptr_t(jobData));
        else if (k == "ErrType") *va_arg(args, uint32_t*) = uint32_t(errType);
        else if (k == "ErrCode") *va_arg(args, uint32_t*) = uint32_t(errCode);
        else if (k == "ErrInfo") *va_arg(args, const char**) = errInfo ? errInfo->c_str() : nullptr;
        else if (k == "Name") *va_arg(args, const char**) = name.c_str();
        else if (k == "JobDataString") *va_arg(args, const char**) = jobDataString.empty() ? nullptr : jobDataString.c_str();
        else if (k == "PushType") *va_arg(args, uint32_t*) = pushType;
        else if (k == "Body" || k == "PushTQL") {
            // The two share the pointer step but differ in the length's type, signed for "Body"
            // and unsigned for "PushTQL", so each is written through its matching pointer. An
            // empty text still answers a non-null pointer, with length 0.
            const std::string& bytes = k == "Body" ? body : pushTQL;
            *va_arg(args, const BYTE**) = reinterpret_cast<const BYTE*>(bytes.data());
            if (k == "Body") *va_arg(args, int*) = int(bytes.size());
            else *va_arg(args, uint32_t*) = uint32_t(bytes.size());
        } else if (k == "TFSServerPath") {
            char* buffer = va_arg(args, char*);
            uint32_t* length = va_arg(args, uint32_t*);
            // On entry the length is the buffer's capacity, on return the number of bytes copied.
            // A 12-byte path with a capacity of 8 copies 8 bytes and reports 8. No terminator is
            // written, so the reader has to rely on the length.
            const size_t n = std::min<size_t>(serverPath.size(), *length);
            std::memcpy(buffer, serverPath.data(), n);
            *length = uint32_t(n);
        } else if (k == "ResultSet") {
            *va_arg(args, void**) = nullptr;
        }
    }

    std::string cls;
    int refs = 1;
    int jobType = 5;
    // Kept at 32 bits to match what `CreateJob` stores; `_get` widens it back to a pointer-sized
    // value.
    uint32_t jobData = 0;
    int errType = 0, errCode = 0;
    // Left unset it answers null; set to an empty string it answers a valid pointer to empty text,
    // so both cases can be tested.
    std::optional<std::string> errInfo;
    std::string name, body, option, jobDataString, pushTQL, serverPath;
    uint32_t pushType = 0;
    std::vector<std::string> sets;

private:
    // Private, so a job has to be made with `new` and is destroyed through `_release`.
    ~BridgeJob() override = default;
};

// A session that records its options and calls, makes BridgeJobs and hands out queued messages.
class RecordingSession : public qm::ISession {
public:
    explicit RecordingSession(std::string n) : name(std::move(n)) {}
    // Both lists own one reference per job. Messages already taken through `GetMsg` have left the
    // queue, so they are not released twice.
    ~RecordingSession() override {
        for (BridgeJob* job : executed) job->Release();
        for (auto& [event, job] : queue) job->Release();
    }
    // The name selects how many arguments are read and of which types. Text values must not be
    // null, as they are copied into a string.
    int SetOpt(const char* key, ...) override {
        va_list args;
        va_start(args, key);
        std::string k = key, value;
        if (k == "OpenJobName" || k == "ClassName" || k == "ClusterID") {
            value = va_arg(args, const char*);
        } else if (k == "ClientInfo") {
            // Nine values are read in a fixed order of texts and integers, one per statement to
            // keep that order. Passing "a", "b", 1, "c", 2, "d", "e", "f", 3 records
            // "ClientInfo=a,b,1,c,2,d,e,f,3".
            value = va_arg(args, const char*);
            value += std::string(",") + va_arg(args, const char*);
            value += "," + std::to_string(va_arg(args, int));
            value += std::string(",") + va_arg(args, const char*);
            value += "," + std::to_string(va_arg(args, int));
            value += std::string(",") + va_arg(args, const char*);
            value += std::string(",") + va_arg(args, const char*);
            value += std::string(",") + va_arg(args, const char*);
            value += "," + std::to_string(va_arg(args, int));
        } else if (k != "DisConnect") {
            // "DisConnect" is kept out of this branch because no value is read for it; it is
            // recorded as "DisConnect=" with nothing after the sign.
            value = std::to_string(va_arg(args, int));
        }
        va_end(args);
        options.push_back(k + "=" + value);
        return 0;
    }
    int GetOpt(const char*, ...) override { return 0; }
    // References are not counted here; the session lives as long as its owner, which in
    // `BridgeCore` is the `byName` map.
    long AddRef() override { return 1; }
    long Release() override { return 0; }
    int Init(qm::IMsgNotify* n, int option, const char* cluster) override {
        notifier = n;
        // The option and cluster go into the same entry as the call, so one comparison checks
        // both; option 2 with cluster "c" gives "Init 2 c". The cluster must not be null.
        calls.push_back("Init " + std::to_string(option) + " " + cluster);
        return 1;
    }
    int Exit(int) override { return calls.push_back("Exit"), 0; }
    int Connect() override { return calls.push_back("Connect"), 0; }
    int Activate() override { return calls.push_back("Activate"), 0; }
    int CommitLoginSuccess() override { return calls.push_back("Commit"), 0; }
    int AbortLoginOperator() override { return calls.push_back("Abort"), 0; }
    int ExitStart() override { return 0; }
    int ExitComplete() override { return 0; }
    int Execute(qor::taapi::IJob* job) override {
        // Only a `BridgeJob` may be passed, as the cast is unchecked. The session adds its own
        // reference, so the job stays readable in `executed` after the caller releases it. The run
        // shows up there and not in `calls`.
        auto* j = static_cast<BridgeJob*>(job);
        j->Set("AddRef");
        executed.push_back(j);
        return executeResult;
    }
    int GetState() override { return 5; }
    qor::taapi::IJob* CreateJob(const char* cls, int type, void* data) override {
        // Clearing `canCreate` lets a test take the path where no job can be made.
        if (!canCreate) return nullptr;
        auto* job = new BridgeJob(cls);
        job->jobType = type;
        // Only the low 32 bits of the pointer-sized value are kept, so job data in these tests has
        // to be a small number and not a real address: 0x100000007 would come back as 7.
        job->jobData = uint32_t(reinterpret_cast<uintptr_t>(data));
        return job;
    }
    qor::taapi::IJob* CreateSyncJob(const char* cls, int type, void* data) override { return CreateJob(cls, type, data); }
    qm::ISessionManager* GetSessionManager() override { return nullptr; }
    qor::taapi::IEngine* GetEngine() override { return nullptr; }
    qor::taapi::IClient* GetClient() override { return nullptr; }
    int AddSessionEventHook(qm::IEventHook*) override { return 0; }
    int RemoveSessionEventHook(qm::IEventHook*) override { return 0; }
    int RemoveAllSessionEventHooks() override { return 0; }
    // An empty queue returns 0 without touching the outputs. Otherwise the oldest message is
    // handed over along with the queue's reference, which the caller then has to release.
    int GetMsg(int* event, qor::taapi::IJob** job) override {
        if (queue.empty()) return 0;
        *event = queue.front().first;
        *job = queue.front().second;
        queue.pop_front();
        return 1;
    }
    int OnJobEvent(qm::EventRecord*) override { return 0; }
    const char* GetEthernetIp(char*, int) override { return ethernetIp.c_str(); }
    const char* GetInternetIp(char*, int) override { return internetIp.c_str(); }
    const char* GetSessionName() override { return name.c_str(); }
    bool IsLoggedIn() override { return loggedIn; }
    bool HasLoggedIn() override { return loggedIn; }
    bool IsConnected() override { return connected; }
    bool IsConnectedOnce() override { return true; }
    bool IsExiting() override { return false; }

    // Queues a message and wakes the bridge as the session's notifier would.
    BridgeJob* Queue(int event, BridgeJob* job) {
        // The queue takes over the caller's reference. The entry goes in before the notifier runs,
        // so code that reads messages straight from the notification already finds it.
        queue.emplace_back(event, job);
        // The notifier is null until `Init` stores one; messages queued earlier simply wait for
        // the next `GetMsg`.
        if (notifier) notifier->Notify();
        // Returned so a test can keep a handle on the job. If the notified code has already taken
        // and released it, the pointer is only good when the test holds a further reference.
        return job;
    }

    std::string name;
    std::string internetIp, ethernetIp;
    bool connected = true;
    bool loggedIn = false;
    bool canCreate = true;
    int executeResult = 0;
    qm::IMsgNotify* notifier = nullptr;
    std::vector<std::string> options;
    std::vector<std::string> calls;
    std::vector<BridgeJob*> executed;
    std::deque<std::pair<int, BridgeJob*>> queue;
};

// The stop flag is the only state it keeps: `Stop` sets it and nothing here clears it. Session
// lookups answer null, since `BridgeCore` finds its sessions through its own maps.
class ManagerStub : public qm::ISessionManager {
public:
    int SetOpt(const char*, ...) override { return 0; }
    int GetOpt(const char*, ...) override { return 0; }
    int Init(const char*) override { return 0; }
    void Uninit() override {}
    qm::ISession* CreateSession(const char*, bool) override { return nullptr; }
    int DestroySession(const char*) override { return 0; }
    int RemoveSession(qm::ISession*) override { return 0; }
    qm::ISession* GetSession(const char*) override { return nullptr; }
    qm::ISession* GetSessionByClient(qor::taapi::IClient*) override { return nullptr; }
    int GetMsg(qm::ISession**, int*, qor::taapi::IJob**) override { return 0; }
    int PostMsg(qm::ISession*, int, qor::taapi::IJob*) override { return 0; }
    qor::taapi::IEngine* GetEngine() override { return nullptr; }
    qor::taapi::IJobQueue* GetJobQueue() override { return nullptr; }
    qor::taapi::IJobQueue* GetSyncQueue() override { return nullptr; }
    int AddEventHook(qm::IEventHook*) override { return 0; }
    int RemoveEventHook(qm::IEventHook*) override { return 0; }
    void Stop() override { stopping = true; }
    bool IsStopping() override { return stopping; }
    bool stopping = false;
};

// A started core whose clients own RecordingSessions, found by session name.
class BridgeCore : public service_test::FakeAppCore {
public:
    int SetOpt(const char* key, ...) override {
        va_list args;
        va_start(args, key);
        if (std::string(key) == "SetNetworkStatus") {
            // The integer is pulled first in its own statement, because the text beside it is read
            // inside a larger expression. Setting 2 and "x" is recorded as "2,x".
            const int kind = va_arg(args, int);
            networkReports.push_back(std::to_string(kind) + "," + va_arg(args, const char*));
        } else if (std::string(key) == "MachineInfoItem" || std::string(key) == "MobMachineInfo") {
            // The value comes before the item's name in the arguments but after it in the record:
            // passing "v" and then "k" with "MachineInfoItem" gives "MachineInfoItem@k=v".
            const std::string value = va_arg(args, const char*);
            machineOpts.push_back(std::string(key) + "@" + va_arg(args, const char*) + "=" + value);
        }
        va_end(args);
        return 0;
    }
    // "MachineInfo" and the other engine texts: engineText, whatever the session.
    int GetOpt(const char* key, ...) override {
        va_list args;
        va_start(args, key);
        // The match is on a part of the name, so "MobMachineInfo" is answered too. For other names
        // the caller's buffer is not written.
        if (std::string(key).find("MachineInfo") != std::string::npos) {
            char* out = va_arg(args, char*);
            const int size = va_arg(args, int);
            // The copy is cut to the buffer and terminated: with a size of 4, "abcdef" arrives as
            // "abc".
            std::snprintf(out, size_t(size), "%s", engineText.c_str());
        }
        va_end(args);
        return 0;
    }
    int GetMachInfoFlag() const override { return machInfoFlag; }
    qm::IMBClient* CreateMBClient(int option, const char* name) override {
        // Recorded before the failure check, so a test can count attempts that got no client.
        created.push_back(std::string(name) + "/" + std::to_string(option));
        if (failClients) return nullptr;
        auto& session = byName[name];
        // The session has to exist before the client that is given its raw pointer. Creating a
        // second client under the same name destroys the earlier session and client, so pointers a
        // test kept to them are no longer valid.
        session = std::make_unique<RecordingSession>(name);
        bridgeClients[name] = std::make_unique<service_test::FakeClient>(session.get());
        return bridgeClients[name].get();
    }
    qm::IMBClient* GetMBClient(const char* name) override {
        // A null name is looked up as an empty one, because building the map's string key from
        // null would be undefined.
        auto it = bridgeClients.find(name ? name : "");
        return it == bridgeClients.end() ? nullptr : it->second.get();
    }
    // Sessions are matched by address, so two sessions with equal names would still be told apart.
    qm::IMBClient* FindMBClientBySession(qm::ISession* session) override {
        for (auto& [n, c] : bridgeClients)
            if (c->GetSession() == session) return c.get();
        return nullptr;
    }
    // The removal is only noted; the client stays in the map and `GetMBClient` still finds it,
    // which leaves its session open to inspection afterwards.
    void RemoveMBClient(const char* name) override { removed.push_back(name); }
    qm::ISessionManager* GetSessionManager() override { return &manager; }
    void RunTimers() override { ++timerRuns; }
    // The core keeps ownership. The result is null until a client has been created under that
    // name.
    RecordingSession* Session(const std::string& name) {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : it->second.get();
    }

    ManagerStub manager;
    std::string engineText;
    int machInfoFlag = 0;
    std::vector<std::string> machineOpts;
    bool failClients = false;
    int timerRuns = 0;
    std::vector<std::string> created, removed, networkReports;
    // Declared before the clients on purpose of lifetime: members are destroyed in reverse order,
    // so the clients go first and do not outlive the sessions they point to.
    std::map<std::string, std::unique_ptr<RecordingSession>> byName;
    std::map<std::string, std::unique_ptr<service_test::FakeClient>> bridgeClients;
};

// A data service that records the keys it is given and answers through `answer` (0 without it).
class ScriptedService : public qm::IDataService {
public:
    using Answer = std::function<int(const std::string& key, bool get, va_list args)>;
    // Set and get share `Call` and differ only in the flag, so one `answer` can serve both. The
    // argument list is closed here after the answer has read from it, so an answer must not keep
    // it.
    int SetValue(const char* key, ...) override {
        va_list args;
        va_start(args, key);
        const int result = Call(key, false, args);
        va_end(args);
        return result;
    }
    int GetValue(const char* key, ...) override {
        va_list args;
        va_start(args, key);
        const int result = Call(key, true, args);
        va_end(args);
        return result;
    }
    // The function must pull arguments with the types that the key's caller passes, as nothing
    // checks them on the way.
    Answer answer;
    std::vector<std::string> keys;

private:
    int Call(const char* key, bool get, va_list args) {
        // The key is noted before the answer runs, so `keys.back()` inside an answer is the key
        // being served. With no answer set, outputs passed to `GetValue` stay unwritten.
        keys.push_back(key);
        return answer ? answer(key, get, args) : 0;
    }
};

// A file of tests/SessionManager/SessionMgrBridge/data: the source lines a table is diffed against.
inline std::string DataFile(const std::string& name) {
    // The path starts at the source directory defined by the build, so the working directory does
    // not matter. A file that cannot be opened yields an empty string and no error.
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/SessionManager/SessionMgrBridge/data/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace bridge_test
