// The interfaces of the application core: the environment, the core, the data model, data
// services and their event hooks, per-session clients, sessions, the session manager and the
// notifier that wakes the main thread. Callers reach each other only through these, so a service
// can be driven in a test by a session double and a session by an engine double.
//
// Reference counting: clients and sessions (IReferObject) live while counted; the core's client
// list, the data model and the manager's maps hold raw pointers whose lifetime the core manages.
// Event hooks are borrowed by the sessions they are added to; their owner removes them first.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "SessionManager/LocalCfg/ILocalCfg.h"
#include "taapi/TAObject.h"

class ISysRSManager;

namespace qor::mobile {

class IAppCore;
class IMBClient;
class ISession;
class ISessionManager;
class IDataService;

// Event types carried by an EventRecord.
enum : int {
    kEventJobSend = 6,
    kEventJobReceived = 16,
};

// What a hook is told about a job: about to be sent (6) or received (16).
struct EventRecord {
    int type = 0;
    ISession* session = nullptr;
    qor::taapi::IJob* job = nullptr;
};

class IReferObject : public IObject {
public:
    virtual long AddRef() = 0;
    // 1 when this call destroyed the object.
    virtual long Release() = 0;
};

// Wakes the consumer of a session's messages; the core's CMsgNotify posts to the main thread.
class IMsgNotify {
public:
    virtual ~IMsgNotify() = default;
    virtual void Notify() = 0;
};

// Where the core's folders are and what machine it runs on. Every folder text ends with "/"; the
// texts stay valid for the caller's current operation only.
class IAppInfo {
public:
    virtual ~IAppInfo() = default;
    virtual const char* GetHomePath() = 0;
    virtual const char* GetCachesHomePath() = 0;
    virtual const char* GetSysCfgPath() = 0;
    virtual const char* GetLogPath() = 0;
    virtual const char* GetWorkPath() = 0;
    virtual const char* GetTmpPath() = 0;
    virtual const char* GetUserPath() = 0;
    virtual const char* GetCachePath() = 0;
    virtual const char* GetEngineCfgText() = 0;
    virtual const char* GetExecutablePath() = 0;
    virtual int Reserved1() { return 0; }
    virtual int Reserved2() { return 0; }
    virtual const char* GetMachineInfo() = 0;
    virtual int IOCtrlNotify(int code, const char* text) = 0;
};

// A session's event hook. Hooks of one session are kept in type order (see CEventHookBase).
class IEventHook {
public:
    virtual ~IEventHook() = default;
    virtual const char* GetHookName() = 0;
    virtual int GetHookType() = 0;
    virtual int OnSessionLoginSuccess(ISession* session) = 0;
    virtual int OnSessionAbort(ISession* session) = 0;
    virtual int OnSessionExit(ISession* session) = 0;
    // 1 stops the send.
    virtual int OnSendBefore(ISession* session, EventRecord* event) = 0;
    // 1 stops the remaining hooks.
    virtual int OnRecvAfter(ISession* session, EventRecord* event) = 0;
};

// The default hook: named, owned by a core, of a type. A session places a new hook before the
// first hook whose type is exactly one higher.
class CEventHookBase : public IEventHook {
public:
    CEventHookBase(const char* name, IAppCore* core, int type);
    const char* GetHookName() override { return m_szHookName; }
    int GetHookType() override { return m_nHookType; }
    int OnSessionLoginSuccess(ISession*) override { return 0; }
    int OnSessionAbort(ISession*) override { return 0; }
    int OnSessionExit(ISession*) override { return 0; }
    int OnSendBefore(ISession*, EventRecord*) override { return 0; }
    int OnRecvAfter(ISession*, EventRecord*) override { return 0; }

protected:
    void SetHookName(const char* name);

