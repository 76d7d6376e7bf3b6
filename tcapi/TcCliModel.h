// CTcCliModel: the hub of the TC trade-centre library. It is the resource manager and the SKEP
// client model on which TC clients, peers and jobs are made, and holds what they share: the machine
// information sent at login, the device identifiers, the library's settings and client defaults,
// the client list, the dictionary cache storages ("TcApi_Cache/*.TCS"), the serial counters and the
// notification hooks.
//
// Threads: storages are opened and closed from any thread (the storage lock guards the map; an open
// storage stays locked for its opener until CloseCacheStorage). Notifications run on the caller's
// thread with no model lock held. OnTimerTick runs on the SKEP timer thread.
//
// The reconnection queue works once StartReconnects has set its started flag (it is clear after
// construction, and the library itself never sets it); until then PreRequestCheck and OnTimerTick
// return at once. With the reconnect setting on, connection events and ended reconnection jobs
// are queued and ProcessReconnects, on the thread that made the model, hands them to the event
// hook and starts connect jobs.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clib/CSysRSManager.h"
#include "skep/SkepCliModel.h"
#include "taapi/TAMachineInfo.h"
#include "clib/Registry.h"
#include "tcapi/TcCacheStorage.h"
#include "tcapi/TcHostGroups.h"

class CTcClient;
class CTcPeer;
class CTcJob;
class CTcSteps;
class CIXCommon;
struct TCSSLREQUEST;
struct TCSSLANSWER;

// Job callback codes.
enum : int {
    TCNOTIFY_JOB_START = 0,
    TCNOTIFY_JOB_FINISHED = 1,
    TCNOTIFY_JOB_STEP = 2,
    TCNOTIFY_PEER_EVENT = 3,
    TCNOTIFY_JOB_RETRY = 4,
    TCNOTIFY_HOLD_KEYS = 5,   // after the key negotiation
    TCNOTIFY_HOLD_LOGIN = 6,  // before the end of the login
};

// Event hook codes.
enum : int {
    TCEVENT_CLIENT_STATE = 0,
    TCEVENT_CONNECTION = 1,
    TCEVENT_CONNECTION_CODE = 2,
    TCEVENT_RECONNECTED = 3,
    TCEVENT_RECONNECT_FAILED = 4,
    TCEVENT_DUE_ACTION = 5,
    TCEVENT_MESSAGE = 7,        // a message push: {0, 1, text}
    TCEVENT_SERVER_TEXT = 8,    // extension item 22 of the server information
    TCEVENT_SYSTEM_NOTICE = 9,  // value the number, first argument the TCSYSNOTICE
    TCEVENT_BRANCH_NOTICE = 11,
    // ProcessReconnects. Codes 12 and 13 carry a pointer to an int in the second argument, preset
    // to 1: a hook that sets it to 0 drops the client from this pass.
    TCEVENT_RECONN_QUEUED = 12,   // a queued connection event: value the event code, first argument
                                  // the TCRECONNENTRY
    TCEVENT_RECONN_DUE = 13,      // a client signalled and due (action 4): value 4
    TCEVENT_RECONN_STARTED = 14,  // a connect job made: value the attempt count, first argument the job
    TCEVENT_RECONN_ENDED = 15,    // a reconnection job ended: value 1 when the reconnection limit is
                                  // reached, first argument the job
    TCEVENT_PUSH_HEAD = 20,  // first argument the TCPUSHHEAD
};

// An entry of the reconnection queue (kind 13: a connection event). The queue holds a reference
// on the client.
struct TCRECONNENTRY {
    CTcClient* client = nullptr;
    int kind = 13;
    int eventCode = 0;   // the connection's error type
    int eventValue = 0;  // its error code
    int value2 = 0;
    int detail1 = 0;     // the client's state before the event
    int detail2 = 0;     // 1 when a connect failed
    BYTE flag = 0;
};

// The system notice of a server-information answer (event 9, first argument).
struct TCSYSNOTICE {
    CSkepJob* job = nullptr;  // the job that read it, or NULL
    int hasNotice = 0;      // the number is not 0
    int number = 0;
    int id = 0;
    const char* texts[3] = {};
};

// The head a server pushes under 4305 (event 20, first argument): a kind byte, a 64-bit, a
// 32-bit and a 16-bit value, then a text of at most 12 characters, little-endian and packed.
struct TCPUSHHEAD {
    static constexpr DWORD kFixedSize = 15;
    static constexpr int kTextMost = 12;
    BYTE kind = 0;
    int64_t value64 = 0;
    uint32_t value32 = 0;
    uint16_t value16 = 0;
    char text[kTextMost + 1] = {};
    // False for a body shorter than the fixed part; the text ends at its NUL, the 12th character or
    // the body's end.
    bool Read(const BYTE* body, DWORD length);
};

