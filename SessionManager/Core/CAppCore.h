// CAppCore: the application core. Start-up reads the system configuration ("syscfg.json", else
// "syscfg/qscfg.ini"), opens the core log, writes the engine's log settings into the engine
// configuration, starts the session manager (which starts the engine), creates the data services
// that run from the start, restores each cluster's preferred host and may start the timer thread.
// Afterwards it answers for folders, configuration objects, services, per-session clients, timers,
// cluster hosts and the cache.
//
// Locks: the core lock guards the client list, the current QorID, the options, start-up and
// shut-down; timers have their own locks (a callback runs under its map's lock and may add or
// remove timers, its own included). The timer thread is stopped before Shutdown takes the core
// lock, so the two never wait on each other. See docs/session-core.md for the lock order.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SessionManager/Core/CDataModel.h"
#include "SessionManager/Core/CoreInterfaces.h"
#include "clib/CLiteThread.h"

namespace qor::mobile {

class CAppCore : public IAppCore {
public:
    using Clock = std::function<int64_t()>;  // seconds since the epoch

    CAppCore();
    ~CAppCore() override;
    CAppCore(const CAppCore&) = delete;
    CAppCore& operator=(const CAppCore&) = delete;

    int SetOpt(const char* key, ...) override;
    int GetOpt(const char* key, ...) override;
    int Startup(IAppInfo* appInfo) override;
    void Shutdown() override;
    const char* GetRootPath() override;
    const char* GetUserRootPath() override;
    const char* GetHQCfgPath() override;
    const char* GetSystemFilePath() override;
    const char* GetTmpPath() override;
    const char* GetWorkPath() override;
    const char* GetLogPath() override;
    IAppInfo* GetAppInfo() override { return m_pAppInfo; }
    ILocalCfg* GetSystemCfg() override { return m_pSystemCfg; }
    ILocalCfg* GetTaapiCfg() override;
    ILocalCfg* GetMemCacheCfg() override;
    ILocalCfg* GetLocalCfg(const char* file, uint32_t type, const char* folder, int flags) override;
    void ReleaseLocalCfg(const char* file, const char* folder) override;
    const char* GetAppTitle() override;
    const char* GetAppName() override;
    const char* GetDeviceName() override;
    int GetQSID() override;
    int RegisterEventHook(IEventHook* hook) override;
    int UnRegisterEventHook(IEventHook* hook) override;
    int RegisterClientEventHook(IEventHook* hook, IMBClient* client) override;
    int UnRegisterClientEventHook(IEventHook* hook, IMBClient* client) override;
    int AddCfgHook(ICfgHook* hook) override;
    int RemoveCfgHook(ICfgHook* hook) override;
    IDataService* GetDataService(IMBClient* client, const char* name) override;
    IDataService* GetDataServiceBySession(ISession* session, const char* name) override;
    IMBClient* CreateMBClient(int type, const char* sessionName) override;
    void RemoveMBClient(const char* sessionName) override;
    IMBClient* FindMBClientByUserID(const char* userId) override;
    IMBClient* FindMBClientByQorID(const char* qorId) override;
    IMBClient* FindMBClientBySession(ISession* session) override;
    IMBClient* GetMBClient(const char* sessionName) override;
    int GetMBClients(IMBClient** clients, int capacity) override;
    void SetCurrentQorID(const char* qorId) override;
    const char* GetCurrentQorID() override;
    IMBClient* GetCurrentMBClient() override;
    unsigned SetTimer(unsigned seconds, IMBTimer* timer, bool mainThread) override;
    void KillTimer(unsigned timerId) override;
    ISessionManager* GetSessionManager() override;
    IDataModel* GetDataModel() override;
    void SetNetworkStatus(int type) override;
    int GetNetType() override { return m_nNetType; }
    unsigned ExecCmd(int command, ...) override;
    void RunTimers() override;
    int CallService(IMBClient* client, const char* name, const char* data, int length, char* out, int outSize,
                    int jobData) override;
    void SetClusterHost(const char* clusterId, const char* hostId, bool balance) override;
    bool GetClusterHost(const char* clusterId, char* host, int capacity, bool* balance) override;
    void ClearCache() override;
    ISysRSManager* GetRSManager() override { return m_pRSManager; }

    int GetMachInfoFlag() const override { return m_nMachInfo; }
    bool IsStarted() const { return m_bStarted; }
    bool HasTimerThread() const { return m_bTimerThread; }
    // Tests run the timers on a clock of their own.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // One pass over the thread timers, as the timer thread makes every second.
    void RunThreadTimers();

protected:
    // The session manager start-up creates; tests give a double.
    virtual std::unique_ptr<ISessionManager> MakeSessionManager();

private:
    struct TimerEntry {
        int64_t lastFired;
        uint32_t interval;
        int reserved;
        IMBTimer* timer;
        bool mainThread;
    };
    static DWORD TimerThreadBody(const CLiteThread::Self& self, void* param);
    void TimerPass(std::map<unsigned, TimerEntry>& timers, std::recursive_mutex& lock, bool mainPass);
    int64_t Now() const { return m_clock(); }
    const char* PublicPath(std::string& cache, const char* key);
    const char* PublicText(std::string& cache, const char* key, int size);
    void ForEachClientSession(const std::function<void(ISession*)>& fn);
    IMBClient* ClientForMachineInfo(const char* sessionName);

    IAppInfo* m_pAppInfo = nullptr;
    std::unique_ptr<CDataModel> m_pDataModel;
    std::unique_ptr<ISessionManager> m_pSessionMgr;
    ILocalCfg* m_pSystemCfg = nullptr;
    ILocalCfg* m_pTaapiCfg = nullptr;
    std::vector<IMBClient*> m_clients;  // no references: the bridge owns the clients
    std::recursive_mutex m_coreLock;
    std::recursive_mutex m_mainTimerLock;
    char m_szQorID[32] = {};
    std::atomic<int> m_nNetType{1};
    std::string m_netName;
    bool m_bCfgEncrypt = false;
    std::map<std::string, std::string> m_clusterHosts;
    std::mutex m_clusterLock;
    std::atomic<bool> m_bStarted{false};
    std::atomic<bool> m_bStopRequested{false};
    bool m_bTimerThread = false;
    int m_nMachInfo = 0;
    ISysRSManager* m_pRSManager = nullptr;
    CLiteThread m_timerThread{2, "Timer"};
    std::atomic<unsigned> m_nextTimerId{1};
    std::map<unsigned, TimerEntry> m_mainTimers;
    std::map<unsigned, TimerEntry> m_threadTimers;
    std::recursive_mutex m_threadTimerLock;
    Clock m_clock;
    std::string m_userRoot, m_hqCfg, m_systemFile, m_appTitle, m_appName, m_deviceName;
    std::mutex m_textLock;
};

}  // namespace qor::mobile
