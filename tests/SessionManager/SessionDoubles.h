// Doubles shared by the session layer's tests: an engine job that keeps its options as the
// engine's jobs answer them, a session that records what it is asked to run and what it is
// handed as received, and a client over that session.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SessionManager/Core/CoreInterfaces.h"

namespace session_test {

namespace qm = qor::mobile;

// An engine job that keeps its options as the engine's jobs answer them: integers under the
// engine's integer names, texts under any other, the body and a push's body as bytes (a string or
// a byte vector, whichever the tests of a layer read more easily), no job data.
template <class Bytes>
class OptionJob : public qor::taapi::IJob {
public:
    explicit OptionJob(std::string cls) : cls_(std::move(cls)) {}

    // Each call adds one to `executes` and the comma expression then yields 0, so a test can count
    // direct runs while the caller sees the same result every time.
    int Execute() override { return ++executes, 0; }
    BOOL Cancel() override { return TRUE; }
    // The count starts at 1 for whoever made the job and "AddRef" in `_set` raises it. The job
    // deletes itself when the last holder lets go, so a pointer must not be used after its own
    // reference is dropped.
    void _release() override {
        if (--refs_ == 0) delete this;
    }
    // The option name decides which types are pulled from `args`, so a caller's arguments must
    // match the branch the name falls into; a mismatch in a variadic call is undefined behaviour.
    int _set(const char* name, va_list args) override {
        const std::string key = name;
        if (key == "AddRef") {
            ++refs_;
        } else if (key == "Body") {
            const auto* data = va_arg(args, const uint8_t*);
            const int length = va_arg(args, int);
            // The bytes are copied, so the caller's buffer may go away afterwards. A length of 0
            // or below gives an empty range: with -1 the end pointer equals `data` and the body
            // becomes empty.
            body_.assign(data, data + (length > 0 ? length : 0));
        } else if (IsInt(key)) {
            ints_[key] = va_arg(args, int);
        } else {
            const char* text = va_arg(args, const char*);
            // A null text is kept as an empty one, so `_get` later answers a non-null pointer for
            // it. Only a name that was never stored answers null.
            texts_[key] = text ? text : "";
        }
        return 0;
    }
    // Arguments here are places to write to. The pointers handed out for bodies, texts and the
    // class name point into the job itself, so they last only until that field changes or the job
    // is deleted. The lookups test `count` first, so asking for an option that was never set adds
    // no entry.
    void _get(const char* name, va_list args) override {
        const std::string key = name;
        if (key == "Body") {
            *va_arg(args, const BYTE**) = bytes(body_);
            *va_arg(args, int*) = int(body_.size());
        } else if (key == "PushBody") {
            *va_arg(args, const BYTE**) = bytes(push_);
            *va_arg(args, uint32_t*) = uint32_t(push_.size());
        } else if (key == "JobData") {
            *va_arg(args, void**) = nullptr;
        } else if (key == "ObjClsName") {
            *va_arg(args, const char**) = cls_.c_str();
        } else if (IsInt(key)) {
            *va_arg(args, int*) = ints_.count(key) ? ints_[key] : 0;
        } else {
            *va_arg(args, const char**) = texts_.count(key) ? texts_[key].c_str() : nullptr;
        }
    }

    Bytes& body() { return body_; }
    const std::string& cls() const { return cls_; }
    int refs() const { return refs_; }