    char m_szHookName[48] = {};
    IAppCore* m_pHookCore;
    int m_nHookType;
};

class IMBTimer {
public:
    virtual ~IMBTimer() = default;
    virtual void OnTimer(unsigned timerId) = 0;
};

// A named service of the core, driven by string commands.
class IDataService {
public:
    virtual ~IDataService() = default;
    virtual int SetValue(const char* key, ...) = 0;
    virtual int GetValue(const char* key, ...) = 0;
};

// One service class of the registry: created by the factory with the client (or none for the
// shared instance) and the core.
using DataServiceFactory = IDataService* (*)(IMBClient* client, IAppCore* core);
struct DataServiceInfo {
    const char* className;
    const char* serviceName;
    DataServiceFactory factory;
};

class IDataModel : public IObject {
public:
    virtual ILocalCfg* GetLocalCfg(const char* path, uint32_t type, int flags) = 0;
    virtual ILocalCfg* FindLocalCfg(const char* path) = 0;
    virtual void ReleaseLocalCfg(const char* path) = 0;
    virtual void RegisterServiceClass(const DataServiceInfo* info) = 0;
    virtual IDataService* GetDataService(IMBClient* client, const char* name) = 0;
    virtual IDataService* GetDataServiceBySession(ISession* session, const char* name) = 0;
    virtual int AddCfgHook(ICfgHook* hook) = 0;
    virtual int RemoveCfgHook(ICfgHook* hook) = 0;
};

// The core's handle on one session and the user logged in through it.
class IMBClient : public IReferObject {
public:
    virtual ISession* GetSession() = 0;
    virtual int GetType() = 0;
    virtual const char* GetUserPath() = 0;
    virtual const char* GetUserDataPath() = 0;
    virtual ILocalCfg* GetUserSetCfg() = 0;
    virtual ILocalCfg* GetCacheCfg() = 0;
    virtual ILocalCfg* GetMemCacheCfg() = 0;
    virtual ILocalCfg* GetLocalCfg(const char* file, uint32_t type, int flags) = 0;
    virtual void ReleaseLocalCfg(const char* file) = 0;
    virtual int AddEventHook(IEventHook* hook) = 0;
    virtual int RemoveEventHook(IEventHook* hook) = 0;
    virtual int AddCfgHook(const char* path, ICfgHook* hook) = 0;
    virtual int RemoveCfgHook(const char* path, ICfgHook* hook) = 0;
    virtual IDataService* GetDataService(const char* name) = 0;
    virtual void SetUserInfo(const char* qorId, const char* userId, const char* branchId, int qsid) = 0;
    virtual int GetQSID() = 0;
    virtual const char* GetBranchID() = 0;
    virtual const char* GetUserID() = 0;
    virtual const char* GetQorID() = 0;
    virtual const char* GetSessionName() = 0;
};

// One named connection context of the core (see CQORSession).
class ISession : public IReferObject {
public:
    virtual int Init(IMsgNotify* notifier, int connOptions, const char* clusterId) = 0;
    virtual int Exit(int final) = 0;
    virtual int Connect() = 0;
    virtual int Activate() = 0;
    virtual int CommitLoginSuccess() = 0;
    virtual int AbortLoginOperator() = 0;
    virtual int ExitStart() = 0;
    virtual int ExitComplete() = 0;
    // A result index of the core's result table (0 sent).
    virtual int Execute(qor::taapi::IJob* job) = 0;
    virtual int GetState() = 0;
    virtual qor::taapi::IJob* CreateJob(const char* jobClass, int jobType, void* jobData) = 0;
    virtual qor::taapi::IJob* CreateSyncJob(const char* jobClass, int jobType, void* jobData) = 0;
    virtual ISessionManager* GetSessionManager() = 0;
    virtual qor::taapi::IEngine* GetEngine() = 0;
    virtual qor::taapi::IClient* GetClient() = 0;
    virtual int AddSessionEventHook(IEventHook* hook) = 0;
    virtual int RemoveSessionEventHook(IEventHook* hook) = 0;
    virtual int RemoveAllSessionEventHooks() = 0;
    // 1 with a message taken (the caller owns the job reference), 0 when none.
    virtual int GetMsg(int* event, qor::taapi::IJob** job) = 0;
    virtual int OnJobEvent(EventRecord* event) = 0;
    virtual const char* GetEthernetIp(char* buffer, int size) = 0;
    virtual const char* GetInternetIp(char* buffer, int size) = 0;
    virtual const char* GetSessionName() = 0;
    virtual bool IsLoggedIn() = 0;
    virtual bool HasLoggedIn() = 0;
    virtual bool IsConnected() = 0;
    virtual bool IsConnectedOnce() = 0;
    virtual bool IsExiting() = 0;
};

class ISessionManager : public IObject {
public:
    virtual int Init(const char* engineXml) = 0;
    virtual void Uninit() = 0;
    // The session of that name, created when missing. The manager holds it; a caller that keeps it
    // past a DestroySession adds a reference of its own.
    virtual ISession* CreateSession(const char* name, bool withGlobalHooks) = 0;
    virtual int DestroySession(const char* name) = 0;
    virtual int RemoveSession(ISession* session) = 0;
    virtual ISession* GetSession(const char* name) = 0;
    virtual ISession* GetSessionByClient(qor::taapi::IClient* client) = 0;
    // Same contract as ISession::GetMsg, plus the session the message belongs to.
    virtual int GetMsg(ISession** session, int* event, qor::taapi::IJob** job) = 0;
    virtual int PostMsg(ISession* session, int event, qor::taapi::IJob* job) = 0;
    virtual qor::taapi::IEngine* GetEngine() = 0;
    virtual qor::taapi::IJobQueue* GetJobQueue() = 0;
    virtual qor::taapi::IJobQueue* GetSyncQueue() = 0;
    virtual int AddEventHook(IEventHook* hook) = 0;
    virtual int RemoveEventHook(IEventHook* hook) = 0;
    virtual void Stop() = 0;
    virtual bool IsStopping() = 0;
};

// The application core: options, folders, configuration objects, services, clients, timers,
// cluster hosts and the cache.
class IAppCore : public IObject {
public:
    virtual int Startup(IAppInfo* appInfo) = 0;
    virtual void Shutdown() = 0;
    virtual const char* GetRootPath() = 0;
    virtual const char* GetUserRootPath() = 0;
    virtual const char* GetHQCfgPath() = 0;
    virtual const char* GetSystemFilePath() = 0;
    virtual const char* GetTmpPath() = 0;
    virtual const char* GetWorkPath() = 0;
    virtual const char* GetLogPath() = 0;
    virtual IAppInfo* GetAppInfo() = 0;
    virtual ILocalCfg* GetSystemCfg() = 0;
    virtual ILocalCfg* GetTaapiCfg() = 0;
    virtual ILocalCfg* GetMemCacheCfg() = 0;
    // folder: "" or null means the root path.
    virtual ILocalCfg* GetLocalCfg(const char* file, uint32_t type, const char* folder, int flags) = 0;
    virtual void ReleaseLocalCfg(const char* file, const char* folder) = 0;
    virtual const char* GetAppTitle() = 0;
    virtual const char* GetAppName() = 0;
    virtual const char* GetDeviceName() = 0;
    virtual int GetQSID() = 0;
    virtual int RegisterEventHook(IEventHook* hook) = 0;
    virtual int UnRegisterEventHook(IEventHook* hook) = 0;
    virtual int RegisterClientEventHook(IEventHook* hook, IMBClient* client) = 0;
    virtual int UnRegisterClientEventHook(IEventHook* hook, IMBClient* client) = 0;
    virtual int AddCfgHook(ICfgHook* hook) = 0;
    virtual int RemoveCfgHook(ICfgHook* hook) = 0;
    virtual IDataService* GetDataService(IMBClient* client, const char* name) = 0;
    virtual IDataService* GetDataServiceBySession(ISession* session, const char* name) = 0;
    virtual IMBClient* CreateMBClient(int type, const char* sessionName) = 0;
    virtual void RemoveMBClient(const char* sessionName) = 0;
    virtual IMBClient* FindMBClientByUserID(const char* userId) = 0;
    virtual IMBClient* FindMBClientByQorID(const char* qorId) = 0;
    virtual IMBClient* FindMBClientBySession(ISession* session) = 0;
    virtual IMBClient* GetMBClient(const char* sessionName) = 0;
    virtual int GetMBClients(IMBClient** clients, int capacity) = 0;
    virtual void SetCurrentQorID(const char* qorId) = 0;
    virtual const char* GetCurrentQorID() = 0;
    virtual IMBClient* GetCurrentMBClient() = 0;
    virtual unsigned SetTimer(unsigned seconds, IMBTimer* timer, bool mainThread) = 0;
    virtual void KillTimer(unsigned timerId) = 0;
    virtual ISessionManager* GetSessionManager() = 0;
    virtual IDataModel* GetDataModel() = 0;
    virtual void SetNetworkStatus(int type) = 0;
    virtual int GetNetType() = 0;
    virtual unsigned ExecCmd(int command, ...) = 0;
    virtual void RunTimers() = 0;
    virtual int CallService(IMBClient* client, const char* name, const char* data, int length, char* out,
                            int outSize, int jobData) = 0;
    virtual void SetClusterHost(const char* clusterId, const char* hostId, bool balance) = 0;
    virtual bool GetClusterHost(const char* clusterId, char* host, int capacity, bool* balance) = 0;
    virtual void ClearCache() = 0;
    virtual ISysRSManager* GetRSManager() = 0;
    // The start-up option "MachInfo": which machine-information text the logins carry.
    virtual int GetMachInfoFlag() const { return 0; }
};

}  // namespace qor::mobile
