// The request cache's session port double: it records what the cache runs and delivers.
#pragma once

#include <atomic>
#include <cstdarg>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/DataCache/DataCacheSessionPort.h"
#include "tests/SessionManager/SessionDoubles.h"

namespace cache_test {

using session_test::JobDouble;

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
