#include "taapi/Engine.h"

#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"

namespace qor::taapi {

void Engine::_release() {
    if (m_pEngine) {
        // The host has no other handle on the engine: what it left out of the stop runs now. A
        // client and its peer hold each other, and each holds the engine, until the clean-up
        // parts them; without it the engine, its pools and its port's thread would stay for the
        // rest of the process.
        if (m_pEngine->IsStarted()) ShutDown(0);
        ClearupEx();
        m_pEngine->CSkepCliModel::Release();
    }
    m_pEngine = nullptr;
    delete this;
}

int Engine::_set(const char* name, va_list args) { return m_pEngine ? m_pEngine->_set(name, args) : -1; }

void Engine::_get(const char* name, va_list args) {
    if (m_pEngine) m_pEngine->_get(name, args);
}

BOOL Engine::StartupEx(char* message, int length) { return m_pEngine ? m_pEngine->StartupEx(message, length) : FALSE; }

void Engine::ShutDown(int seconds) {
    if (!m_pEngine) return;
    m_pEngine->NotifyRelationModule("ShutDown", this);
    m_pEngine->ShutdownEx(seconds);
}

int Engine::ClearupEx() {
    if (!m_pEngine) return 0;
    TAPrintLog(5, "CTAEngine::ClearupEx");
    ClearRpcUser();
    m_pEngine->Cleanup();
    return 0;
}

IClient* Engine::QueryClient(const char* group) {
    CTAClient* client = m_pEngine ? m_pEngine->QueryClient(group) : nullptr;
    return client ? client->ToIClient() : nullptr;
}

IClient* Engine::CreateClient(const char* type, int clusterId) {
    CTAClient* client = m_pEngine ? m_pEngine->CreateClient(type, clusterId) : nullptr;
    return client ? client->ToIClient() : nullptr;
}

IJob* Engine::CreateJob(IClient* client, const char* jobClass, int jobType, DWORD jobFlags, void* userData,
                        IJobQueue* queue) {
    return m_pEngine ? m_pEngine->CreateJob(client, jobClass, jobType, jobFlags, userData, queue) : nullptr;
}

IJobQueue* Engine::QueryJobQueue(const char* name) { return m_pEngine ? m_pEngine->QueryJobQueue(name) : nullptr; }

IJobQueue* Engine::CreateJobQueue(const char* name, PFN_JOB_NOTIFY notify, void* data, BOOL merge,
                                  BOOL synchronous) {
    return m_pEngine ? m_pEngine->CreateJobQueue(name, notify, data, merge, synchronous) : nullptr;
}

CTARpcUserInfo* Engine::CreateRpcUser(const char* userData, const char* firstName, const char* secondName,
                                      const char* firstAddr, const char* secondAddr, const char* mac, int value,
                                      const char* version, UINT64 sessionWord) {
    return m_pEngine ? m_pEngine->CreateRpcUser(userData, firstName, secondName, firstAddr, secondAddr, mac, value,
                                                version, sessionWord)
                     : nullptr;
}

void Engine::RemoveRpcUser(unsigned userId) {
    if (m_pEngine) m_pEngine->RemoveRpcUser(userId);
}

void Engine::ClearRpcUser() {
    if (m_pEngine) m_pEngine->ClearRpcUser();
}

}  // namespace qor::taapi
