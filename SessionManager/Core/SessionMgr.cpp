/*
 * Builds the core on first start, registers the framework and quote services, and tears everything
 * down once. The recursive mutex covers start, shut-down and the service lookup. Once shut down,
 * the object stays so: a later start returns 0 without starting anything.
 */
#include "SessionManager/Core/SessionMgr.h"

#include <cstdlib>

#include "SessionManager/Core/ServiceRegistry.h"

namespace qor::mobile {

SessionMgr& SessionMgr::Instance() {
    // Never destroyed: the exit hook shuts it down, and static destruction must not run after.
    static SessionMgr* instance = [] {
        auto* made = new SessionMgr();
        std::atexit([] { SessionMgr::Instance().Shutdown(); });
        return made;
    }();
    return *instance;
}

int SessionMgr::Start(const std::string& homeFolder, const std::string& documentsFolder,
                      const std::string& cachesFolder) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_pSessionManager || m_bShutDown) return 0;
    if (!m_appInfo) m_appInfo = std::make_unique<CAppInfo>(homeFolder, documentsFolder, cachesFolder);
    if (!m_core) m_core = std::make_unique<CAppCore>();
    // Both registrations must come before Startup, so that their classes are known while the core
    // starts.
    RegisterFrameworkServices(m_core.get());
    RegisterQuoteServices(m_core.get());
    const int result = m_core->Startup(m_appInfo.get());
    // After a failed start this stays null, so a later call tries again with the same objects.
    if (result == 0) m_pSessionManager = m_core->GetSessionManager();
    return result;
}

IDataService* SessionMgr::GetProtocolSZSDK2QORSrc() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    IMBClient* client = m_core ? m_core->GetMBClient("HQSession") : nullptr;
    return client ? m_core->GetDataService(client, "CProtocolSZSDK2QORSrc") : nullptr;
}

void SessionMgr::Shutdown() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_bShutDown) return;
    // Set before any teardown call, so a nested call on this thread returns at once.
    m_bShutDown = true;
    if (m_pSessionManager) m_pSessionManager->Stop();
    for (auto& [type, entry] : m_sessions) {
        // The session exits before its notifier is destroyed.
        if (entry.session) entry.session->Exit(1);
        if (entry.client && m_core) m_core->RemoveMBClient(entry.client->GetSessionName());
        entry.notifier.reset();
    }
    m_sessions.clear();
    if (m_core) m_core->Shutdown();
    m_pSessionManager = nullptr;
}

}  // namespace qor::mobile
