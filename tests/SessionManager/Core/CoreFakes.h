// Doubles for the core's tests: a job that keeps its options as the engine's jobs answer them,
// and a session that records what it is asked to run and what it is handed as received.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "SessionManager/Core/CoreInterfaces.h"

namespace core_test {

class FakeJob : public qor::taapi::IJob {
public:
    explicit FakeJob(std::string cls = "CTAJob_InetTQL") : cls_(std::move(cls)) {}
    int Execute() override { return 1; }
    BOOL Cancel() override { return TRUE; }
    void _release() override {
        if (--refs_ == 0) delete this;
    }
    void AddRef() { ++refs_; }
    // The option name alone decides which types are read from the argument list, so a caller must
    // pass exactly those types. A new numeric option has to join the list of number names below;
    // otherwise its value would be read as a string pointer.
    int _set(const char* name, va_list args) override {
        const std::string key = name;
        if (key == "Body") {
            const char* data = va_arg(args, const char*);
            const int length = va_arg(args, int);
            // The length counts, not a terminator, so a body may contain zero bytes. A zero or
            // negative length stores an empty body.
            body_.assign(data, data + (length > 0 ? length : 0));
        } else if (key == "ErrType" || key == "ErrCode" || key == "JobType" || key == "JobTimeOut") {
            ints_[key] = va_arg(args, uint32_t);
        } else {
            const char* text = va_arg(args, const char*);
            // Null is stored as an empty string, so a later _get yields "" for it; nullptr is left
            // for names that were never set.
            texts_[key] = text ? text : "";
        }
        return 0;
    }
    // Text and body pointers lead into the job's own storage: they hold until that option is set
    // again or the job is deleted. An unset number reads as 0.
    void _get(const char* name, va_list args) override {
        const std::string key = name;
        if (key == "Body") {
            *va_arg(args, const BYTE**) = reinterpret_cast<const BYTE*>(body_.data());
            *va_arg(args, int*) = static_cast<int>(body_.size());
        } else if (key == "ObjClsName") {
            *va_arg(args, const char**) = cls_.c_str();
        } else if (key == "ErrType" || key == "ErrCode" || key == "JobType" || key == "JobTimeOut") {
            *va_arg(args, uint32_t*) = ints_.count(key) ? ints_[key] : 0;
        } else {
            *va_arg(args, const char**) = texts_.count(key) ? texts_[key].c_str() : nullptr;
        }
    }
    std::string Text(const std::string& key) { return texts_.count(key) ? texts_[key] : ""; }
    uint32_t Int(const std::string& key) { return ints_.count(key) ? ints_[key] : 0; }
    const std::string& body() const { return body_; }

private:
    // Private, so a job can't live on the stack or be deleted from outside; it ends in _release
    // when the count reaches zero.
    ~FakeJob() override = default;
    std::string cls_;
    // Starts at 1, the reference held by whoever created the job.
    std::atomic<int> refs_{1};
    std::map<std::string, std::string> texts_;
    std::map<std::string, uint32_t> ints_;
    std::string body_;
};

class FakeSession : public qor::mobile::ISession {
public:
    int SetOpt(const char*, ...) override { return 0; }
    int GetOpt(const char*, ...) override { return 0; }
    long AddRef() override { return ++refs; }
    // Only counts and never deletes, so the session may be a local variable in a test. As refs
    // begins at 0, it shows the balance: two AddRef calls and one Release leave 1.
    long Release() override { return --refs, 0; }
    int Init(qor::mobile::IMsgNotify*, int, const char*) override { return 1; }
    int Exit(int) override { return 0; }
    int Connect() override { return 0; }
    int Activate() override { return 0; }
    int CommitLoginSuccess() override { return 0; }
    int AbortLoginOperator() override { return 0; }
    int ExitStart() override { return 0; }
    int ExitComplete() override { return 0; }
    // Takes no reference: a test that looks into a listed job must keep that job alive itself.
    int Execute(qor::taapi::IJob* job) override {
        executed.push_back(job);
        return executeResult;
    }
    // Independent of the fixed answers below: IsConnected and IsLoggedIn stay true whatever state
    // is set to.
    int GetState() override { return state; }
    qor::taapi::IJob* CreateJob(const char* cls, int type, void*) override {
        // The caller receives the job's first reference and has to release it.
        auto* job = new FakeJob(cls);
        // The cast matches the uint32_t that _set reads for this name.
        job->Set("JobType", static_cast<uint32_t>(type));
        return job;
    }
    qor::taapi::IJob* CreateSyncJob(const char* cls, int type, void* data) override { return CreateJob(cls, type, data); }
    qor::mobile::ISessionManager* GetSessionManager() override { return nullptr; }
    qor::taapi::IEngine* GetEngine() override { return nullptr; }
    qor::taapi::IClient* GetClient() override { return nullptr; }
    int AddSessionEventHook(qor::mobile::IEventHook* hook) override {
        hooks.push_back(hook);
        return 0;
    }
    int RemoveSessionEventHook(qor::mobile::IEventHook*) override { return 0; }
    int RemoveAllSessionEventHooks() override { return 0; }
    int GetMsg(int*, qor::taapi::IJob**) override { return 0; }
    int OnJobEvent(qor::mobile::EventRecord* event) override {
        // Unchecked downcast: the event must carry a FakeJob, such as one from CreateJob.
        auto* job = static_cast<FakeJob*>(event->job);
        // Keeps the job readable after the sender has released its own reference.
        job->AddRef();
        received.push_back(job);
        return 0;
    }
    const char* GetEthernetIp(char*, int) override { return ""; }
    const char* GetInternetIp(char*, int) override { return ""; }
    const char* GetSessionName() override { return name.c_str(); }
    bool IsLoggedIn() override { return true; }
    bool HasLoggedIn() override { return true; }
    bool IsConnected() override { return true; }
    bool IsConnectedOnce() override { return true; }
    bool IsExiting() override { return false; }