// What the request hook sees of a TC request: before it is sent (direction 1) and after its answer
// arrived (direction 0, with the answer's record set).
struct TCREQUESTNOTE {
    CTcClient* client = nullptr;
    CTcJob* job = nullptr;
    CIXCommon* answer = nullptr;
    int direction = 0;
    DWORD request[2] = {};
    DWORD values[5] = {};
    INT64 wide[2] = {};
    DWORD more = 0;
};

// Settings the TC parts read. Only bInitQueryOn and bHoldPointNotify change after construction.
struct TCMODELSETTINGS {
    BYTE bInitQueryOn = 1;
    int nReconnMode = 2;
    int nReconnLimit = 3;
    BYTE bThreadedSearch = 1;
    BYTE bBranchLoad = 0;
    BYTE bFirstUsableSite = 1;
    int nSelectWindow = 8000;
    int nUsableNeeded = 0;
    BYTE bRetryNotify = 0;
    BYTE bHoldPointNotify = 0;
    BYTE bReconnect = 0;
    BYTE bLoginOptionA = 1;
    BYTE bLoginOptionB = 0;
    BYTE bLoginOptionC = 0;
    char szLoginOptionText[129] = {};
    int nStepTimeoutUnits = 20;
    // Server-certificate checking for clients that leave their own setting at -1: on, so that an
    // unsigned or forged server key fails the login.
    BYTE bPeerOption = 1;
    BYTE bStepOptionA = 0;
    BYTE bStepOptionB = 0;
    int nDefaultConnectMode = 2;
    BYTE bCheckOn = 1, bCheckHoldA = 0, bCheckHoldB = 0, bCheckAllowed = 1;
    // What the clients' reconnection and heartbeat checks read.
    BYTE bAutoReconnect = 0;
    int nRetryIntervalSeconds = 5;
    int nRetryLimit = 3;
    BYTE bQueuedReconnect = 0;
    BYTE bAction2 = 1;
    int nHeartbeatSeconds = 20;
    BYTE bHeartbeatMillis = 1;
    BYTE bHeartbeatIdleOnly = 0;
    BYTE bNoIdleDrop = 0;
};

class CTcCliModel : public CSysRSManager, public CSkepCliModel {
public:
    static constexpr int kLibraryKind = 2;
    static constexpr int kLibraryNumber = 332;
    static constexpr int kCodePage = 936;
    static constexpr const char* kDefaultName = "ZiVezu";
    static constexpr const char* kCacheFolder = "TcApi_Cache/";
    // The setting with the Blowfish key of the server-information answers (part of the wire
    // format, no protection).
    static constexpr const char* kPeerKeySetting = "Tokens.tc_peer_key";
    // Whether a server patch kept in the cache folder is also unpacked, into kPatchFolder of the
    // work path (never over the program). Off unless set.
    static constexpr const char* kPatchInstallSetting = "tc_patch_install";
    static constexpr const char* kPatchFolder = "TcApi_Patch/";

    using JobCallback = void (*)(CTcCliModel* model, void* object, int code, int param);
    // (model, client, code, value, first argument, second argument)
    using EventHook = std::function<void(CTcCliModel*, CTcClient*, int, int64_t, uintptr_t, uintptr_t)>;
    using RequestHook = std::function<void(CTcCliModel*, const TCREQUESTNOTE&)>;
    // (model, client or NULL, job or NULL, text)
    using ReportHook = std::function<void(CTcCliModel*, CTcClient*, CTcJob*, const char*)>;
    static constexpr int kReportSize = 10240;
    // The company of the version record.
    static constexpr const char* kVersionKey = "QOR/TCAPI";

    // The HTTPS provider's connection object (TcSslConnect.h).
    class CSSLConnect;

    // An empty home or work path means the program's folder; a NULL work path keeps the caches in
    // memory only. workers 0 gives one IO worker.
    CTcCliModel(const char* homePath, const char* workPath, const char* uorg, const char* uid, int workers,
                WORD clientType, BYTE requestCipher);
    ~CTcCliModel() override;

    void SetLocalCfg(const char* path, int codePage) {
        (void)path;
        (void)codePage;
    }
    BOOL SetCallback(JobCallback callback, int param);
    // The embedding application's view of connection, state and notice events; none by default.
    void SetEventHook(EventHook hook);
    void SetRequestHook(RequestHook hook);
    void SetReportHook(ReportHook hook);
    // The login and call steps that jobs run; the model does not own them.
    void SetSteps(CTcSteps* steps) { m_pSteps = steps; }
    CTcSteps* GetSteps() const { return m_pSteps; }

    // --- clients and peers
    CTcClient* CreateClient(DWORD flags);
    void ReleaseClient(CTcClient* client);
    size_t ClientCount();
    CTcPeer* CreatePeer(int serverType);