    // Tests may fill these maps directly, but a name answers from `ints_` only if `IsInt` lists
    // it; an integer stored under another name is not found, because `_get` looks in `texts_` for
    // it.
    std::map<std::string, int> ints_;
    std::map<std::string, std::string> texts_;
    // `push_` is filled by direct access, as `_set` has no branch that writes it.
    Bytes body_, push_;
    int executes = 0;  // direct executions (on the job's own connection)

protected:
    // Being protected, it rules out plain stack objects and outside deletes, which leaves
    // `_release` to end the job's life.
    ~OptionJob() override = default;

private:
    // An empty body answers null instead of the container's own pointer, so callers see null
    // together with length 0.
    static const BYTE* bytes(const Bytes& b) { return b.empty() ? nullptr : reinterpret_cast<const BYTE*>(b.data()); }
    static bool IsInt(const std::string& key) {
        // `_set` and `_get` both consult this list, so a name is written and read back with the
        // same type. A new integer option has to be added here, or its value would be pulled from
        // the arguments as a text pointer.
        static const char* const kInts[] = {"ErrType", "ErrCode", "JobType", "JobTimeOut", "ReqNo",
                                            "Target",  "CmdNo",   "PushType", "NoTouch"};
        for (const char* k : kInts)
            if (key == k) return true;
        return false;
    }
    std::string cls_;
    std::atomic<int> refs_{1};
};

class JobDouble : public OptionJob<std::string> {
public:
    explicit JobDouble(std::string cls = "CTAJob_InetTQL") : OptionJob(std::move(cls)) {}
    // The caller receives the job's first reference. Putting the job into `FakeSession::messages`
    // hands that reference on, so it must not be released a second time.
    static JobDouble* Redirect(int reqNo, std::string body, int target = 0) {
        auto* job = new JobDouble("CTAJob_Redirect");
        job->ints_["ReqNo"] = reqNo;
        job->ints_["Target"] = target;
        job->body_ = std::move(body);
        return job;
    }
    static JobDouble* Tql(const char* name, std::string body) {
        auto* job = new JobDouble("CTAJob_InetTQL");
        job->texts_["Name"] = name;
        job->body_ = std::move(body);
        return job;
    }

    // This reads without inserting, and gives the same empty result for a text stored as null and
    // for one never stored; `texts_.count` tells the two apart.
    std::string Text(const std::string& key) { return texts_.count(key) ? texts_[key] : ""; }
    int Int(const std::string& key) { return ints_.count(key) ? ints_[key] : 0; }

private:
    ~JobDouble() override = default;
};

// The session holds one reference for each job in `received`, `executed` and `messages`, and its
// destructor gives them back. Tests can therefore inspect those jobs for as long as the session
// lives.
class FakeSession : public qm::ISession {
public:
    explicit FakeSession(std::string n = "HQSession") : name(std::move(n)) {}
    ~FakeSession() override {
        for (JobDouble* job : received) job->Release();
        for (JobDouble* job : executed) job->Release();
        for (auto& m : messages) m.second->Release();
    }
    int SetOpt(const char* key, ...) override {
        // Only the name is kept; the values after it are not read, so no argument list has to be
        // started.
        options.push_back(key ? key : "");
        return 0;
    }
    int GetOpt(const char*, ...) override { return 0; }
    long AddRef() override { return ++refs; }
    // The count is only recorded. Reaching zero deletes nothing, so the test that made the session
    // keeps ownership.
    long Release() override { return --refs, 0; }
    int Init(qm::IMsgNotify* n, int, const char* cluster) override {
        notifier = n;
        clusterId = cluster ? cluster : "";
        return 1;
    }
    int Exit(int) override { return ++exits, 0; }
    int Connect() override { return ++connects, 0; }
    int Activate() override { return 0; }
    int CommitLoginSuccess() override { return ++commits, 0; }
    int AbortLoginOperator() override { return 0; }
    int ExitStart() override { return 0; }
    int ExitComplete() override { return 0; }
    int Execute(qor::taapi::IJob* job) override {
        // The cast is unchecked, so only jobs made as `JobDouble` may be passed in.
        auto* j = static_cast<JobDouble*>(job);
        // The session takes its own reference before keeping the pointer, so the caller may
        // release its reference right after this call. The job is recorded even when
        // `executeResult` stands for a failure.
        j->Set("AddRef");
        executed.push_back(j);
        return executeResult;
    }
    int GetState() override { return state; }
    // The third argument is dropped, since a `JobDouble` answers null for its job data. The type
    // goes through `Set`, so it can be read back with `Int("JobType")`.
    qor::taapi::IJob* CreateJob(const char* cls, int type, void*) override {
        auto* job = new JobDouble(cls);
        job->Set("JobType", type);
        return job;
    }
    qor::taapi::IJob* CreateSyncJob(const char* cls, int type, void* data) override { return CreateJob(cls, type, data); }
    qm::ISessionManager* GetSessionManager() override { return nullptr; }
    qor::taapi::IEngine* GetEngine() override { return nullptr; }
    qor::taapi::IClient* GetClient() override { return nullptr; }
    int AddSessionEventHook(qm::IEventHook* hook) override {
        hooks.push_back(hook);
        return 0;
    }
    int RemoveSessionEventHook(qm::IEventHook*) override { return 0; }
    int RemoveAllSessionEventHooks() override { return 0; }
    // With nothing queued it returns 0 and leaves both outputs untouched. Otherwise the queue's
    // reference passes to the caller, which is why the entry is erased without a release. Two
    // queued messages give 1, 1 and then 0.
    int GetMsg(int* event, qor::taapi::IJob** job) override {
        if (messages.empty()) return 0;
        *event = messages.front().first;
        *job = messages.front().second;
        messages.erase(messages.begin());
        return 1;
    }
    int OnJobEvent(qm::EventRecord* event) override {
        auto* job = static_cast<JobDouble*>(event->job);
        // The extra reference keeps the job alive in `received` after the sender has released its
        // own.
        job->Set("AddRef");
        received.push_back(job);
        return 0;
    }
    const char* GetEthernetIp(char*, int) override { return ""; }
    const char* GetInternetIp(char*, int) override { return ""; }
    const char* GetSessionName() override { return name.c_str(); }
    bool IsLoggedIn() override { return true; }
    bool HasLoggedIn() override { return true; }
    bool IsConnected() override { return connected; }
    bool IsConnectedOnce() override { return connectedOnce; }
    bool IsExiting() override { return false; }

