// SessionMgr: the process-wide home of the core and the core-side half of the session bridge. It
// holds the environment and the core object, the bridge's sessions by session type, the per-type
// field caches, and the operations that the bridge (and its request families) run on them with
// byte texts and integers: session control, job calls, taking messages, login commits.
//
// It is built on first use and shut down explicitly (the bridge's quit path, and an exit hook as a
// last resort), in this order: the manager stops routing, the sessions exit, the core shuts down
// (which stops the engine and its threads). Destroying the core without that shut-down would let
// engine threads deliver into destroyed sessions.
//
// The session table and the cache table are used on the main thread; the sessions run their own
// threads behind ISession, and each notifier moves their messages back to the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "SessionManager/Core/CAppCore.h"
#include "SessionManager/Core/CAppInfo.h"
#include "SessionManager/Core/CMsgNotify.h"

class CWtCache;
namespace ns {
class Data;
}

namespace qor::mobile {

class SessionMgr {
public:
    struct SessionEntry {
        std::unique_ptr<IMsgNotify> notifier;
        IMBClient* client = nullptr;
        ISession* session = nullptr;
    };
    // One queued message of a session: the event code, the session and the job (owned by the taker).
    struct Msg {
        int event = 0;
        ISession* session = nullptr;
        qor::taapi::IJob* job = nullptr;
    };

    static SessionMgr& Instance();
    // A manager of its own (tests; the process uses Instance): Start makes its core.
    SessionMgr();
    // Over a core that is already started (tests): nothing is owned.
    SessionMgr(IAppCore* core, CAppInfo* appInfo);
    ~SessionMgr();

    // Makes the environment over the three roots (once) and starts the core with it; the bridge's
    // Init. 0 on success, else the core's start-up code. Once started, it answers 0 and changes nothing.
    int Start(const std::string& homeFolder, const std::string& documentsFolder, const std::string& cachesFolder);
    // The ordered shut-down; safe to call more than once.
    void Shutdown();

    // The level-2 quote adapter service of the client of the session "HQSession"; null without one.
    IDataService* GetProtocolSZSDK2QORSrc();
    CAppInfo* AppInfo() { return m_pAppInfo; }
    IAppCore* Core() { return m_pCore; }
    ISessionManager* GetSessionManager() { return m_pSessionManager; }
    bool IsStarted() const { return m_pSessionManager != nullptr; }
    // The termination mark: once set, the bridge delivers nothing more.
    bool Terminating() const { return m_bShutDown || (m_pSessionManager && m_pSessionManager->IsStopping()); }

    // ---- values the bridge keeps here ------------------------------------------------------------
    void SetClientVersion(std::string version) { m_clientVersion = std::move(version); }
    const std::string& ClientVersion() const { return m_clientVersion; }
    void SetDefaultInternetIp(std::string ip) { m_defaultInternetIp = std::move(ip); }
    void SetOldUpdateFlag() { m_nOldUpdateFlag = 1; }
    int OldUpdateFlag() const { return m_nOldUpdateFlag; }
    void SetHQSessionPushDataFlag(int on) { m_nHQPushData = on; }
    // The broker configuration ("syscfg/qscfg.ini") the session rules read.
    void SetQsCfgPath(std::string path) { m_qsCfgPath = std::move(path); }
    const std::string& QsCfgPath() const { return m_qsCfgPath; }
    std::string QsCfgText(const char* section, const char* key, const char* def) const;

    // ---- sessions --------------------------------------------------------------------------------
    // Creates and connects the session of the type once; the notifier wakes `handler` with the type.
    bool ConnectSession(CMsgNotify::Target handler, int type, const char* clusterId);
    void DisConnectSession(int type);
    bool ActivationSession(int type);
    bool ReConnectSession(int type);
    int GetCurentConnectID(int type);
    int GetGroupID(int type);
    bool SetGroupID(int type, int clusterId);
    bool DestroySession(int type);
    bool HasSession(int type) const { return m_sessions.count(type) != 0; }
    ISession* GetSession(int type) const;
    CWtCache* GetWtCache(int type) const;
    // accountId null skips the user information.
    bool CommitLoginSuccess(const char* sessionName, const char* accountId, const char* userId, const char* branchId,
                            unsigned brokerId);
    int CommitSessionLogin(ISession* session, const char* userId, const char* userId2, const char* branch,
                           unsigned broker);
    void SetCloudSyncMode(int mode);
    void SetCloudSyncUserID(const char* userId);
    std::string GetCloudLastSyncTime();
    std::string GetInternetIp(int type);
    // True once the session of the type has completed a login (it may have reconnected since).
    bool IfLoginOnce(int type) const;
    bool IfLogined(int type) const;
    bool IsConnected(int type) const;
    // The cluster and host of the type's current connection; unchanged without one.
    void GetConnectClusterHost(int type, int& cluster, int& host) const;
    // Hands a non-empty OID to the cloud sync service while the account-service client exists.
    void SetCloudOID(const std::string& oid);
    // Leaves the cloud, watch-list and behaviour services without a current client.
    void DetachServiceClients();
    // The login record of the behaviour service, on behalf of the client of "TPSerSession" (type 6)
    // or else "TPSer2Session"; the texts are already GBK. Nothing without the client or the service.
    void HandOverLoginInfo(int type, const std::string& funcId, const std::string& funcName,
                           const std::string& param);
    // The operation record likewise: page id, page name, function id, function name, operation (UTF-8),
    // parameter, other parameter; the page it names counts in the statistics.
    struct OperInfo {
        std::string pageId, pageName, funcId, funcName, oper, param, otherParam;
    };
    void HandOverOperInfo(int type, const OperInfo& info);
    // Both limits of a security from its previous close (0 for none).
    static void GetLimitPrices(const char* code, const char* name, int16_t market, float* up, float* down,
                               int16_t decimals, float previousClose);
    // The request cache's latest answer of the function for the security (code key "code,market,
    // target", cut at 63 bytes); null when there is no "DataCache" service, no such answer, or one
    // of 40960 bytes or more.
    std::shared_ptr<ns::Data> GetHQCacheData(const char* code, int market, int target, int function);
    // 1 with a message taken (the caller releases its job), 0 when none or no such session.
    int GetMsg(int type, Msg& msg);

