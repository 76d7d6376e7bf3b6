// Doubles for the request cache's tests: an engine job that keeps its options as the engine's
// redirect and TQL jobs do, and a session port that records what it runs and delivers.
#pragma once

#include <atomic>
#include <cstdarg>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/DataCache/DataCacheSessionPort.h"

namespace cache_test {

class JobDouble : public qor::taapi::IJob {
public:
    explicit JobDouble(std::string cls) : cls_(std::move(cls)) {}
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

    int Execute() override { return 0; }
    BOOL Cancel() override { return TRUE; }
    void _release() override {
        if (--refs_ == 0) delete this;
    }
    int _set(const char* name, va_list args) override {
        const std::string key = name;
        if (key == "AddRef") {
            ++refs_;
        } else if (key == "Body") {
            const char* data = va_arg(args, const char*);
            int length = va_arg(args, int);
            body_.assign(data, size_t(length > 0 ? length : 0));
        } else if (key == "ReqNo" || key == "Target" || key == "ErrCode" || key == "ErrType" || key == "JobType" || key == "CmdNo") {
            ints_[key] = va_arg(args, int);
        } else {
            const char* text = va_arg(args, const char*);
            texts_[key] = text ? text : "";
        }
        return 0;
    }
    void _get(const char* name, va_list args) override {
        const std::string key = name;
        if (key == "Body") {
            *va_arg(args, const BYTE**) = reinterpret_cast<const BYTE*>(body_.data());
            *va_arg(args, int*) = int(body_.size());
        } else if (key == "ObjClsName") {
            *va_arg(args, const char**) = cls_.c_str();
        } else if (key == "ReqNo" || key == "Target" || key == "ErrCode" || key == "ErrType" || key == "JobType" || key == "CmdNo") {
            *va_arg(args, int*) = ints_.count(key) ? ints_[key] : 0;
        } else {
            *va_arg(args, const char**) = texts_.count(key) ? texts_[key].c_str() : nullptr;
        }
    }

    std::string Text(const std::string& key) { return texts_.count(key) ? texts_[key] : ""; }
    int Int(const std::string& key) { return ints_.count(key) ? ints_[key] : 0; }
    std::string& body() { return body_; }
    const std::string& cls() const { return cls_; }
    int refs() const { return refs_; }

private:
    ~JobDouble() override = default;
    std::string cls_;
    std::atomic<int> refs_{1};
    std::map<std::string, std::string> texts_;
    std::map<std::string, int> ints_;
    std::string body_;
};

class SessionDouble : public qor::mobile::DataCacheSessionPort {
public:
    ~SessionDouble() override {
        for (JobDouble* job : delivered) job->Release();
        for (JobDouble* job : executed) job->Release();
    }
    bool IsConnected() override { return connected; }
    const char* Name() override { return "HQSession"; }
    qor::taapi::IJob* CreateJob(const char* jobClass, int jobType) override {
        if (!canCreate) return nullptr;
        auto* job = new JobDouble(jobClass);
        job->Set("JobType", jobType);
        return job;
    }
    int Execute(qor::taapi::IJob* job) override {
        auto* j = static_cast<JobDouble*>(job);
        j->Set("AddRef");
        executed.push_back(j);
        // The session runs its send hooks again; the cache lets its own refresh job pass.
        if (sendHook) sendHook(job);
        return 0;
    }
    void Deliver(qor::taapi::IJob* job) override {
        auto* j = static_cast<JobDouble*>(job);
        j->Set("AddRef");
        delivered.push_back(j);
    }

    bool connected = true;
    bool canCreate = true;
    std::function<int(qor::taapi::IJob*)> sendHook;
    std::vector<JobDouble*> executed;
    std::vector<JobDouble*> delivered;
};

}  // namespace cache_test