    // --- cache storages: opened and locked; give each back with CloseCacheStorage
    CTcCacheStorage* OpenHostStorage(const char* host, int port);
    CTcCacheStorage* OpenEntryStorage(int qsid, int entryKey);
    CTcCacheStorage* OpenBranchStorage(int qsid, int branch);
    CTcCacheStorage* OpenUserStorage(int qsid, int branch, const char* uid);
    CTcCacheStorage* OpenCacheStorage(const char* name, BOOL temporary);
    void CloseCacheStorage(CTcCacheStorage* storage);
    // Whether the map still holds a storage of that name (tests and diagnostics).
    BOOL HasCacheStorage(const char* name);
    // The user storage's name part for a UID: the scrambled bytes in URL-safe Base64.
    static std::string ScrambleUid(const char* uid);

    BOOL VerifyWithCertificate(int number, const char* name, const void* data, int length, const BYTE* signature,
                               int sigLength);
    DWORD NextJobSerial();
    DWORD NextRequestSerial();
    // Tests start the counters near their wrap.
    void SetSerialsForTesting(DWORD job, DWORD request) {
        InterlockedExchange(&m_nJobSerial, static_cast<LONG>(job));
        InterlockedExchange(&m_nRequestSerial, static_cast<LONG>(request));
    }

    // --- notifications
    void NotifyJob(void* object, int code);
    void NotifyClientState(CTcClient* client, int oldState, int newState);
    void NotifyEvent(CTcClient* client, int code, int64_t value, uintptr_t a = 0, uintptr_t b = 0);
    void OnConnectionEvent(CTcClient* client, int oldState, BOOL connectFailed, int errType, int errCode);
    void OnReconnectSucceeded(CTcClient* client, CTcJob* job, int count);
    void OnReconnectFailed(CTcClient* client, CTcJob* job, int count, BOOL limitReached);
    void NotifyRequest(const TCREQUESTNOTE& note);
    // A printf-style text, cut to kReportSize - 1 bytes, for the report hook.
    void ReportText(CTcClient* client, CTcJob* job, const char* format, ...) __attribute__((format(printf, 4, 5)));
    int PreRequestCheck(CTcClient* client, int kind, time_t now);

    // --- reconnection queue
    // Sets or clears the started flag.
    void StartReconnects(BOOL on) { m_bStarted = on != FALSE; }
    // Hands queued events, signalled clients (only this one when given) and ended reconnection
    // jobs to the event hook and starts connect jobs. Only on the thread that made the model, and
    // never re-entered.
    void ProcessReconnects(CTcClient* client, time_t now);
    size_t QueuedReconnects();
    size_t RunningReconnects();

    // --- SKEP hooks
    void OnTimerTick(CThdCtx* ctx) override;
    BOOL WantsEveryTick() const override { return TRUE; }
    void OnJobFinished(CSkepJob* job) override;
    void OnAsyncJobFinished(CSkepJob* job) override;

    // --- what clients and jobs read
    TCMODELSETTINGS m_settings;
    const TAMachineRecord& GetMachine() const { return m_machine; }
    const char* GetHomePath() const { return m_szHomePath; }
    const char* GetWorkPath() const { return m_szWorkPath; }
    const char* GetCacheFolder() const { return m_szCacheFolder; }
    BOOL IsCacheEnabled() const { return m_bCacheEnabled; }
    const char* GetOrgName() const { return m_szOrg; }
    const char* GetUserName() const { return m_szUser; }
    BYTE GetRequestCipher() const { return m_bRequestCipher; }
    WORD GetDefaultClientType() const { return m_wClientType; }
    float GetDefaultClientVersion() const { return 5.12f; }
    WORD GetDefaultClientBuild() const { return 0; }
    BYTE GetDefaultCliType() const { return 12; }
    BYTE GetDefaultCliSubType() const { return 0; }
    int GetCodePage() const { return m_nCodePageA; }
    int GetSecondCodePage() const { return m_nCodePageB; }
    BOOL IsStarted() const { return m_bStarted; }
    const CRegistry& GetVersionRecord() const { return m_version; }