    // ---- request families (Families/SessionMgr+Logins.cpp) ---------------------------------------
    // The ethernet address the type's session reported (GBK bytes); "" without one.
    std::string GetEthernetIp(int type) const;
    // The core option "MachineInfo", "MobMachineInfo" or "MobileMachineInfoFmt" of the type's
    // session (its engine client, or the core's default one), as the engine's bytes.
    std::string GetTaapiMacInfo(const char* key, int type);
    // The core option "MachineInfoItem" or "MobMachineInfo" (GBK text) for the type's session.
    void SetMachineInfoOpt(const char* key, const std::string& gbk, int type);
    int MachInfoFlag() const { return m_pCore ? m_pCore->GetMachInfoFlag() : 0; }
    void ClearCache() {
        if (m_pCore) m_pCore->ClearCache();
    }
    // Stops the routing of results: the bridge delivers nothing more.
    void MarkTerminating() { m_bShutDown = true; }
    // A new empty field cache in place of the type's (only where the type keeps one).
    void ResetTPJYCData(int type);
    void AbortLoginOperator(int type);
    // A TC50 check (job type 2, classes by stage) or call (job type 5) on the type's session with
    // the parameter text "F120=v&F121=w" (GBK); 1 when executed.
    int Call5xHCheck(uint64_t funcId, std::string_view params, uint32_t index, int type, int stage);
    int Call5xHJob(uint64_t funcId, std::string_view params, uint32_t index, int type);
    // The 5XH key exchange jobs "CTAJob_5xhSSLShake" and "CTAJob_5xhSSLTouch" (job type 2).
    int Call5xhSSL(const char* jobClass, uint32_t index, int type);
    // Engine client options of the named session's client; nothing when a link is missing.
    void SetBranchID(const std::string& sessionName, uint64_t branchId);
    void SetTCCliType(const std::string& sessionName, int cliType);
    // The configured function numbers whose calls carry "FuncType" 1.
    void SetSpecialFunctions(std::vector<uint64_t> numbers) { m_specialFuncs = std::move(numbers); }

    // ---- job calls: 1 when the job was executed, 0 otherwise -------------------------------------
    int CallTQL(std::string_view name, std::string_view body, uint32_t index, int type, int jobType);
    int CallTQLData(std::string_view name, std::string_view body, uint32_t index, int type, int jobType);
    int CallTQLJobData(std::string_view name, std::string_view body, const std::string& jobData, uint32_t index,
                       int type, int jobType);
    int DownLoadFile(const std::string& local, const std::string& remote, uint32_t index, int type);
    int UpLoadFile(const std::string& local, const std::string& remote, uint8_t cover, uint32_t index, int type);
    int CallRaw(uint64_t cmdNo, std::string_view entry, std::string_view body, uint32_t index, int type);
    int CallRedirectJob(uint64_t reqNo, uint64_t target, uint64_t useBridge, std::string_view body, uint32_t index,
                        int type);
    int CallRedirectJobData(uint64_t reqNo, uint64_t target, uint64_t useBridge, std::string_view body,
                            const std::string& jobData, uint32_t index, int type);

private:
    // The shared behaviour service pointed at the client of the type's account-service session; null
    // without either.
    IDataService* BehaviourServiceFor(int type);
    int ExecuteJob(int type, const char* jobClass, int jobType, uint32_t index,
                   const std::function<void(qor::taapi::IJob*)>& setOptions);
    void ApplyCreationOptions(ISession* session, int type, const std::string& clusterId);
    // A TC50 job with the function, its numbered parameters and, by stage, its step range.
    int CallTC50(const char* jobClass, int jobType, uint64_t funcId, std::string_view params, uint32_t index,
                 int type, int stage);

    std::recursive_mutex m_lock;
    std::unique_ptr<CAppInfo> m_appInfo;
    std::unique_ptr<CAppCore> m_core;
    CAppInfo* m_pAppInfo = nullptr;
    IAppCore* m_pCore = nullptr;
    ISessionManager* m_pSessionManager = nullptr;
    std::map<int, SessionEntry> m_sessions;
    // The cache look-ups' answer buffer, made on the first one.
    std::vector<uint8_t> m_answerBuffer;
    std::map<int, std::unique_ptr<CWtCache>> m_wtCaches;
    std::string m_clientVersion;
    std::string m_defaultInternetIp;
    std::string m_qsCfgPath;
    std::vector<uint64_t> m_specialFuncs;
    int m_nOldUpdateFlag = 0;
    int m_nHQPushData = 0;
    bool m_bShutDown = false;
};

}  // namespace qor::mobile
