// An engine double for the session tests: it makes clients and jobs by class name, records the
// jobs executed, and completes them when the test says so, through the default queue and the
// manager's "JobNotify" callback, on the test's own thread.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "taapi/TAObject.h"

namespace core_test {

// Simulates the engine without threads or network. Execute on a job reports to its engine, which
// lists the job as pending and as executed; the test fetches pending jobs with Take and finishes
// one with Complete. That stores the results in the job, puts it in the default queue and calls
// the registered callback, whose receiver can then collect it with GetCompletedJob. "JobNotify"
// must be set before Complete for the callback to run; without it the job just waits in the queue.
// The engine must outlive any job that is still to be executed.
class EngineDouble;

class ClientDouble : public qor::taapi::IClient {
public:
    void _release() override {
        if (--refs == 0) delete this;
    }
    int _set(const char* name, va_list args) override {
        const std::string key = name;
        std::lock_guard<std::mutex> g(m_);
        if (key == "IdentityInfo") {
            device = va_arg(args, const char*);
            va_arg(args, const char*);
            clientType = va_arg(args, int);
            // Steps over the other eight arguments with the types they were passed in: positions 6
            // and 7, counted from 0, are strings and the rest ints. Nothing is kept from them.
            for (int i = 0; i < 8; ++i) (i == 6 || i == 7) ? (void)va_arg(args, const char*) : (void)va_arg(args, int);
        } else if (key == "ClusterID") {
            cluster = static_cast<int>(va_arg(args, uint32_t));
        }
        // Lists every option name in call order, also those whose values are ignored, so a test
        // can check what was set and when.
        sets.push_back(key);
        return 0;
    }
    void _get(const char* name, va_list args) override {
        const std::string key = name;
        std::lock_guard<std::mutex> g(m_);
        if (key == "HostID") {
            *va_arg(args, uint32_t*) = hostId;
        } else if (key == "EthernetIp" || key == "InternetIp") {
            char* buffer = va_arg(args, char*);
            int* size = va_arg(args, int*);
            std::snprintf(buffer, static_cast<size_t>(*size), "%s", key == "EthernetIp" ? "10.0.0.2" : "1.2.3.4,80");
        }
    }
    std::atomic<int> refs{1};
    std::mutex m_;
    std::string device;
    int clientType = 0;
    int cluster = 0;
    std::atomic<uint32_t> hostId{0};
    std::vector<std::string> sets;
};

class EngineJobDouble : public qor::taapi::IJob {
public:
    EngineJobDouble(EngineDouble* engine, ClientDouble* client, std::string cls) : engine_(engine), client_(client), cls_(std::move(cls)) {}
    int Execute() override;
    BOOL Cancel() override { return TRUE; }
    void _release() override {
        if (--refs == 0) delete this;
    }
    int _set(const char* name, va_list args) override {
        const std::string key = name;
        std::lock_guard<std::mutex> g(m_);
        // An option without a value. It needs its own branch because the last one would read an
        // int that was never passed.
        if (key == "AddRef") {
            ++refs;
        } else if (key == "Body") {
            const char* data = va_arg(args, const char*);
            // A negative length counts as 0 and gives an empty body.
            body.assign(data, static_cast<size_t>(std::max(0, va_arg(args, int))));
        } else if (key == "Name" || key == "ErrInfo" || key == "YYS" || key == "IPV4ToIPV6") {
            const char* t = va_arg(args, const char*);
            texts[key] = t ? t : "";
        } else {
            ints[key] = va_arg(args, int);
        }
        return 0;
    }
    // Names not listed here are answered as ints, 0 when unset. The returned pointers are borrowed
    // from the job, and the client comes without an added reference.
    void _get(const char* name, va_list args) override {
        const std::string key = name;
        std::lock_guard<std::mutex> g(m_);
        if (key == "ObjClsName") {
            *va_arg(args, const char**) = cls_.c_str();
        } else if (key == "Client") {
            *va_arg(args, qor::taapi::IClient**) = client_;
        } else if (key == "Name" || key == "ErrInfo") {
            *va_arg(args, const char**) = texts.count(key) ? texts[key].c_str() : nullptr;
        } else if (key == "Body") {
            *va_arg(args, const BYTE**) = reinterpret_cast<const BYTE*>(body.data());
            *va_arg(args, int*) = static_cast<int>(body.size());
        } else {
            *va_arg(args, int*) = ints.count(key) ? ints[key] : 0;
        }
    }
    int Int(const std::string& key) {
        std::lock_guard<std::mutex> g(m_);
        // -999 tells an option that was never set from one set to 0, which _get can't.
        return ints.count(key) ? ints[key] : -999;
    }
    std::string Text(const std::string& key) {
        std::lock_guard<std::mutex> g(m_);
        return texts.count(key) ? texts[key] : "";
    }
    const std::string& cls() const { return cls_; }
    std::atomic<int> refs{1};

private:
    EngineDouble* engine_;
    ClientDouble* client_;
    std::string cls_;
    std::mutex m_;
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
    std::string body;
};

class QueueDouble : public qor::taapi::IJobQueue {
public:
    // Does nothing, because the queues are members of EngineDouble and go with it.
    void _release() override {}
    int _set(const char*, va_list) override { return 0; }
    void _get(const char*, va_list) override {}
    // Never waits: an empty queue returns nullptr at once, with the error set to 0 just as on
    // success. A returned job brings along the reference that Complete added, which the caller
    // must release.
    qor::taapi::IJob* GetCompletedJob(int, int* error) override {
        std::lock_guard<std::mutex> g(m_);
        if (error) *error = 0;
        if (done.empty()) return nullptr;
        qor::taapi::IJob* job = done.front();
        done.pop_front();
        return job;
    }
    // Leaves the job and its reference in the queue, so the caller must not release it.
    qor::taapi::IJob* PeekCompletedJob() override {
        std::lock_guard<std::mutex> g(m_);
        return done.empty() ? nullptr : done.front();
    }
    void Push(qor::taapi::IJob* job) {
        std::lock_guard<std::mutex> g(m_);
        done.push_back(job);
    }
    size_t Size() {
        std::lock_guard<std::mutex> g(m_);
        return done.size();
    }

private:
    std::mutex m_;
    std::deque<qor::taapi::IJob*> done;
};

class EngineDouble : public qor::taapi::IEngine {
public:
    ~EngineDouble() override {
        for (EngineJobDouble* j : executed) j->Release();
    }
    // Only noted, not deleted: the test owns the engine and can still read its flags and lists
    // afterwards.
    void _release() override { released = true; }
    int _set(const char* name, va_list args) override {
        if (std::strcmp(name, "JobNotify") == 0) {
            notify = va_arg(args, qor::taapi::PFN_JOB_NOTIFY);
            notifyData = va_arg(args, void*);
        }
        return 0;
    }
    void _get(const char*, va_list) override {}
    BOOL StartupEx(char*, int) override { return TRUE; }
    void ShutDown(int) override { shutDown = true; }
    int ClearupEx() override { return 0; }
    qor::taapi::IClient* QueryClient(const char*) override { return nullptr; }
    qor::taapi::IClient* CreateClient(const char* type, int cluster) override {
        // Leaves before the type is recorded, so clientTypes names only clients that were really
        // made.
        if (refuseClients) return nullptr;
        auto* c = new ClientDouble();
        c->cluster = cluster;
        std::lock_guard<std::mutex> g(m_);
        clientTypes.push_back(type);
        return c;
    }
    qor::taapi::IJob* CreateJob(qor::taapi::IClient* client, const char* cls, int, DWORD, void*,
                                qor::taapi::IJobQueue*) override {
        // Only the presence of the class name matters: an entry mapped to false refuses as well.
        if (refuseJobs.count(cls)) return nullptr;
        return new EngineJobDouble(this, static_cast<ClientDouble*>(client), cls);
    }
    qor::taapi::IJobQueue* QueryJobQueue(const char*) override { return &defaultQueue; }
    qor::taapi::IJobQueue* CreateJobQueue(const char*, qor::taapi::PFN_JOB_NOTIFY, void*, BOOL, BOOL) override {
        // Each call returns the same queue, and the callback passed in is dropped; Complete
        // doesn't use this queue.
        return &syncQueue;
    }
    CTARpcUserInfo* CreateRpcUser(const char*, const char*, const char*, const char*, const char*, const char*, int,
                                  const char*, UINT64) override {
        return nullptr;
    }
    void RemoveRpcUser(unsigned) override {}
    void ClearRpcUser() override {}

