// SessionMgr: the process-wide home of the core. It holds the environment and the core object,
// the bridge's sessions by session type, and the bridge's per-type objects. It is built on first
// use and shut down explicitly (the bridge's quit path, and an exit hook as a last resort), in this
// order: the manager stops routing, the sessions exit, the core shuts down (which stops the
// engine and its threads). Destroying the core without that shut-down would let engine threads
// deliver into destroyed sessions.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "SessionManager/Core/CAppCore.h"
#include "SessionManager/Core/CAppInfo.h"

namespace qor::mobile {

class SessionMgr {
public:
    struct SessionEntry {
        std::unique_ptr<IMsgNotify> notifier;
        IMBClient* client = nullptr;
        ISession* session = nullptr;
    };

    static SessionMgr& Instance();

    // Makes the environment over the three roots (once) and starts the core with it; the bridge's
    // Init. 0 on success, else the core's start-up code. A second call returns 0 and changes nothing.
    int Start(const std::string& homeFolder, const std::string& documentsFolder, const std::string& cachesFolder);
    // The ordered shut-down; safe to call more than once.
    void Shutdown();

    // The level-2 quote adapter service of the client of the session "HQSession"; null without one.
    IDataService* GetProtocolSZSDK2QORSrc();
    CAppInfo* AppInfo() { return m_appInfo.get(); }
    CAppCore* Core() { return m_core.get(); }
    ISessionManager* GetSessionManager() { return m_pSessionManager; }
    // The bridge's sessions by type; guarded by Lock().
    std::map<int, SessionEntry>& Sessions() { return m_sessions; }
    std::recursive_mutex& Lock() { return m_lock; }

private:
    SessionMgr() = default;
    ~SessionMgr() = default;

    std::recursive_mutex m_lock;
    std::unique_ptr<CAppInfo> m_appInfo;
    std::unique_ptr<CAppCore> m_core;
    ISessionManager* m_pSessionManager = nullptr;
    std::map<int, SessionEntry> m_sessions;
    bool m_bShutDown = false;
};

}  // namespace qor::mobile