    std::string name;
    long refs = 0;
    int state = 5;
    bool connected = true;
    bool connectedOnce = true;
    int connects = 0;
    int exits = 0;
    int commits = 0;
    qm::IMsgNotify* notifier = nullptr;
    std::string clusterId;
    std::vector<std::string> options;
    std::vector<std::pair<int, JobDouble*>> messages;  // what GetMsg hands out, in order
    int executeResult = 0;
    std::vector<JobDouble*> executed;
    std::vector<JobDouble*> received;
    std::vector<qm::IEventHook*> hooks;
};

// The client borrows its session, so the session must outlive it.
class FakeClient : public qm::IMBClient {
public:
    explicit FakeClient(qm::ISession* session) : session_(session) {}
    int SetOpt(const char*, ...) override { return 0; }
    int GetOpt(const char*, ...) override { return 0; }
    long AddRef() override { return ++refs; }
    long Release() override { return --refs, 0; }
    qm::ISession* GetSession() override { return session_; }
    int GetType() override { return 0; }
    const char* GetUserPath() override { return ""; }
    const char* GetUserDataPath() override { return ""; }
    qm::ILocalCfg* GetUserSetCfg() override { return nullptr; }
    qm::ILocalCfg* GetCacheCfg() override { return nullptr; }
    qm::ILocalCfg* GetMemCacheCfg() override { return nullptr; }
    qm::ILocalCfg* GetLocalCfg(const char*, uint32_t, int) override { return nullptr; }
    void ReleaseLocalCfg(const char*) override {}
    // The hook goes to the session, so with a `FakeSession` a test finds it in `hooks`.
    int AddEventHook(qm::IEventHook* hook) override { return session_->AddSessionEventHook(hook); }
    int RemoveEventHook(qm::IEventHook*) override { return 0; }
    int AddCfgHook(const char*, qm::ICfgHook*) override { return 1; }
    int RemoveCfgHook(const char*, qm::ICfgHook*) override { return 1; }
    qm::IDataService* GetDataService(const char*) override { return nullptr; }
    // The first two texts are kept, null as empty; the getters below do not report them, so tests
    // read the fields.
    void SetUserInfo(const char* qorId, const char* user, const char*, int) override {
        userQorId = qorId ? qorId : "";
        userId = user ? user : "";
    }
    int GetQSID() override { return 0; }
    const char* GetBranchID() override { return ""; }
    const char* GetUserID() override { return ""; }
    const char* GetQorID() override { return ""; }
    const char* GetSessionName() override { return session_->GetSessionName(); }

    long refs = 0;
    std::string userQorId, userId;

private:
    qm::ISession* session_;
};

}  // namespace session_test