    // Jobs executed since the last call, oldest first (borrowed: the engine keeps them).
    std::vector<EngineJobDouble*> Take(const std::string& cls = "") {
        std::lock_guard<std::mutex> g(m_);
        std::vector<EngineJobDouble*> out, keep;
        // Splits the list without changing its order: with A, B, A pending, Take("A") returns both
        // A jobs and leaves B for a later call.
        for (EngineJobDouble* j : pending) (cls.empty() || j->cls() == cls ? out : keep).push_back(j);
        pending = keep;
        return out;
    }
    // Completes a job the way the engine does: into the default queue, then "JobNotify".
    void Complete(EngineJobDouble* job, uint32_t errType = 0, uint32_t errCode = 0, const char* info = "") {
        // Results go in before the push, since a consumer may read the job as soon as it is
        // queued.
        job->Set("ErrType", errType);
        job->Set("ErrCode", errCode);
        job->Set("ErrInfo", info);
        // The queue's reference, for the consumer to release. Traced: 1 at creation, 2 after
        // Execute, 3 here, 2 once the consumer is done, 1 when the creator lets go, 0 in the
        // engine's destructor.
        job->Set("AddRef");
        defaultQueue.Push(job);
        // Called with no lock held, so the callback may empty the queue or create and execute
        // further jobs on this engine.
        if (notify) notify(notifyData);
    }
    void Executed(EngineJobDouble* job) {
        // The engine's lock is taken first and the job's second, inside Set. Keep that order: a
        // job must not call in here while holding its own lock.
        std::lock_guard<std::mutex> g(m_);
        job->Set("AddRef");  // the executed list's reference; pending borrows it
        pending.push_back(job);
        executed.push_back(job);
    }

    qor::taapi::PFN_JOB_NOTIFY notify = nullptr;
    void* notifyData = nullptr;
    QueueDouble defaultQueue, syncQueue;
    std::vector<std::string> clientTypes;
    std::map<std::string, bool> refuseJobs;
    bool refuseClients = false;
    bool released = false;
    bool shutDown = false;

private:
    std::mutex m_;
    std::vector<EngineJobDouble*> pending;
    std::vector<EngineJobDouble*> executed;
};

// Defined down here because it needs the complete EngineDouble, and inline so that several test
// sources can include the header.
inline int EngineJobDouble::Execute() {
    engine_->Executed(this);
    return 1;
}

}  // namespace core_test
