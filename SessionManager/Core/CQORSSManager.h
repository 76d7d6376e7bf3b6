// CQORSSManager: owns the transaction engine and every session. Init creates and starts the
// engine, subscribes to job completions, opens the default and "Sync" queues and loads the
// best-host list; afterwards it creates, finds and destroys named sessions, routes each completed
// job to the session whose client ran it, and keeps the messages of sessions without a queue of
// their own.
//
// Lock order (see docs/session-core.md): manager lock, then a session's lock, then its state
// machine's lock; a notifier lock is a leaf. A session never calls into the manager while it holds
// its own lock, and routing holds no lock while a session runs an event.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SessionManager/Core/CBestHostList.h"
#include "SessionManager/Core/CoreInterfaces.h"
#include "clib/LangMngr.h"

namespace qor::mobile {

class CQORSession;

class CQORSSManager : public ISessionManager {
public:
    explicit CQORSSManager(IAppCore* core);
    ~CQORSSManager() override;
    CQORSSManager(const CQORSSManager&) = delete;
    CQORSSManager& operator=(const CQORSSManager&) = delete;

    int SetOpt(const char* key, ...) override;
    int GetOpt(const char* key, ...) override;
    // 0, 10 (no engine) or 11 (not started, or a queue missing).
    int Init(const char* engineXml) override;
    // Init's steps after the engine was made and started: subscribe, open the queues, load the
    // best hosts. For hosts that made the engine themselves (tests); the manager owns it after.
    int AttachEngine(qor::taapi::IEngine* engine);
    void Uninit() override;
    ISession* CreateSession(const char* name, bool withGlobalHooks) override;
    int DestroySession(const char* name) override;
    int RemoveSession(ISession* session) override;
    ISession* GetSession(const char* name) override;
    ISession* GetSessionByClient(qor::taapi::IClient* client) override;
    // Records of sessions no longer registered are released here and skipped, so 0 means only
    // "empty".
    int GetMsg(ISession** session, int* event, qor::taapi::IJob** job) override;
    int PostMsg(ISession* session, int event, qor::taapi::IJob* job) override;
    qor::taapi::IEngine* GetEngine() override { return m_pEngine; }
    qor::taapi::IJobQueue* GetJobQueue() override { return m_pJobQueue; }
    qor::taapi::IJobQueue* GetSyncQueue() override { return m_pSyncQueue; }
    int AddEventHook(IEventHook* hook) override;
    int RemoveEventHook(IEventHook* hook) override;
    void Stop() override { m_bStopping = true; }
    bool IsStopping() override { return m_bStopping; }

    IAppCore* GetAppCore() const { return m_pIAppCore; }
    void SetBestHost(int clusterId, int hostId);
    int GetBestHost(int clusterId, int* hostId, bool recent);
    size_t QueuedMessages();

    // The routing of one completed job, as the engine's "JobNotify" callback runs it.
    void RouteCompletedJob();
    // The session event of a completed job's class; push jobs of type 102 are SE_KICKOUT.
    static uint32_t EventOfJob(const char* className, uint32_t pushType);

private:
    struct Message {
        int event;
        ISession* session;
        qor::taapi::IJob* job;
    };
    static void OnJobNotify(void* data);
    void OnJobComplete(CQORSession* session, qor::taapi::IJob* job);
    void ShutdownEngine(bool stopped = false);
    bool IsRegistered(ISession* session);
    ILocalCfg* DataCacheCfg();
    void NetworkStatus(int* type, std::string* name);
    // Drops the manager's reference of a destroyed session, keeping it in m_retired while others
    // hold it; retired sessions that only the manager still holds are released.
    void Retire(CQORSession* session);

    qor::taapi::IEngine* m_pEngine = nullptr;
    qor::taapi::IJobQueue* m_pJobQueue = nullptr;
    qor::taapi::IJobQueue* m_pSyncQueue = nullptr;
    int m_nLastResult = 0;
    std::atomic<bool> m_bStopping{false};
    std::map<std::string, CQORSession*> m_byName;  // each entry holds a reference
    // Destroyed sessions that someone else (a data service) still holds, a reference each: their
    // client and queued jobs live in the engine's pools, so they too let go of them at shut-down.
    std::vector<CQORSession*> m_retired;
    std::deque<Message> m_messages;
    std::recursive_mutex m_lock;
    std::vector<IEventHook*> m_hooks;
    IAppCore* m_pIAppCore;
    CBestHostList m_bestHosts;
    CMLangMngr m_lang;
};

}  // namespace qor::mobile
