// CQORSession: one named, long-lived connection context of the core. It owns one engine client,
// drives it with the session table (CSStateMachine), runs jobs on it, reconnects it and delivers
// its results to the consumer: a message record in its own queue (push-queue tag not 0) or the
// manager's, then a wake-up of the notifier.
//
// Locks: the session lock guards options, flags and texts; the notifier has its own lock so that
// "DelIMsgNotify" can drop it while a delivery runs; the state machine's lock is separate. Events
// are posted, hooks called and the manager reached only with the session lock released (see
// docs/session-core.md). Reference counting is atomic.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SessionManager/Core/CSStateMachine.h"
#include "SessionManager/Core/CoreInterfaces.h"

namespace qor::mobile {

class CQORSSManager;

class CQORSession : public CSStateMachine, public ISession {
public:
    // The identity given to the engine client.
    struct ClientInfo {
        std::string device = "Client";
        std::string buildName = "Client.v1";
        int clientType = 37;
        std::string clientVer = "1.0.0";
        int entryPointId = 1234;
        int persistentFlag = 1;
        int encryptLv = 2;
        int weakAlgoRirm = 1;
        int idealPkiType = 2;
        std::string oemName = "QOR";
        std::string loginId;
        std::string loginPass;
    };
    using Clock = int64_t (*)();

    CQORSession(CQORSSManager* manager, const char* name, IAppCore* core);

    // ISession
    int SetOpt(const char* key, ...) override;
    int GetOpt(const char* key, ...) override;
    long AddRef() override { return ++m_refs; }
    long Release() override;
    long RefCount() const { return m_refs; }
    int Init(IMsgNotify* notifier, int connOptions, const char* clusterId) override;
    int Exit(int final) override;
    int Connect() override;
    int Activate() override;
    int CommitLoginSuccess() override;
    int AbortLoginOperator() override;
    int ExitStart() override;
    int ExitComplete() override;
    int Execute(qor::taapi::IJob* job) override;
    int GetState() override { return GetCurrentState(); }
    qor::taapi::IJob* CreateJob(const char* jobClass, int jobType, void* jobData) override;
    qor::taapi::IJob* CreateSyncJob(const char* jobClass, int jobType, void* jobData) override;
    ISessionManager* GetSessionManager() override;
    qor::taapi::IEngine* GetEngine() override { return m_pEngine; }
    qor::taapi::IClient* GetClient() override { return m_pClient; }
    int AddSessionEventHook(IEventHook* hook) override;
    int RemoveSessionEventHook(IEventHook* hook) override;
    int RemoveAllSessionEventHooks() override;
    int GetMsg(int* event, qor::taapi::IJob** job) override;
    int OnJobEvent(EventRecord* event) override;
    const char* GetEthernetIp(char* buffer, int size) override;
    const char* GetInternetIp(char* buffer, int size) override;
    const char* GetSessionName() override { return m_szSessionName; }
    bool IsLoggedIn() override { return m_bLoggedIn; }
    bool HasLoggedIn() override { return m_bHasLoggedIn; }
    bool IsConnected() override { return m_bConnected; }
    bool IsConnectedOnce() override { return m_bConnectedOnce; }
    bool IsExiting() override { return m_bExiting; }

    // CSStateMachine
    int OnAction(SessionAction action, uint32_t event, int state, qor::taapi::IJob* job) override;

    // Posts an event and applies what follows it (exit bookkeeping, a failed open's retry rules);
    // the manager routes completed jobs through it.
    int Post(uint32_t event, qor::taapi::IJob* job);
    // The completion of the session's timer job.
    void OnTime(qor::taapi::IJob* job);
    // Releases the engine client and the jobs of the session's own queue; the manager calls it
    // when the engine stops, since both live in the engine's pools.
    void DropEngineObjects();
    int SetLastError(int index, const char* detail = nullptr);
    int GetLastError();
    std::string GetLastErrorText();
    bool IsBackground() const { return m_bBackground; }
    size_t QueuedMessages();
    std::vector<IEventHook*> Hooks();
    // Time source of the session's rules (seconds); tests use their own.
    static void SetClock(Clock clock);
    static int64_t Now();

private:
    ~CQORSession() override;
    qor::taapi::IClient* EnsureClient();
    void ApplyIdentity();
    void SwitchCluster(const std::string& cluster);
    void PrepareBackground();
    void Deliver(uint32_t event, qor::taapi::IJob* job);
    void ReportConnectFailure(qor::taapi::IJob* job);
    void ApplyOpenNetworkSettings(qor::taapi::IJob* job);
    qor::taapi::IJob* MakeNullJob(const char* info);
    std::vector<IEventHook*> HookSnapshot();
    std::string ClusterIdCopy();

