// qor::taapi::Engine: the facade a host holds. It owns nothing but the engine pointer; every
// operation forwards to the engine, and Release drops the model reference that keeps the engine,
// after stopping and cleaning up the engine if the host has not.
#pragma once

#include "taapi/TAObject.h"

class CTAEngine;

namespace qor::taapi {

class Engine : public IEngine {
public:
    explicit Engine(CTAEngine* engine = nullptr) : m_pEngine(engine) {}
    ~Engine() override = default;

    void Attach(CTAEngine* engine) { m_pEngine = engine; }
    CTAEngine* GetEngine() const { return m_pEngine; }

    void _release() override;
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;
    BOOL StartupEx(char* message, int length) override;
    void ShutDown(int seconds) override;
    int ClearupEx() override;
    IClient* QueryClient(const char* group) override;
    IClient* CreateClient(const char* type, int clusterId) override;
    IJob* CreateJob(IClient* client, const char* jobClass, int jobType, DWORD jobFlags, void* userData,
                    IJobQueue* queue) override;
    IJobQueue* QueryJobQueue(const char* name) override;
    IJobQueue* CreateJobQueue(const char* name, PFN_JOB_NOTIFY notify, void* data, BOOL merge,
                              BOOL synchronous) override;
    CTARpcUserInfo* CreateRpcUser(const char* userData, const char* firstName, const char* secondName,
                                  const char* firstAddr, const char* secondAddr, const char* mac, int value,
                                  const char* version, UINT64 sessionWord) override;
    void RemoveRpcUser(unsigned userId) override;
    void ClearRpcUser() override;

private:
    CTAEngine* m_pEngine;
};

}  // namespace qor::taapi
