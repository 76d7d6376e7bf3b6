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
// The library's reconnection queue only runs once its started flag is set, which nothing here
// does; PreRequestCheck and OnTimerTick then return at once.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "clib/CSysRSManager.h"
#include "skep/SkepCliModel.h"
#include "taapi/TAMachineInfo.h"
#include "tcapi/TcCacheStorage.h"

class CTcClient;
class CTcPeer;
class CTcJob;
class CTcSteps;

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
    TCEVENT_SYSTEM_NOTICE = 9,
    TCEVENT_BRANCH_NOTICE = 11,
    TCEVENT_PUSH_HEAD = 20,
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

    using JobCallback = void (*)(CTcCliModel* model, void* object, int code, int param);
    // (model, client, code, value, first argument, second argument)
    using EventHook = std::function<void(CTcCliModel*, CTcClient*, int, int64_t, uintptr_t, uintptr_t)>;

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
    int PreRequestCheck(CTcClient* client, int kind, time_t now);

    // --- SKEP hooks
    void OnTimerTick(CThdCtx* ctx) override;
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

    // Builds the adapter lists from these adapters (construction reads the live list).
    void FillAdapters(const ADAPTERINFO* adapters, int count) { CTAMachineInfo::FillAdapters(m_machine, adapters, count); }

private:
    void LoadDeviceIds();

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
    CTcSteps* m_pSteps = nullptr;
    volatile LONG m_nJobSerial = 0;
    volatile LONG m_nRequestSerial = 0;
    BOOL m_bStarted = FALSE;
    std::atomic<int64_t> m_tLastTick{0};
};