    // Actions of the table.
    int InInit(uint32_t event, int state, qor::taapi::IJob* job);
    int General(uint32_t event, int state, qor::taapi::IJob* job);
    int DisConnect(uint32_t event, int state, qor::taapi::IJob* job);
    int ConnectIn(uint32_t event, int state, qor::taapi::IJob* job);
    int ConnCpl(uint32_t event, int state, qor::taapi::IJob* job);
    int InNotify(uint32_t event, int state, qor::taapi::IJob* job);
    int InExecute(uint32_t event, int state, qor::taapi::IJob* job);
    int RevcJob(uint32_t event, int state, qor::taapi::IJob* job);
    int OnSessionLoginSuccess(uint32_t event, int state, qor::taapi::IJob* job);
    int InExitStart(uint32_t event, int state, qor::taapi::IJob* job);
    int InExit(uint32_t event, int state, qor::taapi::IJob* job);

    struct Message {
        int event;
        qor::taapi::IJob* job;
    };

    std::atomic<long> m_refs{0};
    std::atomic<qor::taapi::IEngine*> m_pEngine;
    std::atomic<qor::taapi::IClient*> m_pClient{nullptr};
    IMsgNotify* m_pNotifier = nullptr;
    std::recursive_mutex m_notifyLock;
    std::recursive_mutex m_lock;
    int m_nLastError = 0;
    std::string m_errorText;
    std::string m_ethernetIp, m_internetIp;
    ClientInfo m_info;
    char m_szSessionName[48] = {};
    CQORSSManager* m_pManager;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bConnectedOnce{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<bool> m_bHasLoggedIn{false};
    int m_nConnOption = 0;
    std::string m_hostIdText;
    int m_nLazyTimeOut = 600;
    std::map<std::string, std::string> m_options;
    std::atomic<uint16_t> m_nReconnectCount{0};
    uint16_t m_nReconnectLimit = 2;
    int m_nHostId = 0;
    bool m_bHostFixed = false;
    std::string m_yys;
    int64_t m_tLastExec;
    std::string m_clusterId;
    std::string m_openJobName = "CTAJob_OpenEx";
    std::string m_className = "CT_INET";
    char m_cSeparator = 0;
    bool m_bTimingReconnect = true;
    int m_nTimingDelay = 30;
    int64_t m_tLastFailure;
    int m_nTimerInterval = 3;
    bool m_bUseBalance = true;
    std::atomic<bool> m_bExiting{true};
    bool m_bExitDone = false;
    uint16_t m_nPushQueueTag = 0;
    bool m_bTimerStarted = false;
    bool m_bJobCache = false;
    uint16_t m_nTimeOutCount = 0;
    uint16_t m_nTimeOutLimit = 8;
    int m_nJobTimeOut = -1;
    bool m_bIPv6 = false;
    bool m_bBGBalance = false;
    std::atomic<bool> m_bBackground{false};
    bool m_bStopBalanceOnHostFailure = false;
    bool m_bLastConnectOk = true;
    bool m_bKeepHostAfterLogin = false;
    std::vector<IEventHook*> m_hooks;
    std::deque<Message> m_messages;
    IAppCore* m_pIAppCore;
    int m_nServerTime = 0;
    int m_nServerOffset = 0;
    int m_nBalanceRetryWindow = 30;
    int64_t m_tFirstFailure = 0;
    std::string m_pendingClusterId;
    bool m_bOpenPending = false;
    std::atomic<bool> m_bShortLink{false};
    std::atomic<bool> m_bClosePending{false};
    std::atomic<bool> m_bOpenFailed{false};
};

}  // namespace qor::mobile
