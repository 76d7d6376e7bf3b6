#include "taapi/TAClient.h"

#include <cstring>

#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_ABSTRACT_CLASS(CTAClient, CRTObject)

void CTAClient::Attach(CTAEngine* engine, DWORD number) {
    m_pEngine = engine;
    m_dwLinkId = number;
    SetModel(engine);
    if (engine) m_nJobTimeout = static_cast<uint32_t>(engine->Config().nJobTimeout);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_nConnState = TACLIENT_IDLE;
}

void CTAClient::SetCluster(CTACluster* cluster) {
    if (cluster) m_nClusterId = static_cast<uint32_t>(cluster->m_nID);
}

void CTAClient::_release() { CSkepClient::Release(nullptr, 0); }

int CTAClient::_set(const char* name, va_list) {
    TAPrintLog(3, "CTAClient::_set NOT FOUND %s", name ? name : "");
    return -1;
}

void CTAClient::_get(const char* name, va_list args) {
    if (name && std::strcmp(name, "ObjClsName") == 0) {
        *va_arg(args, const char**) = GetRuntimeClass()->name;
        return;
    }
    TAPrintLog(3, "CTAClient::_get NOT FOUND %s", name ? name : "");
}

uint32_t CTAClient::GetConnState() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nConnState;
}

void CTAClient::SetConnState(uint32_t state) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_nConnState = state;
}

void CTAClient::ResetConnecting() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_nConnState == TACLIENT_CONNECTING) m_nConnState = TACLIENT_IDLE;
}

void CTAClient::Destroy() {
    if (m_pEngine) {
        m_pEngine->DestroyObject(this);
        return;
    }
    CSkepClient::Destroy();
}