    ~FakeSession() override {
        // Gives back the one reference that OnJobEvent took for each entry; a job received twice
        // is listed and released twice.
        for (FakeJob* job : received) job->Release();
    }

    std::string name = "S";
    int refs = 0;
    int state = 5;
    int executeResult = 0;
    std::vector<qor::taapi::IJob*> executed;
    std::vector<FakeJob*> received;
    std::vector<qor::mobile::IEventHook*> hooks;
};

class FakeClient : public qor::mobile::IMBClient {
public:
    // Borrows the session without counting it, so the session must outlive the client.
    explicit FakeClient(qor::mobile::ISession* session) : session_(session) {}
    int SetOpt(const char*, ...) override { return 0; }
    int GetOpt(const char*, ...) override { return 0; }
    long AddRef() override { return ++refs; }
    long Release() override { return --refs, 0; }
    qor::mobile::ISession* GetSession() override { return session_; }
    int GetType() override { return 0; }
    const char* GetUserPath() override { return ""; }
    const char* GetUserDataPath() override { return ""; }
    qor::mobile::ILocalCfg* GetUserSetCfg() override { return nullptr; }
    qor::mobile::ILocalCfg* GetCacheCfg() override { return nullptr; }
    qor::mobile::ILocalCfg* GetMemCacheCfg() override { return nullptr; }
    qor::mobile::ILocalCfg* GetLocalCfg(const char*, uint32_t, int) override { return nullptr; }
    void ReleaseLocalCfg(const char*) override {}
    // The hook lands in the session's hooks list, which is where a test finds it.
    int AddEventHook(qor::mobile::IEventHook* hook) override { return session_->AddSessionEventHook(hook); }
    int RemoveEventHook(qor::mobile::IEventHook*) override { return 0; }
    int AddCfgHook(const char*, qor::mobile::ICfgHook*) override { return 1; }
    int RemoveCfgHook(const char*, qor::mobile::ICfgHook*) override { return 1; }
    qor::mobile::IDataService* GetDataService(const char*) override { return nullptr; }
    void SetUserInfo(const char*, const char*, const char*, int) override {}
    int GetQSID() override { return 0; }
    const char* GetBranchID() override { return ""; }
    const char* GetUserID() override { return ""; }
    const char* GetQorID() override { return ""; }
    const char* GetSessionName() override { return session_->GetSessionName(); }

    int refs = 0;

private:
    qor::mobile::ISession* session_;
};

}  // namespace core_test