    // --- server groups and the HTTPS provider's connection objects
    std::mutex& GetGroupLock() { return m_groupLock; }
    // The group table; read and change it only under GetGroupLock().
    std::map<int32_t, TCHOSTGROUP>& GroupTable() { return m_groups; }
    // Enters or replaces a group with its servers. No configuration of this system names server
    // groups: the embedding application (and the tests) enter them.
    void SetHostGroup(int32_t groupId, const TCHOSTGROUP& group);
    // A copy of the group's record (without its servers) and, when wanted, of its servers;
    // FALSE when the group is absent.
    BOOL GetHostGroup(int32_t groupId, TCHOSTGROUP* group, std::vector<TCHOSTSERVER>* servers);
    BOOL GetHostGroupSslOption(int32_t groupId, SslConnOption* option);
    // The server's mode, else the group's, else the default connection mode, else 2.
    int ResolveHostMode(int serverMode, int groupMode) const;
    // The group's chosen server and its choice time (seconds); FALSE when the group is absent.
    BOOL MarkChosenHost(int32_t groupId, int32_t serverId, int64_t now = time(nullptr));
    int GetHostCount(int32_t groupId);
    // The server's host (cut to size - 1) and port; FALSE (outputs untouched) for an index
    // outside the group.
    BOOL GetHost(int32_t groupId, int index, char* text, int size, uint16_t* port);
    CSSLConnect* CreateSSLConnect();
    void DestroySSLConnect(CSSLConnect* connect);
    CSSLConnect* GetDefaultSSLConnect() const { return m_pDefaultSsl; }
    // The HTTPS provider (TcSslConnect.cpp). A NULL connection means the default one.
    // The client's secret slot 3 as the channel text (the buffer wiped after) and its flags.
    BOOL GetClientSslSettings(CTcClient* client, SslConnString* text, SslConnFlags* flags);
    // A changed flag closes the connection's socket.
    void SetKeepAlive(CSSLConnect* connect, int flag);
    void ResetSSLConnect(CSSLConnect* connect);
    BOOL SetSSLConnect(CSSLConnect* connect, int32_t groupId, const SslConnString* text, const SslConnFlags* flags);
    BOOL SetSSLConnectFromClient(CSSLConnect* connect, int32_t groupId, CTcClient* client);
    // One HTTP exchange with the group's chosen server (searched for when none was chosen in the
    // last 600 s); a time-out of 0 has no deadline. FALSE with the reason cut into error.
    BOOL SSLRequest(CSSLConnect* connect, const TCSSLREQUEST* request, int timeoutSeconds, TCSSLANSWER* answer,
                    char* error, int size);
    void CloseSSLConnect(CSSLConnect* connect);
    std::string GetSharedDir() const;
    const char* GetDeviceId() const { return m_machine.szDeviceId; }

    // Builds the adapter lists from these adapters (construction reads the live list).
    void FillAdapters(const ADAPTERINFO* adapters, int count) { CTAMachineInfo::FillAdapters(m_machine, adapters, count); }

private:
    void LoadDeviceIds();
    BOOL ChooseWebSite(int32_t groupId, const SslConnString& text, const SslConnFlags& flags, TCHOSTSERVER* chosen,
                       int64_t deadline, char* error, int size);
    BOOL DoHttpRequest(CSSLConnect* connect, const TCSSLREQUEST* request, int64_t deadline, TCSSLANSWER* answer,
                       char* error, int size);
    void ReleaseReconnectLists();
    // The timer's check of every client: due retries signalled (reconnect setting on) or run.
    void CheckClients(time_t now);

    char m_szHomePath[260] = {};
    char m_szWorkPath[260] = {};
    char m_szCacheFolder[260] = {};
    BOOL m_bCacheEnabled = FALSE;
    char m_szOrg[41] = {};
    char m_szUser[41] = {};
    BYTE m_bRequestCipher;
    WORD m_wClientType;
    int m_nCodePageA = kCodePage;
    int m_nCodePageB = kCodePage;
    TAMachineRecord m_machine;

    std::recursive_mutex m_clientLock;
    std::list<CTcClient*> m_clients;
    std::recursive_mutex m_storageLock;
    std::map<std::string, std::unique_ptr<CTcCacheStorage>> m_storages;

    JobCallback m_pfnJob = nullptr;
    int m_nJobParam = 0;
    std::mutex m_hookLock;
    EventHook m_eventHook;
    RequestHook m_requestHook;
    ReportHook m_reportHook;
    CTcSteps* m_pSteps = nullptr;
    volatile LONG m_nJobSerial = 0;
    volatile LONG m_nRequestSerial = 0;
    std::atomic<bool> m_bStarted{false};
    std::atomic<int64_t> m_tLastCheck{0};
    std::atomic<int64_t> m_tLastTick{0};
    std::thread::id m_creator;
    std::atomic<bool> m_bReconnBusy{false};
    // Under the client lock.
    std::vector<TCRECONNENTRY> m_reconnQueue;
    std::vector<CTcJob*> m_lstReconnRunJobs;
    std::vector<CTcJob*> m_lstReconnEndJobs;

    std::mutex m_groupLock;
    std::map<int32_t, TCHOSTGROUP> m_groups;
    CSSLConnect* m_pDefaultSsl = nullptr;
    CRegistry m_version;
};
